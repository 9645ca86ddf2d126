// Skipping the program name at the front of a command line.
#include "frame/cmdtail.h"

const char* cmd_arguments_of(const char* line) {
  if (!line) return "";
  const char* p = line;
  if (*p == '"') {
    ++p;
    while (*p && *p != '"') ++p;
    if (*p == '"') ++p;
  } else {
    while (*p && *p != ' ' && *p != '\t') ++p;
  }
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}
