// The document a record keeps in its "BlobOle" field, and the temporary copy
// through which the desktop's program edits it.
//
// A document is one file kept as our own stream:
//
//   offset 0   8 bytes  marker "VsOleDoc"
//          8   1 byte   format version (1)
//          9   2 bytes  length N of the file name, little-endian
//         11   N bytes  the file name as the user had it (UTF-8, no folder)
//     11 + N   4 bytes  length M of the document, little-endian
//     15 + N   M bytes  the document
//
// and nothing after it. A field whose bytes do not read as such a stream
// (data of an older container, a damaged field) is held as it is: it is
// kept byte for byte, shown with its size, and goes only when deleted.
//
// The temporary copy lives in a fresh folder only its owner may enter,
// inside the program's temporary folder; its name is the stored name reduced
// to a plain base name, so a stored name can never place it elsewhere. The
// copy is never executable and the folder is removed with the copy.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vesora::IconoOle {

struct TOleDocument {
    std::string FileName;
    std::string Bytes;
};

// The stream of a document; throws std::length_error when a length does not fit.
std::string EncodeOleDocument(const TOleDocument& document);
// The document of a stream, or nothing when the bytes are not one.
std::optional<TOleDocument> DecodeOleDocument(const std::string& stream);

// What the container holds.
enum class THeld { None, Document, Foreign };
// The kinds a new document is created as.
enum TOleKind { okOther = 0, okWord = 1, okExcel = 2 };

class TOleContainer {
public:
    // Loads a field's value; nothing for a NULL field.
    void Load(const std::optional<std::string>& field);
    THeld Held() const { return held_; }
    bool HasObject() const { return held_ != THeld::None; }
    const TOleDocument& Document() const { return document_; }
    // What the field stores: the stream of the document, the foreign bytes
    // unchanged, or nothing (the field is cleared).
    std::optional<std::string> FieldValue() const;
    // The size of FieldValue (0 without object).
    std::size_t Size() const;

    void DestroyObject();
    // Takes a file's bytes and base name; throws std::runtime_error with a
    // French message when the file cannot be read.
    void InsertFile(const std::string& path);
    // An empty text document (okWord) or sheet (okExcel).
    void CreateEmpty(TOleKind kind);
    // Replaces the document's bytes (the edited copy came back).
    void ReplaceBytes(std::string bytes);

private:
    THeld held_ = THeld::None;
    TOleDocument document_;
    std::string foreign_;
};

// The stored name as a plain file name: its last path part, without control
// characters; "document" when nothing usable is left.
std::string SafeBaseName(const std::string& storedName);

// An empty OpenDocument text (sheet = false) or spreadsheet, as a zip archive.
std::string EmptyOpenDocument(bool sheet);

// The copy handed to the desktop's opener. Its folder and file are removed
// when the copy goes.
class TOleTempCopy {
public:
    // Throws std::runtime_error with a French message when the copy cannot be written.
    TOleTempCopy(const std::string& tempRoot, const TOleDocument& document);
    ~TOleTempCopy();
    TOleTempCopy(const TOleTempCopy&) = delete;
    TOleTempCopy& operator=(const TOleTempCopy&) = delete;

    const std::string& Path() const { return path_; }
    const std::string& Folder() const { return folder_; }
    // The copy's bytes when they differ from what was written; nothing when
    // unchanged or unreadable.
    std::optional<std::string> ChangedBytes() const;

private:
    std::string folder_, path_, written_;
};

}  // namespace vesora::IconoOle
