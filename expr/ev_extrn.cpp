// The expression language's side of the piece store's hooks: conditions of
// conditional responses as source text and compiled code.
#include "expr/ev_extrn.h"

#include "expr/evexpr.h"
#include "expr/evparse.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "store/ndworld.h"
#include "store/title.h"

void ev_install_store_hooks() {
  TitleHooks hooks{};
  hooks.condition_text = ev_condition_text;
  hooks.compile_condition = ev_compile_condition;
  title_install_hooks(hooks);
}

void ev_condition_text(IconId icon, char* buffer, int size) {
  if (!buffer || size < 1) return;
  buffer[0] = '\0';
  win::HGLOBAL code = nd_get_hand(icon, EV_TAG_CONDITION);
  if (!code) return;
  if (win::HGLOBAL text = ev_code_to_text(icon, code)) {
    str_copy_bounded(buffer, static_cast<const char*>(mem_deref(text)), size);
    mem_free(text);
  }
  mem_free(code);
}

int ev_compile_condition(IconId icon, const char* text) {
  win::HGLOBAL code = nullptr;
  int position = 0, length = 0;
  if (int e = ev_compile(icon, text, &code, nullptr, 0, 0, 0, 0, &position, &length)) return e;
  const uint32_t size = mem_get_size(code);
  // The references of the condition (tag 3011) and the back-pointers that
  // follow from them come with the reference machinery of the store.
  const int r = size <= 0xFFFF ? nd_put_hand(icon, EV_TAG_CONDITION, code, static_cast<uint16_t>(size)) : 8;
  mem_free(code);
  if (r == 0) return 0;
  return r == 8 ? EXPR_OUT_OF_MEMORY : EXPR_INTERNAL;
}
