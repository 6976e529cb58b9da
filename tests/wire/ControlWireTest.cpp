// The app's encoder and the monitor's decoder agree: every datagram the app builds reads
// back in the monitor as the values the app meant, and the two share one wire format.

#include "core/ControlDatagram.h"
#include "tools/trevan-monitor/DatagramDecoder.h"
#include "tools/trevan-monitor/MonitorOptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(ControlWire, DatagramsEncodedByTheAppDecodeInTheMonitor)
{
    struct Case {
        std::array<float, 4> ratios; // held tilt x, held tilt y, touch x, touch y
        std::array<std::uint16_t, 4> raw;
    };
    const Case cases[] = {
        {{0.5f, 0.5f, 0.0f, 1.0f}, {32767, 32767, 0, 65535}},
        {{1.0f, 0.0f, 0.5f, 0.5f}, {65535, 0, 32767, 32767}},
        {{0.25f, 0.75f, 0.1f, 0.9f}, {16383, 49151, 6553, 58981}},
        // What the encoder does outside 0..1 reaches the monitor as it is: no clamping,
        // a wrap above 1, zero for NaN and negatives.
        {{1.5f, -0.1f, std::numeric_limits<float>::quiet_NaN(), 0.999999f}, {0x7FFE, 0, 0, 65534}},
    };
    for (const auto& c : cases) {
        const auto bytes = makeControlDatagram(c.ratios[0], c.ratios[1], c.ratios[2], c.ratios[3]);
        const DecodedDatagram d = DatagramDecoder::decode(bytes.data(), bytes.size());
        ASSERT_TRUE(d.valid) << d.error;
        EXPECT_EQ(d.values.raw, c.raw);
        for (std::size_t i = 0; i < 4; ++i) {
            if (c.ratios[i] >= 0 && c.ratios[i] <= 1) {
                EXPECT_NEAR(d.values.ratio(i), c.ratios[i], 1.0 / 65535) << "field " << i;
            }
        }
    }

    // Every encoded value of a ratio in 0..1 decodes within one step of it.
    for (int step = 0; step <= 1000; ++step) {
        const float r = static_cast<float>(step) / 1000.0f;
        const auto bytes = makeControlDatagram(r, 1.0f - r, r, r);
        const DecodedDatagram d = DatagramDecoder::decode(bytes.data(), bytes.size());
        ASSERT_TRUE(d.valid);
        EXPECT_NEAR(d.values.ratio(0), r, 1.0 / 65535);
        EXPECT_NEAR(d.values.ratio(1), 1.0f - r, 1.0 / 65535);
    }
}

TEST(ControlWire, TheAppAndTheMonitorShareTypeLengthAndPort)
{
    const auto bytes = makeControlDatagram(0, 0, 0, 0);
    EXPECT_EQ(bytes.size(), DatagramDecoder::kLength);
    EXPECT_EQ(bytes[0], DatagramDecoder::kType);
    EXPECT_EQ(MonitorOptions().port, kDefaultHostPort);
    // A datagram one byte short or with another type is not a control datagram.
    EXPECT_FALSE(DatagramDecoder::decode(bytes.data(), bytes.size() - 1).valid);
    auto other = bytes;
    other[0] = kControlDatagramType + 1;
    EXPECT_FALSE(DatagramDecoder::decode(other.data(), other.size()).valid);
}

} // namespace
