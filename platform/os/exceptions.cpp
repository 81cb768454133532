// Raising the silent abort.
#include "platform/os/exceptions.h"

namespace vesora {

void Abort() { throw EAbort(); }

}  // namespace vesora
