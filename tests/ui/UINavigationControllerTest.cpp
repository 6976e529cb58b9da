/*
 * Checks a navigation controller shown modally over a home page: which page's view is in the
 * window, in which order pages hear about appearing, and when they are released or unloaded. Pages
 * write their callbacks to one shared log, which tests clear before the step they examine. Buttons
 * on the bar are pressed with injected touches at their real position. A popped or dismissed
 * controller may live until the next pass, so release is checked after running one.
 */
#include "platform/ui/UINavigationController.h"
#include "platform/backends/headless/HeadlessBackend.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UINavigationBar.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIWindow.h"
#include "tests/ui/UiTestSupport.h"

using namespace uitest;

namespace {

class Page : public UIViewController {
public:
    Page(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
    void viewDidLoad() override { log_->push_back(name_ + ".didLoad"); }
    void viewWillAppear(bool) override { log_->push_back(name_ + ".willAppear"); }
    void viewDidAppear(bool) override { log_->push_back(name_ + ".didAppear"); }
    void viewWillDisappear(bool) override { log_->push_back(name_ + ".willDisappear"); }
    void viewDidDisappear(bool) override { log_->push_back(name_ + ".didDisappear"); }

private:
    std::string name_;
    // Not owned: the log has to outlive the pages. The fixture declares it before them, so it is
    // destroyed after them.
    std::vector<std::string>* log_;
};

class UINavigationControllerTest : public UiTest {
protected:
    void SetUp() override
    {
        window = std::make_shared<UIWindow>();
        backend = HeadlessBackend::attach(window);
        home = std::make_shared<Page>("home", &log);
        // Asking for the view loads it, so home.didLoad is already in the log when a test starts.
        home->view()->setFrame(UIScreen::mainScreen().applicationFrame());
        window->addSubview(home->view());
        window->makeKeyAndVisible();
        setup = std::make_shared<Page>("setup", &log);
        setup->setTitle("Setup");
        nav = std::make_shared<UINavigationController>(setup);
    }

    std::vector<std::string> log;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<HeadlessBackend> backend;
    std::shared_ptr<Page> home, setup;
    std::shared_ptr<UINavigationController> nav;
};

} // namespace

TEST_F(UINavigationControllerTest, PushAndPopKeepOnlyTheTopViewInTheWindow)
{
    home->presentModalViewControllerAnimated(nav, false);
    EXPECT_EQ(setup->view()->window(), window.get());
    EXPECT_EQ(setup->navigationController(), nav.get());
    // The page gets what the bar leaves of the 460-point application area, measured from its own
    // container, hence the origin at zero.
    EXPECT_EQ(setup->view()->frame(), CGRectMake(0, 0, 320, 460 - UINavigationBar::kHeight));

    auto help = std::make_shared<Page>("help", &log);
    help->setTitle("Help");
    std::weak_ptr<Page> weakHelp = help;
    log.clear();
    nav->pushViewControllerAnimated(help, true);
    // Although the push is animated, the whole sequence is in the log when the call returns. The
    // new page loads and is told it will appear before the old one hears anything; a pop starts
    // with the leaving page instead.
    EXPECT_EQ(log, (std::vector<std::string>{"help.didLoad", "help.willAppear", "setup.willDisappear",
                                             "setup.didDisappear", "help.didAppear"}));
    EXPECT_EQ(nav->topViewController(), help.get());
    EXPECT_EQ(help->view()->window(), window.get());
    EXPECT_EQ(setup->view()->window(), nullptr);
    EXPECT_EQ(nav->navigationBar()->topItem()->title(), "Help");
    EXPECT_EQ(nav->navigationBar()->backItem()->title(), "Setup");
    // Leaves the stack as the page's owner, so the weak pointer shows when the stack lets go.
    help.reset();

    // The back button pops, through a real touch on the bar.
    CGRect back = nav->navigationBar()->leftButtonRect();
    ASSERT_FALSE(CGRectIsEmpty(back));
    // The button rectangle is in the bar's coordinates and touches are injected in the window's,
    // so its centre is converted first.
    CGPoint p =
        nav->navigationBar()->convertPointToView(CGPointMake(CGRectGetMidX(back), CGRectGetMidY(back)), nullptr);
    log.clear();
    window->injectTouchBegan(1, p, 10.0);
    window->injectTouchEnded(1, p, 10.1);
    EXPECT_EQ(log, (std::vector<std::string>{"help.willDisappear", "setup.willAppear", "help.didDisappear",
                                             "setup.didAppear"}));
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(setup->view()->window(), window.get());
    EXPECT_FALSE(weakHelp.expired()) << "it may still be running its own action";
    // The popped page is kept past the button's action and let go in this pass.
    pass();
    EXPECT_TRUE(weakHelp.expired());
    // With one page left there is nothing to return to, so the pop gives null and changes nothing.
    EXPECT_EQ(nav->popViewControllerAnimated(false), nullptr) << "the root stays";
}

TEST_F(UINavigationControllerTest, BarButtonItemRunsItsActionAndModalDismissalReleasesTheStack)
{
    int done = 0;
    setup->navigationItem()->setRightBarButtonItem(
        std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemDone, std::weak_ptr<void>(setup), [&] {
            ++done;
            // Dismisses the stack from inside an action of its own bar, so the controllers must
            // outlast this call.
            home->dismissModalViewControllerAnimated(true);
        }));
    nav->setModalTransitionStyle(UIModalTransitionStyleFlipHorizontal);
    home->presentModalViewControllerAnimated(nav, true);
    EXPECT_EQ(setup->navigationItem()->rightBarButtonItem()->title(), "Done");
    std::weak_ptr<UINavigationController> weakNav = nav;
    std::weak_ptr<Page> weakSetup = setup;
    // From here on the presentation alone keeps the stack alive. Without these resets the
    // fixture's references would hide a failure to release it.
    nav.reset();
    setup.reset();

    auto bar = weakNav.lock()->navigationBar();
    CGRect r = bar->rightButtonRect();
    CGPoint p = bar->convertPointToView(CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r)), nullptr);
    window->injectTouchBegan(1, p, 10.0);
    window->injectTouchEnded(1, p, 10.1);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(home->view()->window(), window.get());
    pass();
    EXPECT_TRUE(weakNav.expired());
    EXPECT_TRUE(weakSetup.expired());
}

TEST_F(UINavigationControllerTest, HiddenStackScreensUnloadOnMemoryWarningAndReloadWhenShown)
{
    home->presentModalViewControllerAnimated(nav, false);
    auto help = std::make_shared<Page>("help", &log);
    nav->pushViewControllerAnimated(help, false);
    // Drops the first setup.didLoad, which would otherwise satisfy the search below without any
    // reload.
    log.clear();
    UIApplication::sharedApplication().simulateMemoryWarning();
    // Asks without loading; calling view() here would bring the view back. The covered home page
    // and the page under the top one lose their views, and the visible one keeps its own.
    EXPECT_FALSE(setup->isViewLoaded());
    EXPECT_FALSE(home->isViewLoaded());
    EXPECT_TRUE(help->isViewLoaded());
    nav->popViewControllerAnimated(false);
    EXPECT_EQ(log.front(), "help.willDisappear");
    // Checked before the next line asks for the view, since that call could load it by itself. The
    // entry shows that the pop did the reload.
    EXPECT_NE(std::find(log.begin(), log.end(), "setup.didLoad"), log.end());
    EXPECT_EQ(setup->view()->window(), window.get());
}
