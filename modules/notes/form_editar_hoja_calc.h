// The spreadsheet editor: one modal window over a workbook that belongs to a
// record (a row of the attachment table) or to a disk file. The window is
// wiring: what a command does to the workbook is TSpreadsheetCommands', the
// caption, modified state and command states are TSpreadsheetEditorState's,
// and the record row is read and written by spreadsheet_storage. One editor
// is open at a time.
//
// A stored workbook that does not read opens read-only after the warning,
// so that saving cannot replace a row another writer made.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "foundation/forms/base_form.h"
#include "modules/notes/spreadsheet_commands.h"
#include "modules/notes/spreadsheet_editor_state.h"
#include "modules/notes/workbook_book.h"
#include "platform/report/quick_report.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QLineEdit;
class QMenu;
class QProgressBar;
class QRadioButton;
class QSpinBox;
class QPushButton;
class QToolBar;

namespace vesora {
class TDataSet;
}

namespace vesora::notes {

// The insert/delete-cells dialog: the shift mode, or nothing when cancelled.
class TFormEditarHojaCalcModif : public tFormBase {
    Q_OBJECT
public:
    TFormEditarHojaCalcModif(bool insert, QWidget* owner = nullptr);
    QRadioButton *rbShiftCol, *rbShiftRw, *rbRw, *rbCol;
    QPushButton *BtnAceptar, *BtnCancelar;
    TShiftMode Result() const;
};
std::optional<TShiftMode> AskShiftMode(bool insert, QWidget* owner);

// The cell-format dialog: number format, alignments and wrapping.
class TFormFormatoCeldas : public tFormBase {
    Q_OBJECT
public:
    explicit TFormFormatoCeldas(const TSpreadsheetCommands::TCellFormat& format, QWidget* owner = nullptr);
    QComboBox *cbNumero, *cbHorizontal, *cbVertical;
    QCheckBox* chbAjustar;
    QPushButton *BtnAceptar, *BtnCancelar;
    TSpreadsheetCommands::TCellFormat Result() const;

private:
    TSpreadsheetCommands::TCellFormat original_;
};

// The page of the sheet's reports: paper, orientation and margins.
class TFormConfigurarPagina : public tFormBase {
    Q_OBJECT
public:
    explicit TFormConfigurarPagina(const report::TQRPage& page, QWidget* owner = nullptr);
    QComboBox* cbPapel;
    QRadioButton *rbVertical, *rbHorizontal;
    QDoubleSpinBox *edIzquierda, *edSuperior, *edDerecha, *edInferior;
    QPushButton *BtnAceptar, *BtnCancelar;
    report::TQRPage Result() const;

private:
    report::TQRPage original_;
};
// The page a sheet's reports start with.
report::TQRPage SheetReportPage();
// The page chosen, or nothing when cancelled.
std::optional<report::TQRPage> AskSheetPage(const report::TQRPage& page, QWidget* owner);

// Printing a book is the grid library's: the program installs it. A slot
// left empty leaves the print commands disabled. The print area is the
// range the user delimited, or nothing for the whole sheet; the page is the
// one chosen in the editor's page set-up.
struct TSpreadsheetPrinting {
    std::function<void(TWorkbookBook& book, const std::string& title, const std::optional<sheet::TRange>& printArea,
                       const report::TQRPage& page, bool preview)>
        PrintOrPreview;
};
TSpreadsheetPrinting& SpreadsheetPrinting();

struct TSpreadsheetEditorArgs {
    int UserId = 0;
    std::string Caption;
    std::function<std::string()> HeaderText, FooterText;
    TSheetMode Mode = TSheetMode::Edit;
    TDataSet* Table = nullptr;  // the attachment table; none for disk work
    int ModuleId = 0, RecordId = 0;
};

class TFormEditarHojaCalc : public tFormBase {
    Q_OBJECT
public:
    explicit TFormEditarHojaCalc(TSpreadsheetEditorArgs args, QWidget* owner = nullptr);
    ~TFormEditarHojaCalc() override;

    TWorkbookBook cxSSBook;
    TSpreadsheetEditorState State;
    bool PrintArea = false;
    // The window closed with "OK": nothing was left unsaved.
    bool ClosedWithOk = false;
    sheet::TRange PrintAreaRange;
    // The page of the sheet's reports, for as long as the editor is open:
    // Letter with half-inch margins until the page set-up changes it.
    report::TQRPage PrintPage = SheetReportPage();

    // File menu and closing.
    QAction *AccNuevo, *AccAbrir, *AccGuardar, *AccGuardarComo, *AccSalvarCerrar, *AccCerrar;
    QAction *AccDefinirZona, *AccAnularZona;
    QAction *AccVistaPrevia, *AccImprimir, *AccConfigurarPagina;
    // Edit menu and clipboard.
    QAction *actUndo, *actRedo, *actCut, *actCopy, *actPaste;
    QMenu *ComboUndo, *ComboRedo;
    // Cells, rows, columns and sheets.
    QAction *dxBarMerge, *dxBarUnMerge, *dxBarAutoFit, *dxBarButton6, *dxBarButton7, *dxBarButton31;
    QAction *dxBarButton26, *dxBarButton27, *dxBarButton28;
    QAction *HideColumns, *ShowColumns, *FreezeColumns, *UnfreezeColumns;
    QAction *HideRows, *ShowRows, *FreezeRows, *UnfreezeRows;
    QAction *dxBarButton47, *dxBarButton43, *dxBarButton40, *dxBarButton46;
    QAction *dxBarButton49, *dxBarButton48, *dxBarRecalc, *dxBarComments;
    // The panel over the sheet while a file is read.
    QWidget* LoadingPanel;
    QProgressBar* LoadingProgress;
    // Whether selected cells are drawn as selected.
    bool SelectionShown = true;
    // Summaries, sorting, borders.
    QAction* Summaries[5];
    QAction *dxBarButton23, *dxBarButton24;
    QMenu* pmBorders;
    // View settings.
    QAction *dxBarButton4, *dxBarButton11, *dxBarButton10, *dxBarButton12, *dxBarButton3, *dxBarAutoCalc,
        *dxBarButton13, *dxBarButton14;
    // Format bar and cell information bar.
    QFontComboBox* FontNameBar;
    QComboBox *FontSizeBar, *ColorBar;
    // The book's default column width (characters) and row height (points).
    QSpinBox *dxBarSpinEdit1, *dxBarSpinEdit2;
    QAction *dxBtnAlignLeft, *dxBtnAlignCenter, *dxBtnAlignRight;
    QAction *dxBtnItalicFont, *dxBtnBold, *dxBtnUnderLine, *dxBtnStrikeOut;
    QLineEdit *dxBarCombo, *dxBarEditCell;

    // The workbook of the record, once the window is on screen (modes 0 and 1).
    void LoadFromRecord();
    // Disk commands; the file name empty asks with the dialog.
    bool SaveToFile(bool askName);
    void OpenFile();
    void NewBook();
    // The selection in the active sheet, as the view shows it.
    void Select(const sheet::TRange& range);
    void RefreshFormatBar();
    void RefreshStates();
    // A book read without some of its parts (charts, macros, shared
    // formulas) stays read-only after a warning; true when it was made so.
    bool KeepIncompleteBookReadOnly();
    void ShowSelection(bool show);
    // The undo (redo) list's last line for `highlighted` items, as the list shows it.
    std::string UndoListLine(bool redo) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildCommands();
    void Changed();
    template <class F> void Structural(F&& change);
    void ApplySettings(const TSpreadsheetSettings& settings);
    TSpreadsheetSettings CurrentSettings() const;
    void FillUndoList(bool redo);
    void CopySelection(bool cut);
    void Paste();
    void SetPrintArea();
    void ClearPrintArea();
    void SaveAndClose();
    std::string AskFileName(bool save);
    // Changes since the last load are given up only when the user agrees.
    bool MayDiscardChanges(const std::string& verb) const;

    TSpreadsheetEditorArgs args_;
    TSpreadsheetCommands& commands_;
    bool refreshing_ = false;
    bool shownOnce_ = false;
    bool autoCalc_ = true;
    std::string lastLine_[2];
};

// Opens the editor modally; false when an editor is already open or the
// window did not close with "OK".
bool EditarHojaCalcBd(int userId, const std::string& caption, std::function<std::string()> headerText,
                      std::function<std::string()> footerText, TSheetMode mode, TDataSet* table, int moduleId,
                      int recordId);

}  // namespace vesora::notes
