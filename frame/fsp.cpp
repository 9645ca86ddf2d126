// Path objects: the class tree of file names and its text operations.
#include "frame/fsp.h"

#include <cstring>
#include <new>

#include "frame/fspglue.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "frame/wbs.h"

namespace {

// Upper limit for the parts handled by copy_part and prefix_equal_nocase. The local arrays there
// are one byte larger to leave room for the NUL.
constexpr int kWork = 2048;  // working buffers of the base operations (URLs run to 2047)
constexpr const char* kUnknown = "Unknown";

bool is_sep(char c) {
  return c == '\\' || c == '/';
}

// Copies n bytes of src (not necessarily NUL-terminated there) into a buffer
// of `size` bytes, never cutting a double-byte character.
void copy_part(char* buffer, int size, const char* src, int n) {
  if (!buffer || size <= 0) return;
  // The part can end in the middle of a longer text, so it gets a NUL of its own here. Without it
  // the bounded copy would run on into the bytes after the part.
  char tmp[kWork + 1];
  if (n < 0) n = 0;
  if (n > kWork) n = kWork;
  std::memcpy(tmp, src, static_cast<size_t>(n));
  tmp[n] = '\0';
  str_copy_bounded(buffer, tmp, size);
}

void set_empty(char* buffer, int size) {
  if (buffer && size > 0) buffer[0] = '\0';
}

// Whether the first n bytes of a equal b (of length n) ignoring case.
bool prefix_equal_nocase(const char* a, const char* b, int n) {
  char x[kWork + 1], y[kWork + 1];
  // Runs too long for the two buffers count as different. Both texts must have n readable bytes:
  // SameName compares the lengths before calling, and MakeRelative makes sure that its own folder
  // is not the shorter one.
  if (n > kWork) return false;
  std::memcpy(x, a, static_cast<size_t>(n));
  std::memcpy(y, b, static_cast<size_t>(n));
  x[n] = y[n] = '\0';
  return str_compare_nocase(x, y) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Stepping helpers

int fsp_last_separator(const char* text) {
  // The scan goes character by character, because in some double-byte code pages the second byte
  // of a character can have the value of a backslash. A plain byte search such as strrchr would
  // take that byte for a separator.
  int last = -1;
  if (!text) return last;
  for (const char* p = text; *p; p = str_next_char(p)) {
    if (is_sep(*p)) last = static_cast<int>(p - text);
  }
  return last;
}

int fsp_first_colon(const char* text) {
  if (!text) return -1;
  for (const char* p = text; *p; p = str_next_char(p)) {
    if (*p == ':') return static_cast<int>(p - text);
  }
  return -1;
}

int fsp_last_dot(const char* text) {
  int last = -1;
  if (!text) return last;
  for (const char* p = text; *p; p = str_next_char(p)) {
    if (*p == '.') last = static_cast<int>(p - text);
  }
  return last;
}

bool fsp_ends_with_separator(const char* text) {
  if (!text || !*text) return false;
  // The start of the last character can only be found by walking from the front; looking at the
  // byte before the NUL could hit the second half of a double-byte character.
  const char* last = text;
  for (const char* p = text; *p; p = str_next_char(p)) last = p;
  return is_sep(*last) && str_is_single_byte(last);
}

// ---------------------------------------------------------------------------
// PathText

PathText::~PathText() {
  Free();
}

int PathText::Nothing0() {
  return 0;
}
int PathText::Nothing1() {
  return 0;
}
uint32_t PathText::Size() const {
  return size_;
}
uint32_t PathText::CopySize() const {
  return size_;
}

int PathText::SetLimited(const char* text, uint32_t max_length) {
  // The limit does not count the NUL, and a text of exactly max_length bytes is accepted. A
  // refused text leaves the stored one as it was.
  if (text && std::strlen(text) > max_length) return 8004;
  return Set(text);
}

int PathText::SetLimitedToo(const char* text, uint32_t max_length) {
  return SetLimited(text, max_length);
}

void PathText::CopyTo(char* buffer) const {
  // Without a block nothing is written, not even a NUL, so a caller that needs a defined text has
  // to check Size first. Otherwise the buffer must hold Size bytes.
  if (!buffer || size_ == 0) return;
  std::memcpy(buffer, View(), size_ - 1);
  buffer[size_ - 1] = '\0';
}

void PathText::Free() {
  // Open locks are given back first, one Unlock for each Lock, so the block is unlocked when it is
  // freed. Pointers handed out by Lock or View are dead afterwards.
  if (block_) {
    while (lock_count_) Unlock();
    mem_free(block_);
  }
  block_ = nullptr;
  locked_ = nullptr;
  size_ = 0;
}

int PathText::Set(const char* text) {
  return SetN(text, text ? static_cast<uint32_t>(std::strlen(text)) : 0);
}

int PathText::SetN(const char* text, uint32_t length) {
  // A holder of a lock has a pointer into the block, which replacing the text would free.
  // CopyFrom, Append and Replace refuse for the same reason.
  if (lock_count_) return 8;
  if (!text || length == 0) {
    Free();
    return 0;
  }
  // The new block is filled before the old one goes, so the text may come
  // from this very block.
  win::HGLOBAL h = mem_alloc(length + 1, MEM_MOVABLE);
  if (!h) return 8;
  char* p = static_cast<char*>(mem_lock(h));
  if (!p) {
    mem_free(h);
    return 8;
  }
  std::memcpy(p, text, length);
  p[length] = '\0';
  mem_unlock(h);
  Free();
  block_ = h;
  size_ = length + 1;
  return 0;
}

int PathText::CopyFrom(const PathText& other) {
  if (&other == this) return 0;
  // A source without a block clears this text. The lock is checked here because SetN, which checks
  // it in the other case, is not reached.
  if (!other.block_) {
    if (lock_count_) return 8;
    Free();
    return 0;
  }
  return SetN(other.View(), other.Length());
}

int PathText::Append(const char* text, uint32_t count) {
  if (lock_count_) return 8;
  if (!text) return 0;
  // The text need not end with a NUL if it has at least count bytes; the count stops at whichever
  // comes first.
  uint32_t n = 0;
  while (n < count && text[n]) ++n;
  if (n == 0) return 0;
  uint32_t old = Length();
  win::HGLOBAL h = mem_alloc(old + n + 1, MEM_MOVABLE);
  if (!h) return 8;
  char* p = static_cast<char*>(mem_lock(h));
  if (!p) {
    mem_free(h);
    return 8;
  }
  // Old and new bytes are both copied before Free, so text may point into this object's own block,
  // and a failed allocation leaves the old text whole.
  std::memcpy(p, View(), old);
  std::memcpy(p + old, text, n);
  p[old + n] = '\0';
  mem_unlock(h);
  Free();
  block_ = h;
  size_ = old + n + 1;
  return 0;
}

int PathText::Replace(uint32_t position, uint32_t old_length, const char* text, int32_t* length_change) {
  if (lock_count_) return 8;
  uint32_t len = Length();
  // Position and length are clamped to the present text, so an excessive position appends and an
  // excessive old_length replaces up to the end. The length is compared with len - position, which
  // cannot wrap, instead of adding two unsigned values.
  if (position > len) position = len;
  if (old_length > len - position) old_length = len - position;
  uint32_t n = text ? static_cast<uint32_t>(std::strlen(text)) : 0;
  uint32_t total = len - old_length + n;
  // The signed difference, new minus old: replacing 3 bytes by 5 gives 2. It is stored before the
  // allocation, so it says nothing about success; the return value does.
  if (length_change) *length_change = static_cast<int32_t>(n) - static_cast<int32_t>(old_length);
  if (total == 0) {
    Free();
    return 0;
  }
  win::HGLOBAL h = mem_alloc(total + 1, MEM_MOVABLE);
  if (!h) return 8;
  char* p = static_cast<char*>(mem_lock(h));
  if (!p) {
    mem_free(h);
    return 8;
  }
  // The result is joined from three pieces: the text before the position, the new text and the
  // tail behind the replaced bytes. View gives a readable empty text when there is no block yet,
  // so the copies of length 0 need no special case.
  const char* old = View();
  std::memcpy(p, old, position);
  if (n) std::memcpy(p + position, text, n);
  std::memcpy(p + position + n, old + position + old_length, len - position - old_length);
  p[total] = '\0';
  mem_unlock(h);
  Free();
  block_ = h;
  size_ = total + 1;
  return 0;
}

bool PathText::EqualsNoCase(const PathText& other) const {
  if (!HasText() && !other.HasText()) return true;
  return str_compare_nocase(View(), other.View()) == 0;
}

const char* PathText::View() const {
  if (!block_ || size_ == 0) return "";
  // While locked, the pointer from Lock is used; otherwise the handle is looked up at each call.
  // The result should not be kept across a change of the text.
  const char* p = locked_ ? locked_ : static_cast<const char*>(mem_deref(block_));
  return p ? p : "";
}

char* PathText::Lock() {
  // An object without text gets a one-byte block, so the caller always has a valid place to write
  // on success. Size is then 1 while HasText stays false.
  if (!block_) {
    block_ = mem_alloc(1, MEM_MOVABLE_ZERO);
    if (!block_) return nullptr;
    size_ = 1;
  }
  char* p = static_cast<char*>(mem_lock(block_));
  if (!p) return nullptr;
  ++lock_count_;
  locked_ = p;
  // The last byte is forced to NUL here and again in Unlock, so a writer that fills the whole
  // block still leaves a terminated text. Size does not change when a shorter text is written
  // through the lock.
  p[size_ - 1] = '\0';
  return p;
}

void PathText::Unlock() {
  if (!lock_count_ || !block_) return;
  if (locked_) locked_[size_ - 1] = '\0';
  mem_unlock(block_);
  if (--lock_count_ == 0) locked_ = nullptr;
}

// ---------------------------------------------------------------------------
// MemoryFile

MemoryFile* MemoryFile::Create() {
  return new (std::nothrow) MemoryFile;
}

MemoryFile::~MemoryFile() {
  if (data_) mem_free(data_);
}

void MemoryFile::Destroy(int flags) {
  // Reset clears data_, so the destructor run by the delete finds nothing left to free.
  Reset();
  if (flags & 1) delete this;
}

void MemoryFile::Reset() {
  if (data_) mem_free(data_);
  data_ = nullptr;
  length_ = 0;
  capacity_ = 0;
}

int MemoryFile::GetDisplayText(char* buffer, int size, int /*mode*/) const {
  str_copy_bounded(buffer, "Memory Based File", size);
  return 0;
}

int MemoryFile::SetData(win::HGLOBAL data, uint32_t length, uint32_t capacity) {
  win::HGLOBAL copy = nullptr;
  if (data) {
    // The copy is made before the old data is released, so on failure this file keeps its former
    // contents, length and capacity.
    copy = mem_dup(data);
    if (!copy) return 8;
    // A length beyond the block would let reads run past its end.
    uint32_t have = mem_get_size(copy);
    if (length > have) length = have;
  } else {
    length = 0;
  }
  if (data_) mem_free(data_);
  data_ = copy;
  length_ = length;
  capacity_ = capacity;
  return 0;
}

int MemoryFile::CopyFrom(const MemoryFile& other) {
  if (&other == this) return 0;
  return SetData(other.data_, other.length_, other.capacity_);
}

int MemoryFile::Recreate() {
  // The new block is allocated before the old one is freed, so a failure loses nothing. The length
  // becomes 0 while the capacity stays for the next call.
  win::HGLOBAL h = mem_alloc(capacity_, MEM_MOVABLE_ZERO);
  if (!h) return 112;
  if (data_) mem_free(data_);
  data_ = h;
  length_ = 0;
  return 0;
}

// ---------------------------------------------------------------------------
// FilePathBase: the operations every path kind shares

PathText* FilePathBase::GetTextObject() {
  return &text_;
}

int FilePathBase::SetFolderFromHandle(win::HGLOBAL folder) {
  // No handle means no change and counts as success, unlike an empty text, which
  // FilePath::SetFolder answers with 2.
  if (!folder) return 0;
  uint32_t n = mem_get_size(folder);
  const char* p = static_cast<const char*>(mem_lock(folder));
  if (!p) return 8;
  char text[kWork];
  uint32_t k = 0;
  // Stops at the NUL, at the end of the block or when the local buffer is full, so the block need
  // not hold a terminated text. The copy lets the block be unlocked before SetFolder runs.
  while (k < n && k < sizeof text - 1 && p[k]) {
    text[k] = p[k];
    ++k;
  }
  text[k] = '\0';
  mem_unlock(folder);
  return SetFolder(text);
}

int FilePathBase::GetFolderHandle(win::HGLOBAL* out, uint32_t* size) const {
  if (out) *out = nullptr;
  win::HGLOBAL h = mem_alloc(FSP_BUFFER, MEM_MOVABLE_ZERO);
  if (!h) return 8;
  char* p = static_cast<char*>(mem_lock(h));
  int r = p ? GetFolder(p, FSP_BUFFER) : 8;
  if (p) mem_unlock(h);
  // The block passes to the caller, who must free it, even when the result is an error such as 2
  // for a path without folder. The reported size is that of the block, not of the text in it.
  if (out)
    *out = h;
  else
    mem_free(h);
  if (size) *size = FSP_BUFFER;
  return r;
}

int FilePathBase::GetFullText(char* buffer) const {
  // A URL is absolute as it stands.
  if (PathKind() == FSP_KIND_URL) {
    str_copy_bounded(buffer, Text(), FSP_BUFFER);
    return HasText() ? 0 : 2;
  }
  return fsp_full_text_of(Text(), buffer, FSP_BUFFER);
}

int FilePathBase::GetBaseName(char* buffer, int size) const {
  int r = GetName(buffer, size);
  if (r == 0 && buffer && size > 0) {
    // Only the last dot counts: "a.tar.gz" gives "a.tar", and ".cfg" gives an empty text.
    int dot = fsp_last_dot(buffer);
    if (dot >= 0) buffer[dot] = '\0';
  }
  return r;
}

int FilePathBase::SetExtension(const char* extension) {
  if (!extension) extension = "";
  int n = static_cast<int>(std::strlen(extension));
  char base[kWork];
  // A path without a name can still get an extension, and the name is then just the dot and the
  // extension. With no name and no extension there is nothing to do, and the result is 2.
  if (GetName(base, sizeof base) != 0) {
    if (n == 0) return 2;
    base[0] = '\0';
  } else {
    int dot = fsp_last_dot(base);
    if (dot >= 0) base[dot] = '\0';
  }
  char name[kWork + 8];
  // With n = 3 the base may fill 257 bytes including its NUL, so 256 characters, the dot and 3
  // more make exactly 260. An extension that would leave no room for this is not added, and the
  // name is stored without one.
  if (n + 1 < FSP_MAX_TEXT) {
    // The name is kept short enough for the new extension.
    str_copy_bounded(name, base, FSP_MAX_TEXT - n);
    if (n > 0) {
      size_t k = std::strlen(name);
      name[k] = '.';
      std::memcpy(name + k + 1, extension, static_cast<size_t>(n) + 1);
    }
  } else {
    str_copy_bounded(name, base, sizeof name);
  }
  return SetName(name);
}

int FilePathBase::GetExtension(char* buffer, int size) const {
  char name[kWork];
  int r = GetName(name, sizeof name);
  if (r != 0) {
    set_empty(buffer, size);
    return r;
  }
  int dot = fsp_last_dot(name);
  str_copy_bounded(buffer, dot >= 0 ? name + dot + 1 : "", size);
  return 0;
}

int FilePathBase::ResolveShortcut() {
  return 0;
}

// ---------------------------------------------------------------------------
// FilePath: parsing and the parts

FilePath* FilePath::Create() {
  return new (std::nothrow) FilePath;
}

void FilePath::Destroy(int flags) {
  text_.Free();
  if (flags & 1) delete this;
}

void FilePath::Reset() {
  text_.Free();
  flags_ = 0;
  drive_length_ = folder_end_ = name_start_ = name_length_ = 0;
  network_form_ = 1;
}

// Splits the text and records where each part lies, without the network rewriting that SetText
// adds. The text must not be this path's own, because Reset frees that before it is read.
// "C:\a\b.txt" gives drive length 2, folder end 5, name start 5 and name length 5; "C:b.txt" has a
// drive and a name starting at 2, but no folder.
int FilePath::Parse(const char* text) {
  // The network form flag belongs to the path, not to its text.
  int32_t keep = network_form_;
  Reset();
  network_form_ = keep;
  if (!text || !*text) return 0;
  size_t length = std::strlen(text);
  if (length > static_cast<size_t>(FSP_MAX_TEXT)) return 8004;

  char work[FSP_BUFFER];
  int n = 0;
  const char* rest;
  int sep = fsp_last_separator(text);
  int colon = fsp_first_colon(text);
  if (sep >= 0) {
    std::memcpy(work, text, static_cast<size_t>(sep) + 1);
    n = sep + 1;
    folder_end_ = static_cast<int16_t>(n);
    // Only a colon at offset 1 makes a drive. One found elsewhere in a text with separators simply
    // stays in the text.
    if (colon == 1) {
      drive_length_ = 2;
      flags_ |= FSP_HAS_DRIVE;
    }
    flags_ |= FSP_HAS_FOLDER;
    rest = text + sep + 1;
  } else {
    if (colon == 1) {
      drive_length_ = 2;
      flags_ |= FSP_HAS_DRIVE;
      std::memcpy(work, text, 2);
      n = 2;
    }
    // Whatever stands before a colon elsewhere is no drive and is dropped.
    rest = colon >= 0 ? text + colon + 1 : text;
  }
  int name_length = static_cast<int>(std::strlen(rest));
  if (name_length) {
    name_start_ = static_cast<int16_t>(n);
    name_length_ = static_cast<int16_t>(name_length);
    std::memcpy(work + n, rest, static_cast<size_t>(name_length));
    n += name_length;
    flags_ |= FSP_HAS_NAME;
    // The dot is looked for in the name alone, so the one in "a.b\c" makes no extension. A name
    // ending in a dot does get the flag, with an empty extension.
    if (fsp_last_dot(rest) >= 0) flags_ |= FSP_HAS_EXTENSION;
  }
  work[n] = '\0';
  // The flags and offsets are already set at this point, so a failure has to clear them; otherwise
  // they would describe a text that is not there.
  if (text_.SetN(work, static_cast<uint32_t>(n)) != 0) {
    Reset();
    network_form_ = keep;
    return 8;
  }
  return 0;
}

int FilePath::SetText(const char* text) {
  int r = Parse(text);
  if (r == 0) ApplyNetworkForm();
  return r;
}

int FilePath::Assign(const FilePath& other) {
  if (&other == this) return 0;
  // The text is copied first, as the one step that can fail. The offsets are taken over only once
  // they fit the text stored here.
  if (text_.CopyFrom(other.text_) != 0) return 8;
  flags_ = other.flags_;
  drive_length_ = other.drive_length_;
  folder_end_ = other.folder_end_;
  name_start_ = other.name_start_;
  name_length_ = other.name_length_;
  network_form_ = other.network_form_;
  return 0;
}

int FilePath::GetFolder(char* buffer, int size) const {
  if (!(flags_ & FSP_HAS_FOLDER)) {
    set_empty(buffer, size);
    return 2;
  }
  // The folder includes the drive and its last separator, since Parse sets folder_end_ just behind
  // it. MakeRelative and MakeAbsolute rely on this when they cut or join folders.
  copy_part(buffer, size, Text(), folder_end_);
  return 0;
}

int FilePath::GetRoot(char* buffer, int size) const {
  if (flags_ & FSP_HAS_DRIVE) {
    // The backslash is added whether or not the path has one, so "C:x.txt" also gives "C:\".
    char root[4] = {Text()[0], Text()[1], '\\', '\0'};
    str_copy_bounded(buffer, root, size);
    return 0;
  }
  if (!(flags_ & FSP_HAS_FOLDER)) {
    set_empty(buffer, size);
    return 2;
  }
  const char* t = Text();
  set_empty(buffer, size);
  // A folder with neither drive nor server has an empty root, and this still counts as success. So
  // does a server path with fewer than four separators in its folder.
  if (!(is_sep(t[0]) && is_sep(t[1]))) return 0;
  // \\server\share\ ends after the fourth separator.
  int seps = 0;
  for (const char* p = t; p < t + folder_end_ && *p; p = str_next_char(p)) {
    // In "\\srv\pub\x.txt" the separators stand at 0, 1, 5 and 9, so the first 10 bytes,
    // "\\srv\pub\", are the root.
    if (is_sep(*p) && ++seps == 4) {
      copy_part(buffer, size, t, static_cast<int>(p - t) + 1);
      break;
    }
  }
  return 0;
}

int FilePath::GetName(char* buffer, int size) const {
  if (!(flags_ & FSP_HAS_NAME)) {
    set_empty(buffer, size);
    return 2;
  }
  copy_part(buffer, size, Text() + name_start_, name_length_);
  return 0;
}

int FilePath::SetFolder(const char* folder) {
  if (!folder || !*folder) return 2;
  if (std::strlen(folder) > static_cast<size_t>(FSP_MAX_TEXT)) return 8004;
  char copy[FSP_BUFFER + 2];
  std::strcpy(copy, folder);
  // Without a final separator Parse would take the last component for a file name: "C:\a" would
  // give the folder "C:\". The buffer has two spare bytes for this, and Parse then checks the
  // lengthened text against the limit.
  if (!fsp_ends_with_separator(copy)) std::strcat(copy, "\\");
  FilePath work;
  work.network_form_ = 0;
  int r = work.Parse(copy);
  if (r != 0) return r;
  if (!(work.flags_ & FSP_HAS_FOLDER)) return 2;

  char prefix[FSP_BUFFER];
  std::memcpy(prefix, work.Text(), static_cast<size_t>(work.folder_end_));
  prefix[work.folder_end_] = '\0';
  // Everything before the name is drive and folder and gives way.
  int old = (flags_ & FSP_HAS_NAME) ? name_start_ : static_cast<int>(TextLength());
  // The length of the kept name plus the new folder is checked before anything changes. For
  // "D:\f.c" and the folder "C:\a", old is 3 and the prefix has 5 bytes: 6 - 3 + 5 = 8, the length
  // of "C:\a\f.c".
  if (static_cast<int>(TextLength()) - old + work.folder_end_ > FSP_MAX_TEXT) return 8004;
  int32_t change = 0;
  if (text_.Replace(0, static_cast<uint32_t>(old), prefix, &change) != 0) return 8;
  // The drive flag follows the new folder, so a relative folder removes the drive. Name and
  // extension flags stay, as does the name length; the name merely moves to the new folder end.
  flags_ = static_cast<uint8_t>((flags_ & ~FSP_HAS_DRIVE) | (work.flags_ & FSP_HAS_DRIVE) | FSP_HAS_FOLDER);
  drive_length_ = work.drive_length_;
  folder_end_ = work.folder_end_;
  if (flags_ & FSP_HAS_NAME) name_start_ = folder_end_;
  ApplyNetworkForm();
  return 0;
}

int FilePath::SetName(const char* name) {
  FilePath work;
  work.network_form_ = 0;
  // The name goes through the parser, so a drive or folder in it is dropped: "x\y.txt" sets just
  // "y.txt". A null or empty name removes the present one.
  int r = work.Parse(name ? name : "");
  if (r != 0) return r;
  char given[FSP_BUFFER];
  int n = 0;
  if (work.flags_ & FSP_HAS_NAME) {
    n = work.name_length_;
    std::memcpy(given, work.Text() + work.name_start_, static_cast<size_t>(n));
  }
  given[n] = '\0';

  // The new name starts where the old one did, or else behind the folder, or else behind the
  // drive. Everything from there to the end of the text is replaced.
  int position = (flags_ & FSP_HAS_NAME)     ? name_start_
                 : (flags_ & FSP_HAS_FOLDER) ? folder_end_
                 : (flags_ & FSP_HAS_DRIVE)  ? drive_length_
                                             : 0;
  int old = static_cast<int>(TextLength()) - position;
  if (position + n > FSP_MAX_TEXT) return 8004;
  int32_t change = 0;
  if (text_.Replace(static_cast<uint32_t>(position), static_cast<uint32_t>(old), given, &change) != 0)
    return 8;
  if (n) {
    // The extension flag comes from the new name, and the offsets are changed only after Replace
    // has succeeded, so flags, offsets and text keep describing the same path.
    flags_ = static_cast<uint8_t>((flags_ & ~FSP_HAS_EXTENSION) | FSP_HAS_NAME |
                                  (work.flags_ & FSP_HAS_EXTENSION));
    name_start_ = static_cast<int16_t>(position);
    name_length_ = static_cast<int16_t>(n);
  } else {
    flags_ &= static_cast<uint8_t>(~(FSP_HAS_NAME | FSP_HAS_EXTENSION));
    name_start_ = name_length_ = 0;
  }
  return 0;
}

int FilePath::SetExtension(const char* extension) {
  if (extension && *extension)
    flags_ |= FSP_HAS_EXTENSION;
  else
    flags_ &= static_cast<uint8_t>(~FSP_HAS_EXTENSION);
  // SetName, called from there, works the flag out again from the finished name. Removing the
  // extension of "a.tar.gz" leaves "a.tar", which has an extension again.
  return FilePathBase::SetExtension(extension);
}

// ---------------------------------------------------------------------------
// FilePath: comparisons

namespace {

const FilePath* as_file_path(const FilePathBase* p) {
  // The kind is checked before the cast because FilePathBase is also the base of other kinds. Null
  // or another kind gives null, and the comparisons then answer false.
  return p && p->PathKind() == FSP_KIND_FILE ? static_cast<const FilePath*>(p) : nullptr;
}

}  // namespace

bool FilePath::SamePath(const FilePathBase* other) const {
  // A missing path equals one without any part. The other three comparisons treat a missing path
  // alike, as one that lacks the part in question.
  if (!other) return flags_ == 0;
  if (other == this) return true;
  const FilePath* o = as_file_path(other);
  if (!o) return false;
  // Flags and offsets must agree before the texts are compared, so both must divide into parts in
  // the same places. Letter case is ignored, but '\' and '/' are not the same character here.
  return flags_ == o->flags_ && drive_length_ == o->drive_length_ && folder_end_ == o->folder_end_ &&
         name_start_ == o->name_start_ && name_length_ == o->name_length_ && text_.EqualsNoCase(o->text_);
}

bool FilePath::SameFolder(const FilePathBase* other) const {
  if (!other) return !(flags_ & FSP_HAS_FOLDER);
  if (other == this) return true;
  const FilePath* o = as_file_path(other);
  if (!o) return false;
  if ((flags_ & FSP_HAS_FOLDER) != (o->flags_ & FSP_HAS_FOLDER)) return false;
  if (drive_length_ != o->drive_length_ || folder_end_ != o->folder_end_) return false;
  // The folders are compared byte for byte, so letter case counts here. The equal folder ends
  // checked above make the length valid for both texts.
  return std::memcmp(Text(), o->Text(), static_cast<size_t>(folder_end_)) == 0;
}

bool FilePath::SameName(const FilePathBase* other) const {
  if (!other) return !(flags_ & FSP_HAS_NAME);
  if (other == this) return true;
  const FilePath* o = as_file_path(other);
  if (!o) return false;
  if ((flags_ & FSP_HAS_NAME) != (o->flags_ & FSP_HAS_NAME) || name_length_ != o->name_length_) return false;
  return prefix_equal_nocase(Text() + name_start_, o->Text() + o->name_start_, name_length_);
}

bool FilePath::SameExtension(const FilePathBase* other) const {
  if (!other) return !(flags_ & FSP_HAS_EXTENSION);
  if (other == this) return true;
  const FilePath* o = as_file_path(other);
  if (!o) return false;
  // "a" and "a." differ already in the flag, although GetExtension returns an empty text for both.
  if ((flags_ & FSP_HAS_EXTENSION) != (o->flags_ & FSP_HAS_EXTENSION)) return false;
  char a[FSP_BUFFER], b[FSP_BUFFER];
  GetExtension(a, sizeof a);
  o->GetExtension(b, sizeof b);
  return str_compare_nocase(a, b) == 0;
}

// ---------------------------------------------------------------------------
// FilePath: relative and absolute forms

int FilePath::MakeRelative(const FilePathBase* base) {
  const char* t = Text();
  if (t[0] == '.' && t[1] == '\\') return 0;
  if (!base) return 8006;
  char mine[FSP_BUFFER], theirs[kWork];
  // A path without folder, or one that does not lie under the base folder, is left unchanged with
  // result 0. Success therefore does not prove that the path is now relative.
  if (GetFolder(mine, sizeof mine) != 0) return 0;
  if (base->GetFolder(theirs, sizeof theirs) != 0 || !*theirs) return 0;
  int n = static_cast<int>(std::strlen(theirs));
  if (static_cast<int>(std::strlen(mine)) < n || !prefix_equal_nocase(mine, theirs, n)) return 0;
  char folder[FSP_BUFFER + 2] = ".\\";
  // For "C:\a\b\f.txt" and the base folder "C:\a\", n is 5 and the rest is "b\", so the new folder
  // is ".\b\". The separator ending the base keeps "C:\ab\" from matching.
  std::strcat(folder, mine + n);
  return SetFolder(folder);
}

int FilePath::MakeAbsolute(const FilePathBase* base) {
  // A path that is only a name, or a drive and a name, is not changed and needs no base.
  if (!(flags_ & FSP_HAS_FOLDER)) return 0;
  char folder[FSP_BUFFER];
  GetFolder(folder, sizeof folder);
  auto mark = [](char c) { return c == '\\' || c == '/' || c == ':'; };
  if (mark(folder[0]) && mark(folder[1])) return 0;  // a UNC path
  if (folder[0] && folder[1] == ':') return 0;       // a drive
  if (!base) return 8006;
  char theirs[kWork];
  int r = base->GetFolder(theirs, sizeof theirs);
  if (r != 0) return r;
  char result[kWork + FSP_BUFFER];
  if (is_sep(folder[0])) {
    // Rooted on the current drive: the base gives the drive.
    if (fsp_first_colon(theirs) != 1) return 0;
    result[0] = theirs[0];
    result[1] = ':';
    std::strcpy(result + 2, folder);
  } else {
    const char* rest = folder;
    // Only a leading ".\" is taken off. ".\b\" under "C:\a\" becomes "C:\a\b\", while "..\b\"
    // becomes "C:\a\..\b\", since parent steps are not resolved here.
    if (rest[0] == '.' && is_sep(rest[1])) rest += 2;
    std::strcpy(result, theirs);
    std::strcat(result, rest);
  }
  if (std::strlen(result) > static_cast<size_t>(FSP_MAX_TEXT)) return 8004;
  return SetFolder(result);
}

// ---------------------------------------------------------------------------
// Display texts and shortening

namespace {

// One piece of the text between separators, given by offset and length so that no text is copied.
// The 16-bit fields limit the offsets to 65535; taken is set to 1 when the piece is to appear in
// the result.
struct Component {
  uint16_t start;
  uint16_t length;
  uint32_t taken;
};
static_assert(sizeof(Component) == 8);

// Appends n bytes to out (capacity size, NUL kept), never past the end.
void put(char* out, int size, int* at, const char* src, int n) {
  for (int k = 0; k < n && *at < size - 1; ++k) out[(*at)++] = src[k];
  out[*at] = '\0';
}

}  // namespace

int fsp_shorten_text(const char* text, char* out, int size, bool url_rules) {
  if (!out || size <= 0) return 0;
  if (!text) text = "";
  int limit = size - 1;
  int length = static_cast<int>(std::strlen(text));
  if (length <= limit) {
    str_copy_bounded(out, text, size);
    return 0;
  }
  HandleArray parts{};
  if (!wbs_create(&parts, sizeof(Component), nullptr)) {
    str_copy_bounded(out, text, size);
    return 8;
  }
  int pos = 0;
  bool ok = true;
  auto add = [&](int start, int end) {
    Component c{static_cast<uint16_t>(start), static_cast<uint16_t>(end - start), 0};
    if (!wbs_append(&parts, &c)) ok = false;
  };
  if (!url_rules) {
    if (text[0] == '\\' && text[1] == '\\') {
      // \\server\share is one component.
      int seps = 0;
      const char* p = text + 2;
      for (; *p; p = str_next_char(p)) {
        if (*p == '\\' && ++seps == 2) break;
      }
      add(0, static_cast<int>(p - text));
      pos = static_cast<int>(p - text) + (*p ? 1 : 0);
    } else if (text[0] && text[1] == ':') {
      add(0, 2);
      pos = text[2] == '\\' ? 3 : 2;
    }
  }
  int start = pos;
  // The condition is only false at the start, when the server or drive has used up the whole text;
  // otherwise the loop ends at the NUL. A text ending in a backslash gets an empty last component,
  // which brings that backslash back in the output.
  for (const char* p = text + pos; pos < length || wbs_count(&parts) == 0; p = str_next_char(p)) {
    if (!*p || *p == '\\') {
      add(start, static_cast<int>(p - text));
      if (!*p) break;
      start = static_cast<int>(p - text) + 1;
    }
  }
  if (!ok) {
    wbs_free(&parts);
    str_copy_bounded(out, text, size);
    return 8;
  }

  uint32_t count = wbs_count(&parts);
  wbs_lock(&parts);
  auto at = [&](uint32_t k) { return static_cast<Component*>(wbs_element(&parts, k)); };
  // Alternately from the end and from the front, while they fit.
  uint32_t front = 1, back = count;
  int left = limit, taken = 0;
  // The first component from the front also pays for its own backslash and for the mark: 1 + 4 for
  // "...\", 1 + 2 for the short mark. Later components pay only for one backslash.
  const int first_front_cost = url_rules ? 3 : 5;
  while (front <= back) {
    bool from_end = (taken % 2) == 0;
    Component* c = at(from_end ? back : front);
    int cost = c->length + (taken == 0 ? 0 : taken == 1 ? first_front_cost : 1);
    // The first component that does not fit ends the choice, so the omitted ones form a single gap
    // and one mark is enough. With 19 characters for "C:\AAA\BBB\CCC\FILE.TXT", the name takes 8,
    // "C:" 2 + 5 and "CCC" 3 + 1, which leaves 0 and stops at "AAA".
    if (cost > left) break;
    left -= cost;
    c->taken = 1;
    ++taken;
    if (from_end)
      --back;
    else
      ++front;
  }
  out[0] = '\0';
  int n = 0;
  if (taken >= 2) {
    bool mark_written = false;
    for (uint32_t k = 1; k <= count; ++k) {
      Component* c = at(k);
      if (!c->taken) {
        if (!mark_written) {
          if (url_rules)
            put(out, size, &n, "\xC9\\", 2);
          else
            put(out, size, &n, "...\\", 4);
          mark_written = true;
        }
        continue;
      }
      put(out, size, &n, text + c->start, c->length);
      if (k < count) put(out, size, &n, "\\", 1);
    }
  } else {
    // Fewer than two components fit, so the last one stands alone without a mark, cut if it is too
    // long by itself.
    Component* last = at(count);
    copy_part(out, size, text + last->start, last->length);
  }
  wbs_unlock(&parts);
  wbs_free(&parts);
  return 0;
}

int FilePath::GetDisplayText(char* buffer, int size, int mode) const {
  // An unknown mode returns 0 without touching the buffer, so the result does not tell whether a
  // text was written.
  if (mode > 4 || mode < 0 || !buffer || size <= 0) return 0;
  if (mode >= 2) {
    str_copy_bounded(buffer, Text(), size);
    return 0;
  }
  if (!HasText()) {
    str_copy_bounded(buffer, kUnknown, size);
    return 0;
  }
  if (mode == FSP_DISPLAY_NAME) {
    char name[FSP_BUFFER];
    GetName(name, sizeof name);
    return fsp_shorten_text(name, buffer, size, false);
  }
  char shortened[FSP_BUFFER];
  int r = fsp_shorten_text(Text(), shortened, size < FSP_BUFFER ? size : FSP_BUFFER, false);
  // Menus take '&' as the mark of a shortcut letter: each one is doubled.
  char doubled[FSP_BUFFER];
  int n = 0;
  for (const char* p = shortened; *p; p = str_next_char(p)) {
    // Both bytes of a double-byte character and the extra '&' are counted before anything is
    // written, so neither a character nor a doubled pair is split at the end of the buffer. "R&D"
    // becomes "R&&D".
    int k = str_is_single_byte(p) ? 1 : 2;
    int need = k + (*p == '&' ? 1 : 0);
    if (n + need > FSP_BUFFER - 1) break;
    if (*p == '&') doubled[n++] = '&';
    std::memcpy(doubled + n, p, static_cast<size_t>(k));
    n += k;
  }
  doubled[n] = '\0';
  // The text was shortened before the doubling and may have grown past size again, so this copy
  // has to be bounded as well.
  str_copy_bounded(buffer, doubled, size);
  return r;
}
