/*
 * Keeps running tallies and the latest valid datagram, and formats them as JSON, plain text or
 * rows for a terminal. A datagram has to be recorded before its line is asked for, because the
 * lines print the counters as they stand at that moment. The live rows take nothing from a caller
 * but the time and the terminal's shape: they are built from stored state, so they can be redrawn
 * while nothing arrives.
 */
#include "tools/trevan-monitor/MonitorView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace {

// Six decimals show every step of a 16-bit value (1/65535 ≈ 0.000015) while keeping the
// output readable; the exact value is in "raw".
double rounded(double ratio) { return std::round(ratio * 1e6) / 1e6; }

std::string fixed(double value, int decimals)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    return buf;
}

// Columns taken by UTF-8 text made of single-width characters.
std::size_t columns(const std::string& s)
{
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so the two bytes of "é"
    // count as one column.
    return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Cuts before the first byte of the character that would go over, so a multi-byte character is
// never split: "ab—cd" at width 3 gives "ab—".
std::string fitted(const std::string& s, int width)
{
    // A negative width would turn into a huge unsigned number in the comparison below and let the
    // whole text through.
    if (width <= 0)
        return {};
    std::size_t cols = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((s[i] & 0xC0) != 0x80 && ++cols > static_cast<std::size_t>(width))
            return s.substr(0, i);
    }
    return s;
}

std::string padded(const std::string& s, std::size_t width)
{
    const std::size_t cols = columns(s);
    // The comparison comes first because the subtraction is unsigned and would wrap for text wider
    // than the column.
    return cols >= width ? s : s + std::string(width - cols, ' ');
}

std::string bar(double ratio, int width, bool unicode)
{
    // Rounds to the nearest cell: at width 40 a ratio of 0.5 fills 20 cells, and 0.01 (0.4 of a
    // cell) fills none.
    const int filled = std::clamp(static_cast<int>(std::lround(ratio * width)), 0, width);
    std::string out = "[";
    for (int i = 0; i < width; ++i)
        out += i < filled ? (unicode ? "\u2588" : "#") : (unicode ? "\u00B7" : ".");
    return out + "]";
}

} // namespace

void MonitorView::recordValid(const std::string& from, const ControlValues& values, Clock::time_point t)
{
    ++count_;
    // Only valid datagrams enter the rate.
    rate_.add(t);
    last_ = values;
    lastFrom_ = from;
    lastAt_ = t;
}

void MonitorView::recordMalformed(const std::string& from, const DecodedDatagram& datagram, Clock::time_point t)
{
    // The last valid values and their time stay as they are, so the live screen keeps showing them
    // and its idle time goes on growing.
    ++malformed_;
    lastMalformed_ = from + ": " + datagram.error;
}

std::string MonitorView::jsonLine(const std::string& from, const ControlValues& values) const
{
    // The ordered variant keeps fields in the order they are added; the plain json type would sort
    // them by name.
    nlohmann::ordered_json j;
    j["from"] = from;
    for (std::size_t i = 0; i < values.raw.size(); ++i)
        j[ControlValues::kNames[i]] = rounded(values.ratio(i));
    j["raw"] = values.raw;
    j["count"] = count_;
    j["malformed"] = malformed_;
    if (jsonExtras_)
        jsonExtras_(j);
    return j.dump();
}

std::string MonitorView::malformedJsonLine(const std::string& from, const DecodedDatagram& datagram) const
{
    nlohmann::ordered_json j;
    j["from"] = from;
    j["malformed"] = malformed_;
    j["length"] = datagram.length;
    j["error"] = datagram.error;
    return j.dump();
}

// Not const, because asking for the rate also drops arrivals that have left the window.
std::string MonitorView::textLine(const std::string& from, const ControlValues& values, Clock::time_point now)
{
    std::string line = "#" + std::to_string(count_) + " from " + from + ":";
    for (std::size_t i = 0; i < values.raw.size(); ++i)
        line += std::string("  ") + ControlValues::kLabels[i] + " " + fixed(values.ratio(i), 4) + " (" +
                std::to_string(values.raw[i]) + ")";
    line += "  " + fixed(rate(now), 1) + "/s";
    if (malformed_)
        line += "  malformed " + std::to_string(malformed_);
    return line;
}

std::string MonitorView::malformedTextLine(const std::string& from, const DecodedDatagram& datagram) const
{
    return "malformed #" + std::to_string(malformed_) + " from " + from + ": " + datagram.error;
}

std::vector<std::string> MonitorView::liveLines(Clock::time_point now, int width, bool unicode)
{
    const std::string dash = unicode ? "\u2014" : "-";
    std::vector<std::string> rows;
    rows.push_back("Trevan monitor " + dash + " listening on " + listening_);
    rows.push_back("");
    // Malformed datagrams alone leave this empty, so the screen still says it is waiting while
    // their count rises.
    if (!last_) {
        rows.push_back("  waiting for control datagrams" + std::string(unicode ? "\u2026" : "..."));
    } else {
        rows.push_back("  from      " + lastFrom_);
        const double r = rate(now);
        std::string rateText = fixed(r, 1) + " datagrams/s";
        const double idle = std::chrono::duration<double>(now - lastAt_).count();
        // The rate's window is one second too, so this note appears just when the rate reaches
        // 0.0.
        if (idle >= 1.0)
            rateText += "  (nothing for " + fixed(idle, 1) + " s)";
        rows.push_back("  rate      " + rateText);
    }
    rows.push_back("  received  " + std::to_string(count_) + " valid, " + std::to_string(malformed_) + " malformed");
    for (const auto& b : bridges_)
        rows.push_back("  " + b);
    rows.push_back("");

    // The text before a bar takes 27 columns and its brackets two more; the last column
    // stays free, since writing there makes terminals wrap.
    const int barWidth = std::clamp(width - 30, 0, 40);
    for (std::size_t i = 0; i < ControlValues::kLabels.size(); ++i) {
        std::string row = "  " + padded(ControlValues::kLabels[i], 8);
        if (last_) {
            row += "  " + fixed(last_->ratio(i), 4) + "  " + padded(std::to_string(last_->raw[i]), 5);
            // Below 34 columns the bar is left out. At 34 it has 4 cells, and the row takes 27 + 2
            // + 4 = 33 columns.
            if (barWidth >= 4)
                row += "  " + bar(last_->ratio(i), barWidth, unicode);
        } else {
            row += "  " + dash;
        }
        rows.push_back(row);
    }
    rows.push_back("");
    if (!lastMalformed_.empty())
        rows.push_back("  last malformed: " + lastMalformed_);
    rows.push_back("  Ctrl-C to quit");
    // The cut counts every character as a column, so terminal escape sequences must be added after
    // it, not in the rows above.
    for (auto& row : rows)
        row = fitted(row, width - 1);
    return rows;
}
