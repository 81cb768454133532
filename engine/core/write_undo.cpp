// The undo file of a shared table (see write_undo.h for the order of steps
// and the layout).
#include "engine/core/write_undo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <random>

#include "engine/core/buffered_file.h"
#include "engine/core/data_file.h"

namespace vesora {

namespace {

// Keeps, for one flush of three files, the bytes the flush is about to overwrite, and can write
// them back later. Arm opens a flush. Keep is called ahead of each write, and its first call that
// concerns one of the files runs Begin, which writes the undo head, records the mark's old bytes
// and then sets the mark in the data file. Record appends checksummed copies at End, and Disarm
// clears the mark where the flush did not finish with the data header. PutBack reads the same
// layout and replays it backwards. Run ties the head, the records and the mark together.
constexpr char Magic[8] = {'V', 'S', 'U', 'N', 'D', 'O', '1', 0};
// 8 bytes of magic, 8 of run, 3 x 8 of lengths and 4 of checksum make 44; bytes 44 to 63 are not
// written by Begin.
constexpr int64_t HeadSize = 44;
constexpr int64_t RecordsStart = 64;
constexpr std::size_t RecordHeadSize = 24;
constexpr int64_t MarkOffset = offsetof(TDataHeader, WriterAtWork);
constexpr int32_t MarkSize = 1 + sizeof(uint64_t);  // WriterAtWork and WriterRun

uint32_t Checksum(const uint8_t* bytes, std::size_t count) {
    return static_cast<uint32_t>(::crc32(0L, bytes, static_cast<uInt>(count)));
}

// Copied with memcpy because values lie at unaligned places: a record of 9 bytes takes 24 + 9 + 4
// = 37, so the one after it starts at 64 + 37 = 101.
template <typename T>
void Put(std::vector<uint8_t>& out, std::size_t at, T value) {
    std::memcpy(out.data() + at, &value, sizeof value);
}

template <typename T>
T Get(const uint8_t* in) {
    T value;
    std::memcpy(&value, in, sizeof value);
    return value;
}

bool WriteAll(int descriptor, int64_t offset, const uint8_t* bytes, std::size_t count) {
    // pwrite may take fewer bytes than asked, so the rest is sent from where it stopped. The
    // offset is passed each time, so the descriptor's own position plays no part.
    while (count > 0) {
        const ssize_t done = ::pwrite(descriptor, bytes, count, offset);
        if (done <= 0) return false;
        bytes += done;
        offset += done;
        count -= static_cast<std::size_t>(done);
    }
    return true;
}

// Transfers at an offset of an engine file, its position left where it
// was (a write of the cache may be about to use it).
bool FileReadAt(TEngineFile& file, int64_t offset, uint8_t* buffer, int32_t count) {
    vdblb::TReadSpan span{.Offset = offset, .Buffer = buffer, .Count = count};
    if (file.ReadSpans({&span, 1})) return span.Done == count;
    TFileAccessGuard access(file);
    const int64_t position = file.Seek(SeekOriginCurrent, 0);
    bool read = false;
    if (file.Seek(SeekOriginStart, offset) >= 0) read = file.Read(buffer, count, true) == count;
    if (position >= 0) file.Seek(SeekOriginStart, position);
    return read;
}

// Raises the file's write error when the bytes cannot be written.
bool FileWriteAt(TEngineFile& file, int64_t offset, const uint8_t* bytes, int32_t count) {
    vdblb::TWriteSpan span{.Offset = offset, .Buffer = bytes, .Count = count};
    if (file.WriteSpans({&span, 1})) return true;
    TFileAccessGuard access(file);
    const int64_t position = file.Seek(SeekOriginCurrent, 0);
    if (position < 0 || file.Seek(SeekOriginStart, offset) < 0) return false;
    file.Write(bytes, count);
    file.Seek(SeekOriginStart, position);
    return true;
}

// 0 is drawn again because PutBack refuses run 0.
uint64_t NewRun() {
    thread_local std::mt19937_64 draw{std::random_device{}()};
    uint64_t run = 0;
    while (run == 0) run = draw();
    return run;
}

}  // namespace

TWriteUndo::TWriteUndo(std::string fileName, std::array<TBufferedFile*, 3> files)
    : FileName(std::move(fileName)), Files(files) {}

TWriteUndo::~TWriteUndo() { Close(); }

void TWriteUndo::Close() {
    if (Descriptor >= 0) ::close(Descriptor);
    Descriptor = -1;
    Armed_ = false;
}

bool TWriteUndo::OpenFile() {
    if (Descriptor >= 0) return true;
    // There is no O_TRUNC, since PutBack opens the file through here too and needs its contents. A
    // file created by that call is empty and fails the size check there.
    Descriptor = ::open(FileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    return Descriptor >= 0;
}

// Files are matched by address; -1 means the file is not one of the three, and Keep then lets the
// write pass unrecorded.
int32_t TWriteUndo::FileIndex(const TBufferedFile& file) const {
    for (int32_t i = 0; i < 3; ++i)
        if (Files[static_cast<std::size_t>(i)] == &file) return i;
    return -1;
}

void TWriteUndo::Arm() {
    Armed_ = true;
    Began = false;
    HeaderLast = false;
    Broken = false;
    for (auto& kept : Kept) kept.clear();
}

void TWriteUndo::Disarm(bool success) {
    if (!Armed_) return;
    Armed_ = false;
    // When the data header was the last write, its own bytes have already replaced the mark, so a
    // second write is spared.
    if (Began && success && !HeaderLast) SetMark(0);
    Began = false;
}

bool TWriteUndo::Begin() {
    // Set before anything can fail, so Begin runs at most once per flush; after a failure Keep
    // answers from Broken until the next Arm.
    Began = true;
    if (!OpenFile()) return false;
    Run = NewRun();
    // A file that is not open gets -1, which makes Keep record nothing for it and PutBack leave
    // its length alone.
    for (std::size_t i = 0; i < 3; ++i)
        Lengths[i] = Files[i] != nullptr && Files[i]->IsOpen() ? Files[i]->GetSize() : -1;
    std::vector<uint8_t> head(HeadSize);
    std::memcpy(head.data(), Magic, sizeof Magic);
    Put<uint64_t>(head, 8, Run);
    for (std::size_t i = 0; i < 3; ++i) Put<int64_t>(head, 16 + 8 * i, Lengths[i]);
    Put<uint32_t>(head, 40, Checksum(head.data(), 40));
    // Records of earlier runs may still lie beyond End. They carry another run number, which is
    // where PutBack stops.
    End = RecordsStart;
    if (!WriteAll(Descriptor, 0, head.data(), head.size())) return false;
    // The byte that says a flush is under way: recorded, then set.
    if (Lengths[UndoDataFile] < static_cast<int64_t>(sizeof(TDataHeader))) return false;
    // The old mark must be on record before the new one is set: a mark found set then has a record
    // to go back to.
    if (!Record(UndoDataFile, MarkOffset, MarkSize)) return false;
    return SetMark(1);
}

bool TWriteUndo::SetMark(uint8_t value) {
    TBufferedFile* data = Files[UndoDataFile];
    if (data == nullptr || !data->IsOpen()) return false;
    // Set, the mark names the run, in one write; cleared, the byte alone.
    uint8_t mark[MarkSize] = {value};
    std::memcpy(mark + 1, &Run, sizeof Run);
    // The mark goes through the data file's own write path, which may call Keep again; Inside
    // makes that call return at once. The catch lets the flag be cleared even when the write
    // raises.
    Inside = true;
    bool written = false;
    try {
        written = FileWriteAt(*data, MarkOffset, mark, value != 0 ? MarkSize : 1);
    } catch (...) {
    }
    Inside = false;
    return written;
}

bool TWriteUndo::Keep(const TBufferedFile& file, int64_t offset, int32_t count) {
    if (!Armed_ || Inside || count <= 0) return true;
    const int32_t index = FileIndex(file);
    if (index < 0) return true;
    if (!Began && !Begin()) Broken = true;
    if (Broken) return false;
    // Worked out anew at each write, before any cutting to the old length, so at Disarm it speaks
    // of the last write to one of the three files.
    HeaderLast = index == UndoDataFile && offset == 0 && count >= static_cast<int32_t>(sizeof(TDataHeader));
    const int64_t length = Lengths[static_cast<std::size_t>(index)];
    // With an old length of 1000, a write of 200 bytes at 900 records the 100 bytes from 900 to
    // 999, and a write at 1000 records nothing, because PutBack cuts the file back to 1000.
    const int64_t end = std::min<int64_t>(offset + count, length);
    if (end <= offset) return true;
    if (!Record(index, offset, static_cast<int32_t>(end - offset))) {
        Broken = true;
        return false;
    }
    return true;
}

bool TWriteUndo::Record(int32_t index, int64_t offset, int32_t count) {
    auto& kept = Kept[static_cast<std::size_t>(index)];
    // A range already recorded whole in this flush needs no second record:
    // putting back the first gives what the file held before the flush.
    const auto found = kept.upper_bound({offset, INT64_MAX});
    if (found != kept.begin()) {
        const auto& [start, length] = *std::prev(found);
        if (start <= offset && start + length >= offset + count) return true;
    }
    Scratch.assign(RecordHeadSize + static_cast<std::size_t>(count) + 4, 0);
    Put<uint64_t>(Scratch, 0, Run);
    Put<int64_t>(Scratch, 8, offset);
    Put<int32_t>(Scratch, 16, count);
    Scratch[20] = static_cast<uint8_t>(index);
    if (!FileReadAt(*Files[static_cast<std::size_t>(index)], offset, Scratch.data() + RecordHeadSize, count))
        return false;
    const std::size_t body = RecordHeadSize + static_cast<std::size_t>(count);
    Put<uint32_t>(Scratch, body, Checksum(Scratch.data(), body));
    if (!WriteAll(Descriptor, End, Scratch.data(), Scratch.size())) return false;
    End += static_cast<int64_t>(Scratch.size());
    kept.insert({offset, count});
    return true;
}

bool TWriteUndo::PutBack(uint64_t run) {
    if (!OpenFile()) return false;
    struct stat status {};
    if (::fstat(Descriptor, &status) != 0 || status.st_size < RecordsStart) return false;
    std::vector<uint8_t> all(static_cast<std::size_t>(status.st_size));
    if (::pread(Descriptor, all.data(), all.size(), 0) != static_cast<ssize_t>(all.size())) return false;
    if (std::memcmp(all.data(), Magic, sizeof Magic) != 0 || Get<uint32_t>(all.data() + 40) != Checksum(all.data(), 40))
        return false;
    if (run == 0 || Get<uint64_t>(all.data() + 8) != run) return false;
    std::array<int64_t, 3> lengths{};
    for (std::size_t i = 0; i < 3; ++i) lengths[i] = Get<int64_t>(all.data() + 16 + 8 * i);
    struct TPiece {
        int32_t File;
        int64_t Offset;
        const uint8_t* Bytes;
        int32_t Count;
    };
    std::vector<TPiece> pieces;
    // Reading ends at the first record that is cut short, belongs to another run, fails its
    // checksum or reaches past the old length. What was gathered before it is still used.
    for (std::size_t at = RecordsStart; at + RecordHeadSize + 4 <= all.size();) {
        const uint8_t* head = all.data() + at;
        const auto count = Get<int32_t>(head + 16);
        const int32_t file = head[20];
        if (Get<uint64_t>(head) != run || count <= 0 || file > UndoBlobFile ||
            static_cast<std::size_t>(count) > all.size() - at - RecordHeadSize - 4)
            break;
        const std::size_t body = RecordHeadSize + static_cast<std::size_t>(count);
        if (Get<uint32_t>(head + body) != Checksum(head, body)) break;
        const auto offset = Get<int64_t>(head + 8);
        if (offset < 0 || lengths[static_cast<std::size_t>(file)] < offset + count) break;
        pieces.push_back({file, offset, head + RecordHeadSize, count});
        at += body + 4;
    }
    // The run's first record is the mark of the data header: without it
    // nothing here says what the flush did.
    if (pieces.empty() || pieces.front().File != UndoDataFile || pieces.front().Offset != MarkOffset) return false;
    // Backwards, so where records overlap the oldest bytes win. The mark's record is the first one
    // and is thus written last; until then the header still bears the mark.
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
        TBufferedFile* file = Files[static_cast<std::size_t>(piece->File)];
        if (file == nullptr || !file->IsOpen()) return false;
        if (!FileWriteAt(*file, piece->Offset, piece->Bytes, piece->Count)) return false;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        TBufferedFile* file = Files[i];
        if (file == nullptr || !file->IsOpen() || lengths[i] < 0) continue;
        if (file->GetSize() > lengths[i]) file->SetSize(lengths[i]);
        file->ForgetLength();
    }
    return true;
}

}  // namespace vesora
