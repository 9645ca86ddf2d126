// Media objects imported into icons.
#include "media/medclip.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "components/viewer/vwcom.h"
#include "display/pigfmt.h"
#include "display/pigtext.h"
#include "display/pigutil.h"
#include "fileops/cllink.h"
#include "frame/mem32_w.h"
#include "host/pending_vok.h"
#include "host/vokstart.h"
#include "host/xasset.h"
#include "media/impdll.h"
#include "media/meddata.h"
#include "media/medelem.h"
#include "media/medfmt.h"
#include "media/medobj.h"
#include "store/ndworld.h"
#include "text/rtfimport.h"
#include "toolbox/image.h"
#include "win/clipboard.h"
#include "win/kernel.h"
#include "win/soundfile.h"

namespace {

constexpr int kNameSize = 256;
// Where rich text from a media object sits in the display, and its width.
constexpr win::RECT kTextPlace{20, 20, 500, 380};

// A stream of the object's data in a format the media services read: the
// clipboard's bitmaps as BMP files and metafile pictures as placeable
// metafiles, other formats as the services give them. 0 with the stream
// (one reference) and the format's name.
int readable_stream(VokInterface* media, const VwFormatRecord& record, const char* name,
                    VokInterface** stream, char* format, int size) {
  *stream = nullptr;
  const MedKnownFormats known = med_known_formats();
  VokInterface* setup = nullptr;
  int r = 0;
  const uint32_t id = record.format_id;
  if (id && (id == known.dib || id == known.bitmap)) {
    win::HGLOBAL dib{};
    uint32_t length = 0;
    r = med_media_data_block(media, &record, &dib, &length, 0);
    if (r == 0) r = med_dib_stream(dib, stream, &setup);
    if (dib) mem_free(dib);
    std::strncpy(format, "kVokCfFormat_BMP", size_t(size - 1));
  } else if (id && id == known.metafile) {
    r = med_metafile_stream(media, &record, stream, &setup);
    std::strncpy(format, "kVokCfFormat_WMF", size_t(size - 1));
  } else {
    VokInterface* translate = nullptr;
    VokResult made = vok_host_object() ? plugin_create_instance(vok_host_object(), &CLSID_VokMediaServices,
                                                                &IID_IVokMediaTranslate, &translate)
                                       : VOK_E_NOSERVICES;
    if (made == VOK_OK) {
      const auto& ops = *reinterpret_cast<const VwMediaTranslateOps*>(translate->ops);
      made = ops.data_stream(translate, media, &record, stream);
      vok_unk_release(translate);
    }
    r = made == VOK_OK ? 0 : vok_error_code(made);
    std::strncpy(format, name, size_t(size - 1));
  }
  format[size - 1] = 0;
  if (setup) vok_unk_release(setup);
  if (r != 0 && *stream) {
    vok_unk_release(*stream);
    *stream = nullptr;
  }
  return r;
}

// A picture of the object as a media element stored in the piece,
// appended to the display's picture.
int import_image(const MediaImportRequest& q, uint32_t category) {
  VwFormatRecord record{};
  char name[kNameSize] = "";
  int r = q.format ? med_find_media_format(q.media, q.format, &record, name, sizeof name)
                   : med_choose_media_format(category, q.media, &record, name, sizeof name, nullptr);
  if (r != 0) return r;
  VokInterface* stream = nullptr;
  char format[MED_FORMAT_SIZE] = "";
  r = readable_stream(q.media, record, name, &stream, format, sizeof format);
  if (r != 0) return r;
  MediaElement e;
  med_elem_init(&e, MED_ELEM_BASE);
  med_elem_set_icon(&e, q.icon);
  MediaData* m = med_data_new(MED_RECORD);
  if (!m) {
    vok_unk_release(stream);
    return MED_ERR_MEMORY;
  }
  med_elem_set_media(&e, m, 0);
  med_data_bind_icon(m, q.icon, 0);
  r = med_data_import_from_stream(m, stream, format);
  vok_unk_release(stream);
  std::vector<uint8_t> block;
  if (r == 0) {
    block.resize(med_elem_stored_size(&e, 0));
    r = block.empty() ? MED_ERR_MEMORY : med_elem_store(&e, block.data(), 0);
  }
  win::RECT at{};
  if (q.has_point && r == 0) {
    at = med_place_at(&e, q.point);
  } else if (q.centre && r == 0) {
    int32_t w = 0, h = 0;
    at = med_element_size(&e, &w, &h) ? med_centred_rect(w, h) : med_centred_rect(0, 0);
  }
  if (r == 0) r = med_append_media_item(q.icon, block.data(), uint32_t(block.size()), at);
  // Nothing holds the new record when the item is not in: give it back.
  if (r != 0 && m->kind == MED_RECORD) med_data_discard(m);
  med_elem_destroy(&e);
  return r;
}

// Rich text read by the text engine into a text object of its own, which
// is added to the display's picture as a text item (the display keeps what
// it held); pages after a page break become display icons of their own.
// `detected` is the answer when the object has no rich text to give.
int import_text(const MediaImportRequest& q, int detected) {
  const uint32_t rich_text = med_known_formats().rich_text;
  if (!rich_text) return detected;
  const VwFormatRecord record = med_format_record(rich_text);
  win::HGLOBAL block{};
  uint32_t size = 0;
  if (med_media_data_block(q.media, &record, &block, &size, 0) != 0 || !block) return detected;
  PigTextService service;
  pig_text_service_init(&service, q.icon);
  int r = pig_text_service_call(&service, 1, 0, nullptr) ? 0 : MED_ERR_MEMORY;
  // At the point asked for, else centred in the presentation window when
  // it goes there, else at the usual place.
  const int32_t width = kTextPlace.right - kTextPlace.left, height = kTextPlace.bottom - kTextPlace.top;
  win::RECT place = kTextPlace;
  if (q.has_point)
    place = win::RECT{q.point.x, q.point.y, q.point.x + width, q.point.y + height};
  else if (q.centre)
    place = med_centred_rect(width, height);
  if (r == 0) pig_text_service_call(&service, 20, 0, &place);
  if (r == 0)
    r = imp_error_code(rtf_import_block(service.text, block, q.icon, q.show_errors ? RTF_INTERACTIVE : 0));
  mem_free(block);
  PigTextPack pack{0, INT16_MAX, win::HGLOBAL{}, 0};
  if (r == 0 && !pig_text_service_call(&service, 21, 0, &pack)) r = MED_ERR_MEMORY;
  win::HGLOBAL picture = r == 0 ? imp_text_picture(q.icon, pack.record, pack.size, place) : win::HGLOBAL{};
  if (r == 0 && !picture) r = MED_ERR_MEMORY;
  if (r == 0) r = med_append_picture(q.icon, picture);
  if (picture) mem_free(picture);
  if (pack.record) mem_free(pack.record);
  if (service.text) pig_text_service_call(&service, 3, 0, nullptr);
  return r;
}

// A new file of the temporary folder for this process alone: a name
// nothing holds yet, tried from a random start (another user cannot know
// it beforehand and put something there), made by this open, readable by
// its owner only. Whatever is already under a name is passed over.
win::HANDLE new_temp_file(char* name) {
  char folder[win::MAX_PATH] = "";
  const win::DWORD n = win::GetTempPathA(sizeof folder, folder);
  if (n == 0 || n >= sizeof folder) return win::INVALID_HANDLE_VALUE;
  static std::mt19937 gen{std::random_device{}()};
  const win::UINT start = std::uniform_int_distribution<win::UINT>(1, 0xFFFF)(gen);
  win::SECURITY_ATTRIBUTES owner_only{sizeof(win::SECURITY_ATTRIBUTES), win::OwnerOnlySecurityDescriptor(),
                                      0};
  for (win::UINT i = 0; i < 0xFFFF; ++i) {
    const win::UINT unique = (start + i - 1) % 0xFFFF + 1;
    if (!win::GetTempFileNameA(folder, "snd", unique, name)) break;
    const win::HANDLE h = win::CreateFileA(name, win::GENERIC_WRITE, 0, &owner_only, win::CREATE_NEW,
                                           win::FILE_ATTRIBUTE_NORMAL, win::HANDLE());
    if (h != win::INVALID_HANDLE_VALUE) return h;
    if (win::GetLastError() != win::ERROR_FILE_EXISTS &&
        win::GetFileAttributesA(name) == win::INVALID_FILE_ATTRIBUTES)
      break;
  }
  return win::INVALID_HANDLE_VALUE;
}

// A sound of the object stored in the sound icon: its bytes in the format
// chosen, decoded as a sound file of that content is.
int import_sound(const MediaImportRequest& q) {
  if (nd_icon_type(q.icon) != ND_SOUND) return MED_ERR_PLACE;
  VwFormatRecord record{};
  char name[kNameSize] = "";
  int r = q.format ? med_find_media_format(q.media, q.format, &record, name, sizeof name)
                   : med_choose_media_format(MED_CAT_SOUND, q.media, &record, name, sizeof name, nullptr);
  if (r != 0) return r;
  win::HGLOBAL block{};
  uint32_t size = 0;
  if ((r = med_media_data_block(q.media, &record, &block, &size, 0)) != 0) return r;
  // The sound reader takes files: the bytes go into a temporary file of
  // our own, removed again at once.
  char temp[win::MAX_PATH] = "";
  const win::HANDLE h = new_temp_file(temp);
  if (h == win::INVALID_HANDLE_VALUE) {
    mem_free(block);
    return MED_ERR_PLACE;
  }
  win::DWORD done = 0;
  const bool written = win::WriteFile(h, mem_lock(block), size, &done, nullptr) && done == size;
  mem_unlock(block);
  win::CloseHandle(h);
  mem_free(block);
  win::SoundFileData sound;
  const int read = written ? win::SoundFileRead(temp, &sound) : win::SOUNDFILE_NOT_FOUND;
  win::DeleteFileA(temp);
  switch (read) {
    case win::SOUNDFILE_OK:
      return med_store_sound(q.icon, sound);
    case win::SOUNDFILE_TOO_LARGE:
      return MED_ERR_MEMORY;
    case win::SOUNDFILE_NOT_FOUND:
      return MED_ERR_PLACE;
    default:
      return 8013;
  }
}

}  // namespace

bool med_media_fits_icon(MediaImportRequest* q) {
  if (!q->category) {
    uint32_t c = MED_CAT_UNKNOWN;
    med_media_category(MED_CAT_ANY_FILE, q->media, &c);
    q->category = c;
  }
  const bool stored = (q->options & MED_IMPORT_LINK) == 0;
  return (q->category == MED_CAT_OLE || stored) && med_category_fits_icon(q->category, q->icon);
}

int med_import_media(ImportContext* context, const MediaImportRequest* request) {
  (void)context;
  if (!request || !request->media) return 8004;
  MediaImportRequest q = *request;
  int detected = 0;
  if (!q.category) {
    uint32_t c = MED_CAT_UNKNOWN;
    detected = med_media_category(MED_CAT_ANY_FILE, q.media, &c);
    q.category = c;
  }
  // A linked icon takes its media in the library icon.
  if (q.icon && cl_library_link_state(q.icon) == 1) q.icon = cl_resolve_library_link(q.icon);
  if (!med_media_fits_icon(&q)) return MED_ERR_NO_BRANCH;
  // The display open for editing writes its objects over its stored picture.
  if (q.icon == img_current_icon() && img_edit_state().suspended != q.icon) return MED_ERR_PLACE;
  switch (q.category & ~MED_CAT_SEVERAL) {
    case MED_CAT_IMAGE:
      return detected != 0 ? detected : import_image(q, MED_CAT_IMAGE);
    case MED_CAT_VECTOR:
      return detected;
    case MED_CAT_TEXT:
      return import_text(q, detected);
    case MED_CAT_OLE:
      // No container for embedded objects on this host.
      return MED_ERR_OLE_REFUSED;
    case MED_CAT_SOUND:
      return detected != 0 ? detected : import_sound(q);
    default:
      return MED_ERR_NO_BRANCH;
  }
}

int med_import_media_to_current(ImportContext* context, VokInterface* media, uint16_t options,
                                const win::POINT* position, uint32_t category, uint32_t format,
                                bool show_errors) {
  const IconId icon = img_current_icon();
  if (!icon) return MED_ERR_PLACE;
  // The edits so far go into the piece first, and the display comes back
  // with the import among its objects.
  if (!img_suspend_edit()) return MED_ERR_PLACE;
  MediaImportRequest q;
  q.media = media;
  q.options = options;
  q.icon = icon;
  q.has_point = position != nullptr;
  if (position) q.point = *position;
  q.category = category;
  q.format = format;
  q.show_errors = show_errors;
  q.centre = position == nullptr;
  const int r = med_import_media(context, &q);
  img_resume_edit();
  return r;
}

int med_import_media_into_window(ImportContext* context, win::HWND window, VokInterface* media,
                                 uint16_t options, uint32_t format, bool show_errors) {
  if (!media) return 8004;
  uint32_t category = MED_CAT_UNKNOWN;
  if (const int r = med_media_category(MED_CAT_ANY_FILE, media, &category)) return r;
  MediaImportRequest q;
  q.media = media;
  q.options = options;
  q.category = category;
  q.format = format;
  q.show_errors = show_errors;
  // A media object has no file name to give its icon.
  return med_import_one_into(
      context, window, med_icon_type_for_category(category), "Untitled", false,
      [&](IconId icon) {
        q.icon = icon;
        return med_import_media(context, &q);
      },
      [&] {
        return med_import_media_to_current(context, media, options, nullptr, category, format, show_errors);
      });
}

int med_clipboard_media(VokInterface** out) {
  *out = nullptr;
  if (!vok_host_object()) return MED_ERR_NO_SERVICES;
  VokInterface* drop = nullptr;
  VokResult made =
      plugin_create_instance(vok_host_object(), &CLSID_VokMediaServices, &IID_IVokDropServices, &drop);
  if (made != VOK_OK || !drop) return made == VOK_OK ? MED_ERR_NO_SERVICES : vok_error_code(made);
  made = reinterpret_cast<const VwDropServicesOps*>(drop->ops)->clipboard_media(drop, out);
  vok_unk_release(drop);
  if (made != VOK_OK || !*out) {
    *out = nullptr;
    return MED_ERR_PLACE;
  }
  return 0;
}

int med_import_clipboard_media(ImportContext* context, bool link_only, const win::POINT* position,
                               uint32_t category, uint32_t format) {
  VokInterface* media = nullptr;
  if (const int r = med_clipboard_media(&media)) return r;
  const uint16_t options = link_only ? 5 : 1;
  const int r = med_import_media_to_current(context, media, options, position, category, format, true);
  vok_unk_release(media);
  return r;
}

namespace {

// A clipboard format and the media services' name of its format.
struct ClipFormatName {
  uint32_t clipboard;
  const char* name;
};

// In the order the media services prefer them.
int clip_format_names(ClipFormatName* out) {
  const win::UINT rich_text = win::RegisterClipboardFormatA("Rich Text Format");
  out[0] = {win::CF_DIB, "kVokCfFormat_DIB"};
  out[1] = {win::CF_BITMAP, "kVokCfFormat_BITMAP"};
  out[2] = {win::CF_METAFILEPICT, "kVokCfFormat_MetafilePict"};
  out[3] = {rich_text, "Rich Text Format"};
  return rich_text ? 4 : 3;
}

}  // namespace

int med_clipboard_formats(uint32_t* out, int room, int* count) {
  if (count) *count = 0;
  if (!vok_host_object()) return MED_ERR_NO_SERVICES;
  ClipFormatName names[4];
  const int n = clip_format_names(names);
  int made = 0;
  for (int i = 0; i < n && made < room; ++i)
    if (med_format_id_of(names[i].name)) out[made++] = names[i].clipboard;
  if (count) *count = made;
  return 0;
}

bool med_accepts_format(uint32_t clipboard_format) {
  uint32_t formats[4];
  int n = 0;
  if (!clipboard_format || med_clipboard_formats(formats, 4, &n) != 0) return false;
  for (int i = 0; i < n; ++i)
    if (formats[i] == clipboard_format) return true;
  return false;
}

int med_import_clipboard(uint32_t clipboard_format, const win::POINT* point) {
  uint32_t id = 0, category = 0;
  if (clipboard_format) {
    ClipFormatName names[4];
    const int n = clip_format_names(names);
    for (int i = 0; i < n && !id; ++i)
      if (names[i].clipboard == clipboard_format) id = med_format_id_of(names[i].name);
    if (!id) return 8013;
    // The format chosen decides what it becomes, not the clipboard's first.
    category = id == med_known_formats().rich_text ? MED_CAT_TEXT : MED_CAT_IMAGE;
  }
  ImportContext context;
  return med_import_clipboard_media(&context, false, point, category, id);
}

namespace {

// The best picture format the object offers: a bitmap as the format choice
// prefers it, else the metafile picture (which the registry does not
// count as an image of its own, but the converter makes one of).
int best_picture_format(VokInterface* media, VwFormatRecord* record, char* name, int size) {
  const int r = med_choose_media_format(MED_CAT_IMAGE, media, record, name, size, nullptr);
  const uint32_t metafile = med_known_formats().metafile;
  if (r == MED_ERR_PLACE && metafile && med_find_media_format(media, metafile, record, name, size) == 0)
    return 0;
  return r;
}

// Whether the format is one a picture is made of.
bool picture_format(VokInterface* media, uint32_t format) {
  const MedKnownFormats k = med_known_formats();
  if (format == k.dib || format == k.bitmap || format == k.metafile) return format != 0;
  uint32_t category = 0;
  return med_format_category(format, media, MED_CAT_IMAGE, &category);
}

}  // namespace

int med_clipboard_display_record(ImportContext* context, MedClipRecord* out, IconId icon, uint32_t format) {
  (void)context;
  if (!out) return 8004;
  *out = MedClipRecord{};
  out->file = nd_id_file(icon);
  VokInterface* media = nullptr;
  if (const int r = med_clipboard_media(&media)) return r;
  VwFormatRecord record{};
  char name[kNameSize] = "";
  int r = format ? med_find_media_format(media, format, &record, name, sizeof name)
                 : best_picture_format(media, &record, name, sizeof name);
  if (r == 0 && !picture_format(media, record.format_id)) r = 8013;
  VokInterface* stream = nullptr;
  char stream_format[MED_FORMAT_SIZE] = "";
  if (r == 0) r = readable_stream(media, record, name, &stream, stream_format, sizeof stream_format);
  vok_unk_release(media);
  if (r != 0) return r;
  // The picture's bytes live in the element's own block, so the record
  // holds everything it draws.
  MediaElement e;
  med_elem_init(&e, MED_ELEM_BASE);
  med_elem_set_icon(&e, icon);
  MediaData* m = med_data_new(MED_MEMORY);
  if (!m) r = MED_ERR_MEMORY;
  if (r == 0) {
    med_elem_set_media(&e, m, 0);
    med_data_bind_icon(m, icon, 0);
    r = med_data_import_from_stream(m, stream, stream_format);
  }
  vok_unk_release(stream);
  std::vector<uint8_t> block;
  if (r == 0) {
    block.resize(med_elem_stored_size(&e, 0));
    r = block.empty() ? MED_ERR_MEMORY : med_elem_store(&e, block.data(), 0);
  }
  int32_t w = 0, h = 0;
  const win::RECT at =
      r == 0 && med_element_size(&e, &w, &h) ? med_centred_rect(w, h) : med_centred_rect(0, 0);
  RecordId id = 0;
  if (r == 0) r = med_write_picture_record(out->file, block, at, &id);
  med_elem_destroy(&e);
  if (r == 0) out->record = id;
  return r;
}

int imp_clipboard_picture(ImportContext* context, win::HGLOBAL* picture, int* file, IconId icon,
                          uint32_t format) {
  if (!picture || !file) return 8004;
  *picture = win::HGLOBAL{};
  *file = 0;
  MedClipRecord where;
  if (const int r = med_clipboard_display_record(context, &where, icon, format)) return r;
  win::HGLOBAL stored = rm_get_record(where.record);
  win::HGLOBAL copy = stored ? mem_dup(stored) : win::HGLOBAL{};
  if (stored) rm_release_record(where.record, 0);
  // The record only carried the picture here: the element holds its
  // medium's bytes itself, so the copy draws without it.
  rm_delete_record(where.record);
  if (!copy) return MED_ERR_MEMORY;
  *picture = copy;
  *file = where.file;
  return 0;
}
