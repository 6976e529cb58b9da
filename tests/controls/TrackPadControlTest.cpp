/*
 * Drives a TrackPadControl through its setters and through injected touches, and checks the value
 * point, the crosshair, the ratios read back and the exact sequence of events. The pad stores
 * points in its own coordinates and derives the ratios from them on reading, with the frame inset
 * by the point radius as the range from 0 to 1. Setters round to whole points and do not clamp;
 * touches clamp and do not round. The fixture nests the pad in a TouchSink, so a touch that leaks
 * past the pad shows up as a notification there.
 */
#include "controls/TrackPadControl.h"

#include "tests/controls/ControlTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using controltest::EventRecorder;

namespace {

constexpr std::uint32_t TD = UIControlEventTouchDown;
constexpr std::uint32_t VC = UIControlEventValueChanged;
constexpr std::uint32_t TU = UIControlEventTouchUpInside;
using Events = std::vector<std::uint32_t>;

// A view behind the pad that notes every touch notification reaching it.
class TouchSink : public UIView {
public:
    using UIView::UIView;
    // None of these overrides calls the base class, so a touch that gets here is counted and goes
    // no further.
    void touchesBeganWithEvent(const UITouchSet&, UIEvent*) override { ++notifications; }
    void touchesMovedWithEvent(const UITouchSet&, UIEvent*) override { ++notifications; }
    void touchesEndedWithEvent(const UITouchSet&, UIEvent*) override { ++notifications; }
    void touchesCancelledWithEvent(const UITouchSet&, UIEvent*) override { ++notifications; }
    int notifications = 0;
};

// The 200 × 200 pad of radius 8 (inner rectangle 8..192 on both axes), placed so that its
// own coordinates differ from the window's: local (0, 0) is window (60, 100).
class TrackPadTest : public controltest::WindowTest {
protected:
    TrackPadTest()
    {
        parent = std::make_shared<TouchSink>(CGRectMake(40, 60, 260, 300));
        pad = std::make_shared<TrackPadControl>(CGRectMake(20, 40, 200, 200));
        // Needed by the two-finger tests, which expect the second finger to reach the pad as well.
        pad->setMultipleTouchEnabled(true);
        parent->addSubview(pad);
        window->addSubview(parent);
        recorder.attach(*pad);
    }

    // Pad coordinates to window coordinates: the parent's origin (40, 60) plus the pad's (20, 40)
    // gives (60, 100).
    static CGPoint at(float x, float y) { return CGPointMake(60 + x, 100 + y); }
    // Puts both points at (100, 100), since 8 + 0.5 × 184 = 100, and sends no event, so tests can
    // call it in the middle of a recording.
    void centre() { pad->setXValueYValueXCrosshairYCrosshair(0.5f, 0.5f, 0.5f, 0.5f); }

    EventRecorder recorder;
    std::shared_ptr<TouchSink> parent;
    std::shared_ptr<TrackPadControl> pad;
};

TEST_F(TrackPadTest, SettersPlaceThePointOnTheRoundedGridWithoutClampingAndReadTheRatioBack)
{
    struct Case {
        bool horizontal;
        float ratio;
        float coordinate;
        float readBack;
    };
    // On x the coordinate is 8 + ratio × 184: 0.3 gives 63.2, rounded to 63, which reads back as
    // 55 / 184. On y it is 192 - ratio × 184: 0.3 gives 136.8, rounded to 137, with the same ratio
    // read back.
    const Case cases[] = {
        {true, 0.3f, 63, 55.0f / 184.0f}, // quantised: not 0.3
        {true, 0.0f, 8, 0.0f},
        {true, 0.5f, 100, 0.5f},
        {true, 1.0f, 192, 1.0f},
        {true, 1.5f, 284, 1.5f}, // outside the control, not clamped
        {true, -0.25f, -38, -0.25f},
        {false, 0.0f, 192, 0.0f}, // y ratio grows upwards
        {false, 1.0f, 8, 1.0f},
        {false, 0.5f, 100, 0.5f},
        {false, 0.3f, 137, 55.0f / 184.0f},
        {false, 1.5f, -84, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.horizontal ? "x " : "y ") + std::to_string(c.ratio));
        // Resets both axes, so the checks on the axis that was not set can expect 100.
        centre();
        if (c.horizontal) {
            pad->setXValue(c.ratio);
            EXPECT_EQ(pad->valuePoint().x, c.coordinate);
            EXPECT_EQ(pad->crosshairPoint().x, c.coordinate);
            EXPECT_EQ(pad->valuePoint().y, 100);
            EXPECT_EQ(pad->xValue(), c.readBack);
        } else {
            pad->setYValue(c.ratio);
            EXPECT_EQ(pad->valuePoint().y, c.coordinate);
            EXPECT_EQ(pad->crosshairPoint().y, c.coordinate);
            EXPECT_EQ(pad->valuePoint().x, 100);
            EXPECT_EQ(pad->yValue(), c.readBack);
        }
    }
    EXPECT_TRUE(recorder.events.empty()) << "setting a value from code sends no event";
}

TEST_F(TrackPadTest, HalvesRoundAwayFromZero)
{
    // Radius 36 leaves an inner width of 128, on which these ratios land on exact halves.
    pad->setPointRadius(36.0f);
    struct Case {
        float ratio;
        float x;
    };
    // The inner rectangle starts at 36, so the unrounded positions are 68.5, -0.5 and -1.5.
    // Rounding halves to even would give 68 and 0 for the first two, and adding a half and taking
    // the floor would give 0 and -1 for the last two.
    for (const Case& c : {Case{65.0f / 256.0f, 69}, Case{-36.5f / 128.0f, -1}, Case{-37.5f / 128.0f, -2}}) {
        pad->setXValue(c.ratio);
        EXPECT_EQ(pad->valuePoint().x, c.x) << c.ratio;
    }
}

TEST_F(TrackPadTest, CrosshairSetApartFromTheValueUntilTheNextSingleSetter)
{
    pad->setXValueYValueXCrosshairYCrosshair(0.5f, 0.5f, 0.25f, 0.75f);
    EXPECT_EQ(pad->valuePoint(), CGPointMake(100, 100));
    // The crosshair's x is 8 + 0.25 × 184 = 54, and its y is 192 - 0.75 × 184 = 54.
    EXPECT_EQ(pad->crosshairPoint(), CGPointMake(54, 54));

    pad->setXValue(0.3f);
    // A single-axis setter pulls the crosshair to the value on that axis only; y keeps the 54 set
    // before.
    EXPECT_EQ(pad->crosshairPoint(), CGPointMake(63, 54));
    pad->setYValue(0.0f);
    EXPECT_EQ(pad->crosshairPoint(), CGPointMake(63, 192));
    EXPECT_TRUE(recorder.events.empty());
}

TEST_F(TrackPadTest, ANewRadiusKeepsThePointAndChangesTheRatio)
{
    pad->setXValue(0.3f);
    pad->setPointRadius(5.0f);
    EXPECT_EQ(pad->valuePoint().x, 63);
    // Radius 5 makes the inner width 190 and its start 5, so the unmoved point at 63 reads (63 -
    // 5) / 190. Narrowing the frame to 100 below leaves an inner width of 90 and gives 58 / 90.
    EXPECT_EQ(pad->xValue(), 58.0f / 190.0f);
    EXPECT_NEAR(pad->xValue(), 0.30526f, 1e-5f);

    pad->setFrame(CGRectMake(20, 40, 100, 200));
    EXPECT_EQ(pad->valuePoint().x, 63);
    EXPECT_EQ(pad->xValue(), 58.0f / 90.0f);
}

TEST_F(TrackPadTest, ModeNoneIgnoresTouchesButReportsEachLift)
{
    centre();
    down(1, at(30, 40));
    move(1, at(80, 90));
    up(1, at(80, 90));
    // Neither the touch-down nor the move is reported in this mode, only the lift.
    EXPECT_EQ(recorder.events, (Events{TU}));
    EXPECT_EQ(pad->valuePoint(), CGPointMake(100, 100));
    EXPECT_EQ(parent->notifications, 0) << "a touch on the pad goes no further";
}

TEST_F(TrackPadTest, RelativeModesMoveThePointByTheFingersDisplacement)
{
    // Any mode other than none and absolute acts as relative.
    for (std::int32_t mode : {std::int32_t(TrackPadInteractionModeRelative), 7, -1}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        recorder.clear();
        pad->setInteractionMode(mode);
        centre();
        down(1, at(30, 40));
        EXPECT_EQ(recorder.events, (Events{TD}));
        EXPECT_EQ(pad->valuePoint(), CGPointMake(100, 100)) << "touch-down does not jump";

        move(1, at(42, 47));
        // The finger moved by (12, 7) and the point moves by the same amount from (100, 100),
        // wherever the finger first landed.
        EXPECT_EQ(pad->valuePoint(), CGPointMake(112, 107));
        EXPECT_EQ(pad->crosshairPoint(), CGPointMake(112, 107));
        EXPECT_EQ(pad->xValue(), 104.0f / 184.0f);
        EXPECT_EQ(pad->yValue(), 85.0f / 184.0f);

        up(1, at(42, 47));
        EXPECT_EQ(recorder.events, (Events{TD, VC, TU}));
        EXPECT_EQ(pad->valuePoint(), CGPointMake(112, 107)) << "lifting leaves the point";
    }
    EXPECT_EQ(parent->notifications, 0);
}

TEST_F(TrackPadTest, DragPastTheEdgeHoldsThePointThereAndReversingMovesItAtOnce)
{
    pad->setInteractionMode(TrackPadInteractionModeRelative);
    centre();
    struct Step {
        float fingerX;
        float pointX;
    };
    // Each move adds the finger's displacement since the last one and then clamps to 8..192. Going
    // from 150 to 250 would reach 250 and stops at 192; the step back from 320 to 315 then gives
    // 187 straight away, without first making up for the distance lost past the edge.
    const Step steps[] = {{150, 150}, {250, 192}, {320, 192}, {315, 187}, {300, 172}};
    down(1, at(100, 100));
    for (const Step& s : steps) {
        recorder.clear();
        move(1, at(s.fingerX, 100));
        EXPECT_EQ(pad->valuePoint().x, s.pointX) << "finger at " << s.fingerX;
        EXPECT_EQ(recorder.events, (Events{VC})) << "also when held at the edge";
    }
    recorder.clear();
    up(1, at(300, -50)); // far outside the pad
    EXPECT_EQ(recorder.events, (Events{TU}));
    EXPECT_FLOAT_EQ(pad->xValue(), 164.0f / 184.0f);
}

TEST_F(TrackPadTest, APointSetOutsideIsClampedAfterTheFirstDisplacement)
{
    pad->setInteractionMode(TrackPadInteractionModeRelative);
    struct Case {
        float fingerDx;
        float pointX;
    };
    // The displacement is added before clamping: 284 - 50 = 234 is held at 192, and 284 - 100 =
    // 184 is kept. Clamping first would give 142 and 92.
    for (const Case& c : {Case{-50, 192}, Case{-92, 192}, Case{-100, 184}}) {
        pad->setXValue(1.5f);
        ASSERT_EQ(pad->valuePoint().x, 284);
        down(1, at(150, 100));
        move(1, at(150 + c.fingerDx, 100));
        up(1, at(150 + c.fingerDx, 100));
        EXPECT_EQ(pad->valuePoint().x, c.pointX) << "moved " << c.fingerDx;
        EXPECT_GE(pad->xValue(), 0.0f);
        EXPECT_LE(pad->xValue(), 1.0f);
    }
}

TEST_F(TrackPadTest, WhenTheInnerRectangleIsEmptyTheUpperBoundWins)
{
    pad->setInteractionMode(TrackPadInteractionModeAbsolute);
    pad->setPointRadius(120.0f); // bounds 0..200: lower bound 120, upper bound 80
    down(1, at(10, 190));
    // Both axes end on 80 because the upper bound is applied last: x = 10 is raised to 120 and
    // then cut to 80.
    EXPECT_EQ(pad->valuePoint(), CGPointMake(80, 80));
    move(1, at(150, 30));
    EXPECT_EQ(pad->valuePoint(), CGPointMake(80, 80));
    up(1, at(150, 30));
}

TEST_F(TrackPadTest, TwoFingersHoldThePointStillUntilOneLifts)
{
    pad->setInteractionMode(TrackPadInteractionModeRelative);
    centre();
    down(1, at(50, 50));
    down(2, at(150, 150));
    EXPECT_EQ(recorder.events, (Events{TD, TD}));

    move(1, at(70, 60));
    move(2, at(120, 130));
    EXPECT_EQ(recorder.events, (Events{TD, TD})) << "moves with two fingers send nothing";
    EXPECT_EQ(pad->valuePoint(), CGPointMake(100, 100));

    up(2, at(120, 130));
    move(1, at(75, 58));
    // Finger 1 was last seen at (70, 60), so the point moves by (5, -2). Measuring from its
    // touch-down at (50, 50) would make the point jump by the movement made while two fingers were
    // down.
    EXPECT_EQ(pad->valuePoint(), CGPointMake(105, 98)) << "only the displacement since the last move";
    up(1, at(75, 58));
    EXPECT_EQ(recorder.events, (Events{TD, TD, TU, VC, TU}));
}

TEST_F(TrackPadTest, ACancelledTouchSendsNothingAndChangesNothing)
{
    pad->setInteractionMode(TrackPadInteractionModeRelative);
    centre();
    down(1, at(50, 50));
    move(1, at(60, 50));
    window->injectTouchCancelled(1, tick());
    // No touch-up follows the cancellation, and the point keeps the 10 points it had already
    // moved.
    EXPECT_EQ(recorder.events, (Events{TD, VC}));
    EXPECT_EQ(pad->valuePoint(), CGPointMake(110, 100));
    EXPECT_EQ(parent->notifications, 0);
}

TEST_F(TrackPadTest, AbsoluteModeFirstTapJumpsAndMovesFollowTheFinger)
{
    pad->setInteractionMode(TrackPadInteractionModeAbsolute);
    centre();
    down(1, at(150, 3));
    EXPECT_EQ(recorder.events, (Events{TD, VC}));
    // The finger's y of 3 lies within the radius of the top edge, so the point is held at 8. The
    // touch-down event goes out before the value change.
    EXPECT_EQ(pad->valuePoint(), CGPointMake(150, 8));
    EXPECT_EQ(pad->crosshairPoint(), CGPointMake(150, 8));

    move(1, at(40.5f, 250));
    EXPECT_EQ(pad->valuePoint(), CGPointMake(40.5f, 192)) << "clamped, not rounded";
    up(1, at(40.5f, 250));
    EXPECT_EQ(recorder.events, (Events{TD, VC, VC, TU}));
}

TEST_F(TrackPadTest, AbsoluteModeRepeatedTapDoesNotJumpUntilItMoves)
{
    pad->setInteractionMode(TrackPadInteractionModeAbsolute);
    window->injectTouchBegan(1, at(50, 50), tick());
    window->injectTouchEnded(1, at(50, 50), tick(0.1));
    // Undoes the jump made by the first tap, so a second jump would be visible as a departure from
    // (100, 100).
    centre();
    recorder.clear();

    // Only 0.1 seconds after the lift and one point away, so it counts as a repeated tap; the
    // default step of one second would make it a new first tap.
    window->injectTouchBegan(1, at(51, 50), tick(0.1)); // the second tap of a double tap
    EXPECT_EQ(recorder.events, (Events{TD}));
    EXPECT_EQ(pad->valuePoint(), CGPointMake(100, 100));

    move(1, at(60, 70));
    EXPECT_EQ(pad->valuePoint(), CGPointMake(60, 70));
    up(1, at(60, 70));
    EXPECT_EQ(recorder.events, (Events{TD, VC, TU}));
}

TEST_F(TrackPadTest, AbsoluteModeSecondFingerDoesNotJump)
{
    pad->setInteractionMode(TrackPadInteractionModeAbsolute);
    down(1, at(50, 50));
    down(2, at(150, 150));
    EXPECT_EQ(pad->valuePoint(), CGPointMake(50, 50));
    EXPECT_EQ(recorder.events, (Events{TD, VC, TD}));
    up(1, at(50, 50));
    up(2, at(150, 150));
}

TEST_F(TrackPadTest, AnActionThatRemovesThePadMidTouchLeavesTheTouchSafe)
{
    pad->setInteractionMode(TrackPadInteractionModeAbsolute);
    // Watches the pad without keeping it alive, since the action gives up both the parent's hold
    // on it and the fixture's own pointer.
    std::weak_ptr<TrackPadControl> weak = pad;
    pad->addTargetActionForControlEvents(
        std::weak_ptr<void>{},
        [this] {
            pad->removeFromSuperview();
            pad.reset();
        },
        UIControlEventTouchDown);
    // The action runs inside this call, in the middle of the pad's touch handling, and the value
    // change still follows it. From here on `pad` is null, so the test can only look at the
    // recorder and the weak pointer.
    down(1, at(50, 50));
    move(1, at(60, 60));
    up(1, at(60, 60));
    EXPECT_EQ(recorder.events, (Events{TD, VC, VC, TU})) << "the pad hears its touch to the end";
    EXPECT_TRUE(weak.expired()) << "and is released after it";
}

} // namespace
