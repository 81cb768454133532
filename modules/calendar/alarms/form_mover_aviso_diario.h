// TFormMoverAvisoDiario: the dialog that turns the current (inactive) alarm
// of the alarms query into a diary entry; the move dialog shared with the
// tasks (modules/calendar/common/form_mover_diario.h) with the alarm's texts.
#pragma once

#include "modules/calendar/common/form_mover_diario.h"

namespace vesora {

class TFormMoverAvisoDiario : public TFormMoverDiario {
    Q_OBJECT
public:
    TFormMoverAvisoDiario(TFormModuloDatos& module, TDataSet& alarms, TDataSet& diary, QWidget* owner = nullptr)
        : TFormMoverDiario(module, alarms, diary, AlarmDiarySource,
                           {"FormMoverAvisoDiario", 3360, "Mover Aviso al Diario",
                            "Atención: este aviso se va a eliminar de la base de datos de Avisos y se va a añadir "
                            "a la base de datos del Diario.",
                            "edFechaAviso", "Fecha del aviso", "Mover el aviso al diario"},
                           owner),
          edFechaAviso(edFechaRegistro) {}
    ~TFormMoverAvisoDiario() override;

    // The alarm's next activation date.
    QLineEdit* edFechaAviso;
};

}  // namespace vesora
