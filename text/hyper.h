// Hyperlinks in text: the navigation a piece performs when the learner
// clicks hot text, with the same settings a navigate icon holds. They move
// between a navigate icon's attributes, a HyperLink record and the ranges
// of a text object; the link covering some text comes from ranges on the
// text itself or from the icon linked to the text's style.
#pragma once

#include <cstdint>
#include <vector>

#include "expr/embed.h"
#include "store/node.h"
#include "text/ed.h"

// Link types ("Destination:").
enum : int16_t {
  HYPER_ANYWHERE = 0,
  HYPER_NEXT = 1,
  HYPER_PREVIOUS = 2,
  HYPER_FIRST = 3,
  HYPER_LAST = 4,
  HYPER_EXIT = 5,
  HYPER_GO_BACK = 6,
  HYPER_RECENT = 7,
  HYPER_SEARCH = 8,
  HYPER_CALCULATE = 9,
};
// The navigate icon's records of a Search and of a Calculate link.
constexpr int16_t HYPER_CALCULATE_RECORD = 1045;
constexpr int16_t HYPER_SEARCH_RECORD = 1046;
// The first of the description strings.
constexpr int HYPER_STRINGS = 7132;

struct HyperLink {
  IconId target = 0;    // type 0 only; only its slot number is written
  IconId owner = 0;     // the icon the link belongs to
  IconId settings = 0;  // the icon whose records hold the Search or Calculate block
  int16_t block = 0;    // 1045 or 1046, a negative pending-block number, or 0
  int16_t type = 0;
  int32_t call_and_return = 0;
  int16_t current_framework = 0;
  int16_t considers = 0;  // 1 keywords only, 2 words only, 0 both
  int32_t search_immediately = 0;
  int32_t show_in_context = 0;
};

IconId hyper_enclosing_framework(IconId icon);
IconId hyper_framework_page(IconId icon);
int hyper_get_link_target(IconId icon);
void hyper_set_link_target(IconId icon, int slot);
int hyper_is_unlinked(IconId icon);
bool hyper_link_from_icon(IconId icon, HyperLink* out);
void hyper_link_to_icon(IconId icon, const HyperLink* link);
bool hyper_link_at(IconId owner, TextHandle object, int start, int end, HyperLink* out);
void hyper_set_link_at_selection(TextHandle object, const HyperLink* link);
void hyper_remove_links(TextHandle object, int start, int end, bool inside_only);
void hyper_drop_unstyled_links(TextHandle object);
void hyper_describe_icon_link(IconId icon, char* buffer, int size);
void hyper_describe(IconId icon, char* buffer, int size, int type, IconId target);

// The settings bits of a link as a settings range keeps them: byte 0 the
// navigate icon's type byte 2, byte 1 its byte 3.
uint16_t hyper_settings_bits(const HyperLink* link);
void hyper_apply_settings_bits(uint16_t bits, HyperLink* link);
// A text's link blocks (its marks of kind 5): while the text is edited
// they are in the pending-block store (negative numbers), once stored in
// the display icon's data under the display's running numbers. Loading
// brings every stored block named into the store; storing writes every
// pending one under the counter (raised by one a block) and names it, or 0
// when writing failed. Either leaves marks of other kinds alone.
void hyper_load_link_blocks(std::vector<EmbedMark>& marks, IconId icon);
void hyper_store_link_blocks(std::vector<EmbedMark>& marks, IconId icon, int16_t* tag_counter);

// Installs the store's navigate-target hooks, so references walk them.
void hyper_install_hooks();
