// Models: pieces of flowline saved as files of kind "QMOD" (an icon block
// on disk) and pasted back at the paste mark; the program-wide list of
// loaded models kept in the settings file, filled once from the "Template"
// folder; and the models written for the model palettes and the bank.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/node.h"
#include "win/kernel.h"

struct EditAction;

struct DialogEvent;

constexpr int MODELS_DESCRIPTION_MAX = 31;
constexpr int MODELS_PATH_MAX = 260;
// Loaded models beyond which Save Model is refused when the selection does
// not pass the attached-icon check.
constexpr int MODELS_LIST_LIMIT = 98;
// Messages.
constexpr int MODELS_MSG_MISSING = 20;
constexpr int MODELS_MSG_OPEN = 21;
constexpr int MODELS_MSG_SAVE = 35;
// Words of message 21.
enum : int {
  MODELS_WORD_NO_FILE = 1,
  MODELS_WORD_DAMAGED = 2,
  MODELS_WORD_OLDER = 3,
  MODELS_WORD_NEWER = 4,
  MODELS_WORD_OTHER = 5,
  MODELS_WORD_DESCRIPTION = 6,
};
// Dialogs.
constexpr int MODELS_DESCRIPTION_DIALOG = 162;
constexpr int MODELS_UNLOAD_DIALOG = 165;
// Dialog 164: the model's user variables, the ones to rename on a paste
// into a file that has a variable of the same name chosen among them.
constexpr int MODELS_VARIABLES_DIALOG = 164;
// The clipboard record's block of those variables: their numbers in the
// block, u16 each.
constexpr int16_t MODELS_TAG_RENAMES = 10;
// The result of a cancelled file dialog.
constexpr int MODELS_ERR_CANCELLED = 8015;

struct ModelEntry {
  std::string path;
  std::string description;  // at most 31 characters
};

// ---- The list ----
// Start-up: the list from section "Models", then once the "Template"
// folder; 0 when memory runs out.
int models_startup();
void models_shutdown();
const std::vector<ModelEntry>& models_list();
// Inserts unless the path is listed already (in any letter case); false
// when it was listed. The list is kept sorted by description.
bool models_insert(const std::string& path, const std::string& description);
bool models_remove(int index);  // 0-based, in list order
// Rewrites section "Models" from the list.
void models_write_list();
// Adds every model below a folder (sub-folders not beginning with "."),
// opened silently; the number added.
int models_scan_folder(const std::string& folder);

// The name of message 21's Description button answer.
void models_show_description(const char* typed);

// ---- Writing ----
// What a model carries beyond its icons.
struct ModelFields {
  const char* description = nullptr;  // Save Model's; none: empty
  bool palette = false;               // the palette and bank fields and tag 8
  bool ask_renames = false;           // Save Model's: dialog 164 when there are variables
};
// Writes the selected icons of the map into a model file at `path`,
// through a temporary file in its folder renamed over the old file on
// success (a failure leaves any old file as it was). An empty selection
// writes nothing and succeeds. 0 or an error.
int models_write_selection(IconId map, const std::vector<IconId>& selected, const char* path,
                           const ModelFields& fields);
// The current map window's selection written with the fields.
int models_write_selection_file(const char* path, const ModelFields& fields);
// The selection written with the palette and bank fields; 0 or an error.
int models_write_palette_model(const char* path);
// The same for the selection in a given map.
int models_write_palette_model_of(IconId map, const char* path);
// The selected icons that a map's flowline shows.
std::vector<IconId> models_selection_in(IconId map);

// ---- Commands ----
// Where tests stand in for the author; unset, the dialogs run.
struct ModelsHooks {
  // Dialog 162: 1 with the text, 0 cancelled.
  int (*ask_description)(std::string* text) = nullptr;
  // The Save As and Open dialogs: 1 with the path, 0 cancelled.
  int (*choose_save)(const char* folder, std::string* path) = nullptr;
  int (*choose_open)(std::string* path) = nullptr;
  // Dialog 165: the 0-based entries unloaded, in order; false: cancelled.
  bool (*choose_unload)(std::vector<int>* indexes) = nullptr;
  // Dialog 164 over the variables' names: the 0-based entries chosen;
  // false: cancelled.
  bool (*choose_renames)(const std::vector<std::string>& names, std::vector<int>* chosen) = nullptr;
};
ModelsHooks& models_hooks();
int models_save();
int models_load();
int models_unload();
int models_convert();
int models_save_in_model();
bool models_save_allowed();
// The Guide Objects folder (ending in a backslash).
std::string models_guide_folder();

// ---- Paste ----
// Edit action 15: the model of the action's path (or the bank's entry of
// its index) at the paste mark. 1 done, 0 failed.
int models_paste(EditAction* action);
// The name a model's variable marked for renaming takes in a file that has
// its name: the name (cut to leave room) and the lowest number from 2 that
// neither `taken` answers true for; empty when none is free.
std::string models_rename_variable(const char* name, bool (*taken)(const char* name, void* user), void* user);
// Dialog 164's handler: the list of names (multiple selection), OK keeps
// the chosen entries.
int32_t models_variables_dialog(int event, DialogEvent* record);
// The first guide object of the last paste that runs its wizard (0 none).
IconId models_last_wizard();
// Lower-cases a path text as the list keeps it.
std::string models_lower(const std::string& text);
