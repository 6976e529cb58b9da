/*
 * Gives each screen its view on first request, drops it again on a memory warning, and swaps views
 * in the window for modal screens. view() drives the loading: loadView runs under a flag that
 * stops re-entry, then viewDidLoad. Presenting records which controller's view was covered and its
 * frame, and dismissing reads both to put that view back. The presenter owns the presented
 * controller, while the links back up are plain pointers that must be cleared when either side
 * goes. Constructor and destructor keep a per-context list of controllers.
 */
#include "platform/ui/UIViewController.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/PlatformContext.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/LayoutError.h"
#include "platform/ui/LayoutLoader.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIViewControllerTransition.h"
#include "platform/ui/UIWindow.h"

#include <algorithm>

namespace {

// Every live controller of one platform context, oldest first.
struct ControllerRegistry {
    // Plain pointers that own nothing: the destructor must take each one out.
    std::vector<UIViewController*> controllers;
};

// With create false a missing registry stays missing and the result is null, so lookups and
// teardown never build one.
ControllerRegistry* registry(bool create)
{
    auto* ctx = PlatformContext::currentOrNull();
    if (!ctx)
        return nullptr;
    return create ? &ctx->sharedObject<ControllerRegistry>() : ctx->slot<ControllerRegistry>().get();
}

// The view that stands for `view` directly in its window (itself or an ancestor).
UIView* topLevelView(UIView* view)
{
    UIView* v = view;
    // Stops at the direct child of the window: for window > container view > screen view it gives
    // the container view. Outside a window, window() is null, so the climb ends at a root without
    // a superview and the result is null.
    while (v && v->superview() && v->superview() != v->window())
        v = v->superview();
    return v && v->superview() ? v : nullptr;
}

} // namespace

UIViewController::UIViewController(std::string nibName, NSBundle* bundle)
    : nibName_(std::move(nibName)), bundle_(bundle)
{
    if (auto* r = registry(true))
        r->controllers.push_back(this);
}

UIViewController::~UIViewController()
{
    if (auto* r = registry(false))
        std::erase(r->controllers, this);
    // The view may belong to another controller by now, whose link must stay.
    if (view_ && view_->viewController() == this)
        view_->setViewController(nullptr);
    // Others may still hold the presented controller, so its pointers to this one must not outlive
    // it.
    if (modal_) {
        modal_->presenter_ = nullptr;
        modal_->parent_ = nullptr;
    }
}

std::vector<UIViewController*> UIViewController::allControllers()
{
    auto* r = registry(false);
    return r ? r->controllers : std::vector<UIViewController*>{};
}

std::shared_ptr<UIView> UIViewController::view()
{
    // A request made from inside loadView gets whatever is set so far, possibly null, instead of
    // starting a second load.
    if (view_ || loading_)
        return view_;
    // Clears the flag even when loadView throws; otherwise later requests would keep returning
    // null.
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{loading_ = true};
    loadView();
    // Covers an override of loadView that set no view.
    if (!view_)
        setView(std::make_shared<UIView>(UIScreen::mainScreen().applicationFrame()));
    loading_ = false;
    viewDidLoad();
    return view_;
}

void UIViewController::setView(std::shared_ptr<UIView> view)
{
    // Setting the same view again must not break and remake its link.
    if (view == view_)
        return;
    if (view_ && view_->viewController() == this)
        view_->setViewController(nullptr);
    view_ = std::move(view);
    if (view_)
        view_->setViewController(this);
}

void UIViewController::loadView()
{
    if (nibName_.empty()) {
        setView(std::make_shared<UIView>(UIScreen::mainScreen().applicationFrame()));
        return;
    }
    // A layout error ends the launch: UIApplicationMain reports it.
    LayoutOwnerTable table = layoutOwnerTable();
    auto root = LayoutLoader::loadNamed(nibName_, table, weak_from_this(), bundle_);
    // The layout may already have set the view through the "view" outlet; its root is used only
    // when it did not.
    if (!view_)
        setView(root);
}

LayoutOwnerTable UIViewController::layoutOwnerTable()
{
    LayoutOwnerTable table;
    // The closure holds a plain pointer to this controller, so the table must not outlive it.
    table.outlets["view"] = [this](std::shared_ptr<UIView> v) {
        setView(std::move(v));
        return true;
    };
    return table;
}

void UIViewController::didReceiveMemoryWarning()
{
    if (!view_ || view_->window())
        return;
    // Keeps the view alive until viewDidUnload has returned, although setView(nullptr) gives up
    // the controller's share before that.
    auto keep = view_;
    view_->removeFromSuperview();
    setView(nullptr);
    viewDidUnload();
}

void UIViewController::setTitle(const std::string& title)
{
    title_ = title;
    // An item not made yet needs no update, since navigationItem() starts it with the current
    // title.
    if (navigationItem_)
        navigationItem_->setTitle(title);
}

UINavigationItem* UIViewController::navigationItem()
{
    if (!navigationItem_)
        navigationItem_ = std::make_unique<UINavigationItem>(title_);
    return navigationItem_.get();
}

UINavigationController* UIViewController::navigationController() const
{
    if (navigationController_)
        return navigationController_;
    // A presented controller has its presenter as parent too. A presenter that is itself a
    // navigation controller is passed over, because the presented screen is not on its stack; the
    // search goes on above it.
    for (UIViewController* p = parent_; p; p = p->parent_)
        if (auto* nav = dynamic_cast<UINavigationController*>(p); nav && p != presenter_)
            return nav;
    return nullptr;
}

// The view already passes events to its controller, so the chain continues with the view's
// superview; returning the view itself would make a loop.
UIResponder* UIViewController::nextResponder() const { return view_ ? view_->superview() : nullptr; }

void UIViewController::presentModalViewControllerAnimated(std::shared_ptr<UIViewController> controller, bool animated)
{
    // One modal screen at a time: a second request is ignored until the first is dismissed.
    if (!controller || modal_ || controller.get() == this)
        return;
    // Inside a container this is the container's view, not this controller's own. When this view
    // is not in a window, nothing is covered and the key window is used.
    UIView* covered = view_ ? topLevelView(view_.get()) : nullptr;
    UIWindow* window = covered ? covered->window() : UIWindow::keyWindow();
    if (!window)
        return;
    // The life-cycle calls below may release the last outside reference to this controller.
    auto protector = weak_from_this().lock();
    // Text being typed is handed in before another screen comes over it.
    window->endEditing(true);
    // Must come before any change to the views, because the constructor takes the "before"
    // picture. The style -1 means no animation.
    UIViewControllerTransition transition(window, animated ? controller->modalTransitionStyle() : -1, true);

    modal_ = controller;
    // The links are set before view() is called, so viewDidLoad can already see its parent.
    controller->presenter_ = this;
    controller->parent_ = this;
    coveredController_ = covered ? covered->viewController() : nullptr;
    coveredFrame_ = covered ? covered->frame() : UIScreen::mainScreen().applicationFrame();

    auto shown = controller->view();
    shown->setFrame(UIScreen::mainScreen().applicationFrame());
    controller->viewWillAppear(animated);
    viewWillDisappear(animated);
    window->addSubview(shown);
    if (covered)
        covered->removeFromSuperview();
    controller->viewDidAppear(animated);
    viewDidDisappear(animated);
    transition.finish();
}

void UIViewController::dismissModalViewControllerAnimated(bool animated)
{
    // Called on the presented screen, the request goes to its presenter, whose modal_ is set, so
    // it is passed on just once.
    if (!modal_) {
        if (presenter_)
            presenter_->dismissModalViewControllerAnimated(animated);
        return;
    }
    auto protector = weak_from_this().lock();
    std::shared_ptr<UIViewController> leaving = modal_;
    // Dismiss what the presented controller presents first, without animation.
    if (leaving->modal_)
        leaving->dismissModalViewControllerAnimated(false);
    // Looked up after the nested dismissal, which puts this view back in the window. If A presents
    // B and B presents C, B's view is outside the window until C has gone.
    UIView* leavingView = leaving->view_ ? topLevelView(leaving->view_.get()) : nullptr;
    UIWindow* window = leavingView ? leavingView->window() : UIWindow::keyWindow();
    if (window)
        window->endEditing(true);
    UIViewControllerTransition transition(window, animated ? leaving->modalTransitionStyle() : -1, false);

    // The covered view may have been unloaded meanwhile; asking for it loads it again, and
    // a screen is loaded before it hears that it will appear.
    leaving->viewWillDisappear(animated);
    std::shared_ptr<UIView> back = coveredController_ && window ? coveredController_->view() : nullptr;
    viewWillAppear(animated);
    if (back) {
        // The frame is the one recorded when the view was covered; a reloaded view would otherwise
        // keep its layout's frame.
        back->setFrame(coveredFrame_);
        if (leavingView)
            window->insertSubviewBelowSubview(back, leavingView);
        else
            window->addSubview(back);
    }
    if (leavingView)
        leavingView->removeFromSuperview();
    leaving->viewDidDisappear(animated);
    viewDidAppear(animated);

    // The links are cut after the four life-cycle calls, so modalViewController() still gives the
    // leaving screen during them.
    modal_.reset();
    coveredController_ = nullptr;
    leaving->presenter_ = nullptr;
    leaving->parent_ = nullptr;
    transition.finish();
    // The dismissal often starts inside one of the leaving screen's own actions: it must
    // outlive that call, so it is released on the run loop.
    if (auto* ctx = PlatformContext::currentOrNull())
        ctx->runLoop().post([keep = std::move(leaving)] {});
}
