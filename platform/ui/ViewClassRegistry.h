#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class UIView;
class LayoutElement;

// Class names of the screen layouts → the decoding constructors. Belongs to the installed
// platform context, which starts with the platform's own classes (UIView, UIControl,
// UIButton, UILabel, UIImageView); the application registers its controls explicitly.
class ViewClassRegistry {
public:
    using Factory = std::function<std::shared_ptr<UIView>(const LayoutElement&)>;

    ViewClassRegistry();
    static ViewClassRegistry& shared();

    // Replaces an earlier registration of the same name.
    void registerClass(const std::string& name, Factory factory);
    // Shorthand for a class with a `T(const LayoutElement&)` constructor.
    template <class T> void registerClass(const std::string& name)
    {
        registerClass(name, [](const LayoutElement& e) { return std::make_shared<T>(e); });
    }
    const Factory* factoryFor(const std::string& name) const;

private:
    std::map<std::string, Factory> factories_;
};
