// The hierarchical group tables of contacts, cards and favourites: their
// smallest and largest keys, whether their rows still run in ascending key
// order, the condition that selects a group's whole sub-tree, and the
// renumbering that brings the keys back into order.
//
// Renumbering gives every group a new key wholly below the smallest or above
// the largest old one, keeps the old key in IdGrupoAnt until the parents and
// the records point to the new keys, then forgets it. The rows to renumber
// are listed before the first change (the walk's own order follows the key
// it changes), and the whole change runs in one transaction of the data
// database: a failure half-way rolls every table back, so that the next run
// finds the old keys whole.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>

#include "data/data_module.h"
#include "data/kept_state.h"
#include "data/module_transaction.h"
#include "engine/components/database_component.h"
#include "engine/components/db_dataset.h"
#include "engine/components/table_component.h"
#include "foundation/cursor_stack.h"
#include "foundation/options/comun.h"
#include "foundation/vdb_components.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/exceptions.h"

namespace vesora {

namespace {

constexpr const char* kRenumberFailed = "Erreur lors de la mise à jour de l'index de la base de données de ";
constexpr int kMessagesEvery = 100;

// The key field of a group table: the first of IdGrupo, IdElemento and
// IdRegistro that it has; empty when none.
std::string KeyFieldOf(TDataSet& table) {
    for (const char* name : {"IdGrupo", "IdElemento", "IdRegistro"}) {
        if (table.FieldCount() > 0) {
            if (table.FindField(name) != nullptr) return name;
        } else {
            table.FieldDefs()->Update();
            if (table.FieldDefs()->IndexOf(name) >= 0) return name;
        }
    }
    return {};
}

std::string WithoutExtension(const std::string& name) {
    const auto dot = name.find('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// The next keys of a renumbering: wholly below the smallest old key when the
// rows fit there, else above the largest.
int FirstKeyBefore(int rows, int smallest, int largest) {
    return rows < smallest ? 0 : largest;
}

std::string Quoted(const std::string& caption) {
    return "\"" + caption + "\"";
}

// Gives each record's pointer the new key of its group (0 for a null
// pointer or a group that is gone), writing only the records it changes, with
// the progress bar one step per record and window messages every 100.
template <typename NewKey>
void RewritePointers(TDataSet& records, TField& pointer, UtilVdb::TProgress* progress, const NewKey& newKey,
                     TDataModuleHost& host) {
    int position = 0;
    for (records.First(); !records.Eof(); records.Next()) {
        const int target = pointer.IsNull() ? 0 : newKey();
        if (pointer.IsNull() || pointer.AsInteger() != target) {
            records.Edit();
            pointer.SetAsInteger(target);
            records.Post();
        }
        ++position;
        if (progress != nullptr) progress->SetPosition(position);
        if (position % kMessagesEvery == 0) host.ProcessMessages();
    }
}

// Forgets the old keys of the groups: IdGrupoAnt = IdGrupo where they differ.
void ForgetOldKeys(TDataSet& groups) {
    TField& key = *groups.FieldByName("IdGrupo");
    TField& oldKey = *groups.FieldByName("IdGrupoAnt");
    for (groups.First(); !groups.Eof(); groups.Next()) {
        if (!oldKey.IsNull() && oldKey.AsInteger() == key.AsInteger()) continue;
        groups.Edit();
        oldKey.SetAsInteger(key.AsInteger());
        groups.Post();
    }
}

// The first or last key of a table in the order of its key field, read
// through a live query of its own; 0 for an empty table or one without a key
// field.
int KeyAtEnd(TDataSetFactory& factory, TDataSet& table, bool last) {
    const std::string key = KeyFieldOf(table);
    if (key.empty()) return 0;
    const auto names = UtilVdb::DatabaseOf(table);
    const auto component = UtilVdb::TableOf(table);
    if (!names || !component) return 0;
    const std::string sql = "select * from " + WithoutExtension(component->TableName()) + " order by " + key;
    const TModuleDataSet declaration{.Kind = TModuleDataSetKind::Query, .Source = sql, .RequestLive = true};
    std::unique_ptr<TDataSet> query(
        factory.Make(nullptr, declaration, names->SessionName(), names->DatabaseName()));
    query->Open();
    int found = 0;
    if (!query->IsEmpty()) {
        if (last) query->Last();
        found = query->FieldByName(key)->AsInteger();
    }
    query->Close();
    return found;
}

}  // namespace

// --- Keys and order
// -----------------------------------------------------------------------------------------

int TFormModuloDatos::GetMinKeyId(TDataSet& table) {
    return KeyAtEnd(factory_, table, false);
}

int TFormModuloDatos::GetMaxKeyId(TDataSet& table) {
    return KeyAtEnd(factory_, table, true);
}

bool TFormModuloDatos::IsTableOutOfOrder(TDataSet& table) {
    const std::string key = KeyFieldOf(table);
    if (key.empty()) return false;
    TKeptDataSetState kept(table);
    TField& field = *table.FieldByName(key);
    int previous = 0;
    for (table.First(); !table.Eof(); table.Next()) {
        const int current = field.AsInteger();
        if (previous >= current) return true;
        previous = current;
    }
    return false;
}

std::string TFormModuloDatos::BuildGroupSubtreeFilter(const TGroupTreeView& tree, int module, int groupId) {
    // Ids as texts in text order, as the condition has always listed them.
    std::vector<std::string> ids{std::to_string(groupId)};
    auto holds = [&ids](int id) {
        return std::find(ids.begin(), ids.end(), std::to_string(id)) != ids.end();
    };
    const std::vector<TGroupNode> nodes = tree.Nodes();
    for (bool added = true; added;) {
        added = false;
        for (const TGroupNode& node : nodes) {
            if (node.Parent && holds(*node.Parent) && !holds(node.Key)) {
                ids.push_back(std::to_string(node.Key));
                added = true;
            }
        }
    }
    std::sort(ids.begin(), ids.end());
    std::string list;
    for (const std::string& id : ids)
        list += (list.empty() ? "" : ",") + id;
    return GetGroupPointerFieldName(module) + " in (" + list + ")";
}

// --- Renumbering ------------------------------------------------------------------------------------------

bool TFormModuloDatos::RenumberModuleGroups(TDataSet& moduleQuery, UtilVdb::TProgress* progress) {
    const bool contacts = &moduleQuery == DataSet("QryDireccion");
    const bool cards = &moduleQuery == DataSet("QryFichas");
    bool done = false;
    if (contacts || cards) {
        const int module = contacts ? 2 : 5;
        // The records are walked in the order they lie in their table: each
        // one written stays locked until the commit, and locks of records
        // side by side make one lock for the system (in the order of the
        // names they made one each, every new one dearer than the last).
        done = contacts
                   ? RenumberGroupTable(Dataset("TblGrupos"), "pGrupo", "BdDirecc", "Adresses", progress)
                   : RenumberGroupTable(Dataset("TblFichasGrupos"), "PGrupo", "BdFichas", "Fiches", progress);
        if (done) {
            Comun::Options().GroupsOutOfOrder[static_cast<std::size_t>(module - 1)] = false;
            Comun::SaveOptions();
            host_.PostApplyOptions();
        }
    }
    if (moduleQuery.Active()) {
        moduleQuery.Close();
        moduleQuery.Open();
    }
    return done;
}

bool TFormModuloDatos::RenumberGroupTable(TDataSet& table, const std::string& pointer,
                                          const std::string& recordsTable, const std::string& caption,
                                          UtilVdb::TProgress* progress) {
    bool done = false;
    auto& engineTable = dynamic_cast<TVdbTable&>(table);
    const bool wasOpen = table.Active();
    const std::string recordsSql = "select * from " + recordsTable;
    const TModuleDataSet declaration{
        .Kind = TModuleDataSetKind::Query, .Source = recordsSql, .RequestLive = true};
    std::unique_ptr<TDataSet> records;
    table.DisableControls();
    UtilSistema::TCursorScope cursor(UtilSistema::crSQLWait);
    try {
        records.reset(
            factory_.Make(nullptr, declaration, SesionBds->SessionName(), DbVesoraBds->DatabaseName()));
        records->Open();
        table.Close();
        const int smallest = GetMinKeyId(table);
        const int largest = GetMaxKeyId(table);
        const int recordCount = records->RecordCount();
        if (progress != nullptr) {
            progress->SetRange(0, recordCount);
            progress->SetPosition(0);
        }
        engineTable.SetExclusive(true);
        table.Open();
        TModuleTransaction transaction(DbVesoraBds,
                                       {WithoutExtension(engineTable.TableName()), recordsTable});
        try {
            TField& key = *table.FieldByName("IdGrupo");
            TField& oldKey = *table.FieldByName("IdGrupoAnt");
            // The groups, listed before the first change.
            std::vector<int> keys;
            for (table.First(); !table.Eof(); table.Next())
                keys.push_back(key.AsInteger());
            std::map<int, int> renumbered;  // old key -> new key
            int next = FirstKeyBefore(static_cast<int>(keys.size()), smallest, largest);
            int done100 = 0;
            for (const int old : keys) {
                ++next;
                renumbered[old] = next;
                if (old != next) {
                    if (!table.Locate("IdGrupo", Variant(old), {}))
                        throw Exception("IdGrupo " + std::to_string(old));
                    table.Edit();
                    oldKey.SetAsInteger(old);
                    key.SetAsInteger(next);
                    table.Post();
                }
                if (++done100 % kMessagesEvery == 0) host_.ProcessMessages();
            }
            // Parents, by the old keys the rows remember.
            if (TField* parent = table.FindField("pPadre")) {
                for (table.First(); !table.Eof(); table.Next()) {
                    if (parent->IsNull()) continue;
                    const auto found = renumbered.find(parent->AsInteger());
                    if (found != renumbered.end() && found->second == parent->AsInteger()) continue;
                    table.Edit();
                    if (found != renumbered.end())
                        parent->SetAsInteger(found->second);
                    else
                        parent->Clear();
                    table.Post();
                }
            }
            // The records' pointers; a group that is gone leaves 0.
            TField& recordPointer = *records->FieldByName(pointer);
            RewritePointers(
                *records, recordPointer, progress,
                [&] {
                    const auto found = renumbered.find(recordPointer.AsInteger());
                    return found != renumbered.end() ? found->second : 0;
                },
                host_);
            ForgetOldKeys(table);
            transaction.Commit(true);
            done = true;
            if (progress != nullptr) progress->SetPosition(progress->Maximum());
        } catch (...) {
            CancelEditQuietly(table);
            CancelEditQuietly(*records);
            throw;
        }
    } catch (const std::exception& error) {
        host_.HandleException(error, kRenumberFailed + Quoted(caption));
    }
    try {
        if (records) records->Close();
        table.Close();
        engineTable.SetExclusive(false);
        if (wasOpen) table.Open();
    } catch (const std::exception& error) {
        host_.HandleException(error, kRenumberFailed + Quoted(caption));
    }
    table.EnableControls();
    return done;
}

void TFormModuloDatos::RenumberFavouriteGroups(UtilVdb::TProgress* progress) {
    try {
        // The groups per kind in id order; each kind's ids must rise from 1.
        struct TGroupRow {
            int Kind, Key;
        };
        std::vector<TGroupRow> rows;
        {
            const TModuleDataSet declaration{.Kind = TModuleDataSetKind::Table,
                                             .Source = "BdFavoritosGrupos"};
            std::unique_ptr<TDataSet> check(
                factory_.Make(nullptr, declaration, SesionLocal->SessionName(), DbVesoraLocal->DatabaseName()));
            if (auto index = UtilVdb::IndexOf(*check)) index->SetIndexName("IndIdGrupo");
            check->Open();
            for (check->First(); !check->Eof(); check->Next())
                rows.push_back(
                    {check->FieldByName("Tipo")->AsInteger(), check->FieldByName("IdGrupo")->AsInteger()});
            check->Close();
        }
        bool inOrder = true;
        for (std::size_t i = 0; i < rows.size() && inOrder; ++i) {
            const int previous = i > 0 && rows[i - 1].Kind == rows[i].Kind ? rows[i - 1].Key : 0;
            inOrder = rows[i].Key > previous;
        }
        if (inOrder) return;

        TDataSet& favourites = Dataset("TblFavoritos");
        TDataSet& groups = Dataset("TblFavGrupos");
        TKeptDataSetState keptFavourites(favourites);
        TKeptDataSetState keptGroups(groups);
        for (TDataSet* dataSet : {&favourites, &groups}) {
            dataSet->SetFilter("Tipo > 1");
            dataSet->SetFiltered(true);
        }
        if (auto index = UtilVdb::IndexOf(favourites)) index->SetIndexName("");
        int favouriteCount = 0;
        for (favourites.First(); !favourites.Eof(); favourites.Next())
            ++favouriteCount;
        if (progress != nullptr) {
            progress->SetRange(0, favouriteCount);
            progress->SetPosition(0);
        }

        // The new ids of each kind above 1: wholly below its smallest id when
        // its groups fit there, else above its largest.
        std::map<std::pair<int, int>, int> renumbered;  // (kind, old id) -> new id
        for (std::size_t first = 0; first < rows.size();) {
            std::size_t last = first;
            while (last + 1 < rows.size() && rows[last + 1].Kind == rows[first].Kind)
                ++last;
            if (rows[first].Kind > 1) {
                const int count = static_cast<int>(last - first + 1);
                int next = FirstKeyBefore(count, rows[first].Key, rows[last].Key);
                for (std::size_t i = first; i <= last; ++i)
                    renumbered[{rows[i].Kind, rows[i].Key}] = ++next;
            }
            first = last + 1;
        }

        // On the database the favourites were opened on, which holds them
        // exclusively.
        auto* holder = dynamic_cast<TVdbDBDataSet*>(&favourites);
        TModuleTransaction transaction(holder != nullptr && holder->Database() != nullptr ? holder->Database()
                                                                                           : DbVesoraLocal,
                                       {"BdFavoritosGrupos", "BdFavoritos"});
        try {
            TField& key = *groups.FieldByName("IdGrupo");
            TField& oldKey = *groups.FieldByName("IdGrupoAnt");
            for (const auto& [group, next] : renumbered) {
                if (group.second == next) continue;
                if (!groups.Locate("Tipo;IdGrupo", VarArrayOf({Variant(group.first), Variant(group.second)}),
                                   {}))
                    throw Exception("IdGrupo " + std::to_string(group.second));
                groups.Edit();
                oldKey.SetAsInteger(group.second);
                key.SetAsInteger(next);
                groups.Post();
            }
            TField& favouriteKind = *favourites.FieldByName("Tipo");
            TField& favouriteGroup = *favourites.FieldByName("pGrupo");
            RewritePointers(
                favourites, favouriteGroup, progress,
                [&] {
                    const auto found =
                        renumbered.find({favouriteKind.AsInteger(), favouriteGroup.AsInteger()});
                    return found != renumbered.end() ? found->second : 0;
                },
                host_);
            ForgetOldKeys(groups);
            transaction.Commit(true);
        } catch (...) {
            CancelEditQuietly(groups);
            CancelEditQuietly(favourites);
            throw;
        }
    } catch (const std::exception& error) {
        host_.HandleException(error, kRenumberFailed + Quoted("Favoris"));
    }
}

}  // namespace vesora
