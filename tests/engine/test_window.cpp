// The presentation-window manager and the window's messages: the display
// list saved and resumed with the objects' own states, the focus and the
// palette, an object-state index that disagrees with its data, missing
// records; freeing and resetting emptying the object cache; displays of a
// library icon taken off and put back; component and page transitions
// pending; forwarded mouse messages good and damaged, keys and paint while
// paused, the first showing noticed once, input-method messages to the
// focus object, the keys given back to a text typed in the edited display,
// and the cover window.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/color_w.h"
#include "display/fx.h"
#include "display/fxplugin.h"
#include "display_test_util.h"
#include "engine/exclick.h"
#include "engine/exkernel.h"
#include "engine/exmove.h"
#include "engine/exrec.h"
#include "engine/exwind.h"
#include "engine/exwmsg.h"
#include "engine/xv.h"
#include "fileops/cllink.h"
#include "fileops/cltable.h"
#include "frame/cache.h"
#include "frame/mem32_w.h"
#include "frame/task.h"
#include "frame/wnd_w.h"
#include "host/pending.h"
#include "host/pending_vok.h"
#include "host/voknotify.h"
#include "store/ndcopy.h"
#include "store/ndlib.h"
#include "text/scroll.h"
#include "text/stylelist.h"
#include "text/tstyle.h"
#include "toolbox/tbtext.h"
#include "toolbox/toolbox_test_util.h"
#include "win/kernel_testing.h"
#include "win/user_peers.h"

namespace {

using engine_test::EngineTest;
using engine_test::Picture;

// Number under which SetUp installs test_kind and TearDown removes it. Objects made by
// add_test_object carry it, which is how their messages reach that handler.
constexpr uint32_t kTestKind = 10;
// The same red in two byte orders: a COLORREF keeps red in its lowest byte, while the pixels read
// back from a window hold it in the highest of three. Comparing a pixel with kRed would look for
// blue.
constexpr win::COLORREF kRed = 0x0000FF;
constexpr uint32_t kRedPx = 0xFF0000;

// A display object kind that saves "state <number>" as its state, notes
// what it gets back, and counts window notices.
struct Seen {
  std::vector<std::string> restored;  // "<number>:<block or none>"
  // Raised once for each object that gets DM_WINDOW_SHOWN, not once per window, so a test
  // expecting 1 must have exactly one test object.
  int shown = 0;
  std::vector<std::string> window_messages;  // "<number>: <message> <wparam> <lparam>"
};
// Global because the handler is a plain function without a context of its own. SetUp replaces it
// with a fresh value, so nothing recorded in one test is seen by the next.
Seen g_seen;

// Tags whatever it saves or records with the object's own number, so a test can tell whether a
// block or message reached the right object. Saving and restoring share the callback a->state:
// given a block it takes the state, given an empty handle it hands the state back.
int32_t test_kind(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  const EngineObjectTail* t = ex_object_tail(o);
  const std::string mine = "state " + std::to_string(t ? t->owner.number : -1);
  switch (code) {
    case DM_SAVE_STATE: {
      // The block stays the handler's own: it is made here, offered to the callback and freed as
      // soon as the callback returns.
      win::HGLOBAL h = mem_new_copy(mine.data(), static_cast<uint32_t>(mine.size()));
      a->state(h, 1, a->pointer);
      mem_free(h);
      return 0;
    }
    case DM_RESTORE_STATE: {
      // A block handed back belongs to the handler, which unlocks and frees it. An empty handle
      // means there is no state for this object and is recorded as "none", which the damaged-index
      // test looks for.
      win::HGLOBAL h = a->state(win::HGLOBAL{}, 1, a->pointer);
      std::string got = "none";
      if (h) {
        // The size has to come from the block, because DM_SAVE_STATE stored the characters without
        // a closing zero.
        got.assign(static_cast<const char*>(mem_lock(h)), mem_get_size(h));
        mem_unlock(h);
        mem_free(h);
      }
      g_seen.restored.push_back(std::to_string(t->owner.number) + ":" + got);
      return 0;
    }
    case DM_WINDOW_SHOWN:
      ++g_seen.shown;
      return 0;
    case DM_WINDOW_MESSAGE:
      // The message number arrives in selector, its wparam in value2 and its lparam in result.
      // Message 269 with 'x' and 7 sent to object 4 is recorded as "4: 269 120 7 with a dc".
      g_seen.window_messages.push_back(std::to_string(t->owner.number) + ": " + std::to_string(a->selector) +
                                       " " + std::to_string(a->value2) + " " + std::to_string(a->result) +
                                       (a->dc ? " with a dc" : ""));
      return 0;
    case DM_FOCUS_CHANGE:
      // Answered here instead of by the default handler; the tests that give these objects the
      // focus expect ex_set_focus_object to succeed.
      return 1;
    default:
      return dobj_default_message(o, code, a);
  }
}

// Starts a piece with two icons. The display "box" holds a red square of 20 by 20 pixels from (10,
// 10) to (30, 30), and the calculation "owner" is the icon that numbered test objects are added
// under. Derived fixtures build on this state, so they must call this SetUp before their own work
// and this TearDown after it.
struct WindowTest : EngineTest {
  IconId box = 0, owner = 0;
  void SetUp() override {
    EngineTest::SetUp();
    win::ShowWindow(stage, win::SW_SHOW);
    scr_read_client_rect(stage);
    g_seen = Seen{};
    ex_set_object_kind_handler(kTestKind, test_kind);
    box = add(root(), ND_DISPLAY, "box");
    Picture().rect({10, 10, 30, 30}, kRed).store(box);
    owner = add(root(), ND_CALC, "owner");
    start();
  }
  void TearDown() override {
    // Objects go while their kind still has its handler, so messages sent during the erasing are
    // still answered by test_kind.
    ex_erase_all();
    ex_set_object_kind_handler(kTestKind, nullptr);
    EngineTest::TearDown();
  }
  // Returns the new object's id, with 0 standing for failure. The id is what ex_find_object_by_id
  // takes and what the first field of a saved index entry holds; the owner icon and number
  // together are the object's label.
  uint32_t add_test_object(int number, win::RECT r) {
    DisplayObject head{};
    head.length = sizeof(DisplayObject);
    head.message = dobj_default_message;
    obj_rect_set(head.bounds, r);
    return ex_add_object(&head, kTestKind, owner, number, 2, 0);
  }
  // The module's saved block as it stands (record numbers and focus).
  static std::vector<uint8_t> saved_block() {
    // Module 13 works with a state of exactly 24 bytes; a restore with 23 is refused. Since this
    // sends a real save, call it before damaging records, not between the damage and the resume.
    std::vector<uint8_t> b(24);
    EngineMessage m;
    m.code = EM_SAVE;
    m.state = b.data();
    m.state_length = 24;
    EXPECT_EQ(ex_send_module(13, &m), 0);
    return b;
  }
  // Record numbers are 16-bit values, low byte first, starting at byte 2. Number 0 is the object
  // list in bytes 2 and 3, number 1 the state index in bytes 4 and 5, number 2 the state data in
  // bytes 6 and 7.
  static uint16_t record_at(const std::vector<uint8_t>& b, int i) {
    return static_cast<uint16_t>(b[2 + 2 * i] | b[3 + 2 * i] << 8);
  }
  // Appends the value lowest byte first, so 0xFFFFFFF0 goes in as F0 FF FF FF.
  static void put32(std::vector<uint8_t>* v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v->push_back(static_cast<uint8_t>(x >> (8 * i)));
  }
  int resume() {
    // The running piece is stopped first, so what a test finds afterwards came from the records
    // and was not simply left over.
    ex_stop();
    return ex_resume_records(records_path().c_str(), 1);
  }
};

TEST_F(WindowTest, SavedAndResumedWithObjectsInPlaceTheirStatesAndTheFocus) {
  ex_display_icon(box, 0);
  // The point given is where the centre goes: the 20 by 20 square lands on 90..110 by 40..60,
  // which explains the left and top checked after the resume.
  ASSERT_EQ(ex_move_object(box, 0, 100, 50, 0), 1);
  const uint32_t a = add_test_object(1, {200, 10, 220, 30});
  const uint32_t b = add_test_object(2, {200, 40, 220, 60});
  ASSERT_TRUE(a && b);
  ASSERT_EQ(ex_set_focus_object(owner, 2), 1);
  // Unlike the move above, this one takes time, and the save comes before it has got anywhere. The
  // resumed left edge must therefore be 90, where the move began, and not 110, where it would have
  // ended.
  ASSERT_EQ(ex_move_object(box, 0, 120, 50, 1000), 1) << "a motion in flight is not carried over";
  ASSERT_EQ(ex_save_state(1), 0);
  ASSERT_EQ(resume(), 0);

  win::RECT r{};
  ASSERT_TRUE(ex_object_rect(box, 0, &r));
  EXPECT_EQ(r.left, 90);
  EXPECT_EQ(r.top, 40);
  EXPECT_EQ(ex_get_motion(box, 0, nullptr), 0);
  // Each object gets its own block back, in the order in which the objects were added.
  EXPECT_EQ(g_seen.restored, (std::vector<std::string>{"1:state 1", "2:state 2"}));
  uint32_t focus = 0;
  int16_t number = 0;
  ex_get_focus_object(&focus, &number);
  EXPECT_EQ(focus, owner);
  EXPECT_EQ(number, 2);
  ex_flush_display();
  EXPECT_EQ(engine_test::stage_pixels(stage).at(100, 50), kRedPx);
}

// On a screen of 256 colours the palette the piece showed comes back with
// the saved state, and a new start shows the file's palette; a true-colour
// screen is left with the palette it has.
TEST_F(WindowTest, ThePaletteComesBackWithTheSavedState) {
  // The depth is changed before color_init, so the colour module starts up on a palette screen.
  // The test sets the display to 32 bits further down.
  ASSERT_TRUE(win::test::set_display(8));
  ASSERT_EQ(color_init(), 1);
  // Bytes of a LOGPALETTE: a 16-bit version and a 16-bit entry count, then four bytes per entry
  // for red, green, blue and flags. Three entries make 4 + 12 = 16 bytes.
  std::vector<uint8_t> lp(4 + 4 * 3);
  const uint16_t version = 0x300, count = 3;
  std::memcpy(lp.data(), &version, 2);
  std::memcpy(lp.data() + 2, &count, 2);
  const uint8_t colours[] = {10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0};
  std::memcpy(lp.data() + 4, colours, 12);
  ASSERT_EQ(color_set_palette(win::CreatePalette(reinterpret_cast<const win::LOGPALETTE*>(lp.data())), 1, 0),
            1);
  const uint32_t shown = color_current_palette_hash();
  ASSERT_EQ(ex_save_state(1), 0);
  // Installing the file's palette between the save and the resume means the resume has to change
  // it back. The two hashes must differ, or the later comparisons would prove nothing.
  ASSERT_EQ(color_install_file_palette(), 1);
  const uint32_t file = color_current_palette_hash();
  ASSERT_NE(file, shown);
  ASSERT_EQ(resume(), 0);
  EXPECT_EQ(color_current_palette_hash(), shown);
  // The piece's palette is put on again so that the new start has something to replace.
  ASSERT_EQ(color_set_palette(win::CreatePalette(reinterpret_cast<const win::LOGPALETTE*>(lp.data())), 1, 0),
            1);
  ex_stop();
  start();
  EXPECT_EQ(color_current_palette_hash(), file) << "a new start";
  color_free_palettes();
  win::test::set_display(32);
  ASSERT_EQ(color_set_palette(win::CreatePalette(reinterpret_cast<const win::LOGPALETTE*>(lp.data())), 1, 0),
            1);
  ASSERT_EQ(ex_save_state(1), 0);
  ASSERT_EQ(resume(), 0);
  EXPECT_EQ(color_current_palette_hash(), shown) << "a true-colour screen keeps the palette it has";
  color_free_palettes();
}

TEST_F(WindowTest, AnIndexThatDisagreesWithItsDataGivesThoseObjectsNoState) {
  const uint32_t a = add_test_object(1, {200, 10, 220, 30});
  const uint32_t b = add_test_object(2, {200, 40, 220, 60});
  ASSERT_EQ(ex_save_state(1), 0);
  const std::vector<uint8_t> block = saved_block();
  // Both numbers are read before either record is overwritten, because saved_block itself sends a
  // save.
  const uint16_t index = record_at(block, 1), data = record_at(block, 2);
  // The data record now holds just the 7 bytes of object 1's state. Each index entry written below
  // is 16 bytes: object id, the 1 that test_kind also passes to a->state, offset into the data,
  // and length.
  ASSERT_EQ(exrec_put_bytes(data, "state 1", 7), 0);
  std::vector<uint8_t> entries;
  for (uint32_t v : {a, 1u, 0u, 7u}) put32(&entries, v);           // sound
  // Offset 4 plus this length ends at 0xFFFFFFF4, far past the 7 bytes there are. Read as signed
  // numbers the end would be -12 and look as if it fitted, so the entry also catches a signed
  // comparison.
  for (uint32_t v : {b, 1u, 4u, 0xFFFFFFF0u}) put32(&entries, v);  // runs past the data
  // An entry whose id no object has must be passed over: the expected list holds the two real
  // objects and nothing else.
  for (uint32_t v : {b + 1000, 1u, 0u, 7u}) put32(&entries, v);    // no such object
  ASSERT_EQ(exrec_put_bytes(index, entries.data(), static_cast<uint32_t>(entries.size())), 0);
  // The altered records must be in the file before resume, which opens it again by its path.
  ASSERT_EQ(exrec_commit(), 0);
  ASSERT_EQ(resume(), 0);
  EXPECT_EQ(g_seen.restored, (std::vector<std::string>{"1:state 1", "2:none"}));
}

TEST_F(WindowTest, MissingOrShortRecordsAnswer5002) {
  add_test_object(1, {200, 10, 220, 30});
  ASSERT_EQ(ex_save_state(1), 0);
  std::vector<uint8_t> block = saved_block();
  // Each case spoils one record of an otherwise good save: an index of 10 bytes, too short for a
  // single 16-byte entry, a data record that is deleted, and an object list cut down to 6 bytes.
  struct Case {
    const char* name;
    int record;
    std::vector<uint8_t> bytes;
    bool remove;
  } cases[] = {
      {"short index", 1, std::vector<uint8_t>(10, 0), false},
      {"no data record", 2, {}, true},
      {"damaged list", 0, {0, 0, 60, 0, 1, 2}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Saving again at the start of each round puts back what the previous case spoiled. The block
    // was read once before the loop, so this relies on the records keeping their numbers from one
    // save to the next.
    ASSERT_EQ(ex_save_state(1), 0);
    const uint16_t number = record_at(block, c.record);
    if (c.remove)
      exrec_delete_record(number);
    else
      exrec_put_bytes(number, c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
    EngineMessage m;
    // The restore goes straight to module 13 instead of through resume, so that the module's own
    // error code is what gets compared.
    m.code = EM_RESTORE;
    m.state = block.data();
    m.state_length = 24;
    EXPECT_EQ(ex_send_module(13, &m), 5002);
  }
  EngineMessage m;
  m.code = EM_RESTORE;
  m.state = block.data();
  // One byte short of the full state. This is refused with a different code than damaged records,
  // so a caller can tell the two apart.
  m.state_length = 23;
  EXPECT_EQ(ex_send_module(13, &m), EX_ERR_STATE_LENGTH);
}

TEST_F(WindowTest, ObjectServicesPrehandleReportAndRelabel) {
  const uint32_t a = add_test_object(1, {10, 10, 30, 30});
  add_test_object(2, {40, 10, 60, 30});
  // The pointer is used only up to ex_unlock_objects below; keep any further use of it above that
  // call.
  DisplayObject* o = ex_find_object_by_id(a);
  ASSERT_TRUE(o);
  DisplayMessageArgs args;
  dobj_clear_args(&args);
  args.x = 20;
  args.y = 20;
  // A starting value that is neither -1 nor 0, so the answers checked below can only have been
  // written by the call.
  int32_t answer = 7;
  EXPECT_FALSE(ex_object_prehandle(o, DM_HIT, &args, &answer)) << "without bit 0x0001 never hit here";
  o->flags = static_cast<uint16_t>(o->flags | EXO_HIT_FIRST | DOBJ_SELECTED);
  args.x = 10;  // on the selection's corner handle
  args.y = 10;
  const bool hit = ex_object_prehandle(o, DM_HIT, &args, &answer);
  EXPECT_TRUE(hit);
  EXPECT_EQ(answer, -1);
  EXPECT_EQ(args.id, a);
  EXPECT_TRUE(ex_object_prehandle(o, DM_HIT_HANDLES, &args, &answer));
  EXPECT_EQ(answer, 0) << "no handle hits";
  // The centre of this rectangle is (200, 105). An object of 20 by 20 around it covers 190..210 by
  // 95..115, so the asked size is dropped and only the place is kept. The false answer comes
  // together with the changed rectangle: the message is adjusted, not finished.
  args.rect = {100, 100, 300, 110};
  EXPECT_FALSE(ex_object_prehandle(o, DM_SET_BOUNDS, &args, &answer));
  EXPECT_EQ(args.rect.left, 190);
  EXPECT_EQ(args.rect.right, 210) << "the object's width about the rectangle's centre";
  EXPECT_EQ(args.rect.top, 95);
  ex_unlock_objects();

  // Two figures packed into one value: the low word is the number of objects, two here, and the
  // high word is read separately.
  const uint32_t four = ex_object_request(4, nullptr);
  EXPECT_EQ(four & 0xFFFF, 2u);
  EXPECT_EQ(four >> 16, 170u);
  // Filled with 0xEE so that the zeros found at bytes 0 and 8 must have been written by the
  // request.
  std::vector<uint8_t> records(24, 0xEE);
  EXPECT_EQ(ex_object_request(5, records.data()), 2u);
  EXPECT_EQ(records[0], 0) << "erasable flag";
  EXPECT_EQ(records[8], 0) << "not ticking";
  EXPECT_EQ(ex_any_mouse_object(), 0);
  ex_relabel_object(owner, 2, owner, 5);
  EXPECT_TRUE(ex_object_exists(owner, 5));
  EXPECT_FALSE(ex_object_exists(owner, 2));
}

// Three displays linked to one library icon, two of them one on the other:
// taken off the screen, they come back at their stored place and in their
// old stacking order; a display of its own stays where it is.
TEST_F(WindowTest, LinkedDisplaysComeBackInTheirPlaceInTheStack) {
  ASSERT_EQ(clib_init(), 1);
  ASSERT_EQ(create(2, "library.q5"), 0);
  const IconId library = nd_create_icon(2, ND_DISPLAY, "library box", 0);
  Picture().rect({10, 10, 30, 30}, kRed).store(library);
  LibraryLink l;
  // The link is built by hand as already resolved: the library by its entry number in the file
  // list, the icon by its id number. All three displays below share this one link.
  l.flags = CLIB_LINK_RESOLVED;
  l.library = static_cast<uint16_t>(cl_new_entry(0, 2, nullptr));
  l.icon = static_cast<uint16_t>(nd_id_number(library));
  l.type = ND_DISPLAY;
  const int link = clib_add_link(1, l, "library box");
  ASSERT_GT(link, 0);
  const IconId a = add(root(), ND_DISPLAY, "a"), b = add(root(), ND_DISPLAY, "b"),
               c = add(root(), ND_DISPLAY, "c");
  for (IconId i : {a, b, c}) nd_set_library_link(i, static_cast<uint16_t>(link));
  const NdPoint placed{100, 50};
  // Here the stored point becomes the top left corner, not the centre as in ex_move_object: the
  // square comes back at 100..120 by 50..70, and the pixel checked at (110, 60) is its middle.
  ASSERT_EQ(nd_put_point(a, 5, &placed), 0);
  // The order matters. Object 1 lies between a and b, so a's neighbour stays on the screen, while
  // b and c are direct neighbours and are both taken off. Putting them back has to cope with a
  // neighbour that was itself removed.
  ex_display_icon(box, 0);
  ex_display_icon(a, 0);
  add_test_object(1, {0, 0, 5, 5});
  ex_display_icon(b, 0);
  ex_display_icon(c, 0);
  add_test_object(2, {0, 0, 5, 5});
  // Lists the objects as pairs of icon and number. Labels are compared and not ids, because the
  // linked displays are taken off and shown anew. The callback captures nothing and gets the
  // vector through its data pointer; its answer 1 carries the walk on to the next object.
  auto stack = [] {
    std::vector<std::pair<uint32_t, int>> out;
    ex_for_each_object_up(
        [](DisplayObject*, EngineObjectTail* t, void* data) {
          static_cast<std::vector<std::pair<uint32_t, int>>*>(data)->push_back(
              {uint32_t{t->owner.icon}, int{t->owner.number}});
          return 1;
        },
        &out, nullptr, nullptr);
    return out;
  };
  const auto before = stack();
  ASSERT_EQ(before.size(), 6u);

  HandleArray taken{};
  ASSERT_EQ(ex_collect_linked_objects(library, &taken), 3);
  for (IconId i : {a, b, c}) EXPECT_FALSE(ex_object_exists(i, 0));
  EXPECT_TRUE(ex_object_exists(box, 0));
  ExLinkedObject first{};
  // Elements are counted from 1. The first one is a, and its remembered neighbour is the owner's
  // object 1, which was added right after it.
  ASSERT_TRUE(wbs_get(&taken, 1, &first));
  EXPECT_EQ(first.icon, a);
  EXPECT_EQ(uint32_t{first.next_icon}, owner);
  EXPECT_EQ(first.next_number, 1);
  ex_reshow_linked_objects(&taken);
  EXPECT_FALSE(wbs_is_valid(&taken)) << "the array is freed";
  EXPECT_EQ(stack(), before);
  win::RECT r{};
  ASSERT_TRUE(ex_object_rect(a, 0, &r));
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.top, 50);
  ex_flush_display();
  EXPECT_EQ(engine_test::stage_pixels(stage).at(110, 60), kRedPx);
  // The displays linked to the library go before the library list is shut down.
  ex_erase_all();
  clib_shutdown();
}

TEST_F(WindowTest, ObjectsOfDeletedIconsAreErasedByTheEditNotice) {
  ex_display_icon(box, 0);
  add_test_object(1, {200, 10, 220, 30});
  // Deleting the icon does not go through the window module; its object is taken off when the
  // notice below arrives. That notice names no icon, and the owner's object has to survive it
  // because its icon is still valid.
  nd_delete_icon(box);
  ASSERT_FALSE(nd_is_valid_icon(box));
  EngineMessage m;
  m.code = EM_EDIT;
  m.notice_kind = EX_EDIT_ICONS_DELETED;
  EXPECT_EQ(ex_send_module(13, &m), 0);
  EXPECT_FALSE(ex_object_exists(box, 0));
  EXPECT_TRUE(ex_object_exists(owner, 1));
  EXPECT_NE(engine_test::stage_pixels(stage).at(20, 20), kRedPx);
}

// Freeing or resetting the window's objects also empties the cache of
// bitmaps made for them.
TEST_F(WindowTest, FreeAndResetEmptyTheObjectCache) {
  // The cache may already be running. The test shuts down only a cache it started itself.
  const bool had_cache = cache_exists() != 0;
  if (!had_cache) {
    ASSERT_EQ(cache_init(4), 1);
  }
  // The entry is put in afresh for each message, since the first one has already emptied the
  // cache.
  for (uint32_t code : {EM_RESET, EM_FREE}) {
    SCOPED_TRACE(code);
    CacheEntry e{};
    e.first = win::CreateBitmap(16, 4, 1, 1, nullptr);
    ASSERT_EQ(cache_put(0, 77, &e), 1);
    ASSERT_EQ(cache_count(), 1);
    EngineMessage m;
    m.code = code;
    EXPECT_EQ(ex_send_module(13, &m), 0);
    EXPECT_EQ(cache_count(), 0);
  }
  if (!had_cache) cache_shutdown();
}

// The inset for 100 by 40 is 40 / 2 - 1 = 19, giving 19..81 by 19..21. Steps are insets too, so a
// negative step makes the rectangle grow and a positive one makes it shrink. The frame counts
// agree with half the height divided by the step, plus one: 20 / 1 + 1 = 21, 20 / 18 + 1 = 2, 20 /
// 140 + 1 = 1.
TEST(ZoomPlan, InsetStepsAndFrames) {
  struct Case {
    win::RECT r;
    int transition, in, smoothness;
    win::RECT first;
    int dx, dy, frames;
  } cases[] = {
      {{0, 0, 100, 40}, 1, 1, 0, {19, 19, 81, 21}, -1, -1, 21},  // inset by min(w, h) / 2 - 1
      {{0, 0, 100, 40}, 2, 1, 0, {0, 19, 100, 21}, 0, -1, 21},   // only vertically
      {{0, 0, 100, 40}, 1, 0, 0, {0, 0, 100, 40}, 1, 1, 21},     // out: from the whole
      {{0, 0, 100, 40}, 1, 1, 120, {19, 19, 81, 21}, -18, -18, 2},
      {{0, 0, 100, 40}, 1, 1, 500, {19, 19, 81, 21}, -140, -140, 1},  // smoothness above 128: one step
  };
  for (const Case& c : cases) {
    const ExZoomPlan p = ex_zoom_plan(c.r, c.transition, c.in, c.smoothness);
    EXPECT_TRUE(win::EqualRect(&p.first, &c.first)) << c.transition << " " << c.smoothness;
    EXPECT_EQ(p.dx, c.dx);
    EXPECT_EQ(p.dy, c.dy);
    EXPECT_EQ(p.frames, c.frames);
  }
}

// Displays with different component transitions before a wait: each is
// pending by its own registry number, so the later one takes its own icon;
// one that is not registered is reported by its shown name and stays 255.
TEST_F(WindowTest, ComponentTransitionsArePendingByTheirRegistryNumber) {
  // Static because the hook below is a function that can capture nothing. It keeps its contents if
  // the test is repeated in the same run, hence the clear.
  static std::vector<std::string> missing;
  missing.clear();
  // A copy of the hooks, put back at the end so that later tests do not report into this test's
  // list.
  const FxHooks engine_hooks = fx_hooks();
  fx_hooks().show_missing = [](const char* name) { missing.push_back(name); };
  vok_registry_clear();
  // Registers each plug-in under its bare symbol, before the service is started. The icons below
  // carry longer shown names, such as "Alpha Blend" for "Alpha", so a search by shown name would
  // find neither.
  for (const char* symbol : {"Alpha", "Wipe"}) {
    const VokRegValue values[] = {{"actorType", VOK_VALUE_INTEGER, 2, nullptr},
                                  {"displayNameString", VOK_VALUE_STRING, 0, symbol},
                                  {"symbolString", VOK_VALUE_STRING, 0, symbol}};
    vok_registry_add(VokRegistrationSpec{symbol[0] == 'A' ? 5 : 6, 1, IID_IVokAsset, 50, "C:\\PLUG\\FX.X32",
                                         values, 3, nullptr, nullptr});
  }
  fx_service_init(fx_service());
  ASSERT_EQ(fx_service_start(fx_service()), 0);
  // String 63 of the icon is the shown name and string 64 the symbol. The symbol finds the
  // plug-in; the shown name is what the missing report contains.
  auto with = [&](const char* symbol, const char* name) {
    const IconId icon = add(root(), ND_DISPLAY, symbol);
    nd_put_str(icon, 63, name);
    nd_put_str(icon, 64, symbol);
    return icon;
  };
  const IconId alpha = with("Alpha", "Alpha Blend"), wipe = with("Wipe", "Soft Wipe"),
               gone = with("Gone", "Gone Away");
  ex_set_pending_transition(0, 0, 0);
  ex_set_pending_transition(FX_PLUGIN, alpha, 63);
  EXPECT_EQ(ex_pending_transition(), FX_PLUGIN + fx_find_plugin("Alpha"));
  ex_set_pending_transition(FX_PLUGIN, wipe, 63);
  EXPECT_EQ(ex_pending_transition(), FX_PLUGIN + fx_find_plugin("Wipe"));
  EXPECT_EQ(ex_pending_transition_icon(), wipe);
  // With no registry number to add, the pending value stays the bare FX_PLUGIN, yet the icon still
  // replaces the previous one.
  ex_set_pending_transition(FX_PLUGIN, gone, 63);
  EXPECT_EQ(ex_pending_transition(), FX_PLUGIN);
  EXPECT_EQ(ex_pending_transition_icon(), gone);
  EXPECT_EQ(missing, std::vector<std::string>{"Gone Away"});
  // The pending transition is dropped while the service is still running; after that the service
  // stops and its registry is cleared.
  ex_reset_transition();
  fx_service_stop(fx_service());
  vok_registry_clear();
  fx_hooks() = engine_hooks;
}

// A page of a framework with a page transition shows its displays, which
// have none of their own, through the page's transition: the framework
// holds it while the page comes.
TEST_F(WindowTest, APagesDisplaysComeThroughThePageTransition) {
  win::test::set_tick(1000);
  nd_delete_icon(owner);  // an empty calculation would stop the run for its editor
  const IconId frame = add(root(), ND_FRAMEWORK, "F");
  nd_set_attr(frame, 0x4040001, FX_BUILD_DOWN);
  const IconId page = add(frame, ND_MAP, "P1");
  const IconId shown = add(page, ND_DISPLAY, "on the page");
  Picture().rect({40, 40, 80, 80}, kRed).store(shown);
  // SetUp started the piece before the framework and its page existed, so it is started again to
  // run through them.
  start();
  // The counter is not reset by the test, so only its growth from here on is meaningful.
  const uint64_t frames = fx_frames_drawn();
  // At most 200 ticks, so a page that does not come fails the assertion below instead of looping
  // for ever.
  for (int i = 0; i < 200 && !ex_object_shown(shown, 0); ++i) ex_tick();
  ASSERT_TRUE(ex_object_shown(shown, 0));
  for (int i = 0; i < 20; ++i) ex_idle_pass(TASK_ALL_KINDS);
  EXPECT_GT(fx_frames_drawn(), frames) << "drawn through the page's transition";
  EXPECT_EQ(engine_test::stage_pixels(stage).at(60, 60), kRedPx);
  EXPECT_FALSE(ex_transition_held()) << "the flush lets the hold go";
}

TEST_F(WindowTest, AZoomInEndsWithTheDisplayShownUnderTheDrivenClock) {
  // The test sets the clock once and does not move it on itself, so the single flush below has to
  // bring the zoom to its end.
  win::test::set_tick(1000);
  nd_set_attr(box, 0x4020001, 1);  // transition 1
  ex_display_icon(box, 0);
  ex_flush_display();
  EXPECT_EQ(engine_test::stage_pixels(stage).at(20, 20), kRedPx);
  EXPECT_TRUE(ex_object_shown(box, 0));
  EXPECT_EQ(ex_object_count(), 1) << "the zoom's own object is gone";
}

// A window of the presentation's own class.
struct MessageTest : WindowTest {
  win::HWND w = nullptr, sender = nullptr;
  std::vector<uint32_t> sender_got;
  // The sender's window procedure has no other way to reach the fixture. It is null outside a
  // test's SetUp and TearDown, and messages arriving then are not recorded.
  static MessageTest* self;
  // Registered before the fixture counts its memory blocks: a class keeps
  // its name for the rest of the run.
  static void SetUpTestSuite() {
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = ex_window_proc;
    wc.lpszClassName = "Q5EngineTestPresentation";
    win::RegisterClassA(&wc);
    win::WNDCLASSA sc{};
    sc.lpfnWndProc = [](win::HWND h, win::UINT msg, win::WPARAM wp, win::LPARAM lp) -> win::LRESULT {
      // Only messages from 0x400 up are kept, the range for a program's own messages, so creation,
      // painting and focus traffic do not disturb the comparison.
      if (msg >= 0x400 && self) self->sender_got.push_back(msg);
      return win::DefWindowProcA(h, msg, wp, lp);
    };
    sc.lpszClassName = "Q5EngineTestSender";
    win::RegisterClassA(&sc);
    // What the window's handlers set up once for the run, before any test
    // counts blocks.
    const win::HWND once = win::CreateWindowExA(0, "Q5EngineTestPresentation", "", win::WS_OVERLAPPED, 0, 0,
                                                10, 10, nullptr, nullptr, nullptr, nullptr);
    win::ShowWindow(once, win::SW_SHOW);
    win::DestroyWindow(once);
  }
  void SetUp() override {
    WindowTest::SetUp();
    self = this;
    // The display engine is moved from the stage to w, so the displays and presses of these tests
    // belong to a window with the real window procedure.
    scr_detach_window();
    w = win::CreateWindowExA(0, "Q5EngineTestPresentation", "", win::WS_OVERLAPPED, 30, 20, 320, 240, nullptr,
                             nullptr, nullptr, nullptr);
    sender = win::CreateWindowExA(0, "Q5EngineTestSender", "", win::WS_OVERLAPPED, 0, 0, 50, 50, nullptr,
                                  nullptr, nullptr, nullptr);
    win::ShowWindow(w, win::SW_SHOW);
    scr_attach_window(w);
    scr_read_client_rect(w);
    ex_reset_tracking();
  }
  void TearDown() override {
    ex_reset_tracking();
    if (sender) win::DestroyWindow(sender);
    // The engine lets go of w before w is destroyed, and the stage is attached again before the
    // base TearDown erases the objects.
    scr_detach_window();
    if (w) win::DestroyWindow(w);
    scr_attach_window(stage);
    self = nullptr;
    WindowTest::TearDown();
  }
  // Sends a forwarded left press at a screen point, from the window.
  win::LRESULT forward(win::HWND from, uint32_t msg, win::POINT screen, uint32_t size,
                       std::vector<uint8_t>* data) {
    // The caller owns the buffer, so it can read afterwards what the receiving window wrote back
    // into it.
    data->assign(size, 0);
    // Layout, lowest byte first: message in bytes 0 and 1, the word 1 in 2 and 3, screen x in 4
    // and 5, screen y in 6 and 7, and the sender's handle in 8 to 11.
    const uint8_t full[12] = {static_cast<uint8_t>(msg),
                              static_cast<uint8_t>(msg >> 8),
                              1,
                              0,
                              static_cast<uint8_t>(screen.x),
                              static_cast<uint8_t>(screen.x >> 8),
                              static_cast<uint8_t>(screen.y),
                              static_cast<uint8_t>(screen.y >> 8),
                              static_cast<uint8_t>(from.v),
                              static_cast<uint8_t>(from.v >> 8),
                              static_cast<uint8_t>(from.v >> 16),
                              static_cast<uint8_t>(from.v >> 24)};
    // A smaller size copies just the beginning: with 6 bytes the block ends after x, with neither
    // y nor the sender. A size of 0 copies nothing.
    if (size) std::memcpy(data->data(), full, std::min<size_t>(size, 12));
    win::COPYDATASTRUCT cd{EXW_FORWARD_KIND, size, data->data()};
    return win::SendMessageA(w, win::WM_COPYDATA, 0, reinterpret_cast<win::LPARAM>(&cd));
  }
};
MessageTest* MessageTest::self = nullptr;

TEST_F(MessageTest, ForwardedMouseMessagesOnlyWhenWholeFromALiveWindowOfOursAndAMouseMessage) {
  // A paused piece ignores presses, which would make every refused case below pass for the wrong
  // reason.
  ASSERT_FALSE(ex_is_paused());
  win::POINT client{40, 30};
  win::POINT screen = client;
  win::ClientToScreen(w, &screen);
  // A handle that was real once but whose window no longer exists, to be told apart from the null
  // handle of the last case.
  const win::HWND gone =
      win::CreateWindowExA(0, "Q5EngineTestSender", "", 0, 0, 0, 5, 5, nullptr, nullptr, nullptr, nullptr);
  win::DestroyWindow(gone);
  struct Case {
    const char* name;
    win::HWND from;
    uint32_t msg, size;
    bool forwarded;
  } cases[] = {
      {"whole", sender, win::WM_LBUTTONDOWN, 12, true},
      {"short block", sender, win::WM_LBUTTONDOWN, 6, false},
      {"empty block", sender, win::WM_LBUTTONDOWN, 0, false},
      {"not a mouse message", sender, win::WM_KEYDOWN, 12, false},
      {"past the mouse messages", sender, 522, 12, false},
      {"a window that is gone", gone, win::WM_LBUTTONDOWN, 12, false},
      {"no window", win::HWND(), win::WM_LBUTTONDOWN, 12, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Tracking and the sender's list start empty for each case, so a press accepted earlier cannot
    // count for a later one.
    ex_reset_tracking();
    sender_got.clear();
    std::vector<uint8_t> data;
    forward(c.from, c.msg, screen, c.size, &data);
    // No display is shown in this test, so an accepted press lands on nothing movable; a refused
    // one leaves the tracking idle. The sender must get exactly one notice for an accepted block
    // and none otherwise.
    EXPECT_EQ(ex_tracking_mode(), c.forwarded ? EXTR_NOT_MOVABLE : EXTR_IDLE) << "the press arrived";
    EXPECT_EQ(sender_got == std::vector<uint32_t>{EXW_FORWARD_NOTICE}, c.forwarded);
    if (c.forwarded) {
      win::POINT pressed{};
      ex_last_press(&pressed, nullptr, nullptr, nullptr);
      EXPECT_EQ(pressed.x, client.x);
      EXPECT_EQ(pressed.y, client.y);
      EXPECT_EQ(data[4] | data[5] << 8, client.x) << "written back in client coordinates";
      EXPECT_EQ(data[6] | data[7] << 8, client.y);
    }
    ex_mouse_up(0, 0);
  }
}

TEST_F(MessageTest, KeysWhilePausedAreNotQueuedAndPaintStillDraws) {
  ex_display_icon(box, 0);
  ASSERT_EQ(ex_set_running(0), 0);
  ASSERT_TRUE(ex_is_paused());
  const int before = exk_key_count();
  win::SendMessageA(w, win::WM_KEYDOWN, 'A', 0);
  win::SendMessageA(w, win::WM_CHAR, 'a', 0);
  EXPECT_EQ(exk_key_count(), before);
  // Invalidating marks the whole client area and UpdateWindow sends the paint message at once. The
  // test calls no flush, so the drawing is left to the paint handling.
  win::InvalidateRect(w, nullptr, 0);
  win::UpdateWindow(w);
  EXPECT_EQ(engine_test::stage_pixels(w).at(20, 20), kRedPx) << "painted while paused";
  // The low word is x and the high word y, so this presses at (20, 20), in the middle of the red
  // square.
  win::SendMessageA(w, win::WM_LBUTTONDOWN, 0, (20 << 16) | 20);
  EXPECT_EQ(ex_tracking_mode(), EXTR_IDLE) << "no mouse handling while paused";
}

// The same key message goes to two windows of the same class. Only the one that is a child of the
// active main window may queue it; w is a top-level window and stands for all others.
TEST_F(MessageTest, KeysAreQueuedWhileRunningInTheActiveMainWindowsTopChild) {
  const win::HWND main =
      win::CreateWindowExA(0, "Q5EngineTestSender", "main", win::WS_OVERLAPPED | win::WS_VISIBLE, 0, 0, 400,
                           300, nullptr, nullptr, nullptr, nullptr);
  const win::HWND child =
      win::CreateWindowExA(0, "Q5EngineTestPresentation", "", win::WS_CHILD | win::WS_VISIBLE, 0, 0, 200, 100,
                           main, nullptr, nullptr, nullptr);
  const win::HWND saved = wnd_main_window();
  wnd_set_main_window(main);
  win::SetActiveWindow(main);
  const int before = exk_key_count();
  win::SendMessageA(w, win::WM_KEYDOWN, 'A', 0);
  EXPECT_EQ(exk_key_count(), before) << "not the active main window's top child";
  win::SendMessageA(child, win::WM_KEYDOWN, 'A', 0);
  win::SendMessageA(child, win::WM_KEYUP, 'A', 0);
  // The press and the release are queued as separate entries, hence two more.
  EXPECT_EQ(exk_key_count(), before + 2);
  // The earlier main window is put back before this one is destroyed. Destroying main takes its
  // child with it.
  wnd_set_main_window(saved);
  win::DestroyWindow(main);
}

TEST_F(MessageTest, TheFirstShowingIsNoticedOnce) {
  add_test_object(1, {0, 0, 5, 5});
  // Notices are counted over the whole run, so the test compares with the counts from before the
  // window was created.
  const int notices = vok_notify_count(EXW_SHOWN_NOTICE), gone = vok_notify_count(EXW_GONE_NOTICE);
  const win::HWND fresh = win::CreateWindowExA(0, "Q5EngineTestPresentation", "", win::WS_OVERLAPPED, 0, 0,
                                               100, 100, nullptr, nullptr, nullptr, nullptr);
  win::ShowWindow(fresh, win::SW_SHOW);
  // Hiding and showing the window again must bring neither a second message to the object nor a
  // second notice.
  win::ShowWindow(fresh, win::SW_HIDE);
  win::ShowWindow(fresh, win::SW_SHOW);
  EXPECT_EQ(g_seen.shown, 1);
  EXPECT_EQ(vok_notify_count(EXW_SHOWN_NOTICE), notices + 1);
  win::DestroyWindow(fresh);
  EXPECT_EQ(vok_notify_count(EXW_GONE_NOTICE), gone + 1);
}

// The input method's composition messages go to the object with the
// keyboard focus, with a device context of the window; without a focus
// object they go nowhere.
TEST_F(MessageTest, InputMethodMessagesReachTheFocusObject) {
  add_test_object(3, {0, 0, 10, 10});
  // Two objects, so the test also shows that the messages go to the focused one alone.
  add_test_object(4, {20, 0, 30, 10});
  ex_set_focus_object(0, 0);
  win::SendMessageA(w, 271, 'a', 1);
  EXPECT_TRUE(g_seen.window_messages.empty());
  ASSERT_TRUE(ex_set_focus_object(owner, 4));
  // The input method's start, composition and end messages, in the order in which they occur while
  // typing. 'x' is 120 in the recorded text.
  for (win::UINT msg : {269u, 271u, 270u}) win::SendMessageA(w, msg, 'x', 7);
  EXPECT_EQ(g_seen.window_messages,
            (std::vector<std::string>{"4: 269 120 7 with a dc", "4: 271 120 7 with a dc",
                                      "4: 270 120 7 with a dc"}));
  ex_set_focus_object(0, 0);
}

TEST_F(MessageTest, TheCoverWindowLiesOverTheWindowOnePixelLarger) {
  const win::HWND cover = ex_cover_window(w);
  ASSERT_TRUE(cover);
  win::RECT over{}, covered{};
  win::GetWindowRect(w, &over);
  win::GetWindowRect(cover, &covered);
  EXPECT_EQ(covered.left, over.left);
  EXPECT_EQ(covered.right, over.right + 1);
  EXPECT_EQ(covered.bottom, over.bottom + 1);
  EXPECT_TRUE(win::IsWindowVisible(cover));
  // The cover is visible but must not become the active window when it is shown.
  EXPECT_NE(win::GetActiveWindow(), cover);
  win::DestroyWindow(cover);
  EXPECT_TRUE(ex_cover_window(w)) << "the class is registered once";
}

// The display open for editing in a window of the presentation's class,
// with the text tool typing into a new text.
struct EditedTextTest : MessageTest {
  // True only if this fixture opened the style table itself; otherwise TearDown leaves the table
  // and the style module as it found them.
  bool own_styles = false;
  void SetUp() override {
    // The window list comes first: its first start keeps a block for good.
    ASSERT_EQ(wl_init(), 1);
    MessageTest::SetUp();
    tool_init();
    tb_set_aspect(1.0);
    if (!ts_table_exists(1)) {
      ASSERT_EQ(txtstyle_init(), 1);
      ASSERT_EQ(ts_open_table(1), 0);
      own_styles = true;
    }
    // The display is opened only once the toolbox and the text styles are ready, and the text tool
    // is chosen last, within the open edit.
    ASSERT_EQ(img_open_for_edit(box, 1), 1);
    ASSERT_EQ(tb_select_tool(TB_TEXT_TOOL), 1);
  }
  void TearDown() override {
    // Undone from the inside out: typing ends, the edit is committed if still open, and then the
    // tool windows and styles go. The window list was started first and is therefore shut down
    // last, after the base fixture.
    tb_select_tool(TB_POINTER);
    tb_text_reset();
    if (tb_editing()) img_commit_edit();
    tbwind_shutdown();
    if (own_styles) {
      ts_close_table(1);
      txtstyle_shutdown();
    }
    MessageTest::TearDown();
    wl_shutdown();
  }
  // A whole click of move, press and release, handed straight to the toolbox. It does not pass
  // through the window procedure, so the focus handling under test is not involved in starting the
  // text.
  void click_text_tool(int x, int y) {
    for (int kind : {TK_MOVE, TK_PRESS, TK_RELEASE}) {
      ToolEvent e{};
      e.x = e.raw_x = x;
      e.y = e.raw_y = y;
      e.buttons = 1;
      e.window = w;
      tb_send_tool_message(w, &e, kind);
    }
  }
};

// A press in the window, in its frame too, gives the keys back to the text
// being typed when another window took them; the text's caret follows the
// window's focus. Without a text being typed a press moves no focus.
TEST_F(EditedTextTest, APressGivesTheKeysBackToTheTextBeingTyped) {
  ASSERT_EQ(scr_window(), w);
  // The focus is put elsewhere first, so that a press that wrongly moved it would show.
  win::SetFocus(sender);
  win::SendMessageA(w, win::WM_NCLBUTTONDOWN, 2, 0);
  EXPECT_EQ(win::GetFocus(), sender) << "no text is being typed";

  click_text_tool(40, 60);
  const TextHandle text = tb_active_text();
  ASSERT_TRUE(text);
  ASSERT_TRUE(tb_text_object_editing());
  EXPECT_EQ(win::GetFocus(), w);
  EXPECT_TRUE(ed_is_active(text));
  // Another window takes the keys: the text stays open but goes inactive, and the press in the
  // frame below has to bring both back.
  win::SetFocus(sender);
  EXPECT_FALSE(ed_is_active(text)) << "the window lost the keys";
  win::SendMessageA(w, win::WM_NCLBUTTONDOWN, 2, 0);
  EXPECT_EQ(win::GetFocus(), w);
  EXPECT_TRUE(ed_is_active(text)) << "the window has the keys again";
  win::SetFocus(sender);
  // Five pixels right of and below the click that began the text, so the press falls inside it.
  // The handle must stay the same; a different one would mean a second text had been started.
  const win::POINT inside{45, 65};
  win::SendMessageA(w, win::WM_LBUTTONDOWN, 1, (inside.y << 16) | inside.x);
  win::SendMessageA(w, win::WM_LBUTTONUP, 0, (inside.y << 16) | inside.x);
  EXPECT_EQ(win::GetFocus(), w);
  EXPECT_EQ(tb_active_text(), text) << "a press inside keeps typing into it";
}

}  // namespace
