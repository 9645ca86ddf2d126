// Location texts as components and pieces give them, turned into the paths
// this program opens.
#include <gtest/gtest.h>

#include "host/xfsp.h"
#include "win/kernel_testing.h"

namespace {

TEST(LocationText, NormalisesEachKindOfLocation) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"::media:clip.mov", "..\\media\\clip.mov"},
      {":media:clip.mov", ".\\media\\clip.mov"},
      {":::a:b", "..\\..\\a\\b"},
      {":clip.mov", ".\\clip.mov"},
      {":media/sub:clip.mov", ".\\media\\sub\\clip.mov"},
      {"C:\\media\\clip.mov", "C:\\media\\clip.mov"},
      {"C:/media/clip.mov", "C:/media/clip.mov"},
      {"C:\\media:sub/clip.mov", "C:\\media\\sub\\clip.mov"},
      {"http://host/a:b/clip.mov", "http://host/a:b/clip.mov"},
      {"FILE:///c:/media/clip.mov", "FILE:///c:/media/clip.mov"},
      {"rtsp://host:554/clip", "rtsp://host:554/clip"},
      {"media\\clip.mov", "media\\clip.mov"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(xfsp_normalise(c.in), c.out) << c.in;
}

TEST(LocationText, DoubleByteTrailBytesAreNotSeparators) {
  // Under the double-byte code page 0x81 0x5C is one character whose second
  // byte is a backslash.
  win::test::set_code_page(932);
  const std::string path = std::string(":m") + "\x81\x5C" + ":c";
  EXPECT_EQ(xfsp_normalise(path.c_str()), std::string(".\\m") + "\x81\x5C" + "\\c");
  const std::string win = std::string("C:\\d") + "\x81\x5C" + "x";
  EXPECT_EQ(xfsp_to_mac_path(win.c_str()), std::string("d") + "\x81\x5C" + "x");
  const std::string slash = std::string(":m") + "\x81/" + ":c";
  EXPECT_EQ(xfsp_normalise(slash.c_str()), std::string(".\\m") + "\x81/" + "\\c");
  win::test::set_code_page(1252);
  EXPECT_EQ(xfsp_to_mac_path(win.c_str()), std::string("d") + "\x81:x") << "one byte a character";
}

TEST(LocationText, ConvertsBetweenPathAndFileRecordForms) {
  EXPECT_EQ(xfsp_to_mac_path("C:\\media\\clip.mov"), "media:clip.mov");
  EXPECT_EQ(xfsp_to_mac_path("\\\\media/clip.mov"), "media:clip.mov");
  EXPECT_EQ(xfsp_to_mac_path("media\\clip.mov"), "media:clip.mov");
  EXPECT_EQ(xfsp_to_mac_path("m\\clip.mov"), "m:clip.mov") << "a one-letter folder is no drive";
  EXPECT_EQ(xfsp_mac_to_path("Disk:Media:clip.mov"), "C:\\Disk\\Media\\clip.mov");
  EXPECT_EQ(xfsp_mac_to_path("clip.mov"), "clip.mov");
  EXPECT_EQ(xfsp_to_mac_path(std::string(300, 'a').c_str()).size(), 260u);
}

}  // namespace
