#pragma once

#include "platform/ui/UIKeyCommand.h"

#include <functional>

// The app's keys in a window: Ctrl+Q ends the app; Escape (when no text field takes it) goes
// back a step (closes the setup screen, leaves calibration as Cancel does, leaves help);
// F9 raises a memory warning (to try the screens' unloading by hand), F11 toggles full screen.
class AppKeyCommands {
public:
    static UIKeyCommandTable table(std::function<void()> toggleFullScreen);
};
