// The clipboard's contents imported into the display open for editing: the
// edits so far are stored, the picture goes in as a media element, and the
// display is open again with it among its objects.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "display/pigengine.h"
#include "display/pigfmt.h"
#include "frame/fspglue.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "host/running_host.h"
#include "media/medclip.h"
#include "media/medfmt.h"
#include "toolbox_test_util.h"
#include "win/clipboard.h"
#include "win/kernel.h"

namespace {

using toolbox_test::ToolboxTest;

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

}  // namespace
