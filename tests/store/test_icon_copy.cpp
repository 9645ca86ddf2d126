// Copying and deleting icons: a subtree with every kind of reference copied
// into another file and back the way the clipboard walks it, its references
// settled and its back-pointers kept, then deleted without a record left.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "frame/le.h"
#include "frame/mem32_w.h"
#include "ref_test_util.h"
#include "store/backref.h"
#include "store/itext.h"
#include "store/ndchunk.h"
#include "store/ndcopy.h"
#include "store/ndgroup.h"
#include "store/ndhooks.h"
#include "store/ndlib.h"
#include "store/ref.h"
#include "store/title.h"
#include "store/utils.h"
#include "test_icon_util.h"
#include "win/kernel_testing.h"

namespace {

using namespace icon_test;
using store_test::Bytes;
using store_test::noise;

using ref_test::fake_code_refs;

void put_words(IconId icon, int16_t tag, const std::vector<uint16_t>& words) {
  std::vector<uint8_t> b(2 * words.size());
  for (size_t i = 0; i < words.size(); ++i) le_put16(&b[2 * i], words[i]);
  ASSERT_EQ(nd_put_block(icon, tag, b.data(), static_cast<uint16_t>(b.size())), 0);
  nd_set_attr(icon, 2, 1);
}
uint16_t word_at(IconId icon, int16_t tag, int i) {
  uint8_t b[64] = {};
  nd_get_block(icon, tag, b, sizeof b);
  return le_get16(b + 2 * i);
}
Bytes bytes_of(win::HGLOBAL h, uint32_t n) {
  Bytes b(n);
  if (h && n) std::memcpy(b.data(), mem_deref(h), n);
  return b;
}

// The copy as the clipboard makes it: slots made and linked by the caller,
// each icon's content copied, then its references settled and its
// back-pointers added.
struct SubtreeCopy {
  std::map<uint16_t, uint16_t> numbers;  // source icon number -> copy
  std::vector<IconId> made;
  int from = 0, to = 0;

  IconId copy(IconId source) {
    const IconId target = nd_create_icon(to, nd_icon_type(source), "", 0);
    EXPECT_NE(target, 0u);
    EXPECT_EQ(nd_copy_icon(source, target, ND_COPY_DEEP | ND_COPY_MEDIA), 0);
    numbers[nd_id_number(source)] = nd_id_number(target);
    made.push_back(target);
    std::vector<IconId> kids;
    for (IconId c = nd_first_child(source); c; c = nd_next_sibling(c)) kids.push_back(c);
    std::vector<IconId> copies;
    for (IconId c : kids) copies.push_back(copy(c));
    for (int k = static_cast<int>(copies.size()) - 1; k >= 0; --k)
      nd_link_icon(copies[k], target, ND_LIST_MAIN);
    return target;
  }
  void settle() {
    for (IconId icon : made) {
      ref_walk_icon_refs(
          icon,
          [](RefRecord* r, void* u) {
            auto* s = static_cast<SubtreeCopy*>(u);
            const uint16_t n = static_cast<uint16_t>(r->target & 0xFFFF);
            if (r->kind == REF_FUNCTION || r->kind == REF_STYLE) {
              r->target = static_cast<int32_t>(nd_make_id(s->to, 0));
            } else if (n) {
              auto it = s->numbers.find(n);
              ref_key_set_slot(r, it == s->numbers.end() ? 0 : it->second);
            }
            return 1;
          },
          this);
      EXPECT_TRUE(bk_add_icon_refs(icon));
    }
  }
};

IconId copy_subtree(int from, IconId root, int to, IconId under, SubtreeCopy* c) {
  c->from = from;
  c->to = to;
  const IconId top = c->copy(root);
  nd_link_icon(top, under, ND_LIST_MAIN);
  c->settle();
  return top;
}

void delete_subtree(IconId top) {
  std::vector<IconId> all;
  nd_walk(
      top, 9,  // every descendant, then the top
      [](IconId i, void* u) {
        static_cast<std::vector<IconId>*>(u)->push_back(i);
        return 1;
      },
      &all);
  for (IconId i : all) ASSERT_TRUE(bk_remove_icon_refs(i));
  nd_unlink_icon(top);
  for (IconId i : all) nd_delete_icon(i);
}

// Every back-pointer list of the file as (target, referrers).
using Lists = std::map<std::vector<int>, std::vector<std::pair<uint16_t, uint16_t>>>;
Lists all_lists(int file) {
  Lists out;
  auto load = [&](RefRecord k, std::vector<int> name) {
    BkList l;
    bk_list_init(&l, &k);
    if (bk_list_load(&l)) {
      for (uint32_t i = 1; i <= bk_list_count(&l); ++i) {
        BkEntry e{};
        bk_list_entry(&l, i, &e);
        EXPECT_TRUE(nd_is_valid_icon(nd_make_id(file, e.icon))) << "a back-pointer names a deleted icon";
        out[name].push_back({e.icon, e.count});
      }
    }
    bk_list_free(&l);
  };
  for (uint32_t n = 1; n < nd_slot_count(file); ++n) {
    const IconId t = nd_make_id(file, n);
    if (!nd_is_valid_icon(t)) continue;
    RefRecord k;
    ref_key_init(&k, REF_ICON, t);
    load(k, {1, static_cast<int>(n)});
    ref_key_init_sub(&k, REF_VARIABLE, t, 5);
    load(k, {2, static_cast<int>(n)});
    out[{9, static_cast<int>(n)}].push_back({static_cast<uint16_t>(nd_get_attr(t, 3)), 0});
  }
  for (int16_t f = 1; f <= 3; ++f) {
    RefRecord k;
    ref_key_init_file(&k, REF_FUNCTION, file, f);
    load(k, {3, f});
  }
  RefRecord k;
  ref_key_init_file(&k, REF_VARIABLE, file, 8300);
  load(k, {4});
  return out;
}

struct IconCopyTest : IconStoreTest {
  void SetUp() override {
    IconStoreTest::SetUp();
    ref_hooks().code_refs = fake_code_refs;
    // As at start-up: a copy carries the variables its references name.
    nd_file_hooks().copy_icon_variables = ut_copy_icon_variables;
  }
  void TearDown() override {
    nd_file_hooks().copy_icon_variables = nullptr;
    ref_hooks() = RefHooks{};
    IconStoreTest::TearDown();
  }
  // Root -> G: display D (texts, picture), motion M -> D, erase E -> D, M,
  // calculation C (D's variable 5 by name, function 2, system variable
  // 8300), sound S (chunks), interaction I with a target-area response R -> D.
  struct Piece {
    IconId g, d, m, e, c, s, i, r;
  };
  Piece build(int file) {
    Piece p{};
    const IconId root = nd_make_id(file, 1);
    p.g = nd_create_icon(file, ND_MAP, "G", 0);
    p.d = nd_create_icon(file, ND_DISPLAY, "D", 0);
    p.m = nd_create_icon(file, ND_MOTION, "M", 0);
    p.e = nd_create_icon(file, ND_ERASE, "E", 0);
    p.c = nd_create_icon(file, ND_CALC, "C", 0);
    p.s = nd_create_icon(file, ND_SOUND, "S", 0);
    p.i = nd_create_icon(file, ND_INTERACTION, "I", 0);
    p.r = nd_create_icon(file, ND_MAP, "R", 0);
    for (IconId x : {p.i, p.s, p.c, p.e, p.m, p.d}) nd_link_icon(x, p.g, ND_LIST_MAIN);
    nd_link_icon(p.r, p.i, ND_LIST_MAIN);
    nd_set_subtype(p.r, 4);
    nd_link_icon(p.g, root, ND_LIST_MAIN);
    const uint16_t d = nd_id_number(p.d);
    uint8_t motion[8] = {};
    le_put16(motion, d);
    EXPECT_EQ(nd_put_block(p.m, 12, motion, 8), 0);
    nd_set_attr(p.m, 2, 1);
    put_words(p.e, 11, {d, 0, nd_id_number(p.m), 0});
    put_words(p.c, 1001, {0, 5, d, 1, 2, 0, 0, static_cast<uint16_t>(8300), 0});
    put_words(p.r, 39, {d, 0});
    win::HGLOBAL kw = mem_new_copy("key\0\0", 6);
    EXPECT_EQ(itext_write(p.d, kw, 6), 1);
    mem_free(kw);
    win::HGLOBAL shared = mem_new_copy("shared", 6);
    EXPECT_EQ(itext_put(p.d, shared, 6, 0), 1);
    mem_free(shared);
    const RecordId picture = nd_new_graphics_record(p.d);
    EXPECT_NE(picture, 0u);
    win::HGLOBAL pict = mem_new_copy("PICTURE!", 8);
    EXPECT_EQ(rm_put_record(picture, 52, pict, 8), 0);
    rm_release_record(picture, 0);
    const Bytes sound = noise(9000, 4);
    win::HGLOBAL h = mem_new_copy(sound.data(), 9000);
    EXPECT_EQ(nd_chunks_store_data(p.s, 56, h, 0, 9000, 4096, 1, 1), 1);
    mem_free(h);
    for (IconId x : {p.g, p.d, p.m, p.e, p.c, p.s, p.i, p.r}) EXPECT_TRUE(bk_add_icon_refs(x));
    return p;
  }
};

TEST_F(IconCopyTest, SubtreeCopiedBetweenFilesAndBackThenDeletedLeavesNothing) {
  ASSERT_EQ(create(1, "a.q5"), 0);
  ASSERT_EQ(create(2, "b.q5"), 0);
  // The files' title tables are made with their first title.
  ASSERT_TRUE(nd_create_icon(1, ND_MAP, "kept", 0));
  ASSERT_TRUE(nd_create_icon(2, ND_MAP, "kept", 0));
  const uint32_t empty_a = rm_record_count(1), empty_b = rm_record_count(2);
  const Piece p = build(1);
  ASSERT_FALSE(testing::Test::HasFailure());
  const Lists original = all_lists(1);

  SubtreeCopy there;
  const IconId g2 = copy_subtree(1, p.g, 2, nd_make_id(2, 1), &there);
  ASSERT_FALSE(testing::Test::HasFailure());
  auto copy_of = [&](IconId x) { return nd_make_id(2, there.numbers.at(nd_id_number(x))); };
  const IconId d2 = copy_of(p.d), m2 = copy_of(p.m), s2 = copy_of(p.s);
  // Structure, titles, texts, picture and chunks came along.
  EXPECT_EQ(nd_child_count(g2), 6);
  char title[64] = {};
  nd_get_title(d2, title, sizeof title);
  EXPECT_STREQ(title, "D");
  EXPECT_EQ(nd_icon_subtype(copy_of(p.r)), 4);
  uint32_t n = 0;
  win::HGLOBAL kw = itext_get(d2, &n, 1);
  EXPECT_EQ(bytes_of(kw, n), (Bytes{'k', 'e', 'y', 0, 0, 0}));
  if (kw) mem_free(kw);
  win::HGLOBAL sh = itext_get(d2, &n, 0);
  EXPECT_EQ(bytes_of(sh, n), (Bytes{'s', 'h', 'a', 'r', 'e', 'd'}));
  if (sh) mem_free(sh);
  const RecordId pict2 = nd_graphics_record(d2);
  EXPECT_EQ(rm_id_slot(pict2), 2);
  EXPECT_NE(pict2 & 0xFFFF, nd_graphics_record(p.d) & 0xFFFF);
  EXPECT_EQ(rm_record_size(pict2, 1), 8u);
  ChunkList chunks = nd_chunks_get(s2);
  ASSERT_TRUE(chunks);
  EXPECT_EQ(rm_id_slot(chunk_record_id(chunks, 1)), 2);
  uint32_t length = 0;
  win::HGLOBAL data = chunk_list_read_all(chunks, 1, &length);
  EXPECT_EQ(bytes_of(data, length), noise(9000, 4));
  if (data) mem_free(data);
  chunk_list_free(chunks);
  // References point at the copies, and the copies' back-pointers say so.
  EXPECT_EQ(word_at(m2, 12, 0), nd_id_number(d2));
  EXPECT_EQ(word_at(copy_of(p.e), 11, 2), nd_id_number(m2));
  EXPECT_EQ(word_at(copy_of(p.c), 1001, 2), nd_id_number(d2));
  const Lists copied = all_lists(2);
  EXPECT_EQ(copied.at({1, nd_id_number(d2)}).size(), 4u) << "M, E, C and R refer to the copy of D";
  EXPECT_EQ(copied.at({9, nd_id_number(d2)}).front().first, 1) << "D is read by name";
  ASSERT_TRUE(bk_rebuild_file(2));
  EXPECT_EQ(all_lists(2), copied);

  // And back into the first file; then the original goes.
  SubtreeCopy back;
  const IconId g3 = copy_subtree(2, g2, 1, nd_make_id(1, 1), &back);
  delete_subtree(p.g);
  const Lists after = all_lists(1);
  ASSERT_TRUE(bk_rebuild_file(1));
  EXPECT_EQ(all_lists(1), after) << "the upkeep left no dangling back-pointer";
  size_t referrers = 0;
  for (const auto& [k, v] : after)
    if (k[0] == 1) referrers += v.size();
  size_t original_referrers = 0;
  for (const auto& [k, v] : original)
    if (k[0] == 1) original_referrers += v.size();
  EXPECT_EQ(referrers, original_referrers);

  // Deleting every copy leaves neither file holding a record of them.
  delete_subtree(g3);
  delete_subtree(g2);
  EXPECT_EQ(rm_record_count(1), empty_a);
  EXPECT_EQ(rm_record_count(2), empty_b);
  save_and_reopen(1, "a.q5");
  EXPECT_EQ(nd_count_icons(1), nd_count_icons(2));
}

TEST_F(IconCopyTest, ShallowCopyAndLibraryLinks) {
  ASSERT_EQ(create(1, "a.q5"), 0);
  ASSERT_EQ(create(2, "lib.q5l", RM_SIG_LIBRARY), 0);
  const IconId d = nd_create_icon(1, ND_DISPLAY, "D", 0);
  put_words(d, 1001, {0, 5, 0});
  win::HGLOBAL kw = mem_new_copy("k\0\0", 4);
  ASSERT_EQ(itext_write(d, kw, 4), 1);
  mem_free(kw);
  nd_set_library_link(d, 3);
  nd_stamp_now(d);
  // Flags 0: header, title, stamp, keywords; no data.
  const IconId t = nd_create_icon(1, ND_DISPLAY, "", 0);
  ASSERT_EQ(nd_copy_icon(d, t, 0), 0);
  EXPECT_EQ(nd_get_len(t, 1001), 0);
  EXPECT_EQ(itext_size(t, 1), 4u);
  uint32_t a = 0, b = 1;
  nd_get_mod_time(d, &a);
  nd_get_mod_time(t, &b);
  EXPECT_EQ(a, b);
  EXPECT_EQ(nd_library_link(t), 0xFFFF) << "without the library flag";
  ASSERT_EQ(nd_copy_icon(d, t, ND_COPY_DEEP | ND_COPY_LIBRARY), 0);
  EXPECT_EQ(nd_library_link(t), 3) << "the same file's list";
  EXPECT_GT(nd_get_len(t, 1001), 0);

  // A button response copied into a library loses its cursor and button.
  const IconId inter = nd_create_icon(1, ND_INTERACTION, "I", 0);
  const IconId button = nd_create_icon(1, ND_MAP, "B", 0);
  nd_link_icon(button, inter, ND_LIST_MAIN);
  ASSERT_TRUE(nd_set_subtype(button, 7));
  nd_set_attr(button, 0x30c0002, 9);
  nd_set_attr(button, 0x3090002, 55);
  const IconId lib = nd_create_icon(2, ND_MAP, "", 0);
  ASSERT_EQ(nd_copy_icon(button, lib, ND_COPY_DEEP), 0);
  EXPECT_EQ(nd_icon_subtype(lib), 7);
  EXPECT_EQ(nd_get_attr(lib, 0x30c0002), 0);
  EXPECT_EQ(nd_get_attr(lib, 0x3090002), 0);
  const IconId piece = nd_create_icon(1, ND_MAP, "", 0);
  ASSERT_EQ(nd_copy_icon(button, piece, ND_COPY_DEEP), 0);
  EXPECT_EQ(nd_get_attr(piece, 0x30c0002), 9);
  EXPECT_GT(nd_icon_size(d), 50u);
}

// Copying over an icon that already has its picture or sprite record (an
// icon brought up to date from its library icon) lets the old record go,
// with or without the media coming along; the source keeps its own.
TEST_F(IconCopyTest, CopyingOverAnIconFreesTheRecordItHad) {
  ASSERT_EQ(create(1, "a.q5"), 0);
  struct Case {
    int16_t type;
    int flags;
    bool gets_copy;
  };
  for (Case c : {Case{ND_DISPLAY, ND_COPY_DEEP | ND_COPY_MEDIA, true}, Case{ND_SPRITE, ND_COPY_MEDIA, true},
                 Case{ND_INTERACTION, ND_COPY_DEEP, false}}) {
    SCOPED_TRACE(c.type);
    auto with_record = [&](const char* bytes) {
      const IconId icon = nd_create_icon(1, c.type, "", 0);
      const RecordId r = nd_new_graphics_record(icon);
      EXPECT_NE(r, 0u);
      win::HGLOBAL h = mem_new_copy(bytes, 8);
      EXPECT_EQ(rm_put_record(r, c.type == ND_SPRITE ? 59 : 52, h, 8), 0);
      rm_release_record(r, 0);
      return icon;
    };
    const IconId source = with_record("SOURCE!!");
    const IconId target = with_record("TARGET!!");
    const RecordId source_record = nd_graphics_record(source);
    const RecordId old = nd_graphics_record(target);
    const uint32_t records = rm_record_count(1);
    ASSERT_EQ(nd_copy_icon(source, target, c.flags), 0);
    EXPECT_EQ(rm_record_count(1), records - (c.gets_copy ? 0 : 1)) << "the old record is left in the file";
    EXPECT_EQ(nd_graphics_record(source), source_record);
    EXPECT_EQ(rm_record_size(source_record, 1), 8u);
    const RecordId now = nd_graphics_record(target);
    RecordInfo info{};
    if (now != old) {
      EXPECT_FALSE(rm_record_info(old, &info));
    }
    if (c.gets_copy) {
      ASSERT_NE(now, 0u);
      EXPECT_NE(now, source_record);
      win::HGLOBAL h = rm_get_record(now);
      ASSERT_TRUE(h);
      EXPECT_EQ(std::memcmp(mem_deref(h), "SOURCE!!", 8), 0);
      rm_release_record(now, 0);
    } else {
      EXPECT_EQ(now, 0u);
    }
    for (IconId i : {source, target}) nd_delete_icon(i);
  }
}

// Copying over a sound or movie icon that has chunks of its own lets those
// records go when the copy replaces its list, keeps them when it does not,
// and never deletes a record the source's list still names.
TEST_F(IconCopyTest, CopyingOverAnIconFreesTheChunkRecordsItHad) {
  ASSERT_EQ(create(1, "a.q5"), 0);
  auto with_chunks = [](int16_t type, const char* fill, uint32_t bytes) {
    const IconId icon = nd_create_icon(1, type, "", 0);
    if (type == ND_MOVIE) {
      EXPECT_EQ(nd_put_block(icon, 28, "M", 1), 0);  // kept in the piece
    }
    win::HGLOBAL data = mem_alloc(bytes, 0);
    std::memset(mem_deref(data), fill[0], bytes);
    EXPECT_EQ(nd_chunks_store_data(icon, 53, data, 0, bytes, 100, 1, 0), 1);
    mem_free(data);
    return icon;
  };
  auto records_of = [](IconId icon) {
    std::vector<RecordId> out;
    ChunkList list = nd_chunks_get(icon);
    for (int k = 1, n = chunk_list_count(list); k <= n; ++k) out.push_back(chunk_record_id(list, k));
    chunk_list_free(list);
    return out;
  };
  auto exists = [](RecordId id) {
    RecordInfo info{};
    return rm_record_info(id, &info);
  };
  struct Case {
    const char* name;
    int16_t type;
    int flags;
    bool shares;  // the target's list names the source's records
    bool replaced;
  };
  const Case cases[] = {
      {"sound, all", ND_SOUND, ND_COPY_DEEP | ND_COPY_MEDIA, false, true},
      {"sound, media", ND_SOUND, ND_COPY_MEDIA, false, true},
      {"sound, data", ND_SOUND, ND_COPY_DEEP, false, true},
      {"sound, header", ND_SOUND, 0, false, false},
      {"movie, all", ND_MOVIE, ND_COPY_DEEP | ND_COPY_MEDIA, false, true},
      {"sharing the source's", ND_SOUND, ND_COPY_DEEP | ND_COPY_MEDIA, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const IconId source = with_chunks(c.type, "S", 250);  // 3 chunks
    IconId target = 0;
    if (c.shares) {
      target = nd_create_icon(1, c.type, "", 0);
      ASSERT_EQ(nd_copy_icon(source, target, ND_COPY_DEEP), 0);
    } else {
      target = with_chunks(c.type, "T", 420);  // 5 chunks
    }
    const std::vector<RecordId> sources = records_of(source), olds = records_of(target);
    ASSERT_EQ(sources.size(), 3u);
    const uint32_t records = rm_record_count(1);
    ASSERT_EQ(nd_copy_icon(source, target, c.flags), 0);
    for (RecordId id : sources) EXPECT_TRUE(exists(id)) << "the source keeps its chunks";
    EXPECT_EQ(records_of(source), sources);
    const std::vector<RecordId> now = records_of(target);
    if (c.replaced) {
      // (The copy's new chunks may take the numbers the old ones freed.)
      for (RecordId id : olds) {
        if (std::find(sources.begin(), sources.end(), id) == sources.end() &&
            std::find(now.begin(), now.end(), id) == now.end()) {
          EXPECT_FALSE(exists(id)) << "an old chunk record is left in the file";
        }
      }
    } else {
      EXPECT_EQ(now, olds);
      for (RecordId id : olds) EXPECT_TRUE(exists(id));
    }
    // Every record the target's list names is one the file holds.
    for (RecordId id : now) EXPECT_TRUE(exists(id));
    const uint32_t own_before = c.shares ? 0 : static_cast<uint32_t>(olds.size());
    uint32_t own_now = 0;
    for (RecordId id : now) own_now += std::find(sources.begin(), sources.end(), id) == sources.end() ? 1 : 0;
    EXPECT_EQ(rm_record_count(1), records - own_before + own_now);
    nd_delete_icon(target);
    nd_delete_icon(source);
  }
}

// A sound copied into another file that runs out of memory at any step,
// the copy then deleted as a failed copy is, takes no record of that file
// that another icon names, and leaves none behind that nothing names.
TEST_F(IconCopyTest, AFailedSoundCopyIntoAnotherFileLeavesItsRecordsAlone) {
  ASSERT_EQ(create(1, "a.q5"), 0);
  ASSERT_EQ(create(2, "b.q5"), 0);
  auto with_chunks = [](int file, char fill) {
    const IconId icon = nd_create_icon(file, ND_SOUND, "", 0);
    win::HGLOBAL data = mem_alloc(250, 0);
    std::memset(mem_deref(data), fill, 250);
    EXPECT_EQ(nd_chunks_store_data(icon, 53, data, 0, 250, 100, 1, 0), 1);
    mem_free(data);
    return icon;
  };
  auto whole = [](IconId icon, char fill) {
    ChunkList list = nd_chunks_get(icon);
    uint32_t length = 0;
    win::HGLOBAL all = list ? chunk_list_read_all(list, 1, &length) : nullptr;
    chunk_list_free(list);
    bool same = all && length == 250;
    for (uint32_t i = 0; same && i < length; ++i) same = static_cast<const char*>(mem_deref(all))[i] == fill;
    if (all) mem_free(all);
    return same;
  };
  // Both files number their chunk records alike.
  const IconId source = with_chunks(1, 'S');
  const IconId bystander = with_chunks(2, 'B');
  int failed = 0;
  for (uint64_t budget = 0; budget < 400000 && !HasFailure(); ++budget) {
    SCOPED_TRACE(budget);
    const uint32_t records = rm_record_count(2);
    const IconId target = nd_create_icon(2, ND_SOUND, "", 0);
    ASSERT_TRUE(target);
    win::test::set_available_memory(budget);
    const int r = nd_copy_icon(source, target, ND_COPY_DEEP | ND_COPY_MEDIA);
    win::test::clear_available_memory();
    if (r == 0) {
      EXPECT_TRUE(whole(target, 'S'));
    }
    nd_delete_icon(target);
    EXPECT_TRUE(whole(bystander, 'B')) << "another icon's chunks are whole";
    EXPECT_EQ(rm_record_count(2), records) << "no record is left that nothing names";
    if (r == 0) break;
    ++failed;
  }
  EXPECT_GT(failed, 0);
  EXPECT_TRUE(whole(source, 'S'));
}

// Writes the piece above as a seed of the piece fuzz target (run by hand
// with --gtest_also_run_disabled_tests when the stored forms change).
TEST_F(IconCopyTest, DISABLED_WritePieceSeed) {
  ASSERT_EQ(create(1, "seed.q5"), 0);
  build(1);
  ASSERT_EQ(nd_file_save(1, 0), 0);
  ASSERT_EQ(nd_file_close(1), 0);
  const auto corpus =
      std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "fuzz" / "corpus" / "piece";
  std::filesystem::create_directories(corpus);
  std::filesystem::copy_file(host("seed.q5"), corpus / "references.q5",
                             std::filesystem::copy_options::overwrite_existing);
}

}  // namespace
