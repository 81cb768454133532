// The table view's dialogs: a column's custom filter, the filter builder and
// the field chooser. Each runs modally through the dialog service, so a test
// receives it by its object name and fills it as a user would.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/grid/grid_texts.h"
#include "platform/grid/table_view.h"
#include "platform/os/formatting.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/ui_services.h"

namespace vesora::grid {

namespace {

// Builds three modal dialogs over the view's own state: two edit Filter.Criteria, one edits the
// columns' visibility. Each fills its widgets from the current state, runs through ExecModal and
// returns with nothing changed unless accepted. The filter dialogs turn rows into conditions with
// ReadCondition, which types the text through ParseValue, and hand a separate criteria object to
// ApplyFilter. Operator combos carry the enum value as item data, and that number, not the
// caption, is what gets read back.
QString Text(const std::string& text) { return QString::fromStdString(text); }

// Strips the accelerator marks of a caption for a label.
QString Caption(TGridText id) { return Text(GridText(id)); }

// The operators a user picks for a value typed in.
constexpr TFilterOperator kChoosable[] = {
    TFilterOperator::Equal,      TFilterOperator::NotEqual,    TFilterOperator::Less,        TFilterOperator::LessEqual,
    TFilterOperator::Greater,    TFilterOperator::GreaterEqual, TFilterOperator::BeginsWith, TFilterOperator::EndsWith,
    TFilterOperator::Contains,   TFilterOperator::NotContains, TFilterOperator::Like,        TFilterOperator::NotLike,
    TFilterOperator::Blank,      TFilterOperator::NonBlank,    TFilterOperator::Today,       TFilterOperator::Yesterday,
    TFilterOperator::Tomorrow,   TFilterOperator::Last7Days,   TFilterOperator::Next7Days,   TFilterOperator::Past,
    TFilterOperator::Future,
};

// Falls back to ftString when there is no column, no dataset or no such field, and ParseValue then
// keeps the typed text as it is.
TFieldType TypeOf(const TGridTableView& view, const TGridColumn* column) {
    TDataSet* data = view.DataSet();
    const TField* field = column != nullptr && data != nullptr ? data->FindField(column->FieldName) : nullptr;
    return field != nullptr ? field->DataType() : ftString;
}

// A value typed by the user, read as the column's type; text when it does not read.
Variant ParseValue(const QString& typed, TFieldType type) {
    // Each case returns once the text reads as its type and otherwise breaks to the last line,
    // which returns the trimmed text: "12" in an integer column gives the number 12, "12a" gives
    // the text "12a".
    const QString text = typed.trimmed();
    switch (type) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
        case ftLargeint: {
            bool ok = false;
            const qlonglong value = text.toLongLong(&ok);
            if (ok) return Variant(std::int64_t(value));
            break;
        }
        case ftFloat:
        case ftCurrency:
        case ftBCD:
        case ftFMTBcd: {
            bool ok = false;
            const double value = QString(text).replace(',', '.').toDouble(&ok);
            if (ok && std::isfinite(value)) return Variant(value);
            break;
        }
        case ftBoolean: {
            const QString lower = text.toLower();
            // English and French words are both taken, in upper or lower case; a word outside
            // these two lists stays text.
            if (lower == "1" || lower == "true" || lower == "vrai" || lower == "oui") return Variant(true);
            if (lower == "0" || lower == "false" || lower == "faux" || lower == "non") return Variant(false);
            break;
        }
        case ftDate:
        case ftTime:
        case ftDateTime:
        case ftTimeStamp: {
            TDateTime value = 0;
            // The first form that reads wins: date with time, then date alone, then time alone.
            if (TryStrToDateTime(text.toStdString(), value) || TryStrToDate(text.toStdString(), value) ||
                TryStrToTime(text.toStdString(), value))
                return Variant::FromDateTime(value);
            break;
        }
        default: break;
    }
    return Variant(text.toStdString());
}

// Gives the text that fills a value edit: empty for an operator without values, else the stored
// display text, else the first value formatted.
std::string ValueText(const TFilterCondition& condition) {
    if (condition.Values.empty()) return {};
    if (!condition.DisplayValue.empty()) return condition.DisplayValue;
    const Variant& value = condition.Values.front();
    if (value.VarType() == TVarType::varDate) {
        const TDateTime at = value.AsDateTime();
        // The whole part of a TDateTime counts days and the fraction is the time of day, so
        // 45000.0 shows as a date alone and 45000.5 shows with its time, noon.
        return at == std::floor(at) ? DateToStr(at) : DateTimeToStr(at);
    }
    return VarToStr(value);
}

QComboBox* OperatorCombo(QWidget* parent, bool withNone) {
    auto* combo = new QComboBox(parent);
    // The empty choice carries -1, which no operator can equal since the enum starts at 0;
    // ReadCondition takes a negative number as an unused row.
    if (withNone) combo->addItem(QString(), -1);
    for (TFilterOperator op : kChoosable) combo->addItem(Text(OperatorCaption(op)), int(op));
    return combo;
}

// findData gives -1 for an operator the combo does not list. The guard then leaves the current
// choice alone, since setCurrentIndex(-1) would leave the combo with nothing selected.
void SelectOperator(QComboBox* combo, TFilterOperator op) {
    const int at = combo->findData(int(op));
    if (at >= 0) combo->setCurrentIndex(at);
}

// Reads one condition from an operator combo and a value edit; false when
// the row asks for nothing.
bool ReadCondition(QComboBox* op, QLineEdit* value, const std::string& columnName, TFieldType type,
                   TFilterCondition& condition) {
    // The condition is filled in before the value is checked, so on false it may be half written
    // and the caller must not use it.
    const int chosen = op->currentData().toInt();
    if (chosen < 0) return false;
    condition.ColumnName = columnName;
    condition.Operator = TFilterOperator(chosen);
    // ShowCustomFilter passes the same condition object for both of its rows, so what the first
    // row left behind has to be cleared here.
    condition.Values.clear();
    condition.DisplayValue.clear();
    // Operators such as Blank or Today ignore the edit, whatever it holds. For the others a blank
    // edit means no condition. One value is enough because kChoosable offers neither the between
    // operators nor the lists.
    if (OperatorValueCount(condition.Operator) != 0) {
        if (value->text().trimmed().isEmpty()) return false;
        condition.Values.push_back(ParseValue(value->text(), type));
    }
    return true;
}

// The roles make the button box emit accepted or rejected, and the two connections turn these into
// the dialog's result, which callers compare with QDialog::Accepted. The box belongs to the dialog
// and goes with it.
QDialogButtonBox* OkCancel(QDialog& dialog) {
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* ok = buttons->addButton(Caption(TGridText::DialogOk), QDialogButtonBox::AcceptRole);
    ok->setObjectName("BtnAceptar");
    QPushButton* cancel = buttons->addButton(Caption(TGridText::DialogCancel), QDialogButtonBox::RejectRole);
    cancel->setObjectName("BtnCancelar");
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return buttons;
}

}  // namespace

// Edits up to two conditions on one column, joined by one "and" or "or". The rest of the view's
// filter is carried over unchanged by SetColumnFilter.
void TGridTableView::ShowCustomFilter(TGridColumn* column) {
    if (column == nullptr) return;
    const TFieldType type = TypeOf(*this, column);
    QDialog dialog(this);
    dialog.setObjectName("CustomFilterDialog");
    dialog.setWindowTitle(Caption(TGridText::CustomFilterCaption));
    auto* layout = new QGridLayout(&dialog);
    auto* where = new QLabel(Caption(TGridText::FilterBuilderShowRowsWhere) + " " + Text(column->DisplayCaption()), &dialog);
    layout->addWidget(where, 0, 0, 1, 2);
    QComboBox* firstOp = OperatorCombo(&dialog, false);
    firstOp->setObjectName("FirstOperator");
    auto* firstValue = new QLineEdit(&dialog);
    firstValue->setObjectName("FirstValue");
    auto* andButton = new QRadioButton(Caption(TGridText::FilterBuilderAnd), &dialog);
    andButton->setObjectName("AndButton");
    auto* orButton = new QRadioButton(Caption(TGridText::FilterBuilderOr), &dialog);
    orButton->setObjectName("OrButton");
    QComboBox* secondOp = OperatorCombo(&dialog, true);
    secondOp->setObjectName("SecondOperator");
    auto* secondValue = new QLineEdit(&dialog);
    secondValue->setObjectName("SecondValue");
    layout->addWidget(firstOp, 1, 0);
    layout->addWidget(firstValue, 1, 1);
    auto* joins = new QHBoxLayout;
    joins->addWidget(andButton);
    joins->addWidget(orButton);
    layout->addLayout(joins, 2, 0, 1, 2);
    layout->addWidget(secondOp, 3, 0);
    layout->addWidget(secondValue, 3, 1);
    layout->addWidget(OkCancel(dialog), 4, 0, 1, 2);
    // Set before the current filter is read, so a column without one starts with "and". The two
    // radio buttons share a parent, so Qt unchecks one when the other is checked.
    andButton->setChecked(true);
    // What the column's filter holds now.
    const auto items = Filter.Criteria.ColumnItems(column->Name);
    if (!items.empty()) {
        const TFilterItem& item = *items.front();
        // A single condition is wrapped in a list of one, so that it and a group fill the rows
        // through the same code.
        std::vector<TFilterCondition> conditions = item.IsGroup ? item.Conditions : std::vector{item.Condition};
        if (!conditions.empty()) {
            SelectOperator(firstOp, conditions[0].Operator);
            firstValue->setText(Text(ValueText(conditions[0])));
        }
        if (conditions.size() > 1) {
            SelectOperator(secondOp, conditions[1].Operator);
            secondValue->setText(Text(ValueText(conditions[1])));
        }
        (item.IsGroup && item.Group == TFilterBoolOperator::Or ? orButton : andButton)->setChecked(true);
    }
    if (ui::CurrentDialogs().ExecModal(dialog) != QDialog::Accepted) return;
    TFilterItem item;
    // The result is a group even when only one row is filled. ShowFilterBuilder therefore shows it
    // later as a fixed caption, not as an editable row.
    item.IsGroup = true;
    item.Group = orButton->isChecked() ? TFilterBoolOperator::Or : TFilterBoolOperator::And;
    TFilterCondition condition;
    // The rows are read independently: with the first value left blank, the second condition
    // stands alone.
    if (ReadCondition(firstOp, firstValue, column->Name, type, condition)) item.Conditions.push_back(condition);
    if (ReadCondition(secondOp, secondValue, column->Name, type, condition)) item.Conditions.push_back(condition);
    // SetColumnFilter works on a copy, and the view's filter changes only through ApplyFilter.
    // With both rows empty it receives nullptr, which removes the column's filter.
    TFilterCriteria criteria = Filter.Criteria;
    criteria.SetColumnFilter(column->Name, item.Conditions.empty() ? nullptr : &item);
    ApplyFilter(criteria, true);
}

// Edits the whole filter, one line per root item. Single conditions become editable rows; groups
// can only be kept or removed.
void TGridTableView::ShowFilterBuilder() {
    QDialog dialog(this);
    dialog.setObjectName("FilterBuilderDialog");
    dialog.setWindowTitle(Caption(TGridText::FilterBuilderCaption));
    auto* layout = new QVBoxLayout(&dialog);
    auto* top = new QHBoxLayout;
    auto* where = new QLabel(Caption(TGridText::FilterBuilderShowRowsWhere), &dialog);
    auto* root = new QComboBox(&dialog);
    root->setObjectName("RootOperator");
    root->addItem(Caption(TGridText::FilterBuilderAnd), int(TFilterBoolOperator::And));
    root->addItem(Caption(TGridText::FilterBuilderOr), int(TFilterBoolOperator::Or));
    // The index follows the order of the two addItem calls above: 0 is "and", 1 is "or".
    root->setCurrentIndex(Filter.Criteria.Root == TFilterBoolOperator::Or ? 1 : 0);
    top->addWidget(where);
    top->addWidget(root);
    top->addStretch(1);
    layout->addLayout(top);
    auto* rows = new QGridLayout;
    layout->addLayout(rows);
    struct TRow {
        QComboBox* Column = nullptr;
        QComboBox* Operator = nullptr;
        QLineEdit* Value = nullptr;
        QToolButton* Remove = nullptr;
        const TFilterItem* Kept = nullptr;  // a group, kept as it is
        QLabel* KeptCaption = nullptr;
        bool Removed = false;
    };
    // Each row is allocated on its own because its Remove handler keeps a raw pointer to it, which
    // must stay valid when the vector grows.
    std::vector<std::unique_ptr<TRow>> lines;
    auto addRow = [&](const TFilterItem* item) {
        auto line = std::make_unique<TRow>();
        const int at = int(lines.size());
        line->Remove = new QToolButton(&dialog);
        line->Remove->setText("×");
        line->Remove->setToolTip(Caption(TGridText::FilterBuilderRemoveRow));
        line->Remove->setObjectName(QString("Remove%1").arg(at));
        if (item != nullptr && item->IsGroup) {
            line->Kept = item;
            // FilterCaption takes whole criteria, so the group is wrapped in one that holds
            // nothing else.
            TFilterCriteria one;
            one.Items.push_back(*item);
            line->KeptCaption = new QLabel(Text(FilterCaption(one, [this](const std::string& name) {
                                               const TGridColumn* c = FindColumn(name);
                                               return c ? c->DisplayCaption() : name;
                                           })),
                                           &dialog);
            rows->addWidget(line->KeptCaption, at, 0, 1, 3);
        } else {
            line->Column = new QComboBox(&dialog);
            line->Column->setObjectName(QString("Column%1").arg(at));
            // Offers only columns that allow filtering and have a field; the item data is the
            // column's name, as captions may repeat.
            for (int i = 0; i < ColumnCount(); ++i)
                if (Column(i)->Filtering && !Column(i)->FieldName.empty())
                    line->Column->addItem(Text(Column(i)->DisplayCaption()), Text(Column(i)->Name));
            line->Operator = OperatorCombo(&dialog, false);
            line->Operator->setObjectName(QString("Operator%1").arg(at));
            line->Value = new QLineEdit(&dialog);
            line->Value->setObjectName(QString("Value%1").arg(at));
            if (item != nullptr) {
                const int column = line->Column->findData(Text(item->Condition.ColumnName));
                if (column >= 0) line->Column->setCurrentIndex(column);
                SelectOperator(line->Operator, item->Condition.Operator);
                line->Value->setText(Text(ValueText(item->Condition)));
            }
            rows->addWidget(line->Column, at, 0);
            rows->addWidget(line->Operator, at, 1);
            rows->addWidget(line->Value, at, 2);
        }
        rows->addWidget(line->Remove, at, 3);
        TRow* raw = line.get();
        // The line is marked and hidden, not deleted: the handler runs inside the button's own
        // click signal. Group lines have no combos or edit and condition lines have no caption,
        // hence the null test.
        QObject::connect(line->Remove, &QToolButton::clicked, &dialog, [raw] {
            raw->Removed = true;
            for (QWidget* w : std::initializer_list<QWidget*>{raw->Column, raw->Operator, raw->Value, raw->Remove,
                                                               raw->KeptCaption})
                if (w != nullptr) w->hide();
        });
        lines.push_back(std::move(line));
    };
    // Group lines keep pointers into this vector, so Filter.Criteria must not change until they
    // have been copied after the dialog closes.
    for (const TFilterItem& item : Filter.Criteria.Items) addRow(&item);
    auto* add = new QPushButton(Caption(TGridText::FilterBuilderAddCondition), &dialog);
    add->setObjectName("AddCondition");
    // Captures locals by reference, which is sound because clicks arrive only while ExecModal runs
    // in this function.
    QObject::connect(add, &QPushButton::clicked, &dialog, [&] { addRow(nullptr); });
    layout->addWidget(add, 0, Qt::AlignLeft);
    layout->addWidget(OkCancel(dialog));
    if (ui::CurrentDialogs().ExecModal(dialog) != QDialog::Accepted) return;
    // Built afresh from the lines in their order. Lines removed or left without a needed value are
    // dropped, and with no lines left the criteria are empty.
    TFilterCriteria criteria;
    criteria.Root = TFilterBoolOperator(root->currentData().toInt());
    for (const auto& line : lines) {
        if (line->Removed) continue;
        if (line->Kept != nullptr) {
            // Copies the group out of the view's present filter; this has to come before
            // ApplyFilter replaces it.
            criteria.Items.push_back(*line->Kept);
            continue;
        }
        const std::string name = line->Column->currentData().toString().toStdString();
        TFilterItem item;
        if (ReadCondition(line->Operator, line->Value, name, TypeOf(*this, FindColumn(name)), item.Condition))
            criteria.Items.push_back(item);
    }
    ApplyFilter(criteria, true);
}

void TGridTableView::ShowFieldChooser() {
    QDialog dialog(this);
    dialog.setObjectName("FieldChooserDialog");
    dialog.setWindowTitle(Caption(TGridText::CustomizationCaption));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(Caption(TGridText::CustomizationColumns), &dialog));
    auto* list = new QListWidget(&dialog);
    list->setObjectName("Columns");
    // List rows are added in column order, so row i stands for Column(i) when the checks are read
    // back.
    for (int i = 0; i < ColumnCount(); ++i) {
        auto* item = new QListWidgetItem(Text(Column(i)->DisplayCaption()), list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Column(i)->Visible ? Qt::Checked : Qt::Unchecked);
    }
    layout->addWidget(list);
    layout->addWidget(OkCancel(dialog));
    if (ui::CurrentDialogs().ExecModal(dialog) != QDialog::Accepted) return;
    // Opened only after the dialog is accepted, so the early return above cannot leave an update
    // without its EndUpdate.
    BeginUpdate();
    for (int i = 0; i < ColumnCount() && i < list->count(); ++i)
        Column(i)->Visible = list->item(i)->checkState() == Qt::Checked;
    // At least one column stays in view.
    bool any = false;
    for (int i = 0; i < ColumnCount(); ++i) any = any || Column(i)->Visible;
    // If the user unchecks every box, the first column is made visible again; a view without
    // columns is left alone.
    if (!any && ColumnCount() > 0) Column(0)->Visible = true;
    Changed();
    EndUpdate();
}

}  // namespace vesora::grid
