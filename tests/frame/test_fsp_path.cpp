// Path objects: parsing, parts, comparisons, relative and absolute forms,
// shortening for display and the pool.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frame/fsp.h"
#include "frame/fsp_w.h"
#include "frame/fspglue.h"
#include "frame/str.h"
#include "win/kernel_fsextra.h"
#include "win/kernel_testing.h"

namespace {

// The path pool must exist before any path is made, so SetUp starts it. Paths from path() are
// recorded in made and freed in TearDown before the pool shuts down; a test must not free them
// itself.
struct Paths : ::testing::Test {
  std::vector<PathObject*> made;
  void SetUp() override { ASSERT_EQ(fs_init(), 1); }
  void TearDown() override {
    for (PathObject* p : made) fsp_free(p);
    fs_shutdown();
  }
  FilePath* path(const char* text) {
    FilePath* p = nullptr;
    EXPECT_EQ(fsp_new_from_text(text, &p), 0) << text;
    made.push_back(p);
    return p;
  }
  static std::string text(const PathObject* p) {
    char buf[FSP_BUFFER];
    fsp_get_text(p, buf, sizeof buf);
    return buf;
  }
};

// Runs one of the part getters. The buffer starts as "untouched", so a getter that reports a
// missing part without writing an empty text is noticed.
std::string part(int (*get)(const PathObject*, char*, int), const PathObject* p, int* result = nullptr) {
  char buf[FSP_BUFFER] = "untouched";
  int r = get(p, buf, sizeof buf);
  if (result) *result = r;
  return buf;
}

// The flags add up from 1 for a drive, 2 for a folder, 4 for a name and 8 for an extension.
// FolderEnd is the offset just after the last separator: in "C:\A\B\X.TXT" that separator is at 6,
// so the folder ends and the name starts at 7.
TEST_F(Paths, ParseLocatesDriveFolderNameAndExtension) {
  struct Case {
    const char* in;
    int flags, drive, folder_end, name_start, name_length;
    const char* stored;
    const char* folder;
    const char* root;
    const char* name;
    const char* ext;
  };
  // Edge cases: "XY:C" loses its prefix because a drive is a single letter. "B." has the extension
  // flag though its extension is empty. "\\SRV\SH" without a closing separator reads SH as a name,
  // so it has no root. Forward slashes separate parts and stay in the text, but the root is
  // written as "C:\".
  const Case cases[] = {
      {"C:\\A\\B\\X.TXT", 15, 2, 7, 7, 5, "C:\\A\\B\\X.TXT", "C:\\A\\B\\", "C:\\", "X.TXT", "TXT"},
      {"\\\\SRV\\SH\\F.DOC", 14, 0, 9, 9, 5, "\\\\SRV\\SH\\F.DOC", "\\\\SRV\\SH\\", "\\\\SRV\\SH\\", "F.DOC",
       "DOC"},
      {"X.TXT", 12, 0, 0, 0, 5, "X.TXT", "", "", "X.TXT", "TXT"},
      {"C:", 1, 2, 0, 0, 0, "C:", "", "C:\\", "", ""},
      {"C:NAME", 5, 2, 0, 2, 4, "C:NAME", "", "C:\\", "NAME", ""},
      {"XY:C", 4, 0, 0, 0, 1, "C", "", "", "C", ""},
      {"C:\\A\\B.", 15, 2, 5, 5, 2, "C:\\A\\B.", "C:\\A\\", "C:\\", "B.", ""},
      {"C:/A/b.txt", 15, 2, 5, 5, 5, "C:/A/b.txt", "C:/A/", "C:\\", "b.txt", "txt"},
      {"A\\B\\", 2, 0, 4, 0, 0, "A\\B\\", "A\\B\\", "", "", ""},
      {"\\\\SRV\\SH", 6, 0, 6, 6, 2, "\\\\SRV\\SH", "\\\\SRV\\", "", "SH", ""},
      {"", 0, 0, 0, 0, 0, "", "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    FilePath* p = path(c.in);
    EXPECT_EQ(p->Flags(), c.flags);
    EXPECT_EQ(p->DriveLength(), c.drive);
    EXPECT_EQ(p->FolderEnd(), c.folder_end);
    EXPECT_EQ(p->NameStart(), c.name_start);
    EXPECT_EQ(p->NameLength(), c.name_length);
    EXPECT_EQ(text(p), c.stored);
    int r = -1;
    EXPECT_EQ(part(fsp_get_folder, p, &r), c.folder);
    EXPECT_EQ(r, (c.flags & FSP_HAS_FOLDER) ? 0 : 2);
    EXPECT_EQ(part(fsp_get_root, p, &r), c.root);
    // The result follows the flags, not the text: "A\B\" has a folder and yields 0, though its
    // root is empty.
    EXPECT_EQ(r, (c.flags & (FSP_HAS_DRIVE | FSP_HAS_FOLDER)) ? 0 : 2);
    EXPECT_EQ(part(fsp_get_name, p, &r), c.name);
    EXPECT_EQ(r, (c.flags & FSP_HAS_NAME) ? 0 : 2);
    // The base name ends at the last dot, so "B." gives "B"; without a dot rfind yields npos and
    // substr keeps the whole name.
    EXPECT_EQ(part(fsp_get_base_name, p), std::string(c.name).substr(0, std::string(c.name).rfind('.')));
    char ext[16];
    EXPECT_EQ(p->GetExtension(ext, sizeof ext), (c.flags & FSP_HAS_NAME) ? 0 : 2);
    EXPECT_STREQ(ext, c.ext);
  }
}

TEST_F(Paths, TextsBeyondTheLimitAreRefusedAndLeaveNoText) {
  // 3 + 253 + 4 characters make exactly the 260 that are still accepted.
  std::string longest = "C:\\" + std::string(253, 'a') + ".txt";  // 260 characters
  ASSERT_EQ(longest.size(), 260u);
  FilePath* p = path(longest.c_str());
  EXPECT_EQ(text(p), longest);

  std::string too_long = longest + "x";
  FilePath* q = nullptr;
  EXPECT_EQ(fsp_new_from_text(too_long.c_str(), &q), 8004);
  // The refused call still hands out an object, so it has to be freed like the others.
  made.push_back(q);
  ASSERT_TRUE(q);
  EXPECT_FALSE(q->HasText());
  EXPECT_EQ(q->Flags(), 0);

  // Setting parts that would pass the limit leaves the path as it was.
  EXPECT_EQ(p->SetFolder(("C:\\" + std::string(250, 'b')).c_str()), 8004);
  EXPECT_EQ(text(p), longest);
  // 258 characters after the kept "C:\" make 261, one over the limit.
  EXPECT_EQ(p->SetName((std::string(258, 'n')).c_str()), 8004);
  EXPECT_EQ(text(p), longest);
  EXPECT_EQ(p->SetFolder(std::string(261, 'f').c_str()), 8004);
}

// Switches to the double-byte model for the life of the guard.
struct DoubleByte {
  // Code page 932 is Japanese Shift-JIS, where some second bytes equal the backslash. str_init has
  // to run after each change of code page for the string layer to follow it, on the way back to
  // 1252 as well.
  DoubleByte() {
    win::test::set_code_page(932);
    str_init(0);
  }
  ~DoubleByte() {
    win::test::set_code_page(1252);
    str_init(0);
  }
};

// Removes the connections at the end of the test, also when an ASSERT leaves it early. Marking the
// list stale keeps a cached copy from reaching later paths.
struct Connections {
  ~Connections() {
    win::test::clear_network_connections();
    fs_mark_reactivated();
  }
};

TEST_F(Paths, DoubleByteNamesAreNeverSplitAtTheirSecondByte) {
  // Held by pointer so that the model can be switched off in the middle of the test.
  auto guard = std::make_unique<DoubleByte>();
  ASSERT_EQ(str_double_byte(), 1);
  // 0x95 0x5C and 0x83 0x5C are double-byte characters whose second byte is
  // the backslash.
  FilePath* p = path("C:\\\x95\x5C\\X.TXT");
  // The 0x5C at offset 4 belongs to the character begun at 3; the real separator is at 5, so the
  // folder ends at 6.
  EXPECT_EQ(p->FolderEnd(), 6);
  EXPECT_EQ(p->NameStart(), 6);
  FilePath* q = path("C:\\A\\\x83\x5C");
  EXPECT_EQ(q->FolderEnd(), 5);
  EXPECT_EQ(part(fsp_get_name, q), "\x83\x5C");
  EXPECT_EQ(q->SetFolder("D:\\\x95\x5C"), 0);  // gets a separator of its own
  EXPECT_EQ(text(q), "D:\\\x95\x5C\\\x83\x5C");
  char shortened[8];
  // The last part alone is 8 bytes, so the drive is dropped and only three whole characters, 6
  // bytes, are kept.
  fsp_shorten_text("C:\\\x95\x5C\x95\x5C\x95\x5C\x95\x5C", shortened, sizeof shortened, false);
  EXPECT_EQ(std::string(shortened), "\x95\x5C\x95\x5C\x95\x5C");  // 7 bytes would cut a character
  guard.reset();
  // Without the double-byte model the same byte is a separator.
  FilePath* r = path("C:\\A\\\x83\x5C");
  // The final 0x5C now ends the folder, which takes up all 7 bytes and leaves no name.
  EXPECT_EQ(r->FolderEnd(), 7);
}

TEST_F(Paths, SettingPartsKeepsTheOthers) {
  struct Case {
    const char* start;
    const char* op;
    const char* arg;
    int result;
    const char* after;
    int flags;
  };
  // Removing the extension of "A.B.C" leaves "A.B", whose flags of 12 show that "B" now counts as
  // the extension. A name argument gives only its last part, so "D:\Z\N.DAT" changes neither drive
  // nor folder. A folder argument replaces the drive too and gets a missing separator. Result 2
  // means there was nothing to do, and the path stays as it was.
  const Case cases[] = {
      {"A.B.C", "ext", "", 0, "A.B", 12},
      {"C:\\A\\X.TXT", "ext", "DOC", 0, "C:\\A\\X.DOC", 15},
      {"C:\\A\\", "ext", "TXT", 0, "C:\\A\\.TXT", 15},
      {"C:\\A\\", "ext", "", 2, "C:\\A\\", 3},
      {"C:\\A\\X.TXT", "name", "", 0, "C:\\A\\", 3},
      {"C:\\A\\", "name", "", 0, "C:\\A\\", 3},
      {"C:\\A\\X.TXT", "name", "D:\\Z\\N.DAT", 0, "C:\\A\\N.DAT", 15},
      {"C:\\A\\X.TXT", "name", "NOEXT", 0, "C:\\A\\NOEXT", 7},
      {"C:", "name", "F.TXT", 0, "C:F.TXT", 13},
      {"C:\\A\\X.TXT", "folder", "D:\\Q", 0, "D:\\Q\\X.TXT", 15},
      {"C:\\A\\X.TXT", "folder", "\\\\SRV\\SH\\", 0, "\\\\SRV\\SH\\X.TXT", 14},
      {"X.TXT", "folder", "E:\\", 0, "E:\\X.TXT", 15},
      {"C:NAME", "folder", "D:\\Q", 0, "D:\\Q\\NAME", 7},
      {"C:\\A\\X.TXT", "folder", "", 2, "C:\\A\\X.TXT", 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " " + c.op + " " + c.arg);
    FilePath* p = path(c.start);
    // Any op other than "ext" and "name" sets the folder.
    int r = std::strcmp(c.op, "ext") == 0    ? p->SetExtension(c.arg)
            : std::strcmp(c.op, "name") == 0 ? p->SetName(c.arg)
                                             : p->SetFolder(c.arg);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(text(p), c.after);
    EXPECT_EQ(p->Flags(), c.flags);
    // The offsets agree with a fresh parse of the same text.
    FilePath* fresh = path(c.after);
    EXPECT_TRUE(p->SamePath(fresh));
  }
}

// Whole paths, names and extensions are compared without regard to case, so two paths can be the
// same while their folders are not.
TEST_F(Paths, ComparisonsByPart) {
  FilePath* lower = path("C:\\a\\X.txt");
  FilePath* upper = path("C:\\A\\x.TXT");
  FilePath* other = path("C:\\A\\Y.DOC");
  FilePath* bare = path("C:\\A\\");
  EXPECT_TRUE(lower->SamePath(upper));
  EXPECT_FALSE(lower->SameFolder(upper));  // folders compare byte for byte
  EXPECT_TRUE(upper->SameFolder(other));
  EXPECT_TRUE(lower->SameName(upper));
  EXPECT_FALSE(lower->SameName(other));
  EXPECT_TRUE(lower->SameExtension(upper));
  EXPECT_FALSE(upper->SameExtension(other));
  EXPECT_FALSE(bare->SameName(upper));
  // With no other path: whether the part is missing.
  EXPECT_TRUE(bare->SameName(nullptr));
  EXPECT_TRUE(bare->SameExtension(nullptr));
  EXPECT_FALSE(upper->SameExtension(nullptr));
  EXPECT_FALSE(upper->SamePath(nullptr));
  // An empty path counts as equal to no path at all.
  EXPECT_TRUE(path("")->SamePath(nullptr));
  EXPECT_EQ(fsp_same_folder(lower, lower), 1);
}

TEST_F(Paths, RelativeAndAbsoluteForms) {
  struct Case {
    const char* op;
    const char* in;
    const char* base;
    int result;
    const char* out;
  };
  // Relative: the base's folder is cut off, ignoring case, and ".\" put in front; a path outside
  // that folder is left alone with result 0. Absolute: the base's folder is put in front, but
  // "\B\X" takes only the base's drive, and stays unchanged when the base is a share. "..\" is
  // joined without being resolved, a bare name stays bare, and a base without a folder gives 2.
  const Case cases[] = {
      {"rel", "C:\\A\\B\\X", "C:\\A\\", 0, ".\\B\\X"},
      {"rel", "C:\\A\\X", "C:\\A\\base.q5p", 0, ".\\X"},
      {"rel", "c:\\a\\b\\X", "C:\\A\\", 0, ".\\b\\X"},
      {"rel", "D:\\A\\X", "C:\\A\\", 0, "D:\\A\\X"},
      {"rel", ".\\B\\X", "C:\\A\\", 0, ".\\B\\X"},
      {"rel", "\\\\SRV\\SH\\D\\X", "\\\\srv\\sh\\", 0, ".\\D\\X"},
      {"rel", "C:\\A\\X", nullptr, 8006, "C:\\A\\X"},
      {"abs", ".\\B\\X", "C:\\A\\", 0, "C:\\A\\B\\X"},
      {"abs", "B\\X", "C:\\A\\", 0, "C:\\A\\B\\X"},
      {"abs", "\\B\\X", "C:\\A\\", 0, "C:\\B\\X"},
      {"abs", "..\\B\\X", "C:\\A\\", 0, "C:\\A\\..\\B\\X"},
      {"abs", "\\\\SRV\\SH\\X", "C:\\A\\", 0, "\\\\SRV\\SH\\X"},
      {"abs", "D:\\B\\X", "C:\\A\\", 0, "D:\\B\\X"},
      {"abs", "X", "C:\\A\\", 0, "X"},
      {"abs", "\\B\\X", "\\\\SRV\\SH\\", 0, "\\B\\X"},
      {"abs", "B\\X", "NAMEONLY", 2, "B\\X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " " + c.in);
    FilePath* p = path(c.in);
    FilePath* base = c.base ? path(c.base) : nullptr;
    int r = c.op[0] == 'r' ? fsp_make_relative(p, base) : fsp_make_absolute(p, base);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(text(p), c.out);
  }
  // Relative then absolute against the same base gives the path back.
  FilePath* p = path("C:\\Work\\Media\\clip.avi");
  FilePath* base = path("C:\\Work\\piece.q5p");
  // The path becomes ".\Media\clip.avi" here, and the next call puts "C:\Work\" back in front.
  ASSERT_EQ(p->MakeRelative(base), 0);
  ASSERT_EQ(p->MakeAbsolute(base), 0);
  EXPECT_EQ(text(p), "C:\\Work\\Media\\clip.avi");
}

TEST_F(Paths, ShorteningLeavesOutMiddleComponents) {
  struct Case {
    const char* in;
    int size;
    const char* out;
  };
  // The size includes the closing NUL. With 20, "C:\...\CCC\FILE.TXT" fills all 19 characters;
  // with 15, even "C:\...\FILE.TXT" is one too long and only the name is left, itself cut if need
  // be. Components near the name are kept first, then those at the front: with 17, D is followed
  // by A, although C would have fitted just as well. A share's server and share name count as its
  // root.
  const Case cases[] = {
      {"C:\\AAA\\BBB\\CCC\\FILE.TXT", 20, "C:\\...\\CCC\\FILE.TXT"},
      {"C:\\AAA\\BBB\\CCC\\FILE.TXT", 24, "C:\\AAA\\BBB\\CCC\\FILE.TXT"},
      {"C:\\AAA\\BBB\\CCC\\FILE.TXT", 16, "C:\\...\\FILE.TXT"},
      {"C:\\AAA\\BBB\\CCC\\FILE.TXT", 15, "FILE.TXT"},
      {"C:\\VERYLONGNAME.TXT", 8, "VERYLON"},
      {"\\\\SRV\\SHARE\\AAA\\BBB\\FILE.TXT", 25, "\\\\SRV\\SHARE\\...\\FILE.TXT"},
      {"\\\\SRV\\SHARE\\AAA\\BBB\\FILE.TXT", 24, "FILE.TXT"},
      {"C:\\A\\BBBBBBBB\\C\\D\\E.TXT", 16, "C:\\...\\D\\E.TXT"},
      {"C:\\A\\BBBBBBBB\\C\\D\\E.TXT", 17, "C:\\A\\...\\D\\E.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.in) + " in " + std::to_string(c.size));
    char out[64];
    EXPECT_EQ(fsp_shorten_text(c.in, out, c.size, false), 0);
    EXPECT_STREQ(out, c.out);
    EXPECT_LE(static_cast<int>(std::strlen(out)), c.size - 1);
  }
}

TEST_F(Paths, DisplayTexts) {
  char buf[64];
  FilePath* empty = path("");
  empty->GetDisplayText(buf, sizeof buf, FSP_DISPLAY_NAME);
  EXPECT_STREQ(buf, "Unknown");
  empty->GetDisplayText(buf, sizeof buf, FSP_DISPLAY_FULL);
  EXPECT_STREQ(buf, "");
  FilePath* p = path("C:\\R&D\\Plan.TXT");
  p->GetDisplayText(buf, sizeof buf, FSP_DISPLAY_MENU);
  // The ampersand is doubled because a menu would take a single one as the mark of an access key.
  EXPECT_STREQ(buf, "C:\\R&&D\\Plan.TXT");
  p->GetDisplayText(buf, sizeof buf, FSP_DISPLAY_NAME);
  EXPECT_STREQ(buf, "Plan.TXT");
  std::strcpy(buf, "kept");
  // A mode that is not known succeeds and leaves the buffer alone, which the text put there shows.
  EXPECT_EQ(fsp_get_display_text(p, buf, sizeof buf, 5), 0);
  EXPECT_STREQ(buf, "kept");
  MemoryFile* m = fsp_new_memory_file(nullptr, 0, 0);
  made.push_back(m);
  fsp_get_display_text(m, buf, sizeof buf, 1);
  EXPECT_STREQ(buf, "Memory Based File");
}

TEST_F(Paths, PoolGivesBackResetPathsAndDestroysTheRest) {
  std::vector<FilePath*> taken;
  // Fifty paths use up the pool, so the next one is made outside it and takes the other way on
  // release.
  for (int k = 0; k < 50; ++k) taken.push_back(fs_new_path());
  FilePath* extra = fs_new_path();
  ASSERT_TRUE(extra);
  for (FilePath* p : taken) EXPECT_NE(p, extra);

  ASSERT_EQ(taken[7]->SetText("C:\\A\\X.TXT"), 0);
  // Switched off to show that a released path is reset; otherwise the next user would inherit the
  // setting.
  taken[7]->SetNetworkForm(0);
  fs_release_path(taken[7]);
  FilePath* again = fs_new_path();
  // The released path is the only free one in the pool, so it must be the one handed out.
  EXPECT_EQ(again, taken[7]);
  EXPECT_FALSE(again->HasText());
  EXPECT_EQ(again->Flags(), 0);
  EXPECT_EQ(again->NetworkForm(), 1);

  ASSERT_EQ(extra->SetText("C:\\A\\Y.TXT"), 0);
  // Counted after the text is set, so that the text's block is included and its release shows as
  // one block less.
  size_t blocks = win::test::live_block_count();
  fs_release_path(extra);  // destroyed with its text
  EXPECT_EQ(win::test::live_block_count(), blocks - 1);
  for (FilePath* p : taken) fs_release_path(p);
}

TEST_F(Paths, FlatLayerSmallParts) {
  FilePath* d = path("C:\\A\\X.TXT");
  // Folder and name are dropped along with the old drive.
  ASSERT_EQ(fsp_set_to_drive(d, 'D'), 0);
  EXPECT_EQ(text(d), "D:");
  EXPECT_EQ(d->Flags(), FSP_HAS_DRIVE);
  EXPECT_EQ(fsp_has_drive(d), 1);
  EXPECT_EQ(fsp_unc_root_length(d), 0);
  // The length takes in the separator after the share when there is one: 9 for "\\SRV\SH\", 8
  // without it.
  EXPECT_EQ(fsp_unc_root_length(path("\\\\SRV\\SH\\X.TXT")), 9);
  EXPECT_EQ(fsp_unc_root_length(path("\\\\SRV\\SH")), 8);
  EXPECT_EQ(fsp_unc_root_length(path("\\A\\X.TXT")), 0);
  // The flat functions accept a null path: questions answer 0 and setters return 8004.
  EXPECT_EQ(fsp_has_drive(nullptr), 0);
  EXPECT_EQ(fsp_set_text(nullptr, "x"), 8004);
  EXPECT_EQ(fsp_set_creator(d, 0), 8004);
  EXPECT_EQ(fsp_set_creator(d, 0x41424344), 0);
  // A memory-based file takes only another one's data.
  MemoryFile* m = fsp_new_memory_file(nullptr, 0, 0);
  made.push_back(m);
  EXPECT_EQ(fsp_assign(m, d), 0);
  EXPECT_EQ(fsp_is_memory_file(m), 1);
  // A memory file has no path to compare, so it does not even equal itself.
  EXPECT_EQ(fsp_same_path(m, m), 0);
  EXPECT_EQ(fsp_same_name(d, m), 0);
  FilePath* copy = fsp_copy(d);
  made.push_back(copy);
  EXPECT_TRUE(copy->SamePath(d));
  EXPECT_NE(copy, d);
  // Folders kept as movable blocks go both ways.
  win::HGLOBAL h = nullptr;
  uint32_t size = 0;
  FilePath* f = path("C:\\Folder\\X.TXT");
  EXPECT_EQ(fsp_get_folder_handle(f, &h, &size), 0);
  // The size is that of a full path buffer, not of the 10 characters in "C:\Folder\".
  EXPECT_EQ(size, 261u);
  FilePath* g = path("Y.DOC");
  // The block is only read here; it still belongs to the caller, who frees it below.
  EXPECT_EQ(fsp_set_folder_handle(g, h), 0);
  EXPECT_EQ(text(g), "C:\\Folder\\Y.DOC");
  win::GlobalFree(h);
}

TEST(PathText, LimitsLocksAndAppends) {
  PathText t;
  // A text over the limit is refused as a whole, not cut to five characters.
  EXPECT_EQ(t.SetLimited("ABCDEF", 5), 8004);
  EXPECT_FALSE(t.HasText());
  char* p = t.Lock();
  ASSERT_TRUE(p);
  EXPECT_STREQ(p, "");             // a lock always yields a valid text
  EXPECT_EQ(t.Append("X", 1), 8);  // refused while locked
  t.Unlock();
  EXPECT_EQ(t.SetLimited("ABC", 5), 0);
  // Only the first two characters, "DE", are added, and Size then counts the closing NUL as well.
  EXPECT_EQ(t.Append("DEFGH", 2), 0);
  EXPECT_STREQ(t.View(), "ABCDE");
  EXPECT_EQ(t.Size(), 6u);
  char copy[8];
  t.CopyTo(copy);
  EXPECT_STREQ(copy, "ABCDE");
  int32_t change = 0;
  // Three characters from offset 1, "BCD", give way to two, so the length changes by 2 - 3 = -1.
  EXPECT_EQ(t.Replace(1, 3, "xy", &change), 0);
  EXPECT_STREQ(t.View(), "AxyE");
  EXPECT_EQ(change, -1);
}

TEST_F(Paths, FreeSpaceSplitsLargeCountsAndReportsUnknownVolumes) {
  struct Case {
    uint64_t bytes;
    win::DWORD clusters, per_cluster, per_sector;
  };
  // The three counts multiply back to the bytes: 3000 is 375 * 1 * 8. Sectors grow up to 1024
  // bytes first; clusters of 1024 sectors come in when the cluster count would pass 2147483647, as
  // 3 << 30 would for 3 << 40 bytes. 1 << 62 is too large even so, and its cluster count stops at
  // that limit. Zero bytes give a sector size of 0.
  const Case cases[] = {
      {0, 1, 1, 0},
      {1, 1, 1, 1},
      {3000, 375, 1, 8},
      {4096, 4, 1, 1024},
      {5ull << 30, 5u << 20, 1, 1024},
      {3ull << 40, 3u << 20, 1024, 1024},
      {1ull << 62, 2147483647u, 1024, 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    win::DWORD n = 9, s = 9, b = 9;
    fs_split_free_bytes(c.bytes, &n, &s, &b);
    EXPECT_EQ(n, c.clusters);
    EXPECT_EQ(s, c.per_cluster);
    EXPECT_EQ(b, c.per_sector);
  }
  // A drive that cannot be asked is unknown, also when it is a network drive.
  win::test::map_drive('P', nullptr);
  win::test::set_drive_type('P', win::DRIVE_REMOTE);
  FilePath* p = path("P:\\SHARE\\X.TXT");
  win::DWORD n = 9, s = 9, b = 9;
  // Result 2 reports the unknown volume, and the counts that started at 9 must multiply to zero.
  // The flat call below returns -1, which cannot be mistaken for a full drive.
  EXPECT_EQ(p->GetFreeSpace(&n, &s, &b), 2);
  EXPECT_EQ(n * s * b, 0u);
  EXPECT_EQ(fsp_free_space(p), -1);
  EXPECT_EQ(fsp_cluster_size(p), 0u);
  // This fixture does not reset drives, so the test puts back what it changed.
  win::test::set_drive_type('P', win::DRIVE_UNKNOWN);
  win::test::reset_drives();
}

TEST_F(Paths, NetworkDrivesTurnIntoSharesAndBack) {
  // Without connections nothing changes, and a share has no drive form.
  FilePath* unc = path("\\\\SRV\\SH\\DOCS\\F.TXT");
  char dos[FSP_BUFFER];
  fsp_get_dos_text(unc, dos, sizeof dos);
  // With no drive known for the share, only the name is left.
  EXPECT_STREQ(dos, "F.TXT");
  EXPECT_EQ(text(path("X:\\DOCS\\F.TXT")), "X:\\DOCS\\F.TXT");

  Connections cleanup;
  win::test::add_network_connection("X:", "\\\\SRV\\SH");
  win::test::add_network_connection("", "\\\\NOLOCAL\\SH");
  // Marks the list of connections stale, so the next path with a drive reads it anew.
  fs_mark_reactivated();
  // The drive is matched without regard to case and replaced by its share while the text is
  // parsed.
  FilePath* p = path("x:\\DOCS\\F.TXT");
  EXPECT_EQ(text(p), "\\\\SRV\\SH\\DOCS\\F.TXT");
  EXPECT_FALSE(p->Flags() & FSP_HAS_DRIVE);
  char out[FSP_BUFFER];
  EXPECT_EQ(fs_to_drive_form("\\\\srv\\sh\\DOCS", out, sizeof out), 1);
  EXPECT_STREQ(out, "X:\\DOCS");
  // The match has to end at a whole component: "\\SRV\SH" is a prefix of "\\SRV\SHX" but a
  // different share.
  EXPECT_EQ(fs_to_drive_form("\\\\SRV\\SHX\\DOCS", out, sizeof out), 0);
  fsp_get_dos_text(p, dos, sizeof dos);
  EXPECT_STREQ(dos, "X:\\DOCS\\F.TXT");
  // A path whose network form is switched off keeps its drive.
  FilePath* kept = fsp_new();
  made.push_back(kept);
  // Set before the text, because the drive is replaced when the text is set.
  kept->SetNetworkForm(0);
  kept->SetText("X:\\DOCS\\F.TXT");
  EXPECT_EQ(text(kept), "X:\\DOCS\\F.TXT");
  // Only the entry with both names was listed.
  int count = 0;
  ASSERT_EQ(fs_begin_connections(), 0);
  const char *local, *remote;
  while (fs_next_connection(&local, &remote) == 0) ++count;
  fs_end_connections();
  EXPECT_EQ(count, 1);
  win::test::clear_network_connections();
  fs_mark_reactivated();
  EXPECT_EQ(fs_begin_connections(), 0) << "the stale list is only rebuilt on use";
  fs_end_connections();
  // Parsing a path with a drive rebuilds the stale list. It is empty now, so the drive stays and
  // the next begin returns 8.
  EXPECT_EQ(text(path("X:\\DOCS\\F.TXT")), "X:\\DOCS\\F.TXT");
  EXPECT_EQ(fs_begin_connections(), 8);
  fs_end_connections();
}

}  // namespace
