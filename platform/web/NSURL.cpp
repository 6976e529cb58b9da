#include "platform/web/NSURL.h"

#include "platform/web/WebPageEngine.h"

#include <cctype>
#include <memory>

namespace {

// Bytes are read as unsigned: with a signed char, UTF-8 bytes from 0x80 up would be negative and
// count as control characters.
bool hasControl(const std::string& s)
{
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f)
            return true;
    return false;
}

// Spaces inside a link are sent encoded, the way browsers do.
std::string encodeSpaces(const std::string& s)
{
    std::string out;
    for (char c : s)
        out += c == ' ' ? std::string("%20") : std::string(1, c);
    return out;
}

} // namespace

std::shared_ptr<NSURL> NSURL::parse(const std::string& rawText, const NSURL* base)
{
    // Page authors leave spaces around href values; inside, they are not part of a URL.
    const auto first = rawText.find_first_not_of(" \t\r\n\f");
    const auto last = rawText.find_last_not_of(" \t\r\n\f");
    const std::string text =
        encodeSpaces(first == std::string::npos ? std::string() : rawText.substr(first, last - first + 1));
    if (hasControl(text))
        return nullptr;
    if (!base && text.empty())
        return nullptr;

    // The syntax itself (normalising, resolving against the base) is the page engine's.
    URLParts parts;
    const auto& engine = WebPageEngine::current();
    if (base) {
        if (text.empty())
            return std::shared_ptr<NSURL>(new NSURL(*base));
        // Resolving drops the last path segment for these two; they keep the document and
        // replace only the fragment, or the query and the fragment.
        if (text[0] == '#')
            return parse(base->absoluteStringWithoutFragment() + text, nullptr);
        if (text[0] == '?') {
            std::string doc = base->absoluteStringWithoutFragment();
            if (auto q = doc.find('?'); q != std::string::npos)
                doc.erase(q);
            return parse(doc + text, nullptr);
        }
        if (!engine.parseURL(text, &base->text_, parts))
            return nullptr;
    } else {
        // An absolute URL only: a scheme, then ':'.
        const auto colon = text.find(':');
        if (colon == std::string::npos || colon == 0)
            return nullptr;
        for (std::size_t i = 0; i < colon; ++i) {
            const char c = text[i];
            if (!(std::isalnum(static_cast<unsigned char>(c)) || (i > 0 && (c == '+' || c == '-' || c == '.'))))
                return nullptr;
        }
        if (!engine.parseURL(text, nullptr, parts))
            return nullptr;
    }

    auto url = std::shared_ptr<NSURL>(new NSURL());
    url->text_ = std::move(parts.text);
    url->scheme_ = std::move(parts.scheme);
    for (auto& c : url->scheme_)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    url->host_ = std::move(parts.host);
    url->path_ = std::move(parts.path);
    url->fragment_ = std::move(parts.fragment);
    if (url->text_.empty() || url->scheme_.empty())
        return nullptr;
    return url;
}

std::shared_ptr<NSURL> NSURL::URLWithString(const std::string& text) { return parse(text, nullptr); }

std::shared_ptr<NSURL> NSURL::URLWithStringRelativeToURL(const std::string& text, const NSURL& base)
{
    return parse(text, &base);
}

std::shared_ptr<NSURL> NSURL::fileURLWithPath(const std::filesystem::path& path)
{
    const std::string p = std::filesystem::absolute(path).lexically_normal().string();
    std::string encoded = "file://";
    static const char* hex = "0123456789ABCDEF";
    // Goes byte by byte, so a '#' or '?' in a file name cannot start a fragment or query. Byte
    // 0xE9 becomes %E9: the high half is 14, 'E', the low half 9.
    for (unsigned char c : p) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
            encoded += static_cast<char>(c);
        else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 15];
        }
    }
    return parse(encoded, nullptr);
}

std::string NSURL::absoluteStringWithoutFragment() const
{
    const auto hash = text_.find('#');
    return hash == std::string::npos ? text_ : text_.substr(0, hash);
}
