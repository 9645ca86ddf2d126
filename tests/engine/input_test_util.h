// A fixture for learner input: an interaction with responses built through
// the icon store, keys posted to the engine's queue as the presentation
// window posts them, and steps until the flow waits.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/exinter.h"
#include "engine/exkernel.h"
#include "engine/exkey.h"
#include "engine/exresp.h"
#include "engine/exwind.h"
#include "engine/keynames.h"
#include "engine_test_util.h"
#include "store/ans.h"
#include "store/ndattr.h"
#include "store/ndworld.h"
#include "store/title.h"
#include "win/user.h"

namespace engine_test {

struct InputTest : EngineTest {
  static IconId response(IconId interaction, int16_t type, const char* title, int branch = 0,
                         bool perpetual = false) {
    const IconId r = add(interaction, ND_MAP, title);
    ans_set_type(r, type);
    nd_set_attr(r, RO_PERPETUAL, perpetual);
    nd_set_attr(r, RO_BRANCH, branch);
    nd_set_attr(r, RO_STATUS, 0);
    return r;
  }
  static void set_keys(IconId icon, const char* text) {
    nd_put_block(icon, 10, text, static_cast<uint16_t>(std::strlen(text) + 1));
  }
  // Ticks until the flow waits at an interaction (or ends).
  void settle(int limit = 400) {
    for (int i = 0; i < limit && !ex_kernel_ended(); ++i) {
      if (ex_kernel_state() == EXK_WAIT && nd_icon_type(ex_current_icon()) == ND_INTERACTION &&
          exk_key_count() == 0)
        return;
      ex_tick();
      if (!ex_kernel_busy()) ex_flush_pending_update();
    }
  }
  static void post(int kind, uint32_t value, int32_t character = 0) {
    ExKeyEvent e;
    e.kind = kind;
    e.flags = static_cast<int32_t>(value);
    std::memcpy(e.data + 4, &character, 4);
    exk_post_key_event(&e);
  }
  // A key stroke as the window posts it: down, the character it types, up.
  static void stroke(uint32_t key, int character = -1) {
    post(1, key);
    if (character < 0 && !(key & (KEY_VIRTUAL | KEY_CTRL | KEY_ALT)))
      character = static_cast<int>(key & 0xFF);
    if (character >= 0) post(2, static_cast<uint32_t>(character), character);
    post(0, key & ~KEY_MODIFIER_BITS);
  }
  void type(const char* text) {
    for (const char* p = text; *p; ++p) stroke(static_cast<uint8_t>(*p));
    settle();
  }
  void press(uint32_t key) {
    stroke(key);
    settle();
  }
  // How often the flow entered the icon.
  int entered(IconId r) const {
    const std::string prefix = "enter " + std::to_string(nd_id_number(r)) + " ";
    int n = 0;
    for (const std::string& line : trace)
      if (line.rfind(prefix, 0) == 0) ++n;
    return n;
  }
};

}  // namespace engine_test
