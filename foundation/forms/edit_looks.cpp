// Edit looks and the focus highlight.
#include "foundation/forms/edit_looks.h"

#include <QAction>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <cstdint>

#include "foundation/appearance.h"
#include "foundation/edit_validation.h"
#include "foundation/forms/control_events.h"
#include "foundation/forms/db_edit.h"
#include "foundation/forms/form_appearance.h"
#include "foundation/forms/live_spelling.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/typed_fields.h"
#include "platform/ui/qt_paint.h"

namespace vesora::UtilSistema {
namespace {

// Sets the looks of controls by their widget class: read-only state, frame, base colour and
// enabled state, for one control or a whole container. It also runs the focus highlight, where
// entering a control remembers its colour and a numeric field's display format, and leaving puts
// them back. Both memories are single static records for the whole program, so they serve one
// focused control at a time and each enter relies on its matching exit. Container routines pick
// the controls and pass them to the single-control ones.
bool IsEdit(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
           qobject_cast<const QTextEdit*>(w);
}
bool IsDateEditor(const QWidget* w) { return qobject_cast<const QDateTimeEdit*>(w); }
bool IsList(const QWidget* w) { return qobject_cast<const QListView*>(w) && !qobject_cast<const QTableView*>(w); }
bool IsCheckList(const QWidget* w) {
    auto* list = qobject_cast<const QListWidget*>(w);
    if (!list) return false;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->flags() & Qt::ItemIsUserCheckable) return true;
    return false;
}

// Kinds without a read-only flag, such as combo boxes and lists, answer false, so for them
// EditableNow depends on the enabled state.
bool ReadOnly(const QWidget* w) {
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->isReadOnly();
    if (auto* e = qobject_cast<const QPlainTextEdit*>(w)) return e->isReadOnly();
    if (auto* e = qobject_cast<const QTextEdit*>(w)) return e->isReadOnly();
    if (auto* e = qobject_cast<const QAbstractSpinBox*>(w)) return e->isReadOnly();
    return false;
}

void SetReadOnly(QWidget* w, bool readOnly) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->setReadOnly(readOnly);
    if (auto* e = qobject_cast<QPlainTextEdit*>(w)) e->setReadOnly(readOnly);
    if (auto* e = qobject_cast<QTextEdit*>(w)) e->setReadOnly(readOnly);
    if (auto* e = qobject_cast<QAbstractSpinBox*>(w)) e->setReadOnly(readOnly);
}

void SetFlat(QWidget* w, bool flat) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->setFrame(!flat);
    else if (auto* e = qobject_cast<QAbstractSpinBox*>(w)) e->setFrame(!flat);
    else if (auto* f = qobject_cast<QFrame*>(w)) f->setFrameShape(flat ? QFrame::NoFrame : QFrame::StyledPanel);
}

void SetColor(QWidget* w, std::uint32_t color) {
    QPalette palette = w->palette();
    // Sets the Base role for all colour groups, so the colour also holds while the window is
    // inactive or the control disabled.
    palette.setColor(QPalette::Base, ui::ColorValueToQColor(color));
    w->setPalette(palette);
}

QColor BaseColor(const QWidget* w) { return w->palette().color(QPalette::Active, QPalette::Base); }

// The dataset behind a data-aware control, when it has one.
TDataSet* DataSetOf(const QWidget* w) {
    auto* edit = qobject_cast<const TDBEdit*>(w);
    return edit && edit->DataSource() ? edit->DataSource()->DataSet() : nullptr;
}

// A data-aware edit counts as not editable while its dataset only browses, even if the widget
// itself accepts input.
bool EditableNow(const QWidget* w) {
    if (ReadOnly(w) || !w->isEnabled()) return false;
    if (TDataSet* ds = DataSetOf(w)) return ds->State() != dsBrowse;
    return true;
}

bool IsTextEditor(const QWidget* w) {
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->echoMode() == QLineEdit::Normal && e->inputMask().isEmpty();
    return qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w);
}

// The display format of a numeric field shown raw while its edit has the focus.
struct TSavedFormat {
    bool saved = false;
    std::string format;
};
TSavedFormat& SavedFormat() {
    static TSavedFormat saved;
    return saved;
}

// Gives a pointer into the field itself, so callers change the format in place. Currency fields
// and other types give null. A null field also gives null, because dynamic_cast passes null
// through and real is tested before the field is read.
std::string* FormatOf(TField* field) {
    if (auto* integer = dynamic_cast<TIntegerField*>(field)) return &integer->DisplayFormat;
    auto* real = dynamic_cast<TFloatField*>(field);
    if (real && !real->Currency && field->DataType() == ftFloat) return &real->DisplayFormat;
    return nullptr;
}

struct TFocusMemory {
    // QPointer turns null when the widget is destroyed, so the memory cannot point to a deleted
    // control.
    QPointer<QWidget> control;
    QColor color;
};
TFocusMemory& FocusMemory() {
    static TFocusMemory memory;
    return memory;
}

template <class F>
void ForEachChild(QWidget* container, F f) {
    // The search is recursive, so it also reaches the line edit inside an editable combo box or a
    // date editor.
    for (QWidget* w : container->findChildren<QWidget*>()) {
        if (!w->isWindow()) f(w);
    }
}

}  // namespace

void SetControlEditable(QWidget* control, int mode, bool flat) {
    if (!control) return;
    if (mode == 0 || mode == 1) {
        const bool editable = mode == 1;
        SetReadOnly(control, !editable);
        if (flat) SetFlat(control, !editable);
        if (!qobject_cast<QComboBox*>(control)) SetColor(control, GetEditColor(mode));
        // A read-only control can still be clicked, to select and copy text, but leaves the Tab
        // order.
        control->setFocusPolicy(editable ? Qt::StrongFocus : Qt::ClickFocus);
    }
    // Combo boxes have no read-only flag, so they are disabled instead. This stands outside the
    // mode test, so a mode such as 2 also disables them.
    if (qobject_cast<QComboBox*>(control)) control->setEnabled(mode == 1);
}

void SetContainerEditable(QWidget* container, int mode, bool flat) {
    ForEachChild(container, [&](QWidget* w) {
        if (IsEdit(w) || qobject_cast<QComboBox*>(w) || IsDateEditor(w) || IsCheckList(w))
            SetControlEditable(w, mode, flat);
    });
}

// Combo boxes are coloured here, while SetControlEditable leaves their colour alone.
void ColorContainerEdits(QWidget* container, int mode) {
    ForEachChild(container, [&](QWidget* w) {
        if (IsEdit(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QTableView*>(w) || IsList(w) ||
            IsDateEditor(w))
            SetColor(w, GetEditColor(mode));
    });
}

void SetContainerControlsEnabled(QWidget* container, bool enabled) {
    for (QWidget* w : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w->isWindow()) continue;
        if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            // Goes through the pages rather than the tab widget's own children, so the tab bar
            // stays usable while the page contents are disabled.
            for (int i = 0; i < tabs->count(); ++i) SetContainerControlsEnabled(tabs->widget(i), enabled);
            continue;
        }
        const bool leftAlone = qobject_cast<QLabel*>(w) || IsEdit(w) || qobject_cast<QTableView*>(w);
        if (leftAlone) continue;
        // A container is searched, not disabled, because disabling a parent in Qt disables
        // everything in it, including the labels and edits to be left alone. Combo boxes, spin
        // boxes and item views have inner child widgets too, but are treated as single controls.
        if (!w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty() && !qobject_cast<QComboBox*>(w) &&
            !qobject_cast<QAbstractSpinBox*>(w) && !qobject_cast<QAbstractItemView*>(w)) {
            SetContainerControlsEnabled(w, enabled);
            continue;
        }
        // Item views are frames by inheritance, so they are excepted here and do get enabled or
        // disabled.
        if (qobject_cast<QFrame*>(w) && !qobject_cast<QAbstractItemView*>(w)) continue;  // panels
        w->setEnabled(enabled);
    }
}

void ShowComponent(QObject* component, bool visible) {
    if (auto* action = qobject_cast<QAction*>(component)) {
        action->setVisible(visible);
        action->setEnabled(visible);
    } else if (auto* widget = qobject_cast<QWidget*>(component)) {
        widget->setVisible(visible);
        widget->setEnabled(visible);
    }
}

void CenterLabelInPanel(const std::string& text, QWidget* panel, QLabel* label) {
    // A panel of 200 by 30 gives a label of 190 by 26, which the move below places at (5, 2).
    label->resize(panel->width() - 10, panel->height() - 4);
    label->setText(ui::Q(text));
    label->move((panel->width() - label->width()) / 2, (panel->height() - label->height()) / 2);
    // Measured after the resize and the new text, since both decide the result. Left alignment
    // keeps the start of a long text visible.
    const bool wider = label->fontMetrics().horizontalAdvance(label->text()) > label->width();
    label->setAlignment((wider ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter);
}

void StyleInfoPanel(QWidget* panel, int style) {
    const TAppearanceSettings& s = AppearanceSettings();
    std::uint32_t back = s.InfoPanelColor1, text = s.InfoPanelTextColor1;
    if (style == 1) back = s.InfoPanelColor2, text = s.InfoPanelTextColor2;
    // Other styles keep the panel's colours and only get the bold font.
    if (style == 0 || style == 1) {
        QPalette palette = panel->palette();
        palette.setColor(QPalette::Window, ui::ColorValueToQColor(back));
        palette.setColor(QPalette::WindowText, ui::ColorValueToQColor(text));
        panel->setPalette(palette);
        // A child widget does not paint its Window colour by itself; without this the background
        // would not show.
        panel->setAutoFillBackground(true);
    }
    QFont font = panel->font();
    font.setBold(true);
    panel->setFont(font);
}

void AttachFocusHighlight(QWidget* container) {
    ForEachChild(container, [&](QWidget* w) {
        // These kinds get handlers even when read-only now, because HighlightControlOnEnter tests
        // at each entry whether the control can be edited. Plain line edits must be writable at
        // the time of attaching.
        const bool always = qobject_cast<TDBEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                            qobject_cast<QTextEdit*>(w) || qobject_cast<QComboBox*>(w) || IsList(w) ||
                            IsDateEditor(w);
        const bool otherEdit = qobject_cast<QLineEdit*>(w) && !qobject_cast<TDBEdit*>(w) && !ReadOnly(w);
        if (!always && !otherEdit) return;
        TControlEvents& events = TControlEvents::Of(w);
        // Enter and exit are tested separately, so a control with its own exit handler still gets
        // the highlight on entry. Such a handler has to call RestoreControlOnExit itself, as the
        // date and time exit validators do through FocusRule.
        if (!events.OnEnter) events.OnEnter = [w] { HighlightControlOnEnter(w); };
        if (!events.OnExit) {
            events.OnExit = [w] {
                RestoreControlOnExit(w);
                if (IsCheckList(w)) static_cast<QListWidget*>(w)->clearSelection();
            };
        }
    });
}

void HighlightControlOnEnter(QWidget* control) {
    if (!control) return;
    TSavedFormat& saved = SavedFormat();
    saved = {};
    if (auto* edit = qobject_cast<TDBEdit*>(control)) {
        if (std::string* format = FormatOf(edit->Field()); format && !format->empty()) {
            // The format is copied before it is cleared, and the Refresh then shows the number
            // without it. This happens before the editable test, so it applies to read-only edits
            // too.
            saved = {true, *format};
            format->clear();
            edit->Refresh();
        }
    }
    if (!EditableNow(control)) return;
    // The old colour is read before SetColor replaces it; in the other order the exit would
    // restore the focus colour.
    FocusMemory() = {control, BaseColor(control)};
    SetColor(control, AppearanceSettings().FocusColor);
    if (IsTextEditor(control)) StartLiveSpelling(control);
}

void RestoreControlOnExit(QWidget* control) {
    if (!control) return;
    TSavedFormat& saved = SavedFormat();
    // The format is put back before the editable test, so it returns even when the dataset has
    // gone back to browsing in the meantime.
    if (auto* edit = qobject_cast<TDBEdit*>(control); edit && saved.saved) {
        if (std::string* format = FormatOf(edit->Field())) {
            *format = saved.format;
            edit->Refresh();
        }
        saved = {};
    }
    if (!EditableNow(control)) return;
    TFocusMemory& memory = FocusMemory();
    // Only the control that was remembered gets the colour back; any other would receive a colour
    // that was never its own.
    if (memory.control == control) {
        QPalette palette = control->palette();
        palette.setColor(QPalette::Base, memory.color);
        control->setPalette(palette);
        memory = {};
    }
    // After refused input the focus returns to the control. The call is queued so that it runs
    // once the current focus change has finished.
    if (!ConsumeValidity()) QMetaObject::invokeMethod(control, "setFocus", Qt::QueuedConnection);
    if (IsTextEditor(control)) StopLiveSpelling(control);
}

QWidget* HighlightedControl() { return FocusMemory().control; }

std::uint32_t ControlColor(const QWidget* control) {
    const QColor c = control->palette().color(QPalette::Active, QPalette::Base);
    // Packs red in the lowest byte: red 255, green 128, blue 0 gives 255 + 128 * 256 = 33023.
    return std::uint32_t(c.red()) | std::uint32_t(c.green()) << 8 | std::uint32_t(c.blue()) << 16;
}

}  // namespace vesora::UtilSistema
