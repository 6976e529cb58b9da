/*
 * Builds a tree of views from a JSON layout and ties it to an owner through that owner's table of
 * outlets and actions. Loading by name finds the file, loading a file reads its text, and both end
 * in loadString(), which parses, builds and then connects. Building goes through the elements
 * depth first, checks names against the table and only records the ties. Connecting runs after the
 * whole tree has passed, so an error in the layout's text leaves the owner's outlets untouched.
 * Problems in the JSON, the elements or the ties are thrown as LayoutError with the place in the
 * message.
 */
#include "platform/ui/LayoutLoader.h"

#include "platform/foundation/BoundedJson.h"
#include "platform/foundation/NSBundle.h"
#include "platform/ui/LayoutElement.h"
#include "platform/ui/LayoutError.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIControl.h"
#include "platform/ui/UIView.h"
#include "platform/ui/ViewClassRegistry.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <typeinfo>
#include <vector>

namespace {

// A tie noted during the build and made in connect(). The place is kept as text because the
// element it came from is gone by then.
struct PendingOutlet {
    std::string where;
    std::string name;
    std::shared_ptr<UIView> view;
};

// Holds the settled values of a bar button item; the item object itself is only created in
// connect().
struct PendingItem {
    std::string where;
    std::string title;
    UIBarButtonItemStyle style;
    std::string outlet;
    LayoutOwnerTable::Action action;
    bool enabled;
};

struct PendingDelegate {
    std::string where;
    std::shared_ptr<UIView> view;
};

// Carries no place for messages, since the event and action names are resolved before it is
// recorded and connect() checks nothing more about it.
struct PendingAction {
    std::shared_ptr<UIControl> control;
    std::uint32_t events;
    LayoutOwnerTable::Action action;
};

// Serves one load: build() fills the pending lists and connect() works through them, so connect()
// must come second and run once.
class Builder {
public:
    Builder(std::string file, const LayoutOwnerTable& owner) : file_(std::move(file)), owner_(owner) {}

    // Makes the view for one element, then those of its subviews by calling itself. An element's
    // own ties are recorded before those of its children, so connect() meets parents first.
    std::shared_ptr<UIView> build(const nlohmann::json& node, const std::string& path)
    {
        if (!node.is_object())
            throw LayoutError(file_ + ": " + path + ": an element must be an object, not " + node.dump());
        // Refers to the node and lives only until this call returns, so a view class may read from
        // it while constructing but must not keep it.
        LayoutElement e(node, file_, path);
        auto cls = e.string("class");
        if (!cls)
            e.fail("element has no \"class\"");
        const auto* factory = ViewClassRegistry::shared().factoryFor(*cls);
        if (!factory)
            e.fail("unknown class \"" + *cls + "\"");
        // These keys are handled below with plain lookups that do not mark them, so without this
        // the check for unread keys would refuse them.
        for (const char* key : {"outlet", "subviews", "actions", "delegate"})
            e.markRead(key);
        // Subview paths begin with "subviews", so only the top element matches. Further down, this
        // key is refused as unknown unless the view's class reads it.
        if (path == "root")
            e.markRead("barButtonItems");

        std::shared_ptr<UIView> view;
        try {
            view = (*factory)(e);
        } catch (const LayoutError&) {
            // A LayoutError already names its place and passes unchanged; other standard
            // exceptions are wrapped below so that they name it too.
            throw;
        } catch (const std::exception& ex) {
            e.fail(std::string("could not be created: ") + ex.what());
        }
        if (!view)
            e.fail("could not be created");

        // This has to follow the factory call, because the keys are marked as the constructors ask
        // for them. A misspelt "frmae" is read by no one and is reported here instead of being
        // ignored.
        for (auto& [key, _] : node.items())
            if (!e.readKeys().count(key))
                e.fail("unknown property \"" + key + "\" for " + *cls);

        if (auto outlet = node.find("outlet"); outlet != node.end()) {
            if (!outlet->is_string())
                e.fail("\"outlet\" must be a text, not " + outlet->dump());
            std::string name = outlet->get<std::string>();
            // Only the name can be checked now. Whether the outlet takes this class of view is
            // known when its setter is called in connect().
            if (!owner_.outlets.count(name))
                e.fail("unknown outlet \"" + name + "\"");
            outlets_.push_back({e.where(), name, view});
        }

        if (auto delegate = node.find("delegate"); delegate != node.end()) {
            // A value that is not a text also compares unequal and gets the same error.
            if (*delegate != "owner")
                e.fail("\"delegate\" can only be \"owner\", not " + delegate->dump());
            // Refusing here when the table has no such function lets connect() call it without a
            // test.
            if (!owner_.becomeDelegateOf)
                e.fail("the owner is no view's delegate");
            delegates_.push_back({e.where(), view});
        }

        if (path == "root")
            if (auto items = node.find("barButtonItems"); items != node.end())
                readItems(e, *items);

        if (auto actions = node.find("actions"); actions != node.end()) {
            if (!actions->is_array())
                e.fail("\"actions\" must be a list of {\"event\": ..., \"action\": ...}");
            auto control = std::dynamic_pointer_cast<UIControl>(view);
            // An empty list is allowed on any view. Past this line the loop only runs with a
            // control, so the recorded pointer is never null.
            if (!control && !actions->empty())
                e.fail("has actions but " + *cls + " is not a control");
            for (const auto& entry : *actions) {
                if (!entry.is_object())
                    e.fail("an action must be an object {\"event\": ..., \"action\": ...}, not " + entry.dump());
                for (auto& [key, _] : entry.items())
                    if (key != "event" && key != "action")
                        e.fail("unknown key \"" + key + "\" in an action");
                auto ev = entry.find("event");
                auto ac = entry.find("action");
                if (ev == entry.end() || !ev->is_string())
                    e.fail("an action needs an \"event\" text: " + entry.dump());
                if (ac == entry.end() || !ac->is_string())
                    e.fail("an action needs an \"action\" text: " + entry.dump());
                std::uint32_t mask = LayoutLoader::controlEventNamed(ev->get<std::string>());
                // Zero stands for an unknown name, since a mask without events could not trigger
                // anything.
                if (!mask)
                    e.fail("unknown event \"" + ev->get<std::string>() + "\"");
                auto found = owner_.actions.find(ac->get<std::string>());
                if (found == owner_.actions.end())
                    e.fail("unknown action \"" + ac->get<std::string>() + "\"");
                actions_.push_back({control, mask, found->second});
            }
        }

        if (auto subviews = node.find("subviews"); subviews != node.end()) {
            if (!subviews->is_array())
                e.fail("\"subviews\" must be a list of elements");
            // Paths leave out "root": its third child is "subviews[2]" and that one's first child
            // "subviews[2].subviews[0]".
            std::string prefix = path == "root" ? "" : path + ".";
            for (std::size_t i = 0; i < subviews->size(); ++i)
                view->addSubview(build((*subviews)[i], prefix + "subviews[" + std::to_string(i) + "]"));
        }
        return view;
    }

    // "barButtonItems": [{"title": "Help", "style": "bordered", "outlet": "helpButton",
    //                     "action": "showHelp"}, {"systemItem": "done", ...}]
    void readItems(const LayoutElement& e, const nlohmann::json& items)
    {
        if (!items.is_array())
            e.fail("\"barButtonItems\" must be a list of {\"title\": ..., \"outlet\": ..., \"action\": ...}");
        for (std::size_t i = 0; i < items.size(); ++i) {
            const auto& item = items[i];
            const std::string where = file_ + ": barButtonItems[" + std::to_string(i) + "]";
            // Items have no LayoutElement behind them, so this function brings its own place text,
            // kind checks and list of known keys.
            auto fail = [&](const std::string& message) { throw LayoutError(where + ": " + message); };
            if (!item.is_object())
                fail("an item must be an object, not " + item.dump());
            auto text = [&](const char* key) -> std::optional<std::string> {
                auto it = item.find(key);
                if (it == item.end())
                    return std::nullopt;
                if (!it->is_string())
                    fail(std::string("\"") + key + "\" must be a text, not " + it->dump());
                return it->get<std::string>();
            };
            for (auto& [key, _] : item.items())
                if (key != "title" && key != "style" && key != "systemItem" && key != "outlet" && key != "action" &&
                    key != "enabled")
                    fail("unknown key \"" + key + "\" in a bar button item");
            // Starts from the defaults: no title, bordered, no action, enabled. An item without
            // "action" keeps the empty one.
            PendingItem p{where, {}, UIBarButtonItemStyleBordered, {}, {}, true};
            // The system item is applied first so that "title" and "style" can override it. With
            // "systemItem": "save" and "title": "Store", the title ends as "Store" and the style
            // stays done.
            if (auto system = text("systemItem")) {
                static const std::map<std::string, std::pair<const char*, UIBarButtonItemStyle>> systems = {
                    {"done", {"Done", UIBarButtonItemStyleDone}},
                    {"cancel", {"Cancel", UIBarButtonItemStyleBordered}},
                    {"edit", {"Edit", UIBarButtonItemStyleBordered}},
                    {"save", {"Save", UIBarButtonItemStyleDone}},
                };
                auto found = systems.find(*system);
                if (found == systems.end())
                    fail("unknown systemItem \"" + *system + "\" (done, cancel, edit, save)");
                p.title = found->second.first;
                p.style = found->second.second;
            }
            if (auto title = text("title"))
                p.title = *title;
            // Tested after both sources, so an explicit empty "title" is refused even beside a
            // system item.
            if (p.title.empty())
                fail("a bar button item needs a \"title\" or a \"systemItem\"");
            if (auto style = text("style")) {
                static const std::map<std::string, UIBarButtonItemStyle> styles = {
                    {"plain", UIBarButtonItemStylePlain},
                    {"bordered", UIBarButtonItemStyleBordered},
                    {"done", UIBarButtonItemStyleDone},
                };
                auto found = styles.find(*style);
                if (found == styles.end())
                    fail("unknown style \"" + *style + "\" (plain, bordered, done)");
                p.style = found->second;
            }
            if (auto enabled = item.find("enabled"); enabled != item.end()) {
                if (!enabled->is_boolean())
                    fail("\"enabled\" must be true or false");
                p.enabled = enabled->get<bool>();
            }
            auto outlet = text("outlet");
            if (!outlet)
                fail("a bar button item needs an \"outlet\"");
            // Items have their own outlet table; a name known only as a view outlet is refused
            // here.
            if (!owner_.itemOutlets.count(*outlet))
                fail("unknown outlet \"" + *outlet + "\"");
            p.outlet = *outlet;
            if (auto action = text("action")) {
                auto found = owner_.actions.find(*action);
                if (found == owner_.actions.end())
                    fail("unknown action \"" + *action + "\"");
                p.action = found->second;
            }
            items_.push_back(std::move(p));
        }
    }

    // Hands the recorded ties to the owner. The steps that can refuse the screen, delegates and
    // outlets, run before actions and items are attached. The weak pointer goes to every control
    // and item as the target.
    void connect(const std::weak_ptr<void>& ownerAlive)
    {
        for (const auto& d : delegates_)
            if (!owner_.becomeDelegateOf(*d.view))
                throw LayoutError(d.where + ": the owner cannot be the delegate of this class");
        // Points into outlets_, which must not change while this loop runs. Outlet setters must
        // accept null, because that is how those already set are cleared when a later one refuses
        // its view.
        std::vector<const PendingOutlet*> done;
        for (const auto& o : outlets_) {
            if (!owner_.outlets.at(o.name)(o.view)) {
                // Leave the owner as it was: no half-connected screen.
                for (const auto* d : done)
                    owner_.outlets.at(d->name)(nullptr);
                throw LayoutError(o.where + ": outlet \"" + o.name + "\" does not take this class");
            }
            done.push_back(&o);
        }
        for (const auto& a : actions_)
            a.control->addTargetActionForControlEvents(ownerAlive, a.action, a.events);
        for (const auto& i : items_) {
            auto item = std::make_shared<UIBarButtonItem>(i.title, i.style, ownerAlive, i.action);
            item->setEnabled(i.enabled);
            // The item is moved into the owner's setter and the builder keeps no share in it. The
            // lookup cannot miss, as readItems() has checked the name.
            owner_.itemOutlets.at(i.outlet)(std::move(item));
        }
    }

private:
    std::string file_;
    // Held by reference, so the table must outlive the builder.
    const LayoutOwnerTable& owner_;
    std::vector<PendingOutlet> outlets_;
    std::vector<PendingAction> actions_;
    std::vector<PendingItem> items_;
    std::vector<PendingDelegate> delegates_;
};

} // namespace

// Gives the event mask for a name, or 0 when it is unknown, which build() turns into an error.
std::uint32_t LayoutLoader::controlEventNamed(const std::string& name)
{
    static const std::map<std::string, std::uint32_t> events = {
        {"TouchDown", UIControlEventTouchDown},
        {"TouchDownRepeat", UIControlEventTouchDownRepeat},
        {"TouchDragInside", UIControlEventTouchDragInside},
        {"TouchDragOutside", UIControlEventTouchDragOutside},
        {"TouchDragEnter", UIControlEventTouchDragEnter},
        {"TouchDragExit", UIControlEventTouchDragExit},
        {"TouchUpInside", UIControlEventTouchUpInside},
        {"TouchUpOutside", UIControlEventTouchUpOutside},
        {"TouchCancel", UIControlEventTouchCancel},
        {"ValueChanged", UIControlEventValueChanged},
        {"EditingDidBegin", UIControlEventEditingDidBegin},
        {"EditingChanged", UIControlEventEditingChanged},
        {"EditingDidEnd", UIControlEventEditingDidEnd},
        {"EditingDidEndOnExit", UIControlEventEditingDidEndOnExit},
        {"AllTouchEvents", UIControlEventAllTouchEvents},
        {"AllEditingEvents", UIControlEventAllEditingEvents},
        {"AllEvents", UIControlEventAllEvents},
    };
    std::string key = name;
    const std::string prefix = "UIControlEvent";
    // Matches the prefix at the very start only, so "UIControlEventTouchDown" and "TouchDown" give
    // the same mask.
    if (key.rfind(prefix, 0) == 0)
        key = key.substr(prefix.size());
    auto it = events.find(key);
    return it == events.end() ? 0 : it->second;
}

std::shared_ptr<UIView> LayoutLoader::loadString(const std::string& json, const std::string& fileName,
                                                 const LayoutOwnerTable& owner, std::weak_ptr<void> ownerAlive)
{
    nlohmann::json doc;
    try {
        // The builder recurses into subviews: a bound on the nesting keeps a hostile file
        // from running it out of stack. Real layouts nest a few levels.
        doc = parseBoundedJson(json, kMaxNesting, /*ignoreComments=*/true);
    } catch (const nlohmann::json::exception& e) {
        throw LayoutError(fileName + ": not valid JSON: " + e.what());
    } catch (const JsonTooDeep& e) {
        throw LayoutError(fileName + ": " + e.what());
    }
    // The document stays alive in this function while the elements refer to it. If build() throws,
    // connect() is not reached and the views made so far are dropped.
    Builder builder(fileName, owner);
    auto root = builder.build(doc, "root");
    builder.connect(ownerAlive);
    return root;
}

std::shared_ptr<UIView> LayoutLoader::loadFileNamed(const std::filesystem::path& path, const std::string& shownName,
                                                    const LayoutOwnerTable& owner, std::weak_ptr<void> ownerAlive)
{
    // Opened as binary so that the bytes reach the parser without any change of line ends.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw LayoutError(shownName + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    return loadString(text.str(), shownName, owner, std::move(ownerAlive));
}

std::shared_ptr<UIView> LayoutLoader::loadNamed(const std::string& name, const LayoutOwnerTable& owner,
                                                std::weak_ptr<void> ownerAlive, NSBundle* bundle)
{
    // A null bundle means the main one.
    NSBundle& b = bundle ? *bundle : NSBundle::mainBundle();
    // Messages show a short path: with resources in "/opt/Demo.app" and the name "MainView" it is
    // "Demo.app/layouts/MainView.json". Only the error for a missing layout adds the full folder.
    std::string shown = (b.resourcePath().filename() / "layouts" / (name + ".json")).string();
    auto path = b.pathForResourceOfTypeInDirectory(name, "json", "layouts");
    if (!path)
        throw LayoutError(shown + ": no such layout (looked in " + (b.resourcePath() / "layouts").string() + ")");
    return loadFileNamed(*path, shown, owner, std::move(ownerAlive));
}
