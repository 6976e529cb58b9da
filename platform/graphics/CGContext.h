#pragma once

#include "platform/graphics/CGColor.h"
#include "platform/graphics/CGGeometry.h"

#include <vector>

// Cairo's own declaration, kept to the private parts below: nothing outside the drawing
// layer ever sees or needs cairo.h (the layer's own sources reach it through
// CGCairoAccess.h).
typedef struct _cairo cairo_t;

class CGImage;
class CGGradient;

enum CGPathDrawingMode {
    kCGPathFill = 0,
    kCGPathEOFill = 1,
    kCGPathStroke = 2,
    kCGPathFillStroke = 3,
    kCGPathEOFillStroke = 4,
};

enum CGLineCap { kCGLineCapButt = 0, kCGLineCapRound = 1, kCGLineCapSquare = 2 };
enum CGLineJoin { kCGLineJoinMiter = 0, kCGLineJoinRound = 1, kCGLineJoinBevel = 2 };

// How what is painted combines with what is there. Normal paints over; SourceAtop paints
// only where the destination already has ink, keeping its alpha (tinting a drawn image);
// Copy replaces the destination, alpha included.
enum CGBlendMode { kCGBlendModeNormal = 0, kCGBlendModeCopy = 1, kCGBlendModeSourceAtop = 2 };

// Gradient options: paint the first (last) colour before the start (beyond the end) too.
enum CGGradientDrawingOptions : unsigned {
    kCGGradientDrawsBeforeStartLocation = 1,
    kCGGradientDrawsAfterEndLocation = 2,
};

// One element of a path, in user space at the time it was added.
enum CGPathElementType {
    kCGPathElementMoveToPoint,
    kCGPathElementAddLineToPoint,
    kCGPathElementAddCurveToPoint,
    kCGPathElementCloseSubpath
};
struct CGPathElement {
    CGPathElementType type;
    std::vector<CGPoint> points; // 1 for a move or a line, 3 for a curve (two controls, end), none for a close
};

// The radii of a rectangle's four corners; a corner whose width or height is 0 is square.
// Elliptical corners (width ≠ height) are allowed, as style sheets give them.
struct CGCornerRadii {
    CGSize topLeft, topRight, bottomRight, bottomLeft;
    static CGCornerRadii uniform(float r) { return {{r, r}, {r, r}, {r, r}, {r, r}}; }
};

// The drawing context of one drawing pass.
//
// Cairo does the work. It has a single source where this model keeps a stroke colour and a
// fill colour, and its initial line width is 2; the context keeps both colours itself,
// saves them together with Cairo's state, and starts every pass at line width 1, black on
// both, alpha 1, normal blending, empty path.
class CGContext {
public:
    // A pass of its own over the same pixels as `outer` (a view drawn inside the window's
    // frame): it inherits the transform and the clip, starts from the initial state above,
    // and when it ends, everything it changed (saves left open, layers, clips) is undone.
    explicit CGContext(CGContext& outer);
    virtual ~CGContext();
    CGContext(const CGContext&) = delete;
    CGContext& operator=(const CGContext&) = delete;

    const CGColor& strokeColor() const { return state_.stroke; }
    const CGColor& fillColor() const { return state_.fill; }
    // Cairo puts a context in an error state for good after some misuse (a singular
    // transform, say); from then on it draws nothing.
    bool failed() const;

protected:
    // Borrows `cr`, or takes it over when `owned`; its state is saved now and restored at
    // the end of the pass.
    CGContext(cairo_t* cr, bool owned);

private:
    friend struct CGCairoAccess;
    friend void CGContextSetStrokeColorWithColor(CGContext*, CGColor);
    friend void CGContextSetFillColorWithColor(CGContext*, CGColor);
    friend void CGContextSaveGState(CGContext*);
    friend void CGContextRestoreGState(CGContext*);
    friend void CGContextBeginTransparencyLayer(CGContext*);
    friend void CGContextEndTransparencyLayer(CGContext*);
    friend void CGContextSetAlpha(CGContext*, float);
    friend void CGContextStrokePath(CGContext*);
    friend void CGContextFillPath(CGContext*);
    friend void CGContextEOFillPath(CGContext*);
    friend void CGContextFillEllipseInRect(CGContext*, CGRect);
    friend void CGContextStrokeEllipseInRect(CGContext*, CGRect);
    friend void CGContextDrawPath(CGContext*, CGPathDrawingMode);
    friend void CGContextFillRect(CGContext*, CGRect);
    friend void CGContextStrokeRect(CGContext*, CGRect);
    friend void CGContextDrawImage(CGContext*, CGRect, const CGImage&);
    friend void CGContextDrawLinearGradient(CGContext*, const CGGradient&, CGPoint, CGPoint, unsigned);
    friend void CGContextDrawRadialGradient(CGContext*, const CGGradient&, CGPoint, float, CGPoint, float, unsigned);

    struct State {
        CGColor stroke{0, 0, 0, 1};
        CGColor fill{0, 0, 0, 1};
        float alpha = 1;
    };
    struct Saved {
        State state;
        bool layer; // a transparency layer rather than a plain save
    };
    void begin();
    void useStroke();
    void useFill();

    cairo_t* cr_;
    bool owned_;
    State state_;
    std::vector<Saved> saved_;
};

using CGContextRef = CGContext*;

// Path construction. Coordinates are user-space points.
void CGContextBeginPath(CGContext* c);
void CGContextMoveToPoint(CGContext* c, float x, float y);
void CGContextAddLineToPoint(CGContext* c, float x, float y);
// A straight line from the current point to the first tangent point of the circle of
// `radius` that touches both (current → (x1,y1)) and ((x1,y1) → (x2,y2)), then the arc of
// that circle to the second tangent point. Degenerate cases (no current point, collinear
// points, zero radius) add a line to (x1, y1), as the platform this models does.
void CGContextAddArcToPoint(CGContext* c, float x1, float y1, float x2, float y2, float radius);
// Angles in radians, measured from the x axis towards the y axis (downwards on screen).
// clockwise = 0 sweeps towards increasing angles, clockwise = 1 towards decreasing ones:
// in y-down space "clockwise" names the model's flipped convention, so clockwise = 0 is the
// one that turns clockwise on screen. A line joins the current point to the arc's start.
// The angles are doubles, so that a full turn (2π) is exactly one: rounded to a float it
// overshoots and leaves a sliver of a second turn.
void CGContextAddArc(CGContext* c, float x, float y, float radius, double startAngle, double endAngle, int clockwise);
void CGContextAddRect(CGContext* c, CGRect r);
void CGContextAddEllipseInRect(CGContext* c, CGRect r);
// A closed rectangle with rounded corners, as a sub-path of its own. Radii larger than the
// rectangle allows are scaled down together, keeping their proportions.
void CGContextAddRoundedRect(CGContext* c, CGRect r, float radius);
void CGContextAddRoundedRectWithRadii(CGContext* c, CGRect r, const CGCornerRadii& radii);
void CGContextClosePath(CGContext* c);
bool CGContextIsPathEmpty(CGContext* c);
CGPoint CGContextGetPathCurrentPoint(CGContext* c);
// The current path, as built (arcs as curves) or flattened to lines.
std::vector<CGPathElement> CGContextCopyPath(CGContext* c);
std::vector<CGPathElement> CGContextCopyPathFlattened(CGContext* c);

// State.
void CGContextSetStrokeColorWithColor(CGContext* c, CGColor color);
void CGContextSetFillColorWithColor(CGContext* c, CGColor color);
void CGContextSetRGBFillColor(CGContext* c, float r, float g, float b, float a);
void CGContextSetLineWidth(CGContext* c, float width);
void CGContextSetLineCap(CGContext* c, CGLineCap cap);
void CGContextSetLineJoin(CGContext* c, CGLineJoin join);
// Multiplies everything painted, images included; a transparency layer takes it as its
// group opacity.
void CGContextSetAlpha(CGContext* c, float alpha);
void CGContextSetBlendMode(CGContext* c, CGBlendMode mode);
void CGContextSetShouldAntialias(CGContext* c, bool antialias);
// Saves colours, alpha, line style, blend mode, transform and clip (not the path).
void CGContextSaveGState(CGContext* c);
void CGContextRestoreGState(CGContext* c);
void CGContextTranslateCTM(CGContext* c, float tx, float ty);
void CGContextScaleCTM(CGContext* c, float sx, float sy);

// Clipping narrows until the state is restored.
void CGContextClipToRect(CGContext* c, CGRect r); // keeps the current path
void CGContextClip(CGContext* c);                 // to the current path (non-zero), consuming it
// The clip's bounds in user space (the whole surface when nothing clips).
CGRect CGContextGetClipBoundingBox(CGContext* c);

// Group opacity: what is drawn between begin and end is composed on its own, then painted
// at once with the alpha (and blend mode) in force at begin. Inside, alpha starts at 1 and
// blending at normal. Begin saves the state as CGContextSaveGState does; end restores it.
void CGContextBeginTransparencyLayer(CGContext* c);
void CGContextEndTransparencyLayer(CGContext* c);

// Painting. Each of these consumes the current path.
void CGContextStrokePath(CGContext* c);
void CGContextFillPath(CGContext* c);   // non-zero winding
void CGContextEOFillPath(CGContext* c); // even-odd
void CGContextFillEllipseInRect(CGContext* c, CGRect r);
void CGContextStrokeEllipseInRect(CGContext* c, CGRect r);
void CGContextDrawPath(CGContext* c, CGPathDrawingMode mode); // fills first, then strokes
void CGContextFillRect(CGContext* c, CGRect r);
void CGContextStrokeRect(CGContext* c, CGRect r);
// The whole image scaled into `rect` (smoothly, with its edge pixels reaching the
// rectangle's edges), times the context's alpha. The path is left alone.
void CGContextDrawImage(CGContext* c, CGRect rect, const CGImage& image);
// Fill the clip with a gradient along start → end (colours constant across it), or between
// two circles. The path is left alone.
void CGContextDrawLinearGradient(CGContext* c, const CGGradient& gradient, CGPoint start, CGPoint end,
                                 unsigned options);
void CGContextDrawRadialGradient(CGContext* c, const CGGradient& gradient, CGPoint startCenter, float startRadius,
                                 CGPoint endCenter, float endRadius, unsigned options);

// The context of the drawing pass in progress (null outside one). The window pushes one
// for every drawRect it calls; code that draws into an image of its own pushes its own.
CGContext* UIGraphicsGetCurrentContext();
void UIGraphicsPushContext(CGContext* c);
void UIGraphicsPopContext();
