#pragma once

// Points, sizes and rectangles in screen points, 32-bit float throughout: the controls'
// ratio arithmetic is fixed in float and must not be widened behind its back.

struct CGPoint {
    float x = 0, y = 0;
    friend bool operator==(const CGPoint&, const CGPoint&) = default;
};

struct CGSize {
    float width = 0, height = 0;
    friend bool operator==(const CGSize&, const CGSize&) = default;
};

struct CGRect {
    CGPoint origin;
    CGSize size;
    friend bool operator==(const CGRect&, const CGRect&) = default;
};

inline constexpr CGRect CGRectZero{};
inline constexpr CGPoint CGPointZero{};
inline constexpr CGSize CGSizeZero{};

inline CGPoint CGPointMake(float x, float y) { return CGPoint{x, y}; }
inline CGSize CGSizeMake(float w, float h) { return CGSize{w, h}; }
inline CGRect CGRectMake(float x, float y, float w, float h) { return CGRect{{x, y}, {w, h}}; }

// A rectangle given with a negative width or height covers the same area as its
// normalised form; the Min/Max getters read it that way.
CGRect CGRectStandardize(CGRect r);

float CGRectGetMinX(CGRect r);
float CGRectGetMidX(CGRect r);
float CGRectGetMaxX(CGRect r);
float CGRectGetMinY(CGRect r);
float CGRectGetMidY(CGRect r);
float CGRectGetMaxY(CGRect r);
float CGRectGetWidth(CGRect r);
float CGRectGetHeight(CGRect r);

// Moves each edge inwards by dx / dy (outwards when negative).
CGRect CGRectInset(CGRect r, float dx, float dy);
CGRect CGRectOffset(CGRect r, float dx, float dy);
// Min edges inclusive, max edges exclusive, so that tiled rectangles never share a point.
bool CGRectContainsPoint(CGRect r, CGPoint p);
bool CGRectIntersectsRect(CGRect a, CGRect b);
// Empty (CGRectNull-like zero rect) when the two do not overlap.
CGRect CGRectIntersection(CGRect a, CGRect b);
CGRect CGRectUnion(CGRect a, CGRect b);
bool CGRectIsEmpty(CGRect r);
