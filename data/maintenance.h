// The maintenance of the data directory's tables: sorting the group tree of
// the contacts or the cards, compacting and repairing every table, and
// emptying the table of one module, as the two maintenance dialogs run them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/message_boxes.h"
#include "foundation/util_vdb.h"

namespace vesora {
class TDataSet;
class TFormModuloDatos;
}  // namespace vesora

namespace vesora::Mantenimiento {

enum TReindexMode { mdSort = 0, mdCompact = 1, mdRepair = 2 };

// What the reindex dialog shows in a mode.
struct TModeTexts {
    std::string Caption, Info, Button, Hint;
    int HelpContext = 0;
    // "remise en ordre", "compression", "réparation".
    std::string Work;
};
TModeTexts TextsOf(TReindexMode mode, const std::string& moduleName);

// What a run reaches outside the data layer. Every slot may be empty.
struct TMaintenanceHost {
    Avisos::TMessageBoxes* Boxes = nullptr;
    TFormModuloDatos* DataModule = nullptr;
    UtilVdb::TProgress* Progress = nullptr;
    // Asks the main window to close its module windows, then processes the
    // pending messages.
    std::function<void()> CloseModules;
    // Deletes the automatic saved layouts of a user (0: every user).
    std::function<void(int userId)> DeleteAutomaticLayouts;
    // The work begins: the dialog's buttons are disabled and it refuses to
    // close until the run returns.
    std::function<void()> Started;
    // Tells the windows a module's table was emptied.
    std::function<void(int module)> TableEmptied;
};

// Sorts, compacts or repairs after the question (when ask); query is the
// module's query for a sort. True when the work ran and succeeded.
bool RunReindex(TReindexMode mode, bool ask, TDataSet* query, TMaintenanceHost& host);

// The modules that can be emptied, in the order of the list.
struct TEmptiableModule {
    int Module;
    const char* Name;
    const char* Table;
};
const std::vector<TEmptiableModule>& EmptiableModules();

// A module's table on the data database, for a count, an emptying and a
// compaction.
class TEmptiedTable {
public:
    virtual ~TEmptiedTable() = default;
    virtual int TotalRecordCount() = 0;
    virtual void EmptyTable() = 0;
    virtual void OptimizeTable() = 0;
};
using TEmptiedTableFactory = std::function<std::unique_ptr<TEmptiedTable>(const std::string& tableName)>;
// The engine's table component on the data module's data database.
std::unique_ptr<TEmptiedTable> MakeDataTable(const std::string& tableName);

// Empties the table of module after the two questions (Non to either: false,
// nothing done), with its history notes and attachments, then compacts it.
// True when the emptying was done, even when the compaction then failed.
bool EmptyModuleTable(const TEmptiableModule& module, TMaintenanceHost& host, const TEmptiedTableFactory& tables);

}  // namespace vesora::Mantenimiento
