/*
 * Animates a change of screen with two still pictures of the window. The constructor takes the
 * first, the caller then changes the views, and finish() takes the second and gives the window a
 * closure that paints the frames between them. The closure works out its progress from the time
 * passed in and returns false once the duration is over. When no first picture was taken, finish()
 * does nothing and the change shows at once.
 */
#include "platform/ui/UIViewControllerTransition.h"

#include "platform/foundation/PlatformContext.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/CGBitmapContext.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGImage.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIWindow.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

// Shared by the transition and the drawing closure, which outlives it. The start time is in
// seconds.
struct UIViewControllerTransition::Pictures {
    std::shared_ptr<CGImage> before;
    std::shared_ptr<CGImage> after;
    double start = 0;
};

namespace {

// Must be the clock that the closure's `now` comes from, since the two are subtracted.
double loopNow()
{
    auto* ctx = PlatformContext::currentOrNull();
    return ctx ? std::chrono::duration<double>(ctx->runLoop().now().time_since_epoch()).count() : 0;
}

// Slow at both ends, for p from 0 to 1: 0.25 gives 0.125, 0.5 gives 0.5 and 0.75 gives 0.875.
double ease(double p) { return p < 0.5 ? 2 * p * p : 1 - std::pow(-2 * p + 2, 2) / 2; }

// Draws a full-screen picture into the screen's points, moved and squeezed horizontally
// about the screen's centre line.
void paintPicture(CGContext* c, const std::shared_ptr<CGImage>& picture, float dx, float dy, float xScale, float alpha)
{
    if (!picture)
        return;
    const CGRect screen = UIScreen::mainScreen().bounds();
    const float w = screen.size.width;
    CGContextSaveGState(c);
    // The last transform applies to the points first: centre to zero, squeeze, then back to the
    // centre plus the offset. With w = 320 and xScale = 0.5, the edges 0 and 320 land at 80 and
    // 240.
    CGContextTranslateCTM(c, w / 2 + dx, dy);
    CGContextScaleCTM(c, xScale, 1);
    CGContextTranslateCTM(c, -w / 2, 0);
    CGContextSetAlpha(c, alpha);
    CGContextDrawImage(c, CGRectMake(0, 0, w, screen.size.height), *picture);
    CGContextRestoreGState(c);
}

} // namespace

double UIViewControllerTransition::durationOf(int style)
{
    switch (style) {
    case FlipHorizontal:
        return 0.6;
    case CoverVertical:
        return 0.4;
    case CrossDissolve:
        return 0.35;
    case Push:
        return 0.35;
    default:
        // No animation: the closure in finish() counts a zero duration as already over.
        return 0;
    }
}

UIViewControllerTransition::UIViewControllerTransition(UIWindow* window, int style, bool forward)
    : window_(window), style_(style), forward_(forward)
{
    // pictures_ stays null here, and that is how finish() knows there is nothing to animate.
    if (!window_ || style_ == None || !window_->isVisible())
        return;
    pictures_ = std::make_shared<Pictures>();
    pictures_->before = window_->render().createImage();
}

UIViewControllerTransition::~UIViewControllerTransition() = default;

void UIViewControllerTransition::finish()
{
    if (!pictures_)
        return;
    pictures_->after = window_->render().createImage();
    pictures_->start = loopNow();
    // The closure gets copies and no pointer to this object, which is usually a local variable of
    // the caller and gone before the first frame.
    auto pictures = pictures_;
    const int style = style_;
    const bool forward = forward_;
    const double duration = durationOf(style);
    window_->runTransition([pictures, style, forward, duration](CGContext* c, double now) {
        double p = duration > 0 ? std::clamp((now - pictures->start) / duration, 0.0, 1.0) : 1.0;
        // Nothing is painted on the last call, which leaves the live window content to show.
        if (p >= 1.0)
            return false;
        CGRect screen = UIScreen::mainScreen().bounds();
        CGRect app = UIScreen::mainScreen().applicationFrame();
        const float w = screen.size.width, h = screen.size.height;
        const float e = float(ease(p));
        // The status bar stays put; only the area under it moves.
        const CGRect moving = CGRectMake(0, app.origin.y, w, h - app.origin.y);
        CGContextClipToRect(c, moving);
        // Black shows wherever the pictures do not reach, such as beside the narrowed face of a
        // flip.
        CGContextSetFillColorWithColor(c, CGColor{0, 0, 0, 1});
        CGContextFillRect(c, moving);
        switch (style) {
        case FlipHorizontal: {
            // Goes from 1 through 0 to -1. At the halfway point the picture is edge-on, and there
            // the old face is exchanged for the new one. The direction makes no difference to a
            // flip.
            const double turn = std::cos(e * std::numbers::pi);
            const auto& face = turn > 0 ? pictures->before : pictures->after;
            // The floor of 0.001 keeps the horizontal scale from becoming zero, which would make
            // the transform impossible to invert.
            paintPicture(c, face, 0, 0, float(std::max(0.001, std::fabs(turn))), 1);
            // The shade is 0 when the face is flat and nears 0.45 when it is edge-on.
            CGContextSetFillColorWithColor(c, CGColor{0, 0, 0, 0.45 * (1 - std::fabs(turn))});
            CGContextFillRect(c, moving);
            break;
        }
        case CoverVertical:
            // Forward, the new screen rises over the old one: with h = 480 and e = 0.25 it is
            // still 360 points down. Backward, the old screen sinks and uncovers the new one.
            if (forward) {
                paintPicture(c, pictures->before, 0, 0, 1, 1);
                paintPicture(c, pictures->after, 0, (1 - e) * h, 1, 1);
            } else {
                paintPicture(c, pictures->after, 0, 0, 1, 1);
                paintPicture(c, pictures->before, 0, e * h, 1, 1);
            }
            break;
        case CrossDissolve:
            paintPicture(c, pictures->before, 0, 0, 1, 1);
            // Only the upper picture fades; the lower one stays opaque so that the black does not
            // show through.
            paintPicture(c, pictures->after, 0, 0, 1, e);
            break;
        case Push:
        default: {
            // The pictures stay one screen width apart. Forward with w = 320 and e = 0.25, the old
            // one is at -80 and the new one at 240; backward the signs change.
            const float dir = forward ? -1 : 1;
            paintPicture(c, pictures->before, dir * e * w, 0, 1, 1);
            paintPicture(c, pictures->after, -dir * (1 - e) * w, 0, 1, 1);
            break;
        }
        }
        return true;
    });
}
