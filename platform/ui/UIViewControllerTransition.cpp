#include "platform/ui/UIViewControllerTransition.h"

#include "platform/PlatformContext.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIWindow.h"

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

struct UIViewControllerTransition::Pictures {
    cairo_surface_t* before = nullptr;
    cairo_surface_t* after = nullptr;
    double start = 0;
    ~Pictures()
    {
        if (before)
            cairo_surface_destroy(before);
        if (after)
            cairo_surface_destroy(after);
    }
};

namespace {

cairo_surface_t* copyOf(cairo_surface_t* source)
{
    if (!source)
        return nullptr;
    int w = cairo_image_surface_get_width(source), h = cairo_image_surface_get_height(source);
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(copy);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return copy;
}

double loopNow()
{
    auto* ctx = PlatformContext::currentOrNull();
    return ctx ? std::chrono::duration<double>(ctx->runLoop().now().time_since_epoch()).count() : 0;
}

double ease(double p) { return p < 0.5 ? 2 * p * p : 1 - std::pow(-2 * p + 2, 2) / 2; }

// Draws a full-screen picture (pixels) into the points space of `cr`, moved and scaled.
void paintPicture(cairo_t* cr, cairo_surface_t* picture, double dx, double dy, double xScale, double alpha)
{
    double scale = double(cairo_image_surface_get_width(picture)) / UIScreen::mainScreen().bounds().size.width;
    double w = UIScreen::mainScreen().bounds().size.width;
    cairo_save(cr);
    cairo_translate(cr, w / 2 + dx, dy);
    cairo_scale(cr, xScale, 1);
    cairo_translate(cr, -w / 2, 0);
    cairo_scale(cr, 1 / scale, 1 / scale);
    cairo_set_source_surface(cr, picture, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

} // namespace

double UIViewControllerTransition::durationOf(int style)
{
    switch (style) {
    case FlipHorizontal: return 0.6;
    case CoverVertical: return 0.4;
    case CrossDissolve: return 0.35;
    case Push: return 0.35;
    default: return 0;
    }
}

UIViewControllerTransition::UIViewControllerTransition(UIWindow* window, int style, bool forward)
    : window_(window), style_(style), forward_(forward)
{
    if (!window_ || style_ == None || !window_->isVisible())
        return;
    pictures_ = std::make_shared<Pictures>();
    pictures_->before = copyOf(window_->render());
}

UIViewControllerTransition::~UIViewControllerTransition() = default;

void UIViewControllerTransition::finish()
{
    if (!pictures_)
        return;
    pictures_->after = copyOf(window_->render());
    pictures_->start = loopNow();
    auto pictures = pictures_;
    const int style = style_;
    const bool forward = forward_;
    const double duration = durationOf(style);
    window_->runTransition([pictures, style, forward, duration](void* crp, double now) {
        auto* cr = static_cast<cairo_t*>(crp);
        double p = duration > 0 ? std::clamp((now - pictures->start) / duration, 0.0, 1.0) : 1.0;
        if (p >= 1.0)
            return false;
        CGRect screen = UIScreen::mainScreen().bounds();
        CGRect app = UIScreen::mainScreen().applicationFrame();
        double w = screen.size.width, h = screen.size.height;
        double e = ease(p);
        // The status bar stays put; only the area under it moves.
        cairo_new_path(cr);
        cairo_rectangle(cr, 0, app.origin.y, w, h - app.origin.y);
        cairo_clip(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        switch (style) {
        case FlipHorizontal: {
            double c = std::cos(e * std::numbers::pi);
            cairo_surface_t* face = c > 0 ? pictures->before : pictures->after;
            double xs = std::max(0.001, std::fabs(c));
            paintPicture(cr, face, 0, 0, xs, 1.0);
            cairo_set_source_rgba(cr, 0, 0, 0, 0.45 * (1 - std::fabs(c)));
            cairo_paint(cr);
            break;
        }
        case CoverVertical:
            if (forward) {
                paintPicture(cr, pictures->before, 0, 0, 1, 1);
                paintPicture(cr, pictures->after, 0, (1 - e) * h, 1, 1);
            } else {
                paintPicture(cr, pictures->after, 0, 0, 1, 1);
                paintPicture(cr, pictures->before, 0, e * h, 1, 1);
            }
            break;
        case CrossDissolve:
            paintPicture(cr, pictures->before, 0, 0, 1, 1);
            paintPicture(cr, pictures->after, 0, 0, 1, e);
            break;
        case Push:
        default: {
            double dir = forward ? -1 : 1;
            paintPicture(cr, pictures->before, dir * e * w, 0, 1, 1);
            paintPicture(cr, pictures->after, -dir * (1 - e) * w, 0, 1, 1);
            break;
        }
        }
        return true;
    });
}
