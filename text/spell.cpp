// The spelling check's word lists (placeholder: see spell.h).
#include "text/spell.h"

SpellLoadLog& spell_load_log() {
  static SpellLoadLog log;
  return log;
}

void spell_load_word_lists(int on, int flag) {
  SpellLoadLog& log = spell_load_log();
  ++log.calls;
  log.on = on;
  log.flag = flag;
}
