/*
 * Checks the two ways of making a colour: conversion from hue, saturation and brightness, and
 * parsing of text. Both tests run a table of inputs against expected components, and text that
 * cannot be parsed has to give null rather than a default colour.
 */
#include "platform/ui/UIColor.h"

#include <gtest/gtest.h>

TEST(UIColor, HueSaturationBrightnessToRgb)
{
    struct Case {
        float h, s, v;
        double r, g, b;
    };
    // The last row in numbers: 0.9 × 6 = 5.4 is the sector from magenta back to red, so red is 1,
    // green is 1 × (1 - 0.5) = 0.5 and blue is 1 - 0.5 × 0.4 = 0.8.
    const Case cases[] = {
        // The trackpad's active green: the float nearest 0.333 is just below one third, so
        // a trace of red remains.
        {0.333f, 1, 1, 0.002, 1, 0},  {0.333f, 0, 1, 1, 1, 1}, // inactive: white
        {0, 1, 1, 1, 0, 0},           {1.0f, 1, 1, 1, 0, 0},   // a full turn is red again
        {0.5f, 1, 0.5f, 0, 0.5, 0.5}, {2.0f / 3.0f, 1, 1, 0, 0, 1}, {0.9f, 0.5f, 1, 1, 0.5, 0.8},
    };
    for (const auto& c : cases) {
        auto color = UIColor::colorWithHueSaturationBrightnessAlpha(c.h, c.s, c.v, 0.85f);
        CGColor cg = color->CGColor();
        SCOPED_TRACE(testing::Message() << "h=" << c.h << " s=" << c.s << " v=" << c.v);
        EXPECT_NEAR(cg.r, c.r, 1e-4);
        EXPECT_NEAR(cg.g, c.g, 1e-4);
        EXPECT_NEAR(cg.b, c.b, 1e-4);
        // Alpha goes in as a float, so it is compared at float precision.
        EXPECT_FLOAT_EQ(float(cg.a), 0.85f);
    }
    // Exactly 1 − 6·h·… in float: green stays exactly 1, blue exactly 0.
    CGColor active = UIColor::colorWithHueSaturationBrightnessAlpha(0.333f, 1, 1, 1)->CGColor();
    EXPECT_EQ(active.g, 1.0);
    EXPECT_EQ(active.b, 0.0);
    EXPECT_GT(active.r, 0.0019);
    EXPECT_LT(active.r, 0.0021);
}

TEST(UIColor, FromText)
{
    struct Case {
        const char* text;
        bool valid;
        float r, g, b, a;
    };
    // Three digits are doubled, so f means ff; with eight, the last pair is alpha. Names ignore
    // case. A wrong digit count, a non-hex digit or an unknown name is refused as a whole.
    const Case cases[] = {
        {"#0E1116", true, 14 / 255.f, 17 / 255.f, 22 / 255.f, 1},
        {"#fff", true, 1, 1, 1, 1},
        {"#11223380", true, 0x11 / 255.f, 0x22 / 255.f, 0x33 / 255.f, 0x80 / 255.f},
        {"White", true, 1, 1, 1, 1},
        {"clear", true, 0, 0, 0, 0},
        {"#12", false, 0, 0, 0, 0},
        {"#GG0000", false, 0, 0, 0, 0},
        {"blueish", false, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0},
        {"#", false, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        auto color = UIColor::colorWithString(c.text);
        ASSERT_EQ(color != nullptr, c.valid) << c.text;
        // Reached with null only for rows expected to be invalid, because the assertion above ends
        // the test on a mismatch.
        if (!color)
            continue;
        EXPECT_FLOAT_EQ(color->red(), c.r) << c.text;
        EXPECT_FLOAT_EQ(color->green(), c.g) << c.text;
        EXPECT_FLOAT_EQ(color->blue(), c.b) << c.text;
        EXPECT_FLOAT_EQ(color->alpha(), c.a) << c.text;
    }
}
