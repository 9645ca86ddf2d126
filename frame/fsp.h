// Path objects: one class tree for every name of a file the program uses.
//
// PathObject is the root; FilePathBase holds a path text and the operations
// every path answers (in the order of their table slots); FilePath is a
// Windows drive, UNC or relative path, UrlPath (frame/inetfsp.h) a URL, and
// MemoryFile a file whose contents live in a memory block. The rest of the
// program reaches these through the flat functions of frame/fspglue.h and the
// file layer of frame/fs_w.h.
#pragma once

#include <cstdint>

#include "win/kernel.h"

// A Windows path text has at most 260 characters; buffers are 261 bytes.
constexpr int FSP_MAX_TEXT = 260;
constexpr int FSP_BUFFER = 261;

// Path kinds (PathObject::PathKind).
enum : int {
  FSP_KIND_BASE = 1,
  FSP_KIND_MEMORY = 2,
  FSP_KIND_FILE = 5,
  FSP_KIND_URL = 6,
};

// FilePath part flags.
enum : uint8_t {
  FSP_HAS_DRIVE = 1,
  FSP_HAS_FOLDER = 2,
  FSP_HAS_NAME = 4,
  FSP_HAS_EXTENSION = 8,
};

// Display modes of GetDisplayText: 0 the file name shortened to fit, 1 the
// whole path shortened with every '&' doubled (for menus), 2 to 4 the whole
// text. Mode 3 of a URL is its root "Internet".
enum : int {
  FSP_DISPLAY_NAME = 0,
  FSP_DISPLAY_MENU = 1,
  FSP_DISPLAY_FULL = 2,
};

class FileRef;   // a stored file reference (frame/fspglue.h)
class FileForm;  // one form of a file reference

// A NUL-terminated text in a movable memory block. Size is the text length
// plus 1, or 0 without a block. The operations up to slot 6 keep their table
// order: plug-ins reach them through file specifications.
class PathText {
 public:
  PathText() = default;
  ~PathText();
  PathText(const PathText&) = delete;
  PathText& operator=(const PathText&) = delete;

  virtual int Nothing0();                                            // 0: does nothing
  virtual int Nothing1();                                            // 1: does nothing
  virtual uint32_t Size() const;                                     // 2
  virtual int SetLimited(const char* text, uint32_t max_length);     // 3: 8004 when longer
  virtual uint32_t CopySize() const;                                 // 4: bytes slot 5 writes
  virtual void CopyTo(char* buffer) const;                           // 5: text and NUL
  virtual int SetLimitedToo(const char* text, uint32_t max_length);  // 6: as slot 3

  void Free();
  // A null text clears. 8 when memory runs out (the old text is kept).
  int Set(const char* text);
  int SetN(const char* text, uint32_t length);
  int CopyFrom(const PathText& other);
  // Appends at most `count` bytes of the text; refused with 8 while locked.
  int Append(const char* text, uint32_t count);
  // Replaces `old_length` bytes at `position` by the new text; the old and
  // new lengths are reported through `length_change`.
  int Replace(uint32_t position, uint32_t old_length, const char* text, int32_t* length_change);
  bool HasText() const { return block_ && size_ > 1; }
  uint32_t Length() const { return size_ ? size_ - 1 : 0; }
  // Two texts without content are equal.
  bool EqualsNoCase(const PathText& other) const;
  // The text for reading (never null); valid until the text is changed.
  const char* View() const;
  // Lock gives a writable text of Size() bytes (a one-byte empty text when
  // there is none); locks nest.
  char* Lock();
  void Unlock();

 private:
  win::HGLOBAL block_ = nullptr;
  char* locked_ = nullptr;
  uint32_t size_ = 0;
  uint32_t lock_count_ = 0;
};

class PathObject {
 public:
  PathObject(const PathObject&) = delete;
  PathObject& operator=(const PathObject&) = delete;

  // With flag value 1 the object itself is freed too.
  virtual void Destroy(int flags) = 0;                                     // 0
  virtual void Reset() = 0;                                                // 1
  virtual int PathKind() const = 0;                                        // 2
  virtual int GetDisplayText(char* buffer, int size, int mode) const = 0;  // 3

 protected:
  PathObject() = default;
  ~PathObject() = default;
};

// A file whose contents are a private copy held in a memory block.
class MemoryFile final : public PathObject {
 public:
  static MemoryFile* Create();
  void Destroy(int flags) override;
  void Reset() override;
  int PathKind() const override { return FSP_KIND_MEMORY; }
  int GetDisplayText(char* buffer, int size, int mode) const override;

  // Takes a copy of the block (none: no data) and the two numbers; 8 when
  // the copy cannot be made.
  int SetData(win::HGLOBAL data, uint32_t length, uint32_t capacity);
  int CopyFrom(const MemoryFile& other);
  win::HGLOBAL Data() const { return data_; }
  uint32_t DataLength() const { return length_; }
  uint32_t Capacity() const { return capacity_; }
  // Replaces the data by a new empty block of the capacity (8 bytes at
  // least); 112 when it cannot be made.
  int Recreate();

 private:
  MemoryFile() = default;
  ~MemoryFile();
  win::HGLOBAL data_ = nullptr;
  uint32_t length_ = 0;
  uint32_t capacity_ = 0;
};

class FilePathBase : public PathObject {
 public:
  virtual int SetToTempFile() = 0;                                       // 4
  virtual PathText* GetTextObject();                                     // 5
  virtual int SetFromReference(FileRef* reference, int* changed) = 0;    // 6
  virtual int SetFolderFromHandle(win::HGLOBAL folder);                  // 7
  virtual int SetFolder(const char* folder) = 0;                         // 8
  virtual int GetFolderHandle(win::HGLOBAL* out, uint32_t* size) const;  // 9
  virtual int GetFolder(char* buffer, int size) const = 0;               // 10
  virtual int GetRoot(char* buffer, int size) const = 0;                 // 11
  virtual int GetFullText(char* buffer) const;                           // 12: 261 bytes
  virtual int SetName(const char* name) = 0;                             // 13
  virtual int GetName(char* buffer, int size) const = 0;                 // 14
  virtual int GetBaseName(char* buffer, int size) const;                 // 15
  virtual int SetExtension(const char* extension);                       // 16
  virtual int GetExtension(char* buffer, int size) const;                // 17
  virtual bool SamePath(const FilePathBase* other) const = 0;            // 18
  virtual bool SameFolder(const FilePathBase* other) const = 0;          // 19
  virtual bool SameName(const FilePathBase* other) const = 0;            // 20
  virtual bool SameExtension(const FilePathBase* other) const = 0;       // 21
  virtual int ResolveShortcut();                                         // 22
  virtual int MakeRelative(const FilePathBase* base) = 0;                // 23
  virtual int MakeAbsolute(const FilePathBase* base) = 0;                // 24
  virtual int GetFreeSpace(win::DWORD* free_clusters, win::DWORD* sectors_per_cluster,
                           win::DWORD* bytes_per_sector) const = 0;  // 25
  virtual FileForm* NewFileSpec() const = 0;                         // 26
  // Every setting from a text goes through here (no table slot of its own).
  virtual int SetText(const char* text) = 0;

  bool HasText() const { return text_.HasText(); }
  const char* Text() const { return text_.View(); }
  uint32_t TextLength() const { return text_.Length(); }

 protected:
  FilePathBase() = default;
  ~FilePathBase() = default;
  PathText text_;
};

// A Windows path: drive ("C:"), folder (up to and including the last
// separator), file name and extension located by offsets in the text.
class FilePath final : public FilePathBase {
 public:
  static FilePath* Create();

  void Destroy(int flags) override;
  void Reset() override;
  int PathKind() const override { return FSP_KIND_FILE; }
  int GetDisplayText(char* buffer, int size, int mode) const override;
  int SetToTempFile() override;
  int SetFromReference(FileRef* reference, int* changed) override;
  int SetFolder(const char* folder) override;
  int GetFolder(char* buffer, int size) const override;
  int GetRoot(char* buffer, int size) const override;
  int SetName(const char* name) override;
  int GetName(char* buffer, int size) const override;
  int SetExtension(const char* extension) override;
  bool SamePath(const FilePathBase* other) const override;
  bool SameFolder(const FilePathBase* other) const override;
  bool SameName(const FilePathBase* other) const override;
  bool SameExtension(const FilePathBase* other) const override;
  int ResolveShortcut() override;
  int MakeRelative(const FilePathBase* base) override;
  int MakeAbsolute(const FilePathBase* base) override;
  int GetFreeSpace(win::DWORD* free_clusters, win::DWORD* sectors_per_cluster,
                   win::DWORD* bytes_per_sector) const override;
  FileForm* NewFileSpec() const override;
  // Parses the text; a text longer than 260 characters is refused with 8004
  // and leaves the path empty. 8 when memory runs out.
  int SetText(const char* text) override;

  // Copies every part of another path; 8 when memory runs out.
  int Assign(const FilePath& other);

  uint8_t Flags() const { return flags_; }
  int DriveLength() const { return drive_length_; }
  int FolderEnd() const { return folder_end_; }
  int NameStart() const { return name_start_; }
  int NameLength() const { return name_length_; }
  // While set, a drive-letter path on a connected network drive is rewritten
  // into its network form whenever its text or folder is set.
  int NetworkForm() const { return network_form_; }
  void SetNetworkForm(int on) { network_form_ = on; }

 private:
  FilePath() = default;
  ~FilePath() = default;
  int Parse(const char* text);
  void ApplyNetworkForm();

  uint8_t flags_ = 0;
  int16_t drive_length_ = 0;
  int16_t folder_end_ = 0;
  int16_t name_start_ = 0;
  int16_t name_length_ = 0;
  int32_t network_form_ = 1;
};

// Shortens a path text to fit `size` bytes (size - 1 characters), leaving
// out middle components: "C:\AAA\BBB\CCC\FILE.TXT" in 20 bytes becomes
// "C:\...\CCC\FILE.TXT". With url_rules the text splits at backslashes only,
// has no drive or server component, and the mark is byte 201 and a backslash.
// 0, or 8 when the working list cannot be made (the output is then the text
// cut to fit).
int fsp_shorten_text(const char* text, char* out, int size, bool url_rules);

// Helpers shared by the path modules: stepping by character.
int fsp_last_separator(const char* text);  // offset of the last '\' or '/', -1 when none
int fsp_first_colon(const char* text);     // offset of the first ':', -1 when none
int fsp_last_dot(const char* text);        // offset of the last '.', -1 when none
bool fsp_ends_with_separator(const char* text);
