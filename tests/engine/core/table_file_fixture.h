// Helpers of the table file tests: a stand-in open table (password, log,
// change marks) and field descriptors built the way table creation fills them.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/buffered_file.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_file.h"
#include "engine/core/data_password.h"
#include "engine/core/data_session.h"
#include "engine/core/field_types.h"

namespace vesora::testing {

// Little-endian integers of file images.
inline int32_t Int32At(const std::vector<uint8_t>& bytes, std::size_t offset) {
    int32_t value;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}
inline uint16_t UInt16At(const std::vector<uint8_t>& bytes, std::size_t offset) {
    uint16_t value;
    std::memcpy(&value, bytes.data() + offset, 2);
    return value;
}
inline void PutInt32(std::vector<uint8_t>& bytes, std::size_t offset, int32_t value) {
    std::memcpy(bytes.data() + offset, &value, 4);
}
inline void PutUInt16(std::vector<uint8_t>& bytes, std::size_t offset, uint16_t value) {
    std::memcpy(bytes.data() + offset, &value, 2);
}

// The open table the three files belong to: it holds the password of an
// encrypted table and collects the maintenance log.
class TStandInTable : public TBufferedTable {
public:
    explicit TStandInTable(TDataEngine& engine) : Session(engine) {}

    bool IsRemote() const override { return Remote; }
    bool IsInTransaction() const override { return false; }
    bool IsWritten() const override { return Written; }
    void MarkWritten() override { Written = true; }
    bool ForceBufferFlush() const override { return ForceFlush; }
    bool StrictChangeDetection() const override { return true; }
    bool ReadLockForBlock(TCursorServices*) override { return false; }
    std::string GetTableName() const override { return "BdPrueba"; }
    std::string GetDatabaseName() const override { return "Datos"; }
    void ResolvePassword(const TDigest& checkBlock) override {
        if (!Password || !Password->CheckBlock(checkBlock))
            Session.Engine().RaiseError(VDB_NOTSUFFTABLERIGHTS, {.TableName = GetTableName()});
    }
    void EncryptBuffer(uint8_t* buffer, int64_t length) override {
        Session.Engine().EncryptBuffer(Password->CipherContext(), buffer, length);
    }
    void DecryptBuffer(uint8_t* buffer, int64_t length) override {
        Session.Engine().DecryptBuffer(Password->CipherContext(), buffer, length);
    }
    bool EncryptBuffers(uint8_t* area, int64_t length, int32_t count) override {
        if (!Password) Session.Engine().RaiseError(VDB_NOTSUFFTABLERIGHTS, {.TableName = GetTableName()});
        return Session.Engine().EncryptBuffers(Password->CipherContext(), area, length, count);
    }
    int32_t GetCursorReadAhead(TCursorServices*, int32_t) override { return 1; }
    void LogMessage(TCursorServices*, const std::string& text) override { Log.push_back(text); }

    // Holds the password and gives the check block a new encrypted table stores.
    TDigest UsePassword(const std::string& text) {
        Password = std::make_unique<TDataPassword>(Session);
        Password->SetText(text);
        TDigest check = Password->PasswordDigest();
        EncryptBuffer(check.data(), static_cast<int64_t>(check.size()));
        return check;
    }

    TDataSession Session;
    std::unique_ptr<TDataPassword> Password;
    std::vector<std::string> Log;
    bool Remote = false;
    bool Written = false;
    bool ForceFlush = false;
};

// A descriptor as table creation completes it (offset left to the caller).
inline TFieldDesc Field(uint16_t number, const std::string& name, uint8_t dataType, uint16_t size = 0,
                        uint8_t subType = 0) {
    TFieldDesc desc = EmptyFieldDesc();
    desc.FieldNo = number;
    desc.SetName(name);
    desc.DataType = dataType;
    desc.SubType = subType;
    desc.Size = size;
    vdben::SetFieldDataSize(desc);
    return desc;
}

// Gives the descriptors their offsets, one after the other from 25.
inline std::vector<TFieldDesc> WithOffsets(std::vector<TFieldDesc> descs) {
    int32_t offset = RecordPrefixSize;
    for (TFieldDesc& desc : descs) {
        desc.Offset = static_cast<uint16_t>(offset);
        offset += desc.DataSize + 1;
    }
    return descs;
}

// Creates a data file with the fields, writes header and descriptors and closes it.
inline void MakeDataFile(TDataFile& file, const std::string& path, const std::vector<TFieldDesc>& fields,
                         int32_t blobBlockSize = 512, int32_t indexPageSize = 1024, const TDigest* check = nullptr) {
    file.Name = path;
    file.CreateFile();
    file.SetHeaderInfo(0, 1, 0, check != nullptr, check != nullptr ? *check : TDigest{}, "Prueba", indexPageSize,
                       blobBlockSize, 0);
    file.SetFieldDescs(static_cast<int32_t>(fields.size()), fields.data());
    file.WriteHeader(true);
    file.WriteFieldDescs();
    file.Close();
}

}  // namespace vesora::testing
