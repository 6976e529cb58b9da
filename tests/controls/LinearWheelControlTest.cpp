/*
 * Drives a LinearWheelControl with injected touches and checks its value, its events and the
 * pixels it draws. The fixture puts the wheel in a window and attaches a recorder; drag() turns
 * wheel coordinates into window touches, and the wheel converts each displacement into a change of
 * value by dividing by its tracking range and scaling by max - min. The drawing tests skip the
 * window and call drawRect on a Canvas, then look for the red thumb on the blue background. drag()
 * leaves the finger down, so a test that drags again must lift it first.
 */
#include "controls/LinearWheelControl.h"

#include "tests/controls/ControlTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using controltest::Canvas;
using controltest::EventRecorder;
using controltest::solidImage;

namespace {

// A 200 × 30 wheel with the shipped 40-point thumb, at window (60, 200).
class LinearWheelTest : public controltest::WindowTest {
protected:
    LinearWheelTest() : wheel(std::make_shared<LinearWheelControl>(CGRectMake(60, 200, 200, 30)))
    {
        window->addSubview(wheel);
        recorder.attach(*wheel);
    }

    // Converts wheel coordinates to window coordinates, which is what the touch injection expects.
    // The offsets must match the frame origin given in the constructor.
    static CGPoint at(float x, float y) { return CGPointMake(60 + x, 200 + y); }
    // One finger: down at `from`, then a move by each displacement in turn (no lift).
    void drag(CGPoint from, const std::vector<CGPoint>& moves)
    {
        CGPoint p = at(from.x, from.y);
        down(1, p);
        // The displacements add up: each one starts from the previous finger position, not from
        // the touch-down point.
        for (CGPoint d : moves) {
            p = CGPointMake(p.x + d.x, p.y + d.y);
            move(1, p);
        }
    }

    EventRecorder recorder;
    std::shared_ptr<LinearWheelControl> wheel;
};

TEST_F(LinearWheelTest, DefaultsTakenFromTheBoundsAndTheShippedImages)
{
    EXPECT_EQ(wheel->value(), 0.5f);
    EXPECT_EQ(wheel->minValue(), 0.0f);
    EXPECT_EQ(wheel->maxValue(), 1.0f);
    EXPECT_TRUE(wheel->trackHorizontalDrag());
    EXPECT_FALSE(wheel->trackVerticalDrag());
    EXPECT_EQ(wheel->indicatorBounds(), CGRectMake(0, 0, 200, 30));
    EXPECT_EQ(wheel->style(), 0);
    ASSERT_TRUE(wheel->thumbImage());
    EXPECT_EQ(wheel->thumbImage(), UIImage::imageNamed("Default Linear Wheel Thumb.png"));
    EXPECT_EQ(wheel->thumbImage()->size().width, 40.0f);
    // The free travel of the thumb: 200 points of indicator less 40 of thumb.
    EXPECT_EQ(wheel->trackingRange(), 160.0f);
    ASSERT_TRUE(wheel->backgroundImage());
    EXPECT_EQ(wheel->backgroundImage()->leftCapWidth(), 14);
    EXPECT_EQ(wheel->backgroundImage()->topCapHeight(), 14);
}

TEST_F(LinearWheelTest, DragMovesTheValueByTheTrackingRangeAndClampsWithoutMemory)
{
    struct Step {
        float dx;
        float value;
    };
    // Each step adds dx / 160 to the clamped value before it: 0.5 + 0.25 = 0.75, then 0.75 + 0.625
    // is cut to 1. The overshoot is forgotten, so -16 gives 0.9 at once instead of first using up
    // the excess.
    const Step steps[] = {{40, 0.75f}, {100, 1.0f}, {-16, 0.9f}, {-200, 0.0f}, {8, 0.05f}};
    down(1, at(20, 15));
    CGPoint p = at(20, 15);
    for (const Step& s : steps) {
        recorder.clear();
        p.x += s.dx;
        move(1, p); // the finger is tracked wherever it goes
        EXPECT_FLOAT_EQ(wheel->value(), s.value) << "after " << s.dx;
        EXPECT_EQ(recorder.count(UIControlEventValueChanged), 1u);
    }
    up(1, p);
}

TEST_F(LinearWheelTest, AxisChoiceWithBothAxesEnabled)
{
    wheel->setTrackVerticalDrag(true);
    // The larger displacement picks the axis, so {4, -3} counts as 4 to the right. Of the two ties
    // only {3, 3} tells the axes apart: horizontal would give +3, while vertical gives -3 because
    // the finger went down.
    struct Case {
        float dx, dy, d;
    };
    // A tie goes to the vertical axis, whose d is the upward movement.
    for (const Case& c : {Case{3, -3, 3}, Case{4, -3, 4}, Case{-4, 3, -4}, Case{3, 3, -3}, Case{1, -6, 6}}) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        wheel->setValue(0.5f);
        drag({100, 15}, {{c.dx, c.dy}});
        up(1, at(100 + c.dx, 15 + c.dy));
        // Written in the same form as the wheel's own arithmetic, since an exact float comparison
        // would fail on a differently rounded result.
        EXPECT_EQ(wheel->value(), 0.5f + (c.d / 160.0f) * 1.0f);
    }
}

TEST_F(LinearWheelTest, SingleAxisIgnoresTheOther)
{
    struct Case {
        bool horizontal, vertical;
        float dx, dy, d;
    };
    const Case cases[] = {
        {false, true, 0, -10, 10}, // finger up raises the value
        {false, true, 25, 0, 0},
        {true, false, 0, -10, 0},
        {true, false, -12, 30, -12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        wheel->setTrackHorizontalDrag(c.horizontal);
        wheel->setTrackVerticalDrag(c.vertical);
        wheel->setValue(0.5f);
        recorder.clear();
        drag({100, 15}, {{c.dx, c.dy}});
        up(1, at(100 + c.dx, 15 + c.dy));
        EXPECT_EQ(wheel->value(), 0.5f + (c.d / 160.0f) * 1.0f);
        EXPECT_EQ(recorder.count(UIControlEventValueChanged), 1u) << "sent even when nothing moved";
    }
}

TEST_F(LinearWheelTest, RangeScalesTheMovement)
{
    wheel->setMinValue(-10.0f);
    wheel->setMaxValue(30.0f);
    wheel->setValue(0.0f);
    drag({100, 15}, {{16, 0}, {-4, 0}});
    // The first move adds 16 / 160 of a span of 40, which is 4, and the second takes away 1,
    // ending at 3. The steps stay separate so that the rounding matches.
    EXPECT_EQ(wheel->value(), (0.0f + (16.0f / 160.0f) * 40.0f) + (-4.0f / 160.0f) * 40.0f);
}

TEST_F(LinearWheelTest, NeitherAxisMeansNoTracking)
{
    // Vertical tracking is off by default, so this leaves the wheel with no axis at all.
    wheel->setTrackHorizontalDrag(false);
    drag({100, 15}, {{30, 0}, {0, -20}});
    up(1, at(130, -5));
    EXPECT_EQ(wheel->value(), 0.5f);
    EXPECT_EQ(recorder.count(UIControlEventValueChanged), 0u);

    // Asked directly, the hooks refuse and change nothing.
    UITouch touch(9, window.get(), at(10, 10), now, 1);
    EXPECT_FALSE(wheel->beginTrackingWithTouchWithEvent(&touch, nullptr));
    touch.update(UITouchPhaseMoved, at(50, 10), now);
    EXPECT_FALSE(wheel->continueTrackingWithTouchWithEvent(&touch, nullptr));
    EXPECT_EQ(wheel->value(), 0.5f);
    EXPECT_EQ(recorder.count(UIControlEventValueChanged), 0u);
}

TEST_F(LinearWheelTest, AZeroLengthMoveStillReportsAndRedraws)
{
    down(1, at(100, 15));
    // Rendering clears the redraw flag left over from setup, so the flag seen after the move can
    // only come from the move.
    window->render();
    ASSERT_FALSE(wheel->needsDisplay());
    recorder.clear();
    move(1, at(100, 15));
    EXPECT_EQ(wheel->value(), 0.5f);
    EXPECT_EQ(recorder.count(UIControlEventValueChanged), 1u);
    EXPECT_TRUE(wheel->needsDisplay());
    up(1, at(100, 15));
}

TEST_F(LinearWheelTest, SettersStoreWithoutClampingOrRecomputing)
{
    wheel->setValue(3.0f);
    // A 10-point thumb or the wider frame below would change the range if either setter recomputed
    // it; the expected 160 still belongs to the original 200 and 40.
    wheel->setThumbImage(solidImage(10, 10, 1, 0, 0));
    wheel->setIndicatorBounds(CGRectMake(5, 5, 50, 20));
    wheel->setFrame(CGRectMake(60, 200, 300, 40));
    wheel->setStyle(1);
    EXPECT_EQ(wheel->value(), 3.0f);
    EXPECT_EQ(wheel->trackingRange(), 160.0f) << "taken once, at initialisation";
    EXPECT_EQ(wheel->indicatorBounds(), CGRectMake(5, 5, 50, 20));
    EXPECT_TRUE(recorder.events.empty());

    // The next tracked movement clamps.
    drag({10, 10}, {{1, 0}});
    // The unclamped sum would be 3 + 1 / 160.
    EXPECT_EQ(wheel->value(), 1.0f);
}

TEST_F(LinearWheelTest, ADegenerateTrackingRangeLeavesTheValueUsable)
{
    // Plain division would spoil the value in each case: 0 / 0 and anything over NaN give NaN, 10
    // / 0 gives infinity, and 10 / -20 would pull 0.5 down to 0. The zero-length move is there for
    // the 0 / 0 case.
    for (float range : {0.0f, -20.0f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(range);
        wheel->setTrackingRange(range);
        wheel->setValue(0.5f);
        drag({100, 15}, {{0, 0}, {10, 0}});
        up(1, at(110, 15));
        EXPECT_EQ(wheel->value(), 0.5f);
    }
}

TEST_F(LinearWheelTest, AReversedRangeEndsOnTheMaximum)
{
    // Lower bound first, then the upper one: with the bounds crossed the maximum wins.
    wheel->setMinValue(1.0f);
    // The move gives 0.5 - 5 / 160, about 0.47. Raising that to the minimum gives 1, and cutting
    // it to the maximum gives 0; the opposite order would end on 1.
    wheel->setMaxValue(0.0f);
    drag({100, 15}, {{5, 0}});
    up(1, at(105, 15));
    EXPECT_EQ(wheel->value(), 0.0f);
}

// Drawing with images of plain colours: blue background, red thumb, 40 × 30.
class LinearWheelDrawingTest : public LinearWheelTest {
protected:
    LinearWheelDrawingTest()
    {
        wheel->setBackgroundImage(solidImage(30, 30, 0, 0, 1)->stretchableImageWithLeftCapWidthTopCapHeight(14, 14));
        // The same size as the shipped thumb, so the tracking range of 160 still equals the
        // thumb's free travel.
        wheel->setThumbImage(solidImage(40, 30, 1, 0, 0));
    }

    // Columns (or rows) covered by the thumb along a line of the canvas.
    static std::vector<int> redRun(Canvas& canvas, bool horizontal, int fixed, int length)
    {
        std::vector<int> run;
        for (int i = 0; i < length; ++i) {
            auto p = horizontal ? canvas.at(i, fixed) : canvas.at(fixed, i);
            if (p.r > 200 && p.b < 50)
                run.push_back(i);
        }
        // First index, last index and count. A count equal to last - first + 1 shows that the run
        // has no gaps.
        return run.empty() ? run : std::vector<int>{run.front(), run.back(), int(run.size())};
    }
};

TEST_F(LinearWheelDrawingTest, HorizontalThumbShowsTheValue)
{
    struct Case {
        float value;
        std::vector<int> run; // first column, last column, count
    };
    // The thumb's left edge is value × 160, so 0.75 starts at column 120. The canvas is wider than
    // the wheel to make the thumb for 1.5, at column 240, visible.
    const Case cases[] = {
        {0.5f, {80, 119, 40}},  {0.75f, {120, 159, 40}}, {0.0f, {0, 39, 40}},
        {1.0f, {160, 199, 40}}, {1.5f, {240, 279, 40}}, // outside the range: outside the indicator
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        wheel->setValue(c.value);
        Canvas canvas(320, 30);
        wheel->drawRect(wheel->bounds());
        EXPECT_EQ(redRun(canvas, true, 15, 320), c.run);
        EXPECT_EQ(redRun(canvas, false, c.run[0] + 1, 30), (std::vector<int>{0, 29, 30})) << "the indicator's height";
        // The background is sampled at the end the thumb is not covering; at value 0 the thumb
        // hides column 5.
        auto background = canvas.at(c.value < 0.5f ? 190 : 5, 15);
        EXPECT_EQ(background.b, 255);
    }
}

TEST_F(LinearWheelDrawingTest, TheThumbFollowsADragOfTheFinger)
{
    drag({20, 15}, {{40, 0}});
    Canvas canvas(200, 30);
    wheel->drawRect(wheel->bounds());
    // The finger moved 40 points and so did the thumb, from column 80 to column 120.
    EXPECT_EQ(redRun(canvas, true, 15, 200), (std::vector<int>{120, 159, 40}));
}

TEST_F(LinearWheelDrawingTest, VerticalThumbRunsFromBottomToTop)
{
    auto tall = std::make_shared<LinearWheelControl>(CGRectMake(0, 0, 40, 200));
    tall->setBackgroundImage(wheel->backgroundImage());
    tall->setThumbImage(solidImage(40, 30, 1, 0, 0));
    tall->setStyle(1);
    struct Case {
        float value;
        std::vector<int> rows;
    };
    // The thumb's top edge is (1 - value) × (200 - 30), so 0.5 puts it at row 85 and 0 at row 170,
    // the lowest place it fits.
    for (const Case& c : {Case{0.0f, {170, 199, 30}}, Case{1.0f, {0, 29, 30}}, Case{0.5f, {85, 114, 30}}}) {
        SCOPED_TRACE(c.value);
        tall->setValue(c.value);
        Canvas canvas(40, 200);
        tall->drawRect(tall->bounds());
        EXPECT_EQ(redRun(canvas, false, 20, 200), c.rows);
        EXPECT_EQ(redRun(canvas, true, c.rows[0] + 1, 40), (std::vector<int>{0, 39, 40})) << "the indicator's width";
    }
}

TEST_F(LinearWheelDrawingTest, OtherStylesDrawTheBackgroundOnly)
{
    // Only styles 0 and 1 have a thumb, horizontal and vertical.
    for (std::int32_t style : {2, 3, -1, 7}) {
        SCOPED_TRACE(style);
        wheel->setStyle(style);
        Canvas canvas(200, 30);
        wheel->drawRect(wheel->bounds());
        EXPECT_TRUE(redRun(canvas, true, 15, 200).empty());
        EXPECT_EQ(canvas.at(100, 15).b, 255);
        EXPECT_EQ(canvas.at(199, 29).b, 255) << "over the whole control";
    }
}

TEST_F(LinearWheelDrawingTest, ANonFiniteValueDrawsNoThumbAndKeepsTheContextUsable)
{
    wheel->setValue(std::numeric_limits<float>::infinity());
    Canvas canvas(200, 30);
    wheel->drawRect(wheel->bounds());
    EXPECT_TRUE(redRun(canvas, true, 15, 200).empty());
    // A cairo context that has gone into an error state ignores later drawing, so an infinite
    // coordinate must not reach it.
    EXPECT_FALSE(canvas.context()->failed());
}

TEST_F(LinearWheelDrawingTest, AnEmptyRangeDrawsTheThumbAtTheStart)
{
    // With max equal to min, the position (value - min) / (max - min) would divide by zero; the
    // thumb is expected at column 0 instead.
    wheel->setMinValue(1.0f);
    wheel->setMaxValue(1.0f);
    Canvas canvas(200, 30);
    wheel->drawRect(wheel->bounds());
    EXPECT_EQ(redRun(canvas, true, 15, 200), (std::vector<int>{0, 39, 40}));
}

} // namespace
