/*
 * Turns stored bytes into a TRichDocument and back, and puts bytes on disk. Reading goes by
 * content: LoadDocumentFile reads the whole file and hands it to LoadStoredDocument, which asks
 * DetectFormat. Writing goes by name: SaveDocumentFile takes the format from the extension and
 * passes the finished bytes to ReplaceFileContents. A ".txt" file holding RTF is therefore read as
 * RTF.
 */
#include "modules/notes/document_storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "foundation/internet.h"

namespace vesora::notes {

using richtext::TRichDocument;

namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    // tolower is undefined for negative values, and a UTF-8 byte above 127 is negative where char
    // is signed, hence the cast.
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string Extension(std::string_view fileName) {
    auto slash = fileName.find_last_of('/');
    auto dot = fileName.find_last_of('.');
    // A dot before the last slash belongs to a folder: in "/a.b/notes" the dot is at 2 and the
    // slash at 4, so the result is empty.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return "";
    return Lower(fileName.substr(dot));
}

}  // namespace

TDocumentFormat DetectFormat(std::string_view stored) {
    if (richtext::LooksLikeRtf(stored)) return TDocumentFormat::Rtf;
    if (UtilInternet::IsHtmlText(stored)) return TDocumentFormat::Html;
    return TDocumentFormat::Text;
}

TDocumentFormat FormatOfFileName(std::string_view fileName) {
    std::string ext = Extension(fileName);
    if (ext == ".htm" || ext == ".html") return TDocumentFormat::Html;
    if (ext == ".txt") return TDocumentFormat::Text;
    return TDocumentFormat::Rtf;
}

bool LoadStoredDocument(TRichDocument& document, std::string_view stored, std::string* error) {
    if (error) error->clear();
    switch (DetectFormat(stored)) {
        case TDocumentFormat::Rtf: return document.LoadRtf(stored, error);
        case TDocumentFormat::Html:
            document.LoadHtml(QString::fromUtf8(stored.data(), qsizetype(stored.size())));
            return true;
        case TDocumentFormat::Text:
            document.LoadText(QString::fromUtf8(stored.data(), qsizetype(stored.size())));
            return true;
    }
    return true;
}

std::string StoredDocument(const TRichDocument& document) { return document.SaveRtf(); }

void LoadDocumentFile(TRichDocument& document, const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Impossible de lire le fichier " + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) throw std::runtime_error("Impossible de lire le fichier " + path);
    // Damaged RTF does not throw here: the returned false is dropped, and the caller learns of the
    // damage through error alone.
    LoadStoredDocument(document, bytes.str(), error);
}

void ReplaceFileContents(const std::string& path, std::string_view bytes, bool ownerOnly) {
    std::string temp = path + ".~" + std::to_string(::getpid());
    // Reads errno before unlink, which may change it, then removes the temporary and throws.
    auto fail = [&](const char* what) {
        std::string reason = std::strerror(errno);
        ::unlink(temp.c_str());
        throw std::runtime_error(std::string(what) + " " + path + " (" + reason + ")");
    };
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, ownerOnly ? 0600 : 0666);
    if (fd < 0) fail("Impossible de créer le fichier");
    if (ownerOnly) ::fchmod(fd, 0600);  // also when a stale temporary existed
    std::size_t done = 0;
    // write may take less than it was given: of 10000 bytes it may take 4096, and the next turn
    // offers the other 5904. Empty input skips the loop and yields an empty file.
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            fail("Impossible d'écrire le fichier");
        }
        done += std::size_t(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on
    // incomplete contents.
    if (::fsync(fd) != 0 || ::close(fd) != 0) fail("Impossible d'écrire le fichier");
    if (::rename(temp.c_str(), path.c_str()) != 0) fail("Impossible de remplacer le fichier");
}

void SaveDocumentFile(const TRichDocument& document, const std::string& path, bool ownerOnly) {
    std::string bytes;
    switch (FormatOfFileName(path)) {
        case TDocumentFormat::Rtf: bytes = document.SaveRtf(); break;
        case TDocumentFormat::Html: bytes = document.SaveHtml().toStdString(); break;
        case TDocumentFormat::Text: bytes = document.SaveText().toStdString(); break;
    }
    ReplaceFileContents(path, bytes, ownerOnly);
}

}  // namespace vesora::notes
