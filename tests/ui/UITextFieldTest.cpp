/*
 * Drives text fields inside a window with injected touches, keys and text, and checks what the
 * fields, the window and a headless backend report back. The fixture joins the three and writes
 * the fields' editing events into one list of strings, so a test can check their order as well as
 * their content. Keys and text go to whichever field is first responder, so a test gives a field
 * the focus before it types. Checks of pixels and render counts call pass() before they look. The
 * later tests add a navigation controller, an application run and the layout loader, to check when
 * editing ends and how layouts wire a field to its owner.
 */
#include "platform/ui/UITextField.h"
#include "platform/backends/headless/HeadlessBackend.h"
#include "platform/ui/LayoutError.h"
#include "platform/ui/LayoutLoader.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UIWindow.h"
#include "tests/ui/UiTestSupport.h"

#include <chrono>

using namespace uitest;
using namespace std::chrono_literals;

namespace {

// Pairs an event mask with the word that stands for it in the log. addField() registers one
// handler for each row, because a handler is told which control fired but not which event.
const std::pair<std::uint32_t, const char*> kEditingEvents[] = {
    {UIControlEventEditingDidBegin, "Begin"},
    {UIControlEventEditingChanged, "Changed"},
    {UIControlEventEditingDidEnd, "End"},
    {UIControlEventEditingDidEndOnExit, "Exit"},
};

// Counts the times Return was asked about and, with `resign` set, ends editing from inside the
// callback. The field thus loses the focus while it is still waiting for the answer, which fixes
// the order of events: End is logged before Exit.
class ReturnDelegate : public UITextFieldDelegate {
public:
    bool textFieldShouldReturn(UITextField* field) override
    {
        ++returns;
        if (resign)
            field->resignFirstResponder();
        return allow;
    }
    int returns = 0;
    bool allow = true;
    bool resign = true;
};

// The shared scene: the fields sit directly in the window, so a field's frame is already in window
// coordinates, which pointAt() relies on.
class UITextFieldTest : public UiTest {
protected:
    UITextFieldTest()
    {
        window = std::make_shared<UIWindow>();
        backend = HeadlessBackend::attach(window);
        // The first field covers x 20 to 220 and y 100 to 132, the second x 20 to 120 and y 150 to
        // 182. The fixed points in the tests follow from this: (100, 116) hits the first, (60,
        // 166) the second and (300, 400) neither. Move a frame and those points must move too.
        address = addField(CGRectMake(20, 100, 200, 32), "address");
        port = addField(CGRectMake(20, 150, 100, 32), "port");
        window->makeKeyAndVisible();
        pass();
    }

    // Adds a field whose handlers log "name:event:text", with the text as it stands when the event
    // fires. The cast to UITextField holds because these handlers are put on text fields alone.
    std::shared_ptr<UITextField> addField(CGRect frame, const std::string& name)
    {
        auto field = std::make_shared<UITextField>(frame);
        field->setBorderStyle(UITextBorderStyleRoundedRect);
        // `event` is copied into a string of the handler's own, since C++17 does not let a lambda
        // capture a structured binding by its plain name.
        for (auto [mask, event] : kEditingEvents)
            field->addTargetActionForControlEvents(
                {},
                [this, name, event = std::string(event)](UIControl* c) {
                    events.push_back(name + ":" + event + ":" + static_cast<UITextField*>(c)->text());
                },
                mask);
        window->addSubview(field);
        return field;
    }

    // The window returns false when no field takes the text, so a forgotten focus shows up here.
    // ASSERT_TRUE leaves only this helper; the test that called it runs on.
    void type(const std::string& s) { ASSERT_TRUE(window->injectText(s)); }
    // Drops the window's answer. Tests that care whether a key was taken call injectKey()
    // themselves.
    void key(UIKey k, bool shift = false) { window->injectKey(k, shift ? UIKeyModifierShift : UIKeyModifierNone); }
    // A tap at a point of the window; taps far enough apart in time never count as doubles.
    void tapAt(CGPoint p)
    {
        // `t` moves on inside the calls: the first tap goes down at 2.0 and lifts at 2.05, the
        // next goes down at 3.05.
        window->injectTouchBegan(1, p, t += 1.0);
        window->injectTouchEnded(1, p, t += 0.05);
    }
    // xForOffset() counts from the field's own left edge, so the frame's x is added to get a
    // window point. The offset is in bytes, not characters.
    CGPoint pointAt(const UITextField& f, std::size_t offset) const
    {
        return CGPointMake(f.frame().origin.x + f.xForOffset(offset), CGRectGetMidY(f.frame()));
    }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<HeadlessBackend> backend;
    std::shared_ptr<UITextField> address, port;
    std::vector<std::string> events;
    // Time of the last injected touch, in seconds. It only grows, and tests that inject touches by
    // hand advance the same value, so their touches stay in order with those of tapAt().
    double t = 1.0;
};

} // namespace

TEST_F(UITextFieldTest, TapStartsEditingAndTypingEditsWithTheKeys)
{
    EXPECT_FALSE(backend->isTextInputActive());
    tapAt(CGPointMake(100, 116));
    EXPECT_TRUE(address->isFirstResponder());
    EXPECT_TRUE(address->isEditing());
    // The on-screen keyboard is asked for, with the field's place so it stays clear of it.
    EXPECT_TRUE(backend->isTextInputActive());
    // 100 is the top of the field's frame in the window.
    EXPECT_EQ(backend->textInputCaret().origin.y, 100);

    type("10.0.0.");
    type("7");
    key(UIKey::Backspace);
    type("8");
    key(UIKey::Home);
    key(UIKey::Delete);
    type("9");
    key(UIKey::Right);
    key(UIKey::Left);
    key(UIKey::Left);
    key(UIKey::Backspace); // at the start: nothing to remove
    key(UIKey::End);
    EXPECT_EQ(address->text(), "90.0.0.8");
    EXPECT_EQ(address->selectionStart(), address->text().size());
    // One Changed for each edit, not for each character: the seven characters of "10.0.0." arrive
    // in one call and log one line. Caret moves and the Backspace at the start log nothing.
    EXPECT_EQ(events, (std::vector<std::string>{"address:Begin:", "address:Changed:10.0.0.", "address:Changed:10.0.0.7",
                                                "address:Changed:10.0.0.", "address:Changed:10.0.0.8",
                                                "address:Changed:0.0.0.8", "address:Changed:90.0.0.8"}));
}

TEST_F(UITextFieldTest, SelectionClipboardAndCharactersOfSeveralBytes)
{
    address->setText("host.example");
    ASSERT_TRUE(address->becomeFirstResponder());
    // Shift extends from the caret; typing replaces the selection.
    for (int i = 0; i < 7; ++i)
        key(UIKey::Left, true);
    // The text has 12 characters and the caret starts at its end, so seven steps left select
    // offsets 5 to 12.
    EXPECT_EQ(address->selectedText(), "example");
    key(UIKey::Copy);
    EXPECT_EQ(backend->clipboardText(), "example");
    type("lan");
    EXPECT_EQ(address->text(), "host.lan");

    // Ctrl+A then typing replaces everything; cut empties the field into the clipboard.
    key(UIKey::SelectAll);
    key(UIKey::Cut);
    EXPECT_EQ(address->text(), "");
    EXPECT_EQ(backend->clipboardText(), "host.lan");

    // Pasted text stays on one line; a copied line's trailing break does not become part of
    // the address.
    backend->setClipboardText("192.168.1.20\n");
    key(UIKey::Paste);
    EXPECT_EQ(address->text(), "192.168.1.20");
    key(UIKey::SelectAll);
    // The literal is split because a hex escape takes in every hex digit that follows, and `c` is
    // one. On pasting, the tab becomes a space, while the control character and the byte 0xff,
    // which is not valid UTF-8, are dropped.
    backend->setClipboardText("a\tb\x01\xff"
                              "c");
    key(UIKey::Paste);
    EXPECT_EQ(address->text(), "a bc");

    // A character of several bytes goes and comes as one.
    address->setText("caf\xc3\xa9");
    // The text is five bytes long and its last character takes two of them, so one step left from
    // the end goes from 5 to 3. Stopping at 4 would put the caret inside the character.
    key(UIKey::Left);
    EXPECT_EQ(address->selectionStart(), 3u);
    key(UIKey::Right);
    key(UIKey::Backspace);
    EXPECT_EQ(address->text(), "caf");
    type("\xe2\x82\xac"); // from an input method: one euro sign
    key(UIKey::Left, true);
    EXPECT_EQ(address->selectedText(), "\xe2\x82\xac");
}

TEST_F(UITextFieldTest, ClickPlacesTheCaretDragSelectsDoubleTapSelectsAWord)
{
    address->setText("alpha beta");
    tapAt(pointAt(*address, 3));
    EXPECT_EQ(address->selectionStart(), 3u);
    EXPECT_EQ(address->selectionEnd(), 3u);

    // A drag from offset 1 to offset 8 selects between them.
    window->injectTouchBegan(1, pointAt(*address, 1), t += 1.0);
    // The selection is measured from where the finger went down, not from the last move: passing 5
    // on the way to 8 still leaves 1 as the other end.
    window->injectTouchMoved(1, pointAt(*address, 5), t += 0.05);
    window->injectTouchMoved(1, pointAt(*address, 8), t += 0.05);
    window->injectTouchEnded(1, pointAt(*address, 8), t += 0.05);
    EXPECT_EQ(address->selectedText(), "lpha be");

    // Two taps at the same place: the word under them.
    const CGPoint inBeta = pointAt(*address, 7);
    // Injected by hand because tapAt() waits a whole second between taps. Here the second touch
    // begins 0.1 seconds after the first lifts, while the first begins a second after the drag, so
    // it does not pair with that. Offset 7 lies inside the word that runs from 6 to 10.
    window->injectTouchBegan(1, inBeta, t += 1.0);
    window->injectTouchEnded(1, inBeta, t += 0.05);
    window->injectTouchBegan(1, inBeta, t += 0.1);
    window->injectTouchEnded(1, inBeta, t += 0.05);
    EXPECT_EQ(address->selectedText(), "beta");
}

TEST_F(UITextFieldTest, FocusMovesWithTabAndEndsWithATapOutsideReturnOrEscape)
{
    address->setText("h");
    port->setText("80");
    tapAt(CGPointMake(100, 116));
    key(UIKey::Tab);
    // Tab gives the focus to the next field and selects its whole text; with Shift it goes back.
    EXPECT_TRUE(port->isFirstResponder());
    EXPECT_EQ(port->selectedText(), "80"); // ready to be typed over
    key(UIKey::Tab, true);
    EXPECT_TRUE(address->isFirstResponder());

    // A tap on nothing in particular ends editing; the keyboard goes.
    tapAt(CGPointMake(300, 400));
    EXPECT_FALSE(address->isEditing());
    EXPECT_EQ(window->firstResponder(), nullptr);
    EXPECT_FALSE(backend->isTextInputActive());
    // The field that loses the focus logs End before the next one logs Begin. No Changed appears,
    // neither for setText() at the top nor for moving the focus, since that event reports edits
    // made by the user.
    EXPECT_EQ(events, (std::vector<std::string>{"address:Begin:h", "address:End:h", "port:Begin:80", "port:End:80",
                                                "address:Begin:h", "address:End:h"}));

    // Return asks the delegate; a delegate that resigns ends editing and the field says so.
    auto delegate = std::make_shared<ReturnDelegate>();
    port->setDelegate(delegate);
    events.clear();
    tapAt(CGPointMake(60, 166));
    key(UIKey::Return);
    EXPECT_EQ(delegate->returns, 1);
    EXPECT_FALSE(port->isEditing());
    // End comes first because the delegate resigns while it is being asked; Exit follows once it
    // has answered true.
    EXPECT_EQ(events, (std::vector<std::string>{"port:Begin:80", "port:End:80", "port:Exit:80"}));

    // Escape ends editing too, and is taken (it does not reach the application's own keys).
    tapAt(CGPointMake(60, 166));
    EXPECT_TRUE(window->injectKey(UIKey::Escape));
    EXPECT_FALSE(port->isEditing());
    // With nobody editing, keys and text go nowhere.
    EXPECT_FALSE(window->injectKey(UIKey::Backspace));
    // False means that no responder took the input, and the text below confirms that nothing
    // reached the field that was edited last.
    EXPECT_FALSE(window->injectText("x"));
    EXPECT_EQ(port->text(), "80");
}

TEST_F(UITextFieldTest, CaretBlinksOnlyWhileEditingAndNothingRedrawsOtherwise)
{
    address->setText("abc");
    pass();
    // The pass() before this takes care of the redraw that setText() calls for. Without it that
    // redraw would be counted against the idle time.
    const auto rendersBefore = window->renderCount();
    loop().advanceClock(3s);
    pass();
    EXPECT_EQ(window->renderCount(), rendersBefore); // an idle field costs nothing

    tapAt(CGPointMake(200, 116));
    pass();
    EXPECT_TRUE(address->isCaretShown());
    // The caret changes about every half second. The extra 10 ms puts the checks just past the
    // changes, at 510 and 1010 ms after the tap, instead of right on them.
    loop().advanceClock(std::chrono::milliseconds(510));
    pass();
    EXPECT_FALSE(address->isCaretShown());
    loop().advanceClock(std::chrono::milliseconds(500));
    pass();
    EXPECT_TRUE(address->isCaretShown());
    // Typing shows the caret at once and restarts the beat.
    loop().advanceClock(std::chrono::milliseconds(500));
    // 1510 ms after the tap the beat would have the caret hidden again, so seeing it now shows
    // that typing restarted the beat.
    type("d");
    EXPECT_TRUE(address->isCaretShown());

    address->resignFirstResponder();
    pass();
    EXPECT_FALSE(address->isCaretShown());
    // Read only after a pass, since losing the focus needs a redraw of its own to remove the caret
    // and the focus border.
    const auto rendersAfter = window->renderCount();
    loop().advanceClock(3s);
    pass();
    EXPECT_EQ(window->renderCount(), rendersAfter);
}

TEST_F(UITextFieldTest, LongTextScrollsToKeepTheCaretInside)
{
    ASSERT_TRUE(port->becomeFirstResponder());
    type("a-host-name-far-too-long-for-this-field.example.org");
    const CGRect inside = port->textRect();
    EXPECT_GT(port->scrollOffset(), 0);
    // xForOffset() takes the scrolling into account and uses the same coordinates as textRect(),
    // so the two can be compared directly. With the caret at the start, offset 0 falls exactly on
    // the left edge of the text area.
    const float caretX = port->xForOffset(port->selectionStart());
    EXPECT_LE(caretX, CGRectGetMaxX(inside));
    EXPECT_GE(caretX, CGRectGetMinX(inside));
    key(UIKey::Home);
    EXPECT_EQ(port->scrollOffset(), 0);
    EXPECT_FLOAT_EQ(port->xForOffset(0), inside.origin.x);
}

TEST_F(UITextFieldTest, ResizingKeepsTheCaretInView)
{
    ASSERT_TRUE(port->becomeFirstResponder());
    type("a-host-name-far-too-long.example.org");
    ASSERT_GT(port->scrollOffset(), 0);
    // Wide enough for all of it: nothing is scrolled away any more.
    port->setFrame(CGRectMake(20, 150, 460, 32));
    pass();
    // The caret is still at the end of the text, so the offset must shrink when room appears, not
    // just grow when the caret would leave the field.
    EXPECT_EQ(port->scrollOffset(), 0);
    // Narrow again: the caret at the end is kept inside.
    port->setFrame(CGRectMake(20, 150, 100, 32));
    pass();
    EXPECT_GT(port->scrollOffset(), 0);
    const float caretX = port->xForOffset(port->selectionStart());
    EXPECT_LE(caretX, CGRectGetMaxX(port->textRect()));
}

TEST_F(UITextFieldTest, DrawsPlaceholderTextCaretAndBorder)
{
    address->setPlaceholder("192.168.1.10");
    const CGRect f = address->frame();
    // Counts the pixels of a window rectangle that pass `test`, sampling at their centres. Edges
    // are cut to whole pixels and the far edge is left out: x from 74.4 to 76.4 reads columns 74
    // and 75.
    auto inkIn = [&](CGRect r, auto&& test) {
        int count = 0;
        for (int y = int(r.origin.y); y < int(CGRectGetMaxY(r)); ++y)
            for (int x = int(r.origin.x); x < int(CGRectGetMaxX(r)); ++x)
                count += test(backend->pixelAtPoint(CGPointMake(x + 0.5f, y + 0.5f))) ? 1 : 0;
        return count;
    };
    // Pixels carry red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. The three tests
    // cannot match the same pixel: bright needs red above 200 where the others need it lower, and
    // accent has blue more than 60 above red where grey allows less than 40.
    auto grey = [](std::uint32_t p) {
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        return r > 70 && r < 160 && std::abs(r - b) < 40 && std::abs(g - r) < 40;
    };
    auto bright = [](std::uint32_t p) { return ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200; };
    auto accent = [](std::uint32_t p) { return (p & 0xFF) > 200 && ((p >> 16) & 0xFF) < 140; };
    // Starts 8 points in and 6 down, which keeps the border out of the counts for placeholder and
    // text: x 28 to 178, y 106 to 126.
    const CGRect textArea = CGRectMake(f.origin.x + 8, f.origin.y + 6, 150, 20);

    pass();
    EXPECT_GT(inkIn(textArea, grey), 20) << "placeholder in grey";
    EXPECT_EQ(inkIn(textArea, bright), 0);

    address->setText("10.0.0.7");
    ASSERT_TRUE(address->becomeFirstResponder());
    pass();
    EXPECT_GT(inkIn(textArea, bright), 20) << "text in white";
    const float caretX = f.origin.x + address->xForOffset(address->selectionStart());
    // Two columns by 20 rows give 40 samples, so more than 10 asks for a clear upright stroke and
    // leaves room for soft edges.
    EXPECT_GT(inkIn(CGRectMake(caretX - 1, f.origin.y + 6, 2, 20), accent), 10) << "caret";
    EXPECT_GT(inkIn(CGRectMake(f.origin.x, f.origin.y, f.size.width, 2), accent), 20) << "focus border";

    // A field that is not being edited shows neither caret nor selection.
    address->setSelectedRange(0, 4);
    address->resignFirstResponder();
    pass();
    EXPECT_EQ(inkIn(CGRectMake(caretX - 1, f.origin.y + 6, 2, 20), accent), 0);
    EXPECT_EQ(inkIn(CGRectMake(f.origin.x, f.origin.y, f.size.width, 2), accent), 0);
}

// An input method's composition shows at the caret, underlined, and becomes text only when it
// is committed; whatever else happens to the field drops it.
TEST_F(UITextFieldTest, PreEditShowsAtTheCaretUnderlinedUntilCommitted)
{
    address->setText("ac");
    // Like typed text, a composition is refused while no field is being edited. The second
    // argument is the caret's place inside the composition.
    EXPECT_FALSE(window->injectMarkedText("b", 1)) << "not being edited";
    ASSERT_TRUE(address->becomeFirstResponder());
    key(UIKey::Left);
    // The x of the end of "ac" before anything is composed. The caret now stands between the two
    // letters, so a composition has to push the `c` to the right.
    const float endBefore = address->xForOffset(2);
    events.clear();

    ASSERT_TRUE(window->injectMarkedText("b\xc3\xa9", 1));
    EXPECT_EQ(address->text(), "ac");
    EXPECT_EQ(address->markedText(), "b\xc3\xa9");
    EXPECT_TRUE(events.empty()) << "a composition is not an edit";
    EXPECT_GT(address->xForOffset(2), endBefore) << "the text after the caret makes room";
    EXPECT_EQ(address->xForOffset(1), pointAt(*address, 1).x - address->frame().origin.x);

    // Drawn: the composition underlined in the text's colour, where plain text has no ink.
    const CGRect f = address->frame();
    auto bright = [](std::uint32_t p) { return ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200; };
    // Looks from 5 points below the field's middle to 2 above its bottom edge, rows 121 to 129, so
    // the border is left out. The columns lie between offsets 1 and 2. The composition is drawn
    // between them because it has no offsets of its own: it is not part of the text yet.
    auto underlineInk = [&] {
        int count = 0;
        const float x0 = f.origin.x + address->xForOffset(1), x1 = f.origin.x + address->xForOffset(2);
        for (float y = CGRectGetMidY(f) + 5; y < CGRectGetMaxY(f) - 2; y += 1)
            for (float x = x0 + 1; x < x1 - 1; x += 1)
                count += bright(backend->pixelAtPoint(CGPointMake(x + 0.5f, y + 0.5f))) ? 1 : 0;
        return count;
    };
    pass();
    const int withUnderline = underlineInk();
    EXPECT_GT(withUnderline, 4);

    // The input method commits it: the text, and the composition gone.
    type("b\xc3\xa9");
    // Split for the same reason as the pasted literal above: `c` would be read as part of the
    // escape. The committed text adds three bytes at offset 1, which puts the caret at 4 of 5.
    EXPECT_EQ(address->text(), "ab\xc3\xa9"
                               "c");
    EXPECT_EQ(address->markedText(), "");
    EXPECT_EQ(address->selectionStart(), 4u);
    pass();
    EXPECT_LT(underlineInk(), withUnderline) << "no underline once committed";

    // A tap inside a composition lands at its caret; a move, an edit or the end of editing
    // drops it.
    ASSERT_TRUE(window->injectMarkedText("xyz", 3));
    // The composition stands at offset 4, before the `c`. A point 6 to the right of its start is
    // inside it and gives 4; a point just past the last letter gives 5, the end of the text.
    EXPECT_EQ(address->offsetAtPoint(CGPointMake(address->xForOffset(4) + 6, 16)), 4u);
    EXPECT_EQ(address->offsetAtPoint(CGPointMake(address->xForOffset(5) + 1, 16)), 5u) << "past it: the text's own";
    // Dropping the composition does not use up the key. Right also steps over the `c`, from 4 to
    // 5, and the Backspace further down removes it, which is why the final text ends without it.
    key(UIKey::Right);
    EXPECT_EQ(address->markedText(), "");
    ASSERT_TRUE(window->injectMarkedText("xyz", 3));
    key(UIKey::Backspace);
    EXPECT_EQ(address->markedText(), "");
    // The call still returns true: the field took it, and with no printable character left the
    // composition is empty.
    ASSERT_TRUE(window->injectMarkedText("\n\x01", 0)) << "nothing printable: cleared";
    EXPECT_EQ(address->markedText(), "");
    ASSERT_TRUE(window->injectMarkedText("xyz", 99)) << "a caret past the end stays at the end";
    address->resignFirstResponder();
    EXPECT_EQ(address->markedText(), "");
    EXPECT_EQ(address->text(), "ab\xc3\xa9");
}

// A field holds at most kMaxLength bytes, cut on a character boundary whichever way the text
// comes, and a tap finds its place in a full field as in a short one.
TEST_F(UITextFieldTest, TextIsCappedOnWholeCharactersAndTapsFindTheirPlaceInALongLine)
{
    std::string euros;
    for (int i = 0; i < 1000; ++i)
        euros += "\xe2\x82\xac";
    ASSERT_TRUE(address->becomeFirstResponder());
    backend->setClipboardText(euros);
    key(UIKey::Paste);
    // Dividing and multiplying by three rounds the limit down to whole euro signs of three bytes.
    // The steps below also need a limit that leaves a remainder of 1 when divided by three. Were
    // it 100, 33 signs would fill 99 bytes and the x the last one.
    EXPECT_EQ(address->text().size(), UITextField::kMaxLength / 3 * 3);
    EXPECT_EQ(address->text(), euros.substr(0, UITextField::kMaxLength / 3 * 3));
    events.clear();
    type("x");
    type("\xe2\x82\xac");
    EXPECT_EQ(address->text().size(), UITextField::kMaxLength) << "one byte was left: room for an x";
    // Only the x is logged. The euro sign after it needs three bytes where none are left, and it
    // is refused whole, not cut.
    EXPECT_EQ(events, (std::vector<std::string>{"address:Changed:" + address->text()}))
        << "a keystroke that finds no room changes nothing and says nothing";

    // A selection makes room again.
    key(UIKey::SelectAll);
    type("h");
    EXPECT_EQ(address->text(), "h");

    address->setText(std::string(5000, 'a'));
    EXPECT_EQ(address->text().size(), UITextField::kMaxLength);

    // Taps at characters' edges along a text of mixed widths.
    address->setText("W.iW\xc3\xa9\xe2\x82\xacmm.1");
    address->setSelectedRange(0, 0);
    // These offsets are character starts, plus the end at 13. The two-byte character fills 4 and 5
    // and the euro sign 6 to 8, so 5, 7 and 8 must not be used: no character begins there.
    for (std::size_t o : {0u, 1u, 2u, 4u, 6u, 9u, 11u, 13u}) {
        const CGPoint p = pointAt(*address, o);
        EXPECT_EQ(address->offsetAtPoint(CGPointMake(p.x - address->frame().origin.x, 16)), o) << "offset " << o;
    }
    // Points beyond either end of the text give the nearest end, not an error.
    EXPECT_EQ(address->offsetAtPoint(CGPointMake(-50, 16)), 0u);
    EXPECT_EQ(address->offsetAtPoint(CGPointMake(5000, 16)), address->text().size());
}

// Nothing typed is lost: whatever takes the field off the screen ends its editing first, so
// that the owner hears the final text before anything else happens.
TEST_F(UITextFieldTest, LeavingTheScreenEndsEditingBeforeAnythingElse)
{
    // Logs its coming off the screen and, when editing ends, the text its field holds at that
    // moment. Both go into one shared list, so their order can be compared.
    class Screen : public UIViewController {
    public:
        explicit Screen(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
        void viewWillDisappear(bool) override { log_.push_back(name_ + ":willDisappear"); }
        void viewDidDisappear(bool) override { log_.push_back(name_ + ":didDisappear"); }
        void viewDidLoad() override
        {
            // The field is made when the view loads, so `field` is null until then. The tests use
            // it only after the screen has been presented or pushed.
            field = std::make_shared<UITextField>(CGRectMake(10, 10, 200, 30));
            field->addTargetActionForControlEvents(
                {}, [this](UIControl*) { log_.push_back(name_ + ":stored " + field->text()); },
                UIControlEventEditingDidEnd);
            view()->addSubview(field);
        }
        std::shared_ptr<UITextField> field;

    private:
        std::vector<std::string>& log_;
        std::string name_;
    };

    window->setFirstResponder(nullptr);
    std::vector<std::string> log;
    auto setup = std::make_shared<Screen>(log, "setup");
    auto nav = std::make_shared<UINavigationController>(setup);
    auto root = std::make_shared<UIViewController>();
    window->addSubview(root->view());
    root->presentModalViewControllerAnimated(nav, false);

    // Pushing the next screen.
    ASSERT_TRUE(setup->field->becomeFirstResponder());
    type("10.1.1.1");
    nav->pushViewControllerAnimated(std::make_shared<Screen>(log, "next"), false);
    // Makes sure that the two entries read below exist. Only these first two are fixed; what is
    // logged after them is left open.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "setup:stored 10.1.1.1");
    EXPECT_EQ(log[1], "setup:willDisappear");

    // Going back.
    auto& next = static_cast<Screen&>(*nav->topViewController());
    ASSERT_TRUE(next.field->becomeFirstResponder());
    type("x");
    log.clear();
    // The test holds no shared pointer to the pushed screen, so popping may destroy it. `next` is
    // not used after this line; the checks read the log instead.
    nav->popViewControllerAnimated(false);
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "next:stored x");
    EXPECT_EQ(log[1], "next:willDisappear");

    // Dismissing the stack.
    ASSERT_TRUE(setup->field->becomeFirstResponder());
    type("2");
    log.clear();
    root->dismissModalViewControllerAnimated(false);
    ASSERT_GE(log.size(), 1u);
    EXPECT_EQ(log[0], "setup:stored 10.1.1.12");
    EXPECT_EQ(window->firstResponder(), nullptr);

    // A field taken out of the window directly.
    ASSERT_TRUE(address->becomeFirstResponder());
    type("gone");
    events.clear();
    address->removeFromSuperview();
    EXPECT_EQ(events, std::vector<std::string>{"address:End:gone"});
    EXPECT_FALSE(backend->isTextInputActive());
}

// Runs a whole application on the fixture's own window, so that `address` and the headless backend
// take part in it. The handler and the delegate write to one log, which shows that the field's
// text is stored before the delegate is told of the end.
TEST_F(UITextFieldTest, TheApplicationEndingEndsEditingBeforeTheDelegateHears)
{
    class Delegate : public UIApplicationDelegate {
    public:
        std::shared_ptr<UIWindow> window() const override { return window_; }
        void setWindow(std::shared_ptr<UIWindow> w) override { window_ = std::move(w); }
        void applicationWillTerminate(UIApplication&) override { log.push_back("willTerminate"); }
        std::shared_ptr<UIWindow> window_;
        std::vector<std::string> log;
    };
    auto delegate = std::make_shared<Delegate>();
    UIApplicationMainOptions options;
    options.makeDelegate = [&] { return delegate; };
    options.makeWindow = [&] { return window; };
    options.didLaunch = [&](UIApplication& app) {
        address->addTargetActionForControlEvents(
            {}, [&](UIControl*) { delegate->log.push_back("stored " + address->text()); }, UIControlEventEditingDidEnd);
        address->becomeFirstResponder();
        window->injectText("typed before the end");
        // The end comes from inside the run, as a window close or a signal does.
        loop().post([&app] { app.terminateWithStatus(0); });
    };
    EXPECT_EQ(UIApplicationMain(std::move(options)), 0);
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"stored typed before the end", "willTerminate"}));
}

TEST_F(UITextFieldTest, LayoutReadsTheFieldAndRejectsBadWords)
{
    std::shared_ptr<UITextField> field;
    LayoutOwnerTable owner;
    // Ties the name "field" to the local pointer, which the loader fills when it meets a view with
    // that outlet name. The two spellings must match.
    owner.outlets["field"] = LayoutOwnerTable::outlet(field);
    auto root = LayoutLoader::loadString(R"({"class": "UIView", "frame": [0, 0, 320, 416], "subviews": [
        {"class": "UITextField", "frame": [20, 60, 280, 36], "outlet": "field", "placeholder": "56244",
         "text": "80", "keyboardType": "numberPad", "borderStyle": "roundedRect", "fontSize": 18,
         "textAlignment": "right"}]})",
                                         "Test.json", owner, {});
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), "80");
    EXPECT_EQ(field->placeholder(), "56244");
    EXPECT_EQ(field->keyboardType(), UIKeyboardTypeNumberPad);
    EXPECT_EQ(field->borderStyle(), UITextBorderStyleRoundedRect);
    EXPECT_EQ(field->textAlignment(), UITextAlignmentRight);

    // FAIL() leaves the test at once if the layout is accepted. The error has to name both the
    // file and the key, so that whoever wrote the layout can find the mistake.
    try {
        LayoutLoader::loadString(R"({"class": "UITextField", "keyboardType": "phone"})", "Bad.json", owner, {});
        FAIL() << "an unknown keyboard type was accepted";
    } catch (const LayoutError& e) {
        EXPECT_NE(std::string(e.what()).find("Bad.json"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("keyboardType"), std::string::npos) << e.what();
    }
}

TEST_F(UITextFieldTest, LayoutConnectsBarButtonItemsAndMakesTheOwnerTheFieldsDelegate)
{
    struct Owner : UITextFieldDelegate {
        std::shared_ptr<UITextField> field;
        std::shared_ptr<UIBarButtonItem> done, help;
        std::vector<std::string> calls;
    };
    auto owner = std::make_shared<Owner>();
    LayoutOwnerTable table;
    table.outlets["field"] = LayoutOwnerTable::outlet(owner->field);
    table.itemOutlets["doneButton"] = LayoutOwnerTable::itemOutlet(owner->done);
    table.itemOutlets["helpButton"] = LayoutOwnerTable::itemOutlet(owner->help);
    // The actions hold a plain pointer because the owner keeps the buttons. A shared pointer in an
    // action kept by a button would make the two hold each other alive. `owner` stays alive for
    // the whole test, so the pointer remains valid.
    table.actions["done"] = [o = owner.get()] { o->calls.push_back("done"); };
    table.actions["showHelp"] = [o = owner.get()] { o->calls.push_back("help"); };
    // Says whether the view could take the owner as its delegate. For a view that is not a text
    // field the cast gives null and the answer is false, which leads to the "cannot be the
    // delegate" error tested below.
    table.becomeDelegateOf = [o = owner](UIView& v) {
        auto* f = dynamic_cast<UITextField*>(&v);
        if (f)
            f->setDelegate(std::weak_ptr<UITextFieldDelegate>(o));
        return f != nullptr;
    };
    const std::string good = R"({"class": "UIView", "barButtonItems": [
        {"title": "Help", "style": "bordered", "outlet": "helpButton", "action": "showHelp"},
        {"systemItem": "done", "outlet": "doneButton", "action": "done"}],
      "subviews": [{"class": "UITextField", "outlet": "field", "delegate": "owner"}]})";
    LayoutLoader::loadString(good, "Good.json", table, owner);
    ASSERT_TRUE(owner->done && owner->help && owner->field);
    // The layout gives this item no title: both the title and the style come from its systemItem.
    EXPECT_EQ(owner->done->title(), "Done");
    EXPECT_EQ(owner->done->style(), UIBarButtonItemStyleDone);
    EXPECT_EQ(owner->help->title(), "Help");
    EXPECT_EQ(owner->field->delegate(), owner);
    owner->help->performAction();
    owner->done->performAction();
    EXPECT_EQ(owner->calls, (std::vector<std::string>{"help", "done"}));

    // Pairs a layout holding one mistake with words its error must contain. The rest of each
    // layout is valid, so that the intended check is the one that fails: the row with the action
    // "fly", for example, names an outlet that exists.
    const std::pair<const char*, const char*> bad[] = {
        {R"({"class": "UIView", "barButtonItems": [{"title": "X", "outlet": "nope"}]})", "unknown outlet \"nope\""},
        {R"({"class": "UIView", "barButtonItems": [{"title": "X", "outlet": "doneButton", "action": "fly"}]})",
         "unknown action \"fly\""},
        {R"({"class": "UIView", "barButtonItems": [{"outlet": "doneButton"}]})", "needs a \"title\""},
        {R"({"class": "UIView", "barButtonItems": [{"systemItem": "maybe", "outlet": "doneButton"}]})",
         "unknown systemItem"},
        {R"({"class": "UIView", "delegate": "owner"})", "cannot be the delegate"},
        {R"({"class": "UITextField", "delegate": "someone"})", "can only be \"owner\""},
    };
    for (auto [json, message] : bad) {
        SCOPED_TRACE(json);
        try {
            LayoutLoader::loadString(json, "Bad.json", table, owner);
            // Unlike FAIL(), this records the failure and goes on, so one accepted layout does not
            // hide the result of the rows after it.
            ADD_FAILURE() << "accepted";
        } catch (const LayoutError& e) {
            EXPECT_NE(std::string(e.what()).find("Bad.json"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
}
