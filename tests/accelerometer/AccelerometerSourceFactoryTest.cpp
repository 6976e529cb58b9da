/*
 * Checks how a short text such as iio:PATH or constant:X,Y,Z becomes an accelerometer source, or
 * an error whose full wording is compared. Each test passes its own temporary directory as the IIO
 * root, so the machine's real sensors play no part. Candidate sources are given different vectors,
 * so one reading tells which was chosen. The auto tests cover the order of choice: a working IIO
 * device, then the keyboard if there is a window, then a fixed neutral vector.
 */
#include "platform/backends/accelerometer/AccelerometerSourceFactory.h"
#include "platform/backends/sdl/SdlWindowSystem.h"

#include "platform/backends/accelerometer/ConstantAccelerometerSource.h"
#include "platform/backends/accelerometer/IioAccelerometerSource.h"
#include "platform/backends/accelerometer/ReplayAccelerometerSource.h"
#include "tests/accelerometer/TestFiles.h"

#include <gtest/gtest.h>

namespace {

// Only the root is set; haveWindow and makeKeyboardSource keep their defaults, with which the
// keyboard is refused.
AccelerometerSourceFactory::Options fakeRoot(const TempDir& root)
{
    AccelerometerSourceFactory::Options o;
    o.iioRoot = root.path();
    return o;
}

// The scale turns raw counts into metres per second squared: 1000 x 0.00980665 = 9.80665, which is
// 1 g. The tests expect the sign reversed, so a raw z of 1000 reads as -1 g. The files outlive
// dev, as FakeIioDevice has no destructor that removes them.
void addDevice(const TempDir& root, const char* name, long z)
{
    FakeIioDevice dev(root, name);
    dev.set("in_accel_scale", "0.00980665");
    dev.setRaw(0, 0, z);
}

UIAcceleration readOnce(const AccelerometerSourceFactory::Result& r)
{
    // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in functions
    // returning void; the next line therefore has to handle a null source itself.
    EXPECT_TRUE(r.source);
    return r.source ? r.source->read() : UIAcceleration{};
}

// Why the factory refuses `text`; empty when it makes a source.
std::string refusal(const std::string& text, const AccelerometerSourceFactory::Options& options)
{
    // Only std::runtime_error counts as a refusal; another type of exception escapes and fails the
    // calling test.
    try {
        AccelerometerSourceFactory::create(text, options);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return {};
}

TEST(AccelerometerSourceFactory, RejectsBadTextWithAClearMessage)
{
    TempDir root; // an empty sysfs root, so nothing depends on the machine
    struct Case {
        std::string text;
        std::string expected;
    };
    const std::string forms = " (expected auto, iio, iio:PATH, gamepad, keyboard, replay:FILE, constant:X,Y,Z or none)";
    // Names are matched with their case, so Auto is unknown. The kinds none, auto and gamepad take
    // no argument, and even a bare colon after auto is refused. An empty vector still counts as 1
    // field, which is why "constant:" and "constant" get different messages.
    const std::vector<Case> cases = {
        {"constant:1,2",
         "accelerometer source 'constant:1,2': expected x,y,z (three numbers separated by commas), found 2 fields"},
        {"constant:a,b,c", "accelerometer source 'constant:a,b,c': the x value 'a' is not a decimal number"},
        {"constant:0,nan,0", "accelerometer source 'constant:0,nan,0': the y value 'nan' is not a finite number"},
        {"constant:0,0,100",
         "accelerometer source 'constant:0,0,100': the z value 100 is out of range (magnitude above 16 g)"},
        {"constant", "accelerometer source 'constant' needs a vector: constant:X,Y,Z (in g)"},
        {"constant:",
         "accelerometer source 'constant:': expected x,y,z (three numbers separated by commas), found 1 field"},
        {"replay:", "accelerometer source 'replay:' needs a file: replay:FILE"},
        {"replay", "accelerometer source 'replay' needs a file: replay:FILE"},
        {"replay:" + (root.path() / "none.csv").string(),
         (root.path() / "none.csv").string() + ": cannot open: No such file or directory"},
        {"iio:", "accelerometer source 'iio:' needs a device directory: iio:PATH"},
        {"iio", "no IIO accelerometer under " + root.path().string() +
                    " (no device with in_accel_x_raw, in_accel_y_raw and in_accel_z_raw)"},
        {"keyboard", "accelerometer source 'keyboard' needs a window"},
        {"bogus", "unknown accelerometer source 'bogus'" + forms},
        {"", "unknown accelerometer source ''" + forms},
        {"none:x", "unknown accelerometer source 'none:x'" + forms},
        {"auto:", "unknown accelerometer source 'auto:'" + forms},
        {"Auto", "unknown accelerometer source 'Auto'" + forms},
        {"gamepad:0", "unknown accelerometer source 'gamepad:0'" + forms},
    };
    for (const auto& c : cases) {
        // Names the text in a failure report, since the cases share one EXPECT line.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(refusal(c.text, fakeRoot(root)), c.expected);
    }
}

TEST(AccelerometerSourceFactory, BuildsTheNamedSource)
{
    TempDir root;
    // Opposite signs, so that the reading shows which device was opened: -1 g for device0, 1 g for
    // device1.
    addDevice(root, "iio:device0", 1000);
    addDevice(root, "iio:device1", -1000);
    auto recording = root.write("rec/tilt.csv", "0.25,0.5,-0.75\n");

    // Blanks around the numbers are accepted and do not show in the description; the values must
    // still equal the literals exactly.
    auto constant = AccelerometerSourceFactory::create("constant: 0.1, -0.2 ,0.3", fakeRoot(root));
    EXPECT_EQ(constant.description, "constant vector (0.1, -0.2, 0.3) g");
    auto c = readOnce(constant);
    EXPECT_EQ(c.x, 0.1);
    EXPECT_EQ(c.y, -0.2);
    EXPECT_EQ(c.z, 0.3);

    auto replay = AccelerometerSourceFactory::create("replay:" + recording.string(), fakeRoot(root));
    EXPECT_EQ(replay.description, "replay file " + recording.string() + " (1 sample)");
    EXPECT_EQ(readOnce(replay).z, -0.75);

    auto firstIio = AccelerometerSourceFactory::create("iio", fakeRoot(root));
    EXPECT_EQ(firstIio.description, "IIO accelerometer " + (root.path() / "iio:device0").string());
    // A tolerance here, since converting raw counts can round, unlike the numbers parsed from text
    // above.
    EXPECT_NEAR(readOnce(firstIio).z, -1, 1e-12);

    auto namedIio = AccelerometerSourceFactory::create("iio:" + (root.path() / "iio:device1").string(), fakeRoot(root));
    EXPECT_NEAR(readOnce(namedIio).z, 1, 1e-12);

    // Success with a null source, so a caller has to check source even when create does not throw.
    auto none = AccelerometerSourceFactory::create("none", fakeRoot(root));
    EXPECT_FALSE(none.source);
    EXPECT_EQ(none.description, "none (no accelerometer samples)");

    // The program's provider, as the SDL module installs it.
    SdlWindowSystem::install();
    // Creation must work with no controller connected; no sample is read, as that would depend on
    // the hardware.
    auto gamepad = AccelerometerSourceFactory::create("gamepad", fakeRoot(root));
    EXPECT_TRUE(gamepad.source);
}

TEST(AccelerometerSourceFactory, AutoPrefersAnIioDevice)
{
    TempDir root;
    addDevice(root, "iio:device0", 1000);
    auto options = fakeRoot(root);
    options.haveWindow = true;
    // This would read x = 1, so the z of -1 below shows that the device wins although a keyboard
    // is on offer.
    options.makeKeyboardSource = [] { return std::make_unique<ConstantAccelerometerSource>(1, 0, 0); };
    auto r = AccelerometerSourceFactory::create("auto", options);
    EXPECT_EQ(r.description, "IIO accelerometer " + (root.path() / "iio:device0").string());
    EXPECT_NEAR(readOnce(r).z, -1, 1e-12);
}

TEST(AccelerometerSourceFactory, AutoWithoutADeviceHoldsTheNeutralOrientation)
{
    TempDir root;
    auto r = AccelerometerSourceFactory::create("auto", fakeRoot(root));
    // The description names the source chosen and then, in brackets, why no device was used.
    EXPECT_EQ(r.description,
              "constant vector (0, -0.7071, -0.7071) g (no IIO accelerometer under " + root.path().string() + ")");
    auto a = readOnce(r);
    EXPECT_EQ(a.x, 0);
    // The vector is about 1 g long, split evenly between y and z: 0.7071 squared is about 0.5, and
    // two of those make 1.
    EXPECT_EQ(a.y, -0.7071);
    EXPECT_EQ(a.z, -0.7071);

    // The keyboard is only offered with a window.
    auto options = fakeRoot(root);
    options.makeKeyboardSource = [] { return std::make_unique<ConstantAccelerometerSource>(1, 0, 0); };
    EXPECT_EQ(readOnce(AccelerometerSourceFactory::create("auto", options)).y, -0.7071);
    options.haveWindow = true;
    auto windowed = AccelerometerSourceFactory::create("auto", options);
    // Same function as before, and only haveWindow has changed: x goes from 0 to 1.
    EXPECT_EQ(readOnce(windowed).x, 1);
    EXPECT_EQ(windowed.description,
              "constant vector (1, 0, 0) g (no IIO accelerometer under " + root.path().string() + ")");
    // Naming the keyboard uses the same function as auto, called afresh for each source.
    EXPECT_EQ(readOnce(AccelerometerSourceFactory::create("keyboard", options)).x, 1);
}

TEST(AccelerometerSourceFactory, AutoFallsBackWhenTheDeviceIsBrokenAndSaysWhy)
{
    TempDir root;
    FakeIioDevice dev(root, "iio:device0");
    // The three raw files are enough for the device to be found, so the failure comes from opening
    // it and not from the search.
    dev.setRaw(0, 0, 1000); // no scale
    // The error is caught and its wording moves into the description, where naming iio lets the
    // same words out as an exception.
    auto r = AccelerometerSourceFactory::create("auto", fakeRoot(root));
    EXPECT_EQ(r.description, "constant vector (0, -0.7071, -0.7071) g (IIO accelerometer " + dev.dir().string() +
                                 " has no in_accel_x_scale or in_accel_scale)");
    // Named explicitly, the same device is an error.
    EXPECT_EQ(refusal("iio", fakeRoot(root)),
              "IIO accelerometer " + dev.dir().string() + " has no in_accel_x_scale or in_accel_scale");
}

} // namespace
