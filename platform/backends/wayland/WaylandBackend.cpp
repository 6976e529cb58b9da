/*
 * Shows one UIWindow in a Wayland window and feeds it input. Compositor events come from the
 * watched socket, or from the queue at the end of a run loop pass, and reach the backend through
 * the static callbacks of WaylandListeners. Frames go the other way: presentFrame copies the
 * damage into frame_, requestPresent holds back while a frame callback is outstanding, and
 * presentNow paints what a free shared-memory buffer lacks and commits it. The connection must
 * exist before the event watch starts, and nothing is drawn before the first configure. Once lost_
 * is set, dispatching, flushing and presenting stop.
 */
#include "platform/backends/wayland/WaylandBackend.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/PlatformContext.h"
#include "platform/graphics/CGBitmapContext.h"
#include "platform/graphics/CGContext.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UIWindow.h"
#include "platform/ui/WindowAccessory.h"

#include <fractional-scale-v1-client-protocol.h>
#include <idle-inhibit-unstable-v1-client-protocol.h>
#include <text-input-unstable-v3-client-protocol.h>
#include <viewporter-client-protocol.h>
#include <wayland-client.h>
#include <wayland-cursor.h>
#include <xdg-decoration-unstable-v1-client-protocol.h>
#include <xdg-shell-client-protocol.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The colour around the screen, as in the X11 window.
constexpr std::uint32_t kBarColour = 0xff0b0b0d;
// Keymaps and clipboard texts larger than this are refused.
constexpr std::uint32_t kMaxKeymapBytes = 1u << 20;
// A longer text makes clipboardText return an empty string, not a shortened text.
constexpr std::size_t kMaxClipboardBytes = 1u << 20;
// How long a clipboard owner has to hand its text over.
constexpr int kClipboardTimeoutMs = 1000;
// Used when XCURSOR_SIZE is unset or not a positive number. loadCursor multiplies the size by the
// cursor scale, so 24 at scale 2 loads a 48-pixel theme.
constexpr std::int32_t kCursorSize = 24;

// Binds at the lower of the offered and the wanted version: a seat offered at 9 and wanted at 5 is
// bound at 5. The wanted version caps which events can arrive, so raising it means checking that
// the matching listener has a callback for each event the newer version adds.
template <typename T>
T* bindGlobal(wl_registry* registry, std::uint32_t name, const wl_interface* interface, std::uint32_t offered,
              std::uint32_t wanted)
{
    return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

} // namespace

// The listeners' trampolines: C callbacks that hand every event to the backend.
struct WaylandListeners {
    // Valid for listeners registered with the backend as their data. The output listener gets an
    // Output instead, and the data offer listener a vector of MIME types, so those callbacks cast
    // for themselves.
    static WaylandBackend* of(void* data) { return static_cast<WaylandBackend*>(data); }

    static void global(void* d, wl_registry* r, std::uint32_t name, const char* interface, std::uint32_t version)
    {
        of(d)->global(r, name, interface, version);
    }
    static void globalRemove(void* d, wl_registry*, std::uint32_t name) { of(d)->globalRemove(name); }
    static constexpr wl_registry_listener registry = {global, globalRemove};

    // A compositor may treat a client that leaves pings unanswered as hung. The pong is only
    // queued here and goes out with the next flush, which the end-of-pass handler does if nothing
    // else does it sooner.
    static void ping(void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }
    static constexpr xdg_wm_base_listener wmBase = {ping};

    static void surfaceConfigure(void* d, xdg_surface*, std::uint32_t serial) { of(d)->configure(serial); }
    static constexpr xdg_surface_listener xdgSurface = {surfaceConfigure};

    // Only records what the compositor proposes. The xdg_surface configure event that closes the
    // sequence makes configure() apply it. Fullscreen is cleared first, because leaving full
    // screen is told by the state's absence from the list.
    static void toplevelConfigure(void* d, xdg_toplevel*, std::int32_t w, std::int32_t h, wl_array* states)
    {
        auto* b = of(d);
        b->pendingWidth_ = w;
        b->pendingHeight_ = h;
        b->pendingFullscreen_ = false;
        const auto* s = static_cast<const std::uint32_t*>(states->data);
        // The array's size is in bytes: 8 bytes hold two states.
        for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i)
            if (s[i] == XDG_TOPLEVEL_STATE_FULLSCREEN)
                b->pendingFullscreen_ = true;
    }
    static void toplevelClose(void* d, xdg_toplevel*) { of(d)->terminate(); }
    // Events of no interest still need a callback, here and in the other listeners: libwayland
    // aborts the process when an event arrives for a null entry.
    static void toplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
    static void toplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
    static constexpr xdg_toplevel_listener toplevel = {toplevelConfigure, toplevelClose, toplevelBounds,
                                                       toplevelCapabilities};

    // A window can lie on several outputs at once, so each Output keeps its own flag and
    // outputsChanged() takes the largest scale among the entered ones.
    static void surfaceEnter(void* d, wl_surface*, wl_output* output)
    {
        for (auto& o : of(d)->outputs_)
            if (o->output == output)
                o->entered = true;
        of(d)->outputsChanged();
    }
    static void surfaceLeave(void* d, wl_surface*, wl_output* output)
    {
        for (auto& o : of(d)->outputs_)
            if (o->output == output)
                o->entered = false;
        of(d)->outputsChanged();
    }
    static constexpr wl_surface_listener surface = {surfaceEnter, surfaceLeave};

    static void outputGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                               const char*, const char*, std::int32_t)
    {
    }
    static void outputMode(void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {}
    static void outputDone(void* d, wl_output*)
    {
        // `d` is the Output; the backend is found through the surface's enter later.
    }
    // The listener's data is the Output itself. The floor of 1 keeps the scale usable as a
    // multiplier and for wl_surface_set_buffer_scale, which refuses values below 1.
    static void outputScale(void* d, wl_output*, std::int32_t factor)
    {
        static_cast<WaylandBackend::Output*>(d)->scale = std::max(1, factor);
    }
    static void outputName(void*, wl_output*, const char*) {}
    static void outputDescription(void*, wl_output*, const char*) {}
    static constexpr wl_output_listener output = {outputGeometry, outputMode, outputDone,
                                                  outputScale,    outputName, outputDescription};

    // The protocol counts in 120ths: 180 stands for a scale of 1.5. Once a value has come,
    // outputsChanged() prefers it to the outputs' whole-number scales.
    static void preferredScale(void* d, wp_fractional_scale_v1*, std::uint32_t scale)
    {
        of(d)->fractionalScale120_ = float(scale);
        of(d)->outputsChanged();
    }
    static constexpr wp_fractional_scale_v1_listener fractional = {preferredScale};

    static void frameDone(void* d, wl_callback* callback, std::uint32_t)
    {
        auto* b = of(d);
        wl_callback_destroy(callback);
        // Cleared before presentNow(), which stores the callback of the next frame in the same
        // member. Clearing it afterwards would lose that one, and frames would no longer be held
        // to the compositor's pace.
        b->frameCallback_ = nullptr;
        if (b->presentDue_)
            b->presentNow();
    }
    static constexpr wl_callback_listener frame = {frameDone};

    // ---- seat ----
    static void seatCapabilities(void* d, wl_seat*, std::uint32_t caps) { of(d)->seatCapabilities(caps); }
    static void seatName(void*, wl_seat*, const char*) {}
    static constexpr wl_seat_listener seat = {seatCapabilities, seatName};

    static void pointerEnter(void* d, wl_pointer*, std::uint32_t serial, wl_surface*, wl_fixed_t x, wl_fixed_t y)
    {
        auto* b = of(d);
        // wl_pointer_set_cursor wants the serial of the latest enter event. It is kept so that
        // outputsChanged() can set the cursor again at a new scale while the pointer stays inside.
        b->pointerSerial_ = serial;
        b->setCursor(serial);
        b->touchInput_.pointerEnter(wl_fixed_to_double(x), wl_fixed_to_double(y));
    }
    static void pointerLeave(void* d, wl_pointer*, std::uint32_t, wl_surface*) { of(d)->touchInput_.pointerLeave(); }
    static void pointerMotion(void* d, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y)
    {
        of(d)->touchInput_.pointerMotion(wl_fixed_to_double(x), wl_fixed_to_double(y));
    }
    static void pointerButton(void* d, wl_pointer*, std::uint32_t serial, std::uint32_t, std::uint32_t button,
                              std::uint32_t state)
    {
        // setClipboardText() passes the latest input serial when it claims the selection, as the
        // compositor wants proof of a recent user action. Touches and keys update it too.
        of(d)->inputSerial_ = serial;
        of(d)->touchInput_.pointerButton(button, state == WL_POINTER_BUTTON_STATE_PRESSED);
    }
    static void pointerAxis(void* d, wl_pointer*, std::uint32_t, std::uint32_t axis, wl_fixed_t value)
    {
        // Ten units are one wheel step; scrolling up is positive for the window, as on X11.
        const float steps = float(wl_fixed_to_double(value) / 10.0);
        // The vertical value changes sign and the horizontal one keeps it: 15 units down arrive as
        // dy = -1.5, 15 units to the right as dx = 1.5.
        if (axis == WL_POINTER_AXIS_VERTICAL_SCROLL)
            of(d)->touchInput_.pointerAxis(0, -steps);
        else
            of(d)->touchInput_.pointerAxis(steps, 0);
    }
    static void pointerFrame(void*, wl_pointer*) {}
    static void pointerAxisSource(void*, wl_pointer*, std::uint32_t) {}
    static void pointerAxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
    static void pointerAxisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
    static void pointerAxisValue120(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
    static constexpr wl_pointer_listener pointer = {
        pointerEnter, pointerLeave,      pointerMotion,   pointerButton,       pointerAxis,
        pointerFrame, pointerAxisSource, pointerAxisStop, pointerAxisDiscrete, pointerAxisValue120};

    static void touchDown(void* d, wl_touch*, std::uint32_t serial, std::uint32_t, wl_surface*, std::int32_t id,
                          wl_fixed_t x, wl_fixed_t y)
    {
        of(d)->inputSerial_ = serial;
        of(d)->touchInput_.touchDown(id, wl_fixed_to_double(x), wl_fixed_to_double(y));
    }
    static void touchUp(void* d, wl_touch*, std::uint32_t serial, std::uint32_t, std::int32_t id)
    {
        of(d)->inputSerial_ = serial;
        of(d)->touchInput_.touchUp(id);
    }
    static void touchMotion(void* d, wl_touch*, std::uint32_t, std::int32_t id, wl_fixed_t x, wl_fixed_t y)
    {
        of(d)->touchInput_.touchMotion(id, wl_fixed_to_double(x), wl_fixed_to_double(y));
    }
    static void touchFrame(void*, wl_touch*) {}
    static void touchCancel(void* d, wl_touch*) { of(d)->touchInput_.touchCancel(); }
    static void touchShape(void*, wl_touch*, std::int32_t, wl_fixed_t, wl_fixed_t) {}
    static void touchOrientation(void*, wl_touch*, std::int32_t, wl_fixed_t) {}
    static constexpr wl_touch_listener touch = {touchDown,   touchUp,    touchMotion,     touchFrame,
                                                touchCancel, touchShape, touchOrientation};

    static void keymap(void* d, wl_keyboard*, std::uint32_t format, int fd, std::uint32_t size)
    {
        of(d)->keymap(format, fd, size);
    }
    static void keyboardEnter(void* d, wl_keyboard*, std::uint32_t serial, wl_surface*, wl_array*)
    {
        of(d)->inputSerial_ = serial;
    }
    // Releases of keys held now will go to another surface, so the keyboard state is told here
    // that the focus is gone.
    static void keyboardLeave(void* d, wl_keyboard*, std::uint32_t, wl_surface*) { of(d)->keyboardInput_.focusLost(); }
    static void key(void* d, wl_keyboard*, std::uint32_t serial, std::uint32_t, std::uint32_t key, std::uint32_t state)
    {
        auto* b = of(d);
        b->inputSerial_ = serial;
        // A key may close the window that owns this backend.
        auto self = b->shared_from_this();
        if (state == WL_KEYBOARD_KEY_STATE_PRESSED)
            b->keyboardInput_.keyDown(key);
        else
            b->keyboardInput_.keyUp(key);
    }
    // The compositor tracks the modifiers and sends their whole state. It goes straight into the
    // keymap, so the key events that follow are read with the right shift level and layout.
    static void modifiers(void* d, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
                          std::uint32_t locked, std::uint32_t group)
    {
        of(d)->keyboardInput_.keymap().updateModifiers(depressed, latched, locked, group);
    }
    static void repeatInfo(void* d, wl_keyboard*, std::int32_t rate, std::int32_t delay)
    {
        of(d)->keyboardInput_.setRepeat(rate, delay);
    }
    static constexpr wl_keyboard_listener keyboard = {keymap, keyboardEnter, keyboardLeave, key, modifiers, repeatInfo};

    // ---- text input ----
    static void textEnter(void* d, zwp_text_input_v3*, wl_surface*)
    {
        // Text input requests count only between enter and leave. If a field became active before
        // this event, setTextInputActive() could send nothing, so the state is sent now. With no
        // active field the call returns without sending.
        auto* b = of(d);
        b->textInputEntered_ = true;
        b->sendTextInputState(true);
    }
    static void textLeave(void* d, zwp_text_input_v3* ti, wl_surface*)
    {
        auto* b = of(d);
        b->textInputEntered_ = false;
        // The input is disabled only if it had been enabled. Clearing the flag makes the next
        // enter send a fresh enable along with the content type.
        if (b->textInputEnabled_) {
            zwp_text_input_v3_disable(ti);
            zwp_text_input_v3_commit(ti);
            ++b->textInputCommits_;
            b->textInputEnabled_ = false;
        }
    }
    // The preedit, commit and delete events are parts of one edit. They are collected in
    // textInputState_ and take effect together when the done event comes.
    static void preedit(void* d, zwp_text_input_v3*, const char* text, std::int32_t begin, std::int32_t end)
    {
        of(d)->textInputState_.preeditString(text, begin, end);
    }
    static void commitString(void* d, zwp_text_input_v3*, const char* text)
    {
        of(d)->textInputState_.commitString(text);
    }
    static void deleteSurrounding(void* d, zwp_text_input_v3*, std::uint32_t before, std::uint32_t after)
    {
        of(d)->textInputState_.deleteSurroundingText(before, after);
    }
    static void textDone(void* d, zwp_text_input_v3*, std::uint32_t serial) { of(d)->textInputDone(serial); }
    static constexpr zwp_text_input_v3_listener textInput = {textEnter,    textLeave,         preedit,
                                                             commitString, deleteSurrounding, textDone};

    // ---- clipboard ----
    static void offerMime(void* d, wl_data_offer*, const char* mime)
    {
        // The compositor lists the offered types one event at a time, before it says what the
        // offer is for. They gather in the vector that dataOffer() attached.
        static_cast<std::vector<std::string>*>(d)->push_back(mime);
    }
    static void offerSourceActions(void*, wl_data_offer*, std::uint32_t) {}
    static void offerAction(void*, wl_data_offer*, std::uint32_t) {}
    static constexpr wl_data_offer_listener offer = {offerMime, offerSourceActions, offerAction};

    static void dataOffer(void*, wl_data_device*, wl_data_offer* offer)
    {
        // The vector belongs to the offer and has to be deleted with it. That happens in
        // dataEnter() for a drag, and in selectionOffer() or the destructor for a clipboard offer.
        wl_data_offer_add_listener(offer, &WaylandListeners::offer, new std::vector<std::string>);
    }
    static void dataEnter(void*, wl_data_device*, std::uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t,
                          wl_data_offer* offer)
    {
        // Drag and drop is not taken: the offer is refused and let go.
        if (offer) {
            delete static_cast<std::vector<std::string>*>(wl_data_offer_get_user_data(offer));
            wl_data_offer_destroy(offer);
        }
    }
    static void dataLeave(void*, wl_data_device*) {}
    static void dataMotion(void*, wl_data_device*, std::uint32_t, wl_fixed_t, wl_fixed_t) {}
    static void dataDrop(void*, wl_data_device*) {}
    // A null offer means that the clipboard is empty, and selectionOffer() then just drops the old
    // one.
    static void selection(void* d, wl_data_device*, wl_data_offer* offer) { of(d)->selectionOffer(offer); }
    static constexpr wl_data_device_listener dataDevice = {dataOffer,  dataEnter, dataLeave,
                                                           dataMotion, dataDrop,  selection};

    static void sourceTarget(void*, wl_data_source*, const char*) {}
    // Another program wants to paste our text. The MIME type is ignored because the types that
    // setClipboardText() offers are all served with the same bytes.
    static void sourceSend(void* d, wl_data_source*, const char*, std::int32_t fd)
    {
        const std::string& text = of(d)->ownClipboard_;
        // The reader may be slow; the text is short (a field's), written at once or not at all.
        std::size_t done = 0;
        // One write may take only part of the text: if 60 of 100 bytes go through, the next write
        // starts at byte 60. An interrupted write is tried again, and another error ends the
        // transfer.
        while (done < text.size()) {
            const ssize_t n = write(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += std::size_t(n);
        }
        // The descriptor is ours to close, and closing it gives the reader the end-of-file that
        // marks the text as complete.
        close(fd);
    }
    static void sourceCancelled(void* d, wl_data_source* source)
    {
        auto* b = of(d);
        // Another program has taken the clipboard. Once dataSource_ is null, clipboardText() reads
        // the compositor's offer instead of our own text. A source that is no longer the current
        // one is destroyed without touching the newer text.
        if (b->dataSource_ == source) {
            b->dataSource_ = nullptr;
            b->ownClipboard_.clear();
        }
        wl_data_source_destroy(source);
    }
    static void sourceDndDropPerformed(void*, wl_data_source*) {}
    static void sourceDndFinished(void*, wl_data_source*) {}
    static void sourceAction(void*, wl_data_source*, std::uint32_t) {}
    static constexpr wl_data_source_listener source = {sourceTarget,           sourceSend,        sourceCancelled,
                                                       sourceDndDropPerformed, sourceDndFinished, sourceAction};
};

// ---- connection ---------------------------------------------------------------------------

std::shared_ptr<WaylandBackend> WaylandBackend::create(const Options& options)
{
    // Zero means automatic and skips the range check. NaN compares unequal to zero and then fails
    // isfinite, so it is refused like 0.1 or 9.
    if (options.scale != 0 && !(std::isfinite(options.scale) && options.scale >= 0.25 && options.scale <= 8))
        throw std::runtime_error("window scale " + std::to_string(options.scale) +
                                 " is out of range (0.25 to 8, or 0 for automatic)");
    // The shared_ptr owns the object before connect() runs. If connect() throws, the destructor
    // releases whatever had been created by then. The event handlers also need that ownership, as
    // they call shared_from_this().
    std::shared_ptr<WaylandBackend> backend(new WaylandBackend(options));
    backend->connect();
    backend->startEventWatch();
    return backend;
}

// The function given to keyboardInput_ builds its Target from the current members when it is
// called, so a changed window, accessory or text field needs no notice; the window pointer is null
// once the window is gone. The colour given to rotationHint_ has the same red, green and blue as
// kBarColour, so change the two together.
WaylandBackend::WaylandBackend(const Options& options)
    : options_(options), loop_(RunLoop::main()), touchInput_(*this),
      keyboardInput_(loop_, options.keyCommands,
                     [this] {
                         WaylandKeyboardInput::Target t;
                         t.window = uiWindow_.lock().get();
                         t.accessory = accessory_.get();
                         t.textInputActive = textInputActive_;
                         return t;
                     }),
      rotationHint_(options.rotationHint, CGColor{0x0b / 255.0, 0x0b / 255.0, 0x0d / 255.0, 1})
{
}

// Also runs after a connect() that failed halfway, hence the null checks. The run loop handlers go
// first because they capture this. Protocol objects go before the managers that made them, and the
// display goes last, since each destroy call needs the connection object.
WaylandBackend::~WaylandBackend()
{
    endOfPass_.reset();
    displayWatch_.reset();
    if (!display_)
        return;
    if (frameCallback_)
        wl_callback_destroy(frameCallback_);
    for (auto& b : buffers_)
        b.reset();
    if (idleInhibitor_)
        zwp_idle_inhibitor_v1_destroy(idleInhibitor_);
    if (textInput_)
        zwp_text_input_v3_destroy(textInput_);
    if (selectionOffer_) {
        delete static_cast<std::vector<std::string>*>(wl_data_offer_get_user_data(selectionOffer_));
        wl_data_offer_destroy(selectionOffer_);
    }
    if (dataSource_)
        wl_data_source_destroy(dataSource_);
    if (dataDevice_)
        wl_data_device_destroy(dataDevice_);
    if (pointer_)
        wl_pointer_destroy(pointer_);
    if (keyboard_)
        wl_keyboard_destroy(keyboard_);
    if (touch_)
        wl_touch_destroy(touch_);
    if (cursorSurface_)
        wl_surface_destroy(cursorSurface_);
    if (cursorTheme_)
        wl_cursor_theme_destroy(cursorTheme_);
    if (decoration_)
        zxdg_toplevel_decoration_v1_destroy(decoration_);
    if (fractionalScale_)
        wp_fractional_scale_v1_destroy(fractionalScale_);
    if (viewport_)
        wp_viewport_destroy(viewport_);
    // The protocol fixes this order: the toplevel role before its xdg_surface, that before the
    // wl_surface, and xdg_wm_base after the xdg surfaces made from it. Another order is a protocol
    // error.
    if (toplevel_)
        xdg_toplevel_destroy(toplevel_);
    if (xdgSurface_)
        xdg_surface_destroy(xdgSurface_);
    if (surface_)
        wl_surface_destroy(surface_);
    for (auto& o : outputs_)
        wl_output_destroy(o->output);
    if (seat_)
        wl_seat_destroy(seat_);
    if (dataDeviceManager_)
        wl_data_device_manager_destroy(dataDeviceManager_);
    if (textInputManager_)
        zwp_text_input_manager_v3_destroy(textInputManager_);
    if (idleInhibitManager_)
        zwp_idle_inhibit_manager_v1_destroy(idleInhibitManager_);
    if (decorationManager_)
        zxdg_decoration_manager_v1_destroy(decorationManager_);
    if (fractionalManager_)
        wp_fractional_scale_manager_v1_destroy(fractionalManager_);
    if (viewporter_)
        wp_viewporter_destroy(viewporter_);
    if (wmBase_)
        xdg_wm_base_destroy(wmBase_);
    if (shm_)
        wl_shm_destroy(shm_);
    if (compositor_)
        wl_compositor_destroy(compositor_);
    if (registry_)
        wl_registry_destroy(registry_);
    // The destroy requests are only queued so far, and disconnecting does not send them.
    wl_display_flush(display_);
    wl_display_disconnect(display_);
}

void WaylandBackend::connect()
{
    // Read for the error message only: wl_display_connect(nullptr) looks up the variable itself
    // and falls back to wayland-0.
    const char* name = std::getenv("WAYLAND_DISPLAY");
    display_ = wl_display_connect(nullptr);
    if (!display_)
        throw std::runtime_error(std::string("cannot connect to the Wayland compositor ") +
                                 (name && *name ? name : "wayland-0") + ": " + std::strerror(errno));
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &WaylandListeners::registry, this);
    // The registry's announcements arrive during this round trip and global() binds them. After
    // it, a null pointer means that the compositor does not offer that interface.
    if (wl_display_roundtrip(display_) < 0)
        throw std::runtime_error("the Wayland compositor closed the connection");
    // The required interfaces are gathered into one message, so a compositor lacking two of them
    // is reported with both names. The other interfaces are optional and are checked where they
    // are used.
    std::string missing;
    if (!compositor_)
        missing += " wl_compositor";
    if (!shm_)
        missing += " wl_shm";
    if (!wmBase_)
        missing += " xdg_wm_base";
    if (!missing.empty())
        throw std::runtime_error("the Wayland compositor lacks" + missing);

    // The title comes from the options, else the application's name, else the name of the
    // executable.
    if (options_.title.empty())
        options_.title = PlatformContext::current().options().appName;
    if (options_.title.empty())
        options_.title = program_invocation_short_name;

    surface_ = wl_compositor_create_surface(compositor_);
    wl_surface_add_listener(surface_, &WaylandListeners::surface, this);
    xdgSurface_ = xdg_wm_base_get_xdg_surface(wmBase_, surface_);
    xdg_surface_add_listener(xdgSurface_, &WaylandListeners::xdgSurface, this);
    toplevel_ = xdg_surface_get_toplevel(xdgSurface_);
    xdg_toplevel_add_listener(toplevel_, &WaylandListeners::toplevel, this);
    xdg_toplevel_set_title(toplevel_, options_.title.c_str());
    if (!options_.appId.empty())
        xdg_toplevel_set_app_id(toplevel_, options_.appId.c_str());
    // The smallest window is half the screen in each direction, in surface units: a 320 by 480
    // point screen gives 160 by 240.
    const CGSize screen = screenPoints();
    xdg_toplevel_set_min_size(toplevel_, int(screen.width / 2), int(screen.height / 2));
    if (options_.fullscreen)
        xdg_toplevel_set_fullscreen(toplevel_, nullptr);
    if (decorationManager_) {
        decoration_ = zxdg_decoration_manager_v1_get_toplevel_decoration(decorationManager_, toplevel_);
        zxdg_toplevel_decoration_v1_set_mode(decoration_, ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    }
    // Fractional scaling needs both: one tells the scale, the other maps a buffer of odd size onto
    // the window. With either missing no fractional value arrives, so bufferScale_ stays a whole
    // number, which presentNow() relies on.
    if (viewporter_ && fractionalManager_) {
        viewport_ = wp_viewporter_get_viewport(viewporter_, surface_);
        fractionalScale_ = wp_fractional_scale_manager_v1_get_fractional_scale(fractionalManager_, surface_);
        wp_fractional_scale_v1_add_listener(fractionalScale_, &WaylandListeners::fractional, this);
    }
    // The first commit carries no buffer: the compositor answers with the first configure.
    wl_surface_commit(surface_);
    // Lets the first configure and the seat's capabilities in. The seat was bound during the first
    // round trip and answers after the list of globals, so seatCapabilities() finds the text input
    // and clipboard managers whatever order they were announced in.
    if (wl_display_roundtrip(display_) < 0)
        throw std::runtime_error("the Wayland compositor closed the connection");
}

// Called for each global, at the start and when one appears later. The version of wl_compositor
// matters for drawing: wl_surface has damage_buffer, which presentNow() and setCursor() use, from
// version 4.
void WaylandBackend::global(wl_registry* r, std::uint32_t name, const char* interface, std::uint32_t version)
{
    const std::string i = interface;
    if (i == wl_compositor_interface.name)
        compositor_ = bindGlobal<wl_compositor>(r, name, &wl_compositor_interface, version, 4);
    else if (i == wl_shm_interface.name)
        shm_ = bindGlobal<wl_shm>(r, name, &wl_shm_interface, version, 1);
    else if (i == xdg_wm_base_interface.name) {
        wmBase_ = bindGlobal<xdg_wm_base>(r, name, &xdg_wm_base_interface, version, 4);
        xdg_wm_base_add_listener(wmBase_, &WaylandListeners::wmBase, this);
    } else if (i == wl_seat_interface.name && !seat_) {
        // The first seat wins; further seats are ignored by the condition above.
        seat_ = bindGlobal<wl_seat>(r, name, &wl_seat_interface, version, 5);
        seatName_ = name;
        wl_seat_add_listener(seat_, &WaylandListeners::seat, this);
    } else if (i == wl_output_interface.name) {
        // Held by unique_ptr because its address is the listener's data: the vector may move its
        // elements as it grows, but the Output stays where it is.
        auto o = std::make_unique<Output>();
        o->name = name;
        o->output = bindGlobal<wl_output>(r, name, &wl_output_interface, version, 2);
        wl_output_add_listener(o->output, &WaylandListeners::output, o.get());
        outputs_.push_back(std::move(o));
    } else if (i == wp_viewporter_interface.name)
        viewporter_ = bindGlobal<wp_viewporter>(r, name, &wp_viewporter_interface, version, 1);
    else if (i == wp_fractional_scale_manager_v1_interface.name)
        fractionalManager_ =
            bindGlobal<wp_fractional_scale_manager_v1>(r, name, &wp_fractional_scale_manager_v1_interface, version, 1);
    else if (i == zxdg_decoration_manager_v1_interface.name)
        decorationManager_ =
            bindGlobal<zxdg_decoration_manager_v1>(r, name, &zxdg_decoration_manager_v1_interface, version, 1);
    else if (i == zwp_text_input_manager_v3_interface.name)
        textInputManager_ =
            bindGlobal<zwp_text_input_manager_v3>(r, name, &zwp_text_input_manager_v3_interface, version, 1);
    else if (i == zwp_idle_inhibit_manager_v1_interface.name)
        idleInhibitManager_ =
            bindGlobal<zwp_idle_inhibit_manager_v1>(r, name, &zwp_idle_inhibit_manager_v1_interface, version, 1);
    else if (i == wl_data_device_manager_interface.name)
        dataDeviceManager_ = bindGlobal<wl_data_device_manager>(r, name, &wl_data_device_manager_interface, version, 3);
}

void WaylandBackend::globalRemove(std::uint32_t name)
{
    for (auto it = outputs_.begin(); it != outputs_.end(); ++it)
        if ((*it)->name == name) {
            // The proxy is destroyed before its Output, which is the listener's data. The scale is
            // then worked out again without this output, and the function returns because erase
            // has made the iterator invalid.
            wl_output_destroy((*it)->output);
            outputs_.erase(it);
            outputsChanged();
            return;
        }
}

// Sets up the two ways in which events are dispatched: when the socket becomes readable, and at
// the end of each run loop pass. The closing flush sends what was queued since the last round
// trip, such as the answer to the first configure.
void WaylandBackend::startEventWatch()
{
    displayWatch_ = loop_.watchFd(wl_display_get_fd(display_), POLLIN, [this](short revents) {
        if (revents & (POLLERR | POLLHUP | POLLNVAL)) {
            displayConnectionLost("the compositor closed the connection");
            return;
        }
        // An event can close the window and with it drop the last outside reference to the
        // backend. This local one keeps the object alive until dispatching has returned.
        auto self = shared_from_this();
        dispatch(true);
    });
    // Whatever the pass left undone is settled here: a frame that had found no free buffer, a
    // changed text field, and requests queued by callbacks that do not flush, such as the pong.
    endOfPass_ = loop_.addEndOfPassHandler([this] {
        if (lost_)
            return;
        auto self = shared_from_this();
        // Events read during a call of ours (a clipboard read) wait in the queue.
        if (dispatch(false)) {
            if (presentDue_ && !frameCallback_)
                presentNow();
            sendTextInputState(false);
            flush();
        }
    });
    flush();
}

// With read set, the socket is read and its events handled. wl_display_dispatch blocks when
// nothing can be read, so this form belongs to the socket's watch. Without it only events already
// in the queue are handled. False means that the connection is lost, while zero events still give
// true.
bool WaylandBackend::dispatch(bool read)
{
    if (lost_)
        return false;
    const int n = read ? wl_display_dispatch(display_) : wl_display_dispatch_pending(display_);
    if (n < 0) {
        const int e = wl_display_get_error(display_);
        displayConnectionLost(e ? std::string("the connection failed: ") + std::strerror(e)
                                : "the compositor closed the connection");
        return false;
    }
    // Input handled here may have come after the window drew this pass: another pass shows it.
    if (n > 0 && !read)
        loop_.wakeUp();
    return true;
}

void WaylandBackend::flush()
{
    if (lost_ || !display_)
        return;
    // EAGAIN means that the socket is full for now. libwayland keeps the unsent requests and a
    // later flush carries on with them, so this is no lost connection.
    if (wl_display_flush(display_) < 0 && errno != EAGAIN)
        displayConnectionLost(std::string("cannot write to the compositor: ") + std::strerror(errno));
}

void WaylandBackend::displayConnectionLost(const std::string& reason)
{
    // Reading, writing and the hang-up check can each find the same break, and the first one
    // reports it. The flag is set before the application is told, so calls made from there already
    // see the connection as lost. The watch goes because a closed socket stays ready and would
    // wake the loop again and again.
    if (lost_)
        return;
    lost_ = true;
    displayWatch_.reset();
    UIApplication::sharedApplication().displayConnectionLost("Wayland: " + reason);
}

void WaylandBackend::terminate() { UIApplication::sharedApplication().terminateWithStatus(0); }

void WaylandBackend::attach(const std::shared_ptr<UIWindow>& window)
{
    // Held weakly, so code that uses the window has to lock it and cope with null. It is set
    // before relayout(), which asks the window to render again when the scale changes.
    uiWindow_ = window;
    window->setPresenter(shared_from_this());
    relayout();
}

CGSize WaylandBackend::screenPoints() const { return UIScreen::mainScreen().bounds().size; }

// ---- window geometry ----------------------------------------------------------------------

void WaylandBackend::configure(std::uint32_t serial)
{
    // The serial is acknowledged before the next commit, which tells the compositor that the
    // commit answers this configure.
    xdg_surface_ack_configure(xdgSurface_, serial);
    const CGSize screen = screenPoints();
    const float points = options_.scale > 0 ? float(options_.scale) : 1.0f;
    int w = pendingWidth_, h = pendingHeight_;
    // Zero leaves the size to us: the screen and the strip at the asked scale.
    if (w <= 0)
        w = int(std::lround(screen.width * points));
    // For a 320 by 480 screen with a 40 point strip and a scale of 1.5, the window becomes 480 by
    // 780.
    if (h <= 0)
        h = int(std::lround((screen.height + stripPoints_) * points));
    // True only when the compositor left both directions open. setAccessory() may then change the
    // height without going against a size that the compositor or the user chose.
    sizeIsOurs_ = pendingWidth_ <= 0 && pendingHeight_ <= 0;
    fullscreen_ = pendingFullscreen_;
    const bool changed = !configured_ || w != width_ || h != height_;
    width_ = w;
    height_ = h;
    configured_ = true;
    // A new size moves the screen, strip and bars, so relayout() computes their places first and
    // then both buffers count as wholly out of date.
    if (changed) {
        relayout();
        markAllStale();
    }
    requestPresent();
}

void WaylandBackend::outputsChanged()
{
    // Two entered outputs with scales 1 and 2 give 2, so the window is sharp on the finer one. A
    // fractional value of 150 gives 150 / 120 = 1.25 and is used instead. With no output entered
    // the result is 1.
    int whole = 1;
    for (const auto& o : outputs_)
        if (o->entered)
            whole = std::max(whole, o->scale);
    const float scale = fractionalScale120_ > 0 ? fractionalScale120_ / 120.0f : float(whole);
    if (scale == bufferScale_)
        return;
    bufferScale_ = scale;
    // The theme is loaded for the scale rounded up, so going from 1.25 to 1.5 keeps it and going
    // from 1.5 to 2.5 drops it. The cursor belongs to the theme, so its pointer is cleared too.
    if (cursorTheme_ && cursorScale_ != int(std::ceil(scale))) {
        wl_cursor_theme_destroy(cursorTheme_);
        cursorTheme_ = nullptr;
        cursor_ = nullptr;
        if (pointerSerial_)
            setCursor(pointerSerial_);
    }
    if (configured_) {
        relayout();
        markAllStale();
        requestPresent();
    }
}

// Works out where screen, strip and bars lie in the buffer and hands that to the touch input. It
// does not mark the buffers, so a caller whose change alters the picture follows it with
// markAllStale().
void WaylandBackend::relayout()
{
    if (!configured_)
        return;
    // Surface units become buffer pixels: 801 wide at scale 1.25 is 1001.25, rounded to 1001. The
    // floor of 1 keeps a tiny window from asking for an empty buffer.
    const int dw = std::max(1, int(std::lround(float(width_) * bufferScale_)));
    const int dh = std::max(1, int(std::lround(float(height_) * bufferScale_)));
    const float oldScale = letterbox_.scale();
    letterbox_ = ScreenLetterbox(dw, dh, screenPoints(), stripPoints_);
    touchInput_.setGeometry(letterbox_, bufferScale_);
    if (letterbox_.scale() > 0 && letterbox_.scale() != oldScale) {
        // Rendered at the size it is shown, text and images stay sharp at any window size.
        UIScreen::mainScreen().setScale(letterbox_.scale());
        if (auto window = uiWindow_.lock())
            window->setNeedsRender();
    }
    // A field being edited moved with the screen: the keyboard hears where it is now.
    sendTextInputState(false);
}

void WaylandBackend::toggleFullScreen()
{
    // This only asks. fullscreen_ changes when the compositor answers with a configure, so a
    // refused request leaves it as it was.
    if (fullscreen_)
        xdg_toplevel_unset_fullscreen(toplevel_);
    else
        xdg_toplevel_set_fullscreen(toplevel_, nullptr);
    flush();
}

void WaylandBackend::setTitle(const std::string& title)
{
    if (toplevel_)
        xdg_toplevel_set_title(toplevel_, title.c_str());
    flush();
}

// ---- frames -------------------------------------------------------------------------------

bool WaylandBackend::keepFrame(int width, int height)
{
    // Returns whether the kept frame was started afresh. A new size clears it to zero, so nothing
    // of the last picture can be relied on. Rows are packed at 4 bytes a pixel: 640 by 960 takes
    // 2560 bytes a row and 2,457,600 in all.
    if (frameWidth_ == width && frameHeight_ == height)
        return false;
    frame_.assign(std::size_t(width) * 4 * std::size_t(height), 0);
    frameWidth_ = width;
    frameHeight_ = height;
    markAllStale();
    return true;
}

// Lends frame_ to the window so that it can draw there directly. The pointer holds until a frame
// of another size comes. The last field tells the window that the old contents are gone and a
// partial redraw will not do.
WindowPresenter::KeptFrame WaylandBackend::keptFrame(int width, int height)
{
    if (lost_ || width <= 0 || height <= 0)
        return {};
    const bool fresh = keepFrame(width, height);
    return {frame_.data(), width * 4, fresh};
}

// Brings frame_ up to date and marks the changed area on both buffers. A frame started afresh is
// passed on to damageWithin(), as the earlier contents are no longer there to build on.
void WaylandBackend::presentFrame(const PresentedFrame& frame)
{
    if (!frame.pixels || frame.width <= 0 || frame.height <= 0 || lost_)
        return;
    const PresentedFrame::Rect damage = frame.damageWithin(keepFrame(frame.width, frame.height));
    // A window that wrote into the kept frame itself (keptFrame) leaves nothing to copy.
    if (frame.pixels != frame_.data())
        copyPixelRect(frame_.data(), frame.width * 4, damage.x, damage.y, frame.pixels, frame.stride, damage.x,
                      damage.y, damage.width, damage.height);
    const auto s = letterbox_.screenRect();
    // The damage is relative to the frame and the stale area to the buffer, so the screen's origin
    // is added: damage at (10, 20) with the screen at (40, 0) becomes (50, 20). Both buffers are
    // marked because each has to catch up by itself.
    for (auto& b : buffers_)
        if (b)
            b->addStale({s.x + damage.x, s.y + damage.y, damage.width, damage.height});
    // Comes before the request, so that a changed strip goes out together with this frame.
    refreshStrip(false);
    requestPresent();
}

void WaylandBackend::markAllStale()
{
    for (auto& b : buffers_)
        if (b)
            b->setAllStale();
}

void WaylandBackend::requestPresent()
{
    // Stays set when the frame cannot go out yet. The frame callback or the end of the pass
    // presents it later, and several requests in between become one frame showing the latest
    // contents.
    presentDue_ = true;
    // One frame per frame callback: the compositor says when the last one was used.
    if (!configured_ || frameCallback_ || frame_.empty())
        return;
    presentNow();
}

// Prefers an idle buffer of the right size, then fills an empty slot or replaces an idle buffer of
// the wrong size. A busy buffer is left alone because the compositor may still read it. Null means
// that both are busy; a failed allocation throws.
WaylandShmBuffer* WaylandBackend::freeBuffer()
{
    const int dw = letterbox_.drawableWidth(), dh = letterbox_.drawableHeight();
    for (auto& b : buffers_)
        if (b && !b->busy() && b->width() == dw && b->height() == dh)
            return b.get();
    for (auto& b : buffers_)
        if (!b || (!b->busy() && (b->width() != dw || b->height() != dh))) {
            // Frees the old buffer before the new one is made. If that throws, the slot is left
            // empty and can be filled on the next try.
            b.reset();
            // A frame that found both buffers on screen goes out at the end of the pass in
            // which one comes back (not from inside the buffer's own event).
            b = std::make_unique<WaylandShmBuffer>(shm_, dw, dh, [this] {
                if (presentDue_ && !frameCallback_)
                    loop_.wakeUp();
            });
            return b.get();
        }
    return nullptr;
}

void WaylandBackend::presentNow()
{
    // Callers see to it that no frame callback is outstanding; the function itself does not check
    // that. The other conditions are tested again because frameDone() comes here without going
    // through requestPresent().
    if (!presentDue_ || !configured_ || frame_.empty() || lost_)
        return;
    WaylandShmBuffer* buffer = nullptr;
    try {
        buffer = freeBuffer();
    } catch (const std::exception& e) {
        NSLog("Window: %s", e.what());
        return;
    }
    // Both buffers are still on screen: the release event will come before the next frame
    // callback, and that callback presents.
    if (!buffer)
        return;
    // Cleared only once a buffer is in hand. The earlier returns leave the request standing, so
    // the frame is tried again.
    presentDue_ = false;
    const auto area = buffer->stale();
    if (!area) {
        // Nothing changed since this buffer was shown last.
        return;
    }
    // What this buffer lacked is all the other one has to be given too, and every change was
    // marked on both when it came (presentFrame, the strip, markAllStale): the other buffer
    // is not told of this paint, or each would hand the other its whole area again forever.
    paint(*buffer, *area);
    buffer->clearStale();
    lastPaintedArea_ = *area;

    wl_surface_attach(surface_, buffer->buffer(), 0, 0);
    // With a viewport the buffer's pixels are mapped onto the window's size: 1200 by 900 pixels
    // fill an 800 by 600 window at scale 1.5. Without one, the compositor divides the buffer by a
    // whole-number scale.
    if (viewport_) {
        wl_surface_set_buffer_scale(surface_, 1);
        wp_viewport_set_destination(viewport_, width_, height_);
    } else {
        wl_surface_set_buffer_scale(surface_, std::max(1, int(bufferScale_)));
    }
    wl_surface_damage_buffer(surface_, area->x, area->y, area->w, area->h);
    // Asked for before the commit, because the request belongs to the commit that follows. While
    // the callback is outstanding, requestPresent() only records that a frame is due.
    frameCallback_ = wl_surface_frame(surface_);
    wl_callback_add_listener(frameCallback_, &WaylandListeners::frame, this);
    wl_surface_commit(surface_);
    // From the commit on the buffer is the compositor's to read, so freeBuffer() must pass it over
    // until it is released.
    buffer->setBusy();
    ++framesPresented_;
    flush();
}

// Fills the given area of the buffer from its sources: the kept frame, the strip, the rotation
// hint, or the bar colour where none of them lies. Coordinates are buffer pixels. The area is
// clamped to the buffer first, so an oversized stale area cannot write outside it.
void WaylandBackend::paint(WaylandShmBuffer& buffer, const WaylandShmBuffer::Rect& area)
{
    const auto s = letterbox_.screenRect();
    const auto t = letterbox_.stripRect();
    const int x0 = std::clamp(area.x, 0, buffer.width()), x1 = std::clamp(area.x + area.w, 0, buffer.width());
    const int y0 = std::clamp(area.y, 0, buffer.height()), y1 = std::clamp(area.y + area.h, 0, buffer.height());
    const bool fitted = frameWidth_ == s.w && frameHeight_ == s.h;
    // In a landscape window, the hint in the wider side bar (the same drawing as the X11 window's).
    const CGBitmapContext* hint = rotationHint_.bitmap(letterbox_);
    const auto h = hint ? rotationHint_.placement(letterbox_) : WaylandShmBuffer::Rect{};
    for (int y = y0; y < y1; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(buffer.data() + std::size_t(y) * std::size_t(buffer.stride()));
        // Has no step of its own: each branch paints a stretch of the row and moves x to its end.
        // A new branch has to advance x as well, or the loop would not finish.
        for (int x = x0; x < x1;) {
            if (y >= s.y && y < s.y + s.h && x >= s.x && x < s.x + s.w && s.w > 0) {
                const int end = std::min(x1, s.x + s.w);
                if (fitted) {
                    std::memcpy(row + x,
                                frame_.data() + std::size_t(y - s.y) * std::size_t(frameWidth_) * 4 +
                                    std::size_t(x - s.x) * 4,
                                std::size_t(end - x) * 4);
                } else {
                    // Until the window renders at the new size, the last frame stretched fills in.
                    const auto* src = reinterpret_cast<const std::uint32_t*>(frame_.data());
                    // Picks the nearest source row: for a frame 400 high shown 600 high, row 300
                    // reads source row 200 and the last row, 599, reads 399. Columns work the same
                    // way.
                    const int sy = std::min(frameHeight_ - 1, (y - s.y) * frameHeight_ / s.h);
                    for (int xx = x; xx < end; ++xx)
                        row[xx] = src[std::size_t(sy) * std::size_t(frameWidth_) +
                                      std::size_t(std::min(frameWidth_ - 1, (xx - s.x) * frameWidth_ / s.w))];
                }
                x = end;
            } else if (y >= t.y && y < t.y + t.h && x >= t.x && x < t.x + t.w && stripWidth_ == t.w &&
                       stripHeight_ == t.h && t.w > 0) {
                // Reached only when the kept strip has the size of its place in the buffer. After
                // a resize the bar colour stands in until refreshStrip() has drawn the strip anew,
                // as copying rows of another width would read the wrong pixels.
                const int end = std::min(x1, t.x + t.w);
                std::memcpy(row + x,
                            strip_.data() + std::size_t(y - t.y) * std::size_t(stripWidth_) * 4 +
                                std::size_t(x - t.x) * 4,
                            std::size_t(end - x) * 4);
                x = end;
            } else if (hint && y >= h.y && y < h.y + h.h && x >= h.x && x < h.x + h.w) {
                const int end = std::min(x1, h.x + h.w);
                std::memcpy(row + x,
                            hint->data() + std::size_t(y - h.y) * std::size_t(hint->bytesPerRow()) +
                                std::size_t(x - h.x) * 4,
                            std::size_t(end - x) * 4);
                x = end;
            } else {
                // Goes one pixel at a time, since the next pixel may already belong to the screen,
                // strip or hint.
                row[x] = kBarColour;
                ++x;
            }
        }
    }
}

// Redraws the accessory's strip into strip_ when its revision or size has changed, or when forced.
// Its height is looked at first, because another height moves the screen as well. Without an
// accessory the height is 0 and nothing is drawn.
bool WaylandBackend::refreshStrip(bool force)
{
    const float points = accessory_ ? std::max(0.0f, accessory_->height()) : 0;
    if (points != stripPoints_) {
        // Stored before relayout(), which reads it to divide the window between screen and strip.
        stripPoints_ = points;
        relayout();
        markAllStale();
        force = true;
    }
    if (points <= 0)
        return force;
    const std::uint64_t revision = accessory_->revision();
    const auto r = letterbox_.stripRect();
    if (r.w <= 0 || r.h <= 0)
        return force;
    if (!force && revision == stripRevision_ && r.w == stripWidth_ && r.h == stripHeight_)
        return false;
    const CGSize size{screenPoints().width, points};
    CGBitmapContext strip(r.w, r.h);
    {
        CGContext context(strip);
        // The accessory draws in points and the bitmap has pixels: a strip 640 pixels wide for a
        // 320 point screen is scaled by 2.
        CGContextScaleCTM(&context, float(r.w) / size.width, float(r.h) / size.height);
        accessory_->draw(context, size);
    }
    strip_.resize(std::size_t(r.w) * std::size_t(r.h) * 4);
    // Copied row by row because the bitmap has its own row length, while strip_ is packed at 4
    // bytes a pixel, as paint() expects.
    for (int y = 0; y < r.h; ++y)
        std::memcpy(strip_.data() + std::size_t(y) * std::size_t(r.w) * 4,
                    strip.data() + std::size_t(y) * std::size_t(strip.bytesPerRow()), std::size_t(r.w) * 4);
    stripWidth_ = r.w;
    stripHeight_ = r.h;
    stripRevision_ = revision;
    for (auto& b : buffers_)
        if (b)
            b->addStale(r);
    return true;
}

// A null accessory takes the strip away. The window's height has to change before refreshStrip(),
// which stores the new strip height and lays the window out with it.
void WaylandBackend::setAccessory(std::shared_ptr<WindowAccessory> accessory)
{
    accessory_ = std::move(accessory);
    const float points = accessory_ ? accessory_->height() : 0;
    // The strip goes under the screen rather than over any of it: a window whose size is
    // ours grows to make room, at the scale it has.
    if (configured_ && sizeIsOurs_ && points != stripPoints_ && !fullscreen_) {
        // Uses the scale the window has now, not the one it was asked for. A window 480 wide for a
        // 320 point screen has 1.5 units a point, so a new 40 point strip adds 60, and taking it
        // away subtracts 60.
        const float pointsPerUnit = float(width_) / screenPoints().width;
        height_ += int(std::lround((points - stripPoints_) * pointsPerUnit));
        markAllStale();
    }
    refreshStrip(true);
    if (configured_)
        requestPresent();
}

// ---- input --------------------------------------------------------------------------------

void WaylandBackend::seatCapabilities(std::uint32_t caps)
{
    // The event carries the full set of capabilities, so it is compared with the devices held: a
    // new one is created, a missing one is dropped, and a repeated event changes nothing.
    const bool hasPointer = caps & WL_SEAT_CAPABILITY_POINTER;
    const bool hasKeyboard = caps & WL_SEAT_CAPABILITY_KEYBOARD;
    const bool hasTouch = caps & WL_SEAT_CAPABILITY_TOUCH;
    if (hasPointer && !pointer_) {
        pointer_ = wl_seat_get_pointer(seat_);
        wl_pointer_add_listener(pointer_, &WaylandListeners::pointer, this);
    } else if (!hasPointer && pointer_) {
        // The touch input is told before the device goes, because no leave event can arrive from a
        // destroyed pointer. The keyboard and touch branches follow the same rule, so that no key
        // or finger stays down.
        touchInput_.pointerLeave();
        wl_pointer_destroy(pointer_);
        pointer_ = nullptr;
    }
    if (hasKeyboard && !keyboard_) {
        keyboard_ = wl_seat_get_keyboard(seat_);
        wl_keyboard_add_listener(keyboard_, &WaylandListeners::keyboard, this);
    } else if (!hasKeyboard && keyboard_) {
        keyboardInput_.focusLost();
        wl_keyboard_destroy(keyboard_);
        keyboard_ = nullptr;
    }
    if (hasTouch && !touch_) {
        touch_ = wl_seat_get_touch(seat_);
        wl_touch_add_listener(touch_, &WaylandListeners::touch, this);
    } else if (!hasTouch && touch_) {
        touchInput_.touchCancel();
        wl_touch_destroy(touch_);
        touch_ = nullptr;
    }
    // Text input and the clipboard belong to the seat, not to one of its devices. They are created
    // on the first capabilities event and kept when devices come and go.
    if (textInputManager_ && !textInput_) {
        textInput_ = zwp_text_input_manager_v3_get_text_input(textInputManager_, seat_);
        zwp_text_input_v3_add_listener(textInput_, &WaylandListeners::textInput, this);
    }
    if (dataDeviceManager_ && !dataDevice_) {
        dataDevice_ = wl_data_device_manager_get_data_device(dataDeviceManager_, seat_);
        wl_data_device_add_listener(dataDevice_, &WaylandListeners::dataDevice, this);
    }
}

// Takes over the descriptor and closes it on each path. A size of zero is refused, as mmap cannot
// map an empty range, and so is one above kMaxKeymapBytes. The mapping stays valid after the
// close, and the string copy lets it be unmapped before the keymap is compiled.
void WaylandBackend::keymap(std::uint32_t format, int fd, std::uint32_t size)
{
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || size == 0 || size > kMaxKeymapBytes) {
        close(fd);
        NSLog("Window: the compositor's keymap cannot be used; keys are ignored");
        return;
    }
    void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (map == MAP_FAILED) {
        NSLog("Window: cannot read the compositor's keymap: %s", std::strerror(errno));
        return;
    }
    // The text ends with a NUL that is counted in `size`.
    std::string text(static_cast<const char*>(map), strnlen(static_cast<const char*>(map), size));
    munmap(map, size);
    if (!keyboardInput_.keymap().setKeymap(text))
        NSLog("Window: the compositor's keymap does not compile; keys are ignored");
}

void WaylandBackend::setCursor(std::uint32_t serial)
{
    if (!pointer_)
        return;
    loadCursor();
    if (!cursor_ || cursor_->image_count == 0) {
        // A null surface hides the pointer, which is what happens over the window when no cursor
        // could be loaded.
        wl_pointer_set_cursor(pointer_, serial, nullptr, 0, 0);
        return;
    }
    // Takes the first image only, so an animated cursor stands still. Its buffer belongs to the
    // theme and is not destroyed here.
    wl_cursor_image* image = cursor_->images[0];
    wl_buffer* buffer = wl_cursor_image_get_buffer(image);
    if (!cursorSurface_)
        cursorSurface_ = wl_compositor_create_surface(compositor_);
    wl_surface_set_buffer_scale(cursorSurface_, cursorScale_);
    wl_surface_attach(cursorSurface_, buffer, 0, 0);
    wl_surface_damage_buffer(cursorSurface_, 0, 0, std::int32_t(image->width), std::int32_t(image->height));
    wl_surface_commit(cursorSurface_);
    // The hotspot is in image pixels and the request wants surface units: 12 pixels at cursor
    // scale 2 become 6.
    wl_pointer_set_cursor(pointer_, serial, cursorSurface_, std::int32_t(image->hotspot_x) / cursorScale_,
                          std::int32_t(image->hotspot_y) / cursorScale_);
}

void WaylandBackend::loadCursor()
{
    // The theme is loaded once and kept until outputsChanged() drops it for another scale. A
    // failed load leaves the pointer null, so the next call tries again.
    if (cursorTheme_)
        return;
    // Rounded up because the cursor surface takes a whole-number scale: at 1.25 the theme is
    // loaded twice as large.
    cursorScale_ = std::max(1, int(std::ceil(bufferScale_)));
    const char* theme = std::getenv("XCURSOR_THEME");
    int size = kCursorSize;
    if (const char* s = std::getenv("XCURSOR_SIZE"); s && std::atoi(s) > 0)
        size = std::atoi(s);
    cursorTheme_ = wl_cursor_theme_load(theme, size * cursorScale_, shm_);
    if (!cursorTheme_)
        return;
    // "default" is the newer name for the arrow and "left_ptr" the traditional X11 one, which some
    // themes have instead.
    cursor_ = wl_cursor_theme_get_cursor(cursorTheme_, "default");
    if (!cursor_)
        cursor_ = wl_cursor_theme_get_cursor(cursorTheme_, "left_ptr");
}

// Here and in the calls below, the locked pointer keeps the window alive until the event has been
// handled, even if it closes the window. Input that comes after the window is gone is dropped.
void WaylandBackend::touchBegan(std::int64_t id, CGPoint point)
{
    if (auto w = uiWindow_.lock())
        w->injectTouchBegan(id, point);
}
void WaylandBackend::touchMoved(std::int64_t id, CGPoint point)
{
    if (auto w = uiWindow_.lock())
        w->injectTouchMoved(id, point);
}
void WaylandBackend::touchEnded(std::int64_t id, CGPoint point)
{
    if (auto w = uiWindow_.lock())
        w->injectTouchEnded(id, point);
}
void WaylandBackend::touchCancelled(std::int64_t id)
{
    if (auto w = uiWindow_.lock())
        w->injectTouchCancelled(id);
}
void WaylandBackend::scroll(CGPoint point, float dx, float dy)
{
    if (auto w = uiWindow_.lock())
        w->injectScroll(point, dx, dy);
}

// ---- text input ---------------------------------------------------------------------------

UITextField* WaylandBackend::editedField() const
{
    auto window = uiWindow_.lock();
    if (!window)
        return nullptr;
    // Null when there is no first responder or it is not a text field. The plain pointer does not
    // keep the field alive, so code that changes the text and goes on using the field has to hold
    // it, as applyTextEdit() does.
    return dynamic_cast<UITextField*>(window->firstResponder());
}

void WaylandBackend::setTextInputActive(bool active, CGRect caret)
{
    // Stored before the checks below: the keyboard's target reads it, and textEnter() sends the
    // field's state if the surface gains text focus only later.
    textInputActive_ = active;
    // Letters typed now belong to the text field, not to the accessory's keys.
    if (active && accessory_)
        accessory_->releaseKeys();
    if (!textInput_ || !textInputEntered_)
        return;
    if (active) {
        // Another field (Tab from the address to the port) starts afresh: enable again, with
        // its own purpose.
        textInputEnabled_ = false;
        sendTextInputState(true);
    } else if (textInputEnabled_) {
        zwp_text_input_v3_disable(textInput_);
        zwp_text_input_v3_commit(textInput_);
        ++textInputCommits_;
        textInputEnabled_ = false;
        sentState_ = SentState{};
    }
    flush();
}

// Tells the input method about the field being edited: the text around the caret, the selection
// and where the caret is. It does nothing without text focus, an active input and a text field as
// first responder. With force set, the state is sent even if it has not changed.
void WaylandBackend::sendTextInputState(bool force)
{
    if (!textInput_ || !textInputEntered_ || !textInputActive_)
        return;
    UITextField* field = editedField();
    if (!field)
        return;
    const auto anchorFirst = field->selectionStart(), caretEnd = field->selectionEnd();
    const auto surrounding = WaylandTextInput::surroundingText(field->text(), anchorFirst, caretEnd);
    // The caret's rectangle in surface coordinates.
    const CGRect fieldRect = field->convertRectToView(field->bounds(), nullptr);
    const auto s = letterbox_.screenRect();
    // Converts screen points to surface units. With 3 pixels a point and a buffer scale of 2, k is
    // 1.5; a screen starting at pixel 60 and a caret at point 100 give 30 + 150 = 180.
    const float k = letterbox_.scale() / (bufferScale_ > 0 ? bufferScale_ : 1);
    const float caretX = fieldRect.origin.x + field->xForOffset(caretEnd);
    CGRect rect{{(float(s.x) / bufferScale_) + caretX * k, (float(s.y) / bufferScale_) + fieldRect.origin.y * k},
                {std::max(1.0f, k), fieldRect.size.height * k}};
    SentState state{surrounding.text, surrounding.cursor, surrounding.anchor, rect};
    // This runs at the end of each pass, so without the comparison an idle text field would cause
    // a commit every time the loop turns.
    if (textInputEnabled_ && !force && state == sentState_)
        return;
    // Enabling resets the input method's state, so the content type is sent along with it. It is
    // not repeated with later updates, which is why setTextInputActive() clears the flag for
    // another field.
    if (!textInputEnabled_) {
        zwp_text_input_v3_enable(textInput_);
        textInputEnabled_ = true;
        const auto type = WaylandTextInput::contentTypeFor(field->keyboardType());
        zwp_text_input_v3_set_content_type(textInput_, type.hint, type.purpose);
    }
    zwp_text_input_v3_set_surrounding_text(textInput_, surrounding.text.c_str(), surrounding.cursor,
                                           surrounding.anchor);
    zwp_text_input_v3_set_text_change_cause(textInput_, ZWP_TEXT_INPUT_V3_CHANGE_CAUSE_OTHER);
    zwp_text_input_v3_set_cursor_rectangle(textInput_, int(std::lround(rect.origin.x)), int(std::lround(rect.origin.y)),
                                           int(std::lround(rect.size.width)), int(std::lround(rect.size.height)));
    zwp_text_input_v3_commit(textInput_);
    ++textInputCommits_;
    sentState_ = state;
    flush();
}

void WaylandBackend::textInputDone(std::uint32_t serial) { applyTextEdit(textInputState_.done(serial)); }

// Applies one finished edit in the order of the protocol: deletion, committed text, then the new
// composition. It goes in as keys and text through the window, not by changing the field directly.
void WaylandBackend::applyTextEdit(const WaylandTextInput::Edit& edit)
{
    auto window = uiWindow_.lock();
    UITextField* field = editedField();
    if (!window || !field || !textInputActive_)
        return;
    // Keeps the field alive during the edit, as a key may close the form it is in. The comparison
    // near the end also needs it: a new field cannot take this one's address meanwhile.
    auto keep = field->weak_from_this().lock();
    if (edit.deleteBefore > 0 || edit.deleteAfter > 0) {
        // The lengths are bytes of the text we reported; the field deletes by character.
        const std::string text = field->text();
        std::size_t caret = field->selectionEnd();
        // With a selection present a Backspace would remove that instead, so it is first collapsed
        // to its end.
        if (field->selectionStart() != caret)
            field->setSelectedRange(caret, caret);
        // Both counts are taken before the first key changes the text. For "né" with the caret at
        // byte 3 and two bytes to delete before it, bytes 1 to 3 hold one character, so one
        // Backspace is sent. The inner minimum stops a length beyond the start of the text from
        // wrapping below zero.
        const std::size_t before =
            WaylandTextInput::charactersIn(text, caret - std::min<std::size_t>(caret, edit.deleteBefore), caret);
        const std::size_t after = WaylandTextInput::charactersIn(text, caret, caret + edit.deleteAfter);
        for (std::size_t i = 0; i < before; ++i)
            window->injectKey(UIKey::Backspace);
        for (std::size_t i = 0; i < after; ++i)
            window->injectKey(UIKey::Delete);
    }
    if (edit.commit && !edit.commit->empty()) {
        // A keyboard that commits a new line means Return: this is a one-line field.
        if (*edit.commit == "\n")
            window->injectKey(UIKey::Return);
        else
            window->injectText(*edit.commit);
    }
    // Last, the composition, shown at the caret until it is committed or replaced.
    if (auto still = editedField(); still == field)
        window->injectMarkedText(edit.preedit, edit.preeditCursor);
    // Reports the text as it is after the edit, so that the next lengths the input method sends
    // refer to the right text.
    sendTextInputState(false);
}

// ---- clipboard ----------------------------------------------------------------------------

void WaylandBackend::selectionOffer(wl_data_offer* offer)
{
    // An offer is replaced, not added to: the old one goes with its list of types, and a null
    // offer leaves the clipboard empty.
    if (selectionOffer_) {
        delete static_cast<std::vector<std::string>*>(wl_data_offer_get_user_data(selectionOffer_));
        wl_data_offer_destroy(selectionOffer_);
    }
    selectionOffer_ = offer;
}

// Reads the clipboard of another program through a pipe, waiting up to kClipboardTimeoutMs. It
// returns an empty string when there is no text to be had. When the time runs out, what has
// arrived so far is returned.
std::string WaylandBackend::clipboardText()
{
    // Our own text has to be answered directly. Asked for through the pipe, it would be written by
    // sourceSend(), which cannot run while this function waits, so the wait would end at the
    // timeout.
    if (dataSource_)
        return ownClipboard_;
    if (!selectionOffer_)
        return {};
    const auto* mimes = static_cast<const std::vector<std::string>*>(wl_data_offer_get_user_data(selectionOffer_));
    std::string mime;
    // The types are tried from the most exact to the vaguest, so UTF-8 is chosen when it is
    // offered, whatever order the owner listed its types in.
    for (const char* want : {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "TEXT", "STRING"})
        if (mimes && std::find(mimes->begin(), mimes->end(), want) != mimes->end()) {
            mime = want;
            break;
        }
    if (mime.empty())
        return {};
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return {};
    wl_data_offer_receive(selectionOffer_, mime.c_str(), fds[1]);
    // libwayland has made its own copy of the descriptor for the request. Ours must be closed, or
    // the pipe would still have a writer here and the read below would not see its end.
    close(fds[1]);
    // The owner learns of the request only once it is sent, so this has to come before the wait.
    flush();
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kClipboardTimeoutMs);
    for (;;) {
        // The time left is worked out again in each turn, so an owner that sends a little at a
        // time cannot stretch the wait beyond the deadline.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        pollfd p{fds[0], POLLIN, 0};
        // A timeout and an interrupted wait both go back to the deadline check, which decides
        // whether to go on.
        if (poll(&p, 1, int(left)) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // Zero is the end of the text, because the owner has closed its end. Another error also
        // ends the reading and keeps what came before it.
        if (n <= 0)
            break;
        text.append(buffer, std::size_t(n));
        if (text.size() > kMaxClipboardBytes) {
            text.clear();
            break;
        }
    }
    close(fds[0]);
    return text;
}

// Claims the clipboard. The text itself stays in ownClipboard_ and is handed over by sourceSend()
// whenever a program pastes, until sourceCancelled() says that another owner has taken over.
// Without a data device nothing changes.
void WaylandBackend::setClipboardText(const std::string& text)
{
    if (!dataDeviceManager_ || !dataDevice_)
        return;
    if (dataSource_)
        wl_data_source_destroy(dataSource_);
    ownClipboard_ = text;
    dataSource_ = wl_data_device_manager_create_data_source(dataDeviceManager_);
    wl_data_source_add_listener(dataSource_, &WaylandListeners::source, this);
    for (const char* mime : {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING"})
        wl_data_source_offer(dataSource_, mime);
    // The compositor may ignore a claim whose serial does not belong to recent input, so this uses
    // the one kept from the last button, touch or key event.
    wl_data_device_set_selection(dataDevice_, dataSource_, inputSerial_);
    flush();
}

// ---- idle ---------------------------------------------------------------------------------

void WaylandBackend::setIdleTimerInhibited(bool inhibited)
{
    // Repeated calls with the same value change nothing, since the inhibitor's existence is the
    // state: it is created once and destroyed once. Where the compositor has no such manager, the
    // first request is logged and later ones are silent.
    idleInhibitWanted_ = inhibited;
    if (!idleInhibitManager_) {
        if (inhibited && !idleInhibitMissingLogged_) {
            idleInhibitMissingLogged_ = true;
            NSLog("Window: the compositor offers no idle inhibition");
        }
        return;
    }
    if (inhibited && !idleInhibitor_)
        idleInhibitor_ = zwp_idle_inhibit_manager_v1_create_inhibitor(idleInhibitManager_, surface_);
    else if (!inhibited && idleInhibitor_) {
        zwp_idle_inhibitor_v1_destroy(idleInhibitor_);
        idleInhibitor_ = nullptr;
    }
    flush();
}
