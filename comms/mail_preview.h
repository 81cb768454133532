// The message preview: a composed message shown read-only as plain text or,
// when it is HTML, also rendered. The rendering is a QTextBrowser, which runs
// no script and reaches no network; it shows a copy of the message written
// to "Effacez-moi.htm" (or the first free "Effacez-moi1.htm", ...) in the
// program's temporary folder, created exclusively so that a file or link
// already there is never written through, and deleted when the window closes.
#pragma once

#include <string>
#include <vector>

#include "foundation/forms/base_form.h"
#include "foundation/options/option_record.h"

class QAction;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;
class QTextBrowser;
class QToolBar;
class QToolButton;

namespace vesora {

// Creates a new file name.htm, nameN.htm (N = 1, 2, ...) in folder,
// exclusively and never through a link; writes text into it. The path
// written, or empty when no file could be created.
std::string WriteFreshFile(const std::string& folder, const std::string& name, const std::string& extension,
                           const std::string& text);

class TFormVerDoc : public tFormBase {
    Q_OBJECT
public:
    // placement: the caller's placement record, read on showing and written
    // on closing when remember is set.
    TFormVerDoc(const std::vector<std::string>& lines, TFormPlacement& placement, bool remember,
                const std::string& description, QWidget* owner = nullptr);
    ~TFormVerDoc() override;

    QToolBar* ToolBar;
    QLineEdit* edDescripcion;
    QToolButton *BtnTexto, *BtnHtml;
    QAction *AccVerTexto, *AccVerHtml, *AccBuscar, *AccRepBuscar, *AccCerrar;
    QStackedWidget* Pages;
    QPlainTextEdit* mDoc;
    QTextBrowser* Web;

    // The search text and options of the find dialog.
    std::string SearchText;
    bool SearchMatchCase = false;
    bool SearchWholeWord = false;

    bool IsHtml() const { return html_; }
    // The HTML copy shown, while the window is open.
    const std::string& HtmlFile() const { return htmlFile_; }
    // Finds the search text: from the start (fromDialog) or after the caret.
    bool Find(bool fromDialog);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    void ShowPage(bool htmlPage);
    void OpenFindDialog();
    void SavePlacement();

    TFormPlacement& placement_;
    bool remember_;
    bool html_ = false;
    bool shown_ = false;
    bool saved_ = false;
    std::string text_;
    std::string htmlFile_;
};

// Shows the lines in a modal preview; the placement record is the caller's.
void VerDocumento(const std::vector<std::string>& lines, TFormPlacement& placement, bool remember,
                  const std::string& description);

}  // namespace vesora
