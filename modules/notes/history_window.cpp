// The shape the history windows share.
#include "modules/notes/history_window.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>

#include "controls/db_grid.h"
#include "data/data_module.h"
#include "foundation/forms/grid_layout_qt.h"
#include "foundation/options/comun.h"
#include "modules/notes/form_editar_historial.h"
#include "modules/notes/history_widgets.h"
#include "modules/notes/history_window_parts.h"
#include "platform/db/data_source.h"
#include "shell/window_routines.h"

namespace vesora {

using Historial::TEntryMode;

// Runs the common life of a history window: it joins the history table, the grid, the parts under
// it and the entry editor, and keeps the window's look in the options. The derived window creates
// the controls and the parts, and must have done so before WireCommands, which uses the grid, the
// buttons and the parts. From then on each scroll of the table refreshes the parts, and closing
// goes through done(), which saves the look. The editor is made in this initializer list, while
// parts_ is still null.
THistoryWindow::THistoryWindow(TFormModuloDatos& data, QWidget* parent, int groupColumn)
    : QDialog(parent),
      data_(data),
      history_(data.Dataset("TblHistorial")),
      source_(std::make_unique<TDataSource>(nullptr)),
      editor_(std::make_unique<TFormEditarHistorial>(data, this)),
      groupColumn_(groupColumn) {}

// The scroll handler goes back first, because the installed one uses parts_, which is destroyed
// next. The grid is a child widget that outlives source_, so it has to let go of it here.
THistoryWindow::~THistoryWindow() {
    history_.AfterScroll = savedAfterScroll_;
    parts_.reset();
    DbGrid->SetDataSource(nullptr);
}

void THistoryWindow::MakeEntryCommands() {
    AccVer = Historial::MakeCommand(this, "AccVer", "&Voir");
    AccEditar = Historial::MakeCommand(this, "AccEditar", "&Éditer");
    AccCrear = Historial::MakeCommand(this, "AccCrear", "&Ajouter");
    AccCopiar = Historial::MakeCommand(this, "AccCopiar", "&Copier");
    AccBorrar = Historial::MakeCommand(this, "AccBorrar", "&Supprimer");
    AccCerrar = Historial::MakeCommand(this, "AccCerrar", "&Fermer");
}

void THistoryWindow::WireCommands() {
    savedAfterScroll_ = history_.AfterScroll;
    history_.AfterScroll = [this](TDataSet* dataSet) {
        if (savedAfterScroll_) savedAfterScroll_(dataSet);
        parts_->Refresh();
    };
    connect(AccVer, &QPushButton::clicked, this, [this] { RunEditor(TEntryMode::View, false); });
    connect(AccEditar, &QPushButton::clicked, this, [this] { RunEditor(TEntryMode::Edit, false); });
    connect(AccCrear, &QPushButton::clicked, this, [this] { RunEditor(TEntryMode::Add, false); });
    connect(AccCopiar, &QPushButton::clicked, this, [this] { RunEditor(TEntryMode::Add, true); });
    connect(AccBorrar, &QPushButton::clicked, this, [this] { RunEditor(TEntryMode::Delete, false); });
    // reject() ends in done(), so this button saves the look as any other way of closing the
    // dialog does.
    connect(AccCerrar, &QPushButton::clicked, this, &QDialog::reject);
    Historial::BindEntryKeys(*DbGrid, {AccVer, AccEditar, AccCrear, AccCopiar, AccBorrar});
    editor_->FindEntry = [this](bool repeat) { (repeat ? parts_->AccRepBuscar : parts_->AccBuscar)->trigger(); };
    editor_->LocateEntry = [this] { parts_->AccLocalizar->trigger(); };
}

void THistoryWindow::RestoreLook() {
    const TStoredLook look = StoredLook();
    // Page, height and columns need both the option and a kept look; the placement below needs the
    // kept look alone.
    const bool saved = Comun::Options().chbParamVentanas && look.Saved == 255;
    parts_->Restore(saved ? int(look.Page) : int(Historial::hpTodos), saved ? int(look.InfoHeight) : 0);
    if (saved) UtilSistema::RestoreGridLayout(UtilSistema::LayoutOf(look.Grid), DbGrid);
    if (look.Saved == 255) Comun::RestoreFormPlacement(*this, look.Placement, true);
}

// parts_ is tested because events arrive while the editor is being constructed. A message the
// parts handle does not reach QDialog.
bool THistoryWindow::event(QEvent* event) { return (parts_ && parts_->HandleMessage(event)) || QDialog::event(event); }

void THistoryWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The most recent entry is the last one.
    if (history_.Active() && !history_.IsEmpty()) history_.Last();
    parts_->ShowInfoPage(parts_->Panel().Page);
    parts_->SetShown(true);
    Comun::StyleInfoPanel(*PanelNumReg, nullptr);
}

void THistoryWindow::SaveLook() {
    const TStoredLook look = StoredLook();
    // The struct is const but its members are references, so these assignments write into the
    // options themselves.
    look.Saved = 255;
    look.Page = static_cast<std::uint8_t>(parts_->Panel().Page);
    // An open, visible panel is measured, as the splitter may have been dragged; otherwise the
    // remembered height counts.
    const int height = parts_->Panel().Collapsed() || !parts_->PanelInfo->isVisible() ? parts_->Panel().StoredHeight()
                                                                                      : parts_->PanelInfo->height();
    // Clamped before the cast to 16 bits, where 70000 would wrap to 4464 instead of stopping at
    // 8192.
    look.InfoHeight = static_cast<std::uint16_t>(std::clamp(height, 0, 8192));
    // The layout keeps the group column the filter hid.
    parts_->GroupFilterShown(*DbGrid, groupColumn_, false);
    UtilSistema::SaveGridLayout(DbGrid, UtilSistema::LayoutOf(look.Grid));
    Comun::SaveFormPlacement(*this, look.Placement);
}

// The look is saved before QDialog::done hides the window, while the panel can still be measured.
void THistoryWindow::done(int result) {
    parts_->GiveBackContactMenu();
    SaveLook();
    parts_->SetShown(false);
    QDialog::done(result);
}

}  // namespace vesora
