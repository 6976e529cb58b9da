/*
 * Checks a track pad's drawing by two routes. One records it as cairo script text, which
 * recordDrawing parses back into Paint entries, so that order, colours, widths and path points can
 * be compared. The other paints into a Canvas and reads single pixels, which shows how the layers
 * blend. Tests mostly look entries up by position: crosshair stroke, frame stroke, then the value
 * point's fill and stroke.
 */
#include "controls/TrackPadControl.h"

#include "tests/controls/ControlTestSupport.h"

#include <cairo-script.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

using controltest::Canvas;

namespace {

// What one painting operation drew: its path (as the drawing library keeps it, to 1/256
// of a point), the source colour and the line width at that moment.
struct PathOp {
    char op; // 'm' move, 'l' line, 'c' curve (three points), 'h' close
    // For a curve these are two control points and then the end point, so points.back() is where a
    // move, line or curve ends. A close has no points, and back() must not be called on it.
    std::vector<CGPoint> points;
};
struct Paint {
    std::string kind; // "stroke" or "fill"
    std::vector<PathOp> path;
    double rgba[4];
    double lineWidth;
};

// Runs drawRect into a script surface and reads the script back: the paths the drawing
// built, each with the painting that consumed it.
std::vector<Paint> recordDrawing(TrackPadControl& pad, int width = 200, int height = 200)
{
    std::string script;
    cairo_device_t* device = cairo_script_create_for_stream(
        [](void* closure, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &script);
    cairo_script_set_mode(device, CAIRO_SCRIPT_MODE_ASCII);
    cairo_surface_t* surface = cairo_script_surface_create(device, CAIRO_CONTENT_COLOR_ALPHA, width, height);
    cairo_t* cr = cairo_create(surface);
    {
        // The scope ends the borrowed context before cr is destroyed. drawRect takes no context
        // argument, so the push makes this one current for it.
        auto context = CGCairoAccess::borrow(cr);
        UIGraphicsPushContext(context.get());
        pad.drawRect(pad.bounds());
        UIGraphicsPopContext();
    }
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
    cairo_destroy(cr);
    // Finishing the surface and the device completes the output, so script may be parsed only
    // after these calls; it also has to outlive the device that writes to it.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    cairo_device_finish(device);
    cairo_device_destroy(device);

    std::vector<Paint> paints;
    std::vector<PathOp> path;
    // The script is postfix. Numbers gather here until an operator uses them: "54 0 m" is read as
    // 54, 0 and then a move to (54, 0).
    std::vector<double> numbers;
    double rgba[4] = {0, 0, 0, 1};
    double lineWidth = 2; // the library's own initial width, until the script says otherwise
    std::istringstream in(script);
    std::string word;
    // Takes the last n pairs gathered. A curve has n = 3, so with six numbers first is 0 and the
    // pairs are (0, 1), (2, 3) and (4, 5). At least 2n numbers must be present, or the unsigned
    // subtraction would wrap.
    auto points = [&](std::size_t n) {
        std::vector<CGPoint> pts;
        std::size_t first = numbers.size() - 2 * n;
        for (std::size_t i = 0; i < n; ++i)
            pts.push_back(CGPointMake(float(numbers[first + 2 * i]), float(numbers[first + 2 * i + 1])));
        return pts;
    };
    while (in >> word) {
        char* end = nullptr;
        double v = std::strtod(word.c_str(), &end);
        // strtod stops at the first character it can't use, so a word counts as a number only when
        // it is consumed to its end.
        if (end && *end == '\0' && !word.empty()) {
            numbers.push_back(v);
            continue;
        }
        if (word == "n") {
            path.clear();
        } else if (word == "m" || word == "l") {
            path.push_back({word[0], points(1)});
        } else if (word == "c") {
            path.push_back({'c', points(3)});
        } else if (word == "h") {
            path.push_back({'h', {}});
        } else if (word == "rgba") {
            for (int i = 0; i < 4; ++i)
                rgba[i] = numbers[numbers.size() - 4 + i];
        } else if (word == "set-line-width") {
            lineWidth = numbers.back();
        } else if (word == "stroke" || word == "stroke+" || word == "fill" || word == "fill+") {
            Paint p{word.substr(0, word.find('+')), path, {rgba[0], rgba[1], rgba[2], rgba[3]}, lineWidth};
            paints.push_back(p);
            // A plus sign means the path survives the painting, so a later one can use it without
            // the script repeating it. Colour and width outlast either form.
            if (word.back() != '+')
                path.clear();
        }
        if (word != "rgba")
            numbers.clear();
    }
    return paints;
}

// The sub-paths of a path, each starting at a move.
std::vector<std::vector<PathOp>> subpaths(const std::vector<PathOp>& path)
{
    std::vector<std::vector<PathOp>> out;
    for (const PathOp& op : path) {
        if (op.op == 'm' || out.empty())
            out.emplace_back();
        out.back().push_back(op);
    }
    return out;
}

constexpr float kFixed = 1.0f / 256.0f;

void expectPoint(CGPoint actual, float x, float y)
{
    EXPECT_NEAR(actual.x, x, kFixed) << "x of (" << x << ", " << y << ")";
    EXPECT_NEAR(actual.y, y, kFixed) << "y of (" << x << ", " << y << ")";
}

// With the pad's default radius of 8, a value v is expected at 8 + 184v across and 8 + 184(1 - v)
// down, rounded to a whole point: x 0.25 gives 54, x 0.3 gives 63.2 and so 63, and y 0.75 gives
// 54.
class TrackPadDrawingTest : public controltest::WindowTest {
protected:
    TrackPadDrawingTest() : pad(std::make_shared<TrackPadControl>(CGRectMake(0, 0, 200, 200))) {}
    std::shared_ptr<TrackPadControl> pad;
};

TEST(ColorForActive, GreenOfHueNearestAThirdWhenActiveWhiteOtherwise)
{
    struct Case {
        std::int8_t active;
        float alpha;
        CGColor expected;
    };
    // 0.333 * 6 = 1.998, less 1 is 0.998, which leaves a red of 0.002. It would be 0 for a hue of
    // exactly a third.
    const float red = 1.0f - (0.333f * 6.0f - 1.0f); // the float hue's trace of red
    const Case cases[] = {
        {1, 0.85f, {red, 1, 0, 0.85f}},
        {-1, 0.5f, {red, 1, 0, 0.5f}}, // any non-zero value is active
        {0, 0.9f, {1, 1, 1, 0.9f}},
        {0, 0.5f, {1, 1, 1, 0.5f}},
    };
    for (const Case& c : cases) {
        CGColor color = colorForActive(c.active, c.alpha);
        SCOPED_TRACE(int(c.active));
        EXPECT_NEAR(color.r, c.expected.r, 1e-6);
        EXPECT_NEAR(color.g, c.expected.g, 1e-6);
        EXPECT_NEAR(color.b, c.expected.b, 1e-6);
        EXPECT_EQ(color.a, c.expected.a);
    }
    EXPECT_NEAR(colorForActive(1, 1).r, 0.002, 1e-4);
}

TEST_F(TrackPadDrawingTest, ThreeLayersInOrderWithTheirColoursAndWidths)
{
    pad->setInteractionMode(TrackPadInteractionModeRelative);
    pad->setXValueYValueXCrosshairYCrosshair(0.3f, 0.5f, 0.25f, 0.75f);
    auto paints = recordDrawing(*pad);
    ASSERT_EQ(paints.size(), 4u) << "crosshair stroke, frame stroke, value point fill and stroke";

    // Crosshair: edge to edge of the bounds, through the crosshair point (54, 54).
    EXPECT_EQ(paints[0].kind, "stroke");
    auto lines = subpaths(paints[0].path);
    ASSERT_EQ(lines.size(), 2u);
    expectPoint(lines[0][0].points[0], 0, 54);
    expectPoint(lines[0][1].points[0], 200, 54);
    expectPoint(lines[1][0].points[0], 54, 0);
    expectPoint(lines[1][1].points[0], 54, 200);
    EXPECT_DOUBLE_EQ(paints[0].rgba[3], 0.5);
    EXPECT_DOUBLE_EQ(paints[0].rgba[0], 1.0);
    EXPECT_DOUBLE_EQ(paints[0].lineWidth, 1.0) << "a pass starts at width 1";

    EXPECT_EQ(paints[1].kind, "stroke");
    EXPECT_EQ(subpaths(paints[1].path).size(), 10u);
    EXPECT_NEAR(paints[1].rgba[3], 0.9, 1e-6);
    EXPECT_DOUBLE_EQ(paints[1].rgba[2], 1.0) << "frame marks are white in every mode";

    // Value point: one circle of radius 8 round (63, 100), filled then stroked.
    EXPECT_EQ(paints[2].kind, "fill");
    EXPECT_EQ(paints[3].kind, "stroke");
    EXPECT_NEAR(paints[2].rgba[3], 0.5, 1e-6);
    EXPECT_NEAR(paints[3].rgba[3], 0.85, 1e-6);
    EXPECT_NEAR(paints[2].rgba[1], 1.0, 1e-6);
    EXPECT_NEAR(paints[2].rgba[2], 0.0, 1e-6) << "green when active";
    ASSERT_FALSE(paints[2].path.empty());
    // Each axis may be off by one grid step, which can put the distance off by about 1.42 steps;
    // hence twice the tolerance.
    for (const PathOp& op : paints[2].path) {
        if (op.op != 'h') {
            EXPECT_NEAR(std::hypot(op.points.back().x - 63.0f, op.points.back().y - 100.0f), 8.0f, 2 * kFixed);
        }
    }
}

TEST_F(TrackPadDrawingTest, FrameMarksLieOnTheInnerRectangle)
{
    auto paints = recordDrawing(*pad);
    ASSERT_GE(paints.size(), 2u);
    // The marks run clockwise from the top left: brackets at the even indices 0 to 6, edge ticks
    // at the odd ones 1 to 7, then the two strokes of the centre cross.
    auto marks = subpaths(paints[1].path);
    ASSERT_EQ(marks.size(), 10u);

    // Bracket 1: a leg down the left edge, a quarter circle round (13, 13), a leg along the top.
    const auto& bracket = marks[0];
    ASSERT_EQ(bracket.size(), 4u);
    EXPECT_EQ(bracket[0].op, 'm');
    expectPoint(bracket[0].points[0], 8, 18);
    EXPECT_EQ(bracket[1].op, 'l');
    expectPoint(bracket[1].points[0], 8, 13);
    ASSERT_EQ(bracket[2].op, 'c');
    expectPoint(bracket[2].points[2], 13, 8);
    EXPECT_EQ(bracket[3].op, 'l');
    expectPoint(bracket[3].points[0], 18, 8);
    {
        // The curve's midpoint lies on the circle of radius 5, inside the corner.
        CGPoint p0 = bracket[1].points[0], p1 = bracket[2].points[0], p2 = bracket[2].points[1],
                p3 = bracket[2].points[2];
        // A cubic at its halfway parameter is (p0 + 3p1 + 3p2 + p3) / 8. The distance alone would
        // also fit an arc bulging the other way, so the checks against 13 pin it to the corner's
        // side.
        float mx = (p0.x + 3 * p1.x + 3 * p2.x + p3.x) / 8, my = (p0.y + 3 * p1.y + 3 * p2.y + p3.y) / 8;
        EXPECT_NEAR(std::hypot(mx - 13.0f, my - 13.0f), 5.0f, 0.01f);
        EXPECT_LT(mx, 13.0f);
        EXPECT_LT(my, 13.0f);
    }

    // The other brackets end 10 points along the next edge from their corner.
    struct Bracket {
        int index;
        CGPoint start, arcEnd, end;
    };
    for (const Bracket& b : {Bracket{2, {182, 8}, {192, 13}, {192, 18}}, Bracket{4, {192, 182}, {187, 192}, {182, 192}},
                             Bracket{6, {18, 192}, {8, 187}, {8, 182}}}) {
        SCOPED_TRACE(b.index + 1);
        const auto& m = marks[b.index];
        ASSERT_EQ(m.size(), 4u);
        expectPoint(m[0].points[0], b.start.x, b.start.y);
        ASSERT_EQ(m[2].op, 'c');
        expectPoint(m[2].points[2], b.arcEnd.x, b.arcEnd.y);
        expectPoint(m[3].points[0], b.end.x, b.end.y);
    }

    // Ticks and the centre cross: straight 10-point pieces.
    struct Tick {
        int index;
        CGPoint from, to;
    };
    for (const Tick& t : {Tick{1, {95, 8}, {105, 8}}, Tick{3, {192, 95}, {192, 105}}, Tick{5, {105, 192}, {95, 192}},
                          Tick{7, {8, 105}, {8, 95}}, Tick{8, {100, 95}, {100, 105}}, Tick{9, {95, 100}, {105, 100}}}) {
        SCOPED_TRACE(t.index + 1);
        const auto& m = marks[t.index];
        ASSERT_EQ(m.size(), 2u);
        expectPoint(m[0].points[0], t.from.x, t.from.y);
        EXPECT_EQ(m[1].op, 'l');
        expectPoint(m[1].points[0], t.to.x, t.to.y);
    }
}

TEST_F(TrackPadDrawingTest, SmallerRadiusMovesTheMarksAndShrinksThePoint)
{
    // A radius of 5 puts the inner rectangle at 5 to 195, so the first bracket starts 10 below its
    // corner, at (5, 15), and the bottom right one 10 above its own, at (195, 185).
    pad->setPointRadius(5.0f);
    pad->setXValue(0.5f);
    pad->setYValue(0.5f);
    auto paints = recordDrawing(*pad);
    ASSERT_EQ(paints.size(), 4u);
    auto marks = subpaths(paints[1].path);
    ASSERT_EQ(marks.size(), 10u);
    expectPoint(marks[0][0].points[0], 5, 15);
    expectPoint(marks[1][0].points[0], 95, 5);
    expectPoint(marks[4][0].points[0], 195, 185);
    for (const PathOp& op : paints[2].path) {
        if (op.op != 'h') {
            EXPECT_NEAR(std::hypot(op.points.back().x - 100.0f, op.points.back().y - 100.0f), 5.0f, 2 * kFixed);
        }
    }
}

TEST_F(TrackPadDrawingTest, NonFinitePointsAreLeftOutAndTheRestIsDrawn)
{
    // A cairo context keeps its error and ignores drawing after it, so an error raised by a NaN
    // crosshair would also lose the frame that follows.
    pad->setXValue(std::nanf(""));
    pad->setYValue(0.5f);
    auto paints = recordDrawing(*pad); // also checks that the context stays usable
    // The frame is found by its ten sub-paths and not by index, since left-out points can change
    // how many paintings come before it.
    std::size_t frames = 0;
    for (const Paint& p : paints)
        frames += subpaths(p.path).size() == 10;
    EXPECT_EQ(frames, 1u) << "the frame marks are still drawn";
}

// Pixels: drawn half a pixel off, so that one-point lines on whole coordinates cover whole
// pixels, over black.
class TrackPadPixelTest : public TrackPadDrawingTest {
protected:
    Canvas::Pixel draw(int x, int y)
    {
        Canvas canvas(200, 200, 0.5);
        pad->drawRect(pad->bounds());
        return canvas.at(x, y);
    }
    Canvas::Pixel drawn(std::int32_t mode, int x, int y)
    {
        pad->setInteractionMode(mode);
        return draw(x, y);
    }
};

TEST_F(TrackPadPixelTest, CrosshairRunsFromEdgeToEdge)
{
    pad->setXValueYValueXCrosshairYCrosshair(0.5f, 0.5f, 0.3f, 0.3f); // crosshair at (63, 137)
    Canvas canvas(200, 200, 0.5);
    pad->drawRect(pad->bounds());
    // Half-transparent white over black gives about 128. The line at y 137 covers 136.5 to 137.5,
    // and the shift makes it fill row 137 exactly. Probes start at 1 because the shifted line
    // covers just half of pixel 0.
    for (auto [x, y] : {std::pair{1, 137}, {199, 137}, {30, 137}, {63, 1}, {63, 199}, {63, 30}}) {
        auto p = canvas.at(x, y);
        EXPECT_NEAR(p.r, 128, 2) << x << "," << y;
        EXPECT_EQ(p.r, p.g);
        EXPECT_EQ(p.g, p.b);
    }
    auto off = canvas.at(30, 135);
    EXPECT_EQ(off.r + off.g + off.b, 0) << "nothing between the lines";
}

TEST_F(TrackPadPixelTest, ValuePointGreenWhenActiveWhiteWhenNotFrameMarksAlwaysWhite)
{
    pad->setXValue(0.3f);
    pad->setYValue(0.3f); // value point at (63, 137)
    struct Case {
        std::int32_t mode;
        bool green;
    };
    for (const Case& c : {Case{0, false}, Case{1, true}, Case{2, true}, Case{-5, true}}) {
        SCOPED_TRACE(c.mode);
        pad->setInteractionMode(c.mode);
        Canvas canvas(200, 200, 0.5);
        pad->drawRect(pad->bounds());
        // An offset of (4, 4) is 5.7 from the centre, well within the radius of 8.
        auto fill = canvas.at(67, 141); // inside the circle, off the crosshair
        EXPECT_NEAR(fill.g, 128, 2);
        if (c.green) {
            EXPECT_LE(fill.r, 1);
            EXPECT_EQ(fill.b, 0);
        } else {
            EXPECT_EQ(fill.r, fill.g);
            EXPECT_EQ(fill.b, fill.g);
        }
        auto tick = canvas.at(100, 8); // top tick
        EXPECT_NEAR(tick.g, 230, 2);
        EXPECT_EQ(tick.r, tick.g);
        EXPECT_EQ(tick.b, tick.g);
    }
}

TEST_F(TrackPadPixelTest, LinesShowThroughTheHalfTransparentPoint)
{
    pad->setInteractionMode(TrackPadInteractionModeRelative);
    pad->setXValue(0.3f);
    pad->setYValue(0.3f);
    // The crosshair alone gives 128 in each channel. Half-opaque green over it leaves red near 64
    // and green near 191, against a green of 128 where there is no line.
    auto onLine = drawn(1, 63, 141);  // the vertical crosshair line, inside the circle
    auto offLine = drawn(1, 67, 141); // fill only
    EXPECT_GT(onLine.r, 50);
    EXPECT_GT(onLine.g, offLine.g);
    EXPECT_LE(offLine.r, 1);
}

TEST_F(TrackPadPixelTest, PointsOutsideTheBoundsAreDrawnWhereTheyLie)
{
    pad->setXValue(1.5f); // x 284
    pad->setYValue(0.5f);
    // The canvas is wider than the pad so that 8 + 184 * 1.5 = 284 still falls on it.
    Canvas canvas(320, 200, 0.5);
    pad->drawRect(pad->bounds());
    EXPECT_GT(canvas.at(284, 104).g, 100) << "the value point, outside the control";
    EXPECT_GT(canvas.at(284, 30).g, 100) << "its crosshair line";
    EXPECT_EQ(canvas.at(250, 100).g, 0) << "the other line ends at the control's edge";
}

} // namespace
