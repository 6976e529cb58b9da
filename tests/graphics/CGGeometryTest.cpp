/*
 * Checks rectangle arithmetic on plain values, without a drawing context: insetting, edge
 * accessors, point containment, intersection, union, standardizing and offsetting. The tests share
 * no state, so their order does not matter.
 */
#include "platform/graphics/CGGeometry.h"

#include <gtest/gtest.h>

TEST(CGGeometry, InsetAndEdges)
{
    // The inset comes off both sides, so the width is 200 - 2 * 8 = 184, the right edge 8 + 184 =
    // 192, and the centre stays at 100.
    CGRect inner = CGRectInset(CGRectMake(0, 0, 200, 200), 8, 8);
    EXPECT_EQ(inner, CGRectMake(8, 8, 184, 184));
    EXPECT_FLOAT_EQ(CGRectGetMinX(inner), 8);
    EXPECT_FLOAT_EQ(CGRectGetMidX(inner), 100);
    EXPECT_FLOAT_EQ(CGRectGetMaxY(inner), 192);
    // A negative inset grows the rectangle around its centre (the value point's circle).
    EXPECT_EQ(CGRectInset(CGRectMake(100, 100, 0, 0), -8, -8), CGRectMake(92, 92, 16, 16));
    // Too large an inset leaves nothing.
    EXPECT_TRUE(CGRectIsEmpty(CGRectInset(CGRectMake(0, 0, 10, 10), 6, 0)));
    // A rectangle given with a negative size reads as its normalised form.
    EXPECT_FLOAT_EQ(CGRectGetMinX(CGRectMake(10, 0, -4, 5)), 6);
    EXPECT_FLOAT_EQ(CGRectGetMaxX(CGRectMake(10, 0, -4, 5)), 10);
}

TEST(CGGeometry, ContainsPointIsHalfOpen)
{
    CGRect r = CGRectMake(10, 10, 20, 20);
    struct Case {
        float x, y;
        bool inside;
    };
    for (auto c : {Case{10, 10, true}, Case{29.99f, 29.99f, true}, Case{30, 20, false}, Case{20, 30, false},
                   Case{9.99f, 20, false}})
        EXPECT_EQ(CGRectContainsPoint(r, CGPointMake(c.x, c.y)), c.inside) << c.x << "," << c.y;
}

TEST(CGGeometry, IntersectionAndUnion)
{
    EXPECT_EQ(CGRectIntersection(CGRectMake(0, 0, 10, 10), CGRectMake(5, 5, 10, 10)), CGRectMake(5, 5, 5, 5));
    // The shared edge at x = 10 gives an overlap of zero width, which must count as empty.
    EXPECT_TRUE(CGRectIsEmpty(CGRectIntersection(CGRectMake(0, 0, 10, 10), CGRectMake(10, 0, 10, 10))));
    EXPECT_EQ(CGRectUnion(CGRectMake(0, 0, 10, 10), CGRectMake(5, 5, 10, 10)), CGRectMake(0, 0, 15, 15));
    // An empty operand must not pull the union towards its origin; counting the zero rectangle's
    // corner would give (0, 0, 6, 6).
    EXPECT_EQ(CGRectUnion(CGRectZero, CGRectMake(5, 5, 1, 1)), CGRectMake(5, 5, 1, 1));
    EXPECT_TRUE(CGRectIntersectsRect(CGRectMake(0, 0, 10, 10), CGRectMake(9, 9, 10, 10)));
    EXPECT_FALSE(CGRectIntersectsRect(CGRectMake(0, 0, 10, 10), CGRectMake(10, 0, 10, 10))) << "edges only touch";
}

TEST(CGGeometry, StandardizeOffsetAndSizes)
{
    struct Case {
        CGRect given, standard;
    };
    for (auto c : {Case{CGRectMake(10, 20, -4, -6), CGRectMake(6, 14, 4, 6)},
                   Case{CGRectMake(10, 20, 4, -6), CGRectMake(10, 14, 4, 6)},
                   Case{CGRectMake(1, 2, 3, 4), CGRectMake(1, 2, 3, 4)}}) {
        EXPECT_EQ(CGRectStandardize(c.given), c.standard);
        // The accessors get the unstandardized rectangle, so they must normalise it themselves: y
        // = 20 with height -6 reads as minimum 14 and height 6.
        EXPECT_FLOAT_EQ(CGRectGetMinY(c.given), c.standard.origin.y);
        EXPECT_FLOAT_EQ(CGRectGetWidth(c.given), c.standard.size.width);
        EXPECT_FLOAT_EQ(CGRectGetHeight(c.given), c.standard.size.height);
    }
    EXPECT_EQ(CGRectOffset(CGRectMake(1, 2, 3, 4), 10, -2), CGRectMake(11, 0, 3, 4));
}
