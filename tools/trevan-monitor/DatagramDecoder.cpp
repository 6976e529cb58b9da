/*
 * Checks a datagram's length and type before reading its fields; a failed check returns early with
 * the reason in error and valid still false.
 */
#include "tools/trevan-monitor/DatagramDecoder.h"

DecodedDatagram DatagramDecoder::decode(const std::uint8_t* data, std::size_t length)
{
    DecodedDatagram d;
    d.length = length;
    // Comes first because data[0] and the fields may be read only once the length is known.
    if (length != kLength) {
        d.error = "wrong length " + std::to_string(length) + " (expected " + std::to_string(kLength) + " bytes)";
        return d;
    }
    if (data[0] != kType) {
        d.error = "wrong type " + std::to_string(data[0]) + " (expected " + std::to_string(kType) + ")";
        return d;
    }
    for (std::size_t i = 0; i < d.values.raw.size(); ++i)
        d.values.raw[i] = controlDatagramField(data, i);
    d.valid = true;
    return d;
}
