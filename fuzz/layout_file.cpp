// A screen layout file: any bytes through the loader, with an owner that offers every outlet
// and action the shipped layouts name. The loader may only answer with a LayoutError.
#include "controls/ControlClasses.h"
#include "fuzz/FuzzSupport.h"
#include "platform/foundation/PlatformContext.h"
#include "platform/ui/LayoutError.h"
#include "platform/ui/LayoutLoader.h"
#include "platform/ui/UIView.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <set>

namespace {

// Walks the JSON depth first and gathers the string values of "outlet" and "action" keys at any
// depth; values of other types are passed over, and the sets absorb repeats.
void collectNames(const nlohmann::json& node, std::set<std::string>& outlets, std::set<std::string>& actions)
{
    if (node.is_object()) {
        if (auto o = node.find("outlet"); o != node.end() && o->is_string())
            outlets.insert(o->get<std::string>());
        if (auto a = node.find("action"); a != node.end() && a->is_string())
            actions.insert(a->get<std::string>());
    }
    // Arrays and objects both count as structured, and iterating an object yields its values. A
    // discarded parse result is neither, so an unparsable layout adds no names.
    if (node.is_structured())
        for (const auto& child : node)
            collectNames(child, outlets, actions);
}

struct Setting {
    // Declared before context, whose initializer uses its path; members are destroyed in reverse,
    // so the directory outlives the context.
    fuzzsupport::ScratchDir dir;
    PlatformContext context{{dir / "defaults.json", TREVAN_SOURCE_DIR "/resources", true}};
    std::set<std::string> outlets;
    std::set<std::string> actions;
    std::shared_ptr<int> alive = std::make_shared<int>(0);

    Setting()
    {
        registerControlClasses();
        for (const auto& entry : std::filesystem::directory_iterator(TREVAN_SOURCE_DIR "/resources/layouts")) {
            std::ifstream in(entry.path());
            collectNames(nlohmann::json::parse(in, nullptr, false), outlets, actions);
        }
        outlets.insert("view");
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Built on the first input and reused, so the layouts directory is scanned once per process.
    static Setting setting;
    // Declared before table because the outlet lambdas hold a reference to it; it starts empty for
    // each input.
    std::map<std::string, std::shared_ptr<UIView>> connected;
    LayoutOwnerTable table;
    for (const auto& name : setting.outlets)
        table.outlets[name] = [&connected, name](std::shared_ptr<UIView> view) {
            connected[name] = std::move(view);
            return true;
        };
    for (const auto& name : setting.actions)
        table.actions[name] = [] {};
    // An exception of another type is not caught here, so it ends the run.
    try {
        auto view = LayoutLoader::loadString(std::string(reinterpret_cast<const char*>(data), size), "fuzz.json", table,
                                             setting.alive);
    } catch (const LayoutError&) {
    }
    return 0;
}
