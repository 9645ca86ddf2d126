// Engine services for components: evaluating expressions, reading and
// setting variables, looking icons up by title, resolving file names as the
// piece does and drawing on the stage, and the services object's engine
// access that hands them out.
#pragma once

#include <cstdint>

#include "host/vokabi.h"

struct VokEngineServicesOps {
  VokUnknownOps unk;
  VokResult (*get_icon_graphic)(VokInterface* self, uint32_t* handle, uint32_t palette, uint32_t icon);
  VokResult (*get_icon_graphic_handle)(VokInterface* self, uint32_t* picture, uint32_t icon);
  // Error positions are in characters; the end is the start plus the
  // length of the offending text.
  VokResult (*evaluate_expression)(VokInterface* self, const char* text, VokValue* out, int32_t mode,
                                   int32_t* error_start, int32_t* error_end);
  VokResult (*icon_id_from_title)(VokInterface* self, const char* title, uint32_t* out);
  VokResult (*get_variable)(VokInterface* self, const char* name, uint32_t context, VokValue* out);
  VokResult (*set_variable)(VokInterface* self, const char* name, uint32_t context, int32_t create,
                            VokValue* value);
  VokResult (*get_palette)(VokInterface* self, uint32_t* out);
  VokResult (*set_palette)(VokInterface* self, uint32_t palette, uint32_t option, uint32_t flags);
  VokResult (*install_file_palette)(VokInterface* self);
  VokResult (*resolve_file_name)(VokInterface* self, const char* name, char* buffer, uint32_t size);
  VokResult (*get_stage_gc)(VokInterface* self, VokInterface** out);
  VokResult (*send_event)(VokInterface* self, uint32_t name, VokInterface* sender, uint32_t count,
                          VokValue* arguments);
  VokResult (*send_event_with_reply)(VokInterface* self, uint32_t name, VokInterface* sender, uint32_t count,
                                     VokValue* arguments, uint32_t reply);
};

struct VokEngineAccessOps {
  VokUnknownOps unk;
  VokResult (*get_engine_services)(VokInterface* self, VokInterface** out);
  VokResult (*stop_sound)(VokInterface* self);
};

extern const VokIID IID_IVokEngineAccess;

// Expression errors as components see them.
constexpr VokResult VOK_E_EXPR_UNKNOWN_VARIABLE = static_cast<VokResult>(0x80041379u);
constexpr VokResult VOK_E_EXPR_NOT_ASSIGNABLE = static_cast<VokResult>(0x8004136fu);

const VokEngineServicesOps& vok_engine_services_ops();
const VokEngineAccessOps& vok_engine_access_ops();
