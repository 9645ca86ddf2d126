// The sprite functions: CallIcon over a sprite icon's asset instance (made
// in the host's asset cache when the icon has none yet), CallSprite and the
// sprite properties over the actor of a sprite on screen, and the sprite
// branch of the icon properties, which reaches the asset itself and keeps a
// linked sprite's file name as the icon's location expression.
#include "expr/sfmorx.h"

#include <string>

#include "expr/evexpr.h"
#include "expr/evliteral.h"
#include "expr/evparse.h"
#include "expr/evxvert.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "frame/symdict.h"
#include "host/ixasset.h"
#include "host/vokvalue.h"
#include "host/xasset.h"
#include "host/xfsp.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "win/kernel.h"

namespace {

// Lets expressions call and read or write the asset behind a sprite icon. Two routes lead there:
// instance_of reaches the icon's cached asset node, and actor_of the actor of the sprite on
// screen. The four table functions first put an empty value or 0 in place as the answer and
// replace it only when the asset reports success. The two exported property functions use the
// node, and for a linked icon fall back on the stored location when the asset does not handle the
// file name itself.
constexpr int16_t kLocationTag = 1700;
// A file name longer than this is cut before it is quoted.
constexpr size_t kFileNameMax = 409;

// Validity is tested first, so the type is asked only of an icon that exists.
bool is_sprite(IconId icon) {
  return nd_is_valid_icon(icon) && nd_icon_type(icon) == ND_SPRITE;
}

// Null covers both an icon that is no sprite and an instance that could not be had;
// sfmorx_set_icon_property tests is_sprite beforehand to tell the two apart.
AssetNodeCache* instance_of(IconId icon) {
  if (!is_sprite(icon)) return nullptr;
  AssetNodeCache* node = nullptr;
  return ix_get_instance(icon, 0, &node) == VOK_OK ? node : nullptr;
}

VokInterface* actor_of(IconId icon) {
  return is_sprite(icon) ? ix_find_actor(icon) : nullptr;
}

// The buffer starts zeroed, so the name is empty if the dictionary writes nothing.
std::string symbol_name(uint32_t symbol) {
  char name[256] = {};
  symdict_name(symbol, name, sizeof name);
  return name;
}

bool named(uint32_t symbol, const char* name) {
  return str_compare_nocase(symbol_name(symbol).c_str(), name) == 0;
}

// Cut to the limit without halving a double-byte character.
std::string cut_name(const std::string& text) {
  size_t keep = 0;
  while (keep < text.size()) {
    // A lead byte that ends the text has no partner and counts as one byte.
    const size_t step = win::IsDBCSLeadByte(uint8_t(text[keep])) && keep + 1 < text.size() ? 2 : 1;
    // With 408 single bytes followed by a double-byte character, the step would reach 410, so the
    // cut falls at 408.
    if (keep + step > kFileNameMax) break;
    keep += step;
  }
  return text.substr(0, keep);
}

// Stores the file name as the icon's location expression.
bool store_location(IconId icon, const std::string& name) {
  // The location is kept as compiled expression code, so the plain name is first turned into a
  // string literal and compiled like typed text.
  const std::string literal = ev_string_literal(cut_name(name));
  win::HGLOBAL code = nullptr;
  int position = 0, length = 0;
  if (ev_compile(icon, literal.c_str(), &code, nullptr, 0, '.', ',', 0, &position, &length) != 0 || !code)
    return false;
  const bool ok = nd_put_hand(icon, kLocationTag, code, uint16_t(mem_get_size(code))) == 0;
  // The code block is released here whether or not storing it succeeded.
  mem_free(code);
  if (ok) nd_mark_changed(icon);
  return ok;
}

// Arguments are the icon, the method's symbol, and then whatever the method takes; args + 2 and
// argc - 2 pass on only that tail.
ExprValue* f_callicon(ExprValue* cell, int argc, ExprValue* args) {
  ev_init_value(cell);
  if (argc < 2 || args[1].kind != VK_SYMBOL) return cell;
  AssetNodeCache* node = instance_of(static_cast<IconId>(ev_integer(&args[0])));
  if (!node) return cell;
  // The call writes to a separate value, so a failure that leaves something half filled is freed
  // and the cell stays empty. On success the assignment hands the contents to the cell, and out
  // must not be freed.
  ExprValue out;
  ev_init_value(&out);
  if (node->call(static_cast<uint32_t>(ev_integer(&args[1])), static_cast<uint32_t>(argc - 2), args + 2,
                 &out) != VOK_OK) {
    ev_free_value(&out);
    return cell;
  }
  *cell = out;
  return cell;
}

// Differs from f_callicon in its target: the sprite must have an actor, and none is created for it
// here.
ExprValue* f_callsprite(ExprValue* cell, int argc, ExprValue* args) {
  ev_init_value(cell);
  if (argc < 2 || args[1].kind != VK_SYMBOL) return cell;
  VokInterface* actor = actor_of(static_cast<IconId>(ev_integer(&args[0])));
  if (!actor) return cell;
  ExprValue out;
  ev_init_value(&out);
  if (xasset_actor_call(actor, static_cast<uint32_t>(ev_integer(&args[1])), static_cast<uint32_t>(argc - 2),
                        args + 2, &out) != VOK_OK) {
    ev_free_value(&out);
    return cell;
  }
  *cell = out;
  return cell;
}

// Takes exactly three arguments and answers 1 when the actor accepted the value, 0 in every other
// case.
int32_t f_setspriteproperty(int argc, ExprValue* args) {
  if (argc != 3 || args[1].kind != VK_SYMBOL) return 0;
  VokInterface* actor = actor_of(static_cast<IconId>(ev_integer(&args[0])));
  if (!actor) return 0;
  return xasset_actor_set_prop(actor, static_cast<uint32_t>(ev_integer(&args[1])), &args[2]) == VOK_OK ? 1
                                                                                                       : 0;
}

ExprValue* f_getspriteproperty(ExprValue* cell, int argc, ExprValue* args) {
  ev_init_value(cell);
  if (argc != 2 || args[1].kind != VK_SYMBOL) return cell;
  VokInterface* actor = actor_of(static_cast<IconId>(ev_integer(&args[0])));
  if (!actor) return cell;
  ExprValue out;
  ev_init_value(&out);
  if (xasset_actor_get_prop(actor, static_cast<uint32_t>(ev_integer(&args[1])), &out) != VOK_OK) {
    ev_free_value(&out);
    return cell;
  }
  *cell = out;
  return cell;
}

}  // namespace

bool sfmorx_set_icon_property(IconId icon, uint32_t symbol, ExprValue* value, int* error) {
  *error = 0;
  if (!is_sprite(icon)) return false;
  AssetNodeCache* node = instance_of(icon);
  if (!node) {
    *error = EXPR_BAD_PARAMETER;
    return true;
  }
  // A value with no component form ends here; whatever the asset answers
  // after that, the property counts as set.
  VokValue form{};
  if (vok_value_from_expr(value, &form, 0) != VOK_OK) {
    *error = EXPR_BAD_PARAMETER;
    return true;
  }
  // The converted form served only as a test; the asset is given the original expression value.
  vok_value_release(&form);
  const VokResult r = node->set_prop(symbol, value);
  const bool file_name = named(symbol, "filename");
  // Only a linked icon whose asset leaves the file name to its host gets a new location. It is
  // stored before the reload so that the reload comes after the change.
  if (r == ASSET_E_PROP_NOT_HANDLED && file_name && nd_media_is_linked(icon)) {
    store_location(icon, ev_value_as_text(value));
    node->reload();
  } else if (file_name || named(symbol, "pathname")) {
    node->reload();
  }
  return true;
}

bool sfmorx_get_icon_property(IconId icon, uint32_t symbol, ExprValue* cell) {
  if (!is_sprite(icon)) return false;
  AssetNodeCache* node = instance_of(icon);
  // True with the cell untouched: the icon is a sprite, so the caller must not treat it as another
  // kind.
  if (!node) return true;
  ExprValue out;
  ev_init_value(&out);
  const VokResult r = node->get_prop(symbol, &out);
  if (r == VOK_OK) {
    // The cell may already hold a value, which is released before it is overwritten.
    ev_free_value(cell);
    *cell = out;
    return true;
  }
  ev_free_value(&out);
  // The fallback mirrors the setter: the location text is read only for the file name of a linked
  // icon that the asset does not handle. Other failures leave the cell as it was.
  if (r != ASSET_E_PROP_NOT_HANDLED || !named(symbol, "filename") || !nd_media_is_linked(icon)) return true;
  std::string text;
  xfsp_location_text(icon, kLocationTag, &text);
  ev_free_value(cell);
  ev_set_string(cell, text.c_str());
  return true;
}

const SfBody kSfmorxBodies[] = {
    {31205, sf_entry(f_setspriteproperty)},
    {31206, sf_entry(f_getspriteproperty)},
    {31207, sf_entry(f_callicon)},
    {31208, sf_entry(f_callsprite)},
};
const int kSfmorxBodyCount = static_cast<int>(sizeof kSfmorxBodies / sizeof kSfmorxBodies[0]);
