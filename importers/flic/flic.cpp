// Q5FLCF32.imm: the FLIC movie importer library. Its by-name exports hand
// the host's movie import record to the reader; the file types are "flc",
// "fli" and "cel".
#include "importers/flic/flicdec.h"
#include "importers/immlib.h"

namespace {

constexpr ImmReader kReader{3, flic_open, flic_next, flic_close, flic_last_error, nullptr};

}  // namespace

IMM_LIBRARY_EXPORTS(kReader)
