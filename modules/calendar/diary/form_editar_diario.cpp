// The diary editor's widgets and their wiring. Texts are the design's; the
// translation rows of the form give them in French.
#include "modules/calendar/diary/form_editar_diario.h"

#include <QComboBox>
#include <QFrame>
#include <QIcon>
#include <QStyle>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/boton_fecha.h"
#include "data/calendar_fields.h"
#include "data/data_module.h"
#include "foundation/error_log.h"
#include "foundation/forms/edit_looks.h"
#include "foundation/forms/edit_validation_qt.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "foundation/standard_questions.h"
#include "modules/calendar/common/calendar_records.h"
#include "modules/calendar/common/editor_fields.h"
#include "modules/calendar/common/record_navigator.h"
#include "modules/calendar/diary/diary_records.h"
#include "modules/calendar/reminders/due_alarms.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/formatting.h"
#include "platform/ui/ui_services.h"
#include "shell/form_comun.h"
#include "shell/window_routines.h"

namespace vesora {
namespace {

using namespace CalendarFields;
using namespace DiaryRecords;
using namespace EditorFields;

}  // namespace

// Builds the widgets once and without a record: ds_ stays null until OpenInMode supplies the
// dataset, so nothing here may read a field. The wiring at the end leads user changes into
// Changed, which enables or disables BtnAceptar, and the close query later reads that same enabled
// state to tell whether there is something to lose.
TFormEditarDiario::TFormEditarDiario(TFormModuloDatos& module, QWidget* owner) : tFormBase(owner), module_(module) {
    setObjectName("FormEditarDiario");
    HelpContext = 3520;
    setMinimumSize(600, 480);
    auto* outer = new QVBoxLayout(this);
    auto* toolbar = new QHBoxLayout;
    // The navigator gets a function instead of a dataset because ds_ is still null here and is set
    // again by each OpenInMode.
    DbNav = AddRecordNavigator(*toolbar, *this, [this] { return ds_; });
    toolbar->addStretch();
    outer->addLayout(toolbar);
    PageControl = Named(new QTabWidget, "PageControl");
    outer->addWidget(PageControl);
    tsDatos = Named(new QWidget, "tsDatos");
    auto* data = new QGridLayout(tsDatos);
    // The event, contact, document and picture controls come from the parts object; the members
    // assigned from it below only point at its widgets, which this dialog places in its own layout
    // and tabs.
    parts_ = std::make_unique<TRecordEditorParts>(module_, *this, *this, "tsDocRtf");
    edFecha = Named(new QLineEdit, "edFecha");
    BtnFecha = Named(new tBotonFecha, "BtnFecha");
    BtnFecha->Titulo = "Fecha de la anotación en el diario";
    BtnFecha->SetEditComp(edFecha);
    BtnFecha->fVacia = false;
    edDescripcion = Named(new QLineEdit, "edDescripcion");
    edDescripcion->setMaxLength(60);
    cbEvento = parts_->cbEvento;
    BtnEventos = parts_->BtnEventos;
    luContacto = parts_->luContacto;
    BtnEditarContacto = parts_->BtnEditarContacto;
    mNotas = Named(new QPlainTextEdit, "mNotas");
    const auto label = Labelled;
    data->addWidget(label("&Fecha", "LblFecha", edFecha), 0, 0);
    data->addWidget(edFecha, 0, 1);
    data->addWidget(BtnFecha, 0, 2);
    data->addWidget(label("&Descripción", "LblDescripcion", edDescripcion), 1, 0);
    data->addWidget(edDescripcion, 1, 1, 1, 3);
    data->addWidget(label("&Evento", "LblEvento", cbEvento), 2, 0);
    data->addWidget(cbEvento, 2, 1, 1, 2);
    data->addWidget(BtnEventos, 2, 3);
    data->addWidget(label("C&ontacto", "LblLuContacto", luContacto), 3, 0);
    data->addWidget(luContacto, 3, 1, 1, 2);
    data->addWidget(BtnEditarContacto, 3, 3);
    data->addWidget(label("&Notas", "LblNotas", mNotas), 4, 0);
    data->addWidget(mNotas, 5, 0, 1, 4);
    PageControl->addTab(tsDatos, "Datos");

    // The document and picture pages show the entry's description above.
    tsDocRtf = parts_->tsDocumento;
    mDocRtf = parts_->mDocRtf;
    docTitle_ = AddTitlePanel(*tsDocRtf, "PanelDescripcionDoc");
    PageControl->addTab(tsDocRtf, "Documento");
    tsImagen = parts_->tsImagen;
    BtnBuscarImg = parts_->BtnBuscarImg;
    BtnLimpiarImg = parts_->BtnLimpiarImg;
    LblNumBytesImg = parts_->LblNumBytesImg;
    Imagen = parts_->Imagen;
    imageTitle_ = AddTitlePanel(*tsImagen, "PanelDescripcionImg");
    PageControl->addTab(tsImagen, "Imagen");
    connect(PageControl, &QTabWidget::currentChanged, this, [this] { UpdatePageButtons(); });

    const TOkCancel okCancel = AddOkCancel(*outer);
    BtnAceptar = okCancel.Ok;
    BtnCancelar = okCancel.Cancel;
    TFormComun::AddSizeGrip(*this);
    UtilSistema::AttachFocusHighlight(tsDatos);
    connect(BtnAceptar, &QPushButton::clicked, this, [this] { BtnAceptarClick(); });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { reject(); });
    // textEdited fires for typing but not for setText, so loading a record into these two edits
    // does not count as a change.
    for (QLineEdit* edit : {edFecha, edDescripcion})
        connect(edit, &QLineEdit::textEdited, this, [this] { Changed(); });
    // Unlike textEdited, textChanged also fires when LoadControls sets the notes; the Ready test
    // in Changed is what keeps a load from enabling BtnAceptar.
    connect(mNotas, &QPlainTextEdit::textChanged, this, [this] { Changed(); });
    // textChanged is used here because the titles on the other two pages must follow a loaded
    // description as well as a typed one.
    connect(edDescripcion, &QLineEdit::textChanged, this, [this] {
        docTitle_->setText(edDescripcion->text());
        imageTitle_->setText(edDescripcion->text());
    });
    UtilSistema::AttachDateMaskEditValidation(edFecha, false);
    // Changes not accepted are dropped only when the user agrees.
    OnCloseQuery = [this](bool& canClose) {
        if (!isVisible()) return;
        // Moving the focus first lets the focus-out handling of the field being left run before
        // the state is tested on the next line.
        BtnCancelar->setFocus();
        // In edit and add mode BtnAceptar starts disabled and is enabled by Changed, so its
        // enabled state stands for pending changes. After an accept, accepting_ skips the
        // question.
        if (accepting_ || !Editing() || !BtnAceptar->isEnabled()) return;
        canClose = UtilSistema::ConfirmCancelChanges();
    };
}

// Releases the parts while the dialog is still whole, since they were built with references to it.
TFormEditarDiario::~TFormEditarDiario() { parts_.reset(); }

void TFormEditarDiario::showEvent(QShowEvent* event) {
    tFormBase::showEvent(event);
    Comun::SetupPageControl(*PageControl, false);
}

// Prepares the dataset for the mode, loads the controls, runs the dialog and then undoes what it
// set up. Ready stays false during loading, so signals from the controls are ignored until the
// user can act. The steps after ExecModal mirror those before it: End answers Begin, and the
// AfterScroll handler is put back.
int TFormEditarDiario::OpenInMode(int mode, TDataSet& diary, bool allowBrowse, TDateTime initialDate) {
    ds_ = &diary;
    Mode = mode;
    accepting_ = false;
    AllowBrowse = allowBrowse;
    Ready = false;
    SourceId = 0;
    BtnAceptar->setEnabled(false);
    // Asked before BeginAdd, while the dataset has not yet been moved into its append.
    const bool copying = mode == emAdd && CalendarRecords::CopiesOnAppend(diary);
    setWindowTitle(ui::Q(Caption(mode, copying)));
    switch (mode) {
        case emEdit: diary.Edit(); break;
        // SourceId stays 0 for a plain new entry; LoadControls takes any other value as a copy,
        // and Accept receives it when the entry is saved.
        case emAdd: SourceId = BeginAdd(diary, initialDate, ClockNow()); break;
        case emDelete:
            if (!Comun::Options().chbVerRegBorrar) {
                // Returns before Begin and before the scroll handler is replaced, so there is
                // nothing to undo on this path.
                Delete();
                return QDialog::Accepted;
            }
            break;
        default: break;
    }
    const bool editing = mode == emEdit || mode == emAdd;
    parts_->Begin(diary, editing, [this] {
        Changed();
        UpdatePageButtons();
    });
    // While viewing, the dialog follows the dataset as it scrolls. The handler already installed
    // is kept and called first, so its owner still sees each scroll. Clearing Ready around the
    // reload stops a nested scroll from loading again and keeps the control signals quiet.
    if (mode == emView) {
        savedAfterScroll_ = diary.AfterScroll;
        diary.AfterScroll = [this](TDataSet* scrolled) {
            if (savedAfterScroll_) savedAfterScroll_(scrolled);
            if (!Ready) return;
            Ready = false;
            LoadControls();
            Ready = true;
        };
    }
    for (QPushButton* button : DbNav) button->setEnabled(mode == emView && AllowBrowse);
    // The find and locate keys browse the list only while viewing it.
    if (TFormComun* comun = FormComun()) comun->AttachSearchKeys(*this, Mode == emView && AllowBrowse);
    for (QWidget* widget : std::initializer_list<QWidget*>{edFecha, BtnFecha, edDescripcion, mNotas})
        widget->setEnabled(editing);
    PageControl->setCurrentWidget(tsDatos);
    Comun::RestoreFormPlacement(*this, Comun::Options().DiaryEditorPlacement, true);
    LoadControls();
    Ready = true;
    // A deletion needs no input, so it can be confirmed at once; the editing modes wait for
    // Changed.
    BtnAceptar->setEnabled(mode == emDelete);
    (editing ? static_cast<QWidget*>(edFecha) : static_cast<QWidget*>(BtnCancelar))->setFocus();

    const int result = ui::CurrentDialogs().ExecModal(*this);
    Ready = false;
    parts_->End();
    Comun::SaveFormPlacement(*this, Comun::Options().DiaryEditorPlacement);
    if (mode == emView) {
        diary.AfterScroll = savedAfterScroll_;
        savedAfterScroll_ = nullptr;
    }
    // Drops an edit or append that was started above and is still open, as after a cancel, so the
    // dataset does not stay in an editing state once the dialog is gone.
    if (diary.State() == dsEdit || diary.State() == dsInsert) diary.Cancel();
    return result;
}

void TFormEditarDiario::LoadControls() {
    TDataSet& ds = *ds_;
    edFecha->setText(IsEmpty(ds, "Fecha") ? QString() : ui::Q(DateToStr(DateTimeOf(ds, "Fecha"))));
    edDescripcion->setText(ui::Q(TextOf(ds, "Descripcion")));
    // A new entry that is not a copy starts without an event; an event type
    // deleted meanwhile leaves none chosen.
    const bool fresh = Mode == emAdd && SourceId == 0;
    // The condition covers both tests: a fresh entry gets 0 even if pEvento already holds a value,
    // while a copy whose pEvento is 7 selects 7.
    const int event = fresh || IsEmpty(ds, "pEvento") ? 0 : IntegerOf(ds, "pEvento");
    parts_->SelectEvent(event);
    parts_->LoadRecord();
    mNotas->setPlainText(ui::Q(TextOf(ds, "Notas")));
    UpdatePageButtons();
}

// Also works before the first OpenInMode, when ds_ is null and both pages go unmarked.
void TFormEditarDiario::UpdatePageButtons() {
    parts_->UpdatePageButtons(PageControl->currentWidget());
    // The pages with something in them carry a mark.
    const bool document = ds_ != nullptr && !IsEmpty(*ds_, "mDocRtf");
    const bool picture = ds_ != nullptr && !IsEmpty(*ds_, "Imagen");
    const QIcon filled = style()->standardIcon(QStyle::SP_DialogApplyButton);
    PageControl->setTabIcon(PageControl->indexOf(tsDocRtf), document ? filled : QIcon());
    PageControl->setTabIcon(PageControl->indexOf(tsImagen), picture ? filled : QIcon());
}

// Requires a date text that is not blank and a description. Whether the text really is a date is
// not tested here; StoreFields parses it.
void TFormEditarDiario::Changed() {
    if (!Ready) return;
    BtnAceptar->setEnabled(Mode != emView && !edFecha->text().trimmed().isEmpty() &&
                           !edDescripcion->text().isEmpty());
}

void TFormEditarDiario::StoreFields() {
    TDataSet& ds = *ds_;
    TDateTime date = 0;
    if (TryStrToDate(Shown(edFecha), date)) {
        // Only the day is compared, so an entry stored at 14:30 keeps its time as long as the
        // shown date is the same day. Another day is written without a time.
        if (IsEmpty(ds, "Fecha") || DayOf(DateTimeOf(ds, "Fecha")) != DayOf(date))
            Field(ds, "Fecha").SetAsDateTime(DateOnly(date));
    } else if (!IsEmpty(ds, "Fecha")) {
        // Text that cannot be read as a date empties the field, so the row does not reach Accept
        // with its old date.
        Field(ds, "Fecha").Clear();
    }
    // Only what the user changed is written, so an untouched entry stays unmodified.
    auto store = [&](const char* name, const std::string& text) {
        if (TextOf(ds, name) != text) SetText(ds, name, text);
    };
    store("Descripcion", Shown(edDescripcion));
    store("Notas", ui::S(mNotas->toPlainText()));
    parts_->StoreRecord();
}

// A failure is reported here and goes no further; both callers then finish the dialog in the usual
// way.
void TFormEditarDiario::Delete() {
    try {
        DeleteEntry(module_, *ds_);
    } catch (...) {
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception(),
                                                       "Erreur lors de la suppression d'un enregistrement");
    }
}

void TFormEditarDiario::BtnAceptarClick() {
    BtnAceptar->setFocus();
    if (Mode == emDelete) {
        Delete();
        accepting_ = true;
        accept();
        return;
    }
    if (Mode == emView) {
        accept();
        return;
    }
    try {
        StoreFields();
        // Accept works on the dataset, not on the widgets, so the controls must have been stored
        // first.
        const TAcceptResult result = Accept(module_, *ds_, Mode, SourceId, ClockNow());
        if (result.Failure) {
            Avisos::ShowMessageBox(result.Failure->Title, result.Failure->Message, Avisos::mkWarning);
            PageControl->setCurrentWidget(tsDatos);
            // The failure names its control by object name, so the names given in the constructor
            // must match those used by the diary rules. The page is switched first because the
            // control may lie on a hidden tab.
            if (QWidget* widget = findChild<QWidget*>(ui::Q(result.Failure->Control))) widget->setFocus();
            return;
        }
    } catch (...) {
        // The dialog stays open in its state.
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception());
        return;
    }
    // Must be set before accept, or the close query would find BtnAceptar enabled and ask about
    // dropping changes.
    accepting_ = true;
    accept();
}

}  // namespace vesora
