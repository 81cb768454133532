// The set-up every program shares.
#include "controls/program_units.h"

#include <QLocale>
#include <cstdio>
#include <exception>

#include "foundation/forms/forms_start.h"

namespace vesora {

TProgramUnits::TProgramUnits() {
    // The members are already built here, and dialogs_ is declared before services_, so the
    // override goes away before the dialog service it uses.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    services_.Use(dialogs_);
    // Last on purpose: if this throws, the destructor and its EndFormsUnits do not run.
    StartFormsUnits();
}

TProgramUnits::~TProgramUnits() { EndFormsUnits(); }

std::unique_ptr<TProgramUnits> StartProgramUnits() {
    try {
        return std::make_unique<TProgramUnits>();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return nullptr;
    }
}

}  // namespace vesora
