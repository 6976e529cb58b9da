#pragma once

#include "core/TiltFilterFactors.h"
#include "platform/foundation/PlatformContext.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/AsyncUdpSocket.h"
#include "platform/ui/UIAccelerometer.h"
#include "platform/ui/UIApplication.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class MainViewController;
class UIWindow;

// Posted on the default centre at the end of every accelerometer sample, with the
// application object as its object.
extern const char* const TrevanTiltUpdatedNotification;

using BOOL = std::int8_t;
constexpr BOOL YES = 1;
constexpr BOOL NO = 0;

// The application object: owns the control state and the settings, processes every
// accelerometer sample, sends the control datagrams and computes the calibration.
class TrevanAppDelegate : public UIApplicationDelegate, public UIAccelerometerDelegate, public AsyncUdpSocketDelegate {
public:
    TrevanAppDelegate();
    ~TrevanAppDelegate() override;

    // The application object of the installed platform, as screens reach it.
    static TrevanAppDelegate* shared();
    // What the platform is told of the application: its name, its configuration folder
    // (where the settings file lives) and the variable that points at its resources.
    static PlatformContext::Options platformOptions();

    void applicationDidFinishLaunching(UIApplication& application) override;
    void applicationWillTerminate(UIApplication& application) override;
    void accelerometerDidAccelerate(UIAccelerometer& accelerometer, const UIAcceleration& acceleration) override;

    void getAccelerationVector(float* destination) const;
    void setCalibrationWithCenterVectorForwardVector(const float* center, const float* forward);

    std::shared_ptr<UIWindow> window() const override { return window_; }
    void setWindow(std::shared_ptr<UIWindow> window) override { window_ = std::move(window); }
    std::shared_ptr<MainViewController> mainViewController() const { return mainViewController_; }
    void setMainViewController(std::shared_ptr<MainViewController> controller)
    {
        mainViewController_ = std::move(controller);
    }

    float touch_x() const { return touch_x_; }
    void setTouch_x(float v) { touch_x_ = v; }
    float touch_y() const { return touch_y_; }
    void setTouch_y(float v) { touch_y_ = v; }
    float tilt_x() const { return tilt_x_; }
    float tilt_y() const { return tilt_y_; }
    float tilt_hold_x() const { return tilt_hold_x_; }
    float tilt_hold_y() const { return tilt_hold_y_; }
    BOOL tilt_hold() const { return tilt_hold_; }
    void setTilt_hold(BOOL v) { tilt_hold_ = v; }
    BOOL auto_hold() const { return auto_hold_; }
    void setAuto_hold(BOOL v) { auto_hold_ = v; }
    BOOL auto_center_x() const { return auto_center_x_; }
    void setAuto_center_x(BOOL v) { auto_center_x_ = v; }
    BOOL auto_center_y() const { return auto_center_y_; }
    void setAuto_center_y(BOOL v) { auto_center_y_ = v; }

    // Absent and empty are different: absent means that no host was ever set.
    const std::optional<std::string>& hostAddress() const { return hostAddress_; }
    // Stores the address at once; given the very value it holds (hostAddress() itself), it
    // does nothing.
    void setHostAddress(const std::optional<std::string>& address);
    std::uint32_t hostPort() const { return hostPort_; }
    void setHostPort(std::uint32_t port);

    // Samples per second, and with them datagrams: 20 unless the setting "sampleRate" says
    // otherwise (1 to 250). The setter stores it and, once launched, applies it at once; the
    // filter keeps its time constant at every rate.
    std::uint32_t sampleRate() const { return sampleRate_; }
    void setSampleRate(std::uint32_t hz);
    static constexpr std::uint32_t kDefaultSampleRate = 20;
    static constexpr std::uint32_t kMaxSampleRate = 250;
    static bool isValidSampleRate(std::int64_t hz) { return hz >= 1 && hz <= kMaxSampleRate; }

    // Set before the launch (main does): the main screen is built only once the first
    // sample's datagram has left, or two intervals after launch should no sample come,
    // rather than at launch, so that the datagram does not wait for the views and their
    // images. A run that ends before then still builds it (for a snapshot).
    void setUserInterfaceAfterFirstSample(bool after) { userInterfaceAfterFirstSample_ = after; }
    bool isUserInterfacePending() const { return userInterfaceSoon_.active(); }
    // A sample has been handled since launch (the tilt values are a reading's).
    bool hasSample() const { return hasSample_; }

    const float* tiltTransformMatrix() const { return tiltTransformMatrix_; }
    AsyncUdpSocket* socket() const { return socket_.get(); }

    // The built-in calibration: a 45° turn about the device's x axis.
    static constexpr float kBuiltInMatrixValue = 0.707f;

private:
    void loadCalibrationMatrix();
    std::uint32_t storedSampleRate() const;
    void startSamples();
    void startUserInterface(UIApplication& application);
    void sendControlDatagram();

    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<MainViewController> mainViewController_;
    RunLoopRegistration setupSoon_; // the setup screen's appearance after a launch without a host
    bool userInterfaceAfterFirstSample_ = false;
    bool userInterfaceDue_ = false; // the first sample was handled, or it is late
    bool hasSample_ = false;
    RunLoopRegistration userInterfaceSoon_; // builds the main screen once due and sent
    RunLoopRegistration userInterfaceLate_; // makes it due should no sample come
    float acceleration_[3] = {0, 0, 0};
    TiltFilterFactors filter_ = TiltFilterFactors::forInterval(TiltFilterFactors::kReferenceInterval);
    std::uint32_t sampleRate_ = kDefaultSampleRate;
    bool launched_ = false;
    float tiltTransformMatrix_[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    float touch_x_ = 0, touch_y_ = 0;
    float tilt_x_ = 0, tilt_y_ = 0;
    float tilt_hold_x_ = 0, tilt_hold_y_ = 0;
    BOOL tilt_hold_ = NO, auto_hold_ = NO, auto_center_x_ = NO, auto_center_y_ = NO;
    std::optional<std::string> hostAddress_;
    std::uint32_t hostPort_ = 0;
    std::unique_ptr<AsyncUdpSocket> socket_;
};
