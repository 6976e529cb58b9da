#pragma once

#include "platform/graphics/CGGeometry.h"
#include "platform/ui/LayoutOwnerTable.h"
#include "platform/ui/UIResponder.h"

#include <memory>
#include <string>
#include <vector>

class NSBundle;
class UIView;
class UINavigationController;
class UINavigationItem;

enum UIModalTransitionStyle {
    UIModalTransitionStyleCoverVertical = 0,
    UIModalTransitionStyleFlipHorizontal = 1,
    UIModalTransitionStyleCrossDissolve = 2,
};

// A screen: its view, loaded on first request from a screen layout, and the view life cycle.
// Always owned by std::shared_ptr (create with std::make_shared).
class UIViewController : public UIResponder {
public:
    // The layout resources/layouts/<nibName>.json of the bundle (the main bundle when null)
    // becomes the view on first request; an empty name gives a plain full-screen view.
    explicit UIViewController(std::string nibName = {}, NSBundle* bundle = nullptr);
    ~UIViewController() override;

    // Loads the view when needed (loadView, then viewDidLoad) and returns it.
    std::shared_ptr<UIView> view();
    bool isViewLoaded() const { return static_cast<bool>(view_); }
    void setView(std::shared_ptr<UIView> view);

    const std::string& nibName() const { return nibName_; }

    // Builds the view: the layout with this controller as its owner. A layout error is
    // thrown on (as LayoutError) to the run's boundary, which reports it.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewDidUnload() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}
    // Default: a loaded view that is not in a window is dropped, then viewDidUnload runs.
    virtual void didReceiveMemoryWarning();

    // The outlets and actions a layout may connect; the base offers the outlet "view".
    virtual LayoutOwnerTable layoutOwnerTable();

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    UINavigationItem* navigationItem();
    // The navigation stack this controller is on (directly or through its presenter chain).
    UINavigationController* navigationController() const;
    UIViewController* parentViewController() const { return parent_; }
    UIViewController* modalViewController() const { return modal_.get(); }

    // Shows `controller` over this one, full screen (the status bar stays); this one's
    // view leaves the window until it is dismissed. The presented controller is owned here.
    void presentModalViewControllerAnimated(std::shared_ptr<UIViewController> controller, bool animated);
    // Dismisses what this controller presents, or, called on the presented one, itself.
    void dismissModalViewControllerAnimated(bool animated);
    UIModalTransitionStyle modalTransitionStyle() const { return transitionStyle_; }
    void setModalTransitionStyle(UIModalTransitionStyle style) { transitionStyle_ = style; }

    UIResponder* nextResponder() const override;

    // For container controllers (navigation): the link up the hierarchy.
    void setParentViewController(UIViewController* parent) { parent_ = parent; }
    void setNavigationController(UINavigationController* nav) { navigationController_ = nav; }

    // Every live controller of the installed context, oldest first (memory warnings).
    static std::vector<UIViewController*> allControllers();

private:
    std::string nibName_;
    NSBundle* bundle_;
    std::shared_ptr<UIView> view_;
    std::string title_;
    std::unique_ptr<UINavigationItem> navigationItem_;
    UIViewController* parent_ = nullptr;
    UIViewController* presenter_ = nullptr; // the controller that presented this one
    UINavigationController* navigationController_ = nullptr;
    std::shared_ptr<UIViewController> modal_;
    UIViewController* coveredController_ = nullptr; // whose view the modal one covers
    CGRect coveredFrame_{};
    UIModalTransitionStyle transitionStyle_ = UIModalTransitionStyleCoverVertical;
    bool loading_ = false;
};
