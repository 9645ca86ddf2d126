// Each function finds the object of a display or interaction icon; without
// one it does nothing and gives its empty answer. Verb names are compared
// without their accelerator marks and regardless of case.
#include "expr/sfole.h"

#include <string>

#include "engine/exole.h"
#include "expr/evxvert.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "store/node.h"

namespace {

// Gives expressions control of the OLE object shown by an icon. Each table function takes the icon
// as its first argument and passes it through object_of, then forwards the request to the object
// view. Functions that act on the object answer 0 whether or not an object was found. Verb names
// leave through plain_name, so the names listed by f_getobjectverbs are in the form that f_doverb
// compares against.
constexpr int kVerbNameMax = 40;

// The checks run from cheap to specific: an argument, a valid icon, a fitting icon type, and only
// then the object lookup, which may itself give null.
OleObjectView* object_of(int argc, ExprValue* args) {
  if (argc < 1) return nullptr;
  const IconId icon = static_cast<IconId>(ev_integer(&args[0]));
  if (!nd_is_valid_icon(icon)) return nullptr;
  const int16_t type = nd_icon_type(icon);
  if (type != ND_DISPLAY && type != ND_INTERACTION) return nullptr;
  return ex_ole_object_view(icon);
}

// A verb's name without accelerator marks ("&&" stands for one "&"), cut
// to 40 characters.
std::string plain_name(const char* raw) {
  std::string out;
  // The limit counts characters written, not read, so dropped marks do not use it up.
  for (const char* p = raw; *p && out.size() < kVerbNameMax; ++p) {
    if (*p == '&') {
      // A single mark is skipped and a pair yields one: "&Open" becomes "Open" and "Cut && Paste"
      // becomes "Cut & Paste". A mark at the very end meets the terminator and is dropped.
      if (p[1] != '&') continue;
      ++p;
    }
    out.push_back(*p);
  }
  return out;
}

std::string verb_name(OleObjectView* o, int verb) {
  char raw[256];
  raw[0] = '\0';
  // A verb the object cannot name gives empty text, the same as a blank name.
  if (!o->verb_name(verb, raw, sizeof raw)) return "";
  return plain_name(raw);
}

// Empty text becomes a null handle; otherwise the copy includes the terminating zero.
win::HGLOBAL text_block(const std::string& text) {
  return text.empty() ? nullptr : mem_new_copy(text.c_str(), static_cast<uint32_t>(text.size() + 1));
}

// The optional switch of "Ll": on unless an integer 0 is given.
int switch_of(int argc, ExprValue* args) {
  // Any other kind, a real 0.0 included, leaves the switch on. The result is 0 or 1, whatever
  // integer came in.
  return argc >= 2 && args[1].kind == VK_INTEGER ? ev_integer(&args[1]) != 0 : 1;
}

// Only a string counts; a number or symbol is treated as if no name had been given.
std::string text_argument(int argc, ExprValue* args) {
  return argc >= 2 && args[1].kind == VK_STRING ? ev_value_as_text(&args[1]) : "";
}

win::HGLOBAL f_getobjectverbs(int argc, ExprValue* args) {
  OleObjectView* o = object_of(argc, args);
  if (!o) return nullptr;
  std::string out;
  const int n = o->verb_count();
  for (int v = 1; v <= n; ++v) out += verb_name(o, v) + '\r';
  return text_block(out);
}

int32_t f_doverb(int argc, ExprValue* args) {
  OleObjectView* o = object_of(argc, args);
  if (!o) return 0;
  const std::string wanted = text_argument(argc, args);
  // Verb 0 is sent when no name is given and also when no verb matches. Of several verbs with the
  // same name, the first is taken.
  int verb = 0;
  if (!wanted.empty()) {
    const int n = o->verb_count();
    for (int v = 1; v <= n && !verb; ++v)
      if (str_compare_nocase(verb_name(o, v).c_str(), wanted.c_str()) == 0) verb = v;
  }
  o->do_verb(verb);
  return 0;
}

int32_t f_iconize(int argc, ExprValue* args) {
  if (OleObjectView* o = object_of(argc, args)) o->iconize(switch_of(argc, args));
  return 0;
}

int32_t f_setautoupdate(int argc, ExprValue* args) {
  if (OleObjectView* o = object_of(argc, args)) o->set_auto_update(switch_of(argc, args));
  return 0;
}

int32_t f_updatenow(int argc, ExprValue* args) {
  if (OleObjectView* o = object_of(argc, args)) o->update_now();
  return 0;
}

// A missing or non-integer second argument sets trigger 0.
int32_t f_settrigger(int argc, ExprValue* args) {
  if (OleObjectView* o = object_of(argc, args))
    o->set_trigger(argc >= 2 && args[1].kind == VK_INTEGER ? ev_integer(&args[1]) : 0);
  return 0;
}

// 0 can mean that there is no object or that its trigger is 0.
int32_t f_gettrigger(int argc, ExprValue* args) {
  OleObjectView* o = object_of(argc, args);
  return o ? o->trigger() : 0;
}

int32_t f_settriggerverb(int argc, ExprValue* args) {
  if (OleObjectView* o = object_of(argc, args)) {
    const std::string name = text_argument(argc, args);
    // An empty name is passed as null. The string lives in a local variable so that its characters
    // stay valid during the call.
    o->set_trigger_verb(name.empty() ? nullptr : name.c_str());
  }
  return 0;
}

// Null stands for no object, no trigger verb name, or a name that is empty once its marks are
// removed.
win::HGLOBAL f_gettriggerverb(int argc, ExprValue* args) {
  OleObjectView* o = object_of(argc, args);
  if (!o) return nullptr;
  char raw[256];
  raw[0] = '\0';
  if (!o->trigger_verb_name(raw, sizeof raw)) return nullptr;
  return text_block(plain_name(raw));
}

}  // namespace

const SfBody kSfoleBodies[] = {
    {31159, sf_entry(f_doverb)},         {31160, sf_entry(f_iconize)},
    {31161, sf_entry(f_setautoupdate)},  {31162, sf_entry(f_updatenow)},
    {31163, sf_entry(f_settrigger)},     {31164, sf_entry(f_gettrigger)},
    {31165, sf_entry(f_settriggerverb)}, {31166, sf_entry(f_gettriggerverb)},
    {31167, sf_entry(f_getobjectverbs)},
};
const int kSfoleBodyCount = static_cast<int>(sizeof kSfoleBodies / sizeof kSfoleBodies[0]);
