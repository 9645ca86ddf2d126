// Old movie and sound paths into file-name expressions, and old screen-size
// codes.
#include "fileops/cvmedia.h"

#include <algorithm>
#include <vector>

#include "engine/exeval.h"
#include "expr/evparse.h"
#include "expr/list.h"
#include "expr/listsave.h"
#include "fileops/convert.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "frame/str.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "store/tag.h"
#include "store/title.h"

namespace {

// Movies and sounds both get their new expression under this one tag, while their old paths sit
// under separate tags, 54 and 18.
constexpr int16_t kTagMediaPath = 1700;
constexpr int16_t kTagDriverMovie = 33;
constexpr int16_t kTagOldMoviePaths = 54;
constexpr int16_t kTagOldSoundPath = 18;
constexpr int kOldSoundPathMax = 256;
constexpr IconAttrKey kScreenSize = 0x020004F0;
constexpr int kMsgPathsKept = 2119;
constexpr char kPlatformFunction[] = "TestPlatform";
constexpr int16_t kTagFrameMovie = 28;
constexpr int16_t kTagMovieRate = 1016;
constexpr uint16_t kFrameMovieSize = 46;
// The rate takes bytes 34 and 35, so a record that passes the 46-byte minimum has room for it.
constexpr int kFrameRateOffset = 34;
constexpr int kDefaultRate = 15;
constexpr int kErrDamaged = 5000;

// State of one walk over the icons. A title in kept does not end the walk; a non-zero error does,
// and becomes the result of the step.
struct PathWalk {
  ConvertStep* step;
  std::vector<std::string> kept;  // titles of icons whose paths stayed
  int error;
};

void keep(PathWalk* w, IconId icon) {
  char title[ND_TITLE_MAX + 1] = "";
  nd_get_title(icon, title, sizeof title);
  w->kept.push_back(title);
}

// Visits one icon: 1 goes on to the next, 0 ends the walk with w->error already set. Only a result
// of 8 and an error from the progress step end it; paths that are damaged or will not store are
// noted by title and the walk goes on.
int convert_paths(IconId icon, void* user) {
  auto* w = static_cast<PathWalk*>(user);
  const int16_t type = nd_icon_type(icon);
  if (type == ND_MOVIE && nd_get_len(icon, kTagOldMoviePaths) && !nd_get_len(icon, kTagDriverMovie)) {
    // A movie without a driver record keeps no file: its old paths go.
    nd_set_media_linked(icon, false);
    nd_delete_block(icon, kTagOldMoviePaths);
  } else if (type == ND_MOVIE && nd_get_len(icon, kTagOldMoviePaths)) {
    std::string first, second, third;
    const int r = cv_read_old_paths(icon, &first, &second, &third);
    if (r == 8) {
      w->error = r;
      return 0;
    }
    // A failed read also gives an empty text, so r has to be tested before text.empty(); otherwise
    // a damaged block would be deleted as if it held no paths.
    const std::string text = r ? std::string() : cv_movie_path_text(first, second, third);
    if (r) {
      // Paths that cannot be read are kept for the author to see to.
      keep(w, icon);
    } else if (text.empty()) {
      nd_set_media_linked(icon, false);
      nd_delete_block(icon, kTagOldMoviePaths);
    } else if (cv_store_path_expression(icon, kTagMediaPath, text.c_str(), true)) {
      nd_delete_block(icon, kTagOldMoviePaths);
    } else {
      keep(w, icon);
    }
  } else if (type == ND_SOUND && nd_get_len(icon, kTagOldSoundPath)) {
    // One byte beyond the longest read, so that a path filling all 256 bytes still ends in a zero.
    char path[kOldSoundPathMax + 1] = "";
    nd_get_block(icon, kTagOldSoundPath, path, kOldSoundPathMax);
    path[kOldSoundPathMax] = '\0';
    // An empty path is not compiled at all: the old block simply goes and the media flag stays as
    // it was.
    if (!*path || cv_store_path_expression(icon, kTagMediaPath, cv_quote(path).c_str(), false)) {
      nd_delete_block(icon, kTagOldSoundPath);
    } else {
      keep(w, icon);
    }
  }
  // Icons of other types count as a unit too. A cancel is noticed here, after this icon's own work
  // is finished.
  if (int e = conv_progress_step(w->step)) {
    w->error = e;
    return 0;
  }
  return 1;
}

}  // namespace

std::string cv_quote(const std::string& text) {
  // Room for the worst case: every character escaped to two, the two quotes and the final zero. A
  // text of 3 characters gets 9 bytes.
  std::vector<char> buffer(text.size() * 2 + 3);
  std::copy(text.begin(), text.end(), buffer.begin());
  str_escape(buffer.data(), static_cast<int>(buffer.size()), "\\\"", "\\\"", nullptr, 1);
  return buffer.data();
}

// When the first path is given, a missing second or third borrows from the other: A, none, C gives
// TestPlatform("A", "C", "C"), and A, B, none gives TestPlatform("A", "B", "B").
std::string cv_movie_path_text(const std::string& first, const std::string& second,
                               const std::string& third) {
  std::string a = first, b = second, c = third;
  bool differ = false;
  if (!a.empty()) {
    if (c.empty()) c = b;
    // A path not given is no platform of its own: one path alone stays
    // one literal rather than a call that answers nothing elsewhere.
    differ = (!b.empty() && b != a) || (!c.empty() && c != a);
    if (b.empty()) b = c;
  } else {
    // Without a first path nothing is borrowed: none, B, C gives TestPlatform("", "B", "C"), while
    // B alone stays one literal.
    differ = !b.empty() && !c.empty() && b != c;
  }
  if (!differ) {
    // The paths that are given are all equal here, so the first one that is not empty stands for
    // them.
    const std::string& one = !a.empty() ? a : !b.empty() ? b : c;
    return one.empty() ? std::string() : cv_quote(one);
  }
  std::string text = std::string(kPlatformFunction) + "(" + cv_quote(a) + ", " + cv_quote(b);
  if (!c.empty()) text += ", " + cv_quote(c);
  return text + ")";
}

int cv_store_path_expression(IconId icon, int16_t tag, const char* text, bool linked) {
  win::HGLOBAL code{};
  int position = 0, length = 0;
  if (ev_compile(icon, text, &code, nullptr, 0, '.', ',', 0, &position, &length) != 0 || !code) return 0;
  const uint32_t size = mem_get_size(code);
  // The length is passed in 16 bits. Code of 65536 bytes would be cut to 0, so anything above
  // 65535 counts as a failure.
  const int r = size <= 0xFFFF ? nd_put_hand(icon, tag, code, static_cast<uint16_t>(size)) : 8;
  mem_free(code);
  if (r) return 0;
  // Set only after the store has succeeded, so a failure leaves the icon's flag as it was.
  nd_set_media_linked(icon, linked);
  return 1;
}

int cv_read_old_paths(IconId icon, std::string* first, std::string* second, std::string* third) {
  std::string* const out[3] = {third, second, first};  // entries 0, 1 and 2
  for (std::string* p : out) p->clear();
  const uint16_t length = nd_get_len(icon, kTagOldMoviePaths);
  if (!length) return 0;
  std::vector<uint8_t> block(length);
  if (nd_get_block(icon, kTagOldMoviePaths, block.data(), length) != length) return kErrDamaged;
  if (list_remap_begin() != 0) return 8;
  ExprValue cell;
  ev_init_value(&cell);
  ev_set_kind_word(VK_PROPLIST, 1, &cell);
  const int r = list_restore_block(block.data(), length, &cell);
  // Closes what list_remap_begin opened, before the result is looked at, so that a failed restore
  // closes it too.
  list_remap_end();
  // 8 is passed on unchanged because convert_paths ends the walk on it; other failures become
  // 5000, which only keeps the icon's paths.
  if (r) return r == 8 ? 8 : kErrDamaged;
  int result = 0;
  const ListObjectBase* object = list_object(&cell);
  // The kind is checked before the cast to PropList below; a mismatch makes the count 0, so the
  // loop never runs.
  if (!object || object->kind() != VK_PROPLIST) result = kErrDamaged;
  const int count = result ? 0 : list_count(&cell);
  for (int i = 0; i < 3 && !result && i < count; ++i) {
    ExprValue value;
    ev_init_value(&value);
    // GetAt counts from 1, the array from 0. A list of two entries leaves the first path empty,
    // and entries past the third are ignored.
    if (static_cast<PropList*>(list_object(&cell))->values().GetAt(i + 1, &value) != 0 ||
        value.kind != VK_STRING) {
      result = kErrDamaged;
    } else {
      *out[i] = ev_value_as_text(&value);
    }
    ev_free_value(&value);
  }
  ev_free_value(&cell);
  // A bad entry may follow good ones, so the texts already read are dropped and callers never see
  // part of a set.
  if (result)
    for (std::string* p : out) p->clear();
  return result;
}

int cv_movie_paths(ConvertStep* step) {
  PathWalk w{step, {}, 0};
  conv_walk_icons(step->file, convert_paths, &w);
  // Shown even when the walk stopped early. Kept paths alone do not fail the step, which then
  // still returns 0.
  if (!w.kept.empty()) {
    std::string names;
    for (const std::string& t : w.kept) names += (names.empty() ? "\"" : ", \"") + t + "\"";
    show_message(kMsgPathsKept, names.c_str());
  }
  return w.error;
}

int cv_movie_rate(IconId icon) {
  if (!icon) return kDefaultRate;
  ExprValue v;
  const int r = ex_eval_icon_expr(icon, kTagMovieRate, &v);
  if (r == EX_NO_EXPRESSION) {
    ev_free_value(&v);
    return kDefaultRate;
  }
  ev_convert_value(&v, VK_INTEGER);
  // The cut comes before the test for 0: 65551 becomes 15, and 65536 becomes 0 and so takes the
  // default.
  const uint16_t rate = static_cast<uint16_t>(ev_integer(&v));
  ev_free_value(&v);
  return rate ? rate : kDefaultRate;
}

int cv_movie_rates(ConvertStep* step) {
  struct RateWalk {
    ConvertStep* step;
    int error;
  } w{step, 0};
  // The lambda captures nothing, so that it can serve as the walk's plain callback; its state
  // comes through user.
  auto visit = [](IconId icon, void* user) {
    auto* rw = static_cast<RateWalk*>(user);
    if (nd_icon_type(icon) == ND_MOVIE && nd_get_len(icon, kTagFrameMovie) >= kFrameMovieSize) {
      // Only the rate changes: a longer record keeps its further bytes.
      win::HGLOBAL whole = nd_get_hand(icon, kTagFrameMovie);
      // TAG_NO_MEMORY is a marker and not a block, so it must not be freed, unlike a real block
      // that is too short.
      if (!whole || whole == TAG_NO_MEMORY || mem_get_size(whole) < kFrameMovieSize) {
        if (whole && whole != TAG_NO_MEMORY) mem_free(whole);
        rw->error = 8;
        return 0;
      }
      le_put16(static_cast<uint8_t*>(mem_lock(whole)) + kFrameRateOffset,
               static_cast<uint16_t>(cv_movie_rate(icon)));
      mem_unlock(whole);
      const int r = nd_put_hand(icon, kTagFrameMovie, whole, static_cast<uint16_t>(mem_get_size(whole)));
      // The block is still this function's after the put, so it is freed whether or not the put
      // succeeded.
      mem_free(whole);
      if (r) {
        rw->error = r;
        return 0;
      }
    }
    if (int e = conv_progress_step(rw->step)) {
      rw->error = e;
      return 0;
    }
    return 1;
  };
  conv_walk_icons(step->file, visit, &w);
  return w.error;
}

// None of the results 8, 7 and 3 is itself a code that gets mapped, so applying the mapping twice
// changes nothing more.
int cv_map_screen_code(int code) {
  switch (code) {
    case 9:
      return 8;
    case 11:
      return 7;
    case 10:
    case 12:
      return 3;
    default:
      return code;
  }
}

int cv_screen_size(ConvertStep* step) {
  const IconId root = nd_make_id(step->file, 1);
  const int code = nd_get_attr(root, kScreenSize);
  const int mapped = cv_map_screen_code(code);
  // Written only when the code changes. The step handles the root alone and reports a single unit
  // of work.
  if (mapped != code) nd_set_attr(root, kScreenSize, mapped);
  return conv_progress_step(step);
}
