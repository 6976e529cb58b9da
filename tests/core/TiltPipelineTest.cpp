#include "tests/support/AppFixture.h"

#include "platform/foundation/NSNotificationCenter.h"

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

    // NaN cannot be stored in JSON, so the filter carries it in from the device instead.
    launch();
    sample(nan, nan, nan);
    EXPECT_EQ(app->tilt_x(), 0.0f);
    EXPECT_EQ(app->tilt_y(), 0.0f);
    sample(0, 0, -1);
    EXPECT_EQ(app->tilt_x(), 0.0f);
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
