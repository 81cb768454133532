// The history windows' shared pieces.
#include "modules/notes/history_widgets.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPushButton>
#include <QSizePolicy>
#include <QTableView>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "foundation/forms/control_events.h"
#include "foundation/forms/control_hooks.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/screens.h"
#include "platform/ui/ui_services.h"

namespace vesora::Historial {

// Builds the buttons, actions, combos and bars of the history windows and the entry editor, and
// wires the signals that belong to them. What the makers return is parented to the given owner, so
// Qt deletes it along with that owner. A group combo carries the group id as item data, with 0 in
// its empty first item, and the filling, refilling and default functions rely on that. Emptying a
// filter just moves the combo to item 0; the handlers of its change signal do the rest.
QAction* MakeAction(QObject* owner, const char* name, const char* caption, const QKeySequence& key) {
    auto* action = new QAction(QString::fromUtf8(caption), owner);
    action->setObjectName(name);
    if (!key.isEmpty()) action->setShortcut(key);
    return action;
}

void BindEntryKeys(QTableView& grid, const TEntryCommands& commands) {
    commands.View->setShortcut(QKeySequence("Ctrl+J"));
    commands.Add->setShortcut(QKeySequence(Qt::Key_Insert));
    commands.Copy->setShortcut(QKeySequence("Alt+Ins"));
    commands.Delete->setShortcut(QKeySequence(Qt::Key_Delete));
    // The struct may be a temporary, as in THistoryWindow::WireCommands, so the lambdas keep the
    // button's pointer and not a reference to the struct. click() does nothing on a disabled
    // button, so Enter and the double click obey its state.
    QPushButton* edit = commands.Edit;
    QObject::connect(&grid, &QAbstractItemView::doubleClicked, edit, [edit] { edit->click(); });
    TControlEvents::Of(&grid).OnKeyDown = [edit](int& key) {
        if (key != Qt::Key_Return && key != Qt::Key_Enter) return;
        edit->click();
        key = 0;
    };
}

// Multiplies before dividing, or the integer division would lose the percentage: 1920 at 80
// percent gives 153600 / 100 = 1536.
void SizeToMonitor(QWidget& window, int widthPercent, int heightPercent) {
    const QRect monitor = ui::CurrentScreens().Primary();
    window.resize(monitor.width() * widthPercent / 100, monitor.height() * heightPercent / 100);
}

QAction* MakeFilterRemover(QComboBox& combo, const char* name, const char* caption) {
    QAction* remove = MakeAction(&combo, name, caption);
    // Runs once at the end as well as on each change, because a combo that already stands on an
    // item sends no signal. With nothing chosen the fresh palette holds no colour of its own, so
    // the inherited look returns.
    const auto follow = [&combo, remove] {
        const bool active = combo.currentIndex() > 0;
        remove->setEnabled(active);
        QPalette palette;
        if (active) palette.setColor(QPalette::Base, ui::ColorValueToQColor(Comun::Options().edColorControlesInfo));
        combo.setPalette(palette);
    };
    QObject::connect(&combo, &QComboBox::currentIndexChanged, remove, follow);
    QObject::connect(remove, &QAction::triggered, &combo, [&combo] { combo.setCurrentIndex(0); });
    follow();
    return remove;
}

namespace {

// The add command's drop-down "MenuNuevo": add, or copy the current entry
// (offered while there are entries, as the copy button is).
void AddNewMenu(QToolBar& bar, QPushButton& add, const std::vector<QPushButton*>& commands) {
    QPushButton* copy = nullptr;
    for (QPushButton* command : commands)
        if (command->objectName() == QLatin1String("AccCopiar")) copy = command;
    if (copy == nullptr) return;
    auto* menu = new QMenu(&bar);
    menu->setObjectName("MenuNuevo");
    QAction* addItem = menu->addAction(add.text());
    QAction* copyItem = menu->addAction(copy->text());
    QObject::connect(addItem, &QAction::triggered, &add, &QPushButton::click);
    QObject::connect(copyItem, &QAction::triggered, copy, &QPushButton::click);
    // The copy button's state is read whenever the menu opens, so a window has just the button to
    // enable or disable.
    QObject::connect(menu, &QMenu::aboutToShow, copy, [copy, copyItem] { copyItem->setEnabled(copy->isEnabled()); });
    auto* arrow = new QToolButton(&bar);
    arrow->setObjectName("BtnMenuNuevo");
    arrow->setMenu(menu);
    arrow->setPopupMode(QToolButton::InstantPopup);
    arrow->setArrowType(Qt::DownArrow);
    bar.addWidget(arrow);
}

}  // namespace

QToolBar* MakeCommandBar(QWidget& owner, const std::vector<QPushButton*>& commands, QPushButton* close) {
    auto* bar = new QToolBar(&owner);
    bar->setObjectName("tbPrincipal");
    UtilSistema::AttachToolbarGradient(bar, false);
    for (QPushButton* command : commands) {
        bar->addWidget(command);
        // Called right after the add button went in, so that the arrow stands beside it and before
        // the next command.
        if (command->objectName() == QLatin1String("AccCrear")) AddNewMenu(*bar, *command, commands);
    }
    auto* gap = new QWidget(bar);
    gap->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(gap);
    bar->addWidget(close);
    return bar;
}

QPushButton* MakeCommand(QWidget* owner, const char* name, const char* caption) {
    auto* button = new QPushButton(QString::fromUtf8(caption), owner);
    button->setObjectName(name);
    // A push button in a dialog is auto-default and could answer Enter, which in the grid has to
    // edit the entry.
    button->setAutoDefault(false);
    return button;
}

TEditorButtons LayOutEditor(QDialog& dialog, QFormLayout* form) {
    auto* ok = new QPushButton("&Valider", &dialog);
    ok->setObjectName("BtnAceptar");
    ok->setDefault(true);
    auto* cancel = new QPushButton("&Annuler", &dialog);
    cancel->setObjectName("BtnCancelar");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addLayout(buttons);
    dialog.resize(640, 480);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    return {ok, cancel};
}

void FillGroupCombo(QComboBox& combo, TDataSet& groups) {
    // clear() and the first added item both change the current index; unblocked, a half-filled
    // combo would already apply its filter.
    const QSignalBlocker quiet(combo);
    combo.clear();
    combo.addItem(QString(), 0);
    // The groups' editor may be working on the table: its row comes back.
    const int current = groups.IsEmpty() ? 0 : groups.FieldByName("IdGrupo")->AsInteger();
    groups.DisableControls();
    for (groups.First(); !groups.Eof(); groups.Next())
        combo.addItem(QString::fromStdString(groups.FieldByName("Grupo")->AsString()),
                      groups.FieldByName("IdGrupo")->AsInteger());
    if (current != 0) groups.Locate("IdGrupo", Variant(current), {});
    groups.EnableControls();
}

// Skips the empty item by its id of 0. A match on the name, whatever its case or outer spaces,
// ends the search at once; otherwise the ids 0, 7 give 7, while 0, 7, 9 count two groups and give
// 0.
int DefaultGroupOf(const QComboBox& combo) {
    int only = 0, groups = 0;
    for (int i = 0; i < combo.count(); ++i) {
        const int id = combo.itemData(i).toInt();
        if (id <= 0) continue;
        if (combo.itemText(i).trimmed().compare(QStringLiteral("Général"), Qt::CaseInsensitive) == 0) return id;
        only = id;
        ++groups;
    }
    return groups == 1 ? only : 0;
}

void RefillGroupCombo(QComboBox& combo, TDataSet& groups) {
    const int chosen = combo.currentData().toInt();
    FillGroupCombo(combo, groups);
    // findData gives -1 for a missing id and 0 is the empty item, so a place above 0 means the
    // group still exists. It is then chosen again silently, since the filter has not changed.
    const int at = chosen > 0 ? combo.findData(chosen) : -1;
    if (at > 0) {
        const QSignalBlocker quiet(combo);
        combo.setCurrentIndex(at);
    } else if (chosen > 0) {
        // The chosen group is gone: its filter goes too.
        emit combo.currentIndexChanged(0);
    }
}

}  // namespace vesora::Historial
