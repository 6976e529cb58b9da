#pragma once

#include <memory>

class UIWindow;

// The animation of one change of screen: a picture of the window before the change, one
// after, and the window shows the move from one to the other (flip, cover, fade, slide)
// while the new screen is already live underneath.
class UIViewControllerTransition {
public:
    enum Style {
        None = -1,
        CoverVertical = 0, // UIModalTransitionStyle values first
        FlipHorizontal = 1,
        CrossDissolve = 2,
        Push = 10, // navigation stack
    };

    // Takes the "before" picture now (nothing when style is None or there is no window).
    UIViewControllerTransition(UIWindow* window, int style, bool forward);
    ~UIViewControllerTransition();
    UIViewControllerTransition(const UIViewControllerTransition&) = delete;
    UIViewControllerTransition& operator=(const UIViewControllerTransition&) = delete;

    // Takes the "after" picture and starts the animation.
    void finish();

    static double durationOf(int style);

private:
    struct Pictures;
    UIWindow* window_;
    int style_;
    bool forward_;
    std::shared_ptr<Pictures> pictures_;
};
