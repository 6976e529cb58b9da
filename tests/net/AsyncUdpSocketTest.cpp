/*
 * Drives an AsyncUdpSocket against real loopback receivers and checks what arrives, in which
 * order, and what the delegate is told. The fixture builds a platform context with its run loop, a
 * recording delegate, a resolver that answers from a table, and counters fed by the socket's
 * activity handler. A send call queues a datagram or refuses it; queued datagrams leave when the
 * loop turns, when the queue is flushed or when the socket is destroyed. Names are looked up on
 * another thread and the answer comes back through the loop, so a test has to turn the loop until
 * the lookup has ended before a send to that name is accepted. One derived fixture swaps the real
 * clock for one that the test advances by hand.
 */
#include "platform/net/AsyncUdpSocket.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/PlatformContext.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using Address = AsyncUdpSocket::Address;

namespace {

// The index travels in bytes 1 and 2, high byte first, so an arrival can be matched to the call
// that sent it: index 300 becomes 1 and 44. An index above 65535 would lose its upper bits.
std::vector<std::uint8_t> payload(int index)
{
    return {1, static_cast<std::uint8_t>(index >> 8), static_cast<std::uint8_t>(index & 0xFF), 0, 0, 0, 0, 0xAB, 0xCD};
}

// The inverse of payload: bytes 1 and 44 give (1 << 8) | 44 = 300. Any length other than nine
// gives -1, which matches no index used here.
int indexOf(const std::vector<std::uint8_t>& bytes) { return bytes.size() == 9 ? (bytes[1] << 8) | bytes[2] : -1; }

// Text that does not parse as a literal address gives a default-constructed Address, not an
// exception.
Address numeric(const std::string& text, std::uint16_t port)
{
    return Address::numeric(text, port).value_or(Address{});
}

// Keeps the reports in the order they come. Tests compare the whole lists, so a missing, repeated
// or misplaced report fails them.
struct RecordingDelegate : AsyncUdpSocketDelegate {
    std::vector<long> sent;
    std::vector<std::pair<long, int>> notSent;
    void onUdpSocketDidSendDataWithTag(long tag) override { sent.push_back(tag); }
    void onUdpSocketDidNotSendDataWithTag(long tag, int error) override { notSent.emplace_back(tag, error); }
};

// A resolver that answers from a table and counts its calls; it runs on the lookup thread.
struct FakeNames {
    // Atomic because the lookup thread increments it while the test thread reads it.
    std::atomic<int> calls{0};
    // Has no lock, so a test may change it only while no lookup is running: before the first one,
    // or after finishLookup.
    std::map<std::string, std::vector<std::string>> table;

    // The closure holds a shared reference to its own table, so a lookup that is still running
    // when the fixture goes away keeps reading live memory.
    AsyncUdpSocket::Resolver resolver(std::shared_ptr<FakeNames> self)
    {
        return [self](const std::string& host, std::uint16_t port) {
            self->calls++;
            std::vector<Address> out;
            // A host that is not in the table gives an empty list, which the socket takes as a
            // name that did not resolve.
            auto it = self->table.find(host);
            if (it != self->table.end())
                for (const auto& text : it->second)
                    out.push_back(numeric(text, port));
            return out;
        };
    }
};

class AsyncUdpSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock is chosen here once, so a derived fixture must set manualClock_ before it
        // calls this SetUp.
        ctx_ = std::make_unique<PlatformContext>(PlatformContext::Options{dir_ / "defaults.json", {}, manualClock_});
        ctx_->log().setSink([this](const std::string& line) { log_.push_back(line); });
        names_ = std::make_shared<FakeNames>();
        // The socket gets a plain pointer to delegate_, which is a member declared before socket_
        // and therefore outlives it.
        socket_ = std::make_unique<AsyncUdpSocket>(&delegate_);
        socket_->setResolver(names_->resolver(names_));
        socket_->setActivityHandler([this](bool active) {
            (active ? lookupsStarted_ : lookupsEnded_)++;
            lookupActive_ = active;
        });
    }

    void TearDown() override
    {
        // The reverse of SetUp: destroying the socket still transmits what is queued, so it goes
        // before the context that owns the run loop. A test that has already reset the socket is
        // fine, as resetting an empty pointer does nothing.
        socket_.reset();
        ctx_.reset();
    }

    RunLoop& loop() { return ctx_->runLoop(); }

    // Returns false if the timeout passes before the predicate holds, which is why the callers
    // wrap it in ASSERT_TRUE.
    bool runUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = 5000ms)
    {
        return loop().runUntil(pred, timeout);
    }

    // True means that the datagram was queued, not that it has left. The index is both payload and
    // tag, so arrivals and delegate reports can be compared with the same numbers. The timeout of
    // -1 means that the datagram does not expire in the queue.
    bool send(int index, const std::string& host, std::uint16_t port)
    {
        return socket_->sendDataToHostPortWithTimeoutTag(payload(index), host, port, -1, index);
    }

    // Runs the loop until the running lookup has handed its answer back.
    void finishLookup()
    {
        // Returns at once if no lookup is active, so it has to follow a send that started one.
        ASSERT_TRUE(runUntil([&] { return !lookupActive_; })) << "the lookup never finished";
    }

    bool manualClock_ = false;
    testsupport::TempDir dir_;
    std::unique_ptr<PlatformContext> ctx_;
    std::vector<std::string> log_;
    std::shared_ptr<FakeNames> names_;
    RecordingDelegate delegate_;
    std::unique_ptr<AsyncUdpSocket> socket_;
    // Counts each report of activity, while lookupsEnded_ counts each report of its end. They can
    // differ: when one lookup leads straight into the next, the handler hears two starts and one
    // end.
    int lookupsStarted_ = 0;
    int lookupsEnded_ = 0;
    bool lookupActive_ = false;
};

struct DestinationCase {
    const char* name; // the test's name
    const char* host;
    // The loopback address that must get the datagram. A receiver is bound to this family alone,
    // so a wrong choice of family shows up as nothing arriving.
    const char* receiverAddress;
};

class AsyncUdpSocketDestinationTest : public AsyncUdpSocketTest,
                                      public ::testing::WithParamInterface<DestinationCase> {};

// Loopback words and literal addresses go out without any lookup; IPv4 is preferred when
// the destination has both families.
TEST_P(AsyncUdpSocketDestinationTest, ReachesTheAddressWithoutALookup)
{
    LoopbackReceiver receiver(GetParam().receiverAddress);
    ASSERT_TRUE(send(7, GetParam().host, receiver.port()));
    ASSERT_TRUE(runUntil([&] { return receiver.poll() >= 1; }));
    EXPECT_EQ(receiver.received()[0].bytes, payload(7));
    // The two checks cover different sides: the resolver was not called, and the activity handler
    // did not announce a lookup.
    EXPECT_EQ(names_->calls, 0);
    EXPECT_EQ(lookupsStarted_, 0);
    EXPECT_EQ(delegate_.sent, std::vector<long>{7});
}

// The last argument turns each case's name into the test's suffix. GoogleTest takes only letters,
// digits and underscores there, so the host text itself could not serve.
INSTANTIATE_TEST_SUITE_P(Hosts, AsyncUdpSocketDestinationTest,
                         ::testing::Values(DestinationCase{"Localhost", "localhost", "127.0.0.1"},
                                           DestinationCase{"LoopbackWord", "loopback", "127.0.0.1"},
                                           DestinationCase{"IPv4", "127.0.0.1", "127.0.0.1"},
                                           DestinationCase{"IPv4Shorthand", "127.1", "127.0.0.1"},
                                           DestinationCase{"IPv6", "::1", "::1"},
                                           DestinationCase{"IPv6Uncompressed", "0:0:0:0:0:0:0:1", "::1"},
                                           // A v6-only socket cannot reach a mapped address;
                                           // it is the IPv4 host it names.
                                           DestinationCase{"IPv4MappedIPv6", "::ffff:127.0.0.1", "127.0.0.1"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AsyncUdpSocketTest, EmptyHostIsRefusedAndNothingLeaves)
{
    LoopbackReceiver receiver("127.0.0.1");
    EXPECT_FALSE(send(1, "", receiver.port()));
    // The explicit length of 10 keeps the zero byte inside the string. Without it the string would
    // end at "local", and the test would ask about an ordinary name.
    EXPECT_FALSE(
        socket_->sendDataToHostPortWithTimeoutTag(payload(2), std::string("local\0host", 10), receiver.port(), -1, 2));
    EXPECT_EQ(socket_->queuedCount(), 0u);
    EXPECT_EQ(lookupsStarted_, 0);
    // A marker sent after the refusals is the first thing that arrives.
    ASSERT_TRUE(send(3, "localhost", receiver.port()));
    ASSERT_TRUE(runUntil([&] { return receiver.poll() >= 1; }));
    EXPECT_EQ(indexOf(receiver.received()[0].bytes), 3);
    EXPECT_TRUE(delegate_.notSent.empty());
}

// The loopback words are exact: anything else is a name for the resolver.
TEST_F(AsyncUdpSocketTest, NearMissesOfLoopbackWordsAreLookedUp)
{
    // Each lookup has to finish before the next host is tried, because a name sent during a
    // running lookup starts none of its own. The table is empty, so each of the four ends without
    // an address and nothing goes to port 9.
    for (const char* host : {"Localhost", "LOOPBACK", " localhost", "localhost."}) {
        lookupsStarted_ = 0;
        EXPECT_FALSE(send(1, host, 9)) << host;
        EXPECT_EQ(lookupsStarted_, 1) << host;
        finishLookup();
    }
    EXPECT_EQ(names_->calls, 4);
    EXPECT_EQ(socket_->queuedCount(), 0u);
}

TEST_F(AsyncUdpSocketTest, SendQueuesAndTransmitsInCallOrderOnLaterPasses)
{
    // One dual-stack receiver sees both families' arrivals in a single order.
    LoopbackReceiver receiver("::", 0, /*dualStack=*/true);
    // Well below the 256 datagrams the queue holds, so none is dropped. Even indexes go to IPv4
    // and odd ones to IPv6, so draining one family before the other would show as a wrong order.
    constexpr int kCount = 20;
    for (int i = 0; i < kCount; ++i)
        ASSERT_TRUE(send(i, i % 2 ? "::1" : "127.0.0.1", receiver.port()));

    // Loopback delivery is immediate, so anything sent inside the calls would be here now.
    EXPECT_EQ(receiver.poll(), 0u);
    EXPECT_EQ(socket_->queuedCount(), static_cast<size_t>(kCount));
    EXPECT_TRUE(delegate_.sent.empty());

    ASSERT_TRUE(runUntil([&] { return receiver.poll() >= kCount; }));
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(indexOf(receiver.received()[i].bytes), i);
        EXPECT_EQ(receiver.received()[i].family, i % 2 ? AF_INET6 : AF_INET) << i;
    }
    EXPECT_EQ(socket_->queuedCount(), 0u);
    ASSERT_EQ(delegate_.sent.size(), static_cast<size_t>(kCount));
    for (int i = 0; i < kCount; ++i)
        EXPECT_EQ(delegate_.sent[i], i);
}

// What a pass queues leaves at the end of that same pass, before the end-of-pass handlers (a
// settings write) and the drawing: no second pass, no wait for the socket to be writable.
TEST_F(AsyncUdpSocketTest, ADatagramQueuedInAPassLeavesAtItsEndBeforeAnythingElse)
{
    LoopbackReceiver receiver("127.0.0.1");
    std::vector<std::string> order;
    // The guard makes this handler write one entry, right after "queued"; passes before the send,
    // or after the entry, add nothing. Polling the receiver here shows whether the datagram had
    // already left by this point of the pass.
    auto endOfPass = loop().addEndOfPassHandler([&] {
        if (!order.empty() && order.back() == "queued")
            order.push_back(std::string(loop().isOutputHeld() ? "held" : "free") + " at end of pass, " +
                            std::to_string(receiver.poll()) + " arrived");
    });
    auto display = loop().addDisplayHandler([&] {
        if (!order.empty() && order.back().find("end of pass") != std::string::npos)
            order.push_back("drawn");
    });
    auto sample = loop().performAfterDelay(0, [&] {
        ASSERT_TRUE(send(7, "127.0.0.1", receiver.port()));
        order.push_back("queued");
    });
    // Exactly one pass with no waiting: work put off to a second pass would leave the order list
    // short.
    loop().runOnce(RunLoop::Duration::zero());
    EXPECT_EQ(order, (std::vector<std::string>{"queued", "free at end of pass, 1 arrived", "drawn"}));
    EXPECT_EQ(delegate_.sent, (std::vector<long>{7}));
    EXPECT_EQ(socket_->queuedCount(), 0u);
}

TEST_F(AsyncUdpSocketTest, FullQueueDropsTheOldest)
{
    LoopbackReceiver receiver("127.0.0.1");
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(send(i, "127.0.0.1", receiver.port()));
    // 300 sends into a queue of 256 push out 300 - 256 = 44, which are tags 0 to 43. The loop has
    // not turned yet, so those drops are reported from inside the send calls.
    EXPECT_EQ(socket_->queuedCount(), 256u);
    ASSERT_EQ(delegate_.notSent.size(), 44u);
    for (int i = 0; i < 44; ++i)
        EXPECT_EQ(delegate_.notSent[i], std::make_pair(long(i), ENOBUFS));

    ASSERT_TRUE(runUntil([&] { return socket_->queuedCount() == 0; }));
    // Only the first arrival is checked at the receiver, since a UDP receive buffer may itself
    // lose part of such a burst. The delegate's list vouches for the last one.
    ASSERT_GE(receiver.poll(), 1u);
    EXPECT_EQ(indexOf(receiver.received().front().bytes), 44);
    EXPECT_EQ(delegate_.sent.front(), 44);
    EXPECT_EQ(delegate_.sent.back(), 299);
}

TEST_F(AsyncUdpSocketTest, TransmissionErrorDropsThatDatagramAndGoesOn)
{
    LoopbackReceiver receiver("127.0.0.1");
    // The kernel refuses port 0 at sendto time.
    ASSERT_TRUE(send(1, "localhost", 0));
    ASSERT_TRUE(send(2, "localhost", receiver.port()));
    ASSERT_TRUE(send(3, "127.0.0.1", 0));
    ASSERT_TRUE(send(4, "localhost", receiver.port()));
    ASSERT_TRUE(runUntil([&] { return receiver.poll() >= 2; }));
    EXPECT_EQ(indexOf(receiver.received()[0].bytes), 2);
    EXPECT_EQ(indexOf(receiver.received()[1].bytes), 4);
    // Datagram 3 is queued before 4, so once 4 has arrived both failures have been reported. A
    // failure neither stops the queue nor disturbs the order of the others.
    EXPECT_EQ(delegate_.notSent, (std::vector<std::pair<long, int>>{{1, EINVAL}, {3, EINVAL}}));
    EXPECT_EQ(delegate_.sent, (std::vector<long>{2, 4}));
    // The same failure twice is one line in the log, not one per datagram.
    EXPECT_EQ(log_.size(), 1u);
}

TEST_F(AsyncUdpSocketTest, ChangedHostAppliesToTheNextDatagram)
{
    LoopbackReceiver four("127.0.0.1");
    // Bound to the same port number in the other family, so the host alone decides which receiver
    // gets a datagram.
    LoopbackReceiver six("::1", four.port());
    ASSERT_TRUE(send(1, "127.0.0.1", four.port()));
    ASSERT_TRUE(send(2, "::1", four.port()));
    ASSERT_TRUE(send(3, "localhost", four.port()));
    ASSERT_TRUE(runUntil([&] { return four.poll() >= 2 && six.poll() >= 1; }));
    EXPECT_EQ(indexOf(four.received()[0].bytes), 1);
    EXPECT_EQ(indexOf(four.received()[1].bytes), 3);
    EXPECT_EQ(indexOf(six.received()[0].bytes), 2);
}

TEST_F(AsyncUdpSocketTest, ResolvedNameIsKeptAcrossPortChangesAndReplacedOnHostChange)
{
    LoopbackReceiver first("127.0.0.1");
    LoopbackReceiver second("127.0.0.1");
    LoopbackReceiver six("::1", first.port());
    // Both families are listed, and the later arrivals at the IPv4 receivers show that IPv4 is
    // chosen.
    names_->table["four.test"] = {"127.0.0.1", "::1"};
    names_->table["six.test"] = {"::1"};

    // The first send to an unknown name starts the lookup and is refused. The datagram is not kept
    // for later: the first arrival below is 3.
    EXPECT_FALSE(send(1, "four.test", first.port()));
    EXPECT_EQ(lookupsStarted_, 1);
    EXPECT_FALSE(send(2, "four.test", first.port())) << "refused while the lookup runs";
    EXPECT_EQ(lookupsStarted_, 1);
    finishLookup();
    EXPECT_EQ(lookupsEnded_, 1);

    ASSERT_TRUE(send(3, "four.test", first.port()));
    ASSERT_TRUE(send(4, "four.test", second.port()));
    EXPECT_EQ(names_->calls, 1) << "a new port needs no new lookup";
    ASSERT_TRUE(runUntil([&] { return first.poll() >= 1 && second.poll() >= 1; }));
    EXPECT_EQ(indexOf(first.received()[0].bytes), 3);
    EXPECT_EQ(indexOf(second.received()[0].bytes), 4);

    EXPECT_FALSE(send(5, "six.test", first.port()));
    finishLookup();
    ASSERT_TRUE(send(6, "six.test", first.port()));
    ASSERT_TRUE(runUntil([&] { return six.poll() >= 1; }));
    EXPECT_EQ(indexOf(six.received()[0].bytes), 6);
    EXPECT_EQ(names_->calls, 2);
    // The count covers the receiver's whole life, so 1 means that datagrams 1, 2 and 5 did not
    // turn up late.
    EXPECT_EQ(first.poll(), 1u);
}

// Names typed one after another while a lookup runs: only the latest is looked up next.
TEST_F(AsyncUdpSocketTest, OneLookupAtATimeAndTheLatestNameWins)
{
    LoopbackReceiver receiver("127.0.0.1");
    // The gate, the list and the mutex are shared and captured by value, so the lookup thread can
    // go on using them even if the test function returns early on a failed assertion.
    auto gate = std::make_shared<std::atomic<bool>>(false);
    auto seen = std::make_shared<std::vector<std::string>>();
    auto mutex = std::make_shared<std::mutex>();
    socket_->setResolver([gate, seen, mutex](const std::string& host, std::uint16_t port) {
        while (!*gate)
            std::this_thread::sleep_for(1ms);
        std::lock_guard<std::mutex> lock(*mutex);
        seen->push_back(host);
        return std::vector<Address>{numeric("127.0.0.1", port)};
    });
    // "h" starts a lookup that the gate holds open. "ho" becomes the waiting name and "hos" takes
    // its place, so "ho" is not asked for at all.
    EXPECT_FALSE(send(1, "h", receiver.port()));
    EXPECT_FALSE(send(2, "ho", receiver.port()));
    EXPECT_FALSE(send(3, "hos", receiver.port()));
    EXPECT_EQ(lookupsStarted_, 1);
    *gate = true;
    // The predicate itself sends. Each try is refused until "hos" has resolved, and the first one
    // accepted ends the wait.
    ASSERT_TRUE(runUntil([&] { return send(4, "hos", receiver.port()); }));
    EXPECT_EQ(lookupsStarted_, 2);
    EXPECT_EQ(lookupsEnded_, 1) << "the activity stays on from the first lookup to the last";
    {
        std::lock_guard<std::mutex> lock(*mutex);
        EXPECT_EQ(*seen, (std::vector<std::string>{"h", "hos"}));
    }
    ASSERT_TRUE(runUntil([&] { return receiver.poll() >= 1; }));
    EXPECT_EQ(indexOf(receiver.received()[0].bytes), 4);
}

class AsyncUdpSocketManualClockTest : public AsyncUdpSocketTest {
protected:
    void SetUp() override
    {
        // Must come first, because the base SetUp reads the flag when it builds the context.
        manualClock_ = true;
        AsyncUdpSocketTest::SetUp();
    }
};

TEST_F(AsyncUdpSocketManualClockTest, UnresolvedNameIsRefusedAndRetriedAtMostOncePerSecond)
{
    LoopbackReceiver receiver("127.0.0.1");
    EXPECT_FALSE(send(1, "late.test", receiver.port()));
    finishLookup();
    EXPECT_EQ(names_->calls, 1);

    // Samples keep coming at 20 Hz; the failed name is not asked again at that pace.
    loop().advanceClock(500ms);
    EXPECT_FALSE(send(2, "late.test", receiver.port()));
    EXPECT_EQ(lookupsStarted_, 1);

    names_->table["late.test"] = {"127.0.0.1"};
    // The clock now stands 500 + 600 = 1100 ms after the failure, past the one-second pause, so
    // the next send starts a second lookup. That send is still refused, as the answer is not back
    // yet.
    loop().advanceClock(600ms);
    EXPECT_FALSE(send(3, "late.test", receiver.port()));
    EXPECT_EQ(lookupsStarted_, 2);
    finishLookup();
    EXPECT_EQ(names_->calls, 2);

    ASSERT_TRUE(send(4, "late.test", receiver.port()));
    ASSERT_TRUE(runUntil([&] { return receiver.poll() >= 1; }));
    EXPECT_EQ(indexOf(receiver.received()[0].bytes), 4);
    EXPECT_EQ(receiver.poll(), 1u);
    EXPECT_TRUE(log_.empty()) << "a name that does not resolve is not logged";
}

TEST_F(AsyncUdpSocketManualClockTest, DatagramStillQueuedAfterItsTimeoutIsDropped)
{
    LoopbackReceiver receiver("127.0.0.1");
    ASSERT_TRUE(socket_->sendDataToHostPortWithTimeoutTag(payload(1), "localhost", receiver.port(), 0.2, 1));
    ASSERT_TRUE(socket_->sendDataToHostPortWithTimeoutTag(payload(2), "localhost", receiver.port(), 0.5, 2));
    ASSERT_TRUE(send(3, "localhost", receiver.port()));
    // At 300 ms the first datagram is past its 0.2 s and is dropped with ETIMEDOUT, the second has
    // 0.2 s of its 0.5 s left, and the third has no limit.
    loop().advanceClock(300ms);
    ASSERT_TRUE(runUntil([&] { return receiver.poll() >= 2; }));
    EXPECT_EQ(indexOf(receiver.received()[0].bytes), 2);
    EXPECT_EQ(indexOf(receiver.received()[1].bytes), 3);
    EXPECT_EQ(delegate_.notSent, (std::vector<std::pair<long, int>>{{1, ETIMEDOUT}}));
}

TEST_F(AsyncUdpSocketTest, SlowLookupDoesNotHoldUpTheLoop)
{
    LoopbackReceiver receiver("127.0.0.1");
    socket_->setResolver([](const std::string& host, std::uint16_t port) {
        std::this_thread::sleep_for(2s);
        std::vector<Address> out;
        if (host == "slow.test")
            out.push_back(numeric("127.0.0.1", port));
        return out;
    });

    int ticks = 0;
    int ticksWhileLookingUp = -1;
    int acceptedWhileLookingUp = 0;
    // Replaces the fixture's handler, so it has to keep lookupActive_ up to date itself; the start
    // and end counters stay at zero in this test.
    socket_->setActivityHandler([&](bool active) {
        lookupActive_ = active;
        if (!active)
            ticksWhileLookingUp = ticks;
    });
    // A tick every 50 ms over a lookup of 2 s makes about 40, and the bound of 20 below leaves
    // room for a slow machine. Each tick also tries to send, which has to be refused while the
    // lookup runs.
    auto sampler = loop().addTimer(loop().now() + 50ms, 50ms, [&] {
        ++ticks;
        if (lookupActive_ && send(100 + ticks, "slow.test", receiver.port()))
            ++acceptedWhileLookingUp;
    });

    EXPECT_FALSE(send(1, "slow.test", receiver.port()));
    EXPECT_TRUE(lookupActive_);
    ASSERT_TRUE(runUntil([&] { return !lookupActive_; }, 10000ms));
    // About 40 ticks fit in the lookup; a loop held up by it would have seen one or two.
    EXPECT_GE(ticksWhileLookingUp, 20);
    EXPECT_EQ(acceptedWhileLookingUp, 0);
    EXPECT_EQ(receiver.poll(), 0u);

    ASSERT_TRUE(send(2, "slow.test", receiver.port()));
    ASSERT_TRUE(runUntil([&] { return receiver.poll() >= 1; }));
    EXPECT_EQ(indexOf(receiver.received()[0].bytes), 2);
}

TEST_F(AsyncUdpSocketTest, SocketDestroyedDuringALookupIsLeftAlone)
{
    auto gate = std::make_shared<std::atomic<bool>>(false);
    socket_->setResolver([gate](const std::string&, std::uint16_t port) {
        while (!*gate)
            std::this_thread::sleep_for(1ms);
        return std::vector<Address>{numeric("127.0.0.1", port)};
    });
    EXPECT_FALSE(send(1, "gone.test", 9));
    EXPECT_EQ(lookupsStarted_, 1);
    // The gate is still closed here, so a destructor that waited for the lookup thread would hang
    // at this line.
    socket_.reset();
    *gate = true;
    // The lookup thread holds the last other reference to the resolver and its gate.
    for (int i = 0; i < 5000 && gate.use_count() > 1; ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(gate.use_count(), 1) << "the lookup thread did not finish";
    // Gives an answer that the lookup thread may have posted to the loop several passes in which
    // to be delivered.
    for (int i = 0; i < 5; ++i)
        loop().runOnce(10ms);
    EXPECT_EQ(lookupsEnded_, 0) << "nothing is reported by a socket that is gone";
}

TEST_F(AsyncUdpSocketTest, QueuedDatagramsLeaveWhenTheSocketIsDestroyed)
{
    LoopbackReceiver receiver("::1");
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(send(i, "::1", receiver.port()));
    socket_.reset();
    // Waits on the receiver without turning the loop, so the datagrams must have been sent by the
    // destructor.
    ASSERT_TRUE(receiver.waitFor(3, 2000));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(indexOf(receiver.received()[i].bytes), i);
    EXPECT_TRUE(delegate_.sent.empty()) << "no report reaches an owner that is going away";
}

TEST_F(AsyncUdpSocketTest, FlushQueueTransmitsWithoutTheLoop)
{
    LoopbackReceiver receiver("127.0.0.1");
    ASSERT_TRUE(send(5, "localhost", receiver.port()));
    // Unlike destruction, a flush does report to the delegate, as the last check shows.
    socket_->flushQueue(1.0);
    EXPECT_EQ(socket_->queuedCount(), 0u);
    ASSERT_TRUE(receiver.waitFor(1, 2000));
    EXPECT_EQ(delegate_.sent, std::vector<long>{5});
}

// Needs no fixture: the system resolver is a static function, and a literal address gives one
// entry, in its own family.
TEST(AsyncUdpSocketSystemResolver, AnswersLiteralsWithFirstOfEachFamily)
{
    auto v4 = AsyncUdpSocket::systemResolver("127.0.0.1", 4464);
    ASSERT_EQ(v4.size(), 1u);
    EXPECT_EQ(v4[0].toString(), "127.0.0.1:4464");
    auto v6 = AsyncUdpSocket::systemResolver("::1", 56244);
    ASSERT_EQ(v6.size(), 1u);
    EXPECT_EQ(v6[0].toString(), "[::1]:56244");
}

} // namespace
