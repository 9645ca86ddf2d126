// Downloads belong to the web player, so here they answer fixed values;
// Bandwidth reads the host's profiling counters of a kind (0 piece,
// 1 external, 2 plugin) named by symbol, text or number.
#include "expr/sfnetld.h"

#include <cstdio>
#include <cstring>

#include "expr/evxvert.h"
#include "expr/sfstatus.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "frame/symdict.h"
#include "host/netprof.h"
#include "host/pending.h"

namespace {

// Answers the network functions on the authoring side. Most table entries are constant functions
// that ignore their arguments, and several numbers share one body. The two bandwidth functions
// turn a selector into a kind number and pass it to the profiling counters. Text and symbol
// selectors match only after sfnetld_enter_symbols has filled g_kind_symbol.
constexpr int kKindText = 64;  // "piece", "external", "plugin"
// Indexed by kind. 0 marks a kind without a symbol, and kind_of skips it.
int32_t g_kind_symbol[3];

win::HGLOBAL text_block(const char* text) {
  return mem_new_copy(text, static_cast<uint32_t>(std::strlen(text) + 1));
}

// The profiling kind of a selector, or -1 when it names none.
int kind_of(ExprValue* selector) {
  if (selector->kind == VK_INTEGER) return ev_integer(selector);
  // The conversion happens in place, so the caller's argument itself becomes a symbol.
  if (selector->kind == VK_STRING) ev_convert_value(selector, VK_SYMBOL);
  if (selector->kind != VK_SYMBOL) return -1;
  for (int k = 0; k < 3; ++k)
    if (g_kind_symbol[k] && ev_integer(selector) == g_kind_symbol[k]) return k;
  return -1;
}

// The second argument picks one of three counters, 0 to 2, and defaults to 0. An unknown kind or
// counter number answers 0, the same as an empty counter.
int32_t f_bandwidth(int argc, ExprValue* args) {
  if (argc < 1) return 0;
  const int kind = kind_of(&args[0]);
  if (kind < 0) return 0;
  const int32_t item = argc >= 2 ? ev_integer(&args[1]) : 0;
  if (item < 0 || item > 2) return 0;
  return netprof_query(kind, item);
}

int32_t f_resetbandwidth(int argc, ExprValue* args) {
  if (argc < 1) return 0;
  const int kind = kind_of(&args[0]);
  // The kind is reset only when its counter 0 is not zero. The answer is 0 either way.
  if (kind >= 0 && netprof_query(kind, 0) != 0) netprof_reset_kind(kind);
  return 0;
}

// A null handle is the empty answer, so no block is allocated.
win::HGLOBAL f_empty_text(int, ExprValue*) {
  return nullptr;
}
int32_t f_zero(int, ExprValue*) {
  return 0;
}
int32_t f_hundred(int, ExprValue*) {
  return 100;
}
int32_t f_net_error(int, ExprValue*) {
  return -15;
}
int32_t f_minus_one(int, ExprValue*) {
  return -1;
}

// Builds "Authoring enabled" and returns it in a newly allocated block.
win::HGLOBAL f_wavrelstatus(int, ExprValue*) {
  char text[64];
  std::snprintf(text, sizeof text, "%s %s", "Authoring", "enabled");
  return text_block(text);
}

ExprValue* f_netlastmoddate(ExprValue* cell, int argc, ExprValue* args) {
  sf_set_io_status(0);
  // A third argument of integer 1 asks for the date as a number, and -1.0 is the answer; otherwise
  // it is empty text.
  if (argc >= 3 && args[2].kind == VK_INTEGER && ev_integer(&args[2]) == 1) {
    ev_set_real(-1.0, cell);
    return cell;
  }
  // If even the empty string cannot be stored, the I/O status becomes 8 and the cell is set to a
  // valid empty value.
  if (ev_set_string(cell, "") != 0) {
    sf_set_io_status(8);
    ev_init_value(cell);
  }
  return cell;
}

}  // namespace

void sfnetld_enter_symbols() {
  for (int k = 0; k < 3; ++k) {
    char name[32];
    // Emptied beforehand, so a resource that does not load leaves no name and the kind gets symbol
    // 0.
    name[0] = '\0';
    // The resource index k is also the kind number that kind_of returns, so the order of the
    // strings matters.
    str_load_resource(name, sizeof name, kKindText, k);
    g_kind_symbol[k] = name[0] ? static_cast<int32_t>(symdict_intern(name, 1)) : 0;
  }
}

const SfBody kSfnetldBodies[] = {
    {31047, sf_entry(f_resetbandwidth)}, {31048, sf_entry(f_bandwidth)},
    {31182, sf_entry(f_zero)},            // GoToNetPage
    {31183, sf_entry(f_empty_text)},      // NetDownload
    {31184, sf_entry(f_zero)},            // NetDownloadBackground
    {31185, sf_entry(f_hundred)},         // NetPercentDone
    {31186, sf_entry(f_net_error)},       // NetError
    {31187, sf_entry(f_empty_text)},      // NetDownloadName
    {31188, sf_entry(f_wavrelstatus)},    // WavrelStatus
    {31189, sf_entry(f_zero)},            // NetAbort
    {31190, sf_entry(f_minus_one)},       // (no name)
    {31191, sf_entry(f_minus_one)},       // NetFileSize
    {31192, sf_entry(f_netlastmoddate)},  // NetLastModDate
};
const int kSfnetldBodyCount = static_cast<int>(sizeof kSfnetldBodies / sizeof kSfnetldBodies[0]);
