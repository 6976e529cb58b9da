#include "platform/foundation/ProcessLaunchTime.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

std::string readFile(const char* path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

template <typename T> std::optional<T> number(std::string_view text)
{
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data())
        return std::nullopt;
    return value;
}

// Field 22 of /proc/PID/stat: the start in clock ticks after boot. The command's name, in
// parentheses, may hold spaces and parentheses itself: the fields are counted after its last ')'.
std::optional<unsigned long long> startTicks(std::string_view stat)
{
    const auto close = stat.rfind(')');
    if (close == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = stat.substr(close + 1);
    // Field 3 (the state) is the first after the name; 22 is the 20th of these.
    for (int field = 3; field < 22; ++field) {
        rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
        rest.remove_prefix(std::min(rest.find(' '), rest.size()));
    }
    rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
    return number<unsigned long long>(rest.substr(0, rest.find(' ')));
}

} // namespace

std::optional<RunLoop::TimePoint> ProcessLaunchTime::fromProc(std::string_view stat, std::string_view schedstat,
                                                              double uptime, RunLoop::TimePoint now,
                                                              long ticksPerSecond)
{
    using std::chrono::duration_cast;
    std::optional<RunLoop::TimePoint> byTicks, byRunTime;
    if (const auto ticks = startTicks(stat); ticks && ticksPerSecond > 0 && uptime > 0) {
        // The start was within the tick after the one counted.
        const double since = uptime - (double(*ticks) + 1.0) / double(ticksPerSecond);
        byTicks = now - duration_cast<RunLoop::Duration>(std::chrono::duration<double>(std::max(0.0, since)));
    }
    // "ns on the CPU, ns waiting for it, timeslices".
    const auto space = schedstat.find(' ');
    if (space != std::string_view::npos) {
        const auto ran = number<unsigned long long>(schedstat.substr(0, space));
        std::string_view rest = schedstat.substr(space + 1);
        const auto waited = number<unsigned long long>(rest.substr(0, rest.find(' ')));
        if (ran && waited)
            byRunTime = now - duration_cast<RunLoop::Duration>(std::chrono::nanoseconds(*ran + *waited));
    }
    if (byTicks && byRunTime)
        return std::min(*byTicks, *byRunTime);
    return byTicks ? byTicks : byRunTime;
}

RunLoop::TimePoint ProcessLaunchTime::estimate()
{
    const std::string stat = readFile("/proc/self/stat");
    const std::string schedstat = readFile("/proc/self/schedstat");
    timespec boot{};
    ::clock_gettime(CLOCK_BOOTTIME, &boot);
    const RunLoop::TimePoint now = RunLoop::Clock::now();
    const double uptime = double(boot.tv_sec) + double(boot.tv_nsec) * 1e-9;
    return fromProc(stat, schedstat, uptime, now, ::sysconf(_SC_CLK_TCK)).value_or(now);
}
