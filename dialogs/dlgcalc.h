// The calculation properties dialog: the icon properties of a calculation
// (a calculation icon's, or the one attached to another icon), with the
// functions and variables it uses and a variable's current value.
#pragma once

#include <cstdint>
#include <string>

#include "dialogs/dlgevent.h"
#include "expr/evxvert.h"

constexpr int DLGCALC_PROPERTIES_DIALOG = 201;
// The icon's compiled calculation.
constexpr int16_t DLGCALC_CODE_TAG = 1001;

enum DlgCalcItem : int {
  DCI_OPEN = 17,
  DCI_FUNCTIONS = 19,
  DCI_VARIABLES_LABEL = 20,
  DCI_VARIABLES = 21,
  DCI_VALUE_LABEL = 22,
  DCI_VALUE = 23,
};

// A value as the variable dialogs show it: a string in double quotes with
// its carriage returns, tabs, quotes and backslashes escaped, anything else
// as its text; past 1024 characters it is cut and closed with a quote.
std::string dlgcalc_value_text(const ExprValue* value);

void dlgcalc_register();
int32_t dlgcalc_properties_event(int event, DialogEvent* record);
