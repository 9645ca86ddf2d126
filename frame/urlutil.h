// Tests of URL texts: the scheme, "file:" URLs and the network form
// (a scheme, "//" and a host part).
#pragma once

// The text before the first ':' when no '#', '/', ';' or '?' comes first,
// without control characters and bytes of 128 and above, cut to size - 1;
// an empty text when there is no such ':'.
void url_scheme_of(const char* text, char* buffer, int size);
// 1 when the text begins with "file:" in any letter case.
int url_is_file(const char* text);
// 1 for a "javascript" URL; otherwise 1 when the text is a scheme, then
// "//" (or a "file:" scheme) and a part that runs to the end, a '/' or a '\'
// before any '#', ';' or '?'.
int url_is_network_form(const char* text);
