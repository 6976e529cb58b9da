#include "platform/sensors/GamepadSource.h"

#include <stdexcept>

namespace {
struct State {
    GamepadSource::Maker maker;
    std::function<void()> loader;
};
State& state()
{
    static State s;
    return s;
}
} // namespace

void GamepadSource::provide(Maker maker) { state().maker = std::move(maker); }

void GamepadSource::setLoader(std::function<void()> load) { state().loader = std::move(load); }

std::unique_ptr<AccelerometerSource> GamepadSource::make()
{
    auto& s = state();
    if (!s.maker && s.loader) {
        const auto load = s.loader;
        load();
    }
    if (!s.maker)
        throw std::runtime_error("no game controller support in this program");
    return s.maker();
}
