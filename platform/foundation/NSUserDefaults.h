#pragma once

#include "platform/foundation/RunLoop.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <memory>

#include <nlohmann/json_fwd.hpp>

class RunLoop;
class Log;

// The per-user defaults store. The registration domain lives in memory for this run; the
// application domain lives in a JSON object file. Every change is written by the end of the
// run-loop pass in which it was made (synchronize() writes at once), through a temporary
// file that is synced and renamed over the old one, so a crash leaves the old file or the
// new one. A settings file that is a symbolic link is written through to the file it names.
//
// A regular file that cannot be parsed (or nests deeper than kMaxNesting, or is larger than
// kMaxFileBytes) is moved aside, logged, and the store starts empty. Anything that is not
// such a file is left alone: a directory, a FIFO, a device, a file that may not be read.
// The store then starts empty, never writes, and says why in unusableReason(); the program
// decides whether to go on. With an empty file path the store keeps its values in memory.
class NSUserDefaults {
public:
    static constexpr int kMaxNesting = 32;
    static constexpr std::size_t kMaxFileBytes = 1u << 20;

    NSUserDefaults(std::filesystem::path file, RunLoop* loop, Log* log);
    ~NSUserDefaults();
    NSUserDefaults(const NSUserDefaults&) = delete;
    NSUserDefaults& operator=(const NSUserDefaults&) = delete;

    static NSUserDefaults& standardUserDefaults();

    // Members of `defaults` answer reads of keys that hold no stored value.
    void registerDefaults(const nlohmann::json& defaults);

    // Missing keys read as 0.0, NO, 0, nullopt and null.
    float floatForKey(const std::string& key) const;
    bool boolForKey(const std::string& key) const;
    std::int64_t integerForKey(const std::string& key) const;
    std::optional<std::string> stringForKey(const std::string& key) const;
    nlohmann::json objectForKey(const std::string& key) const;

    // A non-finite value is not stored: the key is removed, so that a registered default
    // answers for it again, and the log says so.
    void setFloatForKey(float value, const std::string& key);
    void setBoolForKey(bool value, const std::string& key);
    void setIntegerForKey(std::int64_t value, const std::string& key);
    // A null value removes the key. Text that is not valid UTF-8 (anywhere in the value) is
    // refused: the key keeps what it held, the log says why, and the result is false.
    bool setObjectForKey(const nlohmann::json& value, const std::string& key);
    void removeObjectForKey(const std::string& key);

    // Writes pending changes now; false when the file could not be written (the changes
    // stay pending and are tried again at the next write) or the store is unusable.
    bool synchronize();
    bool hasPendingChanges() const { return dirty_; }

    // The application domain as stored (without registered defaults).
    const nlohmann::json& persistentDomain() const;
    // Where the last unreadable file was moved, if one was.
    const std::optional<std::filesystem::path>& setAsidePath() const { return setAside_; }
    // Why the settings file can be neither read nor replaced ("the settings file F is a
    // directory"), when that is so; the store then never writes.
    const std::optional<std::string>& unusableReason() const { return unusable_; }

private:
    void load();
    void setAside(const std::string& problem);
    void removeStaleTemporaries() const;
    void changed();
    void store(const std::string& key, nlohmann::json value);
    const nlohmann::json* lookup(const std::string& key) const;
    bool writeFile(const std::string& text);

    std::filesystem::path file_;
    std::filesystem::path target_; // file_ with symbolic links followed: what is read and replaced
    RunLoop* loop_;
    Log* log_;
    RunLoopRegistration flushHandler_;
    // The two domains, kept out of this header so that only the store's own source
    // compiles the JSON library.
    struct Domains;
    std::unique_ptr<Domains> domains_;
    bool dirty_ = false;
    bool lastWriteFailed_ = false;
    std::chrono::steady_clock::time_point retryAfter_{};
    std::optional<std::filesystem::path> setAside_;
    std::optional<std::string> unusable_;
};
