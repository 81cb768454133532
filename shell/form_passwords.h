// TFormPasswords: the protected web pages tool. A small always-on-top window
// with two lists (the contacts that have protected pages, then the chosen
// contact's pages) and buttons that visit the page and copy its user name
// or either password to the clipboard, without opening the contact. Copying
// a secret goes through the access grace period (web_pages_rules.h); visiting
// asks nothing.
//
// The window is made once and then shown, hidden and reloaded. Its layout
// (one or two rows, buttons with or without text, with or without a title,
// visit automatically, copy the user on a visit) and its place are kept in
// the option record's block of this window. When the main window was shown
// as the tool opened, closing the tool asks the main window back from the
// notification area, once.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "foundation/forms/base_form.h"
#include "shell/web_pages_rules.h"

class QAction;
class QActionGroup;
class QBoxLayout;
class QComboBox;
class QFrame;
class QMenu;
class QToolBar;

namespace vesora {

namespace os {
class TShell;
}
class TFormModuloDatos;

struct TWebPagesServices {
    // The contacts with protected pages, ordered by name.
    std::function<std::vector<PaginasProtegidas::TProtectedContact>()> ReadContacts;
    os::TShell* Shell = nullptr;
    // The access-code dialog; true when the right code was typed.
    std::function<bool()> AskAccessCode;
    PaginasProtegidas::TMonotonicMs Now = PaginasProtegidas::SteadyClockMs();
};

// The program's services: the contacts read through a query on the data
// module's contacts database, the access code asked with the stored token.
TWebPagesServices ProgramWebPagesServices(TFormModuloDatos& dataModule, os::TShell& shell);

class TFormPasswords : public tFormBase {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 456;

    TFormPasswords(TWebPagesServices services, QWidget* mainWindow);

    // Reloads the contacts keeping the chosen contact and page; the first
    // call shows the window.
    void LoadContacts();
    // Closes the data while the window is shown: both lists empty and disabled.
    void CloseData();
    // Whether the main window was in sight when the tool was opened.
    void SetRestoreMainWindow(bool restore) { restoreMainWindow_ = restore; }

    QFrame* PanelForm;
    QFrame* PanelCombos;
    QToolBar* tbCombos;
    QComboBox* cbNombre;
    QAction* BtnSepCombos;
    QComboBox* cbEnlace;
    QFrame* PanelBotones;
    QToolBar* tbBotones;
    QAction* AccEnlace;
    QAction* AccUsuario;
    QAction* AccClave1;
    QAction* AccClave2;
    QAction* AccCerrar;
    QMenu* PopupMenu;
    QAction* OpcUnaFila;
    QAction* OpcDosFilas;
    QAction* OpcConTexto;
    QAction* OpcSinTexto;
    QAction* OpcConTitulo;
    QAction* OpcSinTitulo;
    QAction* OpcVisitarWeb;
    QAction* OpcCopiarUsuario;
    QAction* Restaurarvalorespordefecto1;

    // The chosen page's cells (description, link, user, password 1, password 2).
    const std::vector<std::string>& Cells() const { return cells_; }
    bool OneRow() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ContactChosen();
    void PageChosen();
    void Visit();
    void Copy(PaginasProtegidas::TPageCell cell);
    void VisitIfAutomatic();
    void LoadLayout(bool defaults);
    void ArrangeLayout();
    void FormClose();

    TWebPagesServices services_;
    QWidget* mainWindow_;
    PaginasProtegidas::TAccessGrace grace_;
    std::vector<PaginasProtegidas::TProtectedContact> contacts_;
    std::vector<std::string> cells_;
    std::string lastVisited_;
    bool loaded_ = false;
    bool sizeRestored_ = false;
    bool restoreMainWindow_ = false;
    QBoxLayout* rows_ = nullptr;
};

}  // namespace vesora
