// TRadioGroup: a titled group of radio buttons made from a list of item
// texts; replacing the list replaces the buttons. The chosen item is
// ItemIndex (-1: none). A group box whose radio buttons are laid out by its
// design keeps its buttons: translation renames them only one for one.
#pragma once

#include <QGroupBox>
#include <QStringList>
#include <functional>

class QButtonGroup;

namespace vesora {

class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit TRadioGroup(QWidget* parent = nullptr);

    QStringList Items() const { return items_; }
    void SetItems(const QStringList& items);
    int ItemIndex() const;
    void SetItemIndex(int index);

    std::function<void()> OnClick;

private:
    QButtonGroup* group_;
    QStringList items_;
};

}  // namespace vesora
