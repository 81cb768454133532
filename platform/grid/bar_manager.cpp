// Toolbar layouts of a form.
#include "platform/grid/bar_manager.h"

#include <QAction>
#include <QMainWindow>
#include <QToolBar>
#include <QWidget>
#include <algorithm>

#include "platform/grid/layout_storage.h"
#include "platform/os/text_case.h"

namespace vesora::grid {

namespace {

// Writes the order, visibility and dock area of a form's toolbars to ini text and applies such
// text to them again. Store begins from the text last restored and overwrites its own keys;
// Restore keeps the parsed text in saved_ and then looks up the live bar for each stored one by
// object name. Both derive their section names from the object names of the form and the manager,
// so those names must be set, and be the same, whenever either runs.
constexpr int kMaxBars = 100;
constexpr int kMaxItems = 1000;

// Empty pieces are dropped, so "a;;b" gives "a" and "b". At the last piece find returns npos,
// which min turns into the text's length; at then passes that length and ends the loop.
std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= text.size() && parts.size() < std::size_t(kMaxItems)) {
        const std::size_t end = std::min(text.find(';', at), text.size());
        if (end > at) parts.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

}  // namespace

TBarManager::TBarManager(QWidget* form) : QObject(form) {}

std::string TBarManager::FormName() const { return parent() != nullptr ? parent()->objectName().toStdString() : ""; }

void TBarManager::AddBar(QToolBar* bar) { bars_.emplace_back(bar); }

// A QPointer turns null when its toolbar is deleted, so deleted bars drop out here and the indexes
// Store gives to BarSection stay consecutive.
std::vector<QToolBar*> TBarManager::Bars() const {
    std::vector<QToolBar*> bars;
    for (const auto& bar : bars_)
        if (bar) bars.push_back(bar);
    return bars;
}

int TBarManager::ItemCount() const {
    int count = 0;
    for (QToolBar* bar : Bars()) count += int(bar->actions().size());
    return count;
}

std::string TBarManager::BarSection(int index) const {
    return FormName() + "." + Name() + ".Bar" + std::to_string(index);
}

std::string TBarManager::Store() const {
    // Starting from a copy of the saved state carries along the keys not written below; BarCount
    // then tells Restore how many bar sections to read.
    TIniText ini = saved_;
    const std::string section = FormName() + "." + Name();
    const auto bars = Bars();
    ini.WriteInteger(section, "BarCount", int(bars.size()));
    for (std::size_t i = 0; i < bars.size(); ++i) {
        QToolBar* bar = bars[i];
        const std::string key = BarSection(int(i));
        ini.Write(key, "Name", bar->objectName().toStdString());
        ini.Write(key, "Caption", bar->windowTitle().toStdString());
        // isHidden reads the bar's own state; isVisible would also be false while the form itself
        // is not shown.
        ini.WriteBool(key, "Visible", !bar->isHidden());
        if (auto* window = qobject_cast<QMainWindow*>(bar->parentWidget()))
            ini.WriteInteger(key, "Area", int(window->toolBarArea(bar)));
        std::string items, hidden;
        for (QAction* action : bar->actions()) {
            const std::string name = action->objectName().toStdString();
            // An action without an object name, such as a plain separator, could not be found
            // again by Restore.
            if (name.empty()) continue;
            items += (items.empty() ? "" : ";") + name;
            if (!action->isVisible()) hidden += (hidden.empty() ? "" : ";") + name;
        }
        ini.Write(key, "Items", items);
        ini.Write(key, "Hidden", hidden);
    }
    return ini.Text();
}

void TBarManager::Restore(std::string_view text) {
    const TIniText ini = TIniText::Parse(text);
    const std::string section = FormName() + "." + Name();
    // Checked before saved_ or a bar is touched, so a text for another form leaves both as they
    // were.
    if (!ini.HasSection(section)) throw ELayoutError("La configuration ne contient aucune barre d'outils de " + section);
    saved_ = ini;
    const auto bars = Bars();
    const int count = ini.ReadInteger(section, "BarCount", 0, 0, kMaxBars);
    for (int i = 0; i < count; ++i) {
        const std::string key = BarSection(i);
        const std::string name = ini.Read(key, "Name");
        const auto found = std::find_if(bars.begin(), bars.end(),
                                        [&](QToolBar* bar) { return SameText(bar->objectName().toStdString(), name); });
        if (name.empty() || found == bars.end()) continue;
        QToolBar* bar = *found;
        bar->setVisible(ini.ReadBool(key, "Visible", !bar->isHidden()));
        if (auto* window = qobject_cast<QMainWindow*>(bar->parentWidget())) {
            const int area = ini.ReadInteger(key, "Area", int(window->toolBarArea(bar)), 1, 8);
            // Qt's areas are the single bits 1, 2, 4 and 8, so a value such as 3 lies within the
            // bounds but names no area; the bar then stays where it is.
            if (area == Qt::LeftToolBarArea || area == Qt::RightToolBarArea || area == Qt::TopToolBarArea ||
                area == Qt::BottomToolBarArea)
                window->addToolBar(Qt::ToolBarArea(area), bar);
        }
        // The stored order first, then the actions the text does not know.
        const std::vector<std::string> order = Split(ini.Read(key, "Items"));
        const std::vector<std::string> hidden = Split(ini.Read(key, "Hidden"));
        QList<QAction*> actions = bar->actions();
        QList<QAction*> arranged;
        // With actions A, B, C and a stored order "C;A", arranged becomes C, A and then B from the
        // loop below. The contains test keeps an action from being placed twice.
        for (const std::string& item : order)
            for (QAction* action : actions)
                if (!arranged.contains(action) && SameText(action->objectName().toStdString(), item)) arranged.append(action);
        for (QAction* action : actions)
            if (!arranged.contains(action)) arranged.append(action);
        if (arranged != actions) {
            // removeAction detaches an action without deleting it, so the same objects can be
            // added again in the new order.
            for (QAction* action : actions) bar->removeAction(action);
            bar->addActions(arranged);
        }
        for (QAction* action : arranged) {
            const std::string own = action->objectName().toStdString();
            if (own.empty()) continue;
            const bool isHidden =
                std::any_of(hidden.begin(), hidden.end(), [&](const std::string& h) { return SameText(h, own); });
            const bool known =
                std::any_of(order.begin(), order.end(), [&](const std::string& o) { return SameText(o, own); });
            // An action missing from the stored items keeps its present visibility, since the text
            // says nothing about it.
            if (known) action->setVisible(!isHidden);
        }
    }
}

}  // namespace vesora::grid
