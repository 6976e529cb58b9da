#pragma once

#include "platform/graphics/CGGeometry.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

class UIColor;
class UIImage;

// One element of a screen layout, as the decoding constructors of the view classes see it.
// Each getter returns nothing when the key is absent, throws LayoutError (naming the file
// and the element) when the value has the wrong kind, and marks the key as read: after
// construction the loader rejects any key that no class read.
class LayoutElement {
public:
    LayoutElement(const nlohmann::json& node, std::string file, std::string path);

    const std::string& file() const { return file_; }
    // "root", "subviews[2]", "subviews[2].subviews[0]".
    const std::string& path() const { return path_; }

    bool has(const std::string& key) const;
    std::optional<double> number(const std::string& key) const;
    std::optional<int> integer(const std::string& key) const;
    std::optional<bool> boolean(const std::string& key) const;
    std::optional<std::string> string(const std::string& key) const;
    std::optional<CGRect> rect(const std::string& key) const;   // [x, y, width, height]
    std::optional<CGPoint> point(const std::string& key) const; // [x, y]
    std::optional<CGSize> size(const std::string& key) const;   // [width, height]
    // A colour text as UIColor::colorWithString reads it; "clear" gives a null colour.
    std::optional<std::shared_ptr<UIColor>> color(const std::string& key) const;
    // An image file name that must exist (UIImage::imageNamed).
    std::shared_ptr<UIImage> image(const std::string& key) const;
    // {"name": "text", ...}
    std::optional<std::map<std::string, std::string>> stringMap(const std::string& key) const;
    // One of the given words; the error lists them.
    std::optional<int> enumeration(const std::string& key, const std::map<std::string, int>& words) const;
    // A control state word: a number ("0x10000", 65536) or names joined by "|"
    // ("normal", "highlighted", "disabled", "selected").
    std::uint32_t stateWord(const std::string& text) const;

    // The raw value (marks the key as read); null when absent.
    const nlohmann::json* raw(const std::string& key) const;
    void markRead(const std::string& key) const { read_.insert(key); }
    const std::set<std::string>& readKeys() const { return read_; }

    // Throws LayoutError("<file>: <path> (<Class> "<outlet>"): <message>").
    [[noreturn]] void fail(const std::string& message) const;
    std::string where() const;

private:
    const nlohmann::json& node_;
    std::string file_;
    std::string path_;
    std::string className_;
    std::string outlet_;
    mutable std::set<std::string> read_;
};
