// The table layer installed on the engine: the open table's index file and
// the cursor services the open table hands on.
#include "engine/tables/index_file_adapter.h"

#include "engine/core/data_engine.h"
#include "engine/tables/data_cursor.h"

namespace vesora {

TOpenTableIndexFile::TOpenTableIndexFile(TBufferedTable& table, TDataFile& dataFile, TDataEngine& engine)
    : TIndexFile(&table, dataFile, engine) {}

void TOpenTableIndexFile::InstallDefinitions(const TIndexDesc* descriptors, int32_t secondaryCount) {
    SetPrimaryIndexDescriptor(descriptors[PrimaryIndex]);
    for (int32_t n = 1; n <= secondaryCount; ++n) AddIndexDescriptor(descriptors[n]);
    ReplaceIndexDescriptor(TextIndex, descriptors[TextIndex]);
}

TIndexFile& IndexFileOf(const TDataTable& table) {
    // The engine makes every open table's index file through InstallTableLayer.
    return static_cast<TOpenTableIndexFile&>(table.GetIndexFile());
}

namespace {

std::unique_ptr<TTableIndexFile> MakeIndexFile(TBufferedTable& table, TDataFile& dataFile, TDataEngine& engine) {
    return std::make_unique<TOpenTableIndexFile>(table, dataFile, engine);
}

void CursorLog(TDataCursor* cursor, const std::string& text) { cursor->Log(text); }

void SetCursorHandlerContext(TSafeObject* cursor, void* context) {
    if (auto* dataCursor = dynamic_cast<TDataCursor*>(cursor)) dataCursor->SetHandlerContext(context);
}

}  // namespace

void InstallTableLayer(TDataEngine& engine) {
    TTableLayer layer = engine.TableLayer();
    layer.MakeIndexFile = &MakeIndexFile;
    layer.CursorLog = &CursorLog;
    layer.SetCursorHandlerContext = &SetCursorHandlerContext;
    engine.SetTableLayer(layer);
}

}  // namespace vesora
