// The data module on in-memory datasets: its creation, the datasets kept open
// for the whole run, the accessors and field lists, the query check, the
// alarm refreshes and the rebuilt queries, the clock hint's failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "data/table_structure.h"
#include "engine/components/database_component.h"
#include "engine/components/session_component.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/data_table.h"
#include "engine/core/engine_errors.h"
#include "foundation/cursor_stack.h"
#include "foundation/program_constants.h"
#include "foundation/text_utils.h"
#include "foundation/translation.h"
#include "platform/db/data_source.h"
#include "platform/db/typed_fields.h"
#include "platform/os/string_list.h"
#include "tests/data/module_fixture.h"

namespace vesora::testing {
namespace {

using TDataModuleTest = TModuleFixture;

// Copies the lines of a list into a vector, so that a test can search and compare them as plain
// strings.
std::vector<std::string> Names(const TStrings& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.Count(); ++i) names.push_back(list[i]);
    return names;
}

// The log without the openings and closings of datasets.
TLog HostEntries(const TLog& log) {
    TLog host;
    for (const std::string& entry : log)
        if (entry.rfind("open ", 0) != 0 && entry.rfind("close ", 0) != 0) host.push_back(entry);
    return host;
}

// The log from the first entry on.
TLog From(const TLog& log, const std::string& first) {
    // If the entry is not in the log the result is empty, so the comparison that follows fails
    // instead of passing on a partial log.
    return TLog(std::find(log.begin(), log.end(), first), log.end());
}

bool Has(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

TEST_F(TDataModuleTest, CreationConnectsBothDatabasesToTheDataDirectory) {
    // The log holds what the fixture's creation of the module told the host, and the order counts
    // too.
    EXPECT_EQ(Log, (TLog{"translate FormModuloDatos", "grid resources QryAux", "layouts SesionBds DbVesoraBds"}));
    for (TVdbDatabase* database : {Module->DbVesoraBds, Module->DbVesoraLocal}) {
        EXPECT_TRUE(database->Connected()) << database->DatabaseName();
        EXPECT_TRUE(database->KeepConnection());
        EXPECT_EQ(database->Handle()->Path, Folder.Path() + "/");
    }
    // Two sessions, so that the data of this computer can be reached apart from the data session.
    EXPECT_EQ(Module->DbVesoraBds->Session(), Module->SesionBds);
    EXPECT_EQ(Module->DbVesoraLocal->Session(), Module->SesionLocal);
    for (TVdbSession* session : {Module->SesionBds, Module->SesionLocal}) {
        // Both sessions share the lock and remote settings; the strict change detection further
        // down is what sets them apart.
        EXPECT_EQ(session->LockRetryCount(), 15);
        EXPECT_EQ(session->LockWaitTime(), 100);
        EXPECT_EQ(session->ProgressSteps(), 20);
        EXPECT_EQ(session->RemotePort(), 12005);
        EXPECT_EQ(session->RemoteTimeout(), 300);
        EXPECT_EQ(session->SessionType(), stLocal);
    }
    EXPECT_TRUE(Module->SesionBds->StrictChangeDetection());
    EXPECT_FALSE(Module->SesionLocal->StrictChangeDetection());
    // Every dataset on the data session and database but the user's own
    // favourites and the local network's users, which stay on this
    // computer's data also while connected to a server; nothing opened.
    ASSERT_EQ(Factory.Sessions.size(), ModuleDataSets().size());
    const std::set<std::string> local = {"TblFavoritos", "TblFavGrupos", "TblMsgUsr", "TblMsgUsrDlg"};
    // The factory notes the session of each dataset as it is created, and the names are looked up
    // by the same index. The test therefore also relies on the datasets being created in the order
    // of their declarations.
    for (std::size_t i = 0; i < Factory.Sessions.size(); ++i) {
        const std::string name(ModuleDataSets()[i].Name);
        EXPECT_EQ(Factory.Sessions[i], local.contains(name) ? "SesionLocal/DbVesoraLocal" : "SesionBds/DbVesoraBds")
            << name;
    }
    for (const TModuleDataSet& declaration : ModuleDataSets()) EXPECT_FALSE(Data(std::string(declaration.Name)).Active());

    EXPECT_EQ(Module->CurrentContactOrder, 0);
    EXPECT_EQ(Module->CurrentTaskOrder, 1);
    EXPECT_EQ(Module->CurrentCardOrder, 0);
    EXPECT_FALSE(Module->DisplaySettingsCopied);
    // The start value is the time of creation; the tolerance of 1/24 of a day is one hour.
    EXPECT_NEAR(Module->LastEditErrorTime, Now(), 1.0 / 24);
}

TEST_F(TDataModuleTest, BothSessionsOpenTheEncipheredTablesWithoutAPrompt) {
    {
        // A separate engine writes the table with the program's password. The block ends it before
        // the module's databases open the same file, so that its lock and handles are gone by
        // then.
        TDataEngine engine;
        engine.StartEngine("vdb.lck");
        TDataSession& session = *engine.CreateSession();
        // The session needs the password before the table is created, because that is the moment
        // the table is enciphered.
        session.AddPassword(Constantes::GetTablePassword());
        CreateDataTable(*session.OpenDataDirectory("", Folder.Path()), *Schema::FindTable("BdPaises"),
                        DataTableSettings());
    }
    for (TVdbDatabase* database : {Module->DbVesoraBds, Module->DbVesoraLocal}) {
        TDataDirectory& directory = *database->Handle();
        // The test gives no password here, so the opening works only if the module has already
        // given it to both sessions.
        TDataTable* table = directory.OpenTable("BdPaises");
        EXPECT_TRUE(table->IsEncrypted());
        directory.CloseTable(*table);
    }
}

TEST_F(TDataModuleTest, PersistentFieldsComeFromTheSchema) {
    TDataSet& contacts = Data("QryDireccion");
    // Stored fields in declared order without the obsolete ones, then the derived ones.
    const Schema::TTable& table = *Schema::FindTable("BdDirecc");
    // Built from the schema and not written out, so a field added to the table is covered without
    // a change here. Order matters as much as content, because the two lists are compared position
    // by position.
    std::vector<std::string> expected;
    for (const Schema::TField& field : table.Fields)
        if (!field.Obsolete) expected.emplace_back(field.Name);
    for (const Schema::TDerivedField& field : table.Derived) expected.emplace_back(field.Name);
    std::vector<std::string> names;
    for (int i = 0; i < contacts.FieldCount(); ++i) names.push_back((*contacts.Fields())[i]->FieldName());
    EXPECT_EQ(names, expected);

    TField& name = *contacts.FieldByName("NOMBRE");
    // The component name is the dataset's name followed by the field's. The translated texts are
    // found by this name, so a change of the pattern would leave the labels untranslated.
    EXPECT_EQ(name.Name(), "QryDireccionNOMBRE");
    EXPECT_EQ(name.Owner(), Module.get());
    EXPECT_EQ(name.Size(), 108);
    EXPECT_TRUE(name.Required());
    EXPECT_EQ(name.DisplayLabel(), "Nombre completo");
    EXPECT_EQ(contacts.FieldByName("sGrupo")->FieldKind(), fkLookup);
    EXPECT_EQ(contacts.FieldByName("sGrupo")->LookupDataSet(), &Data("TblGrupos"));
    EXPECT_EQ(contacts.FieldByName("sDireccion")->FieldKind(), fkCalculated);
    EXPECT_EQ(contacts.FindField("mHojaCalc"), nullptr);
    // Datasets that only read their table carry no derived fields.
    EXPECT_EQ(Data("TblLuDirecciones").FindField("sGrupo"), nullptr);
    // The same derived field is there on the dataset used for editing and absent from the one that
    // serves the icons.
    EXPECT_EQ(Data("TblEventosImg").FindField("NumBytesIcono"), nullptr);
    EXPECT_NE(Data("TblEventosEdit").FindField("NumBytesIcono"), nullptr);

    // The common labels and the yes/no texts.
    EXPECT_EQ(contacts.FieldByName("FechaModif")->DisplayLabel(), "Modifié");
    EXPECT_EQ(Data("TblHistorial").FieldByName("mNotas")->DisplayLabel(), "Notes");
    EXPECT_EQ(Data("QryAvisos").FieldByName("sContacto")->DisplayLabel(), "Contact associé");
    EXPECT_EQ(dynamic_cast<TBooleanField&>(*Data("QryAvisos").FieldByName("FActivo")).DisplayValues(), "Oui;Non");
    EXPECT_EQ(dynamic_cast<TBooleanField&>(*Data("TblNoticias").FieldByName("fBorrar")).DisplayValues(), "Oui;Non");
    // Still empty at this point: the calendar's copy gets its yes/no texts when the permanent
    // datasets are first opened.
    EXPECT_EQ(dynamic_cast<TBooleanField&>(*Data("QryAvisosCal").FieldByName("FActivo")).DisplayValues(), "");
}

TEST_F(TDataModuleTest, LookupFieldsShowTheTextOfTheirKey) {
    TDataSet& groups = Data("TblGrupos");
    groups.Open();
    // Two groups, with the wanted one second, so that a lookup that simply took the first row
    // would show "Famille" and fail.
    for (auto [id, name] : {std::pair{3, "Famille"}, std::pair{7, "Travail"}}) {
        groups.Append();
        groups.FieldByName("IdGrupo")->SetAsInteger(id);
        groups.FieldByName("Grupo")->SetAsString(name);
        groups.Post();
    }
    TDataSet& contacts = Data("QryDireccion");
    contacts.Open();
    contacts.Append();
    contacts.FieldByName("NOMBRE")->SetAsString("Durand");
    // The contact stores the key 7, and sGrupo finds the text for it in TblGrupos, which has to be
    // open with its rows posted.
    contacts.FieldByName("PGRUPO")->SetAsInteger(7);
    contacts.Post();
    EXPECT_EQ(contacts.FieldByName("sGrupo")->AsString(), "Travail");
}

TEST_F(TDataModuleTest, DataSourcesFollowTheirDatasetsWithoutAutoEdit) {
    for (const TModuleDataSet& declaration : ModuleDataSets()) {
        // Some datasets are declared without a data source, and there is nothing to follow for
        // them.
        if (declaration.DataSource.empty()) continue;
        TDataSource* source = Module->DataSource(declaration.DataSource);
        ASSERT_NE(source, nullptr) << declaration.DataSource;
        EXPECT_EQ(source->DataSet(), &Data(std::string(declaration.Name)));
        // Without AutoEdit, typing in a bound control does not put the record into edit mode; the
        // program has to call Edit.
        EXPECT_FALSE(source->AutoEdit);
    }
    // A name without a data source gives null instead of an exception, so callers can test for it.
    EXPECT_EQ(Module->DataSource("DsComodines"), nullptr);
}

// --- The datasets kept open for the whole run ----------------------------------------------------------

TEST_F(TDataModuleTest, OpensThePermanentDatasetsInOrder) {
    // The list of logged-on users is opened only while the users window shows it, so the opening
    // runs once without the window and once with it.
    for (bool usersWindow : {false, true}) {
        SCOPED_TRACE(usersWindow);
        // A new module for each pass; otherwise the second would find the datasets already open.
        Make();
        Host.UsersWindowVisible = usersWindow;
        ClearLog();
        EXPECT_TRUE(Module->OpenPermanentDatasets());
        TLog expected{"open TblFavoritos", "open TblFavGrupos", "open TblBlobs", "open TblMsgUsr"};
        // Drops what was logged before the first opening, because this test is about the sequence
        // from TblFavoritos on.
        Log = From(Log, expected.front());
        // The place matters: after TblMsgUsr and before the sign-on.
        if (usersWindow) expected.push_back("open TblMsgUsrDlg");
        for (const char* entry : {"sign on", "open TblEventosImg", "event type icons", "open QryAlarmas"})
            expected.emplace_back(entry);
        EXPECT_EQ(Log, expected);
        EXPECT_TRUE(Module->ArePermanentDatasetsOpen());
        EXPECT_EQ(Query("QryAlarmas").Lines,
                  (std::vector<std::string>{"select * from BdAvisos",
                                            "order by Fecha, Hora, Prioridad, Descripcion NOCASE"}));
        // The query selects the whole alarms table, and the filter narrows it to the active
        // alarms.
        EXPECT_TRUE(Data("QryAlarmas").Filtered());
        EXPECT_EQ(Data("QryAlarmas").Filter(), "fActivo = True");
    }
}

TEST_F(TDataModuleTest, CopiesTheAlarmDisplaySettingsOnlyOnce) {
    // Changed before the first opening, so that the copies have a text they could not have from
    // their own creation.
    Data("QryAvisos").FieldByName("Descripcion")->SetDisplayLabel("Titre de l'alarme");
    ASSERT_TRUE(Module->OpenPermanentDatasets());
    EXPECT_TRUE(Module->DisplaySettingsCopied);
    for (const char* copy : {"QryAvisosCal", "QryAlarmas"})
        EXPECT_EQ(Data(copy).FieldByName("Descripcion")->DisplayLabel(), "Titre de l'alarme") << copy;
    EXPECT_EQ(dynamic_cast<TBooleanField&>(*Data("QryAvisosCal").FieldByName("FActivo")).DisplayValues(), "Oui;Non");

    // DisplaySettingsCopied outlives the closing. A second opening must not copy again, or a label
    // changed on the calendar's dataset since then would be lost.
    Module->Cerrar_Bases_Datos_Permanentes();
    Data("QryAvisosCal").FieldByName("Descripcion")->SetDisplayLabel("Changé depuis");
    ASSERT_TRUE(Module->OpenPermanentDatasets());
    EXPECT_EQ(Data("QryAvisosCal").FieldByName("Descripcion")->DisplayLabel(), "Changé depuis");
}

// A table held exclusively by another process: the engine refuses access (11013).
struct TOpenFailureCase {
    const char* Name;
    // Decides between a question that offers the repair and a plain warning that leaves no choice.
    bool RepairEnabled;
    // The replies to the questions in the order they are asked. The test expects them to be used
    // up, so one reply too many shows a question that never came.
    std::vector<bool> Answers;
    int Failures;  // openings of TblFavoritos that fail
    bool Result;
    TLog Expected;  // the host's part of the log
};

TEST_F(TDataModuleTest, AFailureToOpenOffersTheRepairOrEnds) {
    const TOpenFailureCase cases[] = {
        {"Oui repairs and retries", true, {true}, 1, true,
         {"repair, start-up finished yes", "sign on", "event type icons"}},
        {"Non terminates", true, {false}, 1, false, {"terminate"}},
        {"a second failure asks again", true, {true, false}, 2, false,
         {"repair, start-up finished yes", "terminate"}},
        {"no repair action: a warning, then the end", false, {}, 1, false, {"terminate"}},
    };
    for (const TOpenFailureCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case gets its own module, since the one before may have ended with datasets open.
        Make();
        Host.RepairEnabled = c.RepairEnabled;
        // Start-up has not finished here, yet the log entry of the repair says "yes": the flag is
        // raised for the repair and must be down again afterwards.
        Host.Finished = false;
        Boxes.Shown.clear();
        Boxes.Answers.assign(c.Answers.begin(), c.Answers.end());
        // The first Failures openings of the table fail and later ones work. With 1, the retry
        // after the repair succeeds; with 2, the retry fails as well and the question comes again.
        State.OpenFailures["TblFavoritos"] = {VDB_OSEACCES, c.Failures};
        ClearLog();
        EXPECT_EQ(Module->OpenPermanentDatasets(), c.Result);
        TLog host;
        // Both entries come from closing what was already open, which is tested on its own below.
        // They are left out so that the expected logs show the decision alone.
        for (const std::string& entry : HostEntries(Log))
            if (entry != "sign off" && entry != "process messages") host.push_back(entry);
        EXPECT_EQ(host, c.Expected);
        EXPECT_FALSE(Host.Finished) << "the start-up flag is put back";
        // After a refusal the datasets opened so far must not pass for a complete set.
        EXPECT_EQ(Module->ArePermanentDatasetsOpen(), c.Result);
        ASSERT_FALSE(Boxes.Shown.empty());
        // The first box is enough here: the case with two failures shows the same question twice.
        const TScriptedBoxes::TBox& box = Boxes.Shown.front();
        EXPECT_EQ(box.kind, Avisos::mkWarning);
        EXPECT_NE(box.message.find("L'erreur suivante s'est produite en ouvrant les bases de données initiales"),
                  std::string::npos);
        EXPECT_NE(box.message.find(c.RepairEnabled ? "Désirez-vous exécuter maintenant"
                                                   : "Pour les  réparer il faut être connecté"),
                  std::string::npos);
        EXPECT_TRUE(Boxes.Answers.empty());
    }
}

TEST_F(TDataModuleTest, TheStartUpFlagComesBackWhenTheRepairFails) {
    State.OpenFailures["TblFavoritos"] = {VDB_OSEACCES, 1};
    Boxes.Answers = {true};
    // The repair runs while the start-up flag is raised. The exception must reach the caller, and
    // the flag must be put back on the way out.
    Host.OnRepair = [] { throw Exception("réparation impossible"); };
    EXPECT_THROW(Module->OpenPermanentDatasets(), Exception);
    EXPECT_FALSE(Host.Finished);
}

TEST_F(TDataModuleTest, ClosesThePermanentDatasetsInOrderEachInItsOwnGuard) {
    ASSERT_TRUE(Module->OpenPermanentDatasets());
    // Neither belongs to the datasets opened at start-up, but the closing takes them along when
    // they are open.
    for (const char* name : {"TblLuDirecciones", "TblHistorialGrupos"}) Data(name).Open();
    Host.UsersWindowVisible = true;
    Data("TblMsgUsrDlg").Open();
    // A failure in the middle of the sequence, so that the steps after it can show that they still
    // run.
    State.CloseFailures["QryAlarmas"] = {VDB_OSEACCES, 1};
    ClearLog();
    Module->Cerrar_Bases_Datos_Permanentes();
    // The attempt on QryAlarmas is logged although it fails, and the events, the protected pages
    // and TblBlobs follow as usual. The sign-off comes before the user tables are closed.
    EXPECT_EQ(Log, (TLog{"close TblLuDirecciones", "close TblFavoritos", "close TblFavGrupos",
                         "close TblHistorialGrupos", "sign off", "close TblMsgUsrDlg", "close TblMsgUsr",
                         "close QryAlarmas", "close TblEventosImg", "close protected pages", "close TblBlobs",
                         "process messages"}));
    // The failure is handed to the host once, under the name of the routine, and does not reach
    // the caller.
    ASSERT_EQ(Host.Handled.size(), 1u);
    EXPECT_EQ(Host.Handled[0].rfind("Cerrar_Bases_Datos_Permanentes: ", 0), 0u);
    for (const char* name : {"TblEventosImg", "TblBlobs", "TblMsgUsr"}) EXPECT_FALSE(Data(name).Active()) << name;
    // Only datasets are closed; the connection stays for a later opening.
    EXPECT_TRUE(Module->DbVesoraBds->Connected());
}

TEST_F(TDataModuleTest, DestructionClosesBothSessions) {
    TVdbSession* bds = Module->SesionBds;
    // Makes sure there is something to close, as the checks below would also hold for a session
    // that had never been opened.
    ASSERT_TRUE(bds->Active());
    // Called directly, so that the module object is still there and its sessions can be looked at
    // afterwards.
    Module->FormModuloDatosDestroy();
    EXPECT_FALSE(Module->SesionBds->Active());
    EXPECT_FALSE(Module->SesionLocal->Active());
    EXPECT_FALSE(Module->DbVesoraBds->Connected());
}

// --- Accessors and field lists ---------------------------------------------------------------------------

TEST_F(TDataModuleTest, ModuleAccessors) {
    // The bit 0x80 is ignored: 0x82 is taken as module 2 and 0x85 further down as module 5.
    EXPECT_EQ(Module->GetModuleQuery(0x82), &Data("QryDireccion"));
    // Module 1 has no query here, although QryCalendarioHoy reports module 1 in the table below;
    // the two directions do not mirror each other.
    EXPECT_EQ(Module->GetModuleQuery(1), nullptr);
    EXPECT_EQ(Module->GetModuleQuery(6), &Data("QryDiario"));
    EXPECT_EQ(Module->GetModuleDataSource(0x85), Module->DataSource("DsFichas"));
    EXPECT_EQ(Module->GetGroupDataSource(5), Module->DataSource("DsFichasGrupos"));
    EXPECT_EQ(Module->GetGroupDataSource(3), nullptr);
    // The calendar's datasets belong to the same module as the main ones. Datasets outside the
    // modules give 0, and so does a null pointer.
    struct TCase {
        const char* DataSet;
        int Module;
    } byDataSet[] = {{"QryDireccion", 2}, {"QryAvisosCal", 3}, {"QryTareasCal", 4},
                     {"QryFichas", 5},    {"QryDiario", 6},    {"QryCalendarioHoy", 1},
                     {"QryAlarmas", 0},   {"TblHistorial", 0}};
    for (const TCase& c : byDataSet) EXPECT_EQ(Module->GetModuleIdOfDataSet(&Data(c.DataSet)), c.Module) << c.DataSet;
    EXPECT_EQ(Module->GetModuleIdOfDataSet(nullptr), 0);
    EXPECT_EQ(Module->GetModuleIdOfGroupTable(Data("TblFichasGrupos")), 5);
    EXPECT_EQ(Module->GetModuleIdOfGroupTable(Data("TblGrupos")), 2);
    EXPECT_EQ(Module->GetModuleIdOfGroupTable(Data("TblHistorialGrupos")), 0);

    // The fallback differs between these functions: this one answers "Erreur" for a module without
    // groups, while the lookup field name below is an empty text.
    EXPECT_EQ(TFormModuloDatos::GetGroupIdFieldName(3), "Erreur");
    EXPECT_EQ(TFormModuloDatos::GetGroupIdIndexName(5), "IndIdGrupo");
    EXPECT_EQ(TFormModuloDatos::GetGroupPointerFieldName(2), "pGrupo");
    EXPECT_EQ(TFormModuloDatos::GetGroupLookupFieldName(4), "");
    EXPECT_EQ(TFormModuloDatos::GetTitleFieldName(0), "sDescripcion");
    EXPECT_EQ(TFormModuloDatos::GetTitleFieldName(1), "Descripcion");
    EXPECT_EQ(TFormModuloDatos::GetTitleFieldName(2), "Nombre");
    EXPECT_EQ(TFormModuloDatos::GetRecordCaptionFields(1), "Fecha;Hora;Descripcion");
    EXPECT_EQ(TFormModuloDatos::GetRecordCaptionFields(0), "SDescripcion");
    EXPECT_EQ(TFormModuloDatos::GetNotesFieldName(0), "mNotas");
    EXPECT_EQ(TFormModuloDatos::GetNotesFieldName(3), "Notas");
    // These tables belong to no module, so their title is found by table and not by module number.
    EXPECT_EQ(Module->GetTableTitleFieldName(&Data("TblNoticias")), "sTexto");
    EXPECT_EQ(Module->GetTableTitleFieldName(&Data("TblHistorial")), "sDescripcion");
    EXPECT_EQ(Module->GetTableCaption(&Data("TblHistorial")), "Historique");
    EXPECT_EQ(Module->GetTableCaption(&Data("TblNoticias")), "Informations");
    EXPECT_EQ(Module->GetTableCaption(&Data("TblBlobs")), "");
}

TEST_F(TDataModuleTest, FieldsLeftOutOfEachList) {
    struct TCase {
        const char* DataSet;
        // The same field can be in one list and out of another: FechaModif is exported but never
        // offered for import. A case therefore always names the use as well.
        int Use;
        const char* Field;
        bool Excluded;
    } cases[] = {
        // Every dataset.
        {"QryDireccion", fuExport, "Imagen", true},
        {"QryFichas", fuTextSearch, "pContacto", true},
        {"QryDireccion", fuImport, "FechaModif", true},
        {"QryDireccion", fuExport, "FechaModif", false},
        {"QryDiario", fuImport, "NumHistoriales", true},
        {"QryFichas", fuImport, "fBlobOle", true},
        {"QryDireccion", fuImport, "fHojaCalc", true},
        {"QryDiario", fuExport, "NumHistoriales", false},
        // Lookup and calculated fields: not searched as text, exported, never an import target.
        {"QryDireccion", fuTextSearch, "sGrupo", true},
        {"QryDireccion", fuExport, "sGrupo", false},
        {"QryDireccion", fuImport, "sGrupo", false},
        {"QryAvisos", fuImport, "sFechaAviso", true},
        {"QryAvisos", fuExport, "sFechaAviso", true},
        {"QryAvisos", fuTextSearch, "Descripcion", false},
        // Confidential memos are never exported.
        {"QryDireccion", fuExport, "mBancos", true},
        {"QryDireccion", fuFilter, "mBancos", false},
        {"QryFichas", fuExport, "mConfidencial", true},
        // Filters take the date texts instead of the raw date.
        {"QryDiario", fuFilter, "Fecha", true},
        {"QryDiario", fuExport, "Fecha", false},
        {"QryDiario", fuExport, "sTiempoTranscurrido", true},
        {"QryTareas", fuExport, "Estado", true},
        {"QryTareas", fuImport, "Estado", false},
        {"QryTareasCal", fuFilter, "Prioridad", true},
        {"TblHistorial", fuExport, "sDoc", true},
        {"TblHistorial", fuTextSearch, "sDescripcion", false},
        // A news item's date is in no list.
        {"TblNoticias", fuTextSearch, "Fecha", true},
        {"TblNoticias", fuExport, "Fecha", true},
        {"TblNoticias", fuImport, "sCaducidad", false},
        // Datasets without lists.
        {"TblPaises", fuExport, "Pais", true},
        {"QryAlarmas", fuExport, "Descripcion", true},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Module->IsFieldExcluded(Data(c.DataSet), c.Use, c.Field), c.Excluded)
            << c.DataSet << " " << c.Use << " " << c.Field;
}

// The lists name each field by its label as the user reads it: in French,
// once the module's texts are read, never by the designed Spanish label.
TEST_F(TDataModuleTest, ExportAndImportListsCarryTheirFields) {
    // Reads the program's real French texts, so a field that gets a label but no translation makes
    // the test fail.
    const std::vector<TTranslationRow> rows = ReadTranslationSource(VESORA_FRENCH_TEXTS);
    auto texts = MakeTranslationTable(rows);
    TDataModuleTranslation target(*Module, "TFormModuloDatos");
    // Has to come before the lists are made, because they take over the label a field has at that
    // moment.
    Leer_Idioma(target, texts.get());
    // The French label of each component that has one.
    std::map<std::string, std::string> french;
    // Keys are the component names in capitals, because the case of a control's name in the texts
    // need not match that of the dataset and field: QryDireccion and NOMBRE are looked up as
    // QRYDIRECCIONNOMBRE.
    for (const TTranslationRow& row : rows)
        if (row.Form == "TFormModuloDatos" && row.Property == "DisplayLabel" && row.Text)
            french[UtilSistema::AsciiUpper(row.Control)] = *row.Text;
    // Every field of the list that was designed with a label shows its French one.
    const auto expectFrench = [&](const std::string& dataSet, const char* schemaTable, const TStrings& list) {
        std::size_t designed = 0;
        for (int i = 0; i < list.Count(); ++i) {
            // Each line of the list carries its field as the attached object, which leads from the
            // visible label back to the field's name.
            const auto* field = static_cast<TField*>(list.GetObject(i));
            EXPECT_EQ(field->DisplayName(), list[i]);
            const std::string name = field->FieldName();
            const auto& fields = Schema::FindTable(schemaTable)->Fields;
            const auto stored = std::find_if(fields.begin(), fields.end(),
                                             [&](const Schema::TField& f) { return f.Name == name; });
            // Lookup and calculated fields are not among the stored ones, and a field designed
            // without a label has no French one to compare with.
            if (stored == fields.end() || stored->Label.empty()) continue;
            ++designed;
            const auto label = french.find(UtilSistema::AsciiUpper(dataSet + name));
            // An ASSERT inside a lambda leaves the lambda alone. The check stops for this list,
            // and the test goes on with the next.
            ASSERT_NE(label, french.end()) << dataSet << "." << name << " has no French label";
            EXPECT_EQ(list[i], label->second) << dataSet << "." << name;
        }
        // Guards against an empty pass: with no labelled field in the list, the loop above would
        // have compared nothing.
        EXPECT_GT(designed, 10u) << dataSet;
    };

    TStringList exported, imported;
    Module->ListExportFields(Data("QryDireccion"), exported);
    const std::vector<std::string> names = Names(exported);
    // The list keeps the order of the dataset, so the first stored field comes first.
    EXPECT_EQ(names.front(), "Nom complet");
    EXPECT_TRUE(Has(names, "Prénom"));
    EXPECT_TRUE(Has(names, "Groupe"));
    EXPECT_FALSE(Has(names, "Données confidentielles"));
    EXPECT_FALSE(Has(names, "IdRegistro"));
    expectFrench("QryDireccion", "BdDirecc", exported);

    Module->ListImportFields(Data("QryAvisos"), imported);
    EXPECT_TRUE(Has(Names(imported), "Description"));
    EXPECT_FALSE(Has(Names(imported), "sAccion"));
    EXPECT_FALSE(Has(Names(imported), "Modifié"));
    expectFrench("QryAvisos", "BdAvisos", imported);

    TStringList items;
    std::vector<int> checked;
    // The callback receives the index of each line to tick. As many calls as lines means that
    // everything is ticked to begin with.
    Module->FillExportFieldChecklist(Data("QryFichas"), items, [&](int item) { checked.push_back(item); });
    EXPECT_EQ(static_cast<int>(checked.size()), items.Count());
    EXPECT_GT(items.Count(), 0);
}

TEST_F(TDataModuleTest, TheRecordCountOfAModuleIsThatOfItsTableFile) {
    Factory.Rows["BdFichas"] = {{Variant(1)}, {Variant(2)}, {Variant(3)}};
    // QryFichas is not opened for this; the count comes from the table BdFichas, and a module
    // without a table of its own gives 0.
    EXPECT_EQ(Module->GetModuleRecordCount(5), 3);
    EXPECT_EQ(Module->GetModuleRecordCount(1), 0);
}

// --- Query check ---------------------------------------------------------------------------------------------

TEST_F(TDataModuleTest, AModuleQueryThatIsNotLiveIsReported) {
    // The check runs by itself when a module query is opened; a live result stays silent.
    Query("QryDiario").Open();  // live: no box
    EXPECT_TRUE(Boxes.Shown.empty());
    // Makes the query deliver a result that cannot be edited, which is the condition the check
    // reports.
    Query("QryFichas").Canned = true;
    Query("QryFichas").Open();
    // Called by hand on a query that is not open, which has a message of its own.
    Module->CheckQueryLive(Data("QryTareas"));  // closed
    ASSERT_EQ(Boxes.Shown.size(), 2u);
    EXPECT_EQ(Boxes.Shown[0].message,
              "La base de données avec la commande SQL suivante devrait permettre la lecture/écriture et est seulement "
              "de lecture :\r\rNom du query : QryFichas\rCommande SQL[0]: select * from BdFichas");
    EXPECT_EQ(Boxes.Shown[1].message,
              "La base de données avec la commande SQL suivante devrait être ouverte et ne l'est pas :\r\rNom du "
              "query: QryTareas\rCommande SQL[0]: select * from BdTareas");
    for (const auto& box : Boxes.Shown) EXPECT_EQ(box.kind, Avisos::mkError);
    // The report does not close the query; its records can still be read.
    EXPECT_TRUE(Data("QryFichas").Active());
}

TEST_F(TDataModuleTest, MakesEveryDatasetWritableAgain) {
    Module->MakeDatasetsWritable();
    // One query and one table are looked at, because the two kinds are separate classes and both
    // have to be reached.
    EXPECT_FALSE(Query("QryDireccion").ReadOnlySwitch);
    EXPECT_FALSE(Table("TblFavoritos").ReadOnlySwitch);
}

// --- Rebuilt queries and alarm refreshes --------------------------------------------------------------------------

void AddTask(TDataSet& tasks, int id) {
    tasks.Append();
    tasks.FieldByName("Descripcion")->SetAsString("Tâche " + std::to_string(id));
    tasks.Post();
    // The id is written in a second edit, after the first post, so it replaces whatever the
    // insertion put there and the test knows the ids it searches for.
    tasks.Edit();
    tasks.FieldByName("IdRegistro")->SetAsInteger(id);
    tasks.Post();
}

TEST_F(TDataModuleTest, RebuildsTheTasksQueryKeepingItsRecord) {
    TFakeQuery& tasks = Query("QryTareas");
    // A closed query stays closed with its new lines.
    Module->RebuildTasksQuery(tasks, 2, "Estado = 1", true);
    EXPECT_FALSE(tasks.Active());
    EXPECT_EQ(tasks.Lines,
              (std::vector<std::string>{"select * from BdTareas", "where Estado = 1", "order by Descripcion NOCASE"}));
    EXPECT_EQ(Module->CurrentTaskOrder, 2);
    // The last argument asks for the order and the condition to be remembered. The later calls
    // pass false and must leave both as they are here.
    EXPECT_EQ(Module->CurrentTaskFilter, "Estado = 1");

    tasks.Open();
    for (int id : {4, 9, 12}) AddTask(tasks, id);
    // The middle record of 4, 9 and 12: staying on 9 cannot come from the cursor landing on the
    // first or last record after the reopening.
    tasks.Locate("IdRegistro", Variant(9), {});
    // Taken before the call, so that the hourglass cursor shown during the rebuild is known to be
    // taken off again.
    const int depth = UtilSistema::ScreenCursor().Depth();
    Module->RebuildTasksQuery(tasks, 0, "", false);
    EXPECT_TRUE(tasks.Active());
    EXPECT_EQ(tasks.FieldByName("IdRegistro")->AsInteger(), 9);
    EXPECT_EQ(tasks.Lines, (std::vector<std::string>{"select * from BdTareas", "order by IdRegistro"}));
    EXPECT_EQ(Module->CurrentTaskOrder, 2) << "not kept";
    EXPECT_EQ(UtilSistema::ScreenCursor().Depth(), depth);
    EXPECT_FALSE(tasks.ControlsDisabled());

    // An unknown order is not refused.
    Module->RebuildTasksQuery(tasks, 7, "", false);  // no such order: no order line
    EXPECT_EQ(tasks.Lines, (std::vector<std::string>{"select * from BdTareas"}));
    Module->RebuildAlarmsQuery(Data("QryAvisos"), "fActivo = True", true);
    EXPECT_EQ(Module->CurrentAlarmFilter, "fActivo = True");
}

TEST_F(TDataModuleTest, AnAlarmChangeReloadsTheAlarmQueriesAndReschedules) {
    ASSERT_TRUE(Module->OpenPermanentDatasets());
    Data("QryAvisos").Open();
    Data("QryAvisosCal").Open();
    Module->CurrentAlarmFilter = "Prioridad = 0";
    bool flagDuring = false;
    Host.OnRepair = nullptr;
    // Looks at the flag in the middle of the reload, when the query has been closed and not yet
    // reopened. Before and after the call it is down, so this is the moment that proves it.
    Data("QryAlarmas").AfterClose = [&](TDataSet*) { flagDuring = Module->AlarmUpdateInProgress; };
    ClearLog();
    Module->QryAlarmasAfterPost(Data("QryAvisosCal"));
    // The window is told first, then the active alarms are read again, and the schedule is made
    // last because it depends on them.
    EXPECT_EQ(Log, (TLog{"refresh alarms window", "close QryAlarmas", "open QryAlarmas", "reschedule alarms"}));
    EXPECT_TRUE(flagDuring);
    EXPECT_FALSE(Module->AlarmUpdateInProgress);
    EXPECT_EQ(Module->CurrentAlarmFilter, "Prioridad = 0") << "the alarms window's condition stays";

    // After a post of the active alarms, and while the scan runs.
    Module->AlarmScanRunning = true;
    ClearLog();
    // While the scan runs, its own posts must not close and reopen the query it is walking
    // through; the window is still told.
    Module->QryAlarmasAfterPost(Data("QryAlarmas"));
    EXPECT_EQ(Log, (TLog{"refresh alarms window"}));
    Module->AlarmScanRunning = false;

    ClearLog();
    // The second argument asks for the new schedule after the reload.
    Module->ReloadAlarmQuery(Data("QryAlarmas"), true);
    EXPECT_EQ(Log, (TLog{"close QryAlarmas", "open QryAlarmas", "reschedule alarms"}));
    Data("QryAvisos").Close();
    ClearLog();
    // A query that was closed stays closed and leaves nothing in the log.
    Module->ReloadAlarmQuery(Data("QryAvisos"), false);
    EXPECT_TRUE(Log.empty());
}

TEST_F(TDataModuleTest, RefreshesTheAlarmsAndTheCalendar) {
    ASSERT_TRUE(Module->OpenPermanentDatasets());
    ClearLog();
    Module->RefreshAlarms();
    // Without a change to the records the query is not read again; the schedule alone is renewed.
    EXPECT_EQ(Log, (TLog{"reschedule alarms"}));
    EXPECT_FALSE(Module->AlarmUpdateInProgress);

    // The calendar window hears of a refresh only when its queries are open.
    ClearLog();
    Module->RefreshCalendarTasks();
    Module->RefreshCalendarAlarms();
    EXPECT_TRUE(HostEntries(Log).empty());
    Data("QryTareasCal").Open();
    Data("QryAvisosCal").Open();
    ClearLog();
    Module->RefreshCalendarTasks();
    Module->RefreshCalendarAlarms();
    // One entry for the tasks and one for the alarms, each depending on its own query being open.
    EXPECT_EQ(HostEntries(Log), (TLog{"refresh calendar", "refresh calendar"}));
    // The clock's hint shows the same events, so it is renewed along with the calendar.
    EXPECT_EQ(Host.Hint.rfind("Vesora\r", 0), 0u);
}

// --- The clock window's hint ---------------------------------------------------------------------------------------

TEST_F(TDataModuleTest, AHintThatFailsIsEmptyAndLogged) {
    TDataSet& holidays = Data("TblFiestas");
    // A filter that is set but switched off: both the text and the switch have to come back after
    // the hint has used the table for its own search.
    holidays.SetFilter("Mes = 5");
    holidays.SetFiltered(false);
    State.OpenFailures["TblFiestas"] = {VDB_OSEACCES, 1};
    // The hint is asked for in passing, so a failure gives an empty text and an entry in the log
    // instead of an exception or a box.
    EXPECT_EQ(Module->Hint_Eventos_Fecha(EncodeDate(2012, 3, 15)), "");
    ASSERT_EQ(Host.ErrorLog.size(), 1u);
    EXPECT_EQ(Host.ErrorLog[0].rfind("Error Hint_Eventos_Fecha: ", 0), 0u);
    EXPECT_TRUE(Boxes.Shown.empty());
    // The holidays as they were found.
    EXPECT_EQ(holidays.Filter(), "Mes = 5");
    EXPECT_FALSE(holidays.Filtered());
    EXPECT_FALSE(holidays.Active());
    EXPECT_FALSE(holidays.ControlsDisabled());

    // The failure was set for one opening, so this call finds the table working again.
    Module->UpdateClockHint();
    EXPECT_EQ(Host.Hint.rfind("Vesora\r", 0), 0u);
    EXPECT_NE(Host.Hint.find("{<90>}|Vesora "), std::string::npos);
}

TEST_F(TDataModuleTest, TheHintListsTheDaysHolidaysAlarmsAndTasks) {
    auto at = [](int year, int month, int day, int hour, int minute) {
        return Variant(EncodeDate(year, month, day) + EncodeTime(hour, minute, 0, 0));
    };
    // A holiday without a year counts for every year.
    const Variant none = Variant::Null();
    // Holidays of one year and of every year: the first that matches the
    // day gives the line.
    Factory.Rows["BdFiestas.DAT"] = {{2011, 3, 15, "Fête de 2011"}, {none, 3, 15, "Fête locale"},
                                     {none, 3, 16, "Lendemain"}, {2013, 3, 15, "Fête de 2013"}};
    // One active and one inactive alarm on the 15th, and one on the day after that must stay out
    // of the hint.
    Factory.QueryRows["BdAvisos"] = {
        {{"FActivo", true}, {"Fecha", Variant(EncodeDate(2012, 3, 15))}, {"Hora", Variant(EncodeTime(8, 30, 0, 0))},
         {"Descripcion", "Dentiste"}},
        {{"FActivo", false}, {"Fecha", Variant(EncodeDate(2012, 3, 15))}, {"Hora", Variant(EncodeTime(14, 0, 0, 0))},
         {"Descripcion", "Réunion"}},
        {{"FActivo", true}, {"Fecha", Variant(EncodeDate(2012, 3, 16))}, {"Hora", Variant(EncodeTime(9, 0, 0, 0))},
         {"Descripcion", "Demain"}},
    };
    // A task belongs to the day when its span touches it. The first ends on the 14th and the last
    // starts on the 16th, so both stay out; "Rapport", from the 14th to the 16th, is in although
    // it neither starts nor ends on the 15th.
    Factory.QueryRows["BdTareas"] = {
        {{"Estado", 2}, {"FechaIniActual", at(2012, 3, 12, 9, 0)}, {"FechaFinActual", at(2012, 3, 14, 18, 0)},
         {"Descripcion", "Finie avant"}},
        {{"Estado", 1}, {"PorcHecho", 40}, {"FechaIniActual", at(2012, 3, 14, 9, 0)},
         {"FechaFinActual", at(2012, 3, 16, 18, 0)}, {"Descripcion", "Rapport"}},
        {{"Estado", 0}, {"FechaIniActual", at(2012, 3, 15, 10, 0)}, {"FechaFinActual", at(2012, 3, 15, 11, 0)},
         {"Descripcion", "Courses"}},
        {{"Estado", 4}, {"FechaIniActual", at(2012, 3, 15, 0, 0)}, {"FechaFinActual", at(2012, 3, 15, 8, 0)},
         {"Descripcion", "Appel"}},
        {{"Estado", 0}, {"FechaIniActual", at(2012, 3, 16, 0, 0)}, {"FechaFinActual", at(2012, 3, 16, 8, 0)},
         {"Descripcion", "Après"}},
    };
    // Makes the module again now that the rows are set, so that its datasets are created with
    // them.
    Make();

    // The holidays table as the calendar left it: open on a filter of its own.
    TDataSet& holidays = Data("TblFiestas");
    holidays.SetFilter("Mes = 3");
    holidays.SetFiltered(true);
    holidays.Open();
    // The four rows are in March, so the filter lets them through; the same count after the hint
    // shows that the old view is back.
    EXPECT_EQ(holidays.RecordCount(), 4);

    // Holiday, alarms and tasks in this order, divided by "\r" without one at the end. The row of
    // 2011 is passed over, and the one without a year gives the line.
    EXPECT_EQ(Module->Hint_Eventos_Fecha(EncodeDate(2012, 3, 15)),
              "Fête : Fête locale\r"
              "Alarme: 08:30 Dentiste\r"
              "Alarme (inactif): 14:00 Réunion\r"
              "Tâche (avancée 40%): Rapport\r"
              "Tâche (en attente): Courses\r"
              "Tâche (annulée): Appel");
    EXPECT_EQ(holidays.Filter(), "Mes = 3");
    EXPECT_TRUE(holidays.Filtered());
    EXPECT_TRUE(holidays.Active());
    EXPECT_EQ(holidays.RecordCount(), 4);
    // Closed and unfiltered from here on, the other state the hint must leave as it was.
    holidays.Close();
    holidays.SetFiltered(false);

    // The order of the rows decides and not how closely they match: in 2013 "Fête locale" stands
    // before "Fête de 2013" and wins.
    struct {
        int Year;
        const char* Line;
    } cases[] = {{2011, "Fête : Fête de 2011"}, {2013, "Fête : Fête locale"}, {2014, "Fête : Fête locale"}};
    for (const auto& c : cases) {
        const std::string hint = Module->Hint_Eventos_Fecha(EncodeDate(c.Year, 3, 15));
        // The holiday is the first line. In a year without alarms or tasks there is no "\r", find
        // gives npos, and substr returns the whole hint.
        EXPECT_EQ(hint.substr(0, hint.find('\r')), c.Line) << c.Year;
    }
    const std::string next = Module->Hint_Eventos_Fecha(EncodeDate(2012, 3, 16));
    EXPECT_EQ(next.substr(0, next.find('\r')), "Fête : Lendemain");
    EXPECT_FALSE(holidays.Active());
    EXPECT_TRUE(Host.ErrorLog.empty());
}

TEST_F(TDataModuleTest, RemoteServerRoutinesStayDormant) {
    // Without a connection to a server the user id is 0 and no box appears; the copy below does
    // tell the user, and the single box counted afterwards is its own.
    EXPECT_EQ(Module->GetServerUserId("admin"), 0);
    Module->CopyServerTableToFolder("BdDirecc", Folder.Path());
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].message, "Pour réaliser cette opération, vous devez être connecté au serveur distant.");
}

}  // namespace
}  // namespace vesora::testing
