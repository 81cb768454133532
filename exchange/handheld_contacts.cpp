// The contacts of a synchronisation run and their categories.
//
// A desktop contact keeps its categories as ATRIBUTOS, one character per
// category id (1..256); a handheld contact as a 32-bit mask, one bit per
// handheld category. The two sets meet by name and by the handheld
// category's OID, kept in BdCategorias.IdPDA. The handheld's categories
// are read into a cache of at most 32 entries at the start of every
// contacts pass (emptied first, so a run never sees another handheld's
// bits); new handheld categories take the lowest bit of 0..31 that none
// uses, and a category whose bit lies outside 0..31 enters no mask.
#include <algorithm>
#include <cmath>
#include <optional>

#include "data/data_module.h"
#include "exchange/handheld_sync_modules.h"
#include "foundation/program_constants.h"
#include "foundation/util_vdb.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/text_case.h"

namespace vesora::Exchange {

namespace {

constexpr TSyncMessages kContactMessages{
    "PocketPC: Error al leer inicialmente contacto del PocketPC",
    "PocketPC: Excepción al leer inicialmente contacto del PocketPC:\r",
    "PocketPC: Error al leer contacto existente en el PocketPC",
    "PocketPC: Error al grabar contacto en el PocketPC",
    "PocketPC: Error al añadir contacto al PocketPC",
    "PocketPC: Excepción al añadir contactos al PocketPC:\r",
};
constexpr const char* kCategoriesNotOpenText = "PocketPC: No se ha podido abrir la Bd de categorías";
// Equals the number of bits in the mask, so even a full cache can give each of its entries a bit
// of its own.
constexpr int kMaxHandheldCategories = 32;
// Sets the length of the ATRIBUTOS text that DesktopCategoriesOf builds. Category id n sits at
// index n - 1, so id 256 takes the last character.
constexpr int kMaxDesktopCategories = 256;

// Contact slots by use.
enum : std::size_t {
    // These numbers index record_.Slots and, in the handheld store, kContactSlotProperties, so a
    // value here can change only together with its place in that table: slot 5 stands for property
    // 0x4013. Slots 10, 12, 47 and 48 carry no text; the record keeps the anniversary, birthday,
    // notes and category mask in fields of their own.
    kGiven = 0, kSurname = 1, kSlot2 = 2, kSalutation = 3, kSuffix = 4, kFileAs = 5, kJob = 6, kCompany = 7,
    kMobile = 8, kChildren = 16, kEmail = 17, kHomeFax = 20, kHomePhone2 = 21, kHomePhone = 22, kSpouse = 25,
    kWeb = 26, kFax = 27, kPhone = 28, kPhone2 = 29, kDepartment = 30, kHomeAddress = 32, kAddress = 37,
    kAssistant = 49,
};
// The plain text fields and their slots, both ways.
struct TSlotField {
    const char* Field;
    std::size_t Slot;
};
// ToHandheld and ToDesktop both walk this table, so one entry serves both directions. Name parts,
// e-mail, mobile, countries and notes are absent because they need a fallback, a lookup or a
// length limit. Compare keeps field lists of its own; a pair added here shows up as a difference
// only once it is added there as well.
constexpr TSlotField kPlainFields[] = {
    {"sAsistente", kAssistant},  {"mHijos", kChildren},        {"Empresa", kCompany},
    {"Departamento", kDepartment}, {"sFaxPers", kHomeFax},    {"FAX", kFax},
    {"mDireccionPers", 32},      {"sPoblacionPers", 33},       {"sProvinciaPers", 34},
    {"sCodigoPers", 35},         {"Cargo", kJob},              {"Conyuge", kSpouse},
    {"sTfnoPers", kHomePhone},   {"sTfno2Pers", kHomePhone2},  {"TELEFONO", kPhone},
    {"TELEFONO2", kPhone2},      {"sWebPpal", kWeb},           {"mDireccion", 37},
    {"POBLACION", 38},           {"PROVINCIA", 39},            {"CODIGO", 40},
};

// One category record of the handheld. An entry follows the database and never runs ahead of it:
// its name changes after the rename was written, and a new entry appears after its record was
// appended.
struct TCachedCategory {
    std::string Name;
    std::int32_t Bit = 0;
    // Unsigned here but stored in IdPDA as the signed integer with the same bits: 4294967295 is
    // stored as -1 and compares equal again once cast back. The store hands out no OID 0, which
    // leaves 0 free to mean "not linked".
    std::uint32_t Oid = 0;
};

// Shifting a 32-bit value by a negative count or by 32 and more is undefined in C++, so a bit
// number read from a file has to pass this test before it is used as a shift.
bool HasBit(std::int32_t bit) { return bit >= 0 && bit < 32; }
// Bit 3 gives 8 and bit 40 gives 0, which adds nothing to a mask and matches nothing in one. The
// shift is done unsigned because bit 31 is the sign bit of the result, -2147483648; a mask must
// therefore be tested against 0 with != and not with >.
std::int32_t BitMask(std::int32_t bit) { return HasBit(bit) ? static_cast<std::int32_t>(1u << bit) : 0; }

std::string Text(TDataSet& query, const char* field) { return query.FieldByName(field)->AsString(); }
bool IsEmpty(TDataSet& query, const char* field) {
    TField* value = query.FieldByName(field);
    return value->IsNull() || value->AsString().empty();
}
// A text field, or its fallback when it is empty and the fallback is not.
const char* FieldWithFallback(TDataSet& query, const char* field, const char* fallback) {
    // With both fields empty the main field is returned, so the caller always gets a field name it
    // can use for the value and for its label.
    return IsEmpty(query, field) && !IsEmpty(query, fallback) ? fallback : field;
}
// A date at 01:00 of its day, 0 for null.
TDateTime HandheldDay(TField* field) { return field->IsNull() ? 0 : DatePart(field->AsDateTime()) + 1.0 / 24; }
// A date of 0 stands for "none" in the record. DatePart drops the hour that HandheldDay adds, so
// the text depends on the day alone.
std::string DateOrEmpty(TDateTime value) { return value == 0 ? "" : ShortDateText(DatePart(value)); }

// Names sorted and joined by commas, double quotes removed.
std::string JoinNames(std::vector<std::string> names) {
    // The desktop list arrives in id order and the handheld list in cache order. Sorting makes
    // equal sets give equal texts: Work and Home become "Home,Work" on both sides, and Compare
    // sees no difference.
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const auto& name : names) joined += (joined.empty() ? "" : ",") + name;
    joined.erase(std::remove(joined.begin(), joined.end(), '"'), joined.end());
    return joined;
}

// The contacts part of a run. ReadCurrent or StartEmpty fills record_, FindMatching puts the
// desktop query on the partner, and then Compare, ToHandheld or ToDesktop works between record_
// and the query's current row. Categories run alongside: LoadHandheldExtras must have filled
// cache_ before masks are translated, since the translation looks bits up there and adds to it.
// The categories database is opened when needed and stays open until CloseExtras.
class TContactsPass : public THandheldModulePass {
public:
    explicit TContactsPass(TSincronizacionPDA& run)
        : THandheldModulePass(run, smContacts, THandheldDatabaseKind::Contacts) {}

    int ModuleNumber() const override { return 2; }
    const char* QueryName() const override { return "QryDireccion"; }
    const TSyncMessages& Messages() const override { return kContactMessages; }
    std::vector<std::string> DataSetNames() const override {
        return {"QryDireccion", "TblDireccSufijos", "TblDireccSaludos", "TblPaises", "TblCategorias"};
    }
    void RebuildQuery() override {
        run_.Data().RebuildContactsQuery(Query(), 1, "", false);
        OrderQueryByKey(Query());
    }

    std::string ReadCurrent() override {
        // The record also carries the properties this pass doesn't name, in its Other list.
        // ToHandheld starts from this same record, so those properties go back to the handheld
        // unchanged.
        record_ = ContactFromProperties(Database().Current);
        return record_.Slots[kFileAs];
    }
    // Clears the Other list and the category mask too; otherwise a new contact would inherit them
    // from the contact handled before it.
    void StartEmpty() override { record_ = {}; }

    // ---- Categories ---------------------------------------------------------------------------

    int ExtraSteps() override { return OpenCategories() ? categories_->RecordCount() : 0; }

    void LoadHandheldExtras() override {
        cache_.clear();
        // A database that won't open is counted and logged but not thrown. The cache stays empty,
        // so HandheldCategoryNames then gives an empty text.
        if (!OpenCategories()) {
            run_.Count(smContacts, scHandheldErrors);
            run_.Log(kCategoriesNotOpenText);
            return;
        }
        if (categories_->RecordCount() == 0) return;
        categories_->First();
        // Entries beyond the cache limit are not read. The other ways out are a cancelled run and
        // the last record, tested before Next so that the loop never tries to move past the end.
        while (!run_.Cancelled && static_cast<int>(cache_.size()) < kMaxHandheldCategories) {
            run_.Step();
            if (run_.Cancelled) break;
            // A record that can't be read has used its progress step but adds no entry; the loop
            // carries on with the one after it.
            if (categories_->ReadRecord()) {
                const TCECategoryRecord category = CategoryFromProperties(categories_->Current);
                cache_.push_back({category.Name, category.Bit, categories_->CurrentOid});
            }
            if (categories_->IsLast()) break;
            categories_->Next();
        }
    }

    void RelinkExtras() override {
        // OIDs are numbered separately in each categories file, so the old links are dropped
        // before the names decide anew. The refresh comes between the two so that the table is
        // read again before the new OIDs go in. A handheld category without a namesake here stays
        // unlinked until DesktopCategoriesOf adds it.
        run_.ClearLinks(Constantes::GetTableName(13));
        TDataSet& table = Categories();
        table.Refresh();
        for (const auto& entry : cache_)
            if (table.Locate("Categoria", Variant(entry.Name), {loCaseInsensitive}))
                StoreOid(table, static_cast<std::int32_t>(entry.Oid));
    }

    void CloseExtras() override {
        // Closing gives up the file's lock and its records but keeps the object, so OpenCategories
        // can open the same one again.
        if (categories_) categories_->Close();
    }

    // ---- Matching -----------------------------------------------------------------------------

    bool FindMatching(bool unlinkedOnly) override {
        const std::string& fileAs = record_.Slots[kFileAs];
        auto rows = Candidates(
            SelectMatches(run_, "select IdRegistro, IdPDA from BdDirecc where Upper(NOMBRE) = Upper(:Nombre) "
                                "order by IdRegistro",
                          {{.Name = "Nombre", .TextValue = fileAs}}),
            unlinkedOnly);
        // The parts are tried only when the full name finds nothing. The two can differ for the
        // same person: the handheld store builds "A, B" from given name A and surname B when no
        // file-as text is set, while the desktop may hold "A B".
        if (rows.empty()) rows = MatchByNameParts(unlinkedOnly);
        // Leaves the query on the row found, which is the row that Compare, ToHandheld and
        // ToDesktop read and write.
        return !rows.empty() && MoveToRecord(Query(), rows.front().Id);
    }

    // ---- Desktop onto the handheld --------------------------------------------------------------

    void ToHandheld(bool) override {
        TDataSet& query = Query();
        const bool compound = query.FieldByName("fNombreCompuesto")->AsBoolean();
        auto& slots = record_.Slots;
        slots[kFileAs] = Text(query, "NOMBRE");
        // A contact without name parts sends its whole name as the given name. ToDesktop
        // recognises that form, file-as text equal to given name and no surnames, and turns it
        // back into a plain name.
        slots[kGiven] = compound ? Text(query, "sNombrePropio") : Text(query, "NOMBRE");
        if (compound) {
            slots[kSalutation] = Text(query, "sSaludo");
            // sApellido1 pairs with slot 2 and sApellido2 with the surname slot. ToDesktop,
            // Compare and MatchByNameParts use the same pairing, so a change has to cover all
            // four.
            slots[kSlot2] = Text(query, "sApellido1");
            slots[kSurname] = Text(query, "sApellido2");
            slots[kSuffix] = Text(query, "sSufijo");
        }
        record_.Anniversary = HandheldDay(query.FieldByName("FechaAniversario"));
        record_.Birthday = HandheldDay(query.FieldByName("FECHANACIM"));
        if (const auto mask = DesktopCategoriesMask()) record_.Categories = *mask;
        for (const auto& plain : kPlainFields) slots[plain.Slot] = Text(query, plain.Field);
        // An empty main address is replaced by the personal one, so the handheld slot may hold a
        // personal value. ToDesktop tests for exactly that before it writes the main field.
        slots[kEmail] = Text(query, FieldWithFallback(query, "sEmailPpal", "sEmailPpalPers"));
        slots[kMobile] = Text(query, FieldWithFallback(query, "MOVIL", "sMovilPers"));
        // On the desktop the countries are references into TblPaises. Their names are read here,
        // and ToDesktop turns the names back into ids.
        slots[36] = Text(query, "sPaisPers");
        slots[41] = Text(query, "sPais");
        record_.Notes = FirstCharacters(Text(query, "NOTAS"), kNotesLimit);
        // This fills the current property list and nothing more; no record is written to the
        // handheld's file here.
        Database().Current = ContactToProperties(record_);
    }

    // ---- The handheld onto the desktop ----------------------------------------------------------

    void ToDesktop(bool) override {
        TDataSet& query = Query();
        const auto& slots = record_.Slots;
        const std::string& fileAs = slots[kFileAs];
        const std::string& given = slots[kGiven];
        const bool surnames = !(slots[kSlot2] + slots[kSurname]).empty();
        // Tells a name made of parts from a contact that has nothing but a file-as text.
        const bool nameParts = !given.empty() || surnames;
        query.FieldByName("NOMBRE")->SetAsString(fileAs);
        // The parts are cleared when the given name merely repeats the file-as text and there are
        // no surnames. File-as "Shop" with given name "Shop" ends with empty parts; "A, B" with
        // given name "A" keeps them.
        if (fileAs != given || surnames) {
            if (const int id = FindOrAddLookup("TblDireccSaludos", "sNombre", slots[kSalutation]))
                query.FieldByName("pSaludo")->SetAsInteger(id);
            query.FieldByName("sNombrePropio")->SetAsString(given);
            query.FieldByName("sApellido1")->SetAsString(slots[kSlot2]);
            query.FieldByName("sApellido2")->SetAsString(slots[kSurname]);
            if (const int id = FindOrAddLookup("TblDireccSufijos", "sNombre", slots[kSuffix]))
                query.FieldByName("pSufijo")->SetAsInteger(id);
        } else {
            query.FieldByName("pSaludo")->Clear();
            query.FieldByName("sNombrePropio")->SetAsString("");
            query.FieldByName("sApellido1")->SetAsString("");
            query.FieldByName("sApellido2")->SetAsString("");
            query.FieldByName("pSufijo")->Clear();
        }
        // A differing file-as text isn't enough by itself: "Shop" with an empty given name and no
        // surnames has no parts to compose, so the flag stays false.
        query.FieldByName("fNombreCompuesto")->SetAsBoolean(fileAs != given && nameParts);
        for (const auto& [field, value] : {std::pair{"FechaAniversario", record_.Anniversary},
                                           std::pair{"FECHANACIM", record_.Birthday}}) {
            // DatePart removes the 01:00 that HandheldDay put on, so a date that went to the
            // handheld and back is the same day at midnight. A zero date clears the field, as
            // storing it would set a real day.
            if (value != 0) query.FieldByName(field)->SetAsDateTime(DatePart(value));
            else query.FieldByName(field)->Clear();
        }
        // A zero mask or a closed categories database leaves ATRIBUTOS as it stands, since the
        // text built from either would be 256 zeros.
        if (record_.Categories != 0 && categories_ && categories_->IsOpen())
            query.FieldByName("ATRIBUTOS")->SetAsString(DesktopCategoriesOf(record_.Categories));
        for (const auto& plain : kPlainFields) query.FieldByName(plain.Field)->SetAsString(slots[plain.Slot]);
        query.FieldByName("NOTAS")->SetAsString(record_.Notes);
        // A main e-mail or mobile equal to the personal one stays as it is.
        for (const auto& [field, personal, slot] :
             {std::tuple{"sEmailPpal", "sEmailPpalPers", kEmail}, std::tuple{"MOVIL", "sMovilPers", kMobile}}) {
            // If the main mobile is empty and the personal one is 600, ToHandheld sends 600. When
            // 600 comes back it equals the personal number, and the main field stays empty instead
            // of becoming a copy. With both fields null there is nothing to compare, and the slot
            // is written.
            const bool bothNull = query.FieldByName(field)->IsNull() && query.FieldByName(personal)->IsNull();
            if (bothNull || slots[slot] != Text(query, personal)) query.FieldByName(field)->SetAsString(slots[slot]);
        }
        if (const int id = FindOrAddLookup("TblPaises", "Pais", slots[36])) query.FieldByName("pPaisPers")->SetAsInteger(id);
        if (const int id = FindOrAddLookup("TblPaises", "Pais", slots[41])) query.FieldByName("PPAIS")->SetAsInteger(id);
    }

    // ---- Comparison -----------------------------------------------------------------------------

    int Compare(TSyncConflict& conflict) override {
        TDataSet& query = Query();
        const auto& slots = record_.Slots;
        const char* mobile = nullptr;
        const char* email = nullptr;
        try {
            // Declared outside the try block and chosen once, because the label list further down
            // must name the same two fields whose values are collected here.
            mobile = FieldWithFallback(query, "MOVIL", "sMovilPers");
            email = FieldWithFallback(query, "sEmailPpal", "sEmailPpalPers");
            const bool plainSame = Text(query, "NOMBRE") == slots[kFileAs] &&
                                   !query.FieldByName("fNombreCompuesto")->AsBoolean() && slots[kGiven] == slots[kFileAs];
            // ToHandheld sends the whole name as given name for a contact without parts. Compared
            // literally, NOMBRE "Shop" with an empty sNombrePropio would differ from given name
            // "Shop" on every run. In that case the desktop's own value is put on the handheld
            // side and the row counts as equal.
            handheldGiven_ = plainSame ? Text(query, "sNombrePropio") : slots[kGiven];
            conflict.DesktopValues.clear();
            for (const char* field : {"NOMBRE", "sSaludo", "sNombrePropio", "sApellido1", "sApellido2", "sSufijo",
                                      "Empresa", "Departamento", "Cargo", "sAsistente"})
                conflict.DesktopValues.push_back(Text(query, field));
            // Goes in by name and not as ATRIBUTOS, whose positions are desktop ids and mean
            // nothing to the handheld's bits.
            conflict.DesktopValues.push_back(DesktopCategoryNames());
            for (const char* field : {"TELEFONO", "TELEFONO2", mobile, "FAX", email, "sWebPpal", "mDireccion",
                                      "POBLACION", "PROVINCIA", "CODIGO", "sPais"})
                conflict.DesktopValues.push_back(Text(query, field));
            for (const char* field : {"FECHANACIM", "FechaAniversario"}) {
                TField* date = query.FieldByName(field);
                conflict.DesktopValues.push_back(date->IsNull() ? "" : ShortDateText(date->AsDateTime()));
            }
            for (const char* field : {"Conyuge", "mHijos", "sTfnoPers", "sTfno2Pers", "sFaxPers", "mDireccionPers",
                                      "sPoblacionPers", "sProvinciaPers", "sCodigoPers", "sPaisPers"})
                conflict.DesktopValues.push_back(Text(query, field));
            // Cut at the limit ToHandheld uses; a longer note would otherwise still differ from
            // the copy just sent.
            conflict.DesktopValues.push_back(FirstCharacters(Text(query, "NOTAS"), kNotesLimit));
            conflict.Title = Text(query, "NOMBRE");
        } catch (const std::exception& error) {
            // Only the desktop reads sit inside the try block, so an exception from them carries
            // this side marker to the caller.
            throw TSyncSideError(true, error.what());
        }
        // Labels, desktop values and handheld values are three parallel lists of 35 entries,
        // matched by position. A row inserted in one must go into the other two at the same place,
        // or every row after it is compared with the wrong partner.
        conflict.Labels.clear();
        for (const char* field : {"NOMBRE", "sSaludo", "sNombrePropio", "sApellido1", "sApellido2", "sSufijo", "Empresa",
                                  "Departamento", "Cargo", "sAsistente", "ATRIBUTOS", "TELEFONO", "TELEFONO2", mobile,
                                  "FAX", email, "sWebPpal", "mDireccion", "POBLACION", "PROVINCIA", "CODIGO", "sPais",
                                  "FECHANACIM", "FechaAniversario", "Conyuge", "mHijos", "sTfnoPers", "sTfno2Pers",
                                  "sFaxPers", "mDireccionPers", "sPoblacionPers", "sProvinciaPers", "sCodigoPers",
                                  "sPaisPers", "NOTAS"})
            conflict.Labels.push_back(FieldLabel(query, field));
        conflict.HandheldValues = {slots[kFileAs], slots[kSalutation], handheldGiven_, slots[kSlot2], slots[kSurname],
                                   slots[kSuffix], slots[kCompany], slots[kDepartment], slots[kJob], slots[kAssistant],
                                   HandheldCategoryNames(), slots[kPhone], slots[kPhone2], slots[kMobile], slots[kFax],
                                   slots[kEmail], slots[kWeb], slots[37], slots[38], slots[39], slots[40], slots[41],
                                   DateOrEmpty(record_.Birthday), DateOrEmpty(record_.Anniversary), slots[kSpouse],
                                   slots[kChildren], slots[kHomePhone], slots[kHomePhone2], slots[kHomeFax], slots[32],
                                   slots[33], slots[34], slots[35], slots[36], record_.Notes};
        return CountDifferingRows(conflict.DesktopValues, conflict.HandheldValues);
    }

private:
    TDataSet& Categories() { return run_.Data().Dataset("TblCategorias"); }

    // The categories database, opened again before each use (an open one stays open).
    bool OpenCategories() {
        // Any failure, an exception included, becomes false, so callers have a single case to
        // handle. The object is made at first use and kept; a failed open is simply tried again at
        // the next call.
        try {
            if (!categories_) categories_ = run_.Services().MakeDatabase(THandheldDatabaseKind::Categories);
            return categories_ && categories_->Open();
        } catch (...) {
            return false;
        }
    }

    std::vector<TMatchRow> MatchByNameParts(bool unlinkedOnly) {
        const auto& slots = record_.Slots;
        // Three empty parts would match each desktop contact that has no parts either, so the
        // search is refused.
        if ((slots[kGiven] + slots[kSlot2] + slots[kSurname]).empty()) return {};
        // Stays 0 when the handheld has no suffix or one the desktop doesn't know; the suffix then
        // takes no part in the comparison.
        int suffix = 0;
        if (!slots[kSuffix].empty()) {
            TDataSet& suffixes = run_.Data().Dataset("TblDireccSufijos");
            if (suffixes.Locate("sNombre", Variant(slots[kSuffix]), {loCaseInsensitive}))
                suffix = suffixes.FieldByName("IdRegistro")->AsInteger();
        }
        // The parts compare without case, an empty part matching an empty or
        // null field; the statement narrows by the given name when it has one.
        std::string sql = "select IdRegistro, IdPDA, sNombrePropio, sApellido1, sApellido2, pSufijo from BdDirecc";
        // The given name travels as a parameter, so quotes in it can't alter the statement.
        // Without a given name no condition is added, and the loop below filters the whole table.
        std::vector<TMatchParam> params;
        if (!slots[kGiven].empty()) {
            sql += " where Upper(sNombrePropio) = Upper(:Propio)";
            params.push_back({.Name = "Propio", .TextValue = slots[kGiven]});
        }
        std::vector<TMatchRow> rows;
        for (auto& row : SelectMatches(run_, sql + " order by IdRegistro", params)) {
            // Columns counts from the third field selected, after IdRegistro and IdPDA: index 0 is
            // sNombrePropio and index 3 is pSufijo, which is compared as the text of its number.
            const bool same = SameText(row.Columns[0], slots[kGiven]) && SameText(row.Columns[1], slots[kSlot2]) &&
                              SameText(row.Columns[2], slots[kSurname]) &&
                              (suffix == 0 || row.Columns[3] == std::to_string(suffix));
            if (same) rows.push_back(std::move(row));
        }
        return Candidates(std::move(rows), unlinkedOnly);
    }

    // The id of the lookup row named text (trimmed), added when missing; 0
    // for an empty text. Rows added stay whatever becomes of the contact.
    int FindOrAddLookup(const char* tableName, const char* field, const std::string& text) {
        const std::string name = Trim(text);
        if (name.empty()) return 0;
        TDataSet& table = run_.Data().Dataset(tableName);
        // The search ignores case, so "spain" finds "Spain" and adds no second row.
        if (!table.Locate(field, Variant(name), {loCaseInsensitive})) {
            table.Append();
            table.FieldByName(field)->SetAsString(name);
            table.Post();
        }
        // Works for both ways in: the table stands on the row located or on the row just posted.
        return table.FieldByName("IdRegistro")->AsInteger();
    }

    // The mask of the desktop contact's categories, creating or renaming
    // handheld categories on the way; nullopt when the contact has none or
    // the categories database is not open (the handheld keeps its mask).
    std::optional<std::int32_t> DesktopCategoriesMask() {
        const std::string attributes = Text(Query(), "ATRIBUTOS");
        // The test for a '1' comes first, so a contact without categories doesn't cause the
        // database to be opened.
        if (attributes.find('1') == std::string::npos || !OpenCategories()) return std::nullopt;
        TDataSet& table = Categories();
        std::int32_t mask = 0;
        for (std::size_t p = 0; p < attributes.size(); ++p) {
            // Index p stands for category id p + 1: "01" means id 2, searched for at p = 1. An id
            // without a row in the table is passed over.
            if (attributes[p] != '1' || !table.Locate("IdRegistro", Variant(static_cast<int>(p + 1)), {})) continue;
            const std::string name = table.FieldByName("Categoria")->AsString();
            TField* link = table.FieldByName("IdPDA");
            const std::uint32_t linked = link->IsNull() ? 0 : static_cast<std::uint32_t>(link->AsInteger());
            // The link or the name is enough, and the first entry in cache order wins. The test
            // for 0 keeps an unlinked category from matching by OID.
            auto entry = std::find_if(cache_.begin(), cache_.end(), [&](const TCachedCategory& cached) {
                return (linked != 0 && cached.Oid == linked) || SameText(cached.Name, name);
            });
            if (entry != cache_.end()) {
                // Found by its link but under another name, the category was renamed on one side.
                // In this direction the desktop's name wins; DesktopCategoriesOf does the reverse.
                if (entry->Oid == linked && !SameText(entry->Name, name)) RenameHandheldCategory(*entry, name);
            } else if (static_cast<int>(cache_.size()) < kMaxHandheldCategories) {
                // Adding may move the cache's storage and invalidate older iterators, so entry
                // takes the one returned. The table must still stand on this category's row, as
                // the new OID is stored there.
                entry = AddHandheldCategory(name, table);
                if (entry == cache_.end()) continue;
            } else {
                // With the cache full no bit can be given out. The category is left out and
                // counted, while the rest of the mask is still built.
                run_.Count(smContacts, scHandheldErrors);
                continue;
            }
            // Categories with bits 0 and 3 add 1 and 8, giving 9.
            mask |= BitMask(entry->Bit);
        }
        return mask;
    }

    void RenameHandheldCategory(TCachedCategory& entry, const std::string& name) {
        const int position = categories_->SeekByOid(entry.Oid);
        categories_->First();
        // SeekByOid gives an index, reached by that many moves from the first record. MoveBy
        // refuses to land on index 0, hence the separate test. ReadRecord has to succeed before
        // the write, because WriteRecord stores under the OID it sets.
        bool renamed = position >= 0 && (position == 0 || categories_->MoveBy(position)) && categories_->ReadRecord();
        if (renamed) {
            // Starts from the record as read and changes the name alone, so the bit and the
            // unnamed properties survive the rewrite.
            TCECategoryRecord category = CategoryFromProperties(categories_->Current);
            category.Name = name;
            categories_->Current = CategoryToProperties(category);
            renamed = categories_->WriteRecord();
        }
        if (renamed) entry.Name = name;
        else run_.Count(smContacts, scHandheldErrors);
    }

    // A new handheld category on the lowest bit none uses; the cache's end
    // when it could not be added.
    std::vector<TCachedCategory>::iterator AddHandheldCategory(const std::string& name, TDataSet& table) {
        // Bits 0, 1 and 3 in use give 2. Gaps left by removed categories are filled before higher
        // bits are taken.
        std::int32_t bit = 0;
        while (bit < 32 && std::any_of(cache_.begin(), cache_.end(),
                                       [&](const TCachedCategory& cached) { return cached.Bit == bit; }))
            ++bit;
        if (bit == 32) {
            run_.Count(smContacts, scHandheldErrors);
            return cache_.end();
        }
        categories_->Current = CategoryToProperties({.Name = name, .Bit = bit});
        if (!categories_->AppendRecord()) {
            run_.Count(smContacts, scHandheldErrors);
            return cache_.end();
        }
        // The entry goes in before the desktop link is stored. If storing fails, the handheld
        // category exists all the same and its bit can be used; a desktop error is counted, and
        // later lookups find it by name.
        cache_.push_back({name, bit, categories_->CurrentOid});
        try {
            StoreOid(table, static_cast<std::int32_t>(categories_->CurrentOid));
        } catch (...) {
            run_.Count(smContacts, scDesktopErrors);
        }
        return cache_.end() - 1;
    }

    // ATRIBUTOS for a handheld mask: desktop categories found by OID, else
    // by name, else added; renamed or linked on the way.
    std::string DesktopCategoriesOf(std::int32_t mask) {
        TDataSet& table = Categories();
        // Starts with all categories off, so the result replaces the contact's whole set and is no
        // addition to it.
        std::string attributes(kMaxDesktopCategories, '0');
        for (const auto& entry : cache_) {
            if ((mask & BitMask(entry.Bit)) == 0) continue;
            const auto oid = static_cast<std::int32_t>(entry.Oid);
            // The OID is tried before the name because it still finds a category whose name was
            // changed on the handheld; the row then takes the handheld's name. Trying the name
            // first would miss it and add a second row.
            if (table.Locate("IdPDA", Variant(oid), {})) {
                if (!SameText(table.FieldByName("Categoria")->AsString(), entry.Name)) {
                    table.Edit();
                    table.FieldByName("Categoria")->SetAsString(entry.Name);
                    table.Post();
                }
            } else if (table.Locate("Categoria", Variant(entry.Name), {loCaseInsensitive})) {
                StoreOid(table, oid);
            } else {
                const int id = run_.Data().FindFreeCategoryId(table);
                // No free id means no character in ATRIBUTOS for it, so this category is skipped
                // and the others go on.
                if (id == 0) continue;
                table.Append();
                table.FieldByName("IdRegistro")->SetAsInteger(id);
                table.FieldByName("Categoria")->SetAsString(entry.Name);
                table.FieldByName("IdPDA")->SetAsInteger(oid);
                table.Post();
            }
            // Each branch above leaves the table on the category's row, so one read serves the
            // three cases. The range test protects the index: id 1 sets index 0, and an id above
            // 256 has no place in the text.
            const int id = table.FieldByName("IdRegistro")->AsInteger();
            if (id >= 1 && id <= kMaxDesktopCategories) attributes[static_cast<std::size_t>(id - 1)] = '1';
        }
        return attributes;
    }

    std::string DesktopCategoryNames() {
        const std::string attributes = Text(Query(), "ATRIBUTOS");
        TDataSet& table = Categories();
        std::vector<std::string> names;
        for (std::size_t p = 0; p < attributes.size(); ++p)
            if (attributes[p] == '1' && table.Locate("IdRegistro", Variant(static_cast<int>(p + 1)), {}))
                names.push_back(table.FieldByName("Categoria")->AsString());
        return JoinNames(names);
    }

    std::string HandheldCategoryNames() const {
        std::vector<std::string> names;
        for (const auto& entry : cache_)
            if ((record_.Categories & BitMask(entry.Bit)) != 0) names.push_back(entry.Name);
        return JoinNames(names);
    }

    TCEContactRecord record_;
    // Set by Compare: the given name as it should appear among the handheld values, which may be
    // the desktop's own.
    std::string handheldGiven_;
    std::unique_ptr<THandheldDatabase> categories_;
    std::vector<TCachedCategory> cache_;
};

}  // namespace

std::unique_ptr<THandheldModulePass> MakeContactsPass(TSincronizacionPDA& run) {
    return std::make_unique<TContactsPass>(run);
}

}  // namespace vesora::Exchange
