#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

// The diagnostic log: one line per message on standard error, with a time and process
// prefix ("2026-12-15 23:59:01.123 trevan[4242] message"). Tests install a sink to read
// the messages back. Safe to use from any thread: a line is written whole, and the sink
// is called by one thread at a time.
class Log {
public:
    using Sink = std::function<void(const std::string& message)>;

    void write(const std::string& message);
    // Writes the message only the first time this key is seen in this context. The log
    // remembers the last kOnceKeys keys, so a stream of ever-new keys cannot grow it.
    void writeOnce(const std::string& key, const std::string& message);
    static constexpr std::size_t kOnceKeys = 256;
    void setSink(Sink sink)
    {
        std::lock_guard lock(mutex_);
        sink_ = std::move(sink);
    }

    static std::string prefix();

private:
    void writeLocked(const std::string& message);

    std::recursive_mutex mutex_; // a sink may log in turn
    Sink sink_;
    std::deque<std::string> onceKeys_;
};

// printf-style message to the installed context's log (or standard error without one).
void NSLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
