// TDBEdit: a single-line edit bound to one field of a dataset through a data
// source. It shows the field's display text, and its edit text while it has
// the focus; what the user types goes to the field (through the field's
// set-text handler) when the edit is left or Enter is pressed. A field's
// edit mask becomes the edit's input mask and its alignment the edit's.
#pragma once

#include <QLineEdit>
#include <memory>
#include <string>

#include "platform/db/db_types.h"

namespace vesora {

class TDataSource;
class TField;
class TFieldDataLink;

class TDBEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TDBEdit(QWidget* parent = nullptr);
    ~TDBEdit() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    std::string DataField() const;
    void SetDataField(const std::string& name);
    TField* Field() const;
    // The edit's dataset is open.
    bool DataSetActive() const;

    // Shows the field's value again (display or edit text as the focus says).
    void Refresh();
    // Sends the edit's text to the field now, when the user changed it; the
    // exit handlers of the edit run after it.
    Q_INVOKABLE void UpdateRecord();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<TFieldDataLink> link_;
    bool updating_ = false;
};

// Converts an edit mask of the form descriptions ("!99/99/9999;1;_") to a Qt
// input mask ("00/00/0000;_"): "9" (a digit or nothing) becomes "0", "c"
// (any character or nothing) becomes "x", "!" is dropped.
QString QtInputMask(const std::string& editMask);

namespace UtilSistema {
// The alignment of the edit's field, when it has one; the edit shows it.
void SetEditFieldAlignment(TDBEdit* edit, TAlignment alignment);
}  // namespace UtilSistema

}  // namespace vesora
