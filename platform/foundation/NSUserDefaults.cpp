#include "platform/foundation/NSUserDefaults.h"

#include "platform/PlatformContext.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sstream>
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
            // than hammering the disk at every pass.
            if (dirty_ && loop_->now() >= retryAfter_ && !synchronize())
                retryAfter_ = loop_->now() + std::chrono::seconds(1);
        });
}

const nlohmann::json& NSUserDefaults::persistentDomain() const
{
    return domains_->values;
}

NSUserDefaults::~NSUserDefaults()
{
    if (loop_ && flushHandler_)
        loop_->removeEndOfPassHandler(flushHandler_);
    if (dirty_)
        synchronize();
}

NSUserDefaults& NSUserDefaults::standardUserDefaults()
{
    return PlatformContext::current().userDefaults();
}

void NSUserDefaults::load()
{
    std::error_code ec;
    if (!std::filesystem::exists(file_, ec))
        return;
    std::string text;
    std::string problem;
    {
        std::ifstream in(file_, std::ios::binary);
        if (!in) {
            problem = std::string("cannot be opened: ") + std::strerror(errno);
        } else {
            std::ostringstream ss;
            ss << in.rdbuf();
            text = ss.str();
        }
    }
    if (problem.empty()) {
        try {
            auto json = nlohmann::json::parse(text);
            if (json.is_object()) {
                domains_->values = std::move(json);
                return;
            }
            problem = "it does not hold a JSON object";
        } catch (const nlohmann::json::exception& e) {
            problem = e.what();
        }
    }
    // Keep the unreadable file for the user instead of overwriting it at the next write.
    char stamp[32];
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    std::filesystem::path aside;
    for (int i = 0;; ++i) {
        aside = file_;
        aside += std::string(".corrupt-") + stamp + (i ? "-" + std::to_string(i) : "");
        if (!std::filesystem::exists(aside, ec))
            break;
    }
    std::filesystem::rename(file_, aside, ec);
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
    // Widening to double is exact, and the JSON text round-trips the double, so the float
    // reads back bit for bit.
    domains_->values[key] = static_cast<double>(value);
    changed();
}

void NSUserDefaults::setBoolForKey(bool value, const std::string& key)
{
    domains_->values[key] = value;
    changed();
}

void NSUserDefaults::setIntegerForKey(std::int64_t value, const std::string& key)
{
    domains_->values[key] = value;
    changed();
}

void NSUserDefaults::setObjectForKey(const nlohmann::json& value, const std::string& key)
{
    if (value.is_null()) {
        removeObjectForKey(key);
        return;
    }
    domains_->values[key] = value;
    changed();
}

void NSUserDefaults::removeObjectForKey(const std::string& key)
{
    domains_->values.erase(key);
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
    std::string text = domains_->values.dump(2) + "\n";
    if (!writeFile(text))
        return false;
    dirty_ = false;
    return true;
}

bool NSUserDefaults::writeFile(const std::string& text)
{
    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path().empty() ? "." : file_.parent_path(), ec);
    std::filesystem::path tmp = file_;
    tmp += ".tmp-" + std::to_string(::getpid());
    std::string failure;
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        failure = std::string("cannot create ") + tmp.string() + ": " + std::strerror(errno);
    } else {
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
        if (failure.empty() && ::rename(tmp.c_str(), file_.c_str()) != 0)
            failure = std::string("cannot replace ") + file_.string() + ": " + std::strerror(errno);
    }
    if (!failure.empty()) {
        ::unlink(tmp.c_str());
        if (!lastWriteFailed_ && log_)
            log_->write("Settings could not be saved (" + failure + "); the previous file is unchanged.");
        lastWriteFailed_ = true;
        return false;
    }
    int dirfd = ::open((file_.parent_path().empty() ? std::filesystem::path(".") : file_.parent_path()).c_str(),
                       O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd >= 0) {
        ::fsync(dirfd);
        ::close(dirfd);
    }
    if (lastWriteFailed_ && log_)
        log_->write("Settings saved again to " + file_.string() + ".");
    lastWriteFailed_ = false;
    return true;
}
