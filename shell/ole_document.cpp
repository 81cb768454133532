// The embedded document's stream, container state and temporary copy.
#include "shell/ole_document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace vesora::IconoOle {

namespace {

namespace fs = std::filesystem;

// Converts an embedded document to and from the byte string kept in a field, and hands it out as a
// temporary file for editing. TOleContainer holds one thing at a time: a decoded document, or
// bytes that DecodeOleDocument did not recognise, which go back to the field unchanged. Contents
// come from a field, from a file on disk or from a small OpenDocument archive built here.
// TOleTempCopy writes the document into a folder of its own, and its ChangedBytes returns edited
// contents in the form ReplaceBytes takes.
constexpr char kMarker[] = "VsOleDoc";
// Leaves out the literal's closing zero, which is not part of the stream.
constexpr std::size_t kMarkerSize = 8;
constexpr std::uint8_t kVersion = 1;
// Marker, version byte and 2-byte name length: 11 bytes. The name, a 4-byte data length and the
// data follow.
constexpr std::size_t kHeaderSize = kMarkerSize + 1 + 2;

// Appends the lowest byte first, whatever the machine's own byte order: 0x21 in 2 bytes becomes 21
// 00.
void PutLE(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The caller must have checked that at + bytes lies within the string. The cast to unsigned char
// keeps a byte above 0x7F from spreading its sign into the higher bits.
std::uint32_t GetLE(const std::string& in, std::size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= std::uint32_t(static_cast<unsigned char>(in[at + i])) << (8 * i);
    return value;
}

// An empty file gives an empty string; nullopt is kept for a file that cannot be opened or read.
std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

// --- A zip archive of stored (uncompressed) entries ----------------------------------------------------------

struct TZipEntry {
    std::string Name, Data;
    // Filled in by StoredZip while it writes the entry, then needed again for the directory.
    std::uint32_t Crc = 0, Offset = 0;
};

// Writes each entry as a local header followed by its data, then a directory that repeats the
// header fields with each entry's position, then the end record. The entries are taken by value
// because their checksums and offsets are filled in on the way.
std::string StoredZip(std::vector<TZipEntry> entries) {
    std::string out, directory;
    for (TZipEntry& e : entries) {
        e.Crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(e.Data.data()), static_cast<uInt>(e.Data.size())));
        // Taken before the header is written, since the directory must point at the header and not
        // at the data.
        e.Offset = static_cast<std::uint32_t>(out.size());
        PutLE(out, 0x04034b50, 4);
        PutLE(out, 20, 2);  // version needed
        PutLE(out, 0, 2);   // flags
        PutLE(out, 0, 2);   // stored
        PutLE(out, 0, 2);   // time
        PutLE(out, 0x21, 2);  // date: 1 January 1980
        PutLE(out, e.Crc, 4);
        // Packed and unpacked size are the same number because nothing is compressed.
        PutLE(out, static_cast<std::uint32_t>(e.Data.size()), 4);
        PutLE(out, static_cast<std::uint32_t>(e.Data.size()), 4);
        PutLE(out, static_cast<std::uint32_t>(e.Name.size()), 2);
        PutLE(out, 0, 2);
        out += e.Name;
        out += e.Data;
    }
    // Must be read before the directory is appended; the end record tells readers where the
    // directory starts.
    const auto directoryStart = static_cast<std::uint32_t>(out.size());
    for (const TZipEntry& e : entries) {
        PutLE(directory, 0x02014b50, 4);
        PutLE(directory, 20, 2);
        PutLE(directory, 20, 2);
        PutLE(directory, 0, 2);
        PutLE(directory, 0, 2);
        PutLE(directory, 0, 2);
        PutLE(directory, 0x21, 2);
        PutLE(directory, e.Crc, 4);
        PutLE(directory, static_cast<std::uint32_t>(e.Data.size()), 4);
        PutLE(directory, static_cast<std::uint32_t>(e.Data.size()), 4);
        PutLE(directory, static_cast<std::uint32_t>(e.Name.size()), 2);
        PutLE(directory, 0, 2);  // extra
        PutLE(directory, 0, 2);  // comment
        PutLE(directory, 0, 2);  // disk
        PutLE(directory, 0, 2);  // internal attributes
        PutLE(directory, 0, 4);  // external attributes
        PutLE(directory, e.Offset, 4);
        directory += e.Name;
    }
    out += directory;
    PutLE(out, 0x06054b50, 4);
    PutLE(out, 0, 2);
    PutLE(out, 0, 2);
    // The count appears twice: entries on this disk and entries in total, equal in an archive of
    // one part.
    PutLE(out, static_cast<std::uint32_t>(entries.size()), 2);
    PutLE(out, static_cast<std::uint32_t>(entries.size()), 2);
    PutLE(out, static_cast<std::uint32_t>(directory.size()), 4);
    PutLE(out, directoryStart, 4);
    PutLE(out, 0, 2);
    return out;
}

}  // namespace

std::string EncodeOleDocument(const TOleDocument& document) {
    // These are the largest values the 2-byte and 4-byte length fields can hold. A longer name or
    // content would have its length cut, and the stream could not be decoded again.
    if (document.FileName.size() > 0xFFFF || document.Bytes.size() > 0xFFFFFFFFu)
        throw std::length_error("document too large for its stream");
    std::string out(kMarker, kMarkerSize);
    out += static_cast<char>(kVersion);
    PutLE(out, static_cast<std::uint32_t>(document.FileName.size()), 2);
    out += document.FileName;
    PutLE(out, static_cast<std::uint32_t>(document.Bytes.size()), 4);
    out += document.Bytes;
    return out;
}

std::optional<TOleDocument> DecodeOleDocument(const std::string& stream) {
    // The size is tested first, so the version byte and the name length are known to exist when
    // they are read.
    if (stream.size() < kHeaderSize || stream.compare(0, kMarkerSize, kMarker, kMarkerSize) != 0 ||
        static_cast<std::uint8_t>(stream[kMarkerSize]) != kVersion)
        return std::nullopt;
    const std::size_t nameLength = GetLE(stream, kMarkerSize + 1, 2);
    // With a name of 5 bytes the data length lies at 16 and the data starts at 20.
    const std::size_t dataAt = kHeaderSize + nameLength + 4;
    if (stream.size() < dataAt) return std::nullopt;
    const std::size_t dataLength = GetLE(stream, kHeaderSize + nameLength, 4);
    // The length must match exactly: a cut stream and one with extra bytes are both refused. The
    // subtraction cannot wrap, because the size was compared with dataAt just before.
    if (stream.size() - dataAt != dataLength) return std::nullopt;
    return TOleDocument{stream.substr(kHeaderSize, nameLength), stream.substr(dataAt)};
}

// --- Container -----------------------------------------------------------------------------------------------

void TOleContainer::Load(const std::optional<std::string>& field) {
    // The old content goes first, so a null field leaves the container empty.
    DestroyObject();
    if (!field) return;
    if (std::optional<TOleDocument> document = DecodeOleDocument(*field)) {
        document_ = std::move(*document);
        held_ = THeld::Document;
    } else {
        // Bytes in another format are kept as they came, so that saving the record does not lose
        // them. An empty string that is not null also lands here, being shorter than the header.
        foreign_ = *field;
        held_ = THeld::Foreign;
    }
}

std::optional<std::string> TOleContainer::FieldValue() const {
    switch (held_) {
        case THeld::Document: return EncodeOleDocument(document_);
        case THeld::Foreign: return foreign_;
        case THeld::None: break;
    }
    return std::nullopt;
}

std::size_t TOleContainer::Size() const {
    // Counts the whole stream, not just the document: a 5-byte name and 100 bytes of content give
    // 120. Encoding can throw for an oversized document, which is reported as 0.
    try {
        const std::optional<std::string> value = FieldValue();
        return value ? value->size() : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

void TOleContainer::DestroyObject() {
    held_ = THeld::None;
    document_ = {};
    foreign_.clear();
}

void TOleContainer::InsertFile(const std::string& path) {
    // Read before anything is destroyed, so a file that cannot be read leaves the present content
    // in place.
    std::optional<std::string> bytes = ReadWholeFile(path);
    if (!bytes) throw std::runtime_error("Impossible de lire le fichier \"" + path + "\"");
    DestroyObject();
    document_ = {SafeBaseName(fs::path(path).filename().string()), std::move(*bytes)};
    held_ = THeld::Document;
}

void TOleContainer::CreateEmpty(TOleKind kind) {
    DestroyObject();
    // Every kind other than okExcel gets a text document.
    const bool sheet = kind == okExcel;
    document_ = {sheet ? "Classeur.ods" : "Document.odt", EmptyOpenDocument(sheet)};
    held_ = THeld::Document;
}

void TOleContainer::ReplaceBytes(std::string bytes) {
    // The file name stays as it was. Foreign bytes and an empty container are left alone, without
    // an error.
    if (held_ == THeld::Document) document_.Bytes = std::move(bytes);
}

std::string SafeBaseName(const std::string& storedName) {
    std::string name = storedName;
    // Both separators count, since a stored name may hold a Windows path, where a backslash means
    // nothing to the local file system.
    const std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    std::string clean;
    // Drops control characters but keeps bytes from 0x80 up, so accented UTF-8 names survive. The
    // loop variable is unsigned because such bytes would compare as negative in a signed char.
    for (unsigned char c : name)
        if (c >= 0x20 && c != 0x7F) clean += static_cast<char>(c);
    while (!clean.empty() && (clean.front() == '.' || clean.front() == ' ')) clean.erase(0, 1);
    // Reached for names such as "..", which lose all their characters to the steps above.
    if (clean.empty()) clean = "document";
    // Cuts from the front, so the extension at the end survives.
    if (clean.size() > 200) clean.erase(0, clean.size() - 200);
    return clean;
}

std::string EmptyOpenDocument(bool sheet) {
    const std::string mime =
        sheet ? "application/vnd.oasis.opendocument.spreadsheet" : "application/vnd.oasis.opendocument.text";
    const std::string manifest =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
        "manifest:version=\"1.2\">\n"
        " <manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" manifest:media-type=\"" +
        mime +
        "\"/>\n"
        " <manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>\n"
        "</manifest:manifest>\n";
    const std::string body = sheet ? "<office:spreadsheet><table:table table:name=\"Feuille1\"><table:table-row>"
                                     "<table:table-cell/></table:table-row></table:table></office:spreadsheet>"
                                   : "<office:text><text:p/></office:text>";
    const std::string content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" office:version=\"1.2\">"
        "<office:body>" +
        body + "</office:body></office:document-content>\n";
    // The media type comes first and uncompressed, as the format requires.
    return StoredZip({{"mimetype", mime}, {"META-INF/manifest.xml", manifest}, {"content.xml", content}});
}

// --- Temporary copy ------------------------------------------------------------------------------------------

TOleTempCopy::TOleTempCopy(const std::string& tempRoot, const TOleDocument& document) : written_(document.Bytes) {
    // A failure here is not reported at once: mkdtemp then fails as well and raises the error.
    std::error_code error;
    fs::create_directories(tempRoot, error);
    std::string pattern = (fs::path(tempRoot) / "doc-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters, so it needs a writable buffer ending
    // in zero.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr)  // mode 0700
        throw std::runtime_error("Impossible de créer un dossier temporaire dans \"" + tempRoot + "\"");
    folder_ = buffer.data();
    // The name comes from the stored document. Joined uncleaned, one with "../" or an absolute
    // path would put the file outside the new folder.
    path_ = (fs::path(folder_) / SafeBaseName(document.FileName)).string();
    // O_EXCL makes the call fail if the name already exists, and 0600 limits the file to its
    // owner.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    bool written = fd >= 0;
    // write may take only part of the data, so the loop goes on from done and repeats a call
    // broken off by a signal. An empty document skips the loop and counts as written.
    for (std::size_t done = 0; written && done < written_.size();) {
        const ssize_t n = ::write(fd, written_.data() + done, written_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) done += static_cast<std::size_t>(n);
    }
    // close can report a write error that came late, so its result counts too.
    if (fd >= 0 && ::close(fd) != 0) written = false;
    if (!written) {
        // The destructor does not run when a constructor throws, so the folder must be removed
        // here.
        fs::remove_all(folder_, error);
        throw std::runtime_error("Impossible d'écrire la copie temporaire du document");
    }
}

// The copy lasts only as long as this object, so ChangedBytes must be called before it goes. The
// error code form keeps a failed removal from throwing out of the destructor.
TOleTempCopy::~TOleTempCopy() {
    std::error_code error;
    fs::remove_all(folder_, error);
}

std::optional<std::string> TOleTempCopy::ChangedBytes() const {
    std::optional<std::string> bytes = ReadWholeFile(path_);
    // Compares contents, not file times, so saving without a change is no change. A file that has
    // vanished or cannot be read also gives nullopt.
    if (!bytes || *bytes == written_) return std::nullopt;
    return bytes;
}

}  // namespace vesora::IconoOle
