# shellcheck shell=bash
# Sourced by the scripts that need a real Avahi daemon. The script runs itself again inside
# new network and mount namespaces of its own (avahi_netns_enter "$@" as its first line), so
# nothing it does reaches the machine's network, its system bus or its Avahi daemon: a veth
# pair with multicast on and a link-local address, a system bus of its own (a private
# dbus-daemon with the system policies) and an avahi-daemon allowed on the veth only, its
# run folder on a tmpfs. Everything lives in the namespaces and ends with the script: the
# daemons are among its `pids`, and the namespaces go with their last process.
#
# Skips (exit 77, saying why) where this cannot run: not root, no namespaces, a tool missing.

avahi_netns_enter() {
  if [ -z "${TREVAN_NETNS:-}" ]; then
    [ "$(id -u)" -eq 0 ] || { echo "SKIP: needs root to create network namespaces" >&2; exit 77; }
    local tool
    for tool in unshare ip dbus-daemon avahi-daemon; do
      command -v "$tool" > /dev/null || { echo "SKIP: $tool is not installed (scripts/install-deps.sh)" >&2; exit 77; }
    done
    unshare -n -m true 2> /dev/null || { echo "SKIP: this system does not allow new network namespaces" >&2; exit 77; }
    TREVAN_NETNS=1 exec unshare -n -m --propagation private bash "$0" "$@"
  fi
}

# avahi_netns_up: the network, the bus and the daemon; returns once the daemon is on the bus.
# Sets netns_if and netns_address, and exports DBUS_SYSTEM_BUS_ADDRESS.
netns_if=trevan-veth0
netns_address=169.254.77.1
avahi_netns_up() {
  ip link set lo up
  ip link add "$netns_if" type veth peer name trevan-veth1
  ip link set "$netns_if" multicast on up
  ip link set trevan-veth1 multicast on up
  ip addr add "$netns_address/16" dev "$netns_if"
  # Inside the private mount namespace: the daemon's pid file and socket go to this tmpfs,
  # never to the machine's /run/avahi-daemon.
  mkdir -p /run/avahi-daemon
  mount -t tmpfs -o mode=0755 tmpfs /run/avahi-daemon

  cat > "$work/system-bus.conf" << CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$work/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
  <includedir>/usr/share/dbus-1/system.d</includedir>
</busconfig>
CONF
  dbus-daemon --config-file="$work/system-bus.conf" --nofork --nopidfile --print-address=3 \
    3> "$work/bus-address" > "$work/dbus.log" 2>&1 &
  pids+=("$!")
  netns_bus_up() { [ -s "$work/bus-address" ]; }
  wait_until 15 netns_bus_up || fail "the private system bus did not start"
  export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/system_bus_socket"

  cat > "$work/avahi-daemon.conf" << CONF
[server]
host-name=trevan-test-host
use-ipv4=yes
use-ipv6=yes
allow-interfaces=$netns_if
enable-dbus=yes
ratelimit-interval-usec=0
[wide-area]
enable-wide-area=no
[publish]
publish-workstation=no
publish-hinfo=no
[reflector]
enable-reflector=no
CONF
  avahi-daemon --no-drop-root --no-chroot --no-rlimits -f "$work/avahi-daemon.conf" > "$work/avahi.log" 2>&1 &
  pids+=("$!")
  netns_avahi_up() { grep -q "Server startup complete" "$work/avahi.log"; }
  wait_until 20 netns_avahi_up || fail "avahi-daemon did not start"
}
