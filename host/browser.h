// Opening a URL in the user's web browser: for components through
// IVokBrowser of the services object, and for the authoring application's
// help. The browser is the program the classes root registers for ".htm"
// (the desktop's opener here); there is no DDE on this system, so it is
// always started with the URL as its one argument (never through a shell).
#pragma once

#include <cstdint>

#include "host/vokabi.h"

struct BrowserChoice {
  int32_t dde;        // always 0 here: no DDE server answers
  char program[260];  // the opener's path; empty when none
  char service[64];   // the program's file name without folder and extension
};

// True when a way to open URLs exists (a program is registered for ".htm");
// the choice is cleared first.
bool browser_find(BrowserChoice* choice);
// The program path of a registered command text (blanks and tabs skipped;
// a quoted path without its quotes, else the text up to the first blank or
// tab; at most 259 characters) and its file name without folder and
// extension.
void browser_program_of(const char* command, char* program, int program_size, char* service,
                        int service_size);
// 0 when the browser was started with the URL; -888 when starting it failed
// or the URL is not one it may be given: only http and https URLs, and
// "file:" URLs of files inside the allowed folders.
int browser_open(const BrowserChoice* choice, const char* url);
// A page the program wrote itself (its help pages, in the user's help
// folder) opened by the desktop's opener: no allowed-folder check, since
// nothing outside chose the URL. 0 once started, -888 when it could not be.
int browser_open_own_page(const char* url);

// IVokBrowser: 3 OpenUrl(URL): 0 once the browser started, 0x80040014
// when no browser can be found or it could not be started.
struct VokBrowserOps {
  VokUnknownOps unk;
  VokResult (*open_url)(VokInterface* self, const char* url);
};
const VokBrowserOps& vok_browser_ops();
