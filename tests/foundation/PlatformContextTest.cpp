#include "platform/foundation/PlatformContext.h"
#include "platform/foundation/NSUserDefaults.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Sets an environment variable for the scope, then puts back what was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

} // namespace

// The platform names no product: the settings file and the resources are found through
// what the application tells it.
TEST(PlatformContextOptions, ConfigFolderAndResourcesVariableComeFromTheApplication)
{
    testsupport::TempDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", dir.path().string());
    ScopedEnv resources("ACME_TEST_RESOURCES", (dir / "res").string());

    PlatformContext::Options options;
    options.appName = "Acme";
    options.configFolder = "acme";
    options.resourcesVariable = "ACME_TEST_RESOURCES";
    options.manualClock = true;
    {
        PlatformContext ctx(options);
        EXPECT_EQ(ctx.options().defaultsFile, dir / "acme" / "defaults.json");
        EXPECT_EQ(ctx.options().resourceRoot, dir / "res");
        EXPECT_EQ(ctx.options().appName, "Acme");
    }
    // Without a variable of its own the application's resources are not taken from another's.
    options.resourcesVariable.clear();
    PlatformContext ctx(options);
    EXPECT_NE(ctx.options().resourceRoot, dir / "res");
}

// The base directory rules: a relative XDG_CONFIG_HOME counts as unset, and without HOME as
// well there is no folder for the settings: they live in memory, and nothing is written
// into the folder the program was started in.
TEST(PlatformContextOptions, ARelativeConfigHomeIsIgnoredAndWithoutHomeSettingsStayInMemory)
{
    testsupport::TempDir dir;
    PlatformContext::Options options;
    options.configFolder = "acme";
    options.manualClock = true;
    ScopedEnv config("XDG_CONFIG_HOME", "cfg");
    {
        ScopedEnv home("HOME", (dir / "home").string());
        std::string note;
        EXPECT_EQ(PlatformContext::defaultDefaultsFile(options, &note),
                  dir / "home" / ".config" / "acme" / "defaults.json");
        EXPECT_NE(note.find("XDG_CONFIG_HOME (cfg) is not an absolute path"), std::string::npos) << note;
    }
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::unsetenv("HOME");
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    {
        PlatformContext ctx(options);
        EXPECT_TRUE(ctx.options().defaultsFile.empty());
        auto& defaults = ctx.userDefaults();
        defaults.setIntegerForKey(7, "hostPort");
        EXPECT_TRUE(defaults.synchronize());
        EXPECT_EQ(defaults.integerForKey("hostPort"), 7) << "kept for the run";
        EXPECT_FALSE(defaults.unusableReason());
    }
    std::filesystem::current_path(cwd);
    if (!oldHome.empty())
        ::setenv("HOME", oldHome.c_str(), 1);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "nothing is written into the current folder";
    std::string note;
    ::unsetenv("HOME");
    PlatformContext::defaultDefaultsFile(options, &note);
    if (!oldHome.empty())
        ::setenv("HOME", oldHome.c_str(), 1);
    EXPECT_NE(note.find("HOME is not set: settings are kept in memory for this run only"), std::string::npos) << note;
}

namespace {
// Says when it is made and destroyed, in a list the test keeps.
template <int N> struct Recorded {
    static inline std::vector<std::string>* events = nullptr;
    Recorded() { events->push_back("made " + std::to_string(N)); }
    ~Recorded() { events->push_back("destroyed " + std::to_string(N)); }
};
} // namespace

// Each context has its own shared objects, made on first use and destroyed with it, newest
// first; with no context installed, asking for one is a programming error that throws.
TEST(PlatformContext, SharedObjectsBelongToTheirContext)
{
    std::vector<std::string> events;
    Recorded<1>::events = &events;
    Recorded<2>::events = &events;
    testsupport::TempDir dir;
    ASSERT_EQ(PlatformContext::currentOrNull(), nullptr);
    EXPECT_THROW(PlatformContext::current(), std::logic_error);
    {
        PlatformContext outer({dir / "outer.json", {}, false});
        EXPECT_EQ(outer.slot<Recorded<1>>(), nullptr);
        auto& first = outer.sharedObject<Recorded<1>>();
        EXPECT_EQ(&outer.sharedObject<Recorded<1>>(), &first);
        EXPECT_EQ(outer.slot<Recorded<1>>().get(), &first);
        outer.sharedObject<Recorded<2>>();
        {
            PlatformContext inner({dir / "inner.json", {}, false});
            EXPECT_EQ(&PlatformContext::current(), &inner);
            EXPECT_NE(&inner.sharedObject<Recorded<1>>(), &first);
        }
        EXPECT_EQ(&PlatformContext::current(), &outer);
    }
    EXPECT_THROW(PlatformContext::current(), std::logic_error);
    EXPECT_EQ(events,
              (std::vector<std::string>{"made 1", "made 2", "made 1", "destroyed 1", "destroyed 2", "destroyed 1"}));
}
