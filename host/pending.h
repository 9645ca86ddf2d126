// Services of the extension host subsystem that other subsystems call before
// this one is built. Each does the least its callers need; see
// docs/placeholders.md.
#pragma once

#include <cstdint>

#include "win/kernel.h"
#include "win/user.h"

void inet_init();
void inet_shutdown();
// The network reader: fetches a URL into a new movable block with its byte
// count; 0 on success, else the failure flag is set and no block is given.
// Only "file:" URLs of this machine are read yet (no network client).
int inet_read_url(const char* url, win::HGLOBAL* block, uint32_t* count, int* failed);
void ucode_reset();
int vok_init();
void* vok_host_object();
void vok_shutdown();
void vok_notify_palette_changed();
void netprof_init(const char* file);
void xfsp_shutdown();

struct ExprValue;
// The tracking provider: calls provider function `function` (1 to 57) with
// its arguments; no provider is loaded yet, so the value is cleared and
// nothing is called.
void cmi_call_provider(ExprValue* out, int argc, int function, const ExprValue* args);
// Clears the two state values of the external-event layer.
void eevt_clear_state();

// Calls a user-code function: none is loaded, so the result is the integer 0.
void ucd_call(int number, uint32_t context, int argc, ExprValue* args, ExprValue* result);

// The scripting host: no scripting component is loaded, so no object is
// made (0), forgetting does nothing and calls give the integer 0.
int32_t script_new_object(const char* class_name, int argc, ExprValue* args);
void script_forget_object(int32_t object);
void script_call(ExprValue* out, int argc, int kind, const char* class_name, const char* handler,
                 int32_t object, ExprValue* args);
// Binds a script object restored with the engine's state to its script
// instance again: there are none, so nothing is bound.
void script_reattach_object(const ExprValue* cell);

// User-code library display objects: none are made yet; the default answers.
struct DisplayObject;
struct DisplayMessageArgs;
int32_t ucd_object_message(DisplayObject* object, int32_t code, DisplayMessageArgs* args);
// Component idle notifications and external events, as the engine's idle
// pass asks for them: no component is ever loaded, so there are no clients
// and no events.
void vok_notify_idle();
int vok_idle_clients();
uint32_t vok_notify_next_idle();
int eevt_events_queued();
void eevt_dispatch_queued();

// The path of an icon's external content for an expression tag, from a
// plug-in location object made for the icon: no location objects exist
// yet, so there is no path (null). A path given is the caller's.
class PathObject;
PathObject* xfsp_set_source(uint32_t icon, int16_t tag);

// The asset plug-ins' symbol registry: how many symbols it holds, each
// one's height and hot spot, and its bitmap (owned by the registry); an
// index must be below the count. No plug-in registers symbols yet: the
// registry holds only what tests add (xreg_symbol_add; cleared by
// xreg_symbol_clear, which deletes the bitmaps).
int xreg_symbol_add(int height, int hot_x, int hot_y, win::HBITMAP bitmap);
void xreg_symbol_clear();
int xreg_symbol_count();
int xreg_symbol_height(int index);
int xreg_symbol_hotspot_x(int index);
int xreg_symbol_hotspot_y(int index);
win::HBITMAP xreg_symbol_bitmap(int index);
// Sprite icons' asset plug-ins: no asset plug-in is loaded, so none offers
// an editor or a symbol of its own (0: the sprite type's symbol).
int xasset_has_editor(uint32_t icon);
void xasset_open_editor(uint32_t icon);
int xasset_icon_symbol(uint32_t icon);
struct EditAction;
// Inserting a plug-in's sprite icon as an edit action (kind 33): refused
// (0) until the plug-in assets are built.
int plugin_insert_sprite_action(EditAction* action);
// The user-code host messages 0x6000 to 0x600D of the presentation window:
// no user code is hosted yet, so none is taken (0).
int ucd_host_message(win::HWND w, uint32_t msg, win::WPARAM wp, win::LPARAM lp, win::LRESULT* result);
// Raises a component notification, named by its identifier text: no
// component listens yet; the notices are counted by identifier for tests.
void vok_notify(const char* notification);
int vok_notify_count(const char* notification);
