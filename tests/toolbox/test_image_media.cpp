// The media of an edited display: the location blocks its media items name
// survive a commit that rewrites the picture, blocks no item names are
// dropped, an item or a picture that cannot be read keeps every block, a
// commit that is not written releases nothing the stored picture names, the
// chunks a kept chunked item uses stay, and the icon's linked-media flag
// follows what the picture holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "display/objpig.h"
#include "display/pigengine.h"
#include "display/pigfmt.h"
#include "display/pigutil.h"
#include "frame/mem32_w.h"
#include "frame/wbs.h"
#include "media/medelem.h"
#include "media/medshow.h"
#include "store/chunk.h"
#include "store/ndchunk.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "toolbox/tbclip.h"
#include "toolbox/tbedit.h"
#include "toolbox_test_util.h"
#include "win/kernel_testing.h"

namespace {

using toolbox_test::ToolboxTest;

struct MediaItem {
  int16_t kind;  // MED_LINKED or MED_CHUNKED
  int16_t tag;   // the location block it names
};

struct ImageMediaTest : ToolboxTest {
  // As in the program, a picture record freed releases what it holds.
  void SetUp() override {
    ToolboxTest::SetUp();
    pig_init();
  }
  void TearDown() override {
    ToolboxTest::TearDown();
    pig_shutdown();
  }
  // An element's stored block whose location refers to `tag` of the icon.
  static std::vector<uint8_t> element_block(IconId icon, MediaItem item) {
    MediaElement e;
    med_elem_init(&e, MED_ELEM_DISPLAY);
    med_elem_set_icon(&e, icon);
    MediaData* m = med_data_new(item.kind);
    EXPECT_NE(m, nullptr);
    med_data_bind_icon(m, icon, item.tag);
    med_elem_set_media(&e, m, 0);
    std::vector<uint8_t> block(med_elem_stored_size(&e, MED_LOCATION_REFERENCE));
    EXPECT_EQ(med_elem_store(&e, block.data(), MED_LOCATION_REFERENCE), 0);
    med_elem_destroy(&e);
    return block;
  }
  // A display of two boxes and one media item per block, with a location
  // block (and its companion) under every tag in `blocks`; with `damaged`,
  // the stored picture's head no longer reads.
  IconId display_with_media(const std::vector<std::vector<uint8_t>>& items,
                            const std::vector<int16_t>& blocks, IconId icon = 0, bool damaged = false) {
    if (!icon) icon = add(root(), ND_DISPLAY, "media");
    engine_test::Picture p;
    p.rect({10, 10, 30, 30}, 0x0000FF).rect({40, 10, 60, 30}, 0x00FF00);
    const win::RECT box{70, 10, 90, 30};
    for (const auto& b : items)
      EXPECT_EQ(pig_record_media(&p.r.c, &box, 0, &box, b.data(), static_cast<uint32_t>(b.size())), 0);
    win::HGLOBAL h = p.r.close();
    if (damaged) damage(h);
    const RecordId id = nd_new_graphics_record(icon);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(rm_put_record(id, 52, h, mem_get_size(h)), 0);
    rm_release_record(id, 0);
    put_locations(icon, blocks);
    return icon;
  }
  // A location block and its companion under every tag.
  static void put_locations(IconId icon, const std::vector<int16_t>& tags) {
    const uint8_t location[4] = {1, 2, 3, 4};
    for (int16_t tag : tags) {
      EXPECT_EQ(nd_put_block(icon, tag, location, sizeof location), 0);
      EXPECT_EQ(nd_put_block(icon, static_cast<int16_t>(tag + 2000), location, sizeof location), 0);
    }
  }
  // A picture of one small box per media item, as an edit would make it.
  static win::HGLOBAL media_picture(const std::vector<std::vector<uint8_t>>& items) {
    engine_test::Picture p;
    const win::RECT box{0, 0, 10, 10};
    for (const auto& m : items)
      EXPECT_EQ(pig_record_media(&p.r.c, &box, 0, &box, m.data(), static_cast<uint32_t>(m.size())), 0);
    return p.r.close();
  }
  // Spoils the picture's signature: the picture fails its check.
  static void damage(win::HGLOBAL picture) {
    auto* p = static_cast<uint8_t*>(mem_lock(picture));
    ASSERT_NE(p, nullptr);
    p[PIG_HDR_SIGNATURE] = 'X';
    mem_unlock(picture);
    ASSERT_NE(pig_check(picture), PIG_OK);
  }
  // Gives the icon chunks of its own (the data of its chunked media).
  static void give_chunks(IconId icon) {
    win::HGLOBAL data = mem_alloc(64, MEM_MOVABLE_ZERO);
    ASSERT_TRUE(data);
    ASSERT_EQ(nd_chunks_store_data(icon, 1, data, 0, 64, 32, 1, 1), 1);
    mem_free(data);
    ASSERT_GT(nd_chunk_count(icon), 0);
  }
  static std::vector<int16_t> tags_held(IconId icon) {
    std::vector<int16_t> out;
    for (int16_t t = 1700; t <= 1999; ++t)
      if (nd_get_len(icon, t)) out.push_back(t);
    for (int16_t t = 3700; t <= 3999; ++t)
      if (nd_get_len(icon, t)) out.push_back(t);
    return out;
  }
  // Opens the display, deletes its first box and commits.
  static void delete_first_box(IconId icon) {
    ASSERT_EQ(img_open_for_edit(icon, 1), 1);
    win::SetActiveWindow(tb_window_state().toolbox);
    tb_select_object(nth(0), 1);
    tb_edit_key(TB_KEY_NONCHAR | 0x2E);
    ASSERT_EQ(img_commit_edit(), 1);
  }
};

TEST_F(ImageMediaTest, TheMediaNumbersOfThePictureAreCollectedSortedOnce) {
  const IconId icon = add(root(), ND_DISPLAY, "media");
  const auto a = element_block(icon, {MED_CHUNKED, 1705});
  const auto b = element_block(icon, {MED_LINKED, 1701});
  display_with_media({a, b, a}, {}, icon);
  HandleArray keys{};
  img_collect_media(icon, &keys);
  ASSERT_EQ(wbs_count(&keys), 2u);
  int16_t first = 0, second = 0;
  wbs_get(&keys, 1, &first);
  wbs_get(&keys, 2, &second);
  EXPECT_EQ(first, 1701);
  EXPECT_EQ(second, 1705);
  wbs_free(&keys);
}

TEST_F(ImageMediaTest, ACommitKeepsTheMediaStillShownAndDropsWhatNoItemNames) {
  const IconId icon = add(root(), ND_DISPLAY, "media");
  const auto chunked = element_block(icon, {MED_CHUNKED, 1701});
  const auto linked = element_block(icon, {MED_LINKED, 1703});
  display_with_media({chunked, linked}, {1701, 1702, 1703}, icon);
  nd_set_media_linked(icon, false);
  delete_first_box(icon);
  // Rewriting the picture released the old one's media items: the blocks
  // the new picture still names are kept, the unnamed 1702 goes.
  EXPECT_EQ(tags_held(icon), (std::vector<int16_t>{1701, 1703, 3701, 3703}));
  EXPECT_TRUE(nd_media_is_linked(icon));
  EXPECT_EQ(stored(icon).size(), 3u);  // a box and the two media items

  // The linked item deleted too: the flag follows the picture.
  const IconId plain = add(root(), ND_DISPLAY, "plain");
  display_with_media({element_block(plain, {MED_CHUNKED, 1710})}, {1710, 1711}, plain);
  nd_set_media_linked(plain, true);
  delete_first_box(plain);
  EXPECT_EQ(tags_held(plain), (std::vector<int16_t>{1710, 3710}));
  EXPECT_FALSE(nd_media_is_linked(plain));
}

// A linked item pasted from another display takes location blocks of its
// own in the edited icon, a copy of the first icon's: the first icon later
// dropping its blocks leaves the pasted item its location.
TEST_F(ImageMediaTest, APastedLinkedItemTakesLocationBlocksOfItsOwn) {
  const IconId first = add(root(), ND_DISPLAY, "first");
  const IconId second = add(root(), ND_DISPLAY, "second");
  const auto linked = element_block(first, {MED_LINKED, 1703});
  display_with_media({linked}, {1703}, first);
  display_with_media({}, {}, second);
  ASSERT_EQ(img_open_for_edit(second, 1), 1);
  win::HGLOBAL picture = media_picture({linked});
  EXPECT_EQ(tb_paste_picture(picture, first), 0);
  mem_free(picture);
  ASSERT_EQ(img_commit_edit(), 1);
  const std::vector<int16_t> own = tags_held(second);
  ASSERT_EQ(own.size(), 2u);
  HandleArray named{};
  img_collect_media(second, &named);
  ASSERT_EQ(wbs_count(&named), 1u);
  int16_t tag = 0;
  wbs_get(&named, 1, &tag);
  wbs_free(&named);
  EXPECT_EQ(own, (std::vector<int16_t>{tag, int16_t(tag + 2000)}));
  EXPECT_EQ(nd_get_len(second, tag), nd_get_len(first, 1703));
  // The first icon lets its blocks go; the pasted item's stay.
  nd_delete_block(first, 1703);
  nd_delete_block(first, 3703);
  EXPECT_EQ(tags_held(second), own);
}

// A chunked item pasted from another display takes the first icon's
// chunk bytes into a data record of the edited icon (whose chunks are its
// own), under a location of its own; the first icon keeps its chunks.
TEST_F(ImageMediaTest, APastedChunkedItemTakesARecordOfItsOwn) {
  const IconId first = add(root(), ND_DISPLAY, "first");
  const IconId second = add(root(), ND_DISPLAY, "second");
  const auto chunked = element_block(first, {MED_CHUNKED, 1701});
  display_with_media({chunked}, {1701}, first);
  give_chunks(first);
  display_with_media({}, {}, second);
  const ChunkList chunks = nd_chunks_get(first);
  uint32_t length = 0;
  win::HGLOBAL all = chunk_list_read_all(chunks, 1, &length);
  ASSERT_TRUE(all);
  const auto* p = static_cast<const uint8_t*>(mem_lock(all));
  const std::vector<uint8_t> expected(p, p + length);
  mem_unlock(all);
  mem_free(all);
  chunk_list_free(chunks);
  ASSERT_FALSE(expected.empty());

  ASSERT_EQ(img_open_for_edit(second, 1), 1);
  win::HGLOBAL picture = media_picture({chunked});
  EXPECT_EQ(tb_paste_picture(picture, first), 0);
  mem_free(picture);
  ASSERT_EQ(img_commit_edit(), 1);
  struct Seen {
    IconId icon;
    int16_t kind = 0, tag = 0;
    std::vector<uint8_t> bytes;
  } seen{second, 0, 0, {}};
  const RecordId id = cl_display_record(second);
  win::HGLOBAL h = rm_get_record(id);
  ASSERT_TRUE(h);
  pig_for_each_media(
      h, rm_id_slot(id),
      [](void* user, const uint8_t* block, uint32_t size) {
        auto* s = static_cast<Seen*>(user);
        MediaElement e;
        med_elem_init(&e, MED_ELEM_DISPLAY);
        med_elem_set_icon(&e, s->icon);
        if (med_elem_load(&e, block, size) == 0 && e.media) {
          s->kind = e.media->kind;
          s->tag = e.media->tag;
          if (win::HGLOBAL r =
                  e.media->kind == MED_RECORD ? rm_get_record(e.media->record.id) : win::HGLOBAL{}) {
            const auto* b = static_cast<const uint8_t*>(mem_lock(r));
            s->bytes.assign(b, b + rm_record_size(e.media->record.id, 1));
            mem_unlock(r);
            rm_release_record(e.media->record.id, 0);
          }
        }
        med_elem_destroy(&e);
      },
      &seen);
  rm_release_record(id, 0);
  EXPECT_EQ(seen.kind, MED_RECORD);
  EXPECT_EQ(seen.bytes, expected);
  EXPECT_EQ(tags_held(second), (std::vector<int16_t>{seen.tag, int16_t(seen.tag + 2000)}));
  EXPECT_GT(nd_chunk_count(first), 0) << "the first icon's chunks stay its own";
}

// The location blocks (with companions) and data records the edit list's
// media items name in the icon.
struct Named {
  std::vector<int16_t> tags;
  uint32_t records = 0;
  uint32_t items = 0;
};
Named named_by_edit_list(IconId icon) {
  Named out;
  DisplayList* list = tb_edit_list();
  if (!dml_lock(list)) return out;
  std::vector<int16_t> low, high;
  for (DisplayObject* o = dml_first(list); o; o = dml_next(o)) {
    if (pig_conv_kind(o->message) != PIG_KIND_MEDIA) continue;
    ++out.items;
    uint32_t size = 0;
    win::HGLOBAL h = med_element_data(o, &size);
    const auto* p = h ? static_cast<const uint8_t*>(mem_lock(h)) : nullptr;
    MediaElement e;
    med_elem_init(&e, MED_ELEM_DISPLAY);
    med_elem_set_icon(&e, icon);
    if (p && med_elem_load(&e, p, size) == 0 && e.media) {
      if (e.media->tag && nd_get_len(icon, e.media->tag)) {
        low.push_back(e.media->tag);
        high.push_back(int16_t(e.media->tag + 2000));
      }
      if (e.media->kind == MED_RECORD && rm_id_slot(e.media->record.id) == nd_id_file(icon)) ++out.records;
    }
    med_elem_destroy(&e);
    if (h) {
      mem_unlock(h);
      mem_free(h);
    }
  }
  dml_unlock(list);
  for (auto* v : {&low, &high}) {
    std::sort(v->begin(), v->end());
    v->erase(std::unique(v->begin(), v->end()), v->end());
  }
  out.tags = low;
  out.tags.insert(out.tags.end(), high.begin(), high.end());
  return out;
}

// Memory running out anywhere in a paste of two chunked items leaves the
// edited icon no location block or data record beyond those the items in
// the edit list name (what an item not added was given goes with it), and
// no item added without its bytes: a chunk list that could not be read
// for memory fails the paste, it is not taken for a list not there.
TEST_F(ImageMediaTest, APasteThatRunsOutOfMemoryLeavesNoRecordOrLocationBehind) {
  const IconId first = add(root(), ND_DISPLAY, "first");
  const IconId second = add(root(), ND_DISPLAY, "second");
  const auto a = element_block(first, {MED_CHUNKED, 1701});
  const auto b = element_block(first, {MED_CHUNKED, 1705});
  display_with_media({a, b}, {1701, 1705}, first);
  give_chunks(first);
  display_with_media({}, {}, second);
  const int slot = nd_id_file(second);
  ASSERT_EQ(img_open_for_edit(second, 1), 1);
  win::HGLOBAL picture = media_picture({a, b});
  const uint32_t records = rm_record_count(slot);
  int failed = 0, r = -1;
  uint32_t before = 0;
  for (uint64_t budget = 0; r != 0 && budget < (1u << 20); budget += 16) {
    before = named_by_edit_list(second).records;
    win::test::set_available_memory(budget);
    r = tb_paste_picture(picture, first);
    win::test::clear_available_memory();
    const Named named = named_by_edit_list(second);
    SCOPED_TRACE(budget);
    EXPECT_EQ(tags_held(second), named.tags);
    EXPECT_EQ(rm_record_count(slot), records + named.records);
    EXPECT_EQ(named.records, named.items) << "every item added has its bytes";
    if (r != 0) ++failed;
    if (HasFailure()) break;
  }
  mem_free(picture);
  EXPECT_EQ(r, 0);
  EXPECT_GT(failed, 0);
  EXPECT_EQ(named_by_edit_list(second).records, before + 2) << "the paste that worked";
}

TEST_F(ImageMediaTest, AnItemThatCannotBeReadKeepsEveryBlock) {
  const IconId icon = add(root(), ND_DISPLAY, "damaged");
  std::vector<uint8_t> damaged = element_block(icon, {MED_CHUNKED, 1701});
  damaged[40] = 0xFF;  // the payload's length no longer fits the block
  display_with_media({damaged}, {1701, 1702}, icon);
  delete_first_box(icon);
  EXPECT_EQ(tags_held(icon), (std::vector<int16_t>{1701, 1702, 3701, 3702}));
  EXPECT_EQ(stored(icon).size(), 2u);
}

TEST_F(ImageMediaTest, DeletingEveryObjectDropsEveryMediaBlock) {
  const IconId icon = add(root(), ND_DISPLAY, "all");
  display_with_media({element_block(icon, {MED_CHUNKED, 1701})}, {1701, 1702}, icon);
  delete_everything(icon);
  EXPECT_EQ(cl_display_record(icon), 0u);
  EXPECT_TRUE(tags_held(icon).empty());
}

TEST_F(ImageMediaTest, AReplacedPictureReleasesOnlyTheMediaTheNewOneNoLongerHolds) {
  const IconId icon = add(root(), ND_DISPLAY, "replaced");
  const auto a = element_block(icon, {MED_CHUNKED, 1701});
  const auto b = element_block(icon, {MED_LINKED, 1703});
  put_locations(icon, {1701, 1703});
  win::HGLOBAL old_picture = media_picture({a, b});
  win::HGLOBAL new_picture = media_picture({a});
  // A new picture that cannot be read (none, or one whose head is damaged)
  // keeps every medium.
  win::HGLOBAL damaged = media_picture({a});
  damage(damaged);
  for (win::HGLOBAL unreadable : {win::HGLOBAL{}, damaged}) {
    pig_play_standard_except(old_picture, 1, icon, unreadable);
    EXPECT_EQ(tags_held(icon), (std::vector<int16_t>{1701, 1703, 3701, 3703}));
  }
  pig_play_standard_except(old_picture, 1, icon, new_picture);
  EXPECT_EQ(tags_held(icon), (std::vector<int16_t>{1701, 3701}));
  mem_free(old_picture);
  mem_free(new_picture);
  mem_free(damaged);
}

TEST_F(ImageMediaTest, ADroppedChunkedItemKeepsTheChunksAKeptChunkedItemUses) {
  // Every chunked item's data is the icon's one chunk list.
  const struct {
    const char* name;
    bool keep_second;
    std::vector<int16_t> tags_after;
    bool chunks_after;
  } cases[] = {
      {"one of two kept", true, {1705, 3705}, true},
      {"none kept", false, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const IconId icon = add(root(), ND_DISPLAY, "chunked");
    const auto x = element_block(icon, {MED_CHUNKED, 1701});
    const auto y = element_block(icon, {MED_CHUNKED, 1705});
    give_chunks(icon);
    put_locations(icon, {1701, 1705});
    win::HGLOBAL old_picture = media_picture({x, y});
    win::HGLOBAL new_picture = c.keep_second ? media_picture({y}) : media_picture({});
    pig_play_standard_except(old_picture, 1, icon, new_picture);
    EXPECT_EQ(tags_held(icon), c.tags_after);
    EXPECT_EQ(nd_chunk_count(icon) > 0, c.chunks_after);
    mem_free(old_picture);
    mem_free(new_picture);
  }
}

TEST_F(ImageMediaTest, ADamagedStoredPictureDropsNoMediaBlock) {
  const IconId icon = add(root(), ND_DISPLAY, "damaged picture");
  display_with_media({element_block(icon, {MED_CHUNKED, 1701})}, {1701, 1702}, icon, true);
  nd_set_media_linked(icon, true);
  img_drop_stale_media(icon);
  EXPECT_EQ(tags_held(icon), (std::vector<int16_t>{1701, 1702, 3701, 3702}));
  EXPECT_TRUE(nd_media_is_linked(icon));
}

TEST_F(ImageMediaTest, ACommitThatIsNotWrittenAndDiscardedKeepsTheStoredMedia) {
  const IconId icon = add(root(), ND_DISPLAY, "unwritten");
  const auto a = element_block(icon, {MED_CHUNKED, 1701});
  const auto b = element_block(icon, {MED_LINKED, 1703});
  display_with_media({a, b}, {1701, 1703}, icon);
  give_chunks(icon);
  const RecordId before = cl_display_record(icon);
  // The edited picture holds the stored item's block as it came; making
  // its record fails, and the author discards the changes.
  win::HGLOBAL edited = media_picture({a});
  win::test::clear_message_boxes();
  win::test::answer_message_boxes({2});
  win::test::fail_next_allocations(1);
  EXPECT_EQ(img_store_objects(icon, edited, rm_id_slot(before), nullptr), 0);
  win::test::fail_next_allocations(0);
  EXPECT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_EQ(cl_display_record(icon), before);
  EXPECT_EQ(tags_held(icon), (std::vector<int16_t>{1701, 1703, 3701, 3703}));
  EXPECT_GT(nd_chunk_count(icon), 0);
}

}  // namespace
