#pragma once

// What SDL gives the program: the X11 window (DisplayWindow "x11", an SdlBackend) and the game
// controller's motion sensor (GamepadSource). A program or test that links this layer calls
// install(); the app loads it as the module "sdl", whose entry point calls it.
namespace SdlWindowSystem {
void install();
}

extern "C" void loadable_module_sdl_init();
