// What the module windows' toolbar tests look at: the order of a toolbar's
// buttons, the title bar's picture and the menu a button drops down when
// clicked.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/forms/base_form.h"
#include "platform/os/fake_shell.h"
#include "shell/common_command_rules.h"
#include "shell/common_hooks.h"
#include "shell/form_comun.h"
#include "shell/main_images.h"

namespace vesora::testing {

// The common-commands form, made before the module window so that the
// window finds its commands; the history it opens is recorded as (module,
// record id).
class TCommonCommands {
    TCommonHooks hooks_;
    os::TFakeShell shell_;

public:
    TCommonCommands() {
        hooks_.VerHistorialRegistro = [this](int module, std::int32_t id, const std::string&) {
            Histories.push_back({module, id});
        };
        Comun = MakeForm<TFormComun>(hooks_, &shell_);
    }
    // Shows the window and makes it the one the common commands act on.
    void ActOn(QWidget& window) {
        window.resize(1000, 700);
        window.show();
        QApplication::processEvents();
        Comun->ActiveChild = [&window]() -> QObject* { return &window; };
    }

    std::vector<std::pair<int, std::int32_t>> Histories;
    std::unique_ptr<TFormComun> Comun;
};

// Each entry of the toolbar by the name of its widget, or of its action
// when the widget has none; separators are left out.
inline std::vector<std::string> ToolbarNames(const QToolBar& toolbar) {
    std::vector<std::string> names;
    for (QAction* action : toolbar.actions()) {
        if (action->isSeparator()) continue;
        const QWidget* widget = toolbar.widgetForAction(action);
        const QString name = widget != nullptr && !widget->objectName().isEmpty() ? widget->objectName()
                                                                                  : action->objectName();
        names.push_back(name.toStdString());
    }
    return names;
}

// The title bar's first widget is the module's picture of the window menu.
inline void ExpectTitleImage(const QWidget& window, int module) {
    const auto* title = window.findChild<QToolBar*>("tbTitulo");
    ASSERT_NE(title, nullptr);
    const std::vector<std::string> names = ToolbarNames(*title);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "ImgTitulo");
    const auto* image = title->findChild<QLabel*>("ImgTitulo");
    ASSERT_NE(image, nullptr);
    const QImage expected = ShellImages().ilVentanasMenu.Image(ModuleImageIndex(module)).toImage();
    ASSERT_FALSE(expected.isNull());
    EXPECT_EQ(image->pixmap().toImage(), expected) << module;
}

// Clicks the button and gives back the pop-up menu that opened meanwhile
// (closed again), or nullptr when none did.
inline QMenu* ClickAndCatchMenu(QToolButton& button) {
    QMenu* popped = nullptr;
    QTimer::singleShot(0, [&popped] {
        popped = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (popped != nullptr) popped->close();
    });
    button.click();
    QApplication::processEvents();
    return popped;
}

}  // namespace vesora::testing
