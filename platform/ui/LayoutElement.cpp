/*
 * Reads typed values out of one JSON object of a layout and turns each wrong value into an error
 * that says where it stands. The typed getters go through raw(), directly or by way of number() or
 * string(), and raw() notes the key in a mutable set, so even const reads leave a trace. The
 * loader compares that set with the keys present once the view has been made. An absent key is not
 * an error here: the caller decides whether it was needed.
 */
#include "platform/ui/LayoutElement.h"

#include "platform/ui/LayoutError.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIControl.h"
#include "platform/ui/UIImage.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

// Keeps a reference to the node, not a copy, so the parsed document must outlive the element.
// Class and outlet are picked up here only for error messages: a value of the wrong kind is passed
// over without an error, and neither key is marked as read.
LayoutElement::LayoutElement(const nlohmann::json& node, std::string file, std::string path)
    : node_(node), file_(std::move(file)), path_(std::move(path))
{
    if (node_.is_object()) {
        if (auto it = node_.find("class"); it != node_.end() && it->is_string())
            className_ = it->get<std::string>();
        if (auto it = node_.find("outlet"); it != node_.end() && it->is_string())
            outlet_ = it->get<std::string>();
    }
}

std::string LayoutElement::where() const
{
    // With an outlet but no class the text reads like: file.json: root (? "name"). With neither,
    // the brackets are left out.
    std::string w = file_ + ": " + path_;
    if (!className_.empty() || !outlet_.empty()) {
        w += " (";
        w += className_.empty() ? "?" : className_;
        if (!outlet_.empty())
            w += " \"" + outlet_ + "\"";
        w += ")";
    }
    return w;
}

void LayoutElement::fail(const std::string& message) const { throw LayoutError(where() + ": " + message); }

bool LayoutElement::has(const std::string& key) const { return node_.is_object() && node_.contains(key); }

const nlohmann::json* LayoutElement::raw(const std::string& key) const
{
    if (!node_.is_object())
        return nullptr;
    auto it = node_.find(key);
    if (it == node_.end())
        return nullptr;
    // Marked before the value is checked, and only when the key exists, so the set holds no key
    // that was merely asked for through this method.
    read_.insert(key);
    return &*it;
}

std::optional<double> LayoutElement::number(const std::string& key) const
{
    const nlohmann::json* v = raw(key);
    if (!v)
        return std::nullopt;
    if (!v->is_number() || !std::isfinite(v->get<double>()))
        fail("\"" + key + "\" must be a number, not " + v->dump());
    return v->get<double>();
}

std::optional<int> LayoutElement::integer(const std::string& key) const
{
    auto n = number(key);
    if (!n)
        return std::nullopt;
    // The range is tested before the cast because converting a double that does not fit an int is
    // undefined. 3.0 passes as 3, while 2.5 and 3000000000 are refused.
    if (*n != std::floor(*n) || *n < double(std::numeric_limits<int>::min()) ||
        *n > double(std::numeric_limits<int>::max()))
        fail("\"" + key + "\" must be a whole number, not " + raw(key)->dump());
    return int(*n);
}

std::optional<bool> LayoutElement::boolean(const std::string& key) const
{
    const nlohmann::json* v = raw(key);
    if (!v)
        return std::nullopt;
    if (!v->is_boolean())
        fail("\"" + key + "\" must be true or false, not " + v->dump());
    return v->get<bool>();
}

std::optional<std::string> LayoutElement::string(const std::string& key) const
{
    const nlohmann::json* v = raw(key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        fail("\"" + key + "\" must be a text, not " + v->dump());
    return v->get<std::string>();
}

namespace {

// Fills out only as far as the values are good, so on false its contents must not be used. The
// callers below throw in that case.
bool numbers(const nlohmann::json& v, std::size_t count, float* out)
{
    if (!v.is_array() || v.size() != count)
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        if (!v[i].is_number() || !std::isfinite(v[i].get<double>()))
            return false;
        out[i] = v[i].get<float>();
    }
    return true;
}

} // namespace

std::optional<CGRect> LayoutElement::rect(const std::string& key) const
{
    const nlohmann::json* v = raw(key);
    if (!v)
        return std::nullopt;
    float n[4];
    if (!numbers(*v, 4, n))
        fail("\"" + key + "\" must be four numbers [x, y, width, height], not " + v->dump());
    if (n[2] < 0 || n[3] < 0)
        fail("\"" + key + "\" has a negative width or height: " + v->dump());
    return CGRectMake(n[0], n[1], n[2], n[3]);
}

std::optional<CGPoint> LayoutElement::point(const std::string& key) const
{
    const nlohmann::json* v = raw(key);
    if (!v)
        return std::nullopt;
    float n[2];
    if (!numbers(*v, 2, n))
        fail("\"" + key + "\" must be two numbers [x, y], not " + v->dump());
    return CGPointMake(n[0], n[1]);
}

std::optional<CGSize> LayoutElement::size(const std::string& key) const
{
    const nlohmann::json* v = raw(key);
    if (!v)
        return std::nullopt;
    float n[2];
    if (!numbers(*v, 2, n))
        fail("\"" + key + "\" must be two numbers [width, height], not " + v->dump());
    return CGSizeMake(n[0], n[1]);
}

std::optional<std::shared_ptr<UIColor>> LayoutElement::color(const std::string& key) const
{
    auto text = string(key);
    if (!text)
        return std::nullopt;
    // The result has three cases: no optional for an absent key, an optional holding a null
    // pointer for "clear", and one holding a colour. Callers must test the optional itself to tell
    // "not given" from "clear".
    if (*text == "clear")
        return std::shared_ptr<UIColor>();
    auto c = UIColor::colorWithString(*text);
    if (!c)
        fail("\"" + key + "\" is not a colour: \"" + *text + "\" (use #RRGGBB, #RRGGBBAA or a name like \"white\")");
    return c;
}

std::shared_ptr<UIImage> LayoutElement::image(const std::string& key) const
{
    auto name = string(key);
    // Null can only mean that the key is absent, since a name that finds no image throws below.
    if (!name)
        return nullptr;
    auto img = UIImage::imageNamed(*name);
    if (!img)
        fail("\"" + key + "\": no image \"" + *name + "\" in the images folder");
    return img;
}

std::optional<std::map<std::string, std::string>> LayoutElement::stringMap(const std::string& key) const
{
    const nlohmann::json* v = raw(key);
    if (!v)
        return std::nullopt;
    if (!v->is_object())
        fail("\"" + key + "\" must be an object of texts, not " + v->dump());
    std::map<std::string, std::string> out;
    for (auto& [k, value] : v->items()) {
        if (!value.is_string())
            fail("\"" + key + "\".\"" + k + "\" must be a text, not " + value.dump());
        out.emplace(k, value.get<std::string>());
    }
    return out;
}

std::optional<int> LayoutElement::enumeration(const std::string& key, const std::map<std::string, int>& words) const
{
    auto text = string(key);
    if (!text)
        return std::nullopt;
    auto it = words.find(*text);
    if (it == words.end()) {
        std::string list;
        // The map is sorted, so the words are listed in alphabetical order.
        for (auto& [w, _] : words)
            list += (list.empty() ? "" : ", ") + w;
        fail("\"" + key + "\" is \"" + *text + "\"; expected one of: " + list);
    }
    return it->second;
}

// Splits the text at each bar, trims spaces and joins the parts with a bitwise or. For "0x10000 |
// 0x20000" the first part gives 0x10000, the second starts after the bar and gives 0x20000, and
// the result is 0x30000.
std::uint32_t LayoutElement::stateWord(const std::string& text) const
{
    static const std::map<std::string, std::uint32_t> names = {
        {"normal", UIControlStateNormal},
        {"highlighted", UIControlStateHighlighted},
        {"disabled", UIControlStateDisabled},
        {"selected", UIControlStateSelected},
    };
    std::uint32_t word = 0;
    std::size_t start = 0;
    // The limit is inclusive so that an empty text, or the nothing after a closing bar, is still
    // looked at as an empty part and refused.
    while (start <= text.size()) {
        std::size_t bar = text.find('|', start);
        std::string part = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        while (!part.empty() && part.front() == ' ')
            part.erase(part.begin());
        while (!part.empty() && part.back() == ' ')
            part.pop_back();
        if (auto it = names.find(part); it != names.end()) {
            word |= it->second;
        } else {
            std::size_t used = 0;
            unsigned long value = 0;
            try {
                // Base 0 lets the prefix choose: "0x10" is 16, "10" is ten and "010" is octal 8.
                value = std::stoul(part, &used, 0);
            } catch (const std::exception&) {
                // Text that is no number, or one too large for unsigned long, ends up with nothing
                // used and fails the check below.
                used = 0;
            }
            // An empty part needs its own test, as its size equals the zero characters used.
            // Comparing the sizes refuses trailing text such as "12abc". The minus sign is refused
            // because stoul accepts it and wraps the value round to a positive one.
            if (part.empty() || used != part.size() || part[0] == '-' || value > 0xFFFFFFFFul)
                fail("\"" + text +
                     "\" is not a control state (a number such as \"0x10000\" or "
                     "normal|highlighted|disabled|selected)");
            word |= std::uint32_t(value);
        }
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    return word;
}
