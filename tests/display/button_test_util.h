// Fixture of the button tests: the icon store over a temporary drive with
// the text styles and the button library started, a current file, and
// helpers that make buttons and button responses.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../store/test_icon_util.h"
#include "display/btnxv.h"
#include "display/button.h"
#include "frame/le.h"
#include "frame/str.h"
#include "frame/version.h"
#include "shell/pending.h"
#include "shell/therm_w.h"
#include "store/ans.h"
#include "store/fgroup.h"
#include "store/ndhooks.h"
#include "text/tstyle.h"
#include "win/user_testing.h"

namespace button_test {

inline int g_current = 0;

// The message lines of progress dialogs that show the given strings.
inline std::vector<std::string> therm_texts(const std::vector<int>& numbers) {
  std::vector<std::string> out;
  for (int n : numbers) {
    char text[128];
    str_load_resource(text, sizeof text, n, 0);
    out.emplace_back(text);
  }
  return out;
}

// This program's own clipboard, apart from other test programs running at
// the same time; its folder is where a second copy finds it.
inline const std::string& private_clipboard() {
  static const std::string folder = win::test::use_private_runtime_folder();
  return folder;
}

struct ButtonTest : icon_test::IconStoreTest {
  void SetUp() override {
    ut_has_v4_shell();  // its system record is kept for the whole run
    icon_test::IconStoreTest::SetUp();
    str_init_text("E");
    g_current = 1;
    ASSERT_EQ(txtstyle_init(), 1);
    ASSERT_EQ(btn_startup(), 1);
    nd_file_hooks().current_file = [] { return g_current; };
    win::test::clear_message_boxes();
    therm_history() = ThermHistory{};
  }
  void TearDown() override {
    for (int f = 1; f < ND_FILE_COUNT; ++f) {
      if (nd_file_is_open(f)) nd_file_close(f);
      ts_close_table(f);
    }
    nd_file_hooks() = NdFileHooks{};
    ans_hooks() = AnsHooks{};
    btn_shutdown();
    txtstyle_shutdown();
    icon_test::IconStoreTest::TearDown();
  }

  // A piece in slot `slot` with its style table, made current when asked.
  void piece(int slot, const std::string& name) {
    ASSERT_EQ(create(slot, name), 0);
    ts_open_table(slot);
  }

  // A custom record with states 0 and 2 given images and state 0 a label.
  static ButtonRecord custom(int w = 20, int h = 10) {
    ButtonRecord r{};
    r.flags = BTN_CUSTOM;
    btn_reset_states(&r, 0);
    btn_set_state_has(&r, 0, 0, BTN_KIND_IMAGE, true);
    btn_set_state_has(&r, 0, 2, BTN_KIND_IMAGE, true);
    r.states[2].row = 1;
    r.width = static_cast<int16_t>(w);
    r.height = static_cast<int16_t>(h);
    return r;
  }
  static ButtonInfo info(const char* name, int32_t sum = 0) {
    ButtonInfo i{};
    btn_info_set_name(&i, name);
    i.image_sum = sum;
    return i;
  }
  // The bytes of a list block as stored.
  static std::vector<uint8_t> block(RecordId list, int16_t tag) {
    std::vector<uint8_t> b(fg_get_len(list, tag));
    if (!b.empty()) fg_get_block(list, tag, b.data(), static_cast<uint16_t>(b.size()));
    return b;
  }
  static std::vector<int> messages() {
    std::vector<int> out;
    for (const auto& m : win::test::message_boxes()) out.push_back(static_cast<int>(m.text.size()));
    return out;
  }
  static std::vector<std::string> message_texts() {
    std::vector<std::string> out;
    for (const auto& m : win::test::message_boxes()) out.push_back(m.text);
    return out;
  }
  // An interaction with one button response under the file's root.
  static IconId button_response(int file) {
    const IconId inter = nd_create_icon(file, ND_INTERACTION, "i", 0);
    nd_link_icon(inter, nd_make_id(file, 1), ND_LIST_MAIN);
    const IconId r = nd_create_icon(file, ND_MAP, "Go", 0);
    nd_link_icon(r, inter, ND_LIST_MAIN);
    ans_reset_response_attrs(r, 0);
    ans_set_type(r, ANS_BUTTON_RESPONSE);
    return r;
  }
};

}  // namespace button_test
