/*
 * Drives the settings store through real files in temporary folders and judges it by what it holds
 * in memory, what the file then contains and what it logs. A store opened without a run loop
 * writes within the setter, so a test can read the file straight after; with a loop, the change
 * stays pending until a pass writes it. What lies at the path on opening decides the rest: good
 * content is loaded, damaged content is set aside, and something unusable as a file leaves the
 * store working in memory only. Some tests fork children, which end by a signal or by _exit and so
 * never return into the test runner.
 */
#include "platform/foundation/Log.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <random>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// Gives the raw bytes. A file that cannot be opened gives an empty text, so comparing it with
// expected content fails, and parsing it as JSON throws.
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
    // Registered defaults lie beneath the stored values: they answer for a key only while nothing
    // is stored under it.
    d.registerDefaults({{"x", 0.5}});
    EXPECT_EQ(d.floatForKey("x"), 0.5f);
    d.setFloatForKey(0.25f, "x");
    EXPECT_EQ(d.floatForKey("x"), 0.25f);
    // Removing the stored 0.25 uncovers the registered 0.5 again; it does not make the key read as
    // zero.
    d.removeObjectForKey("x");
    EXPECT_EQ(d.floatForKey("x"), 0.5f);
    // Setting null must not leave a member with the value null behind; the key stays out of the
    // stored settings altogether.
    d.setObjectForKey(nullptr, "x");
    EXPECT_FALSE(d.persistentDomain().contains("x"));
}

TEST(UserDefaults, ValuesSurviveReopeningBitForBit)
{
    testsupport::TempDir dir;
    // Values that a careless trip through decimal text would change: fractions with no exact
    // binary form, one below the smallest normal float, one close to the largest, and a zero whose
    // sign must last.
    const float tricky[] = {0.1f, 1.0f / 3.0f, 0.70710677f, 1e-38f, 3.4e38f, -0.0f};
    {
        NSUserDefaults d(dir / "d.json", nullptr, nullptr);
        for (size_t i = 0; i < std::size(tricky); ++i)
            d.setFloatForKey(tricky[i], "f" + std::to_string(i));
        d.setBoolForKey(true, "b");
        d.setIntegerForKey(-70000, "i");
        d.setObjectForKey("héllo \"quoted\"", "s");
    }
    // The first store is gone by now, so whatever this one answers came from the file.
    NSUserDefaults d(dir / "d.json", nullptr, nullptr);
    for (size_t i = 0; i < std::size(tricky); ++i) {
        float got = d.floatForKey("f" + std::to_string(i));
        // Compares bytes because -0.0f == 0.0f is true, and a lost sign would pass an ordinary
        // comparison.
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
    // With a loop given, the setter only marks the change; the write comes with the pass run
    // below.
    NSUserDefaults d(dir / "d.json", &loop, nullptr);
    d.setIntegerForKey(7000, "hostPort");
    EXPECT_TRUE(d.hasPendingChanges());
    loop.runOnce(std::chrono::milliseconds(0));
    EXPECT_FALSE(d.hasPendingChanges());
    EXPECT_EQ(nlohmann::json::parse(readFile(dir / "d.json")).at("hostPort"), 7000);
}

// Setting what is stored already is no change: nothing is written (the file keeps the form
// it was written in), while a value of another kind or another number is.
TEST(UserDefaults, SettingWhatIsStoredAlreadyWritesNothing)
{
    testsupport::TempDir dir;
    // All on one line, unlike the one member per line the store writes itself, so even a rewrite
    // with equal values would show in the byte comparison.
    const std::string compact = R"({"b":true,"f":0.25,"i":9,"o":{"k":[1,2]},"s":"x"})";
    dir.write("d.json", compact);
    RunLoop loop;
    NSUserDefaults d(dir / "d.json", &loop, nullptr);
    d.setBoolForKey(true, "b");
    d.setFloatForKey(0.25f, "f");
    d.setIntegerForKey(9, "i");
    // The braces build the object {"k":[1,2]}, so equality has to be judged through nested values
    // too.
    d.setObjectForKey(nlohmann::json{{"k", {1, 2}}}, "o");
    d.setObjectForKey("x", "s");
    d.removeObjectForKey("absent");
    EXPECT_FALSE(d.hasPendingChanges());
    loop.runOnce(std::chrono::milliseconds(0));
    EXPECT_EQ(readFile(dir / "d.json"), compact);

    // The changes run in this order on one store. The first puts the number 1 where true was:
    // equal as a flag, but another kind of JSON value, so it counts as a change.
    const std::pair<std::function<void()>, const char*> changes[] = {
        {[&] { d.setIntegerForKey(1, "b"); }, "a number where a flag was"},
        {[&] { d.setFloatForKey(0.5f, "f"); }, "another number"},
        {[&] { d.setObjectForKey("y", "s"); }, "another text"},
        {[&] { d.removeObjectForKey("i"); }, "a key removed"},
    };
    for (const auto& [change, what] : changes) {
        change();
        EXPECT_TRUE(d.hasPendingChanges()) << what;
        // Each change is written out before the next, so that the next check for pending changes
        // cannot be met by an earlier one.
        loop.runOnce(std::chrono::milliseconds(0));
        EXPECT_FALSE(d.hasPendingChanges()) << what;
    }
    const auto stored = nlohmann::json::parse(readFile(dir / "d.json"));
    EXPECT_EQ(stored.at("b"), 1);
    EXPECT_EQ(stored.at("f"), 0.5);
    EXPECT_EQ(stored.at("s"), "y");
    EXPECT_FALSE(stored.contains("i"));
}

TEST(UserDefaults, AWriteWaitsForThePassThatSendsQueuedOutput)
{
    testsupport::TempDir dir;
    RunLoop loop;
    loop.useManualClock();
    NSUserDefaults d(dir / "d.json", &loop, nullptr);
    // A sample's timer changes a setting and queues its datagram in the same pass.
    auto sample = loop.performAfterDelay(0, [&] {
        d.setIntegerForKey(7000, "hostPort");
        // The hold comes in the same callback as the change, so the end of this pass finds output
        // still waiting and leaves the write to the next pass.
        loop.holdDisplayForOutput();
    });
    loop.runOnce(std::chrono::milliseconds(0));
    EXPECT_TRUE(d.hasPendingChanges());
    EXPECT_FALSE(std::filesystem::exists(dir / "d.json"));
    // The next pass sends the output, then writes.
    loop.runOnce(std::chrono::milliseconds(0));
    EXPECT_FALSE(d.hasPendingChanges());
    EXPECT_EQ(nlohmann::json::parse(readFile(dir / "d.json")).at("hostPort"), 7000);
}

TEST(UserDefaults, UnreadableFileIsKeptAsideAndTheStoreStartsEmpty)
{
    // The second text is valid JSON, but an array; settings need an object at the top, so it is
    // treated like the damaged ones.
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
        // The copy kept aside must match byte for byte, so that nothing the user had in the file
        // is lost.
        EXPECT_EQ(readFile(*d.setAsidePath()), text);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("could not be read"), std::string::npos);
        EXPECT_NE(lines[0].find(d.setAsidePath()->string()), std::string::npos);
        // With the bad file out of the way the path is free, and the store writes there as usual.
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
    // An entry inside keeps the folder from being removed by a plain remove, so the name stays
    // taken until remove_all below.
    std::filesystem::create_directory(blocker / "x");
    d.setIntegerForKey(2, "a");
    // Memory now holds 2 while the file still holds 1; the pending mark is what lets synchronize()
    // write the 2 later.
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
        // Puts a generation on disk before the first kill, so that the parent finds one even if a
        // child dies before it has written anything.
        d.setIntegerForKey(0, "generation");
    }
    // The fixed seed repeats the same delays in every run; where in a write each kill lands still
    // varies.
    std::mt19937 rng(12345);
    int lastSeen = 0;
    for (int round = 0; round < 25; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child has no way out of its loop but the kill. It counts on from the stored
        // generation, so each round builds on the last.
        if (child == 0) {
            NSUserDefaults d(file, nullptr, nullptr);
            std::string padding(4000, 'p');
            for (int g = d.integerForKey("generation") + 1;; ++g) {
                // Without a loop each setter writes the whole file, so every step makes two
                // writes, padding first. The 4000 characters make each write longer and a kill in
                // its middle likelier.
                d.setObjectForKey(padding + std::to_string(g), "padding");
                d.setIntegerForKey(g, "generation");
            }
        }
        ::usleep(std::uniform_int_distribution<int>(200, 60000)(rng));
        ::kill(child, SIGKILL);
        int status;
        ::waitpid(child, &status, 0);
        auto json = nlohmann::json::parse(readFile(file)); // throws on a torn file
        int generation = json.at("generation").get<int>();
        // Equal is allowed, because a child may be killed before its first write.
        EXPECT_GE(generation, lastSeen);
        if (json.contains("padding")) {
            const std::string suffix = json.at("padding").get<std::string>().substr(4000);
            // A kill between the two writes leaves the padding one step ahead. With generation 7
            // stored, the suffix is 7 after a full step, or 8 if only the padding of step 8 got
            // through.
            EXPECT_TRUE(suffix == std::to_string(generation) || suffix == std::to_string(generation + 1)) << suffix;
        }
        lastSeen = generation;
    }
    // However busy the machine, writes go on between kills: one more writer, killed only
    // once it has stored a generation beyond the last one seen (or after ten seconds).
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        NSUserDefaults d(file, nullptr, nullptr);
        for (int g = d.integerForKey("generation") + 1;; ++g)
            d.setIntegerForKey(g, "generation");
    }
    int generation = lastSeen;
    for (int i = 0; i < 1000 && generation <= lastSeen; ++i) {
        ::usleep(10000);
        // Reads while the child is writing, so this too depends on the file being replaced whole:
        // half a file would make the parse throw.
        generation = nlohmann::json::parse(readFile(file)).at("generation").get<int>();
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_GT(generation, lastSeen);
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
    // Makes the blocking folder and its content in one call, before the change, so that the first
    // try to write fails.
    std::filesystem::create_directories(blocker / "x");
    d.setIntegerForKey(5, "a");
    loop.runOnce(std::chrono::milliseconds(0));
    EXPECT_TRUE(d.hasPendingChanges());
    std::filesystem::remove_all(blocker);
    // The path is free again, but only 500 ms have gone since the failed try. The 600 ms further
    // down bring it to 1100 ms, past the second, and the write goes through.
    loop.advanceClock(std::chrono::milliseconds(500));
    EXPECT_TRUE(d.hasPendingChanges()); // not yet tried again
    loop.advanceClock(std::chrono::milliseconds(600));
    EXPECT_FALSE(d.hasPendingChanges());
    EXPECT_EQ(nlohmann::json::parse(readFile(dir / "d.json")).at("a"), 5);
}

namespace {

// Keeps a store together with the log lines it causes. The order of members matters: the store is
// destroyed first, while the log and the lines it may still write to exist. The sink holds this
// object's address, so the object must stay where it was made.
struct LoggedStore {
    Log log;
    std::vector<std::string> lines;
    std::unique_ptr<NSUserDefaults> store;
    explicit LoggedStore(const std::filesystem::path& file)
    {
        // Set before the store is made, because opening the file can already log.
        log.setSink([this](const std::string& l) { lines.push_back(l); });
        store = std::make_unique<NSUserDefaults>(file, nullptr, &log);
    }
};

// Sorted, since a directory is listed in no fixed order. Comparing the whole list shows a leftover
// temporary file or a copy set aside as well as a missing file; names inside subfolders are not
// seen.
std::vector<std::string> folderNames(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// Something other than a settings file in its place is not corruption: it is neither read,
// nor moved aside, nor replaced, and the store says why.
TEST(UserDefaults, WhatIsNotARegularFileIsLeftAloneAndTheStoreWritesNothing)
{
    // One kind of thing found at the settings path. The fifo is checked by its kind and not by its
    // content, as opening it to read would wait for a writer.
    struct Case {
        const char* name;
        std::function<bool(const std::filesystem::path&)> make; // false: cannot be made here
        const char* reason;
        std::function<bool(const std::filesystem::path&)> unchanged;
    };
    const std::vector<Case> cases = {
        {"directory",
         [](const std::filesystem::path& p) {
             std::filesystem::create_directory(p);
             std::ofstream(p / "keep.txt") << "mine";
             return true;
         },
         "is a directory", [](const std::filesystem::path& p) { return readFile(p / "keep.txt") == "mine"; }},
        {"fifo", [](const std::filesystem::path& p) { return ::mkfifo(p.c_str(), 0600) == 0; },
         "is a named pipe (FIFO)", [](const std::filesystem::path& p) { return std::filesystem::is_fifo(p); }},
        {"device",
         [](const std::filesystem::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; },
         "is a character device", [](const std::filesystem::path& p) { return std::filesystem::is_character_file(p); }},
        {"link to a directory",
         [](const std::filesystem::path& p) {
             std::filesystem::create_directory(p.parent_path() / "elsewhere");
             // The reason speaks of the directory the link leads to, while the check afterwards
             // looks at the link itself, which must still be one.
             std::filesystem::create_directory_symlink(p.parent_path() / "elsewhere", p);
             return true;
         },
         "is a directory", [](const std::filesystem::path& p) { return std::filesystem::is_symlink(p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const auto file = dir / "d.json";
        if (!c.make(file))
            continue; // mknod needs a privilege this machine may not give
        // Taken after make(), so that what the case itself put there, such as the folder
        // "elsewhere", counts as expected.
        const auto before = folderNames(dir.path());
        LoggedStore s(file);
        ASSERT_TRUE(s.store->unusableReason());
        EXPECT_EQ(*s.store->unusableReason(), "the settings file " + file.string() + " " + c.reason + ", not a file");
        EXPECT_TRUE(s.store->persistentDomain().empty());
        s.store->setIntegerForKey(7000, "hostPort");
        EXPECT_EQ(s.store->integerForKey("hostPort"), 7000); // the run goes on in memory
        // False although the value reads back: nothing reached the disk, and the caller has to be
        // told.
        EXPECT_FALSE(s.store->synchronize());
        // The store ends before the folder is checked, so a last write on its way out would be
        // noticed too.
        s.store.reset();
        EXPECT_TRUE(c.unchanged(file));
        EXPECT_EQ(folderNames(dir.path()), before);
    }
}

TEST(UserDefaults, AFileThisUserMayNotReadIsLeftAlone)
{
    testsupport::TempDir dir;
    const auto file = dir / "d.json";
    std::ofstream(file) << "{\"hostPort\": 7000}";
    // Anyone may create files in the folder, so only the file's own mode stands in the child's
    // way, and a copy set aside or a new file could really appear.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    std::filesystem::permissions(file, std::filesystem::perms::none);
    // Root reads any file, so the store runs in a child under an ordinary user.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: once the user is no longer root, the process may not change its
        // group. Status 3 tells the parent that the switch failed, which skips the test and does
        // not fail it.
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        NSUserDefaults d(file, nullptr, nullptr);
        const auto& why = d.unusableReason();
        // A failed expectation in the child would not reach the parent's results, so the outcome
        // is gathered here and passed on as the exit status.
        const bool right = why && *why == "the settings file " + file.string() + " cannot be read (Permission denied)";
        d.setIntegerForKey(1, "hostPort");
        ::_exit(right && !d.synchronize() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3)
        GTEST_SKIP() << "cannot become an ordinary user here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // An ordinary user could not read the file back with all its permissions gone.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    EXPECT_EQ(readFile(file), "{\"hostPort\": 7000}");
    EXPECT_EQ(folderNames(dir.path()), std::vector<std::string>{"d.json"});
}

TEST(UserDefaults, DeepNestingIsSetAsideAndWhatIsWrittenStaysSmall)
{
    testsupport::TempDir dir;
    const auto file = dir / "d.json";
    {
        // Far deeper than any stack could copy or write.
        const int depth = 200000;
        // Every bracket is closed, so the text is valid JSON and depth is the only thing wrong
        // with it.
        const std::string text =
            "{\"hostPort\": 7000, \"tiltTransformMatrix\": " + std::string(depth, '[') + std::string(depth, ']') + "}";
        std::ofstream(file) << text;
        LoggedStore s(file);
        // Too much depth counts as damaged content: the file is set aside and the path stays
        // usable.
        EXPECT_FALSE(s.store->unusableReason());
        EXPECT_TRUE(s.store->persistentDomain().empty());
        ASSERT_TRUE(s.store->setAsidePath());
        ASSERT_EQ(s.lines.size(), 1u);
        EXPECT_NE(s.lines[0].find("nested more than 32 levels deep"), std::string::npos) << s.lines[0];
        EXPECT_EQ(readFile(*s.store->setAsidePath()), text);
    }
    // Nesting within the bound is kept, and written back without growing: one member per
    // line, no indentation that deepens with the data.
    const int depth = NSUserDefaults::kMaxNesting - 1;
    // The object around the arrays is a level too. With the 32 named in the log line, 31 arrays
    // and the object make exactly 32; the extra array added at the end makes 33.
    const std::string nested = std::string(depth, '[') + std::string(depth, ']');
    std::ofstream(file) << "{\"deep\": " << nested << ", \"hostPort\": 7000}";
    {
        LoggedStore s(file);
        EXPECT_TRUE(s.lines.empty());
        // A real change is needed to have the file written again.
        s.store->setBoolForKey(true, "tilt_hold");
    }
    EXPECT_EQ(readFile(file), "{\n  \"deep\": " + nested + ",\n  \"hostPort\": 7000,\n  \"tilt_hold\": true\n}\n");
    std::ofstream(file) << "{\"deep\": [" << nested << "]}";
    LoggedStore s(file);
    EXPECT_TRUE(s.store->setAsidePath()); // one level past the bound
}

TEST(UserDefaults, TextThatIsNotUtf8IsRefusedAndTheStoredValueKept)
{
    testsupport::TempDir dir;
    const auto file = dir / "d.json";
    LoggedStore s(file);
    EXPECT_TRUE(s.store->setObjectForKey("café", "hostAddress"));
    // The bad bytes stand in a plain text, in an array after a good element and in an object's
    // key, so the check must go through the whole value, keys included.
    for (const nlohmann::json& bad : {nlohmann::json("caf\xe9"), nlohmann::json::array({"ok", "\xc0\xaf"}),
                                      nlohmann::json::object({{"\xff", 1}})}) {
        s.lines.clear();
        EXPECT_FALSE(s.store->setObjectForKey(bad, "hostAddress"));
        ASSERT_EQ(s.lines.size(), 1u);
        EXPECT_NE(s.lines[0].find("not valid UTF-8"), std::string::npos) << s.lines[0];
    }
    EXPECT_EQ(s.lines[0].find("Settings: the text for hostAddress"), 0u);
    // A refused value leaves the earlier one in place; it neither clears the key nor stores a
    // repaired text.
    EXPECT_EQ(s.store->stringForKey("hostAddress"), "café");
    EXPECT_TRUE(s.store->synchronize());
    EXPECT_EQ(nlohmann::json::parse(readFile(file)).at("hostAddress"), "café");
}

TEST(UserDefaults, NonFiniteFloatsAreNotStoredSoTheDefaultAnswers)
{
    testsupport::TempDir dir;
    const auto file = dir / "d.json";
    {
        LoggedStore s(file);
        s.store->setFloatForKey(0.25f, "touch_x");
        // This drops the 0.25 stored just before instead of keeping it: after reopening, the
        // registered 0.5 answers.
        s.store->setFloatForKey(NAN, "touch_x");
        s.store->setFloatForKey(-INFINITY, "tilt_hold_x");
        EXPECT_EQ(s.lines.size(), 2u);
    }
    EXPECT_EQ(readFile(file).find("null"), std::string::npos) << readFile(file);
    NSUserDefaults d(file, nullptr, nullptr);
    d.registerDefaults({{"touch_x", 0.5f}});
    EXPECT_EQ(d.floatForKey("touch_x"), 0.5f);
    // Neither a stored value nor a registered default exists for this key, so it reads as zero.
    EXPECT_EQ(d.floatForKey("tilt_hold_x"), 0.0f);

    // A file written before, with its nulls, reads the same way.
    std::ofstream(file) << "{\"touch_x\": null, \"touch_y\": 0.75}";
    NSUserDefaults older(file, nullptr, nullptr);
    // A stored null counts as absent, so touch_x falls back to 0.5, while the stored 0.75 wins
    // over the default for touch_y.
    older.registerDefaults({{"touch_x", 0.5f}, {"touch_y", 0.5f}});
    EXPECT_EQ(older.floatForKey("touch_x"), 0.5f);
    EXPECT_EQ(older.floatForKey("touch_y"), 0.75f);
}

TEST(UserDefaults, ASymlinkedFileIsWrittenThroughToItsTarget)
{
    testsupport::TempDir dir;
    std::filesystem::create_directory(dir / "dotfiles");
    const auto target = dir / "dotfiles" / "trevan.json";
    const auto link = dir / "d.json";
    std::ofstream(target) << "{\"hostPort\": 7000}";
    // A mode set on purpose, so that a new file put in the target's place must take it over and
    // not get the usual one.
    std::filesystem::permissions(target, std::filesystem::perms(0640));
    // The relative path is resolved from the link's own folder, not from the folder the process
    // runs in.
    std::filesystem::create_symlink("dotfiles/trevan.json", link);
    {
        NSUserDefaults d(link, nullptr, nullptr);
        EXPECT_EQ(d.integerForKey("hostPort"), 7000);
        d.setIntegerForKey(7001, "hostPort");
    }
    // Renaming a new file onto the link's path would have replaced the link and left the target
    // with the old port.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(nlohmann::json::parse(readFile(target)).at("hostPort"), 7001);
    EXPECT_EQ(std::filesystem::status(target).permissions(), std::filesystem::perms(0640));
    EXPECT_EQ(folderNames(dir / "dotfiles"), std::vector<std::string>{"trevan.json"});

    // A link to a file still to be made makes it.
    const auto dangling = dir / "new.json";
    std::filesystem::create_symlink("dotfiles/later.json", dangling);
    // This store lives only for the one statement; having no loop, it writes within the setter.
    NSUserDefaults(dangling, nullptr, nullptr).setIntegerForKey(1, "hostPort");
    EXPECT_TRUE(std::filesystem::is_symlink(dangling));
    EXPECT_EQ(nlohmann::json::parse(readFile(dir / "dotfiles" / "later.json")).at("hostPort"), 1);
}

TEST(UserDefaults, TemporaryFilesOfEndedRunsAreRemovedAtStart)
{
    testsupport::TempDir dir;
    // The child ends at once and is waited for, which leaves the number of a process that no
    // longer exists.
    pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    const std::string live = std::to_string(::getppid()); // a process that is still there
    // Of the four files, those of the ended process and of this one must go: this store is only
    // starting, so a file under its own number is a leftover. The living process's file stays, as
    // does "12x", which is no process number.
    for (const std::string& suffix : {std::to_string(ended), std::to_string(::getpid()), live, std::string("12x")})
        std::ofstream(dir / ("d.json.tmp-" + suffix)) << "{";
    std::ofstream(dir / "d.json") << "{}";
    NSUserDefaults d(dir / "d.json", nullptr, nullptr);
    std::vector<std::string> kept{"d.json", "d.json.tmp-12x", "d.json.tmp-" + live};
    // Whether "12x" sorts before or after the living process's number depends on that number, so
    // the expected list is sorted as well.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(folderNames(dir.path()), kept);
}
