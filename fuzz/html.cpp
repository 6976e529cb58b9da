// A page from the network is untrusted input: parse it, lay it out at two widths, draw it,
// and look for links and anchors, as the web view does.
#include "platform/graphics/CGBitmapContext.h"
#include "platform/web/engine/HTMLPage.h"
#include "platform/web/engine/URLLoader.h"
#include "platform/web/engine/WebEngine.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > URLLoader::kDefaultMaxBytes)
        return 0;
    static const bool engine = (WebEngine::install(), true);
    (void)engine;
    static auto base = NSURL::URLWithString("http://fuzz.invalid/dir/page.html");
    HTMLPage page(std::string(reinterpret_cast<const char*>(data), size), base, [](const std::shared_ptr<NSURL>&) {});
    static CGBitmapContext bitmap(320, 480);
    for (int width : {320, 97}) {
        page.layout(width, 460);
        const int height = std::min(page.contentHeight(), 2000);
        for (int top = 0; top < height; top += 480)
            page.draw(&bitmap, CGRectMake(0, float(top), 320, 480));
        page.linkAt(CGPointMake(10, 10));
        page.linkAt(CGPointMake(float(width) / 2, float(height) / 2));
    }
    page.frameOfAnchor("a");
    return 0;
}
