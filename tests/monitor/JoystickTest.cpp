/*
 * Checks the way from raw control values to joystick axes at three levels. The mapping is tested
 * alone with made-up time points, so its timeout is exercised without waiting. Creation of the
 * output is tested with unusable device paths, directly, through the bridges and through a whole
 * monitor process. Where uinput is usable, a real device is created and its events are read back
 * with libevdev, using the same mapping constants and timeout behaviour.
 */
#include "MonitorProcess.h"

#include "tools/trevan-monitor/JoystickMapping.h"
#include "tools/trevan-monitor/JoystickOutput.h"
#include "tools/trevan-monitor/MonitorBridges.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <libevdev/libevdev.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using Event = JoystickMapping::Event;

namespace {

// The arguments fill raw in order, and argument i is expected on axis kAxes[i]: the third one, c,
// comes out as ABS_RX.
ControlValues values(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d)
{
    ControlValues v;
    v.raw = {a, b, c, d};
    return v;
}

// The whole batch expected for one set of positions. Vectors compare in order, so the mapping must
// emit X, Y, RX, RY and then a single SYN_REPORT, which closes the frame for readers.
std::vector<Event> axes(std::int32_t tx, std::int32_t ty, std::int32_t px, std::int32_t py)
{
    return {
        {EV_ABS, ABS_X, tx}, {EV_ABS, ABS_Y, ty}, {EV_ABS, ABS_RX, px}, {EV_ABS, ABS_RY, py}, {EV_SYN, SYN_REPORT, 0}};
}

TEST(JoystickMapping, WireValuesBecomeAxisPositionsUnchanged)
{
    // The axes span exactly the wire's range, so a wire value is its own axis position.
    EXPECT_EQ(JoystickMapping::kMinimum, 0);
    EXPECT_EQ(JoystickMapping::kMaximum, 65535);
    // The range has an even number of positions, so no exact middle exists: 65535 / 2 is 32767.5,
    // and the centre is the lower neighbour.
    EXPECT_EQ(JoystickMapping::kCentre, 32767);
    struct Case {
        ControlValues in;
        std::vector<Event> out;
    };
    const Case cases[] = {
        {values(0, 0, 0, 0), axes(JoystickMapping::kMinimum, 0, 0, 0)},
        {values(32767, 32767, 32767, 32767), axes(32767, 32767, 32767, 32767)},
        {values(65535, 65535, 65535, 65535), axes(65535, 65535, 65535, 65535)},
        {values(0, 65535, 32767, 1), axes(0, 65535, 32767, 1)},
        {values(32768, 65534, 12345, 54321), axes(32768, 65534, 12345, 54321)},
    };
    JoystickMapping mapping(500ms);
    const auto t = JoystickMapping::Clock::time_point{} + 1h;
    // One mapping takes every case at the same time point, so a result must not depend on the
    // values before it.
    for (const auto& c : cases)
        EXPECT_EQ(mapping.eventsFor(c.in, t), c.out);
}

TEST(JoystickMapping, AxesReturnToTheCentreOnceAfterASilence)
{
    const auto t0 = JoystickMapping::Clock::time_point{} + 1h;
    JoystickMapping mapping(500ms);
    // Nothing has moved yet: nothing to centre.
    EXPECT_FALSE(mapping.deadline());
    EXPECT_TRUE(mapping.eventsDue(t0 + 10s).empty());

    // Called for its effect on the deadline; the events it returns are covered by the test above.
    mapping.eventsFor(values(65535, 0, 100, 200), t0);
    EXPECT_EQ(mapping.deadline(), t0 + 500ms);
    EXPECT_TRUE(mapping.eventsDue(t0 + 499ms).empty());

    // Each datagram starts the silence again.
    mapping.eventsFor(values(65535, 0, 100, 200), t0 + 400ms);
    // The second datagram came at 400 ms, so the centring moves from 500 ms to 900 ms, and 899 ms
    // is still too early.
    EXPECT_TRUE(mapping.eventsDue(t0 + 899ms).empty());
    // The deadline itself counts as due, and asking for the due events also clears it.
    EXPECT_EQ(mapping.eventsDue(t0 + 900ms), axes(32767, 32767, 32767, 32767));
    EXPECT_FALSE(mapping.deadline());
    EXPECT_TRUE(mapping.eventsDue(t0 + 5s).empty()) << "centred once, not again and again";

    // A link that comes back moves the axes again and arms the next centring.
    EXPECT_EQ(mapping.eventsFor(values(1, 2, 3, 4), t0 + 6s), axes(1, 2, 3, 4));
    EXPECT_EQ(mapping.eventsDue(t0 + 6s + 500ms), axes(32767, 32767, 32767, 32767));
}

TEST(JoystickOutput, SaysWhatIsWrongWhenUinputIsMissingOrNotUinput)
{
    std::string error;
    EXPECT_FALSE(JoystickOutput::create(500ms, error, "/nonexistent/uinput"));
    EXPECT_EQ(error, "cannot create the joystick: /nonexistent/uinput does not exist; "
                     "load the uinput kernel module (sudo modprobe uinput)");

    error.clear();
    // /dev/null exists and can normally be opened for writing, so the refusal has to come from a
    // check later than those for a missing or forbidden path.
    EXPECT_FALSE(JoystickOutput::create(500ms, error, "/dev/null"));
    EXPECT_EQ(error, "cannot create the joystick: /dev/null is not the uinput device");

    // Root passes over permission bits, so the refusal can only be provoked as another user. Mode
    // 0400 applies to later opens, not to the one that creates the file, and the process id keeps
    // parallel runs apart.
    if (::geteuid() != 0) {
        // A file that exists but may not be written, as /dev/uinput is for most users by default.
        const auto path = std::filesystem::temp_directory_path() / ("trevan-uinput-" + std::to_string(::getpid()));
        ::close(::open(path.c_str(), O_CREAT | O_WRONLY, 0400));
        error.clear();
        EXPECT_FALSE(JoystickOutput::create(500ms, error, path));
        EXPECT_EQ(error, "cannot create the joystick: no permission to write " + path.string() +
                             "; allow it with a udev rule (see JOYSTICK in trevan-monitor(1), or \"Virtual joystick\" "
                             "in the README)");
        std::filesystem::remove(path);
    }

    // The monitor's bridges pass the reason on.
    MonitorOptions options;
    options.joystick = true;
    MonitorBridges bridges;
    try {
        // Here the failure arrives as an exception instead of through an error string, with the
        // reason inside its text.
        bridges.open({options, "/nonexistent/uinput"});
        ADD_FAILURE() << "the bridges opened without a joystick";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/uinput does not exist"), std::string::npos) << e.what();
    }
}

TEST(JoystickOutput, MonitorEndsWithTheReasonWhenThereIsNoUinput)
{
    // With a writable uinput the monitor could create its joystick and would have no reason to
    // exit.
    if (::access(JoystickOutput::kDefaultUinputPath, W_OK) == 0)
        GTEST_SKIP() << "/dev/uinput is usable here; the monitor's message for a missing one is tested "
                        "through a missing path above";
    monitor_test::MonitorProcess monitor(
        {"--joystick", "--port", std::to_string(monitor_test::freePortOnBothFamilies())});
    EXPECT_EQ(monitor.waitExit(10s), std::optional<int>(1));
    auto message = monitor.stderrLine(1s);
    ASSERT_TRUE(message);
    // rfind with start position 0 can match only at the beginning, so this tests for a prefix.
    EXPECT_EQ(message->rfind("trevan-monitor: cannot create the joystick: ", 0), 0u) << *message;
    EXPECT_NE(message->find("/dev/uinput"), std::string::npos) << *message;
}

// The real device: created through /dev/uinput, read back from its event node.
TEST(JoystickOutput, TheKernelDeviceReportsTheAxes)
{
    if (::access(JoystickOutput::kDefaultUinputPath, F_OK) != 0)
        GTEST_SKIP() << "no /dev/uinput on this machine (the uinput kernel module is not loaded or not built), "
                        "so the virtual joystick device cannot be tested here";
    if (::access(JoystickOutput::kDefaultUinputPath, W_OK) != 0)
        GTEST_SKIP()
            << "/dev/uinput is not writable for this user, so the virtual joystick device cannot be tested here";

    std::string error;
    auto joystick = JoystickOutput::create(300ms, error);
    ASSERT_TRUE(joystick) << error;
    const std::string node = joystick->devnode();
    ASSERT_FALSE(node.empty());

    // udev may still be setting the node up.
    int fd = -1;
    // Up to 200 tries with 10 ms between them, about two seconds in all.
    for (int i = 0; i < 200 && fd < 0; ++i) {
        // O_NONBLOCK makes an empty queue come back as -EAGAIN, without which readReport below
        // could block past its timeout.
        fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            std::this_thread::sleep_for(10ms);
    }
    ASSERT_GE(fd, 0) << "cannot open " << node << ": " << std::strerror(errno);
    libevdev* dev = nullptr;
    ASSERT_EQ(libevdev_new_from_fd(fd, &dev), 0);

    EXPECT_STREQ(libevdev_get_name(dev), JoystickMapping::kName);
    EXPECT_EQ(libevdev_get_id_bustype(dev), BUS_VIRTUAL);
    EXPECT_EQ(libevdev_get_id_vendor(dev), JoystickMapping::kVendor);
    EXPECT_EQ(libevdev_get_id_product(dev), JoystickMapping::kProduct);
    for (auto axis : JoystickMapping::kAxes) {
        const input_absinfo* info = libevdev_get_abs_info(dev, axis);
        ASSERT_NE(info, nullptr) << "axis " << axis;
        EXPECT_EQ(info->minimum, 0);
        EXPECT_EQ(info->maximum, 65535);
        EXPECT_EQ(info->value, 32767) << "a new device starts at the centre";
        // With a non-zero fuzz the kernel would suppress or smooth small movements, and flat would
        // announce a dead zone around the centre.
        EXPECT_EQ(info->fuzz, 0);
        EXPECT_EQ(info->flat, 0);
    }

    // Reads events until a report, and returns the axes' values then.
    auto readReport = [&](std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            input_event ev;
            const int rc = libevdev_next_event(dev, LIBEVDEV_READ_FLAG_NORMAL, &ev);
            // A report ends a frame, so all of its axis changes have been taken in by then. The
            // result only says whether a report came; the values stay in libevdev's state for
            // axis() to read.
            if (rc == LIBEVDEV_READ_STATUS_SUCCESS && ev.type == EV_SYN && ev.code == SYN_REPORT)
                return true;
            if (rc == -EAGAIN)
                std::this_thread::sleep_for(5ms);
        }
        return false;
    };
    // Reads libevdev's cached state, not the device, so it is current only after readReport has
    // drained the events.
    auto axis = [&](int i) { return libevdev_get_event_value(dev, EV_ABS, JoystickMapping::kAxes[i]); };

    const auto t0 = JoystickMapping::Clock::now();
    // The kernel does not pass on an axis event that repeats the current value, so all four values
    // differ from the centre, both for this report and for the centring that follows.
    joystick->send(values(0, 65535, 1000, 64000), t0);
    ASSERT_TRUE(readReport(2s));
    EXPECT_EQ(axis(0), 0);
    EXPECT_EQ(axis(1), 65535);
    EXPECT_EQ(axis(2), 1000);
    EXPECT_EQ(axis(3), 64000);

    // The time is passed in, so the 300 ms timeout is reached exactly without sleeping.
    joystick->update(t0 + 300ms);
    ASSERT_TRUE(readReport(2s));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(axis(i), 32767) << "axis " << i;

    // libevdev does not close the descriptor it was given, hence the separate close.
    libevdev_free(dev);
    ::close(fd);
}

} // namespace
