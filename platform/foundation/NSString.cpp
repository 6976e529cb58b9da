#include "platform/foundation/NSString.h"

#include <algorithm>
#include <cstdint>
#include <limits>

std::int32_t NSStringIntValue(const std::string& text)
{
    std::size_t i = 0;
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (i < text.size() && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Accumulated as a magnitude that stops growing one past the range, so any number of
    // digits is safe.
    constexpr std::int64_t kLimit = std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1;
    std::int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        magnitude = std::min<std::int64_t>(kLimit, magnitude * 10 + (text[i] - '0'));
    if (negative)
        return static_cast<std::int32_t>(-magnitude); // -2147483648 at most
    return static_cast<std::int32_t>(std::min<std::int64_t>(magnitude, kLimit - 1));
}
