// Component values and the expression language's values: the conversions
// every other host service hands values through, the text form of a value
// (trace output, the formatter's %v) and the value operations offered to
// components.
#pragma once

#include <cstdint>

#include "expr/evxvert.h"
#include "host/vokabi.h"

// Fills the expression value from the component value. With take the
// component value gives up what it owns and becomes {0, 0}; without it the
// expression value holds its own copy or one more reference. 0,
// VOK_E_NOMEMORY, or VOK_E_BADARG (unknown kind, a dead handle or object;
// the expression value is then the empty string and the component value is
// left as it was).
VokResult vok_value_to_expr(VokValue* value, ExprValue* out, int take);
// Fills the component value from the expression value. With take the
// expression value gives up what it owns (a moved reference is not
// released) and becomes the empty string. 0, VOK_E_NOMEMORY, or
// VOK_E_BADARG for a kind with no component form.
VokResult vok_value_from_expr(ExprValue* in, VokValue* out, int take);
// Writes the value as text (cut to size - 1, NUL ended); the length written.
int vok_value_to_text(char* buffer, int size, const VokValue* value);
// The formatter's %v hook: the value is a VokValue.
int vok_value_text(char* buffer, int size, const void* value);
// Frees what the value owns (nothing for a dead handle) and clears it.
void vok_value_release(VokValue* value);
// The type code GetValueType gives.
int32_t vok_value_type_code(const VokValue* value);

// The platform block of a float or string value when its handle names a
// live block that can hold the kind (8 bytes; a NUL within the block);
// null otherwise.
bool vok_float_of(const VokValue* value, double* out);
const char* vok_string_lock(const VokValue* value);  // unlock with vok_string_unlock
void vok_string_unlock(const VokValue* value);
VokResult vok_value_new_float(double d, VokValue* out);
VokResult vok_value_new_string(const char* text, VokValue* out);

// The operations of IVokDvValue (and slots 8 to 28 of IVokDvUtils) and of
// IVokDvValueCoercion.
const VokValueOps& vok_value_ops();
VokResult vok_coerce_value(VokInterface* self, const VokValue* value, int32_t type, VokValue* out);
