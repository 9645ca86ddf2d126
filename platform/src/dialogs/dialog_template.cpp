// Dialog templates: the DIALOG and DIALOGEX layouts read into their parts,
// with their UTF-16 texts turned into code page 1252.
#include <cstring>

#include "dialogs/dialog_internal.h"
#include "win/kernel.h"
#include "win/resource.h"

namespace win::dlg {
namespace {

// Unicode code points of the bytes 0x80-0x9F of code page 1252.
constexpr uint16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Values below 0x80 and from 0xA0 to 0xFF are the same in both encodings and pass straight
// through. The rest are searched for in the table: 0x20AC at index 0 gives byte 0x80. A value with
// no match becomes '?', so a surrogate pair gives two of them.
char cp1252_of(uint16_t u) {
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<char>(u);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == u) return static_cast<char>(0x80 + i);
  return '?';
}

// A cursor over the template bytes with a sticky failure flag: the first read past the end clears
// ok_, after which numbers come back as 0 and the position stays put. A caller can therefore read
// a run of fields and test ok() once.
class Reader {
 public:
  Reader(const BYTE* p, size_t n) : p_(p), n_(n) {}
  bool ok() const { return ok_; }
  size_t pos() const { return i_; }
  // Offsets count from the start of the template, not from its memory address: from 22, two bytes
  // are skipped to reach 24.
  void align(size_t to) {
    while (ok_ && i_ % to) skip(1);
  }
  void skip(size_t k) {
    // i_ never passes n_, so this subtraction cannot wrap, while i_ + k could for a large k.
    if (!ok_ || n_ - i_ < k) {
      ok_ = false;
      return;
    }
    i_ += k;
  }
  uint16_t u16() {
    if (!ok_ || n_ - i_ < 2) {
      ok_ = false;
      return 0;
    }
    uint16_t v = static_cast<uint16_t>(p_[i_] | (p_[i_ + 1] << 8));
    i_ += 2;
    return v;
  }
  uint32_t u32() {
    uint32_t lo = u16();
    return lo | (static_cast<uint32_t>(u16()) << 16);
  }
  BYTE u8() {
    if (!ok_ || i_ >= n_) {
      ok_ = false;
      return 0;
    }
    return p_[i_++];
  }
  std::string wide() {
    std::string out;
    for (;;) {
      uint16_t c = u16();
      // The terminating zero is consumed but not stored. Data that ends early stops the loop too,
      // as u16() then clears ok_.
      if (!ok_ || c == 0) return out;
      out += cp1252_of(c);
    }
  }
  // 0 (none), 0xFFFF and a number, or a text.
  void name(WORD* ordinal, std::string* text) {
    uint16_t first = u16();
    *ordinal = 0;
    text->clear();
    if (first == 0) return;
    if (first == 0xFFFF) {
      *ordinal = u16();
      return;
    }
    // The first unit was already taken to test for the marker, so it goes in front of the rest.
    text->push_back(cp1252_of(first));
    *text += wide();
  }
  const BYTE* here() const { return p_ + i_; }

 private:
  const BYTE* p_;
  size_t n_;
  size_t i_ = 0;
  bool ok_ = true;
};

}  // namespace

const char* class_of_ordinal(WORD ordinal) {
  switch (ordinal) {
    case 0x80:
      return "Button";
    case 0x81:
      return "Edit";
    case 0x82:
      return "Static";
    case 0x83:
      return "ListBox";
    case 0x84:
      return "ScrollBar";
    case 0x85:
      return "ComboBox";
    default:
      return nullptr;
  }
}

bool parse_template(const BYTE* data, size_t size, Template* t) {
  if (!data || !t) return false;
  *t = Template{};
  Reader r(data, size);
  // The extended layout opens with the words 1 and 0xFFFF, where the plain one has its style. The
  // two also put style and extended style in opposite order.
  if (size >= 4 && data[0] == 1 && data[1] == 0 && data[2] == 0xFF && data[3] == 0xFF) {
    t->extended = true;
    r.skip(4);
    t->help_id = r.u32();
    t->exstyle = r.u32();
    t->style = r.u32();
  } else {
    t->style = r.u32();
    t->exstyle = r.u32();
  }
  int count = r.u16();
  t->x = static_cast<short>(r.u16());
  t->y = static_cast<short>(r.u16());
  t->cx = static_cast<short>(r.u16());
  t->cy = static_cast<short>(r.u16());
  r.name(&t->menu_ordinal, &t->menu_name);
  r.name(&t->class_ordinal, &t->class_name);
  // Read only to move the cursor past a caption in ordinal form; the number is dropped.
  WORD caption_ordinal = 0;
  r.name(&caption_ordinal, &t->caption);
  if (t->style & DS_SETFONT) {
    t->has_font = true;
    t->point_size = r.u16();
    if (t->extended) {
      t->weight = r.u16();
      t->italic = r.u8();
      t->charset = r.u8();
    }
    t->face = r.wide();
  }
  // A cut-off header ends here, before the count is used to reserve space. The count is read as 16
  // bits, so it is at most 65535.
  if (!r.ok()) return false;
  t->items.reserve(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) {
    r.align(4);
    TemplateItem it;
    if (t->extended) {
      it.help_id = r.u32();
      it.exstyle = r.u32();
      it.style = r.u32();
    } else {
      it.style = r.u32();
      it.exstyle = r.u32();
    }
    it.x = static_cast<short>(r.u16());
    it.y = static_cast<short>(r.u16());
    it.cx = static_cast<short>(r.u16());
    it.cy = static_cast<short>(r.u16());
    // The id has 32 bits in the extended layout and 16 in the plain one; the wrong width would
    // shift the fields after it.
    it.id = t->extended ? r.u32() : r.u16();
    r.name(&it.class_ordinal, &it.class_name);
    r.name(&it.title_ordinal, &it.title);
    size_t extra = r.u16();
    if (!r.ok()) return false;
    // The start of the creation data is noted before skip() checks that all its bytes are there.
    // Only then are they copied, so the item does not point into the resource.
    const BYTE* at = r.here();
    r.skip(extra);
    if (!r.ok()) return false;
    it.data.assign(at, at + extra);
    t->items.push_back(std::move(it));
  }
  return r.ok();
}

bool load_template(HINSTANCE instance, LPCSTR name, Template* out) {
  HRSRC res = FindResourceA(instance, name, RT_DIALOG);
  if (!res) return false;
  HGLOBAL loaded = LoadResource(instance, res);
  const BYTE* p = static_cast<const BYTE*>(LockResource(loaded));
  DWORD size = SizeofResource(instance, res);
  // A resource that is found but cannot be locked or parsed is reported as missing data.
  if (!p || !parse_template(p, size, out)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return false;
  }
  return true;
}

void base_units_for_points(int points, int* x, int* y) {
  // The cell height of a typical sans-serif face is about 1.2 em; its
  // average character width about 6/13 of that.
  if (points <= 0) points = 8;
  // Points become pixels at 96 per inch, times 6/5, rounded: 8 points give (4608 + 180) / 360 =
  // 13, and the width is then (78 + 6) / 13 = 6.
  int height = (points * 96 * 6 + 5 * 72 / 2) / (5 * 72);
  *y = height;
  *x = (height * 6 + 6) / 13;
}

}  // namespace win::dlg

namespace win {

BOOL ParseDialogTemplate(const void* data, size_t size, DialogTemplate* out) {
  return dlg::parse_template(static_cast<const BYTE*>(data), size, out) ? TRUE : FALSE;
}

BOOL ReadDialogTemplateA(HINSTANCE instance, LPCSTR name, DialogTemplate* out) {
  if (!out) return FALSE;
  return dlg::load_template(instance, name, out) ? TRUE : FALSE;
}

LPCSTR DialogClassOfOrdinal(WORD ordinal) {
  return dlg::class_of_ordinal(ordinal);
}

}  // namespace win
