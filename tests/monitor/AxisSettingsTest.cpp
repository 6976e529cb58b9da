/*
 * Checks the corrections made to 16-bit control values around the centre 32767: inversion and a
 * dead zone, each set per axis. The first test runs single values through one axis; the second
 * covers all four together, the text that describes the settings and the lookup of an axis by
 * name.
 */
#include "tools/trevan-monitor/AxisSettings.h"

#include <gtest/gtest.h>

namespace {

TEST(AxisSettings, InvertAndDeadZoneKeepTheCentreAndTheEnds)
{
    struct Case {
        bool invert;
        double zone;
        std::uint16_t in, out;
    };
    // The zone is a share of the half range, and what lies beyond it is stretched to reach the
    // ends again. 50790 is 0.55 above the centre; with a zone of 0.1, (0.55 - 0.1) / 0.9 = 0.5,
    // about 49152. Inversion mirrors about the centre: 32766 becomes 32768.
    const Case cases[] = {
        {false, 0, 0, 0},           {false, 0, 12345, 12345},   {false, 0, 65535, 65535},   {true, 0, 0, 65535},
        {true, 0, 65535, 0},        {true, 0, 32767, 32767},    {true, 0, 32766, 32768},    {true, 0, 16384, 49151},
        {false, 0.1, 32767, 32767}, {false, 0.1, 36043, 32767}, // 0.09998 of the upper half: inside
        {false, 0.1, 29491, 32767},                             // 0.09998 of the lower half: inside
        {false, 0.1, 0, 0},         {false, 0.1, 65535, 65535}, {false, 0.1, 50790, 49152}, // 0.55 -> 0.5
        {false, 0.1, 14744, 16382},                                                         // -0.55 -> -0.5
        {true, 0.1, 14744, 49152},  {true, 0.5, 0, 65535},      {false, 0.9, 62258, 32767},
    };
    for (const auto& c : cases) {
        AxisSettings s;
        s.invert[1] = c.invert;
        s.deadZone[1] = c.zone;
        // One step of tolerance covers rounding.
        EXPECT_NEAR(s.apply(1, c.in), c.out, 1) << "invert " << c.invert << ", zone " << c.zone << ", " << c.in;
        EXPECT_EQ(s.apply(0, c.in), c.in) << "another axis is left alone";
    }
}

TEST(AxisSettings, AppliesToTheFourValuesAndSaysWhatIsSet)
{
    AxisSettings s;
    EXPECT_FALSE(s.active());
    EXPECT_EQ(s.describe(), "");
    s.invert[0] = true;
    s.deadZone[3] = 0.25;
    EXPECT_TRUE(s.active());
    // 40000 lies (40000 - 32767) / 32768 = 0.22 above the centre, inside the zone of 0.25, so it
    // becomes 32767.
    EXPECT_EQ(s.apply(ControlValues{{0, 100, 200, 40000}}).raw, (std::array<std::uint16_t, 4>{65535, 100, 200, 32767}));
    EXPECT_EQ(s.describe(), "inverted tilt_x; dead zone touch_y 0.25");
    // Equal settings on all four axes are described once instead of axis by axis.
    s.invert = {true, true, true, true};
    s.deadZone = {0.1, 0.1, 0.1, 0.1};
    EXPECT_EQ(s.describe(), "inverted all; dead zone 0.1 on every axis");
    EXPECT_EQ(AxisSettings::axisNamed("touch-y"), std::optional<std::size_t>(3));
    EXPECT_EQ(AxisSettings::axisNamed("touchy"), std::nullopt);
}

} // namespace
