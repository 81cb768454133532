// The text import: the file read whole (UTF-8, or Windows-1252 when it is
// not valid UTF-8), each line split and written through a table of the data
// folder inside one transaction. For contacts the table carries copies of
// the contacts query's fields and rules, so that the data layer's rules run
// on every post as they do in the editor.
#include "exchange/text_import.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "data/data_module.h"
#include "data/scope_exit.h"
#include "engine/components/database_component.h"
#include "engine/components/table_component.h"
#include "exchange/delimited_text.h"
#include "exchange/exchange_tables.h"
#include "foundation/error_log.h"
#include "foundation/options/comun.h"
#include "foundation/program_constants.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/date_time.h"
#include "platform/os/formatting.h"
#include "platform/os/text_case.h"

namespace vesora {

namespace {

// Turns the lines of a delimited text file into added or edited records of one table, and leaves
// the user to validate the whole. Import picks the module from the table name, decodes the file
// and hands its records to Run, which opens the transaction and passes each split line to
// ImportLine. That method resolves names to ids, looks for an existing record by its key, fills
// the fields through Convert and posts. A value that cannot be stored raises an exception, which
// Run counts before going on with the next line. The counters feed Summary, whose answer decides
// between commit and rollback.
TDateTime Today() { return static_cast<TDateTime>(static_cast<long long>(Now())); }

// A yes/no value: the words of yes and of no the import knows ("Oui" and
// "Non" as the export writes them); nothing for any other text, which a
// yes/no field cannot hold.
std::optional<bool> YesNoOf(const std::string& value) {
    // Comparing in upper case makes "oui", "Oui" and "OUI" equal. A text such as "X" matches
    // neither list and comes back empty, which Convert turns into a refusal instead of storing a
    // silent "no".
    const std::string upper = AnsiUpperCase(value);
    for (const char* yes : {"T", "TRUE", "Y", "YES", "S", "SI", "OUI", "1"})
        if (upper == yes) return true;
    for (const char* no : {"F", "FALSE", "N", "NO", "NON", "0"})
        if (upper == no) return false;
    return std::nullopt;
}

// Leaves by an exception, so callers need no return after it. While lines are imported, Run
// catches it, drops the line and adds one to the save errors; the text itself is not shown there.
[[noreturn]] void Refuse(const std::string& value, const TField& field) {
    throw std::runtime_error("La valeur \"" + value + "\" ne peut pas aller dans le champ \"" +
                             field.DisplayName() + "\"");
}

// The data table's group pointer field and the data module's group table.
const char* GroupTableOf(int module) { return module == 2 ? "TblGrupos" : "TblFichasGrupos"; }

}  // namespace

// The settings are kept as the importer's own copy, while the query, progress, data module and
// message boxes are held by reference or pointer and must outlive the importer.
tImportarTxt::tImportarTxt(TSettings settings, TDataSet& query, UtilVdb::TProgress* progress, TFormModuloDatos& data,
                           Avisos::TMessageBoxes& boxes)
    : settings_(std::move(settings)), query_(query), progress_(progress), data_(data), boxes_(boxes) {}

// Gives the position of the first column mapped to the field, letter case ignored, or -1 when the
// field is not mapped. ValueAt accepts that -1, so the two can be chained without a test between
// them.
int tImportarTxt::Column(const std::string& fieldName) const {
    for (std::size_t i = 0; i < settings_.Mapping.size(); ++i)
        if (SameText(settings_.Mapping[i], fieldName)) return static_cast<int>(i);
    return -1;
}

// An unmapped column and a line that is too short both read as an empty text, which the callers
// treat as "no value given".
std::string tImportarTxt::ValueAt(const std::vector<std::string>& values, int column) const {
    return column >= 0 && column < static_cast<int>(values.size()) ? values[column] : std::string();
}

bool tImportarTxt::Import() {
    // Tied to the scope, so the folder is removed on each way out: unknown table, unreadable file,
    // error or normal end.
    TAtExit removeTemp([] { Constantes::RemoveTempFolder(); });
    // The results of an earlier run are cleared here, so the same object can import again without
    // adding to old counts.
    inserted_ = modified_ = refused_ = formatErrors_ = saveErrors_ = extraColumns_ = nulCut_ = 0;
    groupsAdded_ = utf16_ = false;
    if (progress_ != nullptr) progress_->SetPosition(0);
    // The module number steers all that follows: 2 contacts, 5 cards, 6 diary. With 0 there are no
    // key fields or rules to import by, so the file is not even opened.
    const int module = SameText(settings_.TableName, "BdDirecc")   ? 2
                       : SameText(settings_.TableName, "BdFichas") ? 5
                       : SameText(settings_.TableName, "BdDiario") ? 6
                                                                   : 0;
    if (module == 0) {
        boxes_.ShowMessageBox("",
                              "Nous ne trouvons pas d'information de la base de données sur le fichier suivant :\r\r" +
                                  settings_.FileName,
                              Avisos::mkError);
        return false;
    }
    try {
        std::ifstream in(settings_.FileName, std::ios::binary);
        if (!in) throw std::runtime_error("Impossible de lire le fichier \"" + settings_.FileName + "\"");
        // The file is opened in binary mode and read whole, so that the decoder sees the bytes
        // exactly as stored when it chooses the encoding.
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        const std::string text = Exchange::DecodeImportText(bytes, &utf16_);
        // Errors that Run rethrows after its rollback arrive in the handler below, which is why
        // its message can say that the database was not changed.
        return Run(module, Exchange::SplitRecords(text, settings_.Separator, settings_.Delimiter));
    } catch (const std::exception& error) {
        boxes_.ShowMessageBox("",
                              "Erreur :\r\r" + Excepciones::UserText(error) +
                                  "\r\rpendant l'import du fichier suivant :\r\r" + settings_.FileName +
                                  "\r\rAucune modification n'a été réalisée sur la base de données.",
                              Avisos::mkError);
        return false;
    }
}

bool tImportarTxt::Run(int module, const std::vector<std::string>& lines) {
    TVdbDatabase& database = *data_.DbVesoraBds;
    auto table = Exchange::MakeTable(database.SessionName(), database.DatabaseName(), settings_.TableName);
    // The data layer's rules of contacts run on every post.
    if (module == 2) UtilVdb::CloneQueryFields(query_, *table);
    // The lists whose names go back to ids, the associated contact's included.
    Exchange::TBorrowedDataSets borrowed(data_, {"TblPaises", "TblDireccSaludos", "TblDireccSufijos",
                                                 "TblGrupos", "TblFichasGrupos", "TblLuDirecciones"});
    // The highest group id is read once, before any line. ResolveGroup then counts on from it, so
    // several groups added in one run get different ids without another query.
    if (module == 2 || module == 5) groupIdCounter_ = data_.GetMaxKeyId(data_.Dataset(GroupTableOf(module)));
    table->Open();
    // Started just outside the try block: if starting fails, there is no transaction for the
    // handler to roll back.
    database.StartTransaction();
    try {
        if (progress_ != nullptr) progress_->SetRange(0, static_cast<int>(lines.size()));
        for (std::size_t n = 0; n < lines.size(); ++n) {
            if (progress_ != nullptr) {
                progress_->SetPosition(static_cast<int>(n) + 1);
                progress_->ProcessMessages();
            }
            // The title line is skipped only after the progress has moved, so the bar still counts
            // it among the lines.
            if (n == 0 && settings_.SkipFirstLine) continue;
            auto values = Exchange::SplitImportLine(lines[n], settings_.Separator, settings_.Delimiter);
            // One missing value at the end is tolerated. With 5 mapped columns, a line of 4 values
            // is imported and its last column reads as empty, but a line of 3 gives 3 + 1 < 5 and
            // counts as a format error.
            if (values.size() + 1 < settings_.Mapping.size()) {
                ++formatErrors_;
                continue;
            }
            if (values.size() > settings_.Mapping.size()) ++extraColumns_;
            // A field keeps text up to a NUL: the cut is made here and told.
            for (std::size_t i = 0; i < values.size() && i < settings_.Mapping.size(); ++i) {
                const std::size_t nul = values[i].find('\0');
                // Columns left out of the import are neither cut nor counted, as their values are
                // not stored.
                if (nul == std::string::npos || settings_.Mapping[i].empty()) continue;
                values[i].resize(nul);
                ++nulCut_;
            }
            // Each line has its own handler, so one bad record costs only itself and the lines
            // already posted stay in the transaction.
            try {
                ImportLine(module, values, *table);
            } catch (const std::exception&) {
                // A failure can leave the table, or one of the lookup lists, in the middle of an
                // edit or append. Both are cancelled, or the next line would start on a
                // half-filled record.
                Exchange::CancelPending(*table);
                borrowed.CancelPending();
                ++saveErrors_;
            }
        }
        if (progress_ != nullptr) progress_->SetPosition(progress_->Maximum());
        // The question is asked while the transaction is still open, because a "no" must be able
        // to undo every post.
        const bool validated = Summary();
        if (validated)
            database.Commit(true);
        else
            database.Rollback();
        return validated;
    } catch (...) {
        Exchange::CancelPending(*table);
        // The error may come from the commit or rollback itself, when the transaction may already
        // have ended, hence the test before rolling back.
        if (database.InTransaction()) database.Rollback();
        throw;
    }
}

int tImportarTxt::ResolveByName(TDataSet& lookup, const std::string& nameField, const std::string& value) {
    // An empty name stands for id 0, "none", and adds no record to the list.
    if (value.empty()) return 0;
    if (!lookup.Locate(nameField, Variant(value), {loCaseInsensitive})) {
        lookup.Append();
        lookup.FieldByName(nameField)->SetAsString(value);
        lookup.Post();
    }
    // Reached with the list standing either on the record found or on the one just posted, so the
    // same read serves both.
    return lookup.FieldByName("IdRegistro")->AsInteger();
}

int tImportarTxt::ResolveGroup(int module, const std::vector<std::string>& values) {
    const int column = Column("sGrupo");
    // Without a mapped group column, all lines take the group chosen in the dialog, with -1
    // brought to 0. Once the column is mapped that choice no longer counts: an empty cell means
    // group 0.
    if (column < 0) return settings_.Group < 0 ? 0 : settings_.Group;
    const std::string name = ValueAt(values, column);
    if (name.empty()) return 0;
    TDataSet& groups = data_.Dataset(GroupTableOf(module));
    if (groups.Locate("Grupo", Variant(name), {loCaseInsensitive})) return groups.FieldByName("IdGrupo")->AsInteger();
    // The new id comes from the counter set in Run: if the highest was 12, the first added group
    // gets 13. A later line with the same name finds that group through Locate and adds no other.
    ++groupIdCounter_;
    groups.Append();
    groups.FieldByName("Grupo")->SetAsString(name);
    groups.FieldByName("IdGrupo")->SetAsInteger(groupIdCounter_);
    groups.FieldByName("IdGrupoAnt")->SetAsInteger(groupIdCounter_);
    groups.Post();
    groupsAdded_ = true;
    return groupIdCounter_;
}

void tImportarTxt::ConvertLookup(TDataSet& table, const TField& lookup, const std::string& value) {
    // The lookup field shows a name, but the table stores an id in the field named by KeyFields.
    // Only a single key can be written back here, so a lookup with several key fields, separated
    // by ";", is refused.
    TDataSet* names = lookup.LookupDataSet();
    TField* key = table.FindField(lookup.KeyFields);
    if (names == nullptr || key == nullptr || lookup.LookupKeyFields.find(';') != std::string::npos)
        Refuse(value, lookup);
    // A country is added when missing, as the main country is; another
    // list's name must already be there.
    if (names == &data_.Dataset("TblPaises")) {
        key->SetAsInteger(ResolveByName(*names, lookup.LookupResultField, value));
        return;
    }
    // A name missing from the list refuses the line instead of storing an id that points to
    // nothing.
    if (!names->Active() || !names->Locate(lookup.LookupResultField, Variant(value), {loCaseInsensitive}))
        Refuse(value, lookup);
    key->SetAsInteger(names->FieldByName(lookup.LookupKeyFields)->AsInteger());
}

void tImportarTxt::Convert(int module, TDataSet& table, const std::string& fieldName, const std::string& value) {
    // An empty cell never clears anything: a replaced record keeps the value it had, and a new one
    // keeps what Append gave it.
    if (value.empty()) return;
    // A name shown in place of a stored id goes back to the id.
    if (const TField* shown = query_.FindField(fieldName);
        shown != nullptr && shown->FieldKind() == fkLookup) {
        ConvertLookup(table, *shown, value);
        return;
    }
    // A contact's sex is shown by its name in the list ("Homme", "Femme"):
    // the name goes back to its place there.
    if (module == 2 && SameText(fieldName, "sSexo")) {
        // The stored number is the position in this list, counted from 0, so changing the order of
        // the list would change the meaning of stored contacts.
        const std::vector<std::string>& sexes = Comun::Sexes();
        for (std::size_t i = 0; i < sexes.size(); ++i)
            if (SameText(sexes[i], value)) {
                table.FieldByName("pSexo")->SetAsInteger(int(i));
                return;
            }
        Refuse(value, *query_.FieldByName(fieldName));
    }
    TField* field = table.FindField(fieldName);
    // A mapped name that the table does not have is passed over without an error, and the rest of
    // the line is still imported.
    if (field == nullptr) return;
    // Only fields that are really stored can take a value; a calculated one, for example, refuses
    // the line.
    if (field->FieldKind() != fkData) Refuse(value, *field);
    if (field->DataType() == ftBoolean) {
        const std::optional<bool> yes = YesNoOf(value);
        if (!yes) Refuse(value, *field);
        field->SetAsBoolean(*yes);
        return;
    }
    // Pictures and other binary data never come from text.
    if (field->DataType() == ftBlob || field->DataType() == ftGraphic) Refuse(value, *field);
    const std::string upper = AnsiUpperCase(fieldName);
    if (module == 2 && (upper == "MTELEFONOS" || upper == "MEMAIL" || upper == "MWEB")) {
        // The value becomes the number or address of the memo's first row.
        field->SetAsString("\r" + value);
        return;
    }
    field->SetAsString(value);
}

void tImportarTxt::ImportLine(int module, const std::vector<std::string>& values, TDataSet& table) {
    std::vector<int> skipped;
    int group = 0, country = 0, salutation = 0, suffix = 0;
    std::string keyFields;
    Variant key;
    if (module == 2) {
        group = ResolveGroup(module, values);
        country = ResolveByName(data_.Dataset("TblPaises"), "Pais", ValueAt(values, Column("sPais")));
        salutation = ResolveByName(data_.Dataset("TblDireccSaludos"), "sNombre", ValueAt(values, Column("sSaludo")));
        suffix = ResolveByName(data_.Dataset("TblDireccSufijos"), "sNombre", ValueAt(values, Column("sSufijo")));
        // These columns were already turned into ids above and are left out of the general loop.
        // An unmapped one adds -1 here, which matches no column position.
        skipped = {Column("sGrupo"), Column("sPais"), Column("sSaludo"), Column("sSufijo")};
        keyFields = "PGRUPO;NOMBRE";
        // A contact is known by its group and name together, so the same name in two groups makes
        // two records. The group must therefore be resolved before the search.
        key = VarArrayOf({Variant(group), Variant(ValueAt(values, Column("NOMBRE")))});
    } else if (module == 5) {
        group = ResolveGroup(module, values);
        skipped = {Column("sGrupo")};
        keyFields = "PGrupo;Descripcion";
        key = VarArrayOf({Variant(group), Variant(ValueAt(values, Column("Descripcion")))});
    } else {
        // Without a mapped date column the entry is searched for, and later dated, as of today. A
        // mapped column must hold a readable date, or the line counts as a save error.
        TDateTime date = Today();
        const int dateColumn = Column("Fecha");
        if (dateColumn >= 0 && !TryStrToDate(ValueAt(values, dateColumn), date))
            throw std::runtime_error("date invalide");
        keyFields = "Fecha;Descripcion";
        key = VarArrayOf({Variant::FromDateTime(date), Variant(ValueAt(values, Column("Descripcion")))});
    }
    const bool found = table.Locate(keyFields, key, {loCaseInsensitive});
    if (found && !settings_.Replace) {
        // The record exists and replacing was not allowed: the line is counted as refused, and the
        // stored record is left as it is.
        ++refused_;
        return;
    }
    if (found)
        table.Edit();
    else
        table.Append();
    // The flags are set to no before the mapped columns are applied, so a value in the file still
    // has the last word. This happens for replaced contacts too.
    if (module == 2)
        for (const char* flag : {"fAvisoNacim", "fAniversario", "fEmergencia"})
            if (TField* field = table.FindField(flag)) field->SetAsBoolean(false);
    for (std::size_t i = 0; i < values.size() && i < settings_.Mapping.size(); ++i) {
        if (settings_.Mapping[i].empty()) continue;
        bool lookupColumn = false;
        for (int column : skipped) lookupColumn = lookupColumn || column == static_cast<int>(i);
        if (!lookupColumn) Convert(module, table, settings_.Mapping[i], values[i]);
    }
    if (module == 2) {
        const struct {
            const char* Field;
            int Id;
        } references[] = {{"PPAIS", country}, {"PGRUPO", group}, {"pSaludo", salutation}, {"pSufijo", suffix}};
        // A new contact gets all four references, 0 included. A replaced one keeps its old
        // reference where the file gave none: an empty country cell does not erase the stored
        // country.
        for (const auto& reference : references)
            if (!found || reference.Id != 0) table.FieldByName(reference.Field)->SetAsInteger(reference.Id);
        // A file that says whether the name is composed (the program's own
        // export does) is taken at its word; otherwise the parts decide.
        if (ValueAt(values, Column("fNombreCompuesto")).empty()) {
            // The parts are read from the record, not from the line, so on a replaced contact the
            // parts stored earlier count as well.
            const auto filled = [&](const char* name) {
                return !table.FieldByName(name)->AsString().empty();
            };
            table.FieldByName("fNombreCompuesto")
                ->SetAsBoolean(filled("sNombrePropio") || filled("sApellido1") || filled("sApellido2"));
        }
    } else if (module == 5) {
        if (!found || group != 0) table.FieldByName("PGrupo")->SetAsInteger(group);
        table.FieldByName("FechaModif")->SetAsDateTime(Now());
    } else {
        // Only an entry still without a date gets today's, the same day its key was searched with;
        // a replaced entry keeps its own.
        if (table.FieldByName("Fecha")->IsNull()) table.FieldByName("Fecha")->SetAsDateTime(Today());
        table.FieldByName("FechaModif")->SetAsDateTime(Now());
    }
    table.Post();
    // Counted only after Post has succeeded; if it raises, the line goes to the save errors
    // instead.
    ++(found ? modified_ : inserted_);
}

std::string tImportarTxt::Notes() const {
    std::string notes;
    if (utf16_) notes += "\rLe fichier est en UTF-16 ; il a été lu comme tel.";
    if (extraColumns_ > 0)
        notes += "\rLignes ayant plus de valeurs que de colonnes choisies (valeurs en trop ignorées) : " +
                 std::to_string(extraColumns_);
    if (nulCut_ > 0) notes += "\rValeurs coupées à un caractère nul : " + std::to_string(nulCut_);
    // The extra leading break sets the notes apart from the counters by a blank line; without
    // notes nothing is added.
    return notes.empty() ? notes : "\r" + notes;
}

bool tImportarTxt::Summary() {
    const std::string counts = "Nombre d'enregistrements insérés : " + std::to_string(inserted_) +
                               "\rNombre d'enregistrements modifiés : " + std::to_string(modified_) +
                               "\r\rNombre de modifications refusées : " + std::to_string(refused_) +
                               "\rNombre d'erreurs de format dans le texte : " + std::to_string(formatErrors_) +
                               "\rNombre d'erreurs lors de l'enregistrement des données : " +
                               std::to_string(saveErrors_) + Notes();
    // The user is asked only if at least one record was written. Otherwise the method just informs
    // and returns false, which makes Run roll back.
    if (inserted_ + modified_ > 0)
        return boxes_.AskQuestion("", counts + "\r\rDésirez-vous faire valider les modifications de l'import ?",
                                  false, Avisos::mkConfirmation, Avisos::bsYesNo);
    if (formatErrors_ > 0)
        boxes_.ShowMessageBox("",
                              counts +
                                  "\r\rIl y a des erreurs de format dans le texte; corrigez les champs sélectionnés, "
                                  "et essayez à nouveau.\r\rAucune modification n'a été réalisée sur la base de "
                                  "données.",
                              Avisos::mkWarning);
    else
        boxes_.ShowMessageBox("", counts + "\r\rAucune modification n'a été réalisée sur la base de données.",
                              Avisos::mkWarning);
    return false;
}

}  // namespace vesora
