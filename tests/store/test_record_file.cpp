// The record file format: signature blocks, the header and the directory in
// every version, either byte order, runtime wrappers and damaged files.
#include <algorithm>

#include "frame/swap.h"
#include "frame/swapfile.h"
#include "store/rm_internal.h"
#include "store_test_util.h"

namespace {

using namespace store_test;

// The 74-byte header follows the 32-byte signature block, so record data can begin no earlier than
// byte 106. Header fields are written as H plus an offset throughout. In a file with something in
// front of the signature block, that data start has to be added as well.
constexpr uint32_t H = 32;

// Holds one 30-byte directory entry of a version-5 file, decoded. The format tag at offset 6 is
// not kept, so tests that need it read the raw bytes.
struct Dir {
  uint32_t number;
  int16_t type;
  uint32_t stored;
  uint32_t memory;
  // 1 means the bytes are stored as they are, 2 means they are packed; only then may stored and
  // memory differ in these tests.
  uint16_t packing;
  // 1 is little-endian and 2 the other order. Each entry carries its own mark, apart from the one
  // in the header at H + 56.
  uint8_t order;
  uint32_t position;
};

// Takes an index into the directory, not a record number: with records 1, 4 and 9, index 1 gives
// record 4. The directory is found through the header word at + 20, so in the hand-made piece
// index 1 is read at 286 + 30 = 316. It fits only little-endian files with 30-byte entries, and i
// is not checked against the entry count.
Dir dir_entry(const Bytes& file, uint32_t i, uint32_t header = H) {
  uint32_t at = get32(file, header + 20) + i * 30;
  return Dir{get32(file, at),      static_cast<int16_t>(get16(file, at + 4)),
             get32(file, at + 8),  get32(file, at + 12),
             get16(file, at + 16), file[at + 18],
             get32(file, at + 24)};
}

// A version-5 piece assembled byte by byte: the signature block, the header
// at 32, record 1 (type 35, 100 bytes) at 106, record 4 (type -1, 60 bytes)
// at 206, 20 free bytes at 266, record 9 empty (no place), and the
// directory of three 30-byte entries at 286.
Bytes hand_piece() {
  // The last two words are the program version, 22, and the format number, -8 as a little-endian
  // 32-bit value. The four zeros are filled in next.
  Bytes f = {'Q', 'C', 'R', 'S', 0, 0, 0, 0, 22, 0, 0, 0, 0xF8, 0xFF, 0xFF, 0xFF};
  // The second word is the bitwise complement of the signature word, so a reader can tell a real
  // block from text that happens to begin the same way.
  put32(f, 4, ~RM_SIG_PIECE);
  // Zeroes everything up to 32 + 74 = 106. Header fields that are not set below therefore read as
  // 0, which the word at H + 32 has to be.
  f.resize(106, 0);
  Bytes r1 = noise(100, 1), r4 = noise(60, 4);
  f.insert(f.end(), r1.begin(), r1.end());
  f.insert(f.end(), r4.begin(), r4.end());
  f.resize(286, 0xEE);  // the hole: whatever was there
  struct Entry {
    uint32_t number;
    int16_t type;
    uint16_t format;
    uint32_t size, position;
  };
  // Numbers must rise but may have gaps, so the entry count (3) differs from the highest number
  // (9). The tag 0x4001 goes with type 35 and 1 with type -1.
  const Entry entries[] = {{1, 35, 0x4001, 100, 106}, {4, -1, 1, 60, 206}, {9, -1, 1, 0, 0}};
  for (const Entry& e : entries) {
    Bytes d(30, 0);
    put32(d, 0, e.number);
    put16(d, 4, static_cast<uint16_t>(e.type));
    put16(d, 6, e.format);
    put32(d, 8, e.size);   // stored
    put32(d, 12, e.size);  // in memory
    put16(d, 16, 1);       // as it is
    d[18] = 1;             // little-endian
    put32(d, 24, e.position);
    f.insert(f.end(), d.begin(), d.end());
  }
  put32(f, H + 0, 5);
  put32(f, H + 4, 376);   // end
  // 376 - 90 - 106 = 180. The 20-byte hole is part of this sum, which is why the used bytes below
  // come to 180 - 20 = 160.
  put32(f, H + 8, 180);   // data bytes: end - directory - data start
  put32(f, H + 12, 90);   // directory size
  put32(f, H + 16, 3);    // entries
  put32(f, H + 20, 286);  // directory place
  put32(f, H + 24, 20);   // free bytes
  put32(f, H + 28, 160);  // used bytes
  f[H + 56] = 1;          // byte order
  return f;
}

// Writing goes through slot 1 and checking through slot 2. make_piece closes its slot again, so a
// test can open the same file in either slot afterwards.
struct RecordFileTest : StoreTest {
  // A piece made by our own writer: records 1 (type 35, packable), 2 (type
  // -1) and 3 (type 41, a key set), committed.
  void make_piece(const std::string& name) {
    // A failing ASSERT leaves only this helper, not the test that called it; the test then goes on
    // with a missing or partial file.
    ASSERT_EQ(open(1, name), 0);
    ASSERT_EQ(put(rm_make_id(1, 1), 35, compressible(3000)), 0);
    ASSERT_EQ(put(rm_make_id(1, 2), -1, noise(500, 2)), 0);
    // Four 16-bit words, 3, 1, 2, 3, whose bytes really change places when the record is converted
    // to the other byte order.
    ASSERT_EQ(put(rm_make_id(1, 3), 41, {3, 0, 1, 0, 2, 0, 3, 0}), 0);
    ASSERT_EQ(rm_commit(1, 0), 0);
    ASSERT_EQ(rm_close_file(1), 0);
  }

  // Opens without the write flag and always in slot 2. A test that calls it twice must close slot
  // 2 in between, since an occupied slot is refused.
  int open_read(const std::string& name, uint32_t signature = RM_SIG_PIECE,
                RecordHeaderCheck check = ut_record_file_header) {
    return open(2, name, 0, signature, check, 0);
  }
};

TEST_F(RecordFileTest, NewPieceLayout) {
  make_piece("a.qcr");
  Bytes f = file_bytes("a.qcr");
  // Stops the test here if the file is too short, because the header reads below index straight
  // into the bytes.
  ASSERT_GE(f.size(), H + 74u);
  const Bytes sig = {0x51, 0x43, 0x52, 0x53, 0xAE, 0xBC, 0xAD, 0xAC,
                     0x16, 0x00, 0x00, 0x00, 0xF8, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(Bytes(f.begin(), f.begin() + 16), sig);
  EXPECT_EQ(get32(f, H + 0), 5u);        // version
  EXPECT_EQ(get32(f, H + 4), f.size());  // end: the file is cut at close
  uint32_t dir_size = get32(f, H + 12);
  EXPECT_EQ(get32(f, H + 16), 3u);  // entries
  // The data bytes are what remains after the first 106 bytes and the directory; holes count as
  // data, and the next check takes them off again to get the used bytes.
  EXPECT_EQ(get32(f, H + 8), f.size() - (H + 74) - dir_size);
  EXPECT_EQ(get32(f, H + 28), get32(f, H + 8) - get32(f, H + 24));
  EXPECT_EQ(get16(f, H + 32), 0);
  EXPECT_EQ(f[H + 56], 1);
  EXPECT_GE(dir_size, 3u * 30);
  // Added in 64 bits so that a very large directory position cannot wrap round and pass the check.
  EXPECT_LE(static_cast<uint64_t>(get32(f, H + 20)) + dir_size, f.size());

  Dir e1 = dir_entry(f, 0), e2 = dir_entry(f, 1), e3 = dir_entry(f, 2);
  EXPECT_EQ(e1.number, 1u);
  EXPECT_EQ(e1.type, 35);
  EXPECT_EQ(e1.packing, 2);  // packed: deflate makes it smaller
  EXPECT_LT(e1.stored, e1.memory);
  EXPECT_EQ(e1.memory, 3000u);
  EXPECT_EQ(e2.type, -1);
  EXPECT_EQ(e2.packing, 1);  // type -1 is never packed
  EXPECT_EQ(e2.stored, 500u);
  EXPECT_EQ(e3.packing, 1);                           // too small to shrink
  EXPECT_EQ(get16(f, get32(f, H + 20) + 6), 0x4001);  // format tag of type 35
  EXPECT_EQ(get16(f, get32(f, H + 20) + 30 + 6), 1);  // and of type -1
  for (const Dir& e : {e1, e2, e3}) {
    EXPECT_EQ(e.order, 1);
    EXPECT_GE(e.position, H + 74);
    EXPECT_LE(e.position + e.stored, f.size());
  }

  ASSERT_EQ(open_read("a.qcr"), 0);
  EXPECT_EQ(get(rm_make_id(2, 1)), compressible(3000));
  EXPECT_EQ(get(rm_make_id(2, 2)), noise(500, 2));
  EXPECT_EQ(get(rm_make_id(2, 3)), (Bytes{3, 0, 1, 0, 2, 0, 3, 0}));
  EXPECT_EQ(rm_is_read_only(2), 1);
  // The format comes from offset 12 of the signature block and the program version from offset 8,
  // where the bytes 16 00 00 00 stand for 22.
  EXPECT_EQ(rm_file_signature(2).format, -8);
  EXPECT_EQ(rm_file_signature(2).program_version, 22u);
}

TEST_F(RecordFileTest, EmptyRecordsTakeNoSpace) {
  ASSERT_EQ(open(1, "z.qcr"), 0);
  // Record 1 is left out, so the file's first directory entry is number 2 and dir_entry is asked
  // for index 0.
  EXPECT_EQ(rm_new_record(rm_make_id(1, 2)), 2);
  ASSERT_EQ(rm_commit(1, 0), 0);
  rm_close_file(1);
  Bytes f = file_bytes("z.qcr");
  Dir e = dir_entry(f, 0);
  EXPECT_EQ(e.number, 2u);
  EXPECT_EQ(e.position, 0u);
  EXPECT_EQ(e.stored, 0u);
  ASSERT_EQ(open_read("z.qcr"), 0);
  // An existing empty record and a failed get both yield no bytes; only ok tells them apart.
  bool ok = false;
  EXPECT_TRUE(get(rm_make_id(2, 2), &ok).empty());
  EXPECT_TRUE(ok);
}

TEST_F(RecordFileTest, SignatureChecks) {
  make_piece("p.qcr");
  // The file is a proper piece, but not the kind asked for: that has its own answer, 5004, and
  // RM_SIG_ANY lifts the demand.
  EXPECT_EQ(open_read("p.qcr", RM_SIG_LIBRARY), 5004);
  ASSERT_EQ(open_read("p.qcr", RM_SIG_ANY), 0);
  EXPECT_EQ(rm_file_signature(2).signature, RM_SIG_PIECE);
  rm_close_file(2);

  Bytes f = file_bytes("p.qcr");
  struct Case {
    int32_t format;
    RecordHeaderCheck check;
    int want;
  };
  // Format numbers run downwards, so -9 is newer than -8. A file older than the check accepts
  // gives 5001 and a newer one 5009: -7 is too old for the current check but right for the v4
  // check, to which -8 is already too new.
  const Case cases[] = {
      {-7, ut_record_file_header, 5001},
      {-7, ut_record_file_header_v4, 0},
      {-9, ut_record_file_header, 5009},
      {-8, ut_record_file_header_v4, 5009},
  };
  for (const Case& c : cases) {
    Bytes g = f;
    put32(g, 12, static_cast<uint32_t>(c.format));
    write_file("q.qcr", g);
    EXPECT_EQ(open_read("q.qcr", RM_SIG_PIECE, c.check), c.want) << c.format;
    // Needed after the case that opens: otherwise slot 2 would stay occupied and the next open
    // would fail for that reason instead.
    rm_close_file(2);
  }
  Bytes broken = f;
  // One flipped bit in the complement word is enough: it no longer matches the signature in front
  // of it.
  broken[4] ^= 1;
  write_file("q.qcr", broken);
  EXPECT_EQ(open_read("q.qcr"), 5000);
  Bytes text = f;
  // The 14 bytes replace the signature, its complement, the program version and half of the format
  // number. Such text gets an answer of its own, 5013, not the general 5000.
  std::memcpy(text.data(), "Copyright 1996", 14);
  write_file("q.qcr", text);
  EXPECT_EQ(open_read("q.qcr"), 5013);
  // Ten bytes cannot hold even the 16 bytes of the signature block that are in use.
  write_file("q.qcr", Bytes(f.begin(), f.begin() + 10));
  EXPECT_EQ(open_read("q.qcr"), 5000);

  EXPECT_EQ(ut_check_format_number(5, 5, 5), 0);
  EXPECT_EQ(ut_check_format_number(5, 4, 4), 5000);
  EXPECT_EQ(ut_check_format_number(5, 6, 6), 5001);
  EXPECT_EQ(ut_check_format_number(5, -8, -8), 5001);
}

TEST_F(RecordFileTest, AHandAssembledPieceReadsAndFillsItsHole) {
  write_file("h.qcr", hand_piece());
  ASSERT_EQ(open(1, "h.qcr"), 0);
  // Counts directory entries, so the empty record 9 is included and the missing numbers are not.
  EXPECT_EQ(rm_record_count(1), 3u);
  EXPECT_EQ(get(rm_make_id(1, 1)), noise(100, 1));
  EXPECT_EQ(get(rm_make_id(1, 4)), noise(60, 4));
  bool ok = false;
  EXPECT_TRUE(get(rm_make_id(1, 9), &ok).empty());
  EXPECT_TRUE(ok);
  // Number 2 falls in the gap between 1 and 4. The answer is false, and no place for the details
  // is needed just to ask.
  EXPECT_FALSE(rm_record_info(rm_make_id(1, 2), nullptr));
  RecordInfo info{};
  ASSERT_TRUE(rm_record_info(rm_make_id(1, 1), &info));
  EXPECT_EQ(info.type, 35);
  EXPECT_EQ(info.position, 106u);
  // A record of the hole's size goes into the hole.
  ASSERT_EQ(put(rm_make_id(1, 5), -1, noise(20, 5)), 0);
  ASSERT_EQ(rm_commit(1, 0), 0);
  ASSERT_TRUE(rm_record_info(rm_make_id(1, 5), &info));
  EXPECT_EQ(info.position, 266u);
  ASSERT_EQ(rm_close_file(1), 0);
  Bytes g = file_bytes("h.qcr");
  const Bytes f = hand_piece();
  // Records 1 and 4 fill bytes 106 to 265 and must not move or change when the hole behind them is
  // used. The header is left out of the comparison, since the commit has to rewrite it.
  EXPECT_EQ(Bytes(g.begin() + 106, g.begin() + 266), Bytes(f.begin() + 106, f.begin() + 266));
  EXPECT_EQ(Bytes(g.begin() + 266, g.begin() + 286), noise(20, 5));
}

TEST_F(RecordFileTest, BadHeadersAreRefusedAndTouchNothing) {
  make_piece("p.qcr");
  // Each damage is tried on a file from the writer and on the hand-made one, so the functions
  // below find the directory through the header instead of using fixed places.
  for (const Bytes& f : {file_bytes("p.qcr"), hand_piece()}) {
    struct Case {
      const char* what;
      void (*damage)(Bytes&);
      int want;
    };
    // With the hand-made piece of 376 bytes: the end becomes 286 + 90 - 1 = 375, the directory
    // moves to 366 though it needs 90 bytes, and the entry count becomes 90 / 30 + 1 = 4.
    const Case cases[] = {
        {"version 1", [](Bytes& b) { put32(b, H, 1); }, 5001},
        {"version 6", [](Bytes& b) { put32(b, H, 6); }, 5009},
        {"end before the directory",
         [](Bytes& b) { put32(b, H + 4, get32(b, H + 20) + get32(b, H + 12) - 1); }, 5000},
        {"directory past the file", [](Bytes& b) { put32(b, H + 20, static_cast<uint32_t>(b.size()) - 10); },
         5000},
        {"more entries than bytes", [](Bytes& b) { put32(b, H + 16, get32(b, H + 12) / 30 + 1); }, 5000},
        {"word at 32", [](Bytes& b) { put16(b, H + 32, 1); }, 5000},
        {"truncated header", [](Bytes& b) { b.resize(H + 40); }, 5000},
        {"file shorter than its end", [](Bytes& b) { b.pop_back(); }, 5000},
        {"record past the end",
         [](Bytes& b) {
           // The second entry. In the hand-made piece its 60 bytes would then run from 366 to 426,
           // past the end at 376.
           uint32_t at = get32(b, H + 20) + 30;
           put32(b, at + 24, static_cast<uint32_t>(b.size()) - 10);
         },
         5000},
        {"negative size",
         [](Bytes& b) {
           // With the top bit set the size is negative when taken as a signed 32-bit number.
           uint32_t at = get32(b, H + 20);
           put32(b, at + 8, 0x80000010u);
         },
         5000},
        {"numbers out of order",
         [](Bytes& b) {
           // Gives the second entry the number of the first. Numbers have to rise strictly, so a
           // duplicate is refused like a wrong order.
           uint32_t at = get32(b, H + 20);
           put32(b, at + 30, 1);
         },
         5000},
    };
    for (const Case& c : cases) {
      Bytes g = f;
      c.damage(g);
      write_file("d.qcr", g);
      // The file is opened for writing, where a refused open could do harm. No close follows: a
      // refused open must leave slot 3 free, and the next round uses it again.
      EXPECT_EQ(open(3, "d.qcr", RM_OPEN_WRITE), c.want) << c.what;
      EXPECT_EQ(rm_slot_flags(3), 0) << c.what;
      EXPECT_EQ(file_bytes("d.qcr"), g) << c.what;
    }
  }
}

TEST_F(RecordFileTest, OverlappingRecordsStayReadableAndSurviveACommit) {
  make_piece("o.qcr");
  Bytes f = file_bytes("o.qcr");
  // Record 3 made to overlap the end of record 2.
  uint32_t at = get32(f, H + 20);
  Dir e2 = dir_entry(f, 1);
  // Index 2 is record 3, 60 bytes into the directory. It now covers bytes 400 to 449 of record 2's
  // 500, so the same file bytes belong to two records.
  put32(f, at + 60 + 24, e2.position + 400);
  put32(f, at + 60 + 8, 50);
  put32(f, at + 60 + 12, 50);
  // Type -1 in place of 41, because the 50 bytes are noise and no longer a key set.
  put16(f, at + 60 + 4, static_cast<uint16_t>(-1));
  write_file("o.qcr", f);
  ASSERT_EQ(open(1, "o.qcr"), 0);
  Bytes tail = get(rm_make_id(1, 3));
  const Bytes r2 = noise(500, 2);
  EXPECT_EQ(tail, Bytes(r2.begin() + 400, r2.begin() + 450));
  // A new record of 3000 bytes makes the commit find room. Neither owner of the shared bytes may
  // lose them, which the reopened file shows below.
  ASSERT_EQ(put(rm_make_id(1, 4), -1, noise(3000, 4)), 0);
  ASSERT_EQ(rm_commit(1, 1), 0);
  ASSERT_EQ(rm_close_file(1), 0);
  ASSERT_EQ(open_read("o.qcr"), 0);
  EXPECT_EQ(get(rm_make_id(2, 2)), noise(500, 2));
  EXPECT_EQ(get(rm_make_id(2, 3)), tail);
  EXPECT_EQ(get(rm_make_id(2, 4)), noise(3000, 4));
}

// Rewrites a file of ours into the other byte order: signature block, header,
// directory entries, and the content of the key-set record 3.
Bytes to_other_order(Bytes f) {
  swapfile_signature_block(f.data());
  // The place and the count must be read before swapfile_header runs, because get32 expects
  // little-endian values.
  uint32_t dir_at = get32(f, H + 20);
  uint32_t count = get32(f, H + 16);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* e = f.data() + dir_at + i * 30;
    // Keeps the entry as it was, so that its fields can still be read in our order while the bytes
    // in f are being changed.
    Bytes entry(e, e + 30);
    // Only record 3 is converted and marked 2. The others keep their mark 1, so the file mixes
    // byte orders and a reader has to go by each entry.
    if (get32(entry, 0) == 3) {
      uint32_t pos = get32(entry, 24);
      // The size in memory also serves as the size in the file. That holds because the 8-byte
      // record 3 is stored unpacked; a packed one could not be converted in place.
      uint32_t n = get32(entry, 12);
      win::HGLOBAL h = mem_new_copy(f.data() + pos, n);
      SwapRecord rec{41, h, n, 1};
      EXPECT_EQ(swap_convert_record(&rec, 0), 0);
      std::memcpy(f.data() + pos, mem_lock(h), n);
      mem_unlock(h);
      mem_free(h);
      e[18] = 2;
    }
    swapfile_dir_entry(e);
  }
  swapfile_header(f.data() + H);
  // Set after the header swap as the mark that tells a reader how to take the header and
  // directory.
  f[H + 56] = 2;
  return f;
}

TEST_F(RecordFileTest, OtherByteOrderIsReadAndWrittenBackInOurs) {
  make_piece("m.qcr");
  write_file("m.qcr", to_other_order(file_bytes("m.qcr")));
  ASSERT_EQ(open(1, "m.qcr"), 0);
  EXPECT_EQ(get(rm_make_id(1, 1)), compressible(3000));
  EXPECT_EQ(get(rm_make_id(1, 3)), (Bytes{3, 0, 1, 0, 2, 0, 3, 0}));
  ASSERT_EQ(put(rm_make_id(1, 5), -1, noise(40, 5)), 0);
  ASSERT_EQ(rm_commit(1, 0), 0);
  ASSERT_EQ(rm_close_file(1), 0);
  Bytes g = file_bytes("m.qcr");
  // The commit writes the header in our order again; the checks after it show the same for the
  // version, the format number in the signature block and the directory.
  EXPECT_EQ(g[H + 56], 1);
  EXPECT_EQ(get32(g, H), 5u);
  EXPECT_EQ(get32(g, 12), 0xFFFFFFF8u);
  EXPECT_EQ(dir_entry(g, 0).number, 1u);
  ASSERT_EQ(open_read("m.qcr"), 0);
  EXPECT_EQ(get(rm_make_id(2, 3)), (Bytes{3, 0, 1, 0, 2, 0, 3, 0}));
  EXPECT_EQ(get(rm_make_id(2, 5)), noise(40, 5));
}

// Builds an old-version file by hand: records at H + 74 on, then the
// directory (which versions 2 and 3 keep no position for).
Bytes old_file(uint32_t version, uint32_t data_start) {
  // Filler in front of the signature block, as a program would be. With data_start 128 the header
  // is at 160, the records at 234 and 334, and the directory at 394.
  Bytes f(data_start, 0xEE);
  Bytes block = {'Q', 'C', 'R', 'S', 0, 0, 0, 0, 22, 0, 0, 0, 0xF8, 0xFF, 0xFF, 0xFF};
  put32(block, 4, ~RM_SIG_PIECE);
  f.insert(f.end(), block.begin(), block.end());
  f.resize(data_start + H + 74, 0);
  const uint32_t h = data_start + H;
  Bytes r1 = noise(100, 1), r2 = noise(60, 2);
  uint32_t p1 = static_cast<uint32_t>(f.size());
  f.insert(f.end(), r1.begin(), r1.end());
  uint32_t p2 = static_cast<uint32_t>(f.size());
  f.insert(f.end(), r2.begin(), r2.end());
  uint32_t data_bytes = static_cast<uint32_t>(f.size()) - (h + 74);
  uint32_t dir_at = static_cast<uint32_t>(f.size());
  // Version 2 packs number, position and size into 10 bytes; versions 3 and 4 use 16, with the
  // position at 8 and the size at 12.
  uint32_t entry = version == 2 ? 10 : 16;
  f.resize(f.size() + 2 * entry, 0);
  // Listed out of order on purpose: number 7 first.
  for (int i = 0; i < 2; ++i) {
    uint32_t at = dir_at + i * entry;
    uint16_t number = i == 0 ? 7 : 3;
    uint32_t pos = i == 0 ? p2 : p1;
    uint32_t size = i == 0 ? 60 : 100;
    put16(f, at, number);
    if (version == 2) {
      // Relative to the data start, unlike the absolute positions of the later versions: with
      // data_start 128 the record at 334 is listed as 206.
      put32(f, at + 2, pos - data_start);
      put32(f, at + 6, size);
    } else {
      put32(f, at + 8, pos);
      put32(f, at + 12, size);
    }
  }
  put32(f, h + 0, version);
  put32(f, h + 4, static_cast<uint32_t>(f.size()));
  // Versions 2 and 3 get no directory position, but the directory directly follows the data, so
  // the end of the header plus this number leads to it.
  put32(f, h + 8, data_bytes);
  put32(f, h + 12, 2 * entry);
  put32(f, h + 16, 2);
  if (version >= 4) put32(f, h + 20, dir_at);
  return f;
}

TEST_F(RecordFileTest, OlderDirectoriesAreReadAndWrittenAsVersion5) {
  for (uint32_t version : {2u, 3u, 4u}) {
    write_file("old.qcr", old_file(version, 0));
    ASSERT_EQ(open(1, "old.qcr"), 0) << version;
    EXPECT_EQ(get(rm_make_id(1, 3)), noise(100, 1)) << version;
    EXPECT_EQ(get(rm_make_id(1, 7)), noise(60, 2)) << version;
    RecordInfo info{};
    ASSERT_TRUE(rm_record_info(rm_make_id(1, 7), &info));
    // The hand-made entries set no type, and the record comes out as -1.
    EXPECT_EQ(info.type, -1);
    ASSERT_EQ(put(rm_make_id(1, 9), 2, noise(20, 9)), 0);
    ASSERT_EQ(rm_commit(1, 0), 0);
    ASSERT_EQ(rm_close_file(1), 0);
    Bytes g = file_bytes("old.qcr");
    EXPECT_EQ(get32(g, H), 5u);
    ASSERT_EQ(open_read("old.qcr"), 0) << version;
    EXPECT_EQ(get(rm_make_id(2, 3)), noise(100, 1));
    EXPECT_EQ(get(rm_make_id(2, 9)), noise(20, 9));
    rm_close_file(2);
  }
  // Version 2 positions count from the data start.
  write_file("old.bin", old_file(2, 128));
  Bytes g = file_bytes("old.bin");
  g[0] = 'M';
  g[1] = 'Z';
  // The word at 32 of a program names its data start. It overwrites filler only, since the
  // signature block begins at 128. Record 7, listed at 206, must then be read at 334.
  put32(g, 32, 128);
  write_file("OLD.EXE", g);
  ASSERT_EQ(open_read("OLD.EXE"), 0);
  EXPECT_EQ(get(rm_make_id(2, 7)), noise(60, 2));
}

TEST_F(RecordFileTest, PiecesInsideARuntimeProgram) {
  // A runtime stub whose header names where the appended piece begins.
  Bytes stub(128, 0x90);
  stub[0] = 'M';
  stub[1] = 'Z';
  put32(stub, 32, 128);
  write_file("RUN.BIN", stub);
  // Both flags are needed here: the piece is to be appended behind the 128 bytes already in the
  // file, which must stay as they are.
  ASSERT_EQ(open(1, "RUN.BIN", RM_OPEN_WRITE | RM_OPEN_NEW_AT_END), 0);
  ASSERT_EQ(put(rm_make_id(1, 1), 35, compressible(900)), 0);
  ASSERT_EQ(rm_commit(1, 0), 0);
  ASSERT_EQ(rm_close_file(1), 0);
  Bytes f = file_bytes("RUN.BIN");
  EXPECT_EQ(Bytes(f.begin(), f.begin() + 128), stub);
  EXPECT_EQ(get32(f, 128), RM_SIG_PIECE);
  EXPECT_EQ(get32(f, 128 + H), 5u);
  // The same bytes under a program's name. The piece was written as .BIN because a .EXE opens
  // read-only even when writing is asked for.
  write_file("RUN.EXE", f);
  ASSERT_EQ(open(2, "RUN.EXE", RM_OPEN_WRITE), 0);
  EXPECT_EQ(rm_is_read_only(2), 1);  // a program file is never written
  EXPECT_EQ(get(rm_make_id(2, 1)), compressible(900));
  EXPECT_EQ(ut_embedded_data_start_path(win_path("RUN.EXE").c_str()), 128u);
  EXPECT_EQ(ut_embedded_data_start_path(win_path("nothing.exe").c_str()), 0u);
  // Too short to be a program: data start 0.
  write_file("short.bin", Bytes{'M', 'Z', 1, 2});
  EXPECT_EQ(ut_embedded_data_start_path(win_path("short.bin").c_str()), 0u);
}

TEST_F(RecordFileTest, PackagedDirectories) {
  ASSERT_EQ(open(1, "pk.qcr"), 0);
  // Set before the commit, since it is the commit that writes the directory in the packaged form.
  ASSERT_EQ(rm_set_packaged_output(1, 1), 1);
  ASSERT_EQ(put(rm_make_id(1, 1), 35, compressible(800)), 0);
  ASSERT_EQ(put(rm_make_id(1, 2), -1, noise(70, 2)), 0);
  ASSERT_EQ(put(rm_make_id(1, 4), 60, noise(90, 4)), 0);
  ASSERT_EQ(rm_commit(1, 0), 0);
  ASSERT_EQ(rm_close_file(1), 0);
  Bytes f = file_bytes("pk.qcr");
  EXPECT_EQ(get16(f, H + 54) & 2, 2);
  uint32_t dir_at = get32(f, H + 20);
  // Entry n - 1 belongs to record n and holds no size: a record ends where the next entry begins.
  // The highest number is 4, so one closing entry makes it 5 x 10 = 50 bytes.
  ASSERT_EQ(get32(f, H + 12), 50u);  // (highest + 1) entries of 10 bytes
  uint32_t pos[5];
  for (int i = 0; i < 5; ++i) pos[i] = get32(f, dir_at + i * 10);
  EXPECT_EQ(pos[2], pos[3]);  // record 3 is missing: the place of record 4, size 0
  EXPECT_EQ(f[dir_at + 8], 35);
  // The type has a single byte here, so -1 is kept as 255.
  EXPECT_EQ(f[dir_at + 10 + 8], 255);  // type -1
  EXPECT_EQ(f[dir_at + 30 + 8], 60);
  EXPECT_EQ(f[dir_at + 9] & 1, 1);  // packed
  EXPECT_EQ(pos[4], pos[3] + 90);   // the closing entry ends record 4

  ASSERT_EQ(open(2, "pk.qcr", RM_OPEN_WRITE, RM_SIG_PIECE), 0);
  // Asked for writing, yet opened read-only: a packaged piece has no numbers to give out and
  // refuses deletes, as the last two checks of this group show.
  EXPECT_EQ(rm_is_read_only(2), 1);
  EXPECT_EQ(get(rm_make_id(2, 1)), compressible(800));
  EXPECT_EQ(get(rm_make_id(2, 2)), noise(70, 2));
  EXPECT_EQ(get(rm_make_id(2, 4)), noise(90, 4));
  EXPECT_EQ(rm_record_size(rm_make_id(2, 3), 0), 0u);
  EXPECT_EQ(rm_free_record_number(rm_make_id(2, 1)), 0);
  EXPECT_EQ(rm_delete_record(rm_make_id(2, 2)), 5014);

  // A packaged directory whose positions go backwards is damaged.
  Bytes g = f;
  // Moves the start of record 2 to one byte before record 1, which would give record 1 a size of
  // -1.
  put32(g, dir_at + 10, pos[0] - 1);
  write_file("pk2.qcr", g);
  EXPECT_EQ(open(3, "pk2.qcr", 0), 5000);
}

}  // namespace
