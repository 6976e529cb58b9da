// The help screen's cost: laying out and drawing the local help page at 2x (the whole page,
// and one screenful as a scroll step draws it), and the memory the help screen adds once
// it shows the page.
#include "platform/backends/headless/HeadlessBackend.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/PlatformContext.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/CGBitmapContext.h"
#include "platform/graphics/CGImage.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIWindow.h"
#include "platform/web/UIWebView.h"
#include "platform/web/engine/HTMLPage.h"
#include "platform/web/engine/WebEngine.h"
#include "screens/HelpViewController.h"
#include "tests/support/TestSupport.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

std::filesystem::path helpFile()
{
    return NSBundle::mainBundle().pathForResourceOfTypeInDirectory("index", "html", "local-help").value();
}

// The page with its pictures, as the web view has it once loaded.
std::unique_ptr<HTMLPage> loadHelpPage()
{
    std::ifstream in(helpFile(), std::ios::binary);
    const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::shared_ptr<NSURL>> images;
    auto page = std::make_unique<HTMLPage>(html, NSURL::fileURLWithPath(helpFile()),
                                           [&](const std::shared_ptr<NSURL>& u) { images.push_back(u); });
    for (auto& u : images)
        page->container().setImage(u->absoluteStringWithoutFragment(), CGImage::imageWithContentsOfFile(u->path()));
    return page;
}

struct Context {
    testsupport::TempDir dir;
    PlatformContext ctx{{dir / "defaults.json", {}, false}};
};

} // namespace

// The page engine linked in, as the app has it once its module has loaded.
static const bool engineInstalled = (WebEngine::install(), true);

static void BM_HelpPageLayout(benchmark::State& state)
{
    Context c;
    auto page = loadHelpPage();
    int width = 320;
    for (auto _ : state) {
        // Alternate widths so that every pass lays the page out afresh.
        width = width == 320 ? 319 : 320;
        page->layout(width, 416);
        benchmark::DoNotOptimize(page->contentHeight());
    }
    state.SetLabel(std::to_string(page->contentHeight()) + " pt tall");
}
BENCHMARK(BM_HelpPageLayout)->Unit(benchmark::kMicrosecond);

static void BM_HelpPageParseLayoutDrawWhole2x(benchmark::State& state)
{
    Context c;
    for (auto _ : state) {
        auto page = loadHelpPage();
        page->layout(320, 416);
        const int h = page->contentHeight();
        CGBitmapContext bitmap(640, 2 * h);
        CGContextScaleCTM(&bitmap, 2, 2);
        page->draw(&bitmap, CGRectMake(0, 0, 320, float(h)));
        benchmark::DoNotOptimize(bitmap.pixelAt(1, 1));
    }
}
BENCHMARK(BM_HelpPageParseLayoutDrawWhole2x)->Unit(benchmark::kMillisecond);

static void BM_HelpPageDrawScreenful2x(benchmark::State& state)
{
    Context c;
    auto page = loadHelpPage();
    page->layout(320, 416);
    CGBitmapContext bitmap(640, 832);
    CGContextScaleCTM(&bitmap, 2, 2);
    float top = 0;
    for (auto _ : state) {
        top = top + 97 > float(page->contentHeight()) - 416 ? 0 : top + 97;
        CGContextSaveGState(&bitmap);
        CGContextTranslateCTM(&bitmap, 0, -top);
        page->draw(&bitmap, CGRectMake(0, top, 320, 416));
        CGContextRestoreGState(&bitmap);
        benchmark::DoNotOptimize(bitmap.pixelAt(1, 1));
    }
}
BENCHMARK(BM_HelpPageDrawScreenful2x)->Unit(benchmark::kMicrosecond);

// Heap in use before the help screen is pushed and after it shows the local page (the
// online address never resolves here), window rendered at 2x both times.
static void BM_HelpScreenMemory(benchmark::State& state)
{
    ::setenv("TREVAN_HELP_URL", "http://help.trevan.invalid/ostrel/iphone-help", 1);
    for (auto _ : state) {
        Context c;
        auto window = std::make_shared<UIWindow>();
        auto backend = HeadlessBackend::attach(window, 2.0f);
        auto root = std::make_shared<UIViewController>();
        auto nav = std::make_shared<UINavigationController>(root);
        nav->view()->setFrame(UIScreen::mainScreen().applicationFrame());
        window->addSubview(nav->view());
        window->makeKeyAndVisible();
        window->render();
        malloc_trim(0);
        const auto before = mallinfo2().uordblks;
        auto help = std::make_shared<HelpViewController>();
        nav->pushViewControllerAnimated(help, false);
        c.ctx.runLoop().runUntil(
            [&] {
                return !static_cast<UIWebView*>(help->view().get())->isLoading() &&
                       static_cast<UIWebView*>(help->view().get())->pageURL();
            },
            std::chrono::seconds(10));
        window->render();
        const auto after = mallinfo2().uordblks;
        state.counters["heap_added_KiB"] = double(after - before) / 1024.0;
        help.reset();
        nav->popViewControllerAnimated(false);
    }
    ::unsetenv("TREVAN_HELP_URL");
}
BENCHMARK(BM_HelpScreenMemory)->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
