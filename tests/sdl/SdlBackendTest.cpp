#include "platform/backends/sdl/SdlBackend.h"
#include "platform/backends/accelerometer/KeyboardAccelerometerSource.h"
#include "platform/foundation/PlatformContext.h"
#include "platform/foundation/RunLoop.h"
#include "platform/sensors/KeyboardTilt.h"
#include "platform/ui/KeyboardTiltStrip.h"
#include "platform/ui/UIAccelerometer.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UITouch.h"
#include "platform/ui/UIWindow.h"
#include "tests/sdl/XvfbDisplay.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestSupport.h"

#include <SDL2/SDL.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>

#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;

// A view that writes down every touch it is given, in window points.
class TouchRecorder : public UIView {
public:
    using UIView::UIView;
    struct Record {
        UITouchPhase phase;
        std::int64_t id;
        CGPoint point;
    };
    std::vector<Record> records;
    std::vector<UIKey> keys;
    std::string text;

    void touchesBeganWithEvent(const UITouchSet& t, UIEvent*) override { note(t, UITouchPhaseBegan); }
    void touchesMovedWithEvent(const UITouchSet& t, UIEvent*) override { note(t, UITouchPhaseMoved); }
    void touchesEndedWithEvent(const UITouchSet& t, UIEvent*) override { note(t, UITouchPhaseEnded); }
    void touchesCancelledWithEvent(const UITouchSet& t, UIEvent*) override { note(t, UITouchPhaseCancelled); }
    bool keyPressed(UIKey key, std::uint32_t) override
    {
        keys.push_back(key);
        return true;
    }
    bool insertText(const std::string& s) override
    {
        text += s;
        return true;
    }

private:
    void note(const UITouchSet& touches, UITouchPhase phase)
    {
        for (const auto& t : touches)
            records.push_back({phase, t->identifier(), t->locationInView(nullptr)});
    }
};

class CountingDelegate : public UIApplicationDelegate {
public:
    int memoryWarnings = 0;
    void applicationDidReceiveMemoryWarning(UIApplication&) override { ++memoryWarnings; }
};

void expectRecord(const TouchRecorder::Record& r, UITouchPhase phase, float x, float y)
{
    EXPECT_EQ(r.phase, phase);
    EXPECT_NEAR(r.point.x, x, 0.01) << "phase " << int(phase);
    EXPECT_NEAR(r.point.y, y, 0.01) << "phase " << int(phase);
}

class SdlBackendTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!xvfb.ok())
            GTEST_SKIP() << xvfb.error();
        ctx = std::make_unique<PlatformContext>(PlatformContext::Options{
            dir / "defaults.json", testsupport::sourceDir() / "resources", manualClock(), "Acme"});
    }
    void TearDown() override
    {
        window.reset();
        backend.reset();
        ctx.reset();
    }
    virtual bool manualClock() const { return false; }

    // Opens the backend and a window whose whole screen is one recording view.
    void open(double scale)
    {
        SdlBackend::Options options;
        options.scale = scale;
        // The program's commands, written down rather than acted on.
        for (const char* name : {"q", "F9"})
            options.keyCommands.push_back({name, std::string(name) == "q" ? UIKeyModifierControl : UIKeyModifierNone,
                                           false, [this, name] { commands.push_back(name); }});
        options.keyCommands.push_back({"Escape", UIKeyModifierNone, true, [this] { commands.push_back("Escape"); }});
        options.rotationHint = rotationHint;
        backend = SdlBackend::create(options);
        window = std::make_shared<UIWindow>();
        recorder = std::make_shared<TouchRecorder>(CGRectMake(0, 0, 320, 480));
        recorder->setBackgroundColor(UIColor::colorWithRedGreenBlueAlpha(0.0f, 0.8f, 0.4f, 1.0f));
        recorder->setMultipleTouchEnabled(true);
        window->addSubview(recorder);
        backend->attach(window);
    }

    // Waits for the window to appear on the X server (its first frame maps it).
    void showWindow()
    {
        window->render();
        ASSERT_TRUE(pumpUntil([&] { return (SDL_GetWindowFlags(backend->sdlWindow()) & SDL_WINDOW_SHOWN) != 0; }));
        // Let the mapping's own events (expose, focus) come and go, so that no wake-up of
        // theirs is left pending.
        for (int i = 0; i < 10; ++i)
            ctx->runLoop().runOnce(20ms);
    }

    bool pumpUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            ctx->runLoop().runOnce(5ms);
        }
        return true;
    }

    void push(SDL_Event e)
    {
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        backend->pumpEvents();
    }
    void mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0)
    {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.windowID = SDL_GetWindowID(backend->sdlWindow());
            e.motion.which = which;
            e.motion.x = x;
            e.motion.y = y;
            e.motion.state = SDL_BUTTON_LMASK;
        } else {
            e.button.windowID = SDL_GetWindowID(backend->sdlWindow());
            e.button.which = which;
            e.button.button = button;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = x;
            e.button.y = y;
        }
        push(e);
    }
    void finger(Uint32 type, SDL_TouchID touch, SDL_FingerID id, float x, float y)
    {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = touch;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        e.tfinger.windowID = SDL_GetWindowID(backend->sdlWindow());
        push(e);
    }
    void key(Uint32 type, SDL_Scancode code, Uint16 mod = KMOD_NONE, Uint8 repeat = 0)
    {
        SDL_Event e{};
        e.type = type;
        e.key.windowID = SDL_GetWindowID(backend->sdlWindow());
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat;
        e.key.keysym.scancode = code;
        e.key.keysym.sym = SDL_GetKeyFromScancode(code);
        e.key.keysym.mod = mod;
        push(e);
    }
    void windowEvent(Uint8 what)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(backend->sdlWindow());
        e.window.event = what;
        push(e);
    }

    testsupport::XvfbDisplay xvfb;
    testsupport::TempDir dir;
    std::unique_ptr<PlatformContext> ctx;
    std::shared_ptr<SdlBackend> backend;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<TouchRecorder> recorder;
    std::vector<std::string> commands;
    std::string rotationHint;
};

TEST_F(SdlBackendTest, ShowsFramesAtTheChosenScaleAndListensToTheDisplaySocket)
{
    open(2);
    EXPECT_FLOAT_EQ(backend->pixelScale(), 2);
    EXPECT_FLOAT_EQ(UIScreen::mainScreen().scale(), 2);
    EXPECT_EQ(backend->letterbox().screenRect(), (ScreenLetterbox::PixelRect{0, 0, 640, 960}));
    EXPECT_TRUE(backend->wakesOnDisplayInput());
    EXPECT_FALSE(SDL_GetWindowFlags(backend->sdlWindow()) & SDL_WINDOW_SHOWN) << "shown before it has a frame";
    // Named after the application that the platform context was given.
    EXPECT_STREQ(SDL_GetWindowTitle(backend->sdlWindow()), "Acme");

    window->makeKeyAndVisible();
    ASSERT_TRUE(pumpUntil([&] { return backend->framesPresented() > 0; }));
    EXPECT_TRUE(SDL_GetWindowFlags(backend->sdlWindow()) & SDL_WINDOW_SHOWN);

    // What went into the window's pixels: the view's colour under the screen's centre, and the
    // bars' grey nowhere (the screen fills the window). No renderer exists, so no GPU driver.
    EXPECT_FALSE(SDL_GetRenderer(backend->sdlWindow()));
    SDL_Surface* surface = SDL_GetWindowSurface(backend->sdlWindow());
    ASSERT_TRUE(surface);
    auto pixelAt = [&](int x, int y) {
        Uint32 p = 0;
        std::memcpy(&p, static_cast<const Uint8*>(surface->pixels) + y * surface->pitch + x * 4, 4);
        Uint8 r, g, b;
        SDL_GetRGB(p, surface->format, &r, &g, &b);
        return (Uint32(r) << 16) | (Uint32(g) << 8) | b;
    };
    EXPECT_EQ(pixelAt(320, 480), 0x00cc66u);
    EXPECT_EQ(pixelAt(639, 959), 0x00cc66u);

    // A change to part of the screen reaches the window surface.
    recorder->setBackgroundColor(UIColor::colorWithRedGreenBlueAlpha(1.0f, 0.0f, 0.0f, 1.0f));
    window->render();
    EXPECT_EQ(pixelAt(320, 480), 0xff0000u);
    std::ifstream maps("/proc/self/maps");
    const std::string mapped((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    EXPECT_EQ(mapped.find("libGL"), std::string::npos);
    EXPECT_EQ(mapped.find("libLLVM"), std::string::npos);

    // The application's idle timer reaches the display through the key window.
    UIApplication::sharedApplication().setIdleTimerDisabled(true);
    EXPECT_TRUE(backend->isIdleTimerInhibited());
    EXPECT_FALSE(SDL_IsScreenSaverEnabled());
    UIApplication::sharedApplication().setIdleTimerDisabled(false);
    EXPECT_TRUE(SDL_IsScreenSaverEnabled());
}

// The loop's poll() usually hears the server hang up first; but when a draw is under way, an
// Xlib call inside SDL meets the end of the connection, and Xlib's default is to print and
// exit(1) on the spot, the settings unsaved. The run must end through the application instead.
// In a child process with a server of its own: SDL cannot be opened again in a process whose
// display died.
TEST_F(SdlBackendTest, AnXlibCallThatFindsTheServerGoneEndsTheRunNotTheProcess)
{
    EXPECT_EXIT(
        {
            testsupport::XvfbDisplay own;
            if (!own.ok()) {
                std::fprintf(stderr, "%s\n", own.error().c_str());
                std::_Exit(3);
            }
            open(2);
            window->makeKeyAndVisible();
            const bool shown = pumpUntil([&] { return backend->framesPresented() > 0; });
            const bool aliveBefore = !backend->isDisplayConnectionLost();
            own.stopServer();
            // A new frame waits for the server inside SDL (XSync), before the loop polls again.
            recorder->setBackgroundColor(UIColor::colorWithRedGreenBlueAlpha(1.0f, 0.0f, 0.0f, 1.0f));
            window->render();
            const bool told =
                backend->isDisplayConnectionLost() && UIApplication::sharedApplication().isDisplayConnectionLost();
            // Nothing more is asked of the dead connection: another draw and pump pass quietly.
            recorder->setBackgroundColor(UIColor::colorWithRedGreenBlueAlpha(0.0f, 0.0f, 1.0f, 1.0f));
            window->render();
            backend->pumpEvents();
            std::fprintf(stderr, "shown %d, alive before %d, told %d\n", shown, aliveBefore, told);
            std::_Exit(shown && aliveBefore && told ? 0 : 2);
        },
        testing::ExitedWithCode(0), "lost \\(the X server connection broke\\)");
}

// The server goes away just as the run ends, before the loop has seen it: closing the window
// must not wait on the dead connection (SDL's close waits for the window's last events, which
// spins for ever on a connection that fails every call).
TEST_F(SdlBackendTest, AWindowWhoseServerWentAwayAsTheRunEndedClosesAtOnce)
{
    EXPECT_EXIT(
        {
            testsupport::XvfbDisplay own;
            if (!own.ok()) {
                std::fprintf(stderr, "%s\n", own.error().c_str());
                std::_Exit(3);
            }
            ::alarm(20); // a close that hangs ends the child by SIGALRM, which the test reports
            open(2);
            window->makeKeyAndVisible();
            const bool shown = pumpUntil([&] { return backend->framesPresented() > 0; });
            own.stopServer();
            window.reset();
            backend.reset();
            std::fprintf(stderr, "shown %d, closed\n", shown);
            std::_Exit(shown ? 0 : 2);
        },
        testing::ExitedWithCode(0), "shown 1, closed");
}

TEST_F(SdlBackendTest, TheMouseIsOneFingerMappedThroughTheLetterbox)
{
    open(1);
    showWindow();
    SDL_SetWindowSize(backend->sdlWindow(), 800, 600);
    ASSERT_TRUE(pumpUntil([&] { return backend->pixelScale() == 1.25f; }));
    // The window renders again at the size it is shown.
    EXPECT_FLOAT_EQ(UIScreen::mainScreen().scale(), 1.25f);
    EXPECT_TRUE(window->needsRender());
    EXPECT_EQ(backend->letterbox().screenRect(), (ScreenLetterbox::PixelRect{200, 0, 400, 600}));

    mouse(SDL_MOUSEBUTTONDOWN, 325, 300);
    mouse(SDL_MOUSEMOTION, 425, 375);
    mouse(SDL_MOUSEMOTION, 100, 300); // over the left bar: held on the screen's edge
    mouse(SDL_MOUSEBUTTONUP, 100, 300);
    ASSERT_EQ(recorder->records.size(), 4u);
    expectRecord(recorder->records[0], UITouchPhaseBegan, 100, 240);
    expectRecord(recorder->records[1], UITouchPhaseMoved, 180, 300);
    expectRecord(recorder->records[2], UITouchPhaseMoved, 0, 240);
    expectRecord(recorder->records[3], UITouchPhaseEnded, 0, 240);
    EXPECT_EQ(recorder->records[0].id, SdlBackend::kMouseTouchId);

    recorder->records.clear();
    mouse(SDL_MOUSEBUTTONDOWN, 50, 300); // in the bar: no touch at all
    mouse(SDL_MOUSEMOTION, 300, 300);
    mouse(SDL_MOUSEBUTTONUP, 300, 300);
    mouse(SDL_MOUSEBUTTONDOWN, 300, 300, SDL_BUTTON_RIGHT);
    mouse(SDL_MOUSEBUTTONDOWN, 300, 300, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID); // a touch's mouse copy
    EXPECT_TRUE(recorder->records.empty());
    EXPECT_EQ(window->activeTouchCount(), 0u);

    // Leaving the window with the button down lifts the finger where it was.
    mouse(SDL_MOUSEBUTTONDOWN, 400, 300);
    windowEvent(SDL_WINDOWEVENT_LEAVE);
    mouse(SDL_MOUSEBUTTONUP, 400, 300);
    ASSERT_EQ(recorder->records.size(), 2u);
    EXPECT_EQ(recorder->records[1].phase, UITouchPhaseEnded);
    EXPECT_EQ(recorder->records[1].point.x, recorder->records[0].point.x);
    EXPECT_EQ(recorder->records[1].point.y, recorder->records[0].point.y);
}

// Turned landscape, the window keeps the portrait screen whole and shows the hint in the
// wider bar beside it; upright, there is no bar and no hint.
TEST_F(SdlBackendTest, ALandscapeWindowShowsTheRotationHintBesideTheScreen)
{
    rotationHint = "Lock rotation to keep the screen upright";
    open(1);
    showWindow();
    EXPECT_EQ(backend->letterbox().drawableWidth(), 320);
    SDL_SetWindowSize(backend->sdlWindow(), 1000, 500);
    ASSERT_TRUE(pumpUntil([&] { return backend->letterbox().drawableWidth() == 1000; }));
    window->render();
    const auto s = backend->letterbox().screenRect();
    ASSERT_EQ(s.h, 500);
    SDL_Surface* surface = SDL_GetWindowSurface(backend->sdlWindow());
    ASSERT_TRUE(surface && surface->w == 1000);
    // Pixels that are neither the bars' grey nor the screen's green, in a column range.
    auto inked = [&](int x0, int x1) {
        int n = 0;
        for (int y = 0; y < surface->h; ++y)
            for (int x = x0; x < x1; ++x) {
                Uint32 p = 0;
                std::memcpy(&p, static_cast<const Uint8*>(surface->pixels) + y * surface->pitch + x * 4, 4);
                Uint8 r, g, b;
                SDL_GetRGB(p, surface->format, &r, &g, &b);
                n += r > 0x30 && g > 0x30 && b > 0x30; // the hint's light grey, not the green
            }
        return n;
    };
    EXPECT_GT(inked(s.x + s.w, surface->w), 200) << "no hint in the right bar";
    EXPECT_EQ(inked(0, s.x), 0) << "the left bar stays empty";
}

TEST_F(SdlBackendTest, EachFingerIsATouchAndLosingFocusLiftsThem)
{
    open(1);
    showWindow();
    finger(SDL_FINGERDOWN, 3, 11, 0.5f, 0.5f);
    finger(SDL_FINGERDOWN, 3, 12, 0.25f, 0.125f);
    finger(SDL_FINGERDOWN, SDL_MOUSE_TOUCHID, 0, 0.9f, 0.9f); // SDL's copy of a click
    finger(SDL_FINGERMOTION, 3, 11, 0.75f, 0.5f);
    finger(SDL_FINGERUP, 3, 12, 0.25f, 0.25f);
    finger(SDL_FINGERMOTION, 3, 99, 0.5f, 0.5f); // never went down
    ASSERT_EQ(recorder->records.size(), 4u);
    expectRecord(recorder->records[0], UITouchPhaseBegan, 160, 240);
    expectRecord(recorder->records[1], UITouchPhaseBegan, 80, 60);
    expectRecord(recorder->records[2], UITouchPhaseMoved, 240, 240);
    expectRecord(recorder->records[3], UITouchPhaseEnded, 80, 120);
    EXPECT_NE(recorder->records[0].id, recorder->records[1].id);
    EXPECT_NE(recorder->records[0].id, SdlBackend::kMouseTouchId);
    EXPECT_EQ(recorder->records[3].id, recorder->records[1].id);
    EXPECT_EQ(window->activeTouchCount(), 1u);

    windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    ASSERT_EQ(recorder->records.size(), 5u);
    expectRecord(recorder->records[4], UITouchPhaseEnded, 240, 240); // where it last was
    EXPECT_EQ(recorder->records[4].id, recorder->records[0].id);
    EXPECT_EQ(window->activeTouchCount(), 0u);
    finger(SDL_FINGERUP, 3, 11, 0.5f, 0.5f); // its own end, seen later, is ignored
    EXPECT_EQ(recorder->records.size(), 5u);
}

TEST_F(SdlBackendTest, TextFieldsTakeTypingAndEditingKeys)
{
    open(1);
    showWindow();
    EXPECT_FALSE(SDL_IsTextInputActive());
    window->setFirstResponder(recorder.get());
    EXPECT_TRUE(backend->isTextInputActive());
    EXPECT_TRUE(SDL_IsTextInputActive());

    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = SDL_GetWindowID(backend->sdlWindow());
    std::snprintf(text.text.text, sizeof text.text.text, "%s", "h\xC3\xA9");
    push(text);
    key(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE);
    key(SDL_KEYDOWN, SDL_SCANCODE_LEFT, KMOD_LSHIFT);
    key(SDL_KEYDOWN, SDL_SCANCODE_V, KMOD_LCTRL);
    key(SDL_KEYDOWN, SDL_SCANCODE_KP_ENTER);
    key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE); // the field takes it: no command runs
    EXPECT_EQ(recorder->text, "h\xC3\xA9");
    EXPECT_EQ(recorder->keys,
              (std::vector<UIKey>{UIKey::Backspace, UIKey::Left, UIKey::Paste, UIKey::Return, UIKey::Escape}));
    EXPECT_TRUE(commands.empty());

    backend->setClipboardText("10.0.0.7");
    EXPECT_EQ(backend->clipboardText(), "10.0.0.7");

    window->setFirstResponder(nullptr);
    EXPECT_FALSE(SDL_IsTextInputActive());
    push(text); // typing with no field focused goes nowhere
    EXPECT_EQ(recorder->text, "h\xC3\xA9");
}

TEST_F(SdlBackendTest, KeyCommandsRunOnceEscapeOnlyWhenNobodyTakesItAndClosingEndsTheApp)
{
    open(1);
    key(SDL_KEYDOWN, SDL_SCANCODE_F9);
    key(SDL_KEYDOWN, SDL_SCANCODE_F9, KMOD_NONE, 1);            // auto-repeat runs nothing
    key(SDL_KEYDOWN, SDL_SCANCODE_Q, KMOD_RCTRL | KMOD_LSHIFT); // other modifiers may be held
    key(SDL_KEYDOWN, SDL_SCANCODE_Q);                           // a plain q is nobody's
    key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);                      // no text field: unclaimed
    key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, KMOD_NONE, 1);
    EXPECT_EQ(commands, (std::vector<std::string>{"F9", "q", "Escape"}));

    // Closing the window is the window system's request, and ends the run with status 0.
    struct Case {
        const char* what;
        std::function<void()> act;
    } cases[] = {
        {"close", [&] { windowEvent(SDL_WINDOWEVENT_CLOSE); }},
        {"quit",
         [&] {
             SDL_Event e{};
             e.type = SDL_QUIT;
             push(e);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ctx->runLoop().post(c.act);
        EXPECT_EQ(ctx->runLoop().run(), 0);
    }
}

// Clicks from another X client, as a user's would come. Returns false when xdotool is missing.
bool clickWithXdotool(SDL_Window* window, int x, int y)
{
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(window, &wx, &wy);
    const std::string at[] = {std::to_string(wx + x), std::to_string(wy + y)};
    const char* argv[] = {"xdotool", "mousemove", at[0].c_str(), at[1].c_str(), "click", "1", nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The loop has nothing of its own to wake it: only the display's input can. The guard timer
// only ends a hung test.
void runUntilTouched(RunLoop& loop, const TouchRecorder& recorder)
{
    bool reaped = false;
    auto guard = loop.performAfterDelay(30, [&] { reaped = true; });
    while (recorder.records.size() < 2 && !reaped)
        loop.runOnce();
    guard.reset();
    EXPECT_FALSE(reaped) << "the loop slept through the click";
}

TEST_F(SdlBackendTest, InputFromTheXServerWakesAnIdleLoop)
{
    open(1);
    showWindow();
    if (!clickWithXdotool(backend->sdlWindow(), 160, 120))
        GTEST_SKIP() << "xdotool is not available";
    runUntilTouched(ctx->runLoop(), *recorder);
    ASSERT_EQ(recorder->records.size(), 2u);
    expectRecord(recorder->records[0], UITouchPhaseBegan, 160, 120);
    expectRecord(recorder->records[1], UITouchPhaseEnded, 160, 120);
}

// Presenting waits for the X server, and Xlib files whatever input came meanwhile in its own
// queue: the socket is then empty and poll() alone would sleep on that input.
TEST_F(SdlBackendTest, InputThatXlibReadWhilePresentingStillWakesTheLoop)
{
    open(1);
    showWindow();
    if (!clickWithXdotool(backend->sdlWindow(), 200, 300))
        GTEST_SKIP() << "xdotool is not available";
    // The server may pass the fake input on a moment after xdotool is done with it.
    std::this_thread::sleep_for(200ms);
    const auto frames = backend->framesPresented();
    recorder->setBackgroundColor(UIColor::orangeColor());
    window->render();
    ASSERT_EQ(backend->framesPresented(), frames + 1);
    runUntilTouched(ctx->runLoop(), *recorder);
    ASSERT_EQ(recorder->records.size(), 2u);
    expectRecord(recorder->records[0], UITouchPhaseBegan, 200, 300);
}

class SdlKeyboardTiltTest : public SdlBackendTest {
protected:
    bool manualClock() const override { return true; }
};

TEST_F(SdlKeyboardTiltTest, ArrowsAndWasdTiltTheKeyboardSourceShownInAStripUnderTheScreen)
{
    open(1);
    // As the program sets it up: the source owns the tilt, the strip under the screen shows it.
    auto tilt = std::make_shared<KeyboardTilt>(ctx->runLoop().now());
    backend->setAccessory(std::make_shared<KeyboardTiltStrip>(tilt));
    auto source = std::make_unique<KeyboardAccelerometerSource>(tilt);
    showWindow();
    // The window grew by the strip, which sits under the screen, not over it.
    ASSERT_TRUE(pumpUntil([&] { return backend->letterbox().stripRect().h == 22; }));
    EXPECT_EQ(backend->letterbox().screenRect(), (ScreenLetterbox::PixelRect{0, 0, 320, 480}));
    EXPECT_EQ(backend->letterbox().stripRect(), (ScreenLetterbox::PixelRect{0, 480, 320, 22}));
    EXPECT_FALSE(backend->pointAtWindowPosition(100, 490));

    RunLoop& loop = ctx->runLoop();
    key(SDL_KEYDOWN, SDL_SCANCODE_UP);
    loop.advanceClock(250ms);
    key(SDL_KEYDOWN, SDL_SCANCODE_UP, KMOD_NONE, 1); // auto-repeat
    loop.advanceClock(250ms);
    key(SDL_KEYUP, SDL_SCANCODE_UP);
    const UIAcceleration a = source->read();
    EXPECT_NEAR(a.x, 0, 1e-9);
    EXPECT_NEAR(a.y, 0, 1e-9);
    EXPECT_NEAR(a.z, -1, 1e-9);

    key(SDL_KEYDOWN, SDL_SCANCODE_D);
    loop.advanceClock(500ms);
    key(SDL_KEYUP, SDL_SCANCODE_D);
    EXPECT_DOUBLE_EQ(tilt->rollDegrees(), 45);

    key(SDL_KEYDOWN, SDL_SCANCODE_SPACE);
    EXPECT_EQ(tilt->pitchDegrees(), 0);
    EXPECT_EQ(tilt->rollDegrees(), 0);

    // A focused text field takes the letters; losing focus lets go of held keys.
    window->setFirstResponder(recorder.get());
    key(SDL_KEYDOWN, SDL_SCANCODE_W);
    EXPECT_FALSE(tilt->isPressed(KeyboardTilt::Key::Forward));
    window->setFirstResponder(nullptr);
    key(SDL_KEYDOWN, SDL_SCANCODE_A);
    EXPECT_TRUE(tilt->isPressed(KeyboardTilt::Key::Left));
    windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    EXPECT_FALSE(tilt->isPressed(KeyboardTilt::Key::Left));

    // Once the source is gone, so is the strip.
    source.reset();
    tilt.reset();
    backend->pumpEvents();
    EXPECT_EQ(backend->letterbox().stripRect(), (ScreenLetterbox::PixelRect{}));
}

TEST(SdlBackendWithoutDisplay, FailsWithAReasonInsteadOfAWindow)
{
    testsupport::TempDir dir;
    PlatformContext ctx({dir / "defaults.json", {}, false});
    const char* old = std::getenv("DISPLAY");
    std::string saved = old ? old : "";
    ::setenv("DISPLAY", ":65000", 1); // no such server
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    // Why the backend cannot be made with these options.
    auto failure = [](const SdlBackend::Options& options) -> std::string {
        try {
            SdlBackend::create(options);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "a backend was made";
    };
    const std::string noDisplay = failure({});
    EXPECT_EQ(noDisplay.rfind("cannot open a display: ", 0), 0u) << noDisplay;

    SdlBackend::Options bad;
    bad.scale = 100;
    const std::string badScale = failure(bad);
    EXPECT_NE(badScale.find("out of range"), std::string::npos) << badScale;
    if (old)
        ::setenv("DISPLAY", saved.c_str(), 1);
    else
        ::unsetenv("DISPLAY");
}

} // namespace
