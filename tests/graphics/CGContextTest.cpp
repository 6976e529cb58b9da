#include "platform/graphics/CGContext.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

struct Element {
    cairo_path_data_type_t type;
    std::vector<std::pair<double, double>> points;
};

std::vector<Element> elements(cairo_t* cr, bool flat)
{
    cairo_path_t* path = flat ? cairo_copy_path_flat(cr) : cairo_copy_path(cr);
    std::vector<Element> out;
    for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
        cairo_path_data_t* d = &path->data[i];
        Element e{d->header.type, {}};
        for (int k = 1; k < d->header.length; ++k)
            e.points.emplace_back(d[k].point.x, d[k].point.y);
        out.push_back(std::move(e));
    }
    cairo_path_destroy(path);
    return out;
}

class Surface {
public:
    Surface(int w = 40, int h = 40)
    {
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cr_ = cairo_create(surface_);
        cairo_set_source_rgb(cr_, 1, 1, 1);
        cairo_paint(cr_);
        cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
    }
    ~Surface()
    {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    cairo_t* cr() { return cr_; }
    std::uint32_t rgb(int x, int y)
    {
        cairo_surface_flush(surface_);
        std::uint32_t px;
        std::memcpy(&px, cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_) + x * 4, 4);
        return px & 0xFFFFFF;
    }

private:
    cairo_surface_t* surface_;
    cairo_t* cr_;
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
        {{8, 18}, {8, 8}, {13, 8}, {8, 13}, {13, 13}, {13, 8}},           // top-left
        {{182, 8}, {192, 8}, {192, 13}, {187, 8}, {187, 13}, {192, 13}},  // top-right
        {{192, 182}, {192, 192}, {187, 192}, {192, 187}, {187, 187}, {187, 192}}, // bottom-right
        {{18, 192}, {8, 192}, {8, 187}, {13, 192}, {13, 187}, {8, 187}},  // bottom-left
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "corner " << c.corner[0] << "," << c.corner[1]);
        Surface s;
        CGContext ctx(s.cr());
        CGContextMoveToPoint(&ctx, c.start[0], c.start[1]);
        CGContextAddArcToPoint(&ctx, c.corner[0], c.corner[1], c.toward[0], c.toward[1], 5);

        auto path = elements(s.cr(), false);
        ASSERT_GE(path.size(), 3u);
        EXPECT_EQ(path[0].type, CAIRO_PATH_MOVE_TO);
        EXPECT_EQ(path[1].type, CAIRO_PATH_LINE_TO);
        EXPECT_NEAR(path[1].points[0].first, c.tangent1[0], 1e-4);
        EXPECT_NEAR(path[1].points[0].second, c.tangent1[1], 1e-4);
        EXPECT_EQ(path.back().type, CAIRO_PATH_CURVE_TO);
        EXPECT_NEAR(path.back().points[2].first, c.end[0], 1e-4);
        EXPECT_NEAR(path.back().points[2].second, c.end[1], 1e-4);

        // Every point of the flattened arc lies on the circle and inside the corner's quarter
        // (the short way round, not the long three quarters).
        auto flat = elements(s.cr(), true);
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
        CGContextAddLineToPoint(&ctx, c.toward[0] + (c.toward[0] - c.corner[0]), c.toward[1] + (c.toward[1] - c.corner[1]));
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
        {{0, 0}, {10, 0}, {20, 0}, 5},  // collinear
        {{0, 0}, {10, 0}, {10, 10}, 0}, // zero radius
        {{10, 0}, {10, 0}, {10, 10}, 5}, // current point on the corner
    };
    for (const auto& c : cases) {
        Surface s;
        CGContext ctx(s.cr());
        CGContextMoveToPoint(&ctx, c.start[0], c.start[1]);
        CGContextAddArcToPoint(&ctx, c.corner[0], c.corner[1], c.toward[0], c.toward[1], c.radius);
        auto path = elements(s.cr(), false);
        ASSERT_EQ(path.size(), 2u);
        EXPECT_EQ(path[1].type, CAIRO_PATH_LINE_TO);
        EXPECT_FLOAT_EQ(float(path[1].points[0].first), c.corner[0]);
        EXPECT_FLOAT_EQ(float(path[1].points[0].second), c.corner[1]);
    }
}

TEST(CGContextEllipse, CircleInRectStartsItsOwnSubpath)
{
    Surface s;
    CGContext ctx(s.cr());
    CGContextMoveToPoint(&ctx, 0, 0);
    CGContextAddLineToPoint(&ctx, 5, 5);
    // The value point: a zero-size rectangle at (20, 20) inset by −8 on both axes.
    CGContextAddEllipseInRect(&ctx, CGRectInset(CGRectMake(20, 20, 0, 0), -8, -8));
    auto flat = elements(s.cr(), true);
    ASSERT_GT(flat.size(), 4u);
    EXPECT_EQ(flat[2].type, CAIRO_PATH_MOVE_TO) << "no line may join the circle to the earlier point";
    double minX = 1e9, maxX = -1e9;
    for (std::size_t i = 2; i < flat.size(); ++i)
        for (auto [x, y] : flat[i].points) {
            EXPECT_NEAR(std::hypot(x - 20, y - 20), 8.0, 0.05) << x << "," << y;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
        }
    EXPECT_NEAR(minX, 12, 0.01);
    EXPECT_NEAR(maxX, 28, 0.01);
    // Closed (Cairo follows a close with a move to the subpath's start).
    bool closed = false;
    for (auto& e : flat)
        closed |= e.type == CAIRO_PATH_CLOSE_PATH;
    EXPECT_TRUE(closed);
}

TEST(CGContextEllipse, ZeroSizedRectLeavesTheContextUsable)
{
    Surface s;
    CGContext ctx(s.cr());
    CGContextAddEllipseInRect(&ctx, CGRectMake(5, 5, 0, 10));
    EXPECT_EQ(cairo_status(s.cr()), CAIRO_STATUS_SUCCESS);
    CGContextSetFillColorWithColor(&ctx, CGColor{1, 0, 0, 1});
    CGContextFillRect(&ctx, CGRectMake(0, 0, 4, 4));
    EXPECT_EQ(s.rgb(1, 1), 0xFF0000u);
}

TEST(CGContextStroke, InitialLineWidthIsOnePoint)
{
    Surface s;
    CGContext ctx(s.cr());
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
    CGContext ctx(s.cr());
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
    CGContext ctx(s.cr());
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
        CGContext ctx(s.cr());
        CGContextAddRect(&ctx, CGRectMake(10, 10, 20, 20));
        CGContextSetFillColorWithColor(&ctx, CGColor{1, 0, 0, 1});
        CGContextSetStrokeColorWithColor(&ctx, CGColor{0, 0, 1, 1});
        CGContextSetLineWidth(&ctx, 2);
        CGContextDrawPath(&ctx, c.mode);
        EXPECT_EQ(s.rgb(20, 20), c.inside) << c.mode;
        EXPECT_EQ(s.rgb(10, 20), c.edge) << c.mode;
    }
}

TEST(CGContextState, SaveAndRestoreCoverColoursAndWidthButNotThePath)
{
    Surface s;
    CGContext ctx(s.cr());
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
    EXPECT_EQ(cairo_status(s.cr()), CAIRO_STATUS_SUCCESS);
}

TEST(CGContextState, ClipToRectKeepsTheCurrentPath)
{
    Surface s;
    CGContext ctx(s.cr());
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
    CGContext ca(a.cr()), cb(b.cr());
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
