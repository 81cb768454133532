// The task dialog: the shared move dialog with its own texts.
#include "modules/calendar/tasks/form_mover_tarea_diario.h"

namespace vesora {

TFormMoverTareaDiario::~TFormMoverTareaDiario() = default;

}  // namespace vesora
