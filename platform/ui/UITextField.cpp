/*
 * Edits one line of UTF-8 text. The selection is two byte offsets, anchor_ and caret_, and an
 * uncommitted pre-edit, marked_, is shown at the caret without being part of text_. Typed and
 * pasted text is cleaned, goes in through replaceSelection() and is announced by
 * userChangedText(), while setText() sends no action. Positions on screen are measured on the
 * displayed line, text and pre-edit together, so offsets are converted between the two. Gaining
 * and losing focus switch editing_, without which keys, typing, blinking and drags do nothing.
 */
#include "platform/ui/UITextField.h"

#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGFont.h"
#include "platform/graphics/TextRenderer.h"
#include "platform/ui/LayoutElement.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIEvent.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UITouch.h"
#include "platform/ui/UIWindow.h"
#include "platform/ui/WindowPresenter.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

constexpr CGColor kAccent{0.40f, 0.74f, 1.0f, 1.0f};
constexpr CGColor kBorder{0.19f, 0.21f, 0.24f, 1.0f};
constexpr CGColor kFieldFill{0.05f, 0.07f, 0.09f, 1.0f};
constexpr CGColor kPlaceholder{0.45f, 0.49f, 0.54f, 1.0f};
// Space between the border and the text at each side; textRect() leaves it out for a field without
// a border.
constexpr float kInset = 8;

// True for the second and later bytes of a multi-byte character; an offset that points at one lies
// inside a character.
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Well-formed UTF-8 only, on one line: line breaks and tabs become nothing and a space, other
// control characters and malformed bytes are dropped. Whatever reaches the text is valid.
std::string cleanForOneLine(const std::string& in)
{
    std::string out;
    out.reserve(in.size());
    std::size_t i = 0;
    while (i < in.size()) {
        const unsigned char c = in[i];
        // The lead byte gives the length: 0xC3 >> 5 is 0x6, so two bytes. A stray continuation
        // byte or an impossible lead gives 0.
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > in.size()) {
            ++i;
            continue;
        }
        bool ok = true;
        for (std::size_t k = 1; k < len; ++k)
            ok = ok && isContinuation(static_cast<unsigned char>(in[i + k]));
        // 0xC0 and 0xC1 could only encode values below 0x80, which have a one-byte form.
        if (ok && len == 2 && c < 0xC2)
            ok = false; // overlong
        if (ok && len == 3) {
            const unsigned char c1 = in[i + 1];
            if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0))
                ok = false; // overlong, or a surrogate
        }
        if (ok && len == 4) {
            const unsigned char c1 = in[i + 1];
            // Refuses leads above 0xF4, overlong forms after 0xF0, and values beyond U+10FFFF,
            // which start at 0xF4 0x90.
            if (c > 0xF4 || (c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90))
                ok = false;
        }
        // Skips one byte, not len, so a good character right after a broken lead survives: 0xC3
        // followed by 'A' loses only the 0xC3.
        if (!ok) {
            ++i;
            continue;
        }
        if (len == 1) {
            if (c == '\t')
                out += ' ';
            else if (c >= 0x20 && c != 0x7F)
                out += static_cast<char>(c);
        } else {
            out.append(in, i, len);
        }
        i += len;
    }
    return out;
}

// Steps back by one code point: in "aé", three bytes long, offset 3 goes to 1. A letter and a
// separate combining mark therefore take two steps. At 0 it stays at 0.
std::size_t previousCharacter(const std::string& s, std::size_t at)
{
    if (at == 0)
        return 0;
    --at;
    while (at > 0 && isContinuation(static_cast<unsigned char>(s[at])))
        --at;
    return at;
}

// The mirror of previousCharacter(); it stops at the end of the text.
std::size_t nextCharacter(const std::string& s, std::size_t at)
{
    if (at >= s.size())
        return s.size();
    ++at;
    while (at < s.size() && isContinuation(static_cast<unsigned char>(s[at])))
        ++at;
    return at;
}

// The longest start of `s` of at most `limit` bytes that ends on a character boundary.
std::string cutToCharacters(const std::string& s, std::size_t limit)
{
    if (s.size() <= limit)
        return s;
    // s[limit] exists because s is longer than limit. For "aé" and a limit of 2 that byte is the
    // second half of the é, so the cut moves back to 1 and leaves "a".
    std::size_t end = limit;
    while (end > 0 && isContinuation(static_cast<unsigned char>(s[end])))
        --end;
    return s.substr(0, end);
}

// Bytes from 0x80 up count as word bytes, so selectWordAt() cannot split a multi-byte character,
// and std::isalnum is asked only about ASCII.
bool isWordByte(unsigned char c) { return c >= 0x80 || std::isalnum(c) || c == '_' || c == '-'; }

RunLoop::Duration seconds(double s)
{
    return std::chrono::duration_cast<RunLoop::Duration>(std::chrono::duration<double>(s));
}

} // namespace

UITextField::UITextField(CGRect frame) : UIControl(frame) { setOpaque(false); }

UITextField::UITextField(const LayoutElement& e) : UIControl(e)
{
    // A field need not fill its bounds, so it is not opaque unless the layout says otherwise.
    if (!e.has("opaque"))
        setOpaque(false);
    // The font first: placing the caret after the text measures it.
    readTextStyle(e);
    if (auto t = e.string("text"))
        setText(*t);
    if (auto p = e.string("placeholder"))
        placeholder_ = *p;
    if (auto b = e.enumeration("borderStyle", {{"none", UITextBorderStyleNone},
                                               {"line", UITextBorderStyleLine},
                                               {"bezel", UITextBorderStyleBezel},
                                               {"roundedRect", UITextBorderStyleRoundedRect}}))
        borderStyle_ = static_cast<UITextBorderStyle>(*b);
    if (auto k = e.enumeration("keyboardType", {{"default", UIKeyboardTypeDefault},
                                                {"asciiCapable", UIKeyboardTypeASCIICapable},
                                                {"numbersAndPunctuation", UIKeyboardTypeNumbersAndPunctuation},
                                                {"url", UIKeyboardTypeURL},
                                                {"numberPad", UIKeyboardTypeNumberPad},
                                                {"decimalPad", UIKeyboardTypeDecimalPad}}))
        keyboardType_ = static_cast<UIKeyboardType>(*k);
}

UITextField::~UITextField() = default;

// ---- properties ---------------------------------------------------------------------

void UITextField::setText(const std::string& text)
{
    // Puts the caret after the last character and drops the pre-edit. No
    // UIControlEventEditingChanged is sent, so a handler of that event may call this without
    // starting a loop.
    text_ = cutToCharacters(text, kMaxLength);
    marked_.clear();
    anchor_ = caret_ = text_.size();
    scrollCaretIntoView();
    setNeedsDisplay();
}

void UITextField::setPlaceholder(const std::string& placeholder)
{
    placeholder_ = placeholder;
    setNeedsDisplay();
}

void UITextField::textStyleDidChange(bool fontChanged)
{
    if (fontChanged) {
        // The cached font must go before the caret is measured, or the scroll would be worked out
        // with the old widths.
        cgFont_.reset();
        scrollCaretIntoView();
    }
    setNeedsDisplay();
}

void UITextField::setBorderStyle(UITextBorderStyle style)
{
    borderStyle_ = style;
    setNeedsDisplay();
}

void UITextField::layoutSubviews()
{
    UIControl::layoutSubviews();
    // A new width changes how much of the line fits, so the scroll is worked out again.
    scrollCaretIntoView();
}

// The anchor is the end that stays and the caret the end that moves, so either may come first in
// the text.
std::size_t UITextField::selectionStart() const { return std::min(anchor_, caret_); }
std::size_t UITextField::selectionEnd() const { return std::max(anchor_, caret_); }

void UITextField::setSelectedRange(std::size_t anchor, std::size_t caret)
{
    // Offsets past the end become the end, and one inside a character moves back to its first
    // byte: in "aé", 2 becomes 1.
    auto clampToCharacter = [this](std::size_t o) {
        o = std::min(o, text_.size());
        while (o > 0 && o < text_.size() && isContinuation(static_cast<unsigned char>(text_[o])))
            --o;
        return o;
    };
    marked_.clear();
    anchor_ = clampToCharacter(anchor);
    caret_ = clampToCharacter(caret);
    scrollCaretIntoView();
    restartBlink();
    setNeedsDisplay();
}

std::string UITextField::selectedText() const
{
    return text_.substr(selectionStart(), selectionEnd() - selectionStart());
}

// ---- geometry -----------------------------------------------------------------------

const CGFont& UITextField::cgFont() const
{
    // Built at first use and kept until textStyleDidChange() reports another font.
    if (!cgFont_)
        cgFont_ = std::make_shared<CGFont>(font()->familyName(), font()->pointSize(), font()->isBold() ? 700 : 400);
    return *cgFont_;
}

float UITextField::textWidth(const std::string& text) const { return text.empty() ? 0.0f : cgFont().widthOfText(text); }

CGRect UITextField::textRect() const
{
    const float inset = borderStyle_ == UITextBorderStyleNone ? 0.0f : kInset;
    CGRect b = bounds();
    return CGRectMake(b.origin.x + inset, b.origin.y, std::max(0.0f, b.size.width - 2 * inset), b.size.height);
}

std::string UITextField::displayedText() const
{
    if (marked_.empty())
        return text_;
    std::string shown = text_;
    shown.insert(std::min(caret_, shown.size()), marked_);
    return shown;
}

std::size_t UITextField::displayedOffset(std::size_t offset) const
{
    // The pre-edit stands at the caret, so only offsets after the caret shift by its length; the
    // caret's own offset stays in front of it.
    return offset > caret_ ? offset + marked_.size() : offset;
}

float UITextField::xForDisplayedOffset(const std::string& displayed, std::size_t offset) const
{
    const CGRect r = textRect();
    const float full = textWidth(displayed);
    float start = r.origin.x - scroll_;
    // Alignment matters only while the line fits. A longer line starts at the left edge less
    // scroll_, whatever its alignment.
    if (full <= r.size.width) {
        if (textAlignment() == UITextAlignmentCenter)
            start = r.origin.x + (r.size.width - full) / 2;
        else if (textAlignment() == UITextAlignmentRight)
            start = r.origin.x + r.size.width - full;
    }
    return start + textWidth(displayed.substr(0, std::min(offset, displayed.size())));
}

float UITextField::xForOffset(std::size_t offset) const
{
    return xForDisplayedOffset(displayedText(), displayedOffset(std::min(offset, text_.size())));
}

std::size_t UITextField::offsetAtPoint(CGPoint point) const
{
    // One measurement of the line, not one per character: a tap costs the same on any text.
    const std::string displayed = displayedText();
    std::size_t at = cgFont().offsetNearestX(displayed, point.x - xForDisplayedOffset(displayed, 0));
    // Maps back to text_: with "abcd", the caret at 2 and the pre-edit "xyz", the line reads
    // "abxyzcd". Displayed offset 4 lies in the pre-edit and becomes 2; offset 6 becomes 6 - 3 =
    // 3.
    if (!marked_.empty() && at > caret_)
        at = at >= caret_ + marked_.size() ? at - marked_.size() : caret_;
    return std::min(at, text_.size());
}

void UITextField::scrollCaretIntoView()
{
    const CGRect r = textRect();
    const std::string displayed = displayedText();
    const float full = textWidth(displayed);
    // Room for the caret itself at the right end.
    const float room = std::max(0.0f, r.size.width - 2);
    if (full <= room) {
        scroll_ = 0;
        return;
    }
    const float caretX = textWidth(displayed.substr(0, caret_ + markedCursor_));
    // Scrolls no further than needed. With 100 points of room in a 250-point line, a caret at 180
    // gives a scroll of 80; if it then moves to 50, the scroll becomes 50.
    if (caretX - scroll_ > room)
        scroll_ = caretX - room;
    if (caretX - scroll_ < 0)
        scroll_ = caretX;
    // After a deletion the old scroll could leave a gap at the right; the limit of full - room
    // closes it.
    scroll_ = std::clamp(scroll_, 0.0f, full - room);
}

// ---- focus --------------------------------------------------------------------------

bool UITextField::canBecomeFirstResponder() const { return isEnabled() && !isHidden() && isUserInteractionEnabled(); }

bool UITextField::becomeFirstResponder()
{
    // A field that already has the focus does not announce the start of editing twice.
    if (isFirstResponder())
        return true;
    // Holds the field until the return, since a handler of the action below may drop the last
    // other reference to it.
    auto protector = weak_from_this().lock();
    if (!UIControl::becomeFirstResponder())
        return false;
    // Set before restartBlink(), which does nothing while editing_ is false.
    editing_ = true;
    restartBlink();
    setNeedsDisplay();
    sendActionsForControlEvents(UIControlEventEditingDidBegin);
    return true;
}

bool UITextField::resignFirstResponder()
{
    // Without an edit in progress there is no end to announce, so only the base class acts.
    if (!editing_)
        return UIControl::resignFirstResponder();
    auto protector = weak_from_this().lock();
    UIControl::resignFirstResponder();
    // Cleared before the action goes out, so a handler sees a field that is no longer editing and
    // a nested call takes the short path above.
    editing_ = false;
    dragging_ = false;
    caretOn_ = false;
    blink_.reset();
    // A pre-edit that was not committed is lost; the selection collapses to the caret.
    marked_.clear();
    anchor_ = caret_;
    setNeedsDisplay();
    sendActionsForControlEvents(UIControlEventEditingDidEnd);
    return true;
}

void UITextField::restartBlink()
{
    if (!editing_)
        return;
    // Shows the caret at once and starts a full interval, so it stays solid while the user types
    // or moves it.
    caretOn_ = true;
    RunLoop& loop = RunLoop::main();
    blink_ = loop.addTimer(loop.now() + seconds(kBlinkInterval), seconds(kBlinkInterval), [this] {
        caretOn_ = !caretOn_;
        setNeedsDisplay();
    });
}

void UITextField::focusNextField(bool backwards)
{
    UIView* root = window();
    if (!root)
        return;
    std::vector<UITextField*> fields;
    // Walks the window's tree depth first. A hidden view is left out with everything under it.
    std::vector<UIView*> stack{root};
    while (!stack.empty()) {
        UIView* v = stack.back();
        stack.pop_back();
        if (v->isHidden())
            continue;
        // This field is listed even if it could not take the focus now, because its own place is
        // the starting point.
        if (auto* f = dynamic_cast<UITextField*>(v); f && (f == this || f->canBecomeFirstResponder()))
            fields.push_back(f);
        const auto& subs = v->subviews();
        // Pushed in reverse, so the first subview comes off the stack first and the fields end up
        // in subview order.
        for (auto it = subs.rbegin(); it != subs.rend(); ++it)
            stack.push_back(it->get());
    }
    auto self = std::find(fields.begin(), fields.end(), this);
    if (self == fields.end() || fields.size() < 2)
        return;
    std::size_t i = std::size_t(self - fields.begin());
    // Wraps at both ends. Adding the size before subtracting keeps the unsigned index from going
    // below zero: of three fields, backwards from 0 gives (0 + 3 - 1) % 3 = 2.
    i = backwards ? (i + fields.size() - 1) % fields.size() : (i + 1) % fields.size();
    UITextField* next = fields[i];
    auto keep = next->weak_from_this().lock();
    // Everything in the new field is selected, so typing replaces it.
    if (next->becomeFirstResponder())
        next->setSelectedRange(0, next->text().size());
}

// ---- editing ------------------------------------------------------------------------

bool UITextField::replaceSelection(const std::string& replacement)
{
    // Changes the text only: redrawing, scrolling and the action are left to the caller, who calls
    // userChangedText() after a change. False means that nothing was removed and nothing fitted.
    marked_.clear();
    const std::size_t start = selectionStart(), length = selectionEnd() - start;
    // The selected bytes count as free room. With room for 3 bytes, "aéé" is cut to "aé". The
    // inner min keeps the unsigned subtraction from wrapping if the text is already over the
    // limit.
    const std::string kept = cutToCharacters(replacement, kMaxLength - std::min(kMaxLength, text_.size() - length));
    if (kept.empty() && length == 0)
        return false;
    text_.replace(start, length, kept);
    anchor_ = caret_ = start + kept.size();
    return true;
}

void UITextField::dropMarkedText()
{
    if (marked_.empty())
        return;
    marked_.clear();
    scrollCaretIntoView();
    setNeedsDisplay();
}

bool UITextField::setMarkedText(const std::string& text, std::size_t cursor)
{
    if (!editing_)
        return false;
    // The limit here covers the pre-edit alone; when it is committed, replaceSelection() cuts it
    // to the room really left.
    const std::string clean = cutToCharacters(cleanForOneLine(text), kMaxLength);
    // An empty pre-edit on top of none must not delete the selection, as the step below would.
    if (clean.empty() && marked_.empty())
        return true;
    if (anchor_ != caret_) {
        // What is composed takes the selection's place, as its commit will.
        replaceSelection({});
        userChangedText();
    }
    marked_ = clean;
    // The cursor counts bytes within the pre-edit; it is capped at the end and moved back to the
    // start of a character, as the line is measured up to it.
    markedCursor_ = std::min(cursor, marked_.size());
    while (markedCursor_ > 0 && markedCursor_ < marked_.size() &&
           isContinuation(static_cast<unsigned char>(marked_[markedCursor_])))
        --markedCursor_;
    scrollCaretIntoView();
    restartBlink();
    setNeedsDisplay();
    return true;
}

void UITextField::userChangedText()
{
    // Each edit by the user ends here. The action goes last, when the field's own state is
    // settled, because a handler may change the text or close the screen.
    auto protector = weak_from_this().lock();
    scrollCaretIntoView();
    restartBlink();
    setNeedsDisplay();
    sendActionsForControlEvents(UIControlEventEditingChanged);
}

void UITextField::moveCaret(std::size_t to, bool extend)
{
    // Expects an offset on a character boundary. Extending leaves the anchor where it is, so the
    // selection grows or shrinks; otherwise both ends meet at the new place.
    marked_.clear();
    caret_ = to;
    if (!extend)
        anchor_ = to;
    scrollCaretIntoView();
    restartBlink();
    setNeedsDisplay();
}

void UITextField::selectWordAt(std::size_t offset)
{
    offset = std::min(offset, text_.size());
    std::size_t start = offset, end = offset;
    // A word on either side is enough: in "foo bar", offset 3 is before the space but after an
    // "o", so "foo" is selected. Between the comma and the space of "a, b" neither side is a word,
    // and the run ", " is selected.
    const bool word = (offset < text_.size() && isWordByte(static_cast<unsigned char>(text_[offset]))) ||
                      (offset > 0 && isWordByte(static_cast<unsigned char>(text_[offset - 1])));
    auto same = [&](std::size_t i) { return isWordByte(static_cast<unsigned char>(text_[i])) == word; };
    while (start > 0 && same(start - 1))
        --start;
    while (end < text_.size() && same(end))
        ++end;
    marked_.clear();
    anchor_ = start;
    caret_ = end;
    scrollCaretIntoView();
    restartBlink();
    setNeedsDisplay();
}

bool UITextField::insertText(const std::string& text)
{
    if (!editing_)
        return false;
    const std::string clean = cleanForOneLine(text);
    if (!clean.empty() && replaceSelection(clean))
        userChangedText();
    else
        dropMarkedText();
    // True means that the field is taking text, even if cleaning or the length limit left nothing
    // to insert.
    return true;
}

bool UITextField::keyPressed(UIKey key, std::uint32_t modifiers)
{
    if (!editing_)
        return false;
    // Actions, the delegate and a change of focus run other code that may release the field before
    // this method returns.
    auto protector = weak_from_this().lock();
    const bool shift = modifiers & UIKeyModifierShift;
    const bool hasSelection = anchor_ != caret_;
    WindowPresenter* presenter = window() ? window()->presenter() : nullptr;
    switch (key) {
    case UIKey::Backspace:
    case UIKey::Delete:
        if (!hasSelection) {
            // Nothing lies on that side of the caret, but the key is still consumed.
            if (key == UIKey::Backspace ? caret_ == 0 : caret_ >= text_.size())
                return true;
            // Selects the neighbouring character, so that deleting one character and deleting a
            // selection are the same step below.
            anchor_ = key == UIKey::Backspace ? previousCharacter(text_, caret_) : nextCharacter(text_, caret_);
        }
        if (replaceSelection({}))
            userChangedText();
        return true;
    case UIKey::Left:
        // Without shift, a selection collapses to its near end instead of moving on: with 1 to 4
        // selected, Left goes to 1 and Right to 4.
        moveCaret(hasSelection && !shift ? selectionStart() : previousCharacter(text_, caret_), shift);
        return true;
    case UIKey::Right:
        moveCaret(hasSelection && !shift ? selectionEnd() : nextCharacter(text_, caret_), shift);
        return true;
    case UIKey::Home:
    case UIKey::Up:
        moveCaret(0, shift);
        return true;
    case UIKey::End:
    case UIKey::Down:
        moveCaret(text_.size(), shift);
        return true;
    case UIKey::SelectAll:
        // Extending keeps this anchor, so the selection runs from the start to the end.
        anchor_ = 0;
        moveCaret(text_.size(), true);
        return true;
    case UIKey::Copy:
    case UIKey::Cut:
        if (!hasSelection)
            return true;
        if (presenter)
            presenter->setClipboardText(selectedText());
        if (key == UIKey::Cut) {
            replaceSelection({});
            userChangedText();
        }
        return true;
    case UIKey::Paste: {
        const std::string pasted = presenter ? cleanForOneLine(presenter->clipboardText()) : std::string();
        // A clipboard with no usable text leaves the selection as it was.
        if (!pasted.empty() && replaceSelection(pasted))
            userChangedText();
        return true;
    }
    case UIKey::Tab:
        focusNextField(shift);
        return true;
    case UIKey::Return: {
        auto delegate = delegate_.lock();
        // Without a delegate, Return is allowed.
        const bool allowed = delegate ? delegate->textFieldShouldReturn(this) : true;
        if (allowed) {
            sendActionsForControlEvents(UIControlEventEditingDidEndOnExit);
            // The field gives up the focus only if someone listens for this event. editing_ is
            // checked again because a handler may already have ended the edit.
            if (editing_ && actionCountForControlEvents(UIControlEventEditingDidEndOnExit) > 0)
                resignFirstResponder();
        }
        return true;
    }
    case UIKey::Escape:
        resignFirstResponder();
        return true;
    case UIKey::PageUp:
    case UIKey::PageDown:
        return false; // a one-line field has no pages: the key goes on to whoever scrolls
    }
    return false;
}

// ---- touches ------------------------------------------------------------------------

void UITextField::touchesBeganWithEvent(const UITouchSet& touches, UIEvent*)
{
    if (touches.empty() || !isEnabled())
        return;
    auto protector = weak_from_this().lock();
    UITouch* touch = touches.anyObject();
    // Focus comes before the offset is worked out, since the actions it sends may change the text;
    // a field that refuses focus ignores the touch.
    if (!editing_ && !becomeFirstResponder())
        return;
    const std::size_t at = offsetAtPoint(touch->locationInView(this));
    if (touch->tapCount() >= 2) {
        // A finger that shifts a little during a double tap must not replace the selected word
        // with a drag.
        dragging_ = false;
        selectWordAt(at);
        return;
    }
    dragging_ = true;
    dragAnchor_ = at;
    moveCaret(at, false);
}

void UITextField::touchesMovedWithEvent(const UITouchSet& touches, UIEvent*)
{
    if (!dragging_ || !editing_ || touches.empty())
        return;
    // The caret follows the finger to either side of where it went down: down at 5 and dragged to
    // 2 selects 2 to 5, with the caret at 2.
    anchor_ = dragAnchor_;
    moveCaret(offsetAtPoint(touches.anyObject()->locationInView(this)), true);
}

// Only the drag ends; the selection it made stays.
void UITextField::touchesEndedWithEvent(const UITouchSet&, UIEvent*) { dragging_ = false; }

void UITextField::touchesCancelledWithEvent(const UITouchSet&, UIEvent*) { dragging_ = false; }

// ---- drawing ------------------------------------------------------------------------

void UITextField::drawRect(CGRect)
{
    CGContext* c = UIGraphicsGetCurrentContext();
    if (!c)
        return;
    const CGRect b = bounds();
    const bool enabled = isEnabled();

    switch (borderStyle_) {
    case UITextBorderStyleRoundedRect: {
        // A stroke is centred on its path, so half a point inwards puts a one-point line exactly
        // inside the bounds, from 0 to 1.
        const CGRect box = CGRectInset(b, 0.5f, 0.5f);
        // A background colour of the field's own would be covered by this fill.
        if (!backgroundColor()) {
            CGContextSetFillColorWithColor(c, kFieldFill);
            CGContextAddRoundedRect(c, box, 7);
            CGContextFillPath(c);
        }
        CGContextSetStrokeColorWithColor(c, editing_ ? kAccent : kBorder);
        CGContextSetLineWidth(c, editing_ ? 1.5f : 1.0f);
        CGContextAddRoundedRect(c, box, 7);
        CGContextStrokePath(c);
        break;
    }
    case UITextBorderStyleLine:
    case UITextBorderStyleBezel:
        CGContextSetStrokeColorWithColor(c, editing_ ? kAccent : kBorder);
        CGContextSetLineWidth(c, 1);
        CGContextStrokeRect(c, CGRectInset(b, 0.5f, 0.5f));
        break;
    case UITextBorderStyleNone:
        break;
    }

    const CGRect r = textRect();
    const CGFont& font = cgFont();
    const auto& m = font.metrics();
    // Centres ascent and descent together: around a middle of 20, ascent 15 and descent 5 give a
    // baseline of 25, so the line runs from 10 to 30. Rounding keeps it on a whole point.
    const float baseline = std::round(CGRectGetMidY(r) + (m.ascent - m.descent) / 2);
    const float lineTop = baseline - m.ascent;
    const float lineHeight = m.ascent + m.descent;

    const std::string displayed = displayedText();
    CGContextSaveGState(c);
    // Cuts off scrolled text but leaves two points at each side, so a caret at either end shows at
    // full width.
    CGContextClipToRect(c, CGRectInset(r, -2, 0));
    // The pre-edit counts as text here, so the placeholder disappears when composing starts.
    if (displayed.empty()) {
        if (!placeholder_.empty() && !editing_) {
            TextRenderer::drawTextInRect(c, placeholder_, r, rendererStyle(kPlaceholder));
        } else if (!placeholder_.empty()) {
            // While editing an empty field the hint stays, fainter, behind the caret.
            TextRenderer::drawTextInRect(c, placeholder_, r,
                                         rendererStyle(CGColor{kPlaceholder.r, kPlaceholder.g, kPlaceholder.b, 0.5f}));
        }
    } else {
        // Painted before the text, so the glyphs stay on top of the tint.
        if (editing_ && anchor_ != caret_) {
            const float x0 = xForOffset(selectionStart()), x1 = xForOffset(selectionEnd());
            CGContextSetFillColorWithColor(c, CGColor{kAccent.r, kAccent.g, kAccent.b, 0.35f});
            CGContextFillRect(c, CGRectMake(x0, lineTop - 2, x1 - x0, lineHeight + 4));
        }
        CGColor color = textColor()->CGColor();
        if (!enabled)
            color.a *= 0.45f;
        // Lies left of the text area when the line is scrolled; the clip hides that part.
        const float x0 = xForDisplayedOffset(displayed, 0);
        TextRenderer::drawTextAtBaseline(c, displayed, CGPointMake(x0, baseline), font, color);
        if (!marked_.empty()) {
            // The pre-edit, underlined like any input method's composition.
            const float u0 = xForDisplayedOffset(displayed, caret_);
            const float u1 = xForDisplayedOffset(displayed, caret_ + marked_.size());
            CGContextSetFillColorWithColor(c, color);
            // The line lies half a descent below the baseline, and at least one point below it in
            // small fonts.
            CGContextFillRect(c, CGRectMake(u0, baseline + std::max(1.0f, m.descent / 2), u1 - u0, 1));
        }
    }
    if (isCaretShown()) {
        const float x = std::round(xForDisplayedOffset(displayed, caret_ + markedCursor_));
        CGContextSetFillColorWithColor(c, kAccent);
        // One point to each side of the rounded x, so the bar covers whole points.
        CGContextFillRect(c, CGRectMake(x - 1, lineTop - 1, 2, lineHeight + 2));
    }
    CGContextRestoreGState(c);
}
