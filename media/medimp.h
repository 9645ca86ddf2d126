// Media import: which import category a file is, which icon types take
// which categories, the import of one file into one icon (pictures into a
// display's picture, sounds as the sound icon's header and chunks, movies
// through the movie drivers) and the import of one file into a window as a
// new icon at the paste hand or a new library icon.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "frame/fspglue.h"
#include "media/medfmt.h"
#include "store/chunk.h"
#include "store/node.h"
#include "store/record.h"
#include "win/soundfile.h"
#include "win/user.h"

// The module's service object; start-up and shut-down have nothing to do.
struct MediaImport {};
MediaImport* medimp_new();
int medimp_init(MediaImport* service);
void medimp_shutdown(MediaImport* service);

// Categories beyond medfmt's single kinds.
constexpr uint32_t MED_CAT_SEVERAL = 256;
constexpr uint32_t MED_CAT_ANY_FILE = 31;
// What display and interaction icons take.
constexpr uint32_t MED_CAT_PICTURE_LIKE = MED_CAT_IMAGE | MED_CAT_TEXT | MED_CAT_VECTOR | MED_CAT_OLE;

// Request options.
constexpr uint16_t MED_IMPORT_LINK = 4;  // link to the file instead of storing it

// Import answers.
constexpr int MED_ERR_MEMORY = 8;
constexpr int MED_ERR_PLACE = 8006;
constexpr int MED_ERR_NO_SERVICES = 8011;
constexpr int MED_ERR_DOES_NOT_FIT = 8012;
constexpr int MED_ERR_OLE_REFUSED = 8014;
constexpr int MED_ERR_CANCELLED = 8015;
constexpr int MED_ERR_NO_BRANCH = 5004;

// One import command's state across its files.
struct ImportContext {
  bool ask_type = false;  // a new icon went onto an interaction and needs its response type
  IconId first = 0;       // the first and last icons this import made
  IconId last = 0;
  std::vector<IconId> made;  // every icon it made, in order
  IconId display = 0;        // the display open for editing, held stored from begin to end
};

struct ImportRequest {
  const FilePath* path = nullptr;
  uint16_t options = 0;
  IconId icon = 0;
  bool has_point = false;
  win::POINT point{};
  uint32_t category = 0;  // 0: detect
  bool show_errors = false;
  // Without a point: centred in the presentation window (an import into
  // the display open there) instead of at the picture's own place.
  bool centre = false;
};

// The icon type a category makes (0: none) and the categories a type
// takes; whether a category fits a type and an icon (never icon 0, never
// an icon linked to a library icon).
int16_t med_icon_type_for_category(uint32_t category);
uint32_t med_categories_for_icon_type(int16_t type);
bool med_category_fits_type(uint32_t category, int16_t type);
bool med_category_fits_icon(uint32_t category, IconId icon);

// The category of a file under a mask: 0 and the category (64 when no
// reader, importer or driver takes it), 8011 without viewer services.
int med_file_category(uint32_t mask, const FilePath* path, uint32_t* category);
// The category is detected first when the request has none; 8012 when it
// does not fit the icon.
int med_file_fits_icon(ImportRequest* request);

// A media element's stored block appended as a media item behind what the
// icon's display picture held (the picture is made when it has none), at
// the rectangle: 0, 8 when memory runs out, 8006 when the picture cannot be
// read or written.
int med_append_media_item(IconId icon, const uint8_t* block, uint32_t size, const win::RECT& r);

// The items of a picture (an importer's, or one made here) appended behind
// what the icon's display picture held; the display's bounds grow by the
// picture's. 0, 8013 for a damaged picture, 8 or 8006.
int med_append_picture(IconId icon, win::HGLOBAL picture);

// Decoded sound samples stored in a sound icon as its header and chunks
// (the sound it held is replaced once the new one is in; a failure keeps
// it), read back as the engine reads it: 0 or an import answer.
int med_store_sound(IconId icon, const win::SoundFileData& sound);

// Imports one file into one existing icon: 0 or an import answer. A sound
// that fails to import leaves the icon's old sound as it was.
int med_import_file(ImportContext* context, const ImportRequest* request);

// The ImportMedia function's view of the same: the categories an icon
// type takes (its import kinds); the category of a file (0 with it, 2 when
// the file is missing, 8011 without viewer services); whether a category
// fits a set of kinds (some bit in common and none outside).
uint32_t med_import_kinds(int16_t icon_type);
int med_find_kind(const FilePath* path, uint32_t* kind);
bool med_kind_fits(uint32_t kinds, uint32_t kind);

// The same into the display open for editing, which is stored first and
// opened again with the import: 8006 when none is open or it cannot be
// stored.
int med_import_file_to_current(ImportContext* context, const FilePath* path, uint16_t options,
                               const win::POINT* position, uint32_t category, bool show_errors);

// Imports one file into a map window (a new icon at the paste hand, which
// must lie in that window) or a library window (a new library icon): 0 or
// an import answer; the new icon or library icon is removed again on
// failure; the presentation window takes it into the display open for
// editing (8006 when none is). Other windows answer 0 with nothing done.
struct ImportOneRequest {
  win::HWND window = nullptr;
  const FilePath* path = nullptr;
  uint16_t options = 0;
  uint32_t category = 0;  // 0: detect
  bool show_errors = false;
  bool ask_type = false;
};
int med_import_one(ImportContext* context, const ImportOneRequest* request);
// What med_import_one does with the window, for any source: a new icon of
// the type and name goes where the window puts it and `import` fills it
// (the icon goes again when that fails); the presentation window leaves it
// all to `to_current`. 8012 for type 0.
using MedImportIntoIcon = std::function<int(IconId)>;
using MedImportIntoCurrent = std::function<int()>;
int med_import_one_into(ImportContext* context, win::HWND window, int16_t type, const char* name,
                        bool ask_type, const MedImportIntoIcon& import,
                        const MedImportIntoCurrent& to_current);

// The import dialog (media/impdlg): 0 with a new path the caller frees and
// the dialog's options (bit 4: link; bits 1 and 2 the movie options), 8006
// when cancelled, or the filter's error; `set_path` gets 1 when the dialog
// ended with Set Path. Tests put in their own dialog, whose answer is then
// the dialog's.
using MedImportDialog = int (*)(uint32_t categories, FilePath** path, uint16_t* options);
void med_set_import_dialog(MedImportDialog dialog);
int med_run_import_dialog(uint32_t categories, FilePath** path, uint16_t* options, int* set_path = nullptr);

// The import commands: at least 64000 bytes of free memory (else 8), the
// dialog (its Cancel answers 8015), then the chosen file (or each file the
// dialog's panel collected) into the icon (`stored` gets 1 unless it was
// linked) or through med_import_one into the window between
// med_import_begin and med_import_end. A failure shows message 254 with
// the error's text; Cancel (8015) ends silently.
int med_import_into_icon(ImportContext* context, IconId icon, uint32_t categories, const win::POINT* position,
                         int* stored);
int med_import_into_window(ImportContext* context, win::HWND window, uint32_t categories);

// The bracket around imports into a window: for map and library windows
// the context is cleared and the selection removed first; at the end the
// map's new icons become one edit action that Undo takes away (and a new
// response asks for its type), and a library window shows its new icons.
void med_import_begin(ImportContext* context, win::HWND window);
void med_import_end(ImportContext* context, win::HWND window);
// The edit action of an import into a map: the imports have made the
// icons, which are selected; the action keeps them for Undo. 1.
struct EditAction;
int medimp_import_action(EditAction* action);

// The natural size of an element's picture: false when it is not known.
struct MediaElement;
bool med_element_size(MediaElement* e, int32_t* width, int32_t* height);
// The element's place with its top-left corner at the point: its natural
// size there, or an empty rectangle when the size is not known.
win::RECT med_place_at(MediaElement* e, win::POINT at);
// The centre of the presentation window's client area (halves rounded
// toward zero); (0, 0) when there is no presentation window.
win::POINT med_stage_centre();
// Where a picture of that size goes centred on the presentation window:
// its rectangle, or an empty one at the centre when the size is unknown.
win::RECT med_centred_rect(int32_t width, int32_t height);
// A new picture holding the picture's items moved so that the box they
// reach is centred on `centre` (the file is the picture's): none when the
// picture cannot be read or turned into objects, or memory runs out; a
// picture that reaches nowhere is copied as it is.
win::HGLOBAL med_centre_picture(win::HGLOBAL picture, int file, IconId owner, win::POINT centre);

// Centres `r` in the box, shrinking it proportionally when it does not fit:
// 0 when it fitted as it was, 1 when it was scaled.
int med_fit_rect(win::RECT* r, int32_t left, int32_t top, int32_t width, int32_t height);

// The button editor's dialogs ask with this bit among the categories.
constexpr uint32_t MED_CAT_BUTTON_EDITOR = 0x4000;

// A new display record of the file holding the one media item (a stored
// element's block) at the place, drawn in mode 0: 0 with its id, 8 when it
// cannot be written (no record is left then), 5003 without a free number.
int med_write_picture_record(int file, const std::vector<uint8_t>& block, const win::RECT& at, RecordId* out);

// The button editor's imports. A picture file (asked for with the
// categories when no path is given) becomes a new display record of the
// icon's file holding one element, centred in the presentation window:
// its record id and file slot are handed out. A sound file (asked for
// likewise) is stored as chunks (or linked) through icon 1 of the current
// file: the element's stored block and the chunk list go to the caller,
// the icon keeps neither; 8 when no chunk list came.
int med_import_picture_record(ImportContext* context, uint32_t categories, IconId icon, const FilePath* path,
                              RecordId* out_record, int* out_slot);
int med_import_sound_chunks(const FilePath* path, ChunkList* out_list, std::vector<uint8_t>* out_block);
