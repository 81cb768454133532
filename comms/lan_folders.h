// The rules of the message folders window: which folder a tab shows, the
// filter of the messages dataset, the columns and actions each folder
// offers, and the changes of many rows (mark all read, empty a folder, purge
// old messages). The window (lan_folders_window.h) shows their state; these
// classes need no display.
//
// Every walk first takes the ids of the rows shown, then changes each row
// by its id: a row that leaves the filtered view never makes the walk step
// over the next one.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "comms/lan_engine.h"
#include "platform/os/date_time.h"

namespace vesora {
class TDataSet;
}

namespace vesora::lan {

// The folder a tab of the window shows.
struct TFolderView {
    int Code;                 // 0 received, 1 sent, 2 pending, 3 deleted, 4 all but deleted
    const char* Title;
    bool ShowsSender;         // fLeido and sOrigen
    bool ShowsRecipient;      // sDestino
    bool ShowsAcknowledged;   // fRecibido
};
inline constexpr int kAllFolders = 4;
// Tabs 0..4: "Todos", "Recibidos", "Por enviar", "Enviados", "Borrados".
const TFolderView& FolderOfTab(int tab);

struct TFilterChoice {
    int Folder = bnRecibidos;
    bool Today = false;       // BtnFiltroFecha
    bool Unread = false;      // BtnFiltroNoLeidos
    bool Read = false;        // BtnFiltroLeidos
    int UserId = -1;          // luUsuario; -1 no user
};
// The filter of the messages dataset for the choice.
std::string MessageFilter(const TFilterChoice& choice, TDateTime today);
// The statement that moves messages older than days to the deleted folder.
std::string PurgeStatement(TDateTime today, int days);

// The state of the window's actions.
struct TFolderActions {
    bool Send = false;         // AccEnviarMensaje, AccEnviarBroad
    bool Delete = false;       // AccEliminarMensaje
    bool Empty = false;        // AccVaciarBandeja
    bool Reply = false;        // AccResponder
    bool MarkAllRead = false;  // AccMensajesLeidos
};
TFolderActions FolderActions(bool allowed, int folder, bool hasRows, int currentKind);

inline constexpr const char* kEmptyTitle = "Videz le Dossier";
inline constexpr const char* kEmptyDeletedQuestion = "Désirez-vous vider tous les messages supprimés ?";
inline constexpr const char* kEmptyFirstQuestion =
    "Désirez-vous supprimer les messages actuellement disponibles dans ce Dossier et les envoyer au Dossier de "
    "messages supprimés ?";
inline constexpr const char* kEmptySecondQuestion =
    "Êtes-vous certain de vouloir envoyer tous les messages disponibles de ce Dossier, au Dossier des messages "
    "supprimés ?";
inline constexpr const char* kMarkReadQuestion = "Désirez-vous marquer comme lus les %d messages disponibles ?";
inline constexpr const char* kMoveToSentQuestion =
    "Désirez-vous déplacer ce message vers le Dossier des messages envoyés ?";

// The questions the rules ask; the window answers them through the dialog
// service, tests by script.
class TFolderQuestions {
public:
    virtual ~TFolderQuestions() = default;
    // A confirmation (Oui/Non, default Non); true on Oui.
    virtual bool Confirm(const std::string& text, const std::string& title) = 0;
    // The program's delete confirmation for the item named.
    virtual bool ConfirmDelete(const std::string& item) = 0;
};

// The changes of the folders window on the messages dataset it shows (the
// data module's TblMsgMsg, filtered) and on the tables behind it.
class TMessageFolders {
public:
    TMessageFolders(TDataSet& messages, TTableMaker tables, TFolderQuestions& questions);

    // fLeido of the current row.
    void SetRead(bool read);
    // The current pending message to the sent folder, not acknowledged, on Oui.
    void MarkSent();
    // Every row shown marked read, on Oui to the question with their count.
    void MarkAllRead();
    // The current row: erased in the deleted folder (a collective sent
    // message with its pending recipients), else moved there.
    void DeleteCurrent(int folder);
    // Every row shown: moved to the deleted folder, or erased in it.
    void EmptyFolder(int folder);
    // Moves messages older than days to the deleted folder through the
    // statement runner given.
    static void PurgarMensajesAntiguos(const std::function<void(const std::string&)>& runStatement,
                                       TDateTime today, int days);

private:
    std::vector<int> ShownIds();
    void EraseMessage(int id);
    void Change(const std::vector<int>& ids, const std::function<void(TDataSet&)>& change);

    TDataSet& messages_;
    TTableMaker tables_;
    TFolderQuestions& questions_;
};

}  // namespace vesora::lan
