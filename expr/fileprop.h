// File properties: the piece-wide settings of the current piece (its
// presentation window, tracking options, search path and colours) that
// scripts read and set by symbol, kept in the root icon of the piece.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "expr/evxvert.h"
#include "store/node.h"

constexpr int FPROP_COUNT = 22;
constexpr int FPROP_TEXTS = 11888;  // + index: "99name|0word|1word..."
constexpr int FPROP_NAME_OPTION = 99;

// One property: its name, its kind of value and where it is kept. The base
// reads nothing and refuses every value.
class FilePropertyBase {
 public:
  // `where` is the attribute key or the node-data tag.
  FilePropertyBase(int index, uint32_t where);
  virtual ~FilePropertyBase();
  virtual bool Get(ExprValue* out);
  virtual bool Set(const ExprValue* in);
  // Icon number 1 of the current piece.
  virtual IconId Owner();

  int index() const { return offset_; }
  uint32_t name() const { return name_; }
  uint32_t where() const { return where_; }
  // Whether the texts were read and every word interned.
  bool usable() const { return name_ != 0; }

  // The option words of the text: number and word.
  struct Option {
    int number;
    std::string word;
    uint32_t symbol;
  };
  const std::vector<Option>& options() const { return options_; }
  // The option whose word begins with the symbol's name (never 99); false
  // when none does.
  bool option_of(uint32_t symbol, int* number) const;
  // The symbol of the option numbered so (never 99); 0 when none.
  uint32_t symbol_of(int number) const;

 protected:
  // The owner when it is a valid icon of an open piece, else 0.
  IconId valid_owner();

  int text_base_ = FPROP_TEXTS;
  int offset_;
  uint32_t name_ = 0;
  uint32_t where_;
  std::vector<Option> options_;
};

struct FilePropertyTable {
  FilePropertyBase* items[FPROP_COUNT];
};

// The program's table, empty until the system functions first need it.
FilePropertyTable& fprop_table();
// Constructs the 22 properties in index order; true when all exist. A
// built table is left as it is.
bool fprop_build(FilePropertyTable* table);
FilePropertyBase* fprop_find(FilePropertyTable* table, uint32_t symbol);
FilePropertyBase* fprop_at(FilePropertyTable* table, int index);
void fprop_clear(FilePropertyTable* table);
void fprop_destroy(FilePropertyTable* table);

// The window-size table: kind (0 fixed, 1 full screen, 2 variable), size
// code, width, height.
struct FpropWindowSize {
  int kind;
  int code;
  int width;
  int height;
};
constexpr int FPROP_WINDOW_SIZES = 12;
const FpropWindowSize& fprop_window_size(int i);
// The entry a kind and size choose (fixed: exact, else the smallest that
// holds the size, else the first fixed entry).
int fprop_choose_window_size(int kind, int width, int height);

// What the presentation engine does for a changed window size. Unset: an
// open presentation window is resized by the window utilities and its
// rectangle saved; it is not closed and opened again.
struct FpropHooks {
  // Resizes the open presentation window's content as ResizeWindow does and
  // stores its rectangle; false when it could not.
  bool (*resize_presentation)(int width, int height) = nullptr;
  // Closes the presentation window and opens it again at the new size;
  // false when it could not be closed.
  bool (*reopen_presentation)() = nullptr;
};
FpropHooks& fprop_hooks();
