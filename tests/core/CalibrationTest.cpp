/*
 * Calibrates the app with a centre and a forward vector and checks the resulting tilt matrix, the
 * log lines and the stored setting. The matrix has nine cells, column by column; its x and y
 * results become tilt ratios, where the centre has to give 0.5 and 0.5 and the forward vector 0.5
 * and 0. Launching and terminating within a test shows what survives a restart.
 */
#include "tests/support/AppFixture.h"

#include <cmath>

using Calibration = AppFixture;

namespace {
void expectCells(const float* m, const std::array<float, 9>& expected, float tolerance)
{
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(m[i], expected[i], tolerance) << "cell " << i;
}
} // namespace

TEST_F(Calibration, PortraitTiltedBackToFaceUp)
{
    launch();
    const float center[3] = {0, -0.7071f, -0.7071f};
    const float forward[3] = {0, 0, -1};
    app->setCalibrationWithCenterVectorForwardVector(center, forward);
    // Checked by hand: the centre gives y = 1 * -0.7071 + -1 * -0.7071 = 0, a ratio of 0.5, and
    // the forward vector gives y = -1 * -1 = 1, a ratio of (1 - 1) / 2 = 0.
    expectCells(app->tiltTransformMatrix(), {1.4142f, 0, 0, 0, 1, -1, 0, -1, -1}, 1e-3f);

    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[0], "Calibration has been set:");
    EXPECT_EQ(log[1], "Center vector: <0.000000, -0.707100, -0.707100>");
    EXPECT_EQ(log[2], "Forward vector: <0.000000, 0.000000, -1.000000>");
    EXPECT_EQ(log[3].rfind("Forward vector rotated: <", 0), 0u);
    // The prefix leaves out the sixth decimal, where float rounding may show.
    EXPECT_EQ(log[4].substr(0, 28), "Rotation 1 angle: -135.00000");
    EXPECT_TRUE(log[5] == "Rotation 2 angle: 0.000000 degrees" || log[5] == "Rotation 2 angle: -0.000000 degrees")
        << log[5];

    // The centre now reads as the middle, the forward vector as full forward.
    filteredTo(center[0], center[1], center[2]);
    EXPECT_NEAR(app->tilt_x(), 0.5f, 1e-6);
    EXPECT_NEAR(app->tilt_y(), 0.5f, 1e-6);
    terminate();
}

TEST_F(Calibration, ForwardTiltTowardsUpright)
{
    launch();
    const float center[3] = {0, -0.7071f, -0.7071f};
    const float forward[3] = {0, -1, 0};
    app->setCalibrationWithCenterVectorForwardVector(center, forward);
    // The forward vector lies on the other side of the centre, so the second rotation is a half
    // turn and the x and y rows change sign against the face-up case.
    expectCells(app->tiltTransformMatrix(), {-1.4142f, 0, 0, 0, -1, -1, 0, 1, -1}, 1e-3f);
    EXPECT_EQ(log[5].substr(0, 22), "Rotation 2 angle: 180.");
    filteredTo(forward[0], forward[1], forward[2]);
    EXPECT_NEAR(app->tilt_x(), 0.5f, 1e-5);
    EXPECT_NEAR(app->tilt_y(), 0.0f, 1e-5);
}

TEST_F(Calibration, MeasuredVectorsMapToCentreAndFullForward)
{
    launch();
    const float center[3] = {0.05f, -0.70f, -0.71f};
    const float forward[3] = {0.04f, -0.2f, -0.98f};
    app->setCalibrationWithCenterVectorForwardVector(center, forward);

    float v[3];
    const float* m = app->tiltTransformMatrix();
    // Applies the live matrix directly, without going through the sample filter. Cells i, i + 3
    // and i + 6 form row i.
    auto tilt = [&](const float* a, float& tx, float& ty) {
        for (int i = 0; i < 3; ++i)
            v[i] = m[i] * a[0] + m[i + 3] * a[1] + m[i + 6] * a[2];
        tx = (1.0f + v[0]) * 0.5f;
        ty = (1.0f - v[1]) * 0.5f;
    };
    float tx, ty;
    tilt(center, tx, ty);
    EXPECT_NEAR(tx, 0.5f, 1e-6);
    EXPECT_NEAR(ty, 0.5f, 1e-6);
    tilt(forward, tx, ty);
    EXPECT_NEAR(tx, 0.5f, 1e-6);
    EXPECT_NEAR(ty, 0.0f, 1e-6);

    // Stored as nine numbers equal to the live cells, and taken back at the next launch.
    ctx->userDefaults().synchronize();
    auto stored = storedFile().at("tiltTransformMatrix");
    ASSERT_EQ(stored.size(), 9u);
    // Copied because m belongs to the app instance that terminate() ends.
    float cells[9];
    for (int i = 0; i < 9; ++i) {
        cells[i] = m[i];
        EXPECT_EQ(stored[i].get<float>(), m[i]);
    }
    terminate();
    launch();
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(app->tiltTransformMatrix()[i], cells[i]);
}

TEST_F(Calibration, SignOfCentreYAloneDecidesTheFirstAngle)
{
    launch();
    const float forward[3] = {0.2f, 0.3f, -0.9f};
    // A y of exactly 0 is the boundary: it counts with the positive side, and the negative z
    // doesn't bring in a minus sign.
    const float upward[3] = {0.1f, 0.0f, -0.9f};
    app->setCalibrationWithCenterVectorForwardVector(upward, forward);
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[4].find("Rotation 1 angle: -"), std::string::npos) << log[4];
}

TEST_F(Calibration, DegenerateInputKeepsTheMatrixInForceAndTheStoreUnchanged)
{
    // The second forward vector is twice its centre, so the two span no plane. The all-zero case
    // is also parallel, but the centre is reported first.
    const struct {
        std::array<float, 3> center, forward;
        const char* why;
    } cases[] = {
        {{0, 0, -1}, {0, -0.5f, -0.8f}, "center vector has no x or y"},
        {{0, -0.7071f, -0.7071f}, {0, -1.4142f, -1.4142f}, "parallel"},
        {{0, 0, 0}, {0, 0, 0}, "center vector has no x or y"},
    };
    for (const auto& c : cases) {
        // Twice the identity can be told from a matrix that was reset or partly written. It is
        // stored before the launch, which reads it.
        storeSettings({{"tiltTransformMatrix", nlohmann::json::array({2, 0, 0, 0, 2, 0, 0, 0, 2})}});
        launch();
        log.clear();
        app->setCalibrationWithCenterVectorForwardVector(c.center.data(), c.forward.data());
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(app->tiltTransformMatrix()[i], (i % 4 == 0) ? 2.0f : 0.0f);
        ctx->userDefaults().synchronize();
        EXPECT_EQ(storedFile().at("tiltTransformMatrix"), nlohmann::json::array({2, 0, 0, 0, 2, 0, 0, 0, 2}));
        ASSERT_FALSE(log.empty());
        EXPECT_NE(log[0].find("has not been set"), std::string::npos) << log[0];
        EXPECT_NE(log[0].find(c.why), std::string::npos) << log[0];
        terminate();
    }
}
