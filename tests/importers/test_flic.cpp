// The FLIC importer library through its exports: generated movies of every
// sub-chunk kind decoded frame for frame as ffmpeg decodes them, the header
// rules, the restart after the last frame, and damaged files that must end
// with the bad-file code without touching memory outside the frame.
#include <cstdio>
#include <memory>

#include "flicgen.h"
#include "imm_test_util.h"
#include "importers/flic/flicdec.h"

namespace {

using namespace immtest;
using flicgen::Bytes;
using flicgen::Image;

// Checks the FLIC importer against three references: ffmpeg's decoding, the pictures the movies
// were coded from, and results worked out by hand. Movies are assembled in memory from sub-chunks,
// written to the fixture's folder, opened through a Session and stepped frame by frame. Both
// decoders' output is brought into one form, Frame, so that it can be compared directly. The later
// tests change bytes or sub-chunks of a working movie and expect an error code, told apart from a
// normal end by the record's error field.
constexpr const char* kLibrary = "Q5FLCF32.imm";

// The common form for both decoders: width x height pixels without row padding, and 768 palette
// bytes without the fourth byte of an entry.
struct Frame {
  Image pixels;              // top-down, width bytes per line
  std::vector<uint8_t> rgb;  // 256 x red, green, blue
};

// ffmpeg's decoding of the file: each frame's pixels and its palette.
std::vector<Frame> ffmpeg_frames(const fs::path& file, int w, int h) {
  // Passthrough keeps ffmpeg from repeating or dropping frames to suit the timing, so its output
  // matches the file frame for frame. The raw pal8 output puts a 1024-byte palette after the
  // pixels.
  const std::string command = "ffmpeg -v error -i '" + file.string() +
                              "' -fps_mode passthrough -f rawvideo -pix_fmt pal8 - 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::vector<Frame> frames;
  // An empty list is enough to report the failure, since the caller compares the number of frames
  // first.
  if (!pipe) return frames;
  // An 80 by 50 movie gives blocks of 4000 + 1024 = 5024 bytes.
  const size_t size = static_cast<size_t>(w) * h + 1024;
  std::vector<uint8_t> buf(size);
  // A last block that is not full ends the loop and is dropped, so truncated output shows up as a
  // missing frame.
  while (std::fread(buf.data(), 1, size, pipe.get()) == size) {
    Frame f;
    f.pixels.assign(buf.begin(), buf.begin() + static_cast<long>(w) * h);
    for (int i = 0; i < 256; ++i) {  // native-order 0xAARRGGBB words
      // On a little-endian host such a word lies in memory as blue, green, red, alpha, hence the
      // order 2, 1, 0 below.
      const uint8_t* q = &buf[static_cast<size_t>(w) * h + i * 4];
      f.rgb.insert(f.rgb.end(), {q[2], q[1], q[0]});
    }
    frames.push_back(std::move(f));
  }
  return frames;
}

// The importer's frame as a top-down image and its palette.
Frame ours(const MovieImportRecord& r) {
  Frame f;
  const int w = r.header.width, h = r.header.height;
  // Rounds up to a multiple of four: a width of 33 gives rows of 36 bytes, of which the last three
  // are left out of the copy.
  const int row = (w + 3) & ~3;
  for (int y = 0; y < h; ++y) {
    const uint8_t* line = r.bits + static_cast<size_t>(h - 1 - y) * row;
    f.pixels.insert(f.pixels.end(), line, line + w);
  }
  for (const DibQuad& q : r.colors) f.rgb.insert(f.rgb.end(), {q.red, q.green, q.blue});
  return f;
}

// The library is unloaded before the folder is removed, since members go in reverse order. The
// counter n gives a new file name per write, so a movie written later in a test does not replace
// an earlier one.
struct FlicTest : ::testing::Test {
  TempFolder folder{"flic"};
  Importer imp{kLibrary};
  int n = 0;

  std::string write(const flicgen::Movie& m) { return write_bytes(m.bytes()); }
  std::string write_bytes(const Bytes& b) {
    const fs::path p = folder.dir / ("m" + std::to_string(n++) + ".flc");
    write_file(p, b);
    return win_path(p);
  }
  // Undoes win_path for ffmpeg, which needs the host's name: the two characters "C:" are dropped
  // and the slashes turned, so "C:\tmp\m0.flc" becomes "/tmp/m0.flc".
  static fs::path host_path(std::string win) {
    for (char& c : win)
      if (c == '\\') c = '/';
    return fs::path(win.substr(2));
  }
};

TEST_F(FlicTest, ExportsDescribeThreeTypes) {
  ASSERT_TRUE(imp.bound());
  EXPECT_EQ(imp.get_info(), 0x05040003u);
  EXPECT_EQ(imp.wep(), 1);
  const char* extensions[] = {"", "flc", "fli", "cel", ""};
  for (int t = 0; t <= 4; ++t) {
    // The "x" shows whether a buffer was written: types 0 and 4 lie outside the range and must
    // give empty strings, not untouched ones.
    char ext[MIR_EXTENSION_SIZE] = "x", desc[32] = "x";
    imp.get_type(t, ext, desc, sizeof desc);
    EXPECT_STREQ(ext, extensions[t]) << t;
    EXPECT_STREQ(desc, t >= 1 && t <= 3 ? "FLC/FLI" : "") << t;
  }
  char ext[MIR_EXTENSION_SIZE] = "x";
  imp.get_type(2, ext, nullptr, 0);  // no description buffer
  EXPECT_STREQ(ext, "fli");
}

// Each movie: its frames' sub-chunks built from pictures, then decoded by
// the importer and by ffmpeg.
struct Case {
  const char* name;
  // Selects the file kind, and with it the speed value and whether colours are compared in full or
  // by their upper six bits.
  bool flc;
  int w, h, frames;
  // sub-chunks of frame i from the previous and the new picture
  std::vector<Bytes> (*make)(int i, const Image& prev, const Image& cur, int w, int h);
};

// Frame 0 carries the whole palette and picture, so prev matters only from frame 1 on, where just
// the differences are coded.
std::vector<Bytes> brun_then_lc(int i, const Image& prev, const Image& cur, int w, int h) {
  if (i == 0)
    return {flicgen::sub(FLIC_COLOR_256, flicgen::color({{0, flicgen::ramp(1)}})),
            flicgen::sub(FLIC_BRUN, flicgen::brun(cur, w, h))};
  return {flicgen::sub(FLIC_LC, flicgen::lc(prev, cur, w, h))};
}

std::vector<Bytes> copy_then_ss2(int i, const Image& prev, const Image& cur, int w, int h) {
  if (i == 0)
    return {flicgen::sub(FLIC_COLOR_256, flicgen::color({{0, flicgen::ramp(2)}})),
            flicgen::sub(FLIC_COPY, flicgen::copy(cur))};
  // The palette packets added below for frame 2 count their skip from the end of the packet
  // before: 10 colours skipped, entries 10 and 11 set, then 5 more skipped and entry 17 set.
  std::vector<Bytes> subs{flicgen::sub(FLIC_SS2, flicgen::ss2(prev, cur, w, h))};
  // A partial palette change: a skip, then two packets.
  if (i == 2)
    subs.push_back(
        flicgen::sub(FLIC_COLOR_256, flicgen::color({{10, {{1, 2, 3}, {4, 5, 6}}}, {5, {{7, 8, 9}}}})));
  return subs;
}

// FLI: 64-level colours, a black frame, and frames after it coded on black.
std::vector<Bytes> fli_black(int i, const Image& prev, const Image& cur, int w, int h) {
  if (i == 0)
    return {flicgen::sub(FLIC_COLOR_64, flicgen::color({{0, flicgen::ramp(3, 63)}})),
            flicgen::sub(FLIC_BRUN, flicgen::brun(cur, w, h))};
  if (i == 2) return {flicgen::sub(FLIC_BLACK, {})};
  // Frame 2 blanks the screen, but the caller still passes the picture drawn for it as prev. Frame
  // 3 must therefore be coded against black; a difference from a picture that was not shown would
  // decode wrongly.
  const Image black(cur.size(), 0);
  return {flicgen::sub(FLIC_LC, flicgen::lc(i == 3 ? black : prev, cur, w, h))};
}

TEST_F(FlicTest, FramesAndPalettesMatchFfmpeg) {
  const Case cases[] = {
      {"brun then lc", true, 80, 50, 5, brun_then_lc},
      {"copy then ss2", true, 64, 40, 5, copy_then_ss2},
      {"fli colour64, black", false, 48, 30, 5, fli_black},
      {"odd width", true, 33, 9, 3, brun_then_lc},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    flicgen::Movie m;
    m.flc = c.flc;
    m.width = static_cast<uint16_t>(c.w);
    m.height = static_cast<uint16_t>(c.h);
    m.speed = c.flc ? 40 : 3;
    std::vector<Image> pictures;
    // Gives frame 0 a previous picture of the right size; the three makers do not read it there.
    Image prev(static_cast<size_t>(c.w) * c.h, 0);
    for (int i = 0; i < c.frames; ++i) {
      const Image cur = i == 0 ? flicgen::picture(c.w, c.h, 0) : flicgen::moved(prev, c.w, c.h, i);
      m.frame(c.make(i, prev, cur, c.w, c.h));
      pictures.push_back(cur);
      prev = cur;
    }
    const std::string path = write(m);
    const std::vector<Frame> ref = ffmpeg_frames(host_path(path), c.w, c.h);
    // Must stop the test on a mismatch, because ref is indexed by frame below.
    ASSERT_EQ(ref.size(), static_cast<size_t>(c.frames));
    Session s(imp, path);
    ASSERT_EQ(s.open(), 1);
    ASSERT_EQ(s.r.frame_count, c.frames);
    EXPECT_EQ(s.r.header.size, 40u);
    EXPECT_EQ(s.r.header.width, c.w);
    EXPECT_EQ(s.r.header.height, c.h);  // positive: bottom-up
    EXPECT_EQ(s.r.header.bit_count, 8);
    EXPECT_EQ(s.r.header.planes, 1);
    for (int i = 0; i < c.frames; ++i) {
      SCOPED_TRACE(i);
      ASSERT_EQ(s.next(), 1);
      // The pixels stay in the importer's own memory, unlike the bitmap-sequence importer's
      // blocks, so the host must not free them.
      EXPECT_FALSE(s.r.flags & MIR_HOST_FREES);
      // Checks the padded size: the odd-width movie has 36 x 9 = 324 bytes a frame, not 33 x 9 =
      // 297.
      EXPECT_EQ(s.r.bits_size, static_cast<uint32_t>(((c.w + 3) & ~3) * c.h));
      const Frame f = ours(s.r);
      EXPECT_EQ(f.pixels, ref[i].pixels);
      // ffmpeg widens 64-level colours to 0-255 ((v << 2) | (v >> 4)); this
      // importer multiplies by 4, so they agree in the upper six bits.
      std::vector<uint8_t> want = ref[i].rgb;
      // The level 63 becomes 255 in ffmpeg and 252 in the importer; masking 255 with 0xFC gives
      // 252 as well. FLC colours have eight bits and need no mask.
      if (!c.flc)
        for (uint8_t& v : want) v &= 0xFC;
      EXPECT_EQ(f.rgb, want);
      // The black frame aside, what was coded is what is shown.
      if (!(c.make == fli_black && i == 2)) {
        EXPECT_EQ(f.pixels, pictures[i]);
      }
    }
    EXPECT_EQ(s.next(), 0);
    EXPECT_EQ(s.r.error, 0);
  }
}

TEST_F(FlicTest, AfterTheLastFrameItStartsAgainOnBlack) {
  // Frame 1 is a delta against black, so a restart that kept the last
  // picture would show it differently.
  const int w = 16, h = 8;
  // Picture a is coded from black and b from a, so neither frame holds a complete picture and the
  // result depends on what was on screen before.
  const Image black(w * h, 0), a = flicgen::picture(w, h, 1), b = flicgen::moved(a, w, h, 2);
  flicgen::Movie m;
  m.width = w;
  m.height = h;
  m.frame({flicgen::sub(FLIC_LC, flicgen::lc(black, a, w, h))});
  m.frame({flicgen::sub(FLIC_LC, flicgen::lc(a, b, w, h))});
  Session s(imp, write(m));
  ASSERT_EQ(s.open(), 1);
  std::vector<Image> first, second;
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(s.next(), 1);
    first.push_back(ours(s.r).pixels);
  }
  // The end is reported once, without an error. Session advances the frame only after success, so
  // the count stays at 2 until the next call starts over.
  EXPECT_EQ(s.next(), 0);
  EXPECT_EQ(s.r.error, 0);
  EXPECT_EQ(s.r.current_frame, 2);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(s.next(), 1);
    second.push_back(ours(s.r).pixels);
  }
  EXPECT_EQ(s.r.current_frame, 2);  // reset to 0 by the importer, then advanced
  EXPECT_EQ(first, second);
  // Equal rounds could both be wrong in the same way; comparing with the source pictures rules
  // that out.
  EXPECT_EQ(first[0], a);
  EXPECT_EQ(first[1], b);
}

TEST_F(FlicTest, PaletteOnlyFrameFlagsNewColoursAndKeepsPixels) {
  const int w = 8, h = 4;
  const Image pic = flicgen::picture(w, h, 0);
  flicgen::Movie m;
  m.width = w;
  m.height = h;
  m.prefix.push_back([] {  // a prefix chunk before the first frame is skipped
    Bytes c;
    // The chunk's size counts its own six-byte header, so 22 is those six bytes plus 16 of filler.
    flicgen::put32(c, 22);
    flicgen::put16(c, 0xF100);
    c.resize(22, 0x55);
    return c;
  }());
  m.frame({flicgen::sub(FLIC_COPY, flicgen::copy(pic))});
  // Skips 255 colours and sets one, which touches the last palette entry and nothing else.
  m.frame({flicgen::sub(FLIC_COLOR_256, flicgen::color({{255, {{9, 8, 7}}}}))});
  Session s(imp, write(m));
  ASSERT_EQ(s.open(), 1);
  ASSERT_EQ(s.next(), 1);
  EXPECT_FALSE(s.r.flags & MIR_NEW_COLORS);
  ASSERT_EQ(s.next(), 1);
  // Compares the whole flags value, so a stale or additional flag would fail too.
  EXPECT_EQ(s.r.flags, MIR_NEW_COLORS);
  EXPECT_EQ(ours(s.r).pixels, pic);
  EXPECT_EQ(s.r.colors[255].red, 9);
  EXPECT_EQ(s.r.colors[255].blue, 7);
  EXPECT_EQ(s.r.colors[255].reserved, 0);
}

// A negative count means one pair repeated: 0xFD is -3, so the pair (1, 2) fills three pairs,
// columns 2 to 7. The two skipped columns and the two after the run keep the black they started
// with.
TEST_F(FlicTest, Ss2RepeatedPairFillsThreePairs) {
  Bytes d;
  flicgen::put16(d, 1);                // one line with packets
  flicgen::put16(d, 1);                // one packet
  d.insert(d.end(), {2, 0xFD, 1, 2});  // skip 2, count -3, pair (1, 2)
  flicgen::Movie m;
  m.width = 10;
  m.height = 2;
  m.frame({flicgen::sub(FLIC_SS2, d)});
  Session s(imp, write(m));
  ASSERT_EQ(s.open(), 1);
  ASSERT_EQ(s.next(), 1);
  const Image pixels = ours(s.r).pixels;
  const Image line0(pixels.begin(), pixels.begin() + 10);
  EXPECT_EQ(line0, (Image{0, 0, 1, 2, 1, 2, 1, 2, 0, 0}));
}

TEST_F(FlicTest, HeaderRules) {
  struct Rule {
    const char* name;
    void (*edit)(Bytes& b);
    int result;
    int error;
    double rate;
  };
  // The edits work on file offsets: magic at 4, frame count at 6, width at 8, height at 10, depth
  // at 12, flags at 14, speed at 16. FLI speed counts 1/70 seconds, so 5 is 5000 / 70 = 71 ms
  // after truncation, while FLC speed is in milliseconds. The 65535 case has a valid form but asks
  // for 65536 x 65535 bytes a frame, and so expects code 3 instead of 2.
  const Rule rules[] = {
      {"FLC as written", [](Bytes&) {}, 1, 0, 1000.0 / 40},
      {"FLI speed 5 is 71 ms",
       [](Bytes& b) { flicgen::set16(b, 4, 0xAF11), flicgen::set16(b, 16, 5), flicgen::set16(b, 18, 0); }, 1,
       0, 1000.0 / 71},
      {"speed 0 is 70 ms", [](Bytes& b) { flicgen::set32(b, 16, 0); }, 1, 0, 1000.0 / 70},
      {"depth 0 is 8", [](Bytes& b) { flicgen::set16(b, 12, 0); }, 1, 0, 1000.0 / 40},
      {"FLC flags not 3", [](Bytes& b) { flicgen::set16(b, 14, 2); }, 0, 2, 0},
      {"no frames", [](Bytes& b) { flicgen::set16(b, 6, 0); }, 0, 2, 0},
      {"other magic", [](Bytes& b) { flicgen::set16(b, 4, 0xAF44); }, 0, 2, 0},
      {"depth 16", [](Bytes& b) { flicgen::set16(b, 12, 16); }, 0, 2, 0},
      {"width 0", [](Bytes& b) { flicgen::set16(b, 8, 0); }, 0, 2, 0},
      {"65535 by 65535", [](Bytes& b) { flicgen::set16(b, 8, 65535), flicgen::set16(b, 10, 65535); }, 0, 3,
       0},
      {"short header", [](Bytes& b) { b.resize(100); }, 0, 2, 0},
      {"only the magic", [](Bytes& b) { b.resize(5); }, 0, 2, 0},
  };
  for (const Rule& rule : rules) {
    SCOPED_TRACE(rule.name);
    flicgen::Movie m;
    m.width = 12;
    m.height = 3;
    m.speed = 40;
    m.frame({flicgen::sub(FLIC_BLACK, {})});
    Bytes b = m.bytes();
    rule.edit(b);
    Session s(imp, write_bytes(b));
    EXPECT_EQ(s.open(), rule.result);
    EXPECT_EQ(s.r.error, rule.error);
    EXPECT_EQ(imp.get_error(), rule.error);
    // The rate is compared only where opening succeeded; the 0 in the other rows is a filler.
    if (rule.result) {
      EXPECT_DOUBLE_EQ(s.r.frame_rate, rule.rate);
    }
  }
  Session missing(imp, win_path(folder.dir / "none.flc"));
  EXPECT_EQ(missing.open(), 0);
  EXPECT_EQ(missing.r.error, MIR_ERR_OPEN);
  EXPECT_EQ(imp.close(&missing.r), 1);  // the state made before the failure goes
  // The record was closed by hand above, so this stops the destructor from closing it again.
  missing.opened = false;
  EXPECT_EQ(missing.r.error, MIR_ERR_OPEN);
  EXPECT_EQ(missing.r.library_state, nullptr);
}

TEST_F(FlicTest, OddWidthRowsArePaddedToFourBytes) {
  flicgen::Movie m;
  m.width = 321;
  m.height = 2;
  Image pic(321 * 2);
  for (size_t i = 0; i < pic.size(); ++i) pic[i] = static_cast<uint8_t>(i * 13);
  m.frame({flicgen::sub(FLIC_COPY, flicgen::copy(pic))});
  Session s(imp, write(m));
  ASSERT_EQ(s.open(), 1);
  ASSERT_EQ(s.next(), 1);
  // (321 + 3) & ~3 = 324, so three bytes of padding follow the pixels of a row.
  EXPECT_EQ(s.r.bits_size, 324u * 2);
  EXPECT_EQ(s.r.header.image_size, 324u * 2);
  EXPECT_EQ(s.r.bits[324], pic[0]);  // line 0 is the upper buffer row
  EXPECT_EQ(s.r.bits[0], pic[321]);
  EXPECT_EQ(s.r.bits[321], 0);  // padding stays clear
}

// Damaged frames: each ends the frame with code 2 (the sanitizer builds
// catch any read or write outside the buffers).
TEST_F(FlicTest, DamagedFramesAreBadFiles) {
  const int w = 8, h = 4;
  // Writes the size it is told, not the one that fits the data, so a case can give a sub-chunk a
  // false length.
  auto sub_raw = [](uint32_t size, uint16_t type, Bytes data) {
    Bytes b;
    flicgen::put32(b, size);
    flicgen::put16(b, type);
    b.insert(b.end(), data.begin(), data.end());
    return b;
  };
  struct Bad {
    const char* name;
    std::vector<Bytes> subs;
  };
  const std::vector<Bad> bad = {
      {"brun run past the row", {flicgen::sub(FLIC_BRUN, {1, 9, 7})}},
      {"brun copy past the row",
       {flicgen::sub(FLIC_BRUN, {1, 0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})}},
      {"brun count 0", {flicgen::sub(FLIC_BRUN, {1, 0})}},
      {"brun short", {flicgen::sub(FLIC_BRUN, {1, 8, 1, 1})}},
      {"lc line past the height", {flicgen::sub(FLIC_LC, {3, 0, 2, 0, 0, 0})}},
      {"lc first line past the height", {flicgen::sub(FLIC_LC, {4, 0, 1, 0, 0})}},
      {"lc copy past the row", {flicgen::sub(FLIC_LC, {0, 0, 1, 0, 1, 6, 3, 1, 2, 3})}},
      {"lc repeat past the row", {flicgen::sub(FLIC_LC, {0, 0, 1, 0, 1, 250, 0xFE, 1})}},
      {"lc short", {flicgen::sub(FLIC_LC, {0, 0, 1, 0, 1, 0, 5, 1})}},
      {"ss2 skip past the end", {flicgen::sub(FLIC_SS2, {1, 0, 0xF0, 0xFF, 1, 0, 0, 1, 7, 7})}},
      {"ss2 last pixel past the end", {flicgen::sub(FLIC_SS2, {1, 0, 0xFB, 0xFF, 9, 0x80, 0, 0})}},
      {"ss2 words past the row", {flicgen::sub(FLIC_SS2, {1, 0, 1, 0, 4, 3, 1, 2, 3, 4, 5, 6})}},
      {"ss2 no packet word", {flicgen::sub(FLIC_SS2, {1, 0, 0x00, 0x40})}},
      {"color index past 255", {flicgen::sub(FLIC_COLOR_256, {1, 0, 255, 2, 1, 1, 1, 2, 2, 2})}},
      {"color short", {flicgen::sub(FLIC_COLOR_256, {1, 0, 0, 0, 1, 2, 3})}},
      {"copy short", {flicgen::sub(FLIC_COPY, Bytes(w * h - 1, 1))}},
      {"zero-size sub-chunk", {sub_raw(0, FLIC_BLACK, {})}},
      {"sub-chunk under 6", {sub_raw(5, FLIC_BLACK, {})}},
      {"sub-chunk past the frame", {sub_raw(60, FLIC_COPY, Bytes(w * h, 1))}},
  };
  for (const Bad& c : bad) {
    SCOPED_TRACE(c.name);
    flicgen::Movie m;
    m.width = w;
    m.height = h;
    m.frame(c.subs);
    Session s(imp, write(m));
    // The headers are sound, so opening works and the damage is met only when the frame is
    // decoded.
    ASSERT_EQ(s.open(), 1);
    EXPECT_EQ(s.next(), 0);
    EXPECT_EQ(s.r.error, MIR_ERR_BAD_FILE);
    // A partly decoded picture must not be handed to the host.
    EXPECT_EQ(s.r.bits, nullptr);
    EXPECT_EQ(imp.get_error(), MIR_ERR_BAD_FILE);
  }
}

TEST_F(FlicTest, DamagedChunksAreBadFiles) {
  flicgen::Movie m;
  m.width = 8;
  m.height = 2;
  m.frame({flicgen::sub(FLIC_BLACK, {})});
  m.frame({flicgen::sub(FLIC_BLACK, {})});
  const Bytes good = m.bytes();
  struct Cut {
    const char* name;
    void (*edit)(Bytes& b);
  };
  // The first frame chunk starts at 128, with its size there and its type at 132. Cutting at 136
  // leaves 8 of its 16 header bytes. The skipped chunk tests for overflow: 128 + 0xFFFFFFF0 wraps
  // to 112 in 32 bits, a position that looks valid but lies before the chunk.
  const Cut cuts[] = {
      {"frame chunk under 16", [](Bytes& b) { flicgen::set32(b, 128, 15); }},
      {"frame chunk past the end", [](Bytes& b) { flicgen::set32(b, 128, 1u << 30); }},
      {"header of the frame cut", [](Bytes& b) { b.resize(136); }},
      {"skipped chunk past the end",
       [](Bytes& b) { flicgen::set16(b, 132, 0xF100), flicgen::set32(b, 128, 0xFFFFFFF0u); }},
      {"frames counted that are not there", [](Bytes& b) { flicgen::set16(b, 6, 3); }},
  };
  for (const Cut& c : cuts) {
    SCOPED_TRACE(c.name);
    // Edits a copy, so that one case's damage does not carry over into the next.
    Bytes b = good;
    c.edit(b);
    Session s(imp, write_bytes(b));
    ASSERT_EQ(s.open(), 1);
    int shown = 0;
    while (s.next()) ++shown;
    // Tells the damage from a normal end, which also returns 0 but leaves the error at 0. With
    // three frames counted and two present, both are shown before this error appears.
    EXPECT_EQ(s.r.error, MIR_ERR_BAD_FILE);
    EXPECT_LE(shown, 2);
  }
}

}  // namespace
