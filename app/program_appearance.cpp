// The appearance options copied into the forms' settings.
#include "app/program_appearance.h"

#include <QApplication>
#include <QWidget>

#include "foundation/appearance.h"
#include "foundation/forms/form_appearance.h"
#include "foundation/options/comun.h"
#include "platform/ui/ui_services.h"

namespace vesora {

namespace {

// The monitor is chosen by the active window's frame, title bar included. With no window active,
// as can happen before the first one is shown, the primary screen's width is used.
int ActiveMonitorWidth() {
    QWidget* active = QApplication::activeWindow();
    ui::Screens& screens = ui::CurrentScreens();
    return active != nullptr ? screens.MonitorOf(active->frameGeometry()).width() : screens.Primary().width();
}

}  // namespace

int DropDownRows(int monitorWidth) {
    if (monitorWidth < 800) return 15;
    return monitorWidth <= 1024 ? 20 : 25;
}

void ApplyAppearanceSettings() {
    // Static because the appearance settings keep its address, not its value: a plain local would
    // leave them a dangling pointer on return. Each later run updates the same variable, so
    // readers of the pointer see the new flag.
    static bool gridsBold = true;
    const TOptionRecord& options = Comun::Options();
    UtilSistema::TFormAppearance& looks = UtilSistema::FormAppearance();
    looks.FontForms = options.edFontForms;
    looks.FontGrids = options.edFontGrids;
    // Grid headings take the grid font.
    looks.FontCabeceras = options.edFontGrids;
    looks.FontEdicion = options.edFontEdicion;
    looks.FontImp = options.edFontImp;
    looks.FontMemoImp = options.edFontMemoImp;
    looks.ColorGrids = options.edColorGrids;
    looks.WrapToolBars = options.chbWrapToolBars;
    gridsBold = options.chbGridsBold;
    looks.GridsBold = &gridsBold;
    // Either option is enough to have deletions confirmed; both must be off to drop the question.
    looks.ConfirmDeletions = options.chbVerRegBorrar || options.chbConfirmarBorrar;
    // Measured at this call, so the count does not follow a window moved to another monitor
    // afterwards.
    looks.FilasDesplegables = DropDownRows(ActiveMonitorWidth());
    looks.RecordarPosiciones = options.chbPosicionVentanas;
    looks.AparienciaActiva = true;
    UtilSistema::TAppearanceSettings& settings = UtilSistema::AppearanceSettings();
    settings.TitleBold = options.chbGridsBold;
    settings.TitleColor = options.edColorTextoResaltado;
    settings.FocusColor = options.edColorCamposConFoco;
    settings.ToolbarGradient = options.chbDibujarGradiente;
}

}  // namespace vesora
