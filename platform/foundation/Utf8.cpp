/*
 * Measures, checks and displays UTF-8 text. One helper measures the sequence at an index, giving 0
 * for a malformed one; validation hops from sequence to sequence and fails at the first 0, while
 * the printable form uses the same measurement to choose between copying and escaping.
 */
#include "platform/foundation/Utf8.h"

#include <cstdio>

namespace {

// The length of the well-formed sequence that starts at text[i], or 0 when there is none.
std::size_t sequenceLength(std::string_view text, std::size_t i)
{
    // Plain char may be signed, which would make bytes from 0x80 up compare as negative.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    if (c < 0x80)
        return 1;
    std::size_t n;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0)
            low = 0xA0; // overlong
        else if (c == 0xED)
            high = 0x9F; // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0)
            low = 0x90; // overlong
        else if (c == 0xF4)
            high = 0x8F; // above U+10FFFF
    } else
        return 0;
    // This must come before the reads below: a sequence cut off by the end of the text would run
    // past it.
    if (i + n > text.size())
        return 0;
    if (byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
            return 0;
    return n;
}

} // namespace

bool isValidUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = sequenceLength(text, i);
        if (!n)
            return false;
        i += n;
    }
    return true;
}

std::string printableText(std::string_view text, std::size_t limit)
{
    std::string out;
    std::size_t i = 0;
    // The limit counts input bytes and is tested only between characters, so none is split: "ab€"
    // with limit 3 passes at i = 2 and copies all three bytes of the euro sign.
    while (i < text.size() && i < limit) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const std::size_t n = sequenceLength(text, i);
        if (n > 1) {
            out.append(text.substr(i, n));
            i += n;
            continue;
        }
        // Only one byte is consumed per escape, so a truncated E2 82 comes out as \xe2\x82.
        if (n == 0 || c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
        ++i;
    }
    if (i < text.size())
        out += "...";
    return out;
}
