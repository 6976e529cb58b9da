/*
 * Parses a URL with curl's URL API and copies its parts out as strings. UrlHandle releases the
 * handle on every return path, and part() frees the string curl allocates.
 */
#include "platform/web/engine/CurlURLSyntax.h"

#include <curl/curl.h>

#include <memory>

namespace {

struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// A missing part and a failed read both give an empty string.
std::string part(CURLU* u, CURLUPart which, unsigned flags = 0)
{
    char* value = nullptr;
    if (curl_url_get(u, which, &value, flags) != CURLUE_OK || !value)
        return {};
    std::string s(value);
    curl_free(value);
    return s;
}

} // namespace

bool curlParseURL(const std::string& text, const std::string* base, URLParts& out)
{
    UrlHandle u(curl_url());
    if (!u)
        return false;
    // Lets schemes curl cannot transfer, such as mailto, still parse.
    const unsigned flags = CURLU_NON_SUPPORT_SCHEME;
    if (base && curl_url_set(u.get(), CURLUPART_URL, base->c_str(), flags) != CURLUE_OK)
        return false;
    // With the base already in the handle, curl resolves relative text against it: b.html against
    // the path /a/c.html gives /a/b.html.
    if (curl_url_set(u.get(), CURLUPART_URL, text.c_str(), flags) != CURLUE_OK)
        return false;
    out.text = part(u.get(), CURLUPART_URL);
    out.scheme = part(u.get(), CURLUPART_SCHEME);
    out.host = part(u.get(), CURLUPART_HOST);
    out.path = part(u.get(), CURLUPART_PATH, CURLU_URLDECODE);
    out.fragment = part(u.get(), CURLUPART_FRAGMENT, CURLU_URLDECODE);
    return true;
}
