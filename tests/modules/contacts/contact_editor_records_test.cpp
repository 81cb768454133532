// The contact editor's work on the engine, over a data directory fresh from
// the installer: a new contact with its defaults, alarms that follow the two
// switches and land on the saved contact even when a filter hides it and a
// namesake shares its group, a copy with its attachments, and deletions that
// leave nothing behind, or everything when another user holds the record.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "data/module_datasets.h"
#include "engine/tables/data_cursor.h"
#include "engine/components/vdb_dataset.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "modules/contacts/contact_editor_records.h"
#include "tests/data/calendar_fixture.h"
#include "tests/data/comun_scope.h"
#include "tests/data/engine_module_fixture.h"

namespace vesora::testing {
namespace {

using Direcciones::TAcceptChoices;
using Direcciones::TContactRecords;

// Drives TContactRecords over the engine's own tables. BeginAdd or BeginEdit prepares the record,
// the test sets fields on the contacts query, Accept saves it, and SavedId gives the key. Results
// are read through Rows, which opens a table of its own, so a filter on the query hides nothing
// from the checks. Boxes supplies the answers to questions and keeps the messages shown, which
// lets a test also prove that nothing was asked.
class ContactRecords : public TEngineModuleTest {
protected:
    // Opens the alarms query and the attachments table, which the tests then use through the
    // module. The alarms query is rebuilt first, before it is opened.
    ContactRecords() {
        Avisos::InstallBoxes(&Boxes);
        // A fixed day makes the next birthday predictable: on 1 June 2012 a day in May has passed
        // for the year and one in November is still to come.
        Host.Clock = At(2012, 6, 1, 10);
        Module->RebuildAlarmsQuery(Data("QryAlarmas"), "", false);
        Data("QryAlarmas").Open();
        Data("TblBlobs").Open();
    }
    // Puts back the boxes that were current before, so that the global pointer does not outlive
    // this fixture's Boxes.
    ~ContactRecords() override { Avisos::InstallBoxes(previous_); }

    // The contacts query in the group order, narrowed by a filter when given.
    TDataSet& Contacts(const std::string& filter = "") {
        TDataSet& contacts = Data("QryDireccion");
        // The cast is to a reference, so a dataset that is not a TModuleQuery throws here and does
        // not give a null.
        dynamic_cast<TModuleQuery&>(contacts).SetSqlLines({"select * from BdDirecc", "order by pGrupo, Nombre NOCASE"});
        contacts.SetFilter(filter);
        // An empty filter also switches filtering off, which clears what an earlier call may have
        // left on the shared query.
        contacts.SetFiltered(!filter.empty());
        contacts.Open();
        return contacts;
    }

    // Every row of a table, as name -> value texts of the listed fields.
    std::vector<std::map<std::string, std::string>> Rows(const std::string& table,
                                                         std::initializer_list<const char*> fields) {
        auto t = Table(table);
        t->Open();
        std::vector<std::map<std::string, std::string>> rows;
        for (t->First(); !t->Eof(); t->Next()) {
            std::map<std::string, std::string> row;
            // A null is written as the word "null", so it cannot be mistaken for an empty text.
            for (const char* field : fields)
                row[field] = t->FieldByName(field)->IsNull() ? "null" : t->FieldByName(field)->AsString();
            rows.push_back(row);
        }
        t->Close();
        return rows;
    }

    // The least a contact needs to be accepted: a type and a category string. Tests change only
    // the choices they are about.
    TAcceptChoices Choices(int type = 2) {
        TAcceptChoices choices;
        choices.ContactType = type;
        // 256 characters, all '0'. The first test shows that the string is stored unchanged in
        // ATRIBUTOS.
        choices.Categories = std::string(256, '0');
        return choices;
    }

    // Adds a contact with a birthday through the editor's steps; its saved key.
    int AddWithBirthday(TDataSet& contacts, int group, const std::string& first, const std::string& surname,
                        TDateTime birthday) {
        TContactRecords records(*Module, contacts);
        records.BeginAdd(group, {});
        contacts.FieldByName("sNombrePropio")->SetAsString(first);
        contacts.FieldByName("sApellido2")->SetAsString(surname);
        contacts.FieldByName("FECHANACIM")->SetAsDateTime(birthday);
        // This switch asks for the birthday alarm; it needs the date set on the line before, or
        // Accept refuses.
        contacts.FieldByName("FAVISONACIM")->SetAsBoolean(true);
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_TRUE(records.Accept(Choices()));
        // The key comes from the editor and not from the query's current row, which may be another
        // one when a filter hides the contact just saved.
        return records.SavedId();
    }

    // This initialiser runs before the constructor's body installs Boxes, so it still sees the
    // boxes that have to be put back.
    Avisos::TMessageBoxes* previous_ = &Avisos::CurrentBoxes();
    TComunScope Unit{Boxes};
};

TEST_F(ContactRecords, ANewContactTakesItsDefaultsAndGroup) {
    TOptionRecord& options = Comun::Options();
    options.edPoblacionDef = "Lyon";
    options.edProvinciaDef = "Rhône";
    options.luPais = 3;
    TDataSet& contacts = Contacts();
    TContactRecords records(*Module, contacts);
    // DefaultsFromOptions reads the options at this moment, so they have to be set beforehand.
    records.BeginAdd(5, Direcciones::DefaultsFromOptions());
    EXPECT_EQ(contacts.State(), dsInsert);
    // Only the parts of the name are set. NOMBRE is composed from them as "Jeanne Martin", with
    // fNombreCompuesto stored as True.
    contacts.FieldByName("sNombrePropio")->SetAsString("Jeanne");
    contacts.FieldByName("sApellido2")->SetAsString("Martin");
    TAcceptChoices choices = Choices(1);
    choices.SexItem = 1;
    // 3 + 1 + 252 keeps the length at 256 with a single '1' in fourth place, so a shifted or
    // shortened copy would show.
    choices.Categories = std::string(3, '0') + "1" + std::string(252, '0');
    ASSERT_TRUE(records.Accept(choices));

    const auto rows = Rows("BdDirecc", {"NOMBRE", "PGRUPO", "POBLACION", "sPoblacionPers", "PROVINCIA", "PPAIS",
                                        "pPaisPers", "pTipoContacto", "pSexo", "fNombreCompuesto", "ATRIBUTOS",
                                        "IdRegistro"});
    // Stops the test here if the row is missing, since rows[0] below would then read past the end.
    ASSERT_EQ(rows.size(), 1u);
    // One default fills two fields: the town goes to POBLACION and sPoblacionPers, the country to
    // PPAIS and pPaisPers.
    const std::map<std::string, std::string> expected{
        {"NOMBRE", "Jeanne Martin"}, {"PGRUPO", "5"},        {"POBLACION", "Lyon"},     {"sPoblacionPers", "Lyon"},
        {"PROVINCIA", "Rhône"},      {"PPAIS", "3"},          {"pPaisPers", "3"},        {"pTipoContacto", "1"},
        {"pSexo", "1"},              {"fNombreCompuesto", "True"}, {"ATRIBUTOS", choices.Categories},
        {"IdRegistro", std::to_string(records.SavedId())}};
    for (const auto& [field, value] : expected) EXPECT_EQ(rows[0].at(field), value) << field;
    // No alarm asked, none made, and no box about one.
    EXPECT_EQ(Data("QryAlarmas").RecordCount(), 0);
    EXPECT_TRUE(Boxes.Shown.empty());

    // Group 0 is no group, stored as 0.
    records.BeginAdd(0, {});
    contacts.FieldByName("sNombrePropio")->SetAsString("Paul");
    ASSERT_TRUE(records.Accept(Choices()));
    for (const auto& row : Rows("BdDirecc", {"PGRUPO", "NOMBRE"}))
        if (row.at("NOMBRE") == "Paul") {
            EXPECT_EQ(row.at("PGRUPO"), "0");
        }
}

TEST_F(ContactRecords, AnAlarmSwitchWithoutItsDateRefusesTheAccept) {
    TDataSet& contacts = Contacts();
    TContactRecords records(*Module, contacts);
    records.BeginAdd(0, {});
    contacts.FieldByName("sNombrePropio")->SetAsString("Jeanne");
    // Both switches are turned on without a date, yet one message is expected: Accept stops at the
    // first one.
    contacts.FieldByName("FAVISONACIM")->SetAsBoolean(true);
    contacts.FieldByName("fAniversario")->SetAsBoolean(true);
    // Starts at -1, so the 0 checked below must have been written by Accept.
    int check = -1;
    EXPECT_FALSE(records.Accept(Choices(), &check));
    EXPECT_EQ(check, 0);
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].message,
              "Sans date de naissance, nous ne pouvons pas activer l'alarme d'anniversaire de naissance");
    // The refusal leaves the insert open with its values, so the user can add the date and accept
    // again. Only Cancel drops it.
    EXPECT_EQ(contacts.State(), dsInsert);
    contacts.Cancel();
    EXPECT_TRUE(Rows("BdDirecc", {"NOMBRE"}).empty());
}

// Two contacts of one name in one group, each saved while the query's filter
// hides it: each alarm belongs to its own contact.
TEST_F(ContactRecords, AlarmsGoToTheSavedContactUnderAFilter) {
    // Both contacts go into group 4, so each leaves the query's view as soon as it is saved.
    TDataSet& contacts = Contacts("PGRUPO = 99");
    const int first = AddWithBirthday(contacts, 4, "Jean", "Dupont", At(1970, 5, 12));
    const int second = AddWithBirthday(contacts, 4, "Jean", "Dupont", At(1981, 11, 3));
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    // Name and group are the same for both, which leaves the key as the only way to tell them
    // apart.
    EXPECT_NE(first, second);
    // Keyed by the owning contact: had both alarms gone to the same one, the map would hold one
    // entry and not two.
    std::map<std::string, std::string> alarmOf;
    for (const auto& row : Rows("BdAvisos", {"IdRegOrigen", "FechaIni", "TipoAviso", "Origen"})) {
        EXPECT_EQ(row.at("TipoAviso"), "0");
        alarmOf[row.at("IdRegOrigen")] = row.at("FechaIni");
    }
    ASSERT_EQ(alarmOf.size(), 2u);
    // The alarm falls on the next birthday after the clock's 1 June 2012: 12 May has passed and
    // moves to 2013, while 3 November is still ahead in 2012. The first ten characters leave out
    // the time.
    EXPECT_EQ(alarmOf[std::to_string(first)].substr(0, 10), "12/05/2013");
    EXPECT_EQ(alarmOf[std::to_string(second)].substr(0, 10), "03/11/2012");
    EXPECT_TRUE(Boxes.Shown.empty());
}

TEST_F(ContactRecords, SwitchingAnAlarmOffAsksToRemoveIt) {
    TDataSet& contacts = Contacts();
    const int id = AddWithBirthday(contacts, 0, "Jean", "Dupont", At(1970, 5, 12));
    // BeginEdit takes no key and works on the query's current row, so the contact must be located
    // first.
    ASSERT_TRUE(contacts.Locate("IdRegistro", Variant(id), {}));
    TContactRecords records(*Module, contacts);
    records.BeginEdit();
    contacts.FieldByName("FAVISONACIM")->SetAsBoolean(false);
    // Yes to the question whether the alarm should go; the alarms table is then expected to be
    // empty.
    Boxes.Answers = {true};
    ASSERT_TRUE(records.Accept(Choices()));
    EXPECT_TRUE(Rows("BdAvisos", {"IdRegOrigen"}).empty());
}

// Two copies in one second each get the source's attachments, and nothing
// but its key and handheld id differs from the source.
TEST_F(ContactRecords, ACopyTakesTheSourcesAttachments) {
    // IdPDA is given a value here so that the test can see it being left out of the copies.
    const int source = Insert("BdDirecc", {{{"NOMBRE", "Jean Dupont"}, {"sNombrePropio", "Jean"},
                                            {"sApellido2", "Dupont"}, {"IdPDA", 77}, {"POBLACION", "Nantes"},
                                            {"fNombreCompuesto", true}}})[0];
    // A contact's attachments carry pFuncion 2 and the contact's key in pRegistro.
    Insert("BdBlobs", {{{"TipoBlob", 1}, {"pFuncion", 2}, {"pRegistro", source}, {"sNombre", "plan.pdf"}},
                       {{"TipoBlob", 1}, {"pFuncion", 2}, {"pRegistro", source}, {"sNombre", "photo.jpg"}}});
    TDataSet& contacts = Contacts();
    auto& engine = dynamic_cast<TVdbDataSet&>(contacts);
    std::vector<int> copies;
    for (int i = 0; i < 2; ++i) {
        // Each pass returns to the source, because the row copied is the one the cursor is on and
        // the first copy may have moved it.
        ASSERT_TRUE(contacts.Locate("IdRegistro", Variant(source), {}));
        // Must be on before BeginAdd, which starts the append that takes over the source's values.
        engine.SetCopyOnAppend(true);
        TContactRecords records(*Module, contacts);
        records.BeginAdd(0, {});
        EXPECT_TRUE(records.Copying());
        EXPECT_EQ(records.SourceId(), source);
        // The handheld id is already blank in the new record before it is saved.
        EXPECT_TRUE(contacts.FieldByName("IdPDA")->IsNull());
        ASSERT_TRUE(records.Accept(Choices()));
        // Switched off again so that a later append on this shared query starts blank.
        engine.SetCopyOnAppend(false);
        copies.push_back(records.SavedId());
    }
    std::map<std::string, int> blobsOf;
    for (const auto& row : Rows("BdBlobs", {"pRegistro", "sNombre"})) ++blobsOf[row.at("pRegistro")];
    // Three owners with two rows each: the source keeps its attachments and every copy gets rows
    // of its own.
    EXPECT_EQ(blobsOf, (std::map<std::string, int>{
                           {std::to_string(source), 2}, {std::to_string(copies[0]), 2}, {std::to_string(copies[1]), 2}}));
    for (const auto& row : Rows("BdDirecc", {"IdRegistro", "NOMBRE", "POBLACION", "IdPDA"})) {
        EXPECT_EQ(row.at("NOMBRE"), "Jean Dupont");
        EXPECT_EQ(row.at("POBLACION"), "Nantes");
        EXPECT_EQ(row.at("IdPDA"), row.at("IdRegistro") == std::to_string(source) ? "77" : "null");
    }
    EXPECT_TRUE(Boxes.Shown.empty());
}

TEST_F(ContactRecords, DeletingTakesTheAlarmsHistoryAndAttachments) {
    // With this option on, the deletion is put to the user first, which is what the two rounds of
    // answers below rely on.
    Comun::Options().chbConfirmarBorrar = true;
    TDataSet& contacts = Contacts();
    const int id = AddWithBirthday(contacts, 0, "Jean", "Dupont", At(1970, 5, 12));
    // A second contact with its own alarm and history shows that only the deleted contact's rows
    // are removed.
    const int other = AddWithBirthday(contacts, 0, "Paul", "Durand", At(1975, 1, 2));
    Insert("BdHistorial", {{{"pFuncion", 2}, {"pRegistro", id}, {"sDescripcion", "Appel"}},
                           {{"pFuncion", 2}, {"pRegistro", other}, {"sDescripcion", "Visite"}}});
    Insert("BdBlobs", {{{"TipoBlob", 1}, {"pFuncion", 2}, {"pRegistro", id}, {"sNombre", "plan.pdf"}}});
    ASSERT_TRUE(contacts.Locate("IdRegistro", Variant(id), {}));
    TContactRecords records(*Module, contacts);

    // A No makes DeleteCurrent return false and both contacts stay.
    Boxes.Answers = {false};
    EXPECT_FALSE(records.DeleteCurrent());
    EXPECT_EQ(Rows("BdDirecc", {"NOMBRE"}).size(), 2u);

    // The refused attempt has already left its question in Shown; without this the count and the
    // first message below would include it.
    Boxes.Shown.clear();
    Boxes.Answers = {true, true};  // the deletion, then the alarm's removal
    EXPECT_TRUE(records.DeleteCurrent());
    ASSERT_EQ(Boxes.Shown.size(), 2u);
    EXPECT_EQ(Boxes.Shown[0].message, "Voulez-vous SUPPRIMER cet enregistrement ?\r\r\"Jean Dupont\"");
    // The one row left in each of these three tables must belong to the other contact.
    EXPECT_EQ(Rows("BdDirecc", {"IdRegistro"}),
              (std::vector<std::map<std::string, std::string>>{{{"IdRegistro", std::to_string(other)}}}));
    EXPECT_EQ(Rows("BdAvisos", {"IdRegOrigen"}),
              (std::vector<std::map<std::string, std::string>>{{{"IdRegOrigen", std::to_string(other)}}}));
    EXPECT_EQ(Rows("BdHistorial", {"pRegistro"}),
              (std::vector<std::map<std::string, std::string>>{{{"pRegistro", std::to_string(other)}}}));
    EXPECT_TRUE(Rows("BdBlobs", {"pRegistro"}).empty());
}

// Another user holds the record: it stays, and so do its alarm and history.
TEST_F(ContactRecords, ARecordHeldElsewhereKeepsEverything) {
    // Keeps the wait on the held record short, as the engine tries the lock again before it gives
    // up.
    Module->SesionBds->SetLockRetryCount(1);
    TDataSet& contacts = Contacts();
    const int id = AddWithBirthday(contacts, 0, "Jean", "Dupont", At(1970, 5, 12));
    Insert("BdHistorial", {{{"pFuncion", 2}, {"pRegistro", id}, {"sDescripcion", "Appel"}}});
    ASSERT_TRUE(contacts.Locate("IdRegistro", Variant(id), {}));
    // The other process reads the first record with a lock and keeps it until Release. The
    // directory holds a single contact, so the first record is the one to be deleted.
    TOtherProcess holder(Host.Directory, [](TDataDirectory& folder, const TOtherProcess::THold& hold) {
        TDataCursor cursor(folder);
        cursor.SetTableName("BdDirecc");
        cursor.OpenCursor();
        // The record size is known only once the cursor is open, so the buffer is made after
        // OpenCursor.
        std::vector<uint8_t> record(static_cast<std::size_t>(cursor.GetRecordSize()), 0);
        cursor.SetToBegin();
        cursor.GetNextRecord(record.data());
        cursor.GetCurRecord(record.data(), true);
        hold();
    });
    Boxes.Answers = {false};  // no retry of the locked record
    TContactRecords records(*Module, contacts);
    records.DeleteCurrent();
    // The lock is kept until here so that the whole deletion runs against it.
    holder.Release();
    EXPECT_EQ(Rows("BdDirecc", {"IdRegistro"}).size(), 1u);
    // The alarm and the history must survive together with the contact: removing them before
    // finding the record locked would leave it without them.
    EXPECT_EQ(Rows("BdAvisos", {"IdRegOrigen"}).size(), 1u);
    EXPECT_EQ(Rows("BdHistorial", {"pRegistro"}).size(), 1u);
}

// A simple name longer than NOMBRE's 108 bytes is stored cut on a whole
// character (a composed one never is longer: its parts are cut first).
TEST_F(ContactRecords, ALongNameIsCutOnAWholeCharacter) {
    TDataSet& contacts = Contacts();
    TContactRecords records(*Module, contacts);
    records.BeginAdd(0, {});
    std::string name = "A";
    for (int i = 0; i < 60; ++i) name += "é";  // 121 bytes
    // The name is written straight into NOMBRE, and SimpleName below tells Accept to keep it and
    // not compose one from parts.
    contacts.FieldByName("NOMBRE")->SetAsString(name);
    TAcceptChoices choices = Choices(0);
    choices.SimpleName = true;
    ASSERT_TRUE(records.Accept(choices));
    const std::string stored = Rows("BdDirecc", {"NOMBRE"}).at(0).at("NOMBRE");
    // "A" takes 1 byte and each "é" 2, so 53 whole ones end at 1 + 106 = 107. Byte 108 would be
    // the first half of the next "é", so it is dropped too.
    EXPECT_EQ(stored, name.substr(0, 107));
}

}  // namespace
}  // namespace vesora::testing
