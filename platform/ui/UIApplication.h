#pragma once

#include <functional>
#include <memory>
#include <string>

class UIApplication;
class UIWindow;

class UIApplicationDelegate {
public:
    virtual ~UIApplicationDelegate() = default;
    virtual void applicationDidFinishLaunching(UIApplication& application) {}
    virtual void applicationWillTerminate(UIApplication& application) {}
    virtual void applicationDidReceiveMemoryWarning(UIApplication& application) {}
    virtual std::shared_ptr<UIWindow> window() const { return nullptr; }
    virtual void setWindow(std::shared_ptr<UIWindow> window) {}
};

struct UIApplicationMainOptions {
    // What the main interface file does: create the application delegate...
    std::function<std::shared_ptr<UIApplicationDelegate>()> makeDelegate;
    // ...and the window it is given; empty when the program runs without one.
    std::function<std::shared_ptr<UIWindow>()> makeWindow;
    // Runs after applicationDidFinishLaunching: returns, before the first pass of the loop.
    std::function<void(UIApplication&)> didLaunch;
    // Runs after applicationWillTerminate:, while the delegate and its window still live.
    std::function<void(UIApplication&)> willTerminate;
};

// The shared application: its delegate, the idle timer and the network-activity indicator.
class UIApplication {
public:
    static UIApplication& sharedApplication();

    UIApplicationDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(std::shared_ptr<UIApplicationDelegate> delegate) { delegate_ = std::move(delegate); }

    void setIdleTimerDisabled(bool disabled);
    bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
    void setNetworkActivityIndicatorVisible(bool visible);
    bool isNetworkActivityIndicatorVisible() const { return networkActivityIndicatorVisible_; }

    // The window made key last (UIWindow::makeKeyAndVisible); the window clears it as it goes.
    UIWindow* keyWindow() const { return keyWindow_; }
    void setKeyWindow(UIWindow* window) { keyWindow_ = window; }

    // What the system does when memory runs low: tells the delegate, then every live view
    // controller (didReceiveMemoryWarning), so that views not on screen are unloaded.
    void simulateMemoryWarning();

    // Ends the run loop after the current pass; UIApplicationMain then terminates normally.
    void terminateWithStatus(int status = 0);
    // The window system's connection is gone (the X server ended, the compositor crashed):
    // says so in the log and ends the run with status 1 through the normal termination, so
    // that the settings are written. The backend calls it once it sees the hang-up, and
    // must not touch the connection afterwards; later calls do nothing.
    void displayConnectionLost(const std::string& reason);
    bool isDisplayConnectionLost() const { return displayLost_; }

    // The steps of UIApplicationMain, for a caller that drives the run loop itself (the
    // tests): UIApplicationMain is launch, run and terminate, with the stop signals watched
    // and errors reported around them.
    //
    // Creates the delegate and gives it its window, then calls applicationDidFinishLaunching:
    // and the options' didLaunch. Throws what they throw (the delegate stays set: terminate
    // releases it).
    void launch(UIApplicationMainOptions options);
    // Runs the loop until terminateWithStatus (or a stop signal); returns the status.
    int run();
    // Ends editing in the delegate's window, calls applicationWillTerminate: and the options'
    // willTerminate, writes the settings and releases the delegate. The settings are written
    // and the delegate released even when the application throws, which is passed on.
    void terminate();

    // The window system hears of these through the backend that shows the window.
    std::function<void(bool)> onIdleTimerChanged;
    std::function<void(bool)> onNetworkActivityChanged;

private:
    friend int UIApplicationMain(UIApplicationMainOptions options);
    // Writes the settings and releases the delegate (and with it, its window).
    void release();

    std::shared_ptr<UIApplicationDelegate> delegate_;
    UIApplicationMainOptions options_;
    UIWindow* keyWindow_ = nullptr;
    bool idleTimerDisabled_ = false;
    bool networkActivityIndicatorVisible_ = false;
    bool displayLost_ = false;
};

// Launches the application in the installed platform context: creates the delegate and the
// window, calls applicationDidFinishLaunching:, runs the loop until terminate or SIGINT /
// SIGTERM / SIGHUP, calls applicationWillTerminate:, writes the settings, releases the delegate and
// returns the exit status.
int UIApplicationMain(UIApplicationMainOptions options);
