// Host messages of user-code libraries and library-driven display objects.
#include "host/ucdobj.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "display/color_w.h"
#include "display/dispobj.h"
#include "display/dmlist.h"
#include "display/rlist.h"
#include "display/screen_w.h"
#include "engine/exerase.h"
#include "engine/exkernel.h"
#include "engine/exobj.h"
#include "engine/exvalues.h"
#include "engine/exwind.h"
#include "engine/pending.h"
#include "expr/ev_scan.h"
#include "expr/eval.h"
#include "expr/evparse.h"
#include "expr/evxvert.h"
#include "expr/sfgraf.h"
#include "host/ucdcall.h"
#include "host/ucdesc.h"
#include "host/ucdload.h"
#include "store/ndhooks.h"
#include "store/node.h"
#include "store/title.h"

namespace {

// One less than the 64-byte procedure field, so a strncpy of this length into the zeroed record
// leaves a closing NUL. A longer name is cut to 63 characters, and the cut name is what gets
// looked up.
constexpr size_t kProcedureMax = 63;
constexpr int kPathRoom = 261;
// A private event carried by DM_LIBRARY beside the procedure requests. It has to stay apart from
// the request codes, 0 to 14 today, and fit the 16-bit event field, because ucd_object_message
// tests for it before calling the procedure.
constexpr int32_t kInvalidateCode = 0x7000;
// These codes go back to the library as the answers of the expression and variable messages, where
// 0 means success.
constexpr int kErrNoMemory = 11;
constexpr int kErrNotAssignable = 12;
constexpr int kErrBadForm = 20;
constexpr int kErrNoVariable = 22;
constexpr int kErrBadIcon = 23;
constexpr int kErrNameTooLong = 27;
constexpr int kEngineObjectErasable = 10;

// Where each library-driven object lives: the drawing group of its icon,
// class and layer.
struct Placement {
  // Holds the full icon id with its file part, since with_object needs it to find the drawing
  // group. The record inside the object keeps the icon's number alone.
  uint32_t icon;
  int16_t drawing_class;
  int32_t layer;
  std::string name;
};
// Keyed by object id. new_object adds an entry once the object is placed, and DM_REMOVE drops it.
// The host messages can reach an object by id only while its entry is here.
std::map<uint32_t, Placement> g_objects;
// Counts the evaluations now running. An evaluated expression can call user code that sends
// another evaluate message, so this is shared by all nested levels.
int g_depth = 0;

UcdDisplayObject* as_ucd(DisplayObject* o) {
  return reinterpret_cast<UcdDisplayObject*>(o);
}
// The name begins right after the 136-byte fixed record, and the private data follows after
// name_size bytes. Both positions depend on name_size, so it has to be set before data_of is used.
char* name_of(DisplayObject* o) {
  return reinterpret_cast<char*>(o) + sizeof(UcdDisplayObject);
}
void* data_of(DisplayObject* o) {
  return reinterpret_cast<uint8_t*>(o) + sizeof(UcdDisplayObject) + as_ucd(o)->name_size;
}

// Folds the ASCII letters alone; other bytes must be equal. The loop stops at the first end of
// either text, so the last test tells "Map" from "Maps": one side is at its NUL and the other at
// 's'.
bool same_text(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return *a == *b;
}

// Takes the icon of the running evaluation if there is one. Otherwise it falls back to node 1 of
// the current file, then of the running file, and answers 0 when no file is open. Node 1 stands in
// so that names can still be resolved against a file.
uint32_t context_icon() {
  if (const IconId icon = ev_current_icon()) return icon;
  const NdFileHooks& hooks = nd_file_hooks();
  int file = hooks.current_file ? hooks.current_file() : 0;
  if (!file) file = ex_running_file();
  return file ? nd_make_id(file, 1) : 0;
}

// Calls the object's procedure with one request.
int32_t call_procedure(DisplayObject* o, int32_t request, uint32_t value, uint64_t argument) {
  UcdDisplayObject* u = as_ucd(o);
  uint64_t address = 0;
  // The record is packed to two bytes and address lies at offset 124, which is no multiple of 8,
  // so it is copied out rather than read in place. Zero means no procedure is bound, and such an
  // object answers 0 to every request.
  std::memcpy(&address, &u->address, sizeof address);
  if (!address) return 0;
  UcdObjectCall call{};
  call.size = sizeof call;
  call.id = o->id;
  call.icon = u->icon;
  call.window = scr_window().v;
  call.value = value;
  call.argument = argument;
  call.left = o->bounds.left;
  call.top = o->bounds.top;
  call.right = o->bounds.right;
  call.bottom = o->bounds.bottom;
  // Points into the object itself, so what the procedure writes there stays with the object. It
  // must not write past data_length, and an object without private data gets null.
  call.data = u->data_length ? data_of(o) : nullptr;
  call.data_length = u->data_length;
  call.name = name_of(o);
  call.version = 1;
  const auto proc = reinterpret_cast<UcdObjectProc>(static_cast<uintptr_t>(address));
  return proc(&call, request);
}

// Packs x into the low 16 bits and y into the next 16: x 10 and y 20 give 0x0014000A. Masking
// keeps a negative x from spilling into y; the receiver must read both halves as signed, since -1
// travels as 0xFFFF.
uint64_t point_of(const DisplayMessageArgs* a) {
  return (static_cast<uint32_t>(a->x) & 0xFFFFu) | (static_cast<uint32_t>(a->y) & 0xFFFFu) << 16;
}

// An object already closed (erased, waiting to be removed) no longer
// answers to its name.
bool names_match(DisplayObject* o, const DisplayMessageArgs* a, const UcdNamedMessage** named) {
  *named = a ? static_cast<const UcdNamedMessage*>(a->pointer) : nullptr;
  // A nameless object has an empty name here and matches nothing, not even an empty window name.
  // The record is stored in named before the test, so callers may use it only after a true answer.
  const char* name = name_of(o);
  return *named && (*named)->window && name[0] && !(o->flags & DOBJ_ERASED) &&
         same_text(name, (*named)->window);
}

// Gives back the library reference the object owns and clears module and address together. A
// request that still arrives afterwards then gets 0 from call_procedure instead of running code
// that may be unloaded.
void free_module(DisplayObject* o) {
  UcdDisplayObject* u = as_ucd(o);
  if (u->module) win::FreeLibrary(win::HMODULE(u->module));
  u->module = 0;
  const uint64_t none = 0;
  std::memcpy(&u->address, &none, sizeof none);
}

// Runs fn on the object of that id, found in its drawing group; false when
// it is not there.
template <class Fn>
bool with_object(uint32_t id, Fn fn) {
  const auto it = g_objects.find(id);
  if (it == g_objects.end()) return false;
  const Placement p = it->second;
  DisplayObject* group = ex_drawing_group(p.icon, p.drawing_class, p.layer);
  if (!group) return false;
  DisplayList* members = dml_group_list(group);
  bool found = false;
  // The object is valid only while its list is locked, so fn must finish with it before returning
  // and must not keep the pointer.
  if (dml_lock(members)) {
    if (DisplayObject* o = dml_find(members, id)) {
      found = true;
      fn(o);
    }
    dml_unlock(members);
  }
  ex_unlock_objects();
  return found;
}

// Builds the whole object in a local buffer, binds its procedure, then hands it to the drawing
// layer. Answers the new id, 0 when no library is named or it cannot be loaded, -1 when the
// procedure is missing, -2 for a bad record, an overlong path or a failed placement, and -3 for
// too much private data.
int32_t new_object(const UcdObjectRequest* r) {
  if (!r || (r->size != sizeof(UcdObjectRequest) && r->size != UCD_OBJECT_REQUEST_NO_NAME)) return -2;
  const uint32_t icon = context_icon();
  // A record of the shorter size ends just before name, so the field may be read only when the
  // caller passed the full size.
  const char* name = r->size == sizeof(UcdObjectRequest) ? r->name : nullptr;
  if (r->data_length > UCD_PRIVATE_MAX) return -3;
  const size_t name_length = name ? strnlen(name, UCD_OBJECT_NAME_MAX - 1) : 0;
  // An even room for the name and its NUL.
  const uint16_t name_size = name ? static_cast<uint16_t>(name_length + 2 - (name_length & 1)) : 2;
  // The limits on name and data keep this at or below 136 + 256 + 1024 = 1416 bytes, which fits
  // the 16-bit length field. The buffer is rounded up to an even size: a 3-letter name (4 bytes)
  // with 5 bytes of data makes 145, stored as 146.
  const size_t length = sizeof(UcdDisplayObject) + name_size + r->data_length;
  std::vector<uint8_t> bytes(length + (length & 1), 0);
  auto* o = reinterpret_cast<DisplayObject*>(bytes.data());
  UcdDisplayObject* u = as_ucd(o);
  o->length = static_cast<uint16_t>(bytes.size());
  o->message = ucd_object_message;
  // Bits 1 to 3 are the drawing class: 4 for the layer kind, 8 for the top kind, 2 for any other
  // value. The same mask, 0xE, is used below to choose the layer and to record the placement.
  o->flags = r->kind == UCD_OBJECT_LAYER ? 0x14 : r->kind == UCD_OBJECT_TOP ? 0x18 : 0x12;
  o->bounds = ObjRect{r->left, r->top, r->right, r->bottom};
  u->icon = nd_id_number(icon);
  u->name_size = name_size;
  u->data_length = static_cast<uint16_t>(r->data_length);
  if (name) std::memcpy(name_of(o), name, name_length);
  // With a length but no data pointer the private area keeps its zeros, which gives the procedure
  // blank storage of that size.
  if (r->data && r->data_length) std::memcpy(data_of(o), r->data, r->data_length);

  if (!r->library || !r->library[0]) return 0;
  if (!r->procedure || !r->procedure[0]) return -1;
  if (std::strlen(r->library) >= 260) return -2;
  std::strncpy(u->procedure, r->procedure, kProcedureMax);
  int error = 0;
  // A relative path is looked for first in the folder of the library that sent the message. The
  // reference gained here belongs to the object once it is placed; until then each failing path
  // has to free it.
  const win::HMODULE module = ucd_load_file(r->library, ucd_calling_folder().c_str(), &error);
  if (!module) return 0;
  const win::FARPROC proc = ucd_proc_address(module, u->procedure);
  if (!proc) {
    win::FreeLibrary(module);
    return -1;
  }
  u->module = module.v;
  const uint64_t address = reinterpret_cast<uintptr_t>(proc);
  std::memcpy(&u->address, &address, sizeof address);
  // Class 2 goes on layer 0 and the two others on layer 1. The same value must go into the
  // Placement, or with_object would search the wrong group.
  const int32_t layer = (o->flags & 0xE) == 2 ? 0 : 1;
  const uint32_t id = sf_add_display_object(icon, o, layer);
  if (!id) {
    win::FreeLibrary(module);
    return -2;
  }
  g_objects[id] = Placement{icon, static_cast<int16_t>(o->flags & 0xE), layer, name ? name_of(o) : ""};
  // The entry has to be in g_objects first, because with_object looks it up there. The created
  // request goes to the placed object and not to o, whose buffer ends with this function.
  with_object(id, [](DisplayObject* placed) {
    DisplayMessageArgs a;
    dobj_clear_args(&a);
    a.event = UCD_REQ_CREATED;
    dobj_send(placed, DM_LIBRARY, &a);
  });
  return static_cast<int32_t>(id);
}

// The icon a variable request names, or 0; false for a bad icon.
bool request_icon(const UcdVarRequest* r, std::string* title) {
  // An icon id wins over a title when both are given, and is turned into its title because
  // ev_resolve_variable takes a title. With neither, the title stays empty and the request is
  // still valid.
  if (r->icon) {
    if (!nd_is_valid_icon(r->icon)) return false;
    char t[256];
    title_get(r->icon, t, sizeof t);
    *title = t;
  } else if (r->title) {
    *title = r->title;
  }
  return true;
}

// Checks the request, then looks the name up in the context icon or in the icon the request names.
// named_icon is set only after the checks pass, so callers must start it as false.
int resolve(const UcdVarRequest* r, uint32_t context, VariableRef* ref, bool* named_icon) {
  if (!r || !r->name) return kErrNoVariable;
  std::string title;
  if (!request_icon(r, &title)) return kErrBadIcon;
  if (std::strlen(r->name) > UCD_NAME_MAX) return kErrNameTooLong;
  *named_icon = r->icon || r->title;
  return ev_resolve_variable(context, r->name, *named_icon ? title.c_str() : nullptr, *named_icon, ref);
}

// Fills the value of an answer from a cell (which it frees).
int fill_value(UcdValue* out, ExprValue* v) {
  // The wanted form is an input left by the caller, and the value is converted to it. UCD_FORM_ANY
  // takes the value's own kind and is replaced by the form chosen; a value of some other kind ends
  // in kErrBadForm.
  int form = out->form;
  if (form == UCD_FORM_ANY)
    form = v->kind == VK_STRING    ? UCD_FORM_STRING
           : v->kind == VK_INTEGER ? UCD_FORM_INTEGER
           : v->kind == VK_REAL    ? UCD_FORM_REAL
                                   : UCD_FORM_ANY;
  out->form = form;
  int r = 0;
  // Clears all 8 bytes of the union, so a 4-byte handle or integer written later leaves no old
  // bytes beside it, and a failure leaves a null handle.
  out->real = 0;
  if (form == UCD_FORM_STRING) {
    ev_convert_value(v, VK_STRING);
    const char* text = ex_lock_value_text(v);
    const size_t n = ex_value_text_length(v, text, SIZE_MAX);
    // A new movable block with room for the NUL. It passes to the library, which has to free it;
    // the value cell is freed here, so its own text could not be handed out.
    const win::HGLOBAL h = win::GlobalAlloc(win::GMEM_MOVEABLE, n + 1);
    if (char* p = h ? static_cast<char*>(win::GlobalLock(h)) : nullptr) {
      std::memcpy(p, text, n);
      p[n] = '\0';
      win::GlobalUnlock(h);
      out->handle = h.v;
    } else {
      if (h) win::GlobalFree(h);
      r = kErrNoMemory;
    }
    ex_unlock_value_text(v);
  } else if (form == UCD_FORM_INTEGER) {
    ev_convert_value(v, VK_INTEGER);
    out->integer = ev_integer(v);
  } else if (form == UCD_FORM_REAL) {
    ev_convert_value(v, VK_REAL);
    out->real = ev_real(v);
  } else {
    r = kErrBadForm;
  }
  if (r) out->real = 0;
  ev_free_value(v);
  return r;
}

}  // namespace

// Unlike the variable messages, this takes its context from the caller. When the expression layer
// does not know the name, the run-time variables of the context's file are tried; they are kept
// under node 0 of that file.
int ucd_resolve_var(uint32_t context, const char* name, VariableRef* ref) {
  if (ref) *ref = VariableRef{0, 0, 0};
  if (!name) return kErrNoVariable;
  UcdVarRequest r{name, nullptr, 0, 0, {}};
  bool named_icon = false;
  int e = resolve(&r, context, ref, &named_icon);
  if (e == kErrNoVariable) {
    // A run-time variable made by an earlier request.
    const int number = ex_find_adopted(nd_make_id(nd_id_file(context), 0), name);
    if (number > 0) {
      if (ref) *ref = VariableRef{static_cast<int16_t>(number), 1, 0};
      e = 0;
    }
  }
  return e;
}

namespace {

int get_variable(UcdVarRequest* r) {
  const uint32_t context = context_icon();
  VariableRef ref{};
  bool named_icon = false;
  int e = resolve(r, context, &ref, &named_icon);
  // The run-time variables belong to the file and not to an icon, so a request that names an icon
  // must not fall back to them.
  if (e == kErrNoVariable && !named_icon) {
    // A run-time variable made by an earlier request.
    const int number = ex_find_adopted(nd_make_id(nd_id_file(context), 0), r->name);
    if (number > 0) {
      ref = VariableRef{static_cast<int16_t>(number), 1, 0};
      e = 0;
    }
  }
  if (e) {
    if (r) r->value.real = 0;
    return e;
  }
  ExprValue v;
  ev_init_value(&v);
  ex_get_variable(context, ref.number, static_cast<uint16_t>(ref.icon), &v);
  return fill_value(&r->value, &v);
}

int set_variable(UcdVarRequest* r) {
  const uint32_t context = context_icon();
  VariableRef ref{};
  bool named_icon = false;
  int e = resolve(r, context, &ref, &named_icon);
  // A new variable is made only when the request asks for it, names no icon, and the name was not
  // found. Other errors, such as a bad icon or a name too long, are passed on and create nothing.
  if (e == kErrNoVariable && r && r->name && (r->flags & UCD_VAR_CREATE) && !named_icon) {
    const int number = ex_adopt_variable(nd_make_id(nd_id_file(context), 0), r->name);
    if (number > 0) {
      ref = VariableRef{static_cast<int16_t>(number), 1, 0};
      e = 0;
    }
  }
  if (e) return e;
  // Checked before any form is handled, so a variable that cannot be assigned is refused whatever
  // the value is.
  if (!ev_variable_assignable(ref)) return kErrNotAssignable;
  const uint16_t icon = static_cast<uint16_t>(ref.icon);
  // The form must be a definite one here: UCD_FORM_ANY falls to the default and is refused. A null
  // text is stored as an empty string.
  switch (r->value.form) {
    case UCD_FORM_STRING:
      return ex_set_variable_string(context, ref.number, icon, r->value.text ? r->value.text : "");
    case UCD_FORM_INTEGER:
      return ex_set_variable_integer(context, ref.number, icon, r->value.integer);
    case UCD_FORM_REAL: {
      ExprValue v;
      ev_set_real(r->value.real, &v);
      return ex_set_variable(context, ref.number, icon, &v);
    }
    default:
      return kErrBadForm;
  }
}

// Leaves the code handle in the request for a later evaluate message. evaluate does not free it,
// so one compiled expression can be run repeatedly and the library keeps the handle;
// UCD_HM_EXECUTE frees it itself.
int compile(UcdExprRequest* r) {
  if (!r || !r->text) return kErrBadForm;
  win::HGLOBAL code = nullptr;
  int position = 0, length = 0;
  const int e = ev_compile(context_icon(), r->text, &code, nullptr, 0, '.', ',', 0, &position, &length);
  r->code = code ? code.v : 0;
  r->error = static_cast<uint32_t>(e);
  r->position = static_cast<uint32_t>(position);
  r->length = static_cast<uint32_t>(length);
  return e;
}

int evaluate(UcdExprRequest* r) {
  if (!r || !r->code) return kErrBadForm;
  // Tested before the count goes up, so 16 evaluations may be active and the 17th is turned away
  // without running.
  if (g_depth >= UCD_NESTING_MAX) return UCD_ERR_TOO_DEEP;
  ExprValue v;
  ev_init_value(&v);
  ++g_depth;
  const int e = ev_eval_code(context_icon(), win::HGLOBAL(r->code), &v, 1);
  --g_depth;
  if (e) {
    ev_free_value(&v);
    return e;
  }
  // result.form must be set by the library before the call, as it chooses the conversion.
  // fill_value also frees the cell, which the error path above has to do itself.
  return fill_value(&r->result, &v);
}

int32_t set_palette(win::WPARAM wp, win::LPARAM lp) {
  ex_clear_transition();
  const win::HPALETTE palette(static_cast<uint32_t>(wp));
  const uint32_t flags = static_cast<uint32_t>(lp);
  // Bit 1 counts only together with a real palette and is passed as its own argument, not among
  // the options. Flags of 6 with a palette give option 4 and as_is 1; with a null palette they
  // give option 4 and as_is 0.
  const int as_is = (flags & 2) && palette ? 1 : 0;
  // The palette option travels as the colour layer's own option bits: bit 0
  // drops the static colours, bit 2 keeps them, bit 3 takes the piece's
  // stored choice, none keeps the current one.
  return color_set_palette(palette, flags & (1 | 4 | 8), as_is) ? 1 : 0;
}

}  // namespace

// Goes through all entries without stopping early: the map is in id order, so the last match has
// the highest id. With ids 5 and 9 both named "Map", the answer is 9.
uint32_t ucd_find_object(const char* name) {
  uint32_t found = 0;
  for (const auto& [id, p] : g_objects)
    if (name && !p.name.empty() && same_text(p.name.c_str(), name)) found = id;
  return found;
}

bool ucd_host_message(win::HWND, win::UINT message, win::WPARAM wp, win::LPARAM lp, win::LRESULT* answer) {
  // Messages inside the range are reported as handled even when they fail; the failure is told
  // through the answer, which may be null if the caller does not want it.
  if (message < UCD_HM_NEW_OBJECT || message > UCD_HM_STOP_SOUND) return false;
  win::LRESULT result = 0;
  void* record = reinterpret_cast<void*>(lp);
  switch (message) {
    case UCD_HM_NEW_OBJECT:
      result = new_object(static_cast<const UcdObjectRequest*>(record));
      break;
    case UCD_HM_ERASE_OBJECT:
      with_object(static_cast<uint32_t>(lp), [](DisplayObject* o) { dobj_send(o, DM_ERASE, nullptr); });
      break;
    case UCD_HM_OBJECT_MESSAGE: {
      const auto* m = static_cast<const UcdObjectMessage*>(record);
      if (!m) break;
      // Stays 0 when no such object exists, so the sender cannot tell a missing object from a
      // procedure that answered 0.
      int32_t got = 0;
      with_object(m->id, [&](DisplayObject* o) {
        DisplayMessageArgs a;
        dobj_clear_args(&a);
        a.event = static_cast<uint16_t>(wp);
        a.x = static_cast<int32_t>(m->value & 0xFFFFu);
        a.y = static_cast<int32_t>(m->argument);
        dobj_send(o, DM_LIBRARY, &a);
        got = static_cast<int32_t>(a.result);
      });
      result = got;
      break;
    }
    case UCD_HM_INVALIDATE: {
      const auto* m = static_cast<const UcdInvalidateRequest*>(record);
      if (!m) break;
      with_object(m->id, [&](DisplayObject* o) {
        DisplayMessageArgs a;
        dobj_clear_args(&a);
        a.event = kInvalidateCode;
        a.selector = static_cast<int16_t>(m->layer & 0xFFFFu);
        a.rect = win::RECT{m->left, m->top, m->right, m->bottom};
        dobj_send(o, DM_LIBRARY, &a);
      });
      break;
    }
    case UCD_HM_GET_PALETTE:
      result = color_current_palette().v;
      break;
    case UCD_HM_SET_PALETTE:
      result = set_palette(wp, lp);
      break;
    case UCD_HM_FILE_PALETTE:
      ex_clear_transition();
      color_install_file_palette();
      break;
    case UCD_HM_COMPILE:
      result = compile(static_cast<UcdExprRequest*>(record));
      break;
    case UCD_HM_EVALUATE:
      result = evaluate(static_cast<UcdExprRequest*>(record));
      break;
    case UCD_HM_EXECUTE: {
      auto* r = static_cast<UcdExprRequest*>(record);
      int e = compile(r);
      if (!e) e = evaluate(r);
      // The code lives for this one message, so it is freed whether or not the evaluation
      // succeeded. The handle is then zeroed so that the library cannot evaluate or free it again.
      if (r && r->code) win::GlobalFree(win::HGLOBAL(r->code));
      if (r) r->code = 0;
      result = e;
      break;
    }
    case UCD_HM_SET_ERASABLE: {
      const NdFileHooks& hooks = nd_file_hooks();
      const int file = hooks.current_file ? hooks.current_file() : nd_id_file(context_icon());
      // The message carries just an icon number, which is joined with the current file to make the
      // full id. ex_unlock_objects below is called only when an object was found.
      DisplayObject* o = ex_find_object(nd_make_id(file, static_cast<uint32_t>(lp)), kEngineObjectErasable);
      if (!o) {
        result = -1;
        break;
      }
      ex_object_tail(o)->erasable = static_cast<int32_t>(wp);
      ex_unlock_objects();
      break;
    }
    case UCD_HM_GET_VARIABLE:
      result = get_variable(static_cast<UcdVarRequest*>(record));
      break;
    case UCD_HM_SET_VARIABLE:
      result = set_variable(static_cast<UcdVarRequest*>(record));
      break;
    case UCD_HM_STOP_SOUND:
      ex_stop_sound();
      break;
    default:
      break;
  }
  if (answer) *answer = result;
  return true;
}

// Turns display messages into procedure requests through call_procedure. The drawing layer reaches
// it by the message pointer that new_object stores, and codes without a case get the default
// handling.
int32_t ucd_object_message(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  switch (code) {
    case DM_DRAW: {
      // A copy of the bounds, so the clipping can change it without moving the object. When
      // rl_clip_to_list answers false the procedure is not called at all.
      win::RECT b = obj_rect_get(o->bounds);
      if (!a || !rl_clip_to_list(o->redraw_list, &b, a->dc)) return 0;
      call_procedure(o, UCD_REQ_DRAW, a->dc.v, 0);
      return 0;
    }
    case DM_HIT: {
      if (!a) return 0;
      const win::RECT b = obj_rect_get(o->bounds);
      const win::POINT p{a->x, a->y};
      if (!win::PtInRect(&b, p)) return 0;
      // An answer of 0 takes the hit and any other lets it pass. An object with no bound procedure
      // therefore takes each hit inside its bounds, as call_procedure answers 0 for it.
      if (call_procedure(o, UCD_REQ_HIT, 0, point_of(a)) != 0) return 0;
      a->pointer = o;
      return -1;
    }
    case DM_MOUSE_DOWN:
      if (a) call_procedure(o, UCD_REQ_MOUSE_DOWN, 0, point_of(a));
      return 0;
    case DM_MOUSE_UP:
      if (a) call_procedure(o, UCD_REQ_MOUSE_UP, 0, point_of(a));
      return 0;
    case DM_ACTIVATE:
      if (!a) return 0;
      return call_procedure(o, a->mask == 0 ? UCD_REQ_CLICK : UCD_REQ_CLICK_OTHER, 0, point_of(a));
    case DM_REMOVE:
      // The procedure is told first, while its library is still loaded and its data in place. The
      // library is freed next, and the default removal comes last because the object may not be
      // touched after it.
      call_procedure(o, UCD_REQ_REMOVE, 0, 0);
      dobj_default_message(o, DM_INVALIDATE, a);
      free_module(o);
      // By value: the object lies in its list on a two-byte boundary, where
      // a reference to its id would be misaligned.
      g_objects.erase(uint32_t{o->id});
      return dobj_default_message(o, DM_REMOVE, a);
    case DM_LIBRARY: {
      if (!a) return 0;
      if (a->event == kInvalidateCode) {
        // Selector 2 adds the area to the list that DM_DRAW clips to; any other value adds it to
        // the invalid list. Nothing is drawn here.
        if (a->selector == 2)
          o->redraw_list = rl_add_rect(o->redraw_list, &a->rect);
        else
          o->invalid_list = rl_add_rect(o->invalid_list, &a->rect);
        scr_mark_pending();
        return 0;
      }
      // The event is read back as signed 16 bits, so a library may send its own negative codes:
      // 0xFFFF arrives as -1. The argument is widened without a sign and keeps its 32 bits.
      a->result = call_procedure(o, static_cast<int16_t>(a->event), static_cast<uint32_t>(a->x),
                                 static_cast<uint32_t>(a->y));
      dobj_default_message(o, DM_LIBRARY, a);
      return static_cast<int32_t>(a->result);
    }
    case DM_WINDOW_SHOWN:
      call_procedure(o, UCD_REQ_WINDOW_SHOWN, 0, 0);
      return 0;
    case DM_WINDOW_DESTROYED:
      call_procedure(o, UCD_REQ_WINDOW_DESTROYED, 0, 0);
      return 0;
    case DM_SET_PROPERTY: {
      const UcdNamedMessage* m = nullptr;
      if (!names_match(o, a, &m)) return 0;
      // Lives on the stack, and its texts belong to the sender, so the procedure has to copy
      // whatever it wants to keep. The answer is 1 for a name match, whatever the procedure
      // returned.
      UcdProperty property{m->property, m->value};
      call_procedure(o, UCD_REQ_SET_PROPERTY, 0, reinterpret_cast<uintptr_t>(&property));
      return 1;
    }
    case DM_GET_PROPERTY: {
      const UcdNamedMessage* m = nullptr;
      if (!names_match(o, a, &m)) return 0;
      UcdProperty property{m->property, nullptr};
      const uint32_t handle = static_cast<uint32_t>(
          call_procedure(o, UCD_REQ_GET_PROPERTY, 0, reinterpret_cast<uintptr_t>(&property)));
      ExprValue v;
      ev_init_value(&v);
      // Turns the handle the procedure answered into a text value, with the procedure's name at
      // hand. The text is then copied to a fresh block, so the asker gets one of its own and not
      // the library's.
      ucd_check_string_result(handle, as_ucd(o)->procedure, &v);
      const char* text = ex_lock_value_text(&v);
      const size_t n = ex_value_text_length(&v, text, SIZE_MAX);
      const win::HGLOBAL h = win::GlobalAlloc(win::GMEM_MOVEABLE, n + 1);
      if (char* p = h ? static_cast<char*>(win::GlobalLock(h)) : nullptr) {
        std::memcpy(p, text, n);
        p[n] = '\0';
        win::GlobalUnlock(h);
      }
      ex_unlock_value_text(&v);
      ev_free_value(&v);
      const_cast<UcdNamedMessage*>(m)->answer = h.v;
      return 1;
    }
    case DM_CALL: {
      const UcdNamedMessage* m = nullptr;
      if (!names_match(o, a, &m)) return 0;
      // An answer of 0 agrees to the close and erases the object; any other keeps it open. An
      // object without a bound procedure can thus still be closed.
      if (call_procedure(o, UCD_REQ_CLOSE, 0, 0) == 0) dobj_send(o, DM_ERASE, nullptr);
      return 0;
    }
    case DM_SAVE_STATE: {
      const uint32_t handle = static_cast<uint32_t>(call_procedure(o, UCD_REQ_SAVE, 0, 0));
      if (handle) {
        const win::HGLOBAL block(handle);
        // The block is freed straight after this call, so the state function must be done with it
        // on return. It is freed even when there is nobody to take it.
        if (a && a->state) a->state(block, 1, a->pointer);
        win::GlobalFree(block);
      }
      return 0;
    }
    case DM_RESTORE_STATE: {
      // The record came back from a saved state: its library is bound again.
      UcdDisplayObject* u = as_ucd(o);
      char path[kPathRoom] = {};
      const win::HMODULE old(u->module);
      // The saved record still holds the old instance handle, and that handle is the only way back
      // to the library's path, so it is read before module is cleared.
      const win::DWORD n = old ? win::GetModuleFileNameA(old, path, sizeof path) : 0;
      // Cleared before loading, so that a failed restore leaves no old handle for free_module to
      // free on removal.
      u->module = 0;
      int error = 0;
      const win::HMODULE module = n ? ucd_load_file(path, nullptr, &error) : win::HMODULE{};
      const win::FARPROC proc = module ? ucd_proc_address(module, u->procedure) : nullptr;
      if (!proc) {
        if (module) win::FreeLibrary(module);
        // The address from the saved record may no longer be valid. Zeroing it keeps the object in
        // its list but silent, answering 0 to each request.
        const uint64_t none = 0;
        std::memcpy(&u->address, &none, sizeof none);
        return 0;
      }
      u->module = module.v;
      const uint64_t address = reinterpret_cast<uintptr_t>(proc);
      std::memcpy(&u->address, &address, sizeof address);
      const win::HGLOBAL block = a && a->state ? a->state(win::HGLOBAL{}, 1, a->pointer) : win::HGLOBAL{};
      // Sent even when no state was saved, with 0 as the value, so the procedure must accept that.
      // The block is freed afterwards and must not be kept.
      call_procedure(o, UCD_REQ_RESTORE, block.v, 0);
      if (block) win::GlobalFree(block);
      return 0;
    }
    default:
      return dobj_default_message(o, code, a);
  }
}
