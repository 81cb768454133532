// The stream a dataset hands out for a BLOB field of its current record.
// Reads and writes go straight to the engine's open BLOB of the field in the
// dataset's active record buffer; the BLOB is stored when the record is
// posted. A write stream replaces the whole value. A BLOB written through one
// stream stays open in the record buffer, so a second stream of the same
// edit sees what the first wrote.
//
// Positions lie between 0 and 2^31 - 1: a Seek outside that raises
// EStreamError and keeps the position; a read past the end gives 0 bytes.
#pragma once

#include <cstdint>

#include "platform/db/db_types.h"
#include "platform/os/streams.h"

namespace vesora {

class TField;
class TVdbBaseDataSet;

class TVdbBlobStream : public TStream {
public:
    // "Field '%s' cannot be modified" for a read-only field and "Table is not
    // in edit or insert mode" outside editing, for write modes, before
    // anything is opened.
    TVdbBlobStream(TField* Field, TBlobStreamMode Mode);
    ~TVdbBlobStream() override;

    std::int64_t Read(void* Buffer, std::int64_t Count) override;
    std::int64_t Write(const void* Buffer, std::int64_t Count) override;
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
    std::int64_t Size() override { return GetBlobSize(); }
    void SetSize(std::int64_t NewSize) override;
    // Cuts the BLOB at the position.
    void Truncate();
    int32_t GetBlobSize();
    bool Opened() const { return FOpened; }
    bool Modified() const { return FModified; }

private:
    bool ReleasesOnClose() const;

    TField* FField;
    TVdbBaseDataSet* FDataSet;
    std::uint8_t* FBuffer = nullptr;
    int32_t FFieldNo = 0;
    bool FOpened = false;
    bool FModified = false;
    int32_t FPosition = 0;
};

}  // namespace vesora
