// The time and date system functions, and those that talk to the engine's
// sync timer and time-out target.
#pragma once

#include <cstdint>

#include "expr/ev_sfunc.h"

extern const SfBody kSftimeBodies[];
extern const int kSftimeBodyCount;

// Day numbers (day 1 is 1 January 1900) and the calendar, in 64 bits so
// that dates after early 2036 work.
constexpr int64_t SF_FIRST_DAY = 25568;  // 1 January 1970
void sf_civil_from_day(int64_t day, int* year, int* month, int* mday, int* weekday);
int64_t sf_day_from_civil(int year, int month, int mday);
