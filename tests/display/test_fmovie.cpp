// Frame movies as stored: the import of an importer's frames (coding
// against previous frames, colour tables, the loop frame, mattes, data
// records), the checks of outside headers, re-processing, removing mattes,
// palette re-mapping and previews.
#include <gtest/gtest.h>

#include "display/color.h"
#include "fm_test_util.h"
#include "media/pending.h"
#include "store/ndhooks.h"

namespace {

using namespace fm_test;

// The square is 3 pixels wide and its left edge is taken modulo w - 3, so it stays inside the
// frame for whatever count is asked: with w = 16 the edge runs from 0 to 12 and frame 13 starts
// again at 0. Neighbouring frames differ by a small move, which is what the coding against the
// previous frame needs. The width must be greater than 3.
TestMovie squares(int count, int w = 16, int h = 8) {
  TestMovie m;
  m.width = w;
  m.height = h;
  for (int i = 0; i < count; ++i) m.frames.push_back(square_frame(w, h, i % (w - 3), 2, 3));
  return m;
}

// The first two bytes give the number of entries, and the 32-byte entries start at offset 48. The
// loop frame's entry is part of that number. Nothing is checked against the size, so the header
// passed in must hold all its entries.
std::vector<FmEntry> entries_of(const Bytes& header) {
  std::vector<FmEntry> out;
  for (uint32_t i = 0; i < le_get16(&header[0]); ++i) out.push_back(fm_entry_read(&header[48 + 32 * i]));
  return out;
}

using FmImport = FmPiece;

TEST_F(FmImport, OneFrameMakesAMovieOfOneFrameWithoutLoop) {
  TestMovie m = squares(1);
  IconId icon = 0;
  ASSERT_EQ(import(m, &icon), 0);
  EXPECT_EQ(m.closed, 1);
  const Bytes mr = movie_record(icon);
  // The offsets below belong to this 46-byte record: the format at 0, the frame count at 2, the
  // loop flag at 20 and the frames per second at 34.
  ASSERT_EQ(mr.size(), 46u);
  EXPECT_EQ(le_get16(&mr[0]), 4098);
  EXPECT_EQ(le_get32(&mr[2]), 1u);
  EXPECT_EQ(le_get16(&mr[6]), 1);
  EXPECT_EQ(le_get16(&mr[12]), 16);
  EXPECT_EQ(le_get16(&mr[14]), 8);
  EXPECT_EQ(le_get16(&mr[16]), 16);
  EXPECT_EQ(le_get16(&mr[18]), 8);
  EXPECT_EQ(le_get16(&mr[20]), 0);
  EXPECT_EQ(le_get16(&mr[34]), 30);
  EXPECT_EQ(mv_movie_format(icon), 4098);
  // An icon without a movie record has format 0, so the answer can be used to tell frame movies
  // from others.
  EXPECT_EQ(mv_movie_format(nd_create_icon(1, ND_MOVIE, "none", 0)), 0);
  const Bytes h = chunk_bytes(icon, 1);
  ASSERT_GE(h.size(), 48u);
  EXPECT_EQ(le_get16(&h[0]), 1);     // N
  EXPECT_EQ(le_get16(&h[2]), 0);     // M
  EXPECT_EQ(le_get16(&h[4]), 1);     // k
  EXPECT_EQ(le_get16(&h[6]), 1024);  // c
  // The parts lie back to back: 48 fixed bytes, one 32-byte entry up to 80, the 40-byte bitmap
  // header up to 120, one colour table of 1024 bytes up to 1144 and one index table of 512, which
  // makes 1656 bytes. Offsets 12 and 16 hold the same value because nothing lies between them
  // here.
  EXPECT_EQ(le_get32(&h[8]), 48u);
  EXPECT_EQ(le_get32(&h[12]), 80u);
  EXPECT_EQ(le_get32(&h[16]), 80u);
  EXPECT_EQ(le_get32(&h[20]), 120u);
  EXPECT_EQ(le_get32(&h[30]), 120u + 1024u);
  EXPECT_EQ(h.size(), 120u + 1024u + 512u);
  DibHeader bh;
  std::memcpy(&bh, &h[80], 40);
  EXPECT_EQ(bh.compression, 0u);
  EXPECT_EQ(bh.image_size, 0u);
  EXPECT_EQ(bh.colors_used, 256u);
  const FmEntry e = entries_of(h)[0];
  EXPECT_TRUE(e.flags & FM_NEW_TABLE);
  EXPECT_EQ(e.flags & (FM_LOOP | FM_KEY), 0);
  EXPECT_EQ(e.right, 16);
  EXPECT_EQ(e.bottom, 8);
  // Chunk 1 is the header itself, so frame data begins in chunk 2.
  EXPECT_EQ(e.image_chunk, 2);
  EXPECT_EQ(reconstruct(icon)[0], m.frames[0].bits);
}

TEST_F(FmImport, TenFramesGetALoopFrameThatLeadsBackToTheFirst) {
  TestMovie m = squares(10);
  IconId icon = 0;
  ASSERT_EQ(import(m, &icon), 0);
  const Bytes mr = movie_record(icon);
  // The movie record counts ten frames while the header has eleven entries: the loop frame is an
  // extra entry at the end, announced by the 1 at offset 20.
  EXPECT_EQ(le_get32(&mr[2]), 10u);
  EXPECT_EQ(le_get16(&mr[20]), 1);
  const Bytes h = chunk_bytes(icon, 1);
  const auto es = entries_of(h);
  ASSERT_EQ(es.size(), 11u);
  EXPECT_TRUE(es[10].flags & FM_LOOP);
  EXPECT_EQ(le_get16(&h[24]), 0);
  // Frames 1 to 9 are neither key frames nor start a table, so each one is right only on top of
  // the one before it.
  for (int i = 1; i < 10; ++i) EXPECT_EQ(es[static_cast<size_t>(i)].flags & (FM_KEY | FM_NEW_TABLE), 0) << i;
  const auto pics = reconstruct(icon);
  ASSERT_EQ(pics.size(), 11u);
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(pics[i], m.frames[i].bits) << i;
  EXPECT_EQ(pics[10], m.frames[0].bits) << "the loop frame applied to the last gives the first";
  // The square moved one pixel: the changed rectangle is the two squares' box.
  EXPECT_EQ(es[1].left, 0);
  EXPECT_EQ(es[1].right, 4);
  EXPECT_EQ(es[1].top, 2);
  EXPECT_EQ(es[1].bottom, 5);
}

TEST_F(FmImport, FrameBlocksHandedOverAreFreedByTheHost) {
  TestMovie m = squares(4);
  // With this set, ownership of the frame blocks passes to the import, which must free each one
  // once it has been coded.
  m.host_frees = true;
  IconId icon = 0;
  ASSERT_EQ(import(m, &icon), 0);
  const auto pics = reconstruct(icon);
  ASSERT_EQ(pics.size(), 5u);
  EXPECT_EQ(pics[3], m.frames[3].bits);
  // The fixture's tear-down finds no block left behind.
}

TEST_F(FmImport, AFrameEqualToThePreviousCodesToTheEndRecord) {
  TestMovie m = squares(2);
  m.frames[1] = m.frames[0];
  IconId icon = 0;
  ASSERT_EQ(import(m, &icon), 0);
  const Bytes h = chunk_bytes(icon, 1);
  const FmEntry e = entries_of(h)[1];
  // Equality, not a bit test: the entry is coded and carries no key, loop, table or mask flag.
  EXPECT_EQ(e.flags, FM_IMAGE_CODED);
  // The OR is 0 only when all four edges are 0, which is the empty rectangle.
  EXPECT_EQ(e.left | e.top | e.right | e.bottom, 0);
  ASSERT_EQ(e.image_length, 2u);
  const Bytes data = chunk_bytes(icon, e.image_chunk);
  // The pair 0, 1 ends a run-length bitmap. Decoding it changes no pixel, so the previous picture
  // stays.
  EXPECT_EQ(data[e.image_offset], 0);
  EXPECT_EQ(data[e.image_offset + 1], 1);
}

TEST_F(FmImport, ANewColourTableIsStoredOnceAndNotCodedAgainstThePrevious) {
  TestMovie m = squares(4);
  // Frames 2 and 3 share the reversed ramp, so the table changes at frame 2, holds at frame 3 and
  // changes back at the loop frame. After a change the same pixel value means another colour, so
  // equal bytes can't be skipped.
  m.frames[2].colors = ramp(true);
  m.frames[3].colors = ramp(true);
  IconId icon = 0;
  ASSERT_EQ(import(m, &icon), 0);
  const Bytes h = chunk_bytes(icon, 1);
  EXPECT_EQ(le_get16(&h[4]), 3) << "tables: the first, the reversed one, the first again for the loop frame";
  const auto es = entries_of(h);
  ASSERT_EQ(es.size(), 5u);
  EXPECT_EQ(es[2].table, 1);
  EXPECT_TRUE(es[2].flags & FM_NEW_TABLE);
  EXPECT_EQ(es[2].right, 16);
  EXPECT_EQ(es[2].bottom, 8);
  EXPECT_EQ(es[3].table, 1);
  EXPECT_FALSE(es[3].flags & FM_NEW_TABLE);
  // The loop frame gets table 2 although its colours equal table 0: a changed table is stored
  // again, not looked up among the earlier ones.
  EXPECT_EQ(es[4].table, 2);
  // The new table's frame decodes whole onto any picture.
  const Bytes data = chunk_bytes(icon, es[2].image_chunk);
  // The fill stands for an unrelated earlier picture. A pixel that the coded data skipped would
  // keep 0x55 and fail the comparison.
  Bytes junk(m.frames[2].bits.size(), 0x55);
  DibHeader bh;
  std::memcpy(&bh, &h[le_get32(&h[16])], 40);
  if (es[2].flags & FM_IMAGE_CODED) {
    // The entry's flag, not the shared bitmap header, tells whether the bytes are run-length data,
    // so the copy of the header is changed before decoding.
    bh.compression = DIB_RLE8;
    dib_rle_decode(&data[es[2].image_offset], es[2].image_length, junk.data(),
                   static_cast<uint32_t>(junk.size()), &bh);
  } else {
    std::memcpy(junk.data(), &data[es[2].image_offset], junk.size());
  }
  EXPECT_EQ(junk, m.frames[2].bits);
  // The tables are stored as given, each with its index table.
  const uint32_t tables = le_get32(&h[20]);
  // Table 1 lies one table of 256 x 4 bytes after the first.
  EXPECT_EQ(std::memcmp(&h[tables + 1024], ramp(true).data(), 1024), 0);
}

TEST_F(FmImport, ThePlainFlagMakesEveryFrameAKeyFrameWithoutLoop) {
  TestMovie m = squares(5);
  IconId icon = 0;
  // The flags after the icon are matte, black key and plain, in that order, so this asks for plain
  // alone.
  ASSERT_EQ(import(m, &icon, 0, 0, 1), 0);
  const Bytes h = chunk_bytes(icon, 1);
  // The header marks a movie of key frames with 1 at offset 24, where a coded movie has 0. Five
  // frames give five entries, since no loop frame is added.
  EXPECT_EQ(le_get16(&h[24]), 1);
  const auto es = entries_of(h);
  ASSERT_EQ(es.size(), 5u);
  for (const FmEntry& e : es) EXPECT_TRUE(e.flags & FM_KEY);
  EXPECT_EQ(le_get16(&movie_record(icon)[20]), 0);
  // An importer that clears the coding bit gets the same.
  TestMovie n = squares(3);
  n.clear_delta = true;
  IconId other = 0;
  ASSERT_EQ(import(n, &other), 0);
  for (const FmEntry& e : entries_of(chunk_bytes(other, 1))) EXPECT_TRUE(e.flags & FM_KEY);
  EXPECT_EQ(le_get32(&movie_record(other)[2]), 3u);
}

TEST_F(FmImport, RefusedFramesAndImporterErrors) {
  // Each case spoils one thing in a fresh movie of three frames. The table expects 2 for a refused
  // frame or format, 3 for lack of memory or an open that failed without a code, and 1 for a
  // failed read; an importer's own code, such as 14, is passed on.
  struct Case {
    const char* what;
    int expected;
    void (*change)(TestMovie&);
  };
  const Case cases[] = {
      {"raw frame one byte short", 2, [](TestMovie& m) { m.frames[1].bits.pop_back(); }},
      {"raw frame one byte long", 2, [](TestMovie& m) { m.frames[0].bits.push_back(0); }},
      {"no frame data", 2, [](TestMovie& m) { m.frames[1].bits.clear(); }},
      {"4-bit frames", 2, [](TestMovie& m) { m.bpp = 4; }},
      {"24-bit frames", 2, [](TestMovie& m) { m.bpp = 24; }},
      {"width past the 16-bit fields", 2, [](TestMovie& m) { m.width = 40000; }},
      {"top-down rows", 2, [](TestMovie& m) { m.height = -8; }},
      {"more than 256 colours", 2, [](TestMovie& m) { m.colors_used = 257; }},
      {"damaged run-length data", 2,
       [](TestMovie& m) {
         // Without this flag the four bytes would count as a raw frame of the wrong length, and
         // the run-length check would not be reached.
         m.frames[1].coded = true;
         m.frames[1].bits = {0, 2, 200, 200};  // a delta past the image
       }},
      {"a frame larger than memory", 3,
       [](TestMovie& m) {
         // 0x7FFF still fits a signed 16-bit field, so the size itself is allowed. Rows of 32768
         // bytes times 32767 rows come to about 1 GiB, hence the code for memory and not the one
         // for a bad frame.
         m.width = 0x7FFF;
         m.height = 0x7FFF;
       }},
      {"open fails with its code", 14, [](TestMovie& m) { m.open_error = 14; }},
      {"open fails without a code", 3, [](TestMovie& m) { m.open_error = 0; }},
      {"reading a frame fails", 1, [](TestMovie& m) { m.next_error = 1; }},
      {"no frames", 2, [](TestMovie& m) { m.frames.clear(); }},
  };
  // One count serves all the cases, because a failed import must also delete what it stored before
  // the failure, for instance when the first frame was good and the second is not.
  const uint32_t records = rm_record_count(1);
  for (const Case& c : cases) {
    TestMovie m = squares(3);
    c.change(m);
    IconId icon = 0;
    EXPECT_EQ(import(m, &icon), c.expected) << c.what;
    EXPECT_EQ(rm_record_count(1), records) << c.what << ": no record is left behind";
  }
}

// The header counts its entries in 16 bits: a movie of more frames than
// that could be stored but never played, so its import is refused.
TEST_F(FmImport, AMovieOfMoreEntriesThanTheHeaderCountsIsRefused) {
  // Lambdas without captures can still reach static locals. The counter carries the number of
  // frames left from call to call and is set anew for each run.
  static int left = 0;
  // One 8-bit pixel, padded to the 4 bytes that a bitmap row must fill.
  static uint8_t pixel[4] = {9, 0, 0, 0};
  const MovieImporter many{[](MovieImportRecord* r) {
                             r->header = DibHeader{40, 1, 1, 1, 8, 0, 0, 0, 0, 256, 0};
                             return 1;
                           },
                           [](MovieImportRecord* r) {
                             if (left == 0) return 0;
                             --left;
                             r->bits = pixel;
                             r->bits_size = sizeof pixel;
                             return 1;
                           },
                           [](MovieImportRecord*) { return 1; }};
  const uint32_t records = rm_record_count(1);
  // 65535 is the largest value of 16 bits, while 65536 would be stored as 0. The header check
  // below reads back exactly 65535 entries, so no loop entry was added to the first run.
  for (const int frames : {65535, 65536}) {
    left = frames;
    FmImportResult res{};
    const int r = fm_import(&many, "many", 0, 1, 0, 1, nullptr, &res);
    if (frames == 65535) {
      ASSERT_EQ(r, 0) << "the most the header counts";
      // A direct call of fm_import leaves the chunk list and the movie block to the caller. The
      // header record is unlocked and released before the list's records are deleted; then the
      // list and the movie block are freed. Without this the record count at the end of the round
      // would not match.
      ChunkList list = res.chunks;
      win::HGLOBAL h = chunk_get_record(list, 1);
      ASSERT_TRUE(h);
      FmHeaderView v{};
      EXPECT_EQ(fm_header_check(static_cast<const uint8_t*>(mem_lock(h)), chunk_record_size(list, 1),
                                chunk_list_count(list), &v),
                1);
      EXPECT_EQ(v.entries, 65535);
      mem_unlock(h);
      chunk_release(list, 1);
      chunk_list_delete_records(list);
      chunk_list_free(list);
      mem_free(res.movie);
    } else {
      EXPECT_EQ(r, FM_ERR_FRAME);
      // A refused import hands over no movie block, so there is nothing to free on this path.
      EXPECT_FALSE(res.movie);
    }
    EXPECT_EQ(rm_record_count(1), records) << frames;
  }
}

TEST_F(FmImport, DataRecordsCloseBeforeTheLimit) {
  // Frames of noise store uncoded, 200 x 100 = 20000 bytes each: three fit
  // a record, the fourth opens the next one.
  TestMovie m;
  m.width = 200;
  m.height = 100;
  for (int i = 0; i < 7; ++i) {
    Frame f;
    f.colors = ramp();
    // Each frame has its own seed, and noise has too few equal neighbours for run-length coding to
    // pay.
    f.bits = store_test::noise(20000, static_cast<uint32_t>(i + 1));
    m.frames.push_back(f);
  }
  IconId icon = 0;
  ASSERT_EQ(import(m, &icon, 0, 0, 1), 0);
  const auto es = entries_of(chunk_bytes(icon, 1));
  ASSERT_EQ(es.size(), 7u);
  const int expected_chunks[] = {2, 2, 2, 3, 3, 3, 4};
  for (size_t i = 0; i < es.size(); ++i) {
    EXPECT_EQ(es[i].image_chunk, expected_chunks[i]) << i;
    // Offsets start again at 0 in each record: frame 4 is the second one in chunk 3 and lies at
    // 20000.
    EXPECT_EQ(es[i].image_offset, 20000u * (i % 3)) << i;
    EXPECT_EQ(es[i].image_length, 20000u) << i;
  }
  // The two extra bytes at the end of a record are taken off first, as the limit applies to the
  // used bytes.
  for (int c = 2; c <= 4; ++c) EXPECT_LT(chunk_bytes(icon, c).size() - 2, size_t{FM_RECORD_LIMIT}) << c;
  EXPECT_EQ(chunk_bytes(icon, 2).size(), 60002u) << "the used bytes and two more";
  // A single frame larger than the limit has its record alone.
  TestMovie big;
  big.width = 300;
  big.height = 300;
  Frame f;
  f.colors = ramp();
  f.bits = store_test::noise(90000, 9);
  big.frames = {f, f};
  // The second frame gets other noise, so that mixing up the two records would show.
  big.frames[1].bits = store_test::noise(90000, 10);
  IconId large = 0;
  ASSERT_EQ(import(big, &large, 0, 0, 1), 0);
  const auto ls = entries_of(chunk_bytes(large, 1));
  EXPECT_EQ(ls[0].image_chunk, 2);
  EXPECT_EQ(ls[1].image_chunk, 3);
  EXPECT_EQ(chunk_bytes(large, 2).size(), 90002u);
  const Bytes third = chunk_bytes(large, 3);
  ASSERT_EQ(third.size(), 90002u);
  EXPECT_EQ(Bytes(third.begin(), third.begin() + 90000), big.frames[1].bits);
  EXPECT_EQ(reconstruct(large)[1], big.frames[1].bits);
}

// A white frame with a black ring (its inside white too) and a grey dot
// outside: the matte keeps the ring and its inside opaque.
Frame ring_frame(int w, int h, int x) {
  Frame f;
  f.colors = ramp();
  // Index 255 of the ramp is white and 0 is black, so the frame starts out filled with the key
  // colour.
  f.bits.assign(stride(w) * static_cast<size_t>(h), 255);
  // Rows are stored from the bottom up. With h = 10, row 1 from the top is stored row 8.
  auto px = [&](int c, int r) -> uint8_t& { return f.bits[stride(w) * static_cast<size_t>(h - 1 - r) + c]; };
  // The ring is one pixel thick in a box of 6 x 6, rows 2 to 7, and leaves 4 x 4 white pixels
  // inside.
  for (int r = 2; r < 8; ++r)
    for (int c = x; c < x + 6; ++c)
      if (r == 2 || r == 7 || c == x || c == x + 5) px(c, r) = 0;
  px(w - 2, 1) = 100;
  return f;
}

TEST_F(FmImport, MattesKeepTheWhiteInsideAndDropTheWhiteOutside) {
  TestMovie m;
  m.width = 20;
  m.height = 10;
  m.frames = {ring_frame(20, 10, 2), ring_frame(20, 10, 4)};
  IconId icon = 0;
  ASSERT_EQ(import(m, &icon, 1), 0);
  const auto masks = reconstruct(icon, true);
  ASSERT_EQ(masks.size(), 3u);
  for (size_t i = 0; i < 2; ++i) {
    const int x = i == 0 ? 2 : 4;
    // A mask has the row order and stride of its image, with one byte for each pixel: 255 is
    // opaque and 0 transparent.
    auto at = [&](int c, int r) { return masks[i][stride(20) * static_cast<size_t>(9 - r) + c]; };
    EXPECT_EQ(at(0, 0), 0) << "border white is transparent";
    // This pixel is as white as the border. It stays opaque because the ring cuts it off from the
    // edge of the frame.
    EXPECT_EQ(at(x + 2, 4), 255) << "the inside of the ring is opaque";
    EXPECT_EQ(at(x, 2), 255);
    EXPECT_EQ(at(18, 1), 255) << "the dot";
    EXPECT_EQ(at(x + 7, 4), 0);
  }
  EXPECT_EQ(masks[2], masks[0]) << "the loop frame's mask";
  // A frame without the key colour on its border is opaque throughout.
  TestMovie dark = squares(1);
  // With no white on the border there is no place for the transparent area to start from.
  dark.frames[0].bits.assign(dark.frames[0].bits.size(), 3);
  IconId d = 0;
  ASSERT_EQ(import(dark, &d, 1), 0);
  const Bytes all = reconstruct(d, true)[0];
  EXPECT_EQ(std::count(all.begin(), all.end(), 255), static_cast<long>(all.size()));
}

TEST_F(FmImport, ReprocessingMakesMattesAndRemovingThemKeepsTheImages) {
  TestMovie m;
  m.width = 20;
  m.height = 10;
  m.frames = {ring_frame(20, 10, 2), ring_frame(20, 10, 5), ring_frame(20, 10, 8)};
  IconId icon = 0;
  ASSERT_EQ(import(m, &icon), 0);
  Bytes mr = movie_record(icon);
  // The import wrote 30. Another value shows whether re-processing keeps the setting or writes the
  // default again.
  le_put16(&mr[34], 12);
  ASSERT_EQ(nd_put_block(icon, FM_TAG_MOVIE, mr.data(), 46), 0);
  const auto before = reconstruct(icon);
  for (const FmEntry& e : entries_of(chunk_bytes(icon, 1))) EXPECT_EQ(e.mask_length, 0u);
  const uint32_t records = rm_record_count(1);

  ASSERT_EQ(fm_reprocess(icon, FM_MODE_MATTED, 0, nullptr, 1), 0);
  EXPECT_EQ(reconstruct(icon), before);
  const auto es = entries_of(chunk_bytes(icon, 1));
  ASSERT_EQ(es.size(), 4u);
  // The loop frame needs a mask as well, since it is applied in place of frame 0 when the movie
  // goes round.
  for (const FmEntry& e : es) EXPECT_GT(e.mask_length, 0u);
  EXPECT_EQ(nd_get_attr(icon, FM_ATTR_MODE), FM_MODE_MATTED);
  EXPECT_EQ(le_get16(&movie_record(icon)[34]), 12) << "frames per second kept";
  // Still 3 with four entries stored: the old loop frame was not taken for a fourth picture.
  EXPECT_EQ(le_get32(&movie_record(icon)[2]), 3u);
  // Byte 0 is the bottom left corner of the frame, which is border white.
  EXPECT_EQ(reconstruct(icon, true)[1][0], 0);

  ASSERT_EQ(fm_remove_mattes(icon), 0);
  EXPECT_EQ(reconstruct(icon), before);
  for (const FmEntry& e : entries_of(chunk_bytes(icon, 1))) {
    // No mask means chunk 0 together with length 0; the header check refuses a mask chunk without
    // a length.
    EXPECT_EQ(e.mask_chunk, 0);
    EXPECT_EQ(e.mask_length, 0u);
    EXPECT_FALSE(e.flags & FM_MASK_CODED);
  }
  EXPECT_EQ(rm_record_count(1), records) << "the old records were deleted";
}

TEST_F(FmImport, RemappingReplacesTheHashAndTheIndexTables) {
  TestMovie m = squares(2);
  m.frames[1].colors = ramp(true);
  IconId icon = 0;
  ASSERT_EQ(import(m, &icon), 0);
  Bytes h = chunk_bytes(icon, 1);
  win::HGLOBAL pal = color_default_palette(8);
  ASSERT_TRUE(pal);
  const uint32_t hash = color_palette_hash(pal);
  EXPECT_EQ(le_get32(&h[26]), hash);
  const uint32_t index = le_get32(&h[30]);
  // The first two index tables of 512 bytes each are kept for comparison. The loop frame's table
  // follows them and is left alone.
  const Bytes tables(h.begin() + index, h.begin() + index + 2 * 512);
  // Spoil the hash and the tables: re-mapping makes them again.
  le_put32(&h[26], hash ^ 1);
  std::fill(h.begin() + index, h.begin() + index + 1024, 0xEE);
  put_chunk(icon, 1, h, FM_HEADER_TYPE);
  EXPECT_EQ(fm_remap_palette(icon), 1);
  const Bytes after = chunk_bytes(icon, 1);
  EXPECT_EQ(le_get32(&after[26]), hash);
  EXPECT_EQ(Bytes(after.begin() + index, after.begin() + index + 1024), tables);
  // Index 0 of the grey ramp is black, whose nearest palette colour is black.
  uint8_t expected[512];
  // An index table has 256 entries of two bytes. This one is computed directly from the ramp,
  // apart from the import.
  fm_index_table(ramp().data(), pal, expected);
  EXPECT_EQ(std::memcmp(&after[index], expected, 512), 0);
  mem_free(pal);
  // Other icons answer 1 at once; a movie without its header answers 0.
  const IconId plain = nd_create_icon(1, ND_MOVIE, "other", 0);
  EXPECT_EQ(fm_remap_palette(plain), 1);
  Bytes mr = movie_record(icon);
  // The icon now claims to be a frame movie but has no chunks, so the header can't be read.
  ASSERT_EQ(nd_put_block(plain, FM_TAG_MOVIE, mr.data(), 46), 0);
  EXPECT_EQ(fm_remap_palette(plain), 0);
}

TEST_F(FmImport, CopiedMoviesAreRemappedThroughTheStoreHook) {
  ASSERT_EQ(fm_init(), 1);
  EXPECT_TRUE(nd_file_hooks().prepare_movie_frames);
  TestMovie m = squares(2);
  IconId icon = 0;
  ASSERT_EQ(import(m, &icon), 0);
  // The hook answers 0 for success, the reverse of fm_remap_palette, which answers 1.
  EXPECT_EQ(nd_file_hooks().prepare_movie_frames(icon), 0);
  const IconId broken = nd_create_icon(1, ND_MOVIE, "B", 0);
  Bytes mr = movie_record(icon);
  ASSERT_EQ(nd_put_block(broken, FM_TAG_MOVIE, mr.data(), 46), 0);
  EXPECT_NE(nd_file_hooks().prepare_movie_frames(broken), 0);
  fm_shutdown();
  EXPECT_FALSE(nd_file_hooks().prepare_movie_frames);
}

TEST_F(FmImport, APreviewKeepsTheOpenRecordAsAHandle) {
  TestMovie m = squares(3, 24, 12);
  // The importer takes its frames from this global, so it must be set before the open.
  current_movie() = &m;
  win::HGLOBAL movie{};
  ASSERT_EQ(fm_open_importer(&kImporter, "frames", &movie), 0);
  const auto* p = static_cast<const uint8_t*>(mem_lock(movie));
  EXPECT_EQ(le_get16(p + 16), 24);
  EXPECT_EQ(le_get16(p + 18), 12);
  // Offset 30 of a preview's movie record holds a 32-bit handle, not a pointer. fm_importer_record
  // turns it into the open record.
  MovieImportRecord* r = fm_importer_record(le_get32(p + 30));
  mem_unlock(movie);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->header.colors_used, 256u);
  EXPECT_EQ(r->frame_count, 3);
  EXPECT_STREQ(r->path, "frames");
  fm_close_importer(&kImporter, movie);
  EXPECT_EQ(m.closed, 1);
  m.open_error = 14;
  EXPECT_EQ(fm_open_importer(&kImporter, "frames", &movie), 14);
  // The handle from the first open is overwritten with an empty one, so the caller has nothing to
  // close after a failure.
  EXPECT_FALSE(movie);
  EXPECT_EQ(m.closed, 2) << "CloseMovie follows a failed open";
}

TEST(FmStoredHeader, EveryFieldIsCheckedAgainstTheDataModel) {
  // A sound header of two entries, one table, 8 x 4 frames, in three chunks.
  Bytes h(48 + 64 + 40 + 1024 + 512, 0);
  le_put16(&h[0], 2);
  le_put16(&h[4], 1);
  le_put16(&h[6], 1024);
  le_put32(&h[8], 48);
  le_put32(&h[12], 112);
  le_put32(&h[16], 112);
  le_put32(&h[20], 152);
  le_put32(&h[30], 152 + 1024);
  DibHeader bh{40, 8, 4, 1, 8, 0, 0, 0, 0, 256, 0};
  std::memcpy(&h[112], &bh, 40);
  // A raw frame must have exactly the bytes of its picture, here 8 x 4 = 32. The coded second
  // entry is free of that rule and has 2.
  FmEntry e{FM_NEW_TABLE, 0, 0, 8, 4, 0, 2, 0, 32, 0, 0, 0};
  fm_entry_write(&h[48], e);
  e.flags = FM_IMAGE_CODED;
  e.image_offset = 32;
  e.image_length = 2;
  fm_entry_write(&h[80], e);
  FmHeaderView v{};
  // The 3 counts all the chunks of the list, the header among them, so data may lie in chunk 2 or
  // 3.
  ASSERT_EQ(fm_header_check(h.data(), static_cast<uint32_t>(h.size()), 3, &v), 1);
  EXPECT_EQ(v.entries, 2);
  EXPECT_FALSE(v.loop);
  struct Case {
    // The offset is in bytes from the start of the header: entry 0 is at 48, entry 1 at 80 and the
    // bitmap header at 112. The width is 2 or 4 bytes.
    const char* what;
    size_t at;
    int width;
    uint32_t value;
  };
  const Case cases[] = {
      {"no entries", 0, 2, 0},
      {"more entries than the record holds", 0, 2, 40},
      {"no colour tables", 4, 2, 0},
      {"more tables than the record holds", 4, 2, 2},
      {"table bytes not 4 x 2^bpp", 6, 2, 512},
      {"frame table elsewhere", 8, 4, 52},
      {"second table elsewhere", 12, 4, 116},
      {"bitmap header elsewhere", 16, 4, 116},
      {"colour tables elsewhere", 20, 4, 156},
      {"index tables elsewhere", 30, 4, 152},
      {"4-bit frames", 112 + 14, 2, 4},
      {"zero width", 112 + 4, 4, 0},
      {"negative height", 112 + 8, 4, 0xFFFFFFFC},
      {"table index past k", 48 + 10, 2, 1},
      {"negative table index", 48 + 10, 2, 0xFFFF},
      {"chunk 1 for data", 48 + 12, 2, 1},
      {"chunk past the list", 48 + 12, 2, 4},
      {"raw data of another length", 48 + 18, 4, 31},
      {"mask chunk without length", 48 + 22, 2, 3},
      {"rectangle past the right edge", 48 + 6, 2, 9},
      {"rectangle past the bottom", 48 + 8, 2, 5},
      {"negative left", 80 + 2, 2, 0xFFFF},
      {"inverted rectangle", 80 + 2, 2, 9},
  };
  for (const Case& c : cases) {
    // Each case changes one field of a fresh copy, so a refusal can be traced to that field.
    Bytes d = h;
    if (c.width == 2)
      le_put16(&d[c.at], static_cast<uint16_t>(c.value));
    else
      le_put32(&d[c.at], c.value);
    EXPECT_EQ(fm_header_check(d.data(), static_cast<uint32_t>(d.size()), 3, &v), 0) << c.what;
  }
  EXPECT_EQ(fm_header_check(h.data(), static_cast<uint32_t>(h.size() - 1), 3, &v), 0) << "one byte short";
  EXPECT_EQ(fm_header_check(h.data(), 47, 3, &v), 0);
  // The entries point to chunk 2, which a list of one chunk does not have.
  EXPECT_EQ(fm_header_check(h.data(), static_cast<uint32_t>(h.size()), 1, &v), 0)
      << "a list of the header alone";
}

}  // namespace
