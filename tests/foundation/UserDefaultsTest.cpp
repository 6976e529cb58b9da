#include "platform/foundation/Log.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/TestSupport.h"

#include <csignal>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace {
std::string readFile(const std::filesystem::path& p)
{
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
} // namespace

TEST(UserDefaults, MissingKeysReadAsEmptyValuesAndRegisteredDefaultsAnswer)
{
    testsupport::TempDir dir;
    NSUserDefaults d(dir / "d.json", nullptr, nullptr);
    EXPECT_EQ(d.floatForKey("x"), 0.0f);
    EXPECT_FALSE(d.boolForKey("x"));
    EXPECT_EQ(d.integerForKey("x"), 0);
    EXPECT_FALSE(d.stringForKey("x"));
    EXPECT_TRUE(d.objectForKey("x").is_null());
    d.registerDefaults({{"x", 0.5}});
    EXPECT_EQ(d.floatForKey("x"), 0.5f);
    d.setFloatForKey(0.25f, "x");
    EXPECT_EQ(d.floatForKey("x"), 0.25f);
    d.removeObjectForKey("x");
    EXPECT_EQ(d.floatForKey("x"), 0.5f);
    d.setObjectForKey(nullptr, "x");
    EXPECT_FALSE(d.persistentDomain().contains("x"));
}

TEST(UserDefaults, ValuesSurviveReopeningBitForBit)
{
    testsupport::TempDir dir;
    const float tricky[] = {0.1f, 1.0f / 3.0f, 0.70710677f, 1e-38f, 3.4e38f, -0.0f};
    {
        NSUserDefaults d(dir / "d.json", nullptr, nullptr);
        for (size_t i = 0; i < std::size(tricky); ++i)
            d.setFloatForKey(tricky[i], "f" + std::to_string(i));
        d.setBoolForKey(true, "b");
        d.setIntegerForKey(-70000, "i");
        d.setObjectForKey("héllo \"quoted\"", "s");
    }
    NSUserDefaults d(dir / "d.json", nullptr, nullptr);
    for (size_t i = 0; i < std::size(tricky); ++i) {
        float got = d.floatForKey("f" + std::to_string(i));
        EXPECT_EQ(std::memcmp(&got, &tricky[i], sizeof got), 0) << tricky[i];
    }
    EXPECT_TRUE(d.boolForKey("b"));
    EXPECT_EQ(d.integerForKey("i"), -70000);
    EXPECT_EQ(d.stringForKey("s"), "héllo \"quoted\"");
}

TEST(UserDefaults, WritesAreDurableByTheEndOfThePass)
{
    testsupport::TempDir dir;
    RunLoop loop;
    NSUserDefaults d(dir / "d.json", &loop, nullptr);
    d.setIntegerForKey(7000, "hostPort");
    EXPECT_TRUE(d.hasPendingChanges());
    loop.runOnce(std::chrono::milliseconds(0));
    EXPECT_FALSE(d.hasPendingChanges());
    EXPECT_EQ(nlohmann::json::parse(readFile(dir / "d.json")).at("hostPort"), 7000);
}

TEST(UserDefaults, UnreadableFileIsKeptAsideAndTheStoreStartsEmpty)
{
    const char* contents[] = {"{\"touch_x\": 0.3,", "[1, 2, 3]", "\x01\x02garbage", ""};
    for (const char* text : contents) {
        testsupport::TempDir dir;
        std::ofstream(dir / "d.json") << text;
        Log log;
        std::vector<std::string> lines;
        log.setSink([&](const std::string& l) { lines.push_back(l); });
        NSUserDefaults d(dir / "d.json", nullptr, &log);
        EXPECT_TRUE(d.persistentDomain().empty());
        ASSERT_TRUE(d.setAsidePath());
        EXPECT_EQ(readFile(*d.setAsidePath()), text);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("could not be read"), std::string::npos);
        EXPECT_NE(lines[0].find(d.setAsidePath()->string()), std::string::npos);
        d.setBoolForKey(true, "tilt_hold");
        EXPECT_TRUE(nlohmann::json::parse(readFile(dir / "d.json")).at("tilt_hold").get<bool>());
    }
}

TEST(UserDefaults, FailedWriteKeepsTheOldFileAndTheChangePending)
{
    testsupport::TempDir dir;
    Log log;
    std::vector<std::string> lines;
    log.setSink([&](const std::string& l) { lines.push_back(l); });
    NSUserDefaults d(dir / "d.json", nullptr, &log);
    d.setIntegerForKey(1, "a");
    const std::string before = readFile(dir / "d.json");
    // The temporary file's name is taken by a folder, so the write cannot happen.
    auto blocker = dir / ("d.json.tmp-" + std::to_string(::getpid()));
    std::filesystem::create_directory(blocker);
    std::filesystem::create_directory(blocker / "x");
    d.setIntegerForKey(2, "a");
    EXPECT_TRUE(d.hasPendingChanges());
    EXPECT_EQ(readFile(dir / "d.json"), before);
    EXPECT_EQ(lines.size(), 1u);
    std::filesystem::remove_all(blocker);
    EXPECT_TRUE(d.synchronize());
    EXPECT_EQ(nlohmann::json::parse(readFile(dir / "d.json")).at("a"), 2);
}

// A process killed at any moment while it rewrites the file leaves the old file or the new
// one, never a torn one.
TEST(UserDefaults, KillDuringWritesNeverLeavesATornFile)
{
    testsupport::TempDir dir;
    const auto file = dir / "d.json";
    {
        NSUserDefaults d(file, nullptr, nullptr);
        d.setIntegerForKey(0, "generation");
    }
    std::mt19937 rng(12345);
    int lastSeen = 0;
    for (int round = 0; round < 25; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            NSUserDefaults d(file, nullptr, nullptr);
            std::string padding(4000, 'p');
            for (int g = d.integerForKey("generation") + 1;; ++g) {
                d.setObjectForKey(padding + std::to_string(g), "padding");
                d.setIntegerForKey(g, "generation");
            }
        }
        ::usleep(std::uniform_int_distribution<int>(200, 20000)(rng));
        ::kill(child, SIGKILL);
        int status;
        ::waitpid(child, &status, 0);
        auto json = nlohmann::json::parse(readFile(file)); // throws on a torn file
        int generation = json.at("generation").get<int>();
        EXPECT_GE(generation, lastSeen);
        if (json.contains("padding")) {
            const std::string suffix = json.at("padding").get<std::string>().substr(4000);
            EXPECT_TRUE(suffix == std::to_string(generation) || suffix == std::to_string(generation + 1)) << suffix;
        }
        lastSeen = generation;
    }
    EXPECT_GT(lastSeen, 0);
}

TEST(UserDefaults, AFailedWriteIsTriedAgainAfterASecondOfPasses)
{
    testsupport::TempDir dir;
    RunLoop loop;
    loop.useManualClock();
    Log log;
    log.setSink([](const std::string&) {});
    NSUserDefaults d(dir / "d.json", &loop, &log);
    auto blocker = dir / ("d.json.tmp-" + std::to_string(::getpid()));
    std::filesystem::create_directories(blocker / "x");
    d.setIntegerForKey(5, "a");
    loop.runOnce(std::chrono::milliseconds(0));
    EXPECT_TRUE(d.hasPendingChanges());
    std::filesystem::remove_all(blocker);
    loop.advanceClock(std::chrono::milliseconds(500));
    EXPECT_TRUE(d.hasPendingChanges()); // not yet tried again
    loop.advanceClock(std::chrono::milliseconds(600));
    EXPECT_FALSE(d.hasPendingChanges());
    EXPECT_EQ(nlohmann::json::parse(readFile(dir / "d.json")).at("a"), 5);
}
