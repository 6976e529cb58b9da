/*
 * Pairs SDL's screen saver switch with a timer that runs the pump while the hold lasts.
 */
#include "platform/backends/sdl/SdlScreenSaver.h"

#include <SDL.h>

namespace {
constexpr auto kKeepAlive = std::chrono::seconds(20);
}

SdlScreenSaver::SdlScreenSaver(RunLoop& loop, std::function<void()> pump) : loop_(loop), pump_(std::move(pump)) {}

void SdlScreenSaver::setInhibited(bool inhibited)
{
    inhibited_ = inhibited;
    if (inhibited) {
        SDL_DisableScreenSaver();
        // Asking again keeps the running timer, so its next tick is not pushed back.
        if (!keepAlive_.active())
            keepAlive_ = loop_.addTimer(loop_.now() + kKeepAlive, kKeepAlive, [this] { pump_(); });
    } else {
        SDL_EnableScreenSaver();
        keepAlive_.reset();
    }
}
