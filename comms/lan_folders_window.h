// TFormMensajes: the messages of the station by folder, with filters by read
// state, by day and by user, and beside the current message either the one
// it answers or the recipients a collective message still has to reach. The
// rules are in lan_folders.h; this window shows their state.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "comms/lan_folders.h"
#include "foundation/forms/base_form.h"

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QTabBar;

namespace vesora {

class TDataSet;
class TDataSource;
class TDBGrid;

// What the folders window asks of the program.
class TFoldersHost {
public:
    virtual ~TFoldersHost() = default;
    virtual bool MessagesAllowed() = 0;
    // Clears the unread counter and refreshes the main window's icons.
    virtual void ClearUnread() = 0;
    // The purge option: the age in days, 0 when off (chbBorrarMensajes, seDiasBorrarMensajes).
    virtual int PurgeDays() = 0;
    // Runs a statement on the messages' database (a live query).
    virtual void RunStatement(const std::string& sql) = 0;
    virtual bool ConfirmDelete(const std::string& item) = 0;
    virtual void Compose(bool collective) = 0;
    virtual void Reply(int messageId) = 0;
    virtual void ShowOptions() = 0;
    // The users known, for the user filter: id and name.
    virtual std::vector<std::pair<int, std::string>> Users() = 0;
    virtual std::string ProgramTitle() = 0;
    virtual int UnreadCount() = 0;
    // The user closed the window: the program frees it once the close is over.
    virtual void FoldersClosed() = 0;
};

class TFormMensajes : public tFormBase, private lan::TFolderQuestions {
    Q_OBJECT
public:
    // messages: the data module's TblMsgMsg; tables: table objects of the window's own.
    TFormMensajes(TDataSet& messages, lan::TTableMaker tables, TFoldersHost& host, QWidget* owner = nullptr);
    ~TFormMensajes() override;

    // The current folder code (0..4).
    int Folder() const { return folder_; }
    void AplicarFiltroMensajes();
    void MostrarDetalleMensaje();
    void ActualizarAccionesMensajes();

    QTabBar* TabControl;
    QLabel* PanelTitulo;
    QLabel* PanelNumReg;
    QComboBox* luUsuario;
    TDBGrid* DBGrid;
    QSplitter* Splitter;
    QSplitter* PanelMensaje;
    QFrame* PanelMsg;
    QLabel* LblTextoMensaje;
    QPlainTextEdit* mMensaje;
    QFrame* PanelMsgOriginal;
    QFrame* PanelRespuesta;
    QLabel* LblTextoOriginal;
    QPlainTextEdit* mMsgOriginal;
    QFrame* PanelPendientes;
    QLabel* LblDestPendientes;
    QListWidget* DbGridPendientes;
    QAction* AccLeido;
    QAction* AccNoLeido;
    QAction* AccMsgEnviado;
    QAction* AccEnviarMensaje;
    QAction* AccEnviarBroad;
    QAction* AccResponder;
    QAction* AccMensajesLeidos;
    QAction* AccEliminarMensaje;
    QAction* AccVaciarBandeja;
    QAction* AccOpciones;
    QAction* AccFiltroHoy;
    QAction* AccFiltroNoLeidos;
    QAction* AccFiltroLeidos;
    QAction* AccEliminarFiltroFecha;
    QAction* AccEliminarFiltroMsg;
    QAction* AccEliminarFiltroUsr;
    QAction* AccSalir;
    QAction* AccEditarMensaje;
    QMenu* PopupMenu;

    // The popup menu's states (PopupMenuPopup).
    void PopupMenuPopup();
    // The height of the message panel and the width of the panel beside it, as shown.
    int MessagePanelHeight() const;
    int QuotePanelWidth() const;

private:
    bool Confirm(const std::string& text, const std::string& title) override;
    bool ConfirmDelete(const std::string& item) override;
    void FormShow();
    void RestoreState();
    void FormClose();
    void TabControlChange();
    void AfterChange(const std::function<void()>& change);
    int CurrentInt(const char* field) const;

    TDataSet& messages_;
    lan::TTableMaker tables_;
    TFoldersHost& host_;
    lan::TMessageFolders folders_;
    std::unique_ptr<TDataSource> source_;
    int folder_ = lan::bnRecibidos;
    bool detail_ = false;
};

}  // namespace vesora
