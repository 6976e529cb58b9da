/*
 * Checks the arrival rate and the monitor's three ways of showing data: JSON lines, text lines and
 * the live screen. Time is passed in as an argument, so the tests choose the instants and never
 * sleep. A datagram is first recorded in the view and then formatted, because the counts and the
 * rate come from what was recorded while the values are handed over again.
 */
#include "tools/trevan-monitor/MonitorView.h"
#include "tools/trevan-monitor/RateMeter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace std::chrono_literals;

namespace {

// The four numbers are tilt x, tilt y, touch x and touch y, in raw 16-bit units.
ControlValues values(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d)
{
    ControlValues v;
    v.raw = {a, b, c, d};
    return v;
}

TEST(RateMeter, CountsArrivalsInTheLastSecond)
{
    const auto t0 = RateMeter::Clock::time_point{} + 100s;
    RateMeter meter;
    EXPECT_EQ(meter.rate(t0), 0.0);
    for (int i = 0; i < 40; ++i)
        meter.add(t0 + i * 50ms);
    // The window (t0 + 0.95 s, t0 + 1.95 s] holds the last 20 arrivals.
    EXPECT_EQ(meter.rate(t0 + 1950ms), 20.0);
    // The window is now (t0 + 1.9 s, t0 + 2.9 s]. The arrival at 1.9 s lies on its open end and is
    // left out, so the last one, at 1.95 s, is alone in it.
    EXPECT_EQ(meter.rate(t0 + 2900ms), 1.0);
    EXPECT_EQ(meter.rate(t0 + 5s), 0.0);
}

TEST(MonitorView, JsonLinesCarryValuesCountsAndSender)
{
    MonitorView view;
    const auto t = MonitorView::Clock::now();
    const auto v = values(32767, 65535, 0, 16383);
    view.recordValid("127.0.0.1:40000", v, t);
    const auto j = nlohmann::json::parse(view.jsonLine("127.0.0.1:40000", v));
    EXPECT_EQ(j["from"], "127.0.0.1:40000");
    // Ratios are rounded to six decimals: 32767 / 65535 is 0.49999237 and becomes 0.499992, and
    // 16383 / 65535 is 0.24998856 and becomes 0.249989.
    EXPECT_DOUBLE_EQ(j["tilt_x"].get<double>(), 0.499992);
    EXPECT_DOUBLE_EQ(j["tilt_y"].get<double>(), 1.0);
    EXPECT_DOUBLE_EQ(j["touch_x"].get<double>(), 0.0);
    EXPECT_DOUBLE_EQ(j["touch_y"].get<double>(), 0.249989);
    EXPECT_EQ(j["raw"], nlohmann::json({32767, 65535, 0, 16383}));
    EXPECT_EQ(j["count"], 1);
    EXPECT_EQ(j["malformed"], 0);

    std::vector<std::uint8_t> junk(10, 1);
    const auto bad = DatagramDecoder::decode(junk.data(), junk.size());
    view.recordMalformed("[::1]:5", bad, t);
    const auto m = nlohmann::json::parse(view.malformedJsonLine("[::1]:5", bad));
    // The whole object is compared, so an added key fails the test as much as a missing one.
    EXPECT_EQ(
        m,
        nlohmann::json(
            {{"from", "[::1]:5"}, {"malformed", 1}, {"length", 10}, {"error", "wrong length 10 (expected 9 bytes)"}}));
    EXPECT_EQ(view.count(), 1u);
    EXPECT_EQ(view.malformed(), 1u);
}

TEST(MonitorView, TextLineShowsRatiosAndRawValues)
{
    MonitorView view;
    const auto t = MonitorView::Clock::now();
    const auto v = values(65535, 0, 32767, 32767);
    view.recordValid("[::1]:7", v, t);
    EXPECT_EQ(view.textLine("[::1]:7", v, t),
              "#1 from [::1]:7:  tilt x 1.0000 (65535)  tilt y 0.0000 (0)  touch x 0.5000 (32767)  "
              "touch y 0.5000 (32767)  1.0/s");
}

// Every row stays short of the terminal's last column, however narrow, so the view never
// wraps and scrolls itself away.
TEST(MonitorView, LiveRowsFitTheTerminal)
{
    MonitorView view("0.0.0.0:56244 and [::]:56244");
    view.setBridges({"joystick 'Trevan Tilt Controller' on /dev/input/event7",
                     "forwarding OSC to [2001:db8::1234:5678:9abc]:57120 under /trevan/a/long/prefix"});
    const auto t = MonitorView::Clock::now();
    view.recordValid("[2001:db8::1234:5678:9abc]:65535", values(65535, 0, 32767, 1), t);
    for (bool unicode : {false, true}) {
        for (int width : {1, 20, 45, 80, 200}) {
            const auto rows = view.liveLines(t, width, unicode);
            ASSERT_GE(rows.size(), 10u);
            for (const auto& row : rows) {
                // Counts characters rather than bytes: a UTF-8 continuation byte has the form
                // 10xxxxxx and is skipped. Each character is taken to fill one column.
                std::size_t cols = 0;
                for (char c : row)
                    cols += (c & 0xC0) != 0x80;
                // At width 1 this leaves no room at all, so the rows have to be empty there.
                EXPECT_LT(cols, static_cast<std::size_t>(std::max(width, 1))) << width << ": " << row;
            }
        }
    }
    const auto rows = view.liveLines(t, 80, false);
    std::string screen;
    for (const auto& row : rows)
        screen += row + "\n";
    EXPECT_NE(screen.find("tilt x    1.0000  65535  [########"), std::string::npos) << screen;
    // A raw value of 1 is a ratio of about 0.000015, which shows as 0.0000 with an empty bar,
    // while the raw column still tells it from 0.
    EXPECT_NE(screen.find("touch y   0.0000  1      [...."), std::string::npos) << screen;
    EXPECT_NE(screen.find("1 valid, 0 malformed"), std::string::npos) << screen;
    EXPECT_NE(screen.find("1 valid, 0 malformed\n  joystick 'Trevan Tilt Controller' on /dev/input/event7\n"),
              std::string::npos)
        << screen;
}

} // namespace
