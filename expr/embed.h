// Embedded expressions in display text: expressions between braces found,
// compiled and kept (in memory while a text is edited, in the icon's node
// data once stored), shown as their values, turned back into source, and
// literal braces protected.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "expr/evxvert.h"
#include "store/node.h"

constexpr int16_t EMBED_MARK_EXPRESSION = 4;
constexpr int16_t EMBED_MARK_HYPERTEXT = 5;
constexpr int EMBED_REFS_OFFSET = 2000;

// A mark over a range of characters of a text: code number 0 an escaped
// brace, above 0 a tag of the icon's node data, below 0 minus a position in
// the in-memory code table.
struct EmbedMark {
  int16_t start;
  int16_t end;
  int16_t code;
  int16_t kind;
};

// Moves the marks behind a replaced range start..end by `delta` (the new
// length less the old) and stretches or shrinks the mark the range lies in;
// every text object's replace ends with it.
void embed_shift_marks(std::vector<EmbedMark>& marks, int start, int end, int delta);

// What the embedded-expression code needs of a text object; the text
// objects implement it. Positions count bytes from 0; replacing a range
// moves the marks behind it and stretches or shrinks the mark it lies in.
class EmbedText {
 public:
  virtual ~EmbedText() = default;
  virtual std::string text() const = 0;
  virtual void replace(int start, int end, const std::string& with) = 0;
  virtual std::vector<EmbedMark>& marks() = 0;
  // The number format of the text at a position (0: the defaults).
  virtual uint32_t number_format_at(int position) const = 0;
  virtual bool has_number_format_at(int position) const = 0;
  virtual void styles_changed() {}
};

// A text in memory with its marks, for texts that have no text object.
class PlainEmbedText : public EmbedText {
 public:
  explicit PlainEmbedText(std::string text) : text_(std::move(text)) {}
  std::string text() const override { return text_; }
  void replace(int start, int end, const std::string& with) override;
  std::vector<EmbedMark>& marks() override { return marks_; }
  uint32_t number_format_at(int) const override { return format_; }
  bool has_number_format_at(int) const override { return has_format_; }
  void set_number_format(uint32_t flags) {
    format_ = flags;
    has_format_ = true;
  }

 private:
  std::string text_;
  std::vector<EmbedMark> marks_;
  uint32_t format_ = 0;
  bool has_format_ = false;
};

int embed_find_end(const char* position, int bytes_left);
int embed_expand_text(EmbedText* text, IconId icon);
int embed_compile_mark(EmbedText* text, IconId icon, int position, int length, int16_t* code);
void embed_add_mark(EmbedText* text, int start, int length, int16_t code);
void embed_convert_runs(EmbedText* text, IconId icon, int mode);
void embed_show_value(EmbedText* text, size_t mark, IconId icon);
bool embed_show_value_for_code(EmbedText* text, int16_t code, const ExprValue* value);
void embed_source_text(EmbedText* text, IconId icon, size_t mark);
void embed_load_codes(EmbedText* text, IconId icon);
void embed_store_codes(EmbedText* text, IconId icon, int16_t* tag_counter);
bool embed_code_range(EmbedText* text, int16_t* lowest, int16_t* highest);
int embed_count_marks(EmbedText* text);
void embed_delete_marks(EmbedText* text);
void embed_escape_braces(EmbedText* text);
void embed_after_store(EmbedText* text);

bool embed_kind5_flag();
void embed_clear_kind5_flag();
void embed_set_kind5_if_present(EmbedText* text);
void embed_zero_kind5_numbers(EmbedText* text);

// The in-memory code table.
int16_t embed_code_add(win::HGLOBAL code);  // minus the position, 0 when it cannot be added
win::HGLOBAL embed_code_get(int16_t number);
void embed_code_free(int16_t number);
void embed_codes_free_all();
// The code block of a number, in memory or in the icon's node data; unlock
// with the same arguments (a block read from the icon is freed then).
win::HGLOBAL embed_lock_code(IconId icon, int16_t number);
void embed_unlock_code(IconId icon, int16_t number, win::HGLOBAL code);

// The pending-block store: blocks that text ranges of kinds 4 and 5 name by
// a negative number until the text is stored with its icon. A kept block
// belongs to the store.
int16_t embed_add_pending_block(win::HGLOBAL block);  // its negative number, 0 on failure
win::HGLOBAL embed_get_pending_block(int16_t number);
void embed_free_pending_blocks();
