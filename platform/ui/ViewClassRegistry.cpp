/*
 * Fills a table from class name to factory with the platform's own views, text fields and table
 * views included. Looking up a name only finds its factory; the caller invokes it with a layout
 * element to build the view.
 */
#include "platform/ui/ViewClassRegistry.h"

#include "platform/foundation/PlatformContext.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIControl.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITableView.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UIView.h"

ViewClassRegistry::ViewClassRegistry()
{
    registerClass<UIView>("UIView");
    registerClass<UIControl>("UIControl");
    registerClass<UIButton>("UIButton");
    registerClass<UILabel>("UILabel");
    registerClass<UIImageView>("UIImageView");
    registerClass<UITextField>("UITextField");
    registerClass<UITableView>("UITableView");
}

ViewClassRegistry& ViewClassRegistry::shared() { return PlatformContext::current().sharedObject<ViewClassRegistry>(); }

void ViewClassRegistry::registerClass(const std::string& name, Factory factory)
{
    factories_[name] = std::move(factory);
}

const ViewClassRegistry::Factory* ViewClassRegistry::factoryFor(const std::string& name) const
{
    // An unknown name gives null. Otherwise the pointer leads into the map: adding other names
    // leaves it valid, and registering the same name again changes the factory it points to.
    auto it = factories_.find(name);
    return it == factories_.end() ? nullptr : &it->second;
}
