// The progress window for components: the application's one progress
// dialog, its bar from 0 to 1000.
#include <algorithm>
#include <cstring>

#include "host/vokapp.h"
#include "shell/therm_w.h"

namespace {

// Drives the application's single progress dialog through a table of functions that keep no state
// of their own, so opening while the dialog is up answers VOK_E_BUSY. A component opens it, then
// sets texts and position and pumps, then closes it. Texts are cut to a fixed size and fractions
// scaled to the bar on the way.
constexpr int32_t kBarEnd = 1000;
constexpr int kShownBytes = 63;

// The first 63 bytes of a text, no double-byte character cut in half.
void cut(char* out, const char* text) {
  int n = 0;
  // A two-byte character at offset 62 would end at byte 64, so the text then stops at 62 bytes. A
  // null text gives an empty one.
  while (text && text[n] && n < kShownBytes) {
    if (win::IsDBCSLeadByte(static_cast<uint8_t>(text[n])) && text[n + 1]) {
      if (n + 2 > kShownBytes) break;
      n += 2;
    } else {
      n++;
    }
  }
  if (n) std::memcpy(out, text, size_t(n));
  out[n] = '\0';
}

VokResult open_progress(VokInterface*, int32_t show_cancel) {
  if (therm_dialog()) return VOK_E_BUSY;
  if (!therm_open("", 0, kBarEnd, show_cancel ? 1 : 0, THERM_TEMPLATE_PROGRESS)) return VOK_E_NOTAVAILABLE;
  therm_set_text("%s", "");
  return VOK_OK;
}

VokResult set_title(VokInterface*, const char* text) {
  char shown[kShownBytes + 1];
  cut(shown, text);
  therm_set_caption(shown);
  return VOK_OK;
}

VokResult set_text(VokInterface*, const char* text) {
  char shown[kShownBytes + 1];
  cut(shown, text);
  therm_set_text("%s", shown);
  return VOK_OK;
}

VokResult set_fraction(VokInterface*, uint32_t done, uint32_t total) {
  therm_set_pos(static_cast<int32_t>(vok_progress_position(done, total)), nullptr);
  return VOK_OK;
}

int32_t pump(VokInterface*) {
  return therm_pump() ? 1 : 0;
}

VokResult close_progress(VokInterface*) {
  therm_close();
  return VOK_OK;
}

const VokProgressOps kOps = {{}, open_progress, set_title, set_text, set_fraction, pump, close_progress};

}  // namespace

// Counts past the total stop at 1000. For 5,000,000 of 20,000,000 the product 5,000,000,000
// exceeds 32 bits, and the answer is 250.
uint32_t vok_progress_position(uint32_t done, uint32_t total) {
  // In 64 bits: a component counting bytes passes 2^32 / 1000 early.
  if (total == 0) return 0;
  return static_cast<uint32_t>(std::min<uint64_t>(uint64_t{done} * 1000u / total, 1000u));
}

const VokProgressOps& vok_progress_ops() {
  return kOps;
}
