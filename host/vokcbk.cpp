// The asset callback's icon expressions (up to 100 expressions an asset
// keeps in its icon, compiled, turned back into text, evaluated and watched
// by the engine, with the watch's handler telling the asset of new values)
// and its media link (the asset's media kept in a file or at a URL).
#include <cstring>
#include <string>
#include <vector>

#include "dialogs/dlgexpr.h"
#include "engine/exeval.h"
#include "engine/extrig.h"
#include "expr/evliteral.h"
#include "expr/evparse.h"
#include "expr/evxvert.h"
#include "frame/fspglue.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "host/vokasset.h"
#include "host/vokstart.h"
#include "host/vokurl.h"
#include "host/vokvalue.h"
#include "host/xasset.h"
#include "host/xfsp.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "win/kernel.h"

namespace {

// Serves two interfaces of the asset callback, both working on the icon of the instance that
// vok_asset_callback_instance finds. set_slot_expression compiles text and stores code and
// dependencies under two icon tags; other operations turn the code back into text, evaluate it or
// watch it. A watch carries the instance's number, from which vok_expr_watch_handler finds the
// asset to notify. The media link keeps a location under a further tag, written by link_media_file
// and read through location_text.
constexpr int kSlots = 100;
// The out-of-memory message and its argument.
constexpr int kMessageNoMemory = 9;

// The range also keeps the tags apart: slots 1 to 100 give code tags 1600 to 1699, and slot 101
// would fall on 1700, the media link's kLocationTag.
bool slot_ok(int32_t n) {
  return n >= 1 && n <= kSlots;
}
int16_t code_tag(int32_t n) {
  return int16_t(VOK_SLOT_CODE_TAG + n);
}
int16_t refs_tag(int32_t n) {
  return int16_t(VOK_SLOT_REFS_TAG + n);
}

// Gives 0 both for an instance that is gone and for one without an icon, so the slot operations
// answer VOK_E_EXPR_NO_ICON in either case.
IconId icon_of(VokInterface* self) {
  AssetInstance* a = vok_asset_callback_instance(self);
  return a ? a->icon() : 0;
}

VokResult get_icon_id(VokInterface* self, uint32_t* out) {
  if (!out) return VOK_E_BADARG;
  *out = icon_of(self);
  return *out ? VOK_OK : VOK_E_EXPR_NO_ICON;
}

// Writes the code and its dependencies; false when a write fails.
bool store_slot(IconId icon, int32_t n, win::HGLOBAL code) {
  if (nd_put_hand(icon, code_tag(n), code, uint16_t(mem_get_size(code))) != 0) return false;
  win::HGLOBAL refs = nullptr;
  int16_t length = 0;
  // Success with a null refs means the expression depends on nothing; then the slot's old
  // dependency block is deleted instead of overwritten.
  if (ex_collect_expr_refs(code, icon, &refs, &length) != 0) return false;
  bool ok = true;
  if (refs) {
    ok = nd_put_hand(icon, refs_tag(n), refs, uint16_t(length)) == 0;
    mem_free(refs);
  } else {
    nd_delete_block(icon, refs_tag(n));  // the old dependencies no longer hold
  }
  return ok;
}

// Both ways of compiling yield a code block that this method owns and frees, as store_slot leaves
// the block with its caller. The error positions are optional and are set to 0 once the text
// compiles.
VokResult set_slot_expression(VokInterface* self, const char* text, int32_t n, int32_t mode,
                              int32_t interactive, int32_t* error_start, int32_t* error_end) {
  if (!text || !slot_ok(n)) return VOK_E_BADARG;
  const IconId icon = icon_of(self);
  if (!icon) return VOK_E_EXPR_NO_ICON;
  win::HGLOBAL code = nullptr;
  int start = 0, end = 0, e = 0;
  if (interactive) {
    e = dlg_check_expr_text(icon, text, &code, nullptr, mode, &start, &end, nullptr, 0);
  } else {
    int length = 0;
    e = ev_compile(icon, text, &code, nullptr, mode, '.', ',', 0, &start, &length);
    // The compiler reports a start and a length, while the dialog check fills in the end itself:
    // start 4 and length 3 give end 7.
    end = start + length;
  }
  if (e) {
    // A block may have been handed out even though an error came back.
    if (code) mem_free(code);
    if (error_start) *error_start = start;
    if (error_end) *error_end = end;
    return vok_expr_error_code(e);
  }
  if (error_start) *error_start = 0;
  if (error_end) *error_end = 0;
  // A compile that reports no error but gives no code counts as not stored and ends in
  // VOK_E_NOMEMORY.
  const bool stored = code && store_slot(icon, n, code);
  if (code) mem_free(code);
  if (stored) return VOK_OK;
  if (interactive) show_message(kMessageNoMemory, 4);
  return VOK_E_NOMEMORY;
}

// The slot's source text as a new block (null with the error).
VokResult slot_text(VokInterface* self, int32_t n, win::HGLOBAL* out) {
  *out = nullptr;
  const IconId icon = icon_of(self);
  if (!icon) return VOK_E_EXPR_NO_ICON;
  win::HGLOBAL code = nd_get_hand(icon, code_tag(n));
  // TAG_NO_MEMORY is a marker and not a block, so it is sorted out before the handle is used or
  // freed. A null handle means that the slot holds no code.
  if (code == TAG_NO_MEMORY) return VOK_E_NOMEMORY;
  if (!code) return VOK_E_EXPR_EMPTY_SLOT;
  *out = ev_code_to_text(icon, code);
  // The code block belongs to this method and is freed whether or not the text could be made; the
  // text block passes to the caller.
  mem_free(code);
  return *out ? VOK_OK : VOK_E_NOMEMORY;
}

VokResult get_slot_text_length(VokInterface* self, int32_t n, int32_t* length) {
  if (!slot_ok(n) || !length) return VOK_E_BADARG;
  *length = 0;
  win::HGLOBAL text = nullptr;
  if (const VokResult r = slot_text(self, n, &text)) return r;
  // The count leaves out the closing zero and is bounded by the block's size, so a buffer for
  // get_slot_text needs one byte more than this length.
  const char* p = static_cast<const char*>(mem_lock(text));
  *length = p ? int32_t(strnlen(p, mem_get_size(text))) : 0;
  mem_unlock(text);
  mem_free(text);
  return VOK_OK;
}

VokResult get_slot_text(VokInterface* self, int32_t n, char* buffer, int32_t size) {
  if (!slot_ok(n) || !buffer || size <= 0) return VOK_E_BADARG;
  // Clearing the whole buffer gives an empty text on later errors and also supplies the closing
  // zero, since the copy below leaves at least the last byte alone.
  std::memset(buffer, 0, size_t(size));
  win::HGLOBAL text = nullptr;
  if (const VokResult r = slot_text(self, n, &text)) return r;
  const char* p = static_cast<const char*>(mem_lock(text));
  const size_t length = p ? strnlen(p, mem_get_size(text)) : 0;
  const size_t room = size_t(size) - 1;
  // One byte is held back for the closing zero. A text of 7 characters fits a size of 8; with size
  // 5 the first 4 are kept and the answer is VOK_E_TEXT_CUT.
  const size_t keep = length < room ? length : room;
  if (keep) std::memcpy(buffer, p, keep);
  mem_unlock(text);
  mem_free(text);
  return keep < length ? VOK_E_TEXT_CUT : VOK_OK;
}

VokResult delete_slot(VokInterface* self, int32_t n) {
  if (!slot_ok(n)) return VOK_E_BADARG;
  const IconId icon = icon_of(self);
  if (!icon) return VOK_E_EXPR_NO_ICON;
  nd_delete_block(icon, code_tag(n));
  nd_delete_block(icon, refs_tag(n));
  return VOK_OK;
}

// A null out is allowed: the slot is still evaluated, and the caller learns only whether that
// worked. Otherwise out is emptied before the icon is looked up, so it holds no stale value when
// an error is returned.
VokResult evaluate_slot(VokInterface* self, int32_t n, VokValue* out) {
  if (!slot_ok(n)) return VOK_E_BADARG;
  if (out) *out = VokValue{};
  const IconId icon = icon_of(self);
  if (!icon) return VOK_E_EXPR_NO_ICON;
  ExprValue v;
  const int e = ex_eval_icon_expr(icon, code_tag(n), &v);
  // This code is answered here with VOK_E_EXPR_NO_ICON and does not go through vok_expr_error_code
  // like the other errors.
  if (e == EX_NO_EXPRESSION) {
    ev_free_value(&v);
    return VOK_E_EXPR_NO_ICON;
  }
  if (e) {
    ev_free_value(&v);
    return vok_expr_error_code(e);
  }
  if (!out) {
    ev_free_value(&v);
    return VOK_OK;
  }
  // When the conversion succeeds, v is not freed here, because its content now belongs to the
  // component's value.
  const VokResult r = vok_value_from_expr(&v, out, 1);
  if (r != VOK_OK) ev_free_value(&v);  // a value with no component form stays the host's
  return r;
}

VokResult watch_slot(VokInterface* self, int32_t n, VokValue* current) {
  if (!slot_ok(n)) return VOK_E_BADARG;
  AssetInstance* a = vok_asset_callback_instance(self);
  const IconId icon = a ? a->icon() : 0;
  if (!icon) return VOK_E_EXPR_NO_ICON;
  // The watch names its instance by number: the instance may go first.
  // A slot is watched for one instance, the last that asked: a watch left
  // by an instance gone would otherwise hold the value given here.
  ex_deactivate_trigger(icon, code_tag(n));
  // The code tag identifies the slot to the handler, and the instance number travels as the signed
  // argument, which the handler casts back to unsigned.
  const int active =
      ex_activate_trigger(TRIG_COMPONENT, icon, code_tag(n), 0, int32_t(vok_asset_instance_number(a)));
  // Gives the trigger the value the component already has as its last one. This step is optional:
  // a value that cannot be converted is left out and the watch stays set.
  if (active && current) {
    VokValue copy = *current;
    ExprValue v;
    ev_init_value(&v);
    if (vok_value_to_expr(&copy, &v, 0) == VOK_OK) ex_trigger_set_last_value(icon, code_tag(n), &v);
    ev_free_value(&v);
  }
  return VOK_OK;
}

// The trigger is found by icon and tag alone, so this ends the slot's watch whichever instance of
// the icon had asked for it.
VokResult clear_slot_watch(VokInterface* self, int32_t n) {
  if (!slot_ok(n)) return VOK_E_BADARG;
  const IconId icon = icon_of(self);
  if (!icon) return VOK_E_EXPR_NO_ICON;
  ex_deactivate_trigger(icon, code_tag(n));
  return VOK_OK;
}

const VokIconExpressionsOps kExpressionOps = {{nullptr, nullptr, nullptr},
                                              get_icon_id,
                                              set_slot_expression,
                                              get_slot_text_length,
                                              get_slot_text,
                                              delete_slot,
                                              evaluate_slot,
                                              watch_slot,
                                              clear_slot_watch};

}  // namespace

const VokIconExpressionsOps& vok_icon_expressions_ops() {
  return kExpressionOps;
}

// Maps the tag back to the slot, so expression 1605 is reported as slot 6; tags outside 1600 to
// 1699 are ignored. A number that no longer names a live instance ends the call without notice.
void vok_expr_watch_handler(uint32_t, int16_t expression, ExprValue* value, int32_t argument) {
  if (expression < VOK_SLOT_CODE_TAG + 1 || expression > VOK_SLOT_CODE_TAG + kSlots || !value) return;
  AssetInstance* a = vok_asset_instance_of_number(uint32_t(argument));
  if (!a || !a->asset()) return;
  ExprValue copy;
  // The conversion below takes over the content of the value it is given, so it works on a copy
  // and the trigger's own value stays intact.
  if (ev_copy_value(&copy, value) != 0) return;
  VokValue v{};
  if (vok_value_from_expr(&copy, &v, 1) != VOK_OK) {
    ev_free_value(&copy);
    return;
  }
  VokSlotChange change{uint32_t(expression - VOK_SLOT_CODE_TAG), &v};
  VokInterface* asset = a->asset();
  reinterpret_cast<const VokAssetOps*>(asset->ops)->notify(asset, VOK_NOTIFY_SLOT_CHANGED, &change);
  vok_value_release(&v);
}

// ---- The media link: the asset's media kept in a file or at a URL ----

namespace {

// The operations of the component's file objects that the link uses.
using FileSetFromName = VokResult (*)(VokInterface*, const char* name, int32_t kind, uint32_t, uint32_t);
using FileNameLength = VokResult (*)(VokInterface*, int32_t* length);
using FileGetName = VokResult (*)(VokInterface*, char* buffer, uint32_t size);
// Treats the operations as a flat table counted from 0. Entries 0 to 2 are the three of
// VokUnknownOps, so 3 is the first of the file object's own. The cast checks nothing: Fn must
// match the slot.
template <class Fn>
Fn file_op(VokInterface* file, int slot) {
  return reinterpret_cast<Fn>(file->ops[slot]);
}
constexpr int kFileSetFromName = 3;
constexpr int kFileNameLength = 18;
constexpr int kFileGetName = 19;
constexpr int16_t kLocationTag = 1700;
constexpr uint32_t kNameBlock = 410;
// The kind passed when a file object is given its name: one for URLs, one for file paths.
constexpr int32_t kKindUrl = 4;
constexpr int32_t kKindPath = -1;

VokResult copy_file_name(VokInterface* self, VokInterface* source, uint32_t, VokInterface* target) {
  // The instance serves only as a check that the callback is still alive; nothing else of it is
  // used.
  if (!vok_asset_callback_instance(self)) return VOK_E_NOTAVAILABLE;
  if (!source || !target) return VOK_E_BADARG;
  char name[260] = {};
  // An error from the source is returned before the target is touched.
  if (VokResult r = file_op<FileGetName>(source, kFileGetName)(source, name, sizeof name)) return r;
  // The buffer was filled by the component's code, so the end is forced here; at most 259
  // characters are passed on.
  name[sizeof name - 1] = '\0';
  return file_op<FileSetFromName>(target, kFileSetFromName)(target, name, -1, 0, 0);
}

// Any flag other than 0 links. Only the change from linked to unlinked reopens the asset, and it
// has to come before the flag is cleared.
VokResult set_media_linked(VokInterface* self, int32_t flag) {
  AssetInstance* a = vok_asset_callback_instance(self);
  if (!a) return VOK_E_NOTAVAILABLE;
  const IconId icon = a->icon();
  if (!icon) return VOK_E_EXPR_NO_ICON;
  // Read from the linked file once more while it still is linked.
  if (nd_media_is_linked(icon) && !flag) a->reopen();
  nd_set_media_linked(icon, flag != 0);
  return VOK_OK;
}

// The file name as the piece keeps it: relative to the piece's folder when
// the piece has been saved under a name and the present location is no URL.
std::string kept_name(IconId icon, const char* name) {
  // Each way out that cannot produce a relative name returns the name as it was given, so a caller
  // always has something to store.
  if (!*name || nd_file_is_untitled(nd_id_file(icon))) return name;
  std::string present;
  xfsp_location_text(icon, kLocationTag, &present);
  if (xfsp_is_url(present)) return name;
  char piece[FSP_BUFFER] = "";
  if (!fsp_open_piece_text(piece, sizeof piece)) return name;
  std::string folder = piece;
  const size_t cut = folder.find_last_of("\\/");
  if (cut == std::string::npos) return name;
  folder.resize(cut + 1);
  FilePath* path = nullptr;
  FilePath* base = nullptr;
  // Starts as the full name and is replaced only when both paths were made, the relative form was
  // found and its text could be read.
  std::string out = name;
  if (fsp_new_from_text(name, &path) == 0 && fsp_new_from_text(folder.c_str(), &base) == 0 && path && base &&
      fsp_make_relative(path, base) == 0) {
    char text[FSP_BUFFER] = "";
    if (fsp_get_text(path, text, sizeof text) == 0) out = text;
  }
  fsp_free(path);
  fsp_free(base);
  return out;
}

VokResult link_media_file(VokInterface* self, VokInterface* file) {
  AssetInstance* a = vok_asset_callback_instance(self);
  if (!a) return VOK_E_NOTAVAILABLE;
  if (!file) return VOK_E_BADARG;
  const IconId icon = a->icon();
  if (!icon) return VOK_E_EXPR_NO_ICON;
  // Taken before set_media_linked changes it, as the end of the method needs the earlier state.
  const bool was_linked = nd_media_is_linked(icon);
  if (VokResult r = set_media_linked(self, 1)) return r;
  int32_t length = 0;
  file_op<FileNameLength>(file, kFileNameLength)(file, &length);
  std::vector<char> name(kNameBlock, 0);
  VokResult r = file_op<FileGetName>(file, kFileGetName)(file, name.data(), kNameBlock);
  // Forces an end within the block, so a name has at most 409 characters.
  name[kNameBlock - 1] = '\0';
  if (r == VOK_OK) {
    const std::string kept = kept_name(icon, name.data());
    // The location is stored as an expression, so the name is first turned into a string literal;
    // put in bare, it would be taken as expression text.
    if (!xfsp_put_location(icon, kLocationTag, ev_string_literal(kept).c_str(), 1)) r = VOK_E_BADARG;
  }
  // An asset that was linked before is reopened after the new location has been written, and the
  // flag stays set; otherwise the flag set above is taken back.
  if (was_linked)
    a->reopen();
  else
    nd_set_media_linked(icon, false);  // linking a file keeps the linked state
  return r;
}

// The location as the component is given it: absolute for a file path of
// a saved piece. Empty when there is none.
std::string location_text(IconId icon) {
  std::string text;
  if (xfsp_location_text(icon, kLocationTag, &text) != 0 || text.empty()) return {};
  // URLs, and locations in a piece not yet saved under a name, are given as stored, since there is
  // no piece folder to resolve them against. Other locations go through xfsp_location_path. Both
  // results are cut at 410 characters.
  if (xfsp_is_url(text) || nd_file_is_untitled(nd_id_file(icon))) return text.substr(0, kNameBlock);
  return xfsp_location_path(icon, kLocationTag).substr(0, kNameBlock);
}

VokResult get_media_file_spec(VokInterface* self, VokInterface* file) {
  AssetInstance* a = vok_asset_callback_instance(self);
  if (!a) return VOK_E_NOTAVAILABLE;
  if (!file) return VOK_E_BADARG;
  const IconId icon = a->icon();
  const std::string text = icon ? location_text(icon) : std::string();
  // A missing icon and a missing location both end here, with the same code as a null file. The
  // linked flag is not looked at.
  if (text.empty()) return VOK_E_BADARG;
  return file_op<FileSetFromName>(file, kFileSetFromName)(file, text.c_str(),
                                                          xfsp_is_url(text) ? kKindUrl : kKindPath, 0, 0);
}

uint32_t is_media_linked(VokInterface* self) {
  AssetInstance* a = vok_asset_callback_instance(self);
  return a && a->icon() && nd_media_is_linked(a->icon()) ? 1 : 0;
}

VokResult open_linked_url_stream(VokInterface* self, VokInterface** out) {
  AssetInstance* a = vok_asset_callback_instance(self);
  const IconId icon = a ? a->icon() : 0;
  // Here out is left unwritten; the later refusals leave it null.
  if (!icon || !out) return VOK_E_BADARG;
  *out = nullptr;
  // Refuses an asset whose caps say its media is in the record, and one that is not linked, before
  // the location is read.
  if ((a->caps() & ASSET_CAP_MEDIA_IN_RECORD) || !nd_media_is_linked(icon)) return VOK_E_BADARG;
  const std::string text = location_text(icon);
  // Only URLs are opened as streams; for a file path the component can use get_media_file_spec.
  if (!xfsp_is_url(text)) return VOK_E_BADARG;
  return url_open_stream(text.c_str(), out);
}

// Answers VOK_OK for any arguments, without looking at the instance.
VokResult no_link_operation(VokInterface*, uint32_t, uint32_t, uint32_t, uint32_t) {
  return VOK_OK;
}

VokResult set_asset_option_4000(VokInterface* self, int32_t flag) {
  AssetInstance* a = vok_asset_callback_instance(self);
  if (!a) return VOK_E_NOTAVAILABLE;
  return a->set_option(flag != 0);
}

// Reads the state from the ASSET_CAP_MEDIA_LINK bit of the instance's caps. An instance that is
// gone gives 0, as the return type has no room for an error.
uint32_t get_asset_option_4000(VokInterface* self) {
  AssetInstance* a = vok_asset_callback_instance(self);
  return a && (a->caps() & ASSET_CAP_MEDIA_LINK) ? 1 : 0;
}

// The order must follow the struct. get_media_file_spec fills two entries, so the alias variant
// gives the same result as the plain one.
const VokAssetMediaLinkOps kMediaLinkOps = {
    {nullptr, nullptr, nullptr}, copy_file_name,        link_media_file,      get_media_file_spec,
    get_media_file_spec,         set_media_linked,      is_media_linked,      open_linked_url_stream,
    no_link_operation,           set_asset_option_4000, get_asset_option_4000};

}  // namespace

const VokAssetMediaLinkOps& vok_asset_media_link_ops() {
  return kMediaLinkOps;
}
