// The control classes of framework dialogs: the calculation field
// (calcedit), the single-line field whose Enter acts as a button (sedit),
// the inverted static text (prompt), the list box that passes button
// presses to its dialog (buttonlistbox), and the button and combo box that
// relay mouse moves for tooltips (QNttBUTTON, QNttCOMBOBOX).
#pragma once

#include "win/types.h"

// The command a single-line field posts its dialog for the Enter key.
constexpr int DLG_SEDIT_ENTER_ITEM = 98;
constexpr int DLG_SEDIT_ENTER_NOTIFY = 97;
// The expression language's line-continuation mark, typed by Alt+Enter in
// a calculation field before the line feed.
constexpr unsigned char DLG_CONTINUATION_MARK = 0xAC;

// Registers the six classes; false when one cannot be registered (start-up
// stops then). Classes already registered are kept.
bool dlgctl_register_classes();
// Registers the tooltip-relaying combo box on its own when it is not yet.
bool dlg_register_tt_combobox();
