// A piece with holes in its numbering (maps, a decision, sounds linked to
// one wave file named in two letter cases, a display whose picture holds a
// bitmap drawn at twice its size, an interaction with a perpetual and an
// ordinary response, a framework whose page jumps, a variable) run by idle
// steps, then compacted and packaged: the new files run the same icons in
// the same order, play the same samples, show the same pixels and leave the
// same variable, under their dense numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display/dib.h"
#include "display/pigapi.h"
#include "display_test_util.h"
#include "engine/exdecis.h"
#include "engine/exinter.h"
#include "engine/exjudge.h"
#include "engine/exresp.h"
#include "engine/exsound.h"
#include "engine/extask.h"
#include "engine/exwind.h"
#include "engine_test_util.h"
#include "fileops/flwopt.h"
#include "host/running_host.h"
#include "media/medsound.h"
#include "store/ans.h"
#include "store/ndattr.h"
#include "store/ndchunk.h"
#include "store/ndworld.h"
#include "store/record.h"
#include "store/ref.h"
#include "store/title.h"
#include "store/utils.h"
#include "text/hyper.h"
#include "win/user_testing.h"
#include "win/wave.h"

namespace {

using engine_test::EngineTest;

struct CompactRunTest : EngineTest {
  RefHooks saved_refs;
  // Sounds play through the viewer services' channel.
  host_test::RunningHost host_run;
  void SetUp() override {
    EngineTest::SetUp();
    host_run.start();
    host_run.start_viewer(Q5_VIEWER_P32);
    win::test::set_tick(100000);
    // The walk of references reaches navigate targets through the text
    // module's hooks, as the program installs them at start-up.
    saved_refs = ref_hooks();
    hyper_install_hooks();
    ex_task_set_function(EXT_SOUND, ex_sound_task);
    ex_sound_init();
    win::test::wave_record(true);
    win::ShowWindow(stage, win::SW_SHOW);
    scr_read_client_rect(stage);
  }
  void TearDown() override {
    exsound_shutdown();
    win::test::wave_record(false);
    win::test::wave_clear_recording();
    host_run.stop();
    ref_hooks() = saved_refs;
    EngineTest::TearDown();
  }

  // A tenth of a second of 16-bit mono samples at 11,025 Hz, as a wave file.
  static void write_wave(const std::string& path) {
    std::vector<uint8_t> samples(2205);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(i % 2 ? (i * 5) % 64 : i);
    auto le = [](std::string& out, uint32_t v, int bytes) {
      for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i) & 0xFF);
    };
    std::string h = "RIFF";
    le(h, 36 + static_cast<uint32_t>(samples.size()), 4);
    h += "WAVEfmt ";
    le(h, 16, 4);
    le(h, 1, 2);
    le(h, 1, 2);
    le(h, 11025, 4);
    le(h, 22050, 4);
    le(h, 2, 2);
    le(h, 16, 2);
    h += "data";
    le(h, static_cast<uint32_t>(samples.size()), 4);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << h;
    out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size()));
  }
  // An 8 x 4 bitmap of 256 colours, drawn at twice its size beside a
  // filled rectangle.
  static void store_picture(IconId icon) {
    DibHeader hd{};
    hd.size = 40;
    hd.width = 8;
    hd.height = 4;
    hd.planes = 1;
    hd.bit_count = 8;
    hd.colors_used = 256;
    hd.image_size = 8 * 4;
    std::vector<uint8_t> b(40 + 4 * 256 + hd.image_size, 0);
    std::memcpy(b.data(), &hd, 40);
    for (int i = 0; i < 256; ++i) {
      b[40 + 4 * i] = static_cast<uint8_t>(i);
      b[40 + 4 * i + 1] = static_cast<uint8_t>(255 - i);
      b[40 + 4 * i + 2] = static_cast<uint8_t>(i / 2);
    }
    for (uint32_t k = 0; k < hd.image_size; ++k) b[40 + 4 * 256 + k] = static_cast<uint8_t>(k * 37);
    engine_test::Picture p;
    p.rect({200, 10, 260, 40}, 0x0000FF);
    win::HGLOBAL h = mem_new_copy(b.data(), static_cast<uint32_t>(b.size()));
    const win::RECT src{0, 0, 8, 4}, dst{100, 100, 116, 108};
    pig_set_mode(&p.r.c, 0);
    EXPECT_EQ(pig_record_bitmap_inline(&p.r.c, h, nullptr, &src, &dst), 0);
    mem_free(h);
    p.store(icon);
  }

  static IconId at(IconId parent, int16_t type, const char* title, uint16_t slot, const char* calc = nullptr,
                   int list = ND_LIST_MAIN) {
    const IconId id = nd_create_icon(1, type, title, slot);
    EXPECT_NE(id, 0u) << title;
    nd_link_at(id, parent, list, 10000);
    if (calc) {
      EXPECT_EQ(ex_store_attached_calc(id, calc), 0) << calc;
    }
    return id;
  }

  // Runs the piece in slot 1 until it stops at the framework's first page:
  // the titles of the icons entered, in order, then the variable.
  // What a run played and showed.
  std::vector<int16_t> heard;
  engine_test::Pixels shown;
  std::vector<std::string> run() {
    win::test::wave_clear_recording();
    ex_erase_all();
    ex_flush_pending_update();
    start();
    // At the interaction: a click on its perpetual hot spot, then the key
    // its ordinary response waits for.
    auto settle = [] {
      for (int i = 0; i < 2000 && !ex_kernel_ended(); ++i) {
        if (ex_kernel_state() == EXK_STOPPED) return;
        if (ex_kernel_state() == EXK_WAIT && nd_icon_type(ex_current_icon()) == ND_INTERACTION) return;
        win::test::advance_tick(10);
        ex_idle_pass(TASK_ALL_KINDS);
        if (!ex_kernel_busy()) ex_flush_pending_update();
      }
    };
    auto answer = [&](JudgeEvent e) {
      uint32_t out[2] = {};
      const uint32_t r = ex_judge(&e, out) ? out[0] : 0;
      EXPECT_NE(r, 0u) << "event kind " << e.kind;
      if (r) ex_match_response(r, 1);
      for (int i = 0; i < 50 && ex_kernel_state() != EXK_WAIT; ++i) ex_idle_pass(TASK_ALL_KINDS);
      settle();
    };
    settle();
    JudgeEvent click;
    click.kind = 3;
    click.x = click.y = 20;
    answer(click);
    JudgeEvent key;
    key.kind = 6;
    key.key = 'k';
    answer(key);
    settle();
    std::vector<std::string> out;
    for (const std::string& line : trace) {
      if (line.rfind("enter ", 0) != 0) continue;
      char title[ND_TITLE_MAX] = "";
      nd_get_title(nd_make_id(1, static_cast<uint32_t>(std::stoul(line.substr(6)))), title, sizeof title);
      out.push_back(title);
    }
    out.push_back("n=" + value("n"));
    ex_flush_pending_update();
    shown = engine_test::stage_pixels(stage);
    heard = win::test::wave_recording();
    ex_stop();
    return out;
  }

  // The piece in slot 1 written by the writer into `name`, which then
  // replaces it in slot 1.
  void rewrite(unsigned mode, const std::string& name) {
    FilePath* p = nullptr;
    ASSERT_EQ(fsp_new_from_text(win_path(name).c_str(), &p), 0);
    const uint32_t sig = mode & FLW_MODE_PACKAGE ? RM_SIG_PACKAGED_PIECE : RM_SIG_PIECE;
    RecordFileOpen request{p, FLW_DESTINATION, RM_OPEN_WRITE, ut_record_file_header, sig, 1};
    ASSERT_EQ(rm_open_file(&request), 0);
    fsp_free(p);
    ASSERT_EQ(package_file(static_cast<int>(mode), 1, FLW_DESTINATION), 0);
    if (nd_file_is_open(FLW_DESTINATION)) {
      nd_file_close(FLW_DESTINATION);
    } else {
      rm_close_file(FLW_DESTINATION);
    }
    nd_clear_file_entry(FLW_DESTINATION);
    ex_forget_running_values();
    ASSERT_EQ(nd_file_close(1), 0);
    ASSERT_EQ(reopen(1, name, !(mode & FLW_MODE_PACKAGE), sig), 0);
    ex_set_running_file(1);
  }
};

TEST_F(CompactRunTest, CompactedAndPackagedPiecesRunTheSourcesTrace) {
  declare("n");
  at(root(), ND_CALC, "init", 40, "n := 0");
  const IconId map = at(root(), ND_MAP, "M", 300);
  at(map, ND_CALC, "m1", 301, "n := n + 1");
  const IconId inner = at(map, ND_MAP, "M2", 900);
  at(inner, ND_CALC, "m2", 77, "n := n * 10");
  // Sequential paths, repeated until each was taken.
  const IconId d = at(root(), ND_DECISION, "D", 520);
  nd_set_attr(d, EXD_BRANCHING, 0);
  nd_set_attr(d, EXD_REPEAT, 2);
  at(d, ND_CALC, "a", 700, "n := n + 2");
  at(d, ND_CALC, "b", 530, "n := n * 3");
  at(d, ND_CALC, "c", 610, "n := n + 5");
  // Two sounds linked to one file, its name in two letter cases, and a
  // picture.
  write_wave(host("tone.wav"));
  const IconId tone = at(root(), ND_SOUND, "tone", 2100);
  ASSERT_EQ(ex_store_icon_expr(tone, MED_SOUND_TAG_LOCATION, "\"R:\\\\tone.wav\"", 0), 0);
  const IconId tone2 = at(root(), ND_SOUND, "TONE", 260);
  ASSERT_EQ(ex_store_icon_expr(tone2, MED_SOUND_TAG_LOCATION, "\"R:\\\\TONE.WAV\"", 0), 0);
  store_picture(at(root(), ND_DISPLAY, "picture", 2200));
  // An interaction with a perpetual hot spot and an ordinary key response
  // that leaves it.
  const IconId quiz = at(root(), ND_INTERACTION, "quiz", 2000);
  const IconId spot = at(quiz, ND_MAP, "spot", 1700);
  ans_set_type(spot, ANS_HOT_SPOT);
  nd_set_attr(spot, RO_PERPETUAL, 1);
  nd_set_attr(spot, RO_BRANCH, 3);
  nd_set_attr(spot, RO_IN_AREA, 0);
  const NdRect area{0, 0, 50, 50};
  nd_set_response_rect(spot, &area);
  at(spot, ND_CALC, "sp", 1710, "n := n + 7");
  const IconId key = at(quiz, ND_MAP, "k", 1650);
  ans_set_type(key, ANS_KEYPRESS);
  nd_set_attr(key, RO_BRANCH, 1);
  at(key, ND_CALC, "kk", 60, "n := n * 2");
  const IconId frame = at(root(), ND_FRAMEWORK, "F", 1000);
  at(frame, ND_CALC, "entry", 1200, "n := n + 100", ND_LIST_ENTRY);
  const IconId page1 = at(frame, ND_MAP, "page1", 1100);
  at(page1, ND_CALC, "p1", 1300, "n := n + 1000");
  // Page 1 jumps to the last page by a reference to it.
  const IconId page3 = at(frame, ND_MAP, "page3", 1050);
  at(frame, ND_MAP, "page2", 1020);
  at(page3, ND_CALC, "p3", 1400, "n := n + 10000");
  const IconId go = at(page1, ND_NAVIGATE, "go", 1500);
  HyperLink link;
  link.type = HYPER_ANYWHERE;
  link.target = page3;
  hyper_link_to_icon(go, &link);
  ASSERT_EQ(nd_file_save(1, 0), 0);

  const std::vector<std::string> source = run();
  ASSERT_GT(source.size(), 8u);
  EXPECT_EQ(source.back(), "n=" + std::to_string((((0 + 1) * 10 + 2) * 3 + 5 + 7) * 2 + 100 + 1000 + 10000));
  EXPECT_NE(std::find(source.begin(), source.end(), "TONE"), source.end());
  // Both sounds were heard in full (44,100 output frames a second, two
  // channels), and the picture's bitmap and rectangle are on the stage.
  const std::vector<int16_t> sound = heard;
  EXPECT_GE(sound.size(), 2u * 2 * 4410);
  const engine_test::Pixels picture = shown;
  EXPECT_EQ(picture.at(230, 25), 0xFF0000u);
  int inked = 0;
  for (int y = 100; y < 108; ++y)
    for (int x = 100; x < 116; ++x) inked += picture.at(x, y) != 0xFFFFFFu;
  EXPECT_GT(inked, 16) << "the bitmap is drawn";

  auto same_media = [&](const char* what) {
    EXPECT_TRUE(heard == sound) << what << ": " << heard.size() << " samples against " << sound.size();
    ASSERT_EQ(shown.rgb.size(), picture.rgb.size());
    int differ = 0;
    for (size_t i = 0; i < shown.rgb.size(); ++i) differ += shown.rgb[i] != picture.rgb[i];
    EXPECT_EQ(differ, 0) << what << ": pixels differ";
  };
  rewrite(0, "dense.q5");
  EXPECT_LT(nd_slot_count(1), 1000u) << "the numbers are dense";
  EXPECT_EQ(run(), source) << "compacted";
  same_media("compacted");
  // Packaged with the media taken in: the two sounds share one copy of the
  // file's samples, and play without the file.
  rewrite(FLW_MODE_PACKAGE | FLW_MODE_MEDIA_INTERNAL, "packaged.q5");
  std::vector<RecordId> first_chunks;
  for (IconId i = nd_first_child(root()); i; i = nd_next_sibling(i)) {
    if (nd_icon_type(i) != ND_SOUND) continue;
    EXPECT_EQ(nd_get_len(i, MED_SOUND_TAG_LOCATION), 0) << "the link is dropped";
    ChunkList list = nd_chunks_get(i);
    ASSERT_TRUE(list);
    first_chunks.push_back(chunk_record_id(list, 1));
    chunk_list_free(list);
  }
  ASSERT_EQ(first_chunks.size(), 2u);
  EXPECT_EQ(first_chunks[0], first_chunks[1]);
  std::filesystem::remove(host("tone.wav"));
  EXPECT_EQ(run(), source) << "packaged";
  same_media("packaged");
}

}  // namespace
