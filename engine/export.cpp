// Media export (see export.h): the two passes over the icons, each icon's
// export by its type, the progress, and the services the media objects
// call while they write (cancel flag and progress).
#include "engine/export.h"

#include <cstring>
#include <vector>

#include "engine/exkernel.h"
#include "frame/ini_w.h"
#include "frame/message.h"
#include "media/medelem.h"
#include "media/medexport.h"
#include "media/medimp.h"
#include "media/sndhead.h"
#include "shell/maputil.h"
#include "shell/mapwin.h"
#include "shell/therm_w.h"
#include "store/ndgroup.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "store/title.h"
#include "win/resource.h"
#include "win/user.h"

namespace {

// Runs the export command as two walks over the same icons: the first, with EXP_W_COUNTING set,
// only adds up EXP_W_COUNT, and the second writes the files against a progress range taken from
// that count. Icon handlers, progress calls and the cancel flag meet in the job's words, so a
// cancel noticed while one file is written stops the walk at the next check. g_job exists because
// the media callbacks are handed no job. The first error shown to the user is kept aside and
// becomes the command's answer.
ExportJob* g_job = nullptr;

constexpr char kSection[] = "Directory";
constexpr char kKey[] = "Export";

void load_string(int id, char* out, int size) {
  out[0] = '\0';
  win::LoadStringA(win::HINSTANCE{}, static_cast<win::UINT>(id), out, size);
}

void title_of(IconId icon, char* out, int size) {
  out[0] = '\0';
  nd_get_title(icon, out, size);
}

struct Walker {
  ExportJob* job;
  bool stopped = false;
};

// Once an icon answers 0, `stopped` turns the remaining visits into no-ops. The selection walk
// needs this, since visit_selected has no way to hand the answer back and map_for_each_selected
// runs on.
int visit(IconId icon, void* user) {
  auto* w = static_cast<Walker*>(user);
  if (w->stopped) return 0;
  if (!ex_export_icon(w->job, icon)) {
    w->stopped = true;
    return 0;
  }
  return 1;
}

void visit_selected(IconId icon, void* user) {
  visit(icon, user);
}

void walk(ExportJob* job) {
  Walker w{job};
  const IconId start = static_cast<IconId>(job->words[EXP_W_START]);
  if (job->words[EXP_W_SCOPE]) {
    nd_walk(start, 5, visit, &w);
    return;
  }
  // Without the scope word, the selection is taken from the map that start is, or that holds it.
  // If that map has no window nothing is visited, so the count stays 0 and the command ends with
  // EXP_MESSAGE_NOTHING.
  const IconId map = nd_is_map_like(start) ? start : nd_parent(start);
  const win::HWND window = map ? map_window_of(map) : win::HWND{};
  if (window) map_for_each_selected(window, visit_selected, &w);
}

// The first error of the command, kept for its caller.
int g_first_error = 0;

void note_error(int error) {
  if (error && !g_first_error) g_first_error = error;
}

}  // namespace

int ex_export_get_folder(char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  return ini_read_string(buffer, size, kSection, kKey, "");
}

int ex_export_set_folder(const char* folder) {
  return ini_write_string(kSection, kKey, folder ? folder : "");
}

ExportJob* ex_export_job() {
  if (!g_job) {
    // Kept for the program's life in static storage: nothing to free at
    // the end but the entries, which each icon's export frees itself.
    static ExportJob storage;
    // g_job doubles as the mark that the job is initialised: after ex_export_job_free the next
    // call runs exp_job_init on the same storage again.
    g_job = &storage;
    const int file = ex_running_file() ? ex_running_file() : 1;
    exp_job_init(g_job, nd_make_id(file, 1));
  }
  return g_job;
}

void ex_export_job_free() {
  if (!g_job) return;
  exp_free_entries(g_job);
  g_job = nullptr;
}

void ex_export_error(int error, IconId icon) {
  if (!error) return;
  // Noted before the message is shown, and only if no earlier error is held, so ex_export_media
  // returns the first one.
  note_error(error);
  char title[101];
  title_of(icon, title, sizeof title);
  char text[256] = {};
  if (msg_hooks().error_text) msg_hooks().error_text(error, text, sizeof text);
  // With no hook, or a hook that leaves the text empty, the number itself is shown, as in "error
  // 5000".
  if (!text[0]) std::snprintf(text, sizeof text, "error %d", error);
  show_message(EXP_MESSAGE_FAILED, title, text);
}

int ex_export_media(ExportJob* job) {
  if (!job || !job->words[EXP_W_START]) return 0;
  g_first_error = 0;
  job->words[EXP_W_COUNT] = 0;
  // Cleared before the counting walk too, since a cancel left from an earlier run would end that
  // walk early and give a short count.
  job->words[EXP_W_CANCEL] = 0;
  job->words[EXP_W_COUNTING] = 1;
  walk(job);
  job->words[EXP_W_COUNTING] = 0;
  if (job->words[EXP_W_COUNT] == 0) {
    show_message(EXP_MESSAGE_NOTHING);
    return 0;
  }
  ex_export_progress_open(job);
  walk(job);
  ex_export_progress_close(job);
  // Cancels are not passed to ex_export_error, so a cancelled command with no earlier error
  // answers 0.
  return g_first_error;
}

int ex_export_icon(ExportJob* job, IconId icon) {
  if (nd_library_link(icon) > 0) return 1;
  const int16_t type = nd_icon_type(icon);
  const bool counting = job->words[EXP_W_COUNTING] != 0;
  int error = 0;
  if (type == ND_DISPLAY || type == ND_INTERACTION) {
    if (counting) {
      // A display or interaction counts as one step however many bitmaps it holds, while a movie
      // below counts one for each frame.
      ++job->words[EXP_W_COUNT];
      return 1;
    }
    // Linking pairs entries with picture items by position, so the list has to start afresh for
    // each icon.
    exp_reset_entries(job);
    error = ex_export_pictures(job, icon);
    if (error == 0 && job->words[EXP_W_LINK]) {
      error = ex_link_exported_pictures(job, icon);
      // Only the linking error is reported here; ex_export_pictures has shown its own already, and
      // a second call would repeat the message.
      ex_export_error(error, icon);
    }
    exp_free_entries(job);
    ex_export_progress(job, icon, -1, -1);
  } else if (type == ND_SOUND) {
    if (counting) {
      ++job->words[EXP_W_COUNT];
      return 1;
    }
    error = ex_export_sound(job, icon);
    // A cancel is the author's own choice: no message for it.
    if (error != EXP_ERR_CANCELLED) ex_export_error(error, icon);
    ex_export_progress(job, icon, -1, -1);
  } else if (type == ND_MOVIE) {
    if (counting) {
      int32_t frames = 0;
      // A failure while counting only leaves these frames out of the count; the walk goes on.
      if (ex_export_movie(job, icon, &frames) == 0) job->words[EXP_W_COUNT] += frames;
      return 1;
    }
    error = ex_export_movie(job, icon, nullptr);
    if (error != EXP_ERR_CANCELLED) ex_export_error(error, icon);
    ex_export_progress(job, icon, -1, -1);
  } else {
    return job->words[EXP_W_CANCEL] ? 0 : 1;
  }
  // The condition reads as (cancelled or error) ? 0 : 1, so a failed icon ends the walk just as a
  // cancel does.
  return job->words[EXP_W_CANCEL] || error ? 0 : 1;
}

int ex_export_sound(ExportJob* job, IconId icon) {
  MediaElement e;
  med_elem_init(&e, MED_ELEM_SOUND_EXPORT);
  e.play_rate = 0x10000;
  e.play_count = 1;
  // Icons linked to a library icon are passed over by the walk, so the
  // sound is always the icon's own.
  const IconId from = icon;
  int r = med_elem_sound_from_icon(&e, from);
  // No sound kept in the icon: it plays from its linked file (or has
  // none), so there is nothing of the piece's own to write.
  if (r == 0 && nd_get_len(from, SND_TAG_HEADER) == 0) {
    med_elem_destroy(&e);
    return 0;
  }
  uint8_t header[SND_HEADER_SIZE] = {};
  // The stored length must match exactly before the block is read into the fixed-size header.
  if (r == 0 && nd_get_len(from, SND_TAG_HEADER) != SND_HEADER_SIZE) r = EXP_ERR_DATA;
  if (r == 0 && nd_get_block(from, SND_TAG_HEADER, header, SND_HEADER_SIZE) != SND_HEADER_SIZE)
    r = EXP_ERR_DATA;
  if (r == 0 && med_elem_is_linked(&e)) {
    med_elem_destroy(&e);
    return 0;
  }
  std::vector<uint8_t> bytes;
  if (r == 0) r = med_data_export_sound_bytes(e.media, header, SND_HEADER_SIZE, &bytes);
  char extension[32] = {};
  if (r == 0) r = ex_format_extension(e.media->format, extension, sizeof extension);
  // The element goes only after its media has given both the bytes and the format; from here on
  // the work uses copies.
  med_elem_destroy(&e);
  std::string written;
  if (r == 0) {
    ExportNaming n;
    n.folder = job->folder;
    n.icon = icon;
    n.extension = extension;
    r = ex_place_file(job, n, bytes.data(), bytes.size(), &written);
  }
  if (r == 0 && job->words[EXP_W_LINK]) {
    FilePath* p = nullptr;
    // Linking imports the file just written back into the same icon, as a link. The icon is marked
    // changed only if that import succeeds.
    r = fsp_new_from_text(written.c_str(), &p) == 0 ? 0 : EXP_ERR_MEMORY;
    if (r == 0) {
      ImportContext c;
      ImportRequest q;
      q.path = p;
      q.icon = icon;
      q.options = MED_IMPORT_LINK;
      q.category = MED_CAT_SOUND;
      r = med_import_file(&c, &q);
    }
    fsp_free(p);
    if (r == 0) nd_mark_changed(icon);
  }
  return r;
}

// ---- Progress ----

void ex_export_progress_open(ExportJob* job) {
  job->words[EXP_W_POSITION] = 0;
  // The range is fixed from the counting walk. ex_export_progress and ex_media_export_cancelled
  // both compare the position with it, so this must run before the writing walk.
  job->words[EXP_W_RANGE] = job->words[EXP_W_COUNT];
  // No icon has been reported yet, so the first one counts as new and moves the bar.
  job->words[EXP_W_LAST_ICON] = -1;
  job->words[EXP_W_CANCEL] = 0;
  if (job->words[EXP_W_COUNT] > 0) {
    char title[128];
    load_string(EXP_STRING_TITLE, title, sizeof title);
    therm_open(title, 0, job->words[EXP_W_COUNT], 1, THERM_TEMPLATE_PLAIN);
  }
}

void ex_export_progress(ExportJob* job, IconId icon, int32_t frame, int32_t percent) {
  if (!job) return;
  const int32_t range = job->words[EXP_W_RANGE];
  // Outside a running range nothing is shown and no messages are pumped.
  if (range == 0 || job->words[EXP_W_POSITION] >= range) return;
  char word_icon[64], word_frame[64], title[51];
  load_string(EXP_STRING_ICON, word_icon, sizeof word_icon);
  load_string(EXP_STRING_FRAME, word_frame, sizeof word_frame);
  title_of(icon, title, sizeof title);
  char text[256];
  // A frame number wins over a percentage: frame 3 ends the text with the frame word and 3,
  // percent 45 ends it with (45%), and a percent of 100 or -1 leaves only the title.
  if (frame >= 0)
    std::snprintf(text, sizeof text, "%s '%s' %s %ld", word_icon, title, word_frame,
                  static_cast<long>(frame));
  else if (percent >= 0 && percent <= 99)
    std::snprintf(text, sizeof text, "%s '%s' (%ld%%)", word_icon, title, static_cast<long>(percent));
  else
    std::snprintf(text, sizeof text, "%s '%s'", word_icon, title);
  const bool same_icon = job->words[EXP_W_LAST_ICON] == static_cast<int32_t>(icon);
  if ((percent >= 0 && percent <= 99) || same_icon) {
    // The text goes through "%s" because a title may itself hold percent signs.
    therm_set_text("%s", text);
  } else {
    // The bar moves only when the icon differs from the last one reported and no percentage is
    // given; repeated calls for one icon change the text alone.
    ++job->words[EXP_W_POSITION];
    therm_set_pos(job->words[EXP_W_POSITION], "%s", text);
  }
  job->words[EXP_W_LAST_ICON] = static_cast<int32_t>(icon);
  if (therm_pump()) job->words[EXP_W_CANCEL] = 1;
}

void ex_export_progress_close(ExportJob*) {
  // Also reached after a walk that stopped early, so the bar is run to its end whatever the
  // position.
  therm_run_to_end();
  therm_close();
}

// ---- What the media objects call while they write ----

int ex_media_export_cancelled() {
  // The words keep their values after a run that stopped short of its range, so the dialog is
  // checked as well before any messages are pumped.
  if (g_job && !g_job->words[EXP_W_CANCEL] && g_job->words[EXP_W_RANGE] > 0 &&
      g_job->words[EXP_W_POSITION] < g_job->words[EXP_W_RANGE] && therm_dialog() && therm_pump())
    g_job->words[EXP_W_CANCEL] = 1;
  return g_job ? g_job->words[EXP_W_CANCEL] : 0;
}

void ex_media_export_progress(uint32_t icon, int percent) {
  // After ex_export_job_free the job is null here, and ex_export_progress returns at once.
  ex_export_progress(g_job, icon, -1, percent);
}
