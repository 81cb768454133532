// The report preview window: shows a report's pages as they are generated,
// moves between pages, zooms, drags the page, prints, sets up the printer,
// saves the pages as a page file or exports them (text, CSV, HTML), loads a
// page file and writes the pages into a PDF file.
//
// The window is not modal and frees itself when closed. Every file and
// printer dialog and every box goes through the dialog service; the file
// dialogs are Qt's own (not the desktop's), named "SaveDialog", "LoadDialog"
// and "OpenDlg", the printer set-up "PrinterSetup".
#pragma once

#include <QPointer>
#include <memory>
#include <string>

#include "foundation/forms/base_form.h"
#include "platform/report/export_filters.h"
#include "platform/report/preview_control.h"
#include "platform/report/quick_report.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QToolBar;

namespace vesora::os {
class TShell;
}

namespace vesora {

class TFormQRepPreview : public tFormBase {
    Q_OBJECT
public:
    explicit TFormQRepPreview(QWidget* owner = nullptr);
    ~TFormQRepPreview() override;

    report::TQuickRep* Report = nullptr;
    bool AllowPrint = true;
    bool AllowSave = true;

    // State, readable by tests.
    bool InitPending = false;
    bool Printing = false;
    bool TopMost = false;
    bool Dragging = false;
    int DragStartX = 0, DragStartY = 0;
    bool EscapeArmed = false;
    bool SelectOnEnter = false;
    std::int16_t SavedCursor = 0;

    report::TQRPreview* QRPreview;
    QToolBar* tbPrincipal;
    QLabel* Label2;
    QLineEdit* sePage;
    QLabel* PanelNumPag;
    QMenu* ppMenu;
    QAction *AccPagPrimera, *AccPagAnterior, *AccPagSiguiente, *AccPagUltima;
    QAction *AccZoomToFit, *AccZoomTo100, *AccZoomToWidth, *AccZoomOut, *AccZoomIn;
    QAction *AccCargar, *AccGrabar, *AccGrabarPDF;
    QAction *AccPrintSetup, *AccPrint, *AccSalir;
    report::TQRTextFilter QRTextFilter;
    report::TQRCSVFilter QRCSVFilter{','};
    report::TQRHTMLFilter QRHTMLFilter;

    // The report's preview handler: shows its page store and the window.
    void PreviewHandler(report::TQuickRep& report);
    // Called for every page the report produces.
    void QRPreviewPageAvailable(int pageNumber);
    // The store finished generating (also without any page).
    void GenerationEnded();

    // The page store shown: the report's, or one loaded from a file.
    report::TQRPrinter* Store() const;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Closing is refused while the report has not started, cannot be left
    // yet, or prints; once allowed, generation stops and the cursor comes back.
    void FormCloseQuery(bool& canClose);
    void FormClose();
    void BuildActions();
    void UpdatePagePanel();
    void GoToPage(int page);
    void ZoomBy(bool in);
    void UncheckZoomModes();
    void PageBoxEdited();
    void FocusPageBox();
    void DoPrint();
    void OnPrint();
    void OnPrintSetup();
    void OnSave();
    void OnLoad();
    void OnPdf();
    void SetFileActions(bool enabled);
    void ScrollBy(int dx, int dy);
    void FitToMonitor();

    // A loaded page file replaces the report's pages on screen.
    std::unique_ptr<report::TQRPrinter> loaded_;
};

namespace QRepPreview {

// What the shell hands to the preview at start-up: the option record's last
// PDF folder (read and written) and the shell that opens a written PDF file.
// Without a shell the window says the file was written instead.
struct TPreviewSettings {
    std::string* LastPdfFolder = nullptr;
    os::TShell* Shell = nullptr;
};
TPreviewSettings& Settings();

// Makes the window, hands it the report and shows the report's pages as it
// generates them. The window frees itself when closed; the pointer is for
// callers that watch it. A window opened from a modal window passes it as
// owner: the preview then takes input beside it and closes with it (the
// report must outlive the preview).
QPointer<TFormQRepPreview> PreviewReport(report::TQuickRep& report, bool allowPrint, bool allowSave,
                                         QWidget* owner = nullptr);

}  // namespace QRepPreview

}  // namespace vesora
