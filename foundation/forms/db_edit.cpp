// The data-aware edit.
#include "foundation/forms/db_edit.h"

#include <QFocusEvent>
#include <QKeyEvent>

#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/exception_handler.h"

namespace vesora {

// Binds a line edit to one field of a dataset through a data link. Link events call Refresh, which
// copies mask, alignment and text from the field into the edit. Typing marks the link modified,
// and UpdateRecord writes the text back when the focus leaves, Enter is pressed or the link asks
// for it. The field's mask is first translated to Qt's mask letters, where the meanings of 0 and 9
// are swapped.
QString QtInputMask(const std::string& editMask) {
    if (editMask.empty()) return {};
    std::string mask = editMask;
    std::string blank = "_";
    const std::size_t first = mask.find(';');
    if (first != std::string::npos) {
        const std::size_t second = mask.find(';', first + 1);
        // The blank is the first character after the second semicolon: "!99/99/9999;1;_" gives "_"
        // here, and the final result is "00/00/0000;_".
        if (second != std::string::npos && second + 1 < mask.size()) blank = mask.substr(second + 1, 1);
        mask.resize(first);
    }
    std::string qt;
    for (char c : mask) {
        switch (c) {
            case '!': break;
            case '9': qt += '0'; break;
            case 'c': qt += 'x'; break;
            case 'C': qt += 'X'; break;
            case '0': qt += '9'; break;
            default: qt += c; break;
        }
    }
    return QString::fromStdString(qt + ";" + blank);
}

namespace {

Qt::Alignment QtAlignment(TAlignment alignment) {
    switch (alignment) {
        case taRightJustify: return Qt::AlignRight | Qt::AlignVCenter;
        case taCenter: return Qt::AlignHCenter | Qt::AlignVCenter;
        default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

}  // namespace

TDBEdit::TDBEdit(QWidget* parent) : QLineEdit(parent), link_(std::make_unique<TFieldDataLink>()) {
    link_->OnDataChange = [this](TObject*) { Refresh(); };
    link_->OnActiveChange = [this](TObject*) { Refresh(); };
    link_->OnUpdateData = [this](TObject*) { UpdateRecord(); };
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (updating_) return;
        // The link is marked modified only when Edit succeeds; UpdateRecord ignores text on an
        // unmodified link.
        if (link_->Edit()) link_->Modified();
    });
}

// Defined here because the header only forward-declares TFieldDataLink, and unique_ptr needs the
// full type to delete it.
TDBEdit::~TDBEdit() = default;

TDataSource* TDBEdit::DataSource() const { return link_->DataSource(); }
void TDBEdit::SetDataSource(TDataSource* source) {
    link_->SetDataSource(source);
    Refresh();
}
std::string TDBEdit::DataField() const { return link_->FieldName(); }
void TDBEdit::SetDataField(const std::string& name) {
    link_->SetFieldName(name);
    Refresh();
}
TField* TDBEdit::Field() const { return link_->Field(); }

bool TDBEdit::DataSetActive() const { return link_->DataSet() && link_->DataSet()->Active(); }

void TDBEdit::Refresh() {
    updating_ = true;
    TField* field = Field();
    if (field) {
        const QString mask = QtInputMask(field->EditMask);
        // An unchanged mask is not set again, because setting a mask makes Qt rebuild the edit's
        // content.
        if (inputMask() != mask) setInputMask(mask);
        setAlignment(QtAlignment(field->Alignment()));
        setText(QString::fromStdString(hasFocus() ? field->Text() : field->DisplayText()));
    } else {
        setText({});
    }
    updating_ = false;
}

void TDBEdit::UpdateRecord() {
    TField* field = Field();
    if (!field || !link_->IsModified()) return;
    // With a mask, text() drops the blanks, so a half-filled date would lose its positions;
    // displayText() keeps them.
    field->SetText((inputMask().isEmpty() ? text() : displayText()).toStdString());
}

void TDBEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // Window switches and popups such as the context menu do not reload the field, so text being
    // typed survives them.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) Refresh();
}

void TDBEdit::focusOutEvent(QFocusEvent* event) {
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) {
        try {
            UpdateRecord();
        } catch (...) {
            // Exceptions must not pass through Qt's event dispatch, so a refusal by the field is
            // reported here and the event continues.
            HandleApplicationException(nullptr);
        }
    }
    QLineEdit::focusOutEvent(event);
}

void TDBEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        try {
            // Sent before the base class handles the key, so returnPressed handlers find the field
            // already updated.
            UpdateRecord();
        } catch (...) {
            HandleApplicationException(nullptr);
        }
    }
    QLineEdit::keyPressEvent(event);
}

void UtilSistema::SetEditFieldAlignment(TDBEdit* edit, TAlignment alignment) {
    TField* field = edit ? edit->Field() : nullptr;
    if (!field) return;
    field->SetAlignment(alignment);
    // Refresh carries the new alignment to the edit, and also reloads the text from the field.
    edit->Refresh();
}

}  // namespace vesora
