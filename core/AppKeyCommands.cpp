/*
 * Pairs keys with closures that look up the application objects only when pressed, so building the
 * table touches none of them.
 */
#include "core/AppKeyCommands.h"

#include "core/TrevanAppDelegate.h"
#include "platform/foundation/Log.h"
#include "platform/ui/UIApplication.h"
#include "screens/MainViewController.h"

// toggleFullScreen moves into the table and is called from there, so what it refers to must
// outlive the table.
UIKeyCommandTable AppKeyCommands::table(std::function<void()> toggleFullScreen)
{
    return {
        {"q", UIKeyModifierControl, false, [] { UIApplication::sharedApplication().terminateWithStatus(0); }},
        {"F9", UIKeyModifierNone, false,
         [] {
             NSLog("Memory warning raised from the keyboard (F9)");
             UIApplication::sharedApplication().simulateMemoryWarning();
         }},
        {"F11", UIKeyModifierNone, false, std::move(toggleFullScreen)},
        // On the main screen there is nowhere to go back to, and Escape does nothing.
        {"Escape", UIKeyModifierNone, true,
         [] {
             // Either lookup may come back empty, and the key then does nothing.
             if (auto* app = TrevanAppDelegate::shared())
                 if (auto main = app->mainViewController())
                     main->goBack();
         }},
    };
}
