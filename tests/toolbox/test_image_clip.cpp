// The clipboard's contents imported into the display open for editing: the
// edits so far are stored, the picture goes in as a media element, and the
// display is open again with it among its objects; the editor's Cut, Copy,
// Paste and Paste Special of its own objects, text and other programs'
// pictures and rich text.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "dialogs/dlgrun.h"
#include "dialogs/dlgwin.h"
#include "display/btnclp.h"
#include "display/btndraw.h"
#include "display/button.h"
#include "display/display_test_util.h"
#include "display/objpig.h"
#include "display/pig_test_util.h"
#include "display/pigengine.h"
#include "display/pigfmt.h"
#include "display/pigutil.h"
#include "display/screen_w.h"
#include "display/sim.h"
#include "frame/fspglue.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "host/running_host.h"
#include "media/medclip.h"
#include "media/meddata.h"
#include "media/medelem.h"
#include "media/medfmt.h"
#include "media/medobj.h"
#include "media/medshow.h"
#include "media/medstored.h"
#include "media/olepaste.h"
#include "text/ed.h"
#include "text/rtfread.h"
#include "text/tstyle.h"
#include "toolbox/tbclip.h"
#include "toolbox/tbdo.h"
#include "toolbox/tbgroup.h"
#include "toolbox/textobj.h"
#include "toolbox_test_util.h"
#include "win/clipboard.h"
#include "win/controls.h"
#include "win/dialogs.h"
#include "win/kernel.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace {

using toolbox_test::ToolboxTest;

void put_blocks(const std::vector<std::pair<uint32_t, std::string>>& blocks);

struct ClipboardIntoDisplayTest : ToolboxTest {
  host_test::RunningHost host;
  void SetUp() override {
    ToolboxTest::SetUp();
    pig_init();
    host.start();
    std::filesystem::copy_file(Q5_VIEWER_P32, host.host_dir / "MORXS" / "Lumisrv.p32");
    vok_host_stop();
    ASSERT_EQ(vok_host_start_all(), VOK_OK);
  }
  void TearDown() override {
    if (win::OpenClipboard(win::HWND())) {
      win::EmptyClipboard();
      win::CloseClipboard();
    }
    if (tb_editing()) img_commit_edit();
    medfmt_shutdown();
    host.stop();
    ToolboxTest::TearDown();
    pig_shutdown();
  }
  // A 2 by 2 bitmap of 24 bits on the clipboard, as another program puts
  // it; a wider one whose bits the block does not hold.
  static void put_dib(int32_t width = 2) {
    uint8_t dib[40 + 16] = {};
    le_put32(dib, 40);
    le_put32(dib + 4, uint32_t(width));
    le_put32(dib + 8, 2);
    le_put16(dib + 12, 1);
    le_put16(dib + 14, 24);
    std::memset(dib + 40, 0x80, 16);
    win::HGLOBAL h = win::GlobalAlloc(win::GMEM_MOVEABLE, sizeof dib);
    std::memcpy(win::GlobalLock(h), dib, sizeof dib);
    win::GlobalUnlock(h);
    ASSERT_TRUE(win::OpenClipboard(win::HWND()));
    win::EmptyClipboard();
    win::SetClipboardData(win::CF_DIB, h);
    win::CloseClipboard();
  }
  static int media_items(IconId icon) {
    const RecordId id = cl_display_record(icon);
    win::HGLOBAL h = id ? rm_get_record(id) : win::HGLOBAL{};
    if (!h) return 0;
    const auto* p = static_cast<const uint8_t*>(mem_lock(h));
    const auto size = int32_t(mem_get_size(h));
    int n = 0;
    for (int32_t at = 0; at < size;) {
      int32_t length = 0;
      if (pig_item_length(p + at, size - at, PIG_PLAY_LIMIT, false, &length) != 0 || length <= 0) break;
      if (le_get16(p + at) == PIG_MEDIA) ++n;
      at += length;
    }
    mem_unlock(h);
    rm_release_record(id, 0);
    return n;
  }
};

TEST_F(ClipboardIntoDisplayTest, ThePictureJoinsTheOpenDisplay) {
  const IconId icon = display("d", {{10, 10, 30, 30}});
  ASSERT_EQ(img_open_for_edit(icon, 1), 1);
  put_dib();
  ImportContext c;
  const win::POINT at{100, 60};
  ASSERT_EQ(med_import_clipboard_media(&c, false, &at, 0, 0), 0);
  EXPECT_TRUE(tb_editing()) << "the display is open again";
  EXPECT_EQ(img_current_icon(), icon);
  EXPECT_EQ(edited(true).size(), 2u) << "the box and the new picture";
  // Linked, only an OLE object would fit.
  EXPECT_EQ(med_import_clipboard_media(&c, true, &at, 0, 0), MED_ERR_NO_BRANCH);
  EXPECT_EQ(edited(true).size(), 2u);
  // A bitmap whose bits do not fit its block is refused, nothing imported.
  put_dib(400);
  EXPECT_EQ(med_import_clipboard_media(&c, false, &at, 0, 0), 8013);
  EXPECT_TRUE(tb_editing());
  EXPECT_EQ(edited(true).size(), 2u);
  ASSERT_EQ(img_commit_edit(), 1);
  EXPECT_EQ(media_items(icon), 1);
  EXPECT_EQ(stored(icon).size(), 2u);
  // With no display open the clipboard goes nowhere.
  EXPECT_EQ(med_import_clipboard_media(&c, false, nullptr, 0, 0), MED_ERR_PLACE);
}

// Without a point, a picture imported into the open display is centred in
// the presentation window, at its own size; a file the same way; the
// objects already there stay where they were.
TEST_F(ClipboardIntoDisplayTest, WithoutAPointTheImportIsCentredInThePresentationWindow) {
  const IconId icon = display("d", {{10, 10, 30, 30}});
  ASSERT_EQ(img_open_for_edit(icon, 1), 1);
  win::RECT client{};
  ASSERT_TRUE(win::GetClientRect(scr_window(), &client));
  const win::POINT mid{client.right / 2, client.bottom / 2};
  ASSERT_GT(mid.x, 40);
  put_dib();
  ImportContext c;
  ASSERT_EQ(med_import_clipboard_media(&c, false, nullptr, 0, 0), 0);
  std::vector<win::RECT> rects = edited(true);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[1].left, mid.x - 1);
  EXPECT_EQ(rects[1].right, mid.x + 1);
  EXPECT_EQ(rects[1].top, mid.y - 1);
  EXPECT_EQ(rects[1].bottom, mid.y + 1);
  // A picture file, the same; halves rounded toward zero: 5 by 3 starts
  // two short of the centre.
  const std::filesystem::path file = host.host_dir / "five.bmp";
  {
    win::HGLOBAL dib{};
    uint32_t size = 0;
    uint8_t bits[40 + 16 * 3] = {};
    le_put32(bits, 40);
    le_put32(bits + 4, 5);
    le_put32(bits + 8, 3);
    le_put16(bits + 12, 1);
    le_put16(bits + 14, 24);
    ASSERT_EQ(med_dib_to_bmp(bits, sizeof bits, &dib, &size), 0);
    std::ofstream(file, std::ios::binary).write(static_cast<const char*>(mem_lock(dib)), size);
    mem_unlock(dib);
    mem_free(dib);
  }
  FilePath* path = nullptr;
  ASSERT_EQ(fsp_new_from_text(host_test::win_path(file).c_str(), &path), 0);
  ASSERT_EQ(med_import_file_to_current(&c, path, 0, nullptr, MED_CAT_IMAGE, false), 0);
  fsp_free(path);
  rects = edited(true);
  ASSERT_EQ(rects.size(), 3u);
  // Opened again after the first import, the display's objects stay where
  // they were.
  EXPECT_EQ(rects[0].left, 10);
  EXPECT_EQ(rects[0].top, 10);
  EXPECT_EQ(rects[1].left, mid.x - 1);
  EXPECT_EQ(rects[2].left, mid.x - 2);
  EXPECT_EQ(rects[2].right, mid.x + 3);
  EXPECT_EQ(rects[2].top, mid.y - 1);
  EXPECT_EQ(rects[2].bottom, mid.y + 2);
  // With a point, the picture's corner goes there.
  const win::POINT at{30, 40};
  put_dib();
  ASSERT_EQ(med_import_clipboard_media(&c, false, &at, 0, 0), 0);
  rects = edited(true);
  ASSERT_EQ(rects.size(), 4u);
  EXPECT_EQ(rects[3].left, 30);
  EXPECT_EQ(rects[3].top, 40);
}

// A picture imported above and left of the display's objects widens the
// display that way: the objects stay where they were, in the editor and
// once the display is stored and opened again, and the picture is where
// it was put.
TEST_F(ClipboardIntoDisplayTest, AnImportAboveAndLeftOfTheObjectsLeavesThemInPlace) {
  const IconId icon = display("d", {{100, 100, 130, 130}});
  ASSERT_EQ(img_open_for_edit(icon, 1), 1);
  ImportContext c;
  for (const win::POINT at : {win::POINT{10, 10}, win::POINT{50, 4}}) {
    put_dib();
    ASSERT_EQ(med_import_clipboard_media(&c, false, &at, 0, 0), 0);
  }
  const auto places = [] {
    std::vector<std::array<int32_t, 4>> out;
    for (const win::RECT& r : edited(true)) out.push_back({r.left, r.top, r.right, r.bottom});
    return out;
  };
  const std::vector<std::array<int32_t, 4>> want{{100, 100, 130, 130}, {10, 10, 12, 12}, {50, 4, 52, 6}};
  EXPECT_EQ(places(), want);
  ASSERT_EQ(img_commit_edit(), 1);
  ASSERT_EQ(img_open_for_edit(icon, 1), 1);
  EXPECT_EQ(places(), want) << "opened again";
}

// The clipboard's picture stored as a display record of its own in the
// icon's file (button images take theirs so): one element holding the
// picture's bytes itself, a bitmap as a BMP file, a metafile picture as a
// placeable metafile; a bitmap whose rows its block does not hold, or a
// format that is no picture, stores nothing.
TEST_F(ClipboardIntoDisplayTest, TheClipboardsPictureBecomesADisplayRecordOfItsOwn) {
  const IconId icon = display("d", {{10, 10, 30, 30}});
  ImportContext c;
  // The one media item of the record: its mode and its medium's bytes.
  struct Item {
    int16_t kind = 0;
    int mode = -1;
    std::string bytes;
    win::RECT bounds{};
  };
  auto item_of = [&](RecordId record) {
    Item it;
    win::HGLOBAL h = rm_get_record(record);
    EXPECT_TRUE(h);
    if (!h) return it;
    pig_get_recorded_bounds(h, nd_id_file(icon), &it.bounds);
    win::HGLOBAL copy = mem_dup(h);
    rm_release_record(record, 0);
    std::vector<pig_test::Seen> seen;
    EXPECT_EQ(pig_test::trace(copy, &seen, nd_id_file(icon)), 0);
    mem_free(copy);
    EXPECT_EQ(seen.size(), 1u);
    if (seen.size() != 1 || seen[0].opcode != PIG_MEDIA) return it;
    it.mode = seen[0].style.mode;
    const std::vector<uint8_t>& b = seen[0].item;
    it.kind = med_stored_kind(b.data() + PIG_MEDIA_HEAD, uint32_t(b.size() - PIG_MEDIA_HEAD));
    MediaElement e;
    med_elem_init(&e);
    med_elem_set_icon(&e, icon);
    VokInterface* stream = nullptr;
    if (med_elem_load(&e, b.data() + PIG_MEDIA_HEAD, uint32_t(b.size() - PIG_MEDIA_HEAD)) == 0 && e.media &&
        med_data_open_stream(e.media, &stream) == 0) {
      const auto& ops = *reinterpret_cast<const VokByteStreamOps*>(stream->ops);
      uint32_t end = 0;
      ops.open(stream, 0, 1);
      ops.get_end(stream, &end);
      it.bytes.resize(end);
      uint32_t done = 0;
      ops.read(stream, it.bytes.data(), end, &done);
      it.bytes.resize(done);
      ops.close(stream);
      vok_unk_release(stream);
    }
    med_elem_destroy(&e);
    return it;
  };
  MedClipRecord out;
  put_dib();
  ASSERT_EQ(med_clipboard_display_record(&c, &out, icon, 0), 0);
  EXPECT_EQ(out.file, nd_id_file(icon));
  ASSERT_NE(out.record, 0u);
  EXPECT_NE(out.record, cl_display_record(icon)) << "not the icon's own display";
  Item bitmap = item_of(out.record);
  EXPECT_EQ(bitmap.kind, MED_MEMORY);
  EXPECT_EQ(bitmap.mode, 0);
  EXPECT_EQ(bitmap.bounds.right - bitmap.bounds.left, 2);
  EXPECT_EQ(bitmap.bounds.bottom - bitmap.bounds.top, 2);
  ASSERT_GT(bitmap.bytes.size(), 54u);
  EXPECT_EQ(bitmap.bytes.substr(0, 2), "BM");
  EXPECT_EQ(bitmap.bytes.size(), 14u + 40 + 16) << "the file header, then the bitmap whole";

  // A metafile picture alone.
  win::HDC recorder = win::CreateMetaFileA(nullptr);
  win::Rectangle(recorder, 0, 0, 300, 200);
  win::HGLOBAL mfp = win::GlobalAlloc(win::GMEM_MOVEABLE | win::GMEM_ZEROINIT, sizeof(win::METAFILEPICT));
  auto* p = static_cast<win::METAFILEPICT*>(win::GlobalLock(mfp));
  p->mm = 8;
  p->xExt = 300;
  p->yExt = 200;
  p->hMF = win::CloseMetaFile(recorder);
  win::GlobalUnlock(mfp);
  ASSERT_TRUE(win::OpenClipboard(win::HWND()));
  win::EmptyClipboard();
  win::SetClipboardData(win::CF_METAFILEPICT, mfp);
  win::CloseClipboard();
  ASSERT_EQ(med_clipboard_display_record(&c, &out, icon, 0), 0);
  const Item metafile = item_of(out.record);
  EXPECT_EQ(metafile.kind, MED_MEMORY);
  ASSERT_GT(metafile.bytes.size(), size_t(MED_PLACEABLE_HEADER_SIZE));
  EXPECT_EQ(le_get32(reinterpret_cast<const uint8_t*>(metafile.bytes.data())), MED_PLACEABLE_KEY);
  EXPECT_EQ(le_get16(reinterpret_cast<const uint8_t*>(metafile.bytes.data()) + 10), 300);

  // Rich text is no picture: nothing is stored, asked for or not.
  put_blocks({{win::RegisterClipboardFormatA("Rich Text Format"), "{\\rtf1 words}"}});
  EXPECT_EQ(med_clipboard_display_record(&c, &out, icon, med_known_formats().rich_text), 8013);
  EXPECT_EQ(out.record, 0u);
  EXPECT_EQ(med_clipboard_display_record(&c, &out, icon, 0), MED_ERR_PLACE);
  put_dib(400);
  EXPECT_EQ(med_clipboard_display_record(&c, &out, icon, 0), 8013);
  EXPECT_EQ(out.record, 0u);
}

// Another program's bitmap pasted into a button's state (no picture of our
// own on the clipboard) comes through the media import: the button shows
// the bitmap's pixels the right way up and the file keeps nothing of the
// paste but the button's strip; a metafile picture alone shows as well; a
// bitmap whose rows its block does not hold, or rich text, changes
// nothing.
TEST_F(ClipboardIntoDisplayTest, AnotherProgramsBitmapBecomesAButtonsImage) {
  const IconId icon = display("d", {});
  const int file = nd_id_file(icon);
  ASSERT_EQ(btn_startup(), 1);
  struct Stop {
    ~Stop() { btn_shutdown(); }
  } stop;
  btn_file_opened(file, true);
  constexpr win::COLORREF kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00, kGround = 0x808080;
  // 4 by 3, rows from the top: red red blue blue, twice, then green.
  auto put_bitmap = [](int32_t width) {
    const std::vector<std::array<win::COLORREF, 4>> rows{
        {kRed, kRed, kBlue, kBlue}, {kRed, kRed, kBlue, kBlue}, {kGreen, kGreen, kGreen, kGreen}};
    std::string dib(40 + 12 * rows.size(), '\0');
    auto* p = reinterpret_cast<uint8_t*>(dib.data());
    le_put32(p, 40);
    le_put32(p + 4, uint32_t(width));
    le_put32(p + 8, uint32_t(rows.size()));
    le_put16(p + 12, 1);
    le_put16(p + 14, 24);
    for (size_t y = 0; y < rows.size(); ++y)  // the bottom row first
      for (size_t x = 0; x < 4; ++x) {
        uint8_t* px = p + 40 + 12 * (rows.size() - 1 - y) + 3 * x;
        px[0] = uint8_t(rows[y][x] >> 16);
        px[1] = uint8_t(rows[y][x] >> 8);
        px[2] = uint8_t(rows[y][x]);
      }
    put_blocks({{win::CF_DIB, dib}});
  };
  auto fresh = [file](ButtonRecord* r, ButtonInfo* info) {
    *r = ButtonRecord{};
    r->flags = BTN_CUSTOM;
    btn_reset_states(r, file);
    *info = ButtonInfo{};
  };
  ButtonRecord r{};
  ButtonInfo info{};
  fresh(&r, &info);
  const uint32_t records = rm_record_count(file);
  put_bitmap(4);
  ASSERT_EQ(btn_paste_state_image(&r, &info, 0, file), 0);
  EXPECT_TRUE(r.states[0].flags & BTN_IMAGE_OWN);
  EXPECT_EQ(r.width, 4);
  EXPECT_EQ(r.height, 3);
  EXPECT_GE(r.depth, 24) << "the depth it is drawn at";
  EXPECT_EQ(rm_record_count(file), records + 1) << "the strip alone";
  const ButtonId id = btn_add_to_file(file, &r, &info);
  ASSERT_NE(id, 0u);
  display_test::Canvas canvas(8, 6, kGround);
  const win::RECT at{0, 0, 4, 3};
  btn_draw_at(canvas.dc, id, "", 0, &at, 0, nullptr);
  const std::vector<std::pair<win::POINT, win::COLORREF>> want{
      {{0, 0}, kRed},   {{1, 1}, kRed},   {{2, 0}, kBlue},   {{3, 1}, kBlue},
      {{0, 2}, kGreen}, {{3, 2}, kGreen}, {{4, 0}, kGround}, {{0, 3}, kGround}};
  for (const auto& [pt, colour] : want) EXPECT_EQ(canvas.at(pt.x, pt.y), colour) << pt.x << "," << pt.y;
  btn_delete(id);

  // A metafile picture alone (at 96 units to the inch: its extent in
  // pixels), a red rectangle over all of it.
  auto put_metafile = [](int32_t width, int32_t height) {
    win::HDC recorder = win::CreateMetaFileA(nullptr);
    win::HBRUSH red = win::CreateSolidBrush(kRed);
    win::HGDIOBJ kept_brush = win::SelectObject(recorder, red);
    win::SelectObject(recorder, win::GetStockObject(win::NULL_PEN));
    win::Rectangle(recorder, 0, 0, width, height);
    win::SelectObject(recorder, kept_brush);
    win::DeleteObject(red);
    win::HGLOBAL mfp = win::GlobalAlloc(win::GMEM_MOVEABLE | win::GMEM_ZEROINIT, sizeof(win::METAFILEPICT));
    auto* p = static_cast<win::METAFILEPICT*>(win::GlobalLock(mfp));
    p->mm = 1;
    p->xExt = width;
    p->yExt = height;
    p->hMF = win::CloseMetaFile(recorder);
    win::GlobalUnlock(mfp);
    ASSERT_TRUE(win::OpenClipboard(win::HWND()));
    win::EmptyClipboard();
    win::SetClipboardData(win::CF_METAFILEPICT, mfp);
    win::CloseClipboard();
  };
  // The button shows it too.
  put_metafile(96, 48);
  ButtonRecord drawn{};
  ButtonInfo drawn_info{};
  fresh(&drawn, &drawn_info);
  ASSERT_EQ(btn_paste_state_image(&drawn, &drawn_info, 0, file), 0);
  ASSERT_EQ(drawn.width, 96);
  ASSERT_EQ(drawn.height, 48);
  const ButtonId drawing = btn_add_to_file(file, &drawn, &drawn_info);
  ASSERT_NE(drawing, 0u);
  display_test::Canvas wide(drawn.width + 4, drawn.height + 4, kGround);
  const win::RECT place{0, 0, drawn.width, drawn.height};
  btn_draw_at(wide.dc, drawing, "", 0, &place, 0, nullptr);
  EXPECT_EQ(wide.at(drawn.width / 2, drawn.height / 2), kRed) << drawn.width << "x" << drawn.height;
  EXPECT_EQ(wide.at(drawn.width + 1, drawn.height + 1), kGround);
  btn_delete(drawing);
  const uint32_t kept = rm_record_count(file);

  // Nothing the button can take: the record stays as it was.
  fresh(&r, &info);
  put_bitmap(400);
  EXPECT_EQ(btn_paste_state_image(&r, &info, 2, file), 8013);
  put_blocks({{win::RegisterClipboardFormatA("Rich Text Format"), "{\\rtf1 words}"}});
  EXPECT_EQ(btn_paste_state_image(&r, &info, 2, file), MED_ERR_PLACE);
  ButtonRecord untouched{};
  ButtonInfo untouched_info{};
  fresh(&untouched, &untouched_info);
  EXPECT_EQ(std::memcmp(&r, &untouched, sizeof r), 0);
  EXPECT_EQ(rm_record_count(file), kept);

  // A picture too large for any strip is refused before the button's
  // other images are touched.
  put_bitmap(4);
  ASSERT_EQ(btn_paste_state_image(&r, &info, 0, file), 0);
  const ButtonRecord one = r;
  const ButtonInfo one_info = info;
  put_metafile(6000, 4000);
  EXPECT_EQ(btn_paste_state_image(&r, &info, 2, file), 8);
  EXPECT_EQ(std::memcmp(&r, &one, sizeof r), 0);
  EXPECT_EQ(std::memcmp(&info, &one_info, sizeof info), 0);
  EXPECT_EQ(rm_record_count(file), kept + 1) << "the strip alone";
  btn_free_data(&r, file);
}

// Stored for an import, the display keeps the editor's view; when it
// cannot be opened again the view from before the editing comes back.
TEST_F(ClipboardIntoDisplayTest, AFailedReopenPutsThePresentationBack) {
  const IconId icon = display("d", {{10, 10, 30, 30}});
  SimSavedState before{};
  sim_save_state(&before);
  ASSERT_EQ(img_open_for_edit(icon, 1), 1);
  ASSERT_EQ(img_suspend_edit(), 1);
  SimSavedState during{};
  sim_save_state(&during);
  EXPECT_EQ(during.edit_icon, icon) << "the editor's view stays while suspended";
  ASSERT_EQ(rm_delete_record(cl_display_record(icon)), 0);
  EXPECT_EQ(img_resume_edit(), 0);
  EXPECT_FALSE(tb_editing());
  SimSavedState after{};
  sim_save_state(&after);
  EXPECT_EQ(after.edit_icon, before.edit_icon);
  EXPECT_EQ(after.edit_kind, before.edit_kind);
}

// A file imported from the presentation window goes into the display open
// there the same way.
TEST_F(ClipboardIntoDisplayTest, AFileJoinsTheOpenDisplay) {
  const IconId icon = display("d", {{10, 10, 30, 30}});
  const std::filesystem::path file = host.host_dir / "dot.png";
  std::ofstream(file, std::ios::binary) << "stored as it is";
  FilePath* path = nullptr;
  ASSERT_EQ(fsp_new_from_text(host_test::win_path(file).c_str(), &path), 0);
  ImportContext c;
  EXPECT_EQ(med_import_file_to_current(&c, path, 0, nullptr, MED_CAT_IMAGE, false), MED_ERR_PLACE)
      << "no display is open";
  ASSERT_EQ(img_open_for_edit(icon, 1), 1);
  EXPECT_EQ(med_import_file_to_current(&c, path, 0, nullptr, MED_CAT_IMAGE, false), 0);
  EXPECT_TRUE(tb_editing());
  EXPECT_EQ(edited(true).size(), 2u);
  fsp_free(path);
  ASSERT_EQ(img_commit_edit(), 1);
  EXPECT_EQ(media_items(icon), 1);
}

// Blocks of several formats put on the clipboard in order, as another
// program puts them.
void put_blocks(const std::vector<std::pair<uint32_t, std::string>>& blocks) {
  ASSERT_TRUE(win::OpenClipboard(win::HWND()));
  win::EmptyClipboard();
  for (const auto& [format, bytes] : blocks) {
    win::HGLOBAL h = win::GlobalAlloc(win::GMEM_MOVEABLE, uint32_t(bytes.size()));
    std::memcpy(win::GlobalLock(h), bytes.data(), bytes.size());
    win::GlobalUnlock(h);
    win::SetClipboardData(format, h);
  }
  win::CloseClipboard();
}

std::string chars_of(TextHandle t) {
  std::string chars(size_t(ed_text_length(t)) + 1, '\0');
  chars.resize(size_t(ed_copy_text_into(t, 0, ed_text_length(t), chars.data())));
  return chars;
}

// The texts of the edit list's live text objects.
std::vector<std::string> edited_texts() {
  std::vector<std::string> out;
  DisplayList* list = tb_edit_list();
  if (!dml_lock(list)) return out;
  for (DisplayObject* o = dml_first(list); o; o = dml_next(o))
    if ((o->flags & DOBJ_VISIBLE) && pig_conv_kind(o->message) == PIG_KIND_TEXT)
      out.push_back(chars_of(txo_text(o)));
  dml_unlock(list);
  return out;
}

win::POINT centre(const win::RECT& r) {
  return win::POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

struct EditorClipboardTest : ClipboardIntoDisplayTest {
  bool own_styles = false;
  void SetUp() override {
    ClipboardIntoDisplayTest::SetUp();
    ASSERT_TRUE(tb_clip_init());
    ASSERT_EQ(rtf_load_words(), 1);
    // The dialog classes alone: the RTF Import dialog is of ours.
    ASSERT_TRUE(dlg_register_classes(win::GetModuleHandleA(nullptr)));
    if (!ts_table_exists(1)) {
      ASSERT_EQ(txtstyle_init(), 1);
      ASSERT_EQ(ts_open_table(1), 0);
      own_styles = true;
    }
    tb_reset_paste_point();
    // The editor in charge, as when the author pastes (the fixture's
    // presentation window is not the one the editor knows).
    tb_editor_hooks().current = [] { return tb_editing(); };
  }
  void TearDown() override {
    win::test::set_idle_hook(nullptr);
    if (tb_editing()) img_commit_edit();
    rtf_free_words();
    tb_free_clip_data();
    // The tests after these ones run without the dialog classes.
    for (const char* name : {DLG_CLASS, DLG_MODAL_CLASS, DLG_WOID_CLASS})
      win::UnregisterClassA(name, win::GetModuleHandleA(nullptr));
    if (own_styles) {
      ts_close_table(1);
      txtstyle_shutdown();
    }
    ClipboardIntoDisplayTest::TearDown();
  }
};

// Copy, Paste and Cut of the editor's own objects: the copy goes out under
// the editor's format; pasted with no press since, the objects come back
// where they were, the next paste 16 further right and down; Cut takes
// the selection away. The bitmap form is drawn from the copy only when
// asked for.
TEST_F(EditorClipboardTest, CopiedObjectsPasteBackInPlaceThenStepOn) {
  const IconId icon = display("d", {{10, 10, 30, 30}, {100, 50, 140, 90}});
  ASSERT_EQ(img_open_for_edit(icon, 1), 1);
  EXPECT_EQ(tb_edit_command(129), 0) << "nothing selected, nothing copied";
  tb_select_object(nth(1), 1);
  ASSERT_EQ(tb_edit_command(129), 1);
  EXPECT_TRUE(win::IsClipboardFormatAvailable(tb_clip_format()));
  EXPECT_EQ(tb_edit_command(130), 1);
  EXPECT_EQ(tb_edit_command(130), 1);
  const std::vector<win::RECT> after = edited();
  ASSERT_EQ(after.size(), 4u);
  EXPECT_TRUE(toolbox_test::same(after[2], after[1])) << "back where it was";
  win::RECT moved = after[1];
  win::OffsetRect(&moved, 16, 16);
  EXPECT_TRUE(toolbox_test::same(after[3], moved)) << "the next one steps on";
  const std::vector<uint16_t> f = flags();
  EXPECT_TRUE(f[3] & DOBJ_SELECTED) << "the pasted object is selected";
  EXPECT_FALSE(f[2] & DOBJ_SELECTED);
  tb_undo();
  EXPECT_EQ(edited().size(), 3u) << "the last paste undone";

  // Rendered on request from the kept copy: the box's size, its colour in.
  ASSERT_TRUE(win::OpenClipboard(win::HWND()));
  tb_render_format(win::CF_DIB);
  const win::HGLOBAL dib = win::clipboard_block(win::GetClipboardData(win::CF_DIB));
  ASSERT_TRUE(dib);
  const auto* header = static_cast<const uint8_t*>(win::GlobalLock(dib));
  EXPECT_GE(int32_t(le_get32(header + 4)), 40);
  win::GlobalUnlock(dib);
  win::CloseClipboard();

  // Cut: the selected object goes, and its copy is what pastes next.
  tb_deselect_all();
  tb_select_object(nth(0), 1);
  EXPECT_EQ(tb_edit_command(128), 1);
  EXPECT_EQ(edited().size(), 2u);
  tb_set_paste_point(win::POINT{300, 200});
  EXPECT_EQ(tb_edit_command(130), 1);
  const std::vector<win::RECT> cut = edited();
  ASSERT_EQ(cut.size(), 3u);
  EXPECT_EQ(centre(cut[2]).x, 300);
  EXPECT_EQ(centre(cut[2]).y, 200);
  EXPECT_EQ(cut[2].right - cut[2].left, 20) << "the cut box";
  ASSERT_EQ(img_commit_edit(), 1);
  EXPECT_EQ(stored(icon).size(), 3u);
}

// The records of the media items of an icon's stored picture.
std::vector<RecordId> media_records(IconId icon) {
  struct Visit {
    IconId icon;
    std::vector<RecordId> records;
  } v{icon, {}};
  const RecordId id = cl_display_record(icon);
  win::HGLOBAL h = id ? rm_get_record(id) : win::HGLOBAL{};
  if (!h) return {};
  pig_for_each_media(
      h, rm_id_slot(id),
      [](void* user, const uint8_t* block, uint32_t size) {
        auto* v = static_cast<Visit*>(user);
        MediaElement e;
        med_elem_init(&e, MED_ELEM_DISPLAY);
        med_elem_set_icon(&e, v->icon);
        if (med_elem_load(&e, block, size) == 0 && e.media && e.media->kind == MED_RECORD)
          v->records.push_back(e.media->record.id);
        med_elem_destroy(&e);
      },
      &v);
  rm_release_record(id, 0);
  return v.records;
}

// A media item pasted into another display takes a data record of its
// own: the first display's item deleted and stored, the pasted one still
// has its picture, and each paste names a record of its own.
TEST_F(EditorClipboardTest, APastedMediaItemKeepsItsDataWhenTheFirstIconLetsGo) {
  const IconId first = display("a", {{10, 10, 30, 30}});
  const IconId second = display("b", {{10, 10, 30, 30}});
  ASSERT_EQ(img_open_for_edit(first, 1), 1);
  put_dib();
  ImportContext c;
  const win::POINT at{100, 60};
  ASSERT_EQ(med_import_clipboard_media(&c, false, &at, 0, 0), 0);
  tb_deselect_all();
  tb_select_object(nth(1), 1);
  ASSERT_EQ(tb_edit_command(129), 1);
  ASSERT_EQ(img_commit_edit(), 1);
  const std::vector<RecordId> original = media_records(first);
  ASSERT_EQ(original.size(), 1u);

  ASSERT_EQ(img_open_for_edit(second, 1), 1);
  ASSERT_EQ(tb_edit_command(130), 1);
  ASSERT_EQ(tb_edit_command(130), 1);
  ASSERT_EQ(img_commit_edit(), 1);
  const std::vector<RecordId> pasted = media_records(second);
  ASSERT_EQ(pasted.size(), 2u);
  EXPECT_NE(pasted[0], original[0]);
  EXPECT_NE(pasted[1], original[0]);
  EXPECT_NE(pasted[0], pasted[1]);

  ASSERT_EQ(img_open_for_edit(first, 1), 1);
  tb_select_object(nth(1), 1);
  ASSERT_EQ(tb_edit_command(132), 1);
  ASSERT_EQ(img_commit_edit(), 1);
  EXPECT_TRUE(media_records(first).empty());
  RecordInfo info{};
  EXPECT_FALSE(rm_record_info(original[0], &info)) << "the first icon's record went with its item";
  for (RecordId r : pasted) {
    ASSERT_TRUE(rm_record_info(r, &info));
    EXPECT_EQ(info.type, MED_RT_DATA);
    EXPECT_GT(info.memory_size, 0u);
  }
}

std::vector<uint8_t> record_bytes(RecordId id) {
  win::HGLOBAL h = rm_get_record(id);
  if (!h) return {};
  const auto* p = static_cast<const uint8_t*>(mem_lock(h));
  std::vector<uint8_t> out(p, p + rm_record_size(id, 1));
  mem_unlock(h);
  rm_release_record(id, 0);
  return out;
}

// A media item cut, then its display stored (which lets the item's record
// go), pastes whole into another display and back into its own: the
// clipboard carried the item's bytes, not its record, and each paste
// writes them into a record of the edited icon.
TEST_F(EditorClipboardTest, ACutMediaItemPastesWholeOnceItsDisplayIsStored) {
  const IconId first = display("a", {{10, 10, 30, 30}});
  const IconId second = display("b", {{10, 10, 30, 30}});
  ASSERT_EQ(img_open_for_edit(first, 1), 1);
  put_dib();
  ImportContext c;
  const win::POINT at{100, 60};
  ASSERT_EQ(med_import_clipboard_media(&c, false, &at, 0, 0), 0);
  ASSERT_EQ(img_commit_edit(), 1);
  const std::vector<RecordId> original = media_records(first);
  ASSERT_EQ(original.size(), 1u);
  const std::vector<uint8_t> bytes = record_bytes(original[0]);
  ASSERT_FALSE(bytes.empty());

  ASSERT_EQ(img_open_for_edit(first, 1), 1);
  tb_select_object(nth(1), 1);
  ASSERT_EQ(tb_edit_command(128), 1);
  ASSERT_EQ(img_commit_edit(), 1);
  RecordInfo info{};
  ASSERT_FALSE(rm_record_info(original[0], &info)) << "the clipboard keeps no record alive";

  for (IconId into : {second, first}) {
    SCOPED_TRACE(into == first ? "its own display" : "another display");
    ASSERT_EQ(img_open_for_edit(into, 1), 1);
    ASSERT_EQ(tb_edit_command(130), 1);
    ASSERT_EQ(img_commit_edit(), 1);
    const std::vector<RecordId> pasted = media_records(into);
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_NE(pasted[0], original[0]);
    EXPECT_EQ(record_bytes(pasted[0]), bytes) << "the picture came back with the item";
  }
  EXPECT_NE(media_records(first)[0], media_records(second)[0]);
}

// The bytes of the records each media item of the edit list names in the
// icon's file (empty for an item naming none there).
std::vector<std::vector<uint8_t>> edited_media_bytes(IconId icon) {
  std::vector<std::vector<uint8_t>> out;
  DisplayList* list = tb_edit_list();
  if (!dml_lock(list)) return out;
  for (DisplayObject* o = dml_first(list); o; o = dml_next(o)) {
    if (pig_conv_kind(o->message) != PIG_KIND_MEDIA) continue;
    uint32_t size = 0;
    win::HGLOBAL h = med_element_data(o, &size);
    const auto* p = h ? static_cast<const uint8_t*>(mem_lock(h)) : nullptr;
    MediaElement e;
    med_elem_init(&e, MED_ELEM_DISPLAY);
    med_elem_set_icon(&e, icon);
    const bool record = p && med_elem_load(&e, p, size) == 0 && e.media && e.media->kind == MED_RECORD &&
                        rm_id_slot(e.media->record.id) == nd_id_file(icon);
    out.push_back(record ? record_bytes(e.media->record.id) : std::vector<uint8_t>{});
    med_elem_destroy(&e);
    if (h) {
      mem_unlock(h);
      mem_free(h);
    }
  }
  dml_unlock(list);
  return out;
}

// Memory running out anywhere in pasting a cut media item whose display
// was stored since pastes it whole or not at all: the carried bytes are
// all it has.
TEST_F(EditorClipboardTest, ACutMediaItemPastedShortOfMemoryIsWholeOrNotThere) {
  const IconId first = display("a", {{10, 10, 30, 30}});
  const IconId second = display("b", {{10, 10, 30, 30}});
  ASSERT_EQ(img_open_for_edit(first, 1), 1);
  put_dib();
  ImportContext c;
  const win::POINT at{100, 60};
  ASSERT_EQ(med_import_clipboard_media(&c, false, &at, 0, 0), 0);
  ASSERT_EQ(img_commit_edit(), 1);
  const std::vector<RecordId> original = media_records(first);
  ASSERT_EQ(original.size(), 1u);
  const std::vector<uint8_t> bytes = record_bytes(original[0]);
  ASSERT_FALSE(bytes.empty());
  ASSERT_EQ(img_open_for_edit(first, 1), 1);
  tb_select_object(nth(1), 1);
  ASSERT_EQ(tb_edit_command(128), 1);
  ASSERT_EQ(img_commit_edit(), 1);

  ASSERT_EQ(img_open_for_edit(second, 1), 1);
  int failed = 0;
  size_t items = 0;
  for (uint64_t budget = 0; items == 0 && budget < (1u << 20); budget += 32) {
    win::test::set_available_memory(budget);
    tb_edit_command(130);
    win::test::clear_available_memory();
    const auto pasted = edited_media_bytes(second);
    items = pasted.size();
    if (items == 0) ++failed;
    SCOPED_TRACE(budget);
    for (const auto& b : pasted) EXPECT_EQ(b, bytes);
    if (HasFailure()) break;
  }
  EXPECT_EQ(items, 1u);
  EXPECT_GT(failed, 0);
}

// A Copy that runs out of memory leaves the clipboard what it held: a
// paste afterwards gives the box copied before, until the Copy of the
// media item goes through.
TEST_F(EditorClipboardTest, ACopyShortOfMemoryLeavesTheClipboardAsItWas) {
  const IconId icon = display("a", {{10, 10, 30, 30}});
  ASSERT_EQ(img_open_for_edit(icon, 1), 1);
  put_dib();
  ImportContext c;
  const win::POINT at{100, 60};
  ASSERT_EQ(med_import_clipboard_media(&c, false, &at, 0, 0), 0);
  tb_deselect_all();
  tb_select_object(nth(0), 1);
  ASSERT_EQ(tb_copy(1), 1);
  const auto last_kind = [] {
    int kind = -1;
    DisplayList* list = tb_edit_list();
    if (!dml_lock(list)) return kind;
    for (DisplayObject* o = dml_first(list); o; o = dml_next(o)) kind = pig_conv_kind(o->message);
    dml_unlock(list);
    return kind;
  };
  int failed = 0, kind = -1;
  for (uint64_t budget = 0; kind != PIG_KIND_MEDIA && budget < (1u << 20); budget += 32) {
    tb_deselect_all();
    tb_select_object(nth(1), 1);
    win::test::set_available_memory(budget);
    tb_copy(1);
    win::test::clear_available_memory();
    const size_t before = edited(true).size();
    SCOPED_TRACE(budget);
    EXPECT_EQ(tb_paste(0), 1);
    EXPECT_EQ(edited(true).size(), before + 1);
    kind = last_kind();
    if (kind != PIG_KIND_MEDIA) ++failed;
    if (HasFailure()) break;
  }
  EXPECT_EQ(kind, PIG_KIND_MEDIA);
  EXPECT_GT(failed, 0);
}

// A picture holding more polygons than one conversion makes pastes nothing
// and leaves no memory of the objects made before the refusal behind.
TEST_F(EditorClipboardTest, APictureOfTooManyObjectsPastesNothingAndKeepsNoMemory) {
  const IconId icon = display("d", {{10, 10, 30, 30}});
  ASSERT_EQ(img_open_for_edit(icon, 1), 1);
  pig_test::Recorder rec(nd_id_file(icon));
  const win::POINT points[3] = {{0, 0}, {8, 0}, {0, 8}};
  const win::RECT bounds{0, 0, 8, 8};
  for (int i = 0; i <= PIG_MAX_HEAVY_OBJECTS; ++i)
    ASSERT_EQ(pig_record_polygon(&rec.c, &bounds, 3, points), 0);
  win::HGLOBAL picture = rec.close();
  ASSERT_TRUE(picture);
  const size_t live = win::test::live_block_count();
  EXPECT_EQ(tb_paste_picture(picture), PIG_ERR_TOO_MANY);
  EXPECT_EQ(win::test::live_block_count(), live) << "the objects made were freed";
  EXPECT_EQ(edited().size(), 1u);
  mem_free(picture);
}

// Another program's picture data under the editor's format name is checked
// before it is used: a damaged block pastes nothing.
TEST_F(EditorClipboardTest, ADamagedPictureUnderTheEditorsFormatPastesNothing) {
  const IconId icon = display("d", {{10, 10, 30, 30}});
  ASSERT_EQ(img_open_for_edit(icon, 1), 1);
  put_blocks({{tb_clip_format(), std::string(60, '\x7f')}});
  EXPECT_EQ(tb_paste(0), 0);
  EXPECT_EQ(edited().size(), 1u);
}

// A picture from another program is imported through the media services
// and centred on the paste point, selected; rich text becomes a text
// object with its characters, through the media services when the rich
// text comes first on the clipboard, through the text tool when the plain
// text does (its paste prefers the rich form).
TEST_F(EditorClipboardTest, OtherProgramsPicturesAndRichTextArePastedAtThePastePoint) {
  const IconId icon = display("d", {{10, 10, 30, 30}});
  ASSERT_EQ(img_open_for_edit(icon, 1), 1);
  put_dib();
  tb_set_paste_point(win::POINT{200, 120});
  ASSERT_EQ(tb_paste(0), 1);
  std::vector<win::RECT> objects = edited();
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[1].right - objects[1].left, 2);
  EXPECT_NEAR(centre(objects[1]).x, 200, 1);
  EXPECT_NEAR(centre(objects[1]).y, 120, 1);
  EXPECT_TRUE(flags()[1] & DOBJ_SELECTED);
  EXPECT_EQ(tb_kept_paste_point().x, 216) << "the paste point moved on";

  const uint32_t rtf = win::RegisterClipboardFormatA("Rich Text Format");
  const std::string rich = "{\\rtf1 {\\b Rich} text}";
  struct Case {
    uint32_t first, second;
    const char* path;
  };
  // The author takes the RTF Import dialog's choice with OK.
  int idle = 0;
  win::test::set_idle_hook([&](win::WPARAM*) {
    if (++idle % 3 == 0) win::test::key_press(win::VK_RETURN);
    return idle < 200;
  });
  for (const Case c : {Case{win::CF_TEXT, rtf, "text tool"}, Case{rtf, win::CF_TEXT, "media services"}}) {
    put_blocks({{c.first, c.first == rtf ? rich : std::string("plain\0", 6)},
                {c.second, c.second == rtf ? rich : std::string("plain\0", 6)}});
    tb_set_paste_point(win::POINT{300, 200});
    ASSERT_EQ(tb_paste(0), 1) << c.path;
    EXPECT_EQ(edited_texts(), std::vector<std::string>{"Rich text"}) << c.path;
    objects = edited();
    // Centred on the point by the media services, begun there by the text tool.
    const win::RECT& r = objects.back();
    EXPECT_TRUE(r.left <= 300 && 300 < r.right && r.top <= 200 && 200 < r.bottom) << c.path;
    tb_select_list(tb_edit_list(), 0);
    tb_select_object(nth(int(objects.size()) - 1), 1);
    tb_edit_command(132);
  }
  win::test::set_idle_hook(nullptr);
  ASSERT_EQ(img_commit_edit(), 1);
  EXPECT_EQ(media_items(icon), 1);
}

// Paste Special lists the offered formats the clipboard holds (rich text
// has no entry) and pastes the one chosen: here the bitmap, not the text
// that Paste would take first.
TEST_F(EditorClipboardTest, PasteSpecialPastesTheChosenFormat) {
  const IconId icon = display("d", {{10, 10, 30, 30}});
  ASSERT_EQ(img_open_for_edit(icon, 1), 1);
  uint8_t dib[40 + 16] = {};
  le_put32(dib, 40);
  le_put32(dib + 4, 2);
  le_put32(dib + 8, 2);
  le_put16(dib + 12, 1);
  le_put16(dib + 14, 24);
  put_blocks({{win::CF_TEXT, std::string("plain\0", 6)},
              {win::RegisterClipboardFormatA("Rich Text Format"), "{\\rtf1 x}"},
              {win::CF_DIB, std::string(reinterpret_cast<const char*>(dib), sizeof dib)}});
  std::vector<std::string> names;
  int step = 0;
  win::test::set_idle_hook([&](win::WPARAM*) {
    if (step == 0) {
      win::HWND box = win::GetActiveWindow();
      const auto n = int(win::SendDlgItemMessageA(box, 100, win::LB_GETCOUNT, 0, 0));
      for (int i = 0; i < n; ++i) {
        char text[64] = "";
        win::SendDlgItemMessageA(box, 100, win::LB_GETTEXT, win::WPARAM(i), win::LPARAM(text));
        names.emplace_back(text);
      }
      win::SendDlgItemMessageA(box, 100, win::LB_SETCURSEL, 1, 0);
    }
    if (step == 2) win::test::key_press(win::VK_RETURN);
    return ++step < 20;
  });
  EXPECT_EQ(tb_edit_command(131), 1);
  win::test::set_idle_hook(nullptr);
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[0], "Text");
  EXPECT_EQ(names[1], "Device Independent Bitmap");
  EXPECT_TRUE(edited_texts().empty()) << "the text was not chosen";
  ASSERT_EQ(edited().size(), 2u);
  EXPECT_EQ(edited()[1].right - edited()[1].left, 2);
}

// The list a paste accepts: the editor's format, text, then what the media
// services take from the clipboard; rich text among them.
TEST_F(EditorClipboardTest, PasteFormatsListTheEditorsTextAndTheMediaServicesFormats) {
  uint32_t list[TB_PASTE_FORMATS_ROOM];
  const int n = tb_paste_formats_list(list, TB_PASTE_FORMATS_ROOM);
  const std::vector<uint32_t> got(list, list + n);
  const std::vector<uint32_t> want = {
      tb_clip_format(), win::CF_TEXT,         win::CF_DIB,
      win::CF_BITMAP,   win::CF_METAFILEPICT, win::RegisterClipboardFormatA("Rich Text Format")};
  EXPECT_EQ(got, want);
  EXPECT_EQ(list[n], 0u);
  EXPECT_EQ(tb_paste_formats_list(list, 3), 2) << "room for the end";
  // Rich text alone is enough for Paste to be offered.
  ASSERT_EQ(img_open_for_edit(display("d", {{10, 10, 30, 30}}), 1), 1);
  put_blocks({{win::RegisterClipboardFormatA("Rich Text Format"), "{\\rtf1 x}"}});
  EXPECT_TRUE(tb_edit_states().can_paste);
  put_blocks({{win::CF_PALETTE + 100, "other"}});
  EXPECT_FALSE(tb_edit_states().can_paste);
  EXPECT_EQ(ole_editor_clip_format(), tb_clip_format());
}

}  // namespace
