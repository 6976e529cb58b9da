/*
 * Checks what the app takes from its settings store at launch, what its setters write at once, and
 * what survives a restart. A test that needs stored values puts them there with storeSettings
 * before launch, then reads the app's getters; terminate and a second launch show what was kept.
 * What reached disk is read through storedFile, after a synchronize. Floats that must survive
 * exactly are compared by their bits.
 */
#include "core/ControlDatagram.h"
#include "tests/support/AppFixture.h"

#include <algorithm>
#include <cstring>

namespace {
std::uint32_t bitsOf(float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}
} // namespace

using Settings = AppFixture;

TEST_F(Settings, FirstLaunchWithEmptyStore)
{
    launch();
    EXPECT_EQ(app->touch_x(), 0.5f);
    EXPECT_EQ(app->touch_y(), 0.5f);
    EXPECT_EQ(app->tilt_x(), 0.5f);
    EXPECT_EQ(app->tilt_y(), 0.5f);
    EXPECT_EQ(app->tilt_hold_x(), 0.0f);
    EXPECT_EQ(app->tilt_hold_y(), 0.0f);
    EXPECT_EQ(app->tilt_hold(), NO);
    EXPECT_EQ(app->auto_hold(), NO);
    EXPECT_EQ(app->auto_center_x(), NO);
    EXPECT_EQ(app->auto_center_y(), NO);
    EXPECT_EQ(app->hostAddress(), std::nullopt);
    EXPECT_EQ(app->hostPort(), 56244u);

    // Nearly a turn of 45 degrees about the first axis: 0.707 stands for both sine and cosine.
    const float builtIn[9] = {1.0f, 0, 0, 0, 0.707f, 0.707f, 0, -0.707f, 0.707f};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(app->tiltTransformMatrix()[i], builtIn[i]) << "cell " << i;
    // Pins the cell to the float nearest 0.707. The float nearest the square root of one half
    // would be 0x3F3504F3.
    EXPECT_EQ(bitsOf(app->tiltTransformMatrix()[4]), 0x3F34FDF4u);

    // Filled with 9 so that the zeros below can only have come from the call.
    float acc[3] = {9, 9, 9};
    app->getAccelerationVector(acc);
    EXPECT_EQ(acc[0], 0.0f);
    EXPECT_EQ(acc[1], 0.0f);
    EXPECT_EQ(acc[2], 0.0f);

    ctx->userDefaults().synchronize();
    auto file = storedFile();
    // The port is in the file although no test step set it, while an absent host leaves no key at
    // all.
    EXPECT_EQ(file.at("hostPort"), 56244);
    EXPECT_FALSE(file.contains("hostAddress"));
    // Registered defaults are not written to the file.
    EXPECT_FALSE(file.contains("touch_x"));
}

TEST_F(Settings, StoredCalibrationListIsTakenOnlyWithNineEntries)
{
    // Length alone is not enough: the last list has nine entries, but the string among them
    // rejects the whole list.
    const struct {
        nlohmann::json list;
        bool taken;
    } cases[] = {
        {nlohmann::json::array({1, 2, 3, 4, 5, 6, 7, 8}), false},
        {nlohmann::json::array({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), false},
        {nlohmann::json::array({0.5, -1, 2, 3, 4, 5, 6, 7, 8.25}), true},
        {nlohmann::json("not a list"), false},
        {nlohmann::json::array({1, 2, 3, 4, "x", 6, 7, 8, 9}), false},
    };
    for (const auto& c : cases) {
        storeSettings({{"tiltTransformMatrix", c.list}});
        launch();
        const float* m = app->tiltTransformMatrix();
        if (c.taken) {
            for (int i = 0; i < 9; ++i)
                EXPECT_EQ(m[i], c.list[i].get<float>()) << c.list.dump();
        } else {
            // Cell 0 proves little, since three of the rejected lists also start with 1. Cell 1
            // decides: it would be 2 if such a list had been taken.
            EXPECT_EQ(m[0], 1.0f) << c.list.dump();
            EXPECT_EQ(m[1], 0.0f);
            EXPECT_EQ(m[4], 0.707f);
            EXPECT_EQ(m[7], -0.707f);
        }
        terminate();
    }
}

TEST_F(Settings, StoredPort)
{
    // A stored 0 counts as no port and gives the default. 70000 does not fit in 16 bits, yet is
    // kept whole and not cut to 4464.
    const struct {
        nlohmann::json stored;
        std::uint32_t port;
    } cases[] = {{0, 56244}, {7000, 7000}, {70000, 70000}};
    for (const auto& c : cases) {
        storeSettings({{"hostPort", c.stored}});
        launch();
        EXPECT_EQ(app->hostPort(), c.port);
        ctx->userDefaults().synchronize();
        // The file ends up with the port in use, so a stored 0 is replaced by 56244.
        EXPECT_EQ(storedFile().at("hostPort"), c.port);
        terminate();
    }
}

TEST_F(Settings, HostSettersStoreAtOnce)
{
    launch();
    // Read directly, with no synchronize in between, so a value seen here was stored by the setter
    // itself.
    auto& defaults = ctx->userDefaults();
    app->setHostAddress(std::optional<std::string>("10.0.0.7"));
    EXPECT_EQ(defaults.stringForKey("hostAddress"), "10.0.0.7");

    // The very object already held: nothing is written.
    defaults.removeObjectForKey("hostAddress");
    app->setHostAddress(app->hostAddress());
    EXPECT_FALSE(defaults.stringForKey("hostAddress"));
    // An equal but different string is written.
    app->setHostAddress(std::optional<std::string>("10.0.0.7"));
    EXPECT_EQ(defaults.stringForKey("hostAddress"), "10.0.0.7");

    // The same port again still writes.
    defaults.removeObjectForKey("hostPort");
    app->setHostPort(app->hostPort());
    EXPECT_EQ(defaults.integerForKey("hostPort"), 56244);

    app->setHostAddress(std::optional<std::string>());
    EXPECT_EQ(app->hostAddress(), std::nullopt);
    EXPECT_FALSE(defaults.objectForKey("hostAddress").is_object() || defaults.stringForKey("hostAddress"));
}

TEST_F(Settings, EveryTerminationValueSurvivesARestartBitForBit)
{
    storeSettings({{"hostAddress", "localhost"}});
    launch();
    filteredTo(0.3f, -0.7f, -0.6f);
    // Taken before the hold is set: the held tilt follows the live one until then, so these are
    // the values the restart must bring back.
    const float liveX = app->tilt_x(), liveY = app->tilt_y();
    app->setTilt_hold(YES);
    app->setAuto_hold(YES);
    app->setAuto_center_y(YES);
    // Neither this value nor one third is a short decimal, so the stored text must carry enough
    // digits to give the same float again.
    app->setTouch_x(0.123456789f);
    app->setTouch_y(1.0f / 3.0f);
    terminate();

    launch();
    EXPECT_EQ(bitsOf(app->tilt_hold_x()), bitsOf(liveX));
    EXPECT_EQ(bitsOf(app->tilt_hold_y()), bitsOf(liveY));
    EXPECT_EQ(bitsOf(app->touch_x()), bitsOf(0.123456789f));
    EXPECT_EQ(bitsOf(app->touch_y()), bitsOf(1.0f / 3.0f));
    EXPECT_EQ(app->tilt_hold(), YES);
    EXPECT_EQ(app->auto_hold(), YES);
    // The one flag left alone stays NO, which shows that the flags are not stored under each
    // other's keys.
    EXPECT_EQ(app->auto_center_x(), NO);
    EXPECT_EQ(app->auto_center_y(), YES);
    ASSERT_TRUE(app->hostAddress());
    EXPECT_EQ(*app->hostAddress(), "localhost");
}

TEST_F(Settings, HeldTiltIsSentFromTheFirstSampleAfterRestart)
{
    // Made before the settings are stored, because its port goes into them.
    testsupport::UdpReceiver receiver;
    storeSettings({{"hostAddress", "127.0.0.1"},
                   {"hostPort", receiver.port()},
                   {"tilt_hold", true},
                   {"tilt_hold_x", 0.2},
                   {"tilt_hold_y", 0.8}});
    launch();
    sample(1.0, 0.0, 0.0);
    // One sample moves the filter a quarter of the way to 1, so the live tilt is about (1 + 0.25)
    // / 2 = 0.625, far from the held 0.2.
    EXPECT_GT(app->tilt_x(), 0.5f); // the live tilt follows the device
    auto got = receiver.collect(ctx->runLoop(), 1);
    ASSERT_EQ(got.size(), 1u);
    // Starts past the leading byte. Both calls share pos, so x fills bytes 1 and 2, and y bytes 3
    // and 4.
    std::int32_t pos = 1;
    std::uint8_t expected[9] = {1};
    trevan_put_ratio(expected, pos, 0.2f);
    trevan_put_ratio(expected, pos, 0.8f);
    EXPECT_EQ(got[0][1], expected[1]);
    EXPECT_EQ(got[0][2], expected[2]);
    EXPECT_EQ(got[0][3], expected[3]);
    EXPECT_EQ(got[0][4], expected[4]);
}

TEST_F(Settings, SampleRateIsStoredAndABadOneFallsBackTo20Hz)
{
    // Whole numbers from 1 to 250 are accepted. A missing rate gives 20 silently, a bad one gives
    // 20 and a log line.
    const struct {
        nlohmann::json stored;
        std::uint32_t rate;
        bool logged;
    } cases[] = {
        {nullptr, 20, false}, {250, 250, false}, {1, 1, false},    {0, 20, true},
        {251, 20, true},      {-5, 20, true},    {20.5, 20, true}, {"fast", 20, true},
    };
    for (const auto& c : cases) {
        // A null case means that the key is absent, not that null is stored.
        storeSettings(c.stored.is_null() ? nlohmann::json::object() : nlohmann::json{{"sampleRate", c.stored}});
        launch();
        EXPECT_EQ(app->sampleRate(), c.rate) << c.stored;
        EXPECT_EQ(UIAccelerometer::sharedAccelerometer().updateInterval(), 1.0 / c.rate) << c.stored;
        const bool said = std::any_of(log.begin(), log.end(),
                                      [](const std::string& l) { return l.find("sampleRate") != std::string::npos; });
        EXPECT_EQ(said, c.logged) << c.stored;
        // Without this, the message of one bad rate would be counted for the next case too.
        log.clear();
        terminate();
    }

    // The setter stores at once and applies to the running clock.
    launch();
    app->setSampleRate(100);
    EXPECT_EQ(UIAccelerometer::sharedAccelerometer().updateInterval(), 0.01);
    ctx->userDefaults().synchronize();
    EXPECT_EQ(storedFile().at("sampleRate"), 100);
    terminate();
    launch();
    EXPECT_EQ(app->sampleRate(), 100u);
}
