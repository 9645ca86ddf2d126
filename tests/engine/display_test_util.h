// Display icon fixtures: pictures recorded with the picture recorder and
// stored as icons' displays, and the presentation window's pixels.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "display/pig_test_util.h"
#include "display/screen_w.h"
#include "engine/exdisp.h"
#include "engine/exobj.h"
#include "engine_test_util.h"
#include "store/ndattr.h"
#include "store/record.h"
#include "win/user_testing.h"

namespace engine_test {

// A picture being recorded for an icon's display.
struct Picture {
  pig_test::Recorder r{1};
  Picture& rect(win::RECT box, win::COLORREF fill) {
    pig_set_mode(&r.c, 4);
    pig_set_fill_on(&r.c);
    pig_set_fill_color(&r.c, fill);
    pig_set_line_off(&r.c);
    EXPECT_EQ(pig_record_rect(&r.c, &box), 0);
    return *this;
  }
  // Stores the picture as the icon's display.
  void store(IconId icon) {
    win::HGLOBAL h = r.close();
    ASSERT_TRUE(h);
    const RecordId id = nd_new_graphics_record(icon);
    ASSERT_NE(id, 0u);
    ASSERT_EQ(rm_put_record(id, 52, h, mem_get_size(h)), 0);
    rm_release_record(id, 0);
  }
};

struct Pixels {
  std::vector<uint32_t> rgb;
  int w = 0, h = 0;
  uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * w + x]; }
};

inline Pixels stage_pixels(win::HWND stage) {
  Pixels p;
  EXPECT_TRUE(win::test::window_pixels(stage, &p.rgb, &p.w, &p.h));
  return p;
}

// The drawing class and the stamp of an icon's display; -1 when none.
inline int object_class(IconId icon) {
  DisplayObject* o = ex_find_object(icon, 0);
  if (!o) return -1;
  const int c = o->flags & EXO_CLASS_MASK;
  ex_unlock_objects();
  return c;
}
inline int object_stamp(IconId icon) {
  DisplayObject* o = ex_find_object(icon, 0);
  if (!o) return -1;
  const int s = ex_object_tail(o)->stamp;
  ex_unlock_objects();
  return s;
}

}  // namespace engine_test
