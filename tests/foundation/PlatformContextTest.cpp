#include "platform/PlatformContext.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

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
