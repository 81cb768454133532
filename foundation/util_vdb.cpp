// Database utilities around datasets: field copies, saved states, SQL texts
// and the delimited-text export.
#include "foundation/util_vdb.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "foundation/cursor_stack.h"
#include "foundation/file_utils.h"
#include "foundation/folders.h"
#include "foundation/text_utils.h"
#include "foundation/vdb_components.h"
#include "platform/db/field.h"
#include "platform/db/typed_fields.h"
#include "platform/os/formatting.h"
#include "platform/os/text_case.h"

namespace vesora::UtilVdb {

namespace {

// Repairs, compacts, counts and deletes database tables, copies field layouts and dataset states,
// reads and edits SQL text, and exports a dataset as delimited text. The table jobs that create
// their own table object get it from a replaceable factory, and caught failures go to a
// replaceable reporter; both are held for the whole process, so install them before the work
// starts. Functions taking a dataset ask DatabaseOf, TableOf, IndexOf or SqlOf what it supports
// and skip what is absent. The dataset forms of the SQL helpers collect its lines and pass them to
// the plain text forms. Saving and restoring a state go together: the restore uses the record up.
constexpr int kMaxExportFields = 500;
constexpr std::int32_t kDefaultServerPort = 12005;
constexpr const char* kBackupCopyExtensions[] = {".BBK", ".DBK", ".IBK", ".BUP", ".IUP", ".DUP"};

// The function-local static is built on first use, so a factory can be installed from another
// unit's start-up code without depending on initialisation order. The reference returned lets the
// setter replace it in place.
TMaintenanceTableFactory& TableFactory() {
    static TMaintenanceTableFactory factory;
    return factory;
}

// An empty factory means the engine's own maintenance table, so installing an empty one goes back
// to that default. The caller owns the table, and it is released when the caller's pointer goes
// out of scope.
std::unique_ptr<TMaintenanceTable> MakeTable(const std::string& session, const std::string& database, bool exclusive) {
    if (!TableFactory()) return MakeVdbMaintenanceTable(session, database, exclusive);
    return TableFactory()(session, database, exclusive);
}

void Step(TProgress* progress);

enum class TMaintenance { Repair, Compact };

// Runs one operation over a list of tables with a single table object that is renamed for each.
// False means that no table was found or that one failed. The first failure ends the run: with
// three tables and an error in the second, the first stays done and the third is not touched.
bool MaintainTablesByMask(Avisos::TMessageBoxes& boxes, const TMaintenanceDatabase& database, const std::string& mask,
                          TProgress* progress, TMaintenance operation, bool suppressBackups) {
    UtilSistema::THourglass busy;
    auto table = MakeTable(database.SessionName, database.DatabaseName, /*exclusive=*/true);
    std::vector<std::string> names;
    // A remote database supplies its own list through the callback, and the mask then serves only
    // in the message below. A local one is listed from disk without folder or extension, because
    // SetTableName is given the bare table name.
    if (database.Remote) {
        if (database.RemoteTableNames) names = database.RemoteTableNames();
    } else {
        UtilSistema::ListFiles(UtilSistema::ExpandFileName(mask), names, /*fullPaths=*/false, /*withExtensions=*/false,
                               /*includeFolders=*/false);
    }
    // A remote database without a callback also ends here, since its list stays empty.
    if (names.empty()) {
        boxes.ShowMessageBox("", "Il n'existe pas de fichiers associés avec le masque\r\"" + mask + "\"",
                             Avisos::mkError);
        return false;
    }
    if (progress) {
        progress->SetRange(0, int(names.size()));
        progress->SetPosition(0);
    }
    bool ok = true;
    for (const std::string& name : names) {
        // The step is counted before the work, so the bar shows tables started, not tables
        // finished. It also lets pending messages run between two tables.
        Step(progress);
        try {
            table->SetTableName(name);
            if (operation == TMaintenance::Repair)
                table->RepairTable(/*forceIndexRebuild=*/false);
            else
                table->OptimizeTable("", suppressBackups);
        } catch (const std::exception& e) {
            // The exception stops here: the reporter gets it with the table's name, and the caller
            // learns of it only through the false result.
            ReportError(e, std::string(operation == TMaintenance::Repair ? "Erreur en réparant le fichier \""
                                                                          : "Erreur en compactant le fichier \"") +
                               name + "\"");
            ok = false;
            break;
        }
    }
    // Reached after a failure too, so the bar ends full in both cases and does not tell success
    // from an early stop.
    if (progress) progress->SetPosition(progress->Maximum());
    return ok;
}

TErrorReporter& Reporter() {
    static TErrorReporter reporter;
    return reporter;
}

// Letter case is folded with accented letters included. Callers that search the folded copy and
// then cut the original by the position found rely on both having the same length.
std::string Lower(const std::string& text) { return UtilSistema::LowerCaseAccented(text); }

std::string TrimmedLower(const std::string& line) { return Lower(Trim(line)); }

// Starting rfind at position 0 lets it test that one position only, so a long line is not searched
// through. An empty prefix matches every text.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Shows cursor-less work as one step of a progress bar, when there is one.
void Step(TProgress* progress) {
    if (!progress) return;
    progress->SetPosition(progress->Position() + 1);
    progress->ProcessMessages();
}

// Decides which columns the export quotes whatever their content; other types are quoted only when
// the value holds the separator.
bool IsStringOrMemo(TFieldType type) {
    return type == ftString || type == ftFixedChar || type == ftWideString || type == ftMemo || type == ftFmtMemo;
}

}  // namespace

void SetErrorReporter(TErrorReporter reporter) { Reporter() = std::move(reporter); }

// Called from catch blocks that swallow the error, so this is the one place where it becomes
// visible. Without an installed reporter the text goes to standard error; setting an empty
// reporter restores that.
void ReportError(const std::exception& error, const std::string& text) {
    if (Reporter())
        Reporter()(error, text);
    else
        std::cerr << text << ": " << error.what() << '\n';
}

// ---- Table maintenance ------------------------------------------------------------

void SetMaintenanceTableFactory(TMaintenanceTableFactory factory) { TableFactory() = std::move(factory); }

bool RepairTablesByMask(Avisos::TMessageBoxes& boxes, const TMaintenanceDatabase& database, const std::string& mask,
                        TProgress* progress) {
    return MaintainTablesByMask(boxes, database, mask, progress, TMaintenance::Repair, false);
}

bool CompactTablesByMask(Avisos::TMessageBoxes& boxes, const TMaintenanceDatabase& database, const std::string& mask,
                         TProgress* progress, bool suppressBackups) {
    return MaintainTablesByMask(boxes, database, mask, progress, TMaintenance::Compact, suppressBackups);
}

// Finds the table behind a dataset and asks a separate table object for its record count. A query
// is tried first and gives the name after its first "from"; otherwise the table's own name is
// used. When neither yields a name, a warning is shown and -1 returned, so callers must not take
// the result for a count unchecked. Errors from the count itself pass to the caller.
int Num_Registros_Fisicos_Bd(Avisos::TMessageBoxes& boxes, TDataSet& dataSet) {
    const auto component = DatabaseOf(dataSet);
    std::string name;
    if (const auto sql = SqlOf(dataSet)) {
        std::string text;
        // A carriage return joins the lines because GetQueryFromTable ends the name at a space or
        // "\r"; without it a name at the end of one line would run into the next line's first
        // word.
        for (const auto& line : sql->SqlLines()) text += line + "\r";
        name = GetQueryFromTable(text);
    } else if (const auto table = TableOf(dataSet)) {
        name = table->TableName();
    }
    if (name.empty()) {
        boxes.ShowMessageBox("", "UtilVdb.Num_Registros_Fisicos_Bd no encontramos nombre de Bd:\r" + dataSet.Name(),
                             Avisos::mkWarning);
        return -1;
    }
    // Shared: the dataset itself may hold the table open.
    auto table = MakeTable(component ? component->SessionName() : "", component ? component->DatabaseName() : "",
                           /*exclusive=*/false);
    table->SetTableName(name);
    return table->PhysicalRecordCount();
}

// Returns early when the locale already matches, which spares a table alteration. Otherwise the
// current structure is read, changed and written back, so what is not set here keeps its value.
// Errors are reported and not raised: the caller is not told that the locale stayed as it was.
void ChangeTableLocale(TLocaleTable& table, std::uint32_t localeID, bool keepBackups) {
    try {
        if (localeID == table.GetLocaleID()) return;
        TTableAlteration alteration = table.ReadAlteration();
        alteration.LocaleID = localeID;
        // The three text index lists are emptied together with the locale change, so lists set for
        // the former language do not carry over.
        alteration.TextIndexStopWords.clear();
        alteration.TextIndexSpaceChars.clear();
        alteration.TextIndexIncludeChars.clear();
        // The argument is inverted: keepBackups is true when copies should stay, while the call
        // takes the opposite sense.
        table.AlterTable(alteration, !keepBackups);
    } catch (const std::exception& e) {
        ReportError(e, "Erreur en changeant le language du fichier \"" + table.TableName() + "\"");
    }
}

// The folder itself serves as the database name, with an empty session name. A missing folder is
// silently accepted. Unlike the repair run, an error here passes to the caller, and the tables
// deleted before it stay deleted.
void DeleteTablesInFolder(const std::string& folder) {
    if (!UtilSistema::DirectoryExists(folder)) return;
    auto table = MakeTable("", folder, /*exclusive=*/true);
    std::vector<std::string> names;
    UtilSistema::ListFiles(UtilSistema::JoinPath(folder, "*.DAT"), names, false, false, false);
    for (const std::string& name : names) {
        table->SetTableName(name);
        table->DeleteTable();
    }
}

// ---- Files ------------------------------------------------------------------------

void DeleteObsoleteBackupCopies(Avisos::TMessageBoxes& boxes, const std::string& folder, const std::string& tableMask,
                                bool wipe) {
    try {
        bool all = true;
        // The delete call stands to the left of "&& all" on purpose: the other way round, the
        // first failure would short-circuit the remaining extensions and leave their files in
        // place.
        for (const char* extension : kBackupCopyExtensions)
            all = UtilSistema::DeleteFilesByMask(boxes, folder, tableMask + extension, /*toTrash=*/false, wipe) && all;
        // Thrown only to reach the handler below, so that a partial failure and a raised error are
        // reported in the same way. Nothing leaves the function.
        if (!all) throw std::runtime_error("Une copie n'a pas pu être supprimée");
    } catch (const std::exception& e) {
        ReportError(e, "Erreur en effaçant les copies obsolètes des bases de données");
    }
}

// ---- Fields and datasets ------------------------------------------------------------

std::string GetFieldTypeDisplayName(const TField& field) {
    // Several engine types share one French word, so the text is for display and cannot be turned
    // back into a type. Types without a case read "Inconnu".
    switch (field.DataType()) {
        case ftString:
        case ftWideString: return "Chaîne de texte";
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftLargeint: return "Entier";
        case ftBoolean: return "Boolean";
        case ftFloat: return "Réel";
        case ftCurrency: return "Monnaie";
        case ftDate: return "Date";
        case ftTime: return "Heure";
        case ftDateTime: return "Date et heure";
        case ftBytes:
        case ftVarBytes: return "Byte";
        case ftAutoInc: return "Auto incrément";
        case ftBlob:
        case ftTypedBinary: return "Binaire";
        case ftMemo:
        case ftFmtMemo: return "Mémo";
        case ftGraphic: return "Graphique";
        default: return "Inconnu";
    }
}

// Matches fields by name and copies how they are shown: label, width, alignment, masks and
// formats. Fields that the destination lacks are skipped, and fields found only in the destination
// keep their settings.
void CopyFieldDisplaySettings(TDataSet& source, TDataSet& destination) {
    const bool wasOpen = source.Active();
    if (!wasOpen) source.Open();
    // Closes the source again on every way out, exceptions included, but only if it was opened
    // here; a source that was already open stays open.
    struct TCloseAgain {
        TDataSet& data;
        bool close;
        ~TCloseAgain() {
            if (close) data.Close();
        }
    } closeAgain{source, !wasOpen};
    source.FieldDefs()->Update();
    destination.FieldDefs()->Update();
    for (int i = 0; i < source.FieldCount(); ++i) {
        TField* from = source.Fields()->Fields(i);
        TField* to = destination.FindField(from->FieldName());
        if (!to) continue;
        to->SetDisplayLabel(from->DisplayLabel());
        to->SetDisplayWidth(from->DisplayWidth());
        to->SetAlignment(from->Alignment());
        // The choice follows the destination's type, while the source field of the same name may
        // be of another class. Each format is therefore copied only when both casts succeed.
        switch (to->DataType()) {
            case ftString: to->EditMask = from->EditMask; break;
            case ftSmallint:
            case ftInteger:
            case ftWord:
            case ftBCD:
            case ftAutoInc:
            case ftLargeint:
            case ftCurrency: {
                auto* a = dynamic_cast<TNumericField*>(from);
                auto* b = dynamic_cast<TNumericField*>(to);
                if (a && b) {
                    b->DisplayFormat = a->DisplayFormat;
                    b->EditFormat = a->EditFormat;
                }
                // A currency field is handled with the whole numbers but may also be a float
                // field, which carries the additional Currency flag; this cast picks that up.
                if (auto* fa = dynamic_cast<TFloatField*>(from)) {
                    if (auto* fb = dynamic_cast<TFloatField*>(to)) fb->Currency = fa->Currency;
                }
                break;
            }
            case ftBoolean: {
                auto* a = dynamic_cast<TBooleanField*>(from);
                auto* b = dynamic_cast<TBooleanField*>(to);
                if (a && b) b->SetDisplayValues(a->DisplayValues());
                break;
            }
            case ftFloat: {
                auto* a = dynamic_cast<TFloatField*>(from);
                auto* b = dynamic_cast<TFloatField*>(to);
                if (a && b) {
                    b->DisplayFormat = a->DisplayFormat;
                    b->EditFormat = a->EditFormat;
                    b->Currency = a->Currency;
                }
                break;
            }
            case ftDate:
            case ftTime:
            case ftDateTime: {
                auto* a = dynamic_cast<TDateTimeField*>(from);
                auto* b = dynamic_cast<TDateTimeField*>(to);
                if (a && b) b->DisplayFormat = a->DisplayFormat;
                to->EditMask = from->EditMask;
                break;
            }
            default: break;
        }
    }
}

namespace {

// Rebuilds the destination's fields as copies of the source's, with properties and handlers. The
// destination's owner is passed to each new field. Lookup datasets are shared, not duplicated: the
// copy points at the same dataset as the original.
void CloneFields(TDataSet& source, TDataSet& destination, bool withTableNames) {
    const auto from = DatabaseOf(source);
    const auto to = DatabaseOf(destination);
    // Session and database names are copied only when both datasets have them, so a mixed pair
    // keeps the destination's own connection.
    if (from && to) {
        to->SetSessionName(from->SessionName());
        to->SetDatabaseName(from->DatabaseName());
    }
    if (withTableNames) {
        const auto fromTable = TableOf(source);
        const auto toTable = TableOf(destination);
        if (fromTable && toTable) toTable->SetTableName(fromTable->TableName());
        const auto fromIndex = IndexOf(source);
        const auto toIndex = IndexOf(destination);
        if (fromIndex && toIndex) toIndex->SetIndexName(fromIndex->IndexName());
    }
    // The former fields go first; otherwise the copies would stand beside fields of the same
    // names.
    destination.Fields()->Clear();
    for (int i = 0; i < source.FieldCount(); ++i) {
        const TField* field = source.Fields()->Fields(i);
        const TFieldClass make = DefaultFieldClass(field->DataType());
        // Field types without a default class are left out, so the destination may end up with
        // fewer fields than the source.
        if (!make) continue;
        TField* copy = make(destination.Owner());
        // The component name is prefixed with the destination's name to keep it distinct from the
        // source field's: a destination "BdCopia" and a field "Id" give "BdCopiaId".
        copy->SetName(destination.Name() + field->FieldName());
        copy->SetFieldName(field->FieldName());
        copy->SetFieldKind(field->FieldKind());
        copy->SetLookupDataSet(field->LookupDataSet());
        copy->LookupResultField = field->LookupResultField;
        copy->LookupKeyFields = field->LookupKeyFields;
        copy->KeyFields = field->KeyFields;
        copy->SetSize(field->Size());
        if (auto* a = dynamic_cast<const TDateTimeField*>(field))
            if (auto* b = dynamic_cast<TDateTimeField*>(copy)) b->DisplayFormat = a->DisplayFormat;
        copy->SetDisplayLabel(field->DisplayLabel());
        copy->SetDisplayWidth(field->DisplayWidth());
        copy->EditMask = field->EditMask;
        copy->SetAlignment(field->Alignment());
        copy->SetReadOnly(field->ReadOnly());
        copy->Origin = field->Origin;
        copy->SetRequired(field->Required());
        copy->SetVisible(field->Visible());
        copy->OnChange = field->OnChange;
        copy->OnGetText = field->OnGetText;
        copy->OnSetText = field->OnSetText;
        copy->OnValidate = field->OnValidate;
        // Attached last, when the field is fully described, so the dataset does not receive a
        // half-configured one.
        copy->SetDataSet(&destination);
    }
    destination.BeforePost = source.BeforePost;
    destination.OnEditError = source.OnEditError;
    destination.OnDeleteError = source.OnDeleteError;
}

}  // namespace

void CloneTableComponent(TDataSet& source, TDataSet& destination) { CloneFields(source, destination, true); }

void CloneQueryFields(TDataSet& source, TDataSet& destination) { CloneFields(source, destination, false); }

// Records what RestoreDataSetState needs to put the dataset back. The record is cleared first, so
// nothing from an earlier use remains, and it keeps the dataset's address as proof of whose state
// it is.
void SaveDataSetState(TDataSet& dataSet, trParamBd& state) {
    state = trParamBd{};
    state.DataSet = &dataSet;
    state.Active = dataSet.Active();
    state.Filtered = dataSet.Filtered();
    state.Filter = dataSet.Filter();
    // A closed dataset has no current record, so its bookmark stays empty and the restore does not
    // try to move.
    if (state.Active) state.Bookmark = dataSet.GetBookmark();
    if (const auto sql = SqlOf(dataSet)) {
        state.HasSqlLines = true;
        state.SqlLines = sql->SqlLines();
    }
    state.ControlsDisabled = dataSet.ControlsDisabled();
    state.AfterOpen = dataSet.AfterOpen;
    state.AfterPost = dataSet.AfterPost;
    state.AfterDelete = dataSet.AfterDelete;
    state.AfterScroll = dataSet.AfterScroll;
    if (const auto table = IndexOf(dataSet)) {
        try {
            state.IndexName = table->IndexName();
            state.IndexFieldNames = table->IndexFieldNames();
            // Set only after both reads succeeded. If either raises, the flag stays false and the
            // restore leaves the index settings alone.
            state.HasIndex = true;
        } catch (const std::exception&) {
        }
    }
}

void RestoreDataSetState(TDataSet& dataSet, trParamBd& state) {
    // A state saved from another dataset is ignored. A used state has been cleared and holds no
    // dataset, so a second restore does nothing.
    if (state.DataSet != &dataSet) return;
    const bool disabledHere = !dataSet.ControlsDisabled();
    if (disabledHere) dataSet.DisableControls();
    // Shared by the normal and the failing exit. If the dataset ends up open, its AfterScroll is
    // run explicitly so that dependent views follow the final record.
    auto finish = [&] {
        if (disabledHere) dataSet.EnableControls();
        if (!state.ControlsDisabled) dataSet.EnableControls();
        if (dataSet.Active() && dataSet.AfterScroll) dataSet.AfterScroll(&dataSet);
    };
    try {
        // Handlers and filter go back before the dataset is activated, so reopening already runs
        // with the saved AfterOpen and the saved filter.
        dataSet.AfterOpen = state.AfterOpen;
        dataSet.AfterPost = state.AfterPost;
        dataSet.AfterDelete = state.AfterDelete;
        dataSet.AfterScroll = state.AfterScroll;
        dataSet.SetFilter(state.Filter);
        dataSet.SetFiltered(state.Filtered);
        const auto sql = SqlOf(dataSet);
        const auto table = IndexOf(dataSet);
        if (sql && state.HasSqlLines) {
            // The dataset is closed before its SQL is replaced, then opened only if it was open
            // when saved.
            dataSet.Close();
            sql->SetSqlLines(state.SqlLines);
            dataSet.SetActive(state.Active);
        } else if (table && state.HasIndex) {
            try {
                // Each index setting is written only where it differs. A failure, such as an index
                // that no longer exists, is swallowed and the dataset is still activated in its
                // present order.
                if (table->IndexName() != state.IndexName) table->SetIndexName(state.IndexName);
                if (table->IndexFieldNames() != state.IndexFieldNames) table->SetIndexFieldNames(state.IndexFieldNames);
            } catch (const std::exception&) {
            }
            dataSet.SetActive(state.Active);
        } else {
            dataSet.SetActive(state.Active);
        }
        // The position comes last because it needs an open dataset with its final filter and
        // order. A record deleted in the meantime makes the jump fail, and the dataset then simply
        // stays where it is.
        if (dataSet.Active() && !state.Bookmark.empty()) {
            try {
                dataSet.GotoBookmark(state.Bookmark);
            } catch (const std::exception&) {
            }
        }
    } catch (...) {
        finish();
        // The state is cleared on failure as well, so a failed restore cannot be retried with the
        // same record.
        state = trParamBd{};
        throw;
    }
    finish();
    if (!state.Active && dataSet.Active()) dataSet.Close();
    state = trParamBd{};
}

// ---- Refreshing ---------------------------------------------------------------------------

void RefreshDataSet(TDataSet& dataSet, const std::string& keyFieldName) {
    // The -1 asks RefreshQuery to return to the current record. For a plain table the key field
    // name is not used.
    if (SqlOf(dataSet)) return RefreshQuery(dataSet, keyFieldName, -1);
    if (!dataSet.Active()) return;
    UtilSistema::THourglass busy;
    dataSet.Refresh();
}

// Reloads an open query and returns to a record by its whole-number key. A negative keyValue means
// the current record: on a record with key 42, passing -1 looks for 42 again, while passing 7
// moves to 7. A closed dataset or one without SQL is left untouched.
void RefreshQuery(TDataSet& query, const std::string& keyFieldName, int keyValue) {
    const auto sql = SqlOf(query);
    if (!sql || !query.Active()) return;
    UtilSistema::THourglass busy;
    int key = keyValue;
    // The key must be read before the query is closed. An empty result or an unreadable key field
    // leaves -1, and the reload then goes ahead without a search.
    if (key < 0) {
        try {
            key = query.IsEmpty() ? -1 : query.FieldByName(keyFieldName)->AsInteger();
        } catch (const std::exception&) {
            key = -1;
        }
    }
    auto locate = [&] {
        if (key >= 0) query.Locate(keyFieldName, Variant(key), {});
    };
    // A live result can reread its rows in place; any other has to be closed and opened to run the
    // SQL again.
    if (sql->IsResultLive()) {
        query.Refresh();
        locate();
        return;
    }
    // The handler is set aside so that it does not run for the intermediate positions of closing,
    // opening and searching. It runs once from putBack, on the final record.
    TDataSetNotifyEvent afterScroll = query.AfterScroll;
    query.AfterScroll = nullptr;
    query.DisableControls();
    // Put back also when running the query again fails; the controls and the
    // handler may raise in turn, so this is no destructor's work.
    auto putBack = [&] {
        query.AfterScroll = afterScroll;
        query.EnableControls();
        if (afterScroll) afterScroll(&query);
    };
    try {
        query.Close();
        query.Open();
        locate();
    } catch (...) {
        putBack();
        throw;
    }
    putBack();
}

// ---- SQL texts ----------------------------------------------------------------------------

std::string DateToSqlText(TDateTime date) { return FormatDateTime("yyyy\"-\"mm\"-\"dd", date); }

// The literal colons are quoted so that the locale's time separator does not replace them. "nn"
// stands for minutes, and "am/pm" switches to the twelve-hour clock: 14:05:09 is written "02:05:09
// pm".
std::string DateTimeToSqlText(TDateTime dateTime) {
    return DateToSqlText(dateTime) + " " + FormatDateTime("hh\":\"nn\":\"ss am/pm", dateTime);
}

// Returns the zero-based index of the first line that begins with the clause, ignoring case and
// indentation, or -1. A clause in the middle of a line is not found, so the SQL must start it on
// its own line.
int FindOrderByLine(const std::vector<std::string>& sql) {
    for (std::size_t i = 0; i < sql.size(); ++i)
        if (StartsWith(TrimmedLower(sql[i]), "order by")) return int(i);
    return -1;
}

// The trailing blank in the pattern is tested after trimming, so the condition must begin on the
// same line as the keyword.
int FindWhereLine(const std::vector<std::string>& sql) {
    for (std::size_t i = 0; i < sql.size(); ++i)
        if (StartsWith(TrimmedLower(sql[i]), "where ")) return int(i);
    return -1;
}

// Gives the condition without its keyword, in its original letter case: "WHERE Id = 3" becomes "Id
// = 3". Only that one line is returned; a condition continued on further lines is not gathered.
std::string GetQueryWhereClause(const std::vector<std::string>& sql) {
    const int line = FindWhereLine(sql);
    if (line < 0) return "";
    const std::string& text = sql[std::size_t(line)];
    const std::size_t at = Lower(text).find("where ");
    return at == std::string::npos ? text : text.substr(0, at) + text.substr(at + 6);
}

// Cuts the word after the first "from", which is searched as plain text, and returns it in lower
// case. In "select * from Clientes\rwhere ..." the match is at 9, the name starts at 14 and ends
// before the "\r" at 22, giving "clientes". Without "from" the result is empty.
std::string GetQueryFromTable(const std::string& sqlText) {
    const std::string lower = Lower(sqlText);
    const std::size_t from = lower.find("from");
    if (from == std::string::npos) return "";
    // "from" and the character that follows it.
    const std::size_t start = std::min(lower.size(), from + 5);
    const std::size_t end = lower.find_first_of(" \r", start);
    return Trim(lower.substr(start, end == std::string::npos ? std::string::npos : end - start));
}

std::string GetSqlTableName(const TSqlTableNameSource& source) {
    std::string name;
    auto memoryForm = [](const std::string& table) { return "\"\\memory\\" + table + "\""; };
    if (!source.IsQuery) {
        name = source.TableName;
        const std::string database = UtilSistema::UpperCaseAccented(source.DatabaseName);
        // Positions 0 and 1 accept the database name both bare and with one leading character, as
        // in "\memory".
        const std::size_t memory = database.find("MEMORY");
        if (memory == 0 || memory == 1) name = memoryForm(name);
    } else {
        name = "Bd" + (source.ComponentName.size() > 3 ? source.ComponentName.substr(3) : std::string());
        // A query carries no database name to test, so its own SQL decides: the memory form is
        // used only if the text already refers to the derived name that way.
        if (Lower(source.SqlText).find(Lower("\"\\memory\\" + name)) != std::string::npos) name = memoryForm(name);
    }
    const std::string upper = UtilSistema::UpperCaseAccented(name);
    if (upper.size() >= 4 && upper.compare(upper.size() - 4, 4, ".DAT") == 0) name.erase(name.size() - 4);
    const std::string program =
        UtilSistema::UpperCaseAccented(source.ProgramFileName.empty() ? UtilSistema::GetProgramFileName(true) : source.ProgramFileName);
    // In these two programs two tables have different names. The comparison is exact and comes
    // after the ".DAT" ending is removed, so the ending does not prevent a match.
    if (program.find("VADOVUDOV") != std::string::npos || program.find("VAZIVOVERE") != std::string::npos) {
        if (name == "BdDirecciones") name = "BdDirecc";
        if (name == "BdMusica") name = "BdMusicaCanciones";
    }
    return name;
}

namespace {

// A dataset without SQL yields no lines, so the helpers built on this answer -1 or an empty text
// instead of failing.
std::vector<std::string> SqlLinesOf(TDataSet& query) {
    const auto sql = SqlOf(query);
    return sql ? sql->SqlLines() : std::vector<std::string>{};
}

std::string SqlTextOf(TDataSet& query) {
    std::string text;
    for (const std::string& line : SqlLinesOf(query)) text += line + "\r\n";
    return text;
}

}  // namespace

std::string GetSqlTableName(TDataSet& dataSet) {
    TSqlTableNameSource source;
    source.IsQuery = bool(SqlOf(dataSet));
    source.ComponentName = dataSet.Name();
    if (source.IsQuery) {
        source.SqlText = SqlTextOf(dataSet);
    } else {
        if (const auto database = DatabaseOf(dataSet)) source.DatabaseName = database->DatabaseName();
        if (const auto table = TableOf(dataSet)) source.TableName = table->TableName();
    }
    return GetSqlTableName(source);
}

int FindOrderByLine(TDataSet& query) { return FindOrderByLine(SqlLinesOf(query)); }
int FindWhereLine(TDataSet& query) { return FindWhereLine(SqlLinesOf(query)); }
std::string GetQueryWhereClause(TDataSet& query) { return GetQueryWhereClause(SqlLinesOf(query)); }
std::string GetQueryFromTable(TDataSet& query) { return GetQueryFromTable(SqlTextOf(query)); }

namespace {

// Whether the parenthesis opening the text is the one that closes it, so
// that "(a) or (b)" is not taken for "a) or (b". Quoted texts and names are
// passed over.
bool OnePairEncloses(const std::string& text) {
    if (text.size() < 2 || text.front() != '(' || text.back() != ')') return false;
    // Depth counts open parentheses outside quotes. In "(a) or (b)" it falls back to 0 at index 2,
    // which is not the last character, so the answer is false; in "(a or b)" that happens at the
    // end. A doubled quote inside a quoted text closes and reopens it, which leaves the count
    // right.
    int depth = 0;
    char quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            return i + 1 == text.size();
        }
    }
    return false;
}

}  // namespace

// Adds a condition with "and", each side in its own parentheses so that an inner "or" keeps its
// meaning. A blank condition changes nothing, and an empty filter takes the condition as it is.
void AppendFilterCondition(const std::string& condition, std::string& filter) {
    if (Trim(condition).empty()) return;
    if (filter.empty()) {
        filter = condition;
        return;
    }
    std::string old = filter;
    // One enclosing pair is removed before a new one is added, so parentheses do not pile up: "(a
    // or b)" with "c" becomes "(a or b) and (c)", not "((a or b)) and (c)".
    if (OnePairEncloses(old)) old = old.substr(1, old.size() - 2);
    filter = "(" + old + ") and (" + condition + ")";
}

void InitServerConnectionSettings(TServerConnectionSettings& settings) {
    settings = TServerConnectionSettings{};
    settings.Port = kDefaultServerPort;
}

// ---- Export -------------------------------------------------------------------------------

namespace {

// Removes breaks at both ends and keeps those inside: "\r\nab\n" gives "ab". A text made only of
// breaks gives an empty one, which also avoids computing a length from a position not found.
std::string TrimLineBreaks(const std::string& text) {
    const std::size_t first = text.find_first_not_of("\r\n");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of("\r\n") - first + 1);
}

}  // namespace

// Writes the chosen fields of each record as one line. False is returned only for too many fields;
// file errors raise. The records are read by moving the query's own cursor, which is at the end
// afterwards.
bool ExportQueryToTextFile(Avisos::TMessageBoxes& boxes, TDataSet& query, const std::string& fileName,
                           char separator, char quoteChar, bool withHeader, TProgress* progress,
                           const TFieldCheckList* fieldCheckList) {
    const int count = query.FieldCount();
    // The limit itself is refused, so 499 fields is the largest export. The test counts all fields
    // of the query, before the check list narrows them.
    if (count >= kMaxExportFields) {
        boxes.ShowMessageBox("", "Demasiados campos para exportar", Avisos::mkWarning);
        return false;
    }
    std::vector<TField*> chosen;
    for (int i = 0; i < count; ++i) {
        TField* field = query.Fields()->Fields(i);
        const int state = fieldCheckList ? fieldCheckList->ItemState(field) : -1;
        // Only state 0 leaves a field out. Without a list the state is -1, so every field is
        // exported.
        if (state != 0) chosen.push_back(field);
    }
    // A name shown for a stored id (the associated contact) leaves with the
    // record though no window opened its list: the lists are open while the
    // records are written, and those closed before are closed again.
    std::vector<TDataSet*> opened;
    struct TCloseOpened {
        std::vector<TDataSet*>& Lists;
        ~TCloseOpened() {
            for (TDataSet* list : Lists) {
                // An error while closing one list must not stop the others from being closed, nor
                // leave a destructor that may be running because of another exception.
                try {
                    list->Close();
                } catch (...) {
                }
            }
        }
    } closeOpened{opened};
    for (const TField* field : chosen)
        if (TDataSet* list = field->FieldKind() == fkLookup ? field->LookupDataSet() : nullptr;
            list != nullptr && !list->Active()) {
            list->Open();
            opened.push_back(list);
        }
    if (progress) {
        // The record count is held at zero or above, so a negative count cannot give the bar a
        // reversed range.
        progress->SetRange(0, std::max(query.RecordCount(), 0));
        progress->SetPosition(0);
    }
    // Written under a temporary name and renamed once whole, so that a
    // failure leaves an earlier file of that name as it was.
    const std::string partial = fileName + ".part";
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("Impossible de créer le fichier \"" + fileName + "\"");
    const std::string between(1, separator);
    if (withHeader) {
        std::string line;
        for (std::size_t i = 0; i < chosen.size(); ++i) line += (i ? between : "") + chosen[i]->DisplayName();
        out << line << "\r\n";
    }
    for (query.First(); !query.Eof(); query.Next()) {
        std::string line;
        for (std::size_t i = 0; i < chosen.size(); ++i) {
            const TField* field = chosen[i];
            // One line per record: no line break of any kind survives in a value.
            // Every yes/no column reads the same French words, whatever
            // display texts the field was given.
            // A line break at either end separates nothing and leaves no blank
            // (a multi-value memo's first row often has no label), so that
            // a value the import read back exports as it did before.
            std::string value =
                field->DataType() == ftBoolean && !field->IsNull()
                    ? std::string(field->AsBoolean() ? "Oui" : "Non")
                    : UtilSistema::ReplaceLineBreaksWithSpaces(TrimLineBreaks(field->AsString()));
            std::replace(value.begin(), value.end(), '\n', ' ');
            // A non-text value is quoted only if it contains the separator: with "," as separator,
            // "3,5" must be quoted or it would read as two columns. A null quote character turns
            // quoting off altogether.
            if (quoteChar != '\0' && (IsStringOrMemo(field->DataType()) || value.find(separator) != std::string::npos)) {
                std::string quoted(1, quoteChar);
                for (char c : value) {
                    // A quote character inside the value is doubled, so a reader can tell it from
                    // the closing one: with double quotes, a"b is written "a""b".
                    if (c == quoteChar) quoted += quoteChar;
                    quoted += c;
                }
                value = quoted + quoteChar;
            }
            line += (i ? between : "") + value;
        }
        out << line << "\r\n";
        Step(progress);
    }
    out.close();
    std::error_code error;
    // Closing flushes the last data, and a failed flush marks the stream. Testing it after close
    // keeps an incomplete file from replacing the earlier one.
    if (out) std::filesystem::rename(partial, fileName, error);
    if (!out || error) {
        // The partial file is removed before the error is raised. A failure of the removal itself
        // is ignored, because the exception follows either way.
        std::filesystem::remove(partial, error);
        throw std::runtime_error("Impossible d'écrire le fichier \"" + fileName + "\"");
    }
    return true;
}

}  // namespace vesora::UtilVdb
