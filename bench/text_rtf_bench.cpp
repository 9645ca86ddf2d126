// Rich text: importing a document a word processor wrote (about 1 MB) and
// exporting a 30,000-character text of 1,000 style runs, in bytes per
// second; beside a text-only converter reading the same document, timed as
// a whole process and on an empty document for its start-up.
//
// The document is the file named by Q5_RTF_BENCH_FILE (scripts/rtf-fixtures
// makes one); without it the import and the converter are skipped.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "frame/str.h"
#include "text/edcaret.h"
#include "text/edstycmd.h"
#include "text/rtfexport.h"
#include "text/rtfimport.h"
#include "text/rtfread.h"
#include "text/tstyle.h"
#include "win/kernel.h"

namespace {

constexpr int kFile = 1;

bool ready() {
  // The set-up runs on the first call only, and its answer is kept, a failure included. The checks
  // stop at the first that fails; note that ts_open_table succeeds with 0, the other two with
  // non-zero.
  static bool ok = [] {
    str_init_text("E");
    return ts_startup() != 0 && ts_open_table(kFile) == 0 && rtf_load_words() != 0;
  }();
  return ok;
}

std::string bench_file() {
  const char* path = std::getenv("Q5_RTF_BENCH_FILE");
  // getenv gives null for an unset variable, and a std::string must not be built from null.
  return path ? path : "";
}

std::string read_file(const std::string& path) {
  // Binary mode keeps every byte, so the size used for the rate is the file's own. A file that
  // cannot be opened yields no data, which the callers take as no document.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void BM_RtfImportWordProcessorDocument(benchmark::State& st) {
  const std::string data = read_file(bench_file());
  if (!ready() || data.empty()) {
    st.SkipWithError("no document: set Q5_RTF_BENCH_FILE");
    return;
  }
  // Static because the hook below is a lambda without captures and can reach no local variable. It
  // is set back to 0 as the library may call this function several times.
  static int pages;
  pages = 0;
  rtf_import_hooks().store_page = [](RtfImportJob*, TextHandle, int) {
    ++pages;
    return 0;
  };
  for (auto _ : st) {
    // A fresh, zeroed job for each pass, so nothing carries over from the import before.
    RtfImportJob job{};
    job.file = kFile;
    const int r = rtf_import(TextHandle(), data.data(), static_cast<int32_t>(data.size()), {}, &job);
    benchmark::DoNotOptimize(r);
  }
  // Clears the hooks, so that a later import does not go on counting here.
  rtf_import_hooks() = {};
  // The count runs over all passes: 120 pages in 3 passes are 40 per document.
  st.counters["pages"] = pages / static_cast<double>(st.iterations());
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_RtfImportWordProcessorDocument)->Unit(benchmark::kMillisecond);

void BM_RtfExport30000CharactersOf1000Runs(benchmark::State& st) {
  if (!ready()) {
    st.SkipWithError("no style table");
    return;
  }
  win::RECT d{0, 0, 600, ED_OPEN_HEIGHT}, l{0, 0, 600, 400};
  TextHandle t = ed_create(&d, &l, kFile, win::HWND());
  std::string text;
  const std::string words = "The learner reads every word of the lesson as it appears on the screen. ";
  while (text.size() < 30000) text += words;
  text.resize(30000);
  // The breaks replace characters instead of being inserted, so the length stays 30,000.
  for (size_t i = 100; i < text.size(); i += 100) text[i] = '\r';
  ed_insert_text(t, text.data(), static_cast<int>(text.size()));
  for (int run = 0; run < 1000; ++run) {
    // Run 2 covers characters 60 to 90; 1,000 runs of 30 fill the text exactly.
    ed_set_selection(t, win::HDC(), run * 30, run * 30 + 30);
    // Neighbouring runs always differ in both bits and colour, so no two of them could be joined
    // into one.
    ed_set_selection_style_bits(t, TS_STYLE_BITS, static_cast<uint32_t>(run % 8));
    ed_set_selection_color(t, static_cast<uint32_t>(run % 5) * 0x203040u);
  }
  // The export takes the selection, and the loop above left only the last 30 characters selected.
  ed_set_selection(t, win::HDC(), 0, ed_text_length(t));
  size_t out = 0;
  for (auto _ : st) {
    uint32_t size = 0;
    win::HGLOBAL h = rtf_export_selection(t, &size);
    out = size;
    win::GlobalFree(h);
  }
  ed_destroy(t);
  st.counters["rtf_bytes"] = static_cast<double>(out);
  // The rate counts the characters read, not the RTF written; that size is the separate rtf_bytes
  // counter.
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * 30000);
}
BENCHMARK(BM_RtfExport30000CharactersOf1000Runs)->Unit(benchmark::kMillisecond);

// The converter as a whole process, its output thrown away.
void run_converter(benchmark::State& st, const std::string& path, int64_t bytes) {
  const std::string command = "unrtf --text '" + path + "' > /dev/null 2>&1";
  for (auto _ : st) {
    const int r = std::system(command.c_str());
    // The shell also returns non-zero when it cannot find the program, so a machine without the
    // converter gets a skipped benchmark.
    if (r != 0) {
      st.SkipWithError("the converter failed");
      return;
    }
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * bytes);
}

void BM_PeerUnrtfTextDocument(benchmark::State& st) {
  const std::string path = bench_file();
  const std::string data = read_file(path);
  if (data.empty()) {
    st.SkipWithError("no document: set Q5_RTF_BENCH_FILE");
    return;
  }
  run_converter(st, path, static_cast<int64_t>(data.size()));
}
// Real time, because the work is done in a child process whose processor time is not charged to
// this one.
BENCHMARK(BM_PeerUnrtfTextDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PeerUnrtfTextEmptyDocument(benchmark::State& st) {
  const std::string path = "/tmp/q5_rtf_bench_empty.rtf";
  {
    // The inner block closes the stream, and so flushes the file, before the converter opens it.
    std::ofstream out(path, std::ios::binary);
    out << "{\\rtf1\\ansi }";
  }
  // With 0 bytes the time is the result: it shows how much of the document's time is start-up.
  run_converter(st, path, 0);
}
BENCHMARK(BM_PeerUnrtfTextEmptyDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
