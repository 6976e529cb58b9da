/*
 * Checks how single resolutions, each given by service name, interface and address family, are
 * merged into a list with one entry per name. The tests feed resolved and removed by hand and read
 * services after each step, so no network is needed. The last test covers the conversion of raw
 * address bytes to text, where a link-local IPv6 address also needs its interface.
 */
#include "platform/discovery/DiscoveredServices.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>

namespace {

constexpr const char* kDesk = "Trevan on desk";

} // namespace

TEST(DiscoveredServices, ANameSeenOnSeveralInterfacesAndFamiliesIsOneEntryWithItsBestAddressFirst)
{
    DiscoveredServices found;
    // The four addresses arrive worst first, so the order expected below cannot be the order of
    // arrival.
    found.resolved(kDesk, 3, AF_INET6, "desk.local", "fe80::1%wlan0", 56244, {{"txtvers", "1"}});
    found.resolved(kDesk, 3, AF_INET, "desk.local", "169.254.9.9", 56244, {});
    found.resolved(kDesk, 2, AF_INET6, "desk.local", "2001:db8::5", 56244, {});
    found.resolved(kDesk, 4, AF_INET, "desk.local", "192.168.1.5", 56244, {});
    found.resolved("Trevan on attic", 4, AF_INET, "attic.local", "192.168.1.9", 7000, {});

    const auto services = found.services();
    ASSERT_EQ(services.size(), 2u);
    EXPECT_EQ(services[0].name, "Trevan on attic"); // by name
    const auto& desk = services[1];
    // Routable addresses come before link-local ones, and within each group IPv4 comes before
    // IPv6.
    EXPECT_EQ(desk.addresses, (std::vector<std::string>{"192.168.1.5", "2001:db8::5", "169.254.9.9", "fe80::1%wlan0"}));
    EXPECT_EQ(desk.address(), "192.168.1.5");
    EXPECT_EQ(desk.hostName, "desk.local");
    EXPECT_EQ(desk.port, 56244);

    // The same address over two interfaces is listed once.
    found.resolved(kDesk, 5, AF_INET, "desk.local", "192.168.1.5", 56244, {});
    EXPECT_EQ(found.services()[1].addresses.size(), 4u);
}

TEST(DiscoveredServices, AServiceGoesWithItsLastResolutionAndAMoveReplacesTheOldAddress)
{
    DiscoveredServices found;
    found.resolved(kDesk, 2, AF_INET, "desk.local", "192.168.1.5", 56244, {});
    found.resolved(kDesk, 2, AF_INET6, "desk.local", "fe80::1%eth0", 56244, {});

    // Moved: a new lease, a new port.
    found.resolved(kDesk, 2, AF_INET, "desk.local", "192.168.1.77", 9000, {});
    ASSERT_EQ(found.services().size(), 1u);
    EXPECT_EQ(found.services()[0].address(), "192.168.1.77");
    EXPECT_EQ(found.services()[0].port, 9000);

    // Gone from IPv4: what is left is still usable, with its scope.
    found.removed(kDesk, 2, AF_INET);
    ASSERT_EQ(found.services().size(), 1u);
    EXPECT_EQ(found.services()[0].address(), "fe80::1%eth0");
    // The port follows the resolution that supplies the best address: with the IPv4 one gone, its
    // 9000 goes too.
    EXPECT_EQ(found.services()[0].port, 56244);

    found.removed("Trevan on nowhere", 2, AF_INET); // never seen: nothing happens
    found.removed(kDesk, 2, AF_INET6);
    EXPECT_TRUE(found.services().empty());
}

TEST(DiscoveredServices, ALinkLocalIPv6AddressCarriesItsInterface)
{
    // The loopback interface serves as one that exists, since its index must turn back into a
    // name.
    const unsigned lo = ::if_nametoindex("lo");
    ASSERT_GT(lo, 0u);
    struct Case {
        int family;
        const char* address;
        int interfaceIndex;
        std::string text;
    };
    const Case cases[] = {
        {AF_INET, "192.168.1.5", int(lo), "192.168.1.5"},
        {AF_INET, "169.254.1.1", int(lo), "169.254.1.1"}, // IPv4 link-local needs no scope
        {AF_INET6, "2001:db8::1", int(lo), "2001:db8::1"},
        {AF_INET6, "fe80::1", int(lo), "fe80::1%lo"},
        {AF_INET6, "fe80::1", 999999, "fe80::1%999999"}, // an interface gone meanwhile: its number
        {AF_INET6, "fe80::1", -1, "fe80::1"},            // none known
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // Sized for IPv6; an IPv4 address fills only the first four bytes.
        unsigned char bytes[16] = {};
        ASSERT_EQ(::inet_pton(c.family, c.address, bytes), 1);
        EXPECT_EQ(DiscoveredServices::addressText(c.family, bytes, c.interfaceIndex), c.text);
    }
}
