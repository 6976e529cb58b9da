#pragma once

#include <memory>
#include <string>

class LayoutElement;

// A font request: family list, size and weight. Pango picks the face when text is drawn.
class UIFont {
public:
    UIFont(std::string family, float pointSize, bool bold);

    static std::shared_ptr<UIFont> systemFontOfSize(float pointSize);
    static std::shared_ptr<UIFont> boldSystemFontOfSize(float pointSize);
    // The system font that a layout element asks for with "fontSize" and "bold", each
    // falling back to the given default; a size outside 0..200 fails the element.
    static std::shared_ptr<UIFont> systemFontFromLayout(const LayoutElement& element, float defaultSize,
                                                        bool defaultBold);
    // The family list used for the system font.
    static const std::string& systemFamily();

    const std::string& familyName() const { return family_; }
    float pointSize() const { return size_; }
    bool isBold() const { return bold_; }

private:
    std::string family_;
    float size_;
    bool bold_;
};
