// The find dialog of text editors.
#include "foundation/windows/find_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vesora {

// Builds the whole dialog in its constructor: a text field, two check boxes and two buttons in a
// three-column grid. It does no searching itself; the find button hands over to the OnFind
// callback, while the cancel button rejects the dialog. The widgets are children of the dialog, so
// Qt deletes them with it.
TFindDialog::TFindDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FindDialog"));
    setWindowTitle(QStringLiteral("Rechercher"));
    FindText = new QLineEdit(this);
    FindText->setObjectName(QStringLiteral("FindText"));
    MatchCase = new QCheckBox(QStringLiteral("Respecter la &casse"), this);
    MatchCase->setObjectName(QStringLiteral("MatchCase"));
    WholeWord = new QCheckBox(QStringLiteral("&Mot entier"), this);
    WholeWord->setObjectName(QStringLiteral("WholeWord"));
    BtnFind = new QPushButton(QStringLiteral("&Suivant"), this);
    BtnFind->setObjectName(QStringLiteral("BtnFind"));
    BtnFind->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("&Annuler"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    auto* label = new QLabel(QStringLiteral("&Rechercher :"), this);
    // With the buddy set, the label's mnemonic Alt+R moves the focus to the text field.
    label->setBuddy(FindText);
    auto* layout = new QGridLayout(this);
    layout->addWidget(label, 0, 0);
    layout->addWidget(FindText, 0, 1);
    layout->addWidget(BtnFind, 0, 2);
    layout->addWidget(WholeWord, 1, 0, 1, 2);
    layout->addWidget(BtnCancel, 1, 2);
    layout->addWidget(MatchCase, 2, 0, 1, 2);
    connect(BtnFind, &QPushButton::clicked, this, [this] {
        // OnFind is looked up at each click, so it may be set after construction; while unset, the
        // click does nothing. The dialog is not closed here, so the search can be repeated.
        if (OnFind) OnFind();
    });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace vesora
