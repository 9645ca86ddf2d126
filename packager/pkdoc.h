// An open map document: its lines, edited one at a time, and saved back.
// A map is held whole or not at all: an open that cannot take every line
// says which line, a document that had to drop lines opens read-only, and a
// save writes a temporary file that replaces the map in one step.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

constexpr size_t PK_DOC_FILE_MAX = 65536;  // bytes of a map file the editor opens
constexpr size_t PK_DOC_TEXT_MAX = 64000;  // bytes of all lines with their CR LF
constexpr size_t PK_PASTE_MAX = 61440;     // bytes of a clipboard block to paste

struct PkMapDoc {
  std::string path;
  std::vector<std::string> lines;  // each without its CR LF
  size_t bytes = 0;                // the lines with their CR LF
  bool modified = false;
  bool read_only = false;  // lines were dropped when it was opened
};

enum PkSplit : int {
  PK_SPLIT_OK = 1,
  PK_SPLIT_TOO_LONG = 0,  // a line of 510 characters or more: the split stopped there
  PK_SPLIT_FULL = 2,      // lines past the document's size were dropped
};

// Lines of `text` inserted after line `after` (-1: at the top); empty lines
// vanish. `line` gets the 1-based number, within the text, of the line that
// stopped the split or was dropped first.
int pk_doc_split_text(PkMapDoc* doc, int after, const std::string& text, size_t* line = nullptr);
// Opens the document from the file's bytes: -1 with a message when it
// cannot be held (too big, a line too long); 0 otherwise, with a message
// and the document read-only when lines had to be dropped.
int pk_doc_load(PkMapDoc* doc, const std::string& path, const std::string& bytes, std::string* message);
int pk_doc_open(PkMapDoc* doc, const std::string& path, std::string* message);

bool pk_doc_insert_line(PkMapDoc* doc, int after, const std::string& text);
// An empty text (only the CR LF) deletes the line.
bool pk_doc_replace_line(PkMapDoc* doc, int index, const std::string& text);
void pk_doc_delete_line(PkMapDoc* doc, int index);
// The chosen lines in order, each with its CR LF, as one text.
std::string pk_doc_copy(const PkMapDoc& doc, const std::vector<int>& selected);
// Paste after line `after`: refused (false) for a block above 61,440 bytes.
bool pk_doc_paste(PkMapDoc* doc, int after, const std::string& text);
// Saves under `path` (the document's own when empty); a read-only document
// is refused. 0, or -1 with a message.
int pk_doc_save(PkMapDoc* doc, const std::string& path, std::string* message);
