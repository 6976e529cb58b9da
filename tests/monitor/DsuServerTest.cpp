// The DSU server through the real monitor: a client on the loopback asks it for version,
// port info and pad data while Trevan's datagrams arrive on the monitor's port.

#include "DsuClient.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

using namespace std::chrono_literals;
using namespace monitor_test;

namespace {

std::vector<std::uint8_t> control(std::uint16_t tiltX, std::uint16_t tiltY, std::uint16_t touchX, std::uint16_t touchY)
{
    return {0x01,
            std::uint8_t(tiltX >> 8),
            std::uint8_t(tiltX),
            std::uint8_t(tiltY >> 8),
            std::uint8_t(tiltY),
            std::uint8_t(touchX >> 8),
            std::uint8_t(touchX),
            std::uint8_t(touchY >> 8),
            std::uint8_t(touchY)};
}

constexpr std::uint16_t kC = 32767; // the centre on the wire

class DsuServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        port_ = freePortOnBothFamilies();
        dsuPort_ = freePortOnBothFamilies();
        ASSERT_NE(port_, 0);
        ASSERT_NE(dsuPort_, 0);
        monitor_ = std::make_unique<MonitorProcess>(std::vector<std::string>{
            "--json", "--port", std::to_string(port_), "--dsu", "127.0.0.1:" + std::to_string(dsuPort_)});
        for (;;) {
            auto line = monitor_->stderrLine(10s);
            ASSERT_TRUE(line) << "the monitor did not start";
            if (line->find("listening on") != std::string::npos)
                break;
            stderrLines_.push_back(*line);
        }
    }

    // Sends one control datagram and returns the monitor's JSON line for it.
    nlohmann::json datagram(const std::vector<std::uint8_t>& bytes)
    {
        trevan_.send(bytes, port_);
        auto line = monitor_->stdoutLine(5s);
        EXPECT_TRUE(line) << "no JSON line for a datagram";
        return line ? nlohmann::json::parse(*line) : nlohmann::json();
    }

    // Asks `client` for a version reply: the reply to a request sent after others proves
    // that the server has read those others, and that nothing else was sent meanwhile.
    void fence(DsuClient& client)
    {
        client.send(dsuRequest(kDsuVersion));
        auto reply = client.receive(5s);
        ASSERT_TRUE(reply) << "no version reply";
        ASSERT_EQ(reply->size(), 24u) << "a packet came before the version reply";
        EXPECT_EQ(le32(&(*reply)[16]), kDsuVersion);
    }

    std::uint16_t port_ = 0, dsuPort_ = 0;
    std::unique_ptr<MonitorProcess> monitor_;
    std::vector<std::string> stderrLines_;
    Sender trevan_{AF_INET};
};

struct SlotBlock {
    std::uint8_t slot, state, model, connection;
    std::array<std::uint8_t, 6> mac;
    std::uint8_t battery;
};

SlotBlock slotBlock(const std::vector<std::uint8_t>& p)
{
    SlotBlock s{p[20], p[21], p[22], p[23], {}, p[30]};
    std::copy(p.begin() + 24, p.begin() + 30, s.mac.begin());
    return s;
}

TEST_F(DsuServer, AnswersVersionAndPortInfoForEverySlotAskedFor)
{
    DsuClient client(dsuPort_);
    client.send(dsuRequest(kDsuVersion));
    auto version = client.receive(5s);
    ASSERT_TRUE(version);
    ASSERT_EQ(version->size(), 24u);
    EXPECT_EQ(le32(&(*version)[16]), kDsuVersion);
    EXPECT_EQ(le16(&(*version)[20]), 1001);
    EXPECT_EQ(le16(&(*version)[22]), 0);

    // Before any datagram every slot is empty: state 0 and zeros.
    client.send(portInfoRequest({0, 1, 3}));
    for (std::uint8_t slot : {0, 1, 3}) {
        auto info = client.receive(5s);
        ASSERT_TRUE(info) << "no port info for slot " << int(slot);
        ASSERT_EQ(info->size(), 32u);
        EXPECT_EQ(le32(&(*info)[16]), kDsuPortInfo);
        const auto s = slotBlock(*info);
        EXPECT_EQ(s.slot, slot);
        EXPECT_EQ(s.state, 0);
        EXPECT_EQ(s.model, 0);
        EXPECT_EQ(s.connection, 0);
        EXPECT_EQ(s.mac, (std::array<std::uint8_t, 6>{}));
        EXPECT_EQ(s.battery, 0);
        EXPECT_EQ((*info)[31], 0);
    }

    // While Trevan's datagrams arrive slot 0 is connected, a device without a full gyroscope
    // with a MAC of its own (unicast, locally administered); the other slots stay empty.
    datagram(control(kC, kC, kC, kC));
    client.send(portInfoRequest({0, 2}));
    auto info = client.receive(5s);
    ASSERT_TRUE(info);
    const auto s = slotBlock(*info);
    EXPECT_EQ(s.slot, 0);
    EXPECT_EQ(s.state, 2);
    EXPECT_EQ(s.model, 1);
    EXPECT_EQ(s.connection, 2);
    EXPECT_NE(s.mac, (std::array<std::uint8_t, 6>{}));
    EXPECT_EQ(s.mac[0] & 0x03, 0x02);
    EXPECT_EQ(s.battery, 0);
    auto other = client.receive(5s);
    ASSERT_TRUE(other);
    EXPECT_EQ(slotBlock(*other).slot, 2);
    EXPECT_EQ(slotBlock(*other).state, 0);

    // The same sender gets the same MAC on every run: another monitor gives the same.
    {
        const auto port = freePortOnBothFamilies(), dsuPort = freePortOnBothFamilies();
        MonitorProcess second({"--json", "--port", std::to_string(port), "--dsu", std::to_string(dsuPort)});
        ASSERT_TRUE(second.stderrLine(10s));
        Sender sender(AF_INET);
        sender.send(control(kC, kC, kC, kC), port);
        ASSERT_TRUE(second.stdoutLine(5s));
        DsuClient secondClient(dsuPort);
        secondClient.send(portInfoRequest({0}));
        auto again = secondClient.receive(5s);
        ASSERT_TRUE(again);
        EXPECT_EQ(slotBlock(*again).mac, s.mac);
    }

    // After the silence that centres the joystick (0.5 s by default) slot 0 is disconnected.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    std::uint8_t state = 2;
    while (state != 0 && std::chrono::steady_clock::now() < deadline) {
        client.send(portInfoRequest({0}));
        auto r = client.receive(5s);
        ASSERT_TRUE(r);
        state = slotBlock(*r).state;
        if (state)
            std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(state, 0) << "slot 0 still connected 5 s after the last datagram";
}

TEST_F(DsuServer, PadDataCarriesTheTiltTheTouchAndTheRatesOfEveryDatagram)
{
    DsuClient client(dsuPort_);
    client.send(padDataRequest(0));
    fence(client);

    struct Step {
        std::vector<std::uint8_t> datagram;
        std::array<float, 3> accel; // X, Y, Z in g
        double roll, pitch;         // degrees, for the rate
        bool touch;
        std::uint8_t stickX, stickY;
        std::uint16_t touchX, touchY;
    };
    // Tilt 0.75 is v[0] = 0.5 (roll 30 degrees, the right edge down); with tilt y 0.25 too,
    // v = (0.5, 0.5, -0.7071): roll 35.26 degrees, pitch -30 (the top edge down). The touch pad off its centre is a
    // touch, and the left stick.
    const Step steps[] = {
        {control(kC, kC, kC, kC), {0, -1, 0}, 0, 0, false, 128, 128, 959, 471},
        {control(49151, kC, 65535, 0), {0.5f, -0.8660f, 0}, 30, 0, true, 255, 0, 1919, 941},
        {control(49151, 16383, 0, 65535), {0.5f, -0.7071f, -0.5f}, 35.26, -30, true, 0, 255, 0, 0},
        {control(kC, kC, kC, kC), {0, -1, 0}, 0, 0, false, 128, 128, 959, 471},
        {control(kC, kC, 49151, kC), {0, -1, 0}, 0, 0, true, 192, 128, 1439, 471},
    };
    std::optional<std::vector<std::uint8_t>> previous;
    std::uint8_t firstTouchId = 0;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const auto& step = steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        const auto json = datagram(step.datagram);
        auto p = client.receive(5s);
        ASSERT_TRUE(p);
        ASSERT_EQ(p->size(), 100u);
        EXPECT_EQ(le32(&(*p)[16]), kDsuPadData);
        const auto s = slotBlock(*p);
        EXPECT_EQ(s.slot, 0);
        EXPECT_EQ(s.state, 2);
        EXPECT_EQ(s.model, 1);
        EXPECT_EQ((*p)[31], 1) << "connected";
        // Buttons and analog buttons are never pressed; the right stick rests.
        for (std::size_t b : {36, 37, 38, 39})
            EXPECT_EQ((*p)[b], 0) << "byte " << b;
        EXPECT_EQ((*p)[42], 128);
        EXPECT_EQ((*p)[43], 128);
        for (std::size_t b = 44; b < 56; ++b)
            EXPECT_EQ((*p)[b], 0) << "analog byte " << b;
        EXPECT_EQ((*p)[40], step.stickX);
        EXPECT_EQ((*p)[41], step.stickY);
        EXPECT_EQ((*p)[56], step.touch ? 1 : 0);
        EXPECT_EQ(le16(&(*p)[58]), step.touchX);
        EXPECT_EQ(le16(&(*p)[60]), step.touchY);
        for (std::size_t b = 62; b < 68; ++b)
            EXPECT_EQ((*p)[b], 0) << "touch 2, byte " << b;
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(leFloat(&(*p)[76 + 4 * a]), step.accel[a], 1e-3) << "accelerometer " << a;
        EXPECT_EQ(leFloat(&(*p)[92]), 0.0f) << "yaw";
        if (i == 1)
            firstTouchId = (*p)[57];
        if (i == 2) {
            EXPECT_EQ((*p)[57], firstTouchId) << "one continuous touch keeps its id";
        }
        if (i == 4) {
            EXPECT_NE((*p)[57], firstTouchId) << "a new touch has a new id";
        }
        if (previous) {
            EXPECT_EQ(le32(&(*p)[32]), le32(&(*previous)[32]) + 1) << "packet counter";
            const std::uint64_t t0 = le64(&(*previous)[68]), t1 = le64(&(*p)[68]);
            ASSERT_GT(t1, t0) << "the timestamp advances with each new sample";
            // The rates times the time between the two samples give the change of angle.
            const double seconds = double(t1 - t0) / 1e6;
            const double pitchStep = step.pitch - steps[i - 1].pitch, rollStep = step.roll - steps[i - 1].roll;
            EXPECT_NEAR(leFloat(&(*p)[88]) * seconds, pitchStep, std::fabs(pitchStep) * 0.01 + 0.01) << "pitch rate";
            EXPECT_NEAR(leFloat(&(*p)[96]) * seconds, rollStep, std::fabs(rollStep) * 0.01 + 0.01) << "roll rate";
        }
        EXPECT_EQ(json["dsu"]["clients"], 1);
        EXPECT_EQ(json["dsu"]["client_addresses"], nlohmann::json::array({client.name()}));
        EXPECT_EQ(json["dsu"]["sent"], i + 1);
        EXPECT_EQ(json["dsu"]["connected"], true);
        previous = p;
    }
}

TEST_F(DsuServer, ServesSeveralClientsEachByItsOwnRegistration)
{
    DsuClient all(dsuPort_), bySlot(dsuPort_), byMac(dsuPort_), otherSlot(dsuPort_), wrongMac(dsuPort_);
    datagram(control(kC, kC, kC, kC)); // connects slot 0, whose MAC byMac asks for
    all.send(portInfoRequest({0}));
    auto info = all.receive(5s);
    ASSERT_TRUE(info);
    const auto mac = slotBlock(*info).mac;

    all.send(padDataRequest(0));
    bySlot.send(padDataRequest(1, 0));
    byMac.send(padDataRequest(2, 0, mac));
    otherSlot.send(padDataRequest(1, 1));
    auto notOurs = mac;
    notOurs[5] ^= 1;
    wrongMac.send(padDataRequest(2, 0, notOurs));
    for (DsuClient* c : {&all, &bySlot, &byMac, &otherSlot, &wrongMac})
        fence(*c);

    const auto json = datagram(control(40000, 20000, kC, kC));
    for (DsuClient* c : {&all, &bySlot, &byMac}) {
        auto p = c->receive(5s);
        ASSERT_TRUE(p) << c->name() << " got no pad data";
        EXPECT_EQ(p->size(), 100u);
    }
    EXPECT_EQ(json["dsu"]["clients"], 5) << json;
    EXPECT_EQ(json["dsu"]["sent"], 3) << json;
    // Those whose registration matches no connected slot get nothing.
    for (DsuClient* c : {&otherSlot, &wrongMac})
        fence(*c);
}

TEST_F(DsuServer, StopsSendingToAClientThatStopsAsking)
{
    DsuClient client(dsuPort_);
    client.send(padDataRequest(0));
    fence(client);
    const auto registered = std::chrono::steady_clock::now();

    // Datagrams at about 10 a second until the monitor has forgotten the client.
    std::optional<std::chrono::steady_clock::time_point> lastPacket;
    const auto deadline = registered + 10s;
    bool forgotten = false;
    while (!forgotten && std::chrono::steady_clock::now() < deadline) {
        const auto json = datagram(control(kC, kC, kC, kC));
        forgotten = json["dsu"]["clients"] == 0;
        if (client.receive(100ms)) {
            lastPacket = std::chrono::steady_clock::now();
            std::this_thread::sleep_for(100ms); // pacing, as the app's 20 a second
        }
    }
    ASSERT_TRUE(forgotten) << "the client was still registered 10 s after its only request";
    ASSERT_TRUE(lastPacket);
    EXPECT_GT(*lastPacket - registered, 4s) << "pad data stopped before the 5 s timeout";
    EXPECT_LT(*lastPacket - registered, 7s);
    // Nothing more after that: the next datagram sends nothing.
    const auto json = datagram(control(kC, kC, kC, kC));
    EXPECT_EQ(json["dsu"]["clients"], 0);
    fence(client);
}

TEST_F(DsuServer, BadRequestsAreCountedAndAnsweredWithNothing)
{
    const auto good = dsuRequest(kDsuVersion);
    auto withCrc = [](std::vector<std::uint8_t> p) {
        const std::uint32_t crc = dsuCrc(p);
        for (int i = 0; i < 4; ++i)
            p[8 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
        return p;
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases;
    auto badCrc = good;
    badCrc[8] ^= 0x01;
    cases.push_back({"bad CRC", badCrc});
    auto magic = good;
    magic[3] = 'S'; // DSUS: the server's own magic
    cases.push_back({"server magic", withCrc(magic)});
    auto version = good;
    version[4] = 1000 & 0xFF;
    version[5] = 1000 >> 8;
    cases.push_back({"version 1000", withCrc(version)});
    auto longer = good;
    longer[6] += 1;
    cases.push_back({"length field too long", withCrc(longer)});
    auto extra = good;
    extra.push_back(0);
    cases.push_back({"a byte more than the length field says", withCrc(extra)});
    cases.push_back({"header only", std::vector<std::uint8_t>(good.begin(), good.begin() + 16)});
    cases.push_back({"nothing", {}});
    cases.push_back({"unknown type", dsuRequest(0x100003)});
    cases.push_back({"port info for 0 slots", portInfoRequest({})});
    cases.push_back({"port info for 5 slots", portInfoRequest({0, 1, 2, 3, 0})});
    auto shortInfo = portInfoRequest({0, 1});
    shortInfo.pop_back();
    shortInfo[6] -= 1;
    cases.push_back({"port info shorter than its count", withCrc(shortInfo)});
    auto shortPad = padDataRequest(0);
    shortPad.resize(27);
    shortPad[6] -= 1;
    cases.push_back({"pad-data request of 27 bytes", withCrc(shortPad)});
    auto badPad = padDataRequest(0);
    badPad[25] ^= 0xFF;
    cases.push_back({"pad-data request with a bad CRC", badPad});

    DsuClient client(dsuPort_);
    for (const auto& c : cases)
        client.send(c.bytes);
    fence(client);
    // None registered the client: a datagram sends it nothing.
    const auto json = datagram(control(kC, kC, kC, kC));
    EXPECT_EQ(json["dsu"]["bad_requests"], cases.size()) << json;
    EXPECT_EQ(json["dsu"]["clients"], 0) << json;
    EXPECT_EQ(json["dsu"]["sent"], 0) << json;
    fence(client);
}

// The axis settings reach the DSU server as they reach the other bridges: an inverted tilt x
// is a tilt to the other side.
TEST(DsuServerAxes, InvertAndDeadZoneApplyToTheMotion)
{
    const auto port = freePortOnBothFamilies(), dsuPort = freePortOnBothFamilies();
    MonitorProcess monitor({"--json", "--port", std::to_string(port), "--dsu", std::to_string(dsuPort), "--invert",
                            "tilt_x", "--deadzone", "tilt_y=0.2"});
    for (auto line = monitor.stderrLine(10s); line && line->find("listening on") == std::string::npos;
         line = monitor.stderrLine(10s)) {
    }
    DsuClient client(dsuPort);
    client.send(padDataRequest(0));
    client.send(dsuRequest(kDsuVersion));
    ASSERT_TRUE(client.receive(5s)) << "no version reply";
    Sender trevan(AF_INET);
    // Tilt x 0.75 inverted is 0.25: the left edge down; tilt y 0.4 is inside the dead zone.
    trevan.send(control(49151, 26214, kC, kC), port);
    ASSERT_TRUE(monitor.stdoutLine(5s));
    auto p = client.receive(5s);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->size(), 100u);
    EXPECT_NEAR(leFloat(&(*p)[76]), -0.5f, 1e-3);
    EXPECT_NEAR(leFloat(&(*p)[80]), -0.8660f, 1e-3);
    EXPECT_NEAR(leFloat(&(*p)[84]), 0.0f, 1e-3);
}

TEST(DsuServerAddress, WarnsWhenItListensBeyondTheLoopback)
{
    const auto port = freePortOnBothFamilies(), dsuPort = freePortOnBothFamilies();
    MonitorProcess monitor({"--json", "--port", std::to_string(port), "--dsu", "0.0.0.0:" + std::to_string(dsuPort)});
    std::vector<std::string> lines;
    for (auto line = monitor.stderrLine(10s); line; line = monitor.stderrLine(10s)) {
        lines.push_back(*line);
        if (line->find("listening on") != std::string::npos)
            break;
    }
    const auto has = [&](const std::string& text) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const auto& l) { return l.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(has("the DSU server on 0.0.0.0:" + std::to_string(dsuPort) + " answers other hosts too"));
    EXPECT_TRUE(has("DSU motion on 0.0.0.0:" + std::to_string(dsuPort)));

    // A port that is taken ends the monitor with the reason.
    MonitorProcess taken(
        {"--port", std::to_string(freePortOnBothFamilies()), "--dsu", "0.0.0.0:" + std::to_string(dsuPort)});
    EXPECT_EQ(taken.waitExit(10s), std::optional<int>(1));
    auto message = taken.stderrLine(1s);
    ASSERT_TRUE(message);
    EXPECT_EQ(*message, "trevan-monitor: cannot serve DSU on UDP 0.0.0.0:" + std::to_string(dsuPort) +
                            ": Address already in use");
}

} // namespace
