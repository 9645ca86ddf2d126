// OLE objects at run time: the icon's OLE object found among its display
// objects on the presentation window, the warning when it is converted to
// its picture on packaging (so the learner could not use it), and the
// object as the OLE functions of expressions drive it.
#include "engine/exole.h"

#include <cstring>

#include "display/screen_w.h"
#include "engine/exhsdlg.h"
#include "engine/exobj.h"
#include "frame/message.h"
#include "media/olecont.h"
#include "shell/help.h"
#include "store/node.h"
#include "store/title.h"

namespace {

ExOleLookup g_lookup = nullptr;

// Sends the test message over the icon's display, the list locked; 1 when
// an OLE member answered.
int search_display(uint32_t icon, ExOleSearch* search) {
  const DisplayList* list = scr_list();
  if (!icon || !list || !list->memory) return 0;
  DisplayObject* shown = ex_find_object(icon, 0);
  if (!shown) return 0;
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.result = reinterpret_cast<intptr_t>(&ex_match_ole_object);
  a.pointer = search;
  // A group passes the test to its members; the first OLE member answers.
  dobj_send(shown, DM_TEST, &a);
  ex_unlock_objects();
  return search->found ? 1 : 0;
}

// Each operation finds the object again: the list may have changed since
// the function looked it up.
template <class F>
int with_object(uint32_t icon, F with) {
  struct Call {
    F* with;
    int answer;
  } call{&with, 0};
  ExOleSearch search;
  search.act = [](DisplayObject* o, void* user) {
    auto* c = static_cast<Call*>(user);
    c->answer = (*c->with)(o);
  };
  search.user = &call;
  search_display(icon, &search);
  return call.answer;
}

class ShownOleObject : public OleObjectView {
 public:
  void set(uint32_t icon) { icon_ = icon; }
  int verb_count() override {
    return with_object(icon_, [](DisplayObject* o) { return ole_verb_count(o); });
  }
  int verb_name(int verb, char* out, int size) override {
    if (out && size > 0) out[0] = '\0';
    return with_object(icon_, [&](DisplayObject* o) { return ole_verb_name(o, verb, out, size, 0); });
  }
  void do_verb(int verb) override {
    with_object(icon_,
                [&](DisplayObject* o) { return verb ? ole_do_verb(o, verb) : ole_do_primary_verb(o); });
  }
  void iconize(int on) override {
    with_object(icon_, [&](DisplayObject* o) { return ole_set_iconic(o, on); });
  }
  void set_auto_update(int on) override {
    with_object(icon_, [&](DisplayObject* o) { return ole_set_auto_update(o, on); });
  }
  void update_now() override {
    with_object(icon_, [](DisplayObject* o) { return ole_update_now(o); });
  }
  void set_trigger(int trigger) override {
    with_object(icon_, [&](DisplayObject* o) { return ole_set_trigger(o, trigger); });
  }
  int trigger() override {
    return with_object(icon_, [](DisplayObject* o) { return ole_trigger(o); });
  }
  void set_trigger_verb(const char* name) override {
    with_object(icon_, [&](DisplayObject* o) {
      if (name) return ole_set_trigger_verb_name(o, name);
      ole_set_trigger_verb(o, -1);
      return 1;
    });
  }
  int trigger_verb_name(char* out, int size) override {
    if (out && size > 0) out[0] = '\0';
    return with_object(icon_, [&](DisplayObject* o) { return ole_trigger_verb_name(o, out, size); });
  }

 private:
  uint32_t icon_ = 0;
};

ShownOleObject g_view;

// Message 227 while the warning is on: Disable turns it off for the run,
// Help opens its topic.
void warn(uint32_t icon) {
  char title[256];
  nd_get_title(icon, title, sizeof title);
  char cut[EX_OLE_TITLE_BYTES + 1];
  ex_cut_chars(cut, sizeof cut, title, std::strlen(title));
  const int answer = show_message(EX_OLE_WARNING_MESSAGE, cut);
  if (answer == 2) ole_disable_warning();
  if (answer == 3) hh_show_context(EX_OLE_WARNING_HELP);
}

}  // namespace

int32_t ex_match_ole_object(DisplayObject* member, void* data) {
  if (!member || member->message != ole_display_message) return 0;
  auto* search = static_cast<ExOleSearch*>(data);
  search->found = member->id;
  // With OLE off every object answers that it is packaged as an object; the
  // stored flag tells what the packaged piece will really hold.
  search->interactive = ole_converts_when_packaged(member) ? 0 : 1;
  if (search->act) search->act(member, search->user);
  return 1;
}

int ex_find_ole_object(uint32_t icon, uint32_t* object) {
  if (object) *object = 0;
  ExOleSearch search;
  if (!search_display(icon, &search)) return 0;
  if (object) *object = search.found;
  if (!search.interactive && ole_warning_enabled()) warn(icon);
  return 1;
}

OleObjectView* ex_ole_object_view(uint32_t icon) {
  if (g_lookup) return g_lookup(icon);
  if (!ex_find_ole_object(icon, nullptr)) return nullptr;
  g_view.set(icon);
  return &g_view;
}

void ex_set_ole_lookup(ExOleLookup lookup) {
  g_lookup = lookup;
}
