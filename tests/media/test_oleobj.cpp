// OLE objects without an OLE runtime: records from a compound file made by
// libgsf and a snapshot made by ImageMagick kept byte for byte, damaged
// records kept as they came, both byte orders, the display messages and
// operations against their answers with OLE off, verb names, snapshots
// drawn and rendered, and Make Static over pictures and icons.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "display/dib.h"
#include "display/dib_w.h"
#include "display/pigapi.h"
#include "display/pigdraw.h"
#include "display/pigexec.h"
#include "display/pigfmt.h"
#include "display/rlist.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "media/olecont.h"
#include "media/oleobj.h"
#include "media/olepaste.h"
#include "media_test_util.h"
#include "store/ndgroup.h"
#include "store/record.h"
#include "toolbox/tbole.h"
#include "win/clipboard.h"
#include "win/controls.h"
#include "win/dialogs.h"
#include "win/user_testing.h"

namespace {

using Bytes = std::vector<uint8_t>;
// The fixture folder is a macro that has to be defined when this file is compiled.
const std::string kFixtures = Q5_OLE_FIXTURES;

// A file that cannot be opened gives an empty vector and no failure here. The size checks in
// OleFixtures are what report a missing fixture, so a failure there explains most failures further
// down.
Bytes read_file(const std::string& name) {
  std::ifstream in(kFixtures + "/" + name, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
// The compound-file image and the packed bitmap of the snapshot file.
const Bytes& image() {
  // Read once and kept for the life of the process, so the reference stays valid across tests and
  // a record can be built many times without going back to the disk.
  static const Bytes b = read_file("object.cfb");
  return b;
}
// Callers get a packed bitmap: info header first, pixels right behind it, which is the form a
// record stores.
const Bytes& snapshot() {
  static const Bytes b = [] {
    Bytes f = read_file("snapshot.bmp");
    // A .bmp file starts with a 14-byte file header that a packed bitmap does not have, so it is
    // cut off. A file of 14 bytes or fewer gives an empty snapshot instead of an iterator past the
    // end.
    return f.size() > 14 ? Bytes(f.begin() + 14, f.end()) : Bytes{};
  }();
  return b;
}

// Copies the contents and leaves the block to the caller, who still has to free it. A null handle
// gives an empty vector, so a failed call shows up as a mismatch in the comparison that follows.
Bytes bytes_of(win::HGLOBAL h) {
  Bytes b;
  if (!h) return b;
  const auto* p = static_cast<const uint8_t*>(mem_lock(h));
  b.assign(p, p + mem_get_size(h));
  mem_unlock(h);
  return b;
}
// The caller owns the new block and frees it with mem_free.
win::HGLOBAL block_of(const Bytes& b) {
  return mem_new_copy(b.data(), static_cast<uint32_t>(b.size()));
}

// 40 by 30 pixels, the same as the snapshot, so a picture drawn into these bounds is not scaled:
// snapshot pixel (10, 15) lands on canvas pixel (10 + 10, 20 + 15) = (20, 35).
constexpr win::RECT kBounds{10, 20, 50, 50};

// Packs the two fixtures into a record and returns it as plain bytes, with the block already
// freed. Equal arguments give equal bytes, which is why tests compare against a fresh record()
// rather than a saved copy.
Bytes record(int16_t trigger = 1, bool with_picture = true, win::RECT bounds = kBounds) {
  // The -1 ends up in the word at byte 20. The 1 after it lets ole_packaged_bitmap make a bitmap
  // of the record; the packaging test passes 0 there and the record is kept as an object.
  OleRecordFields f{bounds, trigger, -1, 1, 0};
  const Bytes& s = snapshot();
  win::HGLOBAL h =
      ole_pack_record(f, image().data(), static_cast<uint32_t>(image().size()),
                      with_picture ? s.data() : nullptr, with_picture ? static_cast<uint32_t>(s.size()) : 0);
  Bytes b = bytes_of(h);
  mem_free(h);
  return b;
}

// A display object restored from record bytes for the length of a scope. The outcome is in two
// numbers: made is 1 when the record became a working object, kept is 1 when it could not be read
// and is held as raw bytes.
struct Restored {
  OleDisplayObject o;
  int made = 0, kept = 0;
  explicit Restored(const Bytes& r, DisplayMessageFn fn = ole_display_message) {
    // No bounds are given here, since a sound record brings its own. The object has to be
    // initialised before the restore fills it.
    ole_init_display_object(&o, fn, DOBJ_VISIBLE, nullptr, 0);
    made = ole_restore_record(r.data(), static_cast<uint32_t>(r.size()), &o, &kept);
  }
  // Also runs when an ASSERT leaves the test early, so the object's holdings are released on that
  // path too.
  ~Restored() { ole_release_display(&o.head); }
  DisplayObject* head() { return &o.head; }
  // Writes the object back to record form and frees the block. Comparing the answer with the input
  // bytes is how these tests show that nothing was lost or changed on the way through.
  Bytes made_record(int* result = nullptr) {
    int r = 0;
    win::HGLOBAL h = ole_make_record(head(), &r);
    if (result) *result = r;
    Bytes b = bytes_of(h);
    mem_free(h);
    return b;
  }
};

// A memory canvas of 32-bit pixels, white.
struct Canvas {
  // The three handles belong together: bm is selected into dc for the whole life of the canvas,
  // and old is the bitmap dc had at first, needed again at the end.
  win::HDC dc;
  win::HBITMAP bm;
  win::HGDIOBJ old;
  Canvas(int w, int h) {
    dc = win::CreateCompatibleDC(win::HDC());
    // The depth is given outright because a new memory DC holds a 1 by 1 monochrome bitmap, and a
    // bitmap made compatible with it would have no colours to check.
    bm = win::CreateBitmap(w, h, 1, 32, nullptr);
    old = win::SelectObject(dc, bm);
    win::PatBlt(dc, 0, 0, w, h, win::WHITENESS);
  }
  // The order matters: GDI does not delete a bitmap that is still selected into a DC, so the first
  // one is put back before anything is deleted.
  ~Canvas() {
    win::SelectObject(dc, old);
    win::DeleteDC(dc);
    win::DeleteObject(bm);
  }
  win::COLORREF at(int x, int y) const { return win::GetPixel(dc, x, y); }
};
// A COLORREF keeps red in its lowest byte and blue in its third, the reverse of the usual RRGGBB
// notation, so 0x0000FF is red.
constexpr win::COLORREF kRed = 0x0000FF, kBlue = 0xFF0000, kWhite = 0xFFFFFF;

// Checks the inputs of the other tests. With empty fixtures many comparisons below would set
// nothing against nothing and pass.
TEST(OleFixtures, AreACompoundFileAndAPackedBitmap) {
  ASSERT_GE(image().size(), 512u);
  // The file begins with the bytes D0 CF 11 E0; read least significant byte first they make
  // 0xE011CFD0.
  EXPECT_EQ(le_get32(image().data()), 0xE011CFD0u) << "compound-file signature";
  // A 40-byte header, then 30 rows of 40 pixels at 3 bytes each: 40 + 3600 = 3640. A row is 120
  // bytes, already a multiple of four, so there is no padding to count.
  ASSERT_EQ(snapshot().size(), 40u + 40u * 3 * 30);
  EXPECT_NE(pig_dib_extent(snapshot().data(), snapshot().size()), 0u);
}

// Pins the stored layout: a 42-byte header, then the compound-file image, then the picture. The
// header has the total length at 0, four 16-bit bounds from 10, the trigger at 18, the picture's
// offset and length at 26 and 30, and the image's at 34 and 38. Moving any of them would make
// stored records unreadable.
TEST(OleRecord, PackedAsTheLayoutSays) {
  const Bytes r = record(2);
  const auto n = static_cast<uint32_t>(image().size());
  ASSERT_EQ(r.size(), 42 + n + snapshot().size());
  EXPECT_EQ(le_get32(&r[0]), r.size());
  EXPECT_EQ(le_get16(&r[4]), 0u);
  EXPECT_EQ(le_get32(&r[6]), 0u);
  EXPECT_EQ(le_get16s(&r[10]), 10);
  // The bounds are left, top, right and bottom at 10, 12, 14 and 16, so the first and last words
  // are 10 and 50 for kBounds.
  EXPECT_EQ(le_get16s(&r[16]), 50);
  EXPECT_EQ(le_get16s(&r[18]), 2);
  EXPECT_EQ(le_get16s(&r[20]), -1);
  EXPECT_EQ(le_get32(&r[26]), 42 + n);
  EXPECT_EQ(le_get32(&r[30]), snapshot().size());
  EXPECT_EQ(le_get32(&r[34]), 42u);
  EXPECT_EQ(le_get32(&r[38]), n);
  EXPECT_EQ(Bytes(r.begin() + 42, r.begin() + 42 + n), image());
  // Without a picture its offset still points behind the image.
  const Bytes bare = record(1, false);
  // The offset equals the record's length here, which is valid only because the picture's length
  // is 0. A reader must look at both numbers before it follows the offset.
  EXPECT_EQ(le_get32(&bare[26]), 42 + n);
  EXPECT_EQ(le_get32(&bare[30]), 0u);
  EXPECT_EQ(bare.size(), 42 + n);
}

// A record that is loaded and saved without an edit has to come out identical, including header
// words this code gives no value of its own.
TEST(OleRecord, ReadAndWrittenBackByteForByte) {
  Bytes foreign_words = record(1);
  // Words that are 0 in records made here come back as they were.
  foreign_words[5] = 7;
  // Byte 5 is the upper half of the word at 4, and byte 8 lies inside the 32-bit number at 6. Both
  // are 0 in a record made by record(), so they survive only if the object carries them along.
  foreign_words[8] = 9;
  // The three cases are trigger 0 with a picture, trigger 2 without one, and the record with the
  // altered words.
  for (const Bytes& r : {record(0), record(2, false), foreign_words}) {
    Restored t(r);
    ASSERT_EQ(t.made, 1);
    ASSERT_TRUE(ole_site(t.head()));
    EXPECT_EQ(ole_site(t.head())->image_size(), image().size());
    EXPECT_EQ(t.made_record(), r);
  }
}

// A record that fails any check is refused as an object but not thrown away: its bytes are held
// and written back unchanged, so opening and saving a piece does not destroy data that could not
// be read.
TEST(OleRecord, DamagedRecordsAreKeptAsTheyCame) {
  const Bytes good = record(1);
  const auto n = static_cast<uint32_t>(image().size());
  // Each row overwrites one 32-bit number at byte offset "at" in a sound record, so a row shows
  // that one check works without help from the others. For example, the picture length at 30
  // raised by 4 makes offset plus length end 4 bytes past the record.
  struct Case {
    const char* what;
    uint32_t at;
    uint32_t value;
  } cases[] = {
      {"total beyond the item", 0, static_cast<uint32_t>(good.size() + 1)},
      {"total short of the item", 0, static_cast<uint32_t>(good.size() - 1)},
      {"image not at 42", 34, 40},
      {"image beyond the record", 38, static_cast<uint32_t>(good.size())},
      {"no image", 38, 0},
      {"picture not behind the image", 26, 42 + n + 2},
      {"picture longer than the record", 30, static_cast<uint32_t>(snapshot().size() + 4)},
      {"snapshot header not a bitmap", 42 + n, 12},
  };
  for (const Case& c : cases) {
    // A fresh copy for every row; otherwise the damage of earlier rows would pile up and hide
    // which check refused the record.
    Bytes r = good;
    le_put32(&r[c.at], c.value);
    OleRecordView v;
    EXPECT_EQ(ole_read_record(r.data(), static_cast<uint32_t>(r.size()), &v), OLE_RECORD_DAMAGED) << c.what;
    Restored t(r);
    EXPECT_EQ(t.made, 0) << c.what;
    EXPECT_EQ(t.kept, 1) << c.what;
    EXPECT_TRUE(ole_is_damaged(t.head())) << c.what;
    int result = -1;
    // The comparison is with the damaged bytes, not with the sound record: nothing is repaired on
    // the way.
    EXPECT_EQ(t.made_record(&result), r) << c.what;
    EXPECT_EQ(result, 0) << c.what;
  }
  // Too short for a header at all.
  Restored tiny(Bytes{1, 2, 3});
  // Three bytes cannot hold the 42-byte header, so the length must be tested before any header
  // field is read.
  EXPECT_EQ(tiny.kept, 1);
  EXPECT_EQ(tiny.made_record(), (Bytes{1, 2, 3}));
}

// Turns a record from least to most significant byte first and back, in place. The last argument
// names the direction: 0 for a record still in the first order, 1 for one already turned. It
// matters because the picture offset has to be understood before the picture's header can be
// found.
TEST(OleRecord, BothByteOrdersRoundTrip) {
  for (bool picture : {true, false}) {
    const Bytes native = record(2, picture);
    Bytes r = native;
    ASSERT_EQ(ole_swap_record(r.data(), static_cast<uint32_t>(r.size()), 0), 0);
    // Numbers most significant byte first; the bounds as two 32-bit halves;
    // the image untouched.
    EXPECT_EQ(r[3], native[0]);
    EXPECT_EQ(r[19], native[18]);
    // Bytes 10 to 13 are compared with the same four bytes reversed, so left and top also change
    // places. Left 10 and top 20 are stored as 0A 00 14 00 and become 00 14 00 0A.
    EXPECT_EQ(Bytes(r.begin() + 10, r.begin() + 14),
              Bytes(native.rbegin() + (native.size() - 14), native.rbegin() + (native.size() - 10)));
    const auto n = image().size();
    EXPECT_EQ(Bytes(r.begin() + 42, r.begin() + 42 + n), image());
    // The picture's header starts at 42 + n and its width is the 32-bit number 4 bytes in, so the
    // low byte moves from offset 4 to offset 7. The pixels begin after the 40 header bytes and
    // must not be turned, since they are single bytes.
    if (picture) {
      // The snapshot's width, turned.
      EXPECT_EQ(r[42 + n + 4 + 3], native[42 + n + 4]);
      // Its colour bits are bytes and stay.
      EXPECT_EQ(Bytes(r.begin() + 42 + n + 40, r.end()), Bytes(native.begin() + 42 + n + 40, native.end()));
    }
    ASSERT_EQ(ole_swap_record(r.data(), static_cast<uint32_t>(r.size()), 1), 0);
    EXPECT_EQ(r, native);
  }
  // A picture offset outside the record leaves it alone.
  Bytes bad = record(1);
  // The picture now claims to start at the record's end while its length is still 3640, so it
  // would run past the block.
  le_put32(&bad[26], static_cast<uint32_t>(bad.size()));
  const Bytes before = bad;
  EXPECT_EQ(ole_swap_record(bad.data(), static_cast<uint32_t>(bad.size()), 0), OLE_RECORD_DAMAGED);
  // The offsets have to be checked before the first byte is turned. A refusal halfway would leave
  // a record that is in neither order.
  EXPECT_EQ(bad, before);
  // Ten bytes are fewer than the header, so there are no offsets to read.
  EXPECT_EQ(ole_swap_record(bad.data(), 10, 1), OLE_RECORD_DAMAGED);
}

// The target rectangle decides where and how large the snapshot is drawn; the bounds stored in the
// record play no part here.
TEST(OleDisplay, SnapshotDrawnStretchedIntoTheRectangle) {
  Restored t(record());
  Canvas c(100, 80);
  // The 40 by 30 snapshot at twice its size.
  const win::RECT r{10, 10, 90, 70};
  EXPECT_EQ(ole_draw(t.head(), c.dc, &r), 1);
  EXPECT_EQ(c.at(11, 11), kWhite) << "the snapshot's border";
  // Snapshot pixel (10, 15) is at (30, 40) after doubling and the offset of 10, in the red part;
  // pixel (30, 15) is at (70, 40), in the blue part.
  EXPECT_EQ(c.at(10 + 2 * 10, 10 + 2 * 15), kRed);
  EXPECT_EQ(c.at(10 + 2 * 30, 10 + 2 * 15), kBlue);
  EXPECT_EQ(c.at(5, 5), kWhite) << "outside";
  EXPECT_EQ(c.at(92, 40), kWhite);
}

// Message 0 draws the snapshot for a request of the background or composite
// layer, or for an object that lies on the window layer alone.
TEST(OleDisplay, DrawnForTheLayersTheRequestNames) {
  // "request" is the layer the draw message asks for, "layer" is where the object lies. The last
  // row is the narrow one: with request 0 an object on layers 2 and 8 is not drawn, because it is
  // not on layer 8 alone.
  struct Case {
    int16_t request;
    uint16_t layer;
    bool drawn;
  } cases[] = {{DOBJ_LAYER_2, DOBJ_LAYER_4, true},
               {DOBJ_LAYER_4, DOBJ_LAYER_4, true},
               {DOBJ_LAYER_8, DOBJ_LAYER_4, false},
               {0, DOBJ_LAYER_4, false},
               {0, DOBJ_LAYER_8, true},
               {0, DOBJ_LAYER_2 | DOBJ_LAYER_8, false}};
  for (const Case& k : cases) {
    Restored t(record());
    // The flags are replaced, not added to, so the object lies on exactly the layers of the row.
    t.o.head.flags = static_cast<uint16_t>(DOBJ_VISIBLE | k.layer);
    Canvas c(100, 80);
    const win::RECT all{0, 0, 100, 80};
    // The redraw list covers the whole canvas, so an object that stays undrawn was left out
    // because of its layer and not because its area needed no redraw.
    t.o.head.redraw_list = rl_add_rect(0, &all);
    DisplayMessageArgs a;
    dobj_clear_args(&a);
    a.dc = c.dc;
    a.selector = k.request;
    dobj_send(t.head(), DM_DRAW, &a);
    t.o.head.redraw_list = 0;
    // Drawing can leave a clip region behind, and GetPixel gives no colour for a point outside it.
    // A null region removes the clip before the canvas is read.
    win::SelectClipRgn(c.dc, win::HRGN{});
    EXPECT_EQ(c.at(kBounds.left + 10, kBounds.top + 15), k.drawn ? kRed : kWhite)
        << k.request << " " << k.layer;
  }
}

// An object that needs fitting takes its extent (the picture it shows) at
// its top-left corner once; one without a picture keeps its bounds.
TEST(OleDisplay, FittedToItsExtentOnceWhenAsked) {
  // The bounds are 80 by 60 and the picture is 40 by 30. Fitting keeps the corner (5, 6) and moves
  // the other one to (5 + 40, 6 + 30) = (45, 36).
  Restored t(record(1, true, {5, 6, 85, 66}));
  win::SIZE extent{};
  ASSERT_TRUE(ole_extent_pixels(t.head(), &extent));
  EXPECT_EQ(extent.cx, 40);
  EXPECT_EQ(extent.cy, 30);
  EXPECT_FALSE(ole_fit_to_extent(t.head())) << "not asked for";
  ole_site(t.head())->needs_fit = true;
  EXPECT_TRUE(ole_fit_to_extent(t.head()));
  EXPECT_EQ(t.made_record(), record(1, true, {5, 6, 45, 36}));
  EXPECT_FALSE(ole_site(t.head())->needs_fit);
  ole_site(t.head())->needs_fit = true;
  // The answer says whether the bounds changed, not whether a fit was asked for, so a second fit
  // to the same extent is false.
  EXPECT_FALSE(ole_fit_to_extent(t.head())) << "already at its extent";
  Restored bare(record(1, false, {5, 6, 85, 66}));
  ole_site(bare.head())->needs_fit = true;
  EXPECT_FALSE(ole_fit_to_extent(bare.head()));
  // The request is used up even when there is no picture to take an extent from. Left set, it
  // would be tried again later.
  EXPECT_FALSE(ole_site(bare.head())->needs_fit);
  EXPECT_EQ(bare.made_record(), record(1, false, {5, 6, 85, 66}));
}

TEST(OleDisplay, MessagesAgainstTheirAnswers) {
  Restored t(record(1));
  DisplayMessageArgs a;
  // The arguments are cleared before each message so nothing is carried over from the last one,
  // and they live outside the lambda so a test can read what the handler wrote into them.
  const auto send = [&](int32_t code, int x, int y, int16_t selector = 0) {
    dobj_clear_args(&a);
    a.x = x;
    a.y = y;
    a.selector = selector;
    return ole_display_message(t.head(), code, &a);
  };
  // A hit answers -1 and puts the object into the pointer argument. The point (20, 30) is inside
  // kBounds, while (5, 30) is left of its edge at 10.
  EXPECT_EQ(send(DM_HIT, 20, 30), -1);
  EXPECT_EQ(a.pointer, t.head());
  EXPECT_EQ(send(DM_HIT, 5, 30), 0);
  // Clicks by trigger: 1 takes a single click, 2 a double click, 0 none.
  struct Click {
    int16_t trigger;
    int16_t double_click;
    int32_t answer;
  } clicks[] = {{1, 0, 1}, {1, 1, 0}, {2, 0, 0}, {2, 1, 1}, {0, 0, 0}, {0, 1, 0}};
  for (const Click& k : clicks) {
    Restored u(record(k.trigger));
    dobj_clear_args(&a);
    a.x = 20;
    a.y = 30;
    // For this message the selector tells a double click (1) from a single one (0).
    a.selector = k.double_click;
    // An answer of 1 means the click belongs to the object, even though there is no OLE to run
    // anything. A trigger takes its own kind of click only: with trigger 1 a double click answers
    // 0.
    EXPECT_EQ(ole_display_message(u.head(), DM_ACTIVATE, &a), k.answer) << k.trigger << " " << k.double_click;
    // Nothing ran: the record is what it was.
    EXPECT_EQ(u.made_record(), record(k.trigger));
  }
  EXPECT_EQ(send(DM_ACTIVATE, 200, 200), 0) << "outside the bounds";
  // New bounds go into the record written next.
  dobj_clear_args(&a);
  // The bounds message changes the object alone; the new rectangle reaches the stored form when
  // the record is next written.
  a.rect = {0, 0, 40, 30};
  EXPECT_EQ(ole_display_message(t.head(), DM_SET_BOUNDS, &a), 0);
  EXPECT_EQ(t.made_record(), record(1, true, {0, 0, 40, 30}));
}

// Stands for the store: one slot that keep_state fills on a save and empties on a restore.
win::HGLOBAL g_state{};
// One callback serves both directions. With a block it is a save: the slot takes a duplicate and
// the caller's block is handed back. With null it is a restore: the slot's block goes to the
// caller and the slot is left empty, so a second restore finds nothing.
win::HGLOBAL keep_state(win::HGLOBAL block, int, void*) {
  if (block) {
    mem_free(g_state);
    g_state = mem_dup(block);
    return block;
  }
  win::HGLOBAL h = g_state;
  g_state = nullptr;
  return h;
}

TEST(OleDisplay, WrittenToAndReadFromTheStore) {
  Restored t(record(2));
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.state = keep_state;
  EXPECT_EQ(ole_display_message(t.head(), DM_SAVE_STATE, &a), 0);
  EXPECT_EQ(a.result, 0);
  EXPECT_EQ(bytes_of(g_state), record(2));
  // Built from no bytes at all, so the site found after the message can only have come from the
  // store.
  Restored back(Bytes{});
  dobj_clear_args(&a);
  a.state = keep_state;
  EXPECT_EQ(ole_display_message(back.head(), DM_RESTORE_STATE, &a), 0);
  ASSERT_TRUE(ole_site(back.head()));
  EXPECT_EQ(back.made_record(), record(2));
  // No record to read: 8. An object holding nothing to write: 1223.
  dobj_clear_args(&a);
  a.state = keep_state;
  EXPECT_EQ(ole_display_message(back.head(), DM_RESTORE_STATE, &a), 0);
  // The message itself answers 0 in either case; the failure is reported in the result field, so a
  // caller that looks at the return value alone misses it. The slot is empty because the restore
  // above took its block.
  EXPECT_EQ(a.result, 8);
  OleDisplayObject empty;
  ole_init_display_object(&empty, ole_display_message, DOBJ_VISIBLE, &kBounds, 0);
  dobj_clear_args(&a);
  a.state = keep_state;
  EXPECT_EQ(ole_display_message(&empty.head, DM_SAVE_STATE, &a), 0);
  EXPECT_EQ(a.result, 1223);
  // The failed save did not hand the callback a block, so nothing was stored in place of the
  // missing record.
  EXPECT_FALSE(g_state);
}

// Every operation runs on an object without a site and on one with a site while OLE is off. The
// two answers often differ: a command on a missing site gives 0, while many commands on a site
// give 1 although nothing happens.
TEST(OleDisplay, OperationsGiveTheirAnswersWithOleOff) {
  Restored with(record(1));
  OleDisplayObject none;
  ole_init_display_object(&none, ole_display_message, DOBJ_VISIBLE, &kBounds, 0);
  using Op = int (*)(DisplayObject*);
  struct Row {
    const char* name;
    // A plain function pointer, so the rows that need a second argument wrap the call in a lambda
    // without captures.
    Op op;
    int no_site, off;
  } rows[] = {
      {"verb count", ole_verb_count, 0, 0},
      {"do verb 1", [](DisplayObject* o) { return ole_do_verb(o, 1); }, 0, 1},
      {"primary verb", ole_do_primary_verb, 0, 1},
      {"verb by name", [](DisplayObject* o) { return ole_do_verb_by_name(o, "Nothing"); }, 0, 1},
      {"set iconic", [](DisplayObject* o) { return ole_set_iconic(o, 1); }, 0, 1},
      {"is iconic", ole_is_iconic, 0, 0},
      {"auto update", [](DisplayObject* o) { return ole_set_auto_update(o, 1); }, 0, 1},
      {"update now", ole_update_now, 0, 1},
      {"set trigger", [](DisplayObject* o) { return ole_set_trigger(o, 2); }, 0, 1},
      {"trigger", ole_trigger, 0, 0},
      {"trigger verb", ole_trigger_verb, 0, -1},
      {"set trigger verb name", [](DisplayObject* o) { return ole_set_trigger_verb_name(o, "Edit"); }, 0, 1},
      {"do trigger verb", ole_do_trigger_verb, 0, 1},
      {"package as object", ole_package_as_object, 0, 1},
      {"visible", ole_is_visible, 0, 1},
      {"active", ole_is_active, 0, 0},
      {"deactivate", ole_deactivate, 1, 1},
  };
  // Both objects are used for all rows in turn, so an operation that really changed something
  // would disturb later rows. "trigger" answers 0 even after "set trigger" and although the record
  // holds 1: with OLE off the stored value is not reported.
  for (const Row& r : rows) {
    EXPECT_EQ(r.op(&none.head), r.no_site) << r.name;
    EXPECT_EQ(r.op(with.head()), r.off) << r.name;
  }
  char name[32] = "x";
  int32_t verb = 5;
  EXPECT_EQ(ole_verb_id(with.head(), 1, &verb), 0);
  // The 5 set beforehand shows that the call clears its output; the "x" in name serves the same
  // purpose for the verb's name.
  EXPECT_EQ(verb, 0);
  EXPECT_EQ(ole_verb_name(with.head(), 1, name, sizeof name, 1), 0);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(ole_object_name(with.head(), name, sizeof name), 0);
  EXPECT_EQ(ole_trigger_verb_name(with.head(), name, sizeof name), 0);
  EXPECT_FALSE(ole_object_palette(with.head()));
  // Setters that do nothing leave the record as it was.
  ole_set_trigger_verb(with.head(), 3);
  ole_set_package_as_object(with.head(), 1);
  // This covers the table's setters as well as the two just above, since they all ran on the same
  // object.
  EXPECT_EQ(with.made_record(), record(1));
}

// Each & is dropped, also both of a pair, so "A&&B" becomes "AB". A bracketed part goes with its
// contents, which turns "Open (&O)" into "Open " with the space left. A bracket that is never
// closed is ordinary text.
TEST(OleVerbs, AcceleratorMarksRemoved) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Open (&O)", "Open "}, {"&Edit", "Edit"}, {"A&&B", "AB"},    {"Play (x", "Play (x"},
      {"(a)b(c)", "b"},       {"", ""},          {"Sh&ow", "Show"},
  };
  for (const Case& c : cases) {
    char out[40];
    ole_strip_accelerators(c.in, out, sizeof out);
    EXPECT_STREQ(out, c.out) << c.in;
  }
  // Room for three characters and the terminator: the result is cut to "Pro" and still ends
  // properly.
  char small[4];
  ole_strip_accelerators("&Properties", small, sizeof small);
  EXPECT_STREQ(small, "Pro");
}

// Null and the empty string count as the same name. The marks are ignored wherever they stand on
// either side, so "E&DIT" equals "&e&dit".
TEST(OleVerbs, NamesComparedWithoutCaseAndMarks) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {nullptr, "", true},     {"", nullptr, true},       {"", "Edit", false},      {"Edit", nullptr, false},
      {"&Edit", "edit", true}, {"E&DIT", "&e&dit", true}, {"Edit", "Edits", false}, {"Open", "Edit", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ole_verb_names_equal(c.a, c.b), c.equal)
        << (c.a ? c.a : "null") << " / " << (c.b ? c.b : "null");
  // At most 39 characters take part.
  const std::string long_a(39, 'x'), long_b = long_a + "y";
  // The two names differ only in their 40th character, which is past the part compared, so they
  // count as equal.
  EXPECT_TRUE(ole_verb_names_equal(long_a.c_str(), long_b.c_str()));
}

// Renders a stored record into a bitmap block that the caller frees. The size comes from the given
// rectangle, or from the record's bounds when that is null.
TEST(OleSnapshot, RecordRenderedAtItsBoundsOrTheGivenSize) {
  const Bytes r = record(1, true, {0, 0, 40, 30});
  win::HGLOBAL dib{};
  ASSERT_EQ(ole_record_to_dib(r.data(), static_cast<uint32_t>(r.size()), nullptr, &dib), 0);
  ASSERT_TRUE(dib_block_is_sound(dib));
  {
    const auto* h = static_cast<const DibHeader*>(mem_lock(dib));
    EXPECT_EQ(h->width, 40);
    EXPECT_EQ(h->height, 30);
    mem_unlock(dib);
  }
  Canvas c(40, 30);
  const win::RECT all{0, 0, 40, 30};
  // A bitmap with the right header may still hold wrong pixels, so it is drawn onto a canvas of
  // its own size and sampled there.
  dib_draw(c.dc, dib, &all, &all, win::SRCCOPY);
  EXPECT_EQ(c.at(10, 15), kRed);
  EXPECT_EQ(c.at(30, 15), kBlue);
  EXPECT_EQ(c.at(1, 1), kWhite);
  mem_free(dib);
  const win::RECT half{0, 0, 20, 15};
  // The rectangle overrides the 40 by 30 bounds, so the width is 20.
  ASSERT_EQ(ole_record_to_dib(r.data(), static_cast<uint32_t>(r.size()), &half, &dib), 0);
  EXPECT_EQ(static_cast<const DibHeader*>(mem_lock(dib))->width, 20);
  mem_unlock(dib);
  mem_free(dib);
  // Without a site there is nothing to render.
  const Bytes junk{9, 9, 9};
  EXPECT_EQ(ole_record_to_dib(junk.data(), 3, nullptr, &dib), 4);
  // The variable still held the handle freed above, so this also shows that a refusal clears the
  // output and leaves no stale handle for a caller to free again.
  EXPECT_FALSE(dib);
  // A record without a picture renders as white.
  const Bytes bare = record(1, false, {0, 0, 8, 8});
  ASSERT_EQ(ole_record_to_dib(bare.data(), static_cast<uint32_t>(bare.size()), nullptr, &dib), 0);
  Canvas w(8, 8);
  const win::RECT eight{0, 0, 8, 8};
  dib_draw(w.dc, dib, &eight, &eight, win::SRCCOPY);
  EXPECT_EQ(w.at(4, 4), kWhite);
  mem_free(dib);
}

// Three outcomes: the stored bitmap itself when the sizes agree, a rendering when they do not, and
// answer 1 with no bitmap when the object has to stay an object.
TEST(OleSnapshot, PackagedAsTheStoredPictureOrARendering) {
  win::HGLOBAL bm{};
  // The snapshot's own size: the stored bitmap itself.
  const Bytes r = record(1, true, {0, 0, 40, 30});
  ASSERT_EQ(ole_packaged_bitmap(r.data(), static_cast<uint32_t>(r.size()), nullptr, &bm), 0);
  // Byte equality shows that the picture was copied and not drawn again, so no quality or format
  // is lost at its own size.
  EXPECT_EQ(bytes_of(bm), snapshot());
  mem_free(bm);
  // Another size: rendered at the bounds.
  const win::RECT wide{5, 5, 85, 35};
  // 85 - 5 = 80 pixels wide against the picture's 40, so a rendering is needed.
  ASSERT_EQ(ole_packaged_bitmap(r.data(), static_cast<uint32_t>(r.size()), &wide, &bm), 0);
  ASSERT_TRUE(dib_block_is_sound(bm));
  EXPECT_EQ(static_cast<const DibHeader*>(mem_lock(bm))->width, 80);
  mem_unlock(bm);
  mem_free(bm);
  // "Package as OLE Object", and a record that cannot be read: kept.
  OleRecordFields f{kBounds, 1, -1, 0, 0};
  // The fourth field is 0 here, against the 1 that record() writes, and that alone makes the
  // answer below 1.
  win::HGLOBAL kept = ole_pack_record(f, image().data(), static_cast<uint32_t>(image().size()), nullptr, 0);
  const Bytes as_object = bytes_of(kept);
  mem_free(kept);
  EXPECT_EQ(ole_packaged_bitmap(as_object.data(), static_cast<uint32_t>(as_object.size()), nullptr, &bm), 1);
  EXPECT_FALSE(bm);
  EXPECT_EQ(ole_packaged_bitmap("junk", 4, nullptr, &bm), 1);
  EXPECT_FALSE(bm);
}

// The object drawn by its own message function onto a white canvas.
void draw_in_editor(DisplayObject* o, const Canvas& c, const win::RECT& all) {
  // The object draws only what its redraw list names, so the list is set for this one message and
  // taken off again afterwards.
  o->redraw_list = rl_add_rect(0, &all);
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.dc = c.dc;
  a.selector = DOBJ_LAYER_4;  // the editor's layer, as the screen asks
  dobj_send(o, DM_DRAW, &a);
  o->redraw_list = 0;
  // The drawing leaves the canvas clipped to the object.
  win::SelectClipRgn(c.dc, win::HRGN{});
}

// The eight bytes "ole data" are too short for a record, so the object has no snapshot to show and
// is drawn as a box with two diagonals.
TEST(OleEditor, DamagedObjectDrawnAsACrossedBoxAndKept) {
  OleDisplayObject o;
  const win::RECT box{0, 0, 20, 20};
  ASSERT_EQ(tb_ole_from_stored(&o, "ole data", 8, &box, 4, DOBJ_VISIBLE), 1);
  {
    Canvas c(30, 30);
    draw_in_editor(&o.head, c, {0, 0, 30, 30});
    constexpr win::COLORREF kBlack = 0;
    EXPECT_EQ(c.at(10, 0), kBlack) << "the box";
    EXPECT_EQ(c.at(0, 10), kBlack);
    EXPECT_EQ(c.at(10, 10), kBlack) << "a diagonal";
    // In a 20 by 20 box the falling diagonal has x equal to y, and on the rising one x and y add
    // up to 19, as 4 and 15 do. The point (10, 4) is on neither and shows that the box is not
    // filled.
    EXPECT_EQ(c.at(4, 15), kBlack) << "the other diagonal";
    EXPECT_EQ(c.at(10, 4), kWhite) << "not filled";
    EXPECT_EQ(c.at(25, 25), kWhite) << "outside";
  }
  uint32_t size = 0;
  win::HGLOBAL data = tb_ole_data(&o.head, &size);
  EXPECT_EQ(bytes_of(data), (Bytes{'o', 'l', 'e', ' ', 'd', 'a', 't', 'a'}));
  EXPECT_EQ(size, 8u);
  mem_free(data);
  // The remove message lets go of the kept bytes, so the same variable can be filled again below.
  dobj_send(&o.head, DM_REMOVE, nullptr);
  EXPECT_FALSE(ole_is_damaged(&o.head));
  // A sound one keeps its snapshot and mode for the picture writer.
  const Bytes r = record(2);
  ASSERT_EQ(tb_ole_from_stored(&o, r.data(), static_cast<uint32_t>(r.size()), &kBounds, 1, DOBJ_VISIBLE), 1);
  EXPECT_EQ(o.mode, 1);
  {
    // A sound one shows its snapshot, not a box.
    Canvas c(60, 60);
    draw_in_editor(&o.head, c, {0, 0, 60, 60});
    EXPECT_EQ(c.at(kBounds.left + 10, kBounds.top + 15), kRed);
    EXPECT_EQ(c.at(kBounds.left + 30, kBounds.top + 15), kBlue);
  }
  data = tb_ole_data(&o.head, &size);
  EXPECT_EQ(bytes_of(data), r);
  mem_free(data);
  dobj_send(&o.head, DM_REMOVE, nullptr);
}

// ---- The container's answers with OLE off ----

TEST(OleContainer, AnswersWithOleOff) {
  // Starting reports 0, yet opening and closing a document answer 1, so callers that do not depend
  // on a running OLE carry on as usual.
  EXPECT_EQ(ole_start(), 0);
  EXPECT_EQ(ole_is_available(), 0);
  EXPECT_EQ(ole_open_document(), 1);
  EXPECT_EQ(ole_close_document(), 1);
  for (uint32_t f : {ole_cf_embed_source(), ole_cf_embedded_object(), ole_cf_link_source(),
                     ole_cf_file_name(), ole_cf_object_descriptor()})
    EXPECT_EQ(f, 0u);
  EXPECT_EQ(ole_close_active(), 1);
  EXPECT_EQ(ole_object_present(nullptr), 0);
  EXPECT_EQ(ole_focus_active(), 0);
  EXPECT_EQ(ole_forward_palette_changed(win::WM_PALETTECHANGED, 0, 0), 0);
  ole_ui_activate(nullptr, 1);
  ole_stop();
  // The unit is a hundredth of a millimetre, 2540 to the inch: one inch across and two down. In
  // pixels that is the screen's resolution once and twice, and the null DC means the screen.
  win::SIZE hm{2540, 5080}, px{};
  XformSizeInHimetricToPixels(win::HDC{}, &hm, &px);
  win::HDC screen = win::GetDC(nullptr);
  EXPECT_EQ(px.cx, win::GetDeviceCaps(screen, win::LOGPIXELSX));
  EXPECT_EQ(px.cy, 2 * win::GetDeviceCaps(screen, win::LOGPIXELSY));
  win::ReleaseDC(nullptr, screen);
  // The copy belongs to the caller and goes back through OleStdFreeString. A null string gives
  // null, not an empty copy.
  char* copy = OleStdCopyString("Linked", nullptr);
  EXPECT_STREQ(copy, "Linked");
  OleStdFreeString(copy, nullptr);
  EXPECT_EQ(OleStdCopyString(nullptr, nullptr), nullptr);
}

// Each command that cannot work shows one message box and answers in a way its caller can go on
// with.
TEST(OleContainer, CommandsSayOnceWhyNothingHappens) {
  win::test::clear_message_boxes();
  // The count runs for the whole process, so only the difference counts; other tests may have
  // raised it already.
  const int before = ole_unavailable_said();
  OleDisplayObject o;
  ole_init_display_object(&o, ole_display_message, DOBJ_VISIBLE, &kBounds, 0);
  uint32_t id = 7;
  EXPECT_EQ(ole_insert_object({10, 10}), 0);
  EXPECT_EQ(ole_paste_object({10, 10}, 1, win::HGLOBAL{}), 0);
  EXPECT_EQ(ole_import_object(nullptr, "C:\\a.doc", nullptr, 1, 0, 0, win::HGLOBAL{}, &id), 0);
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(ole_convert_object(&o.head), 1);
  EXPECT_EQ(ole_edit_links(), 1);
  // Insert, paste, import, convert and edit links: five commands, one message each.
  EXPECT_EQ(ole_unavailable_said() - before, 5);
  ASSERT_EQ(win::test::message_boxes().size(), 5u);
  EXPECT_NE(win::test::message_boxes()[0].text.find("cannot be created or activated on this system"),
            std::string::npos);
  // A learner's click on an object stays silent.
  Restored t(record(1));
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.x = 20;
  a.y = 30;
  ole_display_message(t.head(), DM_ACTIVATE, &a);
  EXPECT_EQ(win::test::message_boxes().size(), 5u);
}

// A dragged object offering a file name (or nothing).
struct FakeData final : win::IDataObject {
  std::string name;
  bool has = true;
  // The object lives on the test's stack, so the reference count is constant and a release never
  // deletes it.
  win::ULONG AddRef() override { return 1; }
  win::ULONG Release() override { return 1; }
  win::HRESULT QueryGetData(const win::FORMATETC* f) override {
    // Both format and medium must match. GetData asks the same question first, so the two calls
    // cannot disagree.
    return has && f->cfFormat == ole_file_name_format() && f->tymed == win::TYMED_HGLOBAL
               ? win::S_OK
               : win::DV_E_FORMATETC;
  }
  win::HRESULT GetData(const win::FORMATETC* f, win::STGMEDIUM* m) override {
    *m = win::STGMEDIUM{};
    if (QueryGetData(f) != win::S_OK) return win::DV_E_FORMATETC;
    m->tymed = win::TYMED_HGLOBAL;
    // Not terminated inside its block.
    m->hGlobal = win::GlobalAlloc(win::GMEM_MOVEABLE, name.size());
    // No terminator is copied, so a reader has to take the length from the block's size; one that
    // treats the block as a C string could run past its end.
    std::memcpy(win::GlobalLock(m->hGlobal), name.data(), name.size());
    win::GlobalUnlock(m->hGlobal);
    return win::S_OK;
  }
};

TEST(OleContainer, DroppedDataNamesItsFile) {
  EXPECT_NE(ole_file_name_format(), 0u) << "registered also with OLE off";
  EXPECT_EQ(ole_file_name_format(), win::RegisterClipboardFormatA("FileName"));
  FakeData d;
  d.name = "C:\\Media\\Intro.AVI";
  EXPECT_EQ(ole_data_has_file_name(&d), 1);
  char buffer[64];
  EXPECT_EQ(ole_data_file_name(&d, buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "C:\\Media\\Intro.AVI");
  // Room for 6 gives five characters and the terminator, "C:\Me", and the cut name still counts as
  // found.
  EXPECT_EQ(ole_data_file_name(&d, buffer, 6), 1);
  EXPECT_STREQ(buffer, "C:\\Me");
  // The file's last part, "Intro.AVI", is looked for inside the text without regard to case. The
  // folder name alone, as in the next check, does not count.
  EXPECT_EQ(ole_data_names_file(&d, "play intro.avi now"), 1);
  EXPECT_EQ(ole_data_names_file(&d, "media"), 0);
  // Set to 1 beforehand, so the 0 checked below shows that a refusal clears the size.
  win::SIZE s{1, 1};
  EXPECT_FALSE(ole_data_object_size(&d, &s, 1, buffer, sizeof buffer));
  EXPECT_EQ(s.cx, 0);
  d.has = false;
  EXPECT_EQ(ole_data_has_file_name(&d), 0);
  EXPECT_EQ(ole_data_file_name(&d, buffer, sizeof buffer), 0);
  EXPECT_EQ(ole_data_names_file(&d, "intro.avi"), 0);
  EXPECT_EQ(ole_data_has_file_name(nullptr), 0);
}

TEST(OleContainer, DialogHelpOnlyWhileADialogIsOpen) {
  // Windows gives the same number for the same registered name, so the number is compared with a
  // second registration and not with a constant.
  const uint32_t m = ole_help_message();
  EXPECT_NE(m, 0u);
  EXPECT_EQ(ole_help_message(), m);
  EXPECT_EQ(m, win::RegisterWindowMessageA("OLEUI_MSG_HELP"));
  // Context 0 means that no dialog is open, and then the help call has nothing to show and answers
  // 0.
  ole_set_current_dialog(0);
  EXPECT_EQ(ole_dialog_help(), 0);
}

// ---- Make Static ----

struct MakeStaticTest : media_test::MediaTest {
  // A picture with a rectangle and an OLE item drawn in the mode.
  static win::HGLOBAL picture(int mode, bool ole = true) {
    // The context only points at the two drawing states, so they have to outlive pig_close, which
    // they do as locals of this function.
    PigContext c{};
    PigDrawState emitted, pending;
    pig_state_init(&emitted);
    pig_state_init(&pending);
    c.emitted = &emitted;
    c.pending = &pending;
    EXPECT_EQ(pig_open_writer(1, &c, 64, 64), 0);
    pig_set_mode(&c, 4);
    const win::RECT box{0, 0, 5, 5};
    EXPECT_EQ(pig_record_rect(&c, &box), 0);
    if (ole) {
      // The mode changes only after the rectangle is recorded, so the rectangle is in mode 4 in
      // every picture and the OLE item alone carries the mode under test.
      pig_set_mode(&c, static_cast<uint8_t>(mode));
      const Bytes r = record(1);
      EXPECT_EQ(pig_record_ole(&c, &kBounds, r.data(), static_cast<uint32_t>(r.size())), 0);
    }
    // The finished picture goes to the caller, who frees it.
    return pig_close(&c).picture;
  }
  // Plays a picture and lists the item codes it meets, in order, without drawing them. Only the
  // four kinds named in the loop are listed; a test that expects another kind has to add it there.
  static std::vector<uint16_t> drawing_items(win::HGLOBAL picture) {
    std::vector<uint16_t> out;
    PigPlayContext play;
    // The table takes plain functions, so the lambda cannot capture the vector and reaches it
    // through this static. It is set anew on every call, because the vector it pointed to before
    // is gone.
    static std::vector<uint16_t>* seen;
    seen = &out;
    EXPECT_EQ(pig_draw_begin(&play, picture, 1), 0);
    for (int op : {PIG_RECT, PIG_OLE_OBJECT, PIG_BITMAP, PIG_BITMAP_RECORD})
      play.table.entry[op] = [](PigContext* c) {
        // The first word of an item is its code, which is all the list keeps.
        seen->push_back(le_get16(c->item));
        return int32_t{0};
      };
    EXPECT_EQ(pig_draw_run(&play), 0);
    pig_draw_end(&play);
    return out;
  }
};

// The OLE item is replaced where it stands: the item count and the rectangle in front stay the
// same, and the source picture is left for the caller to free.
TEST_F(MakeStaticTest, OleItemsBecomeBitmapsMaskedByMode) {
  for (int mode : {0, 1, 4}) {
    win::HGLOBAL p = picture(mode);
    win::HGLOBAL made{};
    ASSERT_EQ(ole_picture_make_static(p, 1, &made), 1) << mode;
    const std::vector<uint16_t> items = drawing_items(made);
    ASSERT_EQ(items.size(), 2u) << mode;
    EXPECT_EQ(items[0], PIG_RECT);
    EXPECT_NE(items[1], PIG_OLE_OBJECT);
    // Drawn onto green, the snapshot's white border shows the mode's mask.
    Canvas c(60, 60);
    win::HBRUSH green = win::CreateSolidBrush(0x00FF00);
    const win::RECT all{0, 0, 60, 60};
    win::FillRect(c.dc, &all, green);
    win::DeleteObject(green);
    EXPECT_EQ(pig_draw_to_dc(made, 1, c.dc, 0, 0, 0, nullptr), 0) << mode;
    EXPECT_EQ(c.at(kBounds.left + 10, kBounds.top + 15), kRed) << mode;
    EXPECT_EQ(c.at(kBounds.left + 30, kBounds.top + 15), kBlue) << mode;
    const win::COLORREF border = c.at(kBounds.left + 1, kBounds.top + 1);
    // In mode 4 the white border covers the green. In modes 0 and 1 white is masked out and the
    // green shows through.
    EXPECT_EQ(border, mode == 4 ? kWhite : 0x00FF00u) << mode;
    if (mode == 4) {
      // Unmasked, the bitmap item is the snapshot pixel for pixel.
      Canvas want(60, 60);
      win::HGLOBAL snap = block_of(snapshot());
      // Source and target are both 40 by 30, so there is no scaling to blur the comparison and
      // every pixel has to match.
      const win::RECT src{0, 0, 40, 30};
      dib_draw(want.dc, snap, &src, &kBounds, win::SRCCOPY);
      mem_free(snap);
      int differ = 0;
      for (int y = kBounds.top; y < kBounds.bottom; ++y)
        for (int x = kBounds.left; x < kBounds.right; ++x) differ += c.at(x, y) != want.at(x, y);
      EXPECT_EQ(differ, 0);
    }
    mem_free(made);
    mem_free(p);
  }
}

TEST_F(MakeStaticTest, PicturesWithoutOleOrWithDamagedOleAreLeft) {
  win::HGLOBAL plain = picture(0, false), made{};
  // 0 means there was nothing to convert, and no new picture is made. A picture with an unreadable
  // OLE item answers -1 instead, so a caller can tell the two apart.
  EXPECT_EQ(ole_picture_make_static(plain, 1, &made), 0);
  EXPECT_FALSE(made);
  mem_free(plain);
  PigContext c{};
  PigDrawState e, q;
  pig_state_init(&e);
  pig_state_init(&q);
  c.emitted = &e;
  c.pending = &q;
  ASSERT_EQ(pig_open_writer(1, &c, 64, 64), 0);
  ASSERT_EQ(pig_record_ole(&c, &kBounds, "junk", 4), 0);
  win::HGLOBAL damaged = pig_close(&c).picture;
  EXPECT_EQ(ole_picture_make_static(damaged, 1, &made), -1);
  EXPECT_FALSE(made);
  mem_free(damaged);
}

// The tree: "map" holds "shown", "plain" and "deeper", and "deeper" holds "inner"; "beside" is
// next to "map". Starting at "map", the walk should convert "shown" and "inner", which gives the
// count of 2.
TEST_F(MakeStaticTest, WalkConvertsSelectedIconsAndEverythingBelow) {
  const IconId root = nd_make_id(1, 1);
  const auto add = [&](IconId parent, int16_t type, const char* title) {
    const IconId id = nd_create_icon(1, type, title, 0);
    nd_link_at(id, parent, ND_LIST_MAIN, 10000);
    return id;
  };
  // ASSERT macros return from the function they stand in, so this lambda must return nothing.
  const auto store = [](IconId icon, win::HGLOBAL p) {
    const RecordId id = nd_new_graphics_record(icon);
    ASSERT_NE(id, 0u);
    ASSERT_EQ(rm_put_record(id, PIG_RECORD_TYPE, p, mem_get_size(p)), 0);
    rm_release_record(id, 0);
  };
  const auto items_of = [](IconId icon) {
    const RecordId id = nd_graphics_record(icon);
    // The block belongs to the record store: it is released through its id after reading and not
    // freed.
    win::HGLOBAL h = rm_get_record(id);
    std::vector<uint16_t> out = drawing_items(h);
    rm_release_record(id, 0);
    return out;
  };
  const IconId map = add(root, ND_MAP, "map");
  const IconId shown = add(map, ND_DISPLAY, "shown");
  const IconId plain = add(map, ND_DISPLAY, "plain");
  const IconId deeper = add(map, ND_MAP, "deeper");
  const IconId inner = add(deeper, ND_INTERACTION, "inner");
  const IconId beside = add(root, ND_DISPLAY, "beside");
  store(shown, picture(1));
  store(plain, picture(0, false));
  store(inner, picture(0));
  store(beside, picture(0));
  const std::vector<uint16_t> plain_before = items_of(plain);

  // Cancelled at message 218: nothing changes.
  win::test::clear_message_boxes();
  // Message boxes are answered with button ids: 2 is Cancel, 1 is OK.
  win::test::answer_message_boxes({2});
  EXPECT_EQ(ole_make_static_icons(map, 1, 0), 0);
  ASSERT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_NE(win::test::message_boxes()[0].text.find("permanently convert all OLE objects"),
            std::string::npos);
  // Item 0 is the rectangle, so the OLE object is item 1.
  EXPECT_EQ(items_of(shown)[1], PIG_OLE_OBJECT);

  win::test::answer_message_boxes({1});
  EXPECT_EQ(ole_make_static_icons(map, 1, 0), 2);
  EXPECT_NE(items_of(shown)[1], PIG_OLE_OBJECT);
  EXPECT_NE(items_of(inner)[1], PIG_OLE_OBJECT);
  EXPECT_EQ(items_of(plain), plain_before) << "no OLE item: unchanged";
  EXPECT_EQ(items_of(beside)[1], PIG_OLE_OBJECT) << "the start's siblings are not visited";
}

// ---- Paste Special ----

namespace paste {

void put_text_on_clipboard(const char* text) {
  ASSERT_TRUE(win::OpenClipboard(win::HWND{}));
  win::EmptyClipboard();
  // Text on the clipboard has to end with a terminator, so it is counted in.
  const size_t n = std::strlen(text) + 1;
  win::HGLOBAL h = win::GlobalAlloc(win::GMEM_MOVEABLE, n);
  std::memcpy(win::GlobalLock(h), text, n);
  win::GlobalUnlock(h);
  // From here on the block belongs to the clipboard and must not be freed.
  win::SetClipboardData(win::CF_TEXT, h);
  win::CloseClipboard();
}
void empty_clipboard() {
  if (win::OpenClipboard(win::HWND{})) {
    win::EmptyClipboard();
    win::CloseClipboard();
  }
}

// The data object hands out a copy that the receiver releases, and it offers only formats held in
// plain memory.
TEST(OlePaste, TheClipboardsDataObjectCopiesMemoryFormats) {
  put_text_on_clipboard("hello");
  win::IDataObject* d = nullptr;
  ASSERT_EQ(win::OleGetClipboard(&d), win::S_OK);
  ASSERT_TRUE(d);
  win::FORMATETC text{win::CF_TEXT, nullptr, win::DVASPECT_CONTENT, -1, win::TYMED_HGLOBAL};
  EXPECT_EQ(d->QueryGetData(&text), win::S_OK);
  win::STGMEDIUM m{};
  ASSERT_EQ(d->GetData(&text, &m), win::S_OK);
  EXPECT_EQ(m.tymed, win::TYMED_HGLOBAL);
  EXPECT_STREQ(static_cast<const char*>(win::GlobalLock(m.hGlobal)), "hello");
  win::GlobalUnlock(m.hGlobal);
  win::ReleaseStgMedium(&m);
  EXPECT_FALSE(m.hGlobal);
  // Not there, not a memory medium, or another aspect: refused.
  win::FORMATETC dib = text, bitmap = text, icon = text;
  dib.cfFormat = win::CF_DIB;
  bitmap.cfFormat = win::CF_BITMAP;
  bitmap.tymed = win::TYMED_GDI;
  icon.dwAspect = win::DVASPECT_ICON;
  // Each request changes the accepted one: a format that is not there, a GDI medium, and the icon
  // aspect. Both calls must refuse, since a caller may ask for the data without querying first.
  for (const win::FORMATETC* f : {&dib, &bitmap, &icon}) {
    EXPECT_EQ(d->QueryGetData(f), win::DV_E_FORMATETC);
    EXPECT_EQ(d->GetData(f, &m), win::DV_E_FORMATETC);
  }
  d->Release();
  empty_clipboard();
  EXPECT_LT(win::OleInitialize(nullptr), 0) << "no OLE runtime on this host";
}

TEST(OlePaste, EntriesFollowTheFormatTable) {
  const uint32_t editor = win::RegisterClipboardFormatA("Quillon Display Objects");
  // A process-wide setting, put back to 0 at the end so that later tests do not see this format.
  ole_set_editor_clip_format(editor);
  const uint32_t embed = win::RegisterClipboardFormatA("Embed Source");
  const uint32_t list[] = {win::CF_PALETTE, editor,         win::CF_TEXT,         embed,
                           win::CF_DIB,     win::CF_BITMAP, win::CF_METAFILEPICT, 0};
  OlePasteEntry e[OLE_PASTE_MAX_ENTRIES];
  // The list ends at its 0 and holds seven formats. The palette and "Embed Source" yield no entry,
  // which leaves five, in the list's own order.
  ASSERT_EQ(ole_paste_entries(list, e, OLE_PASTE_MAX_ENTRIES), 5) << "no entry: palette, and OLE formats";
  const struct {
    uint32_t format, medium;
    const char* name;
  } want[] = {{editor, win::TYMED_HGLOBAL, "QN Native"},
              {win::CF_TEXT, win::TYMED_HGLOBAL, "Text"},
              {win::CF_DIB, win::TYMED_HGLOBAL, "Device Independent Bitmap"},
              {win::CF_BITMAP, win::TYMED_GDI, "Bitmap"},
              {win::CF_METAFILEPICT, win::TYMED_MFPICT, "Picture (Metafile)"}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(e[i].format, want[i].format) << i;
    EXPECT_EQ(e[i].medium, want[i].medium) << i;
    EXPECT_STREQ(e[i].name, want[i].name) << i;
    EXPECT_STREQ(e[i].result, want[i].name) << i;
    EXPECT_EQ(e[i].flags, 0u) << i;
  }
  const uint32_t none[] = {win::CF_PALETTE, embed, 0};
  EXPECT_EQ(ole_paste_entries(none, e, OLE_PASTE_MAX_ENTRIES), 0);
  // The result is the number written, not the number there would have been, so it can be used
  // directly as the loop limit.
  EXPECT_EQ(ole_paste_entries(list, e, 2), 2) << "no more than the room";
  ole_set_editor_clip_format(0);
}

// The dialog runs its own message loop and returns only once it is closed, so the test looks at it
// and presses its keys from the idle hook, and checks the findings afterwards.
TEST(OlePaste, DialogOffersWhatTheClipboardHolds) {
  put_text_on_clipboard("hello");
  const uint32_t list[] = {win::CF_DIB, win::CF_TEXT, 0};
  int help_seen = -1, items = -1;
  std::string result_text;
  int step = 0;
  win::test::set_idle_hook([&](win::WPARAM*) {
    if (step == 0) {
      help_seen = ole_current_dialog();
      win::HWND box = win::GetActiveWindow();
      // Control 100 is the list of formats and 102 the text that describes the chosen one.
      items = static_cast<int>(win::SendDlgItemMessageA(box, 100, win::LB_GETCOUNT, 0, 0));
      char text[64] = "";
      win::GetDlgItemTextA(box, 102, text, sizeof text);
      result_text = text;
      win::test::key_press(win::VK_RETURN);
    }
    return ++step < 20;
  });
  // The bitmap format comes first in the list but is not on the clipboard, so the text is the only
  // choice and the one returned.
  EXPECT_EQ(ole_paste_special(list, nullptr), win::CF_TEXT);
  EXPECT_EQ(help_seen, OLE_PASTE_HELP_CONTEXT);
  EXPECT_EQ(items, 1) << "only the text is on the clipboard";
  EXPECT_EQ(result_text, "Text");
  // The help context is set only while the dialog is up; closing it has to clear it, or the help
  // call below would answer for a dialog that is gone.
  EXPECT_EQ(ole_current_dialog(), 0);
  EXPECT_EQ(ole_dialog_help(), 0);
  // Cancelled: nothing chosen.
  step = 0;
  win::test::set_idle_hook([&](win::WPARAM*) {
    if (step == 0) win::test::key_press(win::VK_ESCAPE);
    return ++step < 20;
  });
  EXPECT_EQ(ole_paste_special(list, nullptr), 0u);
  // An empty clipboard offers nothing, and OK cannot choose.
  empty_clipboard();
  step = 0;
  win::test::set_idle_hook([&](win::WPARAM*) {
    // Return at step 0 has nothing to choose and leaves the dialog open; Escape three steps later
    // closes it.
    if (step == 0) win::test::key_press(win::VK_RETURN);
    if (step == 3) win::test::key_press(win::VK_ESCAPE);
    return ++step < 20;
  });
  EXPECT_EQ(ole_paste_special(list, nullptr), 0u);
  // The hook refers to locals of this test, so it must be taken off before they go out of scope.
  win::test::set_idle_hook(nullptr);
}

}  // namespace paste

TEST_F(MakeStaticTest, AMapWithoutOleObjectsChangesNothing) {
  const IconId map = nd_create_icon(1, ND_MAP, "map", 0);
  nd_link_at(map, nd_make_id(1, 1), ND_LIST_MAIN, 10000);
  const IconId shown = nd_create_icon(1, ND_DISPLAY, "shown", 0);
  nd_link_at(shown, map, ND_LIST_MAIN, 10000);
  const RecordId id = nd_new_graphics_record(shown);
  win::HGLOBAL p = picture(0, false);
  ASSERT_EQ(rm_put_record(id, PIG_RECORD_TYPE, p, mem_get_size(p)), 0);
  rm_release_record(id, 0);
  // Creating the icons may have marked the file as changed. The mark is cleared first, so finding
  // it set afterwards could only be the conversion's doing.
  nd_file_entry(1)->flags &= static_cast<uint8_t>(~ND_FILE_CHANGED);
  // With an OK waiting, the 0 below cannot be put down to a cancelled question.
  win::test::answer_message_boxes({1});
  EXPECT_EQ(ole_make_static_icons(map, 0, 0), 0);
  EXPECT_EQ(nd_file_entry(1)->flags & ND_FILE_CHANGED, 0) << "no icon marked changed";
}

}  // namespace
