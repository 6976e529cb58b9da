#pragma once

#include "platform/graphics/CGColor.h"
#include "platform/graphics/CGGeometry.h"

#include <vector>

// Cairo's own declaration, repeated so that code above the platform never needs cairo.h.
typedef struct _cairo cairo_t;

enum CGPathDrawingMode {
    kCGPathFill = 0,
    kCGPathEOFill = 1,
    kCGPathStroke = 2,
    kCGPathFillStroke = 3,
    kCGPathEOFillStroke = 4,
};

enum CGLineCap { kCGLineCapButt = 0, kCGLineCapRound = 1, kCGLineCapSquare = 2 };
enum CGLineJoin { kCGLineJoinMiter = 0, kCGLineJoinRound = 1, kCGLineJoinBevel = 2 };

// The drawing context of one drawing pass, over a Cairo context.
//
// Cairo has a single source where this model keeps a stroke colour and a fill colour, and
// its initial line width is 2; the context keeps both colours itself, saves them together
// with Cairo's state, and starts every pass at line width 1, black on both, empty path.
class CGContext {
public:
    // Borrows `cr` (left open); its current state is saved and restored on destruction.
    explicit CGContext(cairo_t* cr);
    ~CGContext();
    CGContext(const CGContext&) = delete;
    CGContext& operator=(const CGContext&) = delete;

    // The platform's own drawing (images, text) goes straight to Cairo.
    cairo_t* cairo() const { return cr_; }

    const CGColor& strokeColor() const { return state_.stroke; }
    const CGColor& fillColor() const { return state_.fill; }

private:
    friend void CGContextSetStrokeColorWithColor(CGContext*, CGColor);
    friend void CGContextSetFillColorWithColor(CGContext*, CGColor);
    friend void CGContextSaveGState(CGContext*);
    friend void CGContextRestoreGState(CGContext*);
    friend void CGContextSetAlpha(CGContext*, float);
    friend void CGContextStrokePath(CGContext*);
    friend void CGContextFillPath(CGContext*);
    friend void CGContextEOFillPath(CGContext*);
    friend void CGContextDrawPath(CGContext*, CGPathDrawingMode);
    friend void CGContextFillRect(CGContext*, CGRect);
    friend void CGContextStrokeRect(CGContext*, CGRect);
    friend void CGContextFillEllipseInRect(CGContext*, CGRect);
    friend void CGContextStrokeEllipseInRect(CGContext*, CGRect);

    struct State {
        CGColor stroke{0, 0, 0, 1};
        CGColor fill{0, 0, 0, 1};
        float alpha = 1;
    };
    void useStroke();
    void useFill();

    cairo_t* cr_;
    State state_;
    std::vector<State> saved_;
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
// Angles in radians; clockwise = 1 turns towards negative angles in a y-down space,
// matching the model's convention of a flipped context.
void CGContextAddArc(CGContext* c, float x, float y, float radius, float startAngle, float endAngle,
                     int clockwise);
void CGContextAddRect(CGContext* c, CGRect r);
void CGContextAddEllipseInRect(CGContext* c, CGRect r);
void CGContextClosePath(CGContext* c);
bool CGContextIsPathEmpty(CGContext* c);
CGPoint CGContextGetPathCurrentPoint(CGContext* c);

// State.
void CGContextSetStrokeColorWithColor(CGContext* c, CGColor color);
void CGContextSetFillColorWithColor(CGContext* c, CGColor color);
void CGContextSetRGBStrokeColor(CGContext* c, float r, float g, float b, float a);
void CGContextSetRGBFillColor(CGContext* c, float r, float g, float b, float a);
void CGContextSetLineWidth(CGContext* c, float width);
void CGContextSetLineCap(CGContext* c, CGLineCap cap);
void CGContextSetLineJoin(CGContext* c, CGLineJoin join);
void CGContextSetAlpha(CGContext* c, float alpha);
void CGContextSaveGState(CGContext* c);
void CGContextRestoreGState(CGContext* c);
void CGContextTranslateCTM(CGContext* c, float tx, float ty);
void CGContextScaleCTM(CGContext* c, float sx, float sy);
void CGContextClipToRect(CGContext* c, CGRect r);

// Painting. Each of these consumes the current path.
void CGContextStrokePath(CGContext* c);
void CGContextFillPath(CGContext* c);   // non-zero winding
void CGContextEOFillPath(CGContext* c); // even-odd
void CGContextDrawPath(CGContext* c, CGPathDrawingMode mode); // fills first, then strokes
void CGContextFillRect(CGContext* c, CGRect r);
void CGContextStrokeRect(CGContext* c, CGRect r);
void CGContextClearRect(CGContext* c, CGRect r);
void CGContextFillEllipseInRect(CGContext* c, CGRect r);
void CGContextStrokeEllipseInRect(CGContext* c, CGRect r);

// The context of the drawing pass in progress (null outside one). The window pushes one
// for every drawRect it calls; code that draws into an image of its own pushes its own.
CGContext* UIGraphicsGetCurrentContext();
void UIGraphicsPushContext(CGContext* c);
void UIGraphicsPopContext();
