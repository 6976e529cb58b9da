#include "platform/discovery/ServiceBrowser.h"
#include "platform/foundation/NSUserDefaults.h"
#include "screens/HostListViewController.h"
#include "screens/RecentHosts.h"
#include "tests/screens/ScreensFixture.h"

namespace {

class HostList : public ScreensFixture {
protected:
    static CGPoint findButtonPoint() { return inContent(268, 56); }
    // Rows are 52 points under headers of 30; the first section holds one row here (the
    // browse's state, or one host).
    static CGPoint recentRowPoint(int row) { return inContent(160, 30 + 52 + 30 + 52.f * float(row) + 26); }

    HostListViewController* list() const
    {
        auto* nav = setupStack();
        return nav ? dynamic_cast<HostListViewController*>(nav->topViewController()) : nullptr;
    }
    void openList()
    {
        openSetup();
        tap(findButtonPoint());
        settle();
        ASSERT_TRUE(list());
    }
};

nlohmann::json entry(const std::string& address, std::uint64_t port, const std::string& name = "")
{
    nlohmann::json e = {{"address", address}, {"port", port}};
    if (!name.empty())
        e["name"] = name;
    return e;
}

} // namespace

TEST_F(HostList, RecentHostsKeepTheLastFiveNewestFirstWithoutRepeats)
{
    launchWith();
    auto& defaults = NSUserDefaults::standardUserDefaults();
    struct Step {
        RecentHost host;
        std::vector<std::string> expect; // "address:port"
    };
    const Step steps[] = {
        {{"10.0.0.1", 56244, ""}, {"10.0.0.1:56244"}},
        {{"10.0.0.2", 56244, ""}, {"10.0.0.2:56244", "10.0.0.1:56244"}},
        {{"10.0.0.1", 9000, ""}, {"10.0.0.1:9000", "10.0.0.2:56244", "10.0.0.1:56244"}},  // a new port is a new host
        {{"10.0.0.1", 56244, ""}, {"10.0.0.1:56244", "10.0.0.1:9000", "10.0.0.2:56244"}}, // moves up, once
        {{"", 56244, ""}, {"10.0.0.1:56244", "10.0.0.1:9000", "10.0.0.2:56244"}},         // empty: not kept
        {{"a", 1, ""}, {"a:1", "10.0.0.1:56244", "10.0.0.1:9000", "10.0.0.2:56244"}},
        {{"b", 2, ""}, {"b:2", "a:1", "10.0.0.1:56244", "10.0.0.1:9000", "10.0.0.2:56244"}},
        {{"c", 3, ""}, {"c:3", "b:2", "a:1", "10.0.0.1:56244", "10.0.0.1:9000"}}, // five: the oldest goes
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.host.address);
        RecentHosts::remember(defaults, step.host);
        std::vector<std::string> got;
        for (const auto& h : RecentHosts::load(defaults))
            got.push_back(h.address + ":" + std::to_string(h.port));
        EXPECT_EQ(got, step.expect);
    }
    // A name learnt from the network stays when the same host is used again by typing.
    RecentHosts::remember(defaults, {"b", 2, "Trevan on b"});
    RecentHosts::remember(defaults, {"b", 2, ""});
    EXPECT_EQ(RecentHosts::load(defaults).front(), (RecentHost{"b", 2, "Trevan on b"}));
}

TEST_F(HostList, DamagedEntriesAreSkippedAndDroppedAtTheNextWrite)
{
    const nlohmann::json damaged = nlohmann::json::array({
        "not an object",
        {{"address", 5}, {"port", 1}},
        {{"port", 1}},
        {{"address", ""}, {"port", 1}},
        {{"address", "neg"}, {"port", -1}},
        {{"address", "text"}, {"port", "80"}},
        {{"address", "big"}, {"port", 5000000000ull}},
        {{"address", "ok"}, {"port", 80}, {"name", 7}}, // a bad name only: kept, without it
        {{"address", "ok"}, {"port", 80}},              // a repeat
        {{"address", "max"}, {"port", 4294967295ull}},
    });
    launchWith({{"recentHosts", damaged}, {"hostAddress", "10.0.0.9"}});
    auto& defaults = NSUserDefaults::standardUserDefaults();
    EXPECT_EQ(RecentHosts::load(defaults), (std::vector<RecentHost>{{"ok", 80, ""}, {"max", 4294967295u, ""}}));
    RecentHosts::remember(defaults, {"new", 1, ""});
    defaults.synchronize();
    EXPECT_EQ(storedFile()["recentHosts"],
              nlohmann::json::array({entry("new", 1), entry("ok", 80), entry("max", 4294967295u)}));
    // The rest of the settings are untouched.
    EXPECT_EQ(storedFile()["hostAddress"], "10.0.0.9");

    // Not a list at all: read as none, replaced at the next write.
    defaults.setObjectForKey("garbage", RecentHosts::kKey);
    EXPECT_TRUE(RecentHosts::load(defaults).empty());
    RecentHosts::remember(defaults, {"again", 2, ""});
    EXPECT_EQ(RecentHosts::load(defaults), (std::vector<RecentHost>{{"again", 2, ""}}));
}

TEST_F(HostList, PickingARecentHostFillsTheFieldsAsTypingAndReturnWouldAndTheDatagramsGoThere)
{
    testsupport::UdpReceiver receiver;
    launchWith({{"hostAddress", "10.1.1.1"},
                {"hostPort", 7000},
                {"recentHosts", {entry("192.0.2.1", 9000, "Trevan on far"), entry("127.0.0.1", receiver.port())}}});
    openList();
    auto* l = list();
    EXPECT_EQ(l->title(), "Computers");
    auto table = l->tableView();
    ASSERT_TRUE(table);
    ASSERT_EQ(table->numberOfRowsInSection(HostListViewController::kRecentSection), 2);
    EXPECT_EQ(table->cellForRowAtIndexPath({1, 0})->text, "Trevan on far");
    EXPECT_EQ(table->cellForRowAtIndexPath({1, 0})->detailText, "192.0.2.1  ·  port 9000");
    EXPECT_EQ(table->cellForRowAtIndexPath({1, 1})->text, "127.0.0.1"); // no name: the address
    // Nothing found (no daemon here): one line that says why, which a tap does not pick.
    ASSERT_EQ(table->numberOfRowsInSection(HostListViewController::kNearbySection), 1);
    const auto* state = table->cellForRowAtIndexPath({0, 0});
    EXPECT_FALSE(state->selectable);
    EXPECT_NE(state->text.find("Avahi"), std::string::npos) << state->text;
    tap(inContent(160, 56));
    settle();
    EXPECT_EQ(list(), l);

    tap(recentRowPoint(1));
    settle();
    // Back on the setup screen, its fields filled and handed in: stored at once.
    ASSERT_EQ(setupStack()->topViewController(), setup());
    EXPECT_EQ(setup()->ipField()->text(), "127.0.0.1");
    EXPECT_EQ(setup()->portField()->text(), std::to_string(receiver.port()));
    EXPECT_EQ(app->hostAddress(), std::optional<std::string>("127.0.0.1"));
    EXPECT_EQ(app->hostPort(), receiver.port());
    NSUserDefaults::standardUserDefaults().synchronize();
    EXPECT_EQ(storedFile()["hostAddress"], "127.0.0.1");
    EXPECT_EQ(storedFile()["hostPort"], receiver.port());
    EXPECT_EQ(storedFile()["recentHosts"][0], entry("127.0.0.1", receiver.port()));
    // The very next sample goes there.
    sample(0, -0.7071, -0.7071);
    pass();
    EXPECT_EQ(receiver.collect(ctx->runLoop(), 1).size(), 1u);
}

TEST_F(HostList, TheNetworkIsBrowsedOnlyWhileTheSetupScreenOrItsListShows)
{
    launchWith({{"hostAddress", "10.1.1.1"}});
    EXPECT_EQ(main->modalViewController(), nullptr);
    openSetup();
    std::weak_ptr<ServiceBrowser> browser = setup()->serviceBrowser();
    EXPECT_FALSE(browser.expired());
    // The list keeps the same browse going.
    tap(findButtonPoint());
    settle();
    ASSERT_TRUE(list());
    EXPECT_FALSE(browser.expired());
    tap(kBarLeft); // back
    settle();
    EXPECT_EQ(setup()->serviceBrowser(), browser.lock());
    // Calibrating: no browse.
    tap(calibrateButtonPoint());
    settle();
    EXPECT_TRUE(browser.expired());
    tap(kBarLeft);
    settle();
    browser = setup()->serviceBrowser();
    EXPECT_FALSE(browser.expired());
    // Done: the setup screen goes, and the browse with it.
    tap(kBarRight);
    settle();
    EXPECT_EQ(main->modalViewController(), nullptr);
    EXPECT_TRUE(browser.expired());
    // Done remembers the host the user left with.
    EXPECT_EQ(RecentHosts::load(NSUserDefaults::standardUserDefaults()).front().address, "10.1.1.1");
}
