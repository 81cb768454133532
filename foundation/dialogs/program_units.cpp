// The set-up every program shares.
#include "foundation/dialogs/program_units.h"

#include <QLocale>

#include "foundation/forms/forms_start.h"

namespace vesora {

// Makes French (France) the default locale and starts the form units for the object's lifetime;
// the destructor ends them.
TProgramUnits::TProgramUnits() {
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    services_.Use(dialogs_);
    StartFormsUnits();
}

TProgramUnits::~TProgramUnits() { EndFormsUnits(); }

}  // namespace vesora
