// Qt widgets and report items behind the data module's small interfaces.
#include "data/forms/form_control_adapters.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVariant>

#include "foundation/forms/db_edit.h"
#include "platform/report/quick_report.h"

namespace vesora {

using namespace report;

namespace {

// Lets the data module's rules work on Qt widgets and report items through small interfaces. Text
// crosses as UTF-8 std::string and becomes QString here. The progress, check box and tree adapters
// hold their widgets directly, while the user-field adapters look a control up by its numbered
// name at each call and return false when there is none. A form's memo is bound on the widget
// itself; a report's binding goes into a map that BoundField reads back.
QString ToQt(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// A check box's text shows "&" as itself.
QString Literal(const std::string& text) {
    // Qt takes a single "&" in a button's text as the mark of a shortcut key and hides it, so each
    // one is doubled: "A & B" is set as "A && B" and shows as "A & B".
    return ToQt(text).replace(QLatin1Char('&'), QLatin1String("&&"));
}

constexpr const char* kTag = "Tag";

}  // namespace

// --- Progress --------------------------------------------------------------------------------------------

void TQtProgress::SetRange(int minimum, int maximum) {
    bar_.setRange(minimum, maximum);
}
void TQtProgress::SetPosition(int position) {
    // QProgressBar ignores a value outside its range, so SetRange has to come before the positions
    // that depend on it.
    bar_.setValue(position);
}
int TQtProgress::Position() const {
    return bar_.value();
}
int TQtProgress::Maximum() const {
    return bar_.maximum();
}
void TQtProgress::ProcessMessages() {
    // Clicks and close requests waiting in the queue are handled inside this call, so a window
    // that reports progress must be ready for its own handlers to run in the middle of the work.
    QCoreApplication::processEvents();
}

// --- Category check boxes ------------------------------------------------------------------------------

TQtCategoryChecks::TQtCategoryChecks(QWidget& container) {
    // The search goes through nested widgets too. The list is taken once, so a box added to the
    // container later has no index here.
    for (QCheckBox* box : container.findChildren<QCheckBox*>())
        boxes_.push_back(box);
}

int TQtCategoryChecks::Count() const {
    return static_cast<int>(boxes_.size());
}
void TQtCategoryChecks::SetVisible(int index, bool visible) {
    // at() throws std::out_of_range for a bad index; a negative one turns into a huge unsigned
    // number and throws as well.
    boxes_.at(static_cast<std::size_t>(index))->setVisible(visible);
}
void TQtCategoryChecks::SetCaption(int index, const std::string& caption) {
    boxes_.at(static_cast<std::size_t>(index))->setText(Literal(caption));
}
int TQtCategoryChecks::Tag(int index) const {
    // A box whose property was never set gives an invalid QVariant, which reads as 0.
    return boxes_.at(static_cast<std::size_t>(index))->property(kTag).toInt();
}
void TQtCategoryChecks::SetTag(int index, int tag) {
    boxes_.at(static_cast<std::size_t>(index))->setProperty(kTag, tag);
}
bool TQtCategoryChecks::Checked(int index) const {
    return boxes_.at(static_cast<std::size_t>(index))->isChecked();
}
void TQtCategoryChecks::SetChecked(int index, bool checked) {
    boxes_.at(static_cast<std::size_t>(index))->setChecked(checked);
}

// --- User fields ------------------------------------------------------------------------------------------

bool TQtUserFieldControls::SetLabelCaption(int n, const std::string& caption) {
    auto* label = form_.findChild<QLabel*>(QStringLiteral("LblCampoUsr%1").arg(n));
    if (label == nullptr) return false;
    label->setText(ToQt(caption));
    return true;
}

bool TQtUserFieldControls::BindMemo(int n, const std::string& fieldName) {
    auto* memo = form_.findChild<QWidget*>(QStringLiteral("mCampoUsuario%1").arg(n));
    if (memo == nullptr) return false;
    // The cast picks the way of binding: a TDBEdit has its own data field, any other widget just
    // carries the name as a dynamic property.
    if (auto* edit = qobject_cast<TDBEdit*>(memo))
        edit->SetDataField(fieldName);
    else
        memo->setProperty("DataField", ToQt(fieldName));
    return true;
}

namespace {

// The report's item of that name and kind, in any band; nullptr when none.
template <typename Item>
Item* FindReportItem(TQuickRep& report, const std::string& name) {
    // Bands are searched in this order and the first match wins. The cast tests the kind, so a
    // label that bears a memo's name is passed over.
    for (TQRBandType type : {TQRBandType::rbTitle, TQRBandType::rbPageHeader, TQRBandType::rbDetail,
                             TQRBandType::rbPageFooter}) {
        const TQRBand* band = report.Band(type);
        if (band == nullptr) continue;
        for (const auto& item : band->Items())
            if (auto* found = dynamic_cast<Item*>(item.get()); found != nullptr && found->Name == name)
                return found;
    }
    return nullptr;
}

}  // namespace

bool TReportUserFieldControls::SetLabelCaption(int n, const std::string& caption) {
    auto* label = FindReportItem<TQRLabel>(report_, "LblCampoUsr" + std::to_string(n));
    if (label == nullptr) return false;
    label->Caption = caption;
    return true;
}

bool TReportUserFieldControls::BindMemo(int n, const std::string& fieldName) {
    const std::string name = "mCampoUsuario" + std::to_string(n);
    // Only memos present in the report get an entry; binding the same memo again replaces its
    // field.
    if (FindReportItem<TQRMemo>(report_, name) == nullptr) return false;
    bound_[name] = fieldName;
    return true;
}

std::string TReportUserFieldControls::BoundField(const std::string& memoName) const {
    const auto found = bound_.find(memoName);
    return found != bound_.end() ? found->second : std::string();
}

// --- Group trees
// --------------------------------------------------------------------------------------------

std::vector<TGroupNode> TQtGroupTree::Nodes() const {
    std::vector<TGroupNode> nodes;
    // The iterator visits a parent before its children and accepts only a non-const tree, hence
    // the cast; the items are just read. A root item 4 with a child 9 gives {4, none} and then {9,
    // 4}.
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(&tree_)); *it != nullptr; ++it) {
        const QTreeWidgetItem* item = *it;
        TGroupNode node{item->data(0, Qt::UserRole).toInt(), std::nullopt};
        if (const QTreeWidgetItem* parent = item->parent())
            node.Parent = parent->data(0, Qt::UserRole).toInt();
        nodes.push_back(node);
    }
    return nodes;
}

}  // namespace vesora
