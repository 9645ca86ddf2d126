// The texts of error numbers: system errors first, then the file and
// record errors of the program. Each routine formats into a buffer of its
// own, valid until its next call.
#pragma once

const char* oserr_error_text(int number);
const char* oserr_file_error_text(int number);
