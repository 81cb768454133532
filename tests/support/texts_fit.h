// For the tests of windows: the texts a window shows cut by their own box.
// A label, button, text box, list box or column header narrower than its text
// (measured with the widget's own font and its style's margins), a line of
// text lower than its font, a text hidden by the edge of what holds it, and
// two texts drawn over each other are each a cut text.
#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>
#include <QToolButton>

#include <string>
#include <vector>

namespace vesora::testing {

// A text as drawn: the accelerator marks and a menu shortcut's tab gone.
inline QString DrawnText(QString text) {
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

// The widest line of the text in the font.
inline int TextWidth(const QFontMetrics& metrics, const QString& text) {
    int widest = 0;
    for (const QString& line : DrawnText(text).split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

// The part of the widget that its parents leave visible, in its own
// coordinates: a scroll area's view clips by design and ends the search.
inline QRect VisiblePart(const QWidget& widget) {
    QRect visible = widget.rect();
    const QWidget* child = &widget;
    QPoint offset(0, 0);
    for (const QWidget* parent = widget.parentWidget(); parent != nullptr && !child->isWindow();
         child = parent, parent = parent->parentWidget()) {
        offset += child->pos();
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(parent); area != nullptr && area->viewport() == child)
            break;
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
            area != nullptr && area->viewport() == parent)
            break;
        visible &= parent->rect().translated(-offset);
    }
    return visible;
}

struct TTextBox {
    const QWidget* Widget;
    QString Text;
    int Needed;     // width its text takes with the style's margins
    int Available;  // width it has
};

// The text a widget shows and the width it needs, when it shows one that
// can be cut.
inline bool ShownText(const QWidget& widget, TTextBox& box) {
    box = {&widget, {}, 0, widget.width()};
    const QFontMetrics metrics(widget.font());
    QStyle* style = widget.style();
    if (auto* label = qobject_cast<const QLabel*>(&widget)) {
        if (label->text().isEmpty() || label->wordWrap() || label->hasScaledContents()) return false;
        box.Text = label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text())
                       ? [&] { QTextDocument d; d.setHtml(label->text()); return d.toPlainText(); }()
                       : label->text();
        box.Needed = label->sizeHint().width();
        return true;
    }
    if (auto* button = qobject_cast<const QRadioButton*>(&widget)) {
        box.Text = button->text();
        box.Needed = button->sizeHint().width();
        return !box.Text.isEmpty();
    }
    if (auto* button = qobject_cast<const QCheckBox*>(&widget)) {
        box.Text = button->text();
        box.Needed = button->sizeHint().width();
        return !box.Text.isEmpty();
    }
    if (auto* button = qobject_cast<const QToolButton*>(&widget)) {
        if (button->text().isEmpty() || button->toolButtonStyle() == Qt::ToolButtonIconOnly ||
            (button->toolButtonStyle() == Qt::ToolButtonFollowStyle && !button->icon().isNull()))
            return false;
        box.Text = button->text();
        box.Needed = button->sizeHint().width();
        return true;
    }
    if (auto* button = qobject_cast<const QPushButton*>(&widget)) {
        if (button->text().isEmpty()) return false;
        box.Text = button->text();
        // The button's contents with the style's margins, without the
        // least width some styles give every button that has a text.
        QStyleOptionButton option;
        option.initFrom(button);
        option.features = button->autoDefault() ? QStyleOptionButton::AutoDefaultButton : QStyleOptionButton::None;
        if (button->isDefault()) option.features |= QStyleOptionButton::DefaultButton;
        if (button->menu() != nullptr) option.features |= QStyleOptionButton::HasMenu;
        int contents = TextWidth(metrics, button->text());
        if (!button->icon().isNull()) contents += button->iconSize().width() + 4;
        if (button->menu() != nullptr) contents += style->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, button);
        box.Needed = style->sizeFromContents(QStyle::CT_PushButton, &option, QSize(contents, metrics.height()), button)
                         .width();
        return true;
    }
    if (auto* edit = qobject_cast<const QLineEdit*>(&widget)) {
        box.Text = edit->displayText();
        if (box.Text.isEmpty()) return false;
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.rect = edit->rect();
        option.lineWidth = edit->hasFrame() ? style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
        option.midLineWidth = 0;
        option.state |= QStyle::State_Sunken;
        QRect contents = style->subElementRect(QStyle::SE_LineEditContents, &option, edit);
        contents = contents.marginsRemoved(edit->textMargins());
        // The line edit's own margin on each side of its text.
        box.Available = contents.width() - 2 * 2;
        box.Needed = metrics.horizontalAdvance(box.Text);
        return true;
    }
    if (auto* combo = qobject_cast<const QComboBox*>(&widget)) {
        if (combo->isEditable() || combo->currentText().isEmpty()) return false;  // its line edit shows the text
        box.Text = combo->currentText();
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = false;
        option.frame = combo->hasFrame();
        option.currentText = box.Text;
        option.subControls = QStyle::SC_All;
        const QRect field = style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        box.Available = field.width() - 2;
        box.Needed = metrics.horizontalAdvance(box.Text);
        if (!combo->itemIcon(combo->currentIndex()).isNull()) box.Needed += combo->iconSize().width() + 4;
        return true;
    }
    if (auto* group = qobject_cast<const QGroupBox*>(&widget)) {
        if (group->title().isEmpty()) return false;
        box.Text = group->title();
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        if (group->isCheckable()) option.subControls |= QStyle::SC_GroupBoxCheckBox;
        box.Needed = style->sizeFromContents(QStyle::CT_GroupBox, &option,
                                             QSize(TextWidth(metrics, group->title() + u' '), metrics.height()), group)
                         .width();
        return true;
    }
    return false;
}

// Each cut text of the window's visible widgets, as "<widget>: "<text>"
// <why>"; the widgets of other windows (its dialogs, the windows of an MDI
// area) are theirs.
inline std::vector<std::string> CutTexts(const QWidget& window) {
    std::vector<std::string> cut;
    const auto name = [](const QWidget& widget) {
        QString path = widget.objectName().isEmpty() ? QString(widget.metaObject()->className()) : widget.objectName();
        return path.toStdString();
    };
    const auto add = [&](const QWidget& widget, const QString& text, const std::string& why) {
        cut.push_back(name(widget) + ": \"" + DrawnText(text).toStdString() + "\" " + why);
    };
    const QList<QWidget*> widgets = window.findChildren<QWidget*>();
    std::vector<TTextBox> shown;
    for (QWidget* widget : widgets) {
        if (!widget->isVisibleTo(&window) || !widget->isVisible() || widget->window() != window.window()) continue;
        if (qobject_cast<QMenu*>(widget) != nullptr) continue;
        if (auto* header = qobject_cast<QHeaderView*>(widget)) {
            auto* view = qobject_cast<QAbstractItemView*>(header->parentWidget());
            if (header->orientation() != Qt::Horizontal || header->model() == nullptr || view == nullptr) continue;
            for (int i = 0; i < header->count(); ++i) {
                if (header->isSectionHidden(i)) continue;
                const QString title = header->model()->headerData(i, Qt::Horizontal).toString();
                if (title.isEmpty()) continue;
                // A title the model sets in a font of its own (a bold one) is drawn in it.
                const QVariant font = header->model()->headerData(i, Qt::Horizontal, Qt::FontRole);
                const QFontMetrics metrics(font.canConvert<QFont>() ? font.value<QFont>() : header->font());
                QStyleOptionHeader option;
                option.initFrom(header);
                option.section = i;
                option.text = title;
                option.fontMetrics = metrics;
                option.iconAlignment = Qt::AlignVCenter;
                const QSize size = header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header);
                int needed = size.width();
                // A header that shows the sort order keeps room for its arrow in every column.
                if (header->isSortIndicatorShown())
                    needed += size.height() + header->style()->pixelMetric(QStyle::PM_HeaderMargin, &option, header);
                const int has = header->sectionSize(i);
                if (has < needed)
                    add(*view, title, "column " + std::to_string(i) + " needs " + std::to_string(needed) +
                                            " px, has " + std::to_string(has));
            }
            continue;
        }
        TTextBox box;
        if (!ShownText(*widget, box)) continue;
        const QRect visible = VisiblePart(*widget);
        const int hidden = widget->width() - visible.width();
        const int has = box.Available - hidden;
        if (has < box.Needed)
            add(*widget, box.Text, "needs " + std::to_string(box.Needed) + " px, has " + std::to_string(has));
        else if (visible.height() < QFontMetrics(widget->font()).height())
            add(*widget, box.Text, "is " + std::to_string(visible.height()) + " px high, lower than its text");
        shown.push_back(box);
    }
    // Texts drawn over each other: two of one parent that overlap.
    for (std::size_t i = 0; i < shown.size(); ++i)
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            const QWidget& a = *shown[i].Widget;
            const QWidget& b = *shown[j].Widget;
            if (a.parentWidget() != b.parentWidget()) continue;
            const QRect both = a.geometry() & b.geometry();
            if (both.width() > 2 && both.height() > 2)
                add(a, shown[i].Text, "lies over \"" + DrawnText(shown[j].Text).toStdString() + "\" (" + name(b) + ")");
        }
    return cut;
}

}  // namespace vesora::testing
