/*
 * Formats diagnostic messages and sends them to the installed sink or, without one, to standard
 * error. write() and writeOnce() both take the mutex and meet in writeLocked(), while NSLog()
 * expands its arguments first and then uses the current context's log if there is one.
 */
#include "platform/foundation/Log.h"

#include "platform/foundation/PlatformContext.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <unistd.h>

std::string Log::prefix()
{
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    // The remainder is the part below a second: 1700000000123 ms leaves 123, and 7 is padded to
    // 007 when printed.
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    char out[128];
    std::snprintf(out, sizeof out, "%s.%03lld %s[%d] ", buf, static_cast<long long>(ms), program_invocation_short_name,
                  static_cast<int>(::getpid()));
    return out;
}

void Log::write(const std::string& message)
{
    std::lock_guard lock(mutex_);
    writeLocked(message);
}

void Log::writeLocked(const std::string& message)
{
    if (sink_) {
        sink_(message);
        return;
    }
    std::string line = prefix() + message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void Log::writeOnce(const std::string& key, const std::string& message)
{
    std::lock_guard lock(mutex_);
    if (std::find(onceKeys_.begin(), onceKeys_.end(), key) != onceKeys_.end())
        return;
    // The oldest key makes room, so after 256 newer keys a forgotten one is written again. Meeting
    // a known key does not renew its place.
    if (onceKeys_.size() == kOnceKeys)
        onceKeys_.pop_front();
    onceKeys_.push_back(key);
    writeLocked(message);
}

void NSLog(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    va_list copy;
    // The measuring pass uses up its argument list, so it works on a copy and leaves ap for the
    // real formatting.
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string message(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    // The extra byte is for the terminating null, which lands on the string's own terminator:
    // "abc" has size 3 and is formatted with a limit of 4.
    if (n > 0)
        std::vsnprintf(message.data(), message.size() + 1, format, ap);
    va_end(ap);
    if (auto* ctx = PlatformContext::currentOrNull()) {
        ctx->log().write(message);
    } else {
        std::string line = Log::prefix() + message + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
}
