// Memory and file streams.
#include "platform/os/streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vesora {

// Moves bytes between memory, files and other streams through one small interface. The base class
// builds position, size, exact transfers and copying on Read, Write and Seek, which the memory and
// file streams supply. Read and Write may move fewer bytes than asked and report how many;
// ReadBuffer and WriteBuffer turn a shortfall into an exception, and copying, loading and saving
// go through them. Both streams keep a single position shared by reading and writing, in FPosition
// or in the descriptor's own file offset.
std::int64_t TStream::Position() { return Seek(0, TSeekOrigin::soCurrent); }

void TStream::SetPosition(std::int64_t Value) { Seek(Value, TSeekOrigin::soBeginning); }

std::int64_t TStream::Size() {
    // Measures by seeking to the end, then puts the position back, so a stream using this version
    // must be able to seek.
    std::int64_t position = Seek(0, TSeekOrigin::soCurrent);
    std::int64_t size = Seek(0, TSeekOrigin::soEnd);
    Seek(position, TSeekOrigin::soBeginning);
    return size;
}

void TStream::SetSize(std::int64_t) { throw EStreamError("La taille de ce flux ne peut pas changer"); }

void TStream::ReadBuffer(void* Buffer, std::int64_t Count) {
    // A Count of 0 returns without calling Read, so an empty transfer may pass a null buffer. On a
    // shortfall the bytes already read stay in Buffer and the position has moved.
    if (Count != 0 && Read(Buffer, Count) != Count) throw EReadError("Erreur de lecture du flux");
}

void TStream::WriteBuffer(const void* Buffer, std::int64_t Count) {
    if (Count != 0 && Write(Buffer, Count) != Count) throw EWriteError("Erreur d'écriture du flux");
}

std::int64_t TStream::CopyFrom(TStream* Source, std::int64_t Count) {
    if (Count == 0) {
        // Rewinding and measuring happen only for a Count of 0; otherwise the copy starts at the
        // current position of Source.
        Source->SetPosition(0);
        Count = Source->Size();
    }
    std::int64_t total = Count;
    // The buffer holds at most 64 KiB, whatever the length: 150,000 bytes move as 65,536, 65,536
    // and 18,928. If a later piece raises, the earlier ones are already written.
    std::vector<std::uint8_t> buffer(static_cast<size_t>(std::min<std::int64_t>(Count, 64 * 1024)));
    while (Count > 0) {
        std::int64_t n = std::min<std::int64_t>(Count, static_cast<std::int64_t>(buffer.size()));
        Source->ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.data(), n);
        Count -= n;
    }
    return total;
}

// Memory stream

std::int64_t TMemoryStream::Read(void* Buffer, std::int64_t Count) {
    std::int64_t size = Size();
    // Seek sets no bounds, so the position may lie before the start or past the end; both read as
    // 0 bytes.
    if (FPosition < 0 || Count <= 0 || FPosition >= size) return 0;
    std::int64_t n = std::min(Count, size - FPosition);
    std::memcpy(Buffer, Data.data() + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return n;
}

std::int64_t TMemoryStream::Write(const void* Buffer, std::int64_t Count) {
    if (FPosition < 0 || Count <= 0) return 0;
    std::int64_t end = FPosition + Count;
    // Writing past the end fills the gap with zeros: with 4 bytes held and the position at 10,
    // writing 3 bytes makes the size 13 and bytes 4 to 9 zero. The resize may move the storage,
    // which ends the validity of pointers from Memory().
    if (end > Size()) Data.resize(static_cast<size_t>(end));
    std::memcpy(Data.data() + FPosition, Buffer, static_cast<size_t>(Count));
    FPosition = end;
    return Count;
}

std::int64_t TMemoryStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
    switch (Origin) {
        case TSeekOrigin::soBeginning: FPosition = Offset; break;
        case TSeekOrigin::soCurrent: FPosition += Offset; break;
        // Offset is added to the size, so a negative one counts back from the end: -2 in a stream
        // of 10 bytes gives position 8.
        case TSeekOrigin::soEnd: FPosition = Size() + Offset; break;
    }
    return FPosition;
}

void TMemoryStream::SetSize(std::int64_t NewSize) {
    if (NewSize < 0) throw EStreamError("Taille de flux incorrecte");
    Data.resize(static_cast<size_t>(NewSize));
    if (FPosition > NewSize) FPosition = NewSize;
}

void TMemoryStream::Clear() {
    Data.clear();
    // Clearing a vector keeps its capacity; this asks for the memory to be given back.
    Data.shrink_to_fit();
    FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream* Stream) {
    Stream->SetPosition(0);
    std::int64_t size = Stream->Size();
    // Reading into a separate vector leaves Data untouched if ReadBuffer raises; the swap comes
    // once the whole content is there.
    std::vector<std::uint8_t> bytes(static_cast<size_t>(size));
    Stream->ReadBuffer(bytes.data(), size);
    Data.swap(bytes);
    FPosition = 0;
}

// Writes the content from its first byte whatever FPosition is, starting at the current position
// of the target, and leaves FPosition alone.
void TMemoryStream::SaveToStream(TStream* Stream) { Stream->WriteBuffer(Data.data(), Size()); }

void TMemoryStream::LoadFromFile(const std::string& FileName) {
    TFileStream file(FileName, fmOpenRead);
    LoadFromStream(&file);
}

void TMemoryStream::SaveToFile(const std::string& FileName) {
    TFileStream file(FileName, fmCreate);
    SaveToStream(&file);
}

// File stream

TFileStream::TFileStream(const std::string& FileName, unsigned Mode) : FFileName(FileName) {
    // Flags in the low byte do not hide fmCreate, as the high byte is compared by itself. The
    // permissions 0666 are narrowed by the process's umask.
    if (Mode == fmCreate || (Mode & 0xFF00) == fmCreate) {
        Descriptor = ::open(FileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (Descriptor < 0)
            throw EFCreateError("Impossible de créer le fichier \"" + FileName + "\". " + std::strerror(errno));
        return;
    }
    int flags = O_CLOEXEC;
    // Only the two low bits choose the access, so share flags drop out here; the value 3 opens for
    // reading.
    switch (Mode & 0x3) {
        case fmOpenWrite: flags |= O_WRONLY; break;
        case fmOpenReadWrite: flags |= O_RDWR; break;
        default: flags |= O_RDONLY; break;
    }
    Descriptor = ::open(FileName.c_str(), flags);
    if (Descriptor < 0)
        throw EFOpenError("Impossible d'ouvrir le fichier \"" + FileName + "\". " + std::strerror(errno));
}

TFileStream::~TFileStream() {
    if (Descriptor >= 0) ::close(Descriptor);
}

std::int64_t TFileStream::Read(void* Buffer, std::int64_t Count) {
    std::int64_t total = 0;
    auto* out = static_cast<std::uint8_t*>(Buffer);
    while (total < Count) {
        ssize_t n = ::read(Descriptor, out + total, static_cast<size_t>(Count - total));
        // A signal that interrupts the call before any byte has moved is no error, so the read is
        // repeated.
        if (n < 0 && errno == EINTR) continue;
        // End of file and a read error both stop here with the bytes gathered so far; ReadBuffer
        // raises if that falls short.
        if (n <= 0) break;
        total += n;
    }
    return total;
}

std::int64_t TFileStream::Write(const void* Buffer, std::int64_t Count) {
    std::int64_t total = 0;
    const auto* in = static_cast<const std::uint8_t*>(Buffer);
    while (total < Count) {
        ssize_t n = ::write(Descriptor, in + total, static_cast<size_t>(Count - total));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += n;
    }
    return total;
}

std::int64_t TFileStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
    int whence = Origin == TSeekOrigin::soBeginning ? SEEK_SET : (Origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END);
    off_t r = ::lseek(Descriptor, static_cast<off_t>(Offset), whence);
    // Position() comes through here too, so asking a pipe for its position raises.
    if (r < 0) throw EStreamError("Impossible de se déplacer dans le fichier \"" + FFileName + "\". " + std::strerror(errno));
    return r;
}

std::int64_t TFileStream::Size() {
    // Asks the system directly, so unlike the base version it does not move the file offset.
    struct stat st {};
    if (::fstat(Descriptor, &st) != 0)
        throw EStreamError("Impossible de lire la taille du fichier \"" + FFileName + "\". " + std::strerror(errno));
    return st.st_size;
}

void TFileStream::SetSize(std::int64_t NewSize) {
    if (::ftruncate(Descriptor, static_cast<off_t>(NewSize)) != 0)
        throw EStreamError("Impossible de changer la taille du fichier \"" + FFileName + "\". " + std::strerror(errno));
    // Truncating leaves the file offset where it was; without this step, the next write after
    // shrinking from 100 to 40 bytes could start at 100 and leave a gap.
    if (Position() > NewSize) Seek(NewSize, TSeekOrigin::soBeginning);
}

}  // namespace vesora
