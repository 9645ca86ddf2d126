// URL paths: a path object that keeps a URL text unchanged and answers the
// path questions with the parts of the URL. Its folder is the text up to and
// including the last slash or backslash before the first '?'; its file name
// is the rest, query included; its root (volume) is "Internet".
#pragma once

#include "frame/fsp.h"

constexpr int URL_MAX_TEXT = 2047;
constexpr int URL_BUFFER = 2048;

class UrlPath final : public FilePathBase {
 public:
  static UrlPath* Create();

  void Destroy(int flags) override;
  void Reset() override;
  int PathKind() const override { return FSP_KIND_URL; }
  int GetDisplayText(char* buffer, int size, int mode) const override;
  int SetToTempFile() override;
  int SetFromReference(FileRef* reference, int* changed) override;
  // The folder text followed directly by the current file name; 8004 beyond
  // 2047 characters.
  int SetFolder(const char* folder) override;
  int GetFolder(char* buffer, int size) const override;
  int GetRoot(char* buffer, int size) const override;
  // Replaces everything after the folder; 2 (and no change) beyond 2047
  // characters or without a text.
  int SetName(const char* name) override;
  int GetName(char* buffer, int size) const override;
  bool SamePath(const FilePathBase* other) const override;
  bool SameFolder(const FilePathBase* other) const override;
  bool SameName(const FilePathBase* other) const override;
  bool SameExtension(const FilePathBase* other) const override;
  int MakeRelative(const FilePathBase* base) override;
  int MakeAbsolute(const FilePathBase* base) override;
  int GetFreeSpace(win::DWORD* free_clusters, win::DWORD* sectors_per_cluster,
                   win::DWORD* bytes_per_sector) const override;
  FileForm* NewFileSpec() const override;
  // Keeps the text as given (no parse); 8004 beyond 2047 characters.
  int SetText(const char* text) override;

 private:
  UrlPath() = default;
  ~UrlPath() = default;
  int FolderEnd() const;
};
