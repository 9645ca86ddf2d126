// Map documents.
#include "packager/pkdoc.h"

#include "packager/pkline.h"
#include "packager/pkpath.h"

// Holds a map as a list of lines with a running byte count, in which each line costs its length
// plus two for its CR LF. Opening reads the file's bytes, loading resets the document, and the
// split feeds the lines one by one to the same insert that paste goes through, so both obey one
// size limit. A successful edit sets the modified flag; a load or a successful save clears it.
// Lines inserted before a split stops stay in the document unless the caller drops them, as
// loading does.
int pk_doc_split_text(PkMapDoc* doc, int after, const std::string& text, size_t* line_number) {
  size_t at = 0, number = 0;
  // A NUL byte ends the text, even when more bytes follow it.
  const size_t end = text.find('\0') == std::string::npos ? text.size() : text.find('\0');
  int result = PK_SPLIT_OK;
  while (at < end) {
    size_t stop = text.find_first_of("\r\n", at);
    if (stop == std::string::npos || stop > end) stop = end;
    ++number;
    if (stop - at > PK_LINE_MAX) {
      if (line_number) *line_number = number;
      return PK_SPLIT_TOO_LONG;
    }
    const std::string line = text.substr(at, stop - at);
    // After the first line that does not fit, no later one is inserted, not even a shorter one, so
    // the kept lines are an unbroken start of the text. The loop still runs on, because a too-long
    // line further down must turn the result into PK_SPLIT_TOO_LONG.
    if (result == PK_SPLIT_OK) {
      if (pk_doc_insert_line(doc, after, line)) {
        ++after;
      } else {
        result = PK_SPLIT_FULL;
        if (line_number) *line_number = number;
      }
    }
    at = stop;
    while (at < end && (text[at] == '\r' || text[at] == '\n')) ++at;
  }
  return result;
}

int pk_doc_load(PkMapDoc* doc, const std::string& path, const std::string& bytes, std::string* message) {
  *doc = PkMapDoc{};
  doc->path = path;
  if (bytes.size() > PK_DOC_FILE_MAX) {
    if (message) *message = path + " is larger than 65,536 bytes.";
    return -1;
  }
  size_t line = 0;
  const int r = pk_doc_split_text(doc, -1, bytes, &line);
  if (r == PK_SPLIT_TOO_LONG) {
    if (message)
      *message = "Line " + std::to_string(line) + " of " + path + " is longer than 509 characters.";
    *doc = PkMapDoc{};
    return -1;
  }
  // The inserts have set the flag, though a document fresh from its file has nothing to save.
  doc->modified = false;
  if (r == PK_SPLIT_FULL) {
    doc->read_only = true;
    if (message)
      *message = "The lines of " + path + " from line " + std::to_string(line) +
                 " on do not fit into 64,000 bytes; the map is opened read-only.";
  }
  return 0;
}

int pk_doc_open(PkMapDoc* doc, const std::string& path, std::string* message) {
  FsFile f = pk_open_file(path, FS_MODE_READ);
  if (!f.handle && !f.tag) {
    if (message) *message = path + " cannot be opened.";
    return -1;
  }
  const int32_t length = fs_get_length(f);
  std::string bytes;
  // Failures are only noted in r, so that the single close below runs on every path before a
  // message is made.
  int r = 0;
  if (length < 0 || static_cast<size_t>(length) > PK_DOC_FILE_MAX) {
    r = -1;
  } else {
    bytes.resize(static_cast<size_t>(length));
    if (length && fs_read_file(f, bytes.data(), static_cast<uint32_t>(length), FS_FROM_START, 0) != length)
      r = -2;
  }
  fs_close_file(f);
  if (r == -2) {
    if (message) *message = path + " cannot be read.";
    return -1;
  }
  if (r == -1) {
    if (message) *message = path + " is larger than 65,536 bytes.";
    return -1;
  }
  return pk_doc_load(doc, path, bytes, message);
}

bool pk_doc_insert_line(PkMapDoc* doc, int after, const std::string& text) {
  // At 63,990 bytes a line of 8 characters still fits, making exactly 64,000, while one of 9 is
  // refused.
  if (doc->bytes + text.size() + 2 > PK_DOC_TEXT_MAX) return false;
  if (after < -1 || after >= static_cast<int>(doc->lines.size())) return false;
  doc->lines.insert(doc->lines.begin() + (after + 1), text);
  doc->bytes += text.size() + 2;
  doc->modified = true;
  return true;
}

bool pk_doc_replace_line(PkMapDoc* doc, int index, const std::string& text) {
  if (index < 0 || index >= static_cast<int>(doc->lines.size())) return false;
  std::string line = text;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line.empty()) {
    pk_doc_delete_line(doc, index);
    return true;
  }
  const size_t old = doc->lines[index].size();
  // The two CR LF bytes are already counted and stay, so only the lengths are exchanged.
  if (doc->bytes - old + line.size() > PK_DOC_TEXT_MAX) return false;
  doc->bytes = doc->bytes - old + line.size();
  doc->lines[index] = line;
  doc->modified = true;
  return true;
}

void pk_doc_delete_line(PkMapDoc* doc, int index) {
  if (index < 0 || index >= static_cast<int>(doc->lines.size())) return;
  // The line's length must be taken off before the erase, while the line still exists.
  doc->bytes -= doc->lines[index].size() + 2;
  doc->lines.erase(doc->lines.begin() + index);
  doc->modified = true;
}

std::string pk_doc_copy(const PkMapDoc& doc, const std::vector<int>& selected) {
  std::string out;
  // Lines come out in the order of `selected`, and indexes outside the document are skipped.
  for (int i : selected)
    if (i >= 0 && i < static_cast<int>(doc.lines.size())) out += doc.lines[i] + "\r\n";
  return out;
}

bool pk_doc_paste(PkMapDoc* doc, int after, const std::string& text) {
  if (text.size() > PK_PASTE_MAX) return false;
  return pk_doc_split_text(doc, after, text) == PK_SPLIT_OK;
}

int pk_doc_save(PkMapDoc* doc, const std::string& path, std::string* message) {
  const std::string target = path.empty() ? doc->path : pk_lower(path);
  if (doc->read_only) {
    if (message) *message = doc->path + " was opened without all of its lines and cannot be saved.";
    return -1;
  }
  std::string text;
  for (const std::string& line : doc->lines) text += line + "\r\n";
  const std::string temp = pk_free_temp_name(target);
  FsFile f = pk_create_file(temp);
  bool ok = f.handle || f.tag;
  if (ok) {
    ok = fs_write_file(f, text.data(), static_cast<uint32_t>(text.size()), FS_FROM_START, 0) ==
             static_cast<int32_t>(text.size()) &&
         fs_flush_file(f) == 0;
    fs_close_file(f);
  }
  // The new text is flushed and closed before it takes the map's place. On failure the path and
  // the modified flag keep their values, so the document still counts as unsaved.
  if (!ok || pk_replace_file(temp, target) != 0) {
    pk_delete_file(temp);
    if (message) *message = target + " cannot be written.";
    return -1;
  }
  doc->path = target;
  doc->modified = false;
  return 0;
}
