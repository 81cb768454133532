// The program walked as a user meets it, on a fresh data directory: every
// entry of the main menu, its toolbars and its navigation panel with no
// module window, one and two open; in each module window its own keys and
// Insert, Delete, Enter, Escape and F1 to F12. Every box and dialog met is
// read and closed with its cancel button, every window it leaves is read and
// closed. The walk fails on a Qt warning, a text that is a field's name, a
// table's Spanish design label or not French, a label that shows its "&", a submenu that holds its own
// item, and a window outside the screen; a crash ends it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLibraryInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QWidgetAction>
#include <QTranslator>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "app/form_principal.h"
#include "app/program/program_joins.h"
#include "app/program_parts.h"
#include "controls/db_grid.h"
#include "data/data_module.h"
#include "data/forms/backup_forms.h"
#include "data/schema.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/grid/grid.h"
#include "platform/ui/screens.h"
#include "platform/ui/ui_services.h"
#include "platform/ui/dialog_service.h"
#include "program_fixture.h"
#include "shell/form_mdi.h"
#include "shell/session_end.h"
#include "tests/support/french_forms.h"
#include "tests/support/texts_fit.h"

namespace vesora {
namespace {

// Words of Spanish and English that a French user never reads on their own.
const std::set<QString> kForeignWords = {
    // Spanish
    "Añadir", "Editar", "Buscar", "Eliminar", "Borrar", "Nueva", "Nuevo", "Cerrar", "Ventana", "Ver", "registro",
    "Copiar", "Guardar", "Cancelar", "Aceptar", "Salir", "Ayuda", "Herramientas", "Archivo", "Grupos", "Grupo",
    "Fecha", "Hora", "Tarea", "Tareas", "Fichas", "Ficha", "Diario", "Avisos", "Aviso", "Alarmas", "Notas", "Campo",
    "campos", "Historial", "Imprimir", "Informes", "Configurar", "Opciones", "Filtrar", "Suprimir", "Localizar",
    "Comunicar", "Enviar", "Páginas", "Hoja", "Calendario", "Contacto", "Direcciones", "Dirección", "Documento",
    "Imagen", "Favoritos", "Orden", "Ninguna", "Información", "Empresa", "Cargo", "Departamento", "las", "los",
    "del", "el", "por", "para", "con", "una", "Sí", "Todos", "todas", "Filtros", "Exportar", "Importar", "datos",
    // English
    "Cannot", "The", "file", "Insert", "Delete", "Backup", "True", "False", "Error", "Print", "Cancel", "Open",
    "Save", "Yes", "Close", "Apply", "Help", "Properties", "Record", "Edit", "View", "Find", "Settings",
    "Printer", "Preview", "Warning", "Invalid", "Stream", "OK", "Folder", "Drive", "bytes", "Name", "Size", "Kind",
    "Modified", "Directory", "Browse", "Select", "None", "Unknown",
};
// Letters that French never writes.
const QRegularExpression kForeignLetters(QStringLiteral("[ñÑáíóúÁÍÓÚ¿¡]"));

// What the walk found wrong, each once.
class TFaults {
public:
    void Add(const std::string& where, const std::string& what) {
        const std::string fault = where + ": " + what;
        if (seen_.insert(fault).second) list_.push_back(fault);
    }
    const std::vector<std::string>& List() const { return list_; }

private:
    std::set<std::string> seen_;
    std::vector<std::string> list_;
};

std::string S(const QString& text) { return text.toStdString(); }

// A text as the user reads it: without the accelerator marks and the end's colon.
QString Shown(QString text) {
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    const int tab = text.indexOf(QLatin1Char('\t'));
    if (tab >= 0) text.truncate(tab);
    text = text.trimmed();
    while (text.endsWith(QLatin1Char(':')) || text.endsWith(QStringLiteral("…")) || text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text.trimmed();
}

class TTextCheck {
public:
    TTextCheck(TFaults& faults, std::set<QString> fieldNames, std::set<QString> designLabels)
        : faults_(faults), fieldNames_(std::move(fieldNames)), designLabels_(std::move(designLabels)) {}

    void Text(const std::string& where, const QString& raw) {
        const QString text = Shown(raw);
        if (text.isEmpty()) return;
        if (fieldNames_.count(text)) faults_.Add(where, "field name \"" + S(raw) + "\"");
        if (designLabels_.count(text)) faults_.Add(where, "Spanish design label \"" + S(raw) + "\"");
        if (text.contains(kForeignLetters)) faults_.Add(where, "not French \"" + S(raw) + "\"");
        for (const QString& word : text.split(QRegularExpression(QStringLiteral("[\\s,;:()\\[\\]\"/|.?!-]+")),
                                              Qt::SkipEmptyParts))
            if (kForeignWords.count(word)) {
                faults_.Add(where, "not French \"" + S(raw) + "\" (" + S(word) + ")");
                break;
            }
    }

    void Menu(const std::string& where, QMenu& menu, std::set<const QMenu*>& seen) {
        if (!seen.insert(&menu).second) return;
        emit menu.aboutToShow();
        Text(where, menu.title());
        for (QAction* action : menu.actions()) {
            if (action->isSeparator() || !action->isVisible()) continue;
            Text(where + " > " + S(action->objectName()), action->text());
            if (QMenu* sub = action->menu()) {
                if (sub->actions().contains(action))
                    faults_.Add(where + " > " + S(action->objectName()), "its submenu holds the item itself");
                else
                    Menu(where + " > " + S(Shown(action->text())), *sub, seen);
            }
        }
    }

    void Window(QWidget& window) {
        const std::string name = S(window.objectName().isEmpty() ? QString(window.metaObject()->className())
                                                                   : window.objectName());
        Text(name + " title", window.windowTitle());
        std::vector<QWidget*> widgets{&window};
        for (QWidget* child : window.findChildren<QWidget*>()) widgets.push_back(child);
        for (QWidget* widget : widgets) {
            if (!widget->isVisible() || (widget != &window && widget->window() != &window)) continue;
            const std::string where = name + "." + S(widget->objectName());
            if (auto* label = qobject_cast<QLabel*>(widget)) {
                if (label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text())) continue;
                Text(where, label->text());
                static const QRegularExpression mark(QStringLiteral("(^|[^&])&[^&\\s]"));
                if (label->buddy() == nullptr && label->text().contains(mark))
                    faults_.Add(where, "label shows its \"&\": \"" + S(label->text()) + "\"");
            } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                Text(where, button->text());
            } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
                Text(where, group->title());
            } else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
                for (int i = 0; i < tabs->count(); ++i)
                    if (tabs->isTabVisible(i)) Text(where, tabs->tabText(i));
            } else if (auto* view = qobject_cast<QAbstractItemView*>(widget); view != nullptr && view->model()) {
                for (Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
                    auto* header = qobject_cast<QHeaderView*>(
                        orientation == Qt::Horizontal ? view->findChild<QHeaderView*>(QString(), Qt::FindDirectChildrenOnly)
                                                      : nullptr);
                    if (header == nullptr || !header->isVisible()) continue;
                    for (int i = 0; i < view->model()->columnCount(); ++i)
                        if (!header->isSectionHidden(i))
                            Text(where + " column", view->model()->headerData(i, orientation).toString());
                }
            }
        }
        for (const std::string& cut : testing::CutTexts(window)) faults_.Add(name, "text cut: " + cut);
        std::set<const QMenu*> seen;
        for (QAction* action : window.actions())
            if (QMenu* sub = action->menu(); sub != nullptr && sub->actions().contains(action))
                faults_.Add(name + " > " + S(action->objectName()), "its submenu holds the item itself");
        for (QAction* action : window.findChildren<QAction*>())
            if (QMenu* sub = action->menu(); sub != nullptr && sub->actions().contains(action))
                faults_.Add(name + " > " + S(action->objectName()), "its submenu holds the item itself");
        if (window.isWindow()) {
            bool inside = false;
            for (const QRect& monitor : ui::CurrentScreens().Monitors())
                inside = inside || ui::IsInsideMonitor(window.frameGeometry(), monitor);
            if (!inside && window.windowState() == Qt::WindowNoState) {
                const QRect at = window.frameGeometry();
                faults_.Add(name, "outside the screen at " + std::to_string(at.x()) + "," + std::to_string(at.y()) +
                                      " " + std::to_string(at.width()) + "x" + std::to_string(at.height()));
            }
        }
    }

private:
    TFaults& faults_;
    std::set<QString> fieldNames_;
    std::set<QString> designLabels_;
};

// Escape in a window, as a user leaves it: the window closes whole or stays
// whole. What it hid of itself while it stays on the screen is a fault.
void EscapeIn(QWidget& window, const std::string& where, TFaults& halfClosed) {
    std::vector<QPointer<QWidget>> shown;
    for (QWidget* part : window.findChildren<QWidget*>())
        if (part->isVisible() && part->window() == window.window() && qobject_cast<QMenu*>(part) == nullptr)
            shown.emplace_back(part);
    QWidget* focus = window.focusWidget();
    QPointer<QWidget> guard(&window);
    QTest::keyClick(focus != nullptr && focus->isVisible() ? focus : &window, Qt::Key_Escape);
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (guard.isNull() || !guard->isVisible()) return;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(guard.data()); sub != nullptr && sub->widget() == nullptr) {
        halfClosed.Add(where, "Escape left an empty frame");
        return;
    }
    for (const QPointer<QWidget>& part : shown)
        if (part.isNull() || !part->isVisible()) {
            halfClosed.Add(where, "Escape hid " + (part.isNull() ? std::string("a freed part")
                                                                 : S(part->metaObject()->className()) + " " +
                                                                       S(part->objectName())) +
                                      " and left the window open");
            return;
        }
}

// Boxes are read and answered with their second button (cancel, no);
// dialogs are shown, read, left with Escape and closed with their cancel
// button.
class TWalkDialogs final : public ui::DialogService {
public:
    TWalkDialogs(TTextCheck& check, TFaults& halfClosed) : check_(check), halfClosed_(halfClosed) {}
    bool ShowBox(const ui::MessageBoxRequest& request) override {
        Boxes.push_back(request.Message);
        for (const std::string& line : {request.Title, request.Message})
            for (const QString& part : QString::fromStdString(line).split(QLatin1Char('\r'), Qt::SkipEmptyParts))
                check_.Text("box", part);
        return request.Buttons == ui::kButtonsValidate;
    }
    int ExecModal(QDialog& dialog) override {
        Dialogs.push_back(S(dialog.objectName()));
        inside_.insert(&dialog);
        dialog.show();
        QApplication::processEvents();
        check_.Window(dialog);
        if (Answer && Answer(dialog)) {
            inside_.erase(&dialog);
            return dialog.result();
        }
        const QPointer<QDialog> guard(&dialog);
        EscapeIn(dialog, S(dialog.objectName()), halfClosed_);
        if (guard.isNull()) return QDialog::Rejected;
        if (dialog.isVisible()) dialog.reject();
        if (dialog.isVisible()) dialog.hide();
        inside_.erase(&dialog);
        return dialog.result();
    }
    bool Inside(const QWidget* widget) const { return inside_.count(widget) != 0; }
    // A dialog the test answers itself: true when it did.
    std::function<bool(QDialog&)> Answer;
    std::vector<std::string> Boxes, Dialogs;

private:
    TTextCheck& check_;
    TFaults& halfClosed_;
    std::set<const QWidget*> inside_;
};

std::vector<std::string>* gWarnings = nullptr;
QtMessageHandler gPreviousHandler = nullptr;
void CollectWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // The offscreen platform's own notes on what it cannot do are not the program's.
    const bool platform = message.startsWith(QStringLiteral("This plugin does not support"));
    if (gWarnings != nullptr && type != QtDebugMsg && type != QtInfoMsg && !platform) gWarnings->push_back(S(message));
    if (gPreviousHandler != nullptr) gPreviousHandler(type, context, message);
}

class ProgramWalk : public testing::ProgramTest {
protected:
    // The shipped texts come from the binary's own environment.
    void SetUp() override {
        if (toolkit_.load(QLocale(QLocale::French, QLocale::France), "qtbase", "_",
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QApplication::installTranslator(&toolkit_);
        Install();
        // The parts the program's own start joins: backup, restore, the
        // maintenance dialogs, the alarm reviews.
        // The higher parts join before the start, as in the program, so that
        // the main window binds every command it has a part for.
        BeforeStart = [this](TProgram& program) {
            pieces_.Wire(Parts, program);
            TJoinSettings settings;
            settings.LanBroadcastAddress = "127.255.255.255";
            JoinHigherParts(Parts, program, settings);
        };
        ASSERT_EQ(Start(), TProgram::TStart::Running);
        RunStartup();
        Main().Shell = &Shell;
        std::set<QString> names, labels, french;
        TFormModuloDatos& data = *Program().DataModule();
        for (int i = 0; i < data.ComponentCount(); ++i)
            if (auto* field = dynamic_cast<TField*>(data.Components(i))) {
                names.insert(QString::fromStdString(field->FieldName()));
                french.insert(QString::fromStdString(field->DisplayLabel()));
            }
        // The tables' design labels are Spanish; the program shows their
        // French rows. One that reads the same in French is no fault.
        const std::set<QString> alsoFrench = {"Email", "Web"};
        for (const Schema::TTable& table : Schema::Tables())
            for (const Schema::TField& field : table.Fields)
                if (const QString label = QString::fromUtf8(field.Label.data(), qsizetype(field.Label.size()));
                    !label.isEmpty() && !french.count(label) && !alsoFrench.count(label))
                    labels.insert(label);
        check_ = std::make_unique<TTextCheck>(Faults, std::move(names), std::move(labels));
        dialogs_ = std::make_unique<TWalkDialogs>(*check_, HalfClosed);
        services_ = std::make_unique<ui::ServicesOverride>();
        services_->Use(*dialogs_);
        gWarnings = &Warnings;
        gPreviousHandler = qInstallMessageHandler(CollectWarnings);
        // A dialog or menu run outside the dialog service would wait for a
        // user: it is closed and noted.
        watchdog_.setInterval(300);
        QObject::connect(&watchdog_, &QTimer::timeout, [this] {
            if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
            if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && !dialogs_->Inside(modal)) {
                Faults.Add(S(modal->objectName()), "shown modal outside the dialog service");
                if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
                else modal->close();
            }
        });
        watchdog_.start();
        Main().show();
        Main().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Main()));
        QApplication::processEvents();
    }
    void TearDown() override {
        watchdog_.stop();
        qInstallMessageHandler(gPreviousHandler);
        gWarnings = nullptr;
        services_.reset();
        QApplication::removeTranslator(&toolkit_);
        Main().CloseAllChildWindows();
        Settle();
        ProgramTest::TearDown();
    }

    // What the event loop does between two of the user's actions, windows
    // closed by the last one deleted.
    static void Settle() {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    std::string Open() const {
        std::string names;
        for (int module : open_) names += std::to_string(module) + " ";
        return "[" + names + "] ";
    }
    // The module windows of the step open, the last one active.
    void OpenModules(const std::vector<int>& modules) {
        open_ = modules;
        Main().CloseAllChildWindows();
        Settle();
        for (int module : modules) Main().OpenModule(module, true, true);
        Settle();
    }
    // The focus in the window's grid, as a click there leaves it.
    static void FocusIn(QWidget& window) {
        QWidget* focus = QApplication::focusWidget();
        if (focus != nullptr && window.isAncestorOf(focus)) return;
        for (QAbstractItemView* view : window.findChildren<QAbstractItemView*>())
            if (view->isVisible()) {
                view->setFocus();
                return;
            }
        window.setFocus();
    }
    void KeepModulesOpen() {
        if (!Main().isVisible()) Main().show();
        for (int module : open_)
            if (Main().FindModuleWindow(module) == nullptr) {
                Main().OpenModule(module, true, true);
                Settle();
            }
    }
    // Reads what the step left on the screen and closes the windows it opened.
    void AfterStep(const std::string& step, const std::set<QWidget*>& before) {
        Settle();
        for (const std::string& warning : Warnings) Faults.Add(Open() + step, "Qt warning: " + warning);
        Warnings.clear();
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible() || qobject_cast<QMenu*>(top) != nullptr) continue;
            check_->Window(*top);
            if (before.count(top) == 0 && top != &Main()) top->close();
        }
        Settle();
        KeepModulesOpen();
    }
    // What a step raises reaches the program's handler in the running
    // program; here it is a fault of that step.
    void Guarded(const std::string& step, const std::function<void()>& run) {
        try {
            run();
        } catch (const std::exception& e) {
            Faults.Add(Open() + step, std::string("exception: ") + e.what());
        }
    }
    std::set<QWidget*> TopLevels() const {
        std::set<QWidget*> shown;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible()) shown.insert(top);
        return shown;
    }

    // The state an entry acts on, where the walk's own lacks it, as a user
    // would have it: the main window moved off the centre, the module
    // windows minimised and an icon dragged away, another module window in
    // front of the one the entry brings forward, another item chosen in the
    // entry's choice list. Returns what puts the walk's state back, if
    // anything. (The edit commands are greyed without a text field's
    // selection, which no module window's own view holds.)
    std::function<void()> GiveStateFor(QAction& action) {
        const std::string name = S(action.objectName());
        QMdiSubWindow* active = Main().MdiArea->activeSubWindow();
        if (name == "AccCentrarVentanaPrograma" && Main().windowState() == Qt::WindowNoState)
            Main().move(Main().pos() + QPoint(40, 30));
        if (name == "AccArreglarVentanas" && active != nullptr) {
            const QList<QMdiSubWindow*> windows = Main().MdiArea->subWindowList();
            for (QMdiSubWindow* window : windows) window->showMinimized();
            Settle();
            active->move(Main().MdiArea->viewport()->rect().center());
            Settle();
            return [this, windows = std::vector<QPointer<QMdiSubWindow>>(windows.begin(), windows.end()),
                    active = QPointer<QMdiSubWindow>(active)] {
                for (const QPointer<QMdiSubWindow>& window : windows)
                    if (!window.isNull()) window->showNormal();
                if (!active.isNull()) Main().MdiArea->setActiveSubWindow(active);
                Settle();
            };
        }
        static const std::map<std::string, int> modules = {{"AccCalendario", 1}, {"AccDireccion", 2},
                                                           {"AccAvisos", 3},     {"AccTareas", 4},
                                                           {"AccFichas", 5},     {"AccDiario", 6}};
        if (const auto module = modules.find(name); module != modules.end() && active != nullptr &&
                                                    Main().ActiveChildModule() == module->second)
            for (int other : open_)
                if (other != module->second && Main().FindModuleWindow(other) != nullptr) {
                    Main().OpenModule(other, false, false);
                    break;
                }
        // The current item of a choice list (an exclusive group, or a menu
        // whose items are all ticks, one ticked): another one is chosen first.
        if (action.isCheckable() && action.isChecked()) {
            QList<QAction*> items;
            if (action.actionGroup() != nullptr && action.actionGroup()->isExclusive())
                items = action.actionGroup()->actions();
            for (QObject* holder : action.associatedObjects())
                if (auto* menu = qobject_cast<QMenu*>(holder); menu != nullptr && items.isEmpty()) {
                    for (QAction* item : menu->actions())
                        if (!item->isSeparator()) items.push_back(item);
                    const auto ticked = [](QAction* item) { return item->isChecked(); };
                    if (!std::all_of(items.begin(), items.end(), [](QAction* item) { return item->isCheckable(); }) ||
                        std::count_if(items.begin(), items.end(), ticked) != 1)
                        items.clear();
                }
            for (QAction* item : items)
                if (item != &action && item->isEnabled() && item->isVisible()) {
                    item->trigger();
                    break;
                }
        }
        Settle();
        return {};
    }

    // Every entry of the main menu, the main toolbars and the navigation
    // panel, once each.
    void WalkMainCommands() {
        std::set<QAction*> done;
        for (const QPointer<QAction>& action : MainEntries(true)) {
            if (action.isNull() || !done.insert(action).second || !action->isEnabled() || !action->isVisible())
                continue;
            if (kSkipped.count(S(action->objectName()))) continue;
            // A toolbar's field (a search box, a list) is used, not triggered.
            if (qobject_cast<QWidgetAction*>(action.data()) != nullptr) continue;
            const std::function<void()> undo = GiveStateFor(*action);
            if (action.isNull()) continue;
            const std::string name = S(action->objectName()) + " \"" + S(Shown(action->text())) + "\"";
            const auto before = TopLevels();
            // A program started by the last entry is no longer running.
            Shell.Running.clear();
            const std::string was = Seen();
            const QList<QMdiSubWindow*> children = Main().MdiArea->subWindowList();
            Walked.insert(S(action->objectName()));
            Guarded(name, [&] { action->trigger(); });
            Settle();
            if (Seen() == was) Silent.Add(Open() + name, "nothing shown, opened or changed");
            if (undo) undo();
            // The windows the entry left open, each left with Escape.
            std::vector<QPointer<QWidget>> opened;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible() && !before.count(top) && qobject_cast<QMenu*>(top) == nullptr) opened.emplace_back(top);
            for (QMdiSubWindow* child : Main().MdiArea->subWindowList())
                if (!children.contains(child) && child->isVisible()) opened.emplace_back(child);
            for (const QPointer<QWidget>& window : opened)
                if (!window.isNull() && window->isVisible()) {
                    if (auto* sub = qobject_cast<QMdiSubWindow*>(window.data())) Main().MdiArea->setActiveSubWindow(sub);
                    Guarded(name + " Escape", [&] { EscapeIn(*window, Open() + name, HalfClosed); });
                }
            AfterStep(name, before);
        }
    }

    // The entries of the main menu, its toolbars and its navigation panel;
    // the menus' texts are read on the way when asked.
    std::vector<QPointer<QAction>> MainEntries(bool read) {
        // Steps rebuild menus: an entry gone since is passed over.
        std::vector<QPointer<QAction>> entries;
        std::set<const QMenu*> menus;
        std::function<void(QMenu&)> collect = [&](QMenu& menu) {
            if (!menus.insert(&menu).second) return;
            emit menu.aboutToShow();
            for (QAction* action : menu.actions()) {
                if (action->isSeparator()) continue;
                if (action->menu() != nullptr && !action->menu()->actions().contains(action))
                    collect(*action->menu());
                else
                    entries.push_back(action);
            }
        };
        std::set<const QMenu*> seen;
        for (QAction* top : Main().MainMenu->actions())
            if (QMenu* menu = top->menu()) {
                if (read) check_->Menu("menu", *menu, seen);
                collect(*menu);
            }
        // The main window's own toolbars and navigation panel, not those of
        // the module windows inside it.
        // A window of its own parented to the main window (a module
        // window's editor) is not the main window's.
        const auto own = [this](const QWidget* widget) {
            return widget->window() == &Main() && !Main().MdiArea->isAncestorOf(widget);
        };
        for (QToolBar* bar : Main().findChildren<QToolBar*>())
            if (own(bar))
                for (QAction* action : bar->actions())
                    if (!action->isSeparator()) entries.push_back(action);
        for (QToolButton* button : Main().findChildren<QToolButton*>())
            if (own(button) && button->defaultAction() != nullptr) entries.push_back(button->defaultAction());
        return entries;
    }

    // The keys of each open module window: its own shortcuts and the
    // common ones, with the focus in its grid.
    void WalkModuleKeys() {
        for (int module : std::vector<int>(open_)) {
            QWidget* window = Main().FindModuleWindow(module);
            if (window == nullptr) continue;
            std::vector<QKeySequence> keys;
            for (int key : {Qt::Key_Insert, Qt::Key_Delete, Qt::Key_Return, Qt::Key_Escape})
                keys.emplace_back(key);
            for (int f = Qt::Key_F1; f <= Qt::Key_F12; ++f) keys.emplace_back(f);
            for (QAction* action : window->findChildren<QAction*>())
                for (const QKeySequence& key : action->shortcuts())
                    if (!key.isEmpty() && key.count() == 1) keys.push_back(key);
            for (const QKeySequence& key : keys) {
                window = Main().FindModuleWindow(module);
                if (window == nullptr) break;
                Main().OpenModule(module, false, false);
                Settle();
                FocusIn(*window);
                QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : window;
                const auto before = TopLevels();
                const QKeyCombination pressed = key[0];
                Guarded("key " + S(key.toString()),
                        [&] { QTest::keyClick(target, pressed.key(), pressed.keyboardModifiers()); });
                AfterStep("module " + std::to_string(module) + " key " + S(key.toString()), before);
            }
        }
    }

    // What a user can tell of the program: the windows and boxes shown, the
    // main window's widgets and their places, the ticks of its commands, what
    // went to the desktop's opener, to the sound card and to the clipboard.
    std::string Seen() {
        std::string seen = std::to_string(dialogs_->Dialogs.size()) + " " + std::to_string(dialogs_->Boxes.size()) +
                           " " + std::to_string(Shell.Requests.size()) + " " + std::to_string(Sound.Played.size()) +
                           " " + S(QApplication::clipboard()->text()) + "\n";
        const auto place = [](const QWidget& widget) {
            const QRect at = widget.geometry();
            return std::to_string(at.x()) + "," + std::to_string(at.y()) + "," + std::to_string(at.width()) + "," +
                   std::to_string(at.height());
        };
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible() || qobject_cast<QMenu*>(top) != nullptr) continue;
            seen += S(top->objectName()) + " " + S(top->windowTitle()) + " " + std::to_string(int(top->windowState())) +
                    place(*top) + (top->isActiveWindow() ? " active" : "") + "\n";
            for (QWidget* widget : top->findChildren<QWidget*>()) {
                if (!widget->isVisible()) continue;
                seen += std::string(widget->metaObject()->className()) + " " + S(widget->objectName()) + " " +
                        place(*widget) + " " + std::to_string(int(widget->windowState())) + "\n";
                // The page a help or document window shows.
                if (auto* browser = qobject_cast<QTextBrowser*>(widget)) seen += S(browser->source().toString()) + "\n";
            }
        }
        if (QMdiSubWindow* active = Main().MdiArea->activeSubWindow()) seen += "active " + S(active->windowTitle()) + "\n";
        for (QAction* action : Main().findChildren<QAction*>())
            if (action->isCheckable()) seen += action->isChecked() ? '1' : '0';
        return seen;
    }

    std::size_t DialogsShown() const { return dialogs_->Dialogs.size(); }
    TWalkDialogs& Dialogs() { return *dialogs_; }
    TTextCheck& Check() { return *check_; }
    // The watch that closes menus and strays, off while a test reads a menu.
    void Watch(bool on) { on ? watchdog_.start() : watchdog_.stop(); }

    // Triggers the entry with the session ending (a logout, SIGTERM) inside
    // the first dialog or box it opens, which runs its own modal loop: the
    // dialog goes, the windows close and no modal loop is left behind. The
    // dialog reached is added to reached; an entry that opens none is an
    // ordinary step.
    void EndTheSessionInTheDialogOf(QAction& action, const std::string& name, std::set<std::string>& reached) {
        TSessionEnd ending([this] { Main().CloseAllChildWindows(); }, 0);
        Dialogs().Answer = [&](QDialog& dialog) {
            if (ending.Requested()) return false;
            reached.insert(name + " " + S(dialog.objectName()));
            ending.Request();
            dialog.hide();
            ui::QtDialogService().ExecModal(dialog);
            return true;
        };
        const auto before = TopLevels();
        Guarded(name, [&] { action.trigger(); });
        Dialogs().Answer = nullptr;
        if (ending.Requested()) {
            for (int i = 0; i < 200 && !ending.Ended(); ++i) QTest::qWait(10);
            Settle();
            EXPECT_TRUE(ending.Ended());
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
            for (int module : open_) EXPECT_EQ(Main().FindModuleWindow(module), nullptr) << "module " << module;
        }
        AfterStep(name, before);
    }
    // The entries of a module window's own menu (its entry of the main menu
    // bar), its sub-menus' entries among them.
    static std::vector<QAction*> OwnMenuEntries(QWidget& window) {
        std::vector<QAction*> entries;
        auto* module = qobject_cast<tFormMdi*>(&window);
        if (module == nullptr || module->MainMenuEntry == nullptr) return entries;
        std::function<void(QMenu&)> collect = [&](QMenu& menu) {
            emit menu.aboutToShow();
            for (QAction* action : menu.actions()) {
                if (action->isSeparator()) continue;
                if (action->menu() != nullptr && action->menu() != &menu)
                    collect(*action->menu());
                else
                    entries.push_back(action);
            }
        };
        collect(*module->MainMenuEntry);
        return entries;
    }

    // Commands that end the program or its session.
    const std::set<std::string> kSkipped = {"AccSalir", "OpcBarraTareasCerrar", "AccCerrarTodas"};

    TFaults Faults;
    // The entries after which a user saw nothing happen.
    TFaults Silent;
    // The entries the walk triggered.
    std::set<std::string> Walked;
    // The windows and dialogs that Escape left open with a part hidden.
    TFaults HalfClosed;
    std::vector<std::string> Warnings;

private:
    TProgramParts pieces_;
    QTranslator toolkit_;
    std::unique_ptr<TTextCheck> check_;
    std::unique_ptr<TWalkDialogs> dialogs_;
    std::unique_ptr<ui::ServicesOverride> services_;
    QTimer watchdog_;
    std::vector<int> open_;
};

std::string Listed(const std::vector<std::string>& faults) {
    std::string text;
    for (const std::string& fault : faults) text += "\n  " + fault;
    return text;
}

TEST_F(ProgramWalk, EveryMainCommandWithNoneOneAndTwoModuleWindows) {
    for (const std::vector<int>& modules : std::vector<std::vector<int>>{{}, {2}, {2, 4}, {3, 6}, {5, 1}}) {
        OpenModules(modules);
        WalkMainCommands();
    }
    EXPECT_TRUE(Faults.List().empty()) << Faults.List().size() << " faults:" << Listed(Faults.List());
    // An entry after which nothing can be seen is a dead end: it is greyed
    // where it cannot act, acts, or says why not. The entries that act on
    // what the walk's state lacks were given it, and so were walked.
    EXPECT_TRUE(Silent.List().empty()) << Silent.List().size() << " silent entries:" << Listed(Silent.List());
    RecordProperty("SilentEntries", int(Silent.List().size()));
    for (const char* given : {"AccArreglarVentanas", "AccCentrarVentanaPrograma", "AccHoy"})
        EXPECT_TRUE(Walked.count(given)) << given << " was not walked";
    EXPECT_TRUE(HalfClosed.List().empty()) << HalfClosed.List().size() << " half-closed:" << Listed(HalfClosed.List());
}

TEST_F(ProgramWalk, EveryKeyInEveryModuleWindowAloneAndBesideAnother) {
    for (const std::vector<int>& modules :
         std::vector<std::vector<int>>{{1}, {2}, {3}, {4}, {5}, {6}, {2, 4}, {4, 2}, {3, 5}, {6, 2}, {1, 3}}) {
        OpenModules(modules);
        WalkModuleKeys();
    }
    EXPECT_TRUE(Faults.List().empty()) << Faults.List().size() << " faults:" << Listed(Faults.List());
    EXPECT_TRUE(HalfClosed.List().empty()) << HalfClosed.List().size() << " half-closed:" << Listed(HalfClosed.List());
}

// Ctrl+L in the contacts window reaches the window's own locate command,
// whatever else is open, and nothing else.
TEST_F(ProgramWalk, ALocateKeyReachesTheActiveWindowsOwnCommand) {
    TDataSet* contacts = Program().DataModule()->GetModuleQuery(2);
    ASSERT_NE(contacts, nullptr);
    if (!contacts->Active()) contacts->Open();
    contacts->Append();
    contacts->FieldByName("Nombre")->SetAsString("Durand");
    contacts->Post();
    for (const std::vector<int>& modules : std::vector<std::vector<int>>{{2}, {4, 2}, {6, 2}}) {
        OpenModules(modules);
        SCOPED_TRACE(Open());
        QWidget* window = Main().FindModuleWindow(2);
        ASSERT_NE(window, nullptr);
        Main().OpenModule(2, false, false);
        Settle();
        FocusIn(*window);
        QWidget* target = QApplication::focusWidget();
        ASSERT_TRUE(target != nullptr && window->isAncestorOf(target));
        const std::size_t shown = DialogsShown();
        QTest::keyClick(target, Qt::Key_L, Qt::ControlModifier);
        Settle();
        for (const std::string& warning : Warnings)
            EXPECT_EQ(warning.find("Ambiguous shortcut"), std::string::npos) << warning;
        Warnings.clear();
        EXPECT_EQ(DialogsShown(), shown + 1) << "the locate dialog came once";
    }
}

// The command that adds a record in a module window: its Insert key, or the
// calendar's new alarm.
QAction* AddCommand(QWidget& window) {
    for (QAction* action : window.findChildren<QAction*>())
        if (action->isEnabled() && action->shortcuts().contains(QKeySequence(Qt::Key_Insert))) return action;
    for (const char* name : {"AccNuevoAviso", "AccAnadir", "AccNuevo"})
        if (auto* action = window.findChild<QAction*>(name); action != nullptr && action->isEnabled()) return action;
    return nullptr;
}

// The end of the session (a logout, SIGTERM) while the record editor of a
// module window runs its own modal loop, alone or with a box or dialog of
// its own on top: the editor is cancelled and its loop returns before the
// windows close, and nothing returns into a freed window.
TEST_F(ProgramWalk, TheSessionEndsWhileAModuleWindowsEditorRuns) {
    for (int module = 1; module <= 6; ++module)
        for (const bool nested : {false, true}) {
            OpenModules({module});
            SCOPED_TRACE(Open() + (nested ? "a dialog on the editor" : "the editor"));
            QWidget* window = Main().FindModuleWindow(module);
            ASSERT_NE(window, nullptr);
            QAction* add = AddCommand(*window);
            ASSERT_NE(add, nullptr) << "no command adds a record";
            TSessionEnd ending([this] { Main().CloseAllChildWindows(); }, 0);
            std::vector<std::string> ran;
            Dialogs().Answer = [&](QDialog& dialog) {
                ran.push_back(S(dialog.objectName()));
                // The editor asks for another dialog of its own (its help
                // or a chooser) where it has one; the session ends inside.
                if (ran.size() == 1 && nested) {
                    QTimer::singleShot(0, &dialog, [&dialog] {
                        QDialog inner(&dialog);
                        inner.setObjectName("Interieur");
                        ui::CurrentDialogs().ExecModal(inner);
                    });
                } else if (ran.size() == (nested ? 2u : 1u)) {
                    ending.Request();
                }
                // Its own modal loop, as the program runs it: shown anew, so
                // that it is modal.
                dialog.hide();
                ui::QtDialogService().ExecModal(dialog);
                return true;
            };
            add->trigger();
            Dialogs().Answer = nullptr;
            EXPECT_FALSE(ran.empty()) << "the command opened no editor";
            for (int i = 0; i < 200 && !ending.Ended(); ++i) QTest::qWait(10);
            Settle();
            EXPECT_TRUE(ending.Ended());
            EXPECT_EQ(Main().FindModuleWindow(module), nullptr);
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        }
}

// The end of the session while any dialog or box that a main menu entry
// opens runs its own modal loop, with a module window open beneath: the
// dialog goes, the windows close, and no modal loop is left behind.
TEST_F(ProgramWalk, TheSessionEndsWhileAnyDialogOfTheMainMenuRuns) {
    std::set<std::string> reached;
    std::set<QAction*> done;
    OpenModules({2});
    for (const QPointer<QAction>& action : MainEntries(false)) {
        if (action.isNull() || !done.insert(action).second || !action->isEnabled() || !action->isVisible()) continue;
        if (kSkipped.count(S(action->objectName()))) continue;
        KeepModulesOpen();
        const std::string name = S(action->objectName());
        SCOPED_TRACE(name);
        EndTheSessionInTheDialogOf(*action, name, reached);
    }
    EXPECT_GE(reached.size(), 20u) << "the dialogs reached";
    EXPECT_TRUE(Faults.List().empty()) << Faults.List().size() << " faults:" << Listed(Faults.List());
}

// The same inside the dialogs that each module window's own menu opens,
// with that window open: its reports, filters, finders, editors of its
// lists. The window is made anew after each end, and its menu read again.
TEST_F(ProgramWalk, TheSessionEndsWhileAnyDialogOfAModuleWindowsOwnMenuRuns) {
    for (int module = 1; module <= 6; ++module) {
        OpenModules({module});
        std::set<std::string> reached;
        QWidget* window = Main().FindModuleWindow(module);
        ASSERT_NE(window, nullptr) << "module " << module;
        const std::size_t count = OwnMenuEntries(*window).size();
        EXPECT_GT(count, 0u) << "module " << module << " has no menu of its own";
        for (std::size_t i = 0; i < count; ++i) {
            KeepModulesOpen();
            window = Main().FindModuleWindow(module);
            ASSERT_NE(window, nullptr) << "module " << module;
            Main().OpenModule(module, false, false);
            Settle();
            // The menu is the window's anew after each end: its i-th entry.
            const std::vector<QAction*> entries = OwnMenuEntries(*window);
            if (i >= entries.size()) break;
            QAction* action = entries[i];
            if (!action->isEnabled() || !action->isVisible() || kSkipped.count(S(action->objectName()))) continue;
            const std::string name = "module " + std::to_string(module) + " " + S(action->objectName()) + " \"" +
                                     S(Shown(action->text())) + "\"";
            SCOPED_TRACE(name);
            EndTheSessionInTheDialogOf(*action, name, reached);
        }
        EXPECT_FALSE(reached.empty()) << "module " << module << ": no dialog reached";
        RecordProperty("DialogsReachedInModule" + std::to_string(module), int(reached.size()));
    }
    EXPECT_TRUE(Faults.List().empty()) << Faults.List().size() << " faults:" << Listed(Faults.List());
}

// Escape in a module window, its grids and the views it holds: nothing in
// the window hides; the window stays whole, in the window list and in the
// main menu.
TEST_F(ProgramWalk, EscapeNeverHidesHalfAModuleWindow) {
    for (const std::vector<int>& modules : std::vector<std::vector<int>>{{1}, {2}, {3}, {4}, {5}, {6}, {2, 4}}) {
        OpenModules(modules);
        for (int module : modules) {
            SCOPED_TRACE(Open() + "module " + std::to_string(module));
            QWidget* window = Main().FindModuleWindow(module);
            ASSERT_NE(window, nullptr);
            Main().OpenModule(module, false, false);
            Settle();
            std::vector<QPointer<QWidget>> targets;
            for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>())
                if (view->isVisible()) targets.emplace_back(view);
            for (QDialog* part : window->findChildren<QDialog*>())
                if (part->isVisible() && !part->isWindow()) targets.emplace_back(part);
            targets.emplace_back(window);
            for (const QPointer<QWidget>& target : targets) {
                if (target.isNull() || !target->isVisible()) continue;
                std::vector<QPointer<QWidget>> shown{window};
                for (QDialog* part : window->findChildren<QDialog*>())
                    if (part->isVisible() && !part->isWindow()) shown.emplace_back(part);
                if (auto* view = qobject_cast<QAbstractItemView*>(target.data()))
                    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->viewport()->rect().center());
                target->setFocus();
                QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : target.data(),
                                Qt::Key_Escape);
                Settle();
                const std::string where = S(target->objectName());
                for (const QPointer<QWidget>& part : shown)
                    EXPECT_TRUE(!part.isNull() && part->isVisible())
                        << "Escape in " << where << " hid " << (part.isNull() ? "a freed part" : S(part->objectName()));
                EXPECT_EQ(Main().FindModuleWindow(module), window) << "Escape in " << where;
                EXPECT_EQ(Main().ActiveChildModule(), module) << "Escape in " << where;
            }
        }
    }
}

// The Windows menu's two tilings differ: horizontally every window is as
// wide as the area, vertically as high.
TEST_F(ProgramWalk, TheTwoTilingsLayTheWindowsOutInTheirOwnDirection) {
    OpenModules({2, 4, 6});
    const QRect area = Main().MdiArea->viewport()->rect();
    for (const bool horizontal : {true, false}) {
        Main().Action(horizontal ? "AccMosaicoHorizontal" : "AccMosaicoVertical")->trigger();
        Settle();
        for (int module : {2, 4, 6}) {
            const QRect place = Main().FindModuleWindow(module)->parentWidget()->geometry();
            SCOPED_TRACE(std::to_string(module) + (horizontal ? " horizontal" : " vertical"));
            EXPECT_EQ(horizontal ? place.width() : place.height(), horizontal ? area.width() : area.height());
            EXPECT_NEAR(horizontal ? place.height() : place.width(), (horizontal ? area.height() : area.width()) / 3, 1);
        }
    }
}

std::string Rect(QRect r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// Three, four and six module windows tiled both ways: each frame is its
// tile, the tiles cover the area once, and each window lies within its
// frame, however much its parts ask for (the contacts window once ran about
// 230 px past the right edge of a third of the area, the tasks window about
// 430 px under the bottom of a third of its height). With
// VESORA_SCREENSHOT_DIR set each tiling is saved there as a picture.
TEST_F(ProgramWalk, EveryTiledWindowFitsItsTile) {
    Main().showNormal();
    Main().resize(1280, 1024);
    Settle();
    ASSERT_EQ(Main().size(), QSize(1280, 1024));
    for (const std::vector<int>& modules :
         std::vector<std::vector<int>>{{2, 4, 6}, {1, 3, 5}, {1, 2, 4, 6}, {2, 3, 4, 5}, {1, 2, 3, 4, 5, 6}}) {
        OpenModules(modules);
        for (const bool horizontal : {true, false}) {
            std::string step = horizontal ? "horizontal" : "vertical";
            for (int module : modules) step += " " + std::to_string(module);
            SCOPED_TRACE(step);
            Main().Action(horizontal ? "AccMosaicoHorizontal" : "AccMosaicoVertical")->trigger();
            Settle();
            const QRect area = Main().MdiArea->viewport()->rect();
            long long covered = 0;
            std::vector<QRect> frames;
            for (int module : modules) {
                QWidget* window = Main().FindModuleWindow(module);
                ASSERT_NE(window, nullptr) << module;
                auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget());
                ASSERT_NE(frame, nullptr) << module;
                const QRect place = frame->geometry();
                EXPECT_TRUE(area.contains(place)) << module << ": frame " << Rect(place) << " in " << Rect(area);
                EXPECT_TRUE(frame->contentsRect().contains(window->geometry()))
                    << module << ": window " << Rect(window->geometry()) << " in the frame's "
                    << Rect(frame->contentsRect());
                for (const QRect& other : frames)
                    EXPECT_FALSE(place.intersects(other)) << module << ": " << Rect(place) << " over " << Rect(other);
                frames.push_back(place);
                covered += static_cast<long long>(place.width()) * place.height();
            }
            EXPECT_EQ(covered, static_cast<long long>(area.width()) * area.height()) << "the tiles cover the area";
            if (const char* folder = std::getenv("VESORA_SCREENSHOT_DIR")) {
                std::string name = std::string(folder) + "/tiled_" + (horizontal ? "h" : "v");
                for (int module : modules) name += "_" + std::to_string(module);
                EXPECT_TRUE(Main().grab().save(QString::fromStdString(name + ".png")));
            }
        }
    }
}

// The printer's set-up keeps the choice: it does not offer to print.
TEST_F(ProgramWalk, ThePrinterSetUpDoesNotOfferToPrint) {
    QString ok;
    Dialogs().Answer = [&](QDialog& dialog) {
        if (dialog.objectName() != "PrinterSetupDialog") return false;
        for (QDialogButtonBox* buttons : dialog.findChildren<QDialogButtonBox*>())
            if (QPushButton* button = buttons->button(QDialogButtonBox::Ok)) ok = button->text();
        dialog.reject();
        return true;
    };
    Main().Action("AccConfigImpresora")->trigger();
    Settle();
    Dialogs().Answer = nullptr;
    EXPECT_EQ(Shown(ok), "Valider");
}

// What a user sees of the module windows: each one's place and size, the
// page shown in each of its tab sets and the marks of the pages that hold
// something.
struct TWindowsSeen {
    std::map<int, QRect> Places;
    std::map<std::string, int> Pages;
    std::map<std::string, bool> Marks;
    bool operator==(const TWindowsSeen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TWindowsSeen& seen) {
    for (const auto& [module, place] : seen.Places)
        out << "\n  window " << module << " at " << place.x() << "," << place.y() << " " << place.width() << "x"
            << place.height();
    for (const auto& [tabs, page] : seen.Pages) out << "\n  " << tabs << " on page " << page;
    for (const auto& [tab, marked] : seen.Marks)
        if (marked) out << "\n  " << tab << " marked";
    return out;
}

// A backup closes the module windows for its copy; those open before it
// come back after it as they were, the active one in front.
TEST_F(ProgramWalk, ABackupLeavesEveryModuleWindowAsItWas) {
    TDataSet* contacts = Program().DataModule()->GetModuleQuery(2);
    ASSERT_NE(contacts, nullptr);
    if (!contacts->Active()) contacts->Open();
    contacts->Append();
    contacts->FieldByName("Nombre")->SetAsString("Durand");
    contacts->FieldByName("Notas")->SetAsString("Rappeler en janvier");
    contacts->Post();
    const std::string folder = Folder / "sauvegardes";
    const auto seen = [this] {
        TWindowsSeen what;
        for (int module = 1; module <= 6; ++module) {
            QWidget* window = Main().FindModuleWindow(module);
            if (window == nullptr) continue;
            what.Places[module] = window->parentWidget()->geometry();
            for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
                // Its own pages, not those of an editor it keeps hidden.
                if (tabs->window() != window->window()) continue;
                const std::string name = std::to_string(module) + "." + S(tabs->objectName());
                what.Pages[name] = tabs->currentIndex();
                for (int i = 0; i < tabs->count(); ++i)
                    what.Marks[name + "." + std::to_string(i)] = !tabs->tabIcon(i).isNull();
            }
        }
        return what;
    };
    for (const std::vector<int>& modules : std::vector<std::vector<int>>{{2, 4}, {1, 2, 3, 4, 5, 6}, {3, 1}}) {
        OpenModules(modules);
        SCOPED_TRACE(Open());
        // Every window in a place and on a page of its own choosing.
        int step = 0;
        for (int module : modules) {
            QMdiSubWindow* sub = qobject_cast<QMdiSubWindow*>(Main().FindModuleWindow(module)->parentWidget());
            ASSERT_NE(sub, nullptr);
            sub->showNormal();
            sub->setGeometry(20 * step, 15 * step, 700 + 10 * step, 460 + 8 * step);
            for (QTabWidget* tabs : sub->widget()->findChildren<QTabWidget*>())
                if (tabs->count() > 1) tabs->setCurrentIndex(1);
            ++step;
        }
        Main().OpenModule(modules.front(), false, false);
        Settle();
        const TWindowsSeen before = seen();
        ASSERT_EQ(before.Places.size(), modules.size());
        Dialogs().Answer = [&](QDialog& dialog) {
            if (dialog.objectName() != "FormHacerBackup") return false;
            auto& backup = static_cast<TFormHacerBackup&>(dialog);
            backup.edDirBackup->setText(QString::fromStdString(folder));
            backup.BtnAceptar->click();
            return true;
        };
        // Each backup into a new folder, so that none asks to overwrite.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const std::size_t shown = DialogsShown();
        Main().Action("AccBackup")->trigger();
        Settle();
        Dialogs().Answer = nullptr;
        EXPECT_EQ(DialogsShown(), shown + 1);
        EXPECT_FALSE(std::filesystem::is_empty(folder)) << "the backup ran";
        EXPECT_EQ(seen(), before);
        EXPECT_EQ(Main().ActiveChildModule(), modules.front());
    }
}

// The right-click menus of every grid of the module windows, over its
// column titles and over its rows: a menu opens at each place; a plain
// grid's menu holds its window's record commands and "Configuration de
// table", whose "Champs visibles" opens the column chooser.
class ProgramWalkGridMenus : public ProgramWalk {
protected:
    // The page that holds the widget is brought to the front.
    static void BringForward(QWidget& widget) {
        for (QWidget* child = &widget; child->parentWidget() != nullptr; child = child->parentWidget()) {
            auto* stack = qobject_cast<QStackedWidget*>(child->parentWidget());
            if (stack == nullptr) continue;
            if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget()))
                tabs->setCurrentIndex(tabs->indexOf(child));
            else
                stack->setCurrentWidget(child);
        }
    }
    // The grids of a window: its item views that show column titles.
    static std::vector<QPointer<QAbstractItemView>> Grids(QWidget& window) {
        std::vector<QPointer<QAbstractItemView>> grids;
        for (QAbstractItemView* view : window.findChildren<QAbstractItemView*>()) {
            if (view->window() != window.window()) continue;
            auto* table = qobject_cast<QTableView*>(view);
            auto* tree = qobject_cast<QTreeView*>(view);
            QHeaderView* header = table != nullptr ? table->horizontalHeader() : tree != nullptr ? tree->header() : nullptr;
            if (header != nullptr && !header->isHidden() && qobject_cast<QHeaderView*>(view) == nullptr)
                grids.emplace_back(view);
        }
        return grids;
    }
    static QHeaderView* HeaderOf(QAbstractItemView& view) {
        if (auto* table = qobject_cast<QTableView*>(&view)) return table->horizontalHeader();
        return static_cast<QTreeView&>(view).header();
    }
    // The menu a right-click at the point opens, as the user's mouse gives it.
    static QMenu* RightClick(QWidget& target, QPoint at) {
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        QTest::mouseClick(&target, Qt::RightButton, {}, at);
        QApplication::processEvents();
        if (qobject_cast<QMenu*>(QApplication::activePopupWidget()) == nullptr) {
            // A platform that makes no context-menu event of the click.
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, target.mapToGlobal(at));
            QApplication::sendEvent(&target, &event);
            QApplication::processEvents();
        }
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    static QAction* Entry(const QMenu& menu, const QString& text) {
        for (QAction* action : menu.actions())
            if (action->isVisible() && Shown(action->text()) == text) return action;
        return nullptr;
    }
};

TEST_F(ProgramWalkGridMenus, EveryGridsTitlesAndRowsOpenTheMenuTheWindowGivesThem) {
    Watch(false);
    int grids = 0;
    for (int module = 1; module <= 6; ++module) {
        OpenModules({module});
        QWidget* window = Main().FindModuleWindow(module);
        ASSERT_NE(window, nullptr);
        for (const QPointer<QAbstractItemView>& view : Grids(*window)) {
            if (view.isNull()) continue;
            ++grids;
            BringForward(*view);
            Settle();
            // A record list of the module (a plain data grid), a grid of the
            // library, or another table (a sheet, a memo's rows, a record view).
            const bool plain = qobject_cast<TDBGrid*>(view.data()) != nullptr;
            const bool library = qobject_cast<grid::TGrid*>(view->parentWidget()) != nullptr ||
                                 view->parentWidget()->inherits("vesora::grid::TGridTableView");
            QHeaderView* header = HeaderOf(*view);
            int first = 0;
            while (first < header->count() && header->isSectionHidden(header->logicalIndex(first))) ++first;
            const QPoint title(header->sectionViewportPosition(header->logicalIndex(first)) + 5, header->height() / 2);
            const struct {
                const char* Place;
                QWidget* Target;
                QPoint At;
            } places[] = {{"titles", header->viewport(), title},
                          {"rows", view->viewport(), QPoint(20, view->viewport()->height() - 10)}};
            for (const auto& place : places) {
                const bool titles = std::string_view(place.Place) == "titles";
                // A grid of the library opens its record menu over a record
                // only; a record view has no column titles.
                if ((library && !titles) || (titles && header->height() == 0)) continue;
                std::string named;
                for (QWidget* up = view; up != window && named.empty(); up = up->parentWidget()) named = S(up->objectName());
                const std::string where = "module " + std::to_string(module) + " " + named + " (" +
                                          view->metaObject()->className() + ") " + place.Place;
                SCOPED_TRACE(where);
                const auto before = TopLevels();
                QMenu* menu = RightClick(*place.Target, place.At);
                if (menu == nullptr) {
                    Faults.Add(where, "the right-click opens no menu");
                    continue;
                }
                std::set<const QMenu*> seen;
                Check().Menu(where, *menu, seen);
                if (library && Entry(*menu, "Exporter les données de la table") == nullptr)
                    Faults.Add(where, "the table's menu has no export");
                if (!plain) {
                    menu->close();
                    continue;
                }
                int records = 0;
                for (QAction* action : menu->actions())
                    if (action->isVisible() && !action->isSeparator() && action->menu() == nullptr) ++records;
                if (records == 0) Faults.Add(where, "the menu has no record command");
                // The history pane's are the history commands.
                const QList<QAction*> entries = menu->actions();
                if (view->objectName() == "DbGridHistorial" &&
                    std::none_of(entries.begin(), entries.end(),
                                 [](QAction* action) { return action->objectName() == "AccEditarHistorial"; }))
                    Faults.Add(where, "the menu has no history command");
                QAction* config = Entry(*menu, "Configuration de table");
                if (config == nullptr || config->menu() == nullptr) {
                    Faults.Add(where, "the menu has no \"Configuration de table\"");
                    menu->close();
                    continue;
                }
                QAction* choose = Entry(*config->menu(), "Champs visibles");
                if (choose == nullptr || Entry(*config->menu(), "Restaurer les champs de table") == nullptr) {
                    Faults.Add(where, "\"Configuration de table\" lacks its column entries");
                    menu->close();
                    continue;
                }
                menu->close();
                const std::size_t shown = DialogsShown();
                choose->trigger();
                AfterStep(where + " Champs visibles", before);
                if (DialogsShown() != shown + 1 || Dialogs().Dialogs.back() != "FormConfigDbGrid")
                    Faults.Add(where, "\"Champs visibles\" opens no column chooser");
            }
        }
    }
    EXPECT_GE(grids, 9) << "the grids walked";
    EXPECT_TRUE(Faults.List().empty()) << Faults.List().size() << " faults:" << Listed(Faults.List());
}

}  // namespace
}  // namespace vesora
