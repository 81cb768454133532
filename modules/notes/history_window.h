// What the two history windows share: a modal window over the data module's
// history table with the entry commands (view, edit, add, copy, delete,
// close), the group filter and its remove command, the grid with its count,
// the parts under the grid (history_window_parts.h) and the entry editor.
// The window keeps its information page, the panel's height, the grid's
// columns and its place in the options between openings. Each window keeps
// what differs: its filters, its grid's columns, its own commands and where
// in the options it keeps its look.
#pragma once

#include <QDialog>

#include <memory>

#include "foundation/options/option_record.h"
#include "modules/notes/history_rules.h"
#include "platform/db/dataset.h"

class QAction;
class QComboBox;
class QLabel;
class QPushButton;

namespace vesora {

class TDataSource;
class TDBGrid;
class TFormEditarHistorial;
class TFormModuloDatos;
namespace Historial {
class THistoryWindowParts;
}

class THistoryWindow : public QDialog {
    Q_OBJECT
public:
    ~THistoryWindow() override;

    Historial::THistoryWindowParts& Parts() { return *parts_; }
    TFormEditarHistorial& Editor() { return *editor_; }

    QComboBox* luGrupos = nullptr;
    QAction* AccSuprimirFiltro = nullptr;
    TDBGrid* DbGrid = nullptr;
    QLabel* PanelNumReg = nullptr;
    QPushButton* AccVer = nullptr;
    QPushButton* AccEditar = nullptr;
    QPushButton* AccCrear = nullptr;
    QPushButton* AccCopiar = nullptr;
    QPushButton* AccBorrar = nullptr;
    QPushButton* AccCerrar = nullptr;

protected:
    // Where in the options a window keeps its look; Saved is 255 once kept.
    struct TStoredLook {
        packed::U8& Saved;
        packed::U8& Page;
        packed::U16& InfoHeight;
        TGridColumnsLayout& Grid;
        TFormPlacement& Placement;
    };
    // groupColumn: the grid's group column, which the group filter hides.
    THistoryWindow(TFormModuloDatos& data, QWidget* parent, int groupColumn);

    virtual TStoredLook StoredLook() const = 0;
    // The entry editor in a mode; copying adds a copy of the current entry.
    virtual void RunEditor(Historial::TEntryMode mode, bool copying) = 0;

    // The six entry buttons, made where the window's order of controls
    // wants them.
    void MakeEntryCommands();
    // From now on the parts follow the cursor, after the table's own
    // handler; the entry buttons run RunEditor (the last one closes the
    // window), Enter, Insert, Alt+Insert and Delete in the grid run the first
    // five, and the editor's find and locate run the parts' commands.
    void WireCommands();
    // The kept page, panel height, grid columns and place; the whole entry's
    // page when nothing is kept or windows do not keep their look.
    void RestoreLook();

    void done(int result) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

    TFormModuloDatos& data_;
    TDataSet& history_;
    std::unique_ptr<TDataSource> source_;
    // Before the editor: the editor, made in the constructor's list, sends
    // its parent events that ask for the parts.
    std::unique_ptr<Historial::THistoryWindowParts> parts_;
    std::unique_ptr<TFormEditarHistorial> editor_;

private:
    void SaveLook();

    const int groupColumn_;
    TDataSetNotifyEvent savedAfterScroll_;
};

}  // namespace vesora
