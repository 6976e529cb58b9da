#pragma once

#include "platform/ui/UIViewController.h"

#include <memory>
#include <vector>

class UINavigationBar;

// A stack of screens under a navigation bar. It owns the controllers on its stack; only the
// top one's view is in the window.
class UINavigationController : public UIViewController {
public:
    explicit UINavigationController(std::shared_ptr<UIViewController> rootViewController);
    ~UINavigationController() override;

    void pushViewControllerAnimated(std::shared_ptr<UIViewController> controller, bool animated);
    // Returns the popped controller (null when only the root is left).
    std::shared_ptr<UIViewController> popViewControllerAnimated(bool animated);

    const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const { return stack_; }
    UIViewController* topViewController() const;
    UINavigationBar* navigationBar() const { return bar_.get(); }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;

private:
    void showTop(UIViewController* previous, bool animated, bool forward);
    void layoutContent();
    void refreshBar();

    std::vector<std::shared_ptr<UIViewController>> stack_;
    std::shared_ptr<UINavigationBar> bar_;
    std::shared_ptr<UIView> content_; // holds the top controller's view
    bool visible_ = false;
};
