// How long the help page's parse and layout hold the run loop for pages built to be slow:
// each case is a page well under the size cap whose shape (attributes, nesting, tables,
// style rules, selectors, long words) makes the work grow faster than its bytes. A page over
// one of the page's bounds is refused before the expensive step; the time is what the
// refusal, or the parse and layout of what is let through, costs. Run with
// `scripts/bench.sh` or directly; every case runs once.
#include "platform/backends/headless/HeadlessBackend.h"
#include "platform/foundation/BackgroundWorker.h"
#include "platform/foundation/PlatformContext.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/CGImage.h"
#include "platform/ui/UIWindow.h"
#include "platform/web/engine/HTMLPage.h"
#include "platform/web/engine/HTMLWebView.h"
#include "platform/web/engine/WebEngine.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/TestSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string repeat(const std::string& s, int n)
{
    std::string out;
    out.reserve(s.size() * std::size_t(n));
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

std::string manyAttributes(int n)
{
    std::string tag = "<html><body><div";
    for (int i = 0; i < n; ++i)
        tag += " a" + std::to_string(i) + "=\"\"";
    return tag + ">x</div></body></html>";
}

std::string manyRulesManyElements(int rules, int elements)
{
    std::string css;
    for (int i = 0; i < rules; ++i)
        css += ".c" + std::to_string(i) + " p{color:red}";
    return "<html><head><style>" + css + "</style></head><body>" + repeat("<p>x</p>", elements) + "</body></html>";
}

std::string longDescendantSelector(int parts, int depth)
{
    return "<html><head><style>" + repeat("div ", parts) + "span{color:red}</style></head><body>" +
           repeat("<div>", depth) + "<p>x</p>" + repeat("</div>", depth) + "</body></html>";
}

const std::vector<std::pair<std::string, std::function<std::string()>>>& cases()
{
    static const std::vector<std::pair<std::string, std::function<std::string()>>> all = {
        {"attributes_2000", [] { return manyAttributes(2000); }},
        {"attributes_20000", [] { return manyAttributes(20000); }},
        {"attributes_100000", [] { return manyAttributes(100000); }},
        {"attributes_300000", [] { return manyAttributes(300000); }},
        {"classes_100000", [] { return "<html><body><p class=\"" + repeat("a ", 100000) + "\">x</p></body></html>"; }},
        {"nesting_250", [] { return repeat("<div>", 250) + "x"; }},
        {"rules_5000_x_elements_5000", [] { return manyRulesManyElements(5000, 5000); }},
        {"rules_50000_x_elements_5000", [] { return manyRulesManyElements(50000, 5000); }},
        {"selector_list_100000",
         [] {
             return "<html><head><style>" + repeat("p.x,", 100000) + "p{color:red}</style></head><body>" +
                    repeat("<p>x</p>", 2000) + "</body></html>";
         }},
        {"descendant_selector_20_depth_200", [] { return longDescendantSelector(20, 200); }},
        {"table_cells_25000",
         [] { return "<table>" + repeat("<tr>" + repeat("<td>x", 50) + "</tr>", 500) + "</table>"; }},
        {"table_colspan_huge",
         [] { return "<table>" + repeat("<tr><td colspan=\"100000\">x</td></tr>", 100) + "</table>"; }},
        {"table_rowspan_huge",
         [] { return "<table>" + repeat("<tr><td rowspan=\"100000\">x</td></tr>", 100) + "</table>"; }},
        {"long_word_1MB", [] { return "<p>" + std::string(1 << 20, 'x') + "</p>"; }},
        {"style_attributes_20000", [] { return repeat("<p style=\"color:red;margin:1px;padding:1px\">x</p>", 20000); }},
        // Near the size cap and within every bound: what the help screen's heaviest test page is.
        {"near_the_caps_3600_rows",
         [] {
             return "<html><head><style>.row { padding: 2px 8px } .row span { color: #f1c40f }</style></head><body>" +
                    repeat("<p class=\"row\" data-filler=\"" + std::string(1000, 'x') +
                               "\">Row of <span>of</span> the heavy page</p>",
                           3600) +
                    "</body></html>";
         }},
    };
    return all;
}

} // namespace

// The page engine linked in, as the app has it once its module has loaded.
static const bool engineInstalled = (WebEngine::install(), true);

static void BM_HostilePage(benchmark::State& state)
{
    testsupport::TempDir dir;
    PlatformContext ctx({dir / "defaults.json", {}, false});
    const auto& [name, make] = cases()[std::size_t(state.range(0))];
    const std::string html = make();
    bool refused = false;
    for (auto _ : state) {
        HTMLPage page(html, nullptr);
        refused = page.isTooComplex();
        page.layout(320, 416);
        benchmark::DoNotOptimize(page.contentHeight());
    }
    state.SetLabel(name + " (" + std::to_string(html.size() / 1024) + " kB): " + (refused ? "refused" : "shown"));
}
BENCHMARK(BM_HostilePage)->DenseRange(0, 15)->Iterations(1)->Unit(benchmark::kMillisecond);

// A picture that declares a large size in a small file: refused from its header.
static void BM_HugeDeclaredPng(benchmark::State& state)
{
    testsupport::TempDir dir;
    PlatformContext ctx({dir / "defaults.json", {}, false});
    const std::string png = testsupport::oneBitPng(16384, 16384);
    bool decoded = false;
    for (auto _ : state)
        decoded = CGImage::imageWithData(png.data(), png.size()) != nullptr;
    state.SetLabel(std::to_string(png.size() / 1024) + " kB, 16384x16384: " + (decoded ? "decoded" : "refused"));
}
BENCHMARK(BM_HugeDeclaredPng)->Iterations(1)->Unit(benchmark::kMillisecond);

// What the run loop itself spends while a web view in a window loads the near-the-caps page:
// the longest pass, in processor time of the loop's thread (which a busy machine does not
// stretch) and on the clock, from the load until the page is shown and drawn.
static void BM_LongestLoopPassWhileThePageNearTheCapsLoads(benchmark::State& state)
{
    testsupport::TempDir dir;
    PlatformContext ctx({dir / "defaults.json", {}, false});
    const std::string html = [] {
        for (const auto& [name, make] : cases())
            if (name == "near_the_caps_3600_rows")
                return make();
        return std::string();
    }();
    const auto cpu = [] {
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    };
    double longestCpu = 0, longestWall = 0;
    int passes = 0;
    for (auto _ : state) {
        auto window = std::make_shared<UIWindow>();
        auto backend = HeadlessBackend::attach(window, 2.0f);
        auto webView = std::make_shared<HTMLWebView>(CGRectMake(0, 20, 320, 460));
        window->addSubview(webView);
        window->makeKeyAndVisible();
        // The window's first frame (fonts found, the screen drawn whole) is not the page's.
        ctx.runLoop().runOnce(std::chrono::milliseconds(0));
        webView->loadHTMLStringBaseURL(html, nullptr);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while ((webView->isLoading() || !webView->page()) && std::chrono::steady_clock::now() < end) {
            const double c0 = cpu();
            const auto w0 = std::chrono::steady_clock::now();
            ctx.runLoop().runOnce(std::chrono::milliseconds(5));
            longestCpu = std::max(longestCpu, cpu() - c0);
            longestWall =
                std::max(longestWall, std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count());
            ++passes;
        }
        ctx.runLoop().runOnce(std::chrono::milliseconds(0)); // the page drawn
        if (!webView->page())
            state.SkipWithError("the page did not arrive");
    }
    state.counters["longest_pass_cpu_ms"] = longestCpu * 1000;
    state.counters["longest_pass_wall_ms"] = longestWall * 1000;
    state.counters["passes"] = passes;
}
BENCHMARK(BM_LongestLoopPassWhileThePageNearTheCapsLoads)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
