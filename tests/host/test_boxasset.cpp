// The fixture asset component loaded from its file in the component
// folder: the registry takes its class by symbol, a sprite icon's asset is
// made from it, its actor draws through the host's contexts and answers a
// key, and the changed property is kept in the icon and read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "expr/expr_piece_util.h"
#include "frame/symdict.h"
#include "host/ixasset.h"
#include "host/vokgc.h"
#include "host/xasstreg.h"
#include "running_host.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "win/gdi.h"
#include "win/gdi_bitmap.h"
#include "win/kernel_testing.h"

namespace {

// Follows one component from its file to pixels and back through a saved icon. The fixture copies
// the file into a fresh folder, starts the host, then the asset cache, and scans for classes. The
// test makes an icon of the class, and drawn paints it through a new actor onto a small memory
// bitmap, from which single pixels are read. A key event changes the colour, which has to survive
// saving the icon and emptying the cache.
struct Canvas {
  win::HDC dc = win::CreateCompatibleDC(win::HDC{});
  win::HBITMAP bitmap;
  win::HGDIOBJ old;
  Canvas(int w, int h) {
    win::BITMAPINFO info{};
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    bitmap = win::CreateDIBSection(dc, &info, win::DIB_RGB_COLORS, &bits, win::HANDLE{}, 0);
    old = win::SelectObject(dc, bitmap);
  }
  ~Canvas() {
    win::SelectObject(dc, old);
    win::DeleteObject(bitmap);
    win::DeleteDC(dc);
  }
  win::COLORREF at(int x, int y) const { return win::GetPixel(dc, x, y) & 0xFFFFFF; }
};

// RunningHost lends its folder and stop(), but its start() isn't called: the component file has to
// be in MORXS before the host starts. Setting host_dir lets stop() remove the folder.
struct BoxAssetTest : expr_test::ExprPieceTest, host_test::RunningHost {
  void SetUp() override {
    expr_test::ExprPieceTest::SetUp();
    host_dir =
        std::filesystem::temp_directory_path() /
        ("q5-boxasset-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
         test_folder_suffix());
    std::filesystem::remove_all(host_dir);
    std::filesystem::create_directories(host_dir / "MORXS");
    std::filesystem::create_directories(host_dir / "win");
    std::filesystem::copy_file(Q5_BOXASSET_P32, host_dir / "MORXS" / "boxasset.p32");
    win::test::set_windows_folder((host_dir / "win").string().c_str());
    vok_set_component_folder((host_test::win_path(host_dir / "MORXS") + "\\").c_str());
    ASSERT_EQ(vok_host_start_all(), VOK_OK);
    ASSERT_EQ(icon_asset_cache_start(), 0);
    ASSERT_EQ(xasstreg_scan(), 0);
  }
  void TearDown() override {
    // The cache and the registry go before stop(), because stopping the host unloads the component
    // file their entries came from.
    ix_cache_free_all();
    xasstreg_free_all();
    stop();
    expr_test::ExprPieceTest::TearDown();
  }
  // The box's colour where its actor draws it over (10, 5)-(40, 25).
  win::COLORREF drawn(AssetNodeCache* node, win::COLORREF* outside) {
    Canvas canvas(60, 40);
    VokInterface* gc = nullptr;
    EXPECT_EQ(vok_create_draw_context(canvas.dc.v, 0, &gc), VOK_OK);
    VokInterface* actor = nullptr;
    EXPECT_EQ(node->new_actor(&actor), VOK_OK);
    if (!actor || !gc) return 0xDEAD;
    const auto& ao = *reinterpret_cast<const VokSpriteActorOps*>(actor->ops);
    SpriteDrawInfo info{};
    // The order is top, left, bottom, right. The point (20, 15) read at the end lies inside, while
    // (5, 30) is left of 10 and below 25.
    const int32_t place[4] = {5, 10, 25, 40};
    std::memcpy(info.rect, place, sizeof place);
    EXPECT_EQ(ao.update_draw_info(actor, &info, nullptr), VOK_OK);
    const SpritePlayState state{1, 1};
    EXPECT_EQ(ao.draw(actor, &info, &state, gc), VOK_OK);
    node->free_actor(actor);
    vok_unk_release(gc);
    if (outside) *outside = canvas.at(5, 30);
    return canvas.at(20, 15);
  }
};

TEST_F(BoxAssetTest, AComponentFromItsFileDrawsTakesKeysAndKeepsItsProperty) {
  const AssetRegEntry* entry = xasstreg_find(symdict_intern("FixtureBox", 0));
  ASSERT_NE(entry, nullptr) << "the class registered from the file";
  EXPECT_EQ(entry->actor_type, 1);

  const IconId icon = nd_create_icon(1, ND_SPRITE, "Box 1", 0);
  ASSERT_EQ(nd_put_block(icon, ASSET_TAG_SYMBOL, "FixtureBox", 11), 0);
  char name[32] = {};
  ASSERT_EQ(ix_display_name(icon, name, sizeof name), 1);
  EXPECT_STREQ(name, "Fixture Box");
  AssetNodeCache* node = nullptr;
  ASSERT_EQ(ix_get_instance(icon, 3, &node), VOK_OK);
  // Starts at 1 so that the 0 expected below can only have come from the canvas.
  win::COLORREF outside = 1;
  // A COLORREF keeps red in its low byte, so 0x0000FF is red and 0x00FF00 green.
  EXPECT_EQ(drawn(node, &outside), 0x0000FFu) << "red, as made";
  EXPECT_EQ(outside, 0u) << "nothing drawn outside its rectangle";

  // This actor takes the key and is freed before drawn makes another, so the green seen there
  // shows that the change is kept outside the actor.
  VokInterface* actor = nullptr;
  ASSERT_EQ(node->new_actor(&actor), VOK_OK);
  int32_t handled = 0;
  ASSERT_EQ(node->actor_event(actor, 9, &handled, nullptr, 29), VOK_OK);  // Right arrow
  EXPECT_EQ(handled, 1);
  node->free_actor(actor);
  EXPECT_EQ(drawn(node, nullptr), 0x00FF00u) << "green after Right arrow";
  EXPECT_TRUE(node->dirty() & ASSET_DIRTY_PROPS) << "the component said its property changed";

  // Saved into the icon, the cache emptied, and made again from the icon.
  ASSERT_EQ(ix_save_icon_asset(icon), VOK_OK);
  EXPECT_GT(nd_get_len(icon, ASSET_TAG_PROPS), 0);
  // With the cache empty, the next ix_get_instance can't answer with the node already changed in
  // memory. The old node pointer must not be used after this.
  ix_cache_free_all();
  ASSERT_EQ(icon_asset_cache_start(), 0);
  ASSERT_EQ(ix_get_instance(icon, 0, &node), VOK_OK);
  EXPECT_EQ(drawn(node, nullptr), 0x00FF00u) << "the colour read back from tag 76";
}

}  // namespace
