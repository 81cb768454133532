// Unit start and end of the foundation's user interface.
#include "foundation/forms/forms_start.h"

#include <QApplication>
#include <QCursor>
#include <memory>

#include "foundation/cursor_stack.h"
#include "foundation/date_formats.h"
#include "foundation/edit_validation.h"
#include "foundation/error_log.h"
#include "foundation/forms/header_titles.h"
#include "foundation/forms/service_boxes.h"
#include "foundation/translation.h"
#include "foundation/translation_file.h"
#include "platform/os/exception_handler.h"

namespace vesora {
namespace {

// The screen shows the cursor on top of the busy-cursor stack.
void ShowCursor(UtilSistema::TCursor cursor) {
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    // Only the hourglass needs an override; for other cursors the widgets show their own. The loop
    // above has emptied Qt's override stack, so at most one is in force.
    if (cursor == UtilSistema::crHourGlass) QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

}  // namespace

void StartFormsUnits() {
    auto texts = std::make_unique<TTranslationFileTable>(TranslationTablePath());
    texts->SetName("TblIdioma");
    texts->Open();
    // Handed over only once open: if Open throws, the unique_ptr destroys the table and none of
    // the later steps has run.
    TranslationTable().Adopt(std::move(texts));
    UtilSistema::SetupDateFormats();
    UtilSistema::ClaseAux() = {};
    // Reset before ShowCursor is connected, so the reset itself does not reach the screen.
    UtilSistema::ResetCursorStack(UtilSistema::crDefault);
    UtilSistema::ScreenCursor().SetOnChange(ShowCursor);
    Avisos::InstallBoxes(&ServiceBoxes());
    Excepciones::InstallHandler(1, nullptr);
    // Needs the QApplication to exist; without one the call does nothing.
    KeepEveryHeaderTitleWhole();
}

void EndFormsUnits() {
    EndKeepingHeaderTitlesWhole();
    SetApplicationExceptionHandler(nullptr);
    Avisos::InstallBoxes(nullptr);
    // Disconnected before the loop below, so no later change of the stack can put an override
    // back.
    UtilSistema::ScreenCursor().SetOnChange(nullptr);
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    TranslationTable().Use(nullptr);
}

}  // namespace vesora
