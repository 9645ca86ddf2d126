// What the expression language offers the piece store through its hooks:
// the source text and the compiling of the conditions that title
// conditional responses.
#pragma once

#include "store/node.h"

constexpr int16_t EV_TAG_CONDITION = 1011;
constexpr int16_t EV_TAG_CONDITION_REFS = 3011;

// Whether compiled code only builds a value from literals: 0; 21 when it
// calls a function (other than Point and Rect, which only make a value of
// their arguments); 22 when it names a variable.
int ev_code_literal_check(win::HGLOBAL code);

// Installs the hooks; part of the expression language's start-up.
void ev_install_store_hooks();
void ev_condition_text(IconId icon, char* buffer, int size);
// 0, 11 (out of memory), 18 (the code could not be stored) or the
// compiler's error.
int ev_compile_condition(IconId icon, const char* text);
