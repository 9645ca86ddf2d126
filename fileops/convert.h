// Bringing files of earlier internal versions up to date: the version
// steps, their runner with the shared progress dialog, and the checks of
// the user-function records.
#pragma once

#include <cstdint>

#include "store/ndgroup.h"
#include "store/node.h"

// The internal format version files are written in now.
constexpr int CONV_CURRENT_VERSION = 32;
// The version steps, lowest first.
constexpr int CONV_STEP_COUNT = 21;
// The author pressed Cancel.
constexpr int CONV_ERR_CANCELLED = 1223;

// Shared by every step of one run: whether the progress dialog is open and
// the work the steps will report in all.
struct ConvProgress {
  bool open = false;
  int32_t total = 0;
};

// One step of a data conversion: its operations in the order the runner
// calls them, each given the step.
struct ConvertStep {
  int (*target)(ConvertStep* step) = nullptr;   // the version the step makes
  int (*current)(ConvertStep* step) = nullptr;  // the version the file has
  bool (*needed)(ConvertStep* step) = nullptr;
  int (*begin)(ConvertStep* step) = nullptr;
  int (*convert)(ConvertStep* step) = nullptr;
  int (*write_version)(ConvertStep* step) = nullptr;
  int (*end)(ConvertStep* step, int result) = nullptr;
  void (*mark_changed)(ConvertStep* step) = nullptr;
  int (*work_items)(ConvertStep* step) = nullptr;
  void* user = nullptr;
  int file = 0;
  ConvProgress* progress = nullptr;
  int32_t start = 0;  // where the step's work begins on the bar
};
// Runs a step: 0 when not needed; begin, convert, end, then (when convert
// succeeded) write the version and mark the file changed. The first error,
// so that a file stopped part-way keeps the version of its last whole step.
int conv_run_step(ConvertStep* step);

// The file's internal version (a value stored in the other byte order is
// read the right way round) and its setting.
int conv_file_version(int file);
void conv_set_file_version(int file, int version);

// Runs every version step the file needs, in version order, with one
// progress dialog; 0, the first step's error, or 1223 when cancelled.
// A file of the current version or later is left alone.
int conv_upgrade_file(int file);
// Whether a file of this version needs the steps at all.
int conv_file_needs_upgrade(int file);

// The progress dialog of a run: opened on first use (range 0 to the total
// work, with Cancel), then moved to the step's start with the step's text
// (a string-table text, or base + offset).
int conv_progress_text(ConvertStep* step, const char* text);
int conv_progress_string(ConvertStep* step, int base, int offset);
// One unit of the step's work done; pumps messages. 1223 when cancelled.
int conv_progress_step(ConvertStep* step);

// Steps that rewrite many records call this now and then: while the file
// being converted is a copy of its own (never the author's file), its
// changes are committed so that memory holds no more than a stretch of
// them. 0 or the commit's error.
int conv_checkpoint(int file);
void conv_allow_checkpoints(bool on);

// The versions of the steps in the order they run, and the progress text
// (string number) of each (0: none).
int conv_step_version(int index);
int conv_step_text(int version);

// The user-function records the file header keeps, by record type, and
// their checks: 0 when the stored bytes are whole, else 5000.
constexpr int CONV_FUNCTION_RECORDS = 5;
int conv_function_record_type(int index);
int conv_check_function_record(int type, const uint8_t* bytes, uint32_t size);
// The user-function record types whose records the version-15 step dropped
// in the last run (0 at the end), for the one message that tells of them.
const int* conv_dropped_records();
// A step that stops at a damaged icon names it to the author (the icon's
// title and number); the open flow then adds no message of its own.
// conv_take_failure_told answers whether that happened since the last
// call (or the last upgrade's start) and forgets it.
void conv_tell_failed_icon(IconId icon);
bool conv_take_failure_told();

// The reference lists of every compiled expression of the icon made again
// from the code; 1, or 0 when its data is damaged or memory ran out.
int conv_recompile_expressions(IconId icon);

// Every icon of the file in tree order: from the root and, in a library,
// from the first library icon too (its icons hang there, not on the root).
// Stops when `proc` answers 0; the icon it stopped at, or 0.
IconId conv_walk_icons(int file, NdWalkProc proc, void* user);

// What a test puts in the way of a run: called before each needed step's
// work, its non-zero answer is taken as the step's result.
struct ConvTestHooks {
  int (*before_step)(int version) = nullptr;
};
ConvTestHooks& conv_test_hooks();
