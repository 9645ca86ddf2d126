// Icon attributes by attribute key.
#include "store/ndattr.h"

#include <cstring>

#include "frame/le.h"
#include "frame/mem32_w.h"
#include "store/ndhooks.h"

namespace {

struct Area {
  uint8_t* at;  // the first byte the key names
  int length;   // bytes the key spans
};

// Locates the bytes a class 1 to 4 key names inside the icon's header;
// false when the area is absent or the key reaches past it.
bool locate(IconId id, IconAttrKey key, Area* out) {
  // A key has the class in its top byte, then the byte offset, then the shift, and in the low byte
  // a mask (classes 1 and 2) or a length (3 and 4). Classes 1 and 3 address the subtype area, 2
  // and 4 the type area. So 0x20604f0 is byte 6 of the type area, mask 0xF0, shift 4.
  const int cls = static_cast<int>(key >> 24);
  if (cls < 1 || cls > 4 || nd_id_number(id) == 0) return false;
  if (nd_header_entry_size(id) == 0) return false;
  uint8_t* p = nd_header_ptr(id);
  const uint32_t word = le_get32(p);
  // The type is in the top four bits of the header word, the subtype in the next four: 0x53000000
  // is type 5, subtype 3.
  const int subtype = (word >> 24) & 15, type = word >> 28;
  const int sub_size = nd_subtype_area_size(subtype);
  // Icon number 1 has the root area right behind its type area, and type-area keys may reach into
  // it.
  const int type_size = nd_type_area_size(type) + (nd_id_number(id) == 1 ? ND_ROOT_AREA : 0);
  const int offset = (key >> 16) & 0xFF;
  const int length = (cls == 1 || cls == 2) ? 1 : static_cast<int>(key & 0xFF);
  const bool sub = cls == 1 || cls == 3;
  if (sub ? subtype == 0 : type == 0) return false;
  // The whole span must lie inside its own area, or a write would spill into the bytes that
  // follow.
  if (length == 0 || offset + length > (sub ? sub_size : type_size)) return false;
  // The subtype area comes first, so the type area starts further on when the subtype has a larger
  // one.
  out->at = p + ND_HEADER_BASE + (sub ? 0 : sub_size) + offset;
  out->length = length;
  return true;
}

// The key a derived code stands for on this icon; 0 when it stands for none.
IconAttrKey redirect(IconId id, int code) {
  const int16_t type = nd_icon_type(id);
  // These codes sit at different places, or nowhere, depending on the icon's type. The callers
  // treat 0 as having no place and read 0 or write nothing, except for code 9, which then uses the
  // header word.
  switch (code) {
    case 4:
      // An icon whose link 0 names a decision icon keeps code 4 in its subtype area, byte 0, bit
      // 5. This is tested before the icon's own type.
      if (nd_icon_type(nd_make_id(nd_id_file(id), nd_header_link(id, 0))) == ND_DECISION &&
          nd_header_link(id, 0) != 0)
        return 0x1000520;
      return type == ND_INTERACTION ? 0x2080640 : 0;
    case 5:
      if (type == ND_DISPLAY || type == ND_SPRITE) return 0x20604f0;
      if (type == ND_MOTION) return 0x20004f0;
      if (type == ND_INTERACTION) return 0x20704f0;
      if (type == ND_MOVIE) return 0x20404f0;
      return 0;
    case 7:
      if (type == ND_INTERACTION) return 0x2080430;
      // The top two bits of the first subtype byte, giving 0 to 3; only an icon with a subtype has
      // that area.
      return nd_icon_subtype(id) != 0 ? 0x10006c0 : 0;
    case 9:
      if (type == ND_DISPLAY || type == ND_INTERACTION || type == ND_MOVIE || type == ND_SPRITE)
        return 0x2030410;
      return 0;
    case 10:
      if (type == ND_DISPLAY || type == ND_SPRITE) return 0x2060204;
      if (type == ND_INTERACTION) return 0x2080102;
      if (type == ND_MOVIE) return 0x2050204;
      return 0;
    default:
      return 0;
  }
}

int16_t get_keyed(IconId id, IconAttrKey key) {
  Area a;
  if (!locate(id, key, &a)) return 0;
  const int cls = static_cast<int>(key >> 24);
  if (cls == 1 || cls == 2) {
    const uint8_t mask = key & 0xFF, shift = (key >> 8) & 0xFF;
    // For example the byte 0xA5 with mask 0xF0 and shift 4 gives 10.
    return static_cast<int16_t>((a.at[0] & mask) >> (shift & 7));
  }
  if (a.length == 1) return a.at[0];
  // Two bytes come back as a signed number, FF FF as -1, whereas a single byte is never negative.
  // Longer spans read as 0 here and need nd_get_attr_bytes.
  if (a.length == 2) return static_cast<int16_t>(a.at[0] | (a.at[1] << 8));
  return 0;
}

// Writes the bytes and nothing more; nd_mark_changed is not called here, unlike in
// nd_set_response_rect.
void set_keyed(IconId id, IconAttrKey key, int32_t value) {
  Area a;
  if (!locate(id, key, &a)) return;
  const int cls = static_cast<int>(key >> 24);
  if (cls == 1 || cls == 2) {
    const uint8_t mask = key & 0xFF, shift = (key >> 8) & 0xFF;
    // The bits outside the mask are kept, and bits of the value that do not fit the field are
    // dropped.
    a.at[0] =
        static_cast<uint8_t>(((static_cast<uint32_t>(value) << (shift & 7)) & mask) | (a.at[0] & ~mask));
  } else if (a.length == 1) {
    a.at[0] = static_cast<uint8_t>(value);
  } else if (a.length == 2) {
    a.at[0] = static_cast<uint8_t>(value);
    a.at[1] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> 8);
  }
}

// The file must be attached and not flagged as damaged. The setters test this first and otherwise
// leave the icon as it is, without an error.
bool writable(IconId id) {
  IconFileEntry* e = nd_file_entry(nd_id_file(id));
  return e && e->attached && !(e->flags & ND_FILE_DAMAGED);
}

bool has_area_rect(int16_t subtype) {
  return subtype == 3 || subtype == 4 || subtype == 7 || subtype == 11;
}

// Bounds an edge to -1000 to 2000.
int32_t clamp(int32_t v) {
  return v < -1000 ? -1000 : v > 2000 ? 2000 : v;
}

bool has_graphics(IconId id) {
  int16_t t = nd_icon_type(id);
  return t == ND_DISPLAY || t == ND_INTERACTION || t == ND_SPRITE;
}

}  // namespace

// A key with a nonzero top byte is an address and goes straight to the header bytes. Otherwise it
// is a code from 0 to 10, whose value may lie in the header word, the stamp flags, the name table
// or a place redirect finds.
int16_t nd_get_attr(IconId id, IconAttrKey key) {
  if (nd_id_number(id) == 0) return 0;
  if ((key >> 24) != 0) return get_keyed(id, key);
  const int code = static_cast<int>(key & 0xFF);
  // Tests the whole key, not the low byte, so 0x105 is refused and does not pass for code 5.
  if (key > 10) return 0;
  bool present = false;
  switch (code) {
    case 0:
      return nd_icon_subtype(id);
    case 1:
      return (nd_header_word(id) >> 20) & 1;
    case 2: {
      uint32_t f = nd_stamp_flags(id, &present);
      // An icon without a stamp reads as 1 here.
      return present ? (f & 1) : 1;
    }
    case 3:
      return (nd_stamp_flags(id, nullptr) >> 1) & 1;
    case 6: {
      IconFileEntry* e = nd_file_entry(nd_id_file(id));
      if (!e || !e->names) return 0;
      // The name table has four bytes per icon number, with this flag in bit 0 of the first: icon
      // 5 has it at byte 20. An icon past the table's end reads as 0.
      uint32_t at = 4u * nd_id_number(id);
      if (at + 4 > mem_get_size(e->names)) return 0;
      return static_cast<const uint8_t*>(mem_deref(e->names))[at] & 1;
    }
    case 8:
      return (nd_stamp_flags(id, nullptr) >> 2) & 15;
    case 9:
      // Display, interaction, movie and sprite icons have this flag in their type area, the others
      // in bit 21 of the header word. The setter has to make the same choice.
      if (IconAttrKey k = redirect(id, 9)) return get_keyed(id, k);
      return (nd_header_word(id) >> 21) & 1;
    default:
      if (IconAttrKey k = redirect(id, code)) return get_keyed(id, k);
      return 0;
  }
}

void nd_set_attr(IconId id, IconAttrKey key, int32_t value) {
  if (nd_id_number(id) == 0 || !writable(id)) return;
  if ((key >> 24) != 0) {
    set_keyed(id, key, value);
    return;
  }
  if (key > 10) return;
  const int code = static_cast<int>(key);
  switch (code) {
    case 0:
      nd_set_subtype(id, static_cast<int16_t>(value & 15));
      return;
    case 1:
      nd_set_header_word(id, (nd_header_word(id) & ~(1u << 20)) | ((value & 1u) << 20));
      return;
    case 2:
      nd_set_stamp_flags(id, 1u, value & 1u);
      return;
    case 3:
      nd_set_stamp_flags(id, 2u, (value & 1u) << 1);
      return;
    case 6: {
      // The name table is made by the library-name code; with none, nothing is kept.
      IconFileEntry* e = nd_file_entry(nd_id_file(id));
      if (!e || !e->names) return;
      uint32_t at = 4u * nd_id_number(id);
      if (at + 4 > mem_get_size(e->names)) return;
      uint8_t* p = static_cast<uint8_t*>(mem_deref(e->names)) + at;
      *p = static_cast<uint8_t>((*p & ~1u) | (value ? 1u : 0u));
      return;
    }
    case 8:
      // Mask 0x3C covers bits 2 to 5, where the getter looks, so 0 to 15 fits and the flags of
      // codes 2 and 3 are kept.
      nd_set_stamp_flags(id, 0x3Cu, (static_cast<uint32_t>(value) & 15u) << 2);
      return;
    case 9:
      if (IconAttrKey k = redirect(id, 9)) {
        set_keyed(id, k, value);
      } else {
        nd_set_header_word(id, (nd_header_word(id) & ~(1u << 21)) | ((value & 1u) << 21));
      }
      return;
    default:
      if (IconAttrKey k = redirect(id, code)) set_keyed(id, k, value);
      return;
  }
}

// Only classes 3 and 4 have a length. The buffer must hold as many bytes as the key's low byte
// says, and it is left alone on failure.
bool nd_get_attr_bytes(IconId id, IconAttrKey key, void* buffer) {
  const int cls = static_cast<int>(key >> 24);
  Area a;
  if (!buffer || (cls != 3 && cls != 4) || !locate(id, key, &a)) return false;
  std::memcpy(buffer, a.at, a.length);
  return true;
}

bool nd_set_attr_bytes(IconId id, IconAttrKey key, const void* bytes) {
  const int cls = static_cast<int>(key >> 24);
  Area a;
  if (!bytes || (cls != 3 && cls != 4) || !writable(id) || !locate(id, key, &a)) return false;
  // The source may overlap the header bytes, hence memmove.
  std::memmove(a.at, bytes, a.length);
  return true;
}

int nd_get_response_rect(IconId id, NdRect* rect) {
  if (!rect || !has_area_rect(nd_icon_subtype(id))) return 0;
  uint8_t b[8] = {};
  if (!nd_get_attr_bytes(id, ND_ATTR_RESPONSE_RECT, b)) return 0;
  // The edges are stored as signed 16-bit values, low byte first. The cast brings back the sign,
  // so 0xFF9C is -100, and the clamp turns 3000 into 2000.
  auto edge = [&](int i) { return clamp(static_cast<int16_t>(b[2 * i] | (b[2 * i + 1] << 8))); };
  NdRect r{edge(0), edge(1), edge(2), edge(3)};
  // A rectangle the wrong way round becomes an empty one: left 500 with right 200 gives right 500.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  *rect = r;
  // All edges at zero count as no rectangle, though `rect` is filled in even then.
  return (r.left | r.top | r.right | r.bottom) != 0;
}

// A null `rect` stores zeros, which nd_get_response_rect reports as none. Edges are stored
// unclamped, as their low 16 bits; the limits apply on reading.
void nd_set_response_rect(IconId id, const NdRect* rect) {
  if (!has_area_rect(nd_icon_subtype(id))) return;
  uint8_t b[8] = {};
  if (rect) {
    const int32_t v[4] = {rect->left, rect->top, rect->right, rect->bottom};
    for (int i = 0; i < 4; ++i) {
      b[2 * i] = static_cast<uint8_t>(v[i]);
      b[2 * i + 1] = static_cast<uint8_t>(static_cast<uint32_t>(v[i]) >> 8);
    }
  }
  if (nd_set_attr_bytes(id, ND_ATTR_RESPONSE_RECT, b)) nd_mark_changed(id);
}

namespace {
// The flag is a single bit of the subtype area: byte 11 bit 2, byte 9 bit 4 or byte 11 bit 5. For
// other subtypes 0 tells the callers to do nothing, as nd_set_attr would take key 0 for the
// subtype itself.
IconAttrKey computed_key(IconId id) {
  switch (nd_icon_subtype(id)) {
    case 3:
      return 0x10b0204;
    case 4:
      return 0x1090410;
    case 7:
      return 0x10b0520;
    default:
      return 0;
  }
}
}  // namespace

int nd_response_area_computed(IconId id) {
  IconAttrKey k = computed_key(id);
  return k ? nd_get_attr(id, k) : 0;
}

void nd_set_response_area_computed(IconId id, int value) {
  if (IconAttrKey k = computed_key(id)) nd_set_attr(id, k, value);
}

RecordId nd_graphics_record(IconId id) {
  if (!has_graphics(id)) return 0;
  // nd_get_attr returns a signed value: record number 40000 arrives as -25536, and the cast
  // restores it.
  uint16_t n = static_cast<uint16_t>(nd_get_attr(id, ND_ATTR_GRAPHICS_RECORD));
  return n ? rm_make_id(nd_id_file(id), n) : 0;
}

RecordId nd_new_graphics_record(IconId id) {
  if (RecordId r = nd_graphics_record(id)) return r;
  // Tested before a record is made, as its number could not be stored in an icon that takes no
  // writes and nothing would then name the record.
  if (!has_graphics(id) || !writable(id)) return 0;
  uint16_t n = rm_new_record(rm_make_id(nd_id_file(id), 2));
  if (n == 0) return 0;
  nd_set_attr(id, ND_ATTR_GRAPHICS_RECORD, n);
  return rm_make_id(nd_id_file(id), n);
}

void nd_free_graphics_record(IconId id) {
  RecordId r = nd_graphics_record(id);
  if (!r) return;
  const int16_t type = nd_icon_type(id);
  if (type == ND_DISPLAY || type == ND_INTERACTION) {
    // The hook gets the record while it still exists, so this has to come before the deletion.
    // Sprites skip this step.
    if (auto play = nd_file_hooks().play_stored_picture) play(nd_id_file(id), id, r);
    rm_release_record(r, 0);
  }
  rm_delete_record(r);
  // Clears the number, so that nd_graphics_record no longer names the deleted record and
  // nd_new_graphics_record makes a fresh one.
  nd_set_attr(id, ND_ATTR_GRAPHICS_RECORD, 0);
}
