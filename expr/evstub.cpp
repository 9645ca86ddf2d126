// The empty system-function body shared by the functions that do nothing on
// this platform, and the script-object functions that hand their arguments
// to the scripting host.
#include "expr/evstub.h"

#include <string>

#include "host/events.h"
#include "host/script.h"

int32_t evstub_empty(int /*argc*/, ExprValue* /*args*/) {
  return 0;
}

namespace {

std::string text_of(const ExprValue* v) {
  const char* t = ex_lock_value_text(v);
  std::string s = t;
  ex_unlock_value_text(v);
  return s;
}

int32_t new_object(int argc, ExprValue* args) {
  if (argc < 1) return 0;
  return script_new_object(text_of(&args[0]).c_str(), argc - 1, args + 1);
}

ExprValue* delete_object(ExprValue* cell, int argc, ExprValue* args) {
  ev_set_integer(0, cell);
  if (argc == 1) {
    ExprValue n;
    ev_copy_value(&n, &args[0]);
    ev_convert_value(&n, VK_INTEGER);
    script_delete_object(ev_integer(&n));
  }
  return cell;
}

// Call kinds of the scripting host: 1 an object's handler, 2 a class's.
ExprValue* call_object(ExprValue* cell, int argc, ExprValue* args) {
  ev_set_integer(0, cell);
  if (argc < 2) return cell;
  const std::string handler = text_of(&args[1]);
  if (handler.empty()) return cell;
  script_call(cell, argc - 2, 1, nullptr, handler.c_str(), ev_integer(&args[0]), args + 2);
  return cell;
}

ExprValue* call_parent_object(ExprValue* cell, int argc, ExprValue* args) {
  ev_set_integer(0, cell);
  if (argc < 2) return cell;
  const std::string class_name = text_of(&args[0]), handler = text_of(&args[1]);
  script_call(cell, argc - 2, 2, class_name.c_str(), handler.c_str(), 0, args + 2);
  return cell;
}

// SendEventReply(event, reply): answers an event whose sender asked for it.
int32_t send_event_reply(int argc, ExprValue* args) {
  if (argc == 2) event_reply(&args[0], &args[1]);
  return 0;
}

int32_t flush_event_queue(int, ExprValue*) {
  event_flush();
  return 0;
}

}  // namespace

// NBF__, Test, InfoWindRect, InfoWindFull, KillTrigger, SetVideoDevice,
// SetMoov, RefreshScreen, CheckVolume, OpenDigitalMovie.
const SfBody kEvstubBodies[] = {
    {31015, sf_entry(evstub_empty)},
    {31044, sf_entry(evstub_empty)},
    {31085, sf_entry(evstub_empty)},
    {31086, sf_entry(evstub_empty)},
    {31109, sf_entry(evstub_empty)},
    {31114, sf_entry(evstub_empty)},
    {31125, sf_entry(evstub_empty)},
    {31128, sf_entry(evstub_empty)},
    {31131, sf_entry(evstub_empty)},
    {31132, sf_entry(evstub_empty)},
    // The script-object functions.
    {31199, sf_entry(new_object)},
    {31200, sf_entry(delete_object)},
    {31201, sf_entry(call_object)},
    {31202, sf_entry(call_parent_object)},
    // The external events.
    {31241, sf_entry(send_event_reply)},
    {31242, sf_entry(flush_event_queue)},
};
const int kEvstubBodyCount = static_cast<int>(sizeof kEvstubBodies / sizeof kEvstubBodies[0]);
