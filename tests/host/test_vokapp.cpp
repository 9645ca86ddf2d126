// The services object's application interfaces as a component calls them:
// alerts, information, the progress window, trace output and the reserved
// operations.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "display/color_w.h"
#include "frame/aprintf.h"
#include "frame/str.h"
#include "host/pending_vok.h"
#include "host/vokapp.h"
#include "host/vokfdata.h"
#include "host/vokhost.h"
#include "host/vokvalue.h"
#include "shell/pending.h"
#include "shell/therm_w.h"
#include "win/dialogs.h"
#include "win/dialogs_testing.h"
#include "win/gdi_bitmap.h"
#include "win/kernel_testing.h"
#include "win/user.h"
#include "win/user_testing.h"

namespace {

// Drives the services object the way a component would, by asking the host's callback for an
// interface by its IID and calling through that interface's table of operations. SetUp has to
// create, start, fill and finish the host in that order before a query can be made, and TearDown
// destroys it after closing a progress window still open. What the calls did is then read from the
// test window layer: message boxes, dialog texts, window words and the kept trace lines. That
// state is shared by the whole process, so it is reset around the tests.
struct AppServicesTest : ::testing::Test {
  VokHost* host = nullptr;
  void SetUp() override {
    win::test::reset_user();
    ASSERT_EQ(vok_host_create(nullptr, nullptr, &CLSID_VokAppServices, 3, &host), VOK_OK);
    ASSERT_EQ(vok_host_start(host), VOK_OK);
    ASSERT_EQ(vok_host_add_builtin(host, vok_host_entry_points()), VOK_OK);
    ASSERT_EQ(vok_host_finish(host, nullptr, nullptr), VOK_OK);
    dlgtrace_texts_clear();
  }
  void TearDown() override {
    win::test::set_idle_hook(nullptr);
    // A test that stops at a failed ASSERT can leave the progress window open. Closing it here,
    // before the host goes, keeps the next open_progress from answering VOK_E_BUSY.
    if (therm_dialog()) therm_close();
    vok_host_destroy(&host);
    win::test::reset_user();
  }
  // The query hands over a reference, so the caller must end with vok_unk_release while the host
  // still exists.
  VokInterface* face(const VokIID& iid) {
    VokInterface* f = nullptr;
    EXPECT_EQ(vok_unk_query(vok_iface(host->callback), &iid, &f), VOK_OK);
    return f;
  }
  // Nothing checks that Ops fits the interface; the struct named here must be the one belonging to
  // the IID given to face().
  template <class Ops>
  static const Ops& ops(VokInterface* f) {
    return *reinterpret_cast<const Ops*>(f->ops);
  }
};

TEST_F(AppServicesTest, InfoStringsAreCutToTheBuffer) {
  VokInterface* f = face(IID_IVokAppInfo);
  const auto& info = ops<VokAppInfoOps>(f);
  char buffer[256];
  EXPECT_EQ(info.get_info_string(f, 7, buffer, sizeof buffer), VOK_E_INFOTYPE);
  EXPECT_EQ(info.get_info_string(f, 1, buffer, 0), VOK_E_BADARG);
  EXPECT_EQ(info.get_info_string(f, 1, nullptr, 8), VOK_E_BADARG);
  ASSERT_EQ(info.get_info_string(f, 1, buffer, sizeof buffer), VOK_OK);
  EXPECT_STREQ(buffer, "Author");
  ASSERT_EQ(info.get_info_string(f, 4, buffer, sizeof buffer), VOK_OK);
  const std::string path = buffer;
  // The path must be longer than eight characters, or the cut to a small buffer at the end of the
  // test would prove nothing.
  ASSERT_GT(path.size(), 8u);
  ASSERT_EQ(info.get_info_string(f, 2, buffer, sizeof buffer), VOK_OK);
  EXPECT_EQ(path.rfind(buffer, 0), 0u) << "the folder starts the path";
  EXPECT_EQ(buffer[std::strlen(buffer) - 1], '\\');
  // Every type fits a small buffer, the path included: nothing runs past.
  for (int type : {0, 1, 2, 4, 5, 6}) {
    SCOPED_TRACE(type);
    // The call is told of eight bytes and the four behind them are a guard: a '#' changed there
    // means a write past the size.
    char small[8 + 4];
    std::memset(small, '#', sizeof small);
    const VokResult r = info.get_info_string(f, type, small, 8);
    if (r != VOK_OK) continue;
    EXPECT_LT(std::strlen(small), 8u);
    EXPECT_EQ(std::string(small + 8, 4), "####") << "bytes after the buffer untouched";
  }
  char small[8];
  ASSERT_EQ(info.get_info_string(f, 4, small, sizeof small), VOK_OK);
  // Eight bytes hold seven characters and the terminator, and a cut string still answers VOK_OK,
  // so a caller cannot tell from the result that text was lost.
  EXPECT_EQ(std::string(small), path.substr(0, 7));
  vok_unk_release(f);
}

TEST_F(AppServicesTest, ProgressArithmeticAndLiteralTexts) {
  struct Case {
    uint32_t done, total, position;
  };
  // Positions run from 0 to 1000 as done * 1000 / total. A total of 0 gives 0, and 30 of 20 is
  // held at 1000. For 5000000 of 10000000 the product is 5000000000; kept in 32 bits it would wrap
  // to 705032704 and give 70 where 500 is wanted.
  for (const Case& c : {Case{5, 0, 0}, Case{1, 2, 500}, Case{2, 2, 1000}, Case{0, 7, 0},
                        Case{5000000, 10000000, 500},  // done * 1000 is past 32 bits
                        Case{30, 20, 1000}}) {
    EXPECT_EQ(vok_progress_position(c.done, c.total), c.position) << c.done << "/" << c.total;
  }
  ASSERT_EQ(therm_register(str_instance()), 1);
  VokInterface* f = face(IID_IVokProgress);
  const auto& p = ops<VokProgressOps>(f);
  // Nothing open: the setters do nothing and answer 0.
  EXPECT_EQ(p.set_progress_text(f, "x"), VOK_OK);
  ASSERT_EQ(p.open_progress(f, 1), VOK_OK);
  ASSERT_NE(therm_dialog(), win::HWND());
  // There is one progress window at a time: a second open is refused while the first is up, and
  // the first stays usable.
  EXPECT_EQ(p.open_progress(f, 0), VOK_E_BUSY);
  EXPECT_EQ(p.set_progress_fraction(f, 1, 2), VOK_OK);
  EXPECT_EQ(win::GetWindowLongA(therm_bar(), THERM_WORD_POS), 500);
  EXPECT_EQ(win::GetWindowLongA(therm_bar(), THERM_WORD_MAX), 1000);
  // The text must not be used as a format, since its %d and %s have no arguments behind them.
  EXPECT_EQ(p.set_progress_text(f, "100%d done %s"), VOK_OK);
  char text[128];
  win::GetDlgItemTextA(therm_dialog(), THERM_ITEM_STATUS, text, sizeof text);
  EXPECT_STREQ(text, "100%d done %s");
  const std::string long_title(100, 't');
  EXPECT_EQ(p.set_progress_title(f, long_title.c_str()), VOK_OK);
  win::GetWindowTextA(therm_dialog(), text, sizeof text);
  // The title is cut to 63 characters. The reading buffer holds 128, so the cut is not made by the
  // test's own read.
  EXPECT_EQ(std::string(text), long_title.substr(0, 63));
  EXPECT_EQ(p.pump_progress_messages(f), 0);
  EXPECT_EQ(p.close_progress(f), VOK_OK);
  EXPECT_EQ(therm_dialog(), win::HWND());
  vok_unk_release(f);
}

TEST_F(AppServicesTest, TraceOutput) {
  VokInterface* f = face(IID_IVokDvUtilsBasic);
  const auto& u = ops<VokDvUtilsBasicOps>(f);
  // The formatter reaches the text of a VokValue through this hook, which must be set before %v is
  // used below.
  pf_hooks().value_text = vok_value_text;
  EXPECT_EQ(u.print_text(f, nullptr), VOK_OK);
  // A lone carriage return and a CR LF pair both come out as one CR LF, so the pair is not
  // doubled.
  EXPECT_EQ(u.print_text(f, "a\rb\r\nc"), VOK_OK);
  const VokValue v{VOK_KIND_INTEGER, uint32_t(-5)};
  EXPECT_EQ(u.print_formatted2(f, "%s=%v", uintptr_t("x"), uintptr_t(&v)), VOK_OK);
  // With 64-bit words the last argument is 0x00000000FFFFFFFC, so %ld has to take the low 32 bits
  // as signed to print -4.
  EXPECT_EQ(u.print_formatted4(f, "%d %d %d %ld", 1, 2, 3, uintptr_t(uint32_t(-4))), VOK_OK);
  // A format naming more arguments than the component passed reads the
  // missing ones as nothing, never past the words given.
  EXPECT_EQ(u.print_formatted1(f, "%s %s %d %5$s", uintptr_t("only")), VOK_OK);
  const std::vector<std::string> want = {"<null>", "a\r\nb\r\nc", "x=-5", "1 2 3 -4", "only <null> 0 <null>"};
  EXPECT_EQ(dlgtrace_texts(), want);
  // The same through IVokDvUtils' first slots.
  VokInterface* all = face(IID_IVokDvUtils);
  using Print = VokResult (*)(VokInterface*, const char*);
  // Slots 0 to 2 hold the query and reference operations, which makes slot 3 the first of the
  // interface's own.
  EXPECT_EQ(reinterpret_cast<Print>(all->ops[3])(all, "again"), VOK_OK);
  EXPECT_EQ(dlgtrace_texts().back(), "again");
  // A component tracing without end keeps only the latest lines.
  for (size_t i = 0; i < kTraceLinesKept + 100; ++i)
    reinterpret_cast<Print>(all->ops[3])(all, std::to_string(i).c_str());
  ASSERT_EQ(dlgtrace_texts().size(), kTraceLinesKept);
  // The loop writes the numbers 0 to kTraceLinesKept + 99. The earlier lines and the first hundred
  // numbers drop out, leaving 100 at the front.
  EXPECT_EQ(dlgtrace_texts().front(), "100");
  EXPECT_EQ(dlgtrace_texts().back(), std::to_string(kTraceLinesKept + 99));
  vok_unk_release(all);
  vok_unk_release(f);
}

TEST_F(AppServicesTest, ReservedOperationsAnswerNotImplementedButOne) {
  VokInterface* f = face(IID_IVokDvReserved);
  using One = VokResult (*)(VokInterface*, uintptr_t, uintptr_t, uintptr_t, uintptr_t);
  for (int slot = 3; slot <= 13; ++slot)
    EXPECT_EQ(reinterpret_cast<One>(f->ops[slot])(f, 0, 0, 0, 0), slot == 7 ? VOK_OK : VOK_E_NOTIMPL) << slot;
  vok_unk_release(f);
  VokInterface* d = face(IID_IVokDvDialogs);
  EXPECT_EQ(reinterpret_cast<One>(d->ops[6])(d, 0, 0, 0, 0), VOK_OK);
  uint32_t instance = 0, window = 1;
  EXPECT_EQ(ops<VokDvDialogsOps>(d).get_app_instance_and_window(d, &instance, &window), VOK_OK);
  vok_unk_release(d);
}

TEST_F(AppServicesTest, AlertShowsTheTextInTheProgramsBox) {
  VokInterface* f = face(IID_IVokAlert);
  const auto& a = ops<VokAlertOps>(f);
  win::test::clear_message_boxes();
  // A null text is refused before a box is made, which the empty list confirms.
  EXPECT_EQ(a.show_message(f, nullptr), VOK_E_BADARG);
  EXPECT_TRUE(win::test::message_boxes().empty());
  EXPECT_EQ(a.show_message(f, "100% sure"), VOK_OK);
  ASSERT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_EQ(win::test::message_boxes()[0].text, "100% sure") << "shown literally";
  EXPECT_EQ(win::test::message_boxes()[0].caption, "Quillon");
  vok_unk_release(f);
}

TEST_F(AppServicesTest, PaletteLookUpsUseTheCurrentPalette) {
  VokInterface* f = face(IID_IVokDvUtilsBasic);
  const auto& u = ops<VokDvUtilsBasicOps>(f);
  const uint8_t blue[3] = {0, 0, 250};
  uint8_t index = 9, rgb[3] = {1, 1, 1};
  color_free_palettes();
  // The refusals can be checked only if freeing the palettes really leaves none current; otherwise
  // this part is passed over.
  if (!color_current_palette()) {
    EXPECT_EQ(u.nearest_palette_index(f, blue, &index), VOK_E_NOTAVAILABLE);
    EXPECT_EQ(u.palette_index_to_rgb(f, 0, rgb), VOK_E_NOTAVAILABLE);
  }
  // LOGPALETTE declares a single entry, so a struct of the same layout with room for three is
  // built and cast.
  struct {
    win::WORD version = 0x300, count = 3;
    win::PALETTEENTRY entries[3] = {{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}};
  } lp;
  win::HPALETTE palette = win::CreatePalette(reinterpret_cast<const win::LOGPALETTE*>(&lp));
  ASSERT_TRUE(palette);
  ASSERT_EQ(color_set_palette(palette, 0, 1), 1);
  EXPECT_EQ(u.nearest_palette_index(f, blue, &index), VOK_OK);
  // Blue 250 differs from entry 2 by only 5. The index began as 9, so a call that wrote nothing
  // would show.
  EXPECT_EQ(index, 2);
  // 0x101 has the low byte 1 and so names the green entry; the higher bits are ignored.
  EXPECT_EQ(u.palette_index_to_rgb(f, 0x101, rgb), VOK_OK) << "the low byte names the entry";
  EXPECT_EQ(rgb[0], 0);
  EXPECT_EQ(rgb[1], 255);
  EXPECT_EQ(rgb[2], 0);
  color_free_palettes();
  vok_unk_release(f);
}

}  // namespace
