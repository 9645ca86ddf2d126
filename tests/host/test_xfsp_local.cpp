// Stored file names of either platform to local paths.
#include <gtest/gtest.h>

#include <string>

#include "host/xfsplocal.h"

namespace {

// Unlike xfsp_normalise, a text with leading colons begins with ".\" here, and each colon after
// the first adds "..\". Slashes are converted even when the text has no colon.
TEST(XfspLocalPath, ConvertsEachStoredForm) {
  struct Case {
    const char* stored;
    const char* local;
  } cases[] = {
      {"http://host/a:b/c.gif", "http://host/a:b/c.gif"},  // URLs unchanged
      {"C:media/pic.bmp", "C:media\\pic.bmp"},
      {"c:\\a:b/c.wav", "c:\\a\\b\\c.wav"},
      {":pic.bmp", ".\\pic.bmp"},
      {"::sounds:a.wav", ".\\..\\sounds\\a.wav"},
      {":::x", ".\\..\\..\\x"},
      {"media/pic.bmp", "media\\pic.bmp"},
      {"..\\up.bmp", "..\\up.bmp"},
      {"", ""},
      {"1:x", "1\\x"},  // a digit is no drive letter
  };
  for (const Case& c : cases) {
    char out[261];
    EXPECT_STREQ(xfsp_local_path(c.stored, out, sizeof out), c.local) << c.stored;
  }
}

TEST(XfspLocalPath, CutsToTheBuffer) {
  // Five characters and the NUL fit, which is exactly ".\..\"; the name after it is lost.
  char out[6];
  EXPECT_STREQ(xfsp_local_path("::abcdef", out, sizeof out), ".\\..\\");
  char none[1];
  EXPECT_STREQ(xfsp_local_path("abc", none, 1), "");
}

}  // namespace
