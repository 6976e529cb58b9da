/*
 * Keeps one process-wide maker in a function-local static, so that provide and setLoader work even
 * during static initialisation; make takes the maker into a local of its own before calling it.
 */
#include "platform/sensors/GamepadSource.h"

#include "platform/foundation/LoadedOnDemand.h"

namespace {
LoadedOnDemand<GamepadSource::Maker>& maker()
{
    static LoadedOnDemand<GamepadSource::Maker> m;
    return m;
}
} // namespace

void GamepadSource::provide(Maker m) { maker().provide(m ? std::optional<Maker>(std::move(m)) : std::nullopt); }

void GamepadSource::setLoader(std::function<void()> load) { maker().setLoader(std::move(load)); }

std::unique_ptr<AccelerometerSource> GamepadSource::make()
{
    const std::string none = "no game controller support in this program";
    const Maker make = maker().get(none, none);
    return make();
}
