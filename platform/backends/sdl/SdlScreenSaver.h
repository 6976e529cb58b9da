#pragma once

#include "platform/foundation/RunLoop.h"

#include <functional>

// Keeps the display from blanking or locking while the app asks for it (its idle timer off).
// SDL holds an X11 screen saver back only from inside its event pump, at least every 30 s; an
// idle app may not pump that often on its own, so a keep-alive timer calls `pump` meanwhile.
class SdlScreenSaver {
public:
    SdlScreenSaver(RunLoop& loop, std::function<void()> pump);

    void setInhibited(bool inhibited);
    bool isInhibited() const { return inhibited_; }

private:
    RunLoop& loop_;
    std::function<void()> pump_;
    RunLoopRegistration keepAlive_;
    bool inhibited_ = false;
};
