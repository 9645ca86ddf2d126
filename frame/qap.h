// Answers to requests from code inside the process (WM_USER+50 to the main
// window).
#pragma once

#include <cstddef>
#include <cstdint>

// The request record; the offsets are part of the message contract. The
// answer (at most 511 characters) may run on over the name field, which has
// been read by then: the record is 520 bytes long.
struct QapRequestRecord {
  uint8_t reserved[8];
  char answer[256];
  char name[256];
};
static_assert(sizeof(QapRequestRecord) == 520);
static_assert(offsetof(QapRequestRecord, answer) == 8);
static_assert(offsetof(QapRequestRecord, name) == 264);

intptr_t qap_request(int request, void* record);

// Puts a variable's value text into the answer field: a non-empty string
// value is quoted with backslashes before inner quotes and backslashes.
void qap_set_answer(QapRequestRecord* record, const char* value, bool is_string);
