// Validation handlers on edits.
#include "foundation/forms/edit_validation_qt.h"

#include <QComboBox>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

#include "foundation/appearance.h"
#include "foundation/date_formats.h"
#include "foundation/edit_validation.h"
#include "foundation/forms/control_events.h"
#include "foundation/forms/db_edit.h"
#include "foundation/forms/edit_looks.h"
#include "foundation/message_boxes.h"
#include "foundation/number_key_filter.h"
#include "platform/db/field.h"
#include "platform/db/typed_fields.h"
#include "platform/os/formatting.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"

namespace vesora::UtilSistema {
namespace {

// Installs date, time and number checks on edits and holds the handlers they run. For a data-aware
// edit the check sits on the field as its set-text handler, so it runs when the edit's text is
// sent to the field. A plain edit is checked by its exit handler, which records the outcome in the
// shared ClaseAux().Valid, warns, and ends in FocusRule to decide where the focus goes. Key
// handlers receive the key by reference and may change it, with zero meaning swallowed.
constexpr int kPauseBeforeAmPm = 100;

// A mask edit's text as the user sees it, blanks included.
std::string ShownText(const QLineEdit* edit) { return ui::S(edit->displayText()); }

// After an exit validator: the focus goes back to an edit whose input was refused.
void FocusRule(QLineEdit* edit) {
    // RestoreControlOnExit calls ConsumeValidity itself, so the branches keep the result from
    // being consumed twice for one exit.
    if (HighlightedControl() == edit)
        RestoreControlOnExit(edit);
    else if (!ConsumeValidity())
        QMetaObject::invokeMethod(edit, "setFocus", Qt::QueuedConnection);
}

void Warn(const std::string& text) { Avisos::ShowMessageBox("", text, Avisos::mkWarning); }

// The edit is as wide as the time sample in its font.
void FitTimeWidth(QLineEdit* edit) {
    const int text = edit->fontMetrics().horizontalAdvance(ui::Q(TimeWidthSample()));
    QStyleOptionFrame option;
    option.initFrom(edit);
    // The style adds its frame and margins to the text width. The height is passed as 0 because
    // only the width is used.
    const QSize size = edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(text, 0), edit);
    edit->setFixedWidth(size.width());
}

// A combo box that is not editable has no line edit and gives null, so the number filter leaves
// its keys alone.
QLineEdit* LineEditOf(QWidget* control) {
    if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit;
    if (auto* combo = qobject_cast<QComboBox*>(control)) return combo->lineEdit();
    return nullptr;
}

bool IsNumeric(const TField* field) { return dynamic_cast<const TNumericField*>(field) != nullptr; }

void InstallTimeKeys(QLineEdit* edit) {
    TControlEvents& events = TControlEvents::Of(edit);
    // Handlers already present are kept, for key press and key up separately.
    if (!events.OnKeyPress) events.OnKeyPress = [edit](char32_t& key) { Completar_AM_PM(edit, key); };
    if (!events.OnKeyUp) events.OnKeyUp = [edit](int& key) { Pasar_Hora_Flechas(edit, key); };
}

}  // namespace

void AttachDateFieldValidation(TDBEdit* edit, bool allowBlank) {
    // The field exists only once the dataset is open, so this must be called after opening;
    // otherwise the edit's name is reported and nothing is installed.
    if (!edit->DataSetActive() || !edit->Field()) return ReportClosedDataset(edit->objectName().toStdString());
    TField* field = edit->Field();
    // Replaces any set-text handler the field had, unlike the time and number versions, which keep
    // an existing one.
    field->OnSetText = [](TField* sender, const std::string& text) { ClaseAux().Validar_Fecha_Campo(sender, text); };
    field->EditMask = AppearanceSettings().DateMask;
    if (!allowBlank) field->SetRequired(true);
    // Refresh turns the field's new mask into the edit's input mask.
    edit->Refresh();
}

void AttachDateMaskEditValidation(QLineEdit* edit, bool allowBlank) {
    // Replaces the exit handler, including one from AttachFocusHighlight. The colour is still
    // restored, because FocusRule calls RestoreControlOnExit for the highlighted edit.
    TControlEvents::Of(edit).OnExit = [edit] { Validar_Fecha_Edicion(edit); };
    // The tag carries the rule to Validar_Fecha_Edicion, where 1 means that a blank date is
    // refused.
    SetTag(edit, allowBlank ? 0 : 1);
    // A data-aware edit takes its mask from the field in Refresh, so it is not set here.
    if (!qobject_cast<TDBEdit*>(edit)) edit->setInputMask(QtInputMask(AppearanceSettings().DateMask));
}

void AttachTimeFieldValidation(TDBEdit* edit, bool allowBlank) {
    if (!edit->DataSetActive() || !edit->Field()) return ReportClosedDataset(edit->objectName().toStdString());
    TField* field = edit->Field();
    if (!field->OnSetText)
        field->OnSetText = [](TField* sender, const std::string& text) {
            ClaseAux().Validar_Hora_Campo(sender, text);
        };
    InstallTimeKeys(edit);
    if (!allowBlank) field->SetRequired(true);
    field->EditMask = TimeMask();
    edit->Refresh();
    try {
        FitTimeWidth(edit);
    } catch (...) {
    }
}

void AttachTimeMaskEditValidation(QLineEdit* edit) {
    TControlEvents::Of(edit).OnExit = [edit] { Validar_Hora_Edicion(edit); };
    InstallTimeKeys(edit);
    // An edit that already has a mask keeps both its mask and its width.
    if (edit->inputMask().isEmpty()) {
        edit->setInputMask(QtInputMask(TimeMask()));
        try {
            FitTimeWidth(edit);
        } catch (...) {
        }
    }
}

void AttachNumberValidation(QWidget* control, bool decimals, bool sign) {
    auto installKeys = [&] {
        TControlEvents& events = TControlEvents::Of(control);
        // The tag encodes whether decimals and a sign are allowed, and is set even when the
        // control keeps its own key handler.
        events.Tag = NumberEntryTag(decimals, sign);
        if (!events.OnKeyPress) events.OnKeyPress = [control](char32_t& key) { Filtrar_Tecla_Numero(control, key); };
    };
    auto* edit = qobject_cast<TDBEdit*>(control);
    if (!edit) return installKeys();
    if (!edit->DataSetActive() || !edit->Field()) return ReportClosedDataset(edit->objectName().toStdString());
    TField* field = edit->Field();
    const auto* numeric = dynamic_cast<const TNumericField*>(field);
    // The key filter is installed only where no edit format (numeric fields) or edit mask (other
    // fields) already shapes the input.
    if ((numeric && numeric->EditFormat.empty()) || (!IsNumeric(field) && field->EditMask.empty())) installKeys();
    if (!field->OnSetText) {
        if (decimals)
            field->OnSetText = [](TField* sender, const std::string& text) {
                ClaseAux().Validar_Real_Campo(sender, text);
            };
        else
            field->OnSetText = [](TField* sender, const std::string& text) {
                ClaseAux().Validar_Entero_Campo(sender, text);
            };
    }
}

void Validar_Fecha_Edicion(QLineEdit* edit) {
    // Reset first, so that a refusal from an earlier check does not count against this one.
    ClaseAux().Valid = true;
    const std::string text = ShownText(edit);
    TDateTime value = 0;
    switch (CheckDateText(text, Tag(edit) == 1, value)) {
        case TDateCheck::Valid:
        case TDateCheck::Blank: break;
        case TDateCheck::BlankRefused:
            ClaseAux().Valid = false;
            Warn(kBlankDateRefused);
            break;
        case TDateCheck::Invalid:
            ClaseAux().Valid = false;
            Warn(Format(kBadDate, text.c_str()));
            break;
    }
    FocusRule(edit);
}

void Validar_Hora_Edicion(QLineEdit* edit) {
    ClaseAux().Valid = true;
    const std::string text = ShownText(edit);
    const TTimeCheck check = CheckTimeText(text, true);
    if (check.Action == TTimeCheck::StoreText) {
        // An accepted time may come back in a completed form, which replaces what was typed.
        edit->setText(ui::Q(check.Text));
    } else if (check.Action == TTimeCheck::Invalid) {
        ClaseAux().Valid = false;
        Warn(Format(kBadTime, text.c_str()));
    }
    FocusRule(edit);
}

void Completar_AM_PM(QLineEdit* edit, char32_t& key) {
    if (!DateFormats().TwelveHourClock || edit->isReadOnly()) return;
    const std::string text = ShownText(edit);
    const TAmPmKey result = CompleteAmPmKey(text, edit->cursorPosition(), key);
    // The key can be swallowed without any new text, so this comes before the return below.
    if (result.Swallow) key = 0;
    if (!result.NewText) return;
    const QString head = ui::Q(text).left(5);
    edit->setText(head);
    // Sleep blocks the event loop, so the shortened text has to be painted at once to be seen
    // during the pause.
    edit->repaint();
    ui::CurrentClock().Sleep(kPauseBeforeAmPm);
    edit->setText(ui::Q(*result.NewText));
    // In "03:25 PM" the first five characters are the time and position 6 is just before the P.
    edit->setCursorPosition(6);
    // setText does not emit textEdited, so the link is not marked modified and UpdateRecord would
    // skip this text; the field is written directly.
    if (auto* db = qobject_cast<TDBEdit*>(edit); db && db->Field()) db->Field()->SetText(*result.NewText);
}

void Pasar_Hora_Flechas(QLineEdit* edit, int& key) {
    if (edit->isReadOnly() || (key != Qt::Key_Up && key != Qt::Key_Down)) return;
    try {
        const int caret = edit->cursorPosition();
        const auto stepped = StepTimeText(ShownText(edit), caret, key == Qt::Key_Up);
        if (!stepped || *stepped == ShownText(edit)) return;
        edit->setText(ui::Q(*stepped));
        if (auto* db = qobject_cast<TDBEdit*>(edit); db && db->Field()) db->Field()->SetText(*stepped);
        // setText moves the cursor to the end. Putting it back lets repeated arrow presses step
        // the same part of the time.
        edit->setCursorPosition(caret);
    } catch (...) {
    }
}

void Filtrar_Tecla_Numero(QWidget* control, char32_t& key) {
    QLineEdit* edit = LineEditOf(control);
    if (!edit) return;
    // Calls the overload that works on plain text, chosen by its arguments, so this is not a
    // recursion.
    key = vesora::UtilSistema::Filtrar_Tecla_Numero(key, ui::S(edit->text()), std::size_t(edit->cursorPosition()),
                                                    Tag(control), char32_t(FormatSettings.DecimalSeparator));
}

}  // namespace vesora::UtilSistema
