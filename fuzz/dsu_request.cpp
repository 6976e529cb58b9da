// What the DSU server does with one packet from a client: read it as a request, and for one
// it accepts, write the replies it would send. An accepted request always carries a good
// CRC and a known type, and every reply is sealed with its own CRC.
#include "tools/trevan-monitor/DsuProtocol.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string why;
    const auto request = DsuProtocol::parseRequest(data, size, why);
    if (!request) {
        if (why.empty())
            std::abort();
        return 0;
    }
    if (size < 20 || DsuProtocol::packetCrc(data, size) !=
                         std::uint32_t(data[8] | data[9] << 8 | data[10] << 16 | std::uint32_t(data[11]) << 24))
        std::abort();
    std::vector<std::vector<std::uint8_t>> replies;
    switch (request->type) {
    case DsuProtocol::kVersionType:
        replies.push_back(DsuProtocol::versionReply(request->clientId));
        break;
    case DsuProtocol::kPortInfoType:
        if (request->slots.empty() || request->slots.size() > DsuProtocol::kSlots)
            std::abort();
        for (auto slot : request->slots)
            replies.push_back(DsuProtocol::portInfoReply(request->clientId, DsuProtocol::SlotInfo{slot}));
        break;
    case DsuProtocol::kPadDataType:
        replies.push_back(DsuProtocol::padData(request->clientId, DsuProtocol::PadData{}));
        break;
    default:
        std::abort();
    }
    for (const auto& r : replies) {
        const std::uint32_t crc = r[8] | r[9] << 8 | r[10] << 16 | std::uint32_t(r[11]) << 24;
        if (DsuProtocol::packetCrc(r.data(), r.size()) != crc || r.size() != 16u + (r[6] | r[7] << 8))
            std::abort();
    }
    return 0;
}
