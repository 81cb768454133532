// The program-wide part of the common-commands unit: the option record and its
// store, the option file's path, the shared value lists and the globals many
// windows read. Initialize runs once before any window exists (later calls
// only count); until then the record is all zeros and saves do nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/message_boxes.h"
#include "foundation/options/option_environment.h"
#include "foundation/options/option_record.h"
#include "foundation/options/option_store.h"

class QTreeWidgetItem;
class QWidget;

namespace vesora {
class TDataSet;
}

namespace vesora::Comun {

// The process's option record.
TOptionRecord& Options();

// Clears the globals, fills the value lists, computes the option file's path
// and fills the record with its defaults (not loaded). The environment and
// the boxes are borrowed until Finalize.
void Initialize(TOptionEnvironment& environment, Avisos::TMessageBoxes& boxes);
// Undoes one Initialize; the last one frees the lists and the store.
void Finalize();
// The store over the process's record; Initialize must have run.
TOptionStore& OptionStore();

// The option file: the program file's name with ".opc" for its extension,
// lower-cased (accented capitals too) with its first letter upper-cased, in
// the data root.
const std::string& OptionFilePath();
std::string OptionFileName(std::string_view programFileName);
// The data pack's file name (the program title and ".pak").
const std::string& PackFileName();

// OptionStore().LoadOptions() and OptionStore().SaveOptions(), which most
// windows call; the store's other operations are reached through
// OptionStore().
bool LoadOptions();
void SaveOptions();

// The value lists, by index.
// Module names by number 0..6 ("Aucune", "Calendrier", "Adresses" ...).
const std::vector<std::string>& ModuleNames();
const std::vector<std::string>& ModuleNamesSingular();
// The currencies of the options dialog and the calculator.
const std::vector<std::string>& LegacyCurrencies();
const std::vector<std::string>& YesNo();
const std::vector<std::string>& Sexes();
// The kinds of favourite, 0..8.
const std::vector<std::string>& FavouriteKinds();

// The event types by name with their IdRegistro; empty until the event types
// are loaded.
struct TEventType {
    std::string Name;
    std::int32_t IdRegistro = 0;
};
std::vector<TEventType>& EventTypes();

// The globals; Initialize clears them.
struct TGlobals {
    // The window that receives the common find, locate, edit, delete and
    // report commands.
    QWidget* CommandTargetForm = nullptr;
    // The alarm or task selected in the calendar window.
    TDataSet* CalendarCurrentDataSet = nullptr;
    // The group-tree node selected last in the contacts or cards window.
    QTreeWidgetItem* SelectedGroupNode = nullptr;
    // True only while the common maximise-memo command runs.
    bool MemoMaximizing = false;
};
TGlobals& Globals();

}  // namespace vesora::Comun
