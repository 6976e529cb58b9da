#include "core/AppKeyCommands.h"

#include "platform/foundation/Log.h"
#include "platform/ui/UIApplication.h"

UIKeyCommandTable AppKeyCommands::table(std::function<void()> toggleFullScreen)
{
    auto quit = [] { UIApplication::sharedApplication().terminateWithStatus(0); };
    return {
        {"q", UIKeyModifierControl, false, quit},
        {"F9", UIKeyModifierNone, false,
         [] {
             NSLog("Memory warning raised from the keyboard (F9)");
             UIApplication::sharedApplication().simulateMemoryWarning();
         }},
        {"F11", UIKeyModifierNone, false, std::move(toggleFullScreen)},
        {"Escape", UIKeyModifierNone, true, quit},
    };
}
