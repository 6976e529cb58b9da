/*
 * Turns text into immutable URLs through curl's URL parser, which also resolves relative text
 * against a base. The public factories all end in parse, which trims and encodes the text, sets it
 * on a curl handle and reads the parts back out. A failure gives null, so a URL that exists has a
 * text and a scheme; its other parts may be empty.
 */
#include "platform/web/NSURL.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>

namespace {

struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// Empty both when the part is absent and when curl refuses it, as it does when decoding would
// yield a control byte (%0A in a path).
std::string part(CURLU* u, CURLUPart which, unsigned flags = 0)
{
    char* value = nullptr;
    if (curl_url_get(u, which, &value, flags) != CURLUE_OK || !value)
        return {};
    std::string s(value);
    curl_free(value);
    return s;
}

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
    // Trimmed before encoding, or the outer spaces would become %20 too: " a b " gives "a%20b".
    const std::string text =
        encodeSpaces(first == std::string::npos ? std::string() : rawText.substr(first, last - first + 1));
    if (hasControl(text))
        return nullptr;
    if (!base && text.empty())
        return nullptr;

    UrlHandle u(curl_url());
    if (!u)
        return nullptr;
    const unsigned setFlags = CURLU_NON_SUPPORT_SCHEME;
    if (base) {
        // With the base already on the handle, setting a relative text later resolves against it.
        if (curl_url_set(u.get(), CURLUPART_URL, base->text_.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
            return nullptr;
        if (text.empty())
            return std::shared_ptr<NSURL>(new NSURL(*base));
        // curl's resolution drops the last path segment for these two; they keep the
        // document and replace only the fragment, or the query and the fragment.
        if (text[0] == '#')
            return parse(base->absoluteStringWithoutFragment() + text, nullptr);
        if (text[0] == '?') {
            std::string doc = base->absoluteStringWithoutFragment();
            // The fragment is gone by now, so a '?' found here starts the query: "?y=2" on
            // "page?x=1#t" gives "page?y=2".
            if (auto q = doc.find('?'); q != std::string::npos)
                doc.erase(q);
            return parse(doc + text, nullptr);
        }
        if (curl_url_set(u.get(), CURLUPART_URL, text.c_str(), setFlags) != CURLUE_OK)
            return nullptr;
    } else {
        // An absolute URL only: a scheme, then ':'.
        const auto colon = text.find(':');
        if (colon == std::string::npos || colon == 0)
            return nullptr;
        // A '/' ahead of the colon, as in "a/b:c", means the colon ends no scheme, so the text is
        // refused.
        for (std::size_t i = 0; i < colon; ++i) {
            const char c = text[i];
            if (!(std::isalnum(static_cast<unsigned char>(c)) || (i > 0 && (c == '+' || c == '-' || c == '.'))))
                return nullptr;
        }
        if (curl_url_set(u.get(), CURLUPART_URL, text.c_str(), setFlags) != CURLUE_OK)
            return nullptr;
    }

    auto url = std::shared_ptr<NSURL>(new NSURL());
    url->text_ = part(u.get(), CURLUPART_URL);
    url->scheme_ = part(u.get(), CURLUPART_SCHEME);
    // isFileURL and isWebURL compare against exact lower case names.
    for (auto& c : url->scheme_)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    url->host_ = part(u.get(), CURLUPART_HOST);
    url->path_ = part(u.get(), CURLUPART_PATH, CURLU_URLDECODE);
    url->fragment_ = part(u.get(), CURLUPART_FRAGMENT, CURLU_URLDECODE);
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
