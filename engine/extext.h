// The engine's text display objects: the texts of display icons made from
// their stored text records, laid out, with their embedded expressions shown
// as values (and watched when the icon asks), kept up to date, and exported
// and imported with the engine's state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/dispobj.h"
#include "expr/embed.h"
#include "text/ed.h"
#include "toolbox/textobj.h"

#pragma pack(push, 2)
struct ExTextObject {
  TxoTextObject txo;
  uint32_t icon;
  int16_t number;  // the text's number within the icon's display
  int32_t click_x;
  int32_t click_y;
  int16_t tracking;
  int16_t highlighted;
  int16_t tracked_first;
  int16_t tracked_last;
  int16_t search_shown;
};
#pragma pack(pop)

// The embedded-expression marks of a text object: its ranges of kinds 4 and
// 5, kept as marks while the embedded-expression code works on the text and
// written back by commit.
class ExTextEmbed : public EmbedText {
 public:
  explicit ExTextEmbed(TextHandle text);
  std::string text() const override;
  void replace(int start, int end, const std::string& with) override;
  std::vector<EmbedMark>& marks() override { return marks_; }
  uint32_t number_format_at(int position) const override;
  bool has_number_format_at(int position) const override;
  void commit();

 private:
  TextHandle text_;
  std::vector<EmbedMark> marks_;
};

// Makes the text display object of a display icon's text from its stored
// text record (the block stays the caller's), lays it out, shows its embedded
// expressions' values (watching them when `watch` is set) and appends it to
// the list with the drawing class (2 when 0). The text's rectangle goes into
// `rect`. The new object's id, or 0 when the text cannot be made.
uint32_t ex_add_text_object(win::HGLOBAL block, uint32_t icon, int object, int drawing_class, int watch,
                            DisplayList* list, win::RECT* rect, int number);
// Shows the current values of the text's embedded expressions; true when
// the text changed (it is then laid out again).
bool ex_text_resolve(DisplayObject* object);
int32_t ex_text_object_message(DisplayObject* object, int32_t code, DisplayMessageArgs* args);
