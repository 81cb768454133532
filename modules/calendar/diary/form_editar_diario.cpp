// The diary editor's widgets and their wiring. Texts are the design's; the
// translation rows of the form give them in French.
#include "modules/calendar/diary/form_editar_diario.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "data/calendar_fields.h"
#include "data/data_module.h"
#include "foundation/error_log.h"
#include "foundation/forms/edit_validation_qt.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "modules/calendar/common/calendar_records.h"
#include "modules/calendar/common/editor_fields.h"
#include "modules/calendar/common/record_navigator.h"
#include "modules/calendar/diary/diary_records.h"
#include "modules/calendar/reminders/due_alarms.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/formatting.h"
#include "platform/ui/ui_services.h"

namespace vesora {
namespace {

using namespace CalendarFields;
using namespace DiaryRecords;
using namespace EditorFields;

}  // namespace

TFormEditarDiario::TFormEditarDiario(TFormModuloDatos& module, QWidget* owner) : tFormBase(owner), module_(module) {
    setObjectName("FormEditarDiario");
    HelpContext = 3520;
    setMinimumSize(600, 480);
    auto* outer = new QVBoxLayout(this);
    auto* toolbar = new QHBoxLayout;
    DbNav = AddRecordNavigator(*toolbar, *this, [this] { return ds_; });
    toolbar->addStretch();
    outer->addLayout(toolbar);
    PageControl = Named(new QTabWidget, "PageControl");
    outer->addWidget(PageControl);
    tsDatos = Named(new QWidget, "tsDatos");
    auto* data = new QGridLayout(tsDatos);
    edFecha = Named(new QLineEdit, "edFecha");
    edDescripcion = Named(new QLineEdit, "edDescripcion");
    edDescripcion->setMaxLength(60);
    cbEvento = Named(new QComboBox, "cbEvento");
    mNotas = Named(new QPlainTextEdit, "mNotas");
    const auto label = Labelled;
    data->addWidget(label("&Fecha", "LblFecha", edFecha), 0, 0);
    data->addWidget(edFecha, 0, 1);
    data->addWidget(label("&Descripción", "LblDescripcion", edDescripcion), 1, 0);
    data->addWidget(edDescripcion, 1, 1, 1, 2);
    data->addWidget(label("&Evento", "LblEvento", cbEvento), 2, 0);
    data->addWidget(cbEvento, 2, 1, 1, 2);
    data->addWidget(label("&Notas", "LblNotas", mNotas), 3, 0);
    data->addWidget(mNotas, 4, 0, 1, 3);
    PageControl->addTab(tsDatos, "Datos");

    const TOkCancel okCancel = AddOkCancel(*outer);
    BtnAceptar = okCancel.Ok;
    BtnCancelar = okCancel.Cancel;
    connect(BtnAceptar, &QPushButton::clicked, this, [this] { BtnAceptarClick(); });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { reject(); });
    for (QLineEdit* edit : {edFecha, edDescripcion})
        connect(edit, &QLineEdit::textEdited, this, [this] { Changed(); });
    connect(mNotas, &QPlainTextEdit::textChanged, this, [this] { Changed(); });
    connect(cbEvento, &QComboBox::currentIndexChanged, this, [this] { Changed(); });
    UtilSistema::AttachDateMaskEditValidation(edFecha, false);
}

TFormEditarDiario::~TFormEditarDiario() = default;

int TFormEditarDiario::OpenInMode(int mode, TDataSet& diary, bool allowBrowse, TDateTime initialDate) {
    ds_ = &diary;
    Mode = mode;
    AllowBrowse = allowBrowse;
    Ready = false;
    SourceId = 0;
    BtnAceptar->setEnabled(false);
    const bool copying = mode == emAdd && CalendarRecords::CopiesOnAppend(diary);
    setWindowTitle(ui::Q(Caption(mode, copying)));
    switch (mode) {
        case emEdit: diary.Edit(); break;
        case emAdd: SourceId = BeginAdd(diary, initialDate, ClockNow()); break;
        case emDelete:
            if (!Comun::Options().chbVerRegBorrar) {
                Delete();
                return QDialog::Accepted;
            }
            break;
        default: break;
    }
    cbEvento->clear();
    for (const Comun::TEventType& type : Comun::EventTypes()) cbEvento->addItem(ui::Q(type.Name), type.IdRegistro);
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
    const bool editing = mode == emEdit || mode == emAdd;
    for (QPushButton* button : DbNav) button->setEnabled(mode == emView && AllowBrowse);
    for (QWidget* widget : std::initializer_list<QWidget*>{edFecha, edDescripcion, cbEvento, mNotas})
        widget->setEnabled(editing);
    PageControl->setCurrentWidget(tsDatos);
    LoadControls();
    Ready = true;
    BtnAceptar->setEnabled(mode == emDelete);
    (editing ? static_cast<QWidget*>(edFecha) : static_cast<QWidget*>(BtnCancelar))->setFocus();

    const int result = ui::CurrentDialogs().ExecModal(*this);
    Ready = false;
    if (mode == emView) {
        diary.AfterScroll = savedAfterScroll_;
        savedAfterScroll_ = nullptr;
    }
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
    const int event = fresh || IsEmpty(ds, "pEvento") ? 0 : IntegerOf(ds, "pEvento");
    cbEvento->setCurrentIndex(event != 0 ? cbEvento->findData(event) : -1);
    loadedEvent_ = cbEvento->currentIndex();
    mNotas->setPlainText(ui::Q(TextOf(ds, "Notas")));
}

void TFormEditarDiario::Changed() {
    if (!Ready) return;
    BtnAceptar->setEnabled(Mode != emView && !edFecha->text().trimmed().isEmpty() &&
                           !edDescripcion->text().isEmpty());
}

void TFormEditarDiario::StoreFields() {
    TDataSet& ds = *ds_;
    TDateTime date = 0;
    if (TryStrToDate(Shown(edFecha), date)) {
        if (IsEmpty(ds, "Fecha") || DayOf(DateTimeOf(ds, "Fecha")) != DayOf(date))
            Field(ds, "Fecha").SetAsDateTime(DateOnly(date));
    } else if (!IsEmpty(ds, "Fecha")) {
        Field(ds, "Fecha").Clear();
    }
    // Only what the user changed is written, so an untouched entry stays unmodified.
    auto store = [&](const char* name, const std::string& text) {
        if (TextOf(ds, name) != text) SetText(ds, name, text);
    };
    store("Descripcion", Shown(edDescripcion));
    store("Notas", ui::S(mNotas->toPlainText()));
    if (cbEvento->currentIndex() != loadedEvent_) {
        if (cbEvento->currentIndex() >= 0)
            Field(ds, "pEvento").SetAsInteger(cbEvento->currentData().toInt());
        else
            Field(ds, "pEvento").Clear();
    }
}

void TFormEditarDiario::Delete() {
    try {
        DeleteEntry(module_, *ds_);
    } catch (...) {
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception(),
                                                       "Erreur lors de la suppression d´un enregistrement");
    }
}

void TFormEditarDiario::BtnAceptarClick() {
    BtnAceptar->setFocus();
    if (Mode == emDelete) {
        Delete();
        accept();
        return;
    }
    if (Mode == emView) {
        accept();
        return;
    }
    try {
        StoreFields();
        const TAcceptResult result = Accept(module_, *ds_, Mode, SourceId, ClockNow());
        if (result.Failure) {
            Avisos::ShowMessageBox(result.Failure->Title, result.Failure->Message, Avisos::mkWarning);
            PageControl->setCurrentWidget(tsDatos);
            if (QWidget* widget = findChild<QWidget*>(ui::Q(result.Failure->Control))) widget->setFocus();
            return;
        }
    } catch (...) {
        // The dialog stays open in its state.
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception());
        return;
    }
    accept();
}

}  // namespace vesora
