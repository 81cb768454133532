// Page files (".qrp"): a page store written whole, to be loaded back into a
// preview later. The layout is ours and little-endian:
//
//   file    := magic "VQRP" u16 version(1) text title u32 pageCount page*
//   page    := i32 width i32 height u32 itemCount item*
//   item    := u8 kind i32 bandId i32 left i32 top i32 width i32 height body
//   body    := Text:    font u8 align i32 lineHeight u32 lineCount text*
//              Line:    i32 penWidth u32 penColor
//              Rect:    i32 penWidth u32 penColor u32 brushColor u8 filled
//              Picture: blob
//   font    := text name i32 size u8 style u32 color
//   text    := u32 length, bytes (UTF-8)     blob := u32 length, bytes
//
// Reading trusts nothing: every count and length is checked against the
// bytes that remain and against the limits below before anything is
// allocated, kinds and flags must be known, and the file must end exactly
// after its last page. A damaged file is refused whole with
// EPageFileError; nothing is read past its end.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/report/page_store.h"

namespace vesora::report {

class EPageFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::uint16_t kPageFileVersion = 1;

// The page store as the bytes of a page file.
std::string EncodePageFile(const std::string& title, const std::vector<TReportPage>& pages);
// Reads a page file's bytes; throws EPageFileError when they are not one.
void DecodePageFile(const std::string& bytes, std::string& title, std::vector<TReportPage>& pages);

// Writes the store to the file through a temporary name, so that a failed
// write leaves any previous file as it was. Throws EPageFileError.
void SavePageFile(const TQRPrinter& store, const std::string& fileName);
// Replaces the store's pages with the file's (status finished). Throws
// EPageFileError; the store is left as it was then.
void LoadPageFile(TQRPrinter& store, const std::string& fileName);

}  // namespace vesora::report
