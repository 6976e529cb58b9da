#pragma once

#include "platform/ui/LayoutOwnerTable.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

class NSBundle;
class UIView;

// Screen layouts: JSON files in resources/layouts/<name>.json, one element per view:
//
//   { "class": "UIView", "frame": [0, 0, 320, 460], "backgroundColor": "#0E1116",
//     "outlet": "view",
//     "subviews": [ { "class": "UIButton", "frame": [...], "outlet": "holdButton",
//                     "actions": [ { "event": "TouchUpInside", "action": "holdAction" } ] } ] }
//
// The loader builds the tree through the class registry, then connects outlets and actions
// to the owner's table. Anything it does not know (class, outlet, action, event, property)
// and any bad value is a LayoutError naming the file and the element; nothing is connected
// to the owner unless the whole layout is good.
class LayoutLoader {
public:
    // Arrays and objects nested deeper than this make a file a LayoutError.
    static constexpr int kMaxNesting = 64;

    // `ownerAlive` guards the attached actions: once it has expired they are skipped.
    static std::shared_ptr<UIView> loadNamed(const std::string& name, const LayoutOwnerTable& owner,
                                             std::weak_ptr<void> ownerAlive, NSBundle* bundle = nullptr);
    // `fileName` is only used in error messages.
    static std::shared_ptr<UIView> loadString(const std::string& json, const std::string& fileName,
                                              const LayoutOwnerTable& owner, std::weak_ptr<void> ownerAlive);

    // A layout file; `shownName` names it in error messages.
    static std::shared_ptr<UIView> loadFileNamed(const std::filesystem::path& path, const std::string& shownName,
                                                 const LayoutOwnerTable& owner, std::weak_ptr<void> ownerAlive);

    // Control event names as layouts write them: "TouchDown" (also "UIControlEventTouchDown"),
    // ... 0 when unknown.
    static std::uint32_t controlEventNamed(const std::string& name);
};
