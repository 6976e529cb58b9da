/*
 * Writes JSON layouts into the test's resource folder, loads them through LayoutLoader and checks
 * either the resulting view tree or the text of the LayoutError. An Owner supplies the table of
 * outlets and actions; a load fills its fields with views, and sending control events to those
 * views adds to its list of calls. The fixture provides the images and the Dial class before any
 * layout refers to them. Since the table's actions point back at the Owner, it has to outlive any
 * event sent to the loaded views.
 */
#include "platform/ui/LayoutLoader.h"
#include "platform/foundation/NSBundle.h"
#include "platform/ui/LayoutElement.h"
#include "platform/ui/LayoutError.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/ViewClassRegistry.h"
#include "tests/ui/UiTestSupport.h"

#include <fstream>

using namespace uitest;

namespace {

// A control of the application's kind: reads a property of its own after the base.
class Dial : public UIControl {
public:
    // A layout without pointRadius gets 8, while the fixture's 5 overrides it. The fallback covers
    // only a missing value: "big" has to end in an error, as the error table below expects, and
    // must not quietly become 8.
    explicit Dial(const LayoutElement& e) : UIControl(e) { radius = float(e.number("pointRadius").value_or(8.0)); }
    float radius;
};

// The target that layouts are connected to. The pointers start out null, so one that is set after
// a load shows that its outlet was connected, and one still null after a failed load shows that
// nothing was left behind.
struct Owner {
    std::shared_ptr<UIView> view;
    std::shared_ptr<UIControl> pad;
    std::shared_ptr<UIButton> hold;
    std::shared_ptr<UILabel> label;
    std::shared_ptr<Dial> dial;
    // Action names in the order they ran, repeats included, so a test can check both which actions
    // fired and their sequence.
    std::vector<std::string> calls;

    // The table is built before the load and written through during it, so it refers to this
    // object's own fields. The Owner must therefore stay where it is for as long as the table or
    // the connected actions can be used.
    LayoutOwnerTable table()
    {
        LayoutOwnerTable t;
        t.outlets["view"] = LayoutOwnerTable::outlet(view);
        t.outlets["pad"] = LayoutOwnerTable::outlet(pad);
        t.outlets["hold"] = LayoutOwnerTable::outlet(hold);
        t.outlets["label"] = LayoutOwnerTable::outlet(label);
        t.outlets["dial"] = LayoutOwnerTable::outlet(dial);
        // The lambda copies the pointer, not the loop variable, and the pointer leads to a string
        // literal, so the name is still valid when the action runs long after this loop. A name
        // outside this list, such as "holdActoin", must be refused as an unknown action.
        for (const char* name : {"down", "changed", "info", "holdAction"})
            t.actions[name] = [this, name] { calls.push_back(name); };
        return t;
    }
};

class LayoutLoaderTest : public UiTest {
protected:
    // The images have to exist before a layout names them, because an image that cannot be found
    // is itself an error. That keeps the case with the state "pressed" to a single fault: its
    // Toggle.png does exist.
    LayoutLoaderTest() : UiTest(true)
    {
        writeSolidPng(resources() / "images" / "Toggle.png", 30, 30, 0x334455);
        writeSolidPng(resources() / "images" / "Toggle On.png", 30, 30, 0x55AA77);
        // GoogleTest constructs the fixture anew for each test, so within one process this
        // registration is repeated on the same shared registry and has to tolerate that.
        ViewClassRegistry::shared().registerClass<Dial>("Dial");
    }

    // Stores the text as a layout called name and loads it back by that name, so the file lookup
    // is tested along with the parsing. A LayoutError passes through to the caller. The alive
    // pointer is what the connected actions are tied to.
    std::shared_ptr<UIView> load(const std::string& name, const std::string& text, Owner& owner,
                                 std::shared_ptr<void> alive = nullptr)
    {
        // The stream is a temporary that is destroyed at the end of this statement, which flushes
        // and closes the file before the loader opens it. Opening also truncates, so tests can
        // reuse a name such as "Bad" without remnants of the previous text.
        std::ofstream(resources() / "layouts" / (name + ".json")) << text;
        return LayoutLoader::loadNamed(name, owner.table(), alive);
    }
};

// The order of the subviews matters, since the test reaches the info button as index 1 and the
// image view as index 4. Events appear both in short form and with the UIControlEvent prefix, and
// control states appear as a word, as a hex number and as the two joined by a bar, so that each
// spelling is covered.
const char* kFixture = R"({
  "class": "UIView", "frame": [0, 0, 320, 460], "backgroundColor": "#0E1116", "outlet": "view",
  "opaque": true, "clipsToBounds": true, "autoresizingMask": ["flexibleWidth", "flexibleHeight"],
  "subviews": [
    { "class": "UIControl", "frame": [10, 10, 300, 300], "tag": 1, "outlet": "pad",
      "multipleTouchEnabled": true, "backgroundColor": "#1A2029", "alpha": 0.5, "enabled": false,
      "actions": [ { "event": "TouchDown", "action": "down" },
                   { "event": "UIControlEventValueChanged", "action": "changed" } ] },
    { "class": "UIButton", "buttonType": "InfoLight", "frame": [280, 420, 22, 22],
      "actions": [ { "event": "TouchUpInside", "action": "info" } ] },
    { "class": "UIButton", "frame": [10, 320, 60, 60], "outlet": "hold", "hidden": true,
      "image": "Toggle.png", "images": { "0x10000": "Toggle On.png", "highlighted|0x20000": "Toggle On.png" },
      "title": "Hold", "titleColor": "white", "titles": { "selected": "Held" }, "fontSize": 13, "bold": true,
      "adjustsImageWhenHighlighted": false },
    { "class": "UILabel", "frame": [80, 320, 200, 40], "outlet": "label", "text": "Tilt", "fontSize": 12,
      "bold": true, "textColor": "#AABBCC", "textAlignment": "center", "numberOfLines": 2,
      "shadowColor": "black", "shadowOffset": [0, 1], "userInteractionEnabled": true, "tag": 9 },
    { "class": "UIImageView", "frame": [80, 370, 30, 30], "image": "Toggle.png", "contentMode": "scaleAspectFit",
      "subviews": [ { "class": "Dial", "frame": [0, 0, 20, 20], "pointRadius": 5, "outlet": "dial" } ] }
  ] })";

} // namespace

TEST_F(LayoutLoaderTest, FixtureWithEveryPropertyKindLoads)
{
    Owner owner;
    // Only the lifetime of this object counts; its value is never read. Resetting it at the end
    // stands for the owner going away.
    auto alive = std::make_shared<int>(0);
    auto root = load("Fixture", kFixture, owner, alive);
    ASSERT_TRUE(root);
    EXPECT_EQ(owner.view, root);
    EXPECT_EQ(root->frame(), CGRectMake(0, 0, 320, 460));
    EXPECT_TRUE(root->clipsToBounds());
    EXPECT_EQ(root->autoresizingMask(), UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // Only direct children count: the Dial sits inside the image view and is not a sixth.
    ASSERT_EQ(root->subviews().size(), 5u);

    ASSERT_TRUE(owner.pad);
    EXPECT_EQ(owner.pad->tag(), 1);
    EXPECT_TRUE(owner.pad->isMultipleTouchEnabled());
    EXPECT_FLOAT_EQ(owner.pad->alpha(), 0.5f);
    EXPECT_FALSE(owner.pad->isEnabled());
    // The first pair of hex digits is red: 0x1A is 26, and 26 / 255 is about 0.102.
    EXPECT_FLOAT_EQ(owner.pad->backgroundColor()->red(), 0x1A / 255.0f);
    // The layout disabled this control, yet its actions still run, because they are sent directly
    // here and not through a touch.
    owner.pad->sendActionsForControlEvents(UIControlEventTouchDown);
    owner.pad->sendActionsForControlEvents(UIControlEventValueChanged);
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"down", "changed"}));

    // This button has no outlet, so it is found by position, and the cast proves that the right
    // class was built.
    auto info = std::dynamic_pointer_cast<UIButton>(root->subviews()[1]);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->buttonType(), UIButtonTypeInfoLight);
    info->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(owner.calls.back(), "info");

    ASSERT_TRUE(owner.hold);
    EXPECT_TRUE(owner.hold->isHidden());
    EXPECT_EQ(owner.hold->imageForState(0), UIImage::imageNamed("Toggle.png"));
    EXPECT_EQ(owner.hold->imageForState(0x10000), UIImage::imageNamed("Toggle On.png"));
    // The key "highlighted|0x20000" combines two bits: highlighted is 0x1, and 0x1 | 0x20000 gives
    // 0x20001.
    EXPECT_EQ(owner.hold->imageForState(0x20001), UIImage::imageNamed("Toggle On.png"));
    EXPECT_EQ(owner.hold->titleForState(0), "Hold");
    EXPECT_EQ(owner.hold->titleForState(UIControlStateSelected), "Held");
    EXPECT_FLOAT_EQ(owner.hold->font()->pointSize(), 13);
    EXPECT_TRUE(owner.hold->font()->isBold());
    EXPECT_FALSE(owner.hold->adjustsImageWhenHighlighted());

    ASSERT_TRUE(owner.label);
    EXPECT_EQ(owner.label->text(), "Tilt");
    EXPECT_EQ(owner.label->textAlignment(), UITextAlignmentCenter);
    EXPECT_EQ(owner.label->numberOfLines(), 2);
    EXPECT_FLOAT_EQ(owner.label->textColor()->blue(), 0xCC / 255.0f);
    EXPECT_EQ(owner.label->shadowOffset(), CGSizeMake(0, 1));
    EXPECT_TRUE(owner.label->isUserInteractionEnabled());
    EXPECT_EQ(root->viewWithTag(9), owner.label.get());

    auto imageView = std::dynamic_pointer_cast<UIImageView>(root->subviews()[4]);
    ASSERT_TRUE(imageView);
    EXPECT_EQ(imageView->contentMode(), UIViewContentModeScaleAspectFit);
    EXPECT_EQ(imageView->image(), UIImage::imageNamed("Toggle.png"));
    ASSERT_TRUE(owner.dial);
    EXPECT_FLOAT_EQ(owner.dial->radius, 5);
    // A nested element must hang under its own parent, not under the root, even though its outlet
    // is connected on the same owner.
    EXPECT_EQ(owner.dial->superview(), imageView.get());

    // The attached actions are guarded by the owner's life.
    alive.reset();
    // By now the list holds "down", "changed" and "info". Emptying it means that a "down" from the
    // next event could only come from an action that still ran.
    owner.calls.clear();
    owner.pad->sendActionsForControlEvents(UIControlEventTouchDown);
    EXPECT_TRUE(owner.calls.empty());
}

TEST_F(LayoutLoaderTest, ErrorsNameTheFileTheElementAndTheFault)
{
    // The message is only a part of the expected text, so a case can leave out the file name or
    // the list of accepted words.
    struct Case {
        const char* text;
        const char* message;
    };
    // Positions count from zero and are chained for nested elements, as in
    // subviews[0].subviews[0]. An element with an outlet also shows that name in quotes after its
    // class, which tells apart siblings of the same class.
    const Case cases[] = {
        {R"({"class": "UIView", "subviews": [{"class": "UISlider"}]})",
         R"(Bad.json: subviews[0] (UISlider): unknown class "UISlider")"},
        {R"({"class": "UIView", "subviews": [{"class": "UIView"}, {"class": "UIButton", "outlet": "holdButon"}]})",
         R"(Bad.json: subviews[1] (UIButton "holdButon"): unknown outlet "holdButon")"},
        {R"({"class": "UIView", "subviews": [{"class": "UIView"}, {"class": "UIView"},
             {"class": "UIButton", "outlet": "hold", "actions": [{"event": "TouchUpInside", "action": "holdActoin"}]}]})",
         R"(Bad.json: subviews[2] (UIButton "hold"): unknown action "holdActoin")"},
        {R"({"class": "UIControl", "actions": [{"event": "TouchUp", "action": "down"}]})",
         R"(Bad.json: root (UIControl): unknown event "TouchUp")"},
        {R"({"class": "UIView", "subviews": [{"class": "UIView", "subviews": [{"class": "UILabel", "txt": "x"}]}]})",
         R"(Bad.json: subviews[0].subviews[0] (UILabel): unknown property "txt" for UILabel)"},
        {R"({"class": "UIView", "frame": [1, 2, 3]})", R"(root (UIView): "frame" must be four numbers)"},
        {R"({"class": "UIView", "frame": [0, 0, -5, 10]})", R"("frame" has a negative width or height)"},
        {R"({"class": "UIView", "tag": "1"})", R"(root (UIView): "tag" must be a number, not "1")"},
        {R"({"class": "UIView", "tag": 1.5})", R"("tag" must be a whole number)"},
        {R"({"class": "UIView", "hidden": 1})", R"("hidden" must be true or false)"},
        {R"({"class": "UIView", "backgroundColor": "#12"})", R"("backgroundColor" is not a colour: "#12")"},
        {R"({"class": "UIView", "alpha": 2})", R"(alpha must lie in 0..1)"},
        {R"({"class": "UILabel", "actions": [{"event": "TouchDown", "action": "down"}]})",
         R"(root (UILabel): has actions but UILabel is not a control)"},
        {R"({"class": "UIControl", "actions": [{"event": "TouchDown", "action": "down", "extra": 1}]})",
         R"(unknown key "extra" in an action)"},
        {R"({"class": "UIButton", "image": "Nope.png"})", R"(root (UIButton): "image": no image "Nope.png")"},
        {R"({"class": "UIButton", "images": {"pressed": "Toggle.png"}})", R"("pressed" is not a control state)"},
        {R"({"class": "UIButton", "buttonType": "Round"})", R"("buttonType" is "Round"; expected one of:)"},
        {R"({"class": "UILabel", "textAlignment": "middle"})", R"("textAlignment" is "middle")"},
        {R"({"class": "UIView", "autoresizingMask": ["flexibleDepth"]})", R"(unknown autoresizingMask word)"},
        {R"({"class": "UIView", "subviews": {}})", R"("subviews" must be a list)"},
        {R"({"class": "UIView", "subviews": [42]})", R"(Bad.json: subviews[0]: an element must be an object, not 42)"},
        {R"({"frame": [0, 0, 1, 1]})", R"(Bad.json: root: element has no "class")"},
        {R"({"class": 7})", R"("class" must be a text)"},
        {R"([])", R"(Bad.json: root: an element must be an object)"},
        {R"({"class": "UIView", )", R"(Bad.json: not valid JSON)"},
        {R"({"class": "UIView", "subviews": [{"class": "UILabel", "outlet": "hold"}]})",
         R"(subviews[0] (UILabel "hold"): outlet "hold" does not take this class)"},
        {R"({"class": "Dial", "pointRadius": "big"})", R"(root (Dial): "pointRadius" must be a number)"},
    };
    for (const auto& c : cases) {
        // A new owner per case keeps outlets set by one layout from reaching the next.
        Owner owner;
        try {
            load("Bad", c.text, owner);
            // This records the failure without leaving the loop, so the remaining cases are still
            // checked.
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const LayoutError& e) {
            std::string message = e.what();
            EXPECT_NE(message.find(c.message), std::string::npos) << "got: " << message;
            // Searching backwards from position 0 can match only at the very start, so this tests
            // for a prefix.
            EXPECT_EQ(message.rfind("resources/layouts/Bad.json: ", 0), 0u) << message;
        }
    }
}

TEST_F(LayoutLoaderTest, NestingPastTheBoundIsAnErrorNotACrash)
{
    // Each level adds an object and an array, and the innermost view adds one more object, so the
    // text is 2 * levels + 1 deep: one level gives 3.
    auto nestedViews = [](int levels) {
        std::string text;
        for (int i = 0; i < levels; ++i)
            text += R"({"class": "UIView", "subviews": [)";
        text += R"({"class": "UIView"})";
        for (int i = 0; i < levels; ++i)
            text += "]}";
        return text;
    };
    Owner owner;
    // With an even bound N, N / 2 - 1 levels make a depth of N - 1, which must still load.
    auto view = load("Deep", nestedViews(LayoutLoader::kMaxNesting / 2 - 1), owner);
    ASSERT_TRUE(view);
    // Walks down one view per level to prove that the accepted layout was built to its full depth
    // and not cut short.
    for (int level = 1; level < LayoutLoader::kMaxNesting / 2; ++level) {
        ASSERT_EQ(view->subviews().size(), 1u);
        view = view->subviews()[0];
    }
    // N / 2 levels reach a depth of N + 1, just past the bound. The 100000 levels are 200001 deep
    // and must give the same error instead of exhausting the stack.
    for (const std::string& text : {nestedViews(LayoutLoader::kMaxNesting / 2), nestedViews(100000)}) {
        try {
            load("Deep", text, owner);
            ADD_FAILURE() << "no error";
        } catch (const LayoutError& e) {
            EXPECT_EQ(std::string(e.what()), "resources/layouts/Deep.json: arrays and objects nested more than " +
                                                 std::to_string(LayoutLoader::kMaxNesting) + " levels deep");
        }
    }
}

TEST_F(LayoutLoaderTest, NothingIsConnectedUnlessTheWholeLayoutIsGood)
{
    Owner owner;
    // The unknown action comes last, after two good outlets. A loader that set outlets while still
    // reading would leave view and pad filled here.
    EXPECT_THROW(load("Half", R"({"class": "UIView", "outlet": "view", "subviews": [
                     {"class": "UIControl", "outlet": "pad"},
                     {"class": "UIControl", "actions": [{"event": "TouchDown", "action": "nope"}]}]})",
                      owner),
                 LayoutError);
    EXPECT_FALSE(owner.view);
    EXPECT_FALSE(owner.pad);

    // A type mismatch found while connecting undoes the outlets already set.
    EXPECT_THROW(load("Half", R"({"class": "UIView", "outlet": "view", "subviews": [
                     {"class": "UIControl", "outlet": "pad"}, {"class": "UIView", "outlet": "hold"}]})",
                      owner),
                 LayoutError);
    EXPECT_FALSE(owner.view);
    EXPECT_FALSE(owner.pad);
}

TEST_F(LayoutLoaderTest, MissingLayoutIsAClearError)
{
    Owner owner;
    try {
        // Calls the loader directly, because the fixture's load() would first create the file that
        // has to be absent.
        LayoutLoader::loadNamed("NoSuchView", owner.table(), {});
        ADD_FAILURE();
    } catch (const LayoutError& e) {
        EXPECT_NE(std::string(e.what()).find("layouts/NoSuchView.json: no such layout"), std::string::npos) << e.what();
    }
    // A name never leaves the resource folder.
    EXPECT_THROW(LayoutLoader::loadNamed("../layouts/x", owner.table(), {}), LayoutError);
}
