#pragma once

#include "platform/graphics/CGContext.h"

#include <memory>

// The Cairo context behind a drawing context, for the drawing layer's own sources (text,
// images, bitmaps) and for tests that check what reaches Cairo: nothing else outside
// platform/graphics includes this header (the include check keeps cairo.h out of the
// other layers anyway).
struct CGCairoAccess {
    // A drawing pass over `cr`, which stays the caller's: for tests that record what the
    // drawing does on a surface of their own (a script surface, say).
    static std::unique_ptr<CGContext> borrow(cairo_t* cr)
    {
        return std::unique_ptr<CGContext>(new CGContext(cr, false));
    }
    static cairo_t* cairo(CGContext* c) { return c->cr_; }
    static cairo_t* cairo(const CGContext& c) { return c.cr_; }
    // A context to lay text out on without drawing it. One per thread: a cairo context is
    // used by one thread at a time (a web page is measured on the worker while the screen's
    // labels are measured on the loop); Pango's default font map is per thread already.
    static cairo_t* measuringContext();
};
