// The separator characters that number-format flags select and the sample
// shown by the number-format previews.
#pragma once

#include <cstdint>

char fmt_decimal_char(uint32_t flags);
char fmt_thousands_char(uint32_t flags);
// The sample 99998.7654321111 formatted by the flags, cut to size - 1.
void fmt_preview_sample(uint32_t flags, char* buffer, int size);
