// The tracking functions: thin wrappers that hand their arguments to the
// tracking provider by provider function number and read its answer back.
#pragma once

#include "expr/ev_sfunc.h"

extern const SfBody kSfcmiBodies[];
extern const int kSfcmiBodyCount;

// One tracking function: its number in the function table, its provider
// function number and whether it answers a string (else an integer).
struct SfcmiRow {
  int number;
  int provider;
  bool string;
};
extern const SfcmiRow kSfcmiRows[];
constexpr int SFCMI_ROW_COUNT = 57;
