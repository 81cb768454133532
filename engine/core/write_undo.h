// The undo file of a shared table: what one flush of the table's three files
// overwrote, so that the next process to take the table's write lock can put
// the files back as they were when a writer was killed in the middle of it.
//
// A flush writes BLOB blocks, index pages, record slots and last the data
// header; cut between two of them, the counts of the header and the keys of
// the index disagree with the slots, and the table would be refused until
// repaired by hand. Under the write lock, before the flush's first byte
// reaches a table file, the undo file gets the three files' lengths and a
// run number drawn for the flush, and before each write the bytes the write
// will cover (those below the lengths only: what lies past them is cut
// away). First of all the data header's mark is set in the file, itself
// recorded first: `TDataHeader::WriterAtWork` and the run number beside it.
// The flush's last write, the data header, puts that byte back to 0; a flush
// that leaves the data header alone puts the byte back on its own.
//
// A data header read under a table lock with the byte set therefore means
// that its writer died (a live writer would hold the write lock): when the
// undo file holds the run the mark names, its records of that run, each
// whole by its checksum, are written back from the last to the first
// and the files cut to their lengths, which leaves the table as the last
// complete flush left it. Every record whose write returned was written by
// a complete flush and stays.
//
// The undo file lies beside the data file (".name.und"); it is only
// read when the byte is set, and written over by the next flush. Its
// layout (little-endian):
//   0   8 bytes   "VSUNDO1" and a 0
//   8   int64     run number, drawn at random for each flush
//   16  3 x int64 lengths of the data, index and BLOB files (-1: not open)
//   40  uint32    CRC-32 of bytes 0 .. 39
//   64  records:  int64 run, int64 offset, int32 count, uint8 file (0 data,
//                 1 index, 2 BLOB), 3 zero bytes, the count bytes, and the
//                 CRC-32 of all of them.
// Only process deaths are covered: the system keeps the order of writes
// whose calls returned; a power loss is not (nothing here is synced).
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vesora {

class TBufferedFile;

inline constexpr int32_t UndoDataFile = 0;
inline constexpr int32_t UndoIndexFile = 1;
inline constexpr int32_t UndoBlobFile = 2;

class TWriteUndo {
public:
    // The three files of the table (the BLOB file may be closed); borrowed.
    TWriteUndo(std::string fileName, std::array<TBufferedFile*, 3> files);
    ~TWriteUndo();
    TWriteUndo(const TWriteUndo&) = delete;
    TWriteUndo& operator=(const TWriteUndo&) = delete;

    // The flush about to start is recorded: the files' writes come here
    // first. Nothing is written before their first write.
    void Arm();
    // The flush ended. After a flush that wrote and did not end with the
    // data header, with `success`, the data header's byte is put back to 0;
    // after a failure it stays, and the next locker puts the files back.
    void Disarm(bool success);
    bool Armed() const { return Armed_; }

    // Before `count` bytes are written at `offset` of one of the files:
    // records what they cover. False when the undo file cannot be written
    // (the caller refuses the write).
    bool Keep(const TBufferedFile& file, int64_t offset, int32_t count);

    // Puts the files back as flush `run` (the one the data header's mark
    // names) found them, when the undo file holds that run from its first
    // record (the mark itself) on. True when it did; false, with nothing
    // written, when it holds another run or none (the table is then as its
    // writer, or whatever damaged it, left it).
    bool PutBack(uint64_t run);

    // Closes the undo file (the table's files are closing).
    void Close();

private:
    bool OpenFile();
    int32_t FileIndex(const TBufferedFile& file) const;
    bool Begin();
    bool Record(int32_t index, int64_t offset, int32_t count);
    bool SetMark(uint8_t value);

    std::string FileName;
    std::array<TBufferedFile*, 3> Files;
    int Descriptor = -1;
    bool Armed_ = false;
    bool Began = false;
    bool Inside = false;      // the undo's own writes to the data file
    bool HeaderLast = false;  // the last write was the whole data header
    bool Broken = false;      // the undo file could not be written this flush
    uint64_t Run = 0;
    int64_t End = 0;
    std::array<int64_t, 3> Lengths{};
    std::set<std::pair<int64_t, int64_t>> Kept[3];  // offset, count
    std::vector<uint8_t> Scratch;
};

}  // namespace vesora
