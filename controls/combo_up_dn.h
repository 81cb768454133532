// tComboUpDn: a pair of arrow buttons placed right of a combo box that step
// the combo to its previous (up arrow) or next (down arrow) item, and then
// call the combo's click handler, as a choice from its list would. It steps
// a plain combo box or a database lookup combo; it is enabled exactly while
// it has an associate, and places itself beside it the first time it is
// shown. Stepping an empty, disabled or hidden combo, or past either end,
// does nothing.
#pragma once

#include <QWidget>
#include <string>

class QComboBox;
class QToolButton;

namespace vesora {

// What the stepper needs of a database lookup combo: its text, and its list
// dataset, positioned and moved as a dataset cursor is.
class TLookupComboLink {
public:
    virtual ~TLookupComboLink() = default;
    virtual QWidget* Control() const = 0;
    virtual std::string Text() const = 0;
    virtual bool ListActive() const = 0;
    virtual std::string ListFieldText() const = 0;    // list field of the current record
    virtual bool LocateListText(const std::string& text) = 0;  // case-insensitive
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual void Prior() = 0;
    virtual bool Eof() const = 0;
    virtual bool Bof() const = 0;
    // Key value := the list dataset's key field, then the combo's click handler.
    virtual void TakeKeyValueAndClick() = 0;
};

class tComboUpDn : public QWidget {
    Q_OBJECT
public:
    enum class Button { Up, Down };

    explicit tComboUpDn(QWidget* parent = nullptr);

    QWidget* Associate() const;
    void SetAssociate(QComboBox* combo);
    void SetAssociate(TLookupComboLink* lookup);
    // The arrows never move a position; only their clicks count.
    int Position() const { return 0; }

    // Up: the previous item; Down: the next item.
    void Click(Button button);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void StepCombo(QComboBox& combo, bool next);
    void StepLookup(TLookupComboLink& lookup, bool next);

    QComboBox* combo_ = nullptr;
    TLookupComboLink* lookup_ = nullptr;
    QToolButton* up_;
    QToolButton* down_;
    bool placed_ = false;
};

}  // namespace vesora
