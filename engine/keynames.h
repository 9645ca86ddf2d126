// Key codes and key names: parsing and formatting key texts, key messages
// as engine key events, whether a key is held, key codes of files from the
// other platform, and the sort order of folder listings.
#pragma once

#include <cstdint>

#include "win/types.h"

struct ExKeyEvent;
class FilePathBase;

// A key as the engine keeps it (in key texts of pieces and in key events):
// bits 0-15 the character (a double-byte character as its two bytes, lead
// byte low) or, with KEY_VIRTUAL, a virtual-key code; the modifier bits
// above it.
using KeyCode = uint32_t;
constexpr KeyCode KEY_VIRTUAL = 0x10000;
constexpr KeyCode KEY_SHIFT = 0x20000;
constexpr KeyCode KEY_CTRL = 0x40000;
constexpr KeyCode KEY_ALT = 0x80000;
constexpr KeyCode KEY_CAPS_LOCK = 0x100000;
constexpr KeyCode KEY_ANY = 0x400000;  // written "?" in key texts
constexpr KeyCode KEY_MODIFIER_BITS = KEY_SHIFT | KEY_CTRL | KEY_ALT | KEY_CAPS_LOCK;

// The string-table base of the key names (modifier prefixes, named keys and
// the "F" of function keys).
constexpr int KEY_NAME_TEXT = 1408;

// Options of key_format_name and key_base_name.
constexpr int KEY_NAME_JOINED = 1;  // "+" after each modifier, letters upper-cased
constexpr int KEY_NAME_RAW = 2;     // single-byte characters 128..255 written as they are

// The key a text names: modifier prefixes written together without
// separators ("CtrlShiftX"), then one character, one double-byte character,
// a named key or "F" with 1 to 16. 0 when the text names no key.
KeyCode key_parse_name(const char* text);
// The code of an upper-case key name or function key ("PAGEUP", "F12"),
// without modifiers; 0 when unknown.
KeyCode key_named_code(const char* upper_name);
// The same as key_parse_name, under the name other subsystems know it by.
KeyCode key_name_to_code(const char* text);

// The modifier names and the base name of a code into out; 1 when a name
// was written, 0 when the code has no name or the name does not fit (out
// then holds the empty text).
int key_format_name(int options, KeyCode code, char* out, int size);
// The base name alone: 0 none, 1 a named key or function key, 3 a printable
// character (or the Shift variant of a named key: the name shows Shift),
// 7 a raw character (KEY_NAME_RAW).
int key_base_name(int options, KeyCode code, char* out, int size);

// The code of a virtual key pressed with the modifier flags; 0 when the key
// gives no character and is not a key of its own (letters follow Caps Lock
// in the flags and become capitals with Ctrl or Alt).
KeyCode key_from_virtual(uint32_t vk, KeyCode flags);
// The Shift, Ctrl and Alt keys held and Caps Lock on, as key-code bits.
KeyCode key_modifiers();
// A key down, key up or character message as an engine key event: kind 1
// with the code and modifiers, 0 with the code alone, or 2 with the
// character; data holds the repeat flag (key down) and the character as two
// 32-bit words. 1 when the message is a key message, else 0.
int key_event_from_message(uint32_t message, win::WPARAM key, win::LPARAM key_data, ExKeyEvent* event);

// For the Caps Lock key code (0x10014) whether its light is on, else
// whether the key is held down now.
int key_is_down(KeyCode code);
// Shift, Ctrl, Alt, Caps Lock and Num Lock, whatever modifier bits the code
// carries.
int key_is_modifier(KeyCode code);
// Virtual keys that type no character: 0 to 47, the function keys (112 to
// 127) and Num Lock.
int key_is_control(uint32_t vk);
// A virtual-key code with its low byte cleared; characters unchanged.
KeyCode key_strip_char(KeyCode code);
// Letters are equal in either case when their modifiers agree; other codes
// when they are the same.
int key_codes_equal(KeyCode a, KeyCode b);

// Platforms of key_translate.
constexpr int KEY_PLATFORM_THIS = 1;
constexpr int KEY_PLATFORM_OTHER = 2;
// A key code of one platform as the other platform writes it; unchanged
// for equal or unknown platforms and for keys both write alike.
KeyCode key_translate(KeyCode code, int from, int to);

// The order of a folder listing: by file kind, then by name; entries
// without a path sort as equal.
int ks_compare_folder_entries(const FilePathBase* a, const FilePathBase* b);
