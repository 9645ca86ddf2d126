// Placeholders of the web packager's own services.
#include "packager/pending.h"

int pk_scan_pending(const std::string&, PkKind, PkScan* out, std::string*) {
  *out = PkScan{};
  return 0;
}
