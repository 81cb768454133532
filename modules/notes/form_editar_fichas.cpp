// The card editor dialog.
#include "modules/notes/form_editar_fichas.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/data_module.h"
#include "foundation/message_boxes.h"
#include "foundation/options/comun.h"
#include "modules/notes/card_records.h"
#include "modules/notes/cards_rules.h"
#include "modules/notes/history_rules.h"
#include "modules/notes/history_widgets.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/formatting.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/ui_services.h"
#include "shell/window_routines.h"

namespace vesora {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

}  // namespace

TFormEditarFichas::TFormEditarFichas(TFormModuloDatos& data, TDataSet& cards, QWidget* parent)
    : QDialog(parent), data_(data), cards_(cards) {
    setObjectName("FormEditarFichas");
    luGrupo = new QComboBox(this);
    luGrupo->setObjectName("luGrupo");
    edDescripcion = new QLineEdit(this);
    edDescripcion->setObjectName("edDescripcion");
    edDescripcion->setMaxLength(60);
    edFecha = new QLineEdit(this);
    edFecha->setObjectName("edFecha");
    edVinculo = new QLineEdit(this);
    edVinculo->setObjectName("edVinculo");
    mNotas = new QPlainTextEdit(this);
    mNotas->setObjectName("mNotas");
    auto* form = new QFormLayout;
    form->addRow("Groupe", luGrupo);
    form->addRow("Description", edDescripcion);
    form->addRow("Date", edFecha);
    form->addRow("Lien", edVinculo);
    form->addRow("Notes", mNotas);
    const Historial::TEditorButtons buttons = Historial::LayOutEditor(*this, form);
    BtnAceptar = buttons.Ok;
    BtnCancelar = buttons.Cancel;
    connect(BtnAceptar, &QPushButton::clicked, this, [this] {
        if (mode_ == 1 || mode_ == 2) {
            if (!Store()) return;
        } else if (mode_ == 3) {
            Delete();
        }
        accept();
    });
    connect(luGrupo, &QComboBox::currentIndexChanged, this, [this] { UpdateAccept(); });
    connect(edDescripcion, &QLineEdit::textChanged, this, [this] { UpdateAccept(); });
}

void TFormEditarFichas::ShowRow() {
    const QSignalBlocker quiet(luGrupo);
    luGrupo->clear();
    luGrupo->addItem(QString(), 0);
    TDataSet& groups = data_.Dataset("TblFichasGrupos");
    if (!groups.Active()) groups.Open();
    for (groups.First(); !groups.Eof(); groups.Next())
        luGrupo->addItem(Q(groups.FieldByName("Grupo")->AsString()), groups.FieldByName("IdGrupo")->AsInteger());
    const int at = luGrupo->findData(cards_.FieldByName("PGrupo")->AsInteger());
    luGrupo->setCurrentIndex(at < 0 ? 0 : at);
    edDescripcion->setText(Q(cards_.FieldByName("Descripcion")->AsString()));
    TField* fecha = cards_.FieldByName("Fecha");
    edFecha->setText(fecha->IsNull() ? QString() : Q(DateToStr(fecha->AsDateTime())));
    edVinculo->setText(Q(cards_.FieldByName("mVinculo")->AsString()));
    mNotas->setPlainText(Q(cards_.FieldByName("Notas")->AsString()));
}

void TFormEditarFichas::UpdateAccept() {
    if (!ready_ || mode_ == 0 || mode_ == 3) return;
    BtnAceptar->setEnabled(Fichas::FirstFailedCardCheck(luGrupo->currentData().toInt() != 0, S(edDescripcion->text())).empty());
}

bool TFormEditarFichas::OpenInMode(int mode, int group, bool copying) {
    ready_ = false;
    mode_ = mode;
    sourceId_ = 0;
    BtnAceptar->setEnabled(false);
    setWindowTitle(Q(Fichas::CardEditorCaption(mode, copying && mode == 2)));
    try {
        switch (mode) {
            case 1: cards_.Edit(); break;
            case 2: {
                if (copying && !cards_.IsEmpty()) sourceId_ = cards_.FieldByName("IdRegistro")->AsInteger();
                if (sourceId_ > 0)
                    Fichas::AppendCopyOfCard(cards_);
                else
                    cards_.Append();
                if (group > 0) cards_.FieldByName("PGrupo")->SetAsInteger(group);
                const ui::LocalDateTime now = ui::CurrentClock().Now();
                cards_.FieldByName("Fecha")->SetAsDateTime(EncodeDate(now.Year, now.Month, now.Day));
                break;
            }
            case 3:
                if (!Comun::Options().chbVerRegBorrar) {
                    Delete();
                    return true;
                }
                break;
            default: break;
        }
        ShowRow();
        const bool editable = mode == 1 || mode == 2;
        for (QWidget* control : std::initializer_list<QWidget*>{luGrupo, edDescripcion, edFecha, edVinculo})
            control->setEnabled(editable);
        mNotas->setReadOnly(!editable);
        ready_ = true;
        UpdateAccept();
        if (mode == 3) BtnAceptar->setEnabled(true);
        return ui::CurrentDialogs().ExecModal(*this) == QDialog::Accepted;
    } catch (...) {
        if (cards_.Active() && cards_.State() != dsBrowse) cards_.Cancel();
        throw;
    }
}

bool TFormEditarFichas::Store() {
    const std::string failed =
        Fichas::FirstFailedCardCheck(luGrupo->currentData().toInt() != 0, S(edDescripcion->text()));
    TDateTime date = 0;
    const std::string dateText = S(edFecha->text()).find_first_not_of(" /_") == std::string::npos ? std::string()
                                                                                                  : S(edFecha->text());
    const bool badDate = !dateText.empty() && !TryStrToDate(dateText, date);
    if (!failed.empty() || badDate) {
        Avisos::ShowMessageBox(Historial::kEmptyFieldTitle, Historial::kEmptyFieldText, Avisos::mkWarning);
        if (QWidget* control = findChild<QWidget*>(Q(failed.empty() ? "edFecha" : failed))) control->setFocus();
        return false;
    }
    cards_.FieldByName("PGrupo")->SetAsInteger(luGrupo->currentData().toInt());
    cards_.FieldByName("Descripcion")->SetAsString(S(edDescripcion->text()));
    if (dateText.empty())
        cards_.FieldByName("Fecha")->Clear();
    else
        cards_.FieldByName("Fecha")->SetAsDateTime(date);
    cards_.FieldByName("mVinculo")->SetAsString(S(edVinculo->text()));
    cards_.FieldByName("Notas")->SetAsString(S(mNotas->toPlainText()));
    Fichas::PostCard(data_, cards_, sourceId_);
    return true;
}

void TFormEditarFichas::Delete() {
    if (cards_.IsEmpty()) return;
    if (!Comun::ConfirmDeleteByOption(cards_.FieldByName("Descripcion")->AsString(), false)) return;
    Fichas::DeleteCard(data_, cards_);
}

void TFormEditarFichas::done(int result) {
    ready_ = false;
    if (cards_.Active() && cards_.State() != dsBrowse) cards_.Cancel();
    QDialog::done(result);
}

}  // namespace vesora
