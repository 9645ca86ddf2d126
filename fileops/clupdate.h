// Linked icons brought up to date with the library icon they are linked to,
// and the recording of their former state for Undo.
#pragma once

#include <cstdint>
#include <vector>

#include "win/kernel.h"

struct EditAction;

// An icon's transferable properties and a copy of its node data.
struct LinkedPropertySet {
  uint32_t icon = 0;
  win::HGLOBAL data{};
  std::vector<int16_t> values;
};

void clib_get_linked_props(uint32_t icon, int type, std::vector<int16_t>& out);
void clib_set_linked_props(uint32_t icon, int type, const std::vector<int16_t>& values);
// 1 when the linked icon took the library icon's content, else 0.
int clib_update_linked_icon(uint32_t library_icon, uint32_t linked_icon);
// Every icon of the current piece linked to the library icon; the count.
int clib_update_all_linked(uint32_t library_icon);
void clib_update_after_edit(uint32_t edited_icon, uint32_t library_icon);
// The display editor's name for it: the linked icon shown while its library
// icon was edited is updated from it, with the piece's other linked icons.
void cl_refresh_instance(uint32_t icon);

void clib_begin_update_record();
bool clib_is_recording();
// Hands what was recorded to the edit actions as one action (kind 29); 1
// when something was recorded.
int clib_end_update_record();
// Exchanges every recorded icon's state with the recorded one (kinds 29
// and 30): a second call undoes the first.
void clib_swap_update_record();
void clib_free_update_record();
size_t clib_recorded_count();
// The library commands' edit actions; the update kinds swap the recording.
int clib_carry_out_update(EditAction* action);
