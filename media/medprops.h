// The Image properties dialog: one picture item of the display being
// edited, its file, drawing mode and colours, its place and size, scaling
// or cropping and where a cropped picture sits. Changes reach the item at
// once; any close but OK puts the item back as it was when the dialog
// opened.
#pragma once

#include <cstdint>

#include "dialogs/dlgevent.h"
#include "display/dispobj.h"

constexpr int MED_PROPS_DIALOG = 189;

enum MedPropsItem : int {
  MPI_HELP = 3,
  MPI_TITLE = 4,
  MPI_PICTURE = 5,
  MPI_IMPORT = 8,
  MPI_OPTIONS = 9,
  MPI_ABOUT = 10,
  MPI_DISPLAY = 12,
  MPI_X = 16,
  MPI_Y = 17,
  MPI_WIDTH = 19,
  MPI_HEIGHT = 20,
  MPI_UNSCALED_LABEL = 21,
  MPI_UNCROPPED_LABEL = 22,
  MPI_NATURAL_WIDTH = 23,
  MPI_NATURAL_HEIGHT = 24,
  MPI_SCALE_LABEL = 25,
  MPI_SCALE_X = 26,
  MPI_SCALE_Y = 27,
  MPI_PLACEMENT_LABEL = 28,
  MPI_PLACEMENT = 29,
  MPI_FILE = 32,
  MPI_STORAGE = 34,
  MPI_MODE = 36,
  MPI_FOREGROUND = 38,
  MPI_BACKGROUND = 40,
  MPI_FILE_SIZE = 43,
  MPI_FORMAT = 45,
  MPI_DEPTH = 47,
};

// Opens the dialog for the object (an item of the display being edited),
// the handler installed on first use. A dialog already open for another
// item is closed first, keeping what was done in it. The dialog, or none.
win::HWND med_props_open(DisplayObject* object);

// Closes the dialog if one is open, keeping what was done in it: its
// display's editor is closing, and the item it changes goes with it.
void med_props_close();

// Reads a field's text as a number from lowest to highest: only digits,
// a minus sign first when negative values are allowed and, with
// `decimal`, one decimal mark (the regional one or '.'). True with the
// value when it reads and lies in the range.
bool med_props_read_number(const char* text, double lowest, double highest, bool decimal, double* value);

// The placement cell (0 to 8, row by row from the top-left) under a point
// of a grid of the given size: rows and columns cut at one third and two
// thirds, the second cut one pixel less.
int med_props_grid_cell(int width, int height, int x, int y);

int32_t dlgimage_event(int event, DialogEvent* record);
