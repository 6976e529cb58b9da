#include "platform/graphics/CGBitmapContext.h"
#include "platform/ui/LayoutError.h"
#include "platform/ui/LayoutLoader.h"
#include "platform/ui/LayoutOwnerTable.h"

#include "platform/ui/UITableView.h"
#include "platform/ui/UIWindow.h"
#include "platform/ui/ViewClassRegistry.h"
#include "tests/ui/UiTestSupport.h"
#include <nlohmann/json.hpp>

using namespace uitest;

namespace {

// Rows held in plain lists, one per section; a test changes them and reloads.
class ListSource : public UITableViewDataSource, public UITableViewDelegate {
public:
    std::vector<std::string> titles;
    std::vector<std::vector<UITableViewCell>> sections;
    std::vector<NSIndexPath> selected;
    std::function<void()> onSelect;

    int numberOfSectionsInTableView(UITableView*) override { return int(sections.size()); }
    int tableViewNumberOfRowsInSection(UITableView*, int s) override { return int(sections[std::size_t(s)].size()); }
    UITableViewCell tableViewCellForRowAtIndexPath(UITableView*, NSIndexPath p) override
    {
        return sections[std::size_t(p.section)][std::size_t(p.row)];
    }
    std::string tableViewTitleForHeaderInSection(UITableView*, int s) override { return titles[std::size_t(s)]; }
    void tableViewDidSelectRowAtIndexPath(UITableView*, NSIndexPath p) override
    {
        selected.push_back(p);
        if (onSelect)
            onSelect();
    }
};

std::vector<UITableViewCell> rows(int n, const std::string& prefix)
{
    std::vector<UITableViewCell> out;
    for (int i = 0; i < n; ++i)
        out.push_back({prefix + std::to_string(i), "detail", true});
    return out;
}

// A 320 × 300 table at y 100 of a window: a header of 30, then rows of 50.
class TableViewTest : public UiTest {
protected:
    TableViewTest()
    {
        loop().useManualClock();
        source = std::make_shared<ListSource>();
        source->titles = {"FOUND", "RECENT"};
        source->sections = {rows(3, "found "), rows(10, "recent ")};
        table = std::make_shared<UITableView>(CGRectMake(0, 100, 320, 300));
        table->setRowHeight(50);
        table->setDataSource(source);
        table->setDelegate(source);
        table->reloadData();
        window = std::make_shared<UIWindow>();
        window->addSubview(table);
        window->makeKeyAndVisible();
    }

    // In window coordinates; times in seconds.
    void tapAt(float y, double t)
    {
        window->injectTouchBegan(1, CGPointMake(100, y), t);
        window->injectTouchEnded(1, CGPointMake(101, y + 1), t + 0.08);
    }
    // The finger rests `rest` seconds before it lifts; resting, it throws nothing.
    void drag(float fromY, float toY, double t, double seconds, int steps = 10, double rest = 0.2)
    {
        window->injectTouchBegan(1, CGPointMake(100, fromY), t);
        for (int i = 1; i <= steps; ++i)
            window->injectTouchMoved(1, CGPointMake(100, fromY + (toY - fromY) * float(i) / float(steps)),
                                     t + seconds * i / steps);
        window->injectTouchEnded(1, CGPointMake(100, toY), t + seconds + rest);
    }

    std::shared_ptr<ListSource> source;
    std::shared_ptr<UITableView> table;
    std::shared_ptr<UIWindow> window;
};

} // namespace

TEST_F(TableViewTest, RowsAndHeadersAreLaidOutInSectionOrder)
{
    // Section 0: header 0..30, rows 30..180; section 1: header 180..210, rows from 210.
    EXPECT_FLOAT_EQ(table->contentHeight(), 30 + 150 + 30 + 500);
    EXPECT_FLOAT_EQ(table->maxContentOffsetY(), 710 - 300);
    struct Case {
        float y;
        std::optional<NSIndexPath> row;
    };
    const Case cases[] = {
        {10, std::nullopt},  {30, NSIndexPath{0, 0}},  {179, NSIndexPath{0, 2}},
        {185, std::nullopt}, {210, NSIndexPath{1, 0}}, {299, NSIndexPath{1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y);
        EXPECT_EQ(table->indexPathForRowAtPoint(CGPointMake(10, c.y)), c.row);
    }
    EXPECT_EQ(table->rectForRowAtIndexPath({1, 2}).origin.y, 310);
    EXPECT_EQ(table->cellForRowAtIndexPath({1, 10}), nullptr);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 1})->text, "found 1");
    // Scrolled by 200, the same point is further down the content.
    table->setContentOffsetY(200);
    EXPECT_EQ(table->indexPathForRowAtPoint(CGPointMake(10, 60)), (NSIndexPath{1, 1}));
}

TEST_F(TableViewTest, ATapSelectsItsRowOnceAndOnlyWhenTheRowIsSelectable)
{
    tapAt(100 + 30 + 60, 1.0); // row 1 of section 0
    ASSERT_EQ(source->selected.size(), 1u);
    EXPECT_EQ(source->selected[0], (NSIndexPath{0, 1}));
    EXPECT_FALSE(table->highlightedIndexPath());

    source->sections[0][2].selectable = false;
    table->reloadData();
    tapAt(100 + 30 + 110, 2.0); // row 2, not selectable
    tapAt(100 + 10, 3.0);       // the header
    tapAt(100 + 270, 4.0);      // row 1 of section 1
    ASSERT_EQ(source->selected.size(), 2u);
    EXPECT_EQ(source->selected[1], (NSIndexPath{1, 1}));
}

TEST_F(TableViewTest, AFingerDownHighlightsItsRowUntilItMovesOrLifts)
{
    window->injectTouchBegan(1, CGPointMake(100, 140), 1.0);
    EXPECT_EQ(table->highlightedIndexPath(), (NSIndexPath{0, 0}));
    window->injectTouchMoved(1, CGPointMake(100, 143), 1.05); // within the slop: still a tap
    EXPECT_TRUE(table->highlightedIndexPath());
    window->injectTouchMoved(1, CGPointMake(100, 130), 1.1); // a drag now
    EXPECT_FALSE(table->highlightedIndexPath());
    window->injectTouchEnded(1, CGPointMake(100, 130), 1.15);
    EXPECT_TRUE(source->selected.empty()); // a drag is not a tap
}

TEST_F(TableViewTest, DraggingScrollsWithTheFingerWithinTheContent)
{
    drag(350, 250, 1.0, 1.0);
    EXPECT_FLOAT_EQ(table->contentOffsetY(), 100);
    EXPECT_FALSE(table->isDecelerating());
    drag(350, 150, 3.0, 1.0);
    EXPECT_FLOAT_EQ(table->contentOffsetY(), 300);
    drag(110, 460, 5.0, 1.0); // past the top (the finger leaves the list): stops there
    EXPECT_FLOAT_EQ(table->contentOffsetY(), 0);
    drag(390, 110, 7.0, 1.0);
    drag(390, 110, 9.0, 1.0); // past the end
    EXPECT_FLOAT_EQ(table->contentOffsetY(), table->maxContentOffsetY());
    EXPECT_TRUE(source->selected.empty());
}

TEST_F(TableViewTest, AThrownListGlidesSlowsAndStopsAndAFingerCatchesIt)
{
    const double now = std::chrono::duration<double>(loop().now().time_since_epoch()).count();
    drag(350, 300, now, 0.05, 5, 0); // 1000 points a second, upwards
    EXPECT_TRUE(table->isDecelerating());
    const float released = table->contentOffsetY();
    loop().advanceClock(std::chrono::milliseconds(100));
    const float glided = table->contentOffsetY();
    EXPECT_GT(glided, released);
    loop().advanceClock(std::chrono::milliseconds(100));
    EXPECT_LT(table->contentOffsetY() - glided, glided - released); // slowing down

    // A finger on the moving list stops it, and that touch selects nothing.
    tapAt(200, now + 1);
    EXPECT_FALSE(table->isDecelerating());
    const float caught = table->contentOffsetY();
    loop().advanceClock(std::chrono::milliseconds(500));
    EXPECT_FLOAT_EQ(table->contentOffsetY(), caught);
    EXPECT_TRUE(source->selected.empty());

    // Left alone, a throw comes to rest by itself.
    drag(350, 300, now + 2, 0.05, 5, 0);
    for (int i = 0; i < 600 && table->isDecelerating(); ++i)
        loop().advanceClock(std::chrono::milliseconds(17));
    EXPECT_FALSE(table->isDecelerating());
}

TEST_F(TableViewTest, UpdatesWhileShownKeepThePlaceAndDropATapOnRowsThatChanged)
{
    table->setContentOffsetY(400);
    // Fewer rows: the place is kept where it can be, else the end.
    source->sections[1] = rows(6, "recent ");
    table->reloadData();
    EXPECT_FLOAT_EQ(table->contentOffsetY(), 30 + 150 + 30 + 300 - 300);
    source->sections[1] = rows(1, "recent ");
    table->reloadData();
    EXPECT_FLOAT_EQ(table->contentOffsetY(), 0); // all fits
    EXPECT_EQ(table->numberOfRowsInSection(1), 1);

    // A row goes while a finger rests on the one above it: the finger now rests on what
    // was below, which the user never saw there. The tap selects nothing.
    source->sections[0] = rows(3, "found ");
    table->reloadData();
    window->injectTouchBegan(1, CGPointMake(100, 100 + 30 + 10), 10.0); // row 0
    source->sections[0].erase(source->sections[0].begin());
    table->reloadData();
    EXPECT_FALSE(table->highlightedIndexPath());
    window->injectTouchEnded(1, CGPointMake(100, 100 + 30 + 10), 10.08);
    EXPECT_TRUE(source->selected.empty());
    // The next tap works on the new rows.
    tapAt(100 + 30 + 10, 11.0);
    ASSERT_EQ(source->selected.size(), 1u);
    EXPECT_EQ(table->cellForRowAtIndexPath(source->selected[0])->text, "found 1");
}

TEST_F(TableViewTest, ADelegateThatClosesTheListOnSelectionIsSafe)
{
    source->onSelect = [this] {
        table->removeFromSuperview();
        table.reset();
    };
    tapAt(140, 1.0);
    EXPECT_EQ(source->selected.size(), 1u);
    EXPECT_TRUE(window->subviews().empty());
}

TEST_F(TableViewTest, TheWheelScrollsAndDrawingShowsTheRows)
{
    EXPECT_TRUE(window->injectScroll(CGPointMake(100, 200), 0, -2));
    EXPECT_FLOAT_EQ(table->contentOffsetY(), 80);

    table->setContentOffsetY(0);
    CGBitmapContext bitmap(320, 300);
    UIGraphicsPushContext(&bitmap);
    table->drawRect(table->bounds());
    UIGraphicsPopContext();
    // The header band is the page; a row is the lighter row colour, its text lighter still.
    const auto header = bitmap.pixelAt(5, 5);
    const auto row = bitmap.pixelAt(5, 40);
    EXPECT_NE(header, row);
    bool text = false;
    for (int x = 16; x < 120 && !text; ++x)
        for (int y = 30; y < 80 && !text; ++y)
            text = bitmap.pixelAt(x, y) != row && bitmap.pixelAt(x, y) != bitmap.pixelAt(2, 33);
    EXPECT_TRUE(text);
}

TEST_F(TableViewTest, LayoutsNameTheClassAndItsRowHeight)
{
    const nlohmann::json good = {{"class", "UITableView"}, {"frame", {0, 0, 320, 200}}, {"rowHeight", 60}};
    auto view = LayoutLoader::loadString(good.dump(), "layouts/Test.json", LayoutOwnerTable{}, {});
    auto* t = dynamic_cast<UITableView*>(view.get());
    ASSERT_TRUE(t);
    EXPECT_FLOAT_EQ(t->rowHeight(), 60);
    const nlohmann::json bad = {{"class", "UITableView"}, {"frame", {0, 0, 320, 200}}, {"rowHeight", 0}};
    EXPECT_THROW(LayoutLoader::loadString(bad.dump(), "layouts/Test.json", LayoutOwnerTable{}, {}), LayoutError);
}
