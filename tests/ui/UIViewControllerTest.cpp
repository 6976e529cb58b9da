/*
 * Exercises a controller's view lifecycle: lazy loading, unloading on a memory warning, layout
 * errors and modal presentation. The fixture writes a layout into a scratch resource folder and
 * shows a key window; the test controller then fills its outlets from that layout when its view is
 * first requested. Lifecycle callbacks append "name.event" strings to one shared log, which lets
 * the modal test check the order across two controllers. A manual clock decides when transitions
 * end.
 */
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIWindow.h"
#include "tests/ui/UiTestSupport.h"

#include <fstream>

using namespace uitest;

namespace {

// Set while a fixture is alive and null otherwise; log() drops its entry when it is null.
std::vector<std::string>* g_log = nullptr;

class ScreenController : public UIViewController {
public:
    using UIViewController::UIViewController;
    std::string name = "screen";
    int loads = 0, unloads = 0, pressed = 0;
    std::shared_ptr<UIButton> button;
    std::shared_ptr<UILabel> caption;

    LayoutOwnerTable layoutOwnerTable() override
    {
        // Starts from the base table because the layout also names the outlet "view", which is not
        // added here, and an unlisted outlet makes loading throw.
        auto t = UIViewController::layoutOwnerTable();
        t.outlets["button"] = LayoutOwnerTable::outlet(button);
        t.outlets["caption"] = LayoutOwnerTable::outlet(caption);
        t.actions["press"] = [this] { ++pressed; };
        return t;
    }
    void viewDidLoad() override
    {
        ++loads;
        log("didLoad");
    }
    void viewDidUnload() override
    {
        // The outlets share ownership of the subviews, so they must be dropped here for the
        // unloaded views to be freed. The next load fills them again.
        ++unloads;
        button.reset();
        caption.reset();
        log("didUnload");
    }
    void viewWillAppear(bool) override { log("willAppear"); }
    void viewDidAppear(bool) override { log("didAppear"); }
    void viewWillDisappear(bool) override { log("willDisappear"); }
    void viewDidDisappear(bool) override { log("didDisappear"); }

private:
    void log(const std::string& what)
    {
        if (g_log)
            g_log->push_back(name + "." + what);
    }
};

class UIViewControllerTest : public UiTest {
protected:
    UIViewControllerTest() : UiTest(true)
    {
        // The base constructor has already created the layouts folder. The stream is a temporary,
        // closed at the end of this statement, so the file is complete before a controller reads
        // it.
        std::ofstream(resources() / "layouts" / "Screen.json") << R"({
            "class": "UIView", "frame": [0, 0, 320, 460], "outlet": "view", "backgroundColor": "#101418",
            "subviews": [
              { "class": "UIButton", "buttonType": "RoundedRect", "frame": [20, 20, 120, 44], "title": "Press",
                "outlet": "button", "actions": [ { "event": "TouchUpInside", "action": "press" } ] },
              { "class": "UILabel", "frame": [20, 80, 200, 30], "text": "Hello", "tag": 7, "outlet": "caption" }
            ] })";
        window = std::make_shared<UIWindow>();
        window->makeKeyAndVisible();
        g_log = &log;
    }
    // Members are destroyed in reverse order, `log` before `window`. Clearing the pointer first
    // keeps a callback during the window's teardown from writing to a destroyed vector.
    ~UIViewControllerTest() override { g_log = nullptr; }

    // The name is set before the view is requested, so even didLoad is logged under it.
    std::shared_ptr<ScreenController> make(const std::string& name)
    {
        auto c = std::make_shared<ScreenController>("Screen");
        c->name = name;
        return c;
    }

    std::shared_ptr<UIWindow> window;
    std::vector<std::string> log;
};

} // namespace

TEST_F(UIViewControllerTest, ViewLoadsOnFirstRequestAndViewDidLoadRunsOnce)
{
    auto c = make("main");
    EXPECT_FALSE(c->isViewLoaded());
    EXPECT_EQ(c->loads, 0);
    auto v = c->view();
    ASSERT_TRUE(v);
    EXPECT_EQ(c->loads, 1);
    EXPECT_EQ(c->view(), v);
    EXPECT_EQ(c->loads, 1);
    ASSERT_TRUE(c->button);
    ASSERT_TRUE(c->caption);
    EXPECT_EQ(c->caption->text(), "Hello");
    EXPECT_EQ(v->viewWithTag(7), c->caption.get());
    EXPECT_EQ(v->viewController(), c.get());

    // The layout's action reaches the controller through a touch.
    v->setFrame(UIScreen::mainScreen().applicationFrame());
    window->addSubview(v);
    // The button spans x 20 to 140 and y 20 to 64 in its view, so (50, 60) hits it even if the
    // application frame starts up to 40 points down the window.
    window->injectTouchBegan(1, CGPointMake(50, 60), 1.0);
    window->injectTouchEnded(1, CGPointMake(50, 60), 1.1);
    EXPECT_EQ(c->pressed, 1);
}

TEST_F(UIViewControllerTest, MemoryWarningUnloadsOnlyAViewOutsideAWindowAndReloadRunsViewDidLoadAgain)
{
    auto shown = make("shown");
    auto hidden = make("hidden");
    window->addSubview(shown->view());
    hidden->view();
    // Weak, so that the test does not itself keep the view alive.
    std::weak_ptr<UIView> oldView = hidden->view();

    UIApplication::sharedApplication().simulateMemoryWarning();
    EXPECT_TRUE(shown->isViewLoaded());
    EXPECT_EQ(shown->unloads, 0);
    EXPECT_FALSE(hidden->isViewLoaded());
    EXPECT_EQ(hidden->unloads, 1);
    EXPECT_FALSE(hidden->button);
    EXPECT_TRUE(oldView.expired()) << "the outlets were the last owners";

    hidden->view();
    EXPECT_EQ(hidden->loads, 2);
    EXPECT_TRUE(hidden->button);
}

TEST_F(UIViewControllerTest, ALayoutErrorReachesTheCaller)
{
    std::ofstream(resources() / "layouts" / "Bad.json") << R"({ "class": "UIView", "outlet": "nothing" })";
    auto c = std::make_shared<ScreenController>("Bad");
    // Stays empty if nothing is thrown, and then the search below fails the test.
    std::string message;
    try {
        c->view();
    } catch (const std::runtime_error& e) {
        message = e.what();
    }
    EXPECT_NE(message.find("unknown outlet \"nothing\""), std::string::npos) << message;
    // A failed load leaves the controller unloaded, and viewDidLoad has not run.
    EXPECT_FALSE(c->isViewLoaded());
    EXPECT_EQ(c->loads, 0);
    auto missing = std::make_shared<ScreenController>("Missing");
    EXPECT_THROW(missing->view(), std::runtime_error);
}

TEST_F(UIViewControllerTest, ModalPresentationCoversAndDismissalRestoresEvenAfterAnUnload)
{
    auto main = make("main");
    auto mainView = main->view();
    mainView->setFrame(UIScreen::mainScreen().applicationFrame());
    window->addSubview(mainView);
    log.clear();

    auto setup = make("setup");
    std::weak_ptr<ScreenController> weakSetup = setup;
    setup->setModalTransitionStyle(UIModalTransitionStyleFlipHorizontal);
    main->presentModalViewControllerAnimated(setup, true);
    // All five callbacks have run when the call returns, although the transition is still running:
    // didAppear does not wait for the animation.
    EXPECT_EQ(log, (std::vector<std::string>{"setup.didLoad", "setup.willAppear", "main.willDisappear",
                                             "setup.didAppear", "main.didDisappear"}));
    EXPECT_EQ(main->modalViewController(), setup.get());
    EXPECT_EQ(setup->parentViewController(), main.get());
    EXPECT_EQ(setup->view()->window(), window.get());
    EXPECT_EQ(setup->view()->frame(), UIScreen::mainScreen().applicationFrame());
    // Being out of the window is what lets the memory warning below unload this view.
    EXPECT_EQ(mainView->window(), nullptr);
    EXPECT_TRUE(window->isTransitionRunning());
    setup.reset(); // the presenter owns it now

    // While covered, the main screen's view can be unloaded...
    UIApplication::sharedApplication().simulateMemoryWarning();
    EXPECT_FALSE(main->isViewLoaded());
    EXPECT_TRUE(weakSetup.lock()->isViewLoaded());
    mainView.reset();

    // ...and dismissal (asked of the presented screen itself) brings it back, reloaded.
    log.clear();
    weakSetup.lock()->dismissModalViewControllerAnimated(false);
    // main.didLoad appears because dismissal needs the view that was unloaded; it comes before
    // main.willAppear.
    EXPECT_EQ(log, (std::vector<std::string>{"setup.willDisappear", "main.didLoad", "main.willAppear",
                                             "setup.didDisappear", "main.didAppear"}));
    ASSERT_TRUE(main->isViewLoaded());
    EXPECT_EQ(main->view()->window(), window.get());
    // The test set this frame only on the old view, so the reloaded one received it during
    // dismissal.
    EXPECT_EQ(main->view()->frame(), UIScreen::mainScreen().applicationFrame());
    EXPECT_EQ(main->modalViewController(), nullptr);
    EXPECT_FALSE(weakSetup.expired()) << "kept until the end of the pass: it may be inside its own action";
    pass();
    EXPECT_TRUE(weakSetup.expired());

    // The transition ends with time.
    loop().advanceClock(std::chrono::seconds(1));
    pass();
    EXPECT_FALSE(window->isTransitionRunning());
}
