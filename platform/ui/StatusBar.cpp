/*
 * Draws the bar and decides when it has to be drawn again. Two timers on the run loop drive it: a
 * one-shot that re-arms itself around each turn of the minute, and a repeating one that runs while
 * the network indicator is visible. Neither draws; they mark the bar's strip of the window as
 * dirty, and the window later calls for the drawing. The drawing records the clock text it showed,
 * which the minute timer compares with the current text to skip needless redraws.
 */
#include "platform/ui/StatusBar.h"

#include "platform/foundation/PlatformContext.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/TextRenderer.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIWindow.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <numbers>

namespace {

constexpr CGColor kStatusBarColor{0.035, 0.043, 0.055, 1.0};
constexpr CGColor kStatusBarText{0.86, 0.89, 0.93, 1.0};

std::string wallClockText()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[16];
    std::strftime(buf, sizeof buf, "%H:%M", &local);
    return buf;
}

} // namespace

StatusBar::StatusBar(UIWindow& window) : window_(window), clock_(wallClockText) {}

StatusBar::~StatusBar() = default;

void StatusBar::setClock(std::function<std::string()> clock)
{
    // An empty function falls back to the wall clock, so a null argument undoes an earlier
    // replacement.
    clock_ = clock ? std::move(clock) : std::function<std::string()>(wallClockText);
    window_.setNeedsRender();
}

void StatusBar::setHidden(bool hidden)
{
    hidden_ = hidden;
    window_.setNeedsRender();
}

void StatusBar::invalidate()
{
    window_.setNeedsDisplayInRect(CGRectMake(0, 0, window_.bounds().size.width, UIScreen::kStatusBarHeight));
}

void StatusBar::start()
{
    networkActivityChanged();
    scheduleMinuteTick();
}

void StatusBar::scheduleMinuteTick()
{
    auto* ctx = PlatformContext::currentOrNull();
    // The check for a pending tick keeps a repeated start from running two chains of timers.
    if (!ctx || minuteTimer_.active())
        return;
    // The clock text changes on the minute; look just after it does, and redraw only if the
    // text did change. At least a second apart: the wait comes from the wall clock, which a
    // run loop on a simulated clock does not follow.
    std::time_t now = std::time(nullptr);
    // At 42 s past the minute the wait is 18.05 s. The fraction of the current second is not
    // counted, so the tick lands between 0.05 and about 1.05 s after the turn.
    double wait = std::max(1.0, 60.0 - double(now % 60) + 0.05);
    minuteTimer_ = ctx->runLoop().performAfterDelay(wait, [this] {
        // Fired, so no longer active: the next tick can be scheduled.
        if (!hidden_ && clock_ && clock_() != shownTime_)
            invalidate();
        // Re-arms even while the bar is hidden, so the chain is still running when it is shown
        // again.
        scheduleMinuteTick();
    });
}

void StatusBar::networkActivityChanged()
{
    auto* ctx = PlatformContext::currentOrNull();
    if (!ctx)
        return;
    RunLoop& loop = ctx->runLoop();
    bool active = UIApplication::sharedApplication().isNetworkActivityIndicatorVisible();
    // 83 ms is about a twelfth of a second, so each tick moves the indicator on by one spoke. A
    // timer already running is left alone and keeps its rhythm.
    if (active && !activityTimer_.active())
        activityTimer_ = loop.addTimer(loop.now(), std::chrono::milliseconds(83), [this] { invalidate(); });
    else if (!active)
        activityTimer_.reset();
    // Needed in both directions: with the timer gone, this is the redraw that removes the spokes.
    window_.setNeedsRender();
}

void StatusBar::draw(CGContext* c, float width, double now) const
{
    const float h = UIScreen::kStatusBarHeight;
    const float w = width;
    CGContextSaveGState(c);
    CGContextBeginPath(c);
    CGContextSetFillColorWithColor(c, kStatusBarColor);
    CGContextFillRect(c, CGRectMake(0, 0, w, h));
    CGContextSetFillColorWithColor(c, CGColor{1, 1, 1, 0.06});
    CGContextFillRect(c, CGRectMake(0, h - 0.5f, w, 0.5f));

    TextStyle style;
    style.size = 12;
    style.bold = true;
    style.color = kStatusBarText;
    style.alignment = TextAlignment::Center;
    // Stored even though the method is const, because the minute tick compares against it.
    shownTime_ = clock_ ? clock_() : std::string();
    TextRenderer::drawTextInRect(c, shownTime_, CGRectMake(0, 0, w, h), style);

    const auto* ctx = PlatformContext::currentOrNull();
    const std::string appName = ctx ? ctx->options().appName : std::string();
    TextStyle name = style;
    name.bold = false;
    name.alignment = TextAlignment::Left;
    name.color.a = 0.55;
    TextRenderer::drawTextInRect(c, appName, CGRectMake(8, 0, 80, h), name);

    if (UIApplication::sharedApplication().isNetworkActivityIndicatorVisible()) {
        // Twelve spokes whose brightness turns once a second.
        double cx = 8 + TextRenderer::sizeOfText(appName, name).width + 12, cy = h / 2.0;
        double phase = std::fmod(now, 1.0);
        int lead = int(phase * 12);
        CGContextSetLineCap(c, kCGLineCapRound);
        CGContextSetLineWidth(c, 1.4f);
        for (int i = 0; i < 12; ++i) {
            double a = i * std::numbers::pi / 6.0;
            // Steps behind the leading spoke; adding 12 keeps the remainder from going negative.
            // With lead 3, spoke 3 has age 0 and full opacity, spoke 2 has age 1 (0.92), and spoke
            // 4 has age 11 (0.15).
            int age = (lead - i + 12) % 12;
            CGContextSetStrokeColorWithColor(
                c, CGColor{kStatusBarText.r, kStatusBarText.g, kStatusBarText.b, 1.0 - age / 13.0});
            CGContextMoveToPoint(c, float(cx + std::cos(a) * 2.6), float(cy + std::sin(a) * 2.6));
            CGContextAddLineToPoint(c, float(cx + std::cos(a) * 5.2), float(cy + std::sin(a) * 5.2));
            CGContextStrokePath(c);
        }
    }
    CGContextRestoreGState(c);
}
