// The document editor's print dialogs: the page-selection dialog and the
// print preview with its remembered place.
#pragma once

#include <string>

#include "foundation/forms/base_form.h"
#include "modules/notes/document_pages.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPrintPreviewWidget;
class QPushButton;
class QRadioButton;

namespace vesora {
struct TDocumentEditorBlock;
}

namespace vesora::notes {

class TFormEditarDocRtfPages : public tFormBase {
    Q_OBJECT
public:
    // The document has pageCount pages and its cursor stands on currentPage
    // (1-based).
    TFormEditarDocRtfPages(int currentPage, int pageCount, QWidget* owner = nullptr);

    QGroupBox *gbPages, *gbOptions;
    QRadioButton *rbCurrentPage, *rbSelectedPages, *rbAllPages;
    QLineEdit* edPages;
    QComboBox *cbCopies, *cbPageSides;
    QCheckBox* chbMirror;
    QPushButton *Button1, *Button2;

    // The print the dialog asks for.
    TPrintRequest Request() const;
    // The page list text as the printer gets it ("" for all pages).
    std::string PageList() const;

private:
    int currentPage_, pageCount_;
};

// The print preview of a document: caption "Aperçu préliminaire [caption]",
// placed where the settings block remembers it when the window-parameters
// option is on, else centred at 90 % of the main window's monitor; its place
// and zoom are stored back after it closes.
class TFormEditarDocRtfPreview : public tFormBase {
    Q_OBJECT
public:
    TFormEditarDocRtfPreview(const richtext::TRichDocument& document, const std::string& caption,
                             QWidget* owner = nullptr);
    QPrintPreviewWidget* Preview;
    int PageCount() const;

private:
    const richtext::TRichDocument& document_;
};

void RunDocumentPreview(const richtext::TRichDocument& document, const std::string& caption,
                        TDocumentEditorBlock* block, bool useStoredPlace, QWidget* owner);

}  // namespace vesora::notes
