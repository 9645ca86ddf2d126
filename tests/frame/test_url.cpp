// URL paths beside file paths, and the URL tests.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frame/fsp_w.h"
#include "frame/fspglue.h"
#include "frame/inet_w.h"
#include "frame/inetfsp.h"
#include "frame/urlutil.h"
#include "win/user.h"
#include "win/user_testing.h"

namespace {

struct Urls : ::testing::Test {
  void SetUp() override { ASSERT_EQ(fs_init(), 1); }
  void TearDown() override { fs_shutdown(); }
  static UrlPath* url(const char* text) {
    UrlPath* u = fs_new_url_path();
    EXPECT_EQ(fsp_set_text(u, text), 0);
    return u;
  }
  static std::string get(int (*f)(const PathObject*, char*, int), const PathObject* p, int* r = nullptr) {
    char buf[URL_BUFFER];
    int result = f(p, buf, sizeof buf);
    if (r) *r = result;
    return buf;
  }
};

TEST_F(Urls, FolderEndsBeforeTheQueryAndTheNameKeepsIt) {
  UrlPath* u = url("http://host/docs/page.htm?a=b/c");
  EXPECT_EQ(get(fsp_get_folder, u), "http://host/docs/");
  EXPECT_EQ(get(fsp_get_name, u), "page.htm?a=b/c");
  EXPECT_EQ(get(fsp_get_root, u), "Internet");
  ASSERT_EQ(fsp_set_name(u, "new.htm"), 0);
  EXPECT_EQ(get(fsp_get_text, u), "http://host/docs/new.htm");
  ASSERT_EQ(fsp_set_folder(u, "https://other/x/"), 0);
  EXPECT_EQ(get(fsp_get_text, u), "https://other/x/new.htm");
  ASSERT_EQ(fsp_set_type(u, 'h' | ('t' << 8) | ('m' << 16)), 0);
  EXPECT_EQ(get(fsp_get_text, u), "https://other/x/new.htm");
  ASSERT_EQ(fsp_set_type(u, 'T' | ('X' << 8) | ('T' << 16)), 0);
  EXPECT_EQ(get(fsp_get_text, u), "https://other/x/new.TXT");

  std::string near_limit(2041, 'a');
  EXPECT_EQ(fsp_set_folder(u, near_limit.c_str()), 8004);
  EXPECT_EQ(get(fsp_get_text, u), "https://other/x/new.TXT");
  EXPECT_EQ(fsp_set_text(u, std::string(2048, 'u').c_str()), 8004);

  UrlPath* none = fs_new_url_path();
  int r = 0;
  get(fsp_get_name, none, &r);
  EXPECT_EQ(r, 2);
  EXPECT_EQ(fsp_set_name(none, "x"), 2);
  EXPECT_EQ(fsp_set_folder(none, "http://h/"), 0);
  EXPECT_EQ(get(fsp_get_text, none), "http://h/");
  fsp_free(none);
  fsp_free(u);
}

TEST_F(Urls, ComparedOnlyWithUrlsAndNeverTheSamePath) {
  UrlPath* a = url("HTTP://Host/A/page.htm");
  UrlPath* b = url("http://host/a/PAGE.HTM");
  FilePath* f = nullptr;
  fsp_new_from_text("HTTP://Host/A/page.htm", &f);
  EXPECT_EQ(fsp_same_path(a, a), 0);
  EXPECT_EQ(fsp_same_path(a, f), 0);
  EXPECT_EQ(fsp_same_path(f, a), 0);
  EXPECT_EQ(fsp_same_folder(a, b), 1);
  EXPECT_EQ(fsp_same_name(a, b), 1);
  EXPECT_EQ(fsp_same_extension(a, b), 1);
  // Copies keep their kind; a file path can take a URL's text.
  PathObject* c = fsp_copy(a);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->PathKind(), FSP_KIND_URL);
  EXPECT_EQ(get(fsp_get_text, c), "HTTP://Host/A/page.htm");
  FilePath* g = fsp_new();
  EXPECT_EQ(fsp_assign(g, b), 0);
  EXPECT_EQ(get(fsp_get_name, g), "PAGE.HTM");
  // Nothing about a URL is relative, absolute or on a volume.
  char full[FSP_BUFFER];
  EXPECT_EQ(fsp_get_full_text(a, full, sizeof full), 0);
  EXPECT_STREQ(full, "HTTP://Host/A/page.htm");
  EXPECT_EQ(fsp_make_relative(a, f), 0);
  EXPECT_EQ(fsp_make_absolute(a, f), 0);
  EXPECT_EQ(get(fsp_get_text, a), "HTTP://Host/A/page.htm");
  EXPECT_EQ(fsp_free_space(a), -1);
  EXPECT_EQ(fsp_is_valid(a), 1);
  UrlPath* blank = url("http://h/my page.htm");
  EXPECT_EQ(fsp_is_valid(blank), 0);
  for (PathObject* p : {static_cast<PathObject*>(a), static_cast<PathObject*>(b), static_cast<PathObject*>(f),
                        c, static_cast<PathObject*>(g), static_cast<PathObject*>(blank)}) {
    fsp_free(p);
  }
}

TEST_F(Urls, DisplayTexts) {
  char buf[40];
  UrlPath* u = url("http://host/a\\b\\c\\dddddddd\\page.htm");
  fsp_get_display_text(u, buf, sizeof buf, 3);
  EXPECT_STREQ(buf, "Internet");
  fsp_get_display_text(u, buf, sizeof buf, 0);
  EXPECT_STREQ(buf, "page.htm");
  fsp_get_display_text(u, buf, 25, 1);
  EXPECT_STREQ(buf, "http://host/a\\\xC9\\page.htm");
  fsp_get_display_text(u, buf, 8, 2);
  EXPECT_STREQ(buf, "http://");
  UrlPath* slashes = url("http://host/aaaa/bbbb/cccc/page.htm");
  fsp_get_display_text(slashes, buf, 12, 1);
  EXPECT_STREQ(buf, "http://host");  // one component: cut
  UrlPath* none = fs_new_url_path();
  fsp_get_display_text(none, buf, sizeof buf, 2);
  EXPECT_STREQ(buf, "Unknown");
  std::strcpy(buf, "kept");
  fsp_get_display_text(none, buf, sizeof buf, 9);
  EXPECT_STREQ(buf, "kept");
  fsp_free(none);
  fsp_free(slashes);
  fsp_free(u);
}

TEST(UrlTests, SchemesAndNetworkForms) {
  struct Case {
    const char* text;
    int network;
    int http, https, file, javascript;
  };
  const Case cases[] = {
      {"HTTP://host/page.htm", 1, 1, 0, 0, 0},
      {"http://host", 1, 1, 0, 0, 0},
      {"https://host/x", 1, 0, 1, 0, 0},
      {"http://host?q=1", 0, 0, 0, 0, 0},
      {"http:host/x", 0, 0, 0, 0, 0},
      {"file:///C:/x.txt", 1, 0, 0, 1, 0},
      {"FILE:c:\\x.txt", 1, 0, 0, 1, 0},
      {"javascript:alert(1)", 1, 0, 0, 0, 1},
      {"C:\\A\\X.TXT", 0, 0, 0, 0, 0},
      {"/abs/path:x", 0, 0, 0, 0, 0},
      {"", 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(url_is_network_form(c.text), c.network);
    EXPECT_EQ(inet_is_url_kind(c.text, INET_HTTP), c.http);
    EXPECT_EQ(inet_is_url_kind(c.text, INET_HTTPS), c.https);
    EXPECT_EQ(inet_is_url_kind(c.text, INET_FILE), c.file);
    EXPECT_EQ(inet_is_url_kind(c.text, INET_JAVASCRIPT), c.javascript);
  }
  char scheme[8];
  url_scheme_of("ht\x01tp\xE9://x", scheme, sizeof scheme);
  EXPECT_STREQ(scheme, "http");
  url_scheme_of("longscheme://x", scheme, sizeof scheme);
  EXPECT_STREQ(scheme, "longsch");
  url_scheme_of("a/b:c", scheme, sizeof scheme);
  EXPECT_STREQ(scheme, "");
  EXPECT_EQ(url_is_file("FiLe:x"), 1);
  EXPECT_EQ(url_is_file("fil"), 0);
  EXPECT_EQ(inet_is_url_kind("rtsp://media/x", INET_RTSP | INET_HTTP), 1);
}

TEST(UrlTests, UserCancelsWithEscapeOrCtrlBreak) {
  win::test::reset_user();
  EXPECT_EQ(inet_user_cancelled(), 0);
  ASSERT_TRUE(win::PostMessageA(nullptr, win::WM_KEYDOWN, 'A', 0));
  EXPECT_EQ(inet_user_cancelled(), 0);
  ASSERT_TRUE(win::PostMessageA(nullptr, win::WM_KEYDOWN, win::VK_ESCAPE, 0));
  EXPECT_EQ(inet_user_cancelled(), 1);
  EXPECT_EQ(inet_user_cancelled(), 0);  // the key was taken from the queue
  win::test::key_event(win::VK_CONTROL, true);
  win::test::key_event(win::VK_CANCEL, true);
  EXPECT_EQ(inet_user_cancelled(), 1);
  win::test::key_event(win::VK_CANCEL, false);
  win::test::key_event(win::VK_CONTROL, false);
  win::test::reset_user();
  inet_yield();
}

}  // namespace
