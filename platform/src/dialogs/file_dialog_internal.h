// Inside the file dialogs: the name patterns they and the folder browser
// share.
#pragma once

namespace win::dlg {

// A file name pattern with '*' and '?', letters without regard to case.
bool wildcard_match(const char* pattern, const char* name);

}  // namespace win::dlg
