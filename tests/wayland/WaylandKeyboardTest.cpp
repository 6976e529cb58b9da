#include "platform/backends/wayland/WaylandKeyboardInput.h"
#include "platform/backends/wayland/WaylandKeymap.h"
#include "platform/foundation/PlatformContext.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UIWindow.h"
#include "platform/ui/WindowAccessory.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The text a compositor sends in wl_keyboard.keymap, for a layout by name (what the seat of
// a desktop with that layout sends).
std::string keymapText(const char* layout)
{
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_rule_names names{nullptr, nullptr, layout, nullptr, nullptr};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    std::string text;
    if (keymap) {
        char* s = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
        text = s;
        free(s);
        xkb_keymap_unref(keymap);
    }
    xkb_context_unref(context);
    return text;
}

// Modifier masks as a compositor sends them, from the keymap's own indices.
std::uint32_t maskOf(const std::string& keymap, const char* name)
{
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_keymap* km =
        xkb_keymap_new_from_string(context, keymap.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    const std::uint32_t mask = 1u << xkb_keymap_mod_get_index(km, name);
    xkb_keymap_unref(km);
    xkb_context_unref(context);
    return mask;
}

TEST(WaylandKeymap, KeysFromTheCompositorsKeymap)
{
    const std::string us = keymapText("us");
    ASSERT_FALSE(us.empty());
    WaylandKeymap keymap;
    EXPECT_FALSE(keymap.setKeymap("xkb_keymap { this is not a keymap"));
    EXPECT_FALSE(keymap.hasKeymap());
    ASSERT_TRUE(keymap.setKeymap(us));

    WaylandKeyPress a = keymap.press(KEY_A);
    EXPECT_EQ(a.text, "a");
    EXPECT_EQ(a.usage, UIKeyboardHIDUsage::KeyboardA);
    EXPECT_FALSE(a.editing);

    keymap.updateModifiers(maskOf(us, XKB_MOD_NAME_SHIFT), 0, 0, 0);
    a = keymap.press(KEY_A);
    EXPECT_EQ(a.text, "A");
    EXPECT_EQ(a.modifiers, std::uint32_t(UIKeyModifierShift));
    EXPECT_EQ(keymap.press(KEY_1).text, "!");

    keymap.updateModifiers(maskOf(us, XKB_MOD_NAME_CTRL), 0, 0, 0);
    const WaylandKeyPress copy = keymap.press(KEY_C);
    EXPECT_EQ(copy.editing, UIKey::Copy);
    EXPECT_EQ(copy.text, ""); // Ctrl+C is a key, not a control character typed
    EXPECT_EQ(keymap.press(KEY_V).editing, UIKey::Paste);

    keymap.updateModifiers(0, 0, 0, 0);
    const std::pair<std::uint32_t, UIKey> editing[] = {
        {KEY_BACKSPACE, UIKey::Backspace}, {KEY_DELETE, UIKey::Delete}, {KEY_ENTER, UIKey::Return},
        {KEY_KPENTER, UIKey::Return},      {KEY_TAB, UIKey::Tab},       {KEY_ESC, UIKey::Escape},
        {KEY_LEFT, UIKey::Left},           {KEY_HOME, UIKey::Home},     {KEY_PAGEDOWN, UIKey::PageDown},
    };
    for (const auto& [code, key] : editing) {
        EXPECT_EQ(keymap.press(code).editing, key) << code;
        EXPECT_EQ(keymap.press(code).text, "") << code;
    }
    EXPECT_EQ(keymap.press(KEY_UP).usage, UIKeyboardHIDUsage::KeyboardUpArrow);
    EXPECT_EQ(keymap.press(KEY_W).usage, UIKeyboardHIDUsage::KeyboardW);
    EXPECT_TRUE(keymap.repeats(KEY_A));
    EXPECT_FALSE(keymap.repeats(KEY_LEFTSHIFT));
}

TEST(WaylandKeymap, PositionsStayWhenTheLayoutMovesTheLetters)
{
    // On a French keyboard the key that sits where W is on a US keyboard types "z": the
    // simulated tilt still hears it as W, typing gets "z".
    WaylandKeymap keymap;
    ASSERT_TRUE(keymap.setKeymap(keymapText("fr")));
    const WaylandKeyPress key = keymap.press(KEY_W);
    EXPECT_EQ(key.text, "z");
    EXPECT_EQ(key.usage, UIKeyboardHIDUsage::KeyboardW);
}

TEST(WaylandKeymap, CommandNamesFindTheirKeys)
{
    EXPECT_EQ(WaylandKeymap::keysymForName("q"), std::uint32_t(XKB_KEY_q));
    EXPECT_EQ(WaylandKeymap::keysymForName("Q"), std::uint32_t(XKB_KEY_q));
    EXPECT_EQ(WaylandKeymap::keysymForName("F11"), std::uint32_t(XKB_KEY_F11));
    EXPECT_EQ(WaylandKeymap::keysymForName("Escape"), std::uint32_t(XKB_KEY_Escape));
    EXPECT_EQ(WaylandKeymap::keysymForName("NoSuchKey"), 0u);
    EXPECT_EQ(WaylandKeymap::keysymForName(""), 0u);
}

struct RecordingAccessory : WindowAccessory {
    std::vector<std::string> keys;
    float height() const override { return 10; }
    std::uint64_t revision() override { return 0; }
    void draw(CGContext&, CGSize) override {}
    bool keyDown(UIKeyboardHIDUsage key, std::uint32_t, bool) override
    {
        keys.push_back("down " + std::to_string(int(key)));
        return key == UIKeyboardHIDUsage::KeyboardW;
    }
    void keyUp(UIKeyboardHIDUsage key) override { keys.push_back("up " + std::to_string(int(key))); }
    void releaseKeys() override { keys.push_back("release"); }
};

// The keyboard's rule of who hears a key, on a real window with a text field, with time
// driven by hand for the repeat.
class WaylandKeyboardInputTest : public ::testing::Test {
protected:
    WaylandKeyboardInputTest()
    {
        window_ = std::make_shared<UIWindow>();
        field_ = std::make_shared<UITextField>(CGRect{{10, 40}, {200, 30}});
        window_->addSubview(field_);
        window_->makeKeyAndVisible();
        commands_ = {{"q", UIKeyModifierControl, false, [this] { ran_.push_back("quit"); }},
                     {"Escape", UIKeyModifierNone, true, [this] { ran_.push_back("escape"); }},
                     {"F11", UIKeyModifierNone, false, [this] { ran_.push_back("fullscreen"); }}};
        input_ = std::make_unique<WaylandKeyboardInput>(context_.runLoop(), commands_, [this] {
            return WaylandKeyboardInput::Target{window_.get(), &accessory_, field_->isEditing()};
        });
        us_ = keymapText("us");
        input_->keymap().setKeymap(us_);
        input_->setRepeat(25, 600);
    }

    void tap(std::uint32_t code)
    {
        input_->keyDown(code);
        input_->keyUp(code);
    }

    static PlatformContext::Options options()
    {
        PlatformContext::Options o;
        o.defaultsFile = std::filesystem::path(::testing::TempDir()) / "wayland-keyboard-defaults.json";
        o.manualClock = true;
        return o;
    }

    PlatformContext context_{options()};
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UITextField> field_;
    RecordingAccessory accessory_;
    std::vector<std::string> ran_;
    UIKeyCommandTable commands_;
    std::unique_ptr<WaylandKeyboardInput> input_;
    std::string us_;
};

TEST_F(WaylandKeyboardInputTest, KeysGoToCommandsThenTheAccessoryThenTheField)
{
    tap(KEY_W); // the accessory takes it
    tap(KEY_X); // the accessory declines it, no field is editing: nobody types it
    tap(KEY_F11);
    tap(KEY_ESC); // nobody took Escape: its command runs
    EXPECT_EQ(ran_, (std::vector<std::string>{"fullscreen", "escape"}));
    EXPECT_EQ(accessory_.keys[0], "down 26");
    EXPECT_EQ(accessory_.keys[1], "up 26");

    ran_.clear();
    ASSERT_TRUE(field_->becomeFirstResponder());
    tap(KEY_W); // a field is editing: letters are text now
    tap(KEY_1);
    input_->keymap().updateModifiers(
        [&] {
            xkb_context* c = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
            xkb_keymap* k =
                xkb_keymap_new_from_string(c, us_.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
            const std::uint32_t m = 1u << xkb_keymap_mod_get_index(k, XKB_MOD_NAME_CTRL);
            xkb_keymap_unref(k);
            xkb_context_unref(c);
            return m;
        }(),
        0, 0, 0);
    tap(KEY_A); // Ctrl+A selects all; it types nothing
    tap(KEY_Q); // Ctrl+Q is a command, even while editing
    input_->keymap().updateModifiers(0, 0, 0, 0);
    tap(KEY_BACKSPACE);
    EXPECT_EQ(field_->text(), "");
    tap(KEY_Z);
    tap(KEY_ESC); // the field takes Escape (ends editing): the app's command does not run
    EXPECT_EQ(field_->text(), "z");
    EXPECT_FALSE(field_->isEditing());
    EXPECT_EQ(ran_, (std::vector<std::string>{"quit"}));
}

TEST_F(WaylandKeyboardInputTest, HeldKeysRepeatAfterTheDelayAtTheRate)
{
    ASSERT_TRUE(field_->becomeFirstResponder());
    auto& loop = context_.runLoop();
    input_->keyDown(KEY_B);
    loop.advanceClock(std::chrono::milliseconds(599));
    EXPECT_EQ(field_->text(), "b");
    loop.advanceClock(std::chrono::milliseconds(1 + 40 + 40)); // the delay, then 25 a second
    EXPECT_EQ(field_->text(), "bbbb");
    input_->keyUp(KEY_B);
    loop.advanceClock(std::chrono::seconds(1));
    EXPECT_EQ(field_->text(), "bbbb");

    // A command's key never repeats it, and focus loss stops a repeat.
    input_->keyDown(KEY_F11);
    loop.advanceClock(std::chrono::seconds(1));
    EXPECT_EQ(ran_, (std::vector<std::string>{"fullscreen"}));
    input_->keyUp(KEY_F11);
    input_->keyDown(KEY_C);
    input_->focusLost();
    loop.advanceClock(std::chrono::seconds(1));
    EXPECT_EQ(field_->text(), "bbbbc");

    input_->setRepeat(0, 600); // the compositor says no repeat
    input_->keyDown(KEY_D);
    loop.advanceClock(std::chrono::seconds(1));
    EXPECT_EQ(field_->text(), "bbbbcd");
}

} // namespace
