// The page-selection dialog and the print preview of the document editor.
#include "modules/notes/form_editar_doc_rtf_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "foundation/forms/control_hooks.h"
#include "foundation/options/option_record.h"
#include "modules/notes/page_selection.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/ui_services.h"

namespace vesora::notes {

// Builds the two print dialogs of the document editor and turns their controls into print data.
// The page dialog collects a page choice, a copy count, a side filter and the mirror flag; once it
// is accepted, Request reads the controls and hands the pages to the printing code as a parsed
// list. The preview dialog draws through PrintDocument whenever its widget asks for paint.
// RunDocumentPreview is its driver: it places the form, runs it modally, then writes its place and
// zoom mode back into the settings block.
TFormEditarDocRtfPages::TFormEditarDocRtfPages(int currentPage, int pageCount, QWidget* owner)
    : tFormBase(owner), currentPage_(currentPage), pageCount_(pageCount) {
    setObjectName("FormEditarDocRtfPages");
    fIgnorarIdioma = true;
    setWindowTitle("Imprimer par sélection de pages");
    auto* layout = new QVBoxLayout(this);

    gbPages = new QGroupBox(" Pages ", this);
    gbPages->setObjectName("gbPages");
    auto* pages = new QVBoxLayout(gbPages);
    // The three radio buttons share gbPages as parent, which is what makes Qt treat them as one
    // exclusive group; edPages sits between them only in the layout.
    rbCurrentPage = new QRadioButton("&Page actuelle", gbPages);
    rbSelectedPages = new QRadioButton("Pages &sélectionnées (ex.: 1, 3, 5, 8-13)", gbPages);
    edPages = new QLineEdit(gbPages);
    rbAllPages = new QRadioButton("&Toutes les pages", gbPages);
    rbCurrentPage->setObjectName("rbCurrentPage"), rbSelectedPages->setObjectName("rbSelectedPages");
    edPages->setObjectName("edPages"), rbAllPages->setObjectName("rbAllPages");
    for (QWidget* w : {static_cast<QWidget*>(rbCurrentPage), static_cast<QWidget*>(rbSelectedPages),
                       static_cast<QWidget*>(edPages), static_cast<QWidget*>(rbAllPages)})
        pages->addWidget(w);
    layout->addWidget(gbPages);

    gbOptions = new QGroupBox(" Options ", this);
    gbOptions->setObjectName("gbOptions");
    auto* options = new QFormLayout(gbOptions);
    cbCopies = new QComboBox(gbOptions);
    cbCopies->setObjectName("cbCopies");
    cbCopies->setEditable(true);
    for (int i = 1; i <= 10; ++i) cbCopies->addItem(QString::number(i));
    cbCopies->lineEdit()->setMaxLength(3);
    // The validator allows zero to three digits, so the box can hold an empty text, "0" or "999"
    // as well as the listed 1 to 10. CopiesOf receives that text as it stands.
    cbCopies->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,3}"), cbCopies));
    cbPageSides = new QComboBox(gbOptions);
    cbPageSides->setObjectName("cbPageSides");
    // The item order is the value handed on: Request copies the index into Sides, so 0 is all
    // pages, 1 the even ones and 2 the odd ones.
    cbPageSides->addItems({"Toutes les pages sélectionnées", "Seulement les pages paires",
                           "Seulement les pages impaires"});
    chbMirror = new QCheckBox("Cha&nger marges sur pages paires pour reliure", gbOptions);
    chbMirror->setObjectName("chbMirror");
    options->addRow("&Numéro de copies", cbCopies);
    options->addRow("&Côtés des pages", cbPageSides);
    options->addRow(chbMirror);
    layout->addWidget(gbOptions);

    auto* buttons = new QHBoxLayout;
    Button1 = new QPushButton("&Imprimer", this);
    Button2 = new QPushButton("&Annuler", this);
    Button1->setObjectName("Button1"), Button2->setObjectName("Button2");
    Button1->setDefault(true);
    buttons->addWidget(Button1), buttons->addWidget(Button2);
    layout->addLayout(buttons);

    const auto follow = [this] {
        // The line edit is enabled before it gets the focus, because Qt gives no focus to a
        // disabled widget.
        edPages->setEnabled(rbSelectedPages->isChecked());
        if (rbSelectedPages->isChecked()) edPages->setFocus();
    };
    for (QRadioButton* b : {rbCurrentPage, rbSelectedPages, rbAllPages}) connect(b, &QRadioButton::toggled, this, follow);
    // A list that names no page of the document is no list.
    connect(Button1, &QPushButton::clicked, this, [this] {
        // Returning without accept keeps the dialog open. The test applies to the typed list
        // alone, since the other two choices need no text.
        if (rbSelectedPages->isChecked() && PagesOfList(edPages->text().toStdString(), pageCount_).empty()) return;
        accept();
    });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    cbPageSides->setCurrentIndex(0);
    cbCopies->setCurrentIndex(0);
    rbAllPages->setChecked(true);
    chbMirror->setChecked(false);
    follow();
    OnShow = [this] { rbAllPages->setFocus(); };
}

// The current page travels as text too: with currentPage_ at 4 this gives "4", so Request can send
// both choices through PagesOfList.
std::string TFormEditarDocRtfPages::PageList() const {
    if (rbCurrentPage->isChecked()) return std::to_string(currentPage_);
    if (rbSelectedPages->isChecked()) return edPages->text().toStdString();
    return "";
}

TPrintRequest TFormEditarDocRtfPages::Request() const {
    TPrintRequest request;
    // For all pages nothing is parsed and Pages keeps its default value, as the empty list text of
    // that choice would name no page.
    if (!rbAllPages->isChecked()) request.Pages = PagesOfList(PageList(), pageCount_);
    request.Copies = CopiesOf(cbCopies->currentText().toStdString());
    request.Sides = cbPageSides->currentIndex();
    request.Mirrored = chbMirror->isChecked();
    return request;
}

// ---- the preview ----

TFormEditarDocRtfPreview::TFormEditarDocRtfPreview(const richtext::TRichDocument& document,
                                                   const std::string& caption, QWidget* owner)
    : tFormBase(owner), document_(document) {
    setObjectName("WPPreviewDlg1");
    fIgnorarIdioma = true;
    fSinPosicion = true;
    setWindowTitle(QString::fromUtf8("Aperçu préliminaire [%1]").arg(QString::fromStdString(caption)));
    setMinimumSize(450, 350);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Preview = new QPrintPreviewWidget(this);
    Preview->setObjectName("Preview");
    layout->addWidget(Preview);
    // The handler runs again at each repaint request and reads document_, which is a reference, so
    // the document must outlive this form.
    connect(Preview, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter* printer) { PrintDocument(document_, *printer, {}); });
}

// Counts the pages the widget has laid out, not those of the document itself.
int TFormEditarDocRtfPreview::PageCount() const { return Preview->pageCount(); }

// A null block means that no place is read or stored. useStoredPlace governs the reading only; the
// place is stored whenever there is a block.
void RunDocumentPreview(const richtext::TRichDocument& document, const std::string& caption,
                        TDocumentEditorBlock* block, bool useStoredPlace, QWidget* owner) {
    auto form = MakeForm<TFormEditarDocRtfPreview>(document, caption, owner);
    form->Preview->setZoomMode(QPrintPreviewWidget::FitInView);
    // A block whose width and height add up to 0 holds no usable place, so the form is then placed
    // on the monitor as if nothing had been stored.
    if (block != nullptr && useStoredPlace && int(block->PreviewWidth) + int(block->PreviewHeight) > 0) {
        form->setGeometry(block->PreviewLeft, block->PreviewTop, block->PreviewWidth, block->PreviewHeight);
        // Only the low byte counts, and only 0 to 2 are valid zoom modes: 258 is 0x102 and gives
        // 2, while 7 is ignored and leaves FitInView from above.
        const int zoom = int(block->PreviewZoom) & 0xFF;
        if (zoom <= 2) form->Preview->setZoomMode(QPrintPreviewWidget::ZoomMode(zoom));
    } else {
        UtilSistema::PlaceFormOnMonitor(form.get(), 90);
    }
    ui::CurrentDialogs().ExecModal(*form);
    if (block == nullptr) return;
    // The form object still exists after the modal run, so its final geometry and zoom can be read
    // here.
    const QRect r = form->geometry();
    block->PreviewLeft = r.left(), block->PreviewTop = r.top();
    block->PreviewWidth = r.width(), block->PreviewHeight = r.height();
    block->PreviewState = form->isMaximized() ? 2 : 0;
    block->PreviewZoom = int(form->Preview->zoomMode());
}

}  // namespace vesora::notes
