// The viewer services' decoding beside the libraries called directly: a
// 1920 x 1080 PNG, JPEG and GIF decoded to 32-bit pixels (and, through the
// component as the program loads it, read by MediaFromFile, made a viewer
// medium and drawn into a 32-bit bitmap), and 60 s of
// 44.1 kHz stereo FLAC and MP3 decoded to 16-bit samples from a stream
// handing out 4 KB at a time (as a chunk stream does) beside sf_open on a
// file. The pictures and sounds are encoded here, once, by the same
// libraries.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <png.h>
#include <sndfile.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/media_bench_util.h"
#include "components/viewer/vwcom.h"
#include "components/viewer/vwmedia.h"
#include "frame/symdict.h"
#include "host/viewer.h"
#include "host/vokgc.h"
#include "host/xasset.h"
#include "win/gdi.h"
#include "win/gdi_bitmap.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kW = 1920, kH = 1080;

// Red and green are ramps reaching 254 (1919 * 255 / 1920 rounds down), and blue is the low byte
// of x ^ y, which changes from each pixel to the next and gives the encoders fine detail. Alpha is
// 255 throughout.
Bytes pixels() {
  Bytes p(size_t(kW) * kH * 4);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint8_t* q = &p[(size_t(y) * kW + x) * 4];
      q[0] = uint8_t(x * 255 / kW);
      q[1] = uint8_t(y * 255 / kH);
      q[2] = uint8_t((x ^ y) & 0xFF);
      q[3] = 255;
    }
  return p;
}

// The first write has no buffer and only reports the size needed; the second fills the buffer and
// sets size to the bytes really written, to which out is then cut.
Bytes make_png() {
  const Bytes p = pixels();
  png_image im{};
  im.version = PNG_IMAGE_VERSION;
  im.width = kW;
  im.height = kH;
  im.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&im, nullptr, &size, 0, p.data(), 0, nullptr);
  Bytes out(size);
  png_image_write_to_memory(&im, out.data(), &size, 0, p.data(), 0, nullptr);
  out.resize(size);
  return out;
}

Bytes make_jpeg() {
  const Bytes p = pixels();
  tjhandle h = tjInitCompress();
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  // With buf null and no flags, TurboJPEG allocates the output itself, so it must go back through
  // tjFree, after the copy into out. The pitch of 0 means rows without padding.
  tjCompress2(h, p.data(), kW, 0, kH, TJPF_RGBA, &buf, &size, TJSAMP_420, 90, 0);
  Bytes out(buf, buf + size);
  tjFree(buf);
  tjDestroy(h);
  return out;
}

// giflib hands its output here piece by piece; UserData is the pointer given to EGifOpen.
// Returning less than n would count as a failed write.
int gif_write(GifFileType* f, const GifByteType* data, int n) {
  auto* out = static_cast<Bytes*>(f->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}

Bytes make_gif() {
  Bytes out;
  int e = 0;
  GifFileType* f = EGifOpen(&out, gif_write, &e);
  GifColorType colours[256];
  // The third component wraps at 256: entry 100 gets 300 - 256 = 44.
  for (int i = 0; i < 256; ++i) colours[i] = GifColorType{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)};
  ColorMapObject* map = GifMakeMapObject(256, colours);
  EGifPutScreenDesc(f, kW, kH, 8, 0, map);
  // The null map makes the image use the screen's colour map, the one BM_GiflibDirect looks its
  // colours up in.
  EGifPutImageDesc(f, 0, 0, kW, kH, false, nullptr);
  std::vector<GifPixelType> row(kW);
  for (int y = 0; y < kH; ++y) {
    // Each 8 x 8 square has one index, and the index wraps after 255: the last pixel has 239 + 134
    // = 373, which becomes 117.
    for (int x = 0; x < kW; ++x) row[size_t(x)] = GifPixelType((x / 8 + y / 8) & 0xFF);
    EGifPutLine(f, row.data(), kW);
  }
  // Closing writes the end of the GIF through gif_write, so out is complete only after this call.
  // The map is freed separately because giflib keeps its own copy.
  EGifCloseFile(f, &e);
  GifFreeMapObject(map);
  return out;
}

struct Pictures {
  Bytes png = make_png(), jpeg = make_jpeg(), gif = make_gif();
};
// The encoding runs at the first call, which each benchmark makes before its loop, so it is never
// part of a timing.
const Pictures& pictures() {
  static const Pictures p;
  return p;
}

void BM_ViewerPng(benchmark::State& s) {
  const Bytes& d = pictures().png;
  for (auto _ : s) {
    // The image is new in each pass, whereas the direct benchmark decodes into one buffer kept for
    // the whole loop; the difference between the two includes any memory the decoder allocates.
    VwImage img;
    if (vw_decode_image(VW_FMT_PNG, d.data(), d.size(), &img)) s.SkipWithError("decode");
    benchmark::DoNotOptimize(img.rgba.data());
  }
}
void BM_LibpngDirect(benchmark::State& s) {
  const Bytes& d = pictures().png;
  Bytes out(size_t(kW) * kH * 4);
  for (auto _ : s) {
    png_image im{};
    im.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&im, d.data(), d.size());
    // Set after the header is read, because that call fills format with the file's own; the
    // finishing call converts to the format found here and releases libpng's state.
    im.format = PNG_FORMAT_RGBA;
    png_image_finish_read(&im, nullptr, out.data(), 0, nullptr);
    benchmark::DoNotOptimize(out.data());
  }
}
void BM_ViewerJpeg(benchmark::State& s) {
  const Bytes& d = pictures().jpeg;
  for (auto _ : s) {
    VwImage img;
    if (vw_decode_image(VW_FMT_JPEG, d.data(), d.size(), &img)) s.SkipWithError("decode");
    benchmark::DoNotOptimize(img.rgba.data());
  }
}
void BM_TurboJpegDirect(benchmark::State& s) {
  const Bytes& d = pictures().jpeg;
  Bytes out(size_t(kW) * kH * 4);
  // One handle serves all passes, so creating the decompressor is not timed.
  tjhandle h = tjInitDecompress();
  for (auto _ : s) {
    tjDecompress2(h, d.data(), d.size(), out.data(), kW, 0, kH, TJPF_RGBA, 0);
    benchmark::DoNotOptimize(out.data());
  }
  tjDestroy(h);
}
void BM_ViewerGif(benchmark::State& s) {
  const Bytes& d = pictures().gif;
  for (auto _ : s) {
    VwImage img;
    if (vw_decode_image(VW_FMT_GIF, d.data(), d.size(), &img)) s.SkipWithError("decode");
    benchmark::DoNotOptimize(img.rgba.data());
  }
}
// A read position over the GIF bytes. It must not pass the size, or the unsigned subtraction in
// gif_read would wrap; gif_read keeps to this by never copying more than is left.
struct GifIn {
  const Bytes* d;
  size_t at;
};
int gif_read(GifFileType* f, GifByteType* b, int n) {
  auto* in = static_cast<GifIn*>(f->UserData);
  const size_t k = std::min(size_t(n), in->d->size() - in->at);
  std::memcpy(b, in->d->data() + in->at, k);
  in->at += k;
  return int(k);
}
// giflib's own whole-file reader, then the palette lookup into pixels.
void BM_GiflibDirect(benchmark::State& s) {
  const Bytes& d = pictures().gif;
  Bytes out(size_t(kW) * kH * 4);
  for (auto _ : s) {
    GifIn in{&d, 0};
    int e = 0;
    GifFileType* f = DGifOpen(&in, gif_read, &e);
    DGifSlurp(f);
    const SavedImage& im = f->SavedImages[0];
    const ColorMapObject* map = f->SColorMap;
    // make_gif wrote one image covering the whole screen with a map of 256 colours, so there is an
    // index for each pixel and each index byte has a colour.
    for (size_t i = 0; i < size_t(kW) * kH; ++i) {
      const GifColorType& c = map->Colors[im.RasterBits[i]];
      out[i * 4] = c.Red, out[i * 4 + 1] = c.Green, out[i * 4 + 2] = c.Blue, out[i * 4 + 3] = 255;
    }
    // Frees the raster and the colour map that im and map refer to, so it has to follow the
    // lookup.
    DGifCloseFile(f, &e);
    benchmark::DoNotOptimize(out.data());
  }
}

// ---- Pictures drawn through the component ----

// The host started over a component folder holding the viewer services,
// the three pictures as files, and a 1920 x 1080 32-bit bitmap to draw in.
struct Drawn : media_bench::Host {
  std::string png, jpeg, gif;
  win::HDC dc{};
  win::HBITMAP bitmap{};
  // What the device context held before bitmap was selected; the destructor puts it back.
  win::HGDIOBJ old{};
  VokInterface* gc = nullptr;
  std::string put(const char* name, const Bytes& bytes) {
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return media_bench::win_path(dir / name);
  }
  // The component is copied and its folder named before start(), so both are in place when the
  // host comes up; the viewer is started after that.
  Drawn() : Host("q5-viewer-draw-bench-") {
    std::filesystem::create_directories(dir / "MORXS");
    std::filesystem::copy_file(Q5_VIEWER_P32, dir / "MORXS" / "Lumisrv.p32");
    vok_set_component_folder((media_bench::win_path(dir / "MORXS") + "\\").c_str());
    png = put("big.png", pictures().png);
    jpeg = put("big.jpg", pictures().jpeg);
    gif = put("big.gif", pictures().gif);
    start();
    sd_init();
    viewer_start();
    dc = win::CreateCompatibleDC(win::HDC{});
    win::BITMAPINFO info{};
    info.bmiHeader.biWidth = kW;
    // A negative height makes the bitmap top-down, with its first row at the start of the memory.
    info.bmiHeader.biHeight = -kH;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    bitmap = win::CreateDIBSection(dc, &info, win::DIB_RGB_COLORS, &bits, win::HANDLE{}, 0);
    old = win::SelectObject(dc, bitmap);
    vok_create_draw_context(dc.v, 0, &gc);
  }
  // The draw context goes before the device context it was made from, and the bitmap is deselected
  // before it is deleted, since GDI does not delete a selected one. This body runs ahead of the
  // base destructor, so the viewer stops before the host does.
  ~Drawn() {
    if (gc) vok_unk_release(gc);
    win::SelectObject(dc, old);
    win::DeleteObject(bitmap);
    win::DeleteDC(dc);
    viewer_stop();
  }
};
Drawn& drawn() {
  static Drawn d;
  return d;
}

// The picture is named by a pointer to member, so the callers need no Drawn object; drawn() builds
// it here, ahead of the timed loop.
void drawn_picture(benchmark::State& s, const std::string Drawn::*file) {
  Drawn& d = drawn();
  VokInterface* services = viewer_services();
  if (!services || !d.gc) {
    s.SkipWithError("no viewer services");
    return;
  }
  const auto& ops = *reinterpret_cast<const VwViewerServicesOps*>(services->ops);
  for (auto _ : s) {
    VokInterface* media = nullptr;
    if (ops.media_from_file(services, (d.*file).c_str(), &media) != VOK_OK) {
      s.SkipWithError("MediaFromFile");
      break;
    }
    VokInterface* viewer = nullptr;
    char type[16] = "";
    const VokResult made = ops.create_viewer(services, media, type, sizeof type, &viewer);
    // Released before the result is tested, so one call covers both success and failure.
    vok_unk_release(media);
    if (made != VOK_OK) {
      s.SkipWithError("CreateViewer");
      break;
    }
    AssetInstance picture;
    viewer_attach_asset(&picture, viewer);
    // Drops this function's own reference while picture is still to be drawn; from here on the
    // viewer lives by what the attached instance holds.
    vok_unk_release(viewer);
    int32_t natural[4] = {};
    // The natural rectangle is also the target, so the picture is drawn at its own size.
    picture.natural_rect(natural);
    if (picture.draw_thumbnail(d.gc, natural) != VOK_OK) {
      s.SkipWithError("draw");
      break;
    }
  }
}
void BM_DrawnPng(benchmark::State& s) {
  drawn_picture(s, &Drawn::png);
}
void BM_DrawnJpeg(benchmark::State& s) {
  drawn_picture(s, &Drawn::jpeg);
}
void BM_DrawnGif(benchmark::State& s) {
  drawn_picture(s, &Drawn::gif);
}

// ---- Sounds ----
struct Writer {
  Bytes bytes;
  sf_count_t at = 0;
};
sf_count_t w_len(void* u) {
  return sf_count_t(static_cast<Writer*>(u)->bytes.size());
}
// Moves the position from the start, from where it is, or from the end: at 100, an offset of -20
// with SEEK_CUR gives 80. libsndfile expects the new position back.
sf_count_t w_seek(sf_count_t o, int whence, void* u) {
  auto* w = static_cast<Writer*>(u);
  w->at = whence == SEEK_SET ? o : whence == SEEK_CUR ? w->at + o : sf_count_t(w->bytes.size()) + o;
  return w->at;
}
sf_count_t w_read(void* p, sf_count_t n, void* u) {
  auto* w = static_cast<Writer*>(u);
  // A seek may leave the position past the end, making the remainder negative: with 10 bytes and a
  // position of 12 it is -2, raised to 0 so that nothing is copied.
  const sf_count_t k = std::max<sf_count_t>(0, std::min(n, sf_count_t(w->bytes.size()) - w->at));
  std::memcpy(p, w->bytes.data() + w->at, size_t(k));
  w->at += k;
  return k;
}
sf_count_t w_write(const void* p, sf_count_t n, void* u) {
  auto* w = static_cast<Writer*>(u);
  // Grows only when the write passes the end: 20 bytes at 90 of 100 make it 110, while 4 bytes at
  // 0 overwrite in place, as when a header is filled in later.
  if (size_t(w->at + n) > w->bytes.size()) w->bytes.resize(size_t(w->at + n));
  std::memcpy(w->bytes.data() + w->at, p, size_t(n));
  w->at += n;
  return n;
}
sf_count_t w_tell(void* u) {
  return static_cast<Writer*>(u)->at;
}

// Writes 60 blocks of one second each, with a 440 Hz tone on the left and 660 Hz on the right.
// libsndfile keeps using w through the callbacks, so w must live until sf_close.
Bytes encode(int format) {
  Writer w;
  SF_VIRTUAL_IO io{w_len, w_seek, w_read, w_write, w_tell};
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = format;
  SNDFILE* f = sf_open_virtual(&io, SFM_WRITE, &info, &w);
  std::vector<short> block(44100 * 2);
  for (int second = 0; second < 60; ++second) {
    for (int i = 0; i < 44100; ++i) {
      // Time counts from the start of the sound, not of the block: second 1 with i 0 is frame
      // 44,100, or 1.0.
      const double t = (second * 44100 + i) / 44100.0;
      block[size_t(i) * 2] = short(9000 * std::sin(2 * M_PI * 440 * t));
      block[size_t(i) * 2 + 1] = short(7000 * std::sin(2 * M_PI * 660 * t));
    }
    // The count is in frames: 44,100 of them take up the 88,200 samples of block.
    sf_writef_short(f, block.data(), 44100);
  }
  // The encoder may still hold samples and header data until it is closed, so the bytes are taken
  // only afterwards.
  sf_close(f);
  return w.bytes;
}

struct Sounds {
  Bytes flac = encode(SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  Bytes mp3 = encode(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
  std::string flac_path, mp3_path;
  // Both members are already encoded when this body runs. The file names are fixed, so a later run
  // overwrites the same two files.
  Sounds() {
    const auto dir = std::filesystem::temp_directory_path();
    flac_path = (dir / "q5-bench-60s.flac").string();
    mp3_path = (dir / "q5-bench-60s.mp3").string();
    std::ofstream(flac_path, std::ios::binary)
        .write(reinterpret_cast<const char*>(flac.data()), long(flac.size()));
    std::ofstream(mp3_path, std::ios::binary)
        .write(reinterpret_cast<const char*>(mp3.data()), long(mp3.size()));
  }
};
const Sounds& sounds() {
  static const Sounds s;
  return s;
}

// A source that hands out at most 4 KB a read.
struct Chunked {
  VwMemory m;
};
// The source points into c, which must therefore outlive it.
VwSource chunked(Chunked* c) {
  VwSource s = vw_memory_source(&c->m);
  // Only the read call is replaced. The lambda captures nothing and finds the memory through u,
  // then asks a newly made source for the ordinary read with the length cut down: a request for
  // 10,000 bytes passes on 4096.
  s.read = [](void* u, void* b, int64_t n) {
    auto* m = static_cast<VwMemory*>(u);
    return vw_memory_source(m).read(m, b, std::min<int64_t>(n, 4096));
  };
  return s;
}

void viewer_sound(benchmark::State& s, uint16_t format, const Bytes& d) {
  for (auto _ : s) {
    // Made anew in each pass, so the decoder starts at the first byte and not where the last pass
    // stopped.
    Chunked c{{d.data(), int64_t(d.size()), 0}};
    VwSound snd;
    if (vw_decode_sound(format, chunked(&c), &snd)) s.SkipWithError("decode");
    benchmark::DoNotOptimize(snd.samples.data());
  }
}
// Opening the file, reading it and collecting the samples are all timed, as the viewer's side also
// ends with the whole sound in memory.
void direct_sound(benchmark::State& s, const std::string& path) {
  for (auto _ : s) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    // An MP3's frame count is an estimate: the samples go where they fit.
    std::vector<short> all;
    all.reserve(size_t(info.frames) * size_t(info.channels));
    std::vector<short> block(size_t(4096) * size_t(info.channels));
    sf_count_t got = 0;
    // got counts frames, so a full stereo block adds 4096 * 2 = 8192 samples, and a short last
    // block adds only its filled part.
    while ((got = sf_readf_short(f, block.data(), 4096)) > 0)
      all.insert(all.end(), block.begin(), block.begin() + got * info.channels);
    sf_close(f);
    benchmark::DoNotOptimize(all.data());
  }
}
void BM_ViewerFlac(benchmark::State& s) {
  // sounds() is evaluated as an argument, so the encoding is over before viewer_sound enters its
  // loop.
  viewer_sound(s, VW_FMT_FLAC, sounds().flac);
}
void BM_SndfileFlacFile(benchmark::State& s) {
  direct_sound(s, sounds().flac_path);
}
void BM_ViewerMp3(benchmark::State& s) {
  viewer_sound(s, VW_FMT_MP3, sounds().mp3);
}
void BM_SndfileMp3File(benchmark::State& s) {
  direct_sound(s, sounds().mp3_path);
}

BENCHMARK(BM_ViewerPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewerJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TurboJpegDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewerGif)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GiflibDirect)->Unit(benchmark::kMillisecond);
// The first of these three to run starts the host and the viewer; if a filter leaves them all out,
// neither is started.
BENCHMARK(BM_DrawnPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawnJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawnGif)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewerFlac)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SndfileFlacFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewerMp3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SndfileMp3File)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
