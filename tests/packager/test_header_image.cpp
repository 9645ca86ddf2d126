// The header image: both byte orders, both directory forms, the checks of
// a damaged image, and the image rewritten after the records moved.
#include <cstring>

#include "frame/le.h"
#include "frame/swapfile.h"
#include "packager_test_util.h"

namespace {

using namespace pk_test;

// The value is 0x53524350, whose bytes in little-endian order spell the letters as written. The
// last letter is cast so that its shift into the top byte is unsigned.
constexpr uint32_t kPCRS = 'P' | 'C' << 8 | 'R' << 16 | static_cast<uint32_t>('S') << 24;
constexpr uint32_t kPLIB = 'P' | 'L' << 8 | 'I' << 16 | static_cast<uint32_t>('B') << 24;

// Reverses the four bytes, so 0x01020304 becomes 0x04030201. The signature words need it because
// swapfile_header is applied to the header that starts 32 bytes into the file.
uint32_t swap32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// The recipe that build turns into a file. The default records hold 50, 0, 70 and 9 bytes; the
// empty one covers a record that has no place of its own.
struct Image {
  bool short_entries = false;
  bool swapped = false;
  uint32_t signature = kPCRS;
  uint32_t complement_delta = 0;  // the stored complement is ~signature - delta
  std::vector<Bytes> records = {noise(50, 1), {}, noise(70, 2), noise(9, 3)};
};

// A packaged file with its directory behind the header and the records
// behind the directory (a gap of 4 bytes before the last record).
Bytes build(const Image& im) {
  const uint32_t count = static_cast<uint32_t>(im.records.size());
  const uint32_t esize = im.short_entries ? 10 : 30;
  // A short entry holds an offset but no size, so one closing entry is needed to end the last
  // record. Three short records take 10 * 4 = 40 bytes, four long ones 30 * 4 = 120.
  const uint32_t dir_size = esize * (count + (im.short_entries ? 1 : 0));
  // The directory begins at 106: 32 bytes in front of the header plus the 74 bytes of the header
  // itself.
  Bytes f(106 + dir_size, 0);
  uint32_t sig[4] = {im.signature, ~im.signature - im.complement_delta, 0x01020304, 0x0A0B0C0D};
  std::vector<uint32_t> offsets;
  for (size_t j = 0; j < im.records.size(); ++j) {
    // The gap is left out of the short form, where the next offset doubles as a record's end and
    // the 4 bytes would count as part of the record before. In the default image the records start
    // at 226, 276, 276 and 350, and the file ends at 359.
    if (j + 1 == im.records.size() && !im.short_entries) f.resize(f.size() + 4, 0xEE);
    offsets.push_back(static_cast<uint32_t>(f.size()));
    f.insert(f.end(), im.records[j].begin(), im.records[j].end());
  }
  // Taken after the last record is appended, since growing the vector could move its bytes and
  // leave the pointer dangling.
  uint8_t* h = f.data() + 32;
  put32(f, 32 + 0, 5);
  put32(f, 32 + 4, static_cast<uint32_t>(f.size()));
  put32(f, 32 + 12, dir_size);
  put32(f, 32 + 16, count);
  put32(f, 32 + 20, 106);
  put16(f, 32 + 54, im.short_entries ? 2 : 0);
  f[32 + 56] = 1;
  for (uint32_t j = 0; j < count; ++j) {
    const uint32_t size = static_cast<uint32_t>(im.records[j].size());
    if (im.short_entries) {
      put32(f, 106 + j * esize, offsets[j]);
      // Writes this record's end into the next entry. The following pass stores the same value
      // there again, and the last pass leaves the closing entry. Records of 50, 0 and 70 bytes
      // give 146, 196, 196, 266.
      put32(f, 106 + (j + 1) * esize, offsets[j] + size);
    } else {
      put32(f, 106 + j * esize, j + 2);
      put32(f, 106 + j * esize + 8, size);
      put32(f, 106 + j * esize + 12, size);
      // A long entry of an empty record stores offset 0, not the position where the record would
      // have stood.
      put32(f, 106 + j * esize + 24, size ? offsets[j] : 0);
    }
  }
  // The image is first built whole in native order and then converted, so both byte orders
  // describe the same records. Byte 56 of the header marks the order: 1 for native, 2 for swapped.
  if (im.swapped) {
    for (uint32_t& w : sig) w = swap32(w);
    swapfile_header(h);
    h[56] = 2;
    // The short form's closing entry has to be converted too, or the last record's end would be
    // read in the wrong order.
    for (uint32_t j = 0; j < count + (im.short_entries ? 1 : 0); ++j) {
      if (im.short_entries) {
        swapfile_packaged_entry(f.data() + 106 + j * esize);
      } else {
        swapfile_dir_entry(f.data() + 106 + j * esize);
      }
    }
  }
  for (int i = 0; i < 4; ++i) put32(f, 4 * i, sig[i]);
  return f;
}

// The reader's callback over a byte vector. The sum is made in 64 bits, so an offset near 4 GiB
// can't wrap round and pass the check; it tests the real size, even when a test claims a longer
// file.
bool read_bytes(void* context, uint32_t offset, void* buffer, uint32_t count) {
  auto* b = static_cast<const Bytes*>(context);
  if (static_cast<uint64_t>(offset) + count > b->size()) return false;
  std::memcpy(buffer, b->data() + offset, count);
  return true;
}

// The const_cast is there because the context is an untyped pointer; read_bytes turns it back to
// const and does not write through it.
int read_image(const Bytes& f, PkHeaderImage* out, std::string* reason) {
  return pk_read_header_image(read_bytes, const_cast<Bytes*>(&f), static_cast<uint32_t>(f.size()), out,
                              reason);
}

// Every combination is read, compared record by record and encoded again. Offsets are compared
// through the bytes they lead to, and an empty record is checked by its size alone.
TEST(HeaderImage, ReadsBothByteOrdersAndBothDirectoryForms) {
  for (bool short_entries : {false, true}) {
    for (bool swapped : {false, true}) {
      Image im;
      im.short_entries = short_entries;
      im.swapped = swapped;
      if (short_entries) im.records = {noise(50, 1), {}, noise(70, 2)};
      const Bytes f = build(im);
      PkHeaderImage out;
      std::string reason;
      ASSERT_EQ(read_image(f, &out, &reason), 0)
          << reason << " short " << short_entries << " swapped " << swapped;
      EXPECT_EQ(out.converted, swapped);
      EXPECT_EQ(out.short_entries, short_entries);
      EXPECT_EQ(out.kind, PK_KIND_PIECE);
      ASSERT_EQ(out.record_count, im.records.size());
      for (uint32_t j = 0; j < out.record_count; ++j) {
        PkRecordPlace p = pk_record_place(out, j);
        ASSERT_EQ(p.size, im.records[j].size()) << j;
        if (p.size) {
          EXPECT_EQ(Bytes(f.begin() + p.offset, f.begin() + p.offset + p.size), im.records[j]) << j;
        }
      }
      EXPECT_EQ(pk_header_area(out), 106 + out.dir_size) << "record 0 follows the directory";
      EXPECT_TRUE(pk_directory_in_header_area(out));
      uint8_t sig[16], header[74];
      // Encoding a swapped image must give the same native result as a native one, so the
      // expectations below don't depend on swapped.
      pk_encode_header(out, sig, header);
      EXPECT_EQ(le_get32(sig), kPCRS);
      EXPECT_EQ(le_get32(sig + 4), ~kPCRS);
      EXPECT_EQ(le_get32(sig + 8), 0x01020304u) << "the further words are kept, in native order";
      EXPECT_EQ(header[56], 1) << "written in native order";
      EXPECT_EQ(le_get32(header + 16), im.records.size());
    }
  }
}

// A stored complement that is one too small is accepted for PCRS but refused for PLIB, and two too
// small is refused for PCRS as well. The kind in a failing row is a filler, since it is compared
// on success alone.
TEST(HeaderImage, SignatureChecks) {
  struct Case {
    uint32_t signature, delta;
    int result;
    PkKind kind;
  } cases[] = {
      {kPCRS, 0, 0, PK_KIND_PIECE},
      {kPCRS, 1, 0, PK_KIND_PIECE},  // the complement of PCRS minus 1
      {kPLIB, 0, 0, PK_KIND_LIBRARY},
      {kPLIB, 1, -1, PK_KIND_PIECE},
      {kPCRS, 2, -1, PK_KIND_PIECE},
      {'Q' | 'C' << 8 | 'R' << 16 | static_cast<uint32_t>('S') << 24, 0, -1, PK_KIND_PIECE},
  };
  for (const Case& c : cases) {
    for (bool swapped : {false, true}) {
      Image im;
      im.signature = c.signature;
      im.complement_delta = c.delta;
      im.swapped = swapped;
      PkHeaderImage out;
      std::string reason;
      EXPECT_EQ(read_image(build(im), &out, &reason), c.result) << std::hex << c.signature << " " << c.delta;
      if (c.result == 0) {
        EXPECT_EQ(out.kind, c.kind);
        EXPECT_EQ(le_get32(out.signature + 4), ~c.signature) << "the exact complement is written";
      } else {
        EXPECT_FALSE(reason.empty());
      }
    }
  }
}

// Each row overwrites one 32-bit field of a good image. Header fields sit at 32 plus their offset,
// and those of record j at 106 + 30 * j plus theirs.
TEST(HeaderImage, DamagedImagesFailBeforeAnyAllocation) {
  const Bytes good = build(Image{});
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
  } cases[] = {
      {"record count beyond the directory", 32 + 16, 1000},
      {"record count that would overflow", 32 + 16, 0x80000000u},
      {"directory size far beyond the file", 32 + 12, 0xFFFFFFF0u},
      {"directory offset beyond the file", 32 + 20, 0x7FFFFFF0u},
      {"directory offset inside the header", 32 + 20, 40},
      {"record size beyond the file", 106 + 8, 0x7FFFFFFFu},
      {"record offset beyond the file", 106 + 24, 0xFFFFFF00u},
      {"record offset inside the header", 106 + 24, 8},
      {"record size that wraps the offset", 106 + 30 + 30 + 8, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    // A fresh copy per row keeps the damage to a single field.
    Bytes f = good;
    put32(f, c.at, c.value);
    PkHeaderImage out;
    std::string reason;
    EXPECT_EQ(read_image(f, &out, &reason), -1) << c.what;
    EXPECT_FALSE(reason.empty()) << c.what;
  }
  PkHeaderImage out;
  std::string reason;
  EXPECT_EQ(read_image(Bytes(good.begin(), good.begin() + 100), &out, &reason), -1) << "a cut header";
  // Records that add up to 2 GiB in a file that claims to be that long.
  Bytes f = good;
  // Either record alone, 200 + 0x40000000, lies within the claimed length of 0x7FFFFFFF, but the
  // two sizes together reach 0x80000000.
  put32(f, 106 + 8, 0x40000000u);
  put32(f, 106 + 24, 200);
  put32(f, 106 + 60 + 8, 0x40000000u);
  put32(f, 106 + 60 + 24, 200);
  EXPECT_EQ(pk_read_header_image(read_bytes, &f, 0x7FFFFFFFu, &out, &reason), -1);
  // A directory far larger than its entries is refused before it is read,
  // whatever the file's length claims.
  f = good;
  put32(f, 32 + 12, 0x40000000u);
  EXPECT_EQ(pk_read_header_image(read_bytes, &f, 0x7FFFFFFFu, &out, &reason), -1);
  // The reason is checked because read_bytes would also fail on such a read, and -1 alone would
  // not tell the two refusals apart.
  EXPECT_NE(reason.find("larger than its entries"), std::string::npos) << reason;
}

// The new places run 1000 to 1050, an empty record at 1050, then 1050 to 1120. They must touch,
// because the short form gets a size by subtracting neighbouring offsets.
TEST(HeaderImage, NewPlacesAreWrittenBackToBack) {
  for (bool short_entries : {false, true}) {
    Image im;
    im.short_entries = short_entries;
    im.records = {noise(50, 1), {}, noise(70, 2)};
    PkHeaderImage out;
    std::string reason;
    ASSERT_EQ(read_image(build(im), &out, &reason), 0) << reason;
    pk_set_record_place(&out, 0, 1000, 50);
    pk_set_record_place(&out, 1, 1050, 0);
    pk_set_record_place(&out, 2, 1050, 70);
    pk_set_directory_place(&out, out.dir_offset, 1120);
    EXPECT_EQ(pk_record_place(out, 0).offset, 1000u);
    EXPECT_EQ(pk_record_place(out, 0).size, 50u);
    EXPECT_EQ(pk_record_place(out, 1).size, 0u);
    EXPECT_EQ(pk_record_place(out, 2).offset, 1050u);
    EXPECT_EQ(pk_record_place(out, 2).size, 70u);
    uint8_t sig[16], header[74];
    pk_encode_header(out, sig, header);
    EXPECT_EQ(le_get32(header + 4), 1120u) << "end of data";
    if (short_entries) {
      // Entry 3 starts at byte 3 * 10 = 30 of the directory. Its 1120 minus the 1050 of entry 2
      // gives the last record's 70 bytes.
      EXPECT_EQ(le_get32(out.directory.data() + 30), 1120u) << "the closing entry";
    }
  }
}

}  // namespace
