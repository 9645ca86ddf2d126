// The Connections window: the references between an icon and other icons,
// outgoing, incoming and within the icon's subtree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/dlgevent.h"
#include "store/node.h"
#include "win/types.h"

constexpr int DLGLINK2_DIALOG = 161;

enum DlgLink2Item : int {
  DLI_FROM = 3,
  DLI_TO = 4,
  DLI_WITHIN = 5,
  DLI_LIST = 6,
  DLI_GO_FROM = 7,
  DLI_GO_TO = 8,
  DLI_TITLE = 9,
  DLI_HEAD_FROM = 10,
  DLI_HEAD_TO = 11,
  DLI_HEAD_TYPE = 12,
};

// The settings the piece's root keeps: the three check boxes, and the
// window's place (i16 left, top, width, height) under its tag.
constexpr uint32_t DLGLINK2_FROM_KEY = 0x2020410;
constexpr uint32_t DLGLINK2_TO_KEY = 0x2020520;
constexpr uint32_t DLGLINK2_WITHIN_KEY = 0x2020308;
constexpr int16_t DLGLINK2_PLACE_TAG = 61;

// One connection: the referring icon, the icon referred to, the reference's
// type (where it sits in the referring icon) and the rest of its key.
struct DlgConnection {
  IconId from;
  IconId to;
  int16_t type;
  int16_t sub;
};

// The connections of an icon with the three switches, in list order, each
// listed once.
std::vector<DlgConnection> dlglink2_collect(IconId icon, bool from, bool to, bool within);
// The type column's text of a connection.
std::string dlglink2_type_text(const DlgConnection& c);

void dlglink2_register();
int32_t dlglink2_event(int event, DialogEvent* record);
