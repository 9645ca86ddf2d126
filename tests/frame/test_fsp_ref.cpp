// Stored file references: the block layout, the older layout, resolving and
// damaged blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "frame/fsp_w.h"
#include "frame/fspglue.h"
#include "frame/inetfsp.h"
#include "frame/mem32_w.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the number low byte first, as the block's own header and lengths are stored.
void le32(Bytes* b, uint32_t v) {
  for (int k = 0; k < 4; ++k) b->push_back(static_cast<uint8_t>(v >> (8 * k)));
}
// High byte first, the order of the numbers inside the Macintosh form.
void be32(Bytes* b, uint32_t v) {
  for (int k = 3; k >= 0; --k) b->push_back(static_cast<uint8_t>(v >> (8 * k)));
}
void be16(Bytes* b, uint16_t v) {
  b->push_back(static_cast<uint8_t>(v >> 8));
  b->push_back(static_cast<uint8_t>(v));
}
// The closing NUL is part of the stored text, so "C:\Media\clip.avi" takes 17 + 1 = 18 bytes.
void text(Bytes* b, const char* t) {
  b->insert(b->end(), t, t + std::strlen(t) + 1);
}

// Gives the block a reference is written to as plain bytes. They are copied while the handle is
// locked, and the handle, which belongs to the caller, is then freed. No handle gives an empty
// result.
Bytes stored(const FileRef* ref) {
  uint32_t size = 0;
  win::HGLOBAL h = fsp_ref_to_handle(ref, &size);
  Bytes out;
  if (!h) return out;
  const uint8_t* p = static_cast<const uint8_t*>(mem_lock(h));
  out.assign(p, p + size);
  mem_unlock(h);
  mem_free(h);
  return out;
}

FileRef* read(const Bytes& b, int* error = nullptr) {
  return fsp_new_ref_from_bytes(b.data(), static_cast<uint32_t>(b.size()), error);
}

// Resolves the reference and returns the path's text. The path belongs to the caller and is freed
// here; the buffer is sized for a URL, since a reference may resolve to one.
std::string resolved(FileRef* ref, int* changed = nullptr, int* kind = nullptr) {
  PathObject* p = nullptr;
  int c = 0;
  EXPECT_EQ(fsp_resolve_ref(ref, &p, &c), 0);
  if (changed) *changed = c;
  if (kind) *kind = p ? p->PathKind() : 0;
  char buf[URL_BUFFER];
  fsp_get_text(p, buf, sizeof buf);
  fsp_free(p);
  return buf;
}

struct Refs : ::testing::Test {
  void SetUp() override { ASSERT_EQ(fs_init(), 1); }
  void TearDown() override { fs_shutdown(); }
};

TEST_F(Refs, WindowsFormIsStoredFieldByFieldAndReadBack) {
  FilePath* path = nullptr;
  ASSERT_EQ(fsp_new_from_text("C:\\Media\\clip.avi", &path), 0);
  FileRef* ref = fsp_new_ref();
  ASSERT_EQ(fsp_ref_set_path(ref, path), 0);
  fsp_free(path);

  // Place 0 is empty; place 1 holds {L1, long text, L2, DOS text}.
  Bytes want;
  // The block starts with the layout number 1 and the count of places. Each place then follows as
  // its length and that many bytes, so an empty place is just a zero length.
  le32(&want, 1);
  le32(&want, 2);
  le32(&want, 0);
  le32(&want, 4 + 18 + 4 + 18);
  le32(&want, 18);
  text(&want, "C:\\Media\\clip.avi");
  le32(&want, 18);
  text(&want, "C:\\Media\\clip.avi");
  Bytes got = stored(ref);
  EXPECT_EQ(got, want);

  FileRef* back = read(got);
  ASSERT_TRUE(back);
  EXPECT_EQ(stored(back), want);
  int changed = 7, kind = 0;
  EXPECT_EQ(resolved(back, &changed, &kind), "C:\\Media\\clip.avi");
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(kind, FSP_KIND_FILE);
  char shown[128];
  fsp_ref_get_display_text(back, shown, sizeof shown, 0);
  // The long text comes first and the DOS text follows in brackets.
  EXPECT_STREQ(shown, "C:\\Media\\clip.avi (C:\\Media\\clip.avi)");

  FileRef* copy = fsp_copy_ref(back);
  EXPECT_EQ(stored(copy), want);
  fsp_free_ref(copy);
  fsp_free_ref(back);
  fsp_free_ref(ref);
}

TEST_F(Refs, OlderLayoutIsReadAsMacintoshFormAndMarkedChanged) {
  Bytes b;
  // The older layout has no layout number and no count; it starts directly with the length of
  // place 0.
  le32(&b, 0);  // form 0
  le32(&b, 0);  // form 1
  le32(&b, 6 + 18);
  be32(&b, 0x01020304);
  be16(&b, 1);
  text(&b, "HD:media:clip.mov");
  FileRef* ref = read(b);
  ASSERT_TRUE(ref);
  EXPECT_EQ(fsp_ref_has_form(ref, 2), 1);
  int changed = 0;
  // The volume name becomes the first folder under "C:\" and the colons become backslashes.
  EXPECT_EQ(resolved(ref, &changed), "C:\\HD\\media\\clip.mov");
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(resolved(ref, &changed), "C:\\HD\\media\\clip.mov");
  // The first resolve used up the changed mark, so the second reports no change.
  EXPECT_EQ(changed, 0);
  // The name kept from the other platform: the text's last part.
  char mac[64] = "x";
  EXPECT_EQ(fsp_ref_mac_name(ref, mac, sizeof mac), 0);
  EXPECT_STREQ(mac, "clip.mov");
  // Written again it takes the current layout, numbers still big-endian.
  Bytes again = stored(ref);
  ASSERT_GE(again.size(), 24u);
  EXPECT_EQ(again[0], 1);
  // Place 2's data starts at offset 20: 8 bytes of header and three lengths of 4, places 0 and 1
  // being empty.
  EXPECT_EQ(again[20], 0x01);
  EXPECT_EQ(again[23], 0x04);
  fsp_free_ref(ref);

  // The record form without a text: volume, folder number and a name.
  Bytes rec;
  le32(&rec, 1);
  le32(&rec, 3);
  le32(&rec, 0);
  le32(&rec, 0);
  // 4 + 2 + 2 + 4 bytes of numbers and a name field of 64, padded with zeros, make 76.
  le32(&rec, 76);
  be32(&rec, 0);
  be16(&rec, 0);
  be16(&rec, 3);
  be32(&rec, 99);
  Bytes name(64, 0);
  std::memcpy(name.data(), "Movie.mov", 9);
  rec.insert(rec.end(), name.begin(), name.end());
  ref = read(rec);
  ASSERT_TRUE(ref);
  // Without a text there is no folder to build from, so the name alone is the result.
  EXPECT_EQ(resolved(ref), "Movie.mov");
  EXPECT_EQ(stored(ref), rec);
  EXPECT_EQ(fsp_ref_mac_name(ref, mac, 5), 0);
  EXPECT_STREQ(mac, "Movi");  // cut to the buffer
  fsp_free_ref(ref);
  // A reference without the other platform's form keeps no such name.
  ref = fsp_new_ref();
  ASSERT_TRUE(ref);
  // Result 2 says the form is missing, and the buffer is emptied so that the name from the call
  // before does not remain.
  EXPECT_EQ(fsp_ref_mac_name(ref, mac, sizeof mac), 2);
  EXPECT_STREQ(mac, "");
  fsp_free_ref(ref);
  EXPECT_EQ(fsp_ref_mac_name(nullptr, mac, sizeof mac), 8004);
}

TEST_F(Refs, UrlFormsResolveToUrlPathsAndOtherFormsAreKept) {
  Bytes b;
  // Six places: 0 to 2 are empty, 3 holds the URL with its NUL (18 + 1 bytes), 4 is empty, and 5
  // holds three raw bytes that must come back unchanged.
  le32(&b, 1);
  le32(&b, 6);
  for (int k = 0; k < 3; ++k) le32(&b, 0);
  le32(&b, 19);
  text(&b, "http://h/a/b.htm?x");
  le32(&b, 0);
  le32(&b, 3);
  b.push_back(0xAA);
  b.push_back(0x00);
  b.push_back(0x55);
  FileRef* ref = read(b);
  ASSERT_TRUE(ref);
  EXPECT_EQ(fsp_ref_place_count(ref), 6);
  int kind = 0;
  EXPECT_EQ(resolved(ref, nullptr, &kind), "http://h/a/b.htm?x");
  EXPECT_EQ(kind, FSP_KIND_URL);
  EXPECT_EQ(stored(ref), b);
  // A file path takes the URL's text; a URL path likewise.
  FilePath* f = fsp_new();
  EXPECT_EQ(fsp_set_from_ref(ref, f, nullptr), 0);
  // The name runs from the last slash to the end, "b.htm?x", with the query included.
  EXPECT_EQ(f->NameLength(), 7);
  UrlPath* u = fs_new_url_path();
  EXPECT_EQ(fsp_set_from_ref(ref, u, nullptr), 0);
  EXPECT_STREQ(u->Text(), "http://h/a/b.htm?x");
  fsp_free(u);
  fsp_free(f);
  fsp_free_ref(ref);
}

TEST_F(Refs, PathWithDosFormFillsPlacesZeroAndOne) {
  FilePath* p = nullptr;
  fsp_new_from_text("\\\\SRV\\SH\\DOCS\\F.TXT", &p);
  FileRef* ref = fsp_new_ref();
  ASSERT_EQ(fsp_ref_set_path_with_dos(ref, p), 0);
  EXPECT_EQ(fsp_ref_has_form(ref, 0), 1);
  EXPECT_EQ(fsp_ref_has_form(ref, 1), 1);
  fsp_free(p);
  // Resolving prefers the Windows form's long text.
  EXPECT_EQ(resolved(ref), "\\\\SRV\\SH\\DOCS\\F.TXT");
  fsp_free_ref(ref);
  EXPECT_EQ(fsp_ref_set_path(nullptr, nullptr), 8004);
  EXPECT_EQ(fsp_resolve_ref(nullptr, nullptr, nullptr), 8004);
  FileRef* empty = fsp_new_ref();
  EXPECT_EQ(resolved(empty), "");
  // An empty reference is only the header: layout number 1 and a count of 0.
  EXPECT_EQ(stored(empty), (Bytes{1, 0, 0, 0, 0, 0, 0, 0}));
  fsp_free_ref(empty);
}

TEST_F(Refs, DamagedBlocksAreRefusedWithTheirErrors) {
  struct Case {
    const char* what;
    Bytes block;
    int error;
  };
  std::vector<Case> cases;
  {
    Bytes b;
    le32(&b, 1);
    le32(&b, 2);
    le32(&b, 1000);  // place 0 runs past the block
    le32(&b, 0);
    cases.push_back({"length beyond the block", b, 8004});
  }
  {
    Bytes b;
    le32(&b, 1);
    le32(&b, 3);  // three places promised, one there
    le32(&b, 0);
    cases.push_back({"places missing", b, 8004});
  }
  {
    Bytes b;
    le32(&b, 1);
    le32(&b, 2);
    le32(&b, 0);
    // The place's own length is right, 12 bytes for three numbers; the fault is inside the form,
    // which gives 5000 and not the 8004 of the other cases.
    le32(&b, 12);
    le32(&b, 40);  // first text longer than the form
    le32(&b, 0);
    le32(&b, 0);
    cases.push_back({"windows form text length", b, 5000});
  }
  {
    Bytes b;
    le32(&b, 1);
    le32(&b, 1);
    // Four letters fill the place completely, so a search for the end of the text has to stop at
    // the place's length.
    le32(&b, 4);
    b.insert(b.end(), {'A', 'B', 'C', 'D'});  // no NUL inside the form
    cases.push_back({"text without its end", b, 8004});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int error = 0;
    EXPECT_EQ(read(c.block, &error), nullptr);
    EXPECT_EQ(error, c.error);
  }
  // Too short to hold a layout: an empty reference.
  Bytes tiny = {1, 0, 0, 0, 0, 0, 0, 0};
  FileRef* ref = read(tiny);
  ASSERT_TRUE(ref);
  EXPECT_EQ(fsp_ref_place_count(ref), 0);
  fsp_free_ref(ref);
  // A stored size beyond the block is refused before reading.
  win::HGLOBAL h = mem_new_copy(tiny.data(), 8);
  // The size passed in is checked against the real block of 8 bytes. After the refusal the handle
  // still belongs to the caller.
  EXPECT_EQ(fsp_new_ref_from_handle(h, 4096), nullptr);
  mem_free(h);
}

TEST_F(Refs, ArbitraryBytesNeverReadOutsideTheBlock) {
  // The fixed seed gives the same blocks on every run, so a failing round can be repeated.
  std::mt19937 random(1234);
  for (int round = 0; round < 3000; ++round) {
    Bytes b(random() % 160);
    // About three bytes in four stay below 24, which makes small lengths likelier, so that more
    // blocks get past the first checks.
    for (uint8_t& x : b) x = static_cast<uint8_t>(random() % 4 == 0 ? random() : random() % 24);
    // Every other round gets layout number 1 if there is room for it, so that the current layout
    // is tried as often as arbitrary first bytes.
    if (b.size() >= 4 && round % 2) {
      b[0] = 1;
      b[1] = b[2] = b[3] = 0;
    }
    FileRef* ref = read(b);
    if (!ref) continue;
    // Whatever was read writes back to a block that reads the same.
    Bytes once = stored(ref);
    // The second write is compared with the first and not with b, which may be in the older layout
    // and so be written differently.
    FileRef* again = read(once);
    ASSERT_TRUE(again);
    EXPECT_EQ(stored(again), once);
    PathObject* p = nullptr;
    fsp_resolve_ref(again, &p, nullptr);
    fsp_free(p);
    fsp_free_ref(again);
    fsp_free_ref(ref);
  }
}

}  // namespace
