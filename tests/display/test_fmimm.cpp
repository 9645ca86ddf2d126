// Frame movies imported through the importer libraries beside the program,
// bound by name as the host binds them: a generated FLIC movie and a bitmap
// series become movie icons whose stored frames are the movies' pictures.
#include <filesystem>

#include "fm_test_util.h"
#include "importers/flic/flicdec.h"
#include "test_folder.h"
#include "tests/importers/flicgen.h"
#include "win/kernel.h"

namespace {

namespace fs = std::filesystem;
using namespace fm_test;

std::string host_to_win(const fs::path& host) {
  std::string s = "C:" + host.string();
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

struct FmLibraryImport : FmPiece {
  fs::path dir;
  win::HMODULE library{};
  MovieImporter importer{};
  void SetUp() override {
    FmPiece::SetUp();
    dir = fs::temp_directory_path() / ("q5fmimm" + test_folder_suffix());
    fs::create_directories(dir);
  }
  void TearDown() override {
    // The importer's entry points lie inside the library, so it is released only after the test
    // has finished with them. It stays null if no library was bound.
    if (library) win::FreeLibrary(library);
    fs::remove_all(dir);
    FmPiece::TearDown();
  }
  void bind(const char* file) {
    library = win::LoadLibraryA(host_to_win(fs::path(Q5_PROGRAM_DIR) / file).c_str());
    ASSERT_TRUE(library);
    importer.open_movie = reinterpret_cast<MovieImpEntry>(win::GetProcAddress(library, "OpenMovie"));
    importer.next_frame = reinterpret_cast<MovieImpEntry>(win::GetProcAddress(library, "NextMovieFrame"));
    importer.close_movie = reinterpret_cast<MovieImpEntry>(win::GetProcAddress(library, "CloseMovie"));
    ASSERT_TRUE(importer.open_movie && importer.next_frame && importer.close_movie);
  }
  // The stored frames, top-down, width bytes a line.
  std::vector<Bytes> stored(const std::string& path, int w, int h) {
    FmImportResult res{};
    EXPECT_EQ(fm_import(&importer, path.c_str(), 0, 1, 0, 1, nullptr, &res), 0);
    if (!res.movie) return {};
    const IconId icon = nd_create_icon(1, ND_MOVIE, "M", 0);
    EXPECT_EQ(nd_chunks_replace(icon, res.chunks, 0), 0);
    // The movie record comes back as a memory handle that the caller owns: it is locked, written
    // into the icon, unlocked and freed.
    auto* mr = static_cast<uint8_t*>(mem_lock(res.movie));
    EXPECT_EQ(nd_put_block(icon, FM_TAG_MOVIE, mr, FM_MOVIE_RECORD_SIZE), 0);
    mem_unlock(res.movie);
    mem_free(res.movie);
    std::vector<Bytes> out;
    for (const Bytes& rows : reconstruct(icon)) {
      Bytes top;
      // Stored rows run from the bottom up and take stride(w) bytes each. Counting y down turns
      // the picture over, and copying w bytes drops the padding.
      for (int y = h - 1; y >= 0; --y)
        top.insert(top.end(), rows.begin() + y * stride(w), rows.begin() + y * stride(w) + w);
      out.push_back(top);
    }
    return out;
  }
};

TEST_F(FmLibraryImport, FlicMovieBecomesItsPictures) {
  bind("Q5FLCF32.imm");
  // A width of 30 is not a multiple of four, so the row padding comes into play.
  const int w = 30, h = 12;
  flicgen::Movie m;
  m.width = w;
  m.height = h;
  std::vector<flicgen::Image> pictures{flicgen::picture(w, h, 0)};
  m.frame({flicgen::sub(FLIC_COLOR_256, flicgen::color({{0, flicgen::ramp(5)}})),
           flicgen::sub(FLIC_BRUN, flicgen::brun(pictures[0], w, h))});
  for (int i = 1; i < 4; ++i) {
    pictures.push_back(flicgen::moved(pictures.back(), w, h, i));
    // Each later frame holds just the changes from the picture before it, so an error in one frame
    // would carry on into those after it.
    m.frame({flicgen::sub(FLIC_LC, flicgen::lc(pictures[i - 1], pictures[i], w, h))});
  }
  const flicgen::Bytes b = m.bytes();
  // The stream is a temporary: it is closed at the end of the statement, before the import opens
  // the file.
  std::ofstream(dir / "walk.flc", std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  const std::vector<Bytes> frames = stored(host_to_win(dir / "walk.flc"), w, h);
  ASSERT_EQ(frames.size(), pictures.size());
  for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i], pictures[i]) << i;
}

TEST_F(FmLibraryImport, BitmapSeriesBecomesItsPictures) {
  bind("Q5DIBS32.imm");
  const int w = 5, h = 3;  // rows of 8 bytes in the files
  std::vector<Bytes> pictures;
  for (int n = 1; n <= 3; ++n) {
    // 14 bytes of file header, 40 of info header and 256 palette entries of 4 bytes put the pixels
    // at 1078.
    Bytes file(1078 + 8 * h, 0);
    auto p32 = [&](size_t at, uint32_t v) { std::memcpy(&file[at], &v, 4); };
    file[0] = 'B', file[1] = 'M';
    p32(2, static_cast<uint32_t>(file.size()));
    p32(10, 1078);
    p32(14, 40);
    p32(18, w);
    p32(22, h);
    file[26] = 1, file[28] = 8;
    // Each palette entry gets a different red value, so no two indexes share a colour.
    for (int i = 0; i < 256; ++i) file[54 + i * 4 + 2] = static_cast<uint8_t>(i);
    Bytes top;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // The values run from 40 to 54, 80 to 94 and 120 to 134, so a mixed-up frame, row or
        // column shows.
        const auto v = static_cast<uint8_t>(n * 40 + y * 5 + x);
        // A positive height means bottom-up rows: the top row y = 0 goes to file row 2, at 1078 +
        // 16.
        file[1078 + (h - 1 - y) * 8 + x] = v;
        top.push_back(v);
      }
    pictures.push_back(top);
    char name[16];
    std::snprintf(name, sizeof name, "RUN%04d.BMP", n);
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }
  // The second file is named, yet the series is imported from its first picture.
  const std::vector<Bytes> frames = stored(host_to_win(dir / "RUN0002.BMP"), w, h);
  ASSERT_EQ(frames.size(), 3u);
  for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i], pictures[i]) << i;
}

// A file the reader refuses at open still leaves the reader's state and its
// file to be closed (the leak shows under the sanitizers).
TEST_F(FmLibraryImport, RefusedFilesImportNothing) {
  bind("Q5FLCF32.imm");
  flicgen::Bytes b(128, 0);
  b[4] = 0x34, b[5] = 0x12;  // no FLI or FLC id
  std::ofstream(dir / "bad.flc", std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  FmImportResult res{};
  EXPECT_NE(fm_import(&importer, host_to_win(dir / "bad.flc").c_str(), 0, 1, 0, 1, nullptr, &res), 0);
  EXPECT_FALSE(res.movie);
}

}  // namespace
