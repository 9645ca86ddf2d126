// Media elements: the stored block (kinds, the head's checks, a damaged
// block kept byte for byte through a save), the sound constructors and the
// layout of three modes and nine alignments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "display/dmlist.h"
#include "display/groupobj.h"
#include "engine/exmedtab.h"
#include "fileops/open.h"
#include "frame/fspglue.h"
#include "media/medelem.h"
#include "media/medshow.h"
#include "media/medstored.h"
#include "media_test_util.h"
#include "surface_test_util.h"
#include "win/kernel_testing.h"

namespace {

using media_test::Bytes;
using media_test::MediaTest;
using media_test::pattern;

struct ElementTest : MediaTest {
  static Bytes stored(MediaElement* e, int option = 0) {
    Bytes b(med_elem_stored_size(e, option));
    EXPECT_EQ(med_elem_store(e, b.data(), option), 0);
    return b;
  }
  // A memory medium of `n` bytes in a new element of the icon.
  void memory_element(MediaElement* e, size_t n) {
    med_elem_init(e, MED_ELEM_DISPLAY);
    med_elem_set_icon(e, icon);
    MediaData* m = med_data_new(MED_MEMORY);
    med_data_bind_icon(m, icon, 0);
    VokInterface* s = media_test::memory_stream(pattern(n, 8));
    ASSERT_EQ(med_data_import_from_stream(m, s, "kVokCfFormat_BMP"), 0);
    vok_unk_release(s);
    med_elem_set_media(e, m, 0);
  }
};

TEST_F(ElementTest, StoresAndLoadsEveryFieldWithItsTrailer) {
  MediaElement e;
  memory_element(&e, 777);
  std::snprintf(e.name, sizeof e.name, "%s", "Picture one");
  e.mode = MED_AS_IS;
  e.alignment = 7;
  e.trailer = {1, 2, 3};
  const Bytes b = stored(&e);
  const uint32_t payload = 6 + 264 + 777;
  EXPECT_EQ(b.size(), (56 + payload + 3 + 1) & ~1u);
  EXPECT_EQ(store_test::get32(b, 0), 2u);
  EXPECT_EQ(store_test::get16(b, 36), MED_MEMORY);
  EXPECT_EQ(store_test::get32(b, 38), payload);
  EXPECT_EQ(store_test::get32(b, 42), 56u);
  EXPECT_EQ(store_test::get32(b, 46), 3u);
  EXPECT_EQ(store_test::get32(b, 50), 56 + payload);
  EXPECT_EQ(med_elem_block_size(b.data(), uint32_t(b.size())), 56 + payload + 3);
  MediaElement back;
  med_elem_init(&back, MED_ELEM_DISPLAY);
  med_elem_set_icon(&back, icon);
  ASSERT_EQ(med_elem_load(&back, b.data(), uint32_t(b.size())), 0);
  EXPECT_STREQ(back.name, "Picture one");
  EXPECT_EQ(back.mode, MED_AS_IS);
  EXPECT_EQ(back.alignment, 7);
  EXPECT_EQ(back.trailer, (Bytes{1, 2, 3}));
  EXPECT_EQ(back.version, 2);
  EXPECT_EQ(stored(&back), b);
  uint32_t size = 0;
  EXPECT_EQ(med_elem_get_data_size(&back, &size), 0);
  EXPECT_EQ(size, 777u);
  med_elem_destroy(&back);
  med_elem_destroy(&e);
}

TEST_F(ElementTest, KindZeroHasNoMediaAndANameWithoutNulIsCut) {
  Bytes b(60, 0);
  store_test::put32(b, 0, 7);
  std::fill(b.begin() + 4, b.begin() + 36, 'n');
  store_test::put32(b, 42, 56);
  store_test::put32(b, 46, 3);
  store_test::put32(b, 50, 56);
  MediaElement e;
  med_elem_init(&e);
  ASSERT_EQ(med_elem_load(&e, b.data(), uint32_t(b.size())), 0);
  EXPECT_EQ(e.media, nullptr);
  EXPECT_EQ(std::string(e.name), std::string(31, 'n'));
  EXPECT_EQ(e.version, 7);
  EXPECT_EQ(med_elem_stored_size(&e, 0), 60u);  // 56 + 3, rounded up
  med_elem_destroy(&e);
}

TEST_F(ElementTest, ADamagedBlockAnswers5000AndIsWrittenBackUnchanged) {
  MediaElement good;
  memory_element(&good, 100);
  good.trailer = {9, 9};
  const Bytes b = stored(&good);
  med_elem_destroy(&good);
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;  // a 32-bit field (or the kind when at is 36)
  };
  const Case cases[] = {
      {"kind 5", 36, 5},
      {"kind 7", 36, 7},
      {"payload offset not 56", 42, 58},
      {"payload past the block", 38, uint32_t(b.size())},
      {"payload length huge", 38, 0xFFFFFFF0u},
      {"trailer past the block", 46, 100},
      {"trailer offset off", 50, 57},
      {"payload one byte short", 38, 6 + 264 + 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bad = b;
    if (c.at == 36)
      store_test::put16(bad, 36, uint16_t(c.value));
    else
      store_test::put32(bad, c.at, c.value);
    MediaElement e;
    med_elem_init(&e, MED_ELEM_DISPLAY);
    med_elem_set_icon(&e, icon);
    EXPECT_EQ(med_elem_load(&e, bad.data(), uint32_t(bad.size())), 5000);
    EXPECT_EQ(e.media, nullptr);
    EXPECT_EQ(stored(&e), bad);
    med_elem_destroy(&e);
  }
  // Too short for the head.
  MediaElement e;
  med_elem_init(&e);
  EXPECT_EQ(med_elem_load(&e, b.data(), 40), 5000);
  EXPECT_EQ(stored(&e), Bytes(b.begin(), b.begin() + 40));
  med_elem_destroy(&e);
  EXPECT_EQ(med_elem_block_size(b.data(), 40), 0u);
  // An empty block stays empty rather than becoming a new element's block.
  med_elem_init(&e);
  EXPECT_EQ(med_elem_load(&e, b.data(), 0), 5000);
  EXPECT_EQ(med_elem_stored_size(&e, 0), 0u);
  med_elem_destroy(&e);
}

TEST_F(ElementTest, BlocksOfAllKindsSurviveASaveAndReopen) {
  // Chunked, record and memory media, each in an element block of its own
  // icon, plus a damaged block, written and read through the piece file.
  const Bytes sound = pattern(9000, 11), picture = pattern(5000, 12);
  std::vector<std::pair<IconId, Bytes>> blocks;
  for (int16_t kind : {MED_CHUNKED, MED_RECORD, MED_MEMORY}) {
    const IconId owner = nd_create_icon(1, kind == MED_CHUNKED ? ND_SOUND : ND_DISPLAY, "Media", 0);
    MediaElement e;
    med_elem_init(&e, MED_ELEM_DISPLAY);
    med_elem_set_icon(&e, owner);
    MediaData* m = med_data_new(kind);
    med_data_bind_icon(m, owner, 0);
    VokInterface* s = media_test::memory_stream(kind == MED_CHUNKED ? sound : picture);
    ASSERT_EQ(med_data_import_from_stream(m, s, "fmt"), 0);
    vok_unk_release(s);
    med_elem_set_media(&e, m, 0);
    const Bytes b = stored(&e);
    ASSERT_EQ(nd_put_block(owner, 54, b.data(), uint16_t(b.size())), 0);
    blocks.emplace_back(owner, b);
    med_elem_destroy(&e);
  }
  Bytes damaged = blocks[1].second;
  store_test::put16(damaged, 36, 5);
  const IconId odd = nd_create_icon(1, ND_DISPLAY, "Damaged", 0);
  ASSERT_EQ(nd_put_block(odd, 54, damaged.data(), uint16_t(damaged.size())), 0);
  blocks.emplace_back(odd, damaged);
  save_and_reopen(1, "piece.q5p");
  for (size_t i = 0; i < blocks.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& [owner, b] = blocks[i];
    Bytes read(nd_get_len(owner, 54));
    ASSERT_EQ(read.size(), b.size());
    nd_get_block(owner, 54, read.data(), uint16_t(read.size()));
    MediaElement e;
    med_elem_init(&e, MED_ELEM_DISPLAY);
    med_elem_set_icon(&e, owner);
    EXPECT_EQ(med_elem_load(&e, read.data(), uint32_t(read.size())), i == 3 ? 5000 : 0);
    EXPECT_EQ(stored(&e), b);
    if (i < 3) {
      VokInterface* s = nullptr;
      ASSERT_EQ(med_data_open_stream(e.media, &s), 0);
      EXPECT_EQ(media_test::read_all(s), i == 0 ? sound : picture);
      vok_unk_release(s);
    }
    med_elem_destroy(&e);
  }
}

TEST_F(ElementTest, APictureItemsElementIsSizedAndReleasedWithItsRecord) {
  const IconId owner = nd_create_icon(1, ND_DISPLAY, "Picture", 0);
  MediaElement e;
  med_elem_init(&e, MED_ELEM_DISPLAY);
  med_elem_set_icon(&e, owner);
  MediaData* m = med_data_new(MED_RECORD);
  med_data_bind_icon(m, owner, 0);
  VokInterface* s = media_test::memory_stream(pattern(6000, 13));
  ASSERT_EQ(med_data_import_from_stream(m, s, "kVokCfFormat_PNG"), 0);
  vok_unk_release(s);
  med_elem_set_media(&e, m, 0);
  const RecordId record = m->record.id;
  const Bytes b = stored(&e);
  med_elem_destroy(&e);
  EXPECT_EQ(med_stored_size(owner, b.data(), uint32_t(b.size())), 6000u);
  // A damaged block is neither sized nor released.
  Bytes bad = b;
  store_test::put32(bad, 42, 60);
  EXPECT_EQ(med_stored_size(owner, bad.data(), uint32_t(bad.size())), 0u);
  EXPECT_EQ(med_release_stored(owner, bad.data(), uint32_t(bad.size())), 5000);
  EXPECT_EQ(rm_record_size(record, 0), 6000u);
  EXPECT_EQ(med_release_stored(owner, b.data(), uint32_t(b.size())), 0);
  EXPECT_EQ(rm_record_size(record, 0), 0u);
}

// A damaged block can name any record of the file: releasing it deletes
// only a media record that nothing holds, and leaves the file's index,
// other kinds of record and held blocks to their owners.
TEST_F(ElementTest, ReleasingADamagedRecordNumberDeletesOnlyAnUnheldMediaRecord) {
  const IconId owner = nd_create_icon(1, ND_DISPLAY, "Picture", 0);
  const int slot = nd_id_file(owner);
  MediaElement e;
  med_elem_init(&e, MED_ELEM_DISPLAY);
  med_elem_set_icon(&e, owner);
  MediaData* m = med_data_new(MED_RECORD);
  med_data_bind_icon(m, owner, 0);
  VokInterface* s = media_test::memory_stream(pattern(300, 3));
  ASSERT_EQ(med_data_import_from_stream(m, s, "kVokCfFormat_PNG"), 0);
  vok_unk_release(s);
  med_elem_set_media(&e, m, 0);
  const Bytes b = stored(&e);
  med_elem_destroy(&e);
  // The record number sits behind the location part and the format name.
  const uint32_t field = MED_ELEM_HEAD + (store_test::get32(b, 38) - 260) + 256;
  const RecordId index = rm_make_id(slot, 1);
  ASSERT_TRUE(rm_record_info(index, nullptr));
  struct Case {
    const char* what;
    int16_t type;
    bool held, deleted;
  };
  const Case cases[] = {
      {"a held graphics record", 52, true, false},
      {"an unheld graphics record", 52, false, false},
      {"a held media record", MED_RT_DATA, true, false},
      {"an unheld media record", MED_RT_DATA, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RecordId id = rm_make_id(slot, rm_free_record_number(rm_make_id(slot, 2)));
    ASSERT_GE(rm_id_number(id), 2);
    win::HGLOBAL h = mem_alloc(100, MEM_MOVABLE);
    ASSERT_EQ(rm_put_record(id, c.type, h, 100), 0);
    if (!c.held) rm_release_record(id, 0);
    Bytes damaged = b;
    store_test::put32(damaged, field, rm_id_number(id));
    EXPECT_EQ(med_release_stored(owner, damaged.data(), uint32_t(damaged.size())), 0);
    EXPECT_EQ(rm_record_info(id, nullptr) != 0, !c.deleted);
    if (c.held) {
      const RecordRequest q{1, RM_TYPE_ANY, id};
      EXPECT_EQ(rm_cached_block(&q), h);
      EXPECT_TRUE(mem_deref(h));
      rm_release_record(id, 0);
    }
  }
  Bytes names_index = b;
  store_test::put32(names_index, field, 1);
  EXPECT_EQ(med_release_stored(owner, names_index.data(), uint32_t(names_index.size())), 0);
  EXPECT_TRUE(rm_record_info(index, nullptr));
}

// Sizing a block whose location travels in embedded form compiles it to
// read the record, and takes the compiled tag away again: sizing many times
// leaves the owner's tags free for a real load.
TEST_F(ElementTest, SizingAnEmbeddedLocationLeavesNoTagBehind) {
  const IconId owner = nd_create_icon(1, ND_DISPLAY, "Picture", 0);
  MediaElement e;
  med_elem_init(&e, MED_ELEM_DISPLAY);
  med_elem_set_icon(&e, owner);
  int16_t tag = 0;
  ASSERT_TRUE(nd_find_free_tag(owner, &tag));
  MediaData* m = med_data_new(MED_RECORD);
  med_data_bind_icon(m, owner, tag);
  ASSERT_EQ(med_link_set_location_text(m, "\"pictures\\\\one.png\""), 0);
  VokInterface* s = media_test::memory_stream(pattern(5000, 21));
  ASSERT_EQ(med_data_import_from_stream(m, s, "kVokCfFormat_PNG"), 0);
  vok_unk_release(s);
  med_elem_set_media(&e, m, 0);
  const Bytes b = stored(&e, MED_LOCATION_EMBEDDED);
  ASSERT_EQ(store_test::get32(b, MED_ELEM_HEAD), 3u);
  med_elem_destroy(&e);
  int16_t before = 0;
  ASSERT_TRUE(nd_find_free_tag(owner, &before));
  for (int k = 0; k < 400; ++k) ASSERT_EQ(med_stored_size(owner, b.data(), uint32_t(b.size())), 5000u) << k;
  int16_t after = 0;
  ASSERT_TRUE(nd_find_free_tag(owner, &after));
  EXPECT_EQ(after, before);
  MediaElement loaded;
  med_elem_init(&loaded, MED_ELEM_DISPLAY);
  med_elem_set_icon(&loaded, owner);
  ASSERT_EQ(med_elem_load(&loaded, b.data(), uint32_t(b.size())), 0);
  EXPECT_EQ(loaded.media->tag, before);
  EXPECT_NE(nd_get_len(owner, before), 0);
  med_elem_destroy(&loaded);
}

TEST_F(ElementTest, SoundConstructorsNameTheirFormat) {
  MediaElement e;
  med_elem_init(&e, MED_ELEM_SOUND_EXPORT);
  ASSERT_EQ(med_elem_sound_from_icon(&e, icon), 0);
  EXPECT_EQ(e.icon, icon);
  EXPECT_EQ(e.media->kind, MED_CHUNKED);
  EXPECT_STREQ(e.media->format, "kVokCfFormat_Q3Snd");
  med_data_set_format(e.media, "kVokCfFormat_WAVE");
  ChunkList a = nd_chunks_new(1), b = nd_chunks_new(1);
  ASSERT_EQ(med_elem_sound_like_current(&e, a), 0);
  EXPECT_EQ(e.media->kind, MED_CHUNK_LIST);
  EXPECT_STREQ(e.media->format, "kVokCfFormat_WAVE");
  ASSERT_EQ(med_elem_sound_from_handle(&e, b), 0);
  EXPECT_STREQ(e.media->format, "kVokCfFormat_Q3Snd");
  EXPECT_EQ(med_elem_play_rate(&e), 0x10000);
  EXPECT_EQ(med_elem_play_count(&e), 1);
  e.play_rate = 0x8000;
  EXPECT_EQ(med_elem_play_rate(&e), 0x8000);
  med_elem_destroy(&e);
  // The borrowed lists are the caller's.
  chunk_list_free(a);
  chunk_list_free(b);
}

// The layout: for each mode and alignment, an object narrower and shorter,
// wider and taller, and equal to a 40 x 20 medium.
// Linking an element to a file, as it is or copied into the piece: the
// copy keeps the file's bytes and the format its content shows, names the
// same file under a location of its own, and the linked object's location
// goes; a file that cannot be read leaves the element and the icon as they
// were.
struct LinkTest : ElementTest {
  Bytes wave = pattern(9000, 4), picture = pattern(300, 5);
  void SetUp() override {
    ElementTest::SetUp();
    std::memcpy(wave.data(), "RIFF\0\0\0\0WAVE", 12);
    std::memcpy(picture.data(), "\x89PNG\r\n\x1a\n", 8);
    write(host("tone one.wav"), wave);
    write(host("pic.png"), picture);
    // The first file not found keeps the search path's block for good.
    const size_t before = win::test::live_block_count();
    FilePath* none = nullptr;
    open_locate_file("R:\\none", &none);
    fsp_free(none);
    live_blocks += win::test::live_block_count() - before;
  }
  static void write(const std::string& path, const Bytes& b) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
  }
  // The location tags in use (1700 on) of the icon.
  std::vector<int16_t> tags() const {
    std::vector<int16_t> in_use;
    for (int16_t t = 1700; t < 2000; ++t)
      if (nd_get_len(icon, t)) in_use.push_back(t);
    return in_use;
  }
  std::string path_of(const MediaElement& e) const {
    char path[1024] = {};
    EXPECT_EQ(med_data_resolve_path(e.media, path, sizeof path), 1);
    return path;
  }
};

TEST_F(LinkTest, ALinkNamesTheFileAsTextAndReadsIt) {
  MediaElement e;
  med_elem_init(&e, MED_ELEM_DISPLAY);
  med_elem_set_icon(&e, icon);
  ASSERT_EQ(med_elem_link_file(&e, "R:\\tone one.wav", 0, 0), 0);
  ASSERT_TRUE(med_elem_is_linked(&e));
  EXPECT_TRUE(med_elem_linked_name_is_text(&e));
  EXPECT_EQ(path_of(e), "R:\\tone one.wav");
  Bytes read;
  EXPECT_EQ(med_data_read_all(e.media, &read, MED_LINKED_LIMIT), 0);
  EXPECT_EQ(read, wave);
  char format[MED_FORMAT_SIZE] = "x";
  EXPECT_EQ(med_data_format_name(e.media, format, sizeof format), 0);
  EXPECT_STREQ(format, "kVokCfFormat_WAVE");
  // A location that is an expression is not a plain name.
  ASSERT_EQ(med_link_set_location_text(e.media, "\"R:\\\\\" ^ \"pic.png\""), 0);
  EXPECT_FALSE(med_elem_linked_name_is_text(&e));
  EXPECT_EQ(path_of(e), "R:\\pic.png");
  med_elem_destroy(&e);
}

// A failed attach by variant and status: only a medium not there yet (2)
// with a list makes the object a placeholder in it (message 7, flags 20,
// appended, its id written back), and for the sound-export element only
// when its location is an expression; everything else answers the status.
TEST_F(LinkTest, AFailedAttachMakesAPlaceholderOnlyForAMediumNotThereYet) {
  struct Case {
    uint8_t variant;
    const char* location;  // the linked location's text
    int status;
    bool with_list;
    int32_t answer;
  };
  const char* text = "\"R:\\\\pic.png\"";
  const char* expression = "\"R:\\\\\" ^ \"pic.png\"";
  for (const Case& c :
       {Case{MED_ELEM_DISPLAY, text, 2, true, 0}, Case{MED_ELEM_DISPLAY, text, 2, false, 2},
        Case{MED_ELEM_DISPLAY, text, 8013, true, 8013}, Case{MED_ELEM_BASE, text, 2, true, 2},
        Case{MED_ELEM_SOUND_EXPORT, text, 2, true, 2}, Case{MED_ELEM_SOUND_EXPORT, expression, 2, true, 0}}) {
    MediaElement e;
    med_elem_init(&e, c.variant);
    med_elem_set_icon(&e, icon);
    ASSERT_EQ(med_elem_link_file(&e, "R:\\pic.png", 0, 0), 0);
    ASSERT_EQ(med_link_set_location_text(e.media, c.location), 0);
    DisplayList list;
    ASSERT_TRUE(dml_create(&list));
    DisplayObject o{};
    o.length = sizeof o;
    o.message = dobj_default_message;
    o.flags = 0x0108;
    EXPECT_EQ(med_elem_on_attach_failed(&e, &o, c.with_list ? &list : nullptr, c.status), c.answer)
        << int(c.variant) << " " << c.location << " " << c.status;
    const bool placed = c.answer == 0;
    // Display objects sit on 2-byte boundaries: their fields are read
    // into locals before the checks take them by reference.
    const uint16_t flags = o.flags;
    const uint32_t id = o.id;
    EXPECT_EQ(flags, placed ? 20 : 0x0108);
    EXPECT_EQ(id != 0, placed);
    dml_lock(&list);
    const DisplayObject* in = dml_first(&list);
    EXPECT_EQ(in != nullptr, placed);
    if (in) {
      const uint32_t listed = in->id;
      EXPECT_EQ(listed, id);
    }
    dml_unlock(&list);
    dml_free(&list);
    med_elem_destroy(&e);
  }
}

TEST_F(LinkTest, StoredCopiesKeepTheBytesAndFormatAndDropTheLink) {
  struct Case {
    const char* file;
    int chunked;
    int16_t kind;
    const char* format;
    const Bytes* bytes;
  };
  for (const Case& c : {Case{"R:\\pic.png", 0, MED_RECORD, "kVokCfFormat_PNG", &picture},
                        Case{"R:\\tone one.wav", 1, MED_CHUNKED, "kVokCfFormat_WAVE", &wave}}) {
    SCOPED_TRACE(c.file);
    MediaElement e;
    med_elem_init(&e, MED_ELEM_DISPLAY);
    med_elem_set_icon(&e, icon);
    ASSERT_EQ(med_elem_link_file(&e, c.file, 1, c.chunked), 0);
    ASSERT_NE(e.media, nullptr);
    EXPECT_EQ(e.media->kind, c.kind);
    EXPECT_STREQ(e.media->format, c.format);
    // One location, the copy's, naming the same file.
    EXPECT_EQ(tags(), std::vector<int16_t>{e.media->tag});
    EXPECT_EQ(path_of(e), c.file);
    Bytes read;
    EXPECT_EQ(med_data_read_all(e.media, &read, MED_LINKED_LIMIT), 0);
    EXPECT_EQ(read, *c.bytes);
    if (c.chunked) {
      EXPECT_EQ(chunk_bytes(icon), wave);
      EXPECT_EQ(nd_chunk_count(icon), 3);  // 9000 bytes: 4096, 4096, 808
    }
    // Stored and loaded again, the element finds its copy.
    const Bytes b = stored(&e);
    MediaElement back;
    med_elem_init(&back, MED_ELEM_DISPLAY);
    med_elem_set_icon(&back, icon);
    ASSERT_EQ(med_elem_load(&back, b.data(), uint32_t(b.size())), 0);
    EXPECT_EQ(med_data_read_all(back.media, &read, MED_LINKED_LIMIT), 0);
    EXPECT_EQ(read, *c.bytes);
    med_elem_destroy(&back);
    med_elem_discard_data(&e);
    med_elem_destroy(&e);
    EXPECT_TRUE(tags().empty());
  }
}

TEST_F(LinkTest, AFileThatCannotBeReadLeavesTheElementAsItWas) {
  MediaElement e;
  memory_element(&e, 50);
  MediaData* before = e.media;
  for (const char* file : {"R:\\absent.png", "R:\\"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(med_elem_link_file(&e, file, 1, 0), 2);
    EXPECT_EQ(e.media, before);
    EXPECT_TRUE(tags().empty());
  }
  EXPECT_EQ(med_elem_link_file(&e, nullptr, 1, 0), 8004);
  // Replacing with `chunked` first lets the old media's stored data go.
  ASSERT_EQ(med_elem_replace(&e, "R:\\tone one.wav", 1, 1), 0);
  EXPECT_EQ(e.media->kind, MED_CHUNKED);
  EXPECT_EQ(chunk_bytes(icon), wave);
  // A second chunked copy replaces the chunks; one that fails keeps them.
  EXPECT_EQ(med_elem_link_file(&e, "R:\\absent.wav", 1, 1), 2);
  EXPECT_EQ(chunk_bytes(icon), wave);
  EXPECT_EQ(tags(), std::vector<int16_t>{e.media->tag});
  // Nor does a chunked replace lose the sound to a file that cannot be
  // read, or to a name too long to be the file's (cut, it names another).
  MediaData* sound = e.media;
  const std::string long_name = "R:\\" + std::string(410, 'a') + "tone one.wav";
  for (const std::string& name : {std::string("R:\\absent.wav"), long_name}) {
    SCOPED_TRACE(name.size());
    EXPECT_NE(med_elem_replace(&e, name.c_str(), 1, 1), 0);
    EXPECT_EQ(e.media, sound);
    EXPECT_EQ(chunk_bytes(icon), wave);
    EXPECT_EQ(tags(), std::vector<int16_t>{e.media->tag});
  }
  // One that is read takes the chunks, and the old sound's location goes.
  write(host("other.wav"), picture);
  ASSERT_EQ(med_elem_replace(&e, "R:\\other.wav", 1, 1), 0);
  EXPECT_EQ(chunk_bytes(icon), picture);
  EXPECT_EQ(tags(), std::vector<int16_t>{e.media->tag});
  med_elem_destroy(&e);
}

TEST(MediaLayout, ThreeModesNineAlignmentsThreeSizes) {
  const MedRect n{0, 0, 40, 20};
  const MedRect objects[] = {{100, 200, 130, 210}, {100, 200, 150, 225}, {100, 200, 140, 220}};
  // Offsets of the moved rectangle per alignment step: narrower object
  // (difference 10 across, 10 down), wider (10 and 5), equal (0).
  for (int mode = 0; mode < 3; ++mode) {
    for (int align = 0; align < 9; ++align) {
      const int ax = align % 3, ay = align / 3;
      for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(testing::Message() << "mode " << mode << " align " << align << " object " << k);
        const MedRect& r = objects[k];
        MedRect s{}, d{};
        med_layout(uint8_t(mode), uint8_t(align), n, r, &s, &d);
        const int32_t rw = r.right - r.left, rh = r.bottom - r.top;
        const auto step = [](int a, int32_t diff) { return a == 0 ? 0 : a == 1 ? diff / 2 : diff; };
        MedRect want_s = n, want_d = r;
        if (mode == MED_CROPPED) {
          const int32_t w = std::min(rw, 40), h = std::min(rh, 20);
          const int32_t sx = rw < 40 ? step(ax, 40 - w) : 0, sy = rh < 20 ? step(ay, 20 - h) : 0;
          const int32_t dx = rw < 40 ? 0 : step(ax, rw - w), dy = rh < 20 ? 0 : step(ay, rh - h);
          want_s = {sx, sy, sx + w, sy + h};
          want_d = {r.left + dx, r.top + dy, r.left + dx + w, r.top + dy + h};
        } else if (mode == MED_AS_IS) {
          const int32_t dx = step(ax, rw - 40), dy = step(ay, rh - 20);
          want_d = {r.left + dx, r.top + dy, r.left + dx + 40, r.top + dy + 20};
        }
        EXPECT_EQ(std::vector<int32_t>({s.left, s.top, s.right, s.bottom}),
                  std::vector<int32_t>({want_s.left, want_s.top, want_s.right, want_s.bottom}));
        EXPECT_EQ(std::vector<int32_t>({d.left, d.top, d.right, d.bottom}),
                  std::vector<int32_t>({want_d.left, want_d.top, want_d.right, want_d.bottom}));
      }
    }
  }
  // Two cases worked by hand.
  MedRect s{}, d{};
  med_layout(MED_CROPPED, 4, n, objects[0], &s, &d);
  EXPECT_EQ(std::vector<int32_t>({s.left, s.top, s.right, s.bottom}), std::vector<int32_t>({5, 5, 35, 15}));
  EXPECT_EQ(std::vector<int32_t>({d.left, d.top, d.right, d.bottom}),
            std::vector<int32_t>({100, 200, 130, 210}));
  med_layout(MED_CROPPED, 8, n, objects[1], &s, &d);
  EXPECT_EQ(std::vector<int32_t>({s.left, s.top, s.right, s.bottom}), std::vector<int32_t>({0, 0, 40, 20}));
  EXPECT_EQ(std::vector<int32_t>({d.left, d.top, d.right, d.bottom}),
            std::vector<int32_t>({110, 205, 150, 225}));
  // Centring an odd difference rounds toward zero, also when the medium is
  // larger than the object (as-is, a negative difference).
  med_layout(MED_AS_IS, 4, MedRect{0, 0, 41, 21}, MedRect{0, 0, 30, 10}, &s, &d);
  EXPECT_EQ(d.left, -5);
  EXPECT_EQ(d.top, -5);
  // An element's own rectangle wins over the natural one.
  MediaElement e;
  med_elem_init(&e);
  e.mode = MED_SCALED;
  const MedRect own{5, 5, 15, 15}, obj{0, 0, 50, 50}, natural{0, 0, 40, 20};
  med_elem_set_rect(&e, &own);
  med_elem_layout(&e, &obj, &natural, &s, &d);
  EXPECT_EQ(s.right, 15);
  med_elem_set_rect(&e, nullptr);
  med_elem_layout(&e, &obj, &natural, &s, &d);
  EXPECT_EQ(s.right, 40);
  med_elem_layout(&e, &obj, nullptr, &s, &d);
  EXPECT_EQ(s.right, 50);
}

// The icon's media changed: every picture item of the list, one inside a
// group too, reads its medium again, so an item shown as it is takes the
// new picture's size and the group the bounds of its members; an object
// of another kind is not sent the message, and a sound icon's list is left
// alone.
TEST_F(LinkTest, ARefreshReadsEveryPictureItemOfTheListAgain) {
  std::filesystem::copy_file(std::string(Q5_ENGINE_TEST_DATA) + "/media_quads.png", host("shown.png"));
  const IconId pictures = nd_create_icon(1, ND_DISPLAY, "Pictures", 0);
  MediaElement e;
  med_elem_init(&e, MED_ELEM_DISPLAY);
  med_elem_set_icon(&e, pictures);
  ASSERT_EQ(med_elem_link_file(&e, "R:\\shown.png", 0, 0), 0);
  e.mode = MED_AS_IS;
  const Bytes block = stored(&e);
  med_elem_destroy(&e);
  const win::RECT r{0, 0, 24, 16};
  const auto item = [&](MedElementObject* o) {
    ASSERT_EQ(med_element_from_stored(o, 1, &r, &r, block.data(), uint32_t(block.size()), pictures, 0), 1);
  };
  DisplayList list;
  ASSERT_TRUE(dml_create(&list));
  MedElementObject first, inner;
  item(&first);
  item(&inner);
  DisplayObject plain{};
  plain.length = sizeof plain;
  plain.message = dobj_default_message;
  obj_rect_set(plain.bounds, r);
  GroupRecord group;
  GroupObject& g = group.init(0);
  const uint32_t first_id = dml_append(&list, &first.head);
  const uint32_t plain_id = dml_append(&list, &plain);
  ASSERT_TRUE(dml_append(&g.members, &inner.head));
  grp_update_bounds(&g.head);
  const uint32_t group_id = dml_append(&list, &g.head);
  ASSERT_TRUE(first_id && plain_id && group_id);
  // The widths of the item, the plain object, the grouped item and the
  // group, whose bounds hold its members.
  const auto widths = [&] {
    std::vector<int> seen;
    dml_lock(&list);
    auto* grouped = reinterpret_cast<GroupObject*>(dml_find(&list, group_id));
    dml_lock(&grouped->members);
    for (DisplayObject* o : {dml_find(&list, first_id), dml_find(&list, plain_id),
                             dml_first(&grouped->members), &grouped->head}) {
      const win::RECT b = obj_rect_get(o->bounds);
      seen.push_back(b.right - b.left);
    }
    dml_unlock(&grouped->members);
    dml_unlock(&list);
    return seen;
  };
  ASSERT_EQ(widths(), (std::vector<int>{24, 24, 24, 24}));
  const std::string red =
      std::string(Q5_CONVERT) + " -size 6x4 xc:red png:\"" + host("shown.png").string() + "\"";
  ASSERT_EQ(std::system(red.c_str()), 0);
  EXPECT_EQ(med_elem_refresh_icon(icon, 0, 0, &list), 0);
  EXPECT_EQ(widths(), (std::vector<int>{24, 24, 24, 24})) << "a sound icon's list";
  // Reached through the engine's media table, as the engine calls it.
  ex_media_table_init();
  ASSERT_EQ(ex_media_refresh_entry(EX_MEDIA_ELEMENTS), &med_elem_refresh_icon);
  EXPECT_EQ(ex_media_refresh(EX_MEDIA_ELEMENTS, pictures, 0, 0, &list), 0);
  EXPECT_EQ(widths(), (std::vector<int>{6, 24, 6, 6}));

  dml_lock(&list);
  for (DisplayObject* o = dml_first(&list); o; o = dml_next(o)) dobj_send(o, DM_REMOVE, nullptr);
  dml_unlock(&list);
  dml_free(&list);
  med_shown_cache_clear();
}

// A refresh reads each picture item's medium again once: every item of the
// icon comes out of it with its own fresh attachment, which the draws that
// follow use rather than attaching (and decoding) again.
TEST_F(LinkTest, ARefreshAttachesEachItemOfTheIconOnce) {
  std::filesystem::copy_file(std::string(Q5_ENGINE_TEST_DATA) + "/media_quads.png", host("shown.png"));
  const IconId pictures = nd_create_icon(1, ND_DISPLAY, "Pictures", 0);
  MediaElement e;
  med_elem_init(&e, MED_ELEM_DISPLAY);
  med_elem_set_icon(&e, pictures);
  ASSERT_EQ(med_elem_link_file(&e, "R:\\shown.png", 0, 0), 0);
  const Bytes block = stored(&e);
  med_elem_destroy(&e);
  DisplayList list;
  ASSERT_TRUE(dml_create(&list));
  std::vector<uint32_t> ids;
  for (int32_t x : {0, 30, 60}) {
    const win::RECT r{x, 0, x + 24, 16};
    MedElementObject o;
    ASSERT_EQ(med_element_from_stored(&o, 1, &r, &r, block.data(), uint32_t(block.size()), pictures, 0), 1);
    ASSERT_EQ(med_element_attach(&o.head, nullptr), 0);
    ids.push_back(dml_append(&list, &o.head));
    ASSERT_NE(ids.back(), 0u);
  }
  // The attachment number of each item (a new one at every attach), 0 for
  // an item that holds no sprite.
  const auto attachments = [&] {
    std::vector<uint32_t> numbers;
    dml_lock(&list);
    for (uint32_t id : ids) {
      DisplayObject* o = dml_find(&list, id);
      uint32_t n = 0;
      std::memcpy(&n, reinterpret_cast<const MedElementObject*>(o)->attached, sizeof n);
      numbers.push_back(med_element_has_sprite(o) ? n : 0);
    }
    dml_unlock(&list);
    return numbers;
  };
  const std::vector<uint32_t> before = attachments();
  ASSERT_EQ(std::count(before.begin(), before.end(), 0u), 0);
  const int attached_before = med_attached_count();

  EXPECT_EQ(med_elem_refresh_icon(pictures, 0, 0, &list), 0);
  const std::vector<uint32_t> refreshed = attachments();
  for (size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(refreshed[i], 0u) << "the item keeps the attachment its refresh made";
    EXPECT_NE(refreshed[i], before[i]) << "read again";
  }
  EXPECT_EQ(med_attached_count(), attached_before) << "the old attachments went, one new one each";

  Surface canvas(90, 16);
  const win::HDC dc = canvas.dc;
  dml_lock(&list);
  for (uint32_t id : ids) {
    DisplayMessageArgs a;
    dobj_clear_args(&a);
    a.dc = dc;
    med_object_proc(dml_find(&list, id), DM_DRAW_INTO, &a);
  }
  dml_unlock(&list);
  EXPECT_EQ(attachments(), refreshed) << "no item attached again to be drawn";
  for (int32_t x : {0, 30, 60})
    EXPECT_EQ(win::GetPixel(dc, x + 5, 5), win::COLORREF(0x1010E0)) << "the picture's red corner at " << x;

  dobj_broadcast(&list, 0, DM_REMOVE, nullptr);
  dml_free(&list);
  med_shown_cache_clear();
}
}  // namespace
