// CallIcon(icon, #method, ...): the method of a sprite icon's asset
// instance, made in the host's asset cache when the icon has none yet.
#include "expr/sfmorx.h"

#include "expr/evxvert.h"
#include "host/ixasset.h"
#include "store/node.h"

namespace {

ExprValue* f_callicon(ExprValue* cell, int argc, ExprValue* args) {
  ev_init_value(cell);
  if (argc < 2 || args[1].kind != VK_SYMBOL) return cell;
  const auto icon = static_cast<IconId>(ev_integer(&args[0]));
  if (!nd_is_valid_icon(icon) || nd_icon_type(icon) != ND_SPRITE) return cell;
  AssetNodeCache* node = nullptr;
  if (ix_get_instance(icon, 0, &node) != VOK_OK || !node) return cell;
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

}  // namespace

const SfBody kSfmorxBodies[] = {
    {31207, sf_entry(f_callicon)},
};
const int kSfmorxBodyCount = static_cast<int>(sizeof kSfmorxBodies / sizeof kSfmorxBodies[0]);
