/*
 * Checks how a UIControl turns touches into control events and how it runs the actions attached to
 * them. The fixture attaches one recording action per touch event, so a test presses, moves and
 * lifts one finger and then compares the ordered list of event names. Other tests attach actions
 * by hand to cover their order, dead targets, and removal of actions or of the control itself
 * while a dispatch is running. The last one overrides the tracking hooks to see when they are
 * called.
 */
#include "platform/ui/UIControl.h"
#include "platform/ui/UIWindow.h"
#include "tests/ui/UiTestSupport.h"

using namespace uitest;

namespace {

const std::pair<std::uint32_t, const char*> kEventNames[] = {
    {UIControlEventTouchDown, "Down"},         {UIControlEventTouchDownRepeat, "DownRepeat"},
    {UIControlEventTouchDragInside, "DragIn"}, {UIControlEventTouchDragOutside, "DragOut"},
    {UIControlEventTouchDragEnter, "Enter"},   {UIControlEventTouchDragExit, "Exit"},
    {UIControlEventTouchUpInside, "UpIn"},     {UIControlEventTouchUpOutside, "UpOut"},
    {UIControlEventTouchCancel, "Cancel"},
};

class UIControlTest : public UiTest {
protected:
    UIControlTest()
    {
        window = std::make_shared<UIWindow>();
        control = std::make_shared<UIControl>(CGRectMake(100, 100, 50, 50));
        window->addSubview(control);
        window->makeKeyAndVisible();
        for (auto [mask, name] : kEventNames)
            control->addTargetActionForControlEvents(
                {},
                [this, name = std::string(name)](UIControl* c) {
                    // The highlight is read while the action runs, so the list also shows whether
                    // the control updated it before or after sending the event.
                    events.push_back(name + (c->isHighlighted() ? "+h" : ""));
                },
                mask);
    }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIControl> control;
    std::vector<std::string> events;
    // The finger's clock. The helpers below move it forward, so times keep rising across the
    // gestures of a test.
    double t = 1.0;
    // Waits half a second before pressing, which keeps separate gestures apart; moves and lifts
    // follow after 0.01 s.
    void down(float x, float y) { window->injectTouchBegan(1, CGPointMake(x, y), t += 0.5); }
    void move(float x, float y) { window->injectTouchMoved(1, CGPointMake(x, y), t += 0.01); }
    void up(float x, float y) { window->injectTouchEnded(1, CGPointMake(x, y), t += 0.01); }
};

} // namespace

TEST_F(UIControlTest, TrackingSendsTouchEventsAndHighlightFollowsTheFinger)
{
    down(120, 120);
    EXPECT_TRUE(control->isHighlighted());
    EXPECT_TRUE(control->isTracking());
    EXPECT_EQ(control->state(), UIControlStateHighlighted);
    move(130, 125);
    // The control ends at x 150. Ten points beyond still counts as inside, while the next move,
    // 110 points beyond, does not.
    move(160, 120); // out of the bounds but within the slop: still inside
    move(260, 120); // beyond the slop
    EXPECT_FALSE(control->isHighlighted());
    move(140, 140); // back
    up(140, 140);
    EXPECT_FALSE(control->isHighlighted());
    EXPECT_FALSE(control->isTracking());
    // Crossing the border sends a drag event as well as the enter or exit. The highlight has
    // already changed when these are sent: DragOut and Exit come without it, DragIn and Enter on
    // the way back come with it, and the final UpIn comes after it was cleared.
    EXPECT_EQ(events, (std::vector<std::string>{"Down+h", "DragIn+h", "DragIn+h", "DragOut", "Exit", "DragIn+h",
                                                "Enter+h", "UpIn"}));

    events.clear();
    down(120, 120);
    // The finger lifts far outside with no move in between, so the lift alone decides on UpOut,
    // and no drag or exit event is made up for the jump.
    up(300, 400);
    EXPECT_EQ(events, (std::vector<std::string>{"Down+h", "UpOut"}));

    events.clear();
    down(120, 120);
    window->injectTouchCancelled(1);
    EXPECT_EQ(events, (std::vector<std::string>{"Down+h", "Cancel"}));
    EXPECT_FALSE(control->isHighlighted());
}

TEST_F(UIControlTest, QuickSecondTapSendsTouchDownRepeat)
{
    down(120, 120);
    up(120, 120);
    // Injected directly because down() would wait half a second. The second press comes 0.1 s
    // after the lift and one point away on each axis, so it counts as a second tap and sends
    // DownRepeat in addition to Down.
    window->injectTouchBegan(1, CGPointMake(121, 121), t + 0.1);
    window->injectTouchEnded(1, CGPointMake(121, 121), t + 0.15);
    EXPECT_EQ(events, (std::vector<std::string>{"Down+h", "UpIn", "Down+h", "DownRepeat+h", "UpIn"}));
}

TEST_F(UIControlTest, DisabledControlSendsNothing)
{
    control->setEnabled(false);
    EXPECT_EQ(control->state(), UIControlStateDisabled);
    down(120, 120);
    up(120, 120);
    EXPECT_TRUE(events.empty());
}

TEST(UIControlActions, RunInOrderOfAttachmentForMatchingEventsOnly)
{
    // Declared before the context so that it is destroyed after it; the context is given a path
    // inside this directory.
    testsupport::TempDir dir;
    PlatformContext ctx({dir / "d.json", {}, true});
    auto control = std::make_shared<UIControl>();
    std::vector<std::string> calls;
    control->addTargetActionForControlEvents(
        {}, [&] { calls.push_back("A"); }, UIControlEventTouchDown);
    // Attached once for two events, this action runs for either and keeps its place in the order:
    // after A for a touch down, before C for a value change.
    control->addTargetActionForControlEvents(
        {}, [&] { calls.push_back("B"); }, UIControlEventTouchDown | UIControlEventValueChanged);
    control->addTargetActionForControlEvents(
        {}, [&] { calls.push_back("C"); }, UIControlEventValueChanged);
    control->sendActionsForControlEvents(UIControlEventTouchDown);
    EXPECT_EQ(calls, (std::vector<std::string>{"A", "B"}));
    calls.clear();
    control->sendActionsForControlEvents(UIControlEventValueChanged);
    EXPECT_EQ(calls, (std::vector<std::string>{"B", "C"}));
    calls.clear();
    control->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_TRUE(calls.empty());
    // Counts the actions whose mask includes the event, here B and C.
    EXPECT_EQ(control->actionCountForControlEvents(UIControlEventValueChanged), 2u);
}

TEST(UIControlActions, ADeadTargetIsSkippedAndARemovedActionIsNotRun)
{
    testsupport::TempDir dir;
    PlatformContext ctx({dir / "d.json", {}, true});
    auto control = std::make_shared<UIControl>();
    auto owner = std::make_shared<int>(0);
    auto other = std::make_shared<int>(0);
    int ownerCalls = 0, otherCalls = 0, freeCalls = 0;
    // The control does not keep the target alive. Once the owner is gone its action is skipped and
    // no longer counted, while an action attached with an empty target has no owner to lose and
    // goes on running.
    control->addTargetActionForControlEvents(
        owner, [&] { ++ownerCalls; }, UIControlEventValueChanged);
    control->addTargetActionForControlEvents(
        {}, [&] { ++freeCalls; }, UIControlEventValueChanged);
    control->sendActionsForControlEvents(UIControlEventValueChanged);
    owner.reset();
    control->sendActionsForControlEvents(UIControlEventValueChanged);
    EXPECT_EQ(ownerCalls, 1);
    EXPECT_EQ(freeCalls, 2);
    EXPECT_EQ(control->actionCountForControlEvents(UIControlEventValueChanged), 1u);

    // An action detached by an earlier action of the same dispatch does not run.
    control->addTargetActionForControlEvents(
        {}, [&] { control->removeTargetForControlEvents(other, UIControlEventAllEvents); }, UIControlEventTouchDown);
    // This target stays alive to the end, so its action can be stopped only by the removal that
    // runs just before it in the same dispatch.
    control->addTargetActionForControlEvents(
        other, [&] { ++otherCalls; }, UIControlEventTouchDown);
    control->sendActionsForControlEvents(UIControlEventTouchDown);
    EXPECT_EQ(otherCalls, 0);
    // The action that did the removing is the one left.
    EXPECT_EQ(control->actionCountForControlEvents(UIControlEventTouchDown), 1u);
}

TEST_F(UIControlTest, AControlThatRemovesItselfInItsActionSurvivesTheCall)
{
    std::weak_ptr<UIControl> weak = control;
    bool stateReadAfterRemoval = false;
    int laterActions = 0;
    control->addTargetActionForControlEvents(
        {},
        [&](UIControl* c) {
            c->removeFromSuperview();
            control.reset(); // the test's own reference goes too: the window held the last one
            // Reads the control after its superview and the fixture have let go of it. The touch
            // is over for the control by then, so the highlight is already off.
            stateReadAfterRemoval = !c->isHighlighted() && c->superview() == nullptr;
        },
        UIControlEventTouchUpInside);
    control->addTargetActionForControlEvents(
        {}, [&] { ++laterActions; }, UIControlEventTouchUpInside);
    down(120, 120);
    up(120, 120);
    EXPECT_TRUE(stateReadAfterRemoval);
    EXPECT_EQ(laterActions, 1) << "the dispatch finishes on the removed control";
    EXPECT_TRUE(weak.expired()) << "released once the touch and the dispatch are over";

    // Sent from code, with no touch holding the control: only the dispatch keeps it alive.
    auto second = std::make_shared<UIControl>(CGRectMake(0, 0, 10, 10));
    window->addSubview(second);
    std::weak_ptr<UIControl> weakSecond = second;
    int after = 0;
    second->addTargetActionForControlEvents(
        {},
        [&](UIControl* c) {
            // The window still holds the control at this point; the removal on the next line drops
            // that last outside reference while the action is running.
            second.reset();
            c->removeFromSuperview();
            after += c->isEnabled() ? 1 : 0;
        },
        UIControlEventValueChanged);
    second->addTargetActionForControlEvents(
        {}, [&](UIControl* c) { after += c->window() == nullptr ? 1 : 0; }, UIControlEventValueChanged);
    // Good for this one call: the control is destroyed by the time the dispatch returns, as the
    // expired weak pointer confirms.
    UIControl* raw = second.get();
    raw->sendActionsForControlEvents(UIControlEventValueChanged);
    // One from the first action, which still reads the control as enabled, and one from the
    // second, which runs after the removal and finds no window.
    EXPECT_EQ(after, 2);
    EXPECT_TRUE(weakSecond.expired());
}

namespace {

// Answers the tracking questions from a switch and counts the calls, so a test can tell which
// hooks were reached.
class NoTrackControl : public UIControl {
public:
    using UIControl::UIControl;
    bool allow = false;
    int continued = 0, ended = 0;
    bool beginTrackingWithTouchWithEvent(UITouch*, UIEvent*) override { return allow; }
    bool continueTrackingWithTouchWithEvent(UITouch*, UIEvent*) override
    {
        ++continued;
        // True for the first move and false for the second. The count is not reset between
        // touches.
        return continued < 2; // a NO ends the tracking
    }
    void endTrackingWithTouchWithEvent(UITouch*, UIEvent*) override { ++ended; }
};

} // namespace

TEST_F(UIControlTest, TrackingHooksFollowBeginAndContinueAnswers)
{
    auto c = std::make_shared<NoTrackControl>(CGRectMake(0, 300, 100, 100));
    window->addSubview(c);
    window->injectTouchBegan(2, CGPointMake(10, 310), 5.0);
    window->injectTouchMoved(2, CGPointMake(20, 310), 5.1);
    window->injectTouchEnded(2, CGPointMake(20, 310), 5.2);
    // A refused begin means no tracking at all, so neither the move nor the lift reaches the other
    // hooks.
    EXPECT_EQ(c->continued, 0);
    EXPECT_EQ(c->ended, 0);

    c->allow = true;
    window->injectTouchBegan(2, CGPointMake(10, 310), 6.0);
    for (int i = 0; i < 3; ++i)
        window->injectTouchMoved(2, CGPointMake(20.0f + i, 310), 6.1 + i * 0.01);
    window->injectTouchEnded(2, CGPointMake(20, 310), 6.2);
    // Three moves are sent. The second one's answer ends the tracking, so the third is not passed
    // on, and the lift finds nothing to end.
    EXPECT_EQ(c->continued, 2);
    EXPECT_EQ(c->ended, 0) << "tracking had ended with the NO";
}
