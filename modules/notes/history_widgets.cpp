// The history windows' shared pieces.
#include "modules/notes/history_widgets.h"

#include <QComboBox>
#include <QPushButton>

#include "platform/db/dataset.h"
#include "platform/db/field.h"

namespace vesora::Historial {

QPushButton* MakeCommand(QWidget* owner, const char* name, const char* caption) {
    auto* button = new QPushButton(QString::fromUtf8(caption), owner);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

void FillGroupCombo(QComboBox& combo, TDataSet& groups) {
    const QSignalBlocker quiet(combo);
    combo.clear();
    combo.addItem(QString(), 0);
    for (groups.First(); !groups.Eof(); groups.Next())
        combo.addItem(QString::fromStdString(groups.FieldByName("Grupo")->AsString()),
                      groups.FieldByName("IdGrupo")->AsInteger());
}

}  // namespace vesora::Historial
