/*
 * Builds fake sysfs trees in a temporary directory and checks how the IIO source turns them into
 * readings in g. FakeIioDevice writes one file per attribute, and the source is then built either
 * on the root, which it searches, or on one device directory. What a test compares is the result
 * of read(), or the message thrown by the constructor or by a failed read. Scale, offset and mount
 * matrix are written before the source is built, because the constructor already rejects bad ones.
 * Raw values may change between reads. The reading has the opposite sign to the scaled raw value:
 * 1000 counts on z give -1.
 */
#include "platform/backends/accelerometer/IioAccelerometerSource.h"

#include "tests/accelerometer/TestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

namespace {

// 1000 counts are one standard gravity.
const char* const kScale = "0.00980665";

// setUp runs after the shared scale has been written and before the source is built, so a case
// writes just what differs. x, y and z are the expected reading in g.
struct Case {
    const char* name;
    std::function<void(const FakeIioDevice&)> setUp;
    double x, y, z;
};

class IioTable : public testing::TestWithParam<Case> {};

TEST_P(IioTable, ConvertsRawCountsToDeviceAxesInG)
{
    // 1000 counts times 0.00980665 are 9.80665 m/s², which is 1 g, and the sign is then turned.
    TempDir root;
    FakeIioDevice dev(root, "iio:device0");
    dev.set("in_accel_scale", kScale);
    GetParam().setUp(dev);
    // The source gets the root and has to find iio:device0 itself, which needs the three raw files
    // that setUp wrote.
    IioAccelerometerSource source(root.path());
    const UIAcceleration a = source.read();
    EXPECT_NEAR(a.x, GetParam().x, 1e-12);
    EXPECT_NEAR(a.y, GetParam().y, 1e-12);
    EXPECT_NEAR(a.z, GetParam().z, 1e-12);
}

// The last argument names each test after its case, so the names must be unique and made of
// letters, digits and underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(
    Orientations, IioTable,
    testing::Values(
        Case{"FaceUpSharedScaleIdentityMount", [](auto& d) { d.setRaw(0, 0, 1000); }, 0, 0, -1},
        Case{"UprightPortrait", [](auto& d) { d.setRaw(0, 1000, 0); }, 0, -1, 0},
        Case{"PerAxisScaleWinsOverShared",
             [](auto& d) {
                 // A shared scale of 1 would make 500 counts about 51 g, so a result of -0.5 shows
                 // that the per-axis files were used.
                 d.set("in_accel_scale", "1");
                 d.set("in_accel_x_scale", kScale);
                 d.set("in_accel_y_scale", kScale);
                 // 250 counts times 0.0196133 are 4.903325 m/s², or half a g.
                 d.set("in_accel_z_scale", "0.0196133"); // half the resolution on z
                 d.setRaw(500, 0, 250);
             },
             -0.5, 0, -0.5},
        Case{"SharedAndPerAxisOffsets",
             [](auto& d) {
                 d.set("in_accel_offset", "-10");
                 // The z offset replaces the shared one and is added before scaling: 995 + 5 =
                 // 1000 counts. Adding both would leave 990 and a reading of -0.99. On x and y the
                 // shared offset gives 10 - 10 = 0.
                 d.set("in_accel_z_offset", "5");
                 d.setRaw(10, 10, 995);
             },
             0, 0, -1},
        Case{"RotatedSensorHeldUpright",
             [](auto& d) {
                 // Each matrix row multiplied by the raw vector gives one device axis. The second
                 // row makes y = -1 * -1000 = 1000, which reads as -1 g; using the matrix
                 // transposed would give +1.
                 d.set("in_accel_mount_matrix", "0, 1, 0; -1, 0, 0; 0, 0, 1");
                 d.setRaw(-1000, 0, 0);
             },
             0, -1, 0},
        Case{"RotatedSensorTiltedSideways",
             [](auto& d) {
                 d.set("in_accel_mount_matrix", "0, 1, 0; -1, 0, 0; 0, 0, 1");
                 d.setRaw(0, 1000, 0);
             },
             -1, 0, 0},
        Case{"GenericMountMatrixName",
             [](auto& d) {
                 d.set("mount_matrix", "-1, 0, 0; 0, -1, 0; 0, 0, -1");
                 d.setRaw(0, 0, -1000);
             },
             0, 0, -1},
        Case{"AccelMountMatrixWinsOverGeneric",
             [](auto& d) {
                 d.set("in_accel_mount_matrix", "1, 0, 0; 0, 1, 0; 0, 0, 1");
                 // Were this matrix used, z would come out as +1 instead of -1.
                 d.set("mount_matrix", "-1, 0, 0; 0, -1, 0; 0, 0, -1");
                 d.setRaw(0, 0, 1000);
             },
             0, 0, -1},
        Case{"FractionalMountMatrix",
             [](auto& d) {
                 // Sensor mounted rotated 45 degrees about x.
                 d.set(
                     "in_accel_mount_matrix",
                     "1, 0, 0; 0, 0.7071067811865476, -0.7071067811865476; 0, 0.7071067811865476, 0.7071067811865476");
                 // The third column of the matrix is what counts here: y becomes -707.1 and z
                 // 707.1 counts before the sign is turned.
                 d.setRaw(0, 0, 1000);
             },
             0, 0.7071067811865476, -0.7071067811865476}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IioAccelerometerSource, FindsFirstDeviceByNameThatHasAllThreeAxes)
{
    TempDir root;
    FakeIioDevice gyro(root, "iio:device0");
    gyro.set("in_anglvel_x_raw", "0");
    FakeIioDevice partial(root, "iio:device1");
    partial.set("in_accel_x_raw", "0");
    partial.set("in_accel_y_raw", "0");
    // iio:device3 is created before iio:device2, so the expected result can't come from the order
    // of creation. The two lower names are passed over because they lack raw files.
    FakeIioDevice second(root, "iio:device3");
    second.setRaw(0, 0, 0);
    FakeIioDevice first(root, "iio:device2");
    first.setRaw(0, 0, 0);
    root.write("trigger0/name", "x\n");

    auto found = IioAccelerometerSource::find(root.path());
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, first.dir());

    // A root that does not exist gives an empty result, not an exception.
    EXPECT_FALSE(IioAccelerometerSource::find(root.path() / "missing"));
    EXPECT_FALSE(IioAccelerometerSource::find(gyro.dir()));
}

TEST(IioAccelerometerSource, OpensAGivenDeviceDirectoryAndNamesIt)
{
    TempDir root;
    FakeIioDevice a(root, "iio:device0");
    a.set("in_accel_scale", kScale);
    a.setRaw(0, 0, 1000);
    FakeIioDevice b(root, "iio:device1");
    b.set("in_accel_scale", kScale);
    b.set("name", "mxc4005");
    b.setRaw(0, 1000, 0);

    // Given the root, the source would settle on iio:device0, whose y reads 0. The -1 below proves
    // that the directory passed in was opened.
    IioAccelerometerSource source(b.dir());
    EXPECT_EQ(source.device(), b.dir());
    EXPECT_EQ(source.describe(), "IIO accelerometer " + b.dir().string() + " (mxc4005)");
    EXPECT_NEAR(source.read().y, -1, 1e-12);
}

TEST(IioAccelerometerSource, RefusesToOpenWhatItCannotConvert)
{
    struct Bad {
        const char* what;
        std::function<void(const FakeIioDevice&)> setUp;
        std::string expected; // part of the message; the device path is prefixed below
    };
    // Each setUp spoils one thing in a device that would otherwise open.
    const std::vector<Bad> cases = {
        {"no scale at all", [](auto& d) { d.remove("in_accel_scale"); }, " has no in_accel_x_scale or in_accel_scale"},
        {"one axis without scale",
         [](auto& d) {
             d.remove("in_accel_scale");
             d.set("in_accel_x_scale", kScale);
             d.set("in_accel_y_scale", kScale);
         },
         " has no in_accel_z_scale or in_accel_scale"},
        {"unparsable scale", [](auto& d) { d.set("in_accel_scale", "fast"); },
         "/in_accel_scale: 'fast' is not a number"},
        {"zero scale", [](auto& d) { d.set("in_accel_scale", "0"); }, "/in_accel_scale: the scale must be positive"},
        {"unparsable offset", [](auto& d) { d.set("in_accel_y_offset", "1.5x"); },
         "/in_accel_y_offset: '1.5x' is not a number"},
        {"matrix with two rows", [](auto& d) { d.set("in_accel_mount_matrix", "1, 0, 0; 0, 1, 0"); },
         "/in_accel_mount_matrix: '1, 0, 0; 0, 1, 0' is not three rows of three numbers"},
        {"matrix with four rows", [](auto& d) { d.set("mount_matrix", "1,0,0;0,1,0;0,0,1;0,0,0"); },
         "/mount_matrix: '1,0,0;0,1,0;0,0,1;0,0,0' is not three rows"},
        {"matrix row of two", [](auto& d) { d.set("mount_matrix", "1,0;0,1,0;0,0,1"); }, "is not three rows"},
        {"matrix row of four", [](auto& d) { d.set("mount_matrix", "1,0,0,0;0,1,0;0,0,1"); }, "is not three rows"},
        {"matrix with words", [](auto& d) { d.set("mount_matrix", "a,0,0;0,1,0;0,0,1"); }, "is not three rows"},
        {"matrix with nan", [](auto& d) { d.set("mount_matrix", "nan,0,0;0,1,0;0,0,1"); }, "is not three rows"},
        {"scale that never answers",
         [](auto& d) {
             // mkfifo() fails on an existing path, so the plain file has to go first. Opening a
             // FIFO without a writer would normally block, and the test would hang.
             d.remove("in_accel_scale");
             ::mkfifo((d.dir() / "in_accel_scale").c_str(), 0600);
         },
         "/in_accel_scale is not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root;
        FakeIioDevice dev(root, "iio:device0");
        dev.set("in_accel_scale", kScale);
        // Without the raw files the directory would not count as a device, and the error would be
        // about a missing device instead.
        dev.setRaw(0, 0, 0);
        c.setUp(dev);
        try {
            IioAccelerometerSource source(root.path());
            // ADD_FAILURE records the failure without leaving the loop, so the remaining cases
            // still run.
            ADD_FAILURE() << "opened";
        } catch (const std::runtime_error& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(dev.dir().string()), std::string::npos) << message;
            EXPECT_NE(message.find(c.expected), std::string::npos) << message;
        }
    }
}

TEST(IioAccelerometerSource, SaysWhenThereIsNoDevice)
{
    TempDir root;
    FakeIioDevice gyro(root, "iio:device0");
    gyro.set("in_anglvel_x_raw", "0");
    try {
        IioAccelerometerSource source(root.path());
        ADD_FAILURE() << "opened";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "no IIO accelerometer under " + root.path().string() +
                                             " (no device with in_accel_x_raw, in_accel_y_raw and in_accel_z_raw)");
    }
    // find() returns nothing for a missing root, but the constructor has to throw.
    EXPECT_THROW(IioAccelerometerSource(root.path() / "nowhere"), std::runtime_error);
}

TEST(IioAccelerometerSource, ReadFailsWhileAnAttributeIsGoneOrGarbledAndRecovers)
{
    TempDir root;
    FakeIioDevice dev(root, "iio:device0");
    dev.set("in_accel_scale", kScale);
    dev.setRaw(0, 0, 1000);
    IioAccelerometerSource source(root.path());
    // An empty string means that the read worked, so the failures below come from the changes made
    // after this point.
    ASSERT_EQ(readFailure(source), "");

    dev.remove("in_accel_y_raw");
    EXPECT_EQ(readFailure(source),
              "cannot open " + (dev.dir() / "in_accel_y_raw").string() + ": No such file or directory");

    dev.set("in_accel_y_raw", "12x");
    EXPECT_EQ(readFailure(source), (dev.dir() / "in_accel_y_raw").string() + ": '12x' is not a number");

    // The file now holds just a newline. The test asks for a failure but leaves its wording open.
    dev.set("in_accel_y_raw", "");
    EXPECT_NE(readFailure(source), "");

    // An attribute that never answers (a FIFO with no writer) fails the read at once.
    dev.remove("in_accel_y_raw");
    ASSERT_EQ(::mkfifo((dev.dir() / "in_accel_y_raw").c_str(), 0600), 0);
    EXPECT_EQ(readFailure(source), (dev.dir() / "in_accel_y_raw").string() + " is not a regular file");
    // Opening a FIFO for writing waits for a reader, so it must be gone before set() puts a plain
    // file there.
    dev.remove("in_accel_y_raw");

    // A new value is seen at the next read: nothing is cached between reads.
    dev.set("in_accel_y_raw", "-1000");
    const UIAcceleration a = source.read();
    EXPECT_NEAR(a.y, 1, 1e-12);
    EXPECT_NEAR(a.z, -1, 1e-12);
}

} // namespace
