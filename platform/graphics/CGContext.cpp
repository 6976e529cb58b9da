/*
 * Implements a Core Graphics style drawing interface on top of a Cairo context. The path,
 * transform, clip, line settings and blend mode live in Cairo, while the fill and stroke colours
 * and the global alpha live in state_ and are turned into a Cairo source just before painting.
 * Saves and transparency layers push onto saved_ in step with Cairo's own stack, so they must be
 * closed in the reverse order of opening. Operations that need the path for themselves either copy
 * it and put it back or replace it. A separate stack of plain pointers records the current
 * context.
 */
#include "platform/graphics/CGContext.h"

#include "platform/graphics/CGCairoAccess.h"
#include "platform/graphics/CGGradient.h"
#include "platform/graphics/CGImage.h"

#include <cairo.h>

#include <algorithm>

#include <cmath>
#include <numbers>

namespace {

// The stack does not own its contexts or keep them alive; whoever pushes one must pop it before it
// is destroyed.
std::vector<CGContext*>& contextStack()
{
    static std::vector<CGContext*> stack;
    return stack;
}

// The global alpha multiplies the colour's own: a colour at 0.5 drawn with alpha 0.5 reaches Cairo
// as 0.25.
void setSource(cairo_t* cr, const CGColor& c, float alpha) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * alpha); }

} // namespace

CGContext::CGContext(cairo_t* cr, bool owned) : cr_(cr), owned_(owned) { begin(); }

// Shares the outer context's cairo_t without destroying it. Since begin() saves and the destructor
// restores, the outer context gets its clip, transform and line settings back once this one is
// gone, so it must end before the outer draws again.
CGContext::CGContext(CGContext& outer) : cr_(outer.cr_), owned_(false) { begin(); }

// The save comes first so that the destructor's final restore undoes all the settings below. The
// path is not part of Cairo's saved state: one already being built on the same cairo_t is dropped
// here for good.
void CGContext::begin()
{
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_set_line_width(cr_, 1.0);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr_, 10.0);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_source_rgba(cr_, 0, 0, 0, 1);
}

CGContext::~CGContext()
{
    // Unbalanced saves and layers inside a drawRect must not leak into the next view's pass.
    while (!saved_.empty()) {
        // Each of the two calls ignores an entry of the other kind, so the wrong choice would
        // leave the stack as it is and loop forever.
        if (saved_.back().layer)
            CGContextEndTransparencyLayer(this);
        else
            CGContextRestoreGState(this);
    }
    // Pairs with the save in begin(), and is right only once saved_ is empty, because Cairo
    // restores its innermost save first.
    cairo_restore(cr_);
    if (owned_)
        cairo_destroy(cr_);
}

// A Cairo error sticks to the context and turns later drawing into no-ops, so one check after a
// pass covers the whole pass.
bool CGContext::failed() const { return cairo_status(cr_) != CAIRO_STATUS_SUCCESS; }

// Cairo has a single source for fills and strokes alike, so each painting call must select its
// colour again right before it paints.
void CGContext::useStroke() { setSource(cr_, state_.stroke, state_.alpha); }
void CGContext::useFill() { setSource(cr_, state_.fill, state_.alpha); }

void CGContextBeginPath(CGContext* c) { cairo_new_path(CGCairoAccess::cairo(c)); }

void CGContextMoveToPoint(CGContext* c, float x, float y) { cairo_move_to(CGCairoAccess::cairo(c), x, y); }

void CGContextAddLineToPoint(CGContext* c, float x, float y)
{
    cairo_t* cr = CGCairoAccess::cairo(c);
    // A line without a current point starts there, as a move would.
    if (!cairo_has_current_point(cr))
        cairo_move_to(cr, x, y);
    else
        cairo_line_to(cr, x, y);
}

// Rounds the corner at (x1, y1) with an arc touching both of its sides. From (0, 0) with corner
// (10, 0), second point (10, 10) and radius 4, the angle between the sides is 90°, the tangent
// points are (6, 0) and (10, 4), and the centre is (6, 4); the arc runs from -90° to 0°.
void CGContextAddArcToPoint(CGContext* c, float x1, float y1, float x2, float y2, float radius)
{
    cairo_t* cr = CGCairoAccess::cairo(c);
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
    // With no radius, or a corner that coincides with either neighbour, there is nothing to round,
    // and a zero length would be divided by below.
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
    // Rounding can push the cosine slightly outside -1..1, where acos gives NaN.
    double theta = std::acos(std::fmax(-1.0, std::fmin(1.0, cosTheta)));
    // The distance from the corner to each tangent point; the centre lies on the bisector, radius
    // / sin(θ/2) away from the corner.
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

// Cairo's plain arc follows increasing angles, which look clockwise on screen when y points down;
// a non-zero `clockwise` therefore looks counter-clockwise there. If there is a current point,
// Cairo first joins it to the start of the arc with a line.
void CGContextAddArc(CGContext* c, float x, float y, float radius, double startAngle, double endAngle, int clockwise)
{
    cairo_t* cr = CGCairoAccess::cairo(c);
    if (clockwise)
        cairo_arc_negative(cr, x, y, radius, startAngle, endAngle);
    else
        cairo_arc(cr, x, y, radius, startAngle, endAngle);
}

void CGContextAddRect(CGContext* c, CGRect r)
{
    cairo_rectangle(CGCairoAccess::cairo(c), r.origin.x, r.origin.y, r.size.width, r.size.height);
}

// Draws a unit circle under a temporary transform: for a 20 × 10 rectangle at the origin, the
// centre is (10, 5) and the scale 10 by 5.
void CGContextAddEllipseInRect(CGContext* c, CGRect r)
{
    cairo_t* cr = CGCairoAccess::cairo(c);
    r = CGRectStandardize(r);
    // Without this, the arc would be joined by a line to whatever point the path had reached.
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
    // The points already added stay where they are, while the scale goes away, so a later stroke
    // has an even width all round.
    cairo_restore(cr);
    cairo_close_path(cr);
}

void CGContextClosePath(CGContext* c) { cairo_close_path(CGCairoAccess::cairo(c)); }

// When Cairo cannot copy the path, for instance after an error, it returns one with no data, which
// counts as empty here.
bool CGContextIsPathEmpty(CGContext* c)
{
    cairo_path_t* path = cairo_copy_path(CGCairoAccess::cairo(c));
    bool empty = path->num_data == 0;
    cairo_path_destroy(path);
    return empty;
}

// A path without a current point gives (0, 0), the same answer as a path that really stands there.
CGPoint CGContextGetPathCurrentPoint(CGContext* c)
{
    double x = 0, y = 0;
    if (cairo_has_current_point(CGCairoAccess::cairo(c)))
        cairo_get_current_point(CGCairoAccess::cairo(c), &x, &y);
    return CGPointMake(float(x), float(y));
}

void CGContextAddRoundedRect(CGContext* c, CGRect r, float radius)
{
    CGContextAddRoundedRectWithRadii(c, r, CGCornerRadii::uniform(radius));
}

// Goes round from the top right corner through bottom right, bottom left and top left (with y
// down). Only the corners are added explicitly: Cairo joins each arc to the previous point with a
// line, and closing the path supplies the top side.
void CGContextAddRoundedRectWithRadii(CGContext* c, CGRect r, const CGCornerRadii& radii)
{
    cairo_t* cr = CGCairoAccess::cairo(c);
    r = CGRectStandardize(r);
    const double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    // Negative, infinite and NaN radii become 0, a square corner, before they can spoil the sums
    // below.
    auto clean = [](CGSize s) {
        return CGSize{std::max(0.0f, std::isfinite(s.width) ? s.width : 0.0f),
                      std::max(0.0f, std::isfinite(s.height) ? s.height : 0.0f)};
    };
    CGSize tl = clean(radii.topLeft), tr = clean(radii.topRight), br = clean(radii.bottomRight),
           bl = clean(radii.bottomLeft);
    // Two corners on one side may take at most its length: scale all of them by the
    // smallest factor that makes every side fit.
    double k = 1;
    // On a side of 100, radii of 80 and 40 add up to 120, so k drops to 0.833 and they become
    // about 66.7 and 33.3. The one factor applies to all corners, which keeps their proportions; a
    // side of length 0 makes every corner square.
    auto fit = [&](double sum, double side) {
        if (sum > side && sum > 0)
            k = std::min(k, side / sum);
    };
    fit(tl.width + tr.width, w);
    fit(bl.width + br.width, w);
    fit(tl.height + bl.height, h);
    fit(tr.height + br.height, h);
    const double pi = std::numbers::pi;
    // The signs point from the arc's centre towards the corner, and `from` is the starting angle
    // of the quarter turn. For a top right corner at (100, 0) with radius 10, the centre is (90,
    // 10) and the arc runs from (90, 0) to (100, 10).
    auto arc = [&](CGSize s, double cornerX, double cornerY, double signX, double signY, double from) {
        const double rx = s.width * k, ry = s.height * k;
        // A corner needs both radii; handling this here also keeps a zero out of the scale below.
        if (rx <= 0 || ry <= 0) {
            cairo_line_to(cr, cornerX, cornerY);
            return;
        }
        const double cx = cornerX - signX * rx, cy = cornerY - signY * ry;
        if (rx == ry) {
            cairo_arc(cr, cx, cy, rx, from, from + pi / 2);
            return;
        }
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, from, from + pi / 2);
        cairo_restore(cr);
    };
    cairo_new_sub_path(cr);
    arc(tr, x + w, y, 1, -1, -pi / 2);
    arc(br, x + w, y + h, 1, 1, 0);
    arc(bl, x, y + h, -1, 1, pi / 2);
    arc(tl, x, y, -1, -1, pi);
    cairo_close_path(cr);
}

namespace {

// Takes ownership of the Cairo path and destroys it after converting it.
std::vector<CGPathElement> elementsOf(cairo_path_t* path)
{
    std::vector<CGPathElement> out;
    // A header's length counts the header itself along with its points: a curve has length 4, so
    // its three points are at indices 1 to 3 and the next element starts 4 entries on.
    for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
        const cairo_path_data_t* d = &path->data[i];
        CGPathElement e{};
        switch (d->header.type) {
        case CAIRO_PATH_MOVE_TO:
            e.type = kCGPathElementMoveToPoint;
            break;
        case CAIRO_PATH_LINE_TO:
            e.type = kCGPathElementAddLineToPoint;
            break;
        case CAIRO_PATH_CURVE_TO:
            e.type = kCGPathElementAddCurveToPoint;
            break;
        case CAIRO_PATH_CLOSE_PATH:
            e.type = kCGPathElementCloseSubpath;
            break;
        }
        for (int k = 1; k < d->header.length; ++k)
            e.points.push_back(CGPointMake(float(d[k].point.x), float(d[k].point.y)));
        out.push_back(std::move(e));
    }
    cairo_path_destroy(path);
    return out;
}

} // namespace

std::vector<CGPathElement> CGContextCopyPath(CGContext* c)
{
    return elementsOf(cairo_copy_path(CGCairoAccess::cairo(c)));
}

// Cairo replaces curves with short line segments here, so the result holds no curve elements.
std::vector<CGPathElement> CGContextCopyPathFlattened(CGContext* c)
{
    return elementsOf(cairo_copy_path_flat(CGCairoAccess::cairo(c)));
}

// Colours are only recorded here; they take effect when something is painted, so one set after the
// path was built still applies to it.
void CGContextSetStrokeColorWithColor(CGContext* c, CGColor color) { c->state_.stroke = color; }
void CGContextSetFillColorWithColor(CGContext* c, CGColor color) { c->state_.fill = color; }
void CGContextSetRGBFillColor(CGContext* c, float r, float g, float b, float a)
{
    CGContextSetFillColorWithColor(c, CGColor{r, g, b, a});
}
void CGContextSetLineWidth(CGContext* c, float width) { cairo_set_line_width(CGCairoAccess::cairo(c), width); }
void CGContextSetLineCap(CGContext* c, CGLineCap cap)
{
    cairo_set_line_cap(CGCairoAccess::cairo(c), cap == kCGLineCapRound    ? CAIRO_LINE_CAP_ROUND
                                                : cap == kCGLineCapSquare ? CAIRO_LINE_CAP_SQUARE
                                                                          : CAIRO_LINE_CAP_BUTT);
}
void CGContextSetLineJoin(CGContext* c, CGLineJoin join)
{
    cairo_set_line_join(CGCairoAccess::cairo(c), join == kCGLineJoinRound   ? CAIRO_LINE_JOIN_ROUND
                                                 : join == kCGLineJoinBevel ? CAIRO_LINE_JOIN_BEVEL
                                                                            : CAIRO_LINE_JOIN_MITER);
}
// Read at each painting call rather than handed to Cairo, so it covers fills, strokes, images and
// gradients alike.
void CGContextSetAlpha(CGContext* c, float alpha) { c->state_.alpha = alpha; }

// Cairo's stack and saved_ must grow together: Cairo keeps the clip, transform and line settings,
// while the entry keeps the colours and alpha that Cairo knows nothing of.
void CGContextSaveGState(CGContext* c)
{
    cairo_save(c->cr_);
    c->saved_.push_back({c->state_, false});
}

void CGContextRestoreGState(CGContext* c)
{
    // More restores than saves (or a restore inside a layer) are ignored rather than undoing
    // the pass's own setup.
    if (c->saved_.empty() || c->saved_.back().layer)
        return;
    cairo_restore(c->cr_); // Cairo keeps the path out of its saved state, as we do
    c->state_ = c->saved_.back().state;
    c->saved_.pop_back();
}

void CGContextBeginTransparencyLayer(CGContext* c)
{
    cairo_t* cr = c->cr_;
    // Pushed before alpha is reset below, so that ending the layer finds the alpha to composite
    // the whole layer with.
    c->saved_.push_back({c->state_, true});
    // The group keeps the path; Cairo's push also saves its state.
    cairo_path_t* path = cairo_copy_path(cr);
    cairo_push_group(cr);
    // Only the drawing inside the layer starts with normal blending; the outer mode was saved by
    // the push and applies when the layer is painted back.
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_new_path(cr);
    cairo_append_path(cr, path);
    cairo_path_destroy(path);
    // The layer's alpha must count once, for the finished group. Left in place, it would also fade
    // each shape inside, and overlapping shapes would show through one another.
    c->state_.alpha = 1;
}

void CGContextEndTransparencyLayer(CGContext* c)
{
    if (c->saved_.empty() || !c->saved_.back().layer)
        return;
    cairo_t* cr = c->cr_;
    // Saves made inside the layer and left open end with it.
    cairo_path_t* path = cairo_copy_path(cr);
    // Also restores the Cairo state saved by the push, so the paint below uses the clip, transform
    // and blend mode from outside the layer.
    cairo_pop_group_to_source(cr);
    c->state_ = c->saved_.back().state;
    c->saved_.pop_back();
    if (c->state_.alpha >= 1.0f)
        cairo_paint(cr);
    else
        cairo_paint_with_alpha(cr, c->state_.alpha);
    cairo_new_path(cr);
    cairo_append_path(cr, path);
    cairo_path_destroy(path);
}

// Copy replaces what is underneath, including its alpha, and source-atop draws only where
// something already is; any other mode falls back to normal blending. Cairo holds the mode, so a
// save and restore cover it.
void CGContextSetBlendMode(CGContext* c, CGBlendMode mode)
{
    cairo_set_operator(CGCairoAccess::cairo(c), mode == kCGBlendModeCopy         ? CAIRO_OPERATOR_SOURCE
                                                : mode == kCGBlendModeSourceAtop ? CAIRO_OPERATOR_ATOP
                                                                                 : CAIRO_OPERATOR_OVER);
}

void CGContextSetShouldAntialias(CGContext* c, bool antialias)
{
    cairo_set_antialias(CGCairoAccess::cairo(c), antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void CGContextTranslateCTM(CGContext* c, float tx, float ty) { cairo_translate(CGCairoAccess::cairo(c), tx, ty); }
void CGContextScaleCTM(CGContext* c, float sx, float sy)
{
    // A zero factor makes the matrix impossible to invert, which Cairo treats as a lasting error,
    // so such a scale is ignored.
    if (sx != 0 && sy != 0)
        cairo_scale(CGCairoAccess::cairo(c), sx, sy);
}

// Narrows the clip to its intersection with the rectangle; only restoring an earlier state widens
// it again. Cairo clips with the current path and consumes it, so the caller's path is set aside
// and put back.
void CGContextClipToRect(CGContext* c, CGRect r)
{
    cairo_t* cr = CGCairoAccess::cairo(c);
    cairo_path_t* path = cairo_copy_path(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
    cairo_clip(cr);
    cairo_append_path(cr, path);
    cairo_path_destroy(path);
}

// Unlike CGContextClipToRect, this clips to the caller's own path and uses it up.
void CGContextClip(CGContext* c)
{
    cairo_t* cr = CGCairoAccess::cairo(c);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_clip(cr);
}

// The box is in user space, so it depends on the transform: a 200 pixel wide clip measures 100
// under a scale of 2.
CGRect CGContextGetClipBoundingBox(CGContext* c)
{
    double x1, y1, x2, y2;
    cairo_clip_extents(CGCairoAccess::cairo(c), &x1, &y1, &x2, &y2);
    return CGRectMake(float(x1), float(y1), float(x2 - x1), float(y2 - y1));
}

void CGContextStrokePath(CGContext* c)
{
    c->useStroke();
    cairo_stroke(CGCairoAccess::cairo(c));
}

void CGContextFillPath(CGContext* c)
{
    c->useFill();
    cairo_set_fill_rule(CGCairoAccess::cairo(c), CAIRO_FILL_RULE_WINDING);
    cairo_fill(CGCairoAccess::cairo(c));
}

void CGContextEOFillPath(CGContext* c)
{
    c->useFill();
    cairo_set_fill_rule(CGCairoAccess::cairo(c), CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(CGCairoAccess::cairo(c));
    // Winding is the rule begin() sets, and the rectangle and ellipse fills use it without setting
    // it themselves.
    cairo_set_fill_rule(CGCairoAccess::cairo(c), CAIRO_FILL_RULE_WINDING);
}

void CGContextFillEllipseInRect(CGContext* c, CGRect r)
{
    // Any path under construction is discarded, and the fill below clears the ellipse too, so the
    // context is left with an empty path.
    cairo_new_path(CGCairoAccess::cairo(c));
    CGContextAddEllipseInRect(c, r);
    c->useFill();
    cairo_fill(CGCairoAccess::cairo(c));
}

void CGContextStrokeEllipseInRect(CGContext* c, CGRect r)
{
    cairo_new_path(CGCairoAccess::cairo(c));
    CGContextAddEllipseInRect(c, r);
    c->useStroke();
    cairo_stroke(CGCairoAccess::cairo(c));
}

void CGContextDrawPath(CGContext* c, CGPathDrawingMode mode)
{
    cairo_t* cr = CGCairoAccess::cairo(c);
    switch (mode) {
    case kCGPathFill:
        CGContextFillPath(c);
        return;
    case kCGPathEOFill:
        c->useFill();
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        return;
    case kCGPathStroke:
        CGContextStrokePath(c);
        return;
    case kCGPathFillStroke:
    case kCGPathEOFillStroke:
        c->useFill();
        cairo_set_fill_rule(cr, mode == kCGPathEOFillStroke ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        // The plain fill would consume the path that the stroke still needs. Stroking second keeps
        // the inner half of the line on top of the fill.
        cairo_fill_preserve(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        c->useStroke();
        cairo_stroke(cr);
        return;
    }
    // Reached only by a mode outside the cases above; the path is dropped as it is after the
    // others.
    cairo_new_path(cr);
}

void CGContextFillRect(CGContext* c, CGRect r)
{
    cairo_new_path(CGCairoAccess::cairo(c));
    CGContextAddRect(c, r);
    c->useFill();
    cairo_fill(CGCairoAccess::cairo(c));
}

void CGContextStrokeRect(CGContext* c, CGRect r)
{
    cairo_new_path(CGCairoAccess::cairo(c));
    CGContextAddRect(c, r);
    c->useStroke();
    cairo_stroke(CGCairoAccess::cairo(c));
}

void CGContextDrawImage(CGContext* c, CGRect rect, const CGImage& image)
{
    cairo_t* cr = c->cr_;
    rect = CGRectStandardize(rect);
    // Nothing would be visible, and an empty rectangle would lead to a zero scale below.
    if (rect.size.width <= 0 || rect.size.height <= 0 || c->state_.alpha <= 0)
        return;
    cairo_path_t* path = cairo_copy_path(cr);
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    // Needed because the padded source below extends without end: the clip is what confines the
    // paint to the rectangle.
    cairo_clip(cr);
    cairo_translate(cr, rect.origin.x, rect.origin.y);
    // Maps image pixels onto the rectangle: an image 50 pixels wide in a rectangle 100 wide is
    // scaled by 2.
    cairo_scale(cr, rect.size.width / image.width(), rect.size.height / image.height());
    cairo_set_source_surface(cr, image.surface_, 0, 0);
    // The edge pixels are repeated outwards rather than faded into nothing, so that an image
    // scaled up keeps a crisp border and pieces of one image meet without a seam.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    if (c->state_.alpha >= 1.0f)
        cairo_paint(cr);
    else
        cairo_paint_with_alpha(cr, c->state_.alpha);
    cairo_restore(cr);
    cairo_new_path(cr);
    cairo_append_path(cr, path);
    cairo_path_destroy(path);
}

namespace {

// Takes over the pattern and destroys it at the end. The paint covers the whole clip, so a caller
// confines a gradient to a shape by clipping first; the current path is kept.
void paintGradient(CGContext* c, cairo_pattern_t* pattern, const CGGradient& gradient, unsigned options, float alpha)
{
    cairo_t* cr = CGCairoAccess::cairo(c);
    for (const auto& stop : gradient.stops())
        cairo_pattern_add_color_stop_rgba(pattern, std::clamp(stop.location, 0.0, 1.0), stop.color.r, stop.color.g,
                                          stop.color.b, stop.color.a * alpha);
    // Cairo pads both ends or neither; a gradient asked to pad one end only pads none.
    const unsigned both = kCGGradientDrawsBeforeStartLocation | kCGGradientDrawsAfterEndLocation;
    cairo_pattern_set_extend(pattern, (options & both) == both ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
    cairo_path_t* path = cairo_copy_path(cr);
    cairo_save(cr);
    cairo_set_source(cr, pattern);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_new_path(cr);
    cairo_append_path(cr, path);
    cairo_path_destroy(path);
    cairo_pattern_destroy(pattern);
}

} // namespace

void CGContextDrawLinearGradient(CGContext* c, const CGGradient& gradient, CGPoint start, CGPoint end, unsigned options)
{
    paintGradient(c, cairo_pattern_create_linear(start.x, start.y, end.x, end.y), gradient, options, c->state_.alpha);
}

void CGContextDrawRadialGradient(CGContext* c, const CGGradient& gradient, CGPoint startCenter, float startRadius,
                                 CGPoint endCenter, float endRadius, unsigned options)
{
    // A negative radius counts as 0, which makes that circle a point.
    paintGradient(c,
                  cairo_pattern_create_radial(startCenter.x, startCenter.y, std::max(0.0f, startRadius), endCenter.x,
                                              endCenter.y, std::max(0.0f, endRadius)),
                  gradient, options, c->state_.alpha);
}

// The context pushed last is the current one; null means none is pushed.
CGContext* UIGraphicsGetCurrentContext()
{
    auto& stack = contextStack();
    return stack.empty() ? nullptr : stack.back();
}

void UIGraphicsPushContext(CGContext* c) { contextStack().push_back(c); }

// A pop on an empty stack does nothing.
void UIGraphicsPopContext()
{
    auto& stack = contextStack();
    if (!stack.empty())
        stack.pop_back();
}
