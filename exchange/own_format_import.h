// The own-format import: an export archive opened into the temporary folder
// (its access checked, its module checked, its tables brought to the current
// structure) and merged into the module's table with its lookups translated
// by name, its history rows brought along, all in one transaction of the
// data database that the user validates after a summary.
//
// A reference the archive's own lookup table cannot resolve gets no value:
// group 0, no category at that position, an empty event type, a history
// row in no group. A handheld link (IdPDA, fPDA) of another installation is
// cleared on insert; a replaced record keeps its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "exchange/exchange_tables.h"
#include "foundation/message_boxes.h"
#include "foundation/util_vdb.h"

namespace vesora {

class TDataSet;
class TFormModuloDatos;
class TVdbTable;

// Asks the code of a protected archive under caption; true when the code
// typed, enciphered with key, equals token (the access-code dialog).
using TAccessCodePrompt =
    std::function<bool(const std::string& caption, const std::string& token, const std::string& key)>;

// Opens the export archive of the module (2 to 6) for viewing: unpacks it
// into the temporary folder (prepared first), checks its access and that it
// holds the module's table, upgrades its tables and opens the unpacked
// module table in viewing (closed first, set to the temporary folder and
// the title index). true when all went well; every refusal has shown its
// box (or the prompt its own).
bool OpenExportArchive(const std::string& fileName, int module, TFormModuloDatos& data, Avisos::TMessageBoxes& boxes,
                       const Exchange::TAccessSecurity& security, const TAccessCodePrompt& askCode,
                       TVdbTable& viewing);

class tImportar {
public:
    // progress: the dialog's bar (may be nullptr). tableName: the module's
    // table name. data and boxes stay the caller's.
    tImportar(std::string fileName, UtilVdb::TProgress* progress, bool replace, TDataSet& query,
              std::string tableName, TFormModuloDatos& data, Avisos::TMessageBoxes& boxes);
    ~tImportar();

    // Merges the archive unpacked in the temporary folder; true when the user
    // validated the summary and the transaction was committed. The temporary
    // folder is removed in every case.
    bool Import();

    std::int32_t Inserted() const { return inserted_; }
    std::int32_t Modified() const { return modified_; }
    std::int32_t Refused() const { return refused_; }
    std::int32_t Errors() const { return errors_; }
    bool GroupsAdded() const { return groupsAdded_; }

private:
    struct TArchive;
    bool Merge(int module);
    void MergeRecord(int module, TDataSet& record, TDataSet& data);
    int TranslateGroup(int module, TDataSet& record);
    int TranslateByName(TDataSet* archive, int id, TDataSet& data, const std::string& nameField);
    std::string TranslateCategories(const std::string& attributes);
    Variant TranslateEvent(TDataSet& record);
    void MergeHistory(int module, TDataSet& record, TDataSet& data);
    bool Summary();

    std::string fileName_, tableName_;
    UtilVdb::TProgress* progress_;
    bool replace_;
    TDataSet& query_;
    TFormModuloDatos& data_;
    Avisos::TMessageBoxes& boxes_;
    std::unique_ptr<TArchive> archive_;
    std::int32_t inserted_ = 0, modified_ = 0, refused_ = 0, errors_ = 0;
    bool groupsAdded_ = false;
    int groupIdCounter_ = 0;
    int historyGroupIdCounter_ = 0;
    int categoryMap_[257] = {};
};

}  // namespace vesora
