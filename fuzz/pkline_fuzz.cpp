// Map files of arbitrary bytes: split into a document's lines, each line
// parsed into its fields with the flag and option readers, the Edit Line
// values taken from it and the line built again; a line that builds must
// parse to the same kind.
#include <cstddef>
#include <cstdint>
#include <string>

#include "packager/pkdoc.h"
#include "packager/pkline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > PK_DOC_FILE_MAX + 16) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  PkMapDoc doc;
  std::string message;
  if (pk_doc_load(&doc, "R:\\fuzz.qgm", text, &message) != 0) return 0;
  if (doc.bytes > PK_DOC_TEXT_MAX) __builtin_trap();
  for (const std::string& line : doc.lines) {
    if (line.size() > PK_LINE_MAX) __builtin_trap();
    PkLineFields f = pk_parse_line(line);
    if (f.fields.empty() || f.fields.size() > PK_MAX_FIELDS) __builtin_trap();
    pk_read_flags(f.field(4));
    pk_read_options(f.field(2));
    PkLineValues v = pk_line_values(f);
    v.original = line;
    PkBuilt b = pk_build_line(v);
    if (b.message) continue;
    if (b.line.size() > PK_LINE_MAX + 2) __builtin_trap();
    if (f.kind != PK_LINE_UNKNOWN && pk_parse_line(b.line).kind != f.kind) __builtin_trap();
  }
  const std::string copied = pk_doc_copy(doc, {0, 1, 2});
  pk_doc_paste(&doc, doc.lines.empty() ? -1 : 0, copied);
  return 0;
}
