// Placeholders of the extension host's services, and the hooks they install.
#include "host/pending.h"

#include <new>

#include "expr/evxvert.h"
#include "frame/aprintf.h"
#include "host/pending_strings.h"
#include "store/ndhooks.h"
#include "store/node.h"

void inet_init() {}
void inet_shutdown() {}
void ucode_reset() {
  nd_file_hooks().lists_libraries = ucode_file_lists_libraries;
}
int vok_init() {
  pf_hooks().value_text = vok_value_text;
  return 0;
}
void* vok_host_object() {
  return nullptr;
}
void vok_shutdown() {}
void vok_notify_palette_changed() {}
void netprof_init(const char* file) {
  (void)file;
}
void xfsp_shutdown() {}

int ucode_file_lists_libraries(int file) {
  return nd_index_slot(file, 17) != 0 ? 1 : 0;
}

void cmi_call_provider(ExprValue* out, int, int, const ExprValue*) {
  if (out) ev_init_value(out);
}
void eevt_clear_state() {}

int ucd_lookup_loaded(uint32_t, const char*, int* number) {
  if (number) *number = 0;
  return 21;
}
int ucd_function_name(uint32_t, char* buffer, int) {
  if (buffer) buffer[0] = '\0';
  return 1;
}
int ucd_function_signature(int, int, int* minimum, int* maximum) {
  if (minimum) *minimum = 0;
  if (maximum) *maximum = 0;
  return 42;
}
int ucd_argument_kind(int, int, int) {
  return 18;
}

void ucd_call(int, uint32_t, int, ExprValue*, ExprValue* result) {
  if (result) ev_set_integer(0, result);
}

int32_t script_new_object(const char*, int, ExprValue*) {
  return 0;
}
void script_forget_object(int32_t) {}
void script_call(ExprValue* out, int, int, const char*, const char*, int32_t, ExprValue*) {
  if (out) ev_set_integer(0, out);
}

void vok_notify_idle() {}
int vok_idle_clients() {
  return 0;
}
uint32_t vok_notify_next_idle() {
  return 0xFFFFFFFFu;
}
int eevt_events_queued() {
  return 0;
}
void eevt_dispatch_queued() {}
