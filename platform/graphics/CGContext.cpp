#include "platform/graphics/CGContext.h"

#include <cairo.h>

#include <cmath>
#include <numbers>

namespace {

std::vector<CGContext*>& contextStack()
{
    static std::vector<CGContext*> stack;
    return stack;
}

void setSource(cairo_t* cr, const CGColor& c, float alpha)
{
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * alpha);
}

} // namespace

CGContext::CGContext(cairo_t* cr) : cr_(cr)
{
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_set_line_width(cr_, 1.0);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr_, 10.0);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_set_source_rgba(cr_, 0, 0, 0, 1);
}

CGContext::~CGContext()
{
    // Unbalanced saves inside a drawRect must not leak into the next view's pass.
    while (!saved_.empty()) {
        cairo_restore(cr_);
        saved_.pop_back();
    }
    cairo_restore(cr_);
}

void CGContext::useStroke() { setSource(cr_, state_.stroke, state_.alpha); }
void CGContext::useFill() { setSource(cr_, state_.fill, state_.alpha); }

void CGContextBeginPath(CGContext* c) { cairo_new_path(c->cairo()); }

void CGContextMoveToPoint(CGContext* c, float x, float y) { cairo_move_to(c->cairo(), x, y); }

void CGContextAddLineToPoint(CGContext* c, float x, float y)
{
    cairo_t* cr = c->cairo();
    // A line without a current point starts there, as a move would.
    if (!cairo_has_current_point(cr))
        cairo_move_to(cr, x, y);
    else
        cairo_line_to(cr, x, y);
}

void CGContextAddArcToPoint(CGContext* c, float x1, float y1, float x2, float y2, float radius)
{
    cairo_t* cr = c->cairo();
    if (!cairo_has_current_point(cr)) {
        cairo_move_to(cr, x1, y1);
        return;
    }
    double x0, y0;
    cairo_get_current_point(cr, &x0, &y0);

    // Unit vectors from the corner towards the current point and towards the second point.
    double ax = x0 - x1, ay = y0 - y1;
    double bx = x2 - x1, by = y2 - y1;
    double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    if (radius <= 0 || la == 0 || lb == 0) {
        cairo_line_to(cr, x1, y1);
        return;
    }
    ax /= la;
    ay /= la;
    bx /= lb;
    by /= lb;
    double cosTheta = ax * bx + ay * by;
    double cross = ax * by - ay * bx;
    if (std::fabs(cross) < 1e-9) { // collinear: no circle touches both lines
        cairo_line_to(cr, x1, y1);
        return;
    }
    double theta = std::acos(std::fmax(-1.0, std::fmin(1.0, cosTheta)));
    double tangent = radius / std::tan(theta / 2.0);
    double t1x = x1 + ax * tangent, t1y = y1 + ay * tangent;
    double t2x = x1 + bx * tangent, t2y = y1 + by * tangent;
    double bisx = ax + bx, bisy = ay + by;
    double lbis = std::hypot(bisx, bisy);
    double centreDistance = radius / std::sin(theta / 2.0);
    double cx = x1 + bisx / lbis * centreDistance, cy = y1 + bisy / lbis * centreDistance;

    double start = std::atan2(t1y - cy, t1x - cx);
    double end = std::atan2(t2y - cy, t2x - cx);
    cairo_line_to(cr, t1x, t1y);
    // Travelling current → corner → second point turns one way; the arc turns with it.
    // (In y-down space a positive cross product of the two travel directions is a turn
    // towards increasing angles.)
    double turn = (x1 - x0) * (y2 - y1) - (y1 - y0) * (x2 - x1);
    if (turn > 0)
        cairo_arc(cr, cx, cy, radius, start, end);
    else
        cairo_arc_negative(cr, cx, cy, radius, start, end);
}

void CGContextAddArc(CGContext* c, float x, float y, float radius, float startAngle, float endAngle, int clockwise)
{
    cairo_t* cr = c->cairo();
    if (clockwise)
        cairo_arc_negative(cr, x, y, radius, startAngle, endAngle);
    else
        cairo_arc(cr, x, y, radius, startAngle, endAngle);
}

void CGContextAddRect(CGContext* c, CGRect r) { cairo_rectangle(c->cairo(), r.origin.x, r.origin.y, r.size.width, r.size.height); }

void CGContextAddEllipseInRect(CGContext* c, CGRect r)
{
    cairo_t* cr = c->cairo();
    r = CGRectStandardize(r);
    cairo_new_sub_path(cr);
    if (r.size.width == 0 || r.size.height == 0) {
        // A zero scale would put the Cairo context in an error state for good.
        cairo_move_to(cr, r.origin.x, r.origin.y);
        return;
    }
    cairo_save(cr);
    cairo_translate(cr, r.origin.x + r.size.width / 2.0, r.origin.y + r.size.height / 2.0);
    cairo_scale(cr, r.size.width / 2.0, r.size.height / 2.0);
    cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
    cairo_restore(cr);
    cairo_close_path(cr);
}

void CGContextClosePath(CGContext* c) { cairo_close_path(c->cairo()); }

bool CGContextIsPathEmpty(CGContext* c)
{
    cairo_path_t* path = cairo_copy_path(c->cairo());
    bool empty = path->num_data == 0;
    cairo_path_destroy(path);
    return empty;
}

CGPoint CGContextGetPathCurrentPoint(CGContext* c)
{
    double x = 0, y = 0;
    if (cairo_has_current_point(c->cairo()))
        cairo_get_current_point(c->cairo(), &x, &y);
    return CGPointMake(float(x), float(y));
}

void CGContextSetStrokeColorWithColor(CGContext* c, CGColor color) { c->state_.stroke = color; }
void CGContextSetFillColorWithColor(CGContext* c, CGColor color) { c->state_.fill = color; }
void CGContextSetRGBStrokeColor(CGContext* c, float r, float g, float b, float a)
{
    CGContextSetStrokeColorWithColor(c, CGColor{r, g, b, a});
}
void CGContextSetRGBFillColor(CGContext* c, float r, float g, float b, float a)
{
    CGContextSetFillColorWithColor(c, CGColor{r, g, b, a});
}
void CGContextSetLineWidth(CGContext* c, float width) { cairo_set_line_width(c->cairo(), width); }
void CGContextSetLineCap(CGContext* c, CGLineCap cap)
{
    cairo_set_line_cap(c->cairo(), cap == kCGLineCapRound    ? CAIRO_LINE_CAP_ROUND
                                   : cap == kCGLineCapSquare ? CAIRO_LINE_CAP_SQUARE
                                                             : CAIRO_LINE_CAP_BUTT);
}
void CGContextSetLineJoin(CGContext* c, CGLineJoin join)
{
    cairo_set_line_join(c->cairo(), join == kCGLineJoinRound   ? CAIRO_LINE_JOIN_ROUND
                                    : join == kCGLineJoinBevel ? CAIRO_LINE_JOIN_BEVEL
                                                               : CAIRO_LINE_JOIN_MITER);
}
void CGContextSetAlpha(CGContext* c, float alpha) { c->state_.alpha = alpha; }

void CGContextSaveGState(CGContext* c)
{
    cairo_save(c->cairo());
    c->saved_.push_back(c->state_);
}

void CGContextRestoreGState(CGContext* c)
{
    if (c->saved_.empty())
        return; // more restores than saves: ignored rather than undoing the pass's own setup
    cairo_restore(c->cairo()); // Cairo keeps the path out of its saved state, as we do
    c->state_ = c->saved_.back();
    c->saved_.pop_back();
}

void CGContextTranslateCTM(CGContext* c, float tx, float ty) { cairo_translate(c->cairo(), tx, ty); }
void CGContextScaleCTM(CGContext* c, float sx, float sy)
{
    if (sx != 0 && sy != 0)
        cairo_scale(c->cairo(), sx, sy);
}

void CGContextClipToRect(CGContext* c, CGRect r)
{
    cairo_t* cr = c->cairo();
    cairo_path_t* path = cairo_copy_path(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
    cairo_clip(cr);
    cairo_append_path(cr, path);
    cairo_path_destroy(path);
}

void CGContextStrokePath(CGContext* c)
{
    c->useStroke();
    cairo_stroke(c->cairo());
}

void CGContextFillPath(CGContext* c)
{
    c->useFill();
    cairo_set_fill_rule(c->cairo(), CAIRO_FILL_RULE_WINDING);
    cairo_fill(c->cairo());
}

void CGContextEOFillPath(CGContext* c)
{
    c->useFill();
    cairo_set_fill_rule(c->cairo(), CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(c->cairo());
    cairo_set_fill_rule(c->cairo(), CAIRO_FILL_RULE_WINDING);
}

void CGContextDrawPath(CGContext* c, CGPathDrawingMode mode)
{
    cairo_t* cr = c->cairo();
    switch (mode) {
    case kCGPathFill:
        CGContextFillPath(c);
        return;
    case kCGPathEOFill:
        CGContextEOFillPath(c);
        return;
    case kCGPathStroke:
        CGContextStrokePath(c);
        return;
    case kCGPathFillStroke:
    case kCGPathEOFillStroke:
        c->useFill();
        cairo_set_fill_rule(cr, mode == kCGPathEOFillStroke ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_fill_preserve(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        c->useStroke();
        cairo_stroke(cr);
        return;
    }
    cairo_new_path(cr);
}

void CGContextFillRect(CGContext* c, CGRect r)
{
    cairo_new_path(c->cairo());
    CGContextAddRect(c, r);
    c->useFill();
    cairo_fill(c->cairo());
}

void CGContextStrokeRect(CGContext* c, CGRect r)
{
    cairo_new_path(c->cairo());
    CGContextAddRect(c, r);
    c->useStroke();
    cairo_stroke(c->cairo());
}

void CGContextClearRect(CGContext* c, CGRect r)
{
    cairo_t* cr = c->cairo();
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_new_path(cr);
}

void CGContextFillEllipseInRect(CGContext* c, CGRect r)
{
    cairo_new_path(c->cairo());
    CGContextAddEllipseInRect(c, r);
    c->useFill();
    cairo_fill(c->cairo());
}

void CGContextStrokeEllipseInRect(CGContext* c, CGRect r)
{
    cairo_new_path(c->cairo());
    CGContextAddEllipseInRect(c, r);
    c->useStroke();
    cairo_stroke(c->cairo());
}

CGContext* UIGraphicsGetCurrentContext()
{
    auto& stack = contextStack();
    return stack.empty() ? nullptr : stack.back();
}

void UIGraphicsPushContext(CGContext* c) { contextStack().push_back(c); }

void UIGraphicsPopContext()
{
    auto& stack = contextStack();
    if (!stack.empty())
        stack.pop_back();
}
