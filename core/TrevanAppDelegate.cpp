#include "core/TrevanAppDelegate.h"

#include "controls/ControlClasses.h"
#include "core/ControlDatagram.h"
#include "core/MatrixMath.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIWindow.h"
#include "screens/MainViewController.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include <nlohmann/json.hpp>

const char* const TrevanTiltUpdatedNotification = "TrevanTiltUpdatedNotification";

namespace {
constexpr double kPi = 3.141592653589793;

bool allFinite(const float* cells, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(cells[i]))
            return false;
    return true;
}
} // namespace

TrevanAppDelegate::TrevanAppDelegate() = default;

TrevanAppDelegate::~TrevanAppDelegate()
{
    auto& accelerometer = UIAccelerometer::sharedAccelerometer();
    if (accelerometer.delegate() == this)
        accelerometer.setDelegate(nullptr);
    mainViewController_.reset();
    window_.reset();
    hostAddress_.reset();
    socket_.reset();
}

PlatformContext::Options TrevanAppDelegate::platformOptions()
{
    PlatformContext::Options options;
    options.appName = "Trevan";
    options.configFolder = "trevan";
    options.resourcesVariable = "TREVAN_RESOURCES";
    return options;
}

TrevanAppDelegate* TrevanAppDelegate::shared()
{
    return dynamic_cast<TrevanAppDelegate*>(UIApplication::sharedApplication().delegate());
}

void TrevanAppDelegate::applicationDidFinishLaunching(UIApplication& application)
{
    auto& defaults = NSUserDefaults::standardUserDefaults();

    defaults.registerDefaults({{"touch_x", 0.5f}, {"touch_y", 0.5f}});

    touch_x_ = defaults.floatForKey("touch_x");
    touch_y_ = defaults.floatForKey("touch_y");
    tilt_x_ = 0.5f;
    tilt_y_ = 0.5f;
    tilt_hold_ = defaults.boolForKey("tilt_hold") ? YES : NO;
    auto_hold_ = defaults.boolForKey("auto_hold") ? YES : NO;
    tilt_hold_x_ = defaults.floatForKey("tilt_hold_x");
    tilt_hold_y_ = defaults.floatForKey("tilt_hold_y");
    auto_center_x_ = defaults.boolForKey("auto_center_x") ? YES : NO;
    auto_center_y_ = defaults.boolForKey("auto_center_y") ? YES : NO;

    loadCalibrationMatrix();

    socket_ = std::make_unique<AsyncUdpSocket>(this);
    socket_->setActivityHandler(
        [](bool busy) { UIApplication::sharedApplication().setNetworkActivityIndicatorVisible(busy); });

    setHostAddress(defaults.stringForKey("hostAddress"));
    setHostPort(static_cast<std::uint32_t>(defaults.integerForKey("hostPort")));
    if (hostPort_ == 0)
        setHostPort(kDefaultHostPort);

    sampleRate_ = storedSampleRate();
    launched_ = true;
    startSamples();

    if (!userInterfaceAfterFirstSample_ || !window_ || !UIAccelerometer::sharedAccelerometer().source()) {
        startUserInterface(application);
        return;
    }
    // The views wait for the end of the pass in which the first datagram has left: the pass
    // that queues it holds its output, and the next one sends it before its end.
    RunLoop& loop = RunLoop::main();
    userInterfaceSoon_ = loop.addEndOfPassHandler([this, &loop] {
        if (!userInterfaceDue_ || loop.isOutputHeld())
            return;
        userInterfaceSoon_.reset();
        userInterfaceLate_.reset();
        startUserInterface(UIApplication::sharedApplication());
        // The window's drawing joins the loop in this pass: the next one, at once, draws.
        loop.wakeUp();
    });
    userInterfaceLate_ =
        loop.performAfterDelay(2.0 / static_cast<double>(sampleRate_), [this] { userInterfaceDue_ = true; });
}

std::uint32_t TrevanAppDelegate::storedSampleRate() const
{
    const auto stored = NSUserDefaults::standardUserDefaults().objectForKey("sampleRate");
    if (stored.is_null())
        return kDefaultSampleRate;
    if (stored.is_number_integer() && isValidSampleRate(stored.get<std::int64_t>()))
        return static_cast<std::uint32_t>(stored.get<std::int64_t>());
    NSLog("Settings: sampleRate %s is not a whole number of 1 to %u samples per second; %u is used",
          stored.dump().c_str(), kMaxSampleRate, kDefaultSampleRate);
    return kDefaultSampleRate;
}

void TrevanAppDelegate::startSamples()
{
    // At 20 Hz the interval is exactly 0.05 s and the filter's factors exactly 0.25 and 0.75.
    const double interval = 1.0 / static_cast<double>(sampleRate_);
    filter_ = TiltFilterFactors::forInterval(interval);
    auto& accelerometer = UIAccelerometer::sharedAccelerometer();
    accelerometer.setUpdateInterval(interval);
    accelerometer.setDelegate(this);
}

void TrevanAppDelegate::setSampleRate(std::uint32_t hz)
{
    if (!isValidSampleRate(hz))
        return;
    sampleRate_ = hz;
    NSUserDefaults::standardUserDefaults().setIntegerForKey(static_cast<std::int32_t>(hz), "sampleRate");
    if (launched_)
        startSamples();
}

void TrevanAppDelegate::loadCalibrationMatrix()
{
    const auto stored = NSUserDefaults::standardUserDefaults().objectForKey("tiltTransformMatrix");
    bool loaded = false;
    if (stored.is_array() && stored.size() == 9) {
        float cells[9];
        loaded = true;
        for (int i = 0; i < 9; ++i) {
            // A list whose entries are not numbers is no calibration: the built-in one serves.
            if (!stored[i].is_number()) {
                loaded = false;
                break;
            }
            cells[i] = stored[i].get<float>();
        }
        if (loaded)
            std::copy(cells, cells + 9, tiltTransformMatrix_);
    }
    if (!loaded) {
        tiltTransformMatrix_[0] = 1.0f;
        tiltTransformMatrix_[4] = kBuiltInMatrixValue;
        tiltTransformMatrix_[5] = kBuiltInMatrixValue;
        tiltTransformMatrix_[7] = -kBuiltInMatrixValue;
        tiltTransformMatrix_[8] = kBuiltInMatrixValue;
    }
}

void TrevanAppDelegate::applicationWillTerminate(UIApplication& application)
{
    // A run that ends before its main screen was built (--samples 1) still shows it.
    if (userInterfaceSoon_.active()) {
        userInterfaceSoon_.reset();
        userInterfaceLate_.reset();
        startUserInterface(application);
    }
    // The datagram of the last sample leaves before anything is written: writing the
    // settings waits for the disk.
    if (socket_)
        socket_->flushQueue(1.0);
    auto& defaults = NSUserDefaults::standardUserDefaults();
    defaults.setFloatForKey(touch_x_, "touch_x");
    defaults.setFloatForKey(touch_y_, "touch_y");
    defaults.setBoolForKey(tilt_hold_ != NO, "tilt_hold");
    defaults.setBoolForKey(auto_hold_ != NO, "auto_hold");
    defaults.setFloatForKey(tilt_hold_x_, "tilt_hold_x");
    defaults.setFloatForKey(tilt_hold_y_, "tilt_hold_y");
    defaults.setBoolForKey(auto_center_x_ != NO, "auto_center_x");
    defaults.setBoolForKey(auto_center_y_ != NO, "auto_center_y");
}

void TrevanAppDelegate::setHostAddress(const std::optional<std::string>& address)
{
    if (&address == &hostAddress_)
        return;
    hostAddress_ = address;
    auto& defaults = NSUserDefaults::standardUserDefaults();
    if (hostAddress_)
        defaults.setObjectForKey(*hostAddress_, "hostAddress");
    else
        defaults.removeObjectForKey("hostAddress");
}

void TrevanAppDelegate::setHostPort(std::uint32_t port)
{
    hostPort_ = port;
    NSUserDefaults::standardUserDefaults().setIntegerForKey(static_cast<std::int32_t>(port), "hostPort");
}

void TrevanAppDelegate::accelerometerDidAccelerate(UIAccelerometer&, const UIAcceleration& sample)
{
    const double components[3] = {sample.x, sample.y, sample.z};
    float filtered[3];
    for (int i = 0; i < 3; ++i)
        filtered[i] = static_cast<float>(components[i]) * filter_.gain() + filter_.keep() * acceleration_[i];
    // The accelerometer drops readings beyond the sensor's range; should one get through, it
    // must not stay in the filter for good (an infinity never decays, a NaN never leaves).
    for (float f : filtered)
        if (!std::isfinite(f))
            return;
    std::copy(std::begin(filtered), std::end(filtered), acceleration_);

    float v[3];
    matMult(v, tiltTransformMatrix_, acceleration_, 3, 3, 1);

    tilt_x_ = (1.0f + v[0]) * 0.5f;
    tilt_y_ = (1.0f - v[1]) * 0.5f;
    for (float* t : {&tilt_x_, &tilt_y_}) {
        if (*t > 1.0f)
            *t = 1.0f;
        else if (*t > 0.0f) {
        } else
            *t = 0.0f; // NaN and -0 included
    }

    if (tilt_hold_ == NO) {
        tilt_hold_x_ = tilt_x_;
        tilt_hold_y_ = tilt_y_;
    }

    if (hostAddress_)
        sendControlDatagram();
    hasSample_ = true;
    userInterfaceDue_ = true;

    NSNotificationCenter::defaultCenter().postNotificationNameObject(TrevanTiltUpdatedNotification, this);
}

void TrevanAppDelegate::sendControlDatagram()
{
    const auto bytes = makeControlDatagram(tilt_hold_x_, tilt_hold_y_, touch_x_, touch_y_);
    // A port of 0 (the field emptied) is stored as it is, but no datagram can go to port 0:
    // it goes to the default port, as the field's placeholder says and as the next start-up
    // would make it.
    const std::uint16_t port = hostPort_ == 0 ? kDefaultHostPort : static_cast<std::uint16_t>(hostPort_ & 0xFFFFu);
    socket_->sendDataToHostPortWithTimeoutTag(std::span<const std::uint8_t>(bytes), *hostAddress_, port, -1, 0);
}

void TrevanAppDelegate::getAccelerationVector(float* destination) const
{
    destination[0] = acceleration_[0];
    destination[1] = acceleration_[1];
    destination[2] = acceleration_[2];
}

void TrevanAppDelegate::setCalibrationWithCenterVectorForwardVector(const float* c, const float* f)
{
    const float length = std::sqrt((c[0] * c[0] + c[1] * c[1]) + c[2] * c[2]);
    // Rounding can put |cz| / |c| a hair beyond ±1, where the arc cosine has no value.
    const float cosine = std::clamp(c[2] / length, -1.0f, 1.0f);
    float a1 = std::acos(cosine);
    if (c[1] < 0.0f)
        a1 = -a1;

    const float axis1[3] = {c[1], -c[0], 0.0f};
    float r1[9];
    rotMat(r1, axis1, a1);

    float v[3];
    matMult(v, r1, f, 3, 3, 1);

    float a2 = -std::atan(v[0] / v[1]);
    if (v[1] > 0.0f)
        a2 = static_cast<float>(static_cast<double>(a2) + kPi);

    const float zAxis[3] = {0.0f, 0.0f, 1.0f};
    float r2[9];
    rotMat(r2, zAxis, a2);

    const float squares = v[0] * v[0] + v[1] * v[1];
    const float k = static_cast<float>(1.0 / std::sqrt(static_cast<double>(squares)));
    const float scale[9] = {k, 0, 0, 0, -k, 0, 0, 0, k};

    float rotation[9];
    matMult(rotation, r2, r1, 3, 3, 3);
    float matrix[9];
    matMult(matrix, scale, rotation, 3, 3, 3);

    // Degenerate input has no rotation to solve for: a centre with no x or y has no axis for
    // the first turn, and a forward vector along the centre (within rounding) has no
    // direction for the second. The calibration in force then stays, in memory and stored.
    const char* degenerate = nullptr;
    const float forwardLength = std::sqrt((f[0] * f[0] + f[1] * f[1]) + f[2] * f[2]);
    if (!(c[0] != 0.0f || c[1] != 0.0f))
        degenerate = "the center vector has no x or y component";
    else if (!(std::sqrt(squares) > 1e-4f * forwardLength))
        degenerate = "the forward vector is parallel to the center vector";
    else if (!allFinite(matrix, 9))
        degenerate = "the vectors give no finite matrix";
    if (degenerate) {
        NSLog("Calibration has not been set: %s; the previous calibration stays in force.", degenerate);
        NSLog("Center vector: <%f, %f, %f>", double(c[0]), double(c[1]), double(c[2]));
        NSLog("Forward vector: <%f, %f, %f>", double(f[0]), double(f[1]), double(f[2]));
        return;
    }

    std::copy(matrix, matrix + 9, tiltTransformMatrix_);

    nlohmann::json stored = nlohmann::json::array();
    for (float cell : tiltTransformMatrix_)
        stored.push_back(static_cast<double>(cell));
    NSUserDefaults::standardUserDefaults().setObjectForKey(stored, "tiltTransformMatrix");

    NSLog("Calibration has been set:");
    NSLog("Center vector: <%f, %f, %f>", double(c[0]), double(c[1]), double(c[2]));
    NSLog("Forward vector: <%f, %f, %f>", double(f[0]), double(f[1]), double(f[2]));
    NSLog("Forward vector rotated: <%f, %f, %f>", double(v[0]), double(v[1]), double(v[2]));
    NSLog("Rotation 1 angle: %f degrees", static_cast<double>(a1 * 180.0f) / kPi);
    NSLog("Rotation 2 angle: %f degrees", static_cast<double>(a2 * 180.0f) / kPi);
}

void TrevanAppDelegate::startUserInterface(UIApplication& application)
{
    if (!window_)
        return;
    registerControlClasses();

    setMainViewController(std::make_shared<MainViewController>("MainView", &NSBundle::mainBundle()));
    auto view = mainViewController_->view();
    view->setFrame(UIScreen::mainScreen().applicationFrame());
    window_->addSubview(view);
    window_->makeKeyAndVisible();

    // No host yet (a first launch, or an address cleared): the setup screen comes by itself,
    // half a second after the main screen, over it.
    if (!hostAddress_ || hostAddress_->empty())
        setupSoon_ =
            RunLoop::main().performAfterDelay(0.5, [screen = std::weak_ptr<MainViewController>(mainViewController_)] {
                if (auto main = screen.lock())
                    main->showInfo();
            });

    application.setIdleTimerDisabled(true);
}
