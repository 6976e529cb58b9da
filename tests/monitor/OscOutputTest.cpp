/*
 * Checks the OSC forwarding twice over: OscOutput called directly, and the built monitor run as a
 * child process. In both cases a liblo server on a port of its own collects the messages, and the
 * tests take them out in order of arrival. One accepted datagram is expected as three messages,
 * tilt, touch and raw, under the chosen prefix. The process tests wait for the "listening on" line
 * before they send, because a UDP datagram sent to a port that is not yet bound is lost.
 */
#include "MonitorProcess.h"

#include "tools/trevan-monitor/OscOutput.h"

#include <gtest/gtest.h>
#include <lo/lo.h>
#include <nlohmann/json.hpp>

using namespace std::chrono_literals;
using namespace monitor_test;

namespace {

struct OscMessage {
    std::string path;
    std::string types;
    std::vector<double> args; // floats and ints alike
};

// liblo's own server on the loopback, collecting what arrives.
class OscReceiver {
public:
    OscReceiver()
    {
        // A null port lets liblo pick a free one, which port() reports afterwards. The error
        // handler does nothing, so a failure shows only as the null server tested below.
        server_ = lo_server_new_with_proto(nullptr, LO_UDP, [](int, const char*, const char*) {});
        if (!server_)
            throw std::runtime_error("cannot start an OSC server");
        // A null path and null types match every message, so one with a wrong path or wrong types
        // is collected too and fails the comparison. The server keeps the this pointer, so the
        // receiver must stay where it was built.
        lo_server_add_method(server_, nullptr, nullptr, &OscReceiver::handler, this);
    }
    ~OscReceiver() { lo_server_free(server_); }

    std::uint16_t port() const { return static_cast<std::uint16_t>(lo_server_get_port(server_)); }

    // Returns the oldest message not yet taken. Receiving goes on in slices of up to 10 ms until
    // something arrives or the time is up. One receive can deliver several messages when they come
    // as a bundle, and the rest then wait in received_ for later calls, which return them without
    // touching the socket.
    std::optional<OscMessage> next(std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (received_.empty() && std::chrono::steady_clock::now() < deadline)
            lo_server_recv_noblock(server_, 10);
        if (received_.empty())
            return std::nullopt;
        OscMessage m = received_.front();
        received_.erase(received_.begin());
        return m;
    }

private:
    static int handler(const char* path, const char* types, lo_arg** argv, int argc, lo_message, void* self)
    {
        OscMessage m{path, types, {}};
        // liblo's arguments are only 4-byte aligned inside the message, so they are copied
        // out rather than read through the 8-byte lo_arg union.
        for (int i = 0; i < argc; ++i) {
            if (types[i] == 'f') {
                float f;
                std::memcpy(&f, argv[i], sizeof f);
                m.args.push_back(f);
            } else if (types[i] == 'i') {
                std::int32_t n;
                std::memcpy(&n, argv[i], sizeof n);
                m.args.push_back(n);
            } else {
                // NAN keeps the arguments in step with the type string, and as it equals nothing,
                // a comparison with it fails.
                m.args.push_back(NAN);
            }
        }
        static_cast<OscReceiver*>(self)->received_.push_back(m);
        // Zero tells liblo that the message has been dealt with.
        return 0;
    }

    lo_server server_ = nullptr;
    std::vector<OscMessage> received_;
};

void expectMessage(OscReceiver& receiver, const std::string& path, const std::string& types,
                   const std::vector<double>& args)
{
    auto m = receiver.next(3s);
    ASSERT_TRUE(m) << "no OSC message " << path;
    EXPECT_EQ(m->path, path);
    EXPECT_EQ(m->types, types) << path;
    // Stops here on a different count, since the loop below indexes both lists.
    ASSERT_EQ(m->args.size(), args.size()) << path;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (types[i] == 'f')
            EXPECT_FLOAT_EQ(m->args[i], args[i]) << path << " argument " << i;
        else
            EXPECT_EQ(m->args[i], args[i]) << path << " argument " << i;
    }
}

// The order of the three calls is part of the check: each takes the next message, so touch before
// tilt would fail.
void expectValues(OscReceiver& receiver, const std::string& prefix, std::array<std::uint16_t, 4> raw)
{
    // Divides in single precision, as the values travel as OSC floats. 32767 gives about
    // 0.4999924.
    const auto r = [&](int i) { return static_cast<double>(static_cast<float>(raw[i]) / 65535.0f); };
    expectMessage(receiver, prefix + "/tilt", "ff", {r(0), r(1)});
    expectMessage(receiver, prefix + "/touch", "ff", {r(2), r(3)});
    expectMessage(receiver, prefix + "/raw", "iiii", {double(raw[0]), double(raw[1]), double(raw[2]), double(raw[3])});
}

TEST(OscOutput, SendsTiltTouchAndRawUnderThePrefix)
{
    OscReceiver receiver;
    // The empty prefix is valid and leaves plain paths such as /tilt.
    for (const std::string prefix : {"/trevan", "/synth/pad1", ""}) {
        std::string error;
        auto osc = OscOutput::create("localhost", receiver.port(), prefix, error);
        ASSERT_TRUE(osc) << error;
        EXPECT_EQ(osc->destination(), "127.0.0.1:" + std::to_string(receiver.port()));
        ControlValues v;
        v.raw = {0, 65535, 32767, 1};
        EXPECT_TRUE(osc->send(v));
        expectValues(receiver, prefix, v.raw);
    }
    EXPECT_FALSE(receiver.next(100ms)) << "three messages per datagram, no more";
}

TEST(OscOutput, RejectsBadPrefixes)
{
    for (const char* good : {"", "/trevan", "/a/b-c_d.e", "/x1"})
        EXPECT_TRUE(OscOutput::validPrefix(good)) << good;
    for (const char* bad :
         {"trevan", "/", "/trevan/", "//x", "/a b", "/a*", "/a?", "/[a]", "/{a,b}", "/a#", "/caf\xc3\xa9"})
        EXPECT_FALSE(OscOutput::validPrefix(bad)) << bad;
    std::string error;
    EXPECT_FALSE(OscOutput::create("127.0.0.1", 9000, "/a b", error));
    EXPECT_EQ(error, "invalid OSC prefix '/a b'");
}

// The whole monitor: valid datagrams go out as OSC, malformed ones are counted and go nowhere,
// and the JSON view goes on alongside.
TEST(OscOutput, MonitorForwardsValidDatagramsOnly)
{
    OscReceiver receiver;
    const std::uint16_t port = freePortOnBothFamilies();
    ASSERT_NE(port, 0);
    // The monitor ends by itself after three valid datagrams. Seven are sent below and the
    // malformed four must not count towards the three, or it would exit before the last steps.
    MonitorProcess monitor({"--json", "--count", "3", "--port", std::to_string(port), "--bind", "127.0.0.1", "--osc",
                            "127.0.0.1:" + std::to_string(receiver.port()), "--osc-prefix", "/pad"});
    std::optional<std::string> line;
    std::vector<std::string> notes;
    while ((line = monitor.stderrLine(10s)) && line->find("listening on") == std::string::npos)
        notes.push_back(*line);
    ASSERT_TRUE(line) << "the monitor did not start";
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0],
              "trevan-monitor: forwarding OSC to 127.0.0.1:" + std::to_string(receiver.port()) + " under /pad");

    // One datagram and what should come of it.
    struct Step {
        std::vector<std::uint8_t> bytes;
        std::optional<std::array<std::uint16_t, 4>> forwarded; // nothing: malformed
    };
    // A valid datagram is nine bytes: the type 0x01, then four 16-bit numbers with the high byte
    // first. 0x7F 0xFF is 32767 and 0x80 0x00 is 32768.
    const Step steps[] = {
        {{0x01, 0x7F, 0xFF, 0x7F, 0xFF, 0x00, 0x00, 0xFF, 0xFF}, std::array<std::uint16_t, 4>{32767, 32767, 0, 65535}},
        {{0x01, 0x7F, 0xFF, 0x7F, 0xFF, 0x00, 0x00, 0xFF}, std::nullopt},             // short
        {{0x02, 0x7F, 0xFF, 0x7F, 0xFF, 0x00, 0x00, 0xFF, 0xFF}, std::nullopt},       // wrong type
        {{0x01, 0x7F, 0xFF, 0x7F, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00}, std::nullopt}, // long
        {{}, std::nullopt},                                                           // empty
        {{0x01, 0xFF, 0xFF, 0x00, 0x00, 0x12, 0x34, 0x80, 0x00}, std::array<std::uint16_t, 4>{65535, 0, 0x1234, 32768}},
        {{0x01, 0x00, 0x01, 0xFF, 0xFE, 0x7F, 0xFF, 0x7F, 0xFF}, std::array<std::uint16_t, 4>{1, 65534, 32767, 32767}},
    };
    Sender sender(AF_INET);
    std::uint64_t malformed = 0;
    for (const auto& step : steps) {
        sender.send(step.bytes, port);
        // Waiting for the line of each datagram before sending the next keeps the steps apart.
        // Malformed datagrams print a line as well, so there is one to wait for in either case.
        auto out = monitor.stdoutLine(5s);
        ASSERT_TRUE(out);
        const auto json = nlohmann::json::parse(*out);
        if (step.forwarded) {
            expectValues(receiver, "/pad", *step.forwarded);
        } else {
            // The field carries the running total, so it goes from 1 to 4 over the malformed
            // steps.
            EXPECT_EQ(json.at("malformed"), ++malformed) << *out;
            EXPECT_TRUE(json.contains("error")) << *out;
            EXPECT_FALSE(receiver.next(50ms)) << "a malformed datagram was forwarded: " << *out;
        }
    }
    EXPECT_EQ(monitor.waitExit(5s), std::optional<int>(0));
    EXPECT_FALSE(receiver.next(100ms));
}

// --invert and --deadzone reach OSC as they reach every bridge; the monitor's own output
// shows what arrived.
TEST(OscOutput, MonitorAppliesTheAxisSettingsBeforeForwarding)
{
    OscReceiver receiver;
    const std::uint16_t port = freePortOnBothFamilies();
    // There is no --count here, so the monitor runs until the MonitorProcess destructor kills it.
    MonitorProcess monitor({"--json", "--port", std::to_string(port), "--bind", "127.0.0.1", "--osc",
                            "127.0.0.1:" + std::to_string(receiver.port()), "--invert", "tilt_x,touch_x", "--deadzone",
                            "touch_y=0.5"});
    std::optional<std::string> line;
    while ((line = monitor.stderrLine(10s)) && line->find("listening on") == std::string::npos) {
    }
    ASSERT_TRUE(line) << "the monitor did not start";
    Sender sender(AF_INET);
    sender.send({0x01, 0x00, 0x00, 0x00, 0x64, 0x7F, 0xFF, 0x9C, 0x40}, port); // 0, 100, 32767, 40000
    auto out = monitor.stdoutLine(5s);
    ASSERT_TRUE(out);
    EXPECT_EQ(nlohmann::json::parse(*out).at("raw"), nlohmann::json::array({0, 100, 32767, 40000}));
    // tilt_x is inverted from 0 to 65535 and tilt_y passes unchanged. touch_x is inverted too, but
    // 32767 is the centre and stays there instead of turning into 65535 - 32767 = 32768. touch_y
    // lies 7233 from the centre, about 0.22 of the half range and inside the dead zone of 0.5, so
    // it goes out as the centre.
    expectValues(receiver, "/trevan", {65535, 100, 32767, 32767});
}

} // namespace
