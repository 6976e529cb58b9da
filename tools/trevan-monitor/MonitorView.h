#pragma once

#include "tools/trevan-monitor/DatagramDecoder.h"
#include "tools/trevan-monitor/RateMeter.h"

#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

// What the monitor has seen, and its three ways of showing it: a JSON object per datagram,
// a text line per datagram, and a live screen for a terminal.
class MonitorView {
public:
    using Clock = RateMeter::Clock;

    explicit MonitorView(std::string listening = {}) : listening_(std::move(listening)) {}

    // Where the datagrams are passed on ("forwarding OSC to ..."), one line each, shown in
    // the live screen under the counts.
    void setBridges(std::vector<std::string> bridges) { bridges_ = std::move(bridges); }
    // Adds the bridges' own fields (the DSU clients and counts) to each JSON line of a valid
    // datagram.
    void setJsonExtras(std::function<void(nlohmann::ordered_json&)> extras) { jsonExtras_ = std::move(extras); }

    void recordValid(const std::string& from, const ControlValues& values, Clock::time_point t);
    void recordMalformed(const std::string& from, const DecodedDatagram& datagram, Clock::time_point t);

    std::uint64_t count() const { return count_; }
    std::uint64_t malformed() const { return malformed_; }
    double rate(Clock::time_point now) { return rate_.rate(now); }

    // Lines (without the newline) for the datagram just recorded.
    std::string jsonLine(const std::string& from, const ControlValues& values) const;
    std::string malformedJsonLine(const std::string& from, const DecodedDatagram& datagram) const;
    std::string textLine(const std::string& from, const ControlValues& values, Clock::time_point now);
    std::string malformedTextLine(const std::string& from, const DecodedDatagram& datagram) const;

    // The live screen, one string per row, each short of `width` columns (a terminal wraps
    // text that reaches its last column).
    std::vector<std::string> liveLines(Clock::time_point now, int width, bool unicode);

private:
    std::string listening_;
    std::vector<std::string> bridges_;
    std::function<void(nlohmann::ordered_json&)> jsonExtras_;
    std::uint64_t count_ = 0;
    std::uint64_t malformed_ = 0;
    RateMeter rate_;
    std::optional<ControlValues> last_;
    std::string lastFrom_;
    Clock::time_point lastAt_{};
    std::string lastMalformed_;
};
