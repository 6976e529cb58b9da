// The setup screen's port field: any bytes typed or pasted into it, then the end of editing,
// which stores the port. The field keeps one line of well-formed text, the stored port is the
// text's number (its 32 bits), the settings file written from it reads back the same, and the
// next visit to the screen shows a text that means the same port.
#include "core/TrevanAppDelegate.h"
#include "fuzz/FuzzSupport.h"
#include "platform/backends/headless/HeadlessBackend.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/PlatformContext.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UIWindow.h"
#include "screens/FlipsideViewController.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>

namespace {

bool wellFormedOneLine(const std::string& s)
{
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '\n' || c == '\r' || c == '\t')
            return false;
        int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        if (extra < 0 || i + std::size_t(extra) >= s.size())
            return false;
        for (int k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(s[i + std::size_t(k)]) & 0xC0) != 0x80)
                return false;
        i += std::size_t(extra) + 1;
    }
    return true;
}

struct Setting {
    fuzzsupport::ScratchDir dir;
    std::unique_ptr<PlatformContext> context;
    std::shared_ptr<TrevanAppDelegate> app;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<HeadlessBackend> screen;

    Setting()
    {
        PlatformContext::Options options = TrevanAppDelegate::platformOptions();
        options.defaultsFile = dir / "defaults.json";
        options.resourceRoot = TREVAN_SOURCE_DIR "/resources";
        options.manualClock = true;
        context = std::make_unique<PlatformContext>(options);
        context->log().setSink([](const std::string&) {});
        // The platform's own launch, with a window on the headless backend.
        UIApplicationMainOptions launch;
        launch.makeDelegate = [this] {
            app = std::make_shared<TrevanAppDelegate>();
            return app;
        };
        launch.makeWindow = [this] {
            window = std::make_shared<UIWindow>();
            screen = HeadlessBackend::attach(window, 1.0f);
            return window;
        };
        UIApplication::sharedApplication().launch(std::move(launch));
    }

    std::shared_ptr<FlipsideViewController> openSetup()
    {
        auto setup = std::make_shared<FlipsideViewController>("FlipsideView", &NSBundle::mainBundle());
        window->addSubview(setup->view());
        return setup;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Setting s;
    auto setup = s.openSetup();
    const auto& field = setup->portField();
    if (!field || !field->becomeFirstResponder())
        std::abort();
    // A zero byte splits the input into separate typings; the first byte picks whether the
    // field's old text is replaced or typed after.
    if (size > 0 && (data[0] & 1))
        field->setText("");
    std::string typing;
    for (std::size_t i = 1; i <= size; ++i) {
        if (i == size || data[i] == 0) {
            field->insertText(typing);
            typing.clear();
        } else {
            typing.push_back(static_cast<char>(data[i]));
        }
    }
    field->resignFirstResponder(); // the end of editing stores the port

    const std::string text = field->text();
    if (!wellFormedOneLine(text))
        std::abort();
    const auto port = static_cast<std::uint32_t>(NSStringIntValue(text));
    if (s.app->hostPort() != port)
        std::abort();
    auto& defaults = NSUserDefaults::standardUserDefaults();
    if (static_cast<std::uint32_t>(defaults.integerForKey("hostPort")) != port || !defaults.synchronize())
        std::abort();
    std::ifstream in(s.dir / "defaults.json");
    const auto stored = nlohmann::json::parse(in, nullptr, false);
    if (!stored.is_object() || !stored.contains("hostPort") || !stored["hostPort"].is_number_integer() ||
        static_cast<std::uint32_t>(stored["hostPort"].get<std::int64_t>()) != port)
        std::abort();
    setup->view()->removeFromSuperview();

    auto next = s.openSetup();
    const std::string shown = next->portField()->text();
    if (static_cast<std::uint32_t>(NSStringIntValue(shown)) != port || (port == 0) != shown.empty())
        std::abort();
    next->view()->removeFromSuperview();
    return 0;
}
