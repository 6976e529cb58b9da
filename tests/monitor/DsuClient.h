#pragma once

#include "MonitorProcess.h"

// A DSU client as an emulator is one, written from the protocol's layout alone (not from the
// server's code): it builds requests, reads the server's packets and checks their CRC.

#include <array>
#include <cstring>
#include <zlib.h>

namespace monitor_test {

inline std::uint32_t le32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
inline std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline std::uint64_t le64(const std::uint8_t* p) { return std::uint64_t(le32(p)) | std::uint64_t(le32(p + 4)) << 32; }
inline float leFloat(const std::uint8_t* p)
{
    const std::uint32_t bits = le32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The CRC-32 of a packet with its CRC field (bytes 8 to 11) taken as zero.
inline std::uint32_t dsuCrc(std::vector<std::uint8_t> packet)
{
    std::fill(packet.begin() + 8, packet.begin() + 12, 0);
    return static_cast<std::uint32_t>(::crc32(0, packet.data(), static_cast<uInt>(packet.size())));
}

// A client request: DSUC, version 1001, the length, the CRC, a client id and the type, then `body`.
inline std::vector<std::uint8_t> dsuRequest(std::uint32_t type, const std::vector<std::uint8_t>& body = {})
{
    std::vector<std::uint8_t> p(20 + body.size(), 0);
    std::memcpy(p.data(), "DSUC", 4);
    p[4] = 1001 & 0xFF;
    p[5] = 1001 >> 8;
    p[6] = static_cast<std::uint8_t>((p.size() - 16) & 0xFF);
    p[7] = static_cast<std::uint8_t>((p.size() - 16) >> 8);
    p[12] = 0x78; // client id
    p[13] = 0x56;
    for (int i = 0; i < 4; ++i)
        p[16 + i] = static_cast<std::uint8_t>(type >> (8 * i));
    std::copy(body.begin(), body.end(), p.begin() + 20);
    const std::uint32_t crc = dsuCrc(p);
    for (int i = 0; i < 4; ++i)
        p[8 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    return p;
}

constexpr std::uint32_t kDsuVersion = 0x100000, kDsuPortInfo = 0x100001, kDsuPadData = 0x100002;

inline std::vector<std::uint8_t> portInfoRequest(const std::vector<std::uint8_t>& slots)
{
    std::vector<std::uint8_t> body = {static_cast<std::uint8_t>(slots.size()), 0, 0, 0};
    body.insert(body.end(), slots.begin(), slots.end());
    return dsuRequest(kDsuPortInfo, body);
}

inline std::vector<std::uint8_t> padDataRequest(std::uint8_t flags, std::uint8_t slot = 0,
                                                std::array<std::uint8_t, 6> mac = {})
{
    std::vector<std::uint8_t> body = {flags, slot};
    body.insert(body.end(), mac.begin(), mac.end());
    return dsuRequest(kDsuPadData, body);
}

// A client socket on the IPv4 loopback.
class DsuClient {
public:
    explicit DsuClient(std::uint16_t serverPort) : fd_(udpSocket(AF_INET)), server_(serverPort)
    {
        const auto any = SocketAddress::loopback(AF_INET, 0);
        ::bind(fd_, any.get(), any.length);
    }
    ~DsuClient() { ::close(fd_); }

    void send(const std::vector<std::uint8_t>& bytes)
    {
        const auto to = SocketAddress::loopback(AF_INET, server_);
        ASSERT_EQ(::sendto(fd_, bytes.data(), bytes.size(), 0, to.get(), to.length),
                  static_cast<ssize_t>(bytes.size()));
    }

    // The next packet, or nothing within `timeout`. Every packet must come from the server,
    // carry DSUS, version 1001, its own length and a good CRC.
    std::optional<std::vector<std::uint8_t>> receive(std::chrono::milliseconds timeout)
    {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0)
            return std::nullopt;
        std::vector<std::uint8_t> bytes(2048);
        SocketAddress from;
        from.length = sizeof from.storage;
        const ssize_t n = ::recvfrom(fd_, bytes.data(), bytes.size(), 0, from.get(), &from.length);
        if (n < 0)
            return std::nullopt;
        bytes.resize(static_cast<std::size_t>(n));
        EXPECT_EQ(from.port(), server_);
        EXPECT_GE(bytes.size(), 20u);
        if (bytes.size() < 20)
            return bytes;
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "DSUS");
        EXPECT_EQ(le16(&bytes[4]), 1001);
        EXPECT_EQ(le16(&bytes[6]), bytes.size() - 16);
        EXPECT_EQ(le32(&bytes[8]), dsuCrc(bytes)) << "CRC of a packet of type " << le32(&bytes[16]);
        if (serverId_) {
            EXPECT_EQ(le32(&bytes[12]), *serverId_) << "the server's id changed";
        }
        serverId_ = le32(&bytes[12]);
        return bytes;
    }

    std::string name() const { return "127.0.0.1:" + std::to_string(localPort(fd_)); }

private:
    int fd_;
    std::uint16_t server_;
    std::optional<std::uint32_t> serverId_;
};

} // namespace monitor_test
