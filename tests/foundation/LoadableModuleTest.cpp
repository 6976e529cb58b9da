#include "platform/foundation/LoadableModule.h"
#include "platform/foundation/PlatformContext.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <zlib.h>

#include <dlfcn.h>

namespace {

// Modules of the application "trevan-test", whose folder the build fills with the probe
// module (tests/foundation/modules); each test adds its own files there under names of its
// own and removes them.
class LoadableModuleTest : public ::testing::Test {
protected:
    LoadableModuleTest() : ctx_(options()) {}
    ~LoadableModuleTest() override
    {
        std::error_code ec;
        for (const auto& file : written_)
            std::filesystem::remove(file, ec);
    }
    PlatformContext::Options options()
    {
        PlatformContext::Options o;
        o.defaultsFile = dir_ / "defaults.json";
        o.manualClock = true;
        o.configFolder = "trevan-test";
        return o;
    }
    // A name no other test process uses.
    static std::string unique(const std::string& stem) { return stem + std::to_string(::getpid()); }
    std::filesystem::path folder() const { return LoadableModule::searchFolders().at(0); }
    std::filesystem::path place(const std::string& name)
    {
        auto file = folder() / (name + ".so");
        written_.push_back(file);
        return file;
    }

    testsupport::TempDir dir_;
    PlatformContext ctx_;
    std::vector<std::filesystem::path> written_;
};

std::string messageOf(const std::string& name)
{
    try {
        LoadableModule::load(name);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return {};
}

} // namespace

TEST_F(LoadableModuleTest, FoldersAreTheApplicationsBesideTheProgramAndBesideItsBin)
{
    const auto exe = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    const auto folders = LoadableModule::searchFolders();
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0], exe / "lib" / "trevan-test");
    EXPECT_EQ(folders[1], exe.parent_path() / "lib" / "trevan-test");
}

TEST_F(LoadableModuleTest, AModuleIsLoadedAndInitialisedOnce)
{
    ::unsetenv("TREVAN_PROBE_MODULE_INITS");
    ASSERT_TRUE(std::filesystem::is_regular_file(folder() / "probe.so")) << "the build makes it";
    EXPECT_FALSE(LoadableModule::isLoaded("probe"));
    LoadableModule::load("probe");
    EXPECT_TRUE(LoadableModule::isLoaded("probe"));
    LoadableModule::load("probe");
    ASSERT_NE(std::getenv("TREVAN_PROBE_MODULE_INITS"), nullptr);
    EXPECT_STREQ(std::getenv("TREVAN_PROBE_MODULE_INITS"), "1");
}

TEST_F(LoadableModuleTest, WhatIsWrongWithAModuleIsSaidAndTheNextLoadTriesAgain)
{
    // Missing: both folders are named.
    const auto absent = unique("absent");
    auto why = messageOf(absent);
    EXPECT_NE(why.find(absent + ".so is not in " + LoadableModule::searchFolders()[0].string() + " or " +
                       LoadableModule::searchFolders()[1].string()),
              std::string::npos)
        << why;

    // Not a shared object at all: the loader's reason.
    const auto broken = unique("broken");
    std::ofstream(place(broken)) << "not an ELF file";
    why = messageOf(broken);
    EXPECT_NE(why.find("could not be loaded ("), std::string::npos) << why;
    EXPECT_NE(why.find(broken + ".so"), std::string::npos) << why;
    EXPECT_FALSE(LoadableModule::isLoaded(broken));

    // A shared object, but no module: zlib has no entry point of ours.
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&zlibVersion), &info), 0);
    const auto noEntry = unique("noentry");
    std::filesystem::copy_file(info.dli_fname, place(noEntry));
    why = messageOf(noEntry);
    EXPECT_NE(why.find("has no entry point loadable_module_" + noEntry + "_init"), std::string::npos) << why;
    EXPECT_FALSE(LoadableModule::isLoaded(noEntry));

    // Mended in place, the broken one loads at the next try.
    std::filesystem::remove(place(broken));
    std::filesystem::copy_file(folder() / "probe.so", place(broken));
    why = messageOf(broken);
    EXPECT_NE(why.find("has no entry point loadable_module_" + broken + "_init"), std::string::npos)
        << "looked at again, not remembered as broken: " << why;
}
