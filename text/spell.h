// The spelling check's word lists. The check itself is not built yet, so
// nothing reads them: loading them after a piece opens or is made only
// counts the calls (see docs/placeholders.md).
#pragma once

struct SpellLoadLog {
  int calls = 0;
  int on = 0;
  int flag = 0;
};
SpellLoadLog& spell_load_log();

// Loads the ignored-word lists after a piece opens or is created.
void spell_load_word_lists(int on, int flag);
