// The table layer as the engine core sees it: the index file of an open
// table behind the core's TTableIndexFile, the cursor services the open table
// passes on, and the installation of both on the engine object. Every user of
// tables installs the layer once per engine before the first table opens
// (a cursor's constructor does it for its engine).
#pragma once

#include <memory>

#include "engine/core/data_table.h"
#include "engine/core/table_layer.h"
#include "engine/tables/index_file.h"

namespace vesora {

class TOpenTableIndexFile : public TIndexFile, public TTableIndexFile {
public:
    TOpenTableIndexFile(TBufferedTable& table, TDataFile& dataFile, TDataEngine& engine);

    TBufferedFile& File() override { return *this; }
    void ReadIndexDescriptors() override { TIndexFile::ReadIndexDescriptors(); }
    void WriteIndexDescriptors(bool force) override { TIndexFile::WriteIndexDescriptors(force); }
    bool DescriptorsModified() const override { return TIndexFile::DescriptorsModified(); }
    void CheckHeader() override { TIndexFile::CheckHeader(); }
    void InstallDefinitions(const TIndexDesc* descriptors, int32_t secondaryCount) override;
    void ReadFromReply(TReplyReader& reply) override { TIndexFile::ReadFromReply(reply); }
    void CopyHeader(uint8_t* dest) const override { TIndexFile::GetHeader(dest); }
};

// The open table's index file with its page and descriptor operations.
TIndexFile& IndexFileOf(const TDataTable& table);

// Installs the index file maker and the cursor services on the engine.
void InstallTableLayer(TDataEngine& engine);

}  // namespace vesora
