#include "platform/backends/sdl/SdlBackend.h"

#include "platform/backends/sdl/SdlWindowIcon.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/PlatformContext.h"
#include "platform/graphics/CGBitmapContext.h"
#include "platform/graphics/CGContext.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIWindow.h"
#include "platform/ui/WindowAccessory.h"

#include <SDL.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <sys/stat.h>

namespace {

// The byte offset of the `characters`-th character of UTF-8 text (SDL gives a composition's
// caret in characters).
std::size_t bytesOfCharacters(const char* text, int characters)
{
    std::size_t i = 0;
    for (int n = 0; text[i] && n < characters; ++n)
        do
            ++i;
        while ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80);
    return i;
}

// Room left on the display for the window manager's frame when the scale is picked.
constexpr int kDecorationWidth = 16;
constexpr int kDecorationHeight = 56;
// Without a descriptor to wake on, SDL's queue is looked at at least this often.
constexpr auto kCappedWait = std::chrono::milliseconds(10);
// The colour around the screen: darker than any of the app's own backgrounds, so the
// screen's edge stays visible.
constexpr Uint8 kBarGrey = 0x0b;

std::string sdlError()
{
    const char* e = SDL_GetError();
    return e && *e ? e : "unknown SDL error";
}

// The session bus's usual place, $XDG_RUNTIME_DIR/bus, where the D-Bus library looks when
// DBUS_SESSION_BUS_ADDRESS is not set.
bool sessionBusSocketExists()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime)
        return false;
    struct stat st {};
    return ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

bool validScale(double s) { return std::isfinite(s) && s >= 0.25 && s <= 8; }

// The backend whose display connection Xlib reports broken (there is one window per process).
std::weak_ptr<SdlBackend> g_connectionOwner;

} // namespace

std::shared_ptr<SdlBackend> SdlBackend::create(const Options& options)
{
    if (options.scale != 0 && !validScale(options.scale))
        throw std::runtime_error("window scale " + std::to_string(options.scale) +
                                 " is out of range (0.25 to 8, or 0 for automatic)");
    std::shared_ptr<SdlBackend> backend(new SdlBackend(options));
    backend->open();
    backend->startEventWatch();
    return backend;
}

SdlBackend::SdlBackend(const Options& options)
    : options_(options), loop_(RunLoop::main()), keyboard_(options.keyCommands),
      screenSaver_(loop_, [this] { pumpEvents(); }),
      rotationHint_(options.rotationHint, CGColor{kBarGrey / 255.0, kBarGrey / 255.0, (kBarGrey + 2) / 255.0, 1})
{
}

SdlBackend::~SdlBackend()
{
    endOfPass_.reset();
    displayWatch_.reset();
    if (cappedWait_)
        loop_.setMaxWait(std::nullopt);
    dropSurfaces();
    // A connection that is gone is not spoken to again: the window and the video subsystem
    // die with the process. So too when the server went away just as the run ended, before
    // the loop saw it; should it go while the window closes, the process ends there.
    if (displayLost_ || (x11_ && x11_->serverHungUp()))
        return;
    if (x11_)
        X11DisplayConnection::endProcessIfLostWhileClosing();
    if (window_)
        SDL_DestroyWindow(window_);
    if (videoInitialized_)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlBackend::open()
{
    // The application blocks SIGINT and SIGTERM and reads them itself; SDL's handlers would
    // turn them into a quit event only while SDL happens to be pumping.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // An input method's composition arrives whole, however long (SDL_TEXTEDITING_EXT).
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    // The app decides about the screen saver (its idle timer), not SDL's start-up default.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // A normal desktop window: bypassing the compositor makes windowed apps flicker.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // The click that focuses the window is already a touch, as on a touch screen.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The frames are drawn in memory already: the window surface is plain shared memory, and no
    // OpenGL driver (under Xvfb, an LLVM-based one of 50 MB) is loaded to show them.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (options_.title.empty())
        options_.title = PlatformContext::current().options().appName;
    if (options_.title.empty())
        options_.title = program_invocation_short_name;
    SDL_SetHint(SDL_HINT_APP_NAME, options_.title.c_str());
    SDL_SetHint(SDL_HINT_SCREENSAVER_INHIBIT_ACTIVITY_NAME, "Sending control input");

    // Without a session bus, the D-Bus library under SDL would start a bus of its own through
    // X11 autolaunch: a daemon that outlives the app, tens of milliseconds before the window
    // opens, and none of the services SDL asks the bus for. SDL is told there is no bus while
    // it starts (the session layer looks for the bus itself, with the environment as it was).
    const bool noSessionBus = !std::getenv("DBUS_SESSION_BUS_ADDRESS") && !sessionBusSocketExists();
    if (noSessionBus)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    const int initialized = SDL_InitSubSystem(SDL_INIT_VIDEO);
    if (noSessionBus)
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (initialized != 0)
        throw std::runtime_error("cannot open a display: " + sdlError());
    videoInitialized_ = true;

    const CGSize screen = screenPoints();
    float scale = static_cast<float>(options_.scale);
    if (scale <= 0) {
        SDL_Rect usable{};
        scale = 1;
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0)
            scale = ScreenLetterbox::fittingScale(
                CGSize{float(usable.w - kDecorationWidth), float(usable.h - kDecorationHeight)}, screen,
                options_.accessoryRoomPoints, 0.25f, 1.0f);
    }

    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options_.fullscreen)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               int(std::lround(screen.width * scale)), int(std::lround(screen.height * scale)), flags);
    if (!window_)
        throw std::runtime_error("cannot create a window: " + sdlError());
    SDL_SetWindowMinimumSize(window_, int(screen.width / 2), int(screen.height / 2));

    // The window's pixels; presents never wait for a vertical blank.
    if (!SDL_GetWindowSurface(window_))
        throw std::runtime_error("cannot draw into the window: " + sdlError());

    setIcon();
    // SDL starts with text input on; it belongs only to a focused text field.
    SDL_StopTextInput();
    SDL_EnableScreenSaver();
    relayout();
}

void SdlBackend::startEventWatch()
{
    x11_ = X11DisplayConnection::forWindow(window_);
    // Should an Xlib call meet the broken connection before the watch below sees it hang up,
    // Xlib would end the process there and then, settings unsaved.
    g_connectionOwner = weak_from_this();
    X11DisplayConnection::setConnectionLostHandler(window_, [] {
        if (auto backend = g_connectionOwner.lock())
            backend->displayConnectionLost("the X server connection broke");
    });
    if (x11_)
        displayWatch_ = loop_.watchFd(x11_->fd(), POLLIN, [this](short revents) {
            // The server went away: found here, before any Xlib call reads the end of the
            // stream and takes the process down with it.
            if ((revents & (POLLERR | POLLHUP | POLLNVAL)) || ((revents & POLLIN) && x11_->serverHungUp())) {
                displayConnectionLost("the X server closed the connection");
                return;
            }
            pumpEvents();
        });
    if (!displayWatch_.active() || !x11_->canInspectQueue()) {
        loop_.setMaxWait(kCappedWait);
        cappedWait_ = true;
    }
    endOfPass_ = loop_.addEndOfPassHandler([this] {
        // Input handled here may have come after the window drew this pass: make sure
        // another pass follows to show it.
        if (pumpEvents() > 0)
            loop_.wakeUp();
    });
}

void SdlBackend::displayConnectionLost(const std::string& reason)
{
    if (displayLost_)
        return;
    displayLost_ = true;
    displayWatch_.reset();
    endOfPass_.reset();
    if (cappedWait_) {
        loop_.setMaxWait(std::nullopt);
        cappedWait_ = false;
    }
    UIApplication::sharedApplication().displayConnectionLost(reason);
}

void SdlBackend::attach(const std::shared_ptr<UIWindow>& window)
{
    // The key window passes the application's idle timer and network activity on to its
    // presenter itself.
    uiWindow_ = window;
    window->setPresenter(shared_from_this());
}

void SdlBackend::setAccessory(std::shared_ptr<WindowAccessory> accessory)
{
    const bool hadStrip = stripPoints() > 0;
    accessory_ = std::move(accessory);
    if (displayLost_)
        return;
    const float points = accessory_ ? accessory_->height() : 0;
    // The strip goes under the screen rather than over any of it; the window grows to make
    // room, at the scale it has now.
    if (!hadStrip && points > 0 && !(SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED))) {
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        const float pointsPerUnit = float(w) / screenPoints().width;
        SDL_SetWindowSize(window_, w, h + int(std::lround(points * pointsPerUnit)));
    }
    refreshStrip(true);
    if (shown_)
        present();
}

void SdlBackend::toggleFullScreen()
{
    if (displayLost_)
        return;
    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

CGSize SdlBackend::screenPoints() const { return UIScreen::mainScreen().bounds().size; }

// ---- frames -------------------------------------------------------------------------------

bool SdlBackend::keepFrame(int width, int height)
{
    if (frame_ && frame_->w == width && frame_->h == height)
        return false;
    if (frame_)
        SDL_FreeSurface(frame_);
    // Cairo's ARGB32 is native-endian 32-bit words, which is what SDL calls ARGB8888.
    frame_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!frame_) {
        NSLog("Window: cannot keep a %dx%d frame: %s", width, height, sdlError().c_str());
        return false;
    }
    SDL_SetSurfaceBlendMode(frame_, SDL_BLENDMODE_NONE);
    return true;
}

WindowPresenter::KeptFrame SdlBackend::keptFrame(int width, int height)
{
    if (displayLost_ || !window_ || width <= 0 || height <= 0)
        return {};
    const bool fresh = keepFrame(width, height);
    if (!frame_)
        return {};
    return {static_cast<std::uint8_t*>(frame_->pixels), frame_->pitch, fresh};
}

void SdlBackend::presentFrame(const PresentedFrame& frame)
{
    if (displayLost_ || !window_ || !frame.pixels || frame.width <= 0 || frame.height <= 0)
        return;
    const bool fresh = keepFrame(frame.width, frame.height);
    if (!frame_)
        return;
    const PresentedFrame::Rect damage = frame.damageWithin(fresh);
    // Only the damaged rectangle is copied; the rest of the kept frame already shows it. A
    // window that wrote into the kept frame itself (keptFrame) leaves nothing to copy.
    if (frame.pixels != frame_->pixels)
        copyPixelRect(static_cast<std::uint8_t*>(frame_->pixels), frame_->pitch, damage.x, damage.y, frame.pixels,
                      frame.stride, damage.x, damage.y, damage.width, damage.height);
    ++framesPresented_;
    if (!shown_) {
        shown_ = true;
        SDL_ShowWindow(window_);
        relayout();
        refreshStrip(false);
        present();
        return;
    }
    refreshStrip(false);
    present(&damage);
}

void SdlBackend::present(const PresentedFrame::Rect* damage)
{
    if (displayLost_)
        return;
    SDL_Surface* target = SDL_GetWindowSurface(window_);
    if (!target)
        return;
    const auto s = letterbox_.screenRect();
    // SDL's surface may be larger than the window (see relayout); what lies beyond the
    // window is never shown.
    const bool fitted = frame_ && frame_->w == s.w && frame_->h == s.h && target->w >= letterbox_.drawableWidth() &&
                        target->h >= letterbox_.drawableHeight();
    if (damage && fitted && !fullPresentDue_) {
        if (damage->width <= 0 || damage->height <= 0)
            return;
        SDL_Rect src{damage->x, damage->y, damage->width, damage->height};
        SDL_Rect dst{s.x + damage->x, s.y + damage->y, damage->width, damage->height};
        // A window surface whose pixels are 32-bit words with red, green and blue where the
        // frame has them (the X server's usual 24-bit visual) takes the rows as they are: the
        // frame is opaque, and the byte the display ignores or reads as alpha is already 0xff.
        // SDL's blit would convert them pixel by pixel.
        if (const SDL_PixelFormat* f = target->format; f->BytesPerPixel == 4 && f->Rmask == 0x00ff0000 &&
                                                       f->Gmask == 0x0000ff00 && f->Bmask == 0x000000ff &&
                                                       (f->Amask == 0 || f->Amask == 0xff000000u)) {
            copyPixelRect(static_cast<std::uint8_t*>(target->pixels), target->pitch, dst.x, dst.y,
                          static_cast<const std::uint8_t*>(frame_->pixels), frame_->pitch, src.x, src.y, damage->width,
                          damage->height);
        } else {
            SDL_BlitSurface(frame_, &src, target, &dst);
        }
        SDL_UpdateWindowSurfaceRects(window_, &dst, 1);
        wakeForQueuedInput();
        return;
    }
    SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, kBarGrey, kBarGrey, kBarGrey + 2));
    if (const CGBitmapContext* hint = rotationHint_.bitmap(letterbox_)) {
        const auto r = rotationHint_.placement(letterbox_);
        if (SDL_Surface* bar =
                SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(hint->data()), hint->width(),
                                                   hint->height(), 32, hint->bytesPerRow(), SDL_PIXELFORMAT_ARGB8888)) {
            SDL_SetSurfaceBlendMode(bar, SDL_BLENDMODE_NONE);
            SDL_Rect dst{r.x, r.y, r.w, r.h};
            SDL_BlitSurface(bar, nullptr, target, &dst);
            SDL_FreeSurface(bar);
        }
    }
    if (frame_ && s.w > 0 && s.h > 0) {
        SDL_Rect dst{s.x, s.y, s.w, s.h};
        // Until the window renders at its new size, the last frame stretched fills in.
        if (frame_->w == s.w && frame_->h == s.h)
            SDL_BlitSurface(frame_, nullptr, target, &dst);
        else
            SDL_BlitScaled(frame_, nullptr, target, &dst);
    }
    const auto t = letterbox_.stripRect();
    if (stripPoints_ > 0 && strip_ && t.w > 0 && t.h > 0) {
        SDL_Rect dst{t.x, t.y, t.w, t.h};
        SDL_BlitSurface(strip_, nullptr, target, &dst);
    }
    SDL_UpdateWindowSurface(window_);
    fullPresentDue_ = false;
    wakeForQueuedInput();
}

void SdlBackend::dropSurfaces()
{
    if (frame_)
        SDL_FreeSurface(frame_);
    if (strip_)
        SDL_FreeSurface(strip_);
    frame_ = nullptr;
    strip_ = nullptr;
}

float SdlBackend::stripPoints() const { return stripPoints_; }

void SdlBackend::relayout()
{
    if (!window_)
        return;
    SDL_GetWindowSize(window_, &windowWidth_, &windowHeight_);
    int dw = 0, dh = 0;
    SDL_GetWindowSizeInPixels(window_, &dw, &dh);
    // The screen is drawn for the size the window really has. Where no window manager runs
    // (a kiosk, a board with a screen), --fullscreen is a request nobody carries out: SDL
    // then reports the display's size while the window keeps its own. X11 has no density
    // scaling, so the window's units are its pixels.
    if (x11_)
        if (const auto real = x11_->windowSize();
            real && (real->first != windowWidth_ || real->second != windowHeight_)) {
            windowWidth_ = dw = real->first;
            windowHeight_ = dh = real->second;
        }
    fullPresentDue_ = true;
    const float oldScale = letterbox_.scale();
    letterbox_ = ScreenLetterbox(dw, dh, screenPoints(), stripPoints());
    if (letterbox_.scale() > 0 && letterbox_.scale() != oldScale) {
        // Rendered at the size it is shown, text and images stay sharp at any window size.
        UIScreen::mainScreen().setScale(letterbox_.scale());
        if (auto window = uiWindow_.lock())
            window->setNeedsRender();
    }
}

bool SdlBackend::refreshStrip(bool force)
{
    const float points = accessory_ ? std::max(0.0f, accessory_->height()) : 0;
    if (points != stripPoints_) {
        stripPoints_ = points;
        relayout();
        force = true;
    }
    if (points <= 0 || !window_)
        return force;
    const std::uint64_t revision = accessory_->revision();
    const auto r = letterbox_.stripRect();
    if (r.w <= 0 || r.h <= 0)
        return force;
    if (!force && strip_ && revision == stripRevision_ && r.w == strip_->w && r.h == strip_->h)
        return false;

    if (!strip_ || strip_->w != r.w || strip_->h != r.h) {
        if (strip_)
            SDL_FreeSurface(strip_);
        strip_ = SDL_CreateRGBSurfaceWithFormat(0, r.w, r.h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!strip_)
            return force;
        SDL_SetSurfaceBlendMode(strip_, SDL_BLENDMODE_NONE);
    }
    const CGSize size{screenPoints().width, points};
    CGBitmapContext strip(r.w, r.h);
    {
        CGContext context(strip);
        CGContextScaleCTM(&context, float(r.w) / size.width, float(r.h) / size.height);
        accessory_->draw(context, size);
    }
    // The strip's pixels into the window surface's copy of them, row by row.
    for (int y = 0; y < r.h; ++y)
        std::memcpy(static_cast<std::uint8_t*>(strip_->pixels) + std::size_t(y) * std::size_t(strip_->pitch),
                    strip.data() + std::size_t(y) * std::size_t(strip.bytesPerRow()), std::size_t(r.w) * 4);
    stripRevision_ = revision;
    fullPresentDue_ = true;
    return true;
}

void SdlBackend::setIcon()
{
    std::filesystem::path path = options_.iconPath;
    if (path.empty()) {
        auto found = NSBundle::mainBundle().pathForResourceOfTypeInDirectory("AppIcon", "png", "images");
        if (!found)
            return;
        path = *found;
    }
    if (!SdlWindowIcon::setFromPNG(window_, path))
        NSLog("Window: cannot read the icon %s", path.c_str());
}

// ---- window-system services ---------------------------------------------------------------

void SdlBackend::setTitle(const std::string& title)
{
    if (window_ && !displayLost_)
        SDL_SetWindowTitle(window_, title.c_str());
    wakeForQueuedInput();
}

void SdlBackend::setIdleTimerInhibited(bool inhibited)
{
    if (displayLost_)
        return;
    screenSaver_.setInhibited(inhibited);
    wakeForQueuedInput();
}

void SdlBackend::setTextInputActive(bool active, CGRect caret)
{
    textInputActive_ = active;
    if (displayLost_)
        return;
    if (active) {
        // Letters typed now belong to the text field, not to the accessory's keys.
        if (accessory_)
            accessory_->releaseKeys();
        const auto s = letterbox_.screenRect();
        const float toWindowX =
            letterbox_.drawableWidth() > 0 ? float(windowWidth_) / float(letterbox_.drawableWidth()) : 1;
        const float toWindowY =
            letterbox_.drawableHeight() > 0 ? float(windowHeight_) / float(letterbox_.drawableHeight()) : 1;
        const CGSize screen = screenPoints();
        const float sx = float(s.w) / screen.width, sy = float(s.h) / screen.height;
        SDL_Rect r{int(std::lround((float(s.x) + caret.origin.x * sx) * toWindowX)),
                   int(std::lround((float(s.y) + caret.origin.y * sy) * toWindowY)),
                   std::max(1, int(std::lround(caret.size.width * sx * toWindowX))),
                   std::max(1, int(std::lround(caret.size.height * sy * toWindowY)))};
        SDL_SetTextInputRect(&r);
        SDL_StartTextInput();
    } else {
        SDL_StopTextInput();
    }
    wakeForQueuedInput();
}

std::string SdlBackend::clipboardText()
{
    if (displayLost_)
        return {};
    char* text = SDL_GetClipboardText();
    std::string result = text ? text : "";
    SDL_free(text);
    wakeForQueuedInput();
    return result;
}

void SdlBackend::setClipboardText(const std::string& text)
{
    if (displayLost_)
        return;
    SDL_SetClipboardText(text.c_str());
    wakeForQueuedInput();
}

void SdlBackend::wakeForQueuedInput()
{
    if (!displayLost_ && x11_ && displayWatch_.active() && x11_->hasQueuedEvents())
        loop_.wakeUp();
}

// ---- input --------------------------------------------------------------------------------

int SdlBackend::pumpEvents()
{
    if (pumping_ || !videoInitialized_ || displayLost_)
        return 0;
    // A handler may close the window that owns this backend.
    auto self = shared_from_this();
    pumping_ = true;
    int handled = 0;
    SDL_Event event;
    while (SDL_PollEvent(&event))
        if (handleEvent(event))
            ++handled;
    pumping_ = false;
    if (displayLost_)
        return handled;
    if (shown_ && refreshStrip(false))
        present();
    wakeForQueuedInput();
    return handled;
}

bool SdlBackend::handleEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        terminate();
        break;
    case SDL_WINDOWEVENT:
        if (event.window.windowID == SDL_GetWindowID(window_))
            handleWindowEvent(event);
        break;
    case SDL_KEYDOWN: {
        auto window = uiWindow_.lock();
        // A command may replace the accessory while it runs.
        auto accessory = accessory_;
        keyboard_.keyDown(event.key, window.get(), accessory.get(), textInputActive_);
        break;
    }
    case SDL_KEYUP: {
        auto accessory = accessory_;
        keyboard_.keyUp(event.key, accessory.get());
        break;
    }
    case SDL_TEXTINPUT:
        if (textInputActive_)
            if (auto window = uiWindow_.lock())
                window->injectText(event.text.text);
        break;
    case SDL_TEXTEDITING:
        if (textInputActive_)
            if (auto window = uiWindow_.lock())
                window->injectMarkedText(event.edit.text, bytesOfCharacters(event.edit.text, event.edit.start));
        break;
    case SDL_TEXTEDITING_EXT:
        if (textInputActive_ && event.editExt.text)
            if (auto window = uiWindow_.lock())
                window->injectMarkedText(event.editExt.text,
                                         bytesOfCharacters(event.editExt.text, event.editExt.start));
        SDL_free(event.editExt.text);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
        handleMouse(event);
        break;
    case SDL_MOUSEWHEEL:
        handleWheel(event);
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
        handleFinger(event);
        break;
    default:
        // Sensor and device traffic (a gamepad's motion sensor) is nobody's input here.
        return false;
    }
    return true;
}

void SdlBackend::handleWindowEvent(const SDL_Event& event)
{
    switch (event.window.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
        relayout();
        refreshStrip(false);
        // Until the window renders at the new scale, the last frame stretched fills in.
        if (shown_)
            present();
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        // A window manager that carries out a full-screen request late resizes the window
        // to the size SDL already reports, and SDL then says nothing of it: the exposure that
        // follows is the only news.
        if (x11_)
            if (const auto real = x11_->windowSize();
                real && (real->first != windowWidth_ || real->second != windowHeight_)) {
                relayout();
                refreshStrip(false);
            }
        if (shown_)
            present();
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        cancelInput();
        break;
    case SDL_WINDOWEVENT_LEAVE:
        if (mouseDown_) {
            mouseDown_ = false;
            if (auto window = uiWindow_.lock())
                window->liftTouch(kMouseTouchId);
        }
        break;
    case SDL_WINDOWEVENT_CLOSE:
        terminate();
        break;
    default:
        break;
    }
}

void SdlBackend::cancelInput()
{
    // Nothing that was held can be seen to end once the window has lost the pointer and the
    // keyboard: end it here rather than leave a finger down or a key turning the device.
    mouseDown_ = false;
    fingers_.clear();
    if (auto window = uiWindow_.lock())
        window->liftAllTouches();
    if (accessory_)
        accessory_->releaseKeys();
}

void SdlBackend::terminate() { UIApplication::sharedApplication().terminateWithStatus(0); }

CGPoint SdlBackend::toDrawable(float windowX, float windowY) const
{
    // Window coordinates are logical units; on a high-density display the drawable has more
    // pixels than the window has units.
    const float fx = windowWidth_ > 0 ? float(letterbox_.drawableWidth()) / float(windowWidth_) : 1;
    const float fy = windowHeight_ > 0 ? float(letterbox_.drawableHeight()) / float(windowHeight_) : 1;
    return {windowX * fx, windowY * fy};
}

std::optional<CGPoint> SdlBackend::pointAtWindowPosition(float x, float y) const
{
    const CGPoint d = toDrawable(x, y);
    return letterbox_.pointAt(d.x, d.y);
}

void SdlBackend::handleMouse(const SDL_Event& event)
{
    // Touches already arrive as fingers; SDL's mouse copies of them would double every touch.
    const Uint32 which = event.type == SDL_MOUSEMOTION ? event.motion.which : event.button.which;
    if (which == SDL_TOUCH_MOUSEID)
        return;
    auto window = uiWindow_.lock();
    if (!window)
        return;

    if (event.type == SDL_MOUSEBUTTONDOWN) {
        if (event.button.button != SDL_BUTTON_LEFT || mouseDown_)
            return;
        if (auto p = pointAtWindowPosition(float(event.button.x), float(event.button.y))) {
            mouseDown_ = true;
            window->injectTouchBegan(kMouseTouchId, *p);
        }
        return;
    }
    if (!mouseDown_)
        return;
    const int x = event.type == SDL_MOUSEMOTION ? event.motion.x : event.button.x;
    const int y = event.type == SDL_MOUSEMOTION ? event.motion.y : event.button.y;
    const CGPoint d = toDrawable(float(x), float(y));
    const CGPoint p = letterbox_.clampedPointAt(d.x, d.y);
    if (event.type == SDL_MOUSEMOTION) {
        // The release happened where we could not hear it (another window took the grab).
        if (!(event.motion.state & SDL_BUTTON_LMASK)) {
            mouseDown_ = false;
            window->injectTouchEnded(kMouseTouchId, p);
            return;
        }
        window->injectTouchMoved(kMouseTouchId, p);
        return;
    }
    if (event.button.button == SDL_BUTTON_LEFT) {
        mouseDown_ = false;
        window->injectTouchEnded(kMouseTouchId, p);
    }
}

void SdlBackend::handleWheel(const SDL_Event& event)
{
    auto window = uiWindow_.lock();
    if (!window || event.wheel.which == SDL_TOUCH_MOUSEID)
        return;
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    const auto p = pointAtWindowPosition(float(x), float(y));
    if (!p)
        return;
    float dx = event.wheel.preciseX, dy = event.wheel.preciseY;
    if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
        dx = -dx;
        dy = -dy;
    }
    window->injectScroll(*p, dx, dy);
}

void SdlBackend::handleFinger(const SDL_Event& event)
{
    const auto& f = event.tfinger;
    // SDL's touch copies of mouse clicks: the mouse is handled as itself.
    if (f.touchId == SDL_MOUSE_TOUCHID)
        return;
    auto window = uiWindow_.lock();
    if (!window)
        return;
    // Finger positions are fractions of the window.
    const CGPoint d = toDrawable(f.x * float(windowWidth_), f.y * float(windowHeight_));
    const auto key = std::make_pair(std::int64_t(f.touchId), std::int64_t(f.fingerId));
    const auto found = fingers_.find(key);

    if (event.type == SDL_FINGERDOWN) {
        if (found != fingers_.end())
            return;
        if (auto p = letterbox_.pointAt(d.x, d.y)) {
            if (fingers_.empty())
                nextFingerId_ = kMouseTouchId + 1;
            const std::int64_t id = nextFingerId_++;
            fingers_.emplace(key, id);
            window->injectTouchBegan(id, *p);
        }
        return;
    }
    if (found == fingers_.end())
        return;
    const std::int64_t id = found->second;
    const CGPoint p = letterbox_.clampedPointAt(d.x, d.y);
    if (event.type == SDL_FINGERMOTION) {
        window->injectTouchMoved(id, p);
    } else {
        fingers_.erase(found);
        window->injectTouchEnded(id, p);
    }
}
