// Grid layouts on table views, the configuration menu, the column chooser
// and menu copies.
#include "foundation/forms/grid_layout_qt.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <span>

#include "foundation/appearance.h"
#include "foundation/forms/config_db_grid.h"
#include "foundation/forms/base_form.h"
#include "foundation/forms/control_events.h"
#include "foundation/forms/edit_looks.h"
#include "foundation/message_boxes.h"
#include "foundation/text_utils.h"
#include "platform/ui/image_list.h"
#include "platform/ui/ui_services.h"

namespace vesora {
namespace {

// Connects the layout rules, which know columns only by display position, to a QTableView's
// header, and offers them to the user through a popup submenu. AddGridConfigMenu builds that
// submenu, captures the default layout and leaves the record's address on the grid as a property,
// where RestoreDefaultColumns finds it again. ChooseVisibleColumns works on the header directly
// and needs no record. The menu copying at the end is separate and shares no state with the grids.
constexpr const char* kConfigCaption = "Configuration de table";
constexpr const char* kRecordProperty = "vesora_layout_record";

// The length is taken on trust from the caller: the pointer must lead to at least kGridLayoutSize
// bytes.
std::span<std::uint8_t, UtilSistema::kGridLayoutSize> Bytes(std::uint8_t* record) {
    return std::span<std::uint8_t, UtilSistema::kGridLayoutSize>(record, UtilSistema::kGridLayoutSize);
}

// Captions are compared without their accelerator mark, so "&Configuration de table" still counts
// as the configuration entry.
QString WithoutHotkey(QString caption) { return caption.remove(QLatin1Char('&')); }

}  // namespace

namespace UtilSistema {

int TTableViewColumns::ColumnCount() const { return grid_->horizontalHeader()->count(); }
int TTableViewColumns::Logical(int position) const { return grid_->horizontalHeader()->logicalIndex(position); }

// Qt gives 0 as the size of a hidden section, which would lose the column's real width in a saved
// layout. Although the method is const, reading a hidden column makes the header emit
// sectionResized twice, once for showing and once for hiding.
int TTableViewColumns::Width(int position) const {
    QHeaderView* header = grid_->horizontalHeader();
    const int logical = Logical(position);
    if (!header->isSectionHidden(logical)) return header->sectionSize(logical);
    // A hidden column is shown for a moment to read its width.
    header->showSection(logical);
    const int width = header->sectionSize(logical);
    header->hideSection(logical);
    return width;
}

// For a hidden column Qt only remembers the width and uses it when the column is next shown, so
// setting a width does not reveal it.
void TTableViewColumns::SetWidth(int position, int width) { grid_->horizontalHeader()->resizeSection(Logical(position), width); }

bool TTableViewColumns::Visible(int position) const { return !grid_->horizontalHeader()->isSectionHidden(Logical(position)); }

void TTableViewColumns::SetVisible(int position, bool visible) {
    grid_->horizontalHeader()->setSectionHidden(Logical(position), !visible);
}

// One byte is all the identifier has: logical index 3 gives 3, but 256 gives 0 again, so
// identifiers are distinct only within the first 256 columns.
std::uint8_t TTableViewColumns::Identifier(int position) const { return std::uint8_t(Logical(position) & 0xFF); }

void TTableViewColumns::MoveColumn(int from, int to) {
    QHeaderView* header = grid_->horizontalHeader();
    // The blocker keeps sectionMoved from reaching any listener. The view misses the signal as
    // well, which is why its viewport is repainted by hand below.
    const QSignalBlocker block(header);
    header->moveSection(from, to);
    grid_->viewport()->update();
}

bool TTableViewColumns::HasColumnMovedHandler() const {
    const TControlEvents* events = TControlEvents::Find(grid_);
    return events && events->OnColumnMoved;
}

void SaveGridLayout(QTableView* grid, TGridLayoutRecord record) {
    TTableViewColumns columns(grid);
    // Picks the overload for TGridColumns, which holds the layout rules; the adapter lives only
    // for this call.
    SaveGridLayout(columns, record);
}

void RestoreGridLayout(TGridLayoutRecord record, QTableView* grid) {
    TTableViewColumns columns(grid);
    RestoreGridLayout(record, columns);
}

std::uint8_t* GridLayoutRecordOf(const QTableView* grid) {
    // A grid without the property gives 0, hence nullptr. Only the address is stored, so the grid
    // never owns the record.
    return reinterpret_cast<std::uint8_t*>(grid->property(kRecordProperty).value<quintptr>());
}

void AddGridConfigMenu(QTableView* grid, const ui::ImageList* images, int imageIndex, int restoreImageIndex,
                       std::uint8_t* record) {
    QMenu* popup = TControlEvents::Of(grid).PopupMenu;
    // Leaves before the record is stored too, so a grid without a popup menu has no default layout
    // to restore.
    if (!popup) return;
    const QList<QAction*> items = popup->actions();
    // Only the last entry is examined, so the submenu has to stay last for a repeated call to
    // recognise it. A second grid sharing the popup skips the building but still gets its own
    // record below.
    if (items.isEmpty() || WithoutHotkey(items.last()->text()) != QLatin1String(kConfigCaption)) {
        popup->addSeparator();
        QMenu* config = popup->addMenu(QString::fromUtf8(kConfigCaption));
        config->setObjectName(QStringLiteral("MenuConfigTabla"));
        QAction* visible = config->addAction(QStringLiteral("Champs visibles"));
        config->addSeparator();
        QAction* restore = config->addAction(QStringLiteral("Restaurer les champs de table"));
        if (images) {
            config->menuAction()->setIcon(images->Icon(imageIndex));
            visible->setIcon(images->Icon(imageIndex));
            restore->setIcon(images->Icon(restoreImageIndex));
        }
        // The entries serve the grid over which the menu was opened.
        QObject::connect(visible, &QAction::triggered, popup, [grid] {
            // With a shared popup the captured grid is merely the one that built the menu; it
            // serves when the component under the menu is not a table view.
            auto* target = qobject_cast<QTableView*>(TControlEvents::PopupComponent());
            ConfigDbGrid::ChooseVisibleColumns(target ? target : grid);
        });
        QObject::connect(restore, &QAction::triggered, popup, [grid] {
            auto* target = qobject_cast<QTableView*>(TControlEvents::PopupComponent());
            RestoreDefaultColumns(target ? target : grid);
        });
    }
    if (record) {
        TTableViewColumns columns(grid);
        // Runs on each call with a record, even when the menu already exists. Call it while the
        // columns still have their design layout, before a saved one is restored.
        CaptureDefaultGridLayout(columns, TGridLayoutRecord(Bytes(record)));
        grid->setProperty(kRecordProperty, QVariant::fromValue(reinterpret_cast<quintptr>(record)));
    }
}

void RestoreDefaultColumns(QTableView* grid) {
    std::uint8_t* record = GridLayoutRecordOf(grid);
    // Without a record or a captured default there is nothing to return to, so the user is not
    // even asked.
    if (!record || !TGridLayoutRecord(Bytes(record)).DefaultValid()) return;
    if (!Avisos::AskQuestion("",
                             "Voulez-vous restaurer la position, la largeur et la visibilit\u00E9 des champs de "
                             "table?",
                             true, Avisos::mkConfirmation, Avisos::bsYesNo))
        return;
    TTableViewColumns columns(grid);
    ApplyDefaultGridLayout(TGridLayoutRecord(Bytes(record)), columns);
}

void CopyMenuItemProperties(QAction* target, const QAction* source) {
    // Comes before setChecked, because an action shows a check mark only when it is checkable.
    target->setCheckable(source->isCheckable());
    // The copy does not join the source's exclusive group; the property only records that the
    // source belonged to one.
    if (source->actionGroup() && source->actionGroup()->isExclusive()) target->setProperty("RadioItem", true);
    target->setText(source->text());
    target->setChecked(source->isChecked());
    target->setEnabled(source->isEnabled());
    target->setToolTip(source->toolTip());
    target->setStatusTip(source->statusTip());
    target->setIcon(source->icon());
    target->setShortcut(source->shortcut());
    target->setVisible(source->isVisible());
    target->setSeparator(source->isSeparator());
    target->setProperty("HelpContext", source->property("HelpContext"));
    target->setProperty("Tag", source->property("Tag"));
    // Clicking the copy triggers the source, so the source's own handlers do the work. Everything
    // else is a snapshot: a later change of the source's caption or state does not reach the copy.
    QObject::connect(target, &QAction::triggered, const_cast<QAction*>(source), &QAction::trigger);
}

void CopyMenuItems(const QMenu* source, QMenu* target) {
    for (QAction* old : target->actions()) {
        target->removeAction(old);
        // Only actions the target owns are deleted; a shared action is just taken off the list and
        // lives on with its owner.
        if (old->parent() == target) delete old;
    }
    for (QAction* item : source->actions()) {
        if (item->menu() && item->parent() == source) {
            QMenu* sub = target->addMenu(item->text());
            sub->menuAction()->setIcon(item->icon());
            CopyMenuItems(item->menu(), sub);
            continue;
        }
        // Separators are copied even when another object owns them; other foreign actions are
        // shared.
        if (item->parent() != source && !item->isSeparator()) {
            // A shared action provides its own caption and state.
            target->addAction(item);
            continue;
        }
        // The target as parent marks the copy as its own, which is how the next call knows to
        // delete it.
        auto* copy = new QAction(target);
        try {
            CopyMenuItemProperties(copy, item);
        } catch (...) {
            // The copy is not in the menu yet, so without this it would linger as an unlisted
            // child of the target.
            delete copy;
            throw;
        }
        target->addAction(copy);
    }
}

}  // namespace UtilSistema

namespace ConfigDbGrid {

void ChooseVisibleColumns(QTableView* grid) {
    if (!grid) return;
    auto form = MakeForm<TFormConfigDbGrid>();
    QHeaderView* header = grid->horizontalHeader();
    QAbstractItemModel* model = grid->model();
    for (int position = 0; position < header->count(); ++position) {
        const int logical = header->logicalIndex(position);
        const QString title = model ? model->headerData(logical, Qt::Horizontal).toString() : QString();
        // Rows are added in display order, so row n stands for position n; the loop after the
        // dialog relies on this to find the column again.
        auto* item = new QListWidgetItem(title, form->CheckListBox);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(header->isSectionHidden(logical) ? Qt::Unchecked : Qt::Checked);
    }
    // Done after the filling, since setting each check state makes the list signal a change that
    // the form may answer.
    form->BtnAceptar->setEnabled(false);
    // The ticks live only in the dialog until here, so cancelling leaves the columns untouched.
    if (ui::CurrentDialogs().ExecModal(*form) != QDialog::Accepted) return;
    for (int position = 0; position < header->count() && position < form->CheckListBox->count(); ++position) {
        const int logical = header->logicalIndex(position);
        const bool ticked = form->CheckListBox->item(position)->checkState() == Qt::Checked;
        if (header->isSectionHidden(logical) && ticked) {
            header->showSection(logical);
            // A column whose remembered width is 0 would be shown yet stay invisible, so it gets
            // the default width; one remembered at 80 keeps its 80.
            if (header->sectionSize(logical) <= 0) header->resizeSection(logical, UtilSistema::AppearanceSettings().DefaultColumnWidth);
        } else {
            header->setSectionHidden(logical, !ticked);
        }
    }
}

}  // namespace ConfigDbGrid

}  // namespace vesora

