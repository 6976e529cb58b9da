#include "platform/foundation/NSUserDefaults.h"

#include "platform/foundation/BoundedJson.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PlatformContext.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Utf8.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

struct NSUserDefaults::Domains {
    nlohmann::json values = nlohmann::json::object();
    nlohmann::json registered = nlohmann::json::object();
};

NSUserDefaults::NSUserDefaults(std::filesystem::path file, RunLoop* loop, Log* log)
    : file_(std::move(file)), loop_(loop), log_(log), domains_(std::make_unique<Domains>())
{
    load();
    if (loop_)
        flushHandler_ = loop_->addEndOfPassHandler([this] {
            // After a failed write (a full disk, say) the next try waits a second rather
            // than hammering the disk at every pass. Output queued in this pass (a datagram)
            // leaves first: the write waits for the pass that follows at once.
            if (dirty_ && !loop_->isOutputHeld() && loop_->now() >= retryAfter_ && !synchronize())
                retryAfter_ = loop_->now() + std::chrono::seconds(1);
        });
}

const nlohmann::json& NSUserDefaults::persistentDomain() const { return domains_->values; }

NSUserDefaults::~NSUserDefaults()
{
    flushHandler_.reset();
    if (dirty_)
        synchronize();
}

NSUserDefaults& NSUserDefaults::standardUserDefaults() { return PlatformContext::current().userDefaults(); }

namespace {

namespace fs = std::filesystem;

std::string describeKind(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISFIFO(mode))
        return "a named pipe (FIFO)";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

// The file a chain of symbolic links ends at (which need not exist yet). A loop is left as
// it is: opening it then fails with the system's own message.
fs::path followLinks(fs::path p)
{
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(p, ec)) || ec)
            return p;
        fs::path next = fs::read_symlink(p, ec);
        if (ec)
            return p;
        p = next.is_absolute() ? next : p.parent_path() / next;
    }
    return p;
}

fs::path folderOf(const fs::path& file) { return file.parent_path().empty() ? fs::path(".") : file.parent_path(); }

// Whether any text in the value (strings and member names) is not valid UTF-8.
bool hasInvalidText(const nlohmann::json& value, int depth = 0)
{
    if (value.is_string())
        return !isValidUtf8(value.get_ref<const std::string&>());
    if (depth > NSUserDefaults::kMaxNesting)
        return false;
    if (value.is_object()) {
        for (const auto& [k, v] : value.items())
            if (!isValidUtf8(k) || hasInvalidText(v, depth + 1))
                return true;
    } else if (value.is_array()) {
        for (const auto& v : value)
            if (hasInvalidText(v, depth + 1))
                return true;
    }
    return false;
}

} // namespace

void NSUserDefaults::load()
{
    if (file_.empty())
        return; // settings in memory only
    target_ = followLinks(file_);
    const std::string shown = file_.string();

    // Look before opening: opening a FIFO would wait for a writer, and opening a device may
    // do something to it.
    struct stat st {};
    if (::stat(file_.c_str(), &st) != 0) {
        if (errno == ENOENT) { // a first start (or a link to a file still to be made)
            removeStaleTemporaries();
            return;
        }
        unusable_ = "the settings file " + shown + " cannot be reached (" + std::strerror(errno) + ")";
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        unusable_ = "the settings file " + shown + " is " + describeKind(st.st_mode) + ", not a file";
        return;
    }
    int fd = ::open(file_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        unusable_ = "the settings file " + shown + " cannot be read (" + std::strerror(errno) + ")";
        return;
    }
    // The file may have been swapped since it was looked at.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        unusable_ = "the settings file " + shown + " is " + describeKind(st.st_mode) + ", not a file";
        return;
    }
    std::string text;
    int readError = 0;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            readError = errno;
            break;
        }
        if (n == 0 || text.size() > kMaxFileBytes)
            break;
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    if (readError) {
        unusable_ = "the settings file " + shown + " cannot be read (" + std::strerror(readError) + ")";
        return;
    }
    removeStaleTemporaries();

    if (text.size() > kMaxFileBytes) {
        setAside("it is larger than " + std::to_string(kMaxFileBytes >> 10) + " kB");
        return;
    }
    try {
        auto json = parseBoundedJson(text, kMaxNesting);
        if (!json.is_object()) {
            setAside("it does not hold a JSON object");
            return;
        }
        // A null stands for no value (a number that could not be written): the key's
        // registered default answers for it.
        for (auto it = json.begin(); it != json.end();)
            it = it->is_null() ? json.erase(it) : std::next(it);
        domains_->values = std::move(json);
    } catch (const JsonTooDeep& e) {
        setAside(e.what());
    } catch (const nlohmann::json::exception& e) {
        setAside(e.what());
    }
}

void NSUserDefaults::setAside(const std::string& problem)
{
    // Keep the unreadable file for the user instead of overwriting it at the next write.
    char stamp[32];
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    std::error_code ec;
    fs::path aside;
    for (int i = 0;; ++i) {
        aside = target_;
        aside += std::string(".corrupt-") + stamp + (i ? "-" + std::to_string(i) : "");
        if (!fs::exists(fs::symlink_status(aside, ec)))
            break;
    }
    fs::rename(target_, aside, ec);
    std::string message = "Settings file " + file_.string() + " could not be read (" + problem + "); ";
    if (ec)
        message += "it could not be moved aside (" + ec.message() + "); ";
    else {
        message += "kept it as " + aside.string() + "; ";
        setAside_ = aside;
    }
    message += "starting on defaults.";
    if (log_)
        log_->write(message);
}

// A run killed while it wrote leaves its temporary file behind. One whose process is gone
// (or whose number this process now has) is removed; a live one belongs to another run.
void NSUserDefaults::removeStaleTemporaries() const
{
    const std::string prefix = target_.filename().string() + ".tmp-";
    std::error_code ec;
    for (fs::directory_iterator it(folderOf(target_), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string digits = name.substr(prefix.size());
        if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(digits));
        const bool gone = pid == ::getpid() || (::kill(pid, 0) != 0 && errno == ESRCH);
        struct stat st {};
        if (gone && ::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
            ::unlink(it->path().c_str());
    }
}

void NSUserDefaults::registerDefaults(const nlohmann::json& defaults)
{
    if (!defaults.is_object())
        return;
    for (auto& [k, v] : defaults.items())
        domains_->registered[k] = v;
}

const nlohmann::json* NSUserDefaults::lookup(const std::string& key) const
{
    if (auto it = domains_->values.find(key); it != domains_->values.end())
        return &*it;
    if (auto it = domains_->registered.find(key); it != domains_->registered.end())
        return &*it;
    return nullptr;
}

namespace {
double numberOf(const nlohmann::json& v)
{
    if (v.is_number())
        return v.get<double>();
    if (v.is_boolean())
        return v.get<bool>() ? 1.0 : 0.0;
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        if (s == "YES" || s == "yes" || s == "true")
            return 1.0;
        char* end = nullptr;
        double d = std::strtod(s.c_str(), &end);
        return end != s.c_str() ? d : 0.0;
    }
    return 0.0;
}
} // namespace

float NSUserDefaults::floatForKey(const std::string& key) const
{
    const auto* v = lookup(key);
    return v ? static_cast<float>(numberOf(*v)) : 0.0f;
}

bool NSUserDefaults::boolForKey(const std::string& key) const
{
    const auto* v = lookup(key);
    return v && numberOf(*v) != 0.0;
}

std::int64_t NSUserDefaults::integerForKey(const std::string& key) const
{
    const auto* v = lookup(key);
    if (!v)
        return 0;
    if (v->is_number_integer())
        return v->get<std::int64_t>();
    double d = numberOf(*v);
    if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18)
        return 0;
    return static_cast<std::int64_t>(d);
}

std::optional<std::string> NSUserDefaults::stringForKey(const std::string& key) const
{
    const auto* v = lookup(key);
    if (!v)
        return std::nullopt;
    if (v->is_string())
        return v->get<std::string>();
    if (v->is_number())
        return v->dump();
    return std::nullopt;
}

nlohmann::json NSUserDefaults::objectForKey(const std::string& key) const
{
    const auto* v = lookup(key);
    return v ? *v : nlohmann::json();
}

void NSUserDefaults::setFloatForKey(float value, const std::string& key)
{
    if (!std::isfinite(value)) {
        // JSON has no form for it, and a stand-in would read back as a wrong number.
        if (log_)
            log_->write("Settings: " + key + " is not a finite number (" + std::to_string(value) +
                        "); it is not stored, and its default applies at the next start.");
        removeObjectForKey(key);
        return;
    }
    // Widening to double is exact, and the JSON text round-trips the double, so the float
    // reads back bit for bit.
    store(key, static_cast<double>(value));
}

void NSUserDefaults::setBoolForKey(bool value, const std::string& key) { store(key, value); }

void NSUserDefaults::setIntegerForKey(std::int64_t value, const std::string& key) { store(key, value); }

bool NSUserDefaults::setObjectForKey(const nlohmann::json& value, const std::string& key)
{
    if (value.is_null()) {
        removeObjectForKey(key);
        return true;
    }
    if (hasInvalidText(value) || !isValidUtf8(key)) {
        std::string shown = value.is_string() ? " ('" + printableText(value.get_ref<const std::string&>()) + "')" : "";
        if (log_)
            log_->write("Settings: the text for " + printableText(key) + shown +
                        " is not valid UTF-8; it is not stored, and the setting keeps its previous value.");
        return false;
    }
    store(key, value);
    return true;
}

void NSUserDefaults::removeObjectForKey(const std::string& key)
{
    if (domains_->values.erase(key))
        changed();
}

void NSUserDefaults::store(const std::string& key, nlohmann::json value)
{
    // The value already stored changes nothing: no write (a launch that is given the host it
    // has, a run that ends in the state it began in).
    if (auto it = domains_->values.find(key); it != domains_->values.end() && *it == value)
        return;
    domains_->values[key] = std::move(value);
    changed();
}

void NSUserDefaults::changed()
{
    dirty_ = true;
    if (!loop_)
        synchronize();
}

bool NSUserDefaults::synchronize()
{
    if (!dirty_)
        return true;
    if (unusable_)
        return false;
    if (file_.empty()) {
        dirty_ = false; // nowhere to write: the values stay in memory
        return true;
    }
    // One member per line, each value on its line as it is: readable, and as small as the
    // data whatever its shape.
    std::string text = "{";
    try {
        bool first = true;
        for (const auto& [k, v] : domains_->values.items()) {
            text += first ? "\n  " : ",\n  ";
            text += nlohmann::json(k).dump() + ": " + v.dump();
            first = false;
        }
    } catch (const nlohmann::json::exception& e) {
        if (log_)
            log_->write(std::string("Settings could not be saved (") + e.what() + "); the previous file is unchanged.");
        return false;
    }
    text += domains_->values.empty() ? "}\n" : "\n}\n";
    if (!writeFile(text))
        return false;
    dirty_ = false;
    return true;
}

bool NSUserDefaults::writeFile(const std::string& text)
{
    std::error_code ec;
    const fs::path folder = folderOf(target_);
    fs::create_directories(folder, ec);
    fs::path tmp = target_;
    tmp += ".tmp-" + std::to_string(::getpid());
    std::string failure;
    struct stat old {};
    const bool hadFile = ::lstat(target_.c_str(), &old) == 0;
    int fd = -1;
    if (hadFile && !S_ISREG(old.st_mode)) {
        // Only a file this store reads and writes is ever replaced.
        failure = target_.string() + " is " + describeKind(old.st_mode) + ", not a settings file";
    } else {
        // A leftover under this process's number goes; anything else in the way (a folder)
        // stays, and the exclusive create says so.
        ::unlink(tmp.c_str());
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            failure = std::string("cannot create ") + tmp.string() + ": " + std::strerror(errno);
    }
    if (fd >= 0) {
        // The new file keeps the permissions the user gave the old one.
        if (hadFile)
            ::fchmod(fd, old.st_mode & 07777);
        size_t off = 0;
        while (off < text.size()) {
            ssize_t n = ::write(fd, text.data() + off, text.size() - off);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                failure = std::string("cannot write ") + tmp.string() + ": " + std::strerror(errno);
                break;
            }
            off += static_cast<size_t>(n);
        }
        if (failure.empty() && ::fsync(fd) != 0)
            failure = std::string("cannot sync ") + tmp.string() + ": " + std::strerror(errno);
        if (::close(fd) != 0 && failure.empty())
            failure = std::string("cannot close ") + tmp.string() + ": " + std::strerror(errno);
        if (failure.empty() && ::rename(tmp.c_str(), target_.c_str()) != 0)
            failure = std::string("cannot replace ") + target_.string() + ": " + std::strerror(errno);
        if (!failure.empty())
            ::unlink(tmp.c_str());
    }
    if (!failure.empty()) {
        if (!lastWriteFailed_ && log_)
            log_->write("Settings could not be saved (" + failure + "); the previous file is unchanged.");
        lastWriteFailed_ = true;
        return false;
    }
    int dirfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd >= 0) {
        ::fsync(dirfd);
        ::close(dirfd);
    }
    if (lastWriteFailed_ && log_)
        log_->write("Settings saved again to " + file_.string() + ".");
    lastWriteFailed_ = false;
    return true;
}
