// Map lines in the editor: splitting, the flag and option readers, and the
// Edit Line dialog's line building with every check.
#include <gtest/gtest.h>

#include "packager/pkline.h"
#include "packager/pkpath.h"

namespace {

// The keyword is matched without regard to case, but the field keeps its spelling. A run of blanks
// separates once, a comment keeps its rest as one field with the quotes in place, and parsing
// stops at the first line end.
TEST(ParseLine, SplitsFieldsByBlanksAndQuotes) {
  struct Case {
    const char* text;
    int kind;
    std::vector<std::string> fields;
  } cases[] = {
      {"ver\t0\t5\r\n", PK_LINE_VER, {"ver", "0", "5"}},
      {"BIN  win \t\"my file.bmp\"\t\"b c\"\tpreempt,length=9\r\n",
       PK_LINE_BIN,
       {"BIN", "win", "my file.bmp", "b c", "preempt,length=9"}},
      {"lib\tall\t\"a.qgm\"\t\"a.q5e\"\t\r\n", PK_LINE_LIB, {"lib", "all", "a.qgm", "a.q5e", ""}},
      {"# a \"quoted\"\ttext", PK_LINE_COMMENT, {"#", "a \"quoted\"\ttext"}},
      {"#", PK_LINE_COMMENT, {"#", ""}},
      {"what is this", PK_LINE_UNKNOWN, {"what", "is", "this"}},
      {"a b c d e f g h i j k", PK_LINE_UNKNOWN, {"a", "b", "c", "d", "e", "f", "g", "h", "i"}},
      {"get\t.\nput\tx", PK_LINE_GET, {"get", "."}},
  };
  for (const auto& c : cases) {
    PkLineFields f = pk_parse_line(c.text);
    EXPECT_EQ(f.kind, c.kind) << c.text;
    EXPECT_EQ(f.fields, c.fields) << c.text;
  }
  EXPECT_EQ(pk_parse_line(std::string(600, 'x')).fields[0].size(), 510u) << "a field stops at 510 characters";
}

// Names are matched in any case. Values are cut to their size: type to four characters, so TEXTX
// gives TEXT, and length to ten digits, so 12345678901 gives 1234567890. A shorter creator stays
// as it is.
TEST(ParseLine, FlagsAndOptions) {
  PkFlags f =
      pk_read_flags("PREEMPT,recycle,OnDemand,macbinary,type='TEXTX',creator='ab',length=12345678901");
  EXPECT_TRUE(f.preempt && f.recycle && f.ondemand && f.macbinary);
  EXPECT_EQ(f.type, "TEXT");
  EXPECT_EQ(f.creator, "ab");
  EXPECT_EQ(f.length, "1234567890");
  EXPECT_FALSE(pk_read_flags("length=5").preempt);

  PkOptions o = pk_read_options("bypasssecuritydialog=TRUE");
  EXPECT_EQ(o.selected, PK_OPT_SECURITY);
  EXPECT_TRUE(o.security);
  // Both URL options share the one url field, so the second item replaces the address as well as
  // the selection.
  o = pk_read_options(
      "InputPredictiveURL=http://a/strmrd.exe?x.qgb,OutputPredictiveURL=http://b/strmwr.exe?x.qgb");
  EXPECT_EQ(o.selected, PK_OPT_OUTPUT) << "the last recognised item selects";
  EXPECT_EQ(o.url, "http://b/strmwr.exe?x.qgb") << "the last URL wins";
  // An unrecognised item after UniqueID leaves the selection and the id untouched.
  o = pk_read_options("UniqueID=42,Nonsense=1");
  EXPECT_EQ(o.selected, PK_OPT_UNIQUE_ID);
  EXPECT_EQ(o.id, "42");
  EXPECT_EQ(pk_read_options("nothing").selected, PK_OPT_NONE);
}

// Takes a line through the parser into dialog values, as if it had been opened for editing. The
// unsplit text goes along in original, beside the fields taken from it.
PkLineValues of(const std::string& line) {
  PkLineValues v = pk_line_values(pk_parse_line(line));
  v.original = line;
  return v;
}

// Parsing and building again must give back the same bytes, including the tab that stands before
// empty flags; otherwise pressing OK without a change would alter the map.
TEST(BuildLine, ExistingLinesComeBackAsTheyAre) {
  const char* lines[] = {
      "ver\t0\t5\r\n",
      "get\t.\r\n",
      "put\tDOWNLOAD\r\n",
      "seg\tall\tdemo0000.qgs\t0\t17500\r\n",
      "bin\twin\t\"pic.bmp\"\t\"pic.bmp\"\tlength=300\r\n",
      "bin\twin16\t\"x.ucd\"\t\"x.ucd\"\t\r\n",
      "bin\tmac\t\"a\"\t\"b\"\tpreempt,recycle,ondemand,macbinary,type='TEXT',creator='ttxt',length=1\r\n",
      "lib\tall\t\"lib.qgm\"\t\"lib.q5e\"\t\r\n",
      "lib\tall\t\"lib.qgm\"\t\"lib.q5e\"\tpreempt\r\n",
      "opt\tall\tBypassSecurityDialog=TRUE\r\n",
      "opt\tall\tUniqueID=4294967295\r\n",
      "opt\twin\tInputPredictiveURL=http://server/folder/strmrd.exe?story.qgb\r\n",
      "# HTML_PARAMS: WIDTH=640 HEIGHT=480 BGCOLOR=996633\r\n",
      "some unknown line\r\n",
  };
  for (const char* line : lines) {
    PkBuilt b = pk_build_line(of(line));
    EXPECT_EQ(b.message, 0) << line;
    EXPECT_EQ(b.line, line);
  }
  // This input has neither flags nor a line end, and the built line gains both the closing tab and
  // the CR LF.
  EXPECT_EQ(pk_build_line(of("bin\tnonsense\t\"a\"\t\"b\"")).line, "bin\twin\t\"a\"\t\"b\"\t\r\n")
      << "an unknown platform selects win";
  EXPECT_EQ(pk_build_line(of("lib\tall\t\"a\"\t\"b\"\trecycle,preempt")).line,
            "lib\tall\t\"a\"\t\"b\"\tpreempt\r\n")
      << "a lib line keeps only preempt";
}

// Checks run in a set order and the first failure wins, so each case completes the fields checked
// earlier and leaves one wrong. Item 0 stands for a failure that names no single item.
TEST(BuildLine, EachCheckGivesItsMessageAndItem) {
  struct Case {
    const char* what;
    PkLineValues v;
    int message, item;
  };
  // Starts from values that are empty except for kind and platform; platform -1 means that none is
  // selected.
  auto with = [](int kind, int platform) {
    PkLineValues v;
    v.kind = kind;
    v.platform = platform;
    return v;
  };
  std::vector<Case> cases;
  // push_back stores a copy, so seg, bin, lib and opt can be changed for the next case without
  // touching those already listed.
  cases.push_back({"get without a directory", with(PK_LINE_GET, -1), 17, PK_ITEM_DIRECTORY});
  cases.push_back({"put without a directory", with(PK_LINE_PUT, -1), 17, PK_ITEM_DIRECTORY});
  PkLineValues seg = with(PK_LINE_SEG, -1);
  seg.file = "x.qgs";
  cases.push_back({"seg without a platform", seg, 18, 0});
  seg.platform = 0;
  seg.file.clear();
  cases.push_back({"seg without a file", seg, 19, PK_ITEM_FILE});
  PkLineValues bin = with(PK_LINE_BIN, 2);
  bin.local = "l";
  cases.push_back({"bin without a server name", bin, 22, PK_ITEM_SERVER});
  bin.server = "s";
  bin.local.clear();
  cases.push_back({"bin without a local name", bin, 23, PK_ITEM_LOCAL});
  bin.local = "l";
  bin.flags.length = "12a";
  cases.push_back({"bin with a length not numeric", bin, 34, PK_ITEM_LENGTH});
  PkLineValues lib = with(PK_LINE_LIB, 0);
  lib.server = "s";
  cases.push_back({"lib without a local name", lib, 23, PK_ITEM_LOCAL});
  PkLineValues opt = with(PK_LINE_OPT, 0);
  cases.push_back({"opt without an option", opt, 36, 0});
  // The first id is one above the largest 32-bit value, the second has eleven digits, and the last
  // two contain something other than digits.
  for (const char* id : {"4294967296", "12345678901", "12a", "-1"}) {
    opt.options.selected = PK_OPT_UNIQUE_ID;
    opt.options.id = id;
    cases.push_back({id, opt, 38, PK_ITEM_ID});
  }
  // Message 37 refuses text that doesn't have the form of an accepted address, while 39 and 40
  // refuse an address whose program or story part is wrong for input and output. Case matters, so
  // STRMRD.EXE and story.QGB fail.
  struct Url {
    int option;
    const char* url;
    int message;
  } urls[] = {
      {PK_OPT_INPUT, "scheme://server/folder/STRMRD.EXE?story.qgb", 39},
      {PK_OPT_INPUT, "scheme://server/folder/strmrd.exe?story.QGB", 39},
      {PK_OPT_INPUT, "scheme://server?strmrd.exe", 37},
      {PK_OPT_INPUT, "not a url", 37},
      {PK_OPT_INPUT, "http://server/strmwr.exe?story.qgb", 39},
      {PK_OPT_INPUT, "http://server/strmrd.exe", 39},
      {PK_OPT_OUTPUT, "http://server/strmrd.exe?story.qgb", 40},
      {PK_OPT_OUTPUT, "http://server/a/strmwr.exe?dir/story.qgb#top", 0},
      {PK_OPT_INPUT, "http://server/a\\strmrd.exe?story.qgb", 0},
      {PK_OPT_INPUT, "file:c:/x/strmrd.exe?s.qgb", 0},
  };
  for (const Url& u : urls) {
    opt.options.selected = u.option;
    opt.options.url = u.url;
    cases.push_back({u.url, opt, u.message, u.message ? PK_ITEM_URL : 0});
  }
  for (const Case& c : cases) {
    PkBuilt b = pk_build_line(c.v);
    EXPECT_EQ(b.message, c.message) << c.what;
    EXPECT_EQ(b.item, c.item) << c.what;
    // A line comes back exactly when there is no message, so a caller can't pick up a half-built
    // line after a failed check.
    EXPECT_EQ(b.line.empty(), c.message != 0) << c.what;
  }
}

// 4294967295 is the largest id that passes, and an empty id is accepted too, giving a line that
// ends at the equals sign.
TEST(BuildLine, UniqueIdLimitsAndNewLines) {
  PkLineValues opt;
  opt.kind = PK_LINE_OPT;
  opt.platform = 0;
  opt.options.selected = PK_OPT_UNIQUE_ID;
  for (const char* id : {"4294967295", "", "0", "999999999"}) {
    opt.options.id = id;
    EXPECT_EQ(pk_build_line(opt).line, std::string("opt\tall\tUniqueID=") + id + "\r\n");
  }
  opt.options.selected = PK_OPT_SECURITY;
  EXPECT_EQ(pk_build_line(opt).line, "opt\tall\tBypassSecurityDialog=FALSE\r\n");
  PkLineValues comment;
  comment.kind = PK_LINE_COMMENT;
  comment.comment = std::string(600, 'c');
  EXPECT_EQ(pk_build_line(comment).line.size(), 511u) << "cut to the line size";
  PkLineValues ver;
  ver.kind = PK_LINE_VER;
  ver.major = "1";
  ver.minor = "12";
  EXPECT_EQ(pk_build_line(ver).line, "ver\t1\t12\r\n");
}

}  // namespace

namespace {

// Paths made absolute keep their root, drive, share or the current drive's,
// and fold "." and "..".
TEST(PackagerPaths, AbsolutePathsKeepTheirRoot) {
  // Each ".." drops one folder, so "..\media" under C:\pieces\one lands in C:\pieces\media. It
  // can't climb above a share: \\srv\share\..\a.wav stays in \\srv\share. A path that starts with
  // a single backslash comes back without the base's drive.
  struct Case {
    const char *path, *base, *want;
  } cases[] = {
      {"snd\\a.wav", "C:\\pieces", "C:\\pieces\\snd\\a.wav"},
      {"..\\media\\.\\a.wav", "C:\\pieces\\one", "C:\\pieces\\media\\a.wav"},
      {"D:\\x\\..\\y.wav", "C:\\pieces", "D:\\y.wav"},
      {"\\\\srv\\share\\snd\\a.wav", "C:\\pieces", "\\\\srv\\share\\snd\\a.wav"},
      {"\\\\srv\\share\\..\\a.wav", "C:\\pieces", "\\\\srv\\share\\a.wav"},
      {"\\media\\a.wav", "C:\\pieces", "\\media\\a.wav"},
  };
  for (const Case& c : cases) EXPECT_EQ(pk_absolute(c.path, c.base), c.want) << c.path;
}

}  // namespace
