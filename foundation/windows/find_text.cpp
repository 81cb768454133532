// The find-text dialog.
#include "foundation/windows/find_text.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "foundation/cursor_stack.h"
#include "foundation/text_utils.h"
#include "foundation/util_vdb.h"
#include "foundation/windows/shell_services.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/exception_handler.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"

namespace vesora {

using ui::Q;
using ui::S;

namespace {

constexpr int kHelpContext = 2470;
constexpr const char* kAllFields = "Sur tous les champs";

// The field types FieldMatches refuses before it reads their value as text.
bool IsBlob(TFieldType type) {
    return type == ftBlob || type == ftMemo || type == ftGraphic || type == ftFmtMemo || type == ftTypedBinary;
}

bool SameNoCase(const std::string& a, const char* b) {
    return UtilSistema::UpperCaseAccented(a) == UtilSistema::UpperCaseAccented(b);
}

}  // namespace

// Without case sensitivity only the field's value is upper-cased here; the text must arrive
// upper-cased already, as Search prepares it. "PAR" then matches a field holding "Paris" as a
// part, but not as an exact match, because "PARIS" is longer.
bool FieldMatches(const TField& field, const std::string& text, bool exact, bool caseSensitive) {
    if (IsBlob(field.DataType())) return false;
    std::string value = field.AsString();
    if (!caseSensitive) value = UtilSistema::UpperCaseAccented(value);
    // A boolean is compared by whole words, so the exact option has no effect and "Ou" matches
    // nothing. Both sides go through SameNoCase, which makes the case option irrelevant here too.
    if (field.DataType() == ftBoolean) {
        const bool yes = SameNoCase(text, "Oui") || SameNoCase(text, "True");
        const bool no = SameNoCase(text, "Non") || SameNoCase(text, "False");
        if (yes) return SameNoCase(value, "Oui") || SameNoCase(value, "True");
        if (no) return SameNoCase(value, "Non") || SameNoCase(value, "False");
        return false;
    }
    if (exact) return value == text;
    return value.find(text) != std::string::npos;
}

TFormBuscarTexto::TFormBuscarTexto(QWidget* owner) : tFormBase(owner) {
    setObjectName(QStringLiteral("FormBuscarTexto"));
    HelpContext = kHelpContext;
    cbTextoBuscado = new QComboBox(this);
    cbTextoBuscado->setObjectName(QStringLiteral("cbTextoBuscado"));
    cbTextoBuscado->setEditable(true);
    cbCampoBusqueda = new QComboBox(this);
    cbCampoBusqueda->setObjectName(QStringLiteral("cbCampoBusqueda"));
    chbTextoExacto = new QCheckBox(QStringLiteral("&Buscar la coincidencia exacta del texto"), this);
    chbTextoExacto->setObjectName(QStringLiteral("chbTextoExacto"));
    chbCaseSensitive = new QCheckBox(QStringLiteral("&Tener en cuenta mayúsculas y minúsculas"), this);
    chbCaseSensitive->setObjectName(QStringLiteral("chbCaseSensitive"));
    chbBuscarDesdeInicio = new QCheckBox(QStringLiteral("C&omenzar la búsqueda desde el primer registro"), this);
    chbBuscarDesdeInicio->setObjectName(QStringLiteral("chbBuscarDesdeInicio"));
    chbBuscarDesdeInicio->setChecked(true);
    PanelTipoCampo = new QLabel(this);
    PanelTipoCampo->setObjectName(QStringLiteral("PanelTipoCampo"));
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    BtnAceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    BtnAceptar->setObjectName(QStringLiteral("BtnAceptar"));
    BtnAceptar->setDefault(true);
    BtnCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    BtnCancelar->setObjectName(QStringLiteral("BtnCancelar"));
    Imagen = new QLabel(this);
    Imagen->setObjectName(QStringLiteral("Imagen"));

    auto* layout = new QGridLayout(this);
    layout->addWidget(Imagen, 0, 0, 2, 1);
    layout->addWidget(cbTextoBuscado, 0, 1, 1, 2);
    layout->addWidget(cbCampoBusqueda, 1, 1);
    layout->addWidget(PanelTipoCampo, 1, 2);
    layout->addWidget(chbTextoExacto, 2, 1, 1, 2);
    layout->addWidget(chbCaseSensitive, 3, 1, 1, 2);
    layout->addWidget(chbBuscarDesdeInicio, 4, 1, 1, 2);
    layout->addWidget(ProgressBar, 5, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnAceptar);
    buttons->addWidget(BtnCancelar);
    layout->addLayout(buttons, 6, 0, 1, 3);

    connect(cbTextoBuscado, &QComboBox::editTextChanged, this, [this](const QString& text) {
        // While a search runs, Search and EndSearch own the button's state, so typing must not
        // enable it again.
        if (!searching_) BtnAceptar->setEnabled(!text.isEmpty());
    });
    connect(cbCampoBusqueda, &QComboBox::currentIndexChanged, this, [this](int index) {
        PanelTipoCampo->clear();
        // Index 0 is the entry for all fields and has no single type to show. The bounds check
        // matters while BuildFieldList refills the box: clearing it signals index -1, and items
        // are added before their names reach fieldNames_.
        if (index <= 0 || !dataSet_ || std::size_t(index) >= fieldNames_.size()) return;
        if (TField* field = dataSet_->FindField(fieldNames_[std::size_t(index)]))
            PanelTipoCampo->setText(Q(UtilVdb::GetFieldTypeDisplayName(*field)));
    });
    // Search runs to its end inside this click. The dialog then closes with the same result for a
    // hit and a miss, so Found() is what tells them apart.
    connect(BtnAceptar, &QPushButton::clicked, this, [this] {
        Search();
        accept();
    });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] {
        // Search reads this flag between records; the click reaches it through the processEvents
        // call in its loop.
        cancelled_ = true;
        reject();
    });
}

// Fills the box and fieldNames_ in step, so that a box index is also an index into fieldNames_.
// Excluded fields are skipped in both: with fields A, B and C and B excluded, index 2 means C,
// although C's own field number is also 2 only because entry 0 stands for all fields.
void TFormBuscarTexto::BuildFieldList() {
    cbCampoBusqueda->clear();
    fieldNames_.clear();
    cbCampoBusqueda->addItem(QString::fromUtf8(kAllFields));
    fieldNames_.push_back(kAllFields);
    if (dataSet_) {
        for (int i = 0; i < dataSet_->FieldCount(); ++i) {
            TField* field = dataSet_->Fields()->Fields(i);
            if (IsFieldExcluded(dataSet_, 1, field->FieldName())) continue;
            cbCampoBusqueda->addItem(Q(field->DisplayName()));
            fieldNames_.push_back(field->FieldName());
        }
    }
    cbCampoBusqueda->setCurrentIndex(0);
}

// Stores what showEvent and Search need before the modal loop starts, since showEvent reads
// repeat_ as soon as the dialog appears. A non-empty name is used in the title; otherwise the
// dataset's module supplies it.
void TFormBuscarTexto::ShowSearch(TDataSet* dataSet, bool repeat, TGridController* controller,
                                  const std::string& name) {
    repeat_ = repeat;
    controller_ = controller;
    // The list is rebuilt only for another dataset, so a repeated search over the same one keeps
    // the chosen field.
    if (dataSet != dataSet_) {
        dataSet_ = dataSet;
        BuildFieldList();
    }
    const std::string place = !name.empty() ? name : ModuleName(GetModuleIdOfDataSet(dataSet));
    setWindowTitle(Q("Rechercher sur " + UtilSistema::LowerCaseAccented(place)));
    ui::CurrentDialogs().ExecModal(*this);
}

void TFormBuscarTexto::showEvent(QShowEvent* event) {
    tFormBase::showEvent(event);
    cancelled_ = false;
    found_ = false;
    BtnAceptar->setEnabled(!cbTextoBuscado->currentText().isEmpty());
    ProgressBar->setValue(0);
    // The click is queued so that a repeated search starts from the event loop, after this show
    // event has returned. Qt ignores click() on a disabled button, so with no text typed yet the
    // dialog simply stays open.
    if (repeat_)
        QMetaObject::invokeMethod(BtnAceptar, &QPushButton::click, Qt::QueuedConnection);
    else
        cbTextoBuscado->setFocus();
}

// Tests the dataset's current record, so the caller must have moved to the record first. A chosen
// field that the dataset no longer has counts as no match; with index 0 the first matching field
// settles it.
bool TFormBuscarTexto::RecordMatches(const std::string& text) const {
    const bool exact = chbTextoExacto->isChecked(), cased = chbCaseSensitive->isChecked();
    const int index = cbCampoBusqueda->currentIndex();
    if (index > 0 && std::size_t(index) < fieldNames_.size()) {
        const TField* field = dataSet_->FindField(fieldNames_[std::size_t(index)]);
        return field && FieldMatches(*field, text, exact, cased);
    }
    for (int i = 0; i < dataSet_->FieldCount(); ++i)
        if (FieldMatches(*dataSet_->Fields()->Fields(i), text, exact, cased)) return true;
    return false;
}

// Walks from the starting record to the first match and stays there. Without a match, EndSearch
// goes back to where the walk began. The steps depend on their order: detach the handler, freeze
// the display, save the position, walk, restore.
void TFormBuscarTexto::Search() {
    // The searching_ test stops a second search from starting inside the first, whose loop
    // processes events.
    if (!dataSet_ || !dataSet_->Active() || searching_) return;
    const QString typed = cbTextoBuscado->currentText();
    if (typed.isEmpty()) return;
    // Keeps each text once in the drop-down. findText compares with case by default, so "Paris"
    // and "paris" are two entries.
    if (cbTextoBuscado->findText(typed) < 0) cbTextoBuscado->addItem(typed);
    UtilSistema::THourglass busy;
    // The dataset's after-scroll handler waits until the search is over. A
    // read that fails on the way (an engine error, also while the grid
    // expands its rows or shows them again) ends the search: the dataset
    // gets its controls and its handler back, the dialog can search again,
    // and the error goes to the program's handler.
    TDataSetNotifyEvent afterScroll = dataSet_->AfterScroll;
    dataSet_->AfterScroll = nullptr;
    // A controller in grid mode is still expanded and frozen below, but the walk then goes over
    // the dataset itself.
    gridRows_ = controller_ && !controller_->IsGridMode();
    bool updating = false;
    // Ends the display freeze first and puts the handler back last, on the failing path as well.
    // Clearing updating before the call keeps a failed EndUpdate or EnableControls from being
    // called a second time when giveBack runs again.
    auto giveBack = [&] {
        try {
            if (updating) {
                updating = false;
                if (controller_)
                    controller_->EndUpdate();
                else
                    dataSet_->EnableControls();
            }
        } catch (...) {
            dataSet_->AfterScroll = afterScroll;
            throw;
        }
        dataSet_->AfterScroll = afterScroll;
    };
    try {
        if (controller_) {
            controller_->ExpandAll();
            controller_->BeginUpdate();
        } else {
            dataSet_->DisableControls();
        }
        // Set only once the freeze has succeeded, so that a failure in ExpandAll or BeginUpdate is
        // not followed by an unmatched EndUpdate.
        updating = true;
        searching_ = true;
        found_ = false;
        cancelled_ = false;
        BtnAceptar->setEnabled(false);
        // The position is kept as a row number for a grid with its own rows, and as a bookmark
        // otherwise; EndSearch uses the same distinction.
        hasSaved_ = !gridRows_;
        if (gridRows_)
            savedRow_ = controller_->FocusedRow();
        else
            saved_ = dataSet_->GetBookmark();

        // A repeated search continues from the current record even when the box for starting at
        // the first one is checked.
        fromStart_ = chbBuscarDesdeInicio->isChecked() && !repeat_;
        bool nothingLeft = false;
        const int rows = gridRows_ ? controller_->RowCount() : std::max(dataSet_->RecordCount(), 0);
        if (gridRows_) {
            // Continuing starts one row further on, so the last hit is not found again. With 10
            // rows and row 4 focused it starts at 5; with row 9 focused, row_ becomes 10 and
            // nothing is left. With no focused row, -1 + 1 gives row 0.
            row_ = fromStart_ ? 0 : controller_->FocusedRow() + 1;
            if (row_ >= rows) nothingLeft = true;
            else controller_->FocusRow(row_);
        } else if (fromStart_) {
            dataSet_->First();
        } else {
            dataSet_->Next();
        }
        // The maximum is at least 1 because Qt shows a range of 0 to 0 as a busy indicator.
        ProgressBar->setRange(0, std::max(rows, 1));
        ProgressBar->setValue(gridRows_ ? row_ : std::max(dataSet_->RecNo(), 0));

        const std::string text =
            chbCaseSensitive->isChecked() ? S(typed) : UtilSistema::UpperCaseAccented(S(typed));
        while (!nothingLeft && !cancelled_) {
            if (gridRows_ ? row_ >= rows : dataSet_->Eof()) break;
            if (RecordMatches(text)) {
                found_ = true;
                break;
            }
            if (gridRows_) {
                // The last step leaves row_ equal to rows without focusing it, and the test at the
                // top of the loop then ends the walk.
                if (++row_ < rows) controller_->FocusRow(row_);
            } else {
                dataSet_->Next();
            }
            ProgressBar->setValue(ProgressBar->value() + 1);
            // Cancel can be pressed meanwhile.
            QCoreApplication::processEvents();
        }
    } catch (...) {
        searching_ = false;
        saved_.clear();
        hasSaved_ = false;
        BtnAceptar->setEnabled(!cbTextoBuscado->currentText().isEmpty());
        try {
            giveBack();
        } catch (...) {
            // The search's own error is the one to report.
        }
        HandleApplicationException(nullptr);
        return;
    }
    if (!found_) ProgressBar->setValue(ProgressBar->maximum());
    // Runs before giveBack so that the return to the saved position happens with the display
    // frozen and the after-scroll handler detached.
    EndSearch();
    try {
        giveBack();
    } catch (...) {
        HandleApplicationException(nullptr);
        return;
    }
    // Called once by hand for the record the search ended on, in place of the calls held back
    // during the walk. It is not called after an error.
    if (afterScroll) afterScroll(dataSet_);
}

// Clears the searching state and, without a hit, restores the position and tells the user.
void TFormBuscarTexto::EndSearch() {
    if (!searching_) return;
    searching_ = false;
    if (!found_) {
        try {
            if (gridRows_) {
                if (savedRow_ >= 0) controller_->FocusRow(savedRow_);
            } else if (hasSaved_) {
                dataSet_->GotoBookmark(saved_);
            }
        } catch (const std::exception&) {
        }
        // A cancelled search proves nothing about the remaining records, so no message is shown.
        if (!cancelled_) {
            const int index = cbCampoBusqueda->currentIndex();
            const std::string placeText =
                index > 0 ? "sur le champ \"" + S(cbCampoBusqueda->currentText()) + "\"" : "sur d'autres champs";
            const std::string typed = S(cbTextoBuscado->currentText());
            // "ne se trouve pas" is used when the walk began at the first record, "ne se trouve
            // plus" when it covered only the records after the current one.
            const bool notAtAll = fromStart_;
            ui::CurrentDialogs().ShowMessageBox(
                "", "Le texte \"" + typed + "\"\r" + (notAtAll ? "ne se trouve pas " : "ne se trouve plus ") + placeText,
                ui::kBoxWarning);
        }
    }
    saved_.clear();
    hasSaved_ = false;
    BtnAceptar->setEnabled(!cbTextoBuscado->currentText().isEmpty());
}

// QDialog's accept() and reject() both end here, so closing the dialog by other means than the
// Cancel button also stops a running search.
void TFormBuscarTexto::done(int result) {
    if (searching_) cancelled_ = true;
    tFormBase::done(result);
}

}  // namespace vesora
