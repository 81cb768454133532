// The dataset's delimited-text import and export and its table streams: the
// cores that the table component runs on its cursor (or a temporary one) and
// the query component on its result. A core puts an open dataset in browse
// mode first and brings it back onto its cursor afterwards, on every path:
// the engine walks and appends through that same cursor, so the platform's
// idea of the current record is stale once a core ran.
//
// Field lists hold at most as many names as a table has fields; a longer one
// is refused before any descriptor is built.
#include <cstring>

#include "engine/components/dataset_consts.h"
#include "engine/components/dataset_relays.h"
#include "engine/components/vdb_dataset.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_file.h"
#include "engine/tables/data_cursor.h"
#include "platform/os/streams.h"

namespace vesora {
namespace {

void CheckNameCount(const TDataCursor& Cursor, const std::vector<std::string>* Fields) {
    if (Fields != nullptr && Fields->size() > MaxFieldCount)
        GetDataEngine().RaiseError(VDB_FLDLIMIT, {.TableName = Cursor.GetMessageTableName()});
}

// Runs Operation, then Restore; when Operation fails, Restore runs quietly
// and the operation's error goes on.
template <typename Operation, typename Restore>
void ThenRestore(const Operation& Run, const Restore& After) {
    try {
        Run();
    } catch (...) {
        try {
            After();
        } catch (...) {
            // The operation's own error is the one to report.
        }
        throw;
    }
    After();
}

}  // namespace

// --- The operations of a dataset without a cursor of its own --------------------------------------------------

void TVdbDataSet::ImportTable(const std::string&, char, bool, const std::vector<std::string>*, const std::string&,
                              const std::string&, char) {
    DatabaseError(dbconsts::SOperationNotSupported, this);
}

void TVdbDataSet::ExportTable(const std::string&, char, bool, const std::vector<std::string>*, const std::string&,
                              const std::string&, char) {
    DatabaseError(dbconsts::SOperationNotSupported, this);
}

void TVdbDataSet::LoadFromStream(TStream*) { DatabaseError(dbconsts::SOperationNotSupported, this); }

void TVdbDataSet::SaveToStream(TStream*) { DatabaseError(dbconsts::SOperationNotSupported, this); }

// --- Delimited text --------------------------------------------------------------------------------------------

void TVdbDataSet::DoImportTable(TDataCursor& Cursor, const std::string& FileName, char Delimiter, bool ReadHeaders,
                                const std::vector<std::string>* Fields, const std::string& DateFormat,
                                const std::string& TimeFormat, char DecimalSeparator) {
    if (Active()) CheckBrowseMode();
    CheckNameCount(Cursor, Fields);
    // With headers the file names its columns; a name the cursor lacks
    // leaves an empty entry, whose column is skipped.
    std::vector<TFieldDesc> columns;
    if (!ReadHeaders && Fields == nullptr) {
        for (int32_t i = 1; i <= Cursor.GetFieldCount(); ++i) columns.push_back(Cursor.GetFieldDescAt(i));
    } else if (!ReadHeaders) {
        for (const std::string& name : *Fields) {
            TFieldDesc& column = columns.emplace_back();
            std::memset(&column, 0, sizeof column);
            if (Cursor.FieldExists(name)) column = Cursor.GetFieldDescByName(name);
        }
    }
    const TDelimitedTextOptions options{.Delimiter = Delimiter,
                                        .Headers = ReadHeaders,
                                        .DateFormat = DateFormat,
                                        .TimeFormat = TimeFormat,
                                        .DecimalSeparator = DecimalSeparator,
                                        .HasProgressHandler = static_cast<bool>(OnImportProgress)};
    relays::TRelayScope relay(Cursor, *this);
    relay.Progress<&TVdbDataSet::OnImportProgress>();
    ThenRestore([&] { Cursor.ImportTable(FileName, options, columns); },
                [&] {
                    if (!Active()) return;
                    CursorPosChanged();
                    UpdateCursorPos();
                    Resync({});
                });
}

void TVdbDataSet::DoExportTable(TDataCursor& Cursor, const std::string& FileName, char Delimiter, bool WriteHeaders,
                                const std::vector<std::string>* Fields, const std::string& DateFormat,
                                const std::string& TimeFormat, char DecimalSeparator) {
    if (Active()) CheckBrowseMode();
    CheckNameCount(Cursor, Fields);
    std::vector<TFieldDesc> columns;
    if (Fields != nullptr) {
        for (const std::string& name : *Fields) columns.push_back(Cursor.GetFieldDescByName(name));
    } else {
        for (int32_t i = 1; i <= Cursor.GetFieldCount(); ++i) columns.push_back(Cursor.GetFieldDescAt(i));
    }
    const TDelimitedTextOptions options{.Delimiter = Delimiter,
                                        .Headers = WriteHeaders,
                                        .DateFormat = DateFormat,
                                        .TimeFormat = TimeFormat,
                                        .DecimalSeparator = DecimalSeparator,
                                        .HasProgressHandler = static_cast<bool>(OnExportProgress)};
    relays::TRelayScope relay(Cursor, *this);
    relay.Progress<&TVdbDataSet::OnExportProgress>();
    ThenRestore([&] { Cursor.ExportTable(FileName, options, columns); },
                [&] {
                    if (!Active()) return;
                    CursorPosChanged();
                    UpdateCursorPos();
                });
}

// --- Table streams ---------------------------------------------------------------------------------------------

void TVdbDataSet::DoLoadFromStream(TDataCursor& Cursor, TStream* Stream) {
    if (Active()) CheckBrowseMode();
    relays::TRelayScope relay(Cursor, *this);
    relay.Progress<&TVdbDataSet::OnLoadFromStreamProgress>();
    Stream->SetPosition(0);
    std::vector<uint8_t> block(static_cast<std::size_t>(Stream->Size()));
    if (!block.empty()) Stream->ReadBuffer(block.data(), static_cast<std::int64_t>(block.size()));
    ThenRestore(
        [&] {
            Cursor.LoadFromStream(block.data(), block.size(), false, static_cast<bool>(OnLoadFromStreamProgress),
                                  StreamModeAppend);
        },
        [&] {
            if (!Active()) return;
            CursorPosChanged();
            UpdateCursorPos();
            Resync({});
        });
}

void TVdbDataSet::DoSaveToStream(TDataCursor& Cursor, TStream* Stream) {
    if (Active()) CheckBrowseMode();
    relays::TRelayScope relay(Cursor, *this);
    relay.Progress<&TVdbDataSet::OnSaveToStreamProgress>();
    std::vector<uint8_t> block;
    ThenRestore([&] { block = Cursor.SaveToStream(static_cast<bool>(OnSaveToStreamProgress), StreamModeAppend); },
                [&] {
                    if (!Active()) return;
                    CursorPosChanged();
                    UpdateCursorPos();
                });
    Stream->SetSize(0);
    Stream->SetPosition(0);
    if (!block.empty()) Stream->WriteBuffer(block.data(), static_cast<std::int64_t>(block.size()));
}

}  // namespace vesora
