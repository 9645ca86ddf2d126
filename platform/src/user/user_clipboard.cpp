// The clipboard: this copy's content with its promised formats, the shared
// copy that other running copies read (a file in the per-user runtime
// folder, replaced by rename, and a lock file held while the clipboard is
// open), rendering for another copy, and the desktop text bridge.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "backends/backend.h"
#include "kernel/kernel_internal.h"
#include "user/user_internal.h"
#include "user/user_wire.h"
#include "win/clipboard.h"
#include "win/gdi.h"
#include "win/kernel.h"
#include "win/user_peers.h"

namespace win::user {

namespace {

// Answers the clipboard calls from one process-wide state, C(), weighed against a file that other
// copies write and the desktop's text. A writer goes through OpenClipboard, EmptyClipboard,
// SetClipboardData and CloseClipboard, which publishes the file before it lets go of the lock.
// Readers go through current_view, which decides afresh whether the desktop, this copy or another
// copy supplies the content, and may drop this copy's entries while doing so. A promise is kept by
// messaging the owner window: directly through render_here, or through peer_call to
// clipboard_peer_request in the copy that owns it, which publishes again before it replies.
constexpr char kFileMagic[8] = {'Q', '5', 'W', 'C', 'L', 'I', 'P', '1'};
// 64 MiB, or 67108864 bytes. read_shared treats a larger file as no content at all.
constexpr size_t kMaxFile = 64u << 20;
constexpr UINT kRenderMs = 5000;

// One format put here with SetClipboardData. The clipboard owns the handle from then on and
// releases it through free_data.
struct Entry {
  UINT format = 0;
  uint32_t handle = 0;  // 0 while promised
  bool promised = false;
};

// A format as another copy published it.
struct Shared {
  // Registered formats are numbered separately in each copy, so read_shared translates the number
  // by name before storing it here.
  UINT format = 0;  // in this copy's numbering
  bool promised = false;
  std::vector<uint8_t> data;
};

// All clipboard state of this copy. The content fields (own, owner, entries) outlive a
// CloseClipboard, while open, open_by and changed describe only the current opening.
struct Clip {
  bool open = false;
  HWND open_by;
  int lock_fd = -1;
  bool own = false;  // this copy put the content there
  HWND owner;
  std::vector<Entry> entries;
  bool changed = false;  // set since the clipboard was opened
  // Set while the owner handles a render message. It lets SetClipboardData through although this
  // copy may not have the clipboard open, as when another copy asked for the data.
  bool rendering = false;
  // Another copy's content as last read, and the blocks handed out from it.
  pid_t shared_owner = 0;
  std::vector<Shared> shared;
  // Handles made by hand_out, at most one per format. The clipboard keeps ownership of them, so
  // callers must not free them.
  std::vector<std::pair<UINT, HGLOBAL>> handed_out;
  uint64_t desktop_hash = 0;  // the desktop text the content was mirrored as
};

// Allocated on first use and never deleted, so no static destructor can take the state away from
// code that still runs at exit.
Clip& C() {
  static Clip* c = new Clip;
  return *c;
}

bool handle_format(UINT f) {
  return f == CF_BITMAP || f == CF_PALETTE || f == CF_ENHMETAFILE || f == CF_DSPBITMAP ||
         f == CF_DSPENHMETAFILE || (f >= CF_GDIOBJFIRST && f <= CF_GDIOBJLAST);
}

// Formats whose data other copies can read: blocks of bytes, and the
// bitmaps, palettes and metafile pictures written out as bytes.
bool shareable(UINT f) {
  // This test has to come first: CF_BITMAP, CF_PALETTE and CF_METAFILEPICT would be refused by the
  // general rule below, yet they have a byte form.
  if (clip_handle_format_shared(f)) return true;
  return !handle_format(f) && f != CF_METAFILEPICT && f != CF_DSPMETAFILEPICT && f != CF_OWNERDISPLAY &&
         !(f >= CF_PRIVATEFIRST && f <= CF_PRIVATELAST);
}

// The formats the clipboard makes from others, in the order they are listed
// after the ones put there.
constexpr UINT kSynthesized[] = {CF_UNICODETEXT, CF_TEXT, CF_DIB, CF_BITMAP};

// Splits the list in two: put keeps only the real formats, while formats also gains the derived
// ones. Sources are looked up in put, so a derived format never becomes the source of another.
// With {CF_TEXT} put there, formats becomes {CF_TEXT, CF_UNICODETEXT}.
void add_synthesized(std::vector<UINT>* formats, std::vector<UINT>* put) {
  *put = *formats;
  for (UINT f : kSynthesized)
    if (clip_synthesis_source(f, *put)) formats->push_back(f);
}

// The bytes of data handed over by GetClipboardData.
bool handle_bytes(UINT format, uint32_t h, std::vector<uint8_t>* out) {
  if (clip_handle_format_shared(format)) return clip_handle_to_bytes(format, h, out);
  SIZE_T n = GlobalSize(HGLOBAL(h));
  // An empty block is not locked and counts as failure, so no format is synthesized from it.
  const uint8_t* p = n ? static_cast<const uint8_t*>(GlobalLock(HGLOBAL(h))) : nullptr;
  if (!p) return false;
  out->assign(p, p + n);
  GlobalUnlock(HGLOBAL(h));
  return true;
}

// Releases an entry by the kind of its format. GDI object formats are deleted as objects, and the
// private range is left alone because its handles stay the owner's business. A promise has handle
// 0 and needs nothing.
void free_data(UINT f, uint32_t h) {
  if (!h) return;
  if (handle_format(f))
    DeleteObject(HGDIOBJ(h));
  else if (!(f >= CF_PRIVATEFIRST && f <= CF_PRIVATELAST))
    GlobalFree(HGLOBAL(h));
}

void drop_handed_out() {
  for (auto& [f, h] : C().handed_out) clip_free_handle(f, h.v);
  C().handed_out.clear();
}

std::string folder() {
  peers_listening();
  return peers_folder();
}

std::string file_path() {
  std::string f = folder();
  return f.empty() ? f : f + "/clipboard";
}

// Hashes the desktop's UTF-8 text, with the length mixed in at the end. The value travels in the
// shared file and is compared by other running copies, so they must all compute it the same way.
uint64_t text_hash(const std::string& s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h ^ s.size();
}

// ---------------------------------------------------------------------------
// Desktop text

bool desktop_text(std::string* utf8) {
  const backend::Ops& ops = backend::current();
  return ops.clipboard_get_text && ops.clipboard_get_text(utf8);
}

std::string text_of_block(HGLOBAL h) {
  SIZE_T n = GlobalSize(h);
  const char* p = static_cast<const char*>(GlobalLock(h));
  if (!p) return std::string();
  // The block may be larger than its text or lack a terminator, so the search for the NUL stops at
  // the block's size.
  std::string s(p, strnlen(p, n));
  GlobalUnlock(h);
  return s;
}

// The cp1252 CR LF text as the desktop keeps it: UTF-8 with LF line ends.
std::string to_desktop(const std::string& text) {
  std::string out;
  // Only a CR directly before an LF is dropped; a lone CR stays. "a\r\nb" becomes "a\nb".
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return cp1252_to_utf8(out);
}

// Reverses to_desktop: an LF gains a CR unless one already stands before it, so "a\nb" becomes
// "a\r\nb" and text that already has CR LF is unchanged.
std::string from_desktop(const std::string& utf8) {
  std::string t = utf8_to_cp1252(utf8), out;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\n' && (i == 0 || t[i - 1] != '\r')) out += '\r';
    out += t[i];
  }
  return out;
}

// ---------------------------------------------------------------------------
// The shared copy

void publish() {
  Clip& c = C();
  std::string path = file_path();
  if (path.empty()) return;
  // The order of the fields written from here on is the file format. read_shared takes them back
  // in the same order, so the two must change together.
  wire::Out out;
  out.raw(reinterpret_cast<const uint8_t*>(kFileMagic), sizeof kFileMagic);
  out.u32(static_cast<uint32_t>(::getpid()));
  out.u32(c.owner.v);
  std::string mirrored;
  for (const Entry& e : c.entries)
    if (e.format == CF_TEXT && e.handle) mirrored = to_desktop(text_of_block(HGLOBAL(e.handle)));
  std::string before;
  if (mirrored.empty()) desktop_text(&before);
  // Records which desktop text belongs to this content. Without text of its own, the content
  // records what the desktop holds already, so that current_view does not take that older text for
  // something newer. 0 means the desktop had none.
  c.desktop_hash = !mirrored.empty() ? text_hash(mirrored) : (before.empty() ? 0 : text_hash(before));
  out.u64(c.desktop_hash);
  // The entries are filtered before writing because the count goes in front of them and has to
  // match exactly.
  std::vector<const Entry*> list;
  for (const Entry& e : c.entries)
    if (shareable(e.format)) list.push_back(&e);
  out.u32(static_cast<uint32_t>(list.size()));
  for (const Entry* e : list) {
    std::string name;
    // The name goes along with the number so that the reader can register it and use its own
    // number for the format.
    registered_name(e->format, &name);
    out.u32(e->format);
    out.str(name);
    // A promise is written with the flag set and zero bytes of data. Its reader then asks this
    // copy to render it.
    out.u8(e->promised && !e->handle ? 1 : 0);
    if (clip_handle_format_shared(e->format)) {
      std::vector<uint8_t> bytes;
      if (e->handle) clip_handle_to_bytes(e->format, e->handle, &bytes);
      out.u32(static_cast<uint32_t>(bytes.size()));
      out.raw(bytes.data(), bytes.size());
      continue;
    }
    SIZE_T n = e->handle ? GlobalSize(HGLOBAL(e->handle)) : 0;
    const uint8_t* p = n ? static_cast<const uint8_t*>(GlobalLock(HGLOBAL(e->handle))) : nullptr;
    // The length must agree with the bytes that follow, so a block that can't be locked is written
    // as empty.
    if (!p) n = 0;
    out.u32(static_cast<uint32_t>(n));
    out.raw(p, n);
    if (p) GlobalUnlock(HGLOBAL(e->handle));
  }
  // The content is written under a name of this process's own and renamed only once complete, so a
  // reader opens either the old file or the whole new one.
  std::string tmp = path + ".~" + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  size_t at = 0;
  while (at < out.b.size()) {
    ssize_t k = ::write(fd, out.b.data() + at, out.b.size() - at);
    if (k <= 0) break;
    at += static_cast<size_t>(k);
  }
  ::close(fd);
  if (at == out.b.size())
    ::rename(tmp.c_str(), path.c_str());
  else
    ::unlink(tmp.c_str());
  if (!mirrored.empty() && backend::current().clipboard_set_text)
    backend::current().clipboard_set_text(mirrored);
}

// Reads another copy's content; false when there is none (or it is this
// copy's own, or damaged).
bool read_shared(pid_t* owner_pid, uint64_t* desktop_hash, std::vector<Shared>* out) {
  std::string path = file_path();
  if (path.empty()) return false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  std::vector<uint8_t> b;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) <= kMaxFile) {
    b.resize(static_cast<size_t>(st.st_size));
    size_t at = 0;
    while (at < b.size()) {
      ssize_t k = ::read(fd, b.data() + at, b.size() - at);
      if (k <= 0) break;
      at += static_cast<size_t>(k);
    }
    // If reading stopped early, only the bytes actually read are kept, and the checks below then
    // reject the shortened content.
    b.resize(at);
  }
  ::close(fd);
  if (b.size() < sizeof kFileMagic || std::memcmp(b.data(), kFileMagic, sizeof kFileMagic) != 0) return false;
  wire::In in(b.data() + sizeof kFileMagic, b.size() - sizeof kFileMagic);
  *owner_pid = static_cast<pid_t>(in.u32());
  in.u32();  // the owner's window, in its own numbering
  *desktop_hash = in.u64();
  uint32_t count = in.u32();
  out->clear();
  for (uint32_t i = 0; i < count && in.ok(); ++i) {
    Shared s;
    s.format = in.u32();
    std::string name = in.str();
    s.promised = in.u8() != 0;
    uint32_t n = in.u32();
    if (!in.bytes(n, &s.data)) break;
    if (!name.empty()) s.format = RegisterWindowMessageA(name.c_str());
    // Numbers from 0xC000 up are registered formats. Without a name such a number can't be
    // translated to this copy's numbering, so the entry is skipped.
    if (s.format && !(s.format >= 0xC000 && name.empty())) out->push_back(std::move(s));
  }
  // The outputs may already be filled when this returns false, so they count only on true. Bytes
  // left over after the last entry make the file invalid, just as missing ones do.
  return in.ok() && in.at_end() && *owner_pid != ::getpid();
}

// What the clipboard holds now, as this copy sees it.
struct View {
  bool own = false;
  bool desktop_only = false;
  std::string desktop;        // the desktop's text, cp1252 CR LF
  std::vector<UINT> formats;  // those put there, then those made from them
  std::vector<UINT> put;
};

// Picks the content's source in a fixed order: newer desktop text, then this copy's entries, then
// another copy's file. It is more than a query: it can release this copy's entries, drop handles
// given out and replace c.shared, so pointers into those must not be held across a call.
View current_view() {
  Clip& c = C();
  View v;
  pid_t pid = 0;
  uint64_t hash = 0;
  std::vector<Shared> shared;
  bool other = read_shared(&pid, &hash, &shared);
  std::string utf8;
  if (desktop_text(&utf8) && !utf8.empty()) {
    // Text another program put on the desktop's clipboard since the
    // content was published is the content now.
    uint64_t known = other ? hash : (c.own ? c.desktop_hash : 0);
    // The hash stands for the text the desktop had when the content was published. A match means
    // the desktop has nothing new, and the richer published formats are used instead of its plain
    // text.
    if (text_hash(utf8) != known) {
      v.desktop_only = true;
      v.desktop = from_desktop(utf8);
      v.formats.push_back(CF_TEXT);
      add_synthesized(&v.formats, &v.put);
      return v;
    }
  }
  // No other copy's file was read, so what this copy put there still stands.
  if (c.own && !other) {
    v.own = true;
    for (const Entry& e : c.entries) v.formats.push_back(e.format);
    add_synthesized(&v.formats, &v.put);
    return v;
  }
  if (other) {
    if (c.own) {
      // Another copy took the clipboard without telling this one.
      for (Entry& e : c.entries) free_data(e.format, e.handle);
      c.entries.clear();
      c.own = false;
      c.owner = HWND();
    }
    // Handles given out stay valid across repeated views while the same process owns the content,
    // and go when another one takes over.
    if (pid != c.shared_owner) drop_handed_out();
    c.shared_owner = pid;
    c.shared = std::move(shared);
    for (const Shared& s : c.shared) v.formats.push_back(s.format);
    add_synthesized(&v.formats, &v.put);
  }
  return v;
}

// Turns bytes into a handle that the clipboard keeps and frees. Asking for the same format again
// frees the previous handle, so a caller can use a result only until its next request for that
// format.
HANDLE hand_out(UINT format, const std::vector<uint8_t>& data) {
  Clip& c = C();
  for (auto it = c.handed_out.begin(); it != c.handed_out.end(); ++it)
    if (it->first == format) {
      clip_free_handle(format, it->second.v);
      c.handed_out.erase(it);
      break;
    }
  // Blocks, or bitmaps, palettes and metafile pictures made from their bytes.
  uint32_t h = clip_handle_from_bytes(format, data);
  if (!h) return HANDLE();
  c.handed_out.emplace_back(format, HGLOBAL(h));
  return HANDLE(h);
}

Entry* own_entry(UINT format) {
  for (Entry& e : C().entries)
    if (e.format == format) return &e;
  return nullptr;
}

// Asks this copy's owner to keep a promise.
void render_here(UINT format) {
  // Does nothing if the data is already there or the owner window is gone. The owner answers by
  // calling SetClipboardData, which may grow or change the entries, so callers must look the entry
  // up again afterwards.
  Clip& c = C();
  Entry* e = own_entry(format);
  if (!e || e->handle || !c.owner || !wnd(c.owner)) return;
  // The old value is put back rather than false, so that a render started inside another one
  // doesn't end the outer one's permission.
  bool was = c.rendering;
  c.rendering = true;
  send(c.owner, WM_RENDERFORMAT, format, 0);
  c.rendering = was;
}

bool lock_shared() {
  Clip& c = C();
  std::string f = folder();
  // With no runtime folder there are no other copies to exclude, and the clipboard works for this
  // copy alone.
  if (f.empty()) return true;
  if (c.lock_fd < 0) {
    c.lock_fd = ::open((f + "/clipboard.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (c.lock_fd < 0) return true;  // nothing shared can be kept then
  }
  // This does not wait: if another copy holds the lock, the result is false and OpenClipboard
  // reports access denied. The descriptor stays open between uses, and only the lock is released.
  return ::flock(c.lock_fd, LOCK_EX | LOCK_NB) == 0;
}

void unlock_shared() {
  Clip& c = C();
  if (c.lock_fd >= 0) ::flock(c.lock_fd, LOCK_UN);
}

// Clears the state before sending WM_DESTROYCLIPBOARD, so the handler already finds the content
// gone. The owner is passed by value because c.owner is reset here.
void tell_lost(HWND old_owner) {
  Clip& c = C();
  for (Entry& e : c.entries) free_data(e.format, e.handle);
  c.entries.clear();
  c.own = false;
  c.owner = HWND();
  if (old_owner && wnd(old_owner)) send(old_owner, WM_DESTROYCLIPBOARD, 0, 0);
}

}  // namespace

// Runs in the copy that owns the content, at another copy's request. K_CLIP_LOST gives the content
// up; other kinds are taken as a request to render one format. The reply is a single byte, 1 for
// done. The clipboard is not opened here, since the asking copy has it open and holds the lock.
void clipboard_peer_request(uint32_t kind, wire::In& in, pid_t, wire::Out* out) {
  Clip& c = C();
  if (kind == wire::K_CLIP_LOST) {
    if (c.own) tell_lost(c.owner);
    out->u8(1);
    return;
  }
  UINT format = in.u32();
  std::string name = in.str();
  if (!in.ok()) {
    out->u8(0);
    return;
  }
  if (!name.empty()) format = RegisterWindowMessageA(name.c_str());
  Entry* e = c.own ? own_entry(format) : nullptr;
  if (e && !e->handle) {
    render_here(format);
    // Publishing has to come before the reply, because the asking copy reads the file again as
    // soon as it gets a 1.
    publish();
  }
  e = c.own ? own_entry(format) : nullptr;
  out->u8(e && e->handle ? 1 : 0);
}

// Handles a window tree going away that holds the opener or the owner. An opening is ended first,
// so the lock isn't left held. The owner then gets a last chance to render its promises, which
// nobody could keep later.
void clipboard_tree_destroyed(HWND root) {
  Clip& c = C();
  if (c.open && c.open_by && (c.open_by == root || IsChild(root, c.open_by))) {
    c.open = false;
    c.open_by = HWND();
    unlock_shared();
  }
  if (!c.own || !c.owner || !(c.owner == root || IsChild(root, c.owner))) return;
  bool promises = std::any_of(c.entries.begin(), c.entries.end(), [](const Entry& e) { return !e.handle; });
  HWND owner = c.owner;
  if (promises) {
    bool was = c.rendering;
    c.rendering = true;
    send(owner, WM_RENDERALLFORMATS, 0, 0);
    c.rendering = was;
  }
  // Promises left unkept are dropped; the data stays without an owner.
  c.entries.erase(
      std::remove_if(c.entries.begin(), c.entries.end(), [](const Entry& e) { return !e.handle; }),
      c.entries.end());
  // The handler of WM_RENDERALLFORMATS may have changed the owner, so only the window that is
  // going away is cleared.
  if (c.owner == owner) c.owner = HWND();
  publish();
}

void reset_clipboard() {
  Clip& c = C();
  for (Entry& e : c.entries) free_data(e.format, e.handle);
  drop_handed_out();
  if (c.open) unlock_shared();
  if (c.lock_fd >= 0) ::close(c.lock_fd);
  // Also sets lock_fd back to -1, so the next lock_shared opens the lock file again instead of
  // using the closed descriptor.
  c = Clip();
}

}  // namespace win::user

namespace win {
using namespace win::user;

BOOL OpenClipboard(HWND h) {
  Clip& c = C();
  if (h && !win_or_error(h)) return FALSE;
  if (c.open) {
    // Opening again for the same window succeeds but is not counted, so a single CloseClipboard
    // ends it.
    if (c.open_by == h) return TRUE;
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!lock_shared()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  c.open = true;
  c.open_by = h;
  c.changed = false;
  return TRUE;
}

BOOL CloseClipboard() {
  Clip& c = C();
  if (!c.open) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  // Publishing comes before unlock_shared, so the next copy to open the clipboard finds the new
  // content.
  if (c.changed && c.own) publish();
  c.open = false;
  c.open_by = HWND();
  c.changed = false;
  unlock_shared();
  return TRUE;
}

BOOL EmptyClipboard() {
  Clip& c = C();
  if (!c.open) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  if (c.own) {
    // This copy owned the content already, so its old owner is told directly; otherwise the copy
    // named in the shared file is told through a peer call, whose result is not needed to go on.
    tell_lost(c.owner);
  } else {
    pid_t pid = 0;
    uint64_t hash = 0;
    std::vector<Shared> shared;
    if (read_shared(&pid, &hash, &shared)) {
      std::vector<uint8_t> reply;
      DWORD err = 0;
      peer_call(pid, wire::K_CLIP_LOST, {}, &reply, kRenderMs, SMTO_NORMAL, &err);
    }
  }
  drop_handed_out();
  c.shared.clear();
  c.shared_owner = 0;
  c.own = true;
  // Ownership goes to the window that opened the clipboard. If it was opened with a null window
  // there is no owner, and SetClipboardData then refuses promises.
  c.owner = c.open_by;
  c.changed = true;
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  Clip& c = C();
  // Data is accepted after OpenClipboard and EmptyClipboard, or while the owner is rendering. In
  // both cases this copy must own the content.
  if (!format || !((c.open && c.own) || (c.rendering && c.own))) {
    SetLastError(format ? DWORD(ERROR_CLIPBOARD_NOT_OPEN) : DWORD(ERROR_INVALID_PARAMETER));
    return HANDLE();
  }
  if (!data && !c.owner) {
    // A promise needs an owner to keep it.
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return HANDLE();
  }
  if (Entry* e = own_entry(format)) {
    // Replaces the earlier data of the format and frees it, unless the same handle is set again.
    // Null data turns the entry back into a promise.
    if (e->handle != data.v) free_data(format, e->handle);
    e->handle = data.v;
    e->promised = !data;
  } else {
    c.entries.push_back({format, data.v, !data});
  }
  c.changed = true;
  return data;
}

HANDLE GetClipboardData(UINT format) {
  Clip& c = C();
  if (!c.open) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return HANDLE();
  }
  View v = current_view();
  // A format made from another one that is there.
  if (UINT from = clip_synthesis_source(format, v.put)) {
    // The source is one of the formats really put there, so this inner call takes a path below and
    // the recursion goes no deeper than one level.
    HANDLE src = GetClipboardData(from);
    std::vector<uint8_t> bytes, made;
    if (!src || !handle_bytes(from, src.v, &bytes) || !clip_convert(from, bytes, format, &made))
      return HANDLE();
    return hand_out(format, made);
  }
  if (v.desktop_only) {
    if (format != CF_TEXT) return HANDLE();
    std::vector<uint8_t> bytes(v.desktop.begin(), v.desktop.end());
    bytes.push_back(0);
    return hand_out(format, bytes);
  }
  if (v.own) {
    Entry* e = own_entry(format);
    if (!e) return HANDLE();
    if (!e->handle) render_here(format);
    // Rendering can reallocate the entries, which makes the earlier pointer invalid. If the owner
    // didn't deliver, the handle is still 0 and the caller gets null.
    e = own_entry(format);
    return e ? HANDLE(e->handle) : HANDLE();
  }
  for (size_t i = 0; i < c.shared.size(); ++i) {
    if (c.shared[i].format != format) continue;
    if (c.shared[i].promised) {
      wire::Out out;
      std::string name;
      registered_name(format, &name);
      out.u32(format);
      out.str(name);
      std::vector<uint8_t> reply;
      DWORD err = 0;
      pid_t pid = c.shared_owner;
      if (!peer_call(pid, wire::K_CLIP_RENDER, out.b, &reply, kRenderMs, SMTO_NORMAL, &err) ||
          reply.size() != 1 || !reply[0])
        return HANDLE();
      // The owner has published the rendered data by now. This reads the file again and replaces
      // c.shared, which is why the search starts over.
      current_view();
      for (const Shared& s : c.shared)
        if (s.format == format && !s.promised) return hand_out(format, s.data);
      return HANDLE();
    }
    return hand_out(format, c.shared[i].data);
  }
  return HANDLE();
}

UINT EnumClipboardFormats(UINT format) {
  if (!C().open) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return 0;
  }
  View v = current_view();
  // Clears the error so that a 0 at the end of the list can be told from the 0 of a failure.
  SetLastError(0);
  if (!format) return v.formats.empty() ? 0 : v.formats.front();
  // Each call builds the list anew and continues after the given format's position. A format that
  // has vanished meanwhile ends the enumeration.
  auto it = std::find(v.formats.begin(), v.formats.end(), format);
  if (it == v.formats.end() || ++it == v.formats.end()) return 0;
  return *it;
}

int CountClipboardFormats() {
  return static_cast<int>(current_view().formats.size());
}

BOOL IsClipboardFormatAvailable(UINT format) {
  View v = current_view();
  return std::find(v.formats.begin(), v.formats.end(), format) != v.formats.end() ? TRUE : FALSE;
}

int GetPriorityClipboardFormat(const UINT* formats, int count) {
  View v = current_view();
  if (v.formats.empty()) return 0;
  for (int i = 0; formats && i < count; ++i)
    if (std::find(v.formats.begin(), v.formats.end(), formats[i]) != v.formats.end())
      return static_cast<int>(formats[i]);
  return -1;
}

UINT RegisterClipboardFormatA(LPCSTR name) {
  // Clipboard formats and window messages share one set of registered names, and read_shared
  // relies on that when it translates formats.
  return RegisterWindowMessageA(name);
}

int GetClipboardFormatNameA(UINT format, LPSTR buffer, int size) {
  std::string name;
  if (!registered_name(format, &name) || !buffer || size <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return static_cast<int>(copy_out(name, buffer, static_cast<DWORD>(size)));
}

HWND GetClipboardOwner() {
  // Called for its effect: if another copy has taken the clipboard over, it clears own, and the
  // result is then null.
  current_view();
  return C().own ? C().owner : HWND();
}

HWND GetOpenClipboardWindow() {
  return C().open ? C().open_by : HWND();
}

}  // namespace win
