/*
 * Pins down the arithmetic under the control datagram: the column-by-column matrix product, the
 * rotation matrix, and the packing of ratios into 16-bit fields. Exact comparisons are used where
 * float results must match bit for bit, and tolerances where sines and cosines come in.
 */
#include "core/ControlDatagram.h"
#include "core/MatrixMath.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

TEST(MatMult, IdentityAndFirstColumn)
{
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float v[3] = {0.3f, -0.7f, 12.5f};
    float out[3];
    matMult(out, identity, v, 3, 3, 1);
    EXPECT_EQ(out[0], v[0]);
    EXPECT_EQ(out[1], v[1]);
    EXPECT_EQ(out[2], v[2]);

    const float counting[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    // The unit x vector picks out the first column, cells 0 to 2; a row-by-row reading would give
    // 0, 3 and 6.
    const float ex[3] = {1, 0, 0};
    matMult(out, counting, ex, 3, 3, 1);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 1.0f);
    EXPECT_EQ(out[2], 2.0f);
}

TEST(MatMult, MatrixProductIsColumnMajor)
{
    // a = [[1,2],[3,4]] stored column by column; a·a = [[7,10],[15,22]].
    const float a[9] = {1, 3, 0, 2, 4, 0, 0, 0, 1};
    float out[9];
    matMult(out, a, a, 3, 3, 3);
    EXPECT_EQ(out[0], 7.0f);
    EXPECT_EQ(out[1], 15.0f);
    EXPECT_EQ(out[3], 10.0f);
    EXPECT_EQ(out[4], 22.0f);
    EXPECT_EQ(out[8], 1.0f);
}

TEST(MatMult, SumsInAscendingOrderInFloat)
{
    // 1e8 + 1 - 1e8 in float is 0 when summed left to right; a reordered or widened sum gives 1.
    const float m[9] = {1e8f, 0, 0, 1, 0, 0, -1e8f, 0, 0};
    const float v[3] = {1, 1, 1};
    float out[3];
    matMult(out, m, v, 3, 3, 1);
    EXPECT_EQ(out[0], 0.0f);
}

TEST(RotMat, QuarterTurnAboutZ)
{
    // The length of 2 shows that the axis is normalised first. The turn takes x to -y, so the sign
    // of the angle matters to callers.
    const float axis[3] = {0, 0, 2};
    float r[9];
    rotMat(r, axis, static_cast<float>(M_PI / 2));
    const float expected[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(r[i], expected[i], 1e-6) << "cell " << i;
    const float ex[3] = {1, 0, 0};
    float out[3];
    matMult(out, r, ex, 3, 3, 1);
    EXPECT_NEAR(out[0], 0.0f, 1e-6);
    EXPECT_NEAR(out[1], -1.0f, 1e-6);
    EXPECT_NEAR(out[2], 0.0f, 1e-6);
}

TEST(RotMat, ZeroAngleIsIdentityForAnyAxis)
{
    const float axes[][3] = {{1, 0, 0}, {0.3f, -2.0f, 7.0f}, {-1e-3f, 1e-3f, 0}};
    for (const auto& axis : axes) {
        float r[9];
        rotMat(r, axis, 0.0f);
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(r[i], (i % 4 == 0) ? 1.0f : 0.0f, 1e-6) << "cell " << i;
    }
}

struct RatioCase {
    float ratio;
    std::uint8_t hi, lo;
};

TEST(TrevanPutRatio, EncodingTable)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The ratio is scaled by 65535 and cut, not rounded: 0.25 gives 16383.75 and so 0x3FFF.
    // Negative values and NaN give 0. Above 1 the low 16 bits remain: 1.5 gives 98302, less 65536
    // is 32766 or 0x7FFE. A huge value ends as 0xFFFF.
    const RatioCase cases[] = {
        {0.0f, 0x00, 0x00},
        {0.25f, 0x3F, 0xFF},
        {0.5f, 0x7F, 0xFF},
        {1.0f, 0xFF, 0xFF},
        {-0.1f, 0x00, 0x00},
        {nan, 0x00, 0x00},
        {1.5f, 0x7F, 0xFE},
        {1e12f, 0xFF, 0xFF},
        {-1e12f, 0x00, 0x00},
        {0.5f / 65535.0f, 0x00, 0x00},
        {2.0f / 65535.0f, 0x00, 0x02},
    };
    for (const auto& c : cases) {
        // The 0xAA bytes on both sides of the field reveal a write outside it. pos starts at 1 and
        // has to move on by the two bytes written.
        std::uint8_t buf[4] = {0xAA, 0xAA, 0xAA, 0xAA};
        std::int32_t pos = 1;
        trevan_put_ratio(buf, pos, c.ratio);
        EXPECT_EQ(pos, 3);
        EXPECT_EQ(buf[0], 0xAA);
        EXPECT_EQ(buf[1], c.hi) << "ratio " << c.ratio;
        EXPECT_EQ(buf[2], c.lo) << "ratio " << c.ratio;
        EXPECT_EQ(buf[3], 0xAA);
    }
}

TEST(ControlDatagram, WireExamples)
{
    using Bytes = std::vector<std::uint8_t>;
    auto bytes = [](const std::array<std::uint8_t, 9>& a) { return Bytes(a.begin(), a.end()); };
    // Four different fields would show a swap: the tilt pair comes first, then the touch pair,
    // each x before y.
    EXPECT_EQ(bytes(makeControlDatagram(0.5f, 0.5f, 0.0f, 1.0f)),
              (Bytes{0x01, 0x7F, 0xFF, 0x7F, 0xFF, 0x00, 0x00, 0xFF, 0xFF}));
    EXPECT_EQ(bytes(makeControlDatagram(1.0f, 0.0f, 0.5f, 0.5f)),
              (Bytes{0x01, 0xFF, 0xFF, 0x00, 0x00, 0x7F, 0xFF, 0x7F, 0xFF}));
}
