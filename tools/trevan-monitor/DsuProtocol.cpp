/*
 * Reads and writes DSU packets at fixed byte offsets. parseRequest() checks a packet from the
 * outside in (size, magic, version, length field, CRC) before it reads the fields of its message
 * type. The three reply builders share one path: serverPacket() writes the header into a zeroed
 * buffer, the builder fills in its body, and seal() stores the CRC last. Both directions use
 * packetCrc(), so a packet is checked by the same rule that seals it.
 */
#include "tools/trevan-monitor/DsuProtocol.h"

#include <cstring>
#include <zlib.h>

namespace {

constexpr std::size_t kCrcOffset = 8;

std::uint16_t get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t get32(const std::uint8_t* p)
{
    // Each byte is widened to unsigned before its shift; a top byte of 0x80 or more would
    // otherwise be shifted into the sign bit of an int.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void put16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put64(std::uint8_t* p, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void putFloat(std::uint8_t* p, float f)
{
    std::uint32_t bits;
    // Copying the bytes gives the float's bit pattern without reading it through a pointer of
    // another type.
    std::memcpy(&bits, &f, sizeof bits);
    put32(p, bits);
}

// A server packet of `length` bytes with its header and message type written; sealed later.
std::vector<std::uint8_t> serverPacket(std::size_t length, std::uint32_t serverId, std::uint32_t type)
{
    // The zero fill matters: bytes that no builder writes go out as 0.
    std::vector<std::uint8_t> p(length, 0);
    std::memcpy(p.data(), "DSUS", 4);
    put16(&p[4], DsuProtocol::kVersion);
    // The length field leaves out the 16 header bytes but counts the 4 of the message type, so a
    // 100-byte pad-data packet carries 84.
    put16(&p[6], static_cast<std::uint16_t>(length - DsuProtocol::kHeaderLength));
    put32(&p[12], serverId);
    put32(&p[16], type);
    return p;
}

// This has to be the last write to a packet, since any later change to a byte outside the CRC
// field would make the CRC wrong.
void seal(std::vector<std::uint8_t>& p) { put32(&p[kCrcOffset], DsuProtocol::packetCrc(p.data(), p.size())); }

void putSlot(std::uint8_t* p, const DsuProtocol::SlotInfo& s)
{
    p[0] = s.slot;
    p[1] = s.state;
    p[2] = s.model;
    p[3] = s.connection;
    // The MAC fills bytes 4 to 9 and the battery byte 10, so the block takes 11 bytes, 20 to 30 of
    // a packet.
    std::memcpy(p + 4, s.mac.data(), s.mac.size());
    p[10] = s.battery;
}

} // namespace

std::uint32_t DsuProtocol::packetCrc(const std::uint8_t* data, std::size_t length)
{
    static constexpr std::uint8_t kZero[4] = {};
    uLong crc = ::crc32(0L, Z_NULL, 0);
    // The CRC is fed in three pieces (bytes 0 to 7, four zeros, byte 12 onward), which leaves the
    // caller's buffer untouched. The length must be at least 12, or the subtraction below would
    // wrap around.
    crc = ::crc32(crc, data, static_cast<uInt>(kCrcOffset));
    crc = ::crc32(crc, kZero, 4);
    crc = ::crc32(crc, data + kCrcOffset + 4, static_cast<uInt>(length - kCrcOffset - 4));
    return static_cast<std::uint32_t>(crc);
}

std::optional<DsuProtocol::Request> DsuProtocol::parseRequest(const std::uint8_t* data, std::size_t length,
                                                              std::string& why)
{
    // Twenty bytes cover the header and the message type, so the fixed reads up to the body stay
    // inside the packet.
    if (length < kHeaderLength + 4) {
        why = "too short (" + std::to_string(length) + " bytes)";
        return std::nullopt;
    }
    if (std::memcmp(data, "DSUC", 4) != 0) {
        why = "not a client's magic";
        return std::nullopt;
    }
    if (get16(data + 4) != kVersion) {
        why = "protocol version " + std::to_string(get16(data + 4));
        return std::nullopt;
    }
    // The match must be exact: a packet cut short and one with extra bytes at its end are both
    // refused.
    if (get16(data + 6) != length - kHeaderLength) {
        why = "length field " + std::to_string(get16(data + 6)) + " for " + std::to_string(length - kHeaderLength) +
              " bytes";
        return std::nullopt;
    }
    if (get32(data + kCrcOffset) != packetCrc(data, length)) {
        why = "bad CRC";
        return std::nullopt;
    }
    Request r;
    r.clientId = get32(data + 12);
    r.type = get32(data + 16);
    const std::uint8_t* body = data + 20;
    const std::size_t left = length - 20;
    switch (r.type) {
    case kVersionType:
        return r;
    case kPortInfoType: {
        if (left < 4) {
            why = "port info without a count";
            return std::nullopt;
        }
        const auto count = static_cast<std::int32_t>(get32(body));
        // The lower bound comes first, so a negative count is refused before it is converted to an
        // unsigned size. Four slots need 8 bytes here: 4 for the count and one per slot.
        if (count < 1 || count > kSlots || left < 4 + std::size_t(count)) {
            why = "port info for " + std::to_string(count) + " slots in " + std::to_string(left) + " bytes";
            return std::nullopt;
        }
        r.slots.assign(body + 4, body + 4 + count);
        return r;
    }
    case kPadDataType:
        // Flags, slot and the six MAC bytes make up these 8.
        if (left < 8) {
            why = "pad-data request of " + std::to_string(length) + " bytes";
            return std::nullopt;
        }
        r.flags = body[0];
        r.slot = body[1];
        std::memcpy(r.mac.data(), body + 2, r.mac.size());
        return r;
    default:
        why = "unknown message type " + std::to_string(r.type);
        return std::nullopt;
    }
}

std::vector<std::uint8_t> DsuProtocol::versionReply(std::uint32_t serverId)
{
    auto p = serverPacket(kVersionReplyLength, serverId, kVersionType);
    put16(&p[20], kVersion);
    seal(p);
    return p;
}

std::vector<std::uint8_t> DsuProtocol::portInfoReply(std::uint32_t serverId, const SlotInfo& slot)
{
    auto p = serverPacket(kPortInfoReplyLength, serverId, kPortInfoType);
    putSlot(&p[20], slot);
    seal(p);
    return p;
}

std::vector<std::uint8_t> DsuProtocol::padData(std::uint32_t serverId, const PadData& pad)
{
    auto p = serverPacket(kPadDataLength, serverId, kPadDataType);
    putSlot(&p[20], pad.slot);
    // This byte follows the slot block and exists as a flag only in pad data; a port-info reply
    // leaves it 0.
    p[31] = pad.slot.state == Connected ? 1 : 0;
    put32(&p[32], pad.counter);
    p[36] = pad.buttons1;
    p[37] = pad.buttons2;
    p[38] = pad.home;
    p[39] = pad.touchButton;
    std::memcpy(&p[40], pad.sticks.data(), pad.sticks.size());
    std::memcpy(&p[44], pad.analog.data(), pad.analog.size());
    for (std::size_t i = 0; i < pad.touches.size(); ++i) {
        // Each touch takes 6 bytes, at 56 and 62, ending where the timestamp starts at 68.
        std::uint8_t* t = &p[56 + 6 * i];
        t[0] = pad.touches[i].active ? 1 : 0;
        t[1] = pad.touches[i].id;
        put16(t + 2, pad.touches[i].x);
        put16(t + 4, pad.touches[i].y);
    }
    put64(&p[68], pad.timestamp);
    for (std::size_t i = 0; i < 3; ++i) {
        // Acceleration fills 76 to 87 and rotation 88 to 99, which ends exactly at the packet's
        // 100 bytes.
        putFloat(&p[76 + 4 * i], pad.accel[i]);
        putFloat(&p[88 + 4 * i], pad.gyro[i]);
    }
    seal(p);
    return p;
}
