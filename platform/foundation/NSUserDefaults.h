#pragma once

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
// new one. A file that cannot be parsed is moved aside, logged, and the store starts empty.
class NSUserDefaults {
public:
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

    void setFloatForKey(float value, const std::string& key);
    void setBoolForKey(bool value, const std::string& key);
    void setIntegerForKey(std::int64_t value, const std::string& key);
    // A null value removes the key.
    void setObjectForKey(const nlohmann::json& value, const std::string& key);
    void removeObjectForKey(const std::string& key);

    // Writes pending changes now; false when the file could not be written (the changes
    // stay pending and are tried again at the next write).
    bool synchronize();
    bool hasPendingChanges() const { return dirty_; }

    const std::filesystem::path& filePath() const { return file_; }
    // The application domain as stored (without registered defaults).
    const nlohmann::json& persistentDomain() const;
    // Where the last unreadable file was moved, if one was.
    const std::optional<std::filesystem::path>& setAsidePath() const { return setAside_; }

private:
    void load();
    void changed();
    const nlohmann::json* lookup(const std::string& key) const;
    bool writeFile(const std::string& text);

    std::filesystem::path file_;
    RunLoop* loop_;
    Log* log_;
    std::uint64_t flushHandler_ = 0;
    // The two domains, kept out of this header so that only the store's own source
    // compiles the JSON library.
    struct Domains;
    std::unique_ptr<Domains> domains_;
    bool dirty_ = false;
    bool lastWriteFailed_ = false;
    std::chrono::steady_clock::time_point retryAfter_{};
    std::optional<std::filesystem::path> setAside_;
};
