// Copy streams of whole files (see engine_file.h for the format). Readers
// check what the format lets them check: a stream that ends inside a length
// or a chunk, a chunk longer than the read buffer, a short piece that is not
// the last, a stream that ends before its known size, or a chunk that expands
// past what is left all fail, so a damaged stream never passes for a
// complete, shorter copy. The copy ends exactly at its last byte.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/base_file.h"
#include "engine/core/data_engine.h"
#include "engine/core/digest.h"
#include "engine/core/engine_file.h"

namespace vesora {

namespace {

// Copies the whole content of one file into another, raw or as compressed chunks that each follow
// their length. The TEngineFile methods check that the files are open, open or create the other
// one when given a name, take both access locks and hand the two sides to a short-lived TCopier.
// Its writing half puts a tag and level before compressed data, and its reading half uses that tag
// to tell the two forms apart. Failures leave as exceptions raised through the engine, so a method
// that opened a file closes it before passing the exception on.
constexpr int32_t TagSize = 16;
constexpr int32_t LengthSize = 4;

// Computed once, at the first call. An MD5 digest has 16 bytes, which TagSize relies on.
const TDigest& CopyTag() {
    static const TDigest tag = MD5OfString("VDB_COMP");
    return tag;
}

// Stores the lowest byte first whatever the machine's own order: 300 becomes 2C 01 00 00.
void PutInt32(uint8_t* bytes, int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
}

// Undoes PutInt32. Damaged bytes can give a negative number, so the caller has to check the range.
int32_t GetInt32(const uint8_t* bytes) {
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    return static_cast<int32_t>(bits);
}

// Reports 0 first, then p = done * 100 / total whenever p reaches the last
// report plus the step, and 100 at the end.
class TProgressReport {
public:
    TProgressReport(const TCopyProgress& progress, std::string fileName, uint16_t step)
        : Progress(progress), FileName(std::move(fileName)), Step(step) {}

    void Start() { Report(0); }
    void Advance(int64_t done, int64_t total) {
        if (!Progress || total <= 0) return;
        const auto percent = static_cast<int32_t>(std::min<int64_t>(100, done * 100 / total));
        // The next report is counted from the last one made, not from multiples of the step: with
        // a step of 10, a report at 13 makes the next due at 23.
        if (percent >= Last + Step) Report(percent);
    }
    void Finish() { Report(100); }

private:
    void Report(int32_t percent) {
        Last = percent;
        if (Progress) Progress(FileName, percent);
    }

    // Held by reference, so the caller's callback must outlive this object.
    const TCopyProgress& Progress;
    std::string FileName;
    int32_t Step;
    int32_t Last = 0;
};

// One file of a copy: its object, the handle used and the name its errors carry.
struct TCopySide {
    // Borrowed, never closed here. Null in the target makes ReadStream pass over the data without
    // writing.
    TBaseFile* File = nullptr;
    int32_t Handle = 0;
    std::string ErrorName;
};

// Does one copy between two sides. It moves the position of both handles, so the caller holds both
// access locks for as long as it runs.
class TCopier {
public:
    TCopier(TDataEngine& engine, TCopySide source, TCopySide target)
        : Engine(engine), Source(std::move(source)), Target(std::move(target)) {}

    // Reads the source from its start but writes at the target's current position, so a copy can
    // follow data already there. Level 0 writes no header and gives a plain byte copy.
    void WriteStream(uint8_t compression, TProgressReport& progress) {
        progress.Start();
        if (compression != 0) {
            uint8_t header[CopyHeaderSize];
            std::memcpy(header, CopyTag().data(), TagSize);
            header[TagSize] = compression;
            WriteAll(header, CopyHeaderSize);
        }
        // The total serves only the progress reports; the loop below ends on a short read. A
        // failed seek counts as 0, which silences the reports between start and end.
        const int64_t total = std::max<int64_t>(0, Source.File->Seek(Source.Handle, SeekOriginEnd, 0));
        Source.File->Seek(Source.Handle, SeekOriginStart, 0);
        std::vector<uint8_t> buffer(CopyChunkSize);
        int64_t done = 0;
        for (;;) {
            const int32_t count = ReadSome(buffer.data(), CopyChunkSize);
            if (count > 0) {
                if (compression != 0) {
                    const std::vector<uint8_t> packed = Engine.CompressBuffer(buffer.data(), count, compression);
                    uint8_t length[LengthSize];
                    PutInt32(length, static_cast<int32_t>(packed.size()));
                    WriteAll(length, LengthSize);
                    WriteAll(packed.data(), static_cast<int32_t>(packed.size()));
                } else {
                    WriteAll(buffer.data(), count);
                }
                done += count;
                progress.Advance(done, total);
            }
            // A file whose size is an exact multiple of the chunk takes one more read, which
            // returns 0 and writes nothing. Every chunk before the last is therefore full, as
            // ReadStream demands.
            if (count < CopyChunkSize) break;
        }
        progress.Finish();
    }

    // Reads one stream from the source's position. Sized: the stream expands
    // to exactly `size` bytes; otherwise it runs to the end of the source.
    // Without a target the stream is only passed over.
    void ReadStream(bool sized, int64_t size, TProgressReport* progress) {
        size = std::max<int64_t>(0, size);
        const int64_t start = std::max<int64_t>(0, Source.File->Seek(Source.Handle, SeekOriginCurrent, 0));
        if (progress != nullptr) progress->Start();

        uint8_t head[TagSize];
        uint8_t level = 0;
        bool tagged = false;
        if (ReadSome(head, TagSize) == TagSize && std::memcmp(head, CopyTag().data(), TagSize) == 0) {
            if (ReadSome(&level, 1) != 1) RaiseCorrupt();
            tagged = true;
        } else {
            // Without the tag, or with fewer than 16 bytes left, the bytes just read are data, so
            // the position goes back for them to be copied.
            Source.File->Seek(Source.Handle, SeekOriginStart, start);
        }
        if (Target.File != nullptr) Target.File->Seek(Target.Handle, SeekOriginStart, 0);

        const int64_t streamEnd = sized ? 0 : Source.File->Seek(Source.Handle, SeekOriginEnd, 0);
        // Measuring the end moved the position, so it is put back to the first byte after the
        // header, or to the start when there is none.
        if (!sized) Source.File->Seek(Source.Handle, SeekOriginStart, start + (tagged ? CopyHeaderSize : 0));
        // Counts expanded bytes when sized but stored bytes when not, because the expanded size is
        // then unknown. The Advance call in the chunk loop picks its figure to match.
        const int64_t streamTotal = sized ? size : streamEnd - start - (tagged ? CopyHeaderSize : 0);

        int64_t produced = 0;
        int64_t consumed = 0;
        std::vector<uint8_t> buffer(CopyReadBufferSize);
        // A tag with level 0 is followed by raw bytes, which the other branch copies.
        if (tagged && level != 0) {
            bool shortPiece = false;
            for (;;) {
                // Tested before the next length is read, so the source stays right behind this
                // stream for whatever follows it.
                if (sized && produced >= size) break;
                uint8_t lengthBytes[LengthSize];
                const int32_t got = ReadSome(lengthBytes, LengthSize);
                // Running out exactly between chunks is a proper end only when no size is known.
                // One to three bytes of a length are a damaged stream either way.
                if (got == 0 && !sized) break;
                if (got != LengthSize) RaiseCorrupt();
                const int32_t length = GetInt32(lengthBytes);
                // A zero or negative length closes an unsized stream, but is damage in a sized
                // one, which still owes bytes here.
                if (length < 1) {
                    if (sized) RaiseCorrupt();
                    break;
                }
                // The length comes from the stream, so it is checked before that many bytes are
                // read into the fixed buffer.
                if (length > CopyReadBufferSize || shortPiece) RaiseCorrupt();
                if (ReadSome(buffer.data(), length) != length) RaiseCorrupt();
                // With 100 bytes still owed, the last chunk gets room for 100 only.
                const auto room =
                    static_cast<std::size_t>(sized ? std::min<int64_t>(CopyChunkSize, size - produced) : CopyChunkSize);
                const std::vector<uint8_t> piece = Engine.DecompressBuffer(buffer.data(), length, room);
                if (piece.size() < static_cast<std::size_t>(CopyChunkSize)) shortPiece = true;
                if (Target.File != nullptr) WriteAll(piece.data(), static_cast<int32_t>(piece.size()));
                produced += static_cast<int64_t>(piece.size());
                consumed += length + LengthSize;
                if (progress != nullptr) progress->Advance(sized ? produced : consumed, streamTotal);
            }
        } else {
            for (;;) {
                const auto want = static_cast<int32_t>(sized ? std::min<int64_t>(size - produced, CopyChunkSize)
                                                             : CopyChunkSize);
                if (want == 0) break;
                const int32_t count = ReadSome(buffer.data(), want);
                // A short read does not end a sized stream, since the loop asks again for the
                // rest. Only a read of nothing fails, because it would otherwise repeat forever.
                if (sized && count == 0) RaiseSource(VDB_READERR);
                if (count > 0) {
                    if (Target.File != nullptr) WriteAll(buffer.data(), count);
                    produced += count;
                    if (progress != nullptr) progress->Advance(produced, streamTotal);
                }
                if (!sized && count < CopyChunkSize) break;
            }
        }
        if (Target.File != nullptr) {
            // Nothing of what the file held before may stay behind the copy.
            Target.File->Seek(Target.Handle, SeekOriginStart, produced);
            // The write of no bytes makes the cut at the position just set: a 5000-byte file that
            // receives 3000 bytes ends at 3000.
            if (Target.File->Write(Target.Handle, nullptr, 0) != 0) RaiseTarget(VDB_WRITEERR);
        }
        if (progress != nullptr) progress->Finish();
    }

private:
    // Turns a failed read into an exception but returns a short count as it is, for the caller to
    // judge.
    int32_t ReadSome(void* buffer, int32_t count) {
        const int32_t done = Source.File->Read(Source.Handle, buffer, count);
        if (done < 0) RaiseSource(VDB_READERR);
        return done;
    }

    // A partial write counts as a failure too. The target must not be null, so ReadStream tests it
    // before each call.
    void WriteAll(const void* buffer, int32_t count) {
        if (Target.File->Write(Target.Handle, buffer, count) != count) RaiseTarget(VDB_WRITEERR);
    }

    [[noreturn]] void RaiseCorrupt() { Engine.RaiseError(VDB_UNCOMPRESS); }
    [[noreturn]] void RaiseSource(uint32_t code) { Engine.RaiseError(code, {.TableName = Source.ErrorName}); }
    [[noreturn]] void RaiseTarget(uint32_t code) { Engine.RaiseError(code, {.TableName = Target.ErrorName}); }

    TDataEngine& Engine;
    TCopySide Source;
    TCopySide Target;
};

}  // namespace

void TEngineFile::CopyToNewFile(const std::string& newName, uint8_t compression, const TCopyProgress& progress,
                                uint16_t progressStep) {
    if (File() == nullptr) RaiseFileError(VDB_READERR);
    // The registry is entered before any access lock is held.
    TBaseFile* target = nullptr;
    const int32_t handle = Engine().CreateFile(newName, InMemory, target, false, false);
    // A negative handle is an error code with its sign turned.
    if (handle < 0) Engine().RaiseError(static_cast<uint32_t>(-handle), {.TableName = newName});
    try {
        // Both guards live inside the try block, so neither lock is still held when CloseFile or
        // DeleteFile runs, on success or on failure.
        TFileAccessGuard own(*this);
        TCriticalSectionGuard other(target->AccessLock());
        TProgressReport report(progress, File()->Name(), progressStep);
        TCopier(Engine(), {File(), Handle(), GetErrorName()}, {target, handle, newName}).WriteStream(compression, report);
    } catch (...) {
        // A copy cut short is not left behind to pass for a whole one.
        Engine().CloseFile(target, InMemory, handle);
        Engine().DeleteFile(newName, InMemory);
        throw;
    }
    Engine().CloseFile(target, InMemory, handle);
}

// Replaces this file's content with the expanded content of the named one, read to its end. A
// failure closes the source, while bytes already written here stay.
void TEngineFile::CopyFromFile(const std::string& sourceName, const TCopyProgress& progress, uint16_t progressStep) {
    if (File() == nullptr) RaiseFileError(VDB_WRITEERR);
    TBaseFile* source = nullptr;
    bool readOnlyAttribute = false;
    bool readOnly = true;
    const int32_t handle =
        Engine().OpenFile(sourceName, InMemory, source, readOnlyAttribute, readOnly, true, false, false);
    if (handle < 0) Engine().RaiseError(static_cast<uint32_t>(-handle), {.TableName = sourceName});
    try {
        TFileAccessGuard own(*this);
        TCriticalSectionGuard other(source->AccessLock());
        // Progress carries this file's name, whichever way the data goes.
        TProgressReport report(progress, File()->Name(), progressStep);
        TCopier(Engine(), {source, handle, sourceName}, {File(), Handle(), GetErrorName()})
            .ReadStream(false, 0, &report);
    } catch (...) {
        Engine().CloseFile(source, InMemory, handle);
        throw;
    }
    Engine().CloseFile(source, InMemory, handle);
}

// Writes at the target's current position and closes neither file.
void TEngineFile::CopyToOpenFile(TEngineFile& target, uint8_t compression, const TCopyProgress& progress,
                                 uint16_t progressStep) {
    if (File() == nullptr) RaiseFileError(VDB_READERR);
    if (target.File() == nullptr) target.RaiseFileError(VDB_WRITEERR);
    TFileAccessGuard own(*this);
    TFileAccessGuard other(target);
    TProgressReport report(progress, File()->Name(), progressStep);
    TCopier(Engine(), {File(), Handle(), GetErrorName()}, {target.File(), target.Handle(), target.GetErrorName()})
        .WriteStream(compression, report);
}

// Here size is the expanded length, not the stored one. Reading starts at the source's current
// position and stops after the stream's last byte, while this file is overwritten from its start.
void TEngineFile::CopyFromOpenFile(TEngineFile& source, int64_t size, const TCopyProgress& progress,
                                   uint16_t progressStep) {
    if (File() == nullptr) RaiseFileError(VDB_WRITEERR);
    if (source.File() == nullptr) source.RaiseFileError(VDB_READERR);
    TFileAccessGuard own(*this);
    TFileAccessGuard other(source);
    TProgressReport report(progress, File()->Name(), progressStep);
    TCopier(Engine(), {source.File(), source.Handle(), source.GetErrorName()}, {File(), Handle(), GetErrorName()})
        .ReadStream(true, size, &report);
}

// Chunks are still expanded, since only their expanded sizes tell when size is reached, so a
// damaged stream fails here as well. This file lends its engine and lock, and its data is not
// touched.
void TEngineFile::SkipCopyIn(TEngineFile& source, int64_t size) {
    if (source.File() == nullptr) source.RaiseFileError(VDB_READERR);
    TFileAccessGuard own(*this);
    TFileAccessGuard other(source);
    TCopier(Engine(), {source.File(), source.Handle(), source.GetErrorName()}, {}).ReadStream(true, size, nullptr);
}

}  // namespace vesora
