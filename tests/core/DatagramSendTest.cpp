/*
 * Sends control datagrams from a running app to UDP receivers on the loopback interface and
 * compares the bytes that arrive. A test sets host and port, feeds a sample, and then turns the
 * run loop so that the socket can send. Both addresses and touch values are read when a sample is
 * handled, so they have to be set before it.
 */
#include "tests/support/AppFixture.h"

#include <chrono>

namespace {
using Datagrams = std::vector<std::vector<std::uint8_t>>;
const std::vector<std::uint8_t> kCentred = {0x01, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F, 0xFF};
} // namespace

class DatagramSend : public AppFixture {
protected:
    Datagrams collect(testsupport::UdpReceiver& receiver, size_t count)
    {
        return receiver.collect(ctx->runLoop(), count);
    }
    // Lets the socket do its work, then returns whatever arrived.
    Datagrams settle(testsupport::UdpReceiver& receiver)
    {
        // That nothing arrives can be shown only by waiting, here for 20 passes of up to 5 ms
        // each.
        for (int i = 0; i < 20; ++i)
            ctx->runLoop().runOnce(std::chrono::milliseconds(5));
        return receiver.drain();
    }
    // A sample that keeps both tilt ratios at 0.5 with the built-in calibration.
    void centredSample() { filteredTo(0, -0.7071f, -0.7071f); }
};

TEST_F(DatagramSend, ReachesLoopbackByEveryKindOfHost)
{
    const struct {
        const char* host;
        int family;
    } cases[] = {{"localhost", AF_INET}, {"loopback", AF_INET}, {"127.0.0.1", AF_INET}, {"::1", AF_INET6}};
    for (const auto& c : cases) {
        testsupport::UdpReceiver receiver(c.family);
        launch();
        app->setHostAddress(std::optional<std::string>(c.host));
        app->setHostPort(receiver.port());
        centredSample();
        auto got = collect(receiver, 1);
        ASSERT_EQ(got.size(), 1u) << c.host;
        EXPECT_EQ(got[0], kCentred) << c.host;
        terminate();
    }
}

TEST_F(DatagramSend, NothingWithoutHostOrWithEmptyHost)
{
    testsupport::UdpReceiver receiver;
    // With the port already stored, the host is the one thing that keeps the sample from being
    // sent.
    storeSettings({{"hostPort", receiver.port()}});
    launch();
    ASSERT_EQ(app->hostAddress(), std::nullopt);
    centredSample();
    EXPECT_TRUE(settle(receiver).empty());
    app->setHostAddress(std::optional<std::string>(""));
    centredSample();
    EXPECT_TRUE(settle(receiver).empty());
}

TEST_F(DatagramSend, PortAbove65535WrapsToItsLow16Bits)
{
    testsupport::UdpReceiver receiver;
    launch();
    app->setHostAddress(std::optional<std::string>("127.0.0.1"));
    // 3 * 65536 leaves the low 16 bits as they are, so the datagram still reaches the receiver,
    // while the setting keeps the full number.
    app->setHostPort(65536u * 3 + receiver.port());
    centredSample();
    EXPECT_EQ(collect(receiver, 1).size(), 1u);
    EXPECT_EQ(ctx->userDefaults().integerForKey("hostPort"), 65536 * 3 + receiver.port());
}

TEST_F(DatagramSend, HostChangedBetweenTwoSamplesTakesEffectAtTheNext)
{
    testsupport::UdpReceiver first, second(AF_INET6);
    launch();
    app->setHostAddress(std::optional<std::string>("127.0.0.1"));
    app->setHostPort(first.port());
    centredSample();
    // The loop isn't turned explicitly between the two samples here, yet the first datagram still
    // has to go to the address in force at its own sample.
    app->setHostAddress(std::optional<std::string>("::1"));
    app->setHostPort(second.port());
    sample(0, -0.7071, -0.7071);
    auto toSecond = collect(second, 1);
    auto toFirst = first.drain();
    EXPECT_EQ(toFirst.size(), 1u);
    EXPECT_EQ(toSecond.size(), 1u);
}

TEST_F(DatagramSend, TouchAndHeldTiltFieldsOnTheWire)
{
    testsupport::UdpReceiver receiver;
    launch();
    app->setHostAddress(std::optional<std::string>("localhost"));
    app->setHostPort(receiver.port());
    app->setTouch_x(0.0f);
    app->setTouch_y(1.0f);
    centredSample();
    auto got = collect(receiver, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (std::vector<std::uint8_t>{0x01, 0x7F, 0xFF, 0x7F, 0xFF, 0x00, 0x00, 0xFF, 0xFF}));
}

TEST_F(DatagramSend, LastDatagramLeavesBeforeTheSettingsAreWritten)
{
    testsupport::UdpReceiver receiver;
    launch();
    app->setHostAddress(std::optional<std::string>("127.0.0.1"));
    app->setHostPort(receiver.port());
    // Writes the file now, so that a touch_x found in it later can only come from the change that
    // follows.
    ctx->userDefaults().synchronize();
    app->setTouch_x(0.25f);
    // The run ends in the very pass of its last sample, before the socket's turn came.
    centredSample();
    // Shows that the datagram is still waiting; otherwise the empty queue after
    // applicationWillTerminate would prove nothing.
    ASSERT_EQ(app->socket()->queuedCount(), 1u);
    app->applicationWillTerminate(UIApplication::sharedApplication());
    // Sent by the time the application is told of the end, while the settings it wrote
    // there are still on their way to the disk.
    EXPECT_EQ(app->socket()->queuedCount(), 0u);
    EXPECT_EQ(receiver.drain().size(), 1u);
    EXPECT_FALSE(storedFile().contains("touch_x"));
    terminate();
    EXPECT_EQ(storedFile().at("touch_x"), 0.25f);
}
