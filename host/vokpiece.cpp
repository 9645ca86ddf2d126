// Engine services: the running piece's expressions, variables, icons,
// files and stage as components reach them.
#include "host/vokpiece.h"

#include <cstring>
#include <string>
#include <vector>

#include "display/color_w.h"
#include "display/pigdraw.h"
#include "display/pigfmt.h"
#include "display/screen_w.h"
#include "engine/exkernel.h"
#include "engine/exvalues.h"
#include "engine/pending.h"
#include "expr/ev_scan.h"
#include "expr/eval.h"
#include "expr/evexpr.h"
#include "expr/evparse.h"
#include "fileops/cldisp.h"
#include "fileops/open.h"
#include "frame/fs_w.h"
#include "frame/fspglue.h"
#include "frame/mem32_w.h"
#include "frame/wnd_w.h"
#include "host/events.h"
#include "host/pending.h"
#include "host/pending_vok.h"
#include "host/ucdobj.h"
#include "host/vokfdata.h"
#include "host/vokgc.h"
#include "host/vokstart.h"
#include "host/vokvalue.h"
#include "host/xfsp.h"
#include "host/xtoolreg.h"
#include "store/ndhooks.h"
#include "store/node.h"
#include "store/record.h"
#include "win/gdi.h"
#include "win/gdi_bitmap.h"
#include "win/gdi_metafile.h"
#include "win/kernel.h"

// Carries out what components ask of the running piece: pictures of display icons, palettes,
// expressions, variables, file names, the stage's drawing context and events. A component first
// calls get_engine_services, which needs an open piece, and then works through the operations in
// kServicesOps. Most operations check their arguments, clear the output, find the current file or
// icon, call the engine and turn its error into a component result. Handles and interfaces
// returned belong to the component, so palettes are copied and pictures are rendered into new
// blocks.
const VokIID IID_IVokEngineAccess = {
    0x73D73CFA, 0x54E9, 0x11CF, {0x96, 0x7F, 0x08, 0x00, 0x07, 0xEF, 0x54, 0x49}};

namespace {

// The store's hook is asked first, if one is installed, and the running file stands in when it
// gives 0. The result is 0 when neither has a file.
int current_file() {
  const NdFileHooks& hooks = nd_file_hooks();
  int file = hooks.current_file ? hooks.current_file() : 0;
  if (!file) file = ex_running_file();
  return file;
}

// The icon in whose context expressions are compiled and run: the evaluator's current icon, else
// icon 1 of the current file, else 0.
IconId context_icon() {
  if (const IconId icon = ev_current_icon()) return icon;
  const int file = current_file();
  return file ? nd_make_id(file, 1) : 0;
}

// The display icon's picture record, held until release; none for an icon
// that is no display icon or has no picture.
struct HeldPicture {
  RecordId record = 0;
  win::HGLOBAL picture{};
  explicit HeldPicture(uint32_t icon) {
    if (!icon || !nd_is_valid_icon(icon) || nd_icon_type(icon) != ND_DISPLAY) return;
    record = cl_display_record(icon);
    if (record) picture = rm_get_record(record);
  }
  ~HeldPicture() {
    if (picture) rm_release_record(record, 0);
  }
  // A copy would release the same record a second time.
  HeldPicture(const HeldPicture&) = delete;
  HeldPicture& operator=(const HeldPicture&) = delete;
};

bool is_display_icon(uint32_t icon) {
  return icon && nd_is_valid_icon(icon) && nd_icon_type(icon) == ND_DISPLAY;
}

// The picture drawn on white into a 24-bit bitmap with the palette, as a
// packed bitmap (header, then the rows bottom up) in a new movable block;
// none on failure.
win::HGLOBAL render_dib(win::HGLOBAL picture, int file, uint32_t icon, win::HPALETTE palette) {
  win::RECT origin{};
  if (!picture || !pig_get_recorded_bounds(picture, file, &origin)) return win::HGLOBAL{};
  const int32_t w = origin.right - origin.left, h = origin.bottom - origin.top;
  // The limit also keeps the size arithmetic within 32 bits: 16384 by 16384 pixels at three bytes
  // each is 805306368 bytes.
  if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return win::HGLOBAL{};
  win::BITMAPINFO info{};
  info.bmiHeader.biWidth = w;
  // A positive height makes the rows run bottom up, as the packed result promises.
  info.bmiHeader.biHeight = h;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = win::BI_RGB;
  void* bits = nullptr;
  const win::HDC mem = win::CreateCompatibleDC(win::HDC{});
  const win::HBITMAP bitmap =
      mem ? win::CreateDIBSection(mem, &info, win::DIB_RGB_COLORS, &bits, win::HANDLE{}, 0) : win::HBITMAP{};
  if (!bitmap || !bits) {
    if (mem) win::DeleteDC(mem);
    return win::HGLOBAL{};
  }
  // The previous bitmap is kept so that it can be selected back; a bitmap still selected into a
  // context cannot be properly deleted.
  const win::HGDIOBJ old = win::SelectObject(mem, bitmap);
  win::HPALETTE old_palette{};
  if (palette) {
    old_palette = win::SelectPalette(mem, palette, win::FALSE);
    win::RealizePalette(mem);
  }
  // The picture is drawn with its top left corner at 0,0, wherever its recorded bounds lie.
  const win::RECT area{0, 0, w, h};
  win::FillRect(mem, &area, win::handle_from<win::HBRUSH>(win::GetStockObject(win::WHITE_BRUSH).v));
  // Items that cannot be drawn leave their place white.
  pig_draw_to_dc(picture, file, mem, 0, icon, 0, &area);
  // Bitmap rows are padded to a multiple of four bytes. A width of 5 needs 15 bytes and takes 16,
  // so 5 by 2 pixels make 40 + 32 = 72 bytes with the header.
  const uint32_t row = (uint32_t(w) * 3 + 3) & ~3u;
  const uint32_t size = 40 + row * uint32_t(h);
  win::HGLOBAL block = mem_alloc(size, MEM_MOVABLE_ZERO);
  // If the allocation fails, the drawing objects are still put back and freed below, and the empty
  // handle is returned.
  if (block) {
    auto* p = static_cast<uint8_t*>(mem_lock(block));
    info.bmiHeader.biSizeImage = row * uint32_t(h);
    std::memcpy(p, &info.bmiHeader, 40);
    std::memcpy(p + 40, bits, row * uint32_t(h));
    mem_unlock(block);
  }
  if (palette) win::SelectPalette(mem, old_palette, win::FALSE);
  win::SelectObject(mem, old);
  win::DeleteObject(bitmap);
  win::DeleteDC(mem);
  return block;
}

VokResult get_icon_graphic(VokInterface*, uint32_t* handle, uint32_t palette, uint32_t icon) {
  if (handle) *handle = 0;
  // A bad icon is an error, but a display icon with no picture, or one that cannot be rendered,
  // gives VOK_OK with handle 0.
  if (!handle || !is_display_icon(icon)) return VOK_E_BADARG;
  const HeldPicture held(icon);
  *handle = render_dib(held.picture, rm_id_slot(held.record), icon, win::HPALETTE(palette)).v;
  return VOK_OK;
}

// The picture played into a metafile recording at its own size.
VokResult get_icon_graphic_handle(VokInterface*, uint32_t* picture, uint32_t icon) {
  if (picture) *picture = 0;
  if (!picture || !is_display_icon(icon)) return VOK_E_BADARG;
  const HeldPicture held(icon);
  win::RECT origin{};
  const int file = rm_id_slot(held.record);
  if (!held.picture || !pig_get_recorded_bounds(held.picture, file, &origin)) return VOK_OK;
  const win::RECT area{0, 0, origin.right - origin.left, origin.bottom - origin.top};
  const win::HDC dc = win::CreateMetaFileA(nullptr);
  if (!dc) return VOK_OK;
  const int r = pig_draw_to_dc(held.picture, file, dc, 1, icon, 0, &area);
  // Closed whether or not the drawing worked, since closing is what ends the recording and frees
  // its context; a failed drawing's metafile is then deleted.
  const win::HMETAFILE mf = win::CloseMetaFile(dc);
  if (r != 0 && mf) {
    win::DeleteMetaFile(mf);
    return VOK_OK;
  }
  *picture = mf.v;
  return VOK_OK;
}

// A palette object of its own with the entries of another.
win::HPALETTE palette_copy(win::HPALETTE from) {
  // Asked with no buffer, GetPaletteEntries returns the number of entries.
  const win::UINT n = from ? win::GetPaletteEntries(from, 0, 0, nullptr) : 0;
  if (!n || n > 256) return win::HPALETTE{};
  // LOGPALETTE already contains one entry, so the buffer has room for one more than is used.
  std::vector<uint8_t> bytes(sizeof(win::LOGPALETTE) + n * sizeof(win::PALETTEENTRY));
  auto* lp = reinterpret_cast<win::LOGPALETTE*>(bytes.data());
  // The version number Windows expects in a logical palette.
  lp->palVersion = 0x300;
  lp->palNumEntries = uint16_t(n);
  win::GetPaletteEntries(from, 0, n, lp->palPalEntry);
  return win::CreatePalette(lp);
}

VokResult get_palette(VokInterface*, uint32_t* out) {
  if (!out) return VOK_E_BADARG;
  *out = 0;
  win::HPALETTE palette = palette_copy(color_current_palette());
  // Used when there is no current palette or it could not be copied.
  if (!palette) color_file_palette(&palette);
  if (!palette) return VOK_E_NOMEMORY;
  *out = palette.v;
  return VOK_OK;
}

// The component keeps its palette: the colour layer is given a copy, which
// it may take over or free.
VokResult set_palette(VokInterface*, uint32_t palette, uint32_t option, uint32_t flags) {
  const win::HPALETTE given(palette);
  win::HPALETTE copy = palette_copy(given);
  // A null palette is let through and reaches the colour layer as null; a palette that was given
  // but could not be copied is a failure.
  if (given && !copy) return VOK_E_NOMEMORY;
  const int as_is = flags && copy ? 1 : 0;
  // The low byte of option is what counts, so 0x101 acts as 1. When the call fails the copy has
  // not been taken over and is deleted here.
  if (!color_set_palette(copy, option & 0xFF, as_is)) {
    if (copy) win::DeleteObject(copy);
    return VOK_E_NOMEMORY;
  }
  return VOK_OK;
}

VokResult install_file_palette(VokInterface*) {
  return color_install_file_palette() ? VOK_OK : VOK_E_NOMEMORY;
}

// Compiles the text, runs the code and converts the result. Error positions are written for
// compile errors alone; a failure while running returns just the code.
VokResult evaluate_expression(VokInterface*, const char* text, VokValue* out, int32_t mode,
                              int32_t* error_start, int32_t* error_end) {
  if (!text) return VOK_E_BADARG;
  const IconId context = context_icon();
  win::HGLOBAL code{};
  int position = 0, length = 0;
  int e = ev_compile(context, text, &code, nullptr, mode, '.', ',', 0, &position, &length);
  if (e) {
    if (error_start) *error_start = position;
    // The end is one past the faulty text: position 4 with length 3 gives 4 and 7.
    if (error_end) *error_end = position + length;
    return vok_expr_error_code(e);
  }
  ExprValue v;
  ev_init_value(&v);
  e = ev_eval_code(context, code, &v, 1);
  // Freed before the result is looked at, so every path after a successful compile gives the code
  // back.
  mem_free(code);
  if (e == 0 && out) {
    // After a successful conversion v is not freed here, because its contents now go with the
    // caller's value.
    const VokResult r = vok_value_from_expr(&v, out, 1);
    if (r != VOK_OK) ev_free_value(&v);  // a value with no component form stays the host's
    return r;
  }
  // Reached when running failed or when the caller wanted no result.
  ev_free_value(&v);
  return e ? vok_expr_error_code(e) : VOK_OK;
}

VokResult icon_id_from_title(VokInterface*, const char* title, uint32_t* out) {
  if (!title || !out) return VOK_E_BADARG;
  *out = 0;
  const int file = current_file();
  uint16_t number = 0;
  // On failure the output stays 0. On success the file goes in the upper 16 bits and the icon
  // number in the lower: file 2, icon 5 gives 0x00020005.
  if (const int e = ev_resolve_icon_title(file, title, &number)) return vok_expr_error_code(e);
  *out = (uint32_t(file) << 16) | number;
  return VOK_OK;
}

// The variable a component names, in the context icon given (0 for the
// piece's globals).
VokResult resolve(const char* name, uint32_t context, VariableRef* ref, IconId* where) {
  IconId icon = context;
  // A context that was given must be a valid icon; it is not replaced by the default, so a stale
  // id shows up as an error and does not quietly reach another icon's variables.
  if (icon && !nd_is_valid_icon(icon)) return vok_expr_error_code(EXPR_NO_SUCH_ICON);
  if (!icon) {
    const int file = current_file();
    icon = file ? nd_make_id(file, 1) : 0;
  }
  *where = icon;
  const int e = ucd_resolve_var(icon, name, ref);
  return e ? vok_expr_error_code(e) : VOK_OK;
}

VokResult get_variable(VokInterface*, const char* name, uint32_t context, VokValue* out) {
  if (!name || !out) return VOK_E_BADARG;
  *out = VokValue{};
  VariableRef ref{};
  IconId icon = 0;
  if (const VokResult e = resolve(name, context, &ref, &icon)) return e;
  ExprValue v;
  ev_init_value(&v);
  ex_get_variable(icon, ref.number, uint16_t(ref.icon), &v);
  return vok_value_from_expr(&v, out, 1);
}

// Resolves the name, creates the variable if asked, then checks that it can be assigned before
// converting the value, so a refused assignment converts nothing.
VokResult set_variable(VokInterface*, const char* name, uint32_t context, int32_t create, VokValue* value) {
  if (!name || !value) return VOK_E_BADARG;
  VariableRef ref{};
  IconId icon = 0;
  VokResult e = resolve(name, context, &ref, &icon);
  // Creation answers an unknown name and no other error; a bad context icon still fails. If no
  // positive number comes back, the unknown-variable error stands.
  if (e == VOK_E_EXPR_UNKNOWN_VARIABLE && create) {
    const int number = ex_adopt_variable(nd_make_id(nd_id_file(icon), 0), name);
    if (number > 0) {
      ref = VariableRef{int16_t(number), 1, 0};
      e = VOK_OK;
    }
  }
  if (e) return e;
  if (!ev_variable_assignable(ref)) return VOK_E_EXPR_NOT_ASSIGNABLE;
  // The conversion works on a copy of the structure, so the caller's own fields stay as passed,
  // though whatever they point to is shared.
  VokValue copy = *value;
  ExprValue v;
  ev_init_value(&v);
  if (const VokResult c = vok_value_to_expr(&copy, &v, 0)) return c;
  const int r = ex_set_variable(icon, ref.number, uint16_t(ref.icon), &v);
  ev_free_value(&v);
  return r ? vok_expr_error_code(r) : VOK_OK;
}

// Puts the current folder back however the caller returns.
struct FolderKeeper {
  // If this allocation fails nothing is saved, and the destructor then leaves the current folder
  // alone.
  FilePath* saved = fsp_new();
  FolderKeeper() {
    if (saved) fs_get_current_folder(0, saved);
  }
  ~FolderKeeper() {
    if (!saved) return;
    fs_set_current_folder(saved);
    fsp_free(saved);
  }
};

VokResult resolve_file_name(VokInterface*, const char* name, char* buffer, uint32_t size) {
  // A size of 0 is refused because there must be room for the closing zero and size - 1 is used
  // below.
  if (!name || !buffer || size == 0 || std::strlen(name) > 260) return VOK_E_BADARG;
  // One byte more than the caller's buffer, so a name one character too long is shortened while
  // longer ones are refused. With size 10, nine characters fit whole, ten are cut to nine, and
  // eleven return VOK_E_UNKNOWNFILE.
  std::vector<char> work(size_t(size) + 1, 0);
  // Must be made before the folder is changed below, as it records the folder to go back to.
  const FolderKeeper keeper;
  char piece[FSP_BUFFER] = "";
  // The open piece's path becomes the current folder for the search; with no such path the search
  // runs from the folder already set.
  if (fsp_open_piece_text(piece, sizeof piece)) {
    FilePath* p = nullptr;
    if (fsp_new_from_text(piece, &p) == 0) fs_set_current_folder(p);
    fsp_free(p);
  }
  const std::string text = xfsp_normalise(name);
  FilePath* found = nullptr;
  if (!open_locate_file(text.c_str(), &found)) return VOK_E_UNKNOWNFILE;
  char full[FSP_BUFFER + 1] = "";
  const int r = fsp_get_full_text(found, full, sizeof full);
  fsp_free(found);
  const size_t n = std::strlen(full);
  if (r != 0 || n + 1 > work.size()) return VOK_E_UNKNOWNFILE;  // does not fit the work block
  std::memcpy(work.data(), full, n + 1);
  // Cut to the buffer without halving a double-byte character.
  size_t keep = 0;
  while (keep < n) {
    // With size 6 and four single bytes followed by one double-byte character, the last step would
    // reach 6, past the limit of 5, so four bytes are kept and the character is dropped whole.
    const size_t step = win::IsDBCSLeadByte(uint8_t(work[keep])) && keep + 1 < n ? 2 : 1;
    if (keep + step > size - 1) break;
    keep += step;
  }
  std::memcpy(buffer, work.data(), keep);
  buffer[keep] = '\0';
  return VOK_OK;
}

VokResult get_stage_gc(VokInterface*, VokInterface** out) {
  if (!out) return VOK_E_BADARG;
  *out = nullptr;
  const win::HWND stage = wnd_presentation_window();
  if (!stage) return VOK_E_NOSTAGE;
  VokInterface* draw = nullptr;
  VokInterface* setup = nullptr;
  VokResult e = vok_create_and_query(&CLSID_VokHostGraphicsContext, &IID_IVokGcDrawHost, &draw,
                                     &IID_IVokGcSetupHost, &setup);
  if (e != VOK_OK) return e;
  // On success this context stays in use by the returned object, so it is released here just when
  // attaching fails.
  const win::HDC dc = scr_get_dc(stage);
  const VokGcSurface s{VOK_GC_WINDOW, 0, {dc.v, stage.v, 0, 0}};
  e = reinterpret_cast<const VokGcSetupOps*>(setup->ops)->attach_surface(setup, &s, 1, 1);
  // Setup is finished with on both paths; the draw interface, created with it, keeps the object
  // alive.
  vok_unk_release(setup);
  if (e != VOK_OK) {
    scr_release_dc(stage, dc);
    vok_unk_release(draw);
    return e;
  }
  *out = draw;
  return VOK_OK;
}

VokResult send_event(VokInterface*, uint32_t name, VokInterface* sender, uint32_t count,
                     VokValue* arguments) {
  return vok_send_external_event(name, sender, count, arguments, 0, 0);
}
VokResult send_event_with_reply(VokInterface*, uint32_t name, VokInterface* sender, uint32_t count,
                                VokValue* arguments, uint32_t reply) {
  return vok_send_external_event(name, sender, count, arguments, reply, 1);
}

// The order of the entries is the order components call by, so it must match VokEngineServicesOps.
// The three base operations are left null in this table.
const VokEngineServicesOps kServicesOps = {{nullptr, nullptr, nullptr},
                                           get_icon_graphic,
                                           get_icon_graphic_handle,
                                           evaluate_expression,
                                           icon_id_from_title,
                                           get_variable,
                                           set_variable,
                                           get_palette,
                                           set_palette,
                                           install_file_palette,
                                           resolve_file_name,
                                           get_stage_gc,
                                           send_event,
                                           send_event_with_reply};

VokResult get_engine_services(VokInterface*, VokInterface** out) {
  if (!out) return VOK_E_BADARG;
  *out = nullptr;
  const FspPieceHooks& piece = fsp_piece_hooks();
  // Without the hook, or with no piece open, there is nothing for the services to work on, so none
  // are created.
  if (!piece.is_open || !piece.is_open()) return VOK_E_UNKNOWNFILE;
  return plugin_create_instance(static_cast<VokHost*>(vok_host_object()), &CLSID_VokEngineServices,
                                &IID_IVokEngineServices, out);
}

VokResult stop_sound(VokInterface*) {
  ex_stop_sound();
  return VOK_OK;
}

const VokEngineAccessOps kAccessOps = {{nullptr, nullptr, nullptr}, get_engine_services, stop_sound};

}  // namespace

const VokEngineServicesOps& vok_engine_services_ops() {
  return kServicesOps;
}
const VokEngineAccessOps& vok_engine_access_ops() {
  return kAccessOps;
}
