// The folders window's rules.
#include "comms/lan_folders.h"

#include <cmath>

#include "comms/lan_tables.h"
#include "foundation/util_vdb.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/db/variant.h"
#include "platform/os/formatting.h"

namespace vesora::lan {

namespace {

// Rows stand in tab order, which differs from the Bandeja numbers: tab 2 is bnPorEnviar (2) but
// tab 3 is bnEnviados (1). FolderOfTab indexes by position, so moving a row moves its tab.
constexpr TFolderView kFolders[] = {
    {kAllFolders, "Tous les messages", true, true, true},
    {bnRecibidos, "Messages reçus", true, false, false},
    {bnPorEnviar, "Messages à envoyer", false, true, false},
    {bnEnviados, "Messages envoyés", false, true, true},
    {bnBorrados, "Messages supprimés", true, true, true},
};

std::string QuotedDate(TDateTime date) { return "'" + UtilVdb::DateToSqlText(date) + "'"; }

}  // namespace

// A tab outside 0 to 4 falls back to row 1, the received messages. The 5 must follow the number of
// rows in kFolders.
const TFolderView& FolderOfTab(int tab) { return kFolders[tab >= 0 && tab < 5 ? tab : 1]; }

// Each optional condition ends in "and ", which is valid because a Bandeja condition always
// follows. Folder 0 with Unread and user 7 gives "fLeido = False and Bandeja = 0 and pOrigen = 7".
std::string MessageFilter(const TFilterChoice& choice, TDateTime today) {
    std::string filter;
    if (choice.Today) filter += "(Cast(Fecha as Date) = " + QuotedDate(today) + ") and ";
    if (choice.Folder == bnRecibidos) {
        if (choice.Unread) filter += "fLeido = False and ";
        if (choice.Read) filter += "fLeido = True and ";
    }
    filter += choice.Folder == kAllFolders ? "Bandeja <> 3" : "Bandeja = " + std::to_string(choice.Folder);
    // -1 means no choice of user. Outgoing folders match the recipient and the received folder the
    // sender; the views that mix both directions accept either side.
    if (choice.UserId != -1) {
        const std::string u = std::to_string(choice.UserId);
        switch (choice.Folder) {
            case bnEnviados:
            case bnPorEnviar: filter += " and pDestino = " + u; break;
            case bnRecibidos: filter += " and pOrigen = " + u; break;
            default: filter += " and (pOrigen = " + u + " or pDestino = " + u + ")"; break;
        }
    }
    return filter;
}

// Moves old messages to the deleted folder and erases nothing. The floor drops the time of day, so
// the limit is a whole day: with today 45000.6 and 30 days it is day 44970, and messages of that
// day stay.
std::string PurgeStatement(TDateTime today, int days) {
    return "update BdMensajes set Bandeja = 3 where Bandeja <> 3 and Fecha < " + QuotedDate(std::floor(today) - days);
}

TFolderActions FolderActions(bool allowed, int folder, bool hasRows, int currentKind) {
    TFolderActions actions;
    actions.Send = allowed;
    actions.Delete = hasRows;
    // Emptying needs one real folder, so the view of all folders never offers it.
    actions.Empty = hasRows && folder != kAllFolders;
    actions.Reply = allowed && folder != bnBorrados && hasRows &&
                    (currentKind == tmIndividualRecibido || currentKind == tmColectivoRecibido);
    actions.MarkAllRead = hasRows && folder == bnRecibidos;
    return actions;
}

TMessageFolders::TMessageFolders(TDataSet& messages, TTableMaker tables, TFolderQuestions& questions)
    : messages_(messages), tables_(std::move(tables)), questions_(questions) {}

// Walks the window's own dataset and leaves its cursor at the end. Callers take the ids first
// because a changed row may drop out of the filter in the middle of a walk.
std::vector<int> TMessageFolders::ShownIds() {
    std::vector<int> ids;
    if (!messages_.Active()) return ids;
    messages_.DisableControls();
    for (messages_.First(); !messages_.Eof(); messages_.Next())
        ids.push_back(messages_.FieldByName("IdRegistro")->AsInteger());
    messages_.EnableControls();
    return ids;
}

// Edits through a separate table object, so the window's cursor and filter play no part in finding
// the rows. An id no longer in the table is skipped. The inner block ends that object's life
// before the window's dataset is refreshed.
void TMessageFolders::Change(const std::vector<int>& ids, const std::function<void(TDataSet&)>& change) {
    {
        TOpenTable own(tables_, "BdMensajes");
        for (int id : ids) {
            if (!own->Locate("IdRegistro", Variant(id), {})) continue;
            change(*own);
        }
    }
    messages_.Refresh();
}

void TMessageFolders::SetRead(bool read) {
    if (!messages_.Active() || messages_.IsEmpty()) return;
    Change({messages_.FieldByName("IdRegistro")->AsInteger()}, [read](TDataSet& row) {
        row.Edit();
        row.FieldByName("fLeido")->SetAsBoolean(read);
        row.Post();
    });
}

void TMessageFolders::MarkSent() {
    if (!messages_.Active() || messages_.IsEmpty()) return;
    // Tested before the question, so the user is asked only about a message still waiting.
    if (messages_.FieldByName("Bandeja")->AsInteger() != bnPorEnviar) return;
    if (!questions_.Confirm(kMoveToSentQuestion, "")) return;
    Change({messages_.FieldByName("IdRegistro")->AsInteger()}, [](TDataSet& row) {
        row.Edit();
        row.FieldByName("Bandeja")->SetAsInteger(bnEnviados);
        // The move is made by hand, without an acknowledgement, so the message is recorded as not
        // received.
        row.FieldByName("fRecibido")->SetAsBoolean(false);
        row.Post();
    });
}

void TMessageFolders::MarkAllRead() {
    const std::vector<int> ids = ShownIds();
    // The count shown and the rows changed come from the same list; a message stored while the
    // question is open stays unread.
    if (ids.empty() || !questions_.Confirm(Format(kMarkReadQuestion, static_cast<int>(ids.size())), "")) return;
    Change(ids, [](TDataSet& row) {
        row.Edit();
        row.FieldByName("fLeido")->SetAsBoolean(true);
        row.Post();
    });
}

// Deletes only the recipient rows of BdMsgBroad; the message's own row is left to the caller. Ids
// are collected first, since deleting during the walk would shift the cursor.
void TMessageFolders::EraseMessage(int id) {
    TOpenTable broad(tables_, "BdMsgBroad");
    broad->SetFilter("pMensaje = " + std::to_string(id));
    broad->SetFiltered(true);
    std::vector<int> rows;
    for (broad->First(); !broad->Eof(); broad->Next())
        rows.push_back(broad->FieldByName("IdRegistro")->AsInteger());
    broad->SetFiltered(false);
    for (int row : rows)
        if (broad->Locate("IdRegistro", Variant(row), {})) broad->Delete();
}

void TMessageFolders::DeleteCurrent(int folder) {
    if (!messages_.Active() || messages_.IsEmpty()) return;
    if (!questions_.ConfirmDelete(messages_.FieldByName("Fecha")->AsString())) return;
    const int id = messages_.FieldByName("IdRegistro")->AsInteger();
    // Deleting from the deleted folder is final; from elsewhere it only changes Bandeja.
    if (folder == bnBorrados) {
        Change({id}, [this, id](TDataSet& row) {
            // Tipo must be read before the row goes, and only a collective sent message has
            // recipient rows to clear.
            if (row.FieldByName("Tipo")->AsInteger() == tmColectivoEnviado) EraseMessage(id);
            row.Delete();
        });
    } else {
        Change({id}, [](TDataSet& row) {
            row.Edit();
            row.FieldByName("Bandeja")->SetAsInteger(bnBorrados);
            row.Post();
        });
    }
}

void TMessageFolders::EmptyFolder(int folder) {
    const std::vector<int> ids = ShownIds();
    if (ids.empty()) return;
    // The deleted folder asks once; the others ask twice, the second question coming only after a
    // yes to the first.
    if (folder == bnBorrados) {
        if (!questions_.Confirm(kEmptyDeletedQuestion, kEmptyTitle)) return;
    } else if (!questions_.Confirm(kEmptyFirstQuestion, kEmptyTitle) ||
               !questions_.Confirm(kEmptySecondQuestion, kEmptyTitle)) {
        return;
    }
    Change(ids, [this, folder](TDataSet& row) {
        if (folder == bnBorrados) {
            if (row.FieldByName("Tipo")->AsInteger() == tmColectivoEnviado)
                EraseMessage(row.FieldByName("IdRegistro")->AsInteger());
            row.Delete();
        } else {
            row.Edit();
            row.FieldByName("Bandeja")->SetAsInteger(bnBorrados);
            row.Post();
        }
    });
}

// The caller supplies what executes the SQL; the window's dataset is not refreshed here.
void TMessageFolders::PurgarMensajesAntiguos(const std::function<void(const std::string&)>& runStatement,
                                             TDateTime today, int days) {
    runStatement(PurgeStatement(today, days));
}

}  // namespace vesora::lan
