// Checking an expression typed into a field: compiles it for its context
// icon and helps the author mend it (offering to create an unknown variable
// or to load an unknown function), else shows the error.
#pragma once

#include <cstdint>

#include "store/node.h"
#include "win/kernel.h"

// Selects characters start..end in the field the text came from.
using DlgSelectRange = void (*)(intptr_t value, int start, int end);

// Compiles `text` for `context` (statements with `statements` nonzero).
// 0 when it compiles, with the code block in *code when asked (the caller's
// to free). Else the error number: the offending range (in characters) goes
// to *start, *end and to `select`; an unknown variable or function offered
// and declined returns its error without a message; any other error is
// shown with message 1. The text is never changed.
int dlg_check_expr_text(IconId context, const char* text, win::HGLOBAL* code, int* stopped, int statements,
                        int* start, int* end, DlgSelectRange select, intptr_t value);
