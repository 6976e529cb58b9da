/*
 * Drives a UIWindow with injected touches and checks which view receives them, in which
 * coordinates and with which counts. The fixture places two recording views side by side in a
 * visible window; a test injects the steps of a touch under a finger number, then reads what the
 * views stored in their deliveries. The number ties the steps of one touch together, and the began
 * step must come first because it picks the receiving view. Later steps go to that view wherever
 * the finger is, until an end or a cancel closes the touch.
 */
#include "platform/ui/UIControl.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"
#include "tests/ui/UiTestSupport.h"

using namespace uitest;

namespace {

class TouchDeliveryTest : public UiTest {
protected:
    TouchDeliveryTest()
    {
        window = std::make_shared<UIWindow>();
        // Covers x 20 to 120 and y 40 to 140 in the window. The second view starts at x 150, so a
        // 30-point gap between them belongs to neither.
        pad = std::make_shared<RecordingView>(CGRectMake(20, 40, 100, 100));
        other = std::make_shared<RecordingView>(CGRectMake(150, 40, 100, 100));
        window->addSubview(pad);
        window->addSubview(other);
        window->makeKeyAndVisible();
    }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<RecordingView> pad;
    std::shared_ptr<RecordingView> other;
};

// Stands at the end of the responder path in the forwarding test. It notes began and ended and
// leaves moves and cancels to the base class.
class RecordingController : public UIViewController {
public:
    std::vector<std::string> heard;
    void touchesBeganWithEvent(const UITouchSet&, UIEvent*) override { heard.push_back("began"); }
    void touchesEndedWithEvent(const UITouchSet&, UIEvent*) override { heard.push_back("ended"); }
};

} // namespace

TEST_F(TouchDeliveryTest, TheViewHitAtTouchDownGetsEveryMoveEvenOutsideItsBounds)
{
    window->injectTouchBegan(1, CGPointMake(30, 50), 1.0);
    // The point lies inside the second view, yet nothing is hit-tested again: the first view gets
    // the move as (200 - 20, 60 - 40) = (180, 20).
    window->injectTouchMoved(1, CGPointMake(200, 60), 1.1); // over the other view
    window->injectTouchMoved(1, CGPointMake(5, 300), 1.2);  // off both
    window->injectTouchEnded(1, CGPointMake(6, 301), 1.3);

    EXPECT_EQ(pad->phases(), (std::vector<std::string>{"began", "moved", "moved", "ended"}));
    EXPECT_TRUE(other->deliveries.empty());
    ASSERT_EQ(pad->deliveries.size(), 4u);
    EXPECT_EQ(pad->deliveries[0].locations[0], CGPointMake(10, 10));
    EXPECT_EQ(pad->deliveries[1].locations[0], CGPointMake(180, 20));
    // The previous location is the one from the step before, in the same view's coordinates, so it
    // chains from delivery to delivery: (10, 10), then (180, 20).
    EXPECT_EQ(pad->deliveries[1].previousLocations[0], CGPointMake(10, 10));
    // Coordinates are not clamped to the bounds. Window x 5 lies left of the view's edge at 20,
    // which gives -15.
    EXPECT_EQ(pad->deliveries[2].locations[0], CGPointMake(-15, 260));
    EXPECT_EQ(pad->deliveries[2].previousLocations[0], CGPointMake(180, 20));
    EXPECT_EQ(pad->deliveries[3].locations[0], CGPointMake(-14, 261));
    // The ended step must take the touch out of the window's bookkeeping, or the finger would
    // still count as down.
    EXPECT_EQ(window->activeTouchCount(), 0u);
}

TEST_F(TouchDeliveryTest, LocationsFollowTheViewsOwnCoordinates)
{
    auto inner = std::make_shared<RecordingView>(CGRectMake(10, 20, 50, 50));
    pad->addSubview(inner);
    // The bounds origin shifts the content without moving the view's frame, so hit-testing and
    // conversion both have to add it on the way down and subtract it on the way up.
    pad->setBounds(CGRectMake(5, 5, 100, 100)); // scrolled by (5, 5)
    window->injectTouchBegan(1, CGPointMake(40, 70), 1.0);
    ASSERT_EQ(inner->deliveries.size(), 1u);
    // window (40,70) → pad (20,30) + scroll (5,5) = (25,35) → inner (15,15)
    EXPECT_EQ(inner->deliveries[0].locations[0], CGPointMake(15, 15));
    // A null target means window coordinates. This is the way back: (15, 15) + (10, 20) - (5, 5) +
    // (20, 40) = (40, 70).
    EXPECT_EQ(inner->convertPointToView(CGPointMake(15, 15), nullptr), CGPointMake(40, 70));
    // Between two branches the point goes up to the window and down again: (0, 0) becomes (10, 20)
    // in the middle view, (5, 15) after the scroll, (25, 55) in the window and (-125, 15) in the
    // target.
    EXPECT_EQ(inner->convertPointToView(CGPointMake(0, 0), other.get()), CGPointMake(-125, 15));
    window->injectTouchEnded(1, CGPointMake(40, 70), 1.1);
}

TEST_F(TouchDeliveryTest, TapCountCountsQuickTapsAtAboutTheSamePlace)
{
    struct Tap {
        double at;
        CGPoint p;
        unsigned expected;
    };
    // Times are those of the touch down, and the finger lifts 0.05 s later. The fourth tap comes
    // 0.55 s after the third lifted and starts again at 1. The fifth is quick enough but 40 points
    // away on both axes, so it starts again too, and the sixth counts on from the fifth, not from
    // the earlier place.
    const Tap taps[] = {
        {1.00, {50, 50}, 1}, {1.20, {55, 52}, 2}, // 0.15 s after the first lifted, 5 points away
        {1.40, {50, 50}, 3}, {2.00, {50, 50}, 1}, // too late
        {2.20, {90, 90}, 1},                      // too far
        {2.40, {92, 91}, 2},
    };
    for (const auto& t : taps) {
        window->injectTouchBegan(7, t.p, t.at);
        window->injectTouchEnded(7, t.p, t.at + 0.05);
    }
    ASSERT_EQ(pad->deliveries.size(), 12u);
    // A tap leaves two deliveries, began and ended, so the began of tap i sits at index 2 * i; six
    // taps make the twelve asserted above. That assertion stops the test before a short list could
    // be indexed.
    for (std::size_t i = 0; i < std::size(taps); ++i)
        EXPECT_EQ(pad->deliveries[2 * i].tapCounts[0], taps[i].expected) << "tap " << i;
}

TEST_F(TouchDeliveryTest, TwoFingersReachAMultipleTouchViewOnlyWhenItAllowsThem)
{
    // Must be set before the second finger lands, since that finger is accepted or dropped at its
    // touch down.
    pad->setMultipleTouchEnabled(true);
    window->injectTouchBegan(1, CGPointMake(30, 50), 1.0);
    window->injectTouchBegan(2, CGPointMake(90, 90), 1.01);
    window->injectTouchMoved(2, CGPointMake(95, 90), 1.02);
    ASSERT_EQ(pad->phases(), (std::vector<std::string>{"began", "began", "moved"}));
    // Here count is the number of touches in the delivery itself, while onThisView also includes
    // fingers resting on the view that did not change in this event.
    EXPECT_EQ(pad->deliveries[1].onThisView, 2u);
    EXPECT_EQ(pad->deliveries[2].count, 1u) << "only the finger that moved";
    EXPECT_EQ(pad->deliveries[2].onThisView, 2u) << "the other one is stationary, still on the view";
    window->injectTouchEnded(1, CGPointMake(30, 50), 1.03);
    EXPECT_EQ(pad->deliveries.back().onThisView, 2u) << "an ending touch is still counted in its event";
    window->injectTouchEnded(2, CGPointMake(95, 90), 1.04);
    EXPECT_EQ(pad->deliveries.back().onThisView, 1u);

    // With multiple touch off, the second finger is dropped for its whole life: its began, move
    // and end leave no trace, and the first finger's next move still reports one touch on the
    // view.
    other->setMultipleTouchEnabled(false);
    window->injectTouchBegan(3, CGPointMake(160, 50), 2.0);
    window->injectTouchBegan(4, CGPointMake(200, 90), 2.01);
    window->injectTouchMoved(4, CGPointMake(210, 90), 2.02);
    window->injectTouchEnded(4, CGPointMake(210, 90), 2.03);
    window->injectTouchMoved(3, CGPointMake(170, 50), 2.04);
    EXPECT_EQ(other->phases(), (std::vector<std::string>{"began", "moved"}));
    EXPECT_EQ(other->deliveries.back().onThisView, 1u);
    window->injectTouchEnded(3, CGPointMake(170, 50), 2.05);
}

TEST_F(TouchDeliveryTest, HiddenAndNonInteractiveViewsAreNotHit)
{
    auto cover = std::make_shared<RecordingView>(CGRectMake(0, 0, 100, 100));
    // The cover fills its parent exactly, so the points used below would hit it first if hiding or
    // disabling interaction did not take it out of the hit test.
    pad->addSubview(cover);
    cover->setHidden(true);
    window->injectTouchBegan(1, CGPointMake(30, 50), 1.0);
    window->injectTouchEnded(1, CGPointMake(30, 50), 1.1);
    cover->setHidden(false);
    cover->setUserInteractionEnabled(false);
    window->injectTouchBegan(2, CGPointMake(30, 50), 2.0);
    window->injectTouchEnded(2, CGPointMake(30, 50), 2.1);
    EXPECT_TRUE(cover->deliveries.empty());
    // Two touches of two steps each fell through the cover to the view beneath it.
    EXPECT_EQ(pad->deliveries.size(), 4u);
    // A subview outside its superview's bounds cannot be hit there.
    auto outside = std::make_shared<RecordingView>(CGRectMake(120, 0, 20, 20));
    pad->addSubview(outside);
    // In the window the small view spans x 140 to 160, so (145, 45) is inside its own frame. The
    // parent ends at x 120 and is rejected first, so its children are not tried.
    window->injectTouchBegan(3, CGPointMake(145, 45), 3.0);
    EXPECT_TRUE(outside->deliveries.empty());
    window->injectTouchCancelled(3);
}

TEST_F(TouchDeliveryTest, ATouchNoControlTakesTravelsUpToTheViewController)
{
    auto controller = std::make_shared<RecordingController>();
    auto root = controller->view();
    root->setFrame(CGRectMake(0, 200, 320, 200));
    auto plain = std::make_shared<RecordingView>(CGRectMake(10, 10, 50, 50));
    // The view records the touch and still passes it on, so both it and the controller hear the
    // same two steps.
    plain->forward = true;
    auto control = std::make_shared<UIControl>(CGRectMake(100, 10, 50, 50));
    root->addSubview(plain);
    root->addSubview(control);
    window->addSubview(root);

    window->injectTouchBegan(1, CGPointMake(20, 220), 1.0);
    window->injectTouchEnded(1, CGPointMake(20, 220), 1.1);
    EXPECT_EQ(plain->phases(), (std::vector<std::string>{"began", "ended"}));
    EXPECT_EQ(controller->heard, (std::vector<std::string>{"began", "ended"}));
    // The chain runs from the view to its superview, from a controller's root view to the
    // controller, and from there to the window that holds the root view.
    EXPECT_EQ(plain->nextResponder(), root.get());
    EXPECT_EQ(root->nextResponder(), controller.get());
    EXPECT_EQ(controller->nextResponder(), window.get());

    int downs = 0;
    control->addTargetActionForControlEvents(
        {}, [&] { ++downs; }, UIControlEventTouchDown);
    window->injectTouchBegan(2, CGPointMake(110, 220), 2.0);
    window->injectTouchEnded(2, CGPointMake(110, 220), 2.1);
    EXPECT_EQ(downs, 1);
    // The two entries are those of the first touch. A control handles its touch itself, so nothing
    // new climbs to the controller.
    EXPECT_EQ(controller->heard.size(), 2u) << "the control kept its touch";
}

TEST_F(TouchDeliveryTest, AViewRemovedDuringItsTouchStillHearsTheEnd)
{
    window->injectTouchBegan(1, CGPointMake(30, 50), 1.0);
    std::weak_ptr<UIView> weak = pad;
    RecordingView* raw = pad.get();
    // Removal drops the window's hold as superview and the reset drops the fixture's. With both
    // gone, the touch in progress is what keeps the view alive for its remaining steps.
    pad->removeFromSuperview();
    pad.reset();
    ASSERT_FALSE(weak.expired()) << "the touch holds its view";
    window->injectTouchMoved(1, CGPointMake(35, 55), 1.1);
    window->injectTouchEnded(1, CGPointMake(35, 55), 1.2);
    EXPECT_EQ(raw->deliveries.size(), 0u + 3u);
    EXPECT_TRUE(weak.expired());
}

TEST_F(TouchDeliveryTest, CancelAllTouchesCancelsEachOnItsView)
{
    pad->setMultipleTouchEnabled(true);
    window->injectTouchBegan(1, CGPointMake(30, 50), 1.0);
    window->injectTouchBegan(2, CGPointMake(40, 50), 1.0);
    window->injectTouchBegan(3, CGPointMake(160, 50), 1.0);
    window->cancelAllTouches();
    EXPECT_EQ(pad->deliveries.back().phase, "cancelled");
    // The two fingers on one view arrive together in a single cancelled delivery, while the finger
    // on the other view gets its own.
    EXPECT_EQ(pad->deliveries.back().count, 2u);
    EXPECT_EQ(other->deliveries.back().phase, "cancelled");
    EXPECT_EQ(window->activeTouchCount(), 0u);
    // Later events of those fingers are ignored.
    window->injectTouchEnded(1, CGPointMake(30, 50), 1.1);
    // The cancel forgot these finger numbers, so a late end finds no touch to deliver and the last
    // recorded phase stays as it was.
    EXPECT_EQ(pad->deliveries.back().phase, "cancelled");
}
