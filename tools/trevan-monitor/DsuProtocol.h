#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The DSU motion protocol (version 1001) as a server speaks it: reading a client's requests
// and writing the replies and pad-data packets, each sealed with its CRC-32. Every number
// is little-endian.
class DsuProtocol {
public:
    static constexpr std::uint16_t kVersion = 1001;
    static constexpr std::uint32_t kVersionType = 0x100000;
    static constexpr std::uint32_t kPortInfoType = 0x100001;
    static constexpr std::uint32_t kPadDataType = 0x100002;
    static constexpr std::size_t kHeaderLength = 16;
    static constexpr std::size_t kVersionReplyLength = 24;
    static constexpr std::size_t kPortInfoReplyLength = 32;
    static constexpr std::size_t kPadDataLength = 100;
    static constexpr int kSlots = 4;

    enum State : std::uint8_t { Disconnected = 0, Reserved = 1, Connected = 2 };
    enum Model : std::uint8_t { NoModel = 0, PartialGyro = 1, FullGyro = 2 };
    enum Connection : std::uint8_t { NoConnection = 0, Usb = 1, Bluetooth = 2 };
    enum PadDataFlags : std::uint8_t { AllSlots = 0, BySlot = 1, ByMac = 2 };

    using Mac = std::array<std::uint8_t, 6>;

    // The block that starts a port-info reply and a pad-data packet.
    struct SlotInfo {
        std::uint8_t slot = 0;
        std::uint8_t state = Disconnected;
        std::uint8_t model = NoModel;
        std::uint8_t connection = NoConnection;
        Mac mac{};
        std::uint8_t battery = 0; // 0: not applicable
    };

    struct Touch {
        bool active = false;
        std::uint8_t id = 0;
        std::uint16_t x = 0;
        std::uint16_t y = 0;
    };

    struct PadData {
        SlotInfo slot;
        std::uint32_t counter = 0;
        std::uint8_t buttons1 = 0, buttons2 = 0, home = 0, touchButton = 0;
        // Left X, left Y, right X, right Y: 128 is the centre, Y grows upward.
        std::array<std::uint8_t, 4> sticks{128, 128, 128, 128};
        std::array<std::uint8_t, 12> analog{};
        std::array<Touch, 2> touches{};
        std::uint64_t timestamp = 0;  // microseconds
        std::array<float, 3> accel{}; // X, Y, Z in g
        std::array<float, 3> gyro{};  // pitch, yaw, roll in degrees per second
    };

    struct Request {
        std::uint32_t type = 0;
        std::uint32_t clientId = 0;
        std::vector<std::uint8_t> slots; // port info: the slots asked for
        std::uint8_t flags = AllSlots;   // pad data: which slots to send
        std::uint8_t slot = 0;
        Mac mac{};
    };

    // Reads a client's packet. For a packet that is not a request this server answers (bad
    // magic, version, length or CRC; a type it does not know; too short for its type) returns
    // nothing and says why in `why`.
    static std::optional<Request> parseRequest(const std::uint8_t* data, std::size_t length, std::string& why);

    static std::vector<std::uint8_t> versionReply(std::uint32_t serverId);
    static std::vector<std::uint8_t> portInfoReply(std::uint32_t serverId, const SlotInfo& slot);
    static std::vector<std::uint8_t> padData(std::uint32_t serverId, const PadData& pad);

    // The CRC-32 of a packet, computed with its CRC field taken as zero.
    static std::uint32_t packetCrc(const std::uint8_t* data, std::size_t length);
};
