// The common routines on a record's attachments: whether it has a stored
// attachment of a kind, the spreadsheet command (open, create, delete the
// record's sheet) and the record's picture shown in an image or loaded into
// it from a file, and a record's editor opened from its id.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class QLabel;

namespace vesora {

class TDataSet;
class TFormModuloDatos;
struct TCommonHooks;

namespace Comun {

inline constexpr int kBlobSpreadsheet = 2;

// Whether TblBlobs holds a row of that TipoBlob for the dataset's module and
// its current IdRegistro.
bool HasBlob(TFormModuloDatos& data, int type, TDataSet& dataSet);

// The spreadsheet command of a record of module: 0 opens the sheet
// read-only, 1 edits it (a new sheet when the record has none), 3 deletes
// it after a question. After a change the dataset's AfterScroll runs and a
// browsing record with "fHojaCalc" is written once so that its flag follows.
void SheetCommand(TFormModuloDatos& data, const TCommonHooks& hooks, int module, int mode, TDataSet& dataSet,
                  const std::string& caption);

// The record's "Imagen" field in image: a JPEG picture, with its size in
// sizeLabel (may be null) and, with setHint, the hint. A picture that
// cannot be read leaves the image as it was.
void ShowRecordImage(TDataSet& dataSet, QLabel& image, QLabel* sizeLabel, bool setHint);

// Lets the user choose a picture file (choose gets the title, the filter and
// the starting folder; "" when cancelled) and stores it in the record's
// "Imagen" field, which must be in edit state: a JPEG file as it is, any
// other picture as a JPEG. The folder is remembered. A file that cannot be
// read is reported as "Erreur en lisant un graphique"; true when stored.
using TChoosePicture = std::function<std::string(const std::string& title, const std::string& filter,
                                                 const std::string& folder)>;
bool LoadRecordImageFromFile(TDataSet& dataSet, QLabel& image, QLabel* sizeLabel,
                             const TChoosePicture& choose);

// The editor of a module's record on its query's current record (mode 0
// view, 1 edit).
using TRecordEditor = std::function<void(int module, TDataSet& query, int mode)>;
// Opens the editor on the module's record with that IdRegistro whatever the
// module window's filter and condition: the module's query shows every
// record meanwhile and comes back as it was (a closed query closes again).
// A record that is not there opens nothing; false then.
bool OpenRecordById(TFormModuloDatos& data, const TRecordEditor& editor, int module, std::int32_t id,
                    int mode);

}  // namespace Comun
}  // namespace vesora
