// Services of the media and embedded objects subsystem that other subsystems call before
// this one is built. Each does the least its callers need; see
// docs/placeholders.md.
#pragma once

#include <cstdint>
#include <vector>

#include "win/gdi.h"
#include "win/kernel.h"
#include "win/user.h"

// The OLE container and OLE objects in displays (OLE off on this host):
// media/olecont.h, media/oleobj.h.
#include "media/olecont.h"
#include "media/oleobj.h"
// medimp_new, medimp_init, medimp_shutdown: media/medimp.h;
// meddrop_register, meddrop_revoke: media/meddrop.h.
#include "media/meddrop.h"
#include "media/medimp.h"

// med_object_proc, the media element objects' message function: media/pending_element.h.
struct DisplayObject;
struct DisplayMessageArgs;
// Movie icons' records and external files: media/xmoicon.h.
#include "media/xmoicon.h"

// Media elements drawn from picture items: none is loaded yet, so nothing
// is drawn; a media element result (0 success).
struct MediaStoredDraw {
  uint32_t icon;
  int16_t kind;
  win::RECT source;
  win::RECT rect;
  uint8_t mode;
  uint32_t fill_fg, fill_bg;
};
int32_t med_draw_stored(win::HDC device, const MediaStoredDraw* element, const void* data, uint32_t size);
// Prepares the media element of a picture item ahead of its display: bound
// to the owner, loaded from the item's data, then preloaded (with the
// flags) or otherwise prepared. A media element result (0 success); no
// media element is loaded yet, so nothing is prepared.
int32_t med_prepare_stored(uint32_t owner, const void* data, uint32_t size, int preload,
                           uint8_t preload_flags, int prepare);
// The floating video controller: none is opened yet; the icons it was
// asked for are kept in order (tests).
void vdo_show_controller(uint32_t icon);
std::vector<uint32_t>& vdo_controller_requests();

// The clipboard's contents imported as a picture of the file (media import
// is not built): none, and the caller fails cleanly.
win::HGLOBAL medimp_clipboard_picture(int file);

// Stops the sound that plays (also a paused one) and frees its player: no
// sound player is built, so there is nothing to stop.
void sound_stop_and_free();

// The OLE object shown for an icon, as the OLE functions of expressions
// drive it. Verbs are numbered from 1 (0: the primary verb); their names
// come with their accelerator marks. The container is not built: there is
// no such object yet.
struct OleObjectView {
  virtual ~OleObjectView() = default;
  virtual int verb_count() = 0;
  virtual int verb_name(int verb, char* out, int size) = 0;  // 1 when the verb exists
  virtual void do_verb(int verb) = 0;
  virtual void iconize(int on) = 0;
  virtual void set_auto_update(int on) = 0;
  virtual void update_now() = 0;
  virtual void set_trigger(int trigger) = 0;
  virtual int trigger() = 0;
  // By name with the container's own matching; null: the primary verb.
  virtual void set_trigger_verb(const char* name) = 0;
  virtual int trigger_verb_name(char* out, int size) = 0;
};
// The engine's look-up of an icon's OLE object on screen: none is ever
// shown yet (null); tests put a look-up of their own in its place.
using OleLookup = OleObjectView* (*)(uint32_t icon);
OleObjectView* ole_object_of_icon(uint32_t icon);
void ole_set_test_lookup(OleLookup lookup);
