#pragma once

#include "platform/graphics/CGContext.h"

// The Cairo context behind a drawing context, for the drawing layer's own sources (text,
// images, bitmaps): nothing outside platform/graphics includes this header.
struct CGCairoAccess {
    static cairo_t* cairo(CGContext* c) { return c->cr_; }
    static cairo_t* cairo(const CGContext& c) { return c.cr_; }
};
