#pragma once

#include "platform/PlatformContext.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

#include <arpa/inet.h>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "trevan-test-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// A loopback UDP receiver on an ephemeral port.
class UdpReceiver {
public:
    explicit UdpReceiver(int family = AF_INET)
    {
        fd_ = ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (family == AF_INET) {
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
            socklen_t len = sizeof a;
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
            port_ = ntohs(a.sin_port);
        } else {
            int one = 1;
            ::setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
            sockaddr_in6 a{};
            a.sin6_family = AF_INET6;
            a.sin6_addr = in6addr_loopback;
            ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
            socklen_t len = sizeof a;
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
            port_ = ntohs(a.sin6_port);
        }
    }
    ~UdpReceiver() { ::close(fd_); }
    std::uint16_t port() const { return port_; }

    // Everything that has arrived so far.
    std::vector<std::vector<std::uint8_t>> drain()
    {
        std::vector<std::vector<std::uint8_t>> out;
        std::uint8_t buf[2048];
        for (;;) {
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n < 0)
                break;
            out.emplace_back(buf, buf + n);
        }
        return out;
    }

    // Runs the loop until `count` datagrams have arrived in all (or the timeout passes) and
    // returns them.
    std::vector<std::vector<std::uint8_t>> collect(RunLoop& loop, size_t count,
                                                   RunLoop::Duration timeout = std::chrono::seconds(5))
    {
        std::vector<std::vector<std::uint8_t>> got;
        loop.runUntil([&] {
            for (auto& d : drain())
                got.push_back(std::move(d));
            return got.size() >= count;
        }, timeout);
        return got;
    }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

} // namespace testsupport
