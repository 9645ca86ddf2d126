// Character maps between the Windows and Macintosh character sets.
#include "frame/charmap.h"

#include <cstring>
#include <new>

#include "frame/aprintf.h"
#include "frame/sa.h"
#include "frame/str.h"

CharMapTable* g_charmap = nullptr;

namespace {

constexpr int kTableSize = 256;
constexpr int kHalf = 128;

void set_identity(uint8_t* table) {
  for (int i = 0; i < kTableSize; ++i) table[i] = static_cast<uint8_t>(i);
}

CmapHooks g_hooks;

constexpr int kErrNoRecord = 5003;

int current_file() {
  return g_hooks.current_file ? g_hooks.current_file() : 0;
}

int next_token(FontMapReader* reader, int32_t* number) {
  return g_hooks.next_token ? g_hooks.next_token(reader, number) : FONTMAP_TOKEN_END;
}

// Bytes above 127 that are not part of a double-byte character.
template <class Visit>
void walk_high_bytes(char* bytes, const char* end, Visit visit) {
  for (char* p = bytes; end ? p < end : *p != '\0';) {
    auto c = static_cast<unsigned char>(*p);
    if (c < 128) {
      ++p;
      continue;
    }
    bool two = (end ? p + 1 < end : true) && !str_is_single_byte(p);
    if (two) {
      p += 2;
      continue;
    }
    if (visit(p)) return;
    ++p;
  }
}

int platform_token(int platform) {
  return platform == CMAP_MAC ? FONTMAP_TOKEN_MAC : FONTMAP_TOKEN_WIN;
}

}  // namespace

CmapHooks& cmap_hooks() {
  return g_hooks;
}

CharMapTable::~CharMapTable() {
  delete[] tables[0];
  delete[] tables[1];
  delete[] backups[0];
  delete[] backups[1];
}

int charmap_init() {
  if (g_charmap) return 0;
  auto* map = new (std::nothrow) CharMapTable();
  if (!map) return 8;
  map->tables[0] = new (std::nothrow) uint8_t[kTableSize];
  map->tables[1] = new (std::nothrow) uint8_t[kTableSize];
  if (!map->tables[0] || !map->tables[1]) {
    delete map;
    return 8;
  }
  set_identity(map->tables[0]);
  set_identity(map->tables[1]);
  map->state = CMAP_STATE_MADE;
  g_charmap = map;
  return 0;
}

void charmap_shutdown() {
  delete g_charmap;
  g_charmap = nullptr;
}

// ---- Options ----

void cmap_default_options(CharMapTable* map) {
  if (map) map->options = str_double_byte() ? 0u : static_cast<uint32_t>(CMAP_OPT_DEFAULT);
}

int cmap_save_options(CharMapTable* map) {
  if (!map) return 0;
  if (!g_hooks.save_options) return kErrNoRecord;
  return g_hooks.save_options(current_file(), static_cast<int32_t>(map->options));
}

namespace {

int set_option(CharMapTable* map, uint32_t bit, int on) {
  if (!map) return 0;
  if (on) {
    map->options |= bit;
  } else {
    map->options &= ~bit;
  }
  return cmap_save_options(map);
}

}  // namespace

int cmap_set_icon_titles(CharMapTable* map, int on) {
  return set_option(map, CMAP_OPT_TITLES, on);
}
int cmap_set_calculations(CharMapTable* map, int on) {
  return set_option(map, CMAP_OPT_CALCULATIONS, on);
}
int cmap_set_option6(CharMapTable* map, int on) {
  return set_option(map, CMAP_OPT_6, on);
}
int cmap_set_keywords(CharMapTable* map, int on) {
  return set_option(map, CMAP_OPT_KEYWORDS, on);
}
int cmap_maps_icon_titles(const CharMapTable* map) {
  return map && (map->options & CMAP_OPT_TITLES) ? 1 : 0;
}
int cmap_maps_calculations(const CharMapTable* map) {
  return map && (map->options & CMAP_OPT_CALCULATIONS) ? 1 : 0;
}
int cmap_table_flag6(const CharMapTable* map) {
  return map && (map->options & CMAP_OPT_6) ? 1 : 0;
}
int cmap_maps_keywords(const CharMapTable* map) {
  return map && (map->options & CMAP_OPT_KEYWORDS) ? 1 : 0;
}

// ---- Per-file storage ----

int cmap_load_for_file(CharMapTable* map, int file) {
  if (!map) return 0;
  int32_t stored = 0;
  if (g_hooks.load_options && g_hooks.load_options(current_file(), &stored)) {
    map->options = static_cast<uint32_t>(stored) & ~7u;
  } else {
    cmap_default_options(map);
  }
  if (map->state & CMAP_STATE_FROM_FILE) cmap_reset(map);
  for (int t = 0; t < 2 && g_hooks.load_table; ++t) {
    uint8_t block[kTableSize];
    if (map->tables[t] && g_hooks.load_table(file, t, block)) {
      std::memcpy(map->tables[t] + kHalf, block + kHalf, kHalf);
    }
  }
  map->state |= CMAP_STATE_FROM_FILE;
  return 0;
}

int cmap_save_for_file(CharMapTable* map, int file) {
  if (!map || !map->tables[0] || !map->tables[1]) return 8;
  if (!g_hooks.save_maps) return kErrNoRecord;
  return g_hooks.save_maps(file, static_cast<int32_t>(map->options), map->tables[0], map->tables[1]);
}

// ---- Conversion ----

uint8_t* cmap_table(CharMapTable* map, int from, int to) {
  if (!map) return nullptr;
  if (from == CMAP_MAC && to == CMAP_WIN) return map->tables[0];
  if (from == CMAP_WIN && to == CMAP_MAC) return map->tables[1];
  return nullptr;
}

int cmap_map_text(CharMapTable* map, char* text, int from, int to) {
  uint8_t* table = cmap_table(map, from, to);
  if (!table || !text) return 0;
  walk_high_bytes(text, nullptr, [table](char* p) {
    *p = static_cast<char>(table[static_cast<unsigned char>(*p)]);
    return false;
  });
  return 1;
}

int cmap_map_bytes(CharMapTable* map, char* bytes, int32_t length, int from, int to) {
  uint8_t* table = cmap_table(map, from, to);
  if (!table || !bytes || length <= 0) return table ? 1 : 0;
  walk_high_bytes(bytes, bytes + length, [table](char* p) {
    *p = static_cast<char>(table[static_cast<unsigned char>(*p)]);
    return false;
  });
  return 1;
}

int cmap_map_string_at(CharMapTable* map, StringArray* strings, uint32_t offset, int from, int to) {
  if (!cmap_table(map, from, to) || !strings || !strings->block) return 0;
  char* data = nullptr;
  uint32_t used = sa_lock_data(strings, 1, &data);
  int done = 0;
  if (data && offset >= SA_HEADER_SIZE && offset < used && std::memchr(data + offset, 0, used - offset)) {
    done = cmap_map_text(map, data + offset, from, to);
  }
  sa_unlock(strings);
  return done;
}

int cmap_has_high_chars(const char* text) {
  if (!text) return 0;
  bool found = false;
  walk_high_bytes(const_cast<char*>(text), nullptr, [&found](char*) { return found = true; });
  return found ? 1 : 0;
}

int cmap_has_high_bytes(const char* bytes, int32_t length) {
  if (!bytes || length <= 0) return 0;
  bool found = false;
  walk_high_bytes(const_cast<char*>(bytes), bytes + length, [&found](char*) { return found = true; });
  return found ? 1 : 0;
}

// ---- The dialog's transaction ----

void cmap_begin_edit(CharMapTable* map) {
  if (!map) return;
  map->state |= CMAP_STATE_EDITING;
  map->saved_state = map->state;
}

int cmap_make_backups(CharMapTable* map) {
  if (!map || !(map->state & CMAP_STATE_EDITING) || (map->state & CMAP_STATE_BACKUPS)) return 0;
  if (!map->tables[0] || !map->tables[1]) return 8;
  for (int t = 0; t < 2; ++t) {
    map->backups[t] = new (std::nothrow) uint8_t[kHalf];
    if (!map->backups[t]) {
      delete[] map->backups[0];
      map->backups[0] = nullptr;
      return 8;
    }
    std::memcpy(map->backups[t], map->tables[t] + kHalf, kHalf);
  }
  map->saved_options = map->options;
  map->state |= CMAP_STATE_EDITING | CMAP_STATE_BACKUPS;
  map->saved_state |= CMAP_STATE_EDITING | CMAP_STATE_BACKUPS;
  return 0;
}

void cmap_end_edit(CharMapTable* map) {
  if (!map) return;
  for (auto*& b : map->backups) {
    delete[] b;
    b = nullptr;
  }
  map->saved_state = 0;
  map->saved_options = 0;
  map->state &= ~(CMAP_STATE_EDITING | CMAP_STATE_BACKUPS);
}

void cmap_cancel_edit(CharMapTable* map) {
  if (!map) return;
  if (map->backups[0] && map->backups[1] && map->tables[0] && map->tables[1]) {
    for (int t = 0; t < 2; ++t) std::memcpy(map->tables[t] + kHalf, map->backups[t], kHalf);
    map->state = map->saved_state;
    map->options = map->saved_options;
  }
  cmap_end_edit(map);
}

int cmap_reset(CharMapTable* map) {
  if (!map) return 8;
  if (!(map->state & CMAP_STATE_FROM_FILE)) return 0;
  if (!map->tables[0] || !map->tables[1]) return 8;
  set_identity(map->tables[0]);
  set_identity(map->tables[1]);
  map->state &= ~CMAP_STATE_FROM_FILE;
  return 0;
}

// ---- Text form ----

int cmap_read_line(CharMapTable* map, FontMapReader* reader, int from, int* error) {
  if (error) *error = 0;
  if (!map || !reader) return 0;
  int32_t number = 0;
  int token = next_token(reader, &number);
  int to = token == FONTMAP_TOKEN_MAC ? CMAP_MAC : token == FONTMAP_TOKEN_WIN ? CMAP_WIN : 0;
  if (to != 0) token = next_token(reader, &number);
  uint8_t* table = nullptr;
  if (to != 0 && token == FONTMAP_TOKEN_COLON) {
    table = cmap_table(map, from, to);
    // A pair that is no direction of the map: the line is passed over.
    if (!table) {
      while (token != FONTMAP_TOKEN_LINE_END && token != FONTMAP_TOKEN_END)
        token = next_token(reader, &number);
    }
  }
  if (table) {
    token = next_token(reader, &number);
    while (token == FONTMAP_TOKEN_NUMBER) {
      int32_t first = number;
      token = next_token(reader, &number);
      if (token != FONTMAP_TOKEN_ARROW) break;
      token = next_token(reader, &number);
      if (token != FONTMAP_TOKEN_NUMBER) break;
      int32_t second = number;
      if (first >= 128 && first <= 255 && second >= 0 && second <= 255) {
        table[first] = static_cast<uint8_t>(second);
      }
      token = next_token(reader, &number);
    }
    map->state |= CMAP_STATE_FROM_FILE;
  }
  // The rest of a line that did not end where it should is passed over.
  if (token != FONTMAP_TOKEN_LINE_END && token != FONTMAP_TOKEN_END) {
    if (error) *error = 1;
    while (token != FONTMAP_TOKEN_LINE_END && token != FONTMAP_TOKEN_END) token = next_token(reader, &number);
  }
  return 0;
}

int cmap_write_all(CharMapTable* map, FontMapWriter* writer) {
  if (!map || !map->tables[0] || !map->tables[1]) return 8;
  int first_error = 0;
  auto put = [&](int kind, const char* text, int32_t number, int blank) {
    int e = g_hooks.write_token ? g_hooks.write_token(writer, kind, text, number, blank) : 2;
    if (e && !first_error) first_error = e;
  };
  const int pairs[2][2] = {{CMAP_MAC, CMAP_WIN}, {CMAP_WIN, CMAP_MAC}};
  for (const auto& pair : pairs) {
    const uint8_t* table = cmap_table(map, pair[0], pair[1]);
    put(FONTMAP_TOKEN_LINE_END, nullptr, 0, 0);
    for (int i = 128; i < 256; ++i) {
      if ((i - 128) % 7 == 0) {
        put(platform_token(pair[0]), nullptr, 0, 0);
        put(FONTMAP_TOKEN_COLON, nullptr, 0, 0);
        put(FONTMAP_TOKEN_ARROW, nullptr, 0, 1);
        put(platform_token(pair[1]), nullptr, 0, 1);
        put(FONTMAP_TOKEN_COLON, nullptr, 0, 0);
      }
      put(FONTMAP_TOKEN_NUMBER, nullptr, i, 1);
      put(FONTMAP_TOKEN_ARROW, nullptr, 0, 0);
      put(FONTMAP_TOKEN_NUMBER, nullptr, table[i], 0);
      if ((i - 128) % 7 == 6 || i == 255) put(FONTMAP_TOKEN_LINE_END, nullptr, 0, 0);
    }
  }
  // Characters that do not come back from a round trip: comments only.
  for (const auto& pair : pairs) {
    const uint8_t* there = cmap_table(map, pair[0], pair[1]);
    const uint8_t* back = cmap_table(map, pair[1], pair[0]);
    bool first = true;
    for (int i = 128; i < 256; ++i) {
      int mid = there[i];
      int home = back[mid];
      if (home == i) continue;
      if (first) {
        put(FONTMAP_TOKEN_LINE_END, nullptr, 0, 0);
        put(FONTMAP_TOKEN_COMMENT, " These character mappings may change data.", 0, 0);
        put(FONTMAP_TOKEN_LINE_END, nullptr, 0, 0);
        first = false;
      }
      const char* f = pair[0] == CMAP_WIN ? "Win" : "Mac";
      const char* t = pair[1] == CMAP_WIN ? "Win" : "Mac";
      char line[96];
      pf_format(line, sizeof line, " %s %d => %s %d => %s %d", f, i, t, mid, f, home);
      put(FONTMAP_TOKEN_COMMENT, line, 0, 0);
      put(FONTMAP_TOKEN_LINE_END, nullptr, 0, 0);
      // The characters of this platform (Windows) that the trip concerns.
      int own[2] = {pair[0] == CMAP_WIN ? i : mid, pair[0] == CMAP_WIN ? home : -1};
      for (int c : own) {
        if (c < 0) continue;
        char shown[64];
        pf_format(shown, sizeof shown, " On this platform, character %d is: %c", c, c);
        put(FONTMAP_TOKEN_COMMENT, shown, 0, 0);
        put(FONTMAP_TOKEN_LINE_END, nullptr, 0, 0);
      }
    }
  }
  return first_error;
}
