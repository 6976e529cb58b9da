#pragma once

#include <cstddef>
#include <memory>
#include <string>

struct _PangoLayout;
struct _cairo;

// A font chosen by a family list, a size, a weight and a slant, with its metrics.
// Copies share the font; measuring is done once and kept.
class CGFont {
public:
    // `family`: a comma-separated list, the first one installed wins ("Inter, DejaVu Sans,
    // sans-serif"; the generic names serif, sans-serif and monospace are understood).
    // `size` in points (the em box); `weight` 100..900, 400 normal, 700 bold.
    CGFont(std::string family, float size, int weight = 400, bool italic = false);

    // Starts reading the system's font configuration on a thread of its own, so that the first
    // text this thread draws does not wait for it. Returns at once; later calls do nothing.
    static void startLoadingFonts();

    const std::string& family() const;
    float size() const;
    int weight() const;
    bool italic() const;

    // In points: above and below the baseline, from one baseline to the next, and the height
    // of a lower-case x.
    struct Metrics {
        float ascent = 0, descent = 0, lineHeight = 0, xHeight = 0;
    };
    const Metrics& metrics() const;
    // The advance of one line of text (UTF-8; invalid bytes count as replacement characters).
    float widthOfText(const std::string& text) const;
    // The byte offset of the character boundary nearest to `x` points from the start of one
    // line of well-formed UTF-8 text (0 before it, text.size() past its end). One layout of
    // the text, however long it is.
    std::size_t offsetNearestX(const std::string& text, float x) const;

private:
    friend class TextRenderer;
    // A Pango layout of `text` in this font for `cr` (the caller unreferences it).
    _PangoLayout* layoutFor(_cairo* cr, const std::string& text, unsigned decorations) const;
    struct Impl;
    std::shared_ptr<Impl> impl_;
};
