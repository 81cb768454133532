// The import of a delimited text file into contacts, cards or the diary: the
// user maps each column of the file to a field of the module (or leaves it
// out); group, country, salutation and suffix names become the ids of their
// lookup tables, added when missing; a record with the same key is replaced
// only when the user allows it; everything runs in one transaction of the
// data database that the user validates after a summary.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/message_boxes.h"
#include "foundation/util_vdb.h"

namespace vesora {

class TDataSet;
class TField;
class TFormModuloDatos;

class tImportarTxt {
public:
    struct TSettings {
        std::string FileName;
        // "BdDirecc", "BdFichas" or "BdDiario".
        std::string TableName;
        // One entry per column of the file, in order: the name of a field of
        // the module query, or empty for a column left out.
        std::vector<std::string> Mapping;
        bool Replace = false;
        bool SkipFirstLine = false;
        char Separator = ';';
        char Delimiter = '"';  // '\0': none
        // Contacts and cards: the group chosen in the dialog (-1 or 0: none).
        int Group = -1;
    };

    // query: the module query; progress may be nullptr. data and boxes stay
    // the caller's.
    tImportarTxt(TSettings settings, TDataSet& query, UtilVdb::TProgress* progress, TFormModuloDatos& data,
                 Avisos::TMessageBoxes& boxes);

    // true when the user validated the summary and the transaction was
    // committed. The temporary folder is removed in every case.
    bool Import();

    std::int32_t Inserted() const { return inserted_; }
    std::int32_t Modified() const { return modified_; }
    std::int32_t Refused() const { return refused_; }
    std::int32_t FormatErrors() const { return formatErrors_; }
    std::int32_t SaveErrors() const { return saveErrors_; }
    bool GroupsAdded() const { return groupsAdded_; }
    // What the import had to change in the file's data, each told in the
    // summary: lines with more values than mapped columns (the rest dropped),
    // values cut at a NUL character, a file read as UTF-16.
    std::int32_t ExtraColumnLines() const { return extraColumns_; }
    std::int32_t NulCutValues() const { return nulCut_; }
    bool ReadAsUtf16() const { return utf16_; }

private:
    bool Run(int module, const std::vector<std::string>& lines);
    void ImportLine(int module, const std::vector<std::string>& values, TDataSet& table);
    int Column(const std::string& fieldName) const;
    std::string ValueAt(const std::vector<std::string>& values, int column) const;
    int ResolveGroup(int module, const std::vector<std::string>& values);
    int ResolveByName(TDataSet& lookup, const std::string& nameField, const std::string& value);
    // Raises, so that the line counts as an error while saving, for a value
    // its field cannot hold.
    void Convert(int module, TDataSet& table, const std::string& fieldName, const std::string& value);
    void ConvertLookup(TDataSet& table, const TField& lookup, const std::string& value);
    bool Summary();
    std::string Notes() const;

    TSettings settings_;
    TDataSet& query_;
    UtilVdb::TProgress* progress_;
    TFormModuloDatos& data_;
    Avisos::TMessageBoxes& boxes_;
    std::int32_t inserted_ = 0, modified_ = 0, refused_ = 0, formatErrors_ = 0, saveErrors_ = 0;
    bool groupsAdded_ = false;
    std::int32_t extraColumns_ = 0, nulCut_ = 0;
    bool utf16_ = false;
    int groupIdCounter_ = 0;
};

}  // namespace vesora
