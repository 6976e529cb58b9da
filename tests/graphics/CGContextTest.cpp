#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGBitmapContext.h"
#include "platform/graphics/CGGradient.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using Element = CGPathElement;

// A white bitmap without antialiasing, so that edges fall on whole pixels.
class Surface : public CGBitmapContext {
public:
    Surface(int w = 40, int h = 40) : CGBitmapContext(w, h)
    {
        CGContextSetFillColorWithColor(this, CGColor{1, 1, 1, 1});
        CGContextFillRect(this, CGRectMake(0, 0, float(w), float(h)));
        CGContextSetFillColorWithColor(this, CGColor{0, 0, 0, 1});
        CGContextSetShouldAntialias(this, false);
    }
    std::uint32_t rgb(int x, int y) const { return pixelAt(x, y) & 0xFFFFFF; }
};

} // namespace

// The four corner brackets of the trackpad's frame marks: a move, an arc to the corner's
// neighbour, and the straight piece the arc starts with.
TEST(CGContextArcToPoint, BuildsTangentLineAndQuarterArcForEveryCornerOrientation)
{
    struct Case {
        float start[2], corner[2], toward[2];
        float tangent1[2], centre[2], end[2];
    };
    const Case cases[] = {
        {{8, 18}, {8, 8}, {13, 8}, {8, 13}, {13, 13}, {13, 8}},                   // top-left
        {{182, 8}, {192, 8}, {192, 13}, {187, 8}, {187, 13}, {192, 13}},          // top-right
        {{192, 182}, {192, 192}, {187, 192}, {192, 187}, {187, 187}, {187, 192}}, // bottom-right
        {{18, 192}, {8, 192}, {8, 187}, {13, 192}, {13, 187}, {8, 187}},          // bottom-left
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "corner " << c.corner[0] << "," << c.corner[1]);
        Surface s;
        CGContext& ctx = s;
        CGContextMoveToPoint(&ctx, c.start[0], c.start[1]);
        CGContextAddArcToPoint(&ctx, c.corner[0], c.corner[1], c.toward[0], c.toward[1], 5);

        auto path = CGContextCopyPath(&ctx);
        ASSERT_GE(path.size(), 3u);
        EXPECT_EQ(path[0].type, kCGPathElementMoveToPoint);
        EXPECT_EQ(path[1].type, kCGPathElementAddLineToPoint);
        EXPECT_NEAR(path[1].points[0].x, c.tangent1[0], 1e-4);
        EXPECT_NEAR(path[1].points[0].y, c.tangent1[1], 1e-4);
        EXPECT_EQ(path.back().type, kCGPathElementAddCurveToPoint);
        EXPECT_NEAR(path.back().points[2].x, c.end[0], 1e-4);
        EXPECT_NEAR(path.back().points[2].y, c.end[1], 1e-4);

        // Every point of the flattened arc lies on the circle and inside the corner's quarter
        // (the short way round, not the long three quarters).
        auto flat = CGContextCopyPathFlattened(&ctx);
        double minX = std::min(c.tangent1[0], c.end[0]), maxX = std::max(c.tangent1[0], c.end[0]);
        double minY = std::min(c.tangent1[1], c.end[1]), maxY = std::max(c.tangent1[1], c.end[1]);
        for (std::size_t i = 2; i < flat.size(); ++i)
            for (auto [x, y] : flat[i].points) {
                EXPECT_NEAR(std::hypot(x - c.centre[0], y - c.centre[1]), 5.0, 0.05);
                EXPECT_GE(x, minX - 1e-3);
                EXPECT_LE(x, maxX + 1e-3);
                EXPECT_GE(y, minY - 1e-3);
                EXPECT_LE(y, maxY + 1e-3);
            }
        // The bracket's second straight piece continues from the arc's end.
        CGContextAddLineToPoint(&ctx, c.toward[0] + (c.toward[0] - c.corner[0]),
                                c.toward[1] + (c.toward[1] - c.corner[1]));
        CGPoint current = CGContextGetPathCurrentPoint(&ctx);
        EXPECT_FLOAT_EQ(current.x, 2 * c.toward[0] - c.corner[0]);
    }
}

TEST(CGContextArcToPoint, DegenerateCasesLineToTheCorner)
{
    struct Case {
        float start[2], corner[2], toward[2], radius;
    };
    const Case cases[] = {
        {{0, 0}, {10, 0}, {20, 0}, 5},   // collinear
        {{0, 0}, {10, 0}, {10, 10}, 0},  // zero radius
        {{10, 0}, {10, 0}, {10, 10}, 5}, // current point on the corner
    };
    for (const auto& c : cases) {
        Surface s;
        CGContext& ctx = s;
        CGContextMoveToPoint(&ctx, c.start[0], c.start[1]);
        CGContextAddArcToPoint(&ctx, c.corner[0], c.corner[1], c.toward[0], c.toward[1], c.radius);
        auto path = CGContextCopyPath(&ctx);
        ASSERT_EQ(path.size(), 2u);
        EXPECT_EQ(path[1].type, kCGPathElementAddLineToPoint);
        EXPECT_FLOAT_EQ(float(path[1].points[0].x), c.corner[0]);
        EXPECT_FLOAT_EQ(float(path[1].points[0].y), c.corner[1]);
    }
}

TEST(CGContextEllipse, CircleInRectStartsItsOwnSubpath)
{
    Surface s;
    CGContext& ctx = s;
    CGContextMoveToPoint(&ctx, 0, 0);
    CGContextAddLineToPoint(&ctx, 5, 5);
    // The value point: a zero-size rectangle at (20, 20) inset by −8 on both axes.
    CGContextAddEllipseInRect(&ctx, CGRectInset(CGRectMake(20, 20, 0, 0), -8, -8));
    auto flat = CGContextCopyPathFlattened(&ctx);
    ASSERT_GT(flat.size(), 4u);
    EXPECT_EQ(flat[2].type, kCGPathElementMoveToPoint) << "no line may join the circle to the earlier point";
    double minX = 1e9, maxX = -1e9;
    for (std::size_t i = 2; i < flat.size(); ++i)
        for (auto [x, y] : flat[i].points) {
            EXPECT_NEAR(std::hypot(x - 20, y - 20), 8.0, 0.05) << x << "," << y;
            minX = std::min(minX, double(x));
            maxX = std::max(maxX, double(x));
        }
    EXPECT_NEAR(minX, 12, 0.01);
    EXPECT_NEAR(maxX, 28, 0.01);
    // Closed (Cairo follows a close with a move to the subpath's start).
    bool closed = false;
    for (auto& e : flat)
        closed |= e.type == kCGPathElementCloseSubpath;
    EXPECT_TRUE(closed);
}

TEST(CGContextEllipse, ZeroSizedRectLeavesTheContextUsable)
{
    Surface s;
    CGContext& ctx = s;
    CGContextAddEllipseInRect(&ctx, CGRectMake(5, 5, 0, 10));
    EXPECT_FALSE(s.failed());
    CGContextSetFillColorWithColor(&ctx, CGColor{1, 0, 0, 1});
    CGContextFillRect(&ctx, CGRectMake(0, 0, 4, 4));
    EXPECT_EQ(s.rgb(1, 1), 0xFF0000u);
}

TEST(CGContextStroke, InitialLineWidthIsOnePoint)
{
    Surface s;
    CGContext& ctx = s;
    CGContextMoveToPoint(&ctx, 0, 10.5f);
    CGContextAddLineToPoint(&ctx, 40, 10.5f);
    CGContextStrokePath(&ctx);
    EXPECT_EQ(s.rgb(20, 10), 0x000000u);
    EXPECT_EQ(s.rgb(20, 9), 0xFFFFFFu);
    EXPECT_EQ(s.rgb(20, 11), 0xFFFFFFu);
}

TEST(CGContextStroke, StrokeConsumesThePath)
{
    Surface s;
    CGContext& ctx = s;
    CGContextMoveToPoint(&ctx, 0, 10.5f);
    CGContextAddLineToPoint(&ctx, 40, 10.5f);
    CGContextSetStrokeColorWithColor(&ctx, CGColor{1, 0, 0, 1});
    CGContextStrokePath(&ctx);
    EXPECT_TRUE(CGContextIsPathEmpty(&ctx));
    // A second layer starts from nothing: stroking again draws nothing.
    CGContextSetStrokeColorWithColor(&ctx, CGColor{0, 0, 1, 1});
    CGContextSetLineWidth(&ctx, 5);
    CGContextStrokePath(&ctx);
    EXPECT_EQ(s.rgb(20, 10), 0xFF0000u);
    EXPECT_EQ(s.rgb(20, 8), 0xFFFFFFu);
}

TEST(CGContextDrawPath, FillStrokeFillsWithTheFillColourThenStrokesWithTheStrokeColour)
{
    Surface s;
    CGContext& ctx = s;
    CGContextAddRect(&ctx, CGRectMake(10, 10, 20, 20));
    CGContextSetFillColorWithColor(&ctx, CGColor{1, 0, 0, 1});
    CGContextSetStrokeColorWithColor(&ctx, CGColor{0, 0, 1, 1});
    CGContextSetLineWidth(&ctx, 4);
    CGContextDrawPath(&ctx, kCGPathFillStroke);
    EXPECT_EQ(s.rgb(20, 20), 0xFF0000u); // inside: fill
    EXPECT_EQ(s.rgb(10, 20), 0x0000FFu); // on the edge: stroke over the fill
    EXPECT_EQ(s.rgb(8, 20), 0x0000FFu);  // half the stroke lies outside
    EXPECT_EQ(s.rgb(5, 20), 0xFFFFFFu);
    EXPECT_TRUE(CGContextIsPathEmpty(&ctx));
}

TEST(CGContextRect, StrokeRectOutlinesAndRGBFillSetsTheFillColour)
{
    Surface s;
    CGContext& ctx = s;
    CGContextSetRGBFillColor(&ctx, 1, 0, 0, 1);
    EXPECT_EQ(ctx.fillColor(), (CGColor{1, 0, 0, 1}));
    CGContextFillRect(&ctx, CGRectMake(10, 10, 20, 20));
    CGContextSetStrokeColorWithColor(&ctx, CGColor{0, 0, 1, 1});
    CGContextSetLineWidth(&ctx, 2);
    CGContextStrokeRect(&ctx, CGRectMake(10, 10, 20, 20));
    EXPECT_EQ(s.rgb(10, 20), 0x0000FFu); // on the edge
    EXPECT_EQ(s.rgb(20, 20), 0xFF0000u); // inside, the fill left alone
    EXPECT_EQ(s.rgb(5, 20), 0xFFFFFFu);
}

TEST(CGContextDrawPath, ModesTable)
{
    struct Case {
        CGPathDrawingMode mode;
        std::uint32_t inside, edge;
    };
    const Case cases[] = {
        {kCGPathFill, 0xFF0000, 0xFF0000},
        {kCGPathStroke, 0xFFFFFF, 0x0000FF},
        {kCGPathEOFill, 0xFF0000, 0xFF0000},
    };
    for (const auto& c : cases) {
        Surface s;
        CGContext& ctx = s;
        CGContextAddRect(&ctx, CGRectMake(10, 10, 20, 20));
        CGContextSetFillColorWithColor(&ctx, CGColor{1, 0, 0, 1});
        CGContextSetStrokeColorWithColor(&ctx, CGColor{0, 0, 1, 1});
        CGContextSetLineWidth(&ctx, 2);
        CGContextDrawPath(&ctx, c.mode);
        EXPECT_EQ(s.rgb(20, 20), c.inside) << c.mode;
        EXPECT_EQ(s.rgb(10, 20), c.edge) << c.mode;
    }
}

TEST(CGContextPainting, EvenOddLeavesTheInnerRectangleAndEllipsesPaintInsideOrOnTheirEdge)
{
    {
        Surface s;
        CGContext& ctx = s;
        CGContextAddRect(&ctx, CGRectMake(5, 5, 30, 30));
        CGContextAddRect(&ctx, CGRectMake(15, 15, 10, 10));
        CGContextSetFillColorWithColor(&ctx, CGColor{1, 0, 0, 1});
        CGContextEOFillPath(&ctx);
        EXPECT_EQ(s.rgb(8, 8), 0xFF0000u);
        EXPECT_EQ(s.rgb(20, 20), 0xFFFFFFu); // the hole
        EXPECT_TRUE(CGContextIsPathEmpty(&ctx));
        CGContextAddRect(&ctx, CGRectMake(5, 5, 30, 30));
        CGContextAddRect(&ctx, CGRectMake(15, 15, 10, 10));
        CGContextFillPath(&ctx); // the fill rule is back to non-zero winding
        EXPECT_EQ(s.rgb(20, 20), 0xFF0000u);
    }
    {
        Surface s;
        CGContext& ctx = s;
        CGContextSetFillColorWithColor(&ctx, CGColor{1, 0, 0, 1});
        CGContextFillEllipseInRect(&ctx, CGRectMake(10, 10, 20, 20));
        EXPECT_EQ(s.rgb(20, 20), 0xFF0000u);
        EXPECT_EQ(s.rgb(11, 11), 0xFFFFFFu); // the bounding box's corner stays outside
        CGContextSetStrokeColorWithColor(&ctx, CGColor{0, 0, 1, 1});
        CGContextSetLineWidth(&ctx, 2);
        CGContextStrokeEllipseInRect(&ctx, CGRectMake(10, 10, 20, 20));
        EXPECT_EQ(s.rgb(10, 20), 0x0000FFu); // on the edge
        EXPECT_EQ(s.rgb(20, 20), 0xFF0000u); // the fill inside left alone
    }
}

TEST(CGContextState, SaveAndRestoreCoverColoursAndWidthButNotThePath)
{
    Surface s;
    CGContext& ctx = s;
    CGContextSetStrokeColorWithColor(&ctx, CGColor{1, 0, 0, 1});
    CGContextSaveGState(&ctx);
    CGContextSetStrokeColorWithColor(&ctx, CGColor{0, 1, 0, 1});
    CGContextSetLineWidth(&ctx, 6);
    CGContextMoveToPoint(&ctx, 0, 10.5f);
    CGContextAddLineToPoint(&ctx, 40, 10.5f);
    CGContextRestoreGState(&ctx);
    EXPECT_FALSE(CGContextIsPathEmpty(&ctx));
    EXPECT_EQ(ctx.strokeColor(), (CGColor{1, 0, 0, 1}));
    CGContextStrokePath(&ctx);
    EXPECT_EQ(s.rgb(20, 10), 0xFF0000u);
    EXPECT_EQ(s.rgb(20, 8), 0xFFFFFFu) << "line width 6 leaked out of the restored state";
    // An extra restore is ignored.
    CGContextRestoreGState(&ctx);
    EXPECT_FALSE(s.failed());
}

TEST(CGContextState, ClipToRectKeepsTheCurrentPath)
{
    Surface s;
    CGContext& ctx = s;
    CGContextMoveToPoint(&ctx, 0, 10.5f);
    CGContextAddLineToPoint(&ctx, 40, 10.5f);
    CGContextClipToRect(&ctx, CGRectMake(0, 0, 20, 40));
    CGContextStrokePath(&ctx);
    EXPECT_EQ(s.rgb(10, 10), 0x000000u);
    EXPECT_EQ(s.rgb(30, 10), 0xFFFFFFu);
}

TEST(UIGraphics, CurrentContextIsAStack)
{
    Surface a, b;
    CGContext &ca = a, &cb = b;
    EXPECT_EQ(UIGraphicsGetCurrentContext(), nullptr);
    UIGraphicsPushContext(&ca);
    UIGraphicsPushContext(&cb);
    EXPECT_EQ(UIGraphicsGetCurrentContext(), &cb);
    UIGraphicsPopContext();
    EXPECT_EQ(UIGraphicsGetCurrentContext(), &ca);
    UIGraphicsPopContext();
    UIGraphicsPopContext(); // unbalanced pop is harmless
    EXPECT_EQ(UIGraphicsGetCurrentContext(), nullptr);
}

namespace {

float minY(const std::vector<CGPathElement>& path, std::size_t from = 0)
{
    float m = 1e9f;
    for (std::size_t i = from; i < path.size(); ++i)
        for (auto p : path[i].points)
            m = std::min(m, p.y);
    return m;
}

} // namespace

// Angles grow from the x axis towards the y axis, which points down the screen: with
// clockwise = 0 the quarter from 0 to π/2 runs below the centre (on screen, clockwise), with
// clockwise = 1 the same two angles are joined the long way round, over the top.
TEST(CGContextAddArc, AngleAndDirectionRule)
{
    const double pi = 3.14159265358979323846;
    struct Case {
        int clockwise;
        float lowestY;            // the smallest y the arc reaches
        float throughX, throughY; // a point the arc passes through
    };
    const Case cases[] = {
        {0, 20.0f, 20 + 10 * float(std::cos(pi / 4)), 20 + 10 * float(std::sin(pi / 4))},
        {1, 10.0f, 20.0f, 10.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "clockwise " << c.clockwise);
        Surface s;
        CGContext& ctx = s;
        CGContextMoveToPoint(&ctx, 0, 20);
        CGContextAddArc(&ctx, 20, 20, 10, 0, float(pi / 2), c.clockwise);
        auto path = CGContextCopyPath(&ctx);
        ASSERT_GE(path.size(), 3u);
        // A line joins the current point to the arc's start at angle 0.
        EXPECT_EQ(path[1].type, kCGPathElementAddLineToPoint);
        EXPECT_NEAR(path[1].points[0].x, 30, 1e-4);
        EXPECT_NEAR(path[1].points[0].y, 20, 1e-4);
        EXPECT_NEAR(path.back().points.back().x, 20, 1e-4);
        EXPECT_NEAR(path.back().points.back().y, 30, 1e-4);

        auto flat = CGContextCopyPathFlattened(&ctx);
        EXPECT_NEAR(minY(flat, 1), c.lowestY, 0.05);
        double nearest = 1e9;
        for (std::size_t i = 2; i < flat.size(); ++i)
            for (auto p : flat[i].points) {
                EXPECT_NEAR(std::hypot(p.x - 20, p.y - 20), 10.0, 0.05);
                nearest = std::min(nearest, double(std::hypot(p.x - c.throughX, p.y - c.throughY)));
            }
        EXPECT_LT(nearest, 1.0);
    }
}

TEST(CGContextRoundedRect, CornersFollowTheirRadiiAndShrinkToFit)
{
    struct Case {
        const char* name;
        CGRect rect;
        CGCornerRadii radii;
        CGPoint filled[2]; // inside
        CGPoint empty[2];  // cut off by a corner
    };
    const Case cases[] = {
        {"uniform", CGRectMake(5, 5, 30, 20), CGCornerRadii::uniform(8), {{20, 15}, {8, 13}}, {{5, 5}, {34, 24}}},
        // Radii of 30 on a 30 × 20 rectangle shrink to a pill: the ends are half circles.
        {"too large", CGRectMake(5, 5, 30, 20), CGCornerRadii::uniform(30), {{20, 6}, {6, 15}}, {{7, 7}, {33, 23}}},
        // Only the top-left corner is round, and elliptical (wide and flat).
        {"one elliptical corner",
         CGRectMake(5, 5, 30, 20),
         {{20, 6}, {0, 0}, {0, 0}, {0, 0}},
         {{34, 5}, {5, 24}},
         {{6, 6}, {10, 5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Surface s;
        CGContext& ctx = s;
        CGContextAddRoundedRectWithRadii(&ctx, c.rect, c.radii);
        auto path = CGContextCopyPath(&ctx);
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(path.front().type, kCGPathElementMoveToPoint);
        EXPECT_TRUE(std::any_of(path.begin(), path.end(),
                                [](const CGPathElement& e) { return e.type == kCGPathElementCloseSubpath; }));
        CGContextSetFillColorWithColor(&ctx, CGColor{1, 0, 0, 1});
        CGContextFillPath(&ctx);
        for (auto p : c.filled)
            EXPECT_EQ(s.rgb(int(p.x), int(p.y)), 0xFF0000u) << p.x << "," << p.y;
        for (auto p : c.empty)
            EXPECT_EQ(s.rgb(int(p.x), int(p.y)), 0xFFFFFFu) << p.x << "," << p.y;
    }
}

// The same two overlapping half-transparent squares: painted one by one the overlap is
// darker; inside a transparency layer at alpha 0.5 the group is painted once, evenly.
TEST(CGContextTransparencyLayer, GroupOpacityPaintsTheGroupOnce)
{
    for (bool layer : {false, true}) {
        SCOPED_TRACE(layer ? "layer" : "no layer");
        Surface s;
        CGContext& ctx = s;
        CGContextSetAlpha(&ctx, 0.5f);
        if (layer)
            CGContextBeginTransparencyLayer(&ctx);
        CGContextSetFillColorWithColor(&ctx, CGColor{0, 0, 1, 1});
        CGContextFillRect(&ctx, CGRectMake(0, 0, 20, 20));
        CGContextFillRect(&ctx, CGRectMake(10, 10, 20, 20));
        if (layer)
            CGContextEndTransparencyLayer(&ctx);
        const std::uint32_t single = s.rgb(5, 5), overlap = s.rgb(15, 15);
        EXPECT_NEAR(int(single & 0xFF), 0xFF, 1);
        EXPECT_NEAR(int(single >> 16), 0x80, 1);
        if (layer)
            EXPECT_EQ(overlap, single);
        else
            EXPECT_NEAR(int(overlap >> 16), 0x40, 1);
        // The state in force at begin is back after end.
        EXPECT_FALSE(s.failed());
        CGContextSetAlpha(&ctx, 1);
    }
}

// Source-atop inside a layer tints only what the layer already holds: a pressed image.
TEST(CGContextBlendMode, SourceAtopTintsOnlyExistingInk)
{
    Surface s;
    CGContext& ctx = s;
    CGContextBeginTransparencyLayer(&ctx);
    CGContextSetFillColorWithColor(&ctx, CGColor{1, 1, 1, 1});
    CGContextFillRect(&ctx, CGRectMake(0, 0, 20, 40));
    CGContextSetBlendMode(&ctx, kCGBlendModeSourceAtop);
    CGContextSetFillColorWithColor(&ctx, CGColor{0, 0, 0, 0.5});
    CGContextFillRect(&ctx, CGContextGetClipBoundingBox(&ctx));
    CGContextEndTransparencyLayer(&ctx);
    EXPECT_NEAR(int(s.rgb(10, 10) & 0xFF), 0x80, 1); // darkened
    EXPECT_EQ(s.rgb(30, 10), 0xFFFFFFu);             // nothing painted where the layer was empty
    // Copy replaces, alpha included.
    CGContextSetBlendMode(&ctx, kCGBlendModeCopy);
    CGContextSetFillColorWithColor(&ctx, CGColor{0, 0, 0, 0});
    CGContextFillRect(&ctx, CGRectMake(0, 0, 5, 5));
    EXPECT_EQ(s.pixelAt(2, 2), 0u);
}

TEST(CGContextClip, ClipToPathConsumesItAndConfinesPainting)
{
    Surface s;
    CGContext& ctx = s;
    CGContextSaveGState(&ctx);
    CGContextAddEllipseInRect(&ctx, CGRectMake(10, 10, 20, 20));
    CGContextClip(&ctx);
    EXPECT_TRUE(CGContextIsPathEmpty(&ctx));
    CGRect box = CGContextGetClipBoundingBox(&ctx);
    EXPECT_EQ(box, CGRectMake(10, 10, 20, 20));
    CGContextFillRect(&ctx, CGRectMake(0, 0, 40, 40));
    CGContextRestoreGState(&ctx);
    EXPECT_EQ(s.rgb(20, 20), 0x000000u);
    EXPECT_EQ(s.rgb(11, 11), 0xFFFFFFu); // outside the circle, inside its box
    EXPECT_EQ(CGContextGetClipBoundingBox(&ctx), CGRectMake(0, 0, 40, 40));
}

TEST(CGContextGradient, LinearAndRadialGradientsFillTheClip)
{
    Surface s;
    CGContext& ctx = s;
    CGGradient redToBlue(CGColor{1, 0, 0, 1}, CGColor{0, 0, 1, 1});
    CGContextSaveGState(&ctx);
    CGContextClipToRect(&ctx, CGRectMake(0, 0, 40, 20));
    CGContextDrawLinearGradient(&ctx, redToBlue, CGPointMake(0, 0), CGPointMake(40, 0),
                                kCGGradientDrawsBeforeStartLocation | kCGGradientDrawsAfterEndLocation);
    CGContextRestoreGState(&ctx);
    EXPECT_GT(s.rgb(1, 10) >> 16, 0xF0u);
    EXPECT_GT(s.rgb(38, 10) & 0xFF, 0xF0u);
    EXPECT_NEAR(int(s.rgb(20, 10) >> 16), 0x80, 4);
    EXPECT_EQ(s.rgb(20, 30), 0xFFFFFFu);

    // Without the options a radial gradient paints nothing beyond its end circle.
    CGContextDrawRadialGradient(&ctx, redToBlue, CGPointMake(20, 30), 0, CGPointMake(20, 30), 5, 0);
    EXPECT_GT(s.rgb(20, 30) >> 16, 0xC0u);
    EXPECT_EQ(s.rgb(20, 37), 0xFFFFFFu);
}

TEST(CGContextPath, BeginClosesNothingAndDiscardsWhatWasBuilt)
{
    Surface s;
    CGContext& ctx = s;
    EXPECT_TRUE(CGContextIsPathEmpty(&ctx));
    CGContextAddRect(&ctx, CGRectMake(5, 6, 10, 4));
    auto rect = CGContextCopyPath(&ctx);
    // A move, three lines and a close (Cairo then records the move back to the start).
    ASSERT_GE(rect.size(), 5u);
    EXPECT_EQ(rect[0].type, kCGPathElementMoveToPoint);
    EXPECT_EQ(rect[0].points[0], CGPointMake(5, 6));
    EXPECT_EQ(rect[2].points[0], CGPointMake(15, 10));
    EXPECT_EQ(rect[4].type, kCGPathElementCloseSubpath);
    CGContextBeginPath(&ctx);
    EXPECT_TRUE(CGContextIsPathEmpty(&ctx));

    // A close returns the current point to the sub-path's start.
    CGContextMoveToPoint(&ctx, 2, 3);
    CGContextAddLineToPoint(&ctx, 20, 3);
    EXPECT_EQ(CGContextGetPathCurrentPoint(&ctx), CGPointMake(20, 3));
    CGContextClosePath(&ctx);
    EXPECT_EQ(CGContextGetPathCurrentPoint(&ctx), CGPointMake(2, 3));
    auto closed = CGContextCopyPath(&ctx);
    ASSERT_GE(closed.size(), 3u);
    EXPECT_EQ(closed[2].type, kCGPathElementCloseSubpath);
}

TEST(CGContextTransform, TranslateAndScaleMoveWhatIsPaintedNotThePixelsBeforeIt)
{
    Surface s;
    CGContext& ctx = s;
    CGContextTranslateCTM(&ctx, 10, 20);
    CGContextScaleCTM(&ctx, 2, 3);
    CGContextScaleCTM(&ctx, 0, 1);                   // a singular transform is refused, not fatal
    CGContextFillRect(&ctx, CGRectMake(0, 0, 5, 4)); // pixels 10..20 × 20..32
    EXPECT_FALSE(s.failed());
    struct Case {
        int x, y;
        std::uint32_t rgb;
    };
    for (auto c : {Case{10, 20, 0x000000}, Case{19, 31, 0x000000}, Case{9, 25, 0xFFFFFF}, Case{20, 25, 0xFFFFFF},
                   Case{15, 19, 0xFFFFFF}, Case{15, 32, 0xFFFFFF}})
        EXPECT_EQ(s.rgb(c.x, c.y), c.rgb) << c.x << "," << c.y;
    // Saved with the state.
    CGContextSaveGState(&ctx);
    CGContextTranslateCTM(&ctx, 100, 100);
    CGContextRestoreGState(&ctx);
    CGContextSetFillColorWithColor(&ctx, CGColor{1, 0, 0, 1});
    CGContextFillRect(&ctx, CGRectMake(0, 0, 1, 1));
    EXPECT_EQ(s.rgb(10, 20), 0xFF0000u);
}

// A horizontal stroke 6 wide from x = 10 to 30 at y = 20.5, then down to y = 30.5: what lies
// beyond the start (cap) and outside the corner (join) shows each style.
TEST(CGContextLineStyle, CapsAndJoinsShapeTheEndsAndCorners)
{
    struct Case {
        const char* name;
        CGLineCap cap;
        CGLineJoin join;
        bool pastStart;      // (8, 20): before the start, on the line
        bool startCorner;    // (7, 18): before the start, towards the edge: only a square cap
        bool outerCorner;    // (32, 18): outside the corner, where only a miter reaches
        bool cornerDiagonal; // (31, 18): within 3 of the corner point (30, 20.5), beyond a bevel
    };
    const Case cases[] = {
        {"butt/miter", kCGLineCapButt, kCGLineJoinMiter, false, false, true, true},
        {"round/round", kCGLineCapRound, kCGLineJoinRound, true, false, false, true},
        {"square/bevel", kCGLineCapSquare, kCGLineJoinBevel, true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Surface s;
        CGContext& ctx = s;
        CGContextSetLineWidth(&ctx, 6);
        CGContextSetLineCap(&ctx, c.cap);
        CGContextSetLineJoin(&ctx, c.join);
        CGContextMoveToPoint(&ctx, 10, 20.5f);
        CGContextAddLineToPoint(&ctx, 30, 20.5f);
        CGContextAddLineToPoint(&ctx, 30, 30.5f);
        CGContextStrokePath(&ctx);
        EXPECT_EQ(s.rgb(8, 20) == 0, c.pastStart);
        EXPECT_EQ(s.rgb(7, 18) == 0, c.startCorner);
        EXPECT_EQ(s.rgb(32, 18) == 0, c.outerCorner);
        EXPECT_EQ(s.rgb(31, 18) == 0, c.cornerDiagonal);
        EXPECT_EQ(s.rgb(20, 20), 0u) << "the line itself";
    }
}
