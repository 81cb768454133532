// The tool button placed right of an edit it serves, as the date and
// calculator buttons are: it moves beside the edit the first time it is
// shown (2 pixels right of it, as high as it, at least 24 wide), and it is
// enabled while the edit can be changed: a plain edit that is enabled and
// not read-only; a database edit that also has a dataset in edit or insert
// state. Every paint brings the enabled state up to date.
#pragma once

#include <QToolButton>

class QLineEdit;

namespace vesora {

class TDbEditLink;

class EditCompButton : public QToolButton {
    Q_OBJECT
public:
    QLineEdit* EditComp() const { return edit_; }
    // A database edit comes with its link; a plain edit without.
    void SetEditComp(QLineEdit* edit, TDbEditLink* link = nullptr);
    void UpdateEnabledState();

protected:
    explicit EditCompButton(QWidget* parent);

    TDbEditLink* DbLink() const { return link_; }
    // Before a database edit's field is written: false when its dataset
    // browses and its data source does not edit by itself (the field is left
    // alone); otherwise a browsing dataset is put in edit state.
    bool ReadyToWriteField();

    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* edit_ = nullptr;
    TDbEditLink* link_ = nullptr;
    bool placed_ = false;
};

// Gives the widget the focus; false when it did not take it.
bool TakeFocus(QWidget* widget);

}  // namespace vesora
