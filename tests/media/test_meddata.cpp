// Media data objects: chunked sounds cut at the 4096-byte edges and written
// so that a failure or Cancel leaves the old sound whole, and the stored
// payload of every kind read back in both location forms.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "display/dmlist.h"
#include "engine/exeval.h"
#include "fileops/open.h"
#include "frame/fspglue.h"
#include "frame/task.h"
#include "host/inetcache.h"
#include "host/net_test_util.h"
#include "media/meddata.h"
#include "media/medelem.h"
#include "media/medshow.h"
#include "media/medsound.h"
#include "media_test_util.h"
#include "picture_item_util.h"
#include "store/ndworld.h"
#include "surface_test_util.h"
#include "win/gdi_bitmap.h"

namespace {

using media_test::Bytes;
using media_test::linked_picture_block;
using media_test::MediaTest;
using media_test::pattern;
using media_test::run_shown_fetches;
using media_test::stored_item_natural;

// What the chunk writer showed of its progress.
struct ProgressLog {
  int opened = 0, closed = 0, steps = 0;
  int32_t maximum = -1;
  int cancel_at = 0;  // the step at which Cancel is pressed (0: never)
};
ProgressLog g_log;
const MedProgress kTestProgress = {
    [](const char*, int32_t maximum) { return ++g_log.opened, g_log.maximum = maximum, 1; },
    [](int32_t, const char*) { ++g_log.steps; },
    []() { return g_log.cancel_at && g_log.steps == g_log.cancel_at ? 1 : 0; },
    []() { ++g_log.closed; },
};

struct ChunkTest : MediaTest {
  MediaData* m = nullptr;
  void SetUp() override {
    MediaTest::SetUp();
    g_log = ProgressLog{};
    med_set_progress(&kTestProgress);
    m = med_data_new(MED_CHUNKED);
    ASSERT_TRUE(m);
    med_data_bind_icon(m, icon, 0);
  }
  void TearDown() override {
    med_data_destroy(m);
    med_set_progress(nullptr);
    MediaTest::TearDown();
  }
  int import(const Bytes& bytes, const char* format = "kVokCfFormat_Q3Snd") {
    VokInterface* s = media_test::memory_stream(bytes);
    const int r = med_data_import_from_stream(m, s, format);
    vok_unk_release(s);
    return r;
  }
};

TEST_F(ChunkTest, CutsAtTheChunkEdgesAndShowsProgressAboveTheThreshold) {
  struct Case {
    uint32_t size;
    int chunks;
    int32_t range;  // -1: no progress dialog
  };
  const Case cases[] = {{0, 0, -1},    {1, 1, -1},     {4095, 1, -1}, {4096, 1, -1}, {4097, 2, -1},
                        {8192, 2, -1}, {16384, 4, -1}, {16385, 5, 4}, {40000, 10, 9}};
  const uint32_t records = rm_record_count(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    g_log = ProgressLog{};
    const Bytes bytes = pattern(c.size, c.size);
    ASSERT_EQ(import(bytes), 0);
    EXPECT_EQ(nd_chunk_count(icon), c.chunks);
    EXPECT_EQ(nd_get_len(icon, ND_TAG_CHUNKS) != 0, c.chunks != 0);
    EXPECT_EQ(g_log.maximum, c.range);
    EXPECT_EQ(g_log.opened, g_log.closed);
    if (c.range >= 0) {
      EXPECT_EQ(g_log.steps, c.chunks);
    }
    EXPECT_EQ(chunk_bytes(icon), bytes);
    ChunkList list = nd_chunks_get(icon);
    for (int k = 1; list && k < c.chunks; ++k) EXPECT_EQ(nd_chunk_size(list, k), MED_CHUNK_SIZE);
    if (list) chunk_list_free(list);
    // The chunk stream gives the same bytes back.
    VokInterface* s = nullptr;
    if (c.chunks) {
      ASSERT_EQ(med_data_open_stream(m, &s), 0);
      EXPECT_EQ(media_test::read_all(s), bytes);
      vok_unk_release(s);
    }
    EXPECT_STREQ(m->format, "kVokCfFormat_Q3Snd");
    // Replacing a sound leaves no record of the old one behind.
    EXPECT_EQ(rm_record_count(1), records + uint32_t(c.chunks));
  }
}

TEST_F(ChunkTest, CancelOrAFailureAtAnyChunkLeavesTheOldSoundWhole) {
  const Bytes old = pattern(9000, 1);
  ASSERT_EQ(import(old), 0);
  ASSERT_EQ(nd_chunk_count(icon), 3);
  const uint32_t records = rm_record_count(1);
  const Bytes fresh = pattern(20000, 2);  // five chunks, with progress
  for (int k = 1; k <= 5; ++k) {
    SCOPED_TRACE(k);
    g_log = ProgressLog{};
    g_log.cancel_at = k;
    EXPECT_EQ(import(fresh), 8015);
    EXPECT_EQ(g_log.closed, 1);
    EXPECT_EQ(chunk_bytes(icon), old);
    EXPECT_EQ(rm_record_count(1), records);
  }
  g_log = ProgressLog{};
  for (int k = 1; k <= 5; ++k) {
    SCOPED_TRACE(k);
    media_test::FailingStream failing(20000, k);
    EXPECT_NE(med_data_import_from_stream(m, failing.stream(), "x"), 0);
    EXPECT_EQ(chunk_bytes(icon), old);
    EXPECT_EQ(rm_record_count(1), records);
  }
  // Memory running out for a piece.
  {
    VokInterface* s = media_test::memory_stream(fresh);
    win::test::fail_next_allocations(1);
    EXPECT_NE(med_data_import_from_stream(m, s, "z"), 0);
    win::test::fail_next_allocations(0);
    vok_unk_release(s);
    EXPECT_EQ(chunk_bytes(icon), old);
    EXPECT_EQ(rm_record_count(1), records);
  }
  EXPECT_EQ(chunk_bytes(icon), old);
  EXPECT_STREQ(m->format, "kVokCfFormat_Q3Snd");
  // Then a whole import takes the old sound's place and its records.
  media_test::FailingStream whole(20000, 0);
  EXPECT_EQ(med_data_import_from_stream(m, whole.stream(), "y"), 0);
  EXPECT_EQ(chunk_bytes(icon), whole.bytes);
  EXPECT_EQ(rm_record_count(1), records + 2);
  EXPECT_STREQ(m->format, "y");
}

// Chunks written since the last save keep their record cache entries, so
// a sound larger than the cache holds is refused as out of memory, with the
// old sound and the record count as they were.
TEST_F(ChunkTest, ASoundOverTheRecordCachesRoomIsRefusedAsOutOfMemory) {
  const Bytes old = pattern(9000, 5);
  ASSERT_EQ(import(old), 0);
  const uint32_t records = rm_record_count(1);
  media_test::FailingStream big(24u << 20, 0);
  EXPECT_EQ(med_data_import_from_stream(m, big.stream(), "big"), 8);
  EXPECT_EQ(chunk_bytes(icon), old);
  EXPECT_EQ(rm_record_count(1), records);
  EXPECT_STREQ(m->format, "kVokCfFormat_Q3Snd");
}

TEST_F(ChunkTest, AnEmptyStreamLeavesNoChunkList) {
  ASSERT_EQ(import(pattern(5000, 4)), 0);
  ASSERT_EQ(import({}), 0);
  EXPECT_EQ(nd_chunk_count(icon), 0);
  EXPECT_EQ(nd_get_len(icon, ND_TAG_CHUNKS), 0);
}

// The status a stream's availability interface reports (the read-ahead of
// a chunk stream, the option of a URL transfer).
uint32_t availability_status(VokInterface* s) {
  VokInterface* a = nullptr;
  if (vok_unk_query(s, &IID_IVokStreamAvailability, &a) != VOK_OK || !a) return 0xFFFFFFFFu;
  const uint32_t status = reinterpret_cast<const VokStreamAvailabilityOps*>(a->ops)->get_status(a);
  vok_unk_release(a);
  return status;
}

// The stream option of a chunked sound is the read-ahead of the stream last
// handed out; without a stream there is nothing to set.
TEST_F(ChunkTest, TheStreamOptionIsTheReadAheadOfTheStreamHandedOut) {
  EXPECT_EQ(med_data_set_stream_option(m, 4096), 0) << "no stream yet";
  ASSERT_EQ(import(pattern(9000, 6)), 0);
  VokInterface* s = nullptr;
  ASSERT_EQ(med_data_open_stream(m, &s), 0);
  EXPECT_EQ(availability_status(s), 0u);
  EXPECT_EQ(med_data_set_stream_option(m, 8192), 0);
  EXPECT_EQ(availability_status(s), 8192u);
  vok_unk_release(s);
}

// A payload written by one object and read by a fresh one of the kind.
struct PayloadTest : MediaTest {
  // A missing linked file is looked for along SearchPath; the first look
  // makes the system variables' table, which lives on after the test.
  void look_along_the_search_path() {
    const size_t before = win::test::live_block_count();
    FilePath* none = nullptr;
    open_locate_file("R:\\none", &none);
    fsp_free(none);
    live_blocks += win::test::live_block_count() - before;
  }
  static Bytes payload(MediaData* m, int option) {
    Bytes b(med_data_stored_size(m, option));
    EXPECT_EQ(med_data_write_record(m, b.data(), option), 0);
    return b;
  }
  MediaData* read_back(int16_t kind, IconId owner, const Bytes& b, int* error) {
    MediaData* r = med_data_new(kind);
    med_data_bind_icon(r, owner, 0);
    *error = med_data_read_record(r, b.data(), uint32_t(b.size()));
    return r;
  }
  static Bytes stream_bytes(MediaData* m) {
    VokInterface* s = nullptr;
    if (med_data_open_stream(m, &s) != 0) return {};
    Bytes b = media_test::read_all(s);
    vok_unk_release(s);
    return b;
  }
};

TEST_F(PayloadTest, RecordMediaStoresLoadsDuplicatesAndDiscards) {
  const Bytes bytes = pattern(10000, 9);
  MediaData* m = med_data_new(MED_RECORD);
  med_data_bind_icon(m, icon, 0);
  VokInterface* s = media_test::memory_stream(bytes);
  ASSERT_EQ(med_data_import_from_stream(m, s, "kVokCfFormat_PNG"), 0);
  vok_unk_release(s);
  const RecordId first = m->record.id;
  EXPECT_GE(rm_id_number(first), 2);
  char text[300];
  med_data_describe(m, text, sizeof text);
  EXPECT_EQ(std::string(text), std::to_string(first) + " [kVokCfFormat_PNG]");
  for (int option : {MED_LOCATION_REFERENCE, MED_LOCATION_EMBEDDED}) {
    SCOPED_TRACE(option);
    const Bytes b = payload(m, option);
    EXPECT_EQ(b.size(), (option ? 10u : 6u) + 260u);
    int e = 0;
    MediaData* back = read_back(MED_RECORD, icon, b, &e);
    ASSERT_EQ(e, 0);
    EXPECT_EQ(back->record.id, first);
    EXPECT_STREQ(back->format, "kVokCfFormat_PNG");
    EXPECT_EQ(stream_bytes(back), bytes);
    uint32_t size = 0;
    EXPECT_EQ(med_data_size(back, &size), 0);
    EXPECT_EQ(size, bytes.size());
    // One byte more or less than the kind takes is a damaged payload.
    Bytes longer = b;
    longer.push_back(0);
    MediaData* bad = read_back(MED_RECORD, icon, longer, &e);
    EXPECT_EQ(e, 5000);
    med_data_destroy(bad);
    bad = read_back(MED_RECORD, icon, Bytes(b.begin(), b.end() - 1), &e);
    EXPECT_EQ(e, 5000);
    med_data_destroy(bad);
    med_data_destroy(back);
  }
  // Read in another file, the stored record number is taken in that file.
  ASSERT_EQ(create(2, "other.q5p"), 0);
  const IconId other = nd_create_icon(2, ND_DISPLAY, "Other", 0);
  int e = 0;
  MediaData* there = read_back(MED_RECORD, other, payload(m, 0), &e);
  ASSERT_EQ(e, 0);
  EXPECT_EQ(there->record.id, rm_make_id(2, rm_id_number(first)));
  // Copying into that file gives it its own record there.
  ASSERT_EQ(med_data_copy_record_to_file(m, 2), 0);
  EXPECT_EQ(rm_id_slot(m->record.id), 2);
  there->record.id = m->record.id;
  EXPECT_EQ(stream_bytes(there), bytes);
  med_data_destroy(there);
  m->record.id = first;
  // A duplicate names a record of its own with the same bytes.
  ASSERT_EQ(med_data_duplicate(m), 0);
  EXPECT_NE(m->record.id, first);
  EXPECT_EQ(stream_bytes(m), bytes);
  const RecordId second = m->record.id;
  ASSERT_EQ(med_data_discard(m), 0);
  EXPECT_EQ(rm_record_size(second, 0), 0u);
  EXPECT_NE(rm_record_size(first, 0), 0u);
  med_data_destroy(m);
  rm_delete_record(first);
}

TEST_F(PayloadTest, ChunkedMediaKeepsItsFormatAndDiscardsItsChunks) {
  MediaData* m = med_data_new(MED_CHUNKED);
  med_data_bind_icon(m, icon, 0);
  VokInterface* s = media_test::memory_stream(pattern(5000, 5));
  ASSERT_EQ(med_data_import_from_stream(m, s, "kVokCfFormat_Q3Snd"), 0);
  vok_unk_release(s);
  char text[64];
  med_data_describe(m, text, sizeof text);
  EXPECT_EQ(std::string(text), "NODE_CHUNKS: " + std::to_string(icon));
  struct Case {
    const char* stored;
    const char* read;
  };
  for (const Case& c : {Case{"VOX", "kVokCfFormat_VOX"}, Case{"vox", "vox"},
                        Case{"kVokCfFormat_Q3Snd", "kVokCfFormat_Q3Snd"}}) {
    med_data_set_format(m, c.stored);
    const Bytes b = payload(m, 0);
    EXPECT_EQ(b.size(), 6u + 256u);
    int e = 0;
    MediaData* back = read_back(MED_CHUNKED, icon, b, &e);
    ASSERT_EQ(e, 0);
    EXPECT_STREQ(back->format, c.read);
    EXPECT_EQ(stream_bytes(back), pattern(5000, 5));
    med_data_destroy(back);
  }
  ASSERT_EQ(med_data_discard(m), 0);
  EXPECT_EQ(nd_chunk_count(icon), 0);
  med_data_destroy(m);
}

TEST_F(PayloadTest, MemoryMediaCarriesItsBytesInThePayload) {
  const Bytes bytes = pattern(3000, 6);
  MediaData* m = med_data_new(MED_MEMORY);
  med_data_bind_icon(m, icon, 0);
  VokInterface* s = media_test::memory_stream(bytes);
  ASSERT_EQ(med_data_import_from_stream(m, s, "kVokCfFormat_BMP"), 0);
  vok_unk_release(s);
  const Bytes b = payload(m, 0);
  ASSERT_EQ(b.size(), 6u + 264u + bytes.size());
  int e = 0;
  MediaData* back = read_back(MED_MEMORY, icon, b, &e);
  ASSERT_EQ(e, 0);
  EXPECT_STREQ(back->format, "kVokCfFormat_BMP");
  EXPECT_EQ(stream_bytes(back), bytes);
  EXPECT_EQ(payload(back, 0), b);
  med_data_destroy(back);
  // A data length that disagrees with the bytes there, either way.
  for (int64_t delta : {-1, 1, 0x7FFFFFFF}) {
    Bytes bad = b;
    store_test::put32(bad, 6 + 260, uint32_t(bytes.size() + delta));
    MediaData* d = read_back(MED_MEMORY, icon, bad, &e);
    EXPECT_EQ(e, 5000);
    med_data_destroy(d);
  }
  MediaData* cut = read_back(MED_MEMORY, icon, Bytes(b.begin(), b.begin() + 6 + 263), &e);
  EXPECT_EQ(e, 5000);
  med_data_destroy(cut);
  med_data_destroy(m);
}

// A linked medium opens the regular file its location names, found as
// given or as a "file://" URL, and afresh each time; a folder, a device
// (which would never end, as a FIFO would block the reader), a missing file
// and URLs of other schemes answer 2 at once.
TEST_F(PayloadTest, LinkedMediaOpenOnlyRegularFiles) {
  look_along_the_search_path();
  const Bytes bytes = pattern(3000, 21);
  {
    std::FILE* f = std::fopen(host("linked.bin").c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  std::filesystem::create_directories(host("folder"));
  MediaData* m = med_data_new(MED_LINKED);
  int16_t tag = 0;
  ASSERT_TRUE(nd_find_free_tag(icon, &tag));
  med_data_bind_icon(m, icon, tag);
  struct Case {
    const char* location;
    int answer;
    bool url;
  };
  for (const Case& c : {Case{"\"R:\\\\linked.bin\"", 0, false}, Case{"\"file:///R:/linked.bin\"", 0, true},
                        Case{"\"C:\\\\dev\\\\zero\"", 2, false}, Case{"\"R:\\\\folder\"", 2, false},
                        Case{"\"R:\\\\absent.bin\"", 2, false}, Case{"\"ftp://host/linked.bin\"", 2, false},
                        Case{"\"http://127.0.0.1:1/linked.bin\"", 2, true}}) {
    SCOPED_TRACE(c.location);
    ASSERT_EQ(med_link_set_location_text(m, c.location), 0);
    EXPECT_EQ(med_data_is_url(m), c.url);
    Bytes read;
    EXPECT_EQ(med_data_read_all(m, &read, MED_LINKED_LIMIT), c.answer);
    EXPECT_EQ(read, c.answer == 0 ? bytes : Bytes{});
  }
  // The file changed on disk is read again; over the limit it is refused.
  ASSERT_EQ(med_link_set_location_text(m, "\"R:\\\\linked.bin\""), 0);
  std::filesystem::resize_file(host("linked.bin"), 10);
  Bytes read;
  EXPECT_EQ(med_data_read_all(m, &read, MED_LINKED_LIMIT), 0);
  EXPECT_EQ(read, Bytes(bytes.begin(), bytes.begin() + 10));
  EXPECT_EQ(med_data_read_all(m, &read, 9), 8);
  med_data_destroy(m);
}

// Preload reads a linked file into the download cache, from which it is
// then read even when the file has gone, until Unload lets go of it; without
// the flag nothing is read ahead. A sound icon's element does the same for
// the file its location names.
TEST_F(PayloadTest, PreloadKeepsALinkedFileUntilUnload) {
  look_along_the_search_path();
  ASSERT_EQ(inet_cache_start(), 1);
  const Bytes bytes = pattern(5000, 22);
  const auto write = [&] {
    std::FILE* f = std::fopen(host("song.wav").c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  };
  write();
  ASSERT_EQ(ex_store_icon_expr(icon, MED_ICON_LOCATION_TAG, "\"R:\\\\song.wav\"", 0), 0);
  MediaData* m = med_data_new(MED_LINKED);
  med_data_bind_icon(m, icon, MED_ICON_LOCATION_TAG);
  EXPECT_EQ(med_data_preload(m, 0), 8006);
  EXPECT_EQ(med_icon_media_preload(icon, 1), 0);
  EXPECT_EQ(med_data_preload(m, 0), 0) << "held by the cache now";
  std::filesystem::remove(host("song.wav"));
  Bytes read;
  EXPECT_EQ(med_data_read_all(m, &read, MED_LINKED_LIMIT), 0);
  EXPECT_EQ(read, bytes);
  EXPECT_EQ(med_icon_media_unload(icon), 0);
  EXPECT_EQ(med_data_read_all(m, &read, MED_LINKED_LIMIT), 2);
  // Through the object itself, and again after the file came back.
  write();
  EXPECT_EQ(med_data_preload(m, 1), 0);
  std::filesystem::remove(host("song.wav"));
  EXPECT_EQ(med_data_read_all(m, &read, MED_LINKED_LIMIT), 0);
  EXPECT_EQ(read, bytes);
  EXPECT_EQ(med_data_unload(m), 0);
  EXPECT_EQ(med_data_read_all(m, &read, MED_LINKED_LIMIT), 2);
  // An empty file stays empty when read ahead.
  std::fclose(std::fopen(host("song.wav").c_str(), "wb"));
  EXPECT_EQ(med_data_preload(m, 1), 0);
  EXPECT_EQ(med_data_read_all(m, &read, MED_LINKED_LIMIT), 0);
  EXPECT_EQ(read, Bytes{});
  EXPECT_EQ(med_data_unload(m), 0);
  med_data_destroy(m);
  // A stored sound's element has nothing to read ahead.
  const IconId stored = nd_create_icon(1, ND_SOUND, "Stored", 0);
  EXPECT_EQ(med_icon_media_preload(stored, 1), 0);
  inet_cache_stop();
}

// A linked sound that Preload read ahead plays from the download cache,
// even once its file has gone, until Unload lets go of it.
TEST_F(PayloadTest, APreloadedLinkedSoundPlaysFromTheDownloadCache) {
  look_along_the_search_path();
  ASSERT_EQ(inet_cache_start(), 1);
  const Bytes samples = pattern(2000, 9);  // 1000 16-bit mono samples
  Bytes wav(44);
  std::memcpy(wav.data(), "RIFF", 4);
  store_test::put32(wav, 4, uint32_t(36 + samples.size()));
  std::memcpy(wav.data() + 8, "WAVEfmt ", 8);
  store_test::put32(wav, 16, 16);
  store_test::put16(wav, 20, 1);
  store_test::put16(wav, 22, 1);
  store_test::put32(wav, 24, 11025);
  store_test::put32(wav, 28, 22050);
  store_test::put16(wav, 32, 2);
  store_test::put16(wav, 34, 16);
  std::memcpy(wav.data() + 36, "data", 4);
  store_test::put32(wav, 40, uint32_t(samples.size()));
  wav.insert(wav.end(), samples.begin(), samples.end());
  {
    std::FILE* f = std::fopen(host("tone.wav").c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(wav.data(), 1, wav.size(), f);
    std::fclose(f);
  }
  ASSERT_EQ(ex_store_icon_expr(icon, MED_ICON_LOCATION_TAG, "\"R:\\\\tone.wav\"", 0), 0);
  ASSERT_EQ(med_icon_media_preload(icon, 1), 0);
  std::filesystem::remove(host("tone.wav"));
  MedSound sound;
  ASSERT_EQ(med_sound_load(icon, &sound), MED_SOUND_OK);
  EXPECT_TRUE(sound.linked);
  EXPECT_EQ(sound.format.rate_hz, 11025u);
  EXPECT_EQ(sound.format.channels, 1);
  EXPECT_EQ(sound.data, samples);
  EXPECT_EQ(med_icon_media_unload(icon), 0);
  EXPECT_EQ(med_sound_load(icon, &sound), MED_SOUND_NO_FILE);
  inet_cache_stop();
}

TEST_F(PayloadTest, LinkedLocationsTravelInBothForms) {
  MediaData* m = med_data_new(MED_LINKED);
  int16_t tag = 0;
  ASSERT_TRUE(nd_find_free_tag(icon, &tag));
  med_data_bind_icon(m, icon, tag);
  ASSERT_EQ(med_link_set_location_text(m, "\"clips\\\\song.wav\""), 0);
  EXPECT_EQ(med_link_set_location_text(m, "\"unclosed"), 8006);
  char text[300];
  med_data_describe(m, text, sizeof text);
  const std::string shown = text;
  EXPECT_NE(shown.find("song.wav"), std::string::npos);
  // Reference form: the tag as it is.
  Bytes ref = payload(m, MED_LOCATION_REFERENCE);
  ASSERT_EQ(ref.size(), 6u);
  int e = 0;
  MediaData* back = read_back(MED_LINKED, icon, ref, &e);
  ASSERT_EQ(e, 0);
  EXPECT_EQ(back->tag, tag);
  med_data_destroy(back);
  // Embedded form: the text, compiled under a free tag of the reading icon.
  Bytes emb = payload(m, MED_LOCATION_EMBEDDED);
  EXPECT_EQ(emb.size() % 2, 0u);
  EXPECT_EQ(store_test::get32(emb, 4), emb.size());
  const IconId other = nd_create_icon(1, ND_SOUND, "Other", 0);
  back = read_back(MED_LINKED, other, emb, &e);
  ASSERT_EQ(e, 0);
  EXPECT_NE(back->tag, 0);
  med_data_describe(back, text, sizeof text);
  EXPECT_EQ(std::string(text), shown);
  med_data_destroy(back);
  // An embedded text that does not end inside its part, or a part longer
  // than the payload, is damaged and leaves no block behind.
  ASSERT_GT(emb.size(), 8u);
  Bytes unterminated = emb;
  std::fill(unterminated.begin() + 8, unterminated.end(), 'x');
  Bytes overlong = emb;
  store_test::put32(overlong, 4, uint32_t(emb.size() + 2));
  Bytes trailing = emb;
  trailing.push_back(0), trailing.push_back(0);
  for (const Bytes* bad : {&unterminated, &overlong, &trailing}) {
    const IconId third = nd_create_icon(1, ND_SOUND, "Third", 0);
    MediaData* d = read_back(MED_LINKED, third, *bad, &e);
    EXPECT_EQ(e, 5000);
    int16_t free_tag = 0;
    ASSERT_TRUE(nd_find_free_tag(third, &free_tag));
    EXPECT_EQ(free_tag, ND_FREE_TAG_FIRST);
    med_data_destroy(d);
  }
  // Duplicating gives a copy of the blocks under a new tag; without a
  // block under the tag the tag becomes 0.
  ASSERT_EQ(med_data_duplicate(m), 0);
  EXPECT_NE(m->tag, tag);
  EXPECT_EQ(nd_get_len(icon, m->tag), nd_get_len(icon, tag));
  const int16_t copy = m->tag;
  ASSERT_EQ(med_data_discard(m), 0);
  EXPECT_EQ(nd_get_len(icon, copy), 0);
  EXPECT_NE(nd_get_len(icon, tag), 0);
  ASSERT_EQ(med_data_duplicate(m), 0);
  EXPECT_EQ(m->tag, 0);
  med_data_destroy(m);
}

TEST_F(PayloadTest, CopyFromTakesAnotherKindsBytesAndFormat) {
  const Bytes bytes = pattern(9000, 14);
  MediaData* chunked = med_data_new(MED_CHUNKED);
  med_data_bind_icon(chunked, icon, 0);
  VokInterface* s = media_test::memory_stream(bytes);
  ASSERT_EQ(med_data_import_from_stream(chunked, s, "kVokCfFormat_WAVE"), 0);
  vok_unk_release(s);
  for (int16_t kind : {MED_RECORD, MED_MEMORY}) {
    SCOPED_TRACE(kind);
    MediaData* m = med_data_new(kind);
    med_data_bind_icon(m, icon, 0);
    ASSERT_EQ(med_data_copy_from(m, chunked), 0);
    EXPECT_STREQ(m->format, "kVokCfFormat_WAVE");
    EXPECT_EQ(stream_bytes(m), bytes);
    med_data_discard(m);
    med_data_destroy(m);
  }
  MediaData* linked = med_data_new(MED_LINKED);
  EXPECT_EQ(med_data_copy_from(linked, chunked), 8006);
  med_data_destroy(linked);
  med_data_destroy(chunked);
}

TEST_F(PayloadTest, KindsWithoutPayloadStoreNothing) {
  ChunkList list = nd_chunks_new(1);
  MediaData* m = med_data_new(MED_CHUNK_LIST);
  med_data_bind_icon(m, icon, 0);
  med_data_set_source_handle(m, list);
  EXPECT_EQ(med_data_stored_size(m, 0), 0u);
  int e = 0;
  MediaData* back = read_back(MED_CHUNK_LIST, icon, Bytes(6), &e);
  EXPECT_EQ(e, 2);
  med_data_destroy(back);
  MediaData* t = med_data_new(MED_TEMPORARY);
  uint8_t none[1];
  EXPECT_EQ(med_data_write_record(t, none, 0), 8006);
  char text[64];
  med_data_describe(t, text, sizeof text);
  EXPECT_STREQ(text, "TemporaryXMediaRef");
  med_data_destroy(t);
  med_data_destroy(m);
  chunk_list_free(list);
  EXPECT_EQ(med_data_new(0), nullptr);
  EXPECT_EQ(med_data_new(7), nullptr);
}

}  // namespace

namespace {

// Linked media at http locations: read only from the download cache, which
// Preload fills from the loopback server; Unload empties it again.
struct UrlMediaTest : icon_test::IconStoreTest, net_test::NetBits {
  IconId icon = 0;
  void SetUp() override {
    icon_test::IconStoreTest::SetUp();
    win::test::reset_user();
    net_test::NetBits::start();
    ASSERT_EQ(create(1, "piece.q5p"), 0);
    icon = nd_create_icon(1, ND_DISPLAY, "Pictures", 0);
    ASSERT_EQ(inet_cache_start(), 1);
  }
  void TearDown() override {
    inet_cache_stop();
    net_test::NetBits::stop();
    win::test::reset_user();
    icon_test::IconStoreTest::TearDown();
  }
  // A red 3 x 2 picture, red.png, on the server (made by ImageMagick).
  void serve_red_png() {
    const std::string made = std::string(Q5_CONVERT) + " -size 3x2 xc:red png:\"" +
                             (net_test::NetBits::dir / "www" / "red.png").string() + "\"";
    ASSERT_EQ(std::system(made.c_str()), 0);
  }
  // A linked medium of the icon at the location; null, with the failure
  // reported, when it cannot be made.
  MediaData* linked_at(const std::string& location) {
    MediaData* m = med_data_new(MED_LINKED);
    int16_t tag = 0;
    const bool tagged = nd_find_free_tag(icon, &tag);
    EXPECT_TRUE(tagged);
    med_data_bind_icon(m, icon, tag);
    const int set = tagged ? med_data_set_path(m, location.c_str()) : -1;
    EXPECT_EQ(set, 0) << location;
    if (set == 0) return m;
    med_data_destroy(m);
    return nullptr;
  }
};

TEST_F(UrlMediaTest, APreloadedUrlIsReadFromTheDownloadCache) {
  MediaData* m = linked_at(url("/files/media.bin"));
  ASSERT_TRUE(m);
  Bytes read;
  EXPECT_EQ(med_data_read_all(m, &read, MED_LINKED_LIMIT), 2) << "never fetched while shown";
  EXPECT_EQ(med_data_preload(m, 0), 0);
  EXPECT_EQ(med_data_read_all(m, &read, MED_LINKED_LIMIT), 0);
  EXPECT_EQ(read, Bytes(media.begin(), media.end()));
  EXPECT_EQ(med_data_preload(m, 0), 0) << "held already";
  EXPECT_EQ(med_data_unload(m), 0);
  EXPECT_EQ(med_data_read_all(m, &read, MED_LINKED_LIMIT), 2);
  // A URL that gives no data, and schemes that are never read.
  struct Case {
    std::string location;
    int answer;
  };
  for (const Case& c : {Case{url("/files/missing.png"), 2}, Case{url("/500"), 2},
                        Case{"ftp://127.0.0.1/media.bin", 8006}, Case{"rtsp://127.0.0.1/media.bin", 8006}}) {
    SCOPED_TRACE(c.location);
    ASSERT_EQ(med_data_set_path(m, c.location.c_str()), 0);
    EXPECT_EQ(med_data_preload(m, 1), c.answer);
    EXPECT_EQ(med_data_read_all(m, &read, MED_LINKED_LIMIT), 2);
  }
  med_data_destroy(m);
}

// A URL not preloaded is fetched by the stream the media hand out (copies,
// the media facts), and a medium received whole stays in the
// download cache for the draws, which never fetch; a transfer given up
// part way, or one that failed, leaves nothing there, and one a caller
// still holds is not cut short.
TEST_F(UrlMediaTest, AUrlStreamFetchesAndLeavesAWholeMediumInTheCache) {
  MediaData* m = linked_at(url("/files/media.bin"));
  ASSERT_TRUE(m);
  Bytes read;
  VokInterface* s = nullptr;
  EXPECT_TRUE(med_data_is_url(m));
  EXPECT_EQ(med_data_poll_transfer(m), 0) << "no transfer yet";
  ASSERT_EQ(med_data_open_stream(m, &s), 0);
  EXPECT_EQ(med_data_set_stream_option(m, 3), 0);
  EXPECT_EQ(availability_status(s), 3u) << "the transfer's option";
  EXPECT_EQ(media_test::read_all(s), Bytes(media.begin(), media.end()));
  EXPECT_EQ(med_data_poll_transfer(m), 0) << "done well";
  vok_unk_release(s);
  std::filesystem::remove(net_test::NetBits::dir / "www" / "media.bin");
  EXPECT_EQ(med_data_read_all(m, &read, MED_LINKED_LIMIT), 0) << "kept when the stream was dropped";
  EXPECT_EQ(read, Bytes(media.begin(), media.end()));
  uint32_t size = 0;
  EXPECT_EQ(med_data_size(m, &size), 0);
  EXPECT_EQ(size, media.size());
  EXPECT_EQ(med_data_unload(m), 0);
  EXPECT_EQ(med_data_open_stream(m, &s), 0) << "a stream is made; reading it fails";
  EXPECT_TRUE(media_test::read_all(s).empty());
  EXPECT_NE(med_data_poll_transfer(m), 0) << "the server had no such file";
  vok_unk_release(s);
  EXPECT_EQ(med_data_read_all(m, &read, MED_LINKED_LIMIT), 2) << "a failed fetch is not kept";

  // Given up after the first bytes of a slow medium.
  ASSERT_EQ(med_data_set_path(m, url("/slow").c_str()), 0);
  ASSERT_EQ(med_data_open_stream(m, &s), 0);
  ASSERT_EQ(media_test::sops(s).open(s, 0, 1), VOK_OK);
  uint8_t first[100];
  uint32_t done = 0;
  EXPECT_EQ(media_test::sops(s).read(s, first, sizeof first, &done), VOK_OK);
  EXPECT_EQ(done, sizeof first);
  vok_unk_release(s);
  EXPECT_EQ(med_data_read_all(m, &read, MED_LINKED_LIMIT), 2) << "part of a medium is not kept";
  // A stream a caller still holds goes on when the object lets go of it.
  ASSERT_EQ(med_data_set_path(m, url("/files/a.txt").c_str()), 0);
  ASSERT_EQ(med_data_open_stream(m, &s), 0);
  ASSERT_EQ(media_test::sops(s).open(s, 0, 1), VOK_OK);
  Bytes got(text.size());
  ASSERT_EQ(media_test::sops(s).read(s, got.data(), 100, &done), VOK_OK);
  med_data_destroy(m);
  EXPECT_EQ(media_test::sops(s).read(s, got.data() + 100, uint32_t(got.size() - 100), &done), VOK_OK);
  EXPECT_EQ(done, got.size() - 100);
  EXPECT_EQ(got, Bytes(text.begin(), text.end()));
  vok_unk_release(s);
  InetCacheEntry* held = nullptr;
  EXPECT_NE(inet_cache_find(url("/slow").c_str(), &held), 0);
}

// A medium at a URL copied into the piece is fetched through its stream:
// the record holds the bytes, and the whole medium stays in the download
// cache once the linked object lets go of it.
TEST_F(UrlMediaTest, ACopyIntoThePieceFetchesTheUrlAndKeepsIt) {
  MediaData* m = linked_at(url("/files/media.bin"));
  ASSERT_TRUE(m);
  MediaData* copy = nullptr;
  ASSERT_EQ(med_copy_to_record(m, &copy, icon), 0);
  ASSERT_TRUE(copy);
  Bytes read;
  EXPECT_EQ(med_data_read_all(copy, &read, MED_LINKED_LIMIT), 0);
  EXPECT_EQ(read, Bytes(media.begin(), media.end()));
  med_data_destroy(copy);
  med_data_destroy(m);
  InetCacheEntry* held = nullptr;
  EXPECT_EQ(inet_cache_find(url("/files/media.bin").c_str(), &held), 0);
}

// A fetch taken on a step at a time ends with the whole medium in the
// download cache, but is given up, keeping nothing, once the server has
// sent more than the caller could use, or when its answer is no whole
// medium.
TEST_F(UrlMediaTest, AFetchEndsWholeOrIsGivenUpPastItsLimit) {
  MediaData* m = linked_at(url("/files/a.txt"));
  ASSERT_TRUE(m);
  const auto fetch = [&](uint32_t limit, uint32_t* received) {
    if (const int r = med_data_fetch_begin(m)) return r;
    for (int i = 0; i < 5000; ++i) {
      const int r = med_data_fetch_step(m, limit, received);
      if (r != 1) return r;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 1;
  };
  Bytes read;
  uint32_t received = 0;
  EXPECT_EQ(fetch(1000, &received), 8);
  EXPECT_GT(received, 1000u);
  EXPECT_EQ(med_data_read_all(m, &read, MED_LINKED_LIMIT), 2) << "nothing of it kept";
  EXPECT_EQ(fetch(uint32_t(text.size()), &received), 0);
  EXPECT_EQ(received, text.size());
  EXPECT_EQ(med_data_read_all(m, &read, MED_LINKED_LIMIT), 0);
  EXPECT_EQ(read, Bytes(text.begin(), text.end()));
  EXPECT_EQ(med_data_fetch_begin(m), 1) << "held already: nothing started";
  // Answers that are no whole medium leave nothing for the draws; a
  // redirect's medium is kept under the address asked for.
  for (const char* path : {"/short", "/reset", "/too-long", "/404", "/redirect-ftp", "/redirect-loop"}) {
    SCOPED_TRACE(path);
    ASSERT_EQ(med_data_set_path(m, url(path).c_str()), 0);
    const int r = fetch(MED_LINKED_LIMIT, nullptr);
    EXPECT_NE(r, 0);
    EXPECT_NE(r, 1);
    EXPECT_EQ(med_data_read_all(m, &read, MED_LINKED_LIMIT), 2);
  }
  ASSERT_EQ(med_data_set_path(m, url("/redirect").c_str()), 0);
  EXPECT_EQ(fetch(MED_LINKED_LIMIT, nullptr), 0);
  EXPECT_EQ(med_data_read_all(m, &read, MED_LINKED_LIMIT), 0);
  EXPECT_EQ(read, Bytes(text.begin(), text.end()));
  med_data_destroy(m);
}

// A display's picture item at an http location: its picture is there for
// the draws once the display is preloaded, and not before.
TEST_F(UrlMediaTest, APreloadedPictureItemAtAUrlIsShown) {
  ASSERT_NO_FATAL_FAILURE(serve_red_png());
  const Bytes block = linked_picture_block(icon, url("/files/red.png"));
  ASSERT_FALSE(block.empty());
  win::RECT n{};
  EXPECT_EQ(stored_item_natural(block, icon, &n), 2) << "not fetched while shown";
  EXPECT_EQ(med_prepare_stored(icon, block.data(), uint32_t(block.size()), 1, 0, 0), 0);
  ASSERT_EQ(stored_item_natural(block, icon, &n), 0);
  EXPECT_EQ(n.right - n.left, 3);
  EXPECT_EQ(n.bottom - n.top, 2);
  med_shown_cache_clear();
}

// A picture item at an http location that nothing preloaded: showing it
// starts its fetch without waiting, the idle step's tasks take the transfer
// on, and once the whole medium is in the download cache the item shows
// it. A fetch that fails is not started again at every draw, only after
// the icon's pictures are forgotten.
TEST_F(UrlMediaTest, APictureAtAUrlIsFetchedWhileShownAndShowsOnceThere) {
  ASSERT_NO_FATAL_FAILURE(serve_red_png());
  ASSERT_EQ(task_init(), 1);
  const Bytes red = linked_picture_block(icon, url("/files/red.png"));
  win::RECT n{};
  EXPECT_EQ(stored_item_natural(red, icon, &n), 2) << "the draw does not wait";
  EXPECT_EQ(stored_item_natural(red, icon, &n), 2);
  EXPECT_EQ(med_shown_fetch_count(), 1) << "one fetch for the item, however often it is drawn";
  ASSERT_EQ(run_shown_fetches(), 0);
  ASSERT_EQ(stored_item_natural(red, icon, &n), 0);
  EXPECT_EQ(n.right - n.left, 3);
  EXPECT_EQ(n.bottom - n.top, 2);
  InetCacheEntry* held = nullptr;
  EXPECT_EQ(inet_cache_find(url("/files/red.png").c_str(), &held), 0);
  EXPECT_NE(held, nullptr);
  EXPECT_EQ(med_shown_fetch_count(), 0);

  const Bytes missing = linked_picture_block(icon, url("/files/missing.png"));
  EXPECT_EQ(stored_item_natural(missing, icon, &n), 2);
  EXPECT_EQ(med_shown_fetch_count(), 1);
  ASSERT_EQ(run_shown_fetches(), 0);
  EXPECT_EQ(stored_item_natural(missing, icon, &n), 2);
  EXPECT_EQ(med_shown_fetch_count(), 0) << "a failed fetch is not started again by a draw";
  med_shown_forget(icon);
  EXPECT_EQ(stored_item_natural(missing, icon, &n), 2);
  EXPECT_EQ(med_shown_fetch_count(), 1) << "tried again once forgotten";
  med_shown_cache_clear();
  EXPECT_EQ(med_shown_fetch_count(), 0);

  // Without a download cache an arrived picture has nowhere to be read
  // from: it is not fetched again and again.
  inet_cache_stop();
  const Bytes again = linked_picture_block(icon, url("/files/red.png?again"));
  EXPECT_EQ(stored_item_natural(again, icon, &n), 2);
  ASSERT_EQ(run_shown_fetches(), 0);
  EXPECT_EQ(stored_item_natural(again, icon, &n), 2);
  EXPECT_EQ(med_shown_fetch_count(), 0);
  med_shown_cache_clear();
  ASSERT_EQ(inet_cache_start(), 1);
  task_free_all();
}

// Attached into a display list, an item whose medium at a URL has not come
// yet stands in the list as a placeholder (shown, drawing nothing); once
// the fetch has brought the medium, the item attaches again when drawn
// and shows it through its sprite. Without a list the answer says the
// medium is not there.
TEST_F(UrlMediaTest, AnItemAtAUrlNotYetFetchedIsAPlaceholderUntilItComes) {
  const std::string made = std::string(Q5_CONVERT) + " -size 3x2 xc:red png:\"" +
                           (net_test::NetBits::dir / "www" / "placeholder.png").string() + "\"";
  ASSERT_EQ(std::system(made.c_str()), 0);
  ASSERT_EQ(task_init(), 1);
  MediaElement e;
  med_elem_init(&e, MED_ELEM_DISPLAY);
  med_elem_set_icon(&e, icon);
  ASSERT_EQ(med_elem_link_file(&e, url("/files/placeholder.png").c_str(), 0, 0), 0);
  Bytes block(med_elem_stored_size(&e, 0));
  ASSERT_EQ(med_elem_store(&e, block.data(), 0), 0);
  med_elem_destroy(&e);
  const win::RECT r{0, 0, 30, 20};
  MedElementObject alone;
  ASSERT_EQ(med_element_from_stored(&alone, 1, &r, &r, block.data(), uint32_t(block.size()), icon, 0x0008),
            1);
  EXPECT_EQ(med_element_attach(&alone.head, nullptr), 2);
  const uint32_t alone_id = alone.head.id;  // on a 2-byte boundary
  EXPECT_EQ(alone_id, 0u);
  med_object_proc(&alone.head, DM_REMOVE, nullptr);

  DisplayList list{};
  ASSERT_TRUE(dml_init(&list));
  MedElementObject o;
  ASSERT_EQ(med_element_from_stored(&o, 1, &r, &r, block.data(), uint32_t(block.size()), icon, 0x0008), 1);
  ASSERT_EQ(med_element_attach(&o.head, &list), 0);
  const uint32_t placed = o.head.id;  // on a 2-byte boundary
  ASSERT_NE(placed, 0u) << "appended as a placeholder";
  ASSERT_TRUE(dml_lock(&list));
  DisplayObject* in = dml_find(&list, placed);
  ASSERT_TRUE(in);
  const uint16_t flags = in->flags;
  EXPECT_EQ(flags, 20);
  EXPECT_EQ(med_element_has_sprite(in), 0);
  EXPECT_EQ(med_shown_fetch_count(), 1);
  dml_unlock(&list);

  for (int i = 0; i < 5000 && med_shown_fetch_count() > 0; ++i) {
    task_run_all_due();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(med_shown_fetch_count(), 0);
  Surface canvas(40, 30);
  const win::HDC dc = canvas.dc;
  ASSERT_TRUE(dml_lock(&list));
  in = dml_find(&list, placed);
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.dc = dc;
  med_object_proc(in, DM_DRAW_INTO, &a);
  EXPECT_EQ(med_element_has_sprite(in), 1) << "attached again once the medium came";
  EXPECT_EQ(win::GetPixel(dc, 5, 5), win::COLORREF(0x0000FF)) << "the red picture scaled into the place";
  dobj_clear_args(&a);
  EXPECT_EQ(med_object_proc(in, 68, &a), 0);
  EXPECT_EQ(a.rect.right - a.rect.left, 3);
  dml_unlock(&list);
  dobj_broadcast(&list, 0, DM_REMOVE, nullptr);
  dml_free(&list);
  EXPECT_EQ(med_attached_count(), 0);
  med_shown_cache_clear();
  task_free_all();
}

// An item recorded at a point (an import places a picture so) whose medium
// at a URL has not come stands in its list without a size; once the medium
// is in the download cache, the refresh gives the item its picture's size
// at that point, where it is drawn.
TEST_F(UrlMediaTest, AnItemAtAPointTakesItsPicturesSizeOnceItsMediumIsThere) {
  ASSERT_NO_FATAL_FAILURE(serve_red_png());
  const Bytes block = linked_picture_block(icon, url("/files/red.png"));
  ASSERT_FALSE(block.empty());
  const win::RECT point{5, 4, 5, 4};
  DisplayList list{};
  ASSERT_TRUE(dml_init(&list));
  MedElementObject o;
  ASSERT_EQ(
      med_element_from_stored(&o, 1, &point, &point, block.data(), uint32_t(block.size()), icon, 0x0008), 1);
  ASSERT_EQ(med_element_attach(&o.head, &list), 0);
  const uint32_t placed = o.head.id;  // on a 2-byte boundary
  ASSERT_NE(placed, 0u) << "appended as a placeholder";
  const auto bounds = [&] {
    dml_lock(&list);
    ObjRect b = dml_find(&list, placed)->bounds;
    dml_unlock(&list);
    return obj_rect_get(b);
  };
  const win::RECT before = bounds();
  EXPECT_TRUE(win::EqualRect(&before, &point));

  EXPECT_EQ(med_prepare_stored(icon, block.data(), uint32_t(block.size()), 1, 0, 0), 0) << "fetched now";
  EXPECT_EQ(med_elem_refresh_icon(icon, 0, 0, &list), 0);
  const win::RECT after = bounds(), natural{5, 4, 8, 6};
  EXPECT_TRUE(win::EqualRect(&after, &natural))
      << after.left << "," << after.top << "," << after.right << "," << after.bottom;

  Surface canvas(12, 10);
  const win::HDC dc = canvas.dc;
  ASSERT_TRUE(canvas.bits);
  canvas.fill(0xFFFFFFFF);
  dml_lock(&list);
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.dc = dc;
  med_object_proc(dml_find(&list, placed), DM_DRAW_INTO, &a);
  dml_unlock(&list);
  int red = 0, red_inside = 0;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x)
      if (win::GetPixel(dc, x, y) == win::COLORREF(0x0000FF)) {
        ++red;
        red_inside += x >= 5 && x < 8 && y >= 4 && y < 6;
      }
  EXPECT_EQ(red, 6) << "the 3 x 2 picture";
  EXPECT_EQ(red_inside, 6) << "at the item's point";
  dobj_broadcast(&list, 0, DM_REMOVE, nullptr);
  dml_free(&list);
  med_shown_cache_clear();
}

}  // namespace
