/*
 * Rectangle arithmetic on values: each function takes copies and returns a new result. Most first
 * pass through CGRectStandardize, so a negative width or height is read as the area it covers.
 * Intersection and union work on min and max edges, and the overlap test is simply a non-empty
 * intersection.
 */
#include "platform/graphics/CGGeometry.h"

#include <algorithm>

CGRect CGRectStandardize(CGRect r)
{
    // The origin moves to the opposite edge before the sign flips: x 10 with width -4 becomes x 6
    // with width 4.
    if (r.size.width < 0) {
        r.origin.x += r.size.width;
        r.size.width = -r.size.width;
    }
    if (r.size.height < 0) {
        r.origin.y += r.size.height;
        r.size.height = -r.size.height;
    }
    return r;
}

float CGRectGetMinX(CGRect r) { return CGRectStandardize(r).origin.x; }
float CGRectGetMinY(CGRect r) { return CGRectStandardize(r).origin.y; }
float CGRectGetMaxX(CGRect r)
{
    r = CGRectStandardize(r);
    return r.origin.x + r.size.width;
}
float CGRectGetMaxY(CGRect r)
{
    r = CGRectStandardize(r);
    return r.origin.y + r.size.height;
}
float CGRectGetMidX(CGRect r)
{
    r = CGRectStandardize(r);
    return r.origin.x + r.size.width / 2.0f;
}
float CGRectGetMidY(CGRect r)
{
    r = CGRectStandardize(r);
    return r.origin.y + r.size.height / 2.0f;
}
float CGRectGetWidth(CGRect r) { return CGRectStandardize(r).size.width; }
float CGRectGetHeight(CGRect r) { return CGRectStandardize(r).size.height; }

CGRect CGRectInset(CGRect r, float dx, float dy)
{
    r = CGRectStandardize(r);
    r.origin.x += dx;
    r.origin.y += dy;
    r.size.width -= 2.0f * dx;
    r.size.height -= 2.0f * dy;
    // Insetting past the middle loses the position as well: width 10 with dx 6 would leave -2, so
    // the zero rectangle is returned. With dx 5 the width is exactly 0 and the origin is kept.
    if (r.size.width < 0 || r.size.height < 0)
        return CGRectZero;
    return r;
}

CGRect CGRectOffset(CGRect r, float dx, float dy)
{
    r.origin.x += dx;
    r.origin.y += dy;
    return r;
}

bool CGRectContainsPoint(CGRect r, CGPoint p)
{
    r = CGRectStandardize(r);
    return p.x >= r.origin.x && p.x < r.origin.x + r.size.width && p.y >= r.origin.y &&
           p.y < r.origin.y + r.size.height;
}

bool CGRectIntersectsRect(CGRect a, CGRect b) { return !CGRectIsEmpty(CGRectIntersection(a, b)); }

CGRect CGRectIntersection(CGRect a, CGRect b)
{
    a = CGRectStandardize(a);
    b = CGRectStandardize(b);
    float x0 = std::max(a.origin.x, b.origin.x);
    float y0 = std::max(a.origin.y, b.origin.y);
    float x1 = std::min(CGRectGetMaxX(a), CGRectGetMaxX(b));
    float y1 = std::min(CGRectGetMaxY(a), CGRectGetMaxY(b));
    // Rectangles that merely share an edge count as not overlapping.
    if (x1 <= x0 || y1 <= y0)
        return CGRectZero;
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

CGRect CGRectUnion(CGRect a, CGRect b)
{
    // An empty rectangle adds nothing, wherever it lies; otherwise a union begun from CGRectZero
    // would always stretch to the origin.
    if (CGRectIsEmpty(a))
        return CGRectStandardize(b);
    if (CGRectIsEmpty(b))
        return CGRectStandardize(a);
    a = CGRectStandardize(a);
    b = CGRectStandardize(b);
    float x0 = std::min(a.origin.x, b.origin.x);
    float y0 = std::min(a.origin.y, b.origin.y);
    float x1 = std::max(CGRectGetMaxX(a), CGRectGetMaxX(b));
    float y1 = std::max(CGRectGetMaxY(a), CGRectGetMaxY(b));
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

bool CGRectIsEmpty(CGRect r) { return r.size.width == 0 || r.size.height == 0; }
