// The view-mode navigator of the calendar editors.
#include "modules/calendar/common/record_navigator.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "platform/db/dataset.h"

namespace vesora {

// Adds the four buttons and returns them as first, previous, next and last, the order the names,
// hints, glyphs and switch below share by index. The dataset is asked for at each click, so it may
// change between clicks; an empty function or a null dataset makes the click do nothing.
std::array<QPushButton*, 4> AddRecordNavigator(QHBoxLayout& toolbar, QObject& context,
                                               std::function<TDataSet*()> dataSet) {
    const char* const names[] = {"BtnPrimero", "BtnAnterior", "BtnSiguiente", "BtnUltimo"};
    const char* const hints[] = {"Primer registro", "Registro anterior", "Registro siguiente", "Ultimo registro"};
    const char* const glyphs[] = {"|<", "<", ">", ">|"};
    std::array<QPushButton*, 4> buttons{};
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        buttons[i] = new QPushButton(glyphs[i]);
        buttons[i]->setObjectName(names[i]);
        buttons[i]->setToolTip(QString::fromUtf8(hints[i]));
        toolbar.addWidget(buttons[i]);
        // Function and index are captured by copy because the clicks come after this call has
        // returned.
        QObject::connect(buttons[i], &QPushButton::clicked, &context, [dataSet, i] {
            TDataSet* shown = dataSet ? dataSet() : nullptr;
            if (shown == nullptr) return;
            switch (i) {
                case 0: shown->First(); break;
                case 1: shown->Prior(); break;
                case 2: shown->Next(); break;
                default: shown->Last(); break;
            }
        });
    }
    return buttons;
}

}  // namespace vesora
