// Q5DIBS32.imm: the bitmap-sequence movie importer library. Its by-name
// exports hand the host's movie import record to the reader; the file
// types are "bmp" and "dib".
#include "importers/dibseq/dibsdec.h"
#include "importers/immlib.h"

namespace {

constexpr ImmReader kReader{2, dibs_open, dibs_next, dibs_close, dibs_last_error, dibs_set_module};

}  // namespace

IMM_LIBRARY_EXPORTS(kReader)
