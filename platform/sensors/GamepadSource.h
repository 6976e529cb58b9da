#pragma once

#include "platform/sensors/AccelerometerSource.h"

#include <functional>
#include <memory>

// A game controller's motion sensor: provided by the code that reads controllers (SDL's, in
// the module "sdl"), made through here so that the sources' table needs none of it. A loader,
// when set, is asked the first time one is made and none is provided.
namespace GamepadSource {
using Maker = std::function<std::unique_ptr<AccelerometerSource>()>;
void provide(Maker maker);
void setLoader(std::function<void()> load);
// Throws std::runtime_error with the reason when there is no maker to be had.
std::unique_ptr<AccelerometerSource> make();
} // namespace GamepadSource
