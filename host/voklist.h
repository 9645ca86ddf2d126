// Component list values: each operation lends the component's list to the
// expression language's list operation and takes it back into the same
// value, so that the value keeps its one list object and its references;
// and the list interfaces components call, over them.
#pragma once

#include <cstdint>

#include "host/vokabi.h"

// Results: 0; VOK_E_BADARG for a value that is no list (kind 7 or 8), a
// position outside the list or a missing property; VOK_E_NOMEMORY for any
// other failure. Value and property arguments stay the caller's; out values
// are new and the caller's.
VokResult dv_new_list(VokValue* out, uint32_t kind);
VokResult dv_append(VokValue* list, const VokValue* value);
VokResult dv_add_prop(VokValue* list, const VokValue* prop, const VokValue* value);
VokResult dv_get_prop(VokValue* list, const VokValue* prop, VokValue* out);
VokResult dv_set_prop(VokValue* list, const VokValue* prop, const VokValue* value);
VokResult dv_get_prop_at(VokValue* list, int32_t position, VokValue* out);
int32_t dv_count(VokValue* list);
VokResult dv_get_at(VokValue* list, int32_t position, VokValue* out);
VokResult dv_set_at(VokValue* list, int32_t position, const VokValue* value);
VokResult dv_set_prop_at(VokValue* list, int32_t position, const VokValue* prop, const VokValue* value);
VokResult dv_insert_at(VokValue* list, int32_t position, const VokValue* value);
VokResult dv_insert_prop_at(VokValue* list, int32_t position, const VokValue* prop, const VokValue* value);
VokResult dv_delete_at(VokValue* list, int32_t position);
// Positions; 0 when absent or not a list.
int32_t dv_find_value(VokValue* list, const VokValue* value);
int32_t dv_find_prop(VokValue* list, const VokValue* prop);

const VokDvListOps& vok_dv_list_ops();
const VokDvLinearListOps& vok_dv_linear_list_ops();
const VokDvPropListOps& vok_dv_prop_list_ops();
