// Writing translated texts into a form's components.
#include "foundation/forms/form_translation.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QMenu>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include "foundation/forms/base_form.h"
#include "foundation/forms/radio_group.h"
#include "platform/ui/qt_paint.h"

namespace vesora {
namespace {

// Puts translated texts into a form one row at a time. FindComponent turns a name into a handle
// through an index built at the first look-up, and Apply tests that handle against one Qt class
// after another, writes the property if the kind takes it and returns. The two share
// componentsTaken_: a row that rebuilds items clears it, so the next look-up walks the form again.
// Finish belongs after the last text, because it measures buttons with their new captions.
QStringList Lines(const std::string& text) {
    QString all = ui::Q(text);
    // The pair goes first: "A\r\nB" must give two lines, and replacing the lone "\r" first would
    // give "A", "" and "B". Empty lines are kept, so a text ending in a break yields one more,
    // empty, line.
    all.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    all.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return all.split(QLatin1Char('\n'));
}

void SetHint(QWidget* widget, const QString& text) {
    widget->setToolTip(text);
    widget->setStatusTip(text);
}

// A group box whose design holds its radio buttons.
QList<QRadioButton*> DesignedRadioButtons(QObject* object) {
    auto* box = qobject_cast<QGroupBox*>(object);
    // TRadioGroup is left out because its buttons are replaced through SetItems. Only direct
    // children count, so buttons in a nested box belong to that box. An empty list sends Apply on
    // to the general widget rules.
    if (!box || qobject_cast<TRadioGroup*>(object)) return {};
    return box->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
}

}  // namespace

std::string TFormTranslation::ClassName() const { return form_.ClassName(); }
std::string TFormTranslation::ComponentName() const { return form_.ComponentName(); }
// The flag lives in the form, so it outlasts this object and another target made for the same form
// sees it.
bool TFormTranslation::Translated() const { return form_.fTraducido; }
void TFormTranslation::SetTranslated() { form_.fTraducido = true; }

TTranslatedComponent TFormTranslation::FindComponent(const std::string& name) {
    const QString wanted = ui::Q(name);
    if (wanted.isEmpty()) return {};
    if (!componentsTaken_) {
        // One walk over the form's components serves all its rows.
        components_.clear();
        for (QObject* child : form_.findChildren<QObject*>()) {
            // Names differing only in case share a key, so "BtnOk" and "btnok" are one entry and
            // the first one met keeps it.
            const QString key = child->objectName().toCaseFolded();
            if (!key.isEmpty() && !components_.contains(key)) components_.insert(key, child);
        }
        componentsTaken_ = true;
    }
    // The entries are QPointers: a component destroyed since the walk reads as null and counts as
    // not found. The name handed back is the component's own spelling, not the one asked for.
    QObject* child = components_.value(wanted.toCaseFolded());
    if (child == nullptr) return {};
    return {child, child->objectName().toStdString()};
}

std::string TFormTranslation::Apply(const TTranslatedComponent& component, const std::string& property,
                                    const std::string& text) {
    // The handle must come from FindComponent and its object must still be alive, since the cast
    // checks neither.
    auto* object = static_cast<QObject*>(component.Handle);
    // Items may replace components (a radio group's buttons).
    if (property == "Items") componentsTaken_ = false;
    const QString value = ui::Q(text);
    if (auto* action = qobject_cast<QAction*>(object)) {
        if (property == "Caption") action->setText(value);
        if (property == "Hint") {
            action->setToolTip(value);
            action->setStatusTip(value);
        }
        return "";
    }
    // A QMenu is also a QWidget, so it has to be caught before the general rules at the end, which
    // would set its window title.
    if (auto* menu = qobject_cast<QMenu*>(object)) {
        if (property == "Caption") menu->setTitle(value);
        if (property == "Hint") menu->menuAction()->setToolTip(value);
        return "";
    }
    if (auto* combo = qobject_cast<QComboBox*>(object)) {
        if (property == "Hint") SetHint(combo, value);
        if (property == "Items") {
            // The choice goes with the old items; a selection made before the translation is not
            // carried over.
            combo->clear();
            combo->addItems(Lines(text));
        }
        return "";
    }
    if (auto* tabs = qobject_cast<QTabWidget*>(object)) {
        if (property == "Hint") SetHint(tabs, value);
        if (property == "Items") {
            const QStringList lines = Lines(text);
            // The pages stay, only their titles change. With three pages and two lines the third
            // page keeps its title, and surplus lines are ignored.
            for (int i = 0; i < tabs->count() && i < lines.size(); ++i) tabs->setTabText(i, lines[i]);
        }
        return "";
    }
    if (auto* bar = qobject_cast<QTabBar*>(object)) {
        if (property == "Hint") SetHint(bar, value);
        if (property == "Items") {
            while (bar->count() > 0) bar->removeTab(0);
            for (const QString& line : Lines(text)) bar->addTab(line);
        }
        return "";
    }
    if (auto* group = qobject_cast<TRadioGroup*>(object)) {
        if (property == "Caption") group->setTitle(value);
        if (property == "Hint") SetHint(group, value);
        if (property == "Items") group->SetItems(Lines(text));
        return "";
    }
    if (const QList<QRadioButton*> buttons = DesignedRadioButtons(object); !buttons.isEmpty()) {
        auto* box = static_cast<QGroupBox*>(object);
        if (property == "Caption") box->setTitle(value);
        if (property == "Items") {
            const QStringList lines = Lines(text);
            // Compared before any caption is written, so a refused row leaves every button as it
            // was. A final line break counts: "A\nB\n" is three lines and is refused for two
            // buttons. This is the only path that returns a message.
            if (lines.size() != buttons.size())
                return "N\u00FAmero de campos no coincide en tcxRadioGroup " + box->objectName().toStdString();
            for (int i = 0; i < buttons.size(); ++i) buttons[i]->setText(lines[i]);
        }
        return "";
    }
    // The date and calculator buttons take their pop-up's title only.
    if (object->metaObject()->indexOfProperty("Titulo") >= 0) {
        if (property == "Titulo") object->setProperty("Titulo", value);
        return "";
    }
    if (property != "Caption" && property != "Hint") return "";
    // Such a button mirrors its default action, so a text set here would be lost at the action's
    // next change.
    if (auto* tool = qobject_cast<QToolButton*>(object); tool && tool->defaultAction()) return "";
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return "";
    if (property == "Caption") {
        // QGroupBox has a title but no "text" property; without this test its caption would end up
        // as a window title.
        if (auto* box = qobject_cast<QGroupBox*>(widget))
            box->setTitle(value);
        else if (widget->metaObject()->indexOfProperty("text") >= 0)
            widget->setProperty("text", value);
        else
            widget->setWindowTitle(value);
    }
    if (property == "Hint") SetHint(widget, value);
    return "";
}

void TFormTranslation::SetCaption(const std::string& text) { form_.setWindowTitle(ui::Q(text)); }

void TFormTranslation::Finish() {
    for (QToolButton* button : form_.findChildren<QToolButton*>()) {
        const auto mode = button->popupMode();
        if (mode == QToolButton::DelayedPopup || !button->menu()) continue;
        button->setPopupMode(QToolButton::DelayedPopup);
        button->setPopupMode(mode);
        button->adjustSize();
    }
}

}  // namespace vesora
