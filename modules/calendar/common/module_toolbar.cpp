// The common buttons of the module windows' toolbars.
#include "modules/calendar/common/module_toolbar.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include "controls/combo_up_dn.h"
#include "modules/calendar/common/record_navigator.h"
#include "shell/common_command_rules.h"
#include "shell/form_comun.h"
#include "shell/main_images.h"

namespace vesora::ModuleToolBar {

// The label goes to the end of the bar, so this must be called before other items are added for
// the picture to come first.
QLabel* AddTitleImage(QToolBar& title, int module) {
    auto* image = new QLabel(&title);
    image->setObjectName("ImgTitulo");
    image->setPixmap(ShellImages().ilVentanasMenu.Image(ModuleImageIndex(module)));
    title.addWidget(image);
    return image;
}

QWidget* AddNavigator(QToolBar& toolbar, TDataSet& dataSet) {
    auto* navigator = new QWidget(&toolbar);
    navigator->setObjectName("DbNav");
    auto* row = new QHBoxLayout(navigator);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The dataset is asked for anew at each call, and a closed one is reported as null. It is held
    // by reference and must outlive the navigator.
    AddRecordNavigator(*row, *navigator,
                       [&dataSet]() -> TDataSet* { return dataSet.Active() ? &dataSet : nullptr; });
    toolbar.addWidget(navigator);
    return navigator;
}

tComboUpDn* AddComboStepper(QToolBar& toolbar, QComboBox& combo, const char* name) {
    auto* stepper = new tComboUpDn(&toolbar);
    stepper->setObjectName(QString::fromLatin1(name));
    stepper->SetAssociate(&combo);
    stepper->setFixedWidth(18);
    toolbar.addWidget(stepper);
    return stepper;
}

// The toolbar owns the button, while the action and the menu stay with their owners and are shared
// with other places that show them.
QToolButton* AddCommonButton(QToolBar& toolbar, const char* button, const char* action, const char* menu) {
    TFormComun* comun = FormComun();
    QAction* common = comun != nullptr ? comun->Action(action) : nullptr;
    if (common == nullptr) return nullptr;
    auto* made = new QToolButton(&toolbar);
    made->setObjectName(QString::fromLatin1(button));
    made->setDefaultAction(common);
    // A button placed as a widget does not take the toolbar's style by itself, so the style is
    // copied here and followed through the connection below.
    made->setToolButtonStyle(toolbar.toolButtonStyle());
    made->setAutoRaise(true);
    // comun cannot be null here, since common was obtained from it.
    if (QMenu* dropped = menu != nullptr ? comun->Menu(menu) : nullptr) {
        made->setMenu(dropped);
        // The body of the button runs the action and only the arrow opens the menu.
        made->setPopupMode(QToolButton::MenuButtonPopup);
    }
    QObject::connect(&toolbar, &QToolBar::toolButtonStyleChanged, made, &QToolButton::setToolButtonStyle);
    toolbar.addWidget(made);
    return made;
}

void AddRecordButtons(QToolBar& toolbar) {
    // The history button uses its own action, "AccBtnHistorial", not the "AccHistorial" that
    // captions the menu item.
    AddCommonButton(toolbar, "BtnHistorial", "AccBtnHistorial", "MenuHistorial");
    AddCommonButton(toolbar, "BtnFav", "AccAnadirFavoritos", "MenuFavoritos");
    AddCommonButton(toolbar, "BtnOle", "AccMenuOle", "MenuOle");
    AddCommonButton(toolbar, "BtnEmail", "AccMenuEmail", "MenuEmail");
}

QToolButton* AddImportExportButton(QToolBar& toolbar) {
    return AddCommonButton(toolbar, "BtnImpExp", "AccImpExp", "MenuImpExp");
}

QToolButton* AddCloseButton(QToolBar& toolbar) {
    // Without a menu name the button has no arrow.
    return AddCommonButton(toolbar, "BtnCerrar", "AccCerrarFuncion");
}

}  // namespace vesora::ModuleToolBar
