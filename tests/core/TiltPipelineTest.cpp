#include "tests/support/AppFixture.h"

#include "platform/foundation/NSNotificationCenter.h"

#include <chrono>
#include <cmath>
#include <limits>

using TiltPipeline = AppFixture;

TEST_F(TiltPipeline, TiltRatiosFromFilteredVectorWithBuiltInMatrix)
{
    const struct {
        float x, y, z;
        float tiltX, tiltY;
        float tolerance;
    } cases[] = {
        {0, -0.7071f, -0.7071f, 0.5f, 0.5f, 1e-6f},
        {0, 0, -1, 0.5f, (1 - 0.707f) * 0.5f, 1e-6f},
        {0, -1, 0, 0.5f, 0.8535f, 1e-6f},
        {1, 0, 0, 1.0f, 0.5f, 0},
        {0.3f, -0.7f, -0.6f, 0.65f, 0.5354f, 1e-4f},
        {1.2f * 2 - 1, 0, 0, 1.0f, 0.5f, 0}, // transformed x 1.4: clamped
        {-1, 0, 0, 0.0f, 0.5f, 0},
        {-3, 0, 0, 0.0f, 0.5f, 0},
    };
    for (const auto& c : cases) {
        launch();
        filteredTo(c.x, c.y, c.z);
        EXPECT_NEAR(app->tilt_x(), c.tiltX, c.tolerance) << c.x << "," << c.y << "," << c.z;
        EXPECT_NEAR(app->tilt_y(), c.tiltY, c.tolerance + 1e-4f) << c.x << "," << c.y << "," << c.z;
        EXPECT_GE(app->tilt_x(), 0.0f);
        EXPECT_LE(app->tilt_x(), 1.0f);
        terminate();
    }
}

TEST_F(TiltPipeline, FilterIsBitExactFloatArithmetic)
{
    launch();
    const double a[3] = {0.1, -0.7071, -0.7071};
    float expected[3] = {0, 0, 0};
    for (int n = 0; n < 5; ++n) {
        sample(a[0], a[1], a[2]);
        for (int i = 0; i < 3; ++i) {
            volatile float product = static_cast<float>(a[i]) * 0.25f;
            volatile float decay = 0.75f * expected[i];
            expected[i] = product + decay;
        }
        float got[3];
        app->getAccelerationVector(got);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(got[i], expected[i]) << "sample " << n << " axis " << i;
    }
    float first[3];
    terminate();
    launch();
    sample(a[0], a[1], a[2]);
    app->getAccelerationVector(first);
    EXPECT_EQ(first[1], static_cast<float>(a[1]) * 0.25f);
}

TEST_F(TiltPipeline, NanMatrixGivesZeroTiltAndNegativeZeroBecomesPositive)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    storeSettings({{"tiltTransformMatrix", nlohmann::json::array({1, 0, 0, 0, 1, 0, 0, 0, 1})}});
    launch();
    // With the identity, a transformed x of exactly -1 gives (1 + -1) * 0.5 = +0.
    filteredTo(-1, 1, 0);
    EXPECT_EQ(app->tilt_x(), 0.0f);
    EXPECT_FALSE(std::signbit(app->tilt_x()));
    EXPECT_FALSE(std::signbit(app->tilt_y()));
    terminate();

    // NaN cannot be stored in JSON, nor can the filter hold it: a matrix whose products
    // overflow to opposite infinities makes it in the transform (inf + -inf), on every sample.
    const double big = 3e38;
    storeSettings({{"tiltTransformMatrix", nlohmann::json::array({big, big, 0, big, big, 0, -big, -big, 0})}});
    launch();
    for (int n = 0; n < 3; ++n) {
        sample(16, 16, 16);
        EXPECT_EQ(app->tilt_x(), 0.0f);
        EXPECT_EQ(app->tilt_y(), 0.0f);
    }
    float filtered[3];
    app->getAccelerationVector(filtered);
    EXPECT_TRUE(std::isfinite(filtered[0]) && std::isfinite(filtered[1]) && std::isfinite(filtered[2]));
    sample(nan, nan, nan);
    app->getAccelerationVector(filtered);
    EXPECT_FALSE(std::isnan(filtered[0])) << "a NaN sample never enters the filter";
    terminate();
}

TEST_F(TiltPipeline, HoldFreezesHeldTiltWhileLiveTiltFollows)
{
    launch();
    filteredTo(0, -0.7071f, -0.7071f);
    const float heldX = app->tilt_hold_x(), heldY = app->tilt_hold_y();
    app->setTilt_hold(YES);
    for (int i = 0; i < 10; ++i)
        sample(1, 0, 0);
    EXPECT_EQ(app->tilt_hold_x(), heldX);
    EXPECT_EQ(app->tilt_hold_y(), heldY);
    EXPECT_GT(app->tilt_x(), 0.9f);
    // Any non-zero byte counts as set.
    app->setTilt_hold(static_cast<BOOL>(-7));
    sample(1, 0, 0);
    EXPECT_EQ(app->tilt_hold_x(), heldX);
    app->setTilt_hold(NO);
    sample(1, 0, 0);
    EXPECT_EQ(app->tilt_hold_x(), app->tilt_x());
    EXPECT_EQ(app->tilt_hold_y(), app->tilt_y());
}

TEST_F(TiltPipeline, NotificationIsPostedEverySampleAndSeesThisSamplesValues)
{
    launch();
    ASSERT_EQ(app->hostAddress(), std::nullopt);
    int posts = 0;
    float seenX = -1;
    auto observer = NSNotificationCenter::defaultCenter().addObserverSelectorNameObject(
        [&](const NSNotification& n) {
            EXPECT_EQ(n.object, app.get());
            ++posts;
            seenX = app->tilt_hold_x();
        },
        TrevanTiltUpdatedNotification, app.get());
    filteredTo(1, 0, 0);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(seenX, 1.0f);
    sample(0, 0, 0);
    EXPECT_EQ(posts, 2);
    EXPECT_EQ(seenX, app->tilt_hold_x());
    observer.reset();
    EXPECT_EQ(std::string(TrevanTiltUpdatedNotification), "TrevanTiltUpdatedNotification");
}

namespace {
// A device held still at one orientation from the first sample on: a step for the filter.
class StillDevice : public AccelerometerSource {
public:
    UIAcceleration read() override
    {
        UIAcceleration a;
        a.x = 0.3;
        a.y = -0.6;
        a.z = -0.7;
        return a;
    }
    std::string describe() const override { return "a device held still"; }
};
} // namespace

TEST_F(TiltPipeline, FilterFollowsTheSameCurveInTimeAt20And250Hz)
{
    // The filtered vector every 0.2 s for a second after a step, at each rate, on the
    // accelerometer's own clock.
    constexpr int kPoints = 5;
    const double step[3] = {0.3, -0.6, -0.7};
    float curve[2][kPoints][3];
    const std::uint32_t rates[2] = {20, 250};
    for (int r = 0; r < 2; ++r) {
        storeSettings({{"sampleRate", rates[r]}});
        launch();
        auto& accelerometer = UIAccelerometer::sharedAccelerometer();
        EXPECT_EQ(accelerometer.updateInterval(), 1.0 / rates[r]);
        accelerometer.setSource(std::make_unique<StillDevice>());
        for (int k = 0; k < kPoints; ++k) {
            ctx->runLoop().advanceClock(std::chrono::milliseconds(200));
            app->getAccelerationVector(curve[r][k]);
        }
        EXPECT_EQ(accelerometer.samplesDelivered(), std::uint64_t(rates[r]));
        terminate();
    }
    for (int k = 0; k < kPoints; ++k) {
        // After t seconds the 20 Hz filter has covered 1 - 0.75^(t / 0.05) of the step.
        const double covered = 1.0 - std::pow(0.75, 0.2 * (k + 1) / 0.05);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(curve[0][k][i], step[i] * covered, 1e-6) << "20 Hz, " << k << ", axis " << i;
            EXPECT_NEAR(curve[1][k][i], curve[0][k][i], 2e-5) << "250 Hz, " << k << ", axis " << i;
        }
    }
}

TEST_F(TiltPipeline, At250HzOneSampleMovesTheFilterByTheShareOfOneInterval)
{
    storeSettings({{"sampleRate", 250}});
    launch();
    sample(1, 1, 1);
    float got[3];
    app->getAccelerationVector(got);
    // 0.004 s is 0.08 of the 20 Hz interval: 1 - 0.75^0.08 of the way, not a quarter.
    EXPECT_NEAR(got[0], 1.0 - std::pow(0.75, 0.08), 1e-7);
    EXPECT_LT(got[0], 0.03f);
}

// A sample whose narrowing to float overflows (or that is not a number) must not enter the
// filter: an infinity there never decays, and the tilt would stay pinned for good.
TEST_F(TiltPipeline, ANonFiniteSampleLeavesTheFilterAsItWas)
{
    launch();
    sample(0, -0.7071, -0.7071);
    float before[3];
    app->getAccelerationVector(before);
    for (double bad : {1e300, -1e300, std::numeric_limits<double>::infinity(), std::nan("")}) {
        sample(bad, -0.7071, -0.7071);
        sample(0, bad, -0.7071);
        float now[3];
        app->getAccelerationVector(now);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(now[i], before[i]) << bad << " axis " << i;
    }
    sample(0, -0.7071, -0.7071);
    float after[3];
    app->getAccelerationVector(after);
    EXPECT_TRUE(std::isfinite(after[0]) && std::isfinite(after[1]) && std::isfinite(after[2]));
    EXPECT_GT(app->tilt_x(), 0.4f) << "the tilt follows the device again";
    terminate();
}
