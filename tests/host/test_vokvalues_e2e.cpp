// A component made by class id from its file reaches the services object
// through its callback, builds a property list and a real, and hands them
// to variables of a piece; a calculation changes the list and the
// component sees the change in the same list object, prints it to the
// trace with %v and runs a dialog of its own resources, answered by keys.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../expr/expr_piece_util.h"
#include "engine/exvalues.h"
#include "frame/aprintf.h"
#include "host/pending_vok.h"
#include "host/vokfdata.h"
#include "host/vokhost.h"
#include "host/vokvalue.h"
#include "shell/pending.h"
#include "win/dialogs.h"
#include "win/user.h"
#include "win/user_testing.h"

namespace fs = std::filesystem;

namespace {

const VokIID kClass = {0x5A3B0000, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0xC0, 0x07}};
const VokIID kValues = {0x5A3B1E00, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x07}};
struct ValuesOps {
  VokUnknownOps unk;
  VokResult (*build)(VokInterface*, VokValue* props, VokValue* real);
  VokResult (*report)(VokInterface*, VokValue* props, int32_t* count);
  VokResult (*ask)(VokInterface*, char* typed, intptr_t* result);
};

std::string host_win_path(const fs::path& p) {
  std::string s = "C:" + p.string();
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

struct ComponentValues : expr_test::ExprPieceTest {
  fs::path dir = fs::temp_directory_path() / ("q5-values-" + std::to_string(win::GetCurrentProcessId()));
  VokHost* host = nullptr;
  VokInterface* component = nullptr;
  void SetUp() override {
    ExprPieceTest::SetUp();
    win::test::reset_user();
    fs::remove_all(dir);
    fs::create_directories(dir / "MORXS");
    fs::copy_file(Q5_VALUES_P32, dir / "MORXS" / "values.p32");
    ASSERT_EQ(vok_host_create(nullptr, nullptr, &CLSID_VokAppServices, 3, &host), VOK_OK);
    ASSERT_EQ(vok_host_start(host), VOK_OK);
    ASSERT_EQ(vok_host_add_builtin(host, vok_host_entry_points()), VOK_OK);
    ASSERT_EQ(vok_host_add_folder(host, (host_win_path(dir / "MORXS") + "\\").c_str(), 1), VOK_OK);
    ASSERT_EQ(vok_host_finish(host, nullptr, nullptr), VOK_OK);
    ASSERT_EQ(plugin_create_instance(host, &kClass, &kValues, &component), VOK_OK);
    pf_hooks().value_text = vok_value_text;
    dlgtrace_texts_clear();
  }
  void TearDown() override {
    win::test::set_idle_hook(nullptr);
    if (component) vok_unk_release(component);
    vok_host_destroy(&host);
    std::error_code ec;
    fs::remove_all(dir, ec);
    win::test::reset_user();
    ExprPieceTest::TearDown();
  }
  const ValuesOps& C() const { return *reinterpret_cast<const ValuesOps*>(component->ops); }
};

TEST_F(ComponentValues, AListMadeByTheComponentIsThePiecesOwnList) {
  VokValue props{}, real{};
  ASSERT_EQ(C().build(component, &props, &real), VOK_OK);
  ASSERT_EQ(props.kind, VOK_KIND_PROPLIST);
  ASSERT_EQ(real.kind, VOK_KIND_FLOAT);
  // The host hands them to the piece's variables: the list shared, the real
  // given over.
  const int props_var = declare("Props");
  const int real_var = declare("Real");
  ExprValue e;
  ASSERT_EQ(vok_value_to_expr(&props, &e, 0), VOK_OK);
  ASSERT_EQ(ex_take_variable(0, props_var, 0, &e), 0);
  ASSERT_EQ(vok_value_to_expr(&real, &e, 1), VOK_OK);
  EXPECT_EQ(real.kind, 0u) << "given over";
  ASSERT_EQ(ex_take_variable(0, real_var, 0, &e), 0);
  EXPECT_EQ(result("Props"), "8:[#a:1, #b:\"x\", #c:[5, 7]]");
  EXPECT_EQ(result("Real * 2"), "2:7");
  // A calculation appends to the inner list.
  EXPECT_EQ(result("AddLinear(Props[#c], 9)", true).rfind("compile", 0), std::string::npos);
  EXPECT_EQ(result("Props[#c]"), "7:[5, 7, 9]");
  // The component sees it through its own value of the same object.
  ExprValue held;
  ex_get_variable(0, props_var, 0, &held);
  EXPECT_EQ(uint32_t(ev_object_slot(&held)), props.data);
  ev_free_value(&held);
  int32_t count = 0;
  ASSERT_EQ(C().report(component, &props, &count), VOK_OK);
  EXPECT_EQ(count, 3);
  ASSERT_EQ(dlgtrace_texts().size(), 1u);
  EXPECT_EQ(dlgtrace_texts()[0], "count=3 c=[5, 7, 9]");
  vok_value_release(&props);
}

TEST_F(ComponentValues, TheComponentsOwnDialogAnswersTypedKeys) {
  int rounds = 0;
  bool typed = false;
  win::test::set_idle_hook([&](win::WPARAM*) {
    win::HWND dialog = win::FindWindowA("#32770", "Values");
    if (dialog && win::IsWindowVisible(dialog) && !typed) {
      typed = true;
      win::test::type_text("yes\n");
    }
    return ++rounds < 200;
  });
  char text[64] = {};
  intptr_t answer = 0;
  ASSERT_EQ(C().ask(component, text, &answer), VOK_OK);
  EXPECT_TRUE(typed);
  EXPECT_EQ(answer, 7);
  EXPECT_STREQ(text, "yes");
}

}  // namespace
