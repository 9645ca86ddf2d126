// The media format registry over the viewer services' registrations, the
// format choice for media objects, and the clipboard format converters.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frame/le.h"
#include "frame/mem32_w.h"
#include "host/running_host.h"
#include "host/vokmstrm.h"
#include "host/xtoolreg.h"
#include "media/medfmt.h"
#include "media/medobj.h"
#include "win/gdi.h"
#include "win/gdi_metafile.h"
#include "win/kernel_testing.h"

namespace {

// Copies exactly size bytes, zeros included, because the length is passed and not searched for.
// The size must not exceed the block; it may reach past the data, as when MediaObjectOfAFile reads
// the spare bytes too.
std::string text_of(win::HGLOBAL h, uint32_t size) {
  std::string s(static_cast<const char*>(mem_lock(h)), size);
  mem_unlock(h);
  return s;
}

// Each test gets a folder of its own, named after the test plus a suffix, and a host started on
// it. Paths are set before the start, and teardown undoes things in the reverse direction: the
// format layer first, the host last.
struct RegistryTest : ::testing::Test, host_test::RunningHost {
  void SetUp() override {
    host_dir = std::filesystem::temp_directory_path() /
               ("q5-medfmt-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                test_folder_suffix());
    // A leftover folder has to go first: copy_file without options throws when its target already
    // exists.
    std::filesystem::remove_all(host_dir);
    std::filesystem::create_directories(host_dir / "MORXS");
    std::filesystem::create_directories(host_dir / "win");
    std::filesystem::create_directories(host_dir / "prog");
    std::filesystem::copy_file(Q5_VIEWER_P32, host_dir / "MORXS" / "Lumisrv.p32");
    win::test::set_windows_folder((host_dir / "win").string().c_str());
    win::test::set_program_path((host_dir / "prog" / "q5w32").c_str());
    vok_set_component_folder((host_test::win_path(host_dir / "MORXS") + "\\").c_str());
    // A fatal failure here skips the test body, but gtest still runs TearDown, so the teardown
    // also has to work when the host did not start.
    ASSERT_EQ(vok_host_start_all(), VOK_OK);
  }
  void TearDown() override {
    // The format layer is shut down while the host is still running; stop() ends the host only
    // after that.
    medfmt_shutdown();
    win::test::set_program_path(nullptr);
    stop();
  }
};

// A media object of the test's own offering a list of format ids.
struct FakeMedia {
  // Must stay the first member: the object is passed as a VokInterface by a plain cast, and
  // callers reach the function table through that first pointer.
  const void* ops;
  std::vector<uint16_t> formats;
};
// Made by m_enum and deleted by e_release. It only borrows the media object, which therefore has
// to outlive it.
struct FakeEnum {
  const void* ops;
  const FakeMedia* media;
  size_t next = 0;
};
// Refuses every interface asked for and clears the result, so a caller finds a null pointer and
// not an old one.
VokResult f_query(VokInterface*, const VokIID*, VokInterface** out) {
  if (out) *out = nullptr;
  return VOK_E_NOIFACE;
}
// Keeps no count. It serves as both reference functions of the media objects, so releasing one
// never deletes it and the tests can keep them on the stack.
uint32_t f_ref(VokInterface*) {
  return 1;
}
// The first release deletes the enumerator, whatever references were added through f_ref before
// it. Using it after that release would touch freed memory.
uint32_t e_release(VokInterface* self) {
  delete reinterpret_cast<FakeEnum*>(self);
  return 0;
}
// Hands out one record per call, however many are asked for, and then answers 1 with nothing
// fetched. With {bmp, dib} offered, two calls succeed and the third returns 1. The fetched pointer
// must not be null.
VokResult e_next(VokInterface* self, uint32_t, VwFormatRecord* records, uint32_t* fetched) {
  auto* e = reinterpret_cast<FakeEnum*>(self);
  *fetched = 0;
  if (e->next >= e->media->formats.size()) return 1;
  records[0] = med_format_record(e->media->formats[e->next++]);
  *fetched = 1;
  return VOK_OK;
}
VokResult e_skip(VokInterface*, uint32_t) {
  return VOK_E_NOTIMPL;
}
VokResult e_reset(VokInterface* self) {
  reinterpret_cast<FakeEnum*>(self)->next = 0;
  return VOK_OK;
}
const VwFormatEnumOps kEnumOps = {{f_query, f_ref, e_release}, e_next, e_skip, e_reset};
// Gives no data, so the objects built on kMediaOps can test which format is chosen but not its
// conversion.
VokResult m_data(VokInterface*, const VwFormatRecord*, uint32_t* handle) {
  *handle = 0;
  return VOK_E_NOTIMPL;
}
VokResult m_unused(VokInterface*) {
  return VOK_E_NOTIMPL;
}
// Ignores the direction asked for. The new enumerator belongs to the caller, whose release deletes
// it.
VokResult m_enum(VokInterface* self, uint32_t, VokInterface** out) {
  *out = reinterpret_cast<VokInterface*>(new FakeEnum{&kEnumOps, reinterpret_cast<const FakeMedia*>(self)});
  return VOK_OK;
}
// The order of the entries is the order of the interface's slots. Both reference slots hold f_ref
// and not a deleting release, as the objects are locals of the tests.
const VwMediaObjectOps kMediaOps = {
    {f_query, f_ref, f_ref}, m_data, m_unused, m_unused, m_unused, m_unused, m_enum};

TEST_F(RegistryTest, FormatByExtension) {
  struct Case {
    const char* path;
    int result;
    const char* name;
  } cases[] = {
      {"C:\\m\\photo.PNG", 0, "kVokCfFormat_PNG"},
      {"C:\\m\\photo.jpe", 0, "kVokCfFormat_JPEG"},  // a substring of ".jpg;.jpeg;.jpe"
      {"C:\\m\\photo.jpeg", 0, "kVokCfFormat_JPEG"},
      {"C:\\m\\tone.Wav", 0, "kVokCfFormat_Q3Snd"},  // the first registration listing it
      {"C:\\m\\noext", 0, "kVokCfFormat_BMP"},       // the empty extension is in every list
      {"C:\\m\\thing.xyz", 8006, ""},
      {"", 8004, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Starts as "x" so that the empty name expected of the failing cases proves the buffer was
    // cleared and not just left alone.
    char name[64] = "x";
    EXPECT_EQ(med_format_by_extension(c.path, name, sizeof name), c.result);
    EXPECT_STREQ(name, c.name);
  }
  // Six bytes hold five characters and the terminator. Cutting the name is no error: the result is
  // still 0.
  char small[6];
  EXPECT_EQ(med_format_by_extension("a.png", small, sizeof small), 0);
  EXPECT_STREQ(small, "kVokC") << "cut to the buffer";
  EXPECT_EQ(med_format_by_extension("a.png", nullptr, 4), 8004);
}

// Runs without the fixture, so no host is up. It relies on the other tests stopping theirs. The
// second call also shows that a null category pointer is accepted.
TEST(RegistryWithoutServices, AnswersNoServices) {
  char name[32];
  EXPECT_EQ(med_format_by_extension("a.png", name, sizeof name), 8011);
  EXPECT_FALSE(med_format_category(1, nullptr, 1, nullptr));
}

// The match is exact in case: "image" falls to 64, the value for no category, as does a null text.
// "Movie" counts as 4 only when the flag is true. The same 64 comes back from a failed choice in
// FormatChoice.
TEST(RegistryCategories, TextsToCategories) {
  EXPECT_EQ(med_category_of_text("Image", false), 1u);
  EXPECT_EQ(med_category_of_text("Sound", false), 2u);
  EXPECT_EQ(med_category_of_text("Movie", true), 4u);
  EXPECT_EQ(med_category_of_text("Movie", false), 64u);
  EXPECT_EQ(med_category_of_text("image", true), 64u);
  EXPECT_EQ(med_category_of_text(nullptr, true), 64u);
}

// Mask 1 lists the image registrations only, 2 the sounds, 8 the text
// string; every filter starts with the entry of all patterns.
TEST_F(RegistryTest, ImportFilterByMask) {
  char f[4096];
  ASSERT_EQ(med_import_filter(1, f, sizeof f), 0);
  std::string s = f;
  EXPECT_EQ(s.rfind("All available|", 0), 0u) << s;
  EXPECT_NE(s.find("|PNG picture|*.png|"), std::string::npos) << s;
  EXPECT_EQ(s.find("WAVE sound"), std::string::npos);
  ASSERT_EQ(med_import_filter(2, f, sizeof f), 0);
  s = f;
  EXPECT_NE(s.find("WAVE sound|*.wav|"), std::string::npos) << s;
  EXPECT_EQ(s.find("PNG picture"), std::string::npos);
  ASSERT_EQ(med_import_filter(8, f, sizeof f), 0);
  // The leading entry joins the patterns of the entries behind it, here *.txt and *.rtf, with a
  // semicolon.
  EXPECT_STREQ(f, "All available|*.txt;*.rtf|Text files|*.txt|RTF files|*.rtf|");
  ASSERT_EQ(med_import_filter(4, f, sizeof f), 0);
  EXPECT_EQ(std::string(f).find("picture"), std::string::npos) << "no registration entries for movies";
  // Any buffer: terminated within it.
  for (int size : {1, 10, 40}) {
    // Refilled for each size, so an 'x' still at f[size] shows that the byte just past the allowed
    // room was not written. With size 1 only the empty string fits.
    std::memset(f, 'x', sizeof f);
    ASSERT_EQ(med_import_filter(3, f, size), 0);
    EXPECT_LT(static_cast<int>(std::strlen(f)), size);
    EXPECT_EQ(f[size], 'x');
  }
}

TEST(AllAvailableFilter, JoinsThePatternsOrStops) {
  char out[64];
  int count = 0;
  // The count is of name and pattern pairs, not of single patterns: B brings *.b;*.c as one pair,
  // so three patterns give 2.
  EXPECT_TRUE(med_all_available_filter(out, sizeof out, "A|*.a|B|*.b;*.c|", "All", &count));
  EXPECT_STREQ(out, "All|*.a;*.b;*.c|");
  EXPECT_EQ(count, 2);
  EXPECT_TRUE(med_all_available_filter(out, sizeof out, "", "All", &count));
  EXPECT_STREQ(out, "All||");
  // The full text "All|*.aaaa;*.bbbb|" has 18 characters. With "All|" and "*.aaaa" alone taking
  // ten, even the first pattern leaves no room for the terminator. The call reports false, yet
  // what it leaves is a terminated string.
  char small[10];
  EXPECT_FALSE(med_all_available_filter(small, sizeof small, "A|*.aaaa|B|*.bbbb|", "All", &count));
  EXPECT_LT(std::strlen(small), sizeof small);
}

// The id list starts with BITMAP and DIB, then each accepted registration.
TEST_F(RegistryTest, AcceptedFormats) {
  const MedKnownFormats k = med_known_formats();
  ASSERT_TRUE(k.dib && k.bitmap && k.rich_text && k.metafile);
  uint16_t ids[64] = {};
  uint32_t entries[64] = {};
  int count = 0, entry_count = 0;
  EXPECT_EQ(med_accepted_formats(1, ids, 64, &count, entries, 64, &entry_count), 0);
  ASSERT_GT(count, 2);
  EXPECT_EQ(ids[0], k.bitmap);
  EXPECT_EQ(ids[1], k.dib);
  // The two leading ids have no registration entry, so the entry list is shorter than the id list
  // by two.
  EXPECT_EQ(entry_count, count - 2);
  // Kept aside because the next call overwrites count, and the wider mask is compared with it.
  const int images = count;
  // Without an entry array the entry count is 0, while the ids are still listed in full. The calls
  // below also pass a null pointer for that count.
  EXPECT_EQ(med_accepted_formats(3, ids, 64, &count, nullptr, 0, &entry_count), 0);
  EXPECT_GT(count, images) << "both categories take the sounds too";
  EXPECT_EQ(entry_count, 0);
  EXPECT_EQ(med_accepted_formats(3, ids, 3, &count, nullptr, 0, nullptr), 0);
  EXPECT_EQ(count, 3) << "never past the room";
  EXPECT_EQ(med_accepted_formats(8, ids, 64, &count, nullptr, 0, nullptr), 0);
  EXPECT_EQ(count, 2);
  EXPECT_TRUE(med_format_known(k.dib));
  EXPECT_FALSE(med_format_known(60000));
}

// The format chosen among what an object offers, under each mask.
TEST_F(RegistryTest, FormatChoice) {
  const MedKnownFormats k = med_known_formats();
  // The ids must be nonzero, since the cases below use 0 to mean that nothing was chosen.
  ASSERT_TRUE(k.dib && k.bitmap && k.rich_text && k.metafile);
  const uint16_t bmp = static_cast<uint16_t>(k.bitmap), dib = static_cast<uint16_t>(k.dib);
  const uint16_t meta = static_cast<uint16_t>(k.metafile), rtf = static_cast<uint16_t>(k.rich_text);
  struct Case {
    const char* what;
    std::vector<uint16_t> offered;
    uint32_t mask;
    int result;
    uint16_t chosen;
    uint32_t category;
  } cases[] = {
      {"bitmap and DIB under 1: the DIB", {bmp, dib}, 1, 0, dib, 1},
      {"bitmap alone", {bmp}, 1, 0, bmp, 1},
      {"DIB under 2: nothing", {dib}, 2, 8006, 0, 64},
      {"nothing offered", {}, 1, 8006, 0, 64},
      {"an unknown format", {60000}, 31, 8006, 0, 64},
      {"rich text under 1: not chosen", {rtf}, 1, 8006, 0, 64},
      {"rich text under 8", {rtf}, 8, 0, rtf, 8},
      {"rich text before a DIB under 9: the rich text", {rtf, dib}, 9, 0, rtf, 8},
      {"rich text before a DIB under 1: the DIB", {rtf, dib}, 1, 0, dib, 1},
      {"a metafile no registration reads, alone", {meta}, 1, 8006, 0, 64},
      {"a metafile before a DIB: the DIB", {meta, dib}, 1, 0, dib, 1},
  };
  // Masks add up: 9 is 1 for images plus 8 for rich text. Under 9 the format offered first wins,
  // so rich text beats a later DIB. A bitmap is different: it gives way to a DIB even when the
  // bitmap comes first.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeMedia m{&kMediaOps, c.offered};
    VwFormatRecord r{};
    char name[64];
    // Starts at 0, which no case expects, so the 64 of a failed choice must have been written by
    // the call.
    uint32_t category = 0;
    EXPECT_EQ(med_choose_media_format(c.mask, reinterpret_cast<VokInterface*>(&m), &r, name, sizeof name,
                                      &category),
              c.result);
    EXPECT_EQ(r.format_id, c.chosen);
    EXPECT_EQ(category, c.category);
    if (c.result == 0) {
      EXPECT_EQ(r.one, 1u);
      EXPECT_EQ(r.largest, 2147483647);
    }
  }
  // The rich text's name is the one the choice gives it.
  {
    FakeMedia m{&kMediaOps, {rtf}};
    VwFormatRecord r{};
    char name[64];
    ASSERT_EQ(med_choose_media_format(8, reinterpret_cast<VokInterface*>(&m), &r, name, sizeof name, nullptr),
              0);
    EXPECT_STREQ(name, "Rich Text Format");
  }
  // Asking for one given format that is not offered answers 8013, unlike the 8006 of a choice that
  // finds nothing suitable. A null object answers 8004.
  FakeMedia m{&kMediaOps, {bmp}};
  char name[4];
  EXPECT_EQ(med_find_media_format(reinterpret_cast<VokInterface*>(&m), dib, nullptr, name, sizeof name),
            8013);
  EXPECT_EQ(med_choose_media_format(1, nullptr, nullptr, name, sizeof name, nullptr), 8004);
}

// A one-pixel PNG file.
const uint8_t kDot[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
                        0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
                        0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78,
                        0xDA, 0x63, 0x64, 0x60, 0xF8, 0x5F, 0x0F, 0x00, 0x02, 0x87, 0x01, 0x80, 0xEB, 0x47,
                        0xBA, 0x92, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// A picture the viewer services read from a file: its own format is chosen
// under the image mask, converted through a data stream, and its data
// comes as one block with spare bytes behind it.
TEST_F(RegistryTest, MediaObjectOfAFile) {
  const std::filesystem::path file = host_dir / "dot.png";
  // The stream is a temporary that closes at the end of this statement, so the whole file is on
  // disk before the services open it.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(kDot), sizeof kDot);
  VokInterface* services = med_viewer_services();
  ASSERT_TRUE(services);
  VokInterface* media = nullptr;
  ASSERT_EQ(reinterpret_cast<const VwViewerServicesOps*>(services->ops)
                ->media_from_file(services, host_test::win_path(file).c_str(), &media),
            VOK_OK);
  VwFormatRecord r{};
  char name[64];
  uint32_t category = 0;
  ASSERT_EQ(med_choose_media_format(1, media, &r, name, sizeof name, &category), 0);
  EXPECT_STREQ(name, "kVokCfFormat_PNG");
  EXPECT_EQ(category, 1u);
  EXPECT_TRUE(med_format_convertible(media, r.format_id));
  EXPECT_TRUE(med_format_category(r.format_id, media, 1, &category));
  EXPECT_FALSE(med_format_category(r.format_id, media, 2, &category));
  EXPECT_EQ(med_choose_media_format(2, media, &r, name, sizeof name, &category), 8006);
  uint32_t got = 0;
  EXPECT_EQ(med_media_category(31, media, &got), 0);
  EXPECT_EQ(got, 1u);
  // The refused choice above was given the same record, name and category, so the choice is
  // repeated before the record is used to fetch the data.
  ASSERT_EQ(med_choose_media_format(1, media, &r, name, sizeof name, &category), 0);
  win::HGLOBAL block{};
  uint32_t size = 0;
  // The 512 asks for spare bytes behind the data. They enlarge the block but not the reported
  // size, and they must read as zeros. The block belongs to the caller, who frees it.
  ASSERT_EQ(med_media_data_block(media, &r, &block, &size, 512), 0);
  ASSERT_EQ(size, sizeof kDot);
  ASSERT_EQ(mem_get_size(block), sizeof kDot + 512);
  const std::string bytes = text_of(block, size + 512);
  EXPECT_EQ(bytes.substr(0, size), std::string(reinterpret_cast<const char*>(kDot), sizeof kDot));
  EXPECT_EQ(bytes.substr(size), std::string(512, '\0'));
  mem_free(block);
  // An id next to the chosen one, which the object does not offer. The block variable still holds
  // the freed handle at this point, so finding it empty shows that the failing call cleared it.
  const VwFormatRecord other = med_format_record(r.format_id + 1);
  EXPECT_NE(med_media_data_block(media, &other, &block, &size, 0), 0);
  EXPECT_FALSE(block);
  vok_unk_release(media);
}

// A packed DIB of two by two 24-bit pixels, optionally with colours.
std::vector<uint8_t> dib(int32_t w, int32_t h, uint16_t bits, uint32_t used = 0, uint32_t image = 0,
                         size_t extra_table = 0) {
  // Fields not set below stay zero, among them the compression at offset 16. Offset 20 is the
  // image size and offset 32 the number of colours used; both may be zero.
  std::vector<uint8_t> b(40);
  le_put32(&b[0], 40);
  le_put32(&b[4], static_cast<uint32_t>(w));
  le_put32(&b[8], static_cast<uint32_t>(h));
  le_put16(&b[12], 1);
  le_put16(&b[14], bits);
  le_put32(&b[20], image);
  le_put32(&b[32], used);
  // A colour takes four bytes. Up to 8 bits a used count of zero means the full table, so 8 bits
  // give 1024 bytes, while five used colours give 20. Deeper pictures have a table only if a count
  // is given.
  const size_t table = bits <= 8 ? 4u * (used ? used : (1u << bits)) : 4u * used;
  // Rows are padded to four bytes: two 24-bit pixels are 48 bits, (48 + 31) / 32 is 2, so a row
  // takes 8 bytes and not 6.
  const size_t row = ((static_cast<size_t>(w) * bits + 31) / 32) * 4;
  // Table and pixels are filled with a nonzero byte. A negative height, which marks a DIB stored
  // top row first, counts by its absolute value.
  b.resize(40 + table + extra_table + row * static_cast<size_t>(h < 0 ? -h : h), 0x5A);
  return b;
}

TEST(ClipboardConverters, DibBecomesABmpFile) {
  // 40 header bytes and two rows of 8 make 56, so the file with its 14-byte header has 70. The
  // pixels start at 14 + 40 = 54. The image size field was left zero in the source and is filled
  // in as 16.
  std::vector<uint8_t> d = dib(2, 2, 24);
  win::HGLOBAL out{};
  uint32_t size = 0;
  ASSERT_EQ(med_dib_to_bmp(d.data(), static_cast<uint32_t>(d.size()), &out, &size), 0);
  ASSERT_EQ(size, d.size() + 14);
  const std::string f = text_of(out, size);
  EXPECT_EQ(f.substr(0, 2), "BM");
  EXPECT_EQ(le_get32(f.data() + 2), size);
  EXPECT_EQ(le_get32(f.data() + 10), 54u);
  EXPECT_EQ(le_get32(f.data() + 14 + 20), 16u) << "the image size written back";
  mem_free(out);
  // Eight bits with five colours: the table holds five.
  d = dib(3, 1, 8, 5);
  ASSERT_EQ(med_dib_to_bmp(d.data(), static_cast<uint32_t>(d.size()), &out, &size), 0);
  // The string from text_of is a temporary that lives until the end of the full expression, so
  // reading through its data pointer here is valid.
  EXPECT_EQ(le_get32(text_of(out, size).data() + 10), 14u + 40 + 20);
  mem_free(out);
}

// Headers, colour tables and images that do not fit the block are refused.
TEST(ClipboardConverters, DamagedDibsAreRefused) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"shorter than a header", std::vector<uint8_t>(39)},
      {"header size past the block",
       [] {
         auto b = dib(2, 2, 24);
         le_put32(&b[0], 4000);
         return b;
       }()},
      {"colour table past the block",
       [] {
         // At 8 bits with no used count the table needs 256 * 4 = 1024 bytes, but only 100 follow
         // the header.
         auto b = dib(2, 2, 8);
         b.resize(40 + 100);
         return b;
       }()},
      {"image past the block",
       [] {
         // One byte short is enough to be refused, so the check has to be exact and not rounded.
         auto b = dib(2, 2, 24);
         b.pop_back();
         return b;
       }()},
      {"image size field past the block", dib(2, 2, 24, 0, 100000)},
      {"huge width",
       [] {
         // Needs arithmetic wider than 32 bits. The width times 24 plus 31 would wrap round to 7,
         // giving a row of 0 bytes that seems to fit any block.
         auto b = dib(2, 2, 24);
         le_put32(&b[4], 0x7FFFFFFF);
         return b;
       }()},
      {"odd depth",
       [] {
         auto b = dib(2, 2, 24);
         le_put16(&b[14], 7);
         return b;
       }()},
      {"zero height", dib(2, 0, 24)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    win::HGLOBAL out{};
    // Preset to 7 so that the zero expected after a refusal must come from the call.
    uint32_t size = 7;
    EXPECT_EQ(med_dib_to_bmp(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), &out, &size), 8013);
    EXPECT_FALSE(out);
    EXPECT_EQ(size, 0u);
  }
}

TEST(ClipboardConverters, PictGetsItsPreamble) {
  // The length is passed because the data starts with a zero byte, at which a plain C string would
  // end. Ten bytes of header and the four of "rest" make 14.
  const std::string p("\x00\x20\x00\x00\x00\x00\x00\x10\x00\x10rest", 14);
  win::HGLOBAL out{};
  uint32_t size = 0;
  ASSERT_EQ(med_pict_to_file(reinterpret_cast<const uint8_t*>(p.data()), static_cast<uint32_t>(p.size()),
                             &out, &size),
            0);
  ASSERT_EQ(size, p.size() + 512);
  const std::string f = text_of(out, size);
  EXPECT_EQ(f.substr(0, 512), std::string(512, '\0'));
  EXPECT_EQ(f.substr(512), p);
  mem_free(out);
  // Nine bytes are one short of the ten-byte header. The variable still holds the handle freed
  // above, so the check below shows that a refusal clears it.
  EXPECT_EQ(med_pict_to_file(reinterpret_cast<const uint8_t*>(p.data()), 9, &out, &size), 8013);
  EXPECT_FALSE(out);
}

TEST(ClipboardConverters, MetafilePictureBecomesPlaceable) {
  win::HDC dc = win::CreateMetaFileA(nullptr);
  ASSERT_TRUE(dc);
  win::Rectangle(dc, 0, 0, 50, 40);
  win::HMETAFILE mf = win::CloseMetaFile(dc);
  ASSERT_TRUE(mf);
  // With no buffer the call returns the size the bits need, which is what each converted file
  // holds behind its 22-byte header.
  const win::UINT bits = win::GetMetaFileBitsEx(mf, 0, nullptr);
  struct Case {
    int32_t mm, x, y;
    uint16_t right, bottom, per_inch;
  } cases[] = {{8, 0, 0, 640, 480, 2538},     {1, 300, 200, 300, 200, 96}, {2, 10, 20, 10, 20, 254},
               {4, 1, 1, 1, 1, 100},          {5, 5, 5, 5, 5, 1000},       {6, 7, 7, 7, 7, 1440},
               {8, -100, -50, 640, 480, 2538}};
  // Positive extents pass through unchanged, and the units per inch follow the mapping mode: 254
  // tenths of a millimetre for 2, 100 and 1000 parts of an inch for 4 and 5, 1440 twips for 6. In
  // mode 8, zero or negative extents become 640 by 480. The same metafile serves every round, so a
  // conversion must not delete it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mm);
    win::METAFILEPICT p{c.mm, c.x, c.y, mf};
    win::HGLOBAL out{};
    uint32_t size = 0;
    ASSERT_EQ(med_placeable_metafile(&p, &out, &size), 0);
    ASSERT_EQ(size, bits + 22);
    const std::string f = text_of(out, size);
    EXPECT_EQ(le_get32(f.data()), MED_PLACEABLE_KEY);
    EXPECT_EQ(le_get16(f.data() + 10), c.right);
    EXPECT_EQ(le_get16(f.data() + 12), c.bottom);
    EXPECT_EQ(le_get16(f.data() + 14), c.per_inch);
    EXPECT_EQ(le_get16(f.data() + 20), 0);
    mem_free(out);
  }
  // The raw block as another program hands it over.
  uint8_t block[16];
  // Four 32-bit little-endian values: mapping mode, width, height and metafile handle. A block one
  // byte shorter is refused with 8013, and one whose handle is zero with 8004.
  le_put32(block, 1);
  le_put32(block + 4, 10);
  le_put32(block + 8, 10);
  le_put32(block + 12, mf.v);
  win::HGLOBAL out{};
  uint32_t size = 0;
  EXPECT_EQ(med_placeable_from_block(block, sizeof block, &out, &size), 0);
  mem_free(out);
  EXPECT_EQ(med_placeable_from_block(block, 15, &out, &size), 8013);
  // Deleted only after the last conversion that reads it; the call below gets a zero handle
  // instead.
  win::DeleteMetaFile(mf);
  le_put32(block + 12, 0);
  EXPECT_EQ(med_placeable_from_block(block, sizeof block, &out, &size), 8004);
  EXPECT_FALSE(out);
}

// A media object whose metafile picture is a block it hands out afresh at
// each request, holding a metafile of its own.
struct PictureMedia {
  // The two handles are recorded so that the test can ask, after the conversion, whether the block
  // and the metafile still exist.
  const void* ops;
  win::HGLOBAL handed{};
  win::HMETAFILE metafile{};
};
// Passes the new block and its metafile to the caller, and nothing here frees them. The block is
// filled field by field at offsets 0, 4, 8 and 12, the layout that med_placeable_from_block is
// given above.
VokResult picture_data(VokInterface* self, const VwFormatRecord*, uint32_t* handle) {
  auto* m = reinterpret_cast<PictureMedia*>(self);
  win::HDC dc = win::CreateMetaFileA(nullptr);
  win::Rectangle(dc, 0, 0, 50, 40);
  m->metafile = win::CloseMetaFile(dc);
  m->handed = mem_alloc(sizeof(win::METAFILEPICT), MEM_MOVABLE_ZERO);
  uint8_t* p = static_cast<uint8_t*>(mem_lock(m->handed));
  le_put32(p, 8);
  le_put32(p + 4, 100);
  le_put32(p + 8, 50);
  le_put32(p + 12, m->metafile.v);
  mem_unlock(m->handed);
  *handle = m->handed.v;
  return VOK_OK;
}
// Offers no list of formats; the test passes the record for the metafile picture, standard format
// 3, directly.
VokResult no_formats(VokInterface*, uint32_t, VokInterface** out) {
  *out = nullptr;
  return VOK_E_NOTIMPL;
}
const VwMediaObjectOps kPictureMediaOps = {
    {f_query, f_ref, f_ref}, picture_data, m_unused, m_unused, m_unused, m_unused, no_formats};

// Without the media services, whose free would take both, the picture block
// handed out for the conversion is freed with the metafile it holds.
TEST(MetafileStreamWithoutServices, TheHandedOutPictureGoesWithItsMetafile) {
  ASSERT_FALSE(vok_host_object());
  PictureMedia media{&kPictureMediaOps};
  const VwFormatRecord record = med_format_record(3);
  VokInterface *stream = nullptr, *setup = nullptr;
  // The result is not checked, since the clean-up must happen whether or not a stream could be
  // made. Whatever was returned is released before the handles are examined.
  med_metafile_stream(reinterpret_cast<VokInterface*>(&media), &record, &stream, &setup);
  if (stream) vok_unk_release(stream);
  if (setup) vok_unk_release(setup);
  // Shows that picture_data was called. Otherwise both handles would still be zero, and the two
  // checks below would pass without proving anything.
  ASSERT_TRUE(media.metafile);
  EXPECT_EQ(win::GetMetaFileBitsEx(media.metafile, 0, nullptr), 0u) << "the metafile was left behind";
  EXPECT_EQ(win::GlobalSize(media.handed), 0u) << "the block was left behind";
}

// The converted DIB as a host stream a reader opens; a damaged one makes
// no stream.
TEST_F(RegistryTest, DibStream) {
  std::vector<uint8_t> d = dib(2, 2, 24);
  win::HGLOBAL block = mem_alloc(static_cast<uint32_t>(d.size()), MEM_MOVABLE_ZERO);
  std::memcpy(mem_lock(block), d.data(), d.size());
  mem_unlock(block);
  VokInterface* stream = nullptr;
  VokInterface* setup = nullptr;
  ASSERT_EQ(med_dib_stream(block, &stream, &setup), 0);
  const auto& s = *reinterpret_cast<const VokByteStreamOps*>(stream->ops);
  // The stream is opened before its length is asked for and its bytes are read, and closed before
  // it is released.
  ASSERT_EQ(s.open(stream, 0, 1), VOK_OK);
  uint32_t end = 0;
  ASSERT_EQ(s.get_end(stream, &end), VOK_OK);
  EXPECT_EQ(end, d.size() + 14);
  std::vector<char> bytes(end);
  uint32_t done = 0;
  ASSERT_EQ(s.read(stream, bytes.data(), end, &done), VOK_OK);
  EXPECT_EQ(done, end);
  EXPECT_EQ(std::string(bytes.data(), 2), "BM");
  // The comparison skips the first 24 bytes of the DIB header, because the image size at offset 20
  // is zero in the source and filled in by the conversion.
  EXPECT_EQ(0, std::memcmp(bytes.data() + 14 + 24, d.data() + 24, d.size() - 24))
      << "the DIB follows the file header";
  s.close(stream);
  vok_unk_release(setup);
  vok_unk_release(stream);
  // The block still belongs to the test after the first conversion, so its header can be damaged
  // in place: a header size of 400 goes past its 56 bytes. Both pointers still hold the released
  // objects, so finding them null shows that the failing call cleared them.
  le_put32(mem_lock(block), 400);
  mem_unlock(block);
  EXPECT_EQ(med_dib_stream(block, &stream, &setup), 8013);
  EXPECT_FALSE(stream || setup);
  mem_free(block);
}

}  // namespace
