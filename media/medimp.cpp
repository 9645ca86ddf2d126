// Media import into icons and windows.
#include "media/medimp.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "display/dmlist.h"
#include "display/objpig.h"
#include "display/pigapi.h"
#include "display/pigcopy.h"
#include "display/pigfmt.h"
#include "display/pigobjs.h"
#include "display/screen_w.h"
#include "fileops/clcmd.h"
#include "fileops/cldisp.h"
#include "fileops/cllink.h"
#include "fileops/clwnd.h"
#include "fileops/oserr.h"
#include "fileops/pending.h"
#include "frame/fs_w.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "host/vokfdata.h"
#include "host/vokmstrm.h"
#include "host/vokstart.h"
#include "host/xasset.h"
#include "media/impdlg.h"
#include "media/impdll.h"
#include "media/impview.h"
#include "media/meddata.h"
#include "media/medelem.h"
#include "media/medobj.h"
#include "media/mvicon.h"
#include "media/sndhead.h"
#include "media/xmodrv.h"
#include "shell/cmdact.h"
#include "shell/mapedit.h"
#include "shell/maplay.h"
#include "shell/maprtype.h"
#include "shell/maputil.h"
#include "shell/mark.h"
#include "shell/stdfil_w.h"
#include "shell/wlist.h"
#include "store/ndattr.h"
#include "store/ndchunk.h"
#include "store/ndgroup.h"
#include "store/ndhooks.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "store/record.h"
#include "toolbox/image.h"
#include "win/soundfile.h"

namespace {

constexpr int16_t kTagLocationFirst = 1700;
constexpr int16_t kTagLocationLast = 1999;
constexpr int16_t kTagSoundLevel = 1020;
constexpr int kNameSize = 410;

bool only_bits(uint32_t c, uint32_t allowed) {
  return (c & ~allowed) == 0;
}

std::string path_text(const FilePath* path) {
  char text[261] = "";
  if (!path || fsp_get_full_text(path, text, sizeof text) != 0) return {};
  return text;
}

// The file's bytes in one movable block.
int read_file(const FilePath* path, win::HGLOBAL* out, uint32_t* length) {
  *out = nullptr;
  *length = 0;
  FsFile f = fs_open_file(path, FS_MODE_READ);
  if (!f.handle && !f.tag) return 2;
  const int32_t n = fs_get_length(f);
  int r = n < 0 ? 2 : 0;
  win::HGLOBAL block{};
  if (r == 0) {
    block = mem_alloc(n > 0 ? uint32_t(n) : 1u, MEM_MOVABLE);
    if (!block) r = MED_ERR_MEMORY;
  }
  if (r == 0 && n > 0) {
    const int32_t got = fs_read_file(f, mem_lock(block), uint32_t(n), FS_FROM_START, 0);
    mem_unlock(block);
    if (got != n) r = 30;
  }
  fs_close_file(f);
  if (r != 0) {
    if (block) mem_free(block);
    return r;
  }
  *out = block;
  *length = uint32_t(n);
  return 0;
}

// A host memory stream that owns the block.
VokInterface* stream_over(win::HGLOBAL block, uint32_t length) {
  VokInterface *stream = nullptr, *setup = nullptr;
  if (vok_create_and_query(&CLSID_VokHostMemoryStream, &IID_IVokHostStream, &stream,
                           &IID_IVokHostMemoryStreamSetup, &setup) != VOK_OK ||
      !stream || !setup) {
    if (stream) vok_unk_release(stream);
    if (setup) vok_unk_release(setup);
    mem_free(block);
    return nullptr;
  }
  const auto& u = *reinterpret_cast<const VokMemoryStreamSetupOps*>(setup->ops);
  const VokResult r = u.set_buffer(setup, 0, 1, block.v, length, 1024);
  vok_unk_release(setup);
  if (r != VOK_OK) {
    vok_unk_release(stream);
    mem_free(block);
    return nullptr;
  }
  return stream;
}

// A tag of the location range that the icon does not use yet (0: none).
int16_t free_location_tag(IconId icon) {
  for (int16_t t = kTagLocationFirst; t <= kTagLocationLast; ++t)
    if (nd_get_len(icon, t) == 0 && nd_get_len(icon, int16_t(t + 2000)) == 0) return t;
  return 0;
}

// ---- Pictures ----

win::RECT centred_place(MediaElement* e);
win::RECT union_of(const win::RECT& a, const win::RECT& b);

// The picture is rewritten in its own file: its bitmap records stay where
// they are, or each import would leave copies of them behind.
int32_t keep_bitmap_record(PigContext* s) {
  auto* copy =
      reinterpret_cast<PigCopyContext*>(reinterpret_cast<char*>(s) - offsetof(PigCopyContext, source));
  return pig_record_bitmap_record_as_is(&copy->dest, s->item, static_cast<uint32_t>(s->item_length));
}

// What is appended behind a picture's items was made from the default
// drawing state, not from the one those items leave in the recorder: go
// back to it, so that the next item writes the changes it needs.
void restart_state(PigCopyContext* copy) {
  PigDrawState fresh;
  pig_state_init(&fresh);
  copy->dest_states[1].style = fresh.style;
  copy->dest_states[1].changed = static_cast<uint16_t>((PIG_CHANGED_LINE_PATTERN << 1) - 1);
}

}  // namespace

int med_append_media_item(IconId icon, const uint8_t* block, uint32_t size, const win::RECT& r) {
  const int file = nd_id_file(icon);
  const RecordId old = cl_display_record(icon);
  PigPicture made{};
  int e = PIG_OK;
  if (old) {
    win::HGLOBAL stored = rm_get_record(old);
    if (!stored) return MED_ERR_PLACE;
    win::HGLOBAL source = mem_dup(stored);
    rm_release_record(old, 0);
    if (!source) return MED_ERR_MEMORY;
    auto* copy = new (std::nothrow) PigCopyContext{};
    if (!copy || pig_copy_begin(copy, source, file, file) != PIG_OK) {
      delete copy;
      mem_free(source);
      return MED_ERR_PLACE;
    }
    copy->table.entry[PIG_BITMAP_RECORD] = keep_bitmap_record;
    e = pig_copy_run(copy);
    restart_state(copy);
    if (e == PIG_OK) e = pig_record_media(&copy->dest, &r, 0, nullptr, block, size);
    // The display's bounds take in the item's place when it is known, or
    // the editor, opening the display at its recorded place, would move
    // everything by the difference.
    win::RECT origin{};
    const bool have_origin = pig_get_recorded_bounds(source, file, &origin);
    copy->source.bounds = union_of(copy->source.bounds, r);
    made = pig_copy_end(copy);
    if (made.picture && have_origin) {
      const win::RECT whole = union_of(origin, r);
      pig_set_recorded_bounds(made.picture, made.file, &whole);
    }
    delete copy;
    mem_free(source);
  } else {
    PigContext c{};
    PigDrawState emitted, pending;
    pig_state_init(&emitted);
    pig_state_init(&pending);
    c.emitted = &emitted;
    c.pending = &pending;
    e = pig_open_writer(file, &c, 512, 512);
    if (e == PIG_OK) e = pig_record_media(&c, &r, 0, nullptr, block, size);
    if (r.right > r.left && r.bottom > r.top) c.bounds = r;
    made = pig_close(&c);
  }
  if (e != PIG_OK || !made.picture) {
    mem_free(made.picture);
    return MED_ERR_MEMORY;
  }
  RecordId id = old;
  if (!id) id = nd_new_graphics_record(icon);
  if (!id || rm_put_record(id, PIG_RECORD_TYPE, made.picture, mem_get_size(made.picture)) != 0) {
    mem_free(made.picture);
    return MED_ERR_PLACE;
  }
  rm_release_record(id, 0);
  nd_mark_changed(icon);
  return 0;
}

namespace {

win::RECT union_of(const win::RECT& a, const win::RECT& b) {
  if (a.right <= a.left || a.bottom <= a.top) return b;
  if (b.right <= b.left || b.bottom <= b.top) return a;
  return win::RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                   std::max(a.bottom, b.bottom)};
}

// Frees what a copy's reading side holds, as pig_copy_end does, so that
// it can read a second picture.
void close_copy_source(PigCopyContext* copy) {
  mem_free(copy->source_states[1].color_table);
  copy->source_states[1].color_table = nullptr;
  if (copy->source.palette) {
    win::DeleteObject(copy->source.palette);
    copy->source.palette = win::HPALETTE();
  }
  pig_close(&copy->source);
  for (PigDrawState& st : copy->source_states) pig_state_init(&st);
}

}  // namespace

int med_append_picture(IconId icon, win::HGLOBAL picture) {
  if (pig_check(picture) != PIG_OK) return 8013;
  const int file = nd_id_file(icon);
  const RecordId old = cl_display_record(icon);
  win::HGLOBAL source{};
  if (old) {
    win::HGLOBAL stored = rm_get_record(old);
    if (!stored) return MED_ERR_PLACE;
    source = mem_dup(stored);
    rm_release_record(old, 0);
    if (!source) return MED_ERR_MEMORY;
  }
  auto* copy = new (std::nothrow) PigCopyContext{};
  if (!copy || pig_copy_begin(copy, source ? source : picture, file, file) != PIG_OK) {
    delete copy;
    mem_free(source);
    return MED_ERR_PLACE;
  }
  win::RECT bounds{}, origin{};
  int e = PIG_OK;
  if (source) {
    // The display's own bitmap records stay where they are; the imported
    // picture's bitmaps are recorded anew.
    copy->table.entry[PIG_BITMAP_RECORD] = keep_bitmap_record;
    e = pig_copy_run(copy);
    bounds = copy->source.bounds;
    pig_get_recorded_bounds(source, file, &origin);
    close_copy_source(copy);
    restart_state(copy);
    copy->table.entry[PIG_BITMAP_RECORD] = pig_copy_bitmap_record;
    if (e == PIG_OK) e = pig_open_reader(picture, file, &copy->source);
  }
  if (e == PIG_OK) e = pig_copy_run(copy);
  win::RECT added{}, added_origin{};
  added = copy->source.bounds;
  pig_get_recorded_bounds(picture, file, &added_origin);
  copy->source.bounds = union_of(bounds, added);
  PigPicture made = pig_copy_end(copy);
  delete copy;
  mem_free(source);
  if (e != PIG_OK || !made.picture) {
    mem_free(made.picture);
    return e == PIG_ERR_MEMORY || !made.picture ? MED_ERR_MEMORY : MED_ERR_PLACE;
  }
  const win::RECT whole = union_of(origin, added_origin);
  pig_set_recorded_bounds(made.picture, made.file, &whole);
  RecordId id = old;
  if (!id) id = nd_new_graphics_record(icon);
  if (!id || rm_put_record(id, PIG_RECORD_TYPE, made.picture, mem_get_size(made.picture)) != 0) {
    mem_free(made.picture);
    return MED_ERR_PLACE;
  }
  rm_release_record(id, 0);
  nd_mark_changed(icon);
  return 0;
}

namespace {

// Text and vector pictures through the picture importers: what the
// importer hands back is placed into the display; text it delivered by
// itself is not.
int import_through_importer(const ImportRequest& q) {
  const int16_t type = nd_icon_type(q.icon);
  if (type != ND_DISPLAY && type != ND_INTERACTION) return MED_ERR_PLACE;
  if (q.icon == img_current_icon() && img_edit_state().suspended != q.icon) return MED_ERR_PLACE;
  win::HGLOBAL list = imp_load_importers("*.imp", IMP_INTERFACE_VERSION);
  ImportPicture picture{};
  int32_t delivered = 0;
  const int32_t result = imp_import_file(list, q.path, &picture, 0, &delivered, q.icon,
                                         q.show_errors ? IMP_FLAG_SHOW_ERRORS : 0);
  int r = imp_error_code(result);
  // Text an importer delivered through the callback stays in the service's
  // own text object, which goes with the import: nothing reached the
  // display, so the import is not reported as done.
  if (r == 0 && (delivered || !picture.picture)) r = MED_ERR_PLACE;
  // Into the presentation window without a point, the picture's objects
  // are centred there; elsewhere, or when they cannot be moved, they keep
  // the importer's place.
  if (r == 0 && q.centre && !q.has_point) {
    if (win::HGLOBAL moved =
            med_centre_picture(picture.picture, nd_id_file(q.icon), q.icon, med_stage_centre())) {
      mem_free(picture.picture);
      picture.picture = moved;
    }
  }
  if (r == 0) r = med_append_picture(q.icon, picture.picture);
  if (picture.picture) mem_free(picture.picture);
  imp_free_importers(list);
  return r;
}

// The element block of a picture file for the icon: its bytes in a new
// data record of the icon's file, or a link under a new location tag. On
// failure the caller gives back what was made (`undo_image_element`).
int build_image_element(IconId icon, const FilePath* file, const std::string& path, bool stored,
                        MediaElement* e, std::vector<uint8_t>* block, int16_t* tag) {
  med_elem_init(e, MED_ELEM_BASE);
  med_elem_set_icon(e, icon);
  MediaData* m = med_data_new(stored ? MED_RECORD : MED_LINKED);
  if (!m) return MED_ERR_MEMORY;
  med_elem_set_media(e, m, 0);
  char format[MED_FORMAT_SIZE] = "";
  med_format_by_extension(path.c_str(), format, sizeof format);
  int r = 0;
  if (stored) {
    med_data_bind_icon(m, icon, 0);
    win::HGLOBAL bytes{};
    uint32_t length = 0;
    r = read_file(file, &bytes, &length);
    VokInterface* s = r == 0 ? stream_over(bytes, length) : nullptr;
    if (r == 0 && !s) r = MED_ERR_MEMORY;
    if (r == 0) r = med_data_import_from_stream(m, s, format);
    if (s) vok_unk_release(s);
  } else {
    *tag = free_location_tag(icon);
    if (!*tag) r = MED_ERR_MEMORY;
    if (r == 0) med_data_bind_icon(m, icon, *tag);
    if (r == 0) r = mv_store_file_location(icon, *tag, path.c_str()) == 0 ? 0 : MED_ERR_MEMORY;
    if (r == 0) med_data_set_format(m, format);
  }
  char name[MED_ELEM_NAME_SIZE] = "";
  fsp_get_name(file, name, sizeof name);
  std::memcpy(e->name, name, sizeof e->name);
  e->name[sizeof e->name - 1] = 0;
  if (r == 0) {
    block->resize(med_elem_stored_size(e, 0));
    r = block->empty() ? MED_ERR_MEMORY : med_elem_store(e, block->data(), 0);
  }
  return r;
}

// Nothing holds the new bytes: they are given back.
void undo_image_element(IconId icon, MediaElement* e, int16_t tag) {
  if (e->media && e->media->kind == MED_RECORD) med_data_discard(e->media);
  if (tag) {
    nd_delete_block(icon, tag);
    nd_delete_block(icon, int16_t(tag + 2000));
  }
}

int import_image(const ImportRequest& q, const std::string& path, bool stored) {
  const int16_t type = nd_icon_type(q.icon);
  if (type != ND_DISPLAY && type != ND_INTERACTION) return MED_ERR_PLACE;
  // The display open for editing writes its objects over the stored picture
  // when it is stored, which would lose the import.
  if (q.icon == img_current_icon() && img_edit_state().suspended != q.icon) return MED_ERR_PLACE;
  MediaElement e;
  std::vector<uint8_t> block;
  int16_t tag = 0;
  int r = build_image_element(q.icon, q.path, path, stored, &e, &block, &tag);
  win::RECT at{};
  if (q.has_point && r == 0)
    at = med_place_at(&e, q.point);
  else if (q.centre && r == 0)
    at = centred_place(&e);
  if (r == 0) r = med_append_media_item(q.icon, block.data(), uint32_t(block.size()), at);
  if (r != 0) undo_image_element(q.icon, &e, tag);
  med_elem_destroy(&e);
  return r;
}

// ---- Sounds ----

// The location tags the icon holds before the import.
std::vector<int16_t> location_tags(IconId icon) {
  std::vector<int16_t> tags;
  for (int16_t t = kTagLocationFirst; t <= kTagLocationLast; ++t)
    if (nd_get_len(icon, t) != 0) tags.push_back(t);
  return tags;
}

void drop_location_tags(IconId icon, const std::vector<int16_t>& tags) {
  for (int16_t t : tags) {
    nd_delete_block(icon, t);
    nd_delete_block(icon, int16_t(t + 2000));
  }
}

int import_sound(const ImportRequest& q, const std::string& path, bool stored) {
  if (nd_icon_type(q.icon) != ND_SOUND) return MED_ERR_PLACE;
  win::SoundFileData file;
  switch (win::SoundFileRead(path.c_str(), &file)) {
    case win::SOUNDFILE_OK:
      break;
    case win::SOUNDFILE_NOT_FOUND:
      return 2;
    case win::SOUNDFILE_TOO_LARGE:
      return MED_ERR_MEMORY;
    default:
      return MED_ERR_DOES_NOT_FIT;
  }
  if (stored) return med_store_sound(q.icon, file);
  const auto length = static_cast<uint32_t>(file.samples.size());
  uint8_t header[SND_HEADER_SIZE];
  snd_write_header(header, file.channels, file.bits, file.rate, length);
  SoundFormat format;
  if (snd_read_header(header, SND_HEADER_SIZE, length, &format) != SND_OK) return MED_ERR_DOES_NOT_FIT;
  const std::vector<int16_t> old_tags = location_tags(q.icon);
  const bool had_header = nd_get_len(q.icon, SND_TAG_HEADER) != 0;
  if (xmo_store_icon_file(q.icon, path.c_str()) != 0) return MED_ERR_MEMORY;
  // The location now names the file; a stored sound would be played first.
  std::vector<int16_t> others;
  for (int16_t t : old_tags)
    if (t != MV_TAG_LOCATION) others.push_back(t);
  drop_location_tags(q.icon, others);
  if (had_header) nd_delete_block(q.icon, SND_TAG_HEADER);
  MediaData* old = med_data_new(MED_CHUNKED);
  if (old) {
    med_data_bind_icon(old, q.icon, 0);
    med_data_discard(old);
    med_data_destroy(old);
  }
  return 0;
}

}  // namespace

int med_store_sound(IconId icon, const win::SoundFileData& file) {
  if (nd_icon_type(icon) != ND_SOUND) return MED_ERR_PLACE;
  const auto length = static_cast<uint32_t>(file.samples.size());
  uint8_t header[SND_HEADER_SIZE];
  snd_write_header(header, file.channels, file.bits, file.rate, length);
  SoundFormat format;
  if (snd_read_header(header, SND_HEADER_SIZE, length, &format) != SND_OK) return MED_ERR_DOES_NOT_FIT;
  // What the icon held before: removed only once the new sound is in, so
  // that a failure keeps the old one.
  const std::vector<int16_t> old_tags = location_tags(icon);
  MediaData* m = med_data_new(MED_CHUNKED);
  if (!m) return MED_ERR_MEMORY;
  med_data_bind_icon(m, icon, 0);
  win::HGLOBAL block = mem_alloc(length ? length : 1u, MEM_MOVABLE);
  int r = block ? 0 : MED_ERR_MEMORY;
  if (r == 0 && length) {
    std::memcpy(mem_lock(block), file.samples.data(), length);
    mem_unlock(block);
  }
  VokInterface* s = r == 0 ? stream_over(block, length) : nullptr;
  if (r == 0 && !s) r = MED_ERR_MEMORY;
  // The new header goes in first, the old one kept aside: a header that
  // does not fit leaves the icon as it was, and samples that do not go in
  // get their old header back.
  std::vector<uint8_t> old_header(nd_get_len(icon, SND_TAG_HEADER));
  if (!old_header.empty()) nd_get_block(icon, SND_TAG_HEADER, old_header.data(), uint16_t(old_header.size()));
  if (r == 0 && nd_put_block(icon, SND_TAG_HEADER, header, SND_HEADER_SIZE) != 0) r = MED_ERR_MEMORY;
  const bool header_written = r == 0;
  // The chunk writer switches the icon's chunk list to the new one only when
  // it is whole, and frees the old records after that.
  if (r == 0) r = med_data_import_from_stream(m, s, "kVokCfFormat_WAVE");
  if (s) vok_unk_release(s);
  if (r != 0 && header_written) {
    // The old samples are still there: their own header goes back (the
    // same room the new one took), or none when they had none.
    if (old_header.empty() ||
        nd_put_block(icon, SND_TAG_HEADER, old_header.data(), uint16_t(old_header.size())) != 0)
      nd_delete_block(icon, SND_TAG_HEADER);
  }
  med_data_destroy(m);
  if (r != 0) return r;
  drop_location_tags(icon, old_tags);
  mv_set_number_property(icon, kTagSoundLevel, 100);
  nd_mark_changed(icon);
  // The stored sound is read back as the engine will read it; without the
  // viewer services stored media still store.
  const int check = snd_check_media_info(icon);
  return check == MED_ERR_NO_SERVICES ? 0 : check;
}

namespace {

// ---- Movies ----

int import_movie(const ImportRequest& q, const std::string& path) {
  if (nd_icon_type(q.icon) != ND_MOVIE) return MED_ERR_PLACE;
  switch (mv_import_file(q.icon, path.c_str(), 1, nullptr, q.options & 1, (q.options >> 1) & 1, 0)) {
    case MV_OK:
      break;
    case 3:
    case 6:
      return MED_ERR_MEMORY;
    case MV_ERR_NO_IMPORTER:
      return MED_ERR_DOES_NOT_FIT;
    default:
      return MED_ERR_PLACE;
  }
  if (nd_get_len(q.icon, MV_TAG_POSITION) == 0) {
    const NdPoint at = q.has_point ? NdPoint{int16_t(q.point.x), int16_t(q.point.y)} : NdPoint{20, 20};
    if (nd_put_point(q.icon, MV_TAG_POSITION, &at) != 0) return MED_ERR_MEMORY;
  }
  if (nd_get_len(q.icon, MV_TAG_SIZE) == 0) {
    const NdPoint size{0, 0};
    if (nd_put_point(q.icon, MV_TAG_SIZE, &size) != 0) return MED_ERR_MEMORY;
  }
  return 0;
}

// The importer libraries' category of a file (64: none takes it).
uint32_t importer_category(uint32_t mask, const FilePath* path) {
  uint32_t found = MED_CAT_UNKNOWN;
  if (mask & (MED_CAT_IMAGE | MED_CAT_TEXT)) {
    if (win::HGLOBAL list = imp_load_importers("*.imp", 5)) {
      ImporterEntry entry{};
      if (imp_find_importer(list, path, &entry)) {
        uint8_t type[5] = {};
        fsp_get_type(path, type);
        char t[5] = {};
        for (int i = 0; i < 4; ++i) t[i] = char(std::toupper(type[i]));
        uint32_t c = MED_CAT_IMAGE;
        if (!std::strncmp(t, "RTF", 3) || !std::strncmp(t, "TXT", 3)) c = mask & MED_CAT_TEXT;
        if (!std::strncmp(t, "WMF", 3)) c = mask & MED_CAT_VECTOR;
        if (c) found = c;
      }
      imp_free_importers(list);
    }
  }
  if (found == MED_CAT_UNKNOWN && (mask & MED_CAT_MOVIE)) {
    if (win::HGLOBAL list = imp_load_importers("*.imm", 5)) {
      ImporterEntry entry{};
      if (imp_find_importer(list, path, &entry)) found = MED_CAT_MOVIE;
      imp_free_importers(list);
    }
    if (found == MED_CAT_UNKNOWN && mv_file_kind(path_text(path).c_str()) == MV_KIND_DRIVER)
      found = MED_CAT_MOVIE;
  }
  return found;
}

}  // namespace

MediaImport* medimp_new() {
  return new (std::nothrow) MediaImport{};
}
int medimp_init(MediaImport*) {
  return 0;
}
void medimp_shutdown(MediaImport* service) {
  // What the last import dialog left goes with the program.
  impdlg_shutdown();
  impview_shutdown();
  delete service;
}

int16_t med_icon_type_for_category(uint32_t c) {
  if (c & MED_CAT_PICTURE_LIKE) return ND_DISPLAY;
  if (c & MED_CAT_SOUND) return ND_SOUND;
  if (c & MED_CAT_MOVIE) return ND_MOVIE;
  return 0;
}

uint32_t med_categories_for_icon_type(int16_t type) {
  switch (type) {
    case ND_DISPLAY:
    case ND_INTERACTION:
      return MED_CAT_IMAGE | MED_CAT_TEXT | MED_CAT_VECTOR | MED_CAT_SEVERAL;
    case ND_MOVIE:
      return MED_CAT_MOVIE;
    case ND_SOUND:
      return MED_CAT_SOUND;
    default:
      return 0;
  }
}

bool med_category_fits_type(uint32_t c, int16_t type) {
  switch (type) {
    case ND_DISPLAY:
    case ND_INTERACTION:
      return (c & MED_CAT_PICTURE_LIKE) != 0 && only_bits(c, MED_CAT_PICTURE_LIKE | MED_CAT_SEVERAL);
    case ND_MOVIE:
      return c == MED_CAT_MOVIE;
    case ND_SOUND:
      return c == MED_CAT_SOUND;
    default:
      return false;
  }
}

bool med_category_fits_icon(uint32_t c, IconId icon) {
  if (!icon || !nd_is_valid_icon(icon) || nd_library_link(icon)) return false;
  return med_category_fits_type(c, nd_icon_type(icon));
}

int med_file_category(uint32_t mask, const FilePath* path, uint32_t* category) {
  *category = MED_CAT_UNKNOWN;
  const std::string text = path_text(path);
  VokInterface* services = med_viewer_services();
  if (!services) return MED_ERR_NO_SERVICES;
  const auto& ops = *reinterpret_cast<const VwViewerServicesOps*>(services->ops);
  VokInterface* media = nullptr;
  if (ops.media_from_file(services, text.c_str(), &media) == VOK_OK && media) {
    uint32_t c = MED_CAT_UNKNOWN;
    if (med_media_category(mask, media, &c) == 0) *category = c;
    vok_unk_release(media);
  }
  if (*category == MED_CAT_UNKNOWN) *category = importer_category(mask, path);
  return 0;
}

uint32_t med_import_kinds(int16_t icon_type) {
  return med_categories_for_icon_type(icon_type);
}

int med_find_kind(const FilePath* path, uint32_t* kind) {
  *kind = MED_CAT_UNKNOWN;
  if (!path || !fs_file_exists(path)) return 2;
  return med_file_category(MED_CAT_ANY_FILE, path, kind);
}

bool med_kind_fits(uint32_t kinds, uint32_t kind) {
  return (kind & kinds) != 0 && only_bits(kind, kinds);
}

int med_file_fits_icon(ImportRequest* q) {
  if (!q->category) {
    if (const int r = med_file_category(MED_CAT_ANY_FILE, q->path, &q->category)) return r;
  }
  return med_category_fits_icon(q->category, q->icon) ? 0 : MED_ERR_DOES_NOT_FIT;
}

int med_import_file(ImportContext* context, const ImportRequest* request) {
  (void)context;
  if (!request || !request->path) return 8004;
  ImportRequest q = *request;
  const bool stored = (q.options & MED_IMPORT_LINK) == 0;
  if (const int r = med_file_fits_icon(&q)) return r;
  const std::string path = path_text(q.path);
  if (path.empty()) return 8004;
  int r = 0;
  const uint32_t kind = q.category & ~MED_CAT_SEVERAL;
  switch (kind) {
    case MED_CAT_IMAGE:
      r = import_image(q, path, stored);
      break;
    case MED_CAT_SOUND:
      r = import_sound(q, path, stored);
      break;
    case MED_CAT_MOVIE:
      return import_movie(q, path);
    case MED_CAT_TEXT:
    case MED_CAT_VECTOR:
      r = import_through_importer(q);
      break;
    case MED_CAT_OLE:
      // No container for embedded objects on this host.
      return MED_ERR_OLE_REFUSED;
    default:
      return MED_ERR_NO_BRANCH;
  }
  if (r == 0 && !stored) nd_set_media_linked(q.icon, true);
  return r;
}

int med_import_file_to_current(ImportContext* context, const FilePath* path, uint16_t options,
                               const win::POINT* position, uint32_t category, bool show_errors) {
  IconId icon = img_current_icon();
  if (!icon && context) icon = context->display;
  if (!icon) return MED_ERR_PLACE;
  // The edits so far go into the piece first, and the display comes back
  // with the import among its objects.
  if (!img_suspend_edit()) return MED_ERR_PLACE;
  ImportRequest q;
  q.path = path;
  q.options = options;
  q.icon = icon;
  q.has_point = position != nullptr;
  if (position) q.point = *position;
  q.category = category;
  q.show_errors = show_errors;
  q.centre = position == nullptr;
  const int r = med_import_file(context, &q);
  img_resume_edit();
  return r;
}

int med_import_one_into(ImportContext* context, win::HWND window, int16_t type, const char* name,
                        bool ask_type, const MedImportIntoIcon& import,
                        const MedImportIntoCurrent& to_current) {
  if (!type) return MED_ERR_DOES_NOT_FIT;
  IconId made = 0;
  switch (wl_window_kind(window)) {
    case WK_LIBRARY: {
      const int entry = clcmd_library_entry_of(window);
      if (!entry) return MED_ERR_PLACE;
      made = clcmd_make_library_icon(entry, type, name, 0, false);
      if (!made) return MED_ERR_MEMORY;
      if (const int r = import(made)) {
        clcmd_delete_icon(made);
        return r;
      }
      clwnd_add_icon(entry, made);
      break;
    }
    case WK_MAP: {
      if (mark_window(MARK_PASTE) != window) return MED_ERR_PLACE;
      IconId map = 0;
      mark_get_place(MARK_PASTE, &map, nullptr);
      made = nd_create_icon(nd_id_file(map), type, name, 0);
      if (!made) return MED_ERR_MEMORY;
      // The same icon as one placed from the palette.
      map_new_icon_defaults(made);
      int needs = 0;
      MapDropRequest drop;
      drop.type = type;
      drop.icon = made;
      drop.do_not_open = true;
      drop.needs_type = &needs;
      if (!map_drop_at_paste_hand(&drop)) {
        nd_free_icon(made);
        return MED_ERR_PLACE;
      }
      if (ask_type && needs) context->ask_type = true;
      if (const int r = import(made)) {
        map_scroll_to_icon(made);
        map_clear_icon(made);
        return r;
      }
      break;
    }
    case WK_PRESENTATION:
      return to_current();
    default:
      return 0;
  }
  if (!context->first) context->first = made;
  context->last = made;
  context->made.push_back(made);
  return 0;
}

int med_import_one(ImportContext* context, const ImportOneRequest* request) {
  if (!request || !request->path) return 8004;
  uint32_t category = request->category;
  if (!category) {
    if (const int r = med_file_category(MED_CAT_ANY_FILE, request->path, &category)) return r;
  }
  char name[kNameSize + 1] = "";
  if (fsp_get_name(request->path, name, sizeof name) != 0 || !name[0]) std::strcpy(name, "Untitled");
  ImportRequest q;
  q.path = request->path;
  q.options = request->options;
  q.category = category;
  q.show_errors = request->show_errors;
  return med_import_one_into(
      context, request->window, med_icon_type_for_category(category), name, request->ask_type,
      [&](IconId icon) {
        q.icon = icon;
        return med_import_file(context, &q);
      },
      [&] {
        return med_import_file_to_current(context, request->path, request->options, nullptr, category,
                                          request->show_errors);
      });
}

namespace {

constexpr uint32_t kMemoryNeeded = 64000;
constexpr int kMessageImportFailed = 254;
constexpr int kMessageImportFailedOfSeveral = 255;

bool enough_memory() {
  win::MEMORYSTATUS st{};
  st.dwLength = sizeof st;
  win::GlobalMemoryStatus(&st);
  return st.dwAvailPhys >= kMemoryNeeded;
}

void report(int error) {
  if (error != 0 && error != MED_ERR_CANCELLED) show_message(kMessageImportFailed, oserr_error_text(error));
}

// One file's failure among several: false when the author quits the rest.
// A cancelled file goes on silently.
bool report_and_go_on(int error, bool several) {
  if (error == 0 || error == MED_ERR_CANCELLED) return true;
  if (!several) {
    report(error);
    return false;
  }
  return show_message(kMessageImportFailedOfSeveral, oserr_error_text(error)) == 1;
}

// The dialog's Cancel is the commands' silent end.
int run_dialog(uint32_t categories, FilePath** path, uint16_t* options) {
  const int r = med_run_import_dialog(categories, path, options);
  return r == IMP_CANCELLED ? MED_ERR_CANCELLED : r;
}

// The dialog's files: the panel's list when it collected one, else the
// file chosen. The paths are new and freed by the caller.
std::vector<FilePath*> chosen_files(FilePath* path) {
  std::vector<FilePath*> files;
  if (ImportFileList* list = med_take_import_files()) {
    FilePath* next = nullptr;
    while (list->next(&next) == 0) files.push_back(next);
    delete list;
  }
  if (files.empty() && path) files.push_back(fsp_copy(path));
  return files;
}

void free_files(std::vector<FilePath*>& files) {
  for (FilePath* f : files)
    if (f) fsp_free(f);
  files.clear();
}

}  // namespace

int med_import_into_icon(ImportContext* context, IconId icon, uint32_t categories, const win::POINT* position,
                         int* stored) {
  if (stored) *stored = 0;
  if (!enough_memory()) return MED_ERR_MEMORY;
  FilePath* path = nullptr;
  uint16_t options = 0;
  int r = run_dialog(categories, &path, &options);
  std::vector<FilePath*> files = r == 0 ? chosen_files(path) : std::vector<FilePath*>{};
  int failed = 0;
  for (FilePath* file : files) {
    if (!file) continue;
    ImportRequest q;
    q.path = file;
    q.icon = icon;
    q.options = options;
    q.has_point = position != nullptr;
    if (position) q.point = *position;
    q.show_errors = true;
    const int one = med_import_file(context, &q);
    if (one != 0) failed = one;
    if (!report_and_go_on(one, files.size() > 1)) break;
  }
  if (r == 0) r = failed;
  free_files(files);
  if (path) fsp_free(path);
  cmd_forget_undo();
  if (stored && r == 0) *stored = (options & MED_IMPORT_LINK) ? 0 : 1;
  return r;
}

int med_import_into_window(ImportContext* context, win::HWND window, uint32_t categories) {
  if (!enough_memory()) return MED_ERR_MEMORY;
  FilePath* path = nullptr;
  uint16_t options = 0;
  int r = run_dialog(categories, &path, &options);
  if (r != 0) return r;
  std::vector<FilePath*> files = chosen_files(path);
  med_import_begin(context, window);
  IconId made = 0;  // the icon this command's last file made
  for (FilePath* file : files) {
    if (!file) continue;
    // After the first, a file goes into the icon the last one made when it
    // takes it (the pictures of one display), else into an icon of its own.
    ImportRequest more;
    more.path = file;
    more.icon = made;
    more.options = options;
    more.show_errors = true;
    int one = 0;
    if (made && med_file_fits_icon(&more) == 0) {
      one = med_import_file(context, &more);
    } else {
      ImportOneRequest q;
      q.window = window;
      q.path = file;
      q.options = options;
      q.show_errors = true;
      q.ask_type = true;
      one = med_import_one(context, &q);
      if (one == 0) made = context->last;
    }
    if (one != 0) r = one;
    if (!report_and_go_on(one, files.size() > 1)) break;
  }
  med_import_end(context, window);
  free_files(files);
  fsp_free(path);
  return r;
}

void med_import_begin(ImportContext* context, win::HWND window) {
  const int kind = wl_window_kind(window);
  // Files for the display open for editing: its edits go into the piece
  // once for all of them, and it opens again with them at the end.
  if (kind == WK_PRESENTATION) {
    const IconId open = img_current_icon();
    *context = ImportContext{};
    if (open && img_suspend_edit()) context->display = open;
    return;
  }
  if (kind != WK_MAP && kind != WK_LIBRARY) return;
  *context = ImportContext{};
  map_deselect_all(window);
}

void med_import_end(ImportContext* context, win::HWND window) {
  const int kind = wl_window_kind(window);
  if (kind == WK_PRESENTATION) {
    if (context->display) img_resume_edit();
    context->display = 0;
    return;
  }
  if ((kind != WK_MAP && kind != WK_LIBRARY) || !context->first) return;
  // A library's icons stand in the main list of its root, icon 2.
  const IconId root =
      kind == WK_LIBRARY ? nd_make_id(nd_id_file(context->first), CLIB_ROOT_ICON) : map_window_root(window);
  if (kind == WK_LIBRARY) {
    clwnd_refresh_file(nd_id_file(context->first));
    map_set_selection_library(nd_id_file(root));
  }
  // The new icons, selected, are what the edit action gathers and its Undo
  // cuts: those this import made and no other (a library puts each new
  // icon in front of the ones before it).
  map_deselect_all(window);
  for (IconId i : context->made)
    if (nd_is_valid_icon(i)) map_select_icon(i);
  EditAction a;
  a.kind = ACT_MEDIA;
  a.window = window;
  a.window_kind = kind;
  a.flags = ACT_FLAG_FILLED;
  a.map = root;
  a.first_map = a.map;
  cmd_do_action(&a);
  // One question for every response this import made: the type chosen
  // goes to each of them, not only to the first.
  if (kind == WK_MAP && context->ask_type)
    map_response_type_dialog_for(context->first, context->first, context->last);
}

int medimp_import_action(EditAction*) {
  return 1;
}

bool med_element_size(MediaElement* e, int32_t* width, int32_t* height) {
  *width = *height = 0;
  AssetInstance* instance = nullptr;
  int32_t natural[4] = {};
  const bool sized = med_elem_new_instance(e, &instance) == 0 && instance->natural_rect(natural) == VOK_OK;
  delete instance;
  if (!sized || natural[2] <= natural[0] || natural[3] <= natural[1]) return false;
  *width = natural[2] - natural[0];
  *height = natural[3] - natural[1];
  return true;
}

win::RECT med_place_at(MediaElement* e, win::POINT at) {
  int32_t w = 0, h = 0;
  med_element_size(e, &w, &h);
  return win::RECT{at.x, at.y, at.x + w, at.y + h};
}

win::POINT med_stage_centre() {
  win::RECT client{};
  if (win::HWND stage = scr_window()) win::GetClientRect(stage, &client);
  return win::POINT{(client.left + client.right) / 2, (client.top + client.bottom) / 2};
}

win::RECT med_centred_rect(int32_t width, int32_t height) {
  const win::POINT c = med_stage_centre();
  if (width <= 0 || height <= 0) return win::RECT{c.x, c.y, c.x, c.y};
  return win::RECT{c.x - width / 2, c.y - height / 2, c.x - width / 2 + width, c.y - height / 2 + height};
}

namespace {

// The picture's items as display objects, moved by the offset: false when
// it cannot be read.
bool picture_objects(win::HGLOBAL picture, int file, IconId owner, const win::POINT* position,
                     DisplayList* list) {
  dml_init(list);
  if (!dml_create(list)) return false;
  if (pig_to_display_objects(picture, file, list, owner, position, 0) == 0) return true;
  return false;
}

void free_objects(DisplayList* list) {
  if (list->memory && dml_lock(list)) {
    for (DisplayObject* o = dml_first(list); o; o = dml_next(o)) dobj_send(o, DM_REMOVE, nullptr);
    dml_unlock(list);
  }
  dml_free(list);
}

}  // namespace

win::HGLOBAL med_centre_picture(win::HGLOBAL picture, int file, IconId owner, win::POINT centre) {
  if (pig_check(picture) != PIG_OK) return win::HGLOBAL{};
  // Where the items reach as they are recorded.
  DisplayList list{};
  bool read = picture_objects(picture, file, owner, nullptr, &list);
  win::RECT reach{};
  bool any = false;
  if (read && dml_lock(&list)) {
    for (DisplayObject* o = dml_first(&list); o; o = dml_next(o)) {
      const win::RECT r = obj_rect_get(o->bounds);
      if (r.right <= r.left || r.bottom <= r.top) continue;
      reach = any ? union_of(reach, r) : r;
      any = true;
    }
    dml_unlock(&list);
  }
  free_objects(&list);
  if (!read) return win::HGLOBAL{};
  if (!any) return mem_dup(picture);
  // Made again with the origin moved by as much as the centre moves.
  win::RECT origin{};
  pig_get_recorded_bounds(picture, file, &origin);
  const win::POINT at{origin.left + centre.x - (reach.left + reach.right) / 2,
                      origin.top + centre.y - (reach.top + reach.bottom) / 2};
  win::HGLOBAL moved{};
  if (picture_objects(picture, file, owner, &at, &list)) moved = pig_conv_objects(&list, file, 0);
  free_objects(&list);
  return moved;
}

int med_fit_rect(win::RECT* r, int32_t left, int32_t top, int32_t width, int32_t height) {
  int32_t w = r->right - r->left, h = r->bottom - r->top;
  int answer = 0;
  if (w > width || h > height) {
    const int32_t over_w = w - width, over_h = h - height;
    const int p = over_h >= over_w ? win::MulDiv(height, 100, h) : win::MulDiv(width, 100, w);
    w = win::MulDiv(w, p, 100);
    h = win::MulDiv(h, p, 100);
    answer = 1;
  }
  r->left = left + ((width - w) >> 1);
  r->top = top + ((height - h) >> 1);
  r->right = r->left + w;
  r->bottom = r->top + h;
  return answer;
}

// ---- The button editor's imports ----

namespace {

// The place of a picture centred in the presentation window: its whole
// rectangle when its size is known, else the centre point.
win::RECT centred_place(MediaElement* e) {
  int32_t w = 0, h = 0;
  return med_element_size(e, &w, &h) ? med_centred_rect(w, h) : med_centred_rect(0, 0);
}

}  // namespace

int med_write_picture_record(int file, const std::vector<uint8_t>& block, const win::RECT& at,
                             RecordId* out) {
  if (!out) return 8004;
  *out = 0;
  PigContext c{};
  PigDrawState emitted, pending;
  pig_state_init(&emitted);
  pig_state_init(&pending);
  c.emitted = &emitted;
  c.pending = &pending;
  int e = pig_open_writer(file, &c, 512, 512);
  if (e == PIG_OK) e = pig_set_mode(&c, 0);
  if (e == PIG_OK) e = pig_record_media(&c, &at, 0, nullptr, block.data(), uint32_t(block.size()));
  if (e == PIG_OK && at.right > at.left && at.bottom > at.top) c.bounds = at;
  PigPicture made = pig_close(&c);
  if (e != PIG_OK || !made.picture) {
    mem_free(made.picture);
    return MED_ERR_MEMORY;
  }
  const uint16_t number = rm_new_record(rm_make_id(file, 2), PIG_RECORD_TYPE);
  const RecordId id = number ? rm_make_id(file, number) : 0;
  if (!id || rm_put_record(id, PIG_RECORD_TYPE, made.picture, mem_get_size(made.picture)) != 0) {
    // The number was taken by an empty record: it goes again.
    if (id) rm_delete_record(id);
    mem_free(made.picture);
    return number ? MED_ERR_MEMORY : 5003;
  }
  // The record manager keeps the block.
  rm_release_record(id, 0);
  *out = id;
  return 0;
}

int med_import_picture_record(ImportContext*, uint32_t categories, IconId icon, const FilePath* path,
                              RecordId* out_record, int* out_slot) {
  if (!out_record || !out_slot) return 8004;
  *out_record = 0;
  *out_slot = 0;
  if (!icon || !nd_is_valid_icon(icon)) return MED_ERR_PLACE;
  FilePath* chosen = nullptr;
  uint16_t options = 0;
  if (!path) {
    if (const int r = run_dialog(categories, &chosen, &options)) return r;
    path = chosen;
  }
  const std::string text = path_text(path);
  MediaElement e;
  std::vector<uint8_t> block;
  int16_t tag = 0;
  int r = text.empty()
              ? 2
              : build_image_element(icon, path, text, !(options & MED_IMPORT_LINK), &e, &block, &tag);
  RecordId id = 0;
  if (r == 0) r = med_write_picture_record(nd_id_file(icon), block, centred_place(&e), &id);
  if (r != 0) {
    undo_image_element(icon, &e, tag);
  } else {
    *out_record = id;
    *out_slot = nd_id_file(icon);
    nd_mark_changed(icon);
  }
  med_elem_destroy(&e);
  if (chosen) fsp_free(chosen);
  return r;
}

int med_import_sound_chunks(const FilePath* path, ChunkList* out_list, std::vector<uint8_t>* out_block) {
  if (!out_list || !out_block) return 8004;
  *out_list = ChunkList{};
  out_block->clear();
  FilePath* chosen = nullptr;
  uint16_t options = 0;
  if (!path) {
    if (const int r = run_dialog(MED_CAT_SOUND | MED_CAT_BUTTON_EDITOR, &chosen, &options)) return r;
    path = chosen;
  }
  const std::string text = path_text(path);
  const int file = nd_file_hooks().current_file ? nd_file_hooks().current_file() : 1;
  const IconId holder = nd_make_id(file, 1);
  MediaElement e;
  med_elem_init(&e, MED_ELEM_SOUND_EXPORT);
  med_elem_set_icon(&e, holder);
  int r = text.empty() || !nd_is_valid_icon(holder) ? 2 : 0;
  // The icon's own sound, if it had one, is not the import's to take.
  if (r == 0 && nd_get_len(holder, ND_TAG_CHUNKS)) r = MED_ERR_PLACE;
  if (r == 0) r = med_elem_link_file(&e, text.c_str(), !(options & MED_IMPORT_LINK), 1);
  if (r == 0) {
    out_block->resize(med_elem_stored_size(&e, 0));
    r = out_block->empty() ? MED_ERR_MEMORY : med_elem_store(&e, out_block->data(), 0);
  }
  if (r == 0) {
    // The chunks go to the caller; the icon keeps no list of them.
    ChunkList list = nd_chunks_get(holder);
    if (!list) {
      r = MED_ERR_MEMORY;
    } else {
      nd_delete_block(holder, ND_TAG_CHUNKS);
      *out_list = list;
    }
  }
  if (r != 0) {
    out_block->clear();
    med_elem_discard_data(&e);
  }
  med_elem_destroy(&e);
  if (chosen) fsp_free(chosen);
  return r;
}
