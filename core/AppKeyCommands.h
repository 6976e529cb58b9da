#pragma once

#include "platform/ui/UIKeyCommand.h"

#include <functional>

// The app's keys in a window: Escape (when no text field takes it) and Ctrl+Q end the app,
// F9 raises a memory warning (to try the screens' unloading by hand), F11 toggles full screen.
class AppKeyCommands {
public:
    static UIKeyCommandTable table(std::function<void()> toggleFullScreen);
};
