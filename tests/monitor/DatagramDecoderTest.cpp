/*
 * Feeds byte arrays to the decoder, which accepts exactly nine bytes: a type byte of 1, then four
 * 16-bit values with the high byte first. A good datagram comes back valid with an empty error; a
 * bad one carries an exact message. The received length is reported either way.
 */
#include "tools/trevan-monitor/DatagramDecoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct ValidCase {
    std::vector<std::uint8_t> bytes;
    std::array<std::uint16_t, 4> raw;
};

TEST(DatagramDecoder, ValidDatagramsGiveFourBigEndianValues)
{
    // The bytes 0x01, 0x02 show the byte order: 1 × 256 + 2 = 258, where the reverse order would
    // give 513.
    const ValidCase cases[] = {
        {{0x01, 0x7F, 0xFF, 0x7F, 0xFF, 0x00, 0x00, 0xFF, 0xFF}, {32767, 32767, 0, 65535}},
        {{0x01, 0xFF, 0xFF, 0x00, 0x00, 0x7F, 0xFF, 0x7F, 0xFF}, {65535, 0, 32767, 32767}},
        {{0x01, 0x3F, 0xFF, 0x7F, 0xFE, 0x01, 0x02, 0x80, 0x00}, {16383, 32766, 258, 32768}},
    };
    for (const auto& c : cases) {
        const DecodedDatagram d = DatagramDecoder::decode(c.bytes.data(), c.bytes.size());
        ASSERT_TRUE(d.valid) << d.error;
        EXPECT_EQ(d.values.raw, c.raw);
        EXPECT_EQ(d.length, 9u);
        EXPECT_TRUE(d.error.empty());
    }
    const auto d = DatagramDecoder::decode(cases[0].bytes.data(), 9);
    // Ratios divide by 65535, so the centre 32767 is just under one half, while the top value
    // gives exactly 1.
    EXPECT_DOUBLE_EQ(d.values.ratio(0), 32767 / 65535.0);
    EXPECT_DOUBLE_EQ(d.values.ratio(2), 0.0);
    EXPECT_DOUBLE_EQ(d.values.ratio(3), 1.0);
}

TEST(DatagramDecoder, WrongLengthOrTypeIsMalformed)
{
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* error;
    };
    // Lengths 8 and 10 sit on either side of the right one. An empty datagram has no type byte, so
    // the length has to be checked before the first byte is read.
    const Case cases[] = {
        {{}, "wrong length 0 (expected 9 bytes)"},
        {{0x01, 0x7F, 0xFF, 0x7F, 0xFF, 0x00, 0x00, 0xFF}, "wrong length 8 (expected 9 bytes)"},
        {{0x01, 0x7F, 0xFF, 0x7F, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00}, "wrong length 10 (expected 9 bytes)"},
        {{0x00, 0x7F, 0xFF, 0x7F, 0xFF, 0x00, 0x00, 0xFF, 0xFF}, "wrong type 0 (expected 1)"},
        {{0x02, 0x7F, 0xFF, 0x7F, 0xFF, 0x00, 0x00, 0xFF, 0xFF}, "wrong type 2 (expected 1)"},
        {{0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x00, 0x00, 0xFF, 0xFF}, "wrong type 255 (expected 1)"},
    };
    for (const auto& c : cases) {
        const DecodedDatagram d = DatagramDecoder::decode(c.bytes.data(), c.bytes.size());
        EXPECT_FALSE(d.valid) << c.error;
        // The length that arrived, not the nine that were expected.
        EXPECT_EQ(d.length, c.bytes.size());
        EXPECT_EQ(d.error, c.error);
    }
}

} // namespace
