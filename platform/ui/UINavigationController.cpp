/*
 * Keeps a stack of screens under one bar. Push and pop change stack_, then showTop() puts the new
 * top's view into content_ and refreshBar() gives the bar the items of the whole stack. visible_
 * is set from viewWillAppear() until viewDidDisappear(), and only in that span do push and pop
 * send appearance calls to the two screens involved: the "will" calls before the views are
 * swapped, the "did" calls after. While the view is not loaded they change just the stack and the
 * controllers' links, and loadView() later shows whatever is on top.
 */
#include "platform/ui/UINavigationController.h"

#include "platform/foundation/PlatformContext.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UINavigationBar.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIViewControllerTransition.h"
#include "platform/ui/UIWindow.h"

#include <algorithm>

UINavigationController::UINavigationController(std::shared_ptr<UIViewController> rootViewController)
{
    // The bar exists from the start, so that its style can be set before the stack is shown;
    // it outlives unloads of the stack's view.
    bar_ = std::make_shared<UINavigationBar>(
        CGRectMake(0, 0, UIScreen::mainScreen().bounds().size.width, UINavigationBar::kHeight));
    // The returned controller is dropped here; popViewControllerAnimated() itself keeps it alive
    // long enough.
    bar_->onBack = [this] { popViewControllerAnimated(true); };
    if (rootViewController) {
        rootViewController->setParentViewController(this);
        rootViewController->setNavigationController(this);
        stack_.push_back(std::move(rootViewController));
    }
}

UINavigationController::~UINavigationController()
{
    // Controllers may be held elsewhere and outlive the stack, so their pointers back to it and
    // the items' change hooks are cleared.
    for (auto& c : stack_) {
        c->setParentViewController(nullptr);
        c->setNavigationController(nullptr);
        if (c->navigationItem())
            c->navigationItem()->onChange = nullptr;
    }
}

void UINavigationController::loadView()
{
    CGRect frame = UIScreen::mainScreen().applicationFrame();
    auto root = std::make_shared<UIView>(frame);
    root->setBackgroundColor(UIColor::colorWithRedGreenBlueAlpha(0.055f, 0.067f, 0.086f, 1));
    bar_->setFrame(CGRectMake(0, 0, frame.size.width, UINavigationBar::kHeight));
    content_ = std::make_shared<UIView>(
        CGRectMake(0, UINavigationBar::kHeight, frame.size.width, frame.size.height - UINavigationBar::kHeight));
    content_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    content_->setClipsToBounds(true);
    root->addSubview(content_);
    root->addSubview(bar_);
    setView(root);
    // Comes after setView() because layoutContent() asks for view(), which must already be set.
    // showTop() then fills the new, empty content view.
    layoutContent();
    showTop(nullptr, false, true);
}

UIViewController* UINavigationController::topViewController() const
{
    return stack_.empty() ? nullptr : stack_.back().get();
}

void UINavigationController::layoutContent()
{
    if (!bar_ || !content_)
        return;
    CGRect b = view()->bounds();
    const float top = UINavigationBar::kHeight;
    bar_->setFrame(CGRectMake(0, 0, b.size.width, UINavigationBar::kHeight));
    content_->setFrame(CGRectMake(0, top, b.size.width, b.size.height - top));
    // Only a loaded view is resized, so that layout alone does not load one; showTop() sets the
    // frame when it adds the view.
    if (UIViewController* c = topViewController(); c && c->isViewLoaded())
        c->view()->setFrame(content_->bounds());
}

void UINavigationController::refreshBar()
{
    if (!bar_)
        return;
    std::vector<UINavigationItem*> items;
    for (auto& c : stack_) {
        UINavigationItem* item = c->navigationItem();
        // The hook holds the bar weakly: an item that outlives it does nothing on a change and
        // does not keep the bar alive.
        item->onChange = [bar = std::weak_ptr<UINavigationBar>(bar_)] {
            if (auto b = bar.lock())
                b->setNeedsDisplay();
        };
        items.push_back(item);
    }
    bar_->setItems(std::move(items));
}

void UINavigationController::showTop(UIViewController* previous, bool animated, bool forward)
{
    if (!content_)
        return;
    // Only the top controller's view is in the hierarchy; the others may be unloaded.
    for (auto& sub : std::vector<std::shared_ptr<UIView>>(content_->subviews()))
        if (!previous || sub->viewController() != previous)
            sub->removeFromSuperview();
    UIViewController* top = topViewController();
    if (top) {
        auto v = top->view();
        v->setFrame(content_->bounds());
        content_->addSubview(v);
    }
    if (previous && previous->isViewLoaded())
        previous->view()->removeFromSuperview();
    refreshBar();
}

void UINavigationController::pushViewControllerAnimated(std::shared_ptr<UIViewController> controller, bool animated)
{
    // A controller already on the stack is not pushed again, so each appears there once.
    if (!controller || std::find(stack_.begin(), stack_.end(), controller) != stack_.end())
        return;
    // Ending the edit and the appearance calls run other code that may release this controller;
    // the reference holds it until the method returns.
    auto protector = weak_from_this().lock();
    UIViewController* previous = topViewController();
    controller->setParentViewController(this);
    controller->setNavigationController(this);
    stack_.push_back(controller);
    // Nothing to swap yet: loadView() will show the top of the stack when the view is first
    // needed.
    if (!isViewLoaded()) {
        return;
    }
    UIWindow* window = view()->window();
    // Text being typed is handed in before the next screen comes.
    if (window)
        window->endEditing(true);
    // Created before the views are swapped and finished after the last appearance call, so the
    // whole exchange lies between the two. Without a window there is no animation, whatever the
    // caller asked for.
    UIViewControllerTransition transition(
        window, animated && window ? UIViewControllerTransition::Push : UIViewControllerTransition::None, true);
    controller->view(); // loaded (viewDidLoad) before it is told it will appear
    if (visible_) {
        controller->viewWillAppear(animated);
        if (previous)
            previous->viewWillDisappear(animated);
    }
    showTop(previous, animated, true);
    if (visible_) {
        if (previous)
            previous->viewDidDisappear(animated);
        controller->viewDidAppear(animated);
    }
    transition.finish();
}

std::shared_ptr<UIViewController> UINavigationController::popViewControllerAnimated(bool animated)
{
    // The root is never popped, so after the pop below there is still a top controller to show.
    if (stack_.size() <= 1)
        return nullptr;
    auto protector = weak_from_this().lock();
    // Once off the stack, the controller may have no other owner; this reference carries it
    // through the calls below and is then returned.
    std::shared_ptr<UIViewController> popped = stack_.back();
    stack_.pop_back();
    if (isViewLoaded()) {
        UIWindow* window = view()->window();
        if (window)
            window->endEditing(true);
        // The same Push kind as in pushing, but with false as the last argument where a push
        // passes true.
        UIViewControllerTransition transition(
            window, animated && window ? UIViewControllerTransition::Push : UIViewControllerTransition::None, false);
        UIViewController* top = topViewController();
        if (visible_) {
            popped->viewWillDisappear(animated);
            top->viewWillAppear(animated);
        }
        showTop(popped.get(), animated, false);
        if (visible_) {
            popped->viewDidDisappear(animated);
            top->viewDidAppear(animated);
        }
        transition.finish();
    }
    // The links are cut only after viewDidDisappear(), so the popped screen can still reach its
    // navigation controller from its appearance calls.
    popped->setParentViewController(nullptr);
    popped->setNavigationController(nullptr);
    popped->navigationItem()->onChange = nullptr;
    // A screen usually pops itself from one of its own actions; it must outlive that call
    // even when the caller drops what is returned.
    if (auto* ctx = PlatformContext::currentOrNull())
        ctx->runLoop().post([keep = popped] {});
    return popped;
}

void UINavigationController::viewWillAppear(bool animated)
{
    visible_ = true;
    // The view may have been resized since it was loaded, so the bar and content are fitted again
    // before the top screen hears that it will appear.
    layoutContent();
    if (auto* top = topViewController()) {
        // Loads the view if need be, so that viewDidLoad comes before viewWillAppear, as in a
        // push.
        top->view();
        top->viewWillAppear(animated);
    }
}

void UINavigationController::viewDidAppear(bool animated)
{
    if (auto* top = topViewController())
        top->viewDidAppear(animated);
}

void UINavigationController::viewWillDisappear(bool animated)
{
    // visible_ stays true here; it is cleared in viewDidDisappear(), once the screen is gone.
    if (auto* top = topViewController())
        top->viewWillDisappear(animated);
}

void UINavigationController::viewDidDisappear(bool animated)
{
    visible_ = false;
    if (auto* top = topViewController())
        top->viewDidDisappear(animated);
}

void UINavigationController::didReceiveMemoryWarning()
{
    UIViewController::didReceiveMemoryWarning();
    // When the base class has unloaded the view, the content view is released too, or it would
    // stay in memory. layoutContent() and showTop() do nothing while it is null, and loadView()
    // makes a new one.
    if (!isViewLoaded())
        content_.reset();
}
