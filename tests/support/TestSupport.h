#pragma once

#include "platform/foundation/Log.h"
#include "platform/foundation/PlatformContext.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/LoopbackReceiver.h"

#include <arpa/inet.h>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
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
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    // Writes a file below the folder (making its folders) and returns its path.
    std::filesystem::path write(const std::filesystem::path& relative, std::string_view content) const
    {
        auto p = path_ / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        if (!out)
            throw std::runtime_error("cannot write " + p.string());
        return p;
    }

private:
    std::filesystem::path path_;
};

// A loopback UDP receiver on an ephemeral port, IPv4 (127.0.0.1) or IPv6 (::1).
class UdpReceiver : public LoopbackReceiver {
public:
    // Port 0 picks a free one; a given port throws when another program holds it.
    explicit UdpReceiver(int family = AF_INET, std::uint16_t port = 0)
        : LoopbackReceiver(family == AF_INET6 ? "::1" : "127.0.0.1", port)
    {
    }

    // Everything that has arrived since the last call.
    std::vector<std::vector<std::uint8_t>> drain()
    {
        std::vector<std::vector<std::uint8_t>> out;
        for (auto& d : take())
            out.push_back(std::move(d.bytes));
        return out;
    }

    // Runs the loop until `count` datagrams have arrived in all (or the timeout passes) and
    // returns them.
    std::vector<std::vector<std::uint8_t>> collect(RunLoop& loop, size_t count,
                                                   RunLoop::Duration timeout = std::chrono::seconds(5))
    {
        std::vector<std::vector<std::uint8_t>> got;
        loop.runUntil(
            [&] {
                for (auto& d : drain())
                    got.push_back(std::move(d));
                return got.size() >= count;
            },
            timeout);
        return got;
    }
};

} // namespace testsupport
