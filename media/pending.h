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

// med_object_proc, the media element objects' message function, and the
// media items of pictures drawn and prepared: media/medshow.h.
#include "media/medshow.h"
// Movie icons' records and external files: media/xmoicon.h.
#include "media/xmoicon.h"

// The floating video controller (vdo_show_controller): media/vdoctl.h.
#include "media/vdoctl.h"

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
