// The walk over every stored record of a file of an earlier version, each
// record given with a kind that says what it holds, and the rewriting of
// every record in the current stored form with the record type of its kind.
#pragma once

#include <cstdint>

#include "store/node.h"
#include "store/record.h"

struct ConvertStep;
struct CvWalk;

// Kinds of the records a walk visits (the record types that go with them
// come from cv_record_type_for_kind).
enum : int {
  CV_KIND_INDEX = 1,          // record 1, the file's directory of records
  CV_KIND_HEADER_FIRST = 2,   // 2 to 35: the records the directory names
  CV_KIND_HEADER_LAST = 35,   //   by their word (words 30 and 34 name none)
  CV_KIND_GROUP_FIRST = 36,   // 36 to 39: the four records of an icon page
  CV_KIND_MOVIE_FIRST = 51,   // a movie's first chunk, 56 the others
  CV_KIND_PICTURE = 52,       // a display record or a button's image
  CV_KIND_BITMAP = 53,        // a bitmap record a picture names
  CV_KIND_SOUND_HEADER = 54,  // a sound's first chunk, its header
  CV_KIND_SOUND_AFTER = 55,   // the chunks behind a sound header
  CV_KIND_MOVIE_AFTER = 56,
  CV_KIND_BUTTON_STATES = 57,  // a button's state data
  CV_KIND_LONG_TEXT = 58,      // a variable's text kept in a record
  CV_KIND_SOUND_DATA = 60,     // plain sound data without a header
  CV_KIND_MANAGER = -3,
};

// The callback's request: the record and its kind. The callback answers
// non-zero to go on; when it refuses it may leave an error in walk->error.
struct CvRequest {
  RecordId id;
  int kind;
};
using CvCallback = int (*)(const CvRequest* request, CvWalk* walk);

struct CvWalk {
  CvCallback callback = nullptr;
  ConvertStep* progress = nullptr;  // null: no progress shown
  int file = 0;
  int error = 0;  // the first error a callback recorded
  void* user = nullptr;
  uint32_t visited = 0;
};

// The record type that belongs to a kind; 0 for a kind outside the table.
int cv_record_type_for_kind(int kind);

// Calls the walk's callback for the record with its kind when the record
// number is not 0, and advances the progress bar by one when the walk shows
// progress; the callback's verdict (non-zero to go on).
int cv_visit(CvWalk* walk, RecordId id, int kind);

// Visits the directory's records, the icon pages, the buttons with their
// images and state sounds, the variables' long texts, then every icon's
// records in tree order (from the root, the first library icon and slot
// 3). Numbers the file does not hold, group or chunk tables past the
// records, and damaged pictures stop the walk with 8006 or 5000 without
// reading past them; an icon whose records are refused is named to the
// author (message 228) and gives 5000. 0 or the first error.
int cv_walk_records(int file, CvCallback callback, ConvertStep* progress, void* user = nullptr);

// The version step that rewrites every record: each record gets the type of
// its kind and, unless something holds it now, is read and stored again in
// the current form. 0 or the first error.
int cv_convert_records(ConvertStep* step);
int cv_convert_record(const CvRequest* request, CvWalk* walk);
