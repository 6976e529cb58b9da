#pragma once

#include "platform/graphics/CGGeometry.h"
#include "platform/ui/ScreenLetterbox.h"

#include <cstdint>
#include <map>
#include <optional>

// Turns wl_touch and wl_pointer events into the window's touches: every finger of the touch
// screen is a touch of its own, the pointer's left button is one more finger. Positions come
// in surface coordinates (logical units); the surface's buffer holds `pixelsPerUnit` pixels
// per unit (a whole or a fractional output scale), and the letterbox says where the screen
// sits in those pixels.
//
// Knows no protocol objects, so that recorded event sequences can be replayed on it.
class WaylandTouchInput {
public:
    class Sink {
    public:
        virtual ~Sink() = default;
        virtual void touchBegan(std::int64_t id, CGPoint point) = 0;
        virtual void touchMoved(std::int64_t id, CGPoint point) = 0;
        virtual void touchEnded(std::int64_t id, CGPoint point) = 0;
        virtual void touchCancelled(std::int64_t id) = 0;
        virtual void scroll(CGPoint point, float dx, float dy) = 0;
    };

    explicit WaylandTouchInput(Sink& sink) : sink_(sink) {}

    void setGeometry(const ScreenLetterbox& letterbox, float pixelsPerUnit);

    // wl_touch: down, motion and up per compositor id; cancel ends every finger.
    void touchDown(std::int32_t id, double x, double y);
    void touchMotion(std::int32_t id, double x, double y);
    void touchUp(std::int32_t id);
    void touchCancel();

    // wl_pointer: the left button is a finger; wheel steps scroll where the pointer is.
    void pointerEnter(double x, double y);
    void pointerMotion(double x, double y);
    void pointerButton(std::uint32_t button, bool pressed);
    void pointerLeave();
    void pointerAxis(float dx, float dy);

    // The window lost the seat's focus: nothing held can be seen to end any more.
    void cancelAll();

    std::size_t fingersDown() const { return fingers_.size() + (mouseDown_ ? 1 : 0); }

    static constexpr std::int64_t kMouseTouchId = 0;
    // evdev's BTN_LEFT.
    static constexpr std::uint32_t kLeftButton = 0x110;

private:
    struct Finger {
        std::int64_t id;
        CGPoint last;
    };
    CGPoint drawable(double x, double y) const;

    Sink& sink_;
    ScreenLetterbox letterbox_;
    float pixelsPerUnit_ = 1;
    std::map<std::int32_t, Finger> fingers_;
    std::int64_t nextFingerId_ = kMouseTouchId + 1;
    std::optional<CGPoint> pointer_; // drawable pixels, while the pointer is over the surface
    bool mouseDown_ = false;
    CGPoint mouseLast_{};
};
