// The alarm dialog: the shared move dialog with its own texts.
#include "modules/calendar/alarms/form_mover_aviso_diario.h"

namespace vesora {

TFormMoverAvisoDiario::~TFormMoverAvisoDiario() = default;

}  // namespace vesora
