// The target functions over the current file's properties and the framework
// functions over the engine's page history and search.
#pragma once

#include <string>

#include "expr/ev_sfunc.h"
#include "store/node.h"

extern const SfBody kSfcontxtBodies[];
extern const int kSfcontxtBodyCount;

// A page's title as the page lists show it: escapes taken out, the comment
// from an unescaped "--" on left off; empty for an icon without a title of
// its own.
std::string sf_page_title(IconId page);
