#pragma once

// The native Wayland window as the program's DisplayWindow "wayland" (a WaylandBackend).
namespace WaylandWindowSystem {
void install();
}
