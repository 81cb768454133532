// TFormMoverTareaDiario: the dialog that turns the current (finished or
// cancelled) task of the tasks query into a diary entry; the move dialog
// shared with the alarms, with the task's texts.
#pragma once

#include "modules/calendar/common/form_mover_diario.h"

namespace vesora {

class TFormMoverTareaDiario : public TFormMoverDiario {
    Q_OBJECT
public:
    TFormMoverTareaDiario(TFormModuloDatos& module, TDataSet& tasks, TDataSet& diary, QWidget* owner = nullptr)
        : TFormMoverDiario(module, tasks, diary, TaskDiarySource,
                           {"FormMoverTareaDiario", 3460, "Mover Tarea al Diario",
                            "Atención: esta tarea se va a eliminar de la base de datos de Tareas y se va a añadir "
                            "a la base de datos del Diario.",
                            "edTareaTerminada", "Fecha de la tarea", "Mover la tarea al diario"},
                           owner),
          edTareaTerminada(edFechaRegistro) {}
    ~TFormMoverTareaDiario() override;

    // The task's key date.
    QLineEdit* edTareaTerminada;
};

}  // namespace vesora
