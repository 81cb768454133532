// The table component: the dataset over one table of a database. It opens a
// cursor on TableName (exclusive, read-only as asked), selects an index by
// name or by field list, restricts itself to a key range or to the detail
// records of a master dataset, reads the table's field and index
// definitions without opening it, and carries the table's structure and
// maintenance operations (table_structure.cpp).
//
// A closed table works through a temporary cursor of its own, freed when the
// operation ends, also after a failure; each operation holds a use flag of
// the database for its duration.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/db_dataset.h"
#include "engine/components/field_index_defs.h"

namespace vesora {

class TDataSource;
class TMasterDataLink;
class TStream;
struct TFieldDesc;
struct TIndexDesc;
struct TTableDefinition;

class TVdbTable : public TVdbDBDataSet {
public:
    explicit TVdbTable(TComponent* AOwner);
    ~TVdbTable() override;

    // --- Settings -----------------------------------------------------------------------------------
    std::string EngineVersion() const;
    void SetEngineVersion(const std::string&) {}
    bool Exclusive() const { return FExclusive; }
    void SetExclusive(bool Value);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);
    const std::string& TableName() const { return FTableName; }
    // "/" becomes "\"; a path's directory part goes to DatabaseName.
    void SetTableName(const std::string& Value);
    bool StoreDefs = false;

    // The table's definitions (owned); the platform's own stay reachable
    // through TDataSet::FieldDefs.
    TVdbFieldDefs* FieldDefs() const { return FFieldDefs.get(); }
    void SetFieldDefs(TVdbFieldDefs* Value);
    TVdbIndexDefs* IndexDefs() const { return FIndexDefs.get(); }
    void SetIndexDefs(TVdbIndexDefs* Value);

    // --- Indexes -------------------------------------------------------------------------------------
    std::string IndexName() const;
    void SetIndexName(const std::string& Value);
    std::string IndexFieldNames() const;
    void SetIndexFieldNames(const std::string& Value);
    void UpdateIndexDefs() override;
    void InitFieldDefs() override;
    // True when open; otherwise whether the database holds the table.
    bool Exists();

    // --- Master/detail and ranges ---------------------------------------------------------------------
    TDataSource* MasterSource() const;
    // "Circular data links are not allowed" when the source leads back here.
    void SetMasterSource(TDataSource* Value);
    std::string MasterFields() const;
    void SetMasterFields(const std::string& Value);
    TDataSource* GetDataSource() const override { return MasterSource(); }
    void SetRangeStart();
    void SetRangeEnd();
    void ApplyRange();
    void CancelRange();
    void GetDetailLinkFields(std::vector<TField*>& MasterList, std::vector<TField*>& DetailList) override;
    void SuspendFilters() override;
    bool RestoreFilters() override;

    // --- Structure (table_structure.cpp) ----------------------------------------------------------------
    struct TTableAttributes {
        int32_t LocaleID = 0;
        uint16_t UserMajorVersion = 0;
        uint16_t UserMinorVersion = 0;
        bool Encrypted = false;
        std::string Password;
        std::string Description;
        int32_t IndexPageSize = 4096;
        int32_t BlobBlockSize = 512;
        int32_t LastAutoIncValue = -1;
        std::string TextIndexFields;
        const std::vector<std::string>* TextIndexStopWords = nullptr;
        std::string TextIndexSpaceChars;
        std::string TextIndexIncludeChars;
    };
    void CreateTable(const TTableAttributes& Attributes);
    void CreateTable(int32_t LocaleID, uint16_t UserMajorVersion, uint16_t UserMinorVersion, bool Encrypted,
                     const std::string& Password, const std::string& Description, int32_t IndexPageSize,
                     int32_t BlobBlockSize, int32_t LastAutoIncValue, const std::string& TextIndexFields,
                     const std::vector<std::string>* TextIndexStopWords, const std::string& TextIndexSpaceChars,
                     const std::string& TextIndexIncludeChars);
    // The table (closed) takes the field and index definitions as they now
    // stand: fields keep their numbers, a definition added since gets the
    // next number above the highest, so a field keeps its data under a new
    // name or type. OnDataLost decides on what cannot be carried over;
    // OnAlterProgress follows the work.
    void AlterTable(const TTableAttributes& Attributes, bool SuppressBackups);
    void AlterTable(int32_t LocaleID, uint16_t UserMajorVersion, uint16_t UserMinorVersion, bool Encrypted,
                    const std::string& Password, const std::string& Description, int32_t IndexPageSize,
                    int32_t BlobBlockSize, int32_t LastAutoIncValue, const std::string& TextIndexFields,
                    const std::vector<std::string>* TextIndexStopWords, const std::string& TextIndexSpaceChars,
                    const std::string& TextIndexIncludeChars, bool SuppressBackups);
    void AddIndex(const std::string& Name, const std::string& Fields, TIndexOptions Options,
                  const std::string& DescFields = {}, TIndexCompression Compression = icNone);
    void DeleteIndex(const std::string& Name);
    void DeleteTable();

    // --- Maintenance (table_maintenance.cpp) -------------------------------------------------------------
    // On the open table's cursor, or on a temporary one opened shared.
    void ImportTable(const std::string& FileName, char Delimiter, bool ReadHeaders,
                     const std::vector<std::string>* Fields, const std::string& DateFormat,
                     const std::string& TimeFormat, char DecimalSeparator) override;
    void ExportTable(const std::string& FileName, char Delimiter, bool WriteHeaders,
                     const std::vector<std::string>* Fields, const std::string& DateFormat,
                     const std::string& TimeFormat, char DecimalSeparator) override;
    void LoadFromStream(TStream* Stream) override;
    void SaveToStream(TStream* Stream) override;
    // Removes every record: through the open table's cursor (browse mode
    // ensured, the buffers cleared, the data-aware controls told), or on a
    // temporary cursor opened exclusively.
    void EmptyTable();
    // Copies the records the table shows (a closed table: all of them) into
    // DestTableName of DestDatabaseName (empty: this database; "Memory": the
    // in-memory one; otherwise a directory), indexes included, progress to
    // OnCopyProgress.
    void CopyTable(const std::string& DestDatabaseName, const std::string& DestTableName);
    // Rewrites the closed table in the order of the index (empty: primary),
    // keeping backup copies of the old files unless suppressed; progress to
    // OnOptimizeProgress.
    void OptimizeTable(const std::string& IndexName, bool SuppressBackups);
    // Verifies the closed table and fixes what it finds (every index rebuilt
    // when asked), through a temporary exclusive cursor; steps and log lines
    // reach OnRepairProgress and OnRepairLog. True when the table was sound.
    bool RepairTable(bool ForceIndexRebuild = false);
    // The closed table, of an older format, converted to the current one; the
    // upgrade's steps and log lines go to OnUpgradeProgress and OnUpgradeLog.
    void UpgradeTable();

    // --- Table information ------------------------------------------------------------------------------
    int GetTotalRecordCount();
    int32_t GetIndexPageSize();
    int32_t GetBlobBlockSize();
    int32_t GetLastAutoIncValue();
    std::string GetTextIndexFields();
    std::string GetTableVersion();
    uint16_t GetUserMajorVersion();
    uint16_t GetUserMinorVersion();
    int32_t GetLocaleID();
    bool IsEncrypted();
    std::string GetPassword();
    std::string GetDescription();

    // --- Descriptors ------------------------------------------------------------------------------------
    // The 768-byte engine descriptors of a definition and back.
    static void BuildFieldDescriptor(TFieldDesc& Descriptor, const std::string& Name, int32_t FieldNo,
                                     TFieldType DataType, int32_t Size, bool Required,
                                     const std::string& DefaultValue, const std::string& MinValue,
                                     const std::string& MaxValue, const std::string& Description,
                                     TFieldCharCase CharCase, uint8_t Compression);
    void BuildIndexDescriptor(TIndexDesc& Descriptor, const std::string& Name, const std::string& Fields,
                              TIndexOptions Options, const std::string& DescFields, TIndexCompression Compression,
                              bool FullText) const;
    void UnpackIndexDescriptor(const TIndexDesc& Descriptor, int32_t IndexNumber, std::string& Name,
                               std::string& Fields, TIndexOptions& Options, std::string& DescFields,
                               TIndexCompression& Compression) const;

    // --- Provider support (dataset_provider.cpp) -----------------------------------------------------
    std::string PSGetTableName() override;
    // A non-empty text becomes the table name.
    void PSSetCommandText(const std::string& Value) override;
    std::vector<std::unique_ptr<TIndexDef>> PSGetIndexDefs(TIndexOptions IndexTypes) override;
    // The selected index, else the first primary, else the first unique
    // one, whose fields the dataset has; nullptr when none.
    std::unique_ptr<TIndexDef> PSGetDefaultOrder() override;
    // A range from the values to the same values (a named parameter to its
    // field, an unnamed one to the key field at its place); none cancels it.
    void PSSetParams(const TProviderParams& Params) override;
    std::string PSGetKeyFields() override;

protected:
    TDataCursor* CreateCursor() override;
    void ClearFieldDefs() override;
    void AddFieldDef(int32_t FieldNo, const std::string& Name, TFieldType DataType, int32_t Size, bool Required,
                     const std::string& DefaultValue, const std::string& MinValue, const std::string& MaxValue,
                     const std::string& Description, TFieldCharCase CharCase, uint8_t Compression) override;
    void ApplyMasterRange() override;
    void DoOnNewRecord() override;
    bool GetCanModify() override { return FCanModify && !FReadOnly; }
    void DefChanged(TObject* Sender) override;

public:
    void DataEvent(TDataEvent Event, std::intptr_t Info) override;

    // A cursor on the table for the structure and information operations
    // while the table is closed; opened when asked.
    std::unique_ptr<TDataCursor> CreateTempCursor(bool Open, bool Exclusive);

private:
    TDataCursor* OpenTableCursor();
    // The open cursor, or a temporary one (kept in Temp).
    TDataCursor& WorkCursor(std::unique_ptr<TDataCursor>& Temp, bool Open, bool Exclusive);
    void SetIndex(const std::string& Value, bool ByFields);
    std::string GetIndexParams(const std::string& Spec, bool ByFields);
    void CheckMasterRange();
    void MasterChanged();
    void MasterDisabled();
    // The field number of a name in the definitions, RecordID or RecordHash.
    uint16_t IndexFieldNumber(const std::string& Name) const;
    // The name of a key field number, empty when the definitions lack it.
    std::string IndexFieldName(uint16_t Number) const;
    // Index definitions with the primary one first, its place checked.
    void PlacePrimaryIndexFirst(bool Strict);
    // The engine's definition of the structure as the definitions now stand.
    TTableDefinition BuildDefinition(const TTableAttributes& Attributes, bool KeepFieldNumbers);
    void PrepareStructureDefs();
    void CheckStructureLimits() const;
    bool IndexFieldsPresent(const TVdbIndexDef& Index);

    std::unique_ptr<TVdbFieldDefs> FFieldDefs;
    std::unique_ptr<TVdbIndexDefs> FIndexDefs;
    std::unique_ptr<TMasterDataLink> FMasterLink;
    std::string FTableName;
    std::string FIndexSpec;
    bool FFieldsIndex = false;
    bool FExclusive = false;
    bool FReadOnly = false;
    bool FFillingDefs = false;
    std::string FSavedMasterFields;
    TDataSource* FSavedMasterSource = nullptr;
};

}  // namespace vesora
