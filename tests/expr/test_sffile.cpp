// The file system functions on real files in a temporary folder: line ends,
// the read limit, NUL and end-of-file bytes, sorted catalogs, folders,
// renaming and deleting, paths with "/", and failed, killed or cut-off
// writes that leave the old text or the new.
#include <filesystem>
#include <fstream>
#include <string>

#include "expr/eval.h"
#include "expr/evparse.h"
#include "expr_piece_util.h"

namespace {

using expr_test::ExprPieceTest;
using expr_test::kContext;
namespace fs = std::filesystem;

struct FileFunctionTest : ExprPieceTest {
  void SetUp() override {
    ExprPieceTest::SetUp();
    ev_set_calc_context(1);
  }
  void TearDown() override {
    ev_set_calc_context(0);
    ExprPieceTest::TearDown();
  }
  std::string io_status() { return result("IOStatus"); }
  void put(const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
  std::string get(const std::string& name) {
    std::ifstream in(dir / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(FileFunctionTest, ReadingConvertsLineEndsAndStopsAtLimits) {
  put("crlf.txt", "one\r\ntwo\nthree\r");
  EXPECT_EQ(result("ReadExtFile(\"R:\\\\crlf.txt\")"), "0:one\rtwo\rthree\r");
  EXPECT_EQ(io_status(), "1:0");
  put("nul.txt", std::string("ab\0cd", 5));
  EXPECT_EQ(result("ReadExtFile(\"R:\\\\nul.txt\")"), "0:ab");
  put("big.txt", std::string(40000, 'x'));
  const std::string big = result("ReadExtFile(\"R:\\\\big.txt\")");
  EXPECT_EQ(big.size(), 2u + 30000u);
  EXPECT_EQ(result("ReadExtFile(\"R:\\\\missing.txt\")"), "0:");
  EXPECT_NE(io_status(), "1:0");
  EXPECT_EQ(result("ReadExtFile(\"http://example.invalid/x\")"), "0:");
  EXPECT_EQ(io_status(), "1:5006");
}

TEST_F(FileFunctionTest, WritingAndAppending) {
  EXPECT_EQ(result("WriteExtFile(\"R:\\\\out.txt\", \"a\\rb\\r\")"), "1:0");
  EXPECT_EQ(get("out.txt"), "a\r\nb\r\n");
  EXPECT_EQ(result("WriteExtFile(\"R:\\\\out.txt\", \"new\")"), "1:0");
  EXPECT_EQ(get("out.txt"), "new");
  put("dos.txt", std::string("text\x1a", 5));
  EXPECT_EQ(result("AppendExtFile(\"R:\\\\dos.txt\", \"+more\")"), "1:0");
  EXPECT_EQ(get("dos.txt"), "text+more");  // the end-of-file byte is written over
  EXPECT_EQ(result("AppendExtFile(\"R:\\\\fresh.txt\", \"x\\ry\")"), "1:0");
  EXPECT_EQ(get("fresh.txt"), "x\r\ny");
  // Nothing but the target and its text is left in the folder.
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().find('~'), std::string::npos) << e.path();
}

// A power cut anywhere in a write or an append, with the disk cache losing
// whatever was not flushed (names in a folder included), leaves the old
// text or the new one, and the new one once the call reported success.
TEST_F(FileFunctionTest, PowerCutsLeaveTheOldTextOrTheNew) {
  const struct {
    const char* call;
    const char* before;  // null: no file
    const char* after;
  } cases[] = {
      {"WriteExtFile(\"R:\\\\cut.txt\", \"new text\")", "old text", "new text"},
      {"WriteExtFile(\"R:\\\\cut.txt\", \"new text\")", nullptr, "new text"},
      {"AppendExtFile(\"R:\\\\cut.txt\", \"+more\")", "old text", "old text+more"},
      {"AppendExtFile(\"R:\\\\cut.txt\", \"+more\")", nullptr, "+more"},
  };
  for (const auto& c : cases) {
    for (int n = 1; n <= 10; ++n) {
      for (uint32_t kept : {0u, 512u}) {
        SCOPED_TRACE(testing::Message() << c.call << " before " << (c.before ? c.before : "none")
                                        << ", cut at " << n << " keeping " << kept);
        fs::remove(dir / "cut.txt");
        if (c.before) put("cut.txt", c.before);
        win::test::power_cut_at_write(n, kept, win::test::PowerCutPolicy::kDropAll);
        const bool done = result(c.call) == "1:0";
        if (!win::test::power_is_cut()) win::test::cut_power_now();
        win::test::clear_write_faults();
        const std::string now = fs::exists(dir / "cut.txt") ? get("cut.txt") : "(none)";
        if (done)
          EXPECT_EQ(now, c.after);
        else
          EXPECT_TRUE(now == (c.before ? c.before : "(none)") || now == c.after) << now;
      }
    }
  }
}

// The program killed, or the power cut, at every change a write makes to the
// disk, the replacing rename included: the file reads as the old text or the
// new (the new once the call reported success), and the next write leaves
// nothing beside it.
TEST_F(FileFunctionTest, StoppedAtEveryStepAWriteLeavesTheOldTextOrTheNew) {
  using win::test::PowerCutPolicy;
  for (const char* before : {"old text", static_cast<const char*>(nullptr)})
    for (PowerCutPolicy policy :
         {PowerCutPolicy::kKeepAll, PowerCutPolicy::kDropAll, PowerCutPolicy::kReorder}) {
      bool finished = false;
      int n = 1;
      for (; n < 40 && !finished; ++n) {
        SCOPED_TRACE(testing::Message() << "before " << (before ? before : "none") << ", policy "
                                        << static_cast<int>(policy) << ", stopped at change " << n);
        for (const auto& e : fs::directory_iterator(dir))
          if (e.path().filename() != "piece.q5") fs::remove(e.path());
        if (before) put("cut.txt", before);
        win::test::power_cut_at_change(n, policy, static_cast<uint32_t>(n));
        const bool done = result("WriteExtFile(\"R:\\\\cut.txt\", \"new text\")") == "1:0";
        finished = !win::test::power_is_cut();
        win::test::cut_power_now();
        win::test::clear_write_faults();
        const std::string now = result("ReadExtFile(\"R:\\\\cut.txt\")");
        if (done) {
          EXPECT_EQ(now, "0:new text");
        } else if (before) {
          EXPECT_TRUE(now == "0:old text" || now == "0:new text") << now;
        } else {
          EXPECT_TRUE(now == "0:" || now == "0:new text") << now;
        }
        EXPECT_EQ(result("WriteExtFile(\"R:\\\\cut.txt\", \"third\")"), "1:0");
        EXPECT_EQ(get("cut.txt"), "third");
        for (const auto& e : fs::directory_iterator(dir))
          EXPECT_EQ(e.path().filename().string().find('~'), std::string::npos) << e.path();
        if (HasFailure()) return;
      }
      EXPECT_TRUE(finished);
      EXPECT_GT(n, 4) << "the write should make more changes than this";
    }
}

// What an earlier way of replacing left when it was stopped between its two
// renames: the file gone, the old text as "~name.old", the new as
// "~name.new". Reading brings the old text back; the next write clears both.
TEST_F(FileFunctionTest, LeftoversOfAStoppedReplaceAreRecovered) {
  put("~left.txt.old", "old text");
  put("~left.txt.new", "new te");
  EXPECT_EQ(result("ReadExtFile(\"R:\\\\left.txt\")"), "0:old text");
  EXPECT_EQ(get("left.txt"), "old text");
  EXPECT_EQ(result("AppendExtFile(\"R:\\\\left.txt\", \"+more\")"), "1:0");
  EXPECT_EQ(get("left.txt"), "old text+more");
  EXPECT_FALSE(fs::exists(dir / "~left.txt.new"));
  put("~left.txt.old", "older text");
  put("~left.txt.new", "new te");
  EXPECT_EQ(result("WriteExtFile(\"R:\\\\left.txt\", \"new text\")"), "1:0");
  EXPECT_EQ(get("left.txt"), "new text");
  EXPECT_FALSE(fs::exists(dir / "~left.txt.old"));
  EXPECT_FALSE(fs::exists(dir / "~left.txt.new"));
}

// Paths written with "/" are written, answer success, and have their folder
// flushed: a power cut right after loses neither the file nor its name.
TEST_F(FileFunctionTest, SlashPathsAreWrittenAndTheirFolderFlushed) {
  fs::create_directories(dir / "sub");
  const struct {
    const char* call;
    const char* file;
    const char* text;
  } cases[] = {
      {"WriteExtFile(\"R:/sub/w.txt\", \"slash\")", "sub/w.txt", "slash"},
      {"AppendExtFile(\"R:/sub/a.txt\", \"slash\")", "sub/a.txt", "slash"},
      {"WriteExtFile(\"R:\\\\sub/m.txt\", \"mixed\")", "sub/m.txt", "mixed"},
      {"AppendExtFile(\"R:/top.txt\", \"root\")", "top.txt", "root"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    win::test::power_cut_at_write(1000, 0, win::test::PowerCutPolicy::kDropAll);
    EXPECT_EQ(result(c.call), "1:0");
    EXPECT_EQ(io_status(), "1:0");
    win::test::cut_power_now();
    win::test::clear_write_faults();
    EXPECT_EQ(get(c.file), c.text);
  }
}

// A path so long that no temporary name beside it fits: appending and
// reading work on the file itself, and a write that needs the temporary name
// is refused with the old text kept.
TEST_F(FileFunctionTest, PathsTooLongForATemporaryNameKeepTheirText) {
  const std::string folder(247, 'd');
  fs::create_directories(dir / folder);
  const std::string path = "R:\\\\" + folder + "\\\\a.txt";  // 256 characters
  put(folder + "/a.txt", "old text");
  EXPECT_EQ(result("AppendExtFile(\"" + path + "\", \"+more\")"), "1:0");
  EXPECT_EQ(get(folder + "/a.txt"), "old text+more");
  EXPECT_EQ(result("ReadExtFile(\"" + path + "\")"), "0:old text+more");
  EXPECT_EQ(result("WriteExtFile(\"" + path + "\", \"new\")"), "1:1118");
  EXPECT_EQ(io_status(), "1:1118");
  EXPECT_EQ(get(folder + "/a.txt"), "old text+more");
}

TEST_F(FileFunctionTest, AFailedWriteLeavesTheOldText) {
  put("keep.txt", "old text");
  win::test::fail_nth_write(1);
  EXPECT_NE(result("WriteExtFile(\"R:\\\\keep.txt\", \"new text\")"), "1:0");
  win::test::clear_write_faults();
  EXPECT_EQ(get("keep.txt"), "old text");
  EXPECT_NE(io_status(), "1:0");
}

TEST_F(FileFunctionTest, CatalogsFoldersRenamingAndDeleting) {
  put("b.txt", "");
  put("A.txt", "");
  put(".hidden", "");
  fs::create_directories(dir / "sub");
  EXPECT_EQ(result("Catalog(\"R:\\\\\")"), "0:A.txt\rb.txt\rpiece.q5\rsub");
  EXPECT_EQ(result("Catalog(\"R:\\\\\", \"d\")"), "0:sub");
  EXPECT_EQ(result("Catalog(\"R:\\\\\", \"F\")"), "0:A.txt\rb.txt\rpiece.q5");
  EXPECT_EQ(result("FileType(\"R:\\\\sub\")"), "1:1");
  EXPECT_EQ(result("FileType(\"R:\\\\b.zzz\")"), "1:0");  // names nothing
  put("b.zzz", "");
  EXPECT_EQ(result("FileType(\"R:\\\\b.zzz\")"), "1:11");
  EXPECT_EQ(result("CreateFolder(\"R:\\\\one\\\\two\")"), "1:0");
  EXPECT_TRUE(fs::is_directory(dir / "one"));
  EXPECT_FALSE(fs::exists(dir / "one" / "two"));  // one level per call
  EXPECT_EQ(result("RenameFile(\"R:\\\\b.txt\", \"C:\\\\elsewhere\\\\c.txt\")"), "1:0");
  EXPECT_TRUE(fs::exists(dir / "c.txt"));  // renamed within its own folder
  EXPECT_FALSE(fs::exists(dir / "b.txt"));
  EXPECT_EQ(result("DeleteFile(\"R:\\\\c.txt\")"), "1:0");
  EXPECT_FALSE(fs::exists(dir / "c.txt"));
  EXPECT_EQ(io_status(), "1:0");
  EXPECT_NE(result("DeleteFile(\"R:\\\\c.txt\")"), "1:0");
}

}  // namespace
