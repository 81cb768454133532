// Texts, signatures and versions of table file headers; the header
// transfers, ciphers and errors the three table files share.
#include "engine/core/table_file.h"

#include <algorithm>
#include <cstring>

#include "engine/core/data_engine.h"
#include "platform/os/built_in_settings.h"
#include "platform/os/utf8_text.h"

namespace vesora {

// Handles what table file headers have in common: texts behind a length byte, the version and
// signature check, and header transfers at offset 0. A read deciphers the image after loading it;
// a write enciphers, writes, flushes if forced and then marks the table written. Ciphering, forced
// flushes and marking need the owning table: without one, ciphering raises an error and the other
// two do nothing. NewBlocksFrom_ keeps what CheckNewBlock learned about the file's end until a
// header read or a cut resets it.
std::string ShortText(const uint8_t* slot, std::size_t capacity) {
    if (capacity == 0) return {};
    const std::size_t length = std::min<std::size_t>(slot[0], capacity - 1);
    return std::string(reinterpret_cast<const char*>(slot + 1), length);
}

void SetShortText(uint8_t* slot, std::size_t capacity, std::string_view text) {
    if (capacity == 0) return;
    // The length byte can't count past 255, so a slot of 300 bytes takes at most 255 bytes of
    // text, and one of 21 takes 20.
    const std::string cut = CutUtf8(text, std::min<std::size_t>(capacity - 1, 255));
    std::memset(slot, 0, capacity);
    slot[0] = static_cast<uint8_t>(cut.size());
    std::memcpy(slot + 1, cut.data(), cut.size());
}

bool IsKnownSignature(const TDataEngine& engine, const uint8_t* signature) {
    const TDigest& current = engine.EngineSignatureDigest();
    if (std::memcmp(signature, current.data(), SignatureSize) == 0) return true;
    // Digested once, when a signature first differs from the engine's current one.
    static const TDigest builtIn = MD5OfString(settings::EngineSignature);
    return std::memcmp(signature, builtIn.data(), SignatureSize) == 0;
}

uint16_t TableFormatError(const TDataEngine& engine, uint8_t version, const uint8_t* signature) {
    // The version decides before the signature is looked at: a known version below 6 gives
    // VDB_OLDVERSION whatever its signature, while 7 gives VDB_BADSIGNATURE.
    if (version != TableFormatVersion)
        return version < TableFormatVersion && TDataEngine::IsValidTableVersion(version) ? VDB_OLDVERSION
                                                                                       : VDB_BADSIGNATURE;
    return IsKnownSignature(engine, signature) ? 0 : VDB_BADSIGNATURE;
}

// --- TTableFile --------------------------------------------------------------------------

TTableFile::TTableFile(TBufferedTable* table) : TBufferedFile(table) {}

TTableFile::TTableFile(TBufferedTable* table, TDataEngine& engine) : TBufferedFile(table, engine) {}

std::string TTableFile::GetErrorName() const { return GetTableName(); }

void TTableFile::RaiseTableError(uint16_t code) const {
    Engine().RaiseError(code, {.DatabaseName = GetDatabaseName(), .TableName = GetTableName()});
}

void TTableFile::EncipherArea(uint8_t* area, int64_t length) const {
    if (Table() == nullptr) RaiseTableError(VDB_NOTSUFFTABLERIGHTS);
    Table()->EncryptBuffer(area, length);
}

void TTableFile::DecipherArea(uint8_t* area, int64_t length) const {
    if (Table() == nullptr) RaiseTableError(VDB_NOTSUFFTABLERIGHTS);
    Table()->DecryptBuffer(area, length);
}

void TTableFile::FlushIfForced() {
    if (Table() != nullptr && Table()->ForceBufferFlush()) Flush();
}

void TTableFile::CheckNewBlock(int32_t number) {
    if (NewBlocksFrom_ > 0 && number >= NewBlocksFrom_) return;
    // Block numbers start at 1, so for number 5 and 4096-byte blocks the file may reach at most
    // 16384 bytes past the blocks' offset, the end of block 4. Once 5 has passed, 6 and above
    // return early, while 4 is measured again.
    if (GetSize() > GetBlocksOffset() + static_cast<int64_t>(number - 1) * GetBlockSize()) RaiseBufferError();
    NewBlocksFrom_ = number;
}

void TTableFile::ReadHeaderImage(void* image, bool encrypted) {
    NewBlocksFrom_ = 0;
    {
        TFileAccessGuard access(*this);
        if (Seek(SeekOriginStart, 0) < 0) RaiseFileError(VDB_READERR);
        Read(image, TableHeaderSize, false);
    }
    if (encrypted) DecipherArea(static_cast<uint8_t*>(image), TableHeaderSize);
}

void TTableFile::WriteHeaderImage(const void* image, bool encrypted) {
    uint8_t copy[TableHeaderSize];
    // Enciphering works in place, so it runs on a copy and the caller's image stays readable.
    std::memcpy(copy, image, TableHeaderSize);
    if (encrypted) EncipherArea(copy, TableHeaderSize);
    {
        TFileAccessGuard access(*this);
        if (Seek(SeekOriginStart, 0) < 0) RaiseFileError(VDB_WRITEERR);
        Write(copy, TableHeaderSize);
    }
    FlushIfForced();
    if (Table() != nullptr) Table()->MarkWritten();
}

void TTableFile::CutFile(int64_t length) {
    ForgetLength();
    NewBlocksFrom_ = 0;
    {
        TFileAccessGuard access(*this);
        if (Seek(SeekOriginStart, length) < 0) RaiseFileError(VDB_WRITEERR);
        // Writing no bytes cuts the file at the current position, so the seek to length must come
        // first.
        Write(nullptr, 0);
    }
    FlushIfForced();
}

}  // namespace vesora
