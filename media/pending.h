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

// The clipboard's picture as a picture of a file (imp_clipboard_picture):
// media/medclip.h.
#include "media/medclip.h"
