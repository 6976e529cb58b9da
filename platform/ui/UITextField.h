#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/ui/UIControl.h"
#include "platform/ui/UITextStyle.h"

#include <cstddef>
#include <memory>
#include <string>

class CGFont;
class UIColor;
class UIFont;
class UITextField;

// What a text field asks of its owner. Only the return key is asked about.
class UITextFieldDelegate {
public:
    virtual ~UITextFieldDelegate() = default;
    // Return was pressed while editing; true lets the field send EditingDidEndOnExit.
    virtual bool textFieldShouldReturn(UITextField* textField) { return true; }
};

enum UITextBorderStyle {
    UITextBorderStyleNone = 0,
    UITextBorderStyleLine = 1,
    UITextBorderStyleBezel = 2,
    UITextBorderStyleRoundedRect = 3,
};

// The kind of on-screen keyboard a field asks for, where the window system offers a choice.
enum UIKeyboardType {
    UIKeyboardTypeDefault = 0,
    UIKeyboardTypeASCIICapable = 1,
    UIKeyboardTypeNumbersAndPunctuation = 2,
    UIKeyboardTypeURL = 3,
    UIKeyboardTypeNumberPad = 4,
    UIKeyboardTypeDecimalPad = 8,
};

// A one-line editable text.
//
// A tap or click makes it the window's first responder (the on-screen keyboard opens) with
// the caret where it landed; a drag selects, a double tap selects a word. Typing arrives as
// UTF-8 from the window system (input methods and compose keys included) and replaces the
// selection. Editing keys: Backspace, Delete, Left/Right (Shift extends the selection),
// Home/End, Ctrl+A/C/X/V through the system clipboard, Tab to the next field, Return asks
// the delegate, Escape ends editing.
//
// Events: EditingDidBegin when it becomes first responder, EditingChanged after every change
// the user makes, EditingDidEnd when it resigns (for whatever reason: Return, a tap outside,
// its screen leaving, the application ending), EditingDidEndOnExit on Return when the
// delegate allows. Setting the text from code sends nothing.
class UITextField : public UIControl, public UITextStyle {
public:
    explicit UITextField(CGRect frame = CGRectZero);
    // Reads "text", "placeholder", "fontSize", "bold", "textColor", "textAlignment",
    // "borderStyle" ("none", "line", "bezel", "roundedRect"), "keyboardType" ("default",
    // "asciiCapable", "numbersAndPunctuation", "url", "numberPad", "decimalPad").
    explicit UITextField(const LayoutElement& coder);
    ~UITextField() override;

    // The most bytes a field holds. Every edit, drawing and tap measures the whole line, and no
    // one-line entry here needs more: typing and pasting keep what fits (whole characters), and
    // text set from code is cut the same way.
    static constexpr std::size_t kMaxLength = 1024;

    const std::string& text() const { return text_; }
    // Puts the caret at the end; sends no event.
    void setText(const std::string& text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& placeholder);
    UITextBorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(UITextBorderStyle style);
    UIKeyboardType keyboardType() const { return keyboardType_; }

    // Not owned: the owner outlives its fields or the link lapses.
    void setDelegate(std::weak_ptr<UITextFieldDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<UITextFieldDelegate> delegate() const { return delegate_.lock(); }

    bool isEditing() const { return editing_; }
    // The selection as byte offsets into text(), start <= end; a caret when they are equal.
    std::size_t selectionStart() const;
    std::size_t selectionEnd() const;
    // Offsets are clamped to the text and moved back to the start of a character.
    void setSelectedRange(std::size_t anchor, std::size_t caret);
    std::string selectedText() const;
    // Whether the caret is drawn in its blink phase now (tests, and drawing).
    bool isCaretShown() const { return editing_ && caretOn_ && selectionStart() == selectionEnd(); }
    // How far the text is scrolled left to keep the caret in view, in points.
    float scrollOffset() const { return scroll_; }

    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool keyPressed(UIKey key, std::uint32_t modifiers) override;
    bool insertText(const std::string& text) override;
    // What an input method is composing (its pre-edit): shown at the caret, underlined, and
    // not part of text() until the input method commits it; `cursor` is the caret's byte
    // offset in it. Empty text clears it, and so does any edit, a move of the caret and the
    // end of editing. False when the field is not being edited.
    bool setMarkedText(const std::string& text, std::size_t cursor) override;
    const std::string& markedText() const { return marked_; }

    void touchesBeganWithEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesMovedWithEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesEndedWithEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelledWithEvent(const UITouchSet& touches, UIEvent* event) override;

    void drawRect(CGRect rect) override;
    // Keeps the caret in view when the field's size changed.
    void layoutSubviews() override;

    // Where the text is laid out, in the field's coordinates.
    CGRect textRect() const;
    // The byte offset nearest to a point in the field's coordinates.
    std::size_t offsetAtPoint(CGPoint point) const;
    // The x of the caret before byte `offset`, in the field's coordinates.
    float xForOffset(std::size_t offset) const;

    static constexpr double kBlinkInterval = 0.5;

protected:
    void textStyleDidChange(bool fontChanged) override;

private:
    // False when nothing changed (an empty selection replaced by nothing, or no room left).
    bool replaceSelection(const std::string& replacement);
    void dropMarkedText();
    // The line as drawn: the text with the pre-edit at the caret; offsets into it.
    std::string displayedText() const;
    std::size_t displayedOffset(std::size_t offset) const;
    float xForDisplayedOffset(const std::string& displayed, std::size_t offset) const;
    void userChangedText();
    void moveCaret(std::size_t to, bool extend);
    void selectWordAt(std::size_t offset);
    void focusNextField(bool backwards);
    void restartBlink();
    void scrollCaretIntoView();
    float textWidth(const std::string& text) const;
    const CGFont& cgFont() const;

    std::string text_;
    std::string marked_;
    std::size_t markedCursor_ = 0;
    std::string placeholder_;
    mutable std::shared_ptr<CGFont> cgFont_; // font() as the drawing layer measures it
    UITextBorderStyle borderStyle_ = UITextBorderStyleNone;
    UIKeyboardType keyboardType_ = UIKeyboardTypeDefault;
    std::weak_ptr<UITextFieldDelegate> delegate_;
    std::size_t anchor_ = 0; // the fixed end of the selection
    std::size_t caret_ = 0;  // the moving end
    std::size_t dragAnchor_ = 0;
    bool dragging_ = false;
    bool editing_ = false;
    bool caretOn_ = false;
    float scroll_ = 0;
    RunLoopRegistration blink_;
};
