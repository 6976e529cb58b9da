#pragma once

#include "platform/graphics/CGGeometry.h"
#include "platform/ui/WindowPresenter.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class UIWindow;

// A window presenter without a display: keeps the last frame in memory, takes touches from
// the test (or program) that drives it, and writes snapshots as PNG files.
class HeadlessBackend : public WindowPresenter {
public:
    // Sets the main screen's scale (pixels per point) for everything rendered from now on.
    explicit HeadlessBackend(float scale = 1.0f);
    ~HeadlessBackend() override;

    // Makes this the window's presenter. The window keeps the backend alive.
    static std::shared_ptr<HeadlessBackend> attach(const std::shared_ptr<UIWindow>& window, float scale = 1.0f);

    void presentFrame(const PresentedFrame& frame) override;
    bool wantsFrames() const override { return !framesOnRequest_; }
    // On: the window draws only when a frame is asked for (writePNG, pixelAt, a snapshot),
    // as for a program without a display that nobody watches.
    void setFramesOnRequest(bool on) { framesOnRequest_ = on; }
    void setTitle(const std::string& title) override { title_ = title; }
    void setIdleTimerInhibited(bool inhibited) override { idleInhibited_ = inhibited; }
    void setTextInputActive(bool active, CGRect caret) override;
    std::string clipboardText() override { return clipboard_; }
    void setClipboardText(const std::string& text) override { clipboard_ = text; }

    // Input, in screen points; each call is delivered at once as one event.
    void touchDown(std::int64_t finger, CGPoint p);
    void touchMove(std::int64_t finger, CGPoint p);
    void touchUp(std::int64_t finger, CGPoint p);
    void touchCancel(std::int64_t finger);
    void tap(CGPoint p, std::int64_t finger = 0);
    // Down at `from`, `steps` moves to `to`, up at `to`.
    void drag(CGPoint from, CGPoint to, int steps = 4, std::int64_t finger = 0);

    // Renders the window when it has changes not yet presented, then writes the last frame.
    // Throws std::runtime_error when there is no frame or the file cannot be written.
    void writePNG(const std::filesystem::path& path);
    // The current frame's pixel at (x, y) in pixels, as straight-alpha 0xAARRGGBB.
    std::uint32_t pixelAt(int x, int y);
    // The same at a point of the screen (the centre of the pixel under it).
    std::uint32_t pixelAtPoint(CGPoint p);
    // Every pixel of the current frame, row by row, as pixelAt gives them.
    std::vector<std::uint32_t> framePixels();

    std::uint64_t framesPresented() const { return frames_; }
    // The pixels the last presented frame changed, as the window said.
    PresentedFrame::Rect lastDamage() const { return damage_; }
    int frameWidth() const { return width_; }
    int frameHeight() const { return height_; }
    float scale() const { return scale_; }
    const std::string& title() const { return title_; }
    bool isIdleTimerInhibited() const { return idleInhibited_; }
    bool isTextInputActive() const { return textInput_; }
    CGRect textInputCaret() const { return caret_; }

private:
    void ensureFresh();
    UIWindow* window() const;

    float scale_;
    std::weak_ptr<UIWindow> window_;
    std::vector<std::uint8_t> pixels_;
    int width_ = 0, height_ = 0, stride_ = 0;
    std::uint64_t frames_ = 0;
    PresentedFrame::Rect damage_;
    std::string title_;
    std::string clipboard_;
    bool idleInhibited_ = false;
    bool textInput_ = false;
    bool framesOnRequest_ = false;
    CGRect caret_{};
};
