#pragma once

#include "platform/foundation/RunLoop.h"

#include <optional>
#include <string_view>

// When this process started, on the run loop's clock: the moment a program's launch counts
// from, which lies before the dynamic loader maps its libraries and so before main.
//
// The kernel keeps the start in clock ticks (/proc/self/stat, 10 ms) and, to the nanosecond,
// how long the process has run or waited to run since (/proc/self/schedstat), which is the
// whole time since the start for a process that has not slept. Each reading gives a moment
// at or after the real start (the end of the tick counted; now less the time it ran or
// waited to run); the estimate is the earlier of the two, so it is never before the real
// start (a sample due one interval after it is never early) and at most a tick after it.
// Without /proc it is now.
class ProcessLaunchTime {
public:
    static RunLoop::TimePoint estimate();

    // The arithmetic, on the files' contents: `stat` and `schedstat` as read, `uptime` the
    // boot clock's reading in seconds, `now` the run loop clock's, `ticksPerSecond` the
    // kernel's clock ticks. Nullopt when neither file gives a start.
    static std::optional<RunLoop::TimePoint> fromProc(std::string_view stat, std::string_view schedstat, double uptime,
                                                      RunLoop::TimePoint now, long ticksPerSecond);
};
