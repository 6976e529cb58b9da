/*
 * Wraps xkbcommon to answer what an evdev key code means at this moment. setKeymap() installs a
 * keymap with a fresh state, updateModifiers() keeps that state in step with the compositor, and
 * press() reads it to fill in keysym, text, editing key and modifiers. The physical position comes
 * from a fixed table instead, so it is known before a keymap has arrived. Reading a key leaves the
 * state unchanged, so a code may be looked up again for a repeat or a release.
 */
#include "platform/backends/wayland/WaylandKeymap.h"

#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon.h>

namespace {

// wl_keyboard's codes are evdev's; xkbcommon's are those plus 8.
constexpr std::uint32_t kEvdevOffset = 8;

std::optional<UIKey> editingKey(xkb_keysym_t sym, bool ctrl)
{
    // The letter is lowered first because Shift or Caps Lock would make it a capital. Other keys
    // held with Control go on to the second switch, so Control+Left is still Left.
    if (ctrl) {
        switch (xkb_keysym_to_lower(sym)) {
        case XKB_KEY_a:
            return UIKey::SelectAll;
        case XKB_KEY_c:
            return UIKey::Copy;
        case XKB_KEY_x:
            return UIKey::Cut;
        case XKB_KEY_v:
            return UIKey::Paste;
        default:
            break;
        }
    }
    switch (sym) {
    case XKB_KEY_BackSpace:
        return UIKey::Backspace;
    case XKB_KEY_Delete:
    case XKB_KEY_KP_Delete:
        return UIKey::Delete;
    case XKB_KEY_Return:
    case XKB_KEY_KP_Enter:
    case XKB_KEY_ISO_Enter:
        return UIKey::Return;
    case XKB_KEY_Tab:
        return UIKey::Tab;
    // Shift changes the keysym itself here; the caller tells this from a plain Tab by the
    // modifiers.
    case XKB_KEY_ISO_Left_Tab: // Shift+Tab
        return UIKey::Tab;
    case XKB_KEY_Escape:
        return UIKey::Escape;
    case XKB_KEY_Left:
    case XKB_KEY_KP_Left:
        return UIKey::Left;
    case XKB_KEY_Right:
    case XKB_KEY_KP_Right:
        return UIKey::Right;
    case XKB_KEY_Up:
    case XKB_KEY_KP_Up:
        return UIKey::Up;
    case XKB_KEY_Down:
    case XKB_KEY_KP_Down:
        return UIKey::Down;
    case XKB_KEY_Home:
    case XKB_KEY_KP_Home:
        return UIKey::Home;
    case XKB_KEY_End:
    case XKB_KEY_KP_End:
        return UIKey::End;
    case XKB_KEY_Page_Up:
        return UIKey::PageUp;
    case XKB_KEY_Page_Down:
        return UIKey::PageDown;
    default:
        return std::nullopt;
    }
}

// The keys that are used by where they sit (the simulated tilt's WASD and arrows, and the
// rest of the letters and digits), from evdev's codes to the USB usages that name them.
std::optional<UIKeyboardHIDUsage> usageOf(std::uint32_t code)
{
    // evdev numbers letters by keyboard row, while the USB usages run alphabetically from 0x04,
    // hence a table in alphabetical order: KEY_C is at index 2 and gives 0x06.
    static constexpr std::uint16_t letters[26] = {KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I,
                                                  KEY_J, KEY_K, KEY_L, KEY_M, KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R,
                                                  KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};
    for (std::uint16_t i = 0; i < 26; ++i)
        if (letters[i] == code)
            return UIKeyboardHIDUsage(0x04 + i);
    // KEY_0 comes nine codes after KEY_1, so it gives 0x1E + 9 = 0x27.
    if (code >= KEY_1 && code <= KEY_0) // 1..9 then 0, in both numberings
        return UIKeyboardHIDUsage(0x1E + (code - KEY_1));
    switch (code) {
    case KEY_ENTER:
        return UIKeyboardHIDUsage(0x28);
    case KEY_ESC:
        return UIKeyboardHIDUsage(0x29);
    case KEY_BACKSPACE:
        return UIKeyboardHIDUsage(0x2A);
    case KEY_TAB:
        return UIKeyboardHIDUsage(0x2B);
    case KEY_SPACE:
        return UIKeyboardHIDUsage::KeyboardSpacebar;
    case KEY_HOME:
        return UIKeyboardHIDUsage::KeyboardHome;
    case KEY_RIGHT:
        return UIKeyboardHIDUsage::KeyboardRightArrow;
    case KEY_LEFT:
        return UIKeyboardHIDUsage::KeyboardLeftArrow;
    case KEY_DOWN:
        return UIKeyboardHIDUsage::KeyboardDownArrow;
    case KEY_UP:
        return UIKeyboardHIDUsage::KeyboardUpArrow;
    default:
        return std::nullopt;
    }
}

} // namespace

WaylandKeymap::WaylandKeymap() : context_(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {}

WaylandKeymap::~WaylandKeymap()
{
    if (state_)
        xkb_state_unref(state_);
    if (keymap_)
        xkb_keymap_unref(keymap_);
    if (context_)
        xkb_context_unref(context_);
}

bool WaylandKeymap::setKeymap(const std::string& text)
{
    if (!context_)
        return false;
    xkb_keymap* keymap = xkb_keymap_new_from_buffer(context_, text.data(), text.size(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                    XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap)
        return false;
    // Both new objects are made before the old ones are released, so a failure at either step
    // leaves the previous keymap working. The new state starts with no modifiers held, until the
    // next updateModifiers().
    xkb_state* state = xkb_state_new(keymap);
    if (!state) {
        xkb_keymap_unref(keymap);
        return false;
    }
    if (state_)
        xkb_state_unref(state_);
    if (keymap_)
        xkb_keymap_unref(keymap_);
    keymap_ = keymap;
    state_ = state;
    return true;
}

void WaylandKeymap::updateModifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
                                    std::uint32_t group)
{
    // wl_keyboard reports one effective layout, which goes in as the locked one with the depressed
    // and latched layouts left at 0. Modifiers come from these masks alone; key presses are not
    // fed to the state as well, which would count a held Shift twice.
    if (state_)
        xkb_state_update_mask(state_, depressed, latched, locked, 0, 0, group);
}

std::uint32_t WaylandKeymap::modifiers() const
{
    if (!state_)
        return UIKeyModifierNone;
    const auto active = [this](const char* name) {
        // The call returns -1 when the keymap has no modifier of that name, so the comparison with
        // 0 treats it as not held. Effective includes latched and locked modifiers, so a latched
        // Shift counts too.
        return xkb_state_mod_name_is_active(state_, name, XKB_STATE_MODS_EFFECTIVE) > 0;
    };
    std::uint32_t flags = UIKeyModifierNone;
    if (active(XKB_MOD_NAME_SHIFT))
        flags |= UIKeyModifierShift;
    if (active(XKB_MOD_NAME_CTRL))
        flags |= UIKeyModifierControl;
    if (active(XKB_MOD_NAME_ALT))
        flags |= UIKeyModifierAlternate;
    if (active(XKB_MOD_NAME_LOGO))
        flags |= UIKeyModifierCommand;
    return flags;
}

WaylandKeyPress WaylandKeymap::press(std::uint32_t code) const
{
    WaylandKeyPress key;
    // Set before the state is checked: without a keymap the accessory still gets keys by position,
    // while keysym and text stay empty.
    key.usage = usageOf(code);
    if (!state_)
        return key;
    const xkb_keycode_t xkbCode = code + kEvdevOffset;
    key.keysym = xkb_state_key_get_one_sym(state_, xkbCode);
    key.modifiers = modifiers();
    key.editing = editingKey(key.keysym, key.modifiers & UIKeyModifierControl);
    // Control characters (Return, Tab, Backspace, Ctrl+letters) are keys, not text.
    char buffer[64];
    const int n = xkb_state_key_get_utf8(state_, xkbCode, buffer, sizeof buffer);
    // n is the length the text needs, even if that exceeds the buffer, so text that was cut short
    // is dropped whole. The cast matters where char is signed: the lead byte 0xC3 of an accented
    // letter would compare as negative and be taken for a control character.
    if (n > 0 && std::size_t(n) < sizeof buffer && static_cast<unsigned char>(buffer[0]) >= 0x20 && buffer[0] != 0x7f)
        key.text.assign(buffer, std::size_t(n));
    return key;
}

bool WaylandKeymap::repeats(std::uint32_t code) const
{
    return keymap_ && xkb_keymap_key_repeats(keymap_, code + kEvdevOffset);
}

std::uint32_t WaylandKeymap::keysymForName(const std::string& name)
{
    if (name.empty())
        return XKB_KEY_NoSymbol;
    // A single byte is taken as a character, so "/" works although xkbcommon's name for that key
    // is "slash". Lowering it matches what lowerKeysym() does to the pressed key.
    if (name.size() == 1)
        return xkb_keysym_to_lower(xkb_utf32_to_keysym(static_cast<unsigned char>(name[0])));
    return xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_CASE_INSENSITIVE);
}

std::uint32_t WaylandKeymap::lowerKeysym(std::uint32_t keysym) { return xkb_keysym_to_lower(keysym); }
