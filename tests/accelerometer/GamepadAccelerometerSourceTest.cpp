#include "platform/backends/sdl/GamepadAccelerometerSource.h"

#include "tests/accelerometer/TestFiles.h"

// The test drives SDL itself to plug in a virtual controller.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

namespace {

// SDL's virtual joysticks have no motion sensors, so what can be checked without hardware is
// that the source starts anyway, fails each read with a reason, and tells a controller without
// an accelerometer from no controller at all.
TEST(GamepadAccelerometerSource, FailsCleanlyWithoutAControllerThatHasAnAccelerometer)
{
    GamepadAccelerometerSource source;
    EXPECT_EQ(source.describe(), "gamepad motion sensor");
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) {
        const std::string why = readFailure(source);
        EXPECT_EQ(why.rfind("SDL cannot start its game controller support: ", 0), 0u) << why;
        return;
    }
    if (SDL_NumJoysticks() > 0)
        GTEST_SKIP() << "a real joystick is connected";

    EXPECT_EQ(readFailure(source), "no gamepad is connected");

    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = 6;
    desc.nbuttons = 15;
    desc.name = "Test Pad";
    int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    EXPECT_EQ(readFailure(source), "gamepad 'Test Pad' has no accelerometer, and no other gamepad is connected");
    EXPECT_EQ(readFailure(source),
              "gamepad 'Test Pad' has no accelerometer, and no other gamepad is connected"); // the same answer without
                                                                                             // reopening it
    EXPECT_EQ(SDL_JoystickDetachVirtual(index), 0);

    EXPECT_EQ(readFailure(source), "no gamepad is connected");
}

} // namespace
