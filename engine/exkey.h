// The engine's key handling: the hot-key sets that armed responses name
// (engine module 11) and the key texts they are parsed from, matching a hot
// key, the key step that hands queued key events to the focus object and
// the chain of key consumers, Tab focus traversal, the key filter of the
// queue, and the page history's store (engine module 21).
#pragma once

#include <cstdint>

#include "engine/keynames.h"
#include "engine/xv.h"
#include "frame/set.h"

struct ExKeyEvent;

// Display messages of keys sent to the object with the keyboard focus.
constexpr int32_t DM_KEY_DOWN = 61;
constexpr int32_t DM_KEY_UP = 63;
constexpr int32_t DM_CHARACTER = 64;

// ---- Key texts and hot-key sets ----

// Adds the codes a key text names to a 32-bit set: alternatives joined by
// "|", backslash escapes, "--" ending the text, "?" for any key; a menu
// response's plain characters are Ctrl keys in upper case. Answers the
// number of codes added.
int ex_parse_key_text_into(const char* text, int menu, KeySet set);
// The key text of a response (a keypress response's title, else its key
// shortcut block), added to the set.
int ex_parse_key_text(uint32_t response, KeySet set);
int ex_response_key_text(uint32_t icon, char* out, int size);
// 1 when the key, or any key, is among the codes of the response's key text.
int ex_key_in_response(uint32_t response, int32_t key);
// 1 when the set holds the key (letters in either case) or the any-key code.
int ex_set_has_key(KeySet set, KeyCode key);
void ex_collect_hot_keys(uint32_t interaction);
void ex_clear_hot_keys();
// Whether an armed response names the key; asked before accelerators.
int ex_is_hot_key(KeyCode key);
// Judges a hot key and starts the matched response: 1 when one matched.
int ex_hot_key(KeyCode key);
// The two sets (tests and the benchmark read them).
KeySet ex_hot_key_set();
KeySet ex_perpetual_key_set();

int ex_hotkey_module(EngineMessage* message);

// ---- Key events ----

// Whether the event goes into the queue (the event's value is normalised).
int ex_key_filter(ExKeyEvent* event);
// The key record of the message loop, put into the engine's queue.
void ex_key_event(const ExKeyEvent* event);
// One key event of the queue handed out: 1 when one was used.
int ex_key_step();
void ex_flush_key_queue();
// Tab and Shift+Tab: the focus moves to the next shown object that takes it.
int ex_tab_focus(int backwards);
int key_is_printable(uint32_t key_flags);
// The character a posted key types (0: none).
uint16_t key_character(uint32_t key_flags);
void exkey_shutdown();

// ---- The run-time menu bar's owner ----
void ex_set_menu_owner(uint32_t icon, uint32_t menu, int16_t keep);
uint32_t ex_menu_owner();

// ---- The page history's store ----
constexpr int EX_HISTORY_CAPACITY = 100;
uint32_t* ex_history_ids();  // the array (null before the module is made)
int ex_history_count();
void ex_history_set_count(int count);
int ex_history_cursor();
void ex_history_set_cursor(int cursor);
// The n-th most recent page (1 the most recent; 0 for none) and emptying
// the history, for the page-history system functions.
uint32_t ex_history_page(int n);
void ex_history_clear();
int ex_history_module(EngineMessage* message);
