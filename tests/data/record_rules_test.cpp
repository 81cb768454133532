// The record rules of the data module: the common stamp of every post, the
// contact's name and index letter, the calculated fields and memo texts of
// every dataset that has them, and the contact readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/components/vdb_dataset.h"
#include "foundation/date_texts.h"
#include "platform/db/field.h"
#include "platform/db/typed_fields.h"
#include "platform/os/string_list.h"
#include "tests/data/comun_scope.h"
#include "tests/data/engine_module_fixture.h"
#include "tests/platform/db/memory_dataset.h"

namespace vesora::testing {
namespace {

// --- The common stamp -------------------------------------------------------------------------------

class TStampTest : public TEngineModuleTest {
protected:
    // The dataset with the stamp as its before-post rule, open.
    TDataSet& Stamped(const std::string& name, const std::vector<std::string>& lines = {}) {
        TDataSet& dataSet = Data(name);
        // SQL lines go only to datasets that are module queries. The cast to a reference throws
        // std::bad_cast on any other kind, so a table such as TblHistorial is passed without lines
        // and opened as it stands.
        if (!lines.empty()) dynamic_cast<TModuleQuery&>(dataSet).SetSqlLines(lines);
        // The handler calls the stamp rule directly, so these tests exercise that rule alone. It
        // holds the fixture through this, and is set before Open so that no post can happen
        // without it.
        dataSet.BeforePost = [this](TDataSet* posted) { Module->StampRecordBeforePost(*posted); };
        dataSet.Open();
        return dataSet;
    }
};

TEST_F(TStampTest, StampsTheTimeWithoutMillisecondsAndTheEmbeddedDocumentFlag) {
    TDataSet& cards = Stamped("QryFichas", {"select * from BdFichas", "order by Descripcion NOCASE"});
    // The lower bound must have its milliseconds cut like the stamp. A plain Now() of 10:00:00.700
    // would already be later than a stamp of 10:00:00.000 taken in the same second.
    const TDateTime before = UtilSistema::NowWithoutMilliseconds();
    cards.Append();
    cards.FieldByName("Descripcion")->SetAsString("Carte");
    cards.FieldByName("BlobOle")->SetAsString("document");
    cards.Post();
    const TDateTime after = Now();
    const TDateTime stamp = cards.FieldByName("FechaModif")->AsDateTime();
    int h, m, s, ms;
    DecodeTime(stamp, h, m, s, ms);
    EXPECT_EQ(ms, 0);
    // A TDateTime is a double counting days, so 1e-9 is about 0.09 milliseconds: enough for
    // rounding when the time is stored and read back, far below the one-second step of the stamp.
    EXPECT_GE(stamp, before - 1e-9);
    EXPECT_LE(stamp, after);
    EXPECT_TRUE(cards.FieldByName("fBlobOle")->AsBoolean());

    // The document removed: the flag is cleared to null, not set false.
    cards.Edit();
    cards.FieldByName("BlobOle")->Clear();
    // The flag is set by hand against the empty document, so a null after the post can only come
    // from the rule, not from a field that was left alone.
    cards.FieldByName("fBlobOle")->SetAsBoolean(true);
    cards.Post();
    EXPECT_TRUE(cards.FieldByName("fBlobOle")->IsNull());
    EXPECT_FALSE(cards.FieldByName("fHojaCalc")->AsBoolean());
}

TEST_F(TStampTest, TheSpreadsheetFlagFollowsTheAttachmentsOfTheRecord) {
    // The attachment rows below point at pRegistro 1, so the card and the history note each have
    // to be record 1 of their table. Another row inserted ahead of either would make the
    // attachments belong to the wrong record.
    Insert("BdFichas", {{{"Descripcion", "Carte"}, {"fHojaCalc", false}}});
    Insert("BdHistorial", {{{"sDescripcion", "Note"}, {"pFuncion", 5}, {"pRegistro", 1}}});
    struct TCase {
        const char* Name;
        const char* DataSet;
        int Kind, Module;  // the attachment row
        bool Expected;
    };
    // The flag needs both a TipoBlob of 2 and the module number of the dataset being posted: 5 for
    // QryFichas, 0 for TblHistorial. The note's own pFuncion is 5, yet an attachment with module 5
    // does not count for it, so the lookup does not use that field.
    const TCase cases[] = {
        {"the card's spreadsheet", "QryFichas", 2, 5, true},
        {"another kind of attachment", "QryFichas", 1, 5, false},
        {"a spreadsheet of another module", "QryFichas", 2, 2, false},
        {"a history note's spreadsheet (module 0)", "TblHistorial", 2, 0, true},
        {"a history note and a card's spreadsheet", "TblHistorial", 2, 5, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The attachments are emptied before each case, since a leftover row would answer for the
        // next one: the (2, 5) row of the first case would turn the second case true. A separate
        // table component does it, so that TblBlobs of the module stays closed.
        auto blobs = Table("BdBlobs");
        blobs->Open();
        // Delete leaves the cursor on a remaining record, so the loop needs no Next and ends when
        // the table has no rows.
        while (!blobs->IsEmpty())
            blobs->Delete();
        blobs->Close();
        Insert("BdBlobs", {{{"TipoBlob", c.Kind}, {"pFuncion", c.Module}, {"pRegistro", 1}}});
        TDataSet& dataSet =
            std::string(c.DataSet) == "QryFichas"
                ? Stamped(c.DataSet, {"select * from BdFichas", "order by Descripcion NOCASE"})
                : Stamped(c.DataSet);
        // An edit without any change is enough to run the before-post rule. The same record is
        // reused, so the flag has to move both ways: the first case leaves it true on the card and
        // the second must bring it back to false.
        dataSet.Edit();
        dataSet.Post();
        EXPECT_EQ(dataSet.FieldByName("fHojaCalc")->AsBoolean(), c.Expected);
        EXPECT_FALSE(Data("TblBlobs").Active()) << "the attachments table is closed again";
        dataSet.Close();
    }
    EXPECT_TRUE(Boxes.Shown.empty());
}

TEST_F(TStampTest, ACopyKeepsTheSpreadsheetFlagOfItsSource) {
    Insert("BdFichas", {{{"Descripcion", "Carte"}}});
    Insert("BdBlobs", {{{"TipoBlob", 2}, {"pFuncion", 5}, {"pRegistro", 1}}});
    // The table is opened ahead of the posts so that the last check can tell whether the rule
    // restores the state it found. The previous test covers the other half, where a closed table
    // is closed again.
    Data("TblBlobs").Open();
    TDataSet& cards = Stamped("QryFichas", {"select * from BdFichas", "order by Descripcion NOCASE"});
    cards.Edit();
    cards.Post();
    // The source must carry the flag before it is copied. With a false flag here, the check on the
    // copy would say nothing about copying, hence an assertion that ends the test.
    ASSERT_TRUE(cards.FieldByName("fHojaCalc")->AsBoolean());
    // The copy's attachments are duplicated after its post; until then it
    // keeps the flag of the record it copies.
    auto& engine = dynamic_cast<TVdbDataSet&>(cards);
    // With this on, Append starts from the values of the current record, so the flag arrives
    // already true. The only attachment row belongs to record 1, so an ordinary lookup for the new
    // record would find none and lose the flag.
    engine.SetCopyOnAppend(true);
    cards.Append();
    cards.FieldByName("Descripcion")->SetAsString("Copie");
    cards.Post();
    // The setting stays on the dataset until it is changed, so it is turned off once the copy is
    // posted; a later Append would otherwise copy again.
    engine.SetCopyOnAppend(false);
    EXPECT_EQ(cards.FieldByName("Descripcion")->AsString(), "Copie");
    EXPECT_TRUE(cards.FieldByName("fHojaCalc")->AsBoolean());
    EXPECT_TRUE(Data("TblBlobs").Active()) << "an open attachments table stays open";
}

// A query whose result came back canned is reported, and its post still goes on.
class TStampOnFakesTest : public TModuleFixture {};

TEST_F(TStampOnFakesTest, ACannedQueryIsReportedAndThePostGoesOn) {
    TFakeQuery& contacts = Query("QryDireccion");
    contacts.Canned = true;
    // The stamp is the rule that looks at Canned, so the report is expected at the post as well as
    // at the opening. Clearing the boxes after Open keeps the two reports apart.
    contacts.BeforePost = [this](TDataSet* posted) { Module->StampRecordBeforePost(*posted); };
    contacts.Open();
    Boxes.Shown.clear();  // the opening's own report of the canned result
    contacts.Append();
    contacts.FieldByName("NOMBRE")->SetAsString("Martin");
    contacts.Post();
    const std::string expected =
        "L'erreur suivante s'est produite :\r\"Canned Query : QryDireccion\"\r\rContactez l'auteur dès que "
        "possible. "
        "Merci.";
    // This has to be an assertion, because the next lines read element 0, which does not exist
    // when no box was shown.
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].kind, Avisos::mkWarning);
    EXPECT_EQ(Boxes.Shown[0].message, expected);
    EXPECT_EQ(Host.ErrorLog, (std::vector<std::string>{expected}));
    // The report does not stop the post: the record is in the dataset and carries its time stamp.
    // The same text also reaches the host's error log.
    EXPECT_EQ(contacts.RecordCount(), 1);
    EXPECT_FALSE(contacts.FieldByName("FechaModif")->IsNull());

    // A live query posts without a word.
    Boxes.Shown.clear();
    TFakeQuery& cards = Query("QryFichas");
    // The handler takes the posted dataset as its argument, so the copy works for the cards too.
    // With Canned left alone on this query, the same rule has nothing to report.
    cards.BeforePost = contacts.BeforePost;
    cards.Open();
    cards.Append();
    cards.Post();
    EXPECT_TRUE(Boxes.Shown.empty());
}

// --- Memo texts -------------------------------------------------------------------------------------------

TEST(MemoTextsTest, RowsOfAMultiValueMemo) {
    // Text is a flat run of cells, cut into rows of Columns cells. The first cell of a row is its
    // label, followed by a colon when not empty, and the others are joined by " - ". Rows are
    // separated by a carriage return.
    struct TCase {
        const char* Name;
        std::string Text;
        int Columns;
        std::string Expected;
    };
    // In the first case the cells are Bureau, 0102, empty, then empty, 0607, 12. The empty
    // extension leaves only a trailing space, and the empty label drops its colon. CR, LF and CRLF
    // each end one cell, and the last cell may lack its ending. In the third case Seul fills one
    // cell of two, so that row is left out.
    const TCase cases[] = {
        {"an empty extension and an empty label", "Bureau\r0102\r\r\r0607\r12\r", 3,
         "Bureau: 0102 \r0607 - 12"},
        {"line feeds and pairs alike", "Perso\na@b.fr\r\nTravail\rm@n.fr", 2,
         "Perso: a@b.fr\rTravail: m@n.fr"},
        {"a last incomplete row", "Perso\ra@b.fr\rSeul\r", 2, "Perso: a@b.fr"},
        {"a person of a company", "Anne\rDirection\r0102\r12\r0607\ra@b.fr\r", 6,
         "Anne: Direction - 0102 - 12 - 0607 - a@b.fr"},
        {"a value without its label", "\rwww.exemple.fr\r", 2, "www.exemple.fr"},
        {"nothing", "", 3, ""},
    };
    // The formatter is called on the class itself, so the memo cases need neither a module nor an
    // open dataset.
    for (const TCase& c : cases)
        EXPECT_EQ(TFormModuloDatos::FormatMemoGridText(c.Text, c.Columns), c.Expected) << c.Name;
}

TEST(MemoTextsTest, ConfidentialCellsAreMaskedOneStarPerCharacter) {
    struct TCase {
        std::string Text;
        int Columns;
        std::string Expected;
    };
    // The first two cells stay readable and masking starts at the third. "cléàé" is 8 bytes but 5
    // characters, so it gives 5 stars. An empty cell gives no star but keeps its separator, hence
    // the trailing " - " in the second case. Incomplete rows disappear whole: Site2 alone, or the
    // three cells of the last case where four are needed.
    const TCase cases[] = {
        {"Banque\rCompte\rsecret\r1234\r", 4, "Banque - Compte - ****** - ****"},
        {"Banque\rÉpargne\rcléàé\r\r", 4, "Banque - Épargne - ***** - "},
        {"Site\rmoi\rmotdepasse\rqui\rquoi\rSite2\r", 5, "Site - moi - ********** - *** - ****"},
        {"Banque\rCompte\rsecret", 4, ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TFormModuloDatos::FormatConfidentialText(c.Text, c.Columns), c.Expected);
}

// --- Contacts ---------------------------------------------------------------------------------------------

class TRecordRulesTest : public TEngineModuleTest {
protected:
    TRecordRulesTest() {
        // These tables are opened before any contact is read, because contact rules turn stored
        // numbers into texts: in the tests below pSaludo 1 shows as "M." and pSufijo 3 as "Jr".
        for (const char* name : {"TblDireccSaludos", "TblDireccSufijos", "TblPaises", "TblGrupos"})
            Data(name).Open();
        // The query gets its SQL here but is left closed, so a test can insert rows or change
        // options first. Contact(), or the test itself, opens it.
        Module->RebuildContactsQuery(Data("QryDireccion"), 1, "", false);
    }

    // The contacts query open on the contact of that name.
    TDataSet& Contact(const std::string& name) {
        // The result is the module's one contacts dataset, not a copy. A second call moves the
        // same cursor, so values of the first contact must be read before another contact is asked
        // for.
        TDataSet& contacts = Data("QryDireccion");
        if (!contacts.Active()) contacts.Open();
        // Insert writes the rows to the table apart from this query, so an already open result is
        // read again before the search.
        contacts.Refresh();
        // ASSERT_TRUE can only be used in functions returning void, so a missing contact is
        // reported here and the caller still receives the dataset, standing on some other record.
        EXPECT_TRUE(contacts.Locate("NOMBRE", Variant(name), {})) << name;
        return contacts;
    }

    // This reads the field's value, not its DisplayText. For memos the two differ: masking and row
    // formatting belong to the display text only.
    std::string Shown(TDataSet& dataSet, const char* field) { return dataSet.FieldByName(field)->AsString(); }

    // Members are initialised before the constructor's body runs, so this scope is in place when
    // the constructor opens its tables. It is also destroyed before the base fixture whose Boxes
    // it refers to.
    TComunScope CommonUnit{Boxes};
};

TEST_F(TRecordRulesTest, TheNameIsComposedFromItsPartsInTheChosenOrder) {
    // Middle goes to sApellido1 and Surname to sApellido2. The suffix follows the surname in
    // orders 0, 1, 2 and 4, ahead of any comma.
    struct TCase {
        int Order;
        const char *First, *Middle, *Surname;
        bool Suffix;
        const char* Expected;
    };
    // For Jean, Paul, Martin the orders differ in which parts they use: 3 and 4 leave out the
    // middle one, and 7, which is no known order, composes like 0. Parts are trimmed, and the
    // comma appears only with text on both sides, so order 1 with " Jean " alone gives "Jean".
    // Order 4 with only Paul has nothing to show and gives an empty name.
    const TCase cases[] = {
        {0, "Jean", "Paul", "Martin", true, "Jean Paul Martin Jr"},
        {1, "Jean", "Paul", "Martin", true, "Paul Martin Jr, Jean"},
        {2, "Jean", "Paul", "Martin", true, "Martin Jr, Jean Paul"},
        {3, "Jean", "Paul", "Martin", false, "Martin, Jean"},
        {4, "Jean", "Paul", "Martin", true, "Jean Martin Jr"},
        {7, "Jean", "Paul", "Martin", true, "Jean Paul Martin Jr"},
        {1, " Jean ", "", "", false, "Jean"},
        {2, "", "", "Martin", true, "Martin Jr"},
        {3, "Jean", "", "", false, "Jean"},
        {4, "", "Paul", "", false, ""},
    };
    TDataSet& contacts = Data("QryDireccion");
    contacts.Open();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Expected);
        contacts.Append();
        // A name is filled in first so that the composed one has to replace it. It also means the
        // empty case fails because the rule emptied NOMBRE, not because the test forgot it.
        contacts.FieldByName("NOMBRE")->SetAsString("avant");
        contacts.FieldByName("fNombreCompuesto")->SetAsBoolean(true);
        contacts.FieldByName("pOrdenNombre")->SetAsInteger(c.Order);
        contacts.FieldByName("sNombrePropio")->SetAsString(c.First);
        contacts.FieldByName("sApellido1")->SetAsString(c.Middle);
        contacts.FieldByName("sApellido2")->SetAsString(c.Surname);
        if (c.Suffix) contacts.FieldByName("pSufijo")->SetAsInteger(3);  // "Jr"
        if (std::string(c.Expected).empty()) {
            // A composed name that comes out empty leaves the required name empty.
            EXPECT_ANY_THROW(contacts.Post());
            // The failed post leaves the record in insertion, so it is given up here before the
            // next Append starts another one.
            contacts.Cancel();
            continue;
        }
        contacts.Post();
        EXPECT_EQ(Shown(contacts, "NOMBRE"), c.Expected);
    }
    // Not a compound name: the name is the user's.
    contacts.Append();
    // fNombreCompuesto is left unset this time. The rule then ignores the first name, even though
    // filling it in would be enough to compose "Jean".
    contacts.FieldByName("NOMBRE")->SetAsString("Libre");
    contacts.FieldByName("sNombrePropio")->SetAsString("Jean");
    contacts.Post();
    EXPECT_EQ(Shown(contacts, "NOMBRE"), "Libre");
    // The rule composes only a record being written.
    Module->ComposeContactName(contacts, true, "Anne", "", "Roy", "");
    EXPECT_EQ(Shown(contacts, "NOMBRE"), "Libre");
}

TEST_F(TRecordRulesTest, TheIndexLetterIsTheNamesFirstCharacter) {
    struct TCase {
        const char* Name;
        const char* Letter;
    };
    // The letter field holds one byte: an accented letter (two) leaves it empty.
    const TCase cases[] = {{"martin", "M"}, {"Zoé", "Z"}, {"élodie", ""}, {"2 rue", "2"}, {"(Club)", "("}};
    TDataSet& contacts = Data("QryDireccion");
    contacts.Open();
    for (const TCase& c : cases) {
        contacts.Append();
        contacts.FieldByName("NOMBRE")->SetAsString(c.Name);
        contacts.Post();
        // The letter is upper-cased, so "martin" gives M, while a digit or a bracket is kept as it
        // is. The name itself is not changed by the rule.
        EXPECT_EQ(Shown(contacts, "LETRA"), c.Letter) << c.Name;
        EXPECT_FALSE(contacts.FieldByName("FechaModif")->IsNull()) << "stamped last";
    }
}

TEST_F(TRecordRulesTest, ContactsShowTheirFullNameAddressSexAndPlaces) {
    // The rows cover a title with a sex, a sex alone, values on both sides of the known range, and
    // an address whose lines end in three different ways.
    Insert("BdDirecc", {{{"NOMBRE", "Dupont"}, {"pSaludo", 1}, {"pSexo", 0}},
                        {{"NOMBRE", "Sans titre"}, {"pSexo", 1}},
                        {{"NOMBRE", "Moins un"}, {"pSexo", -1}},
                        {{"NOMBRE", "Hors liste"}, {"pSexo", 5}},
                        {{"NOMBRE", "Adresse"}, {"mDireccion", "1 rue\r\nBât. A\rEsc. 2\nPorte 3"}}});
    struct TCase {
        const char *Name, *FullName, *Sex;
    };
    // pSexo 0 reads Homme and 1 reads Femme. Both -1 and 5 fall outside the list and give an empty
    // text, as does a contact without any value. Only the first row has a title, so the full name
    // of the others is the plain name.
    const TCase cases[] = {{"Dupont", "M. Dupont", "Homme"},
                           {"Sans titre", "Sans titre", "Femme"},
                           {"Moins un", "Moins un", ""},
                           {"Hors liste", "Hors liste", ""},
                           {"Adresse", "Adresse", ""}};
    for (const TCase& c : cases) {
        TDataSet& contact = Contact(c.Name);
        EXPECT_EQ(Shown(contact, "sNombreCompletoCalc"), c.FullName);
        EXPECT_EQ(Shown(contact, "sSexo"), c.Sex) << c.Name;
    }
    // On one line, CRLF and a lone CR each become a single space, but a lone LF stays. The address
    // thus keeps the break before "Porte 3".
    EXPECT_EQ(Shown(Contact("Adresse"), "sDireccion"), "1 rue Bât. A Esc. 2\nPorte 3");
    EXPECT_TRUE(Boxes.Shown.empty());
}

TEST_F(TRecordRulesTest, PostalCodesGoWhereTheOptionPutsThem) {
    // The stray spaces matter. "75001 " and " Lyon" are trimmed when a code and a town are joined,
    // while a town shown alone keeps its leading space, as the expected texts of options 2 and 3
    // show.
    Insert("BdDirecc", {{{"NOMBRE", "Pro"},
                         {"CODIGO", "75001 "},
                         {"POBLACION", "Paris"},
                         {"PROVINCIA", "IDF"},
                         {"sCodigoPers", "69001"},
                         {"sPoblacionPers", " Lyon"},
                         {"sProvinciaPers", "Rhône"}},
                        {{"NOMBRE", "Sans code"}, {"POBLACION", " Paris"}, {"PROVINCIA", "IDF"}}});
    struct TCase {
        int Option;
        const char *Town, *Province, *PersonalTown, *PersonalProvince;
    };
    // Options 0 and 1 put the code before or after the town, 2 and 3 before or after the province.
    // With 4, outside the known options, a contact that has a code shows neither town nor
    // province.
    const TCase cases[] = {
        {0, "75001 Paris", "IDF", "69001 Lyon", "Rhône"},
        {1, "Paris 75001", "IDF", "Lyon 69001", "Rhône"},
        {2, "Paris", "75001 IDF", " Lyon", "69001 Rhône"},
        {3, "Paris", "IDF 75001", " Lyon", "Rhône 69001"},
        {4, "", "", "", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Option);
        Comun::Options().rgCodPostal = static_cast<std::uint8_t>(c.Option);
        // Contact() opens the query again after this, so the calculated fields are worked out
        // under the option just set. Left open, the dataset could still show texts made under the
        // previous one.
        Data("QryDireccion").Close();
        TDataSet& contact = Contact("Pro");
        // The four fields of "Pro" are read before "Sans code" is looked up, because both
        // references name the same dataset and the lookup moves its cursor.
        EXPECT_EQ(Shown(contact, "sPoblacionCalc"), c.Town);
        EXPECT_EQ(Shown(contact, "sProvinciaCalc"), c.Province);
        EXPECT_EQ(Shown(contact, "sPoblacionPersCalc"), c.PersonalTown);
        EXPECT_EQ(Shown(contact, "sProvinciaPersCalc"), c.PersonalProvince);
        // Without a code, town and province as they are.
        TDataSet& other = Contact("Sans code");
        // A contact without a code does not depend on the option, even on option 4: the town keeps
        // its leading space because nothing is joined to it.
        EXPECT_EQ(Shown(other, "sPoblacionCalc"), " Paris");
        EXPECT_EQ(Shown(other, "sProvinciaCalc"), "IDF");
    }
}

TEST_F(TRecordRulesTest, ContactMemosShowOneRowPerLineAndMaskConfidentialCells) {
    // Each memo has its own row width: three cells for phones, four for banks and five for
    // passwords. Only the last two are masked. A wrong width would shift the cells and show the
    // wrong ones in clear.
    Insert("BdDirecc", {{{"NOMBRE", "Martin"},
                         {"mTelefonos", "Bureau\r0102\r\r\r0607\r12\r"},
                         {"mBancos", "Banque\rCompte\rsecret\r1234\r"},
                         {"mPasswords", "Site\rmoi\rmotdepasse\rqui\rquoi\r"}}});
    Insert("BdFichas", {{{"Descripcion", "Coffre"}, {"mConfidencial", "Code\rporte\r4321\rA\r"}}});
    TDataSet& contact = Contact("Martin");
    EXPECT_EQ(contact.FieldByName("mTelefonos")->DisplayText(), "Bureau: 0102 \r0607 - 12");
    EXPECT_EQ(contact.FieldByName("mBancos")->DisplayText(), "Banque - Compte - ****** - ****");
    EXPECT_EQ(contact.FieldByName("mPasswords")->DisplayText(), "Site - moi - ********** - *** - ****");
    EXPECT_EQ(contact.FieldByName("mBancos")->AsString(), "Banque\rCompte\rsecret\r1234\r")
        << "stored as it is";
    TDataSet& cards = Data("QryFichas");
    // The cards query needs its SQL before it is opened, as the fixture only prepares the contacts
    // query.
    Module->RebuildCardsQuery(cards, 1, "", false);
    cards.Open();
    // The memo is one row of four cells, so the third and fourth are masked: 4321 gives four stars
    // and A gives one.
    EXPECT_EQ(cards.FieldByName("mConfidencial")->DisplayText(), "Code - porte - **** - *");
}

// --- Other calculated fields
// --------------------------------------------------------------------------------

TEST_F(TRecordRulesTest, NewsShowTheirAgeAndExpiry) {
    // Cutting the time of day leaves a whole day number, so adding an offset gives a date exactly
    // that many days away.
    const TDateTime today = std::floor(Now());
    const Variant none = Variant::Null();
    auto day = [today](int offset) { return Variant(today + offset); };
    Insert("BdNoticias", {{{"sTexto", "Sans fin"}, {"Fecha", day(-4)}, {"Caducidad", none}},
                          {{"sTexto", "Bientôt"}, {"Fecha", day(0)}, {"Caducidad", day(3)}},
                          {{"sTexto", "Passée"}, {"Fecha", day(-10)}, {"Caducidad", day(-2)}},
                          {{"sTexto", "Ce jour"}, {"Caducidad", day(0)}},
                          {{"sTexto", "Demain"}, {"Caducidad", day(1)}},
                          {{"sTexto", "Hier"}, {"Caducidad", day(-1)}}});
    struct TCase {
        const char* Title;
        int Days;
        const char* Expiry;
        std::optional<int> Age;
    };
    // Dias is the expiry minus today, negative once it has passed; without an expiry it is the
    // largest 32-bit integer. The wording changes at -1, 0 and 1, and counts days beyond them. Age
    // runs the other way, today minus Fecha, so an item dated four days ago has age 4.
    const TCase cases[] = {
        {"Sans fin", 2147483647, "N'a pas de date d'expiration", 4},
        {"Bientôt", 3, "Dans 3 jours", 0},
        {"Passée", -2, "Il y a 2 jours", 10},
        {"Ce jour", 0, "Aujourd'hui", std::nullopt},
        {"Demain", 1, "Demain", std::nullopt},
        {"Hier", -1, "Hier", std::nullopt},
    };
    TDataSet& news = Data("TblNoticias");
    news.Open();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Title);
        // The checks below read whatever record the cursor is on, so a title that is not found
        // ends the test instead of comparing another item's values.
        ASSERT_TRUE(news.Locate("sTexto", Variant(std::string(c.Title)), {}));
        EXPECT_EQ(news.FieldByName("Dias")->AsInteger(), c.Days);
        EXPECT_EQ(Shown(news, "sCaducidad"), c.Expiry);
        EXPECT_EQ(news.FieldByName("Edad")->IsNull(), !c.Age.has_value())
            << "a news item without a date has no age";
        if (c.Age) {
            EXPECT_EQ(news.FieldByName("Edad")->AsInteger(), *c.Age);
        }
        const TField& date = *news.FieldByName("Fecha");
        // The date text is followed by a space and the name of its day. An item without a date
        // gives an empty text, not a day name on its own.
        EXPECT_EQ(
            Shown(news, "sFecha"),
            date.IsNull() ? "" : date.AsString() + " " + UtilSistema::GetDayName(true, date.AsDateTime()));
    }
}

TEST_F(TRecordRulesTest, AMessageFitsItsSummaryOnWholeCharacters) {
    // Each accented letter takes two bytes in UTF-8: 150 of them make 300 bytes, and the 60 below
    // make 120. This is what separates the character count from the byte limit.
    std::string accented;
    for (int i = 0; i < 150; ++i)
        accented += "é";
    std::string sixty;
    for (int i = 0; i < 60; ++i)
        sixty += "à";
    Insert("BdMensajes", {{{"mMensaje", std::string(150, 'a')}, {"Fecha", Variant(1.0)}},
                          {{"mMensaje", accented}, {"Fecha", Variant(2.0)}},
                          {{"mMensaje", std::string(100, 'b')}, {"Fecha", Variant(3.0)}},
                          {{"mMensaje", sixty}, {"Fecha", Variant(4.0)}},
                          {{"mMensaje", "Bonjour\r\nà demain"}, {"Fecha", Variant(5.0)}}});
    struct TCase {
        int Characters;
        std::string Summary;
    };
    // The summary holds at most 100 bytes, dots included. Plain text is cut at 97 bytes; with
    // two-byte letters byte 97 would split the 49th, so 96 are kept and the total is 99. Exactly
    // 100 bytes pass uncut. Sixty letters are cut too, as they take 120 bytes. In the last text
    // CRLF counts as two of the 17 characters but shows as one space.
    const TCase cases[] = {
        {150, std::string(97, 'a') + "..."},
        {150, accented.substr(0, 96) + "..."},
        {100, std::string(100, 'b')},
        {60, sixty.substr(0, 96) + "..."},
        {17, "Bonjour à demain"},
    };
    TDataSet& messages = Data("TblMsgMsg");
    messages.Open();
    messages.First();
    // The table is walked from its first record with Next, without looking anything up, so the
    // cases must stand in the order of the rows.
    for (const TCase& c : cases) {
        EXPECT_EQ(messages.FieldByName("NumCarMsg")->AsInteger(), c.Characters);
        EXPECT_EQ(Shown(messages, "sMensaje"), c.Summary);
        EXPECT_LE(Shown(messages, "sMensaje").size(), 100u);
        EXPECT_EQ(messages.FieldByName("Tipo")->DisplayText(), "");
        messages.Next();
    }
}

TEST_F(TRecordRulesTest, HistoryFavouritesWildcardsCardsAndGateways) {
    // 15 December 2026 is a Tuesday, which is why the history date is expected to end in "Mardi".
    const TDateTime stamp = EncodeDate(2026, 12, 15) + EncodeTime(9, 30, 0, 0);
    Insert("BdHistorial",
           {{{"sDescripcion", "Datée"}, {"Fecha", Variant(stamp)}, {"pFuncion", 2}, {"mDoc", "doc.txt"}},
            {{"sDescripcion", "Sans date"}, {"pFuncion", 0}},
            {{"sDescripcion", "Module inconnu"}, {"pFuncion", 9}}});
    TDataSet& history = Data("TblHistorial");
    history.Open();
    struct THistoryCase {
        const char *Title, *Module;
        bool Dated;
    };
    // Module 0 has a text of its own, "Aucune", while an unknown number such as 9 gives an empty
    // one.
    for (const THistoryCase& c :
         {THistoryCase{"Datée", "Adresses", true}, THistoryCase{"Sans date", "Aucune", false},
          THistoryCase{"Module inconnu", "", false}}) {
        ASSERT_TRUE(history.Locate("sDescripcion", Variant(std::string(c.Title)), {}));
        EXPECT_EQ(Shown(history, "sFuncion"), c.Module) << c.Title;
        const std::string date = Shown(history, "sFecha");
        EXPECT_EQ(date.empty(), !c.Dated) << c.Title;
        if (c.Dated) {
            EXPECT_EQ(date, history.FieldByName("Fecha")->AsString() + " Mardi");
        }
    }
    // The loop left the cursor on its last title, so the dated note is looked up again before its
    // document is read.
    ASSERT_TRUE(history.Locate("sDescripcion", Variant(std::string("Datée")), {}));
    EXPECT_EQ(Shown(history, "sDoc"), "doc.txt");

    Insert("BdFavoritosGrupos", {{{"Tipo", 6}, {"IdGrupo", 1}, {"Grupo", "Presse"}}});
    Insert("BdFavoritos", {{{"Tipo", 0}, {"pFuncion", 2}, {"sDescripcion", "Fiche client"}},
                           {{"Tipo", 6}, {"pGrupo", 1}, {"sDescripcion", "Journal"}},
                           {{"Tipo", 12}, {"sDescripcion", "Inconnu"}}});
    TDataSet& favourites = Data("TblFavoritos");
    // The groups are opened before the favourites because sFuncionGrupo takes the group's name
    // from them: pGrupo 1 leads to "Presse".
    Data("TblFavGrupos").Open();
    favourites.Open();
    struct TFavouriteCase {
        const char *Title, *Kind, *Module, *ModuleOrGroup;
    };
    // The kind decides what sFuncionGrupo shows. A favourite of kind 0 shows its module, one of
    // kind 6 its group. Kind 12 is unknown and leaves all three texts empty without a warning.
    for (const TFavouriteCase& c :
         {TFavouriteCase{"Fiche client", "Enregistrements du programme", "Adresses", "Adresses"},
          TFavouriteCase{"Journal", "Adresses Web", "", "Presse"}, TFavouriteCase{"Inconnu", "", "", ""}}) {
        ASSERT_TRUE(favourites.Locate("sDescripcion", Variant(std::string(c.Title)), {}));
        EXPECT_EQ(Shown(favourites, "sTipo"), c.Kind) << c.Title;
        EXPECT_EQ(Shown(favourites, "sFuncion"), c.Module) << c.Title;
        EXPECT_EQ(Shown(favourites, "sFuncionGrupo"), c.ModuleOrGroup) << c.Title;
    }
    TDataSet& groups = Data("TblFavGrupos");
    groups.First();
    EXPECT_EQ(Shown(groups, "sTipo"), "Adresses Web");
    EXPECT_EQ(groups.FieldByName("NumBytesIcono")->AsInteger(), 0);

    Insert("BdComodines", {{{"sComodin", "Ville"}, {"mValor", "Paris"}}});
    TDataSet& wildcards = Data("TblComodines");
    wildcards.Open();
    ASSERT_TRUE(wildcards.Locate("sComodin", Variant(std::string("Ville")), {}));
    // The stored wildcard is the bare name; the calculated field adds the double angle brackets
    // around it.
    EXPECT_EQ(Shown(wildcards, "sComodinFinal"), "<<Ville>>");
    EXPECT_EQ(Shown(wildcards, "sValor"), "Paris");

    // The link is 300 two-byte letters, 600 bytes in all. The calculated field stops at 512 bytes,
    // which here is exactly 256 letters.
    std::string link;
    for (int i = 0; i < 300; ++i)
        link += "é";
    Insert("BdFichas", {{{"Descripcion", "Lien"}, {"mVinculo", link}}});
    TDataSet& cards = Data("QryFichas");
    Module->RebuildCardsQuery(cards, 1, "", false);
    cards.Open();
    EXPECT_EQ(Shown(cards, "sVinculo"), link.substr(0, 512)) << "512 bytes, whole characters";

    Insert("BdWebsSms", {{{"sNombre", "Passerelle"}, {"mWeb", "https://sms.exemple.fr"}}});
    TDataSet& gateways = Data("TblWebsSms");
    gateways.Open();
    EXPECT_EQ(Shown(gateways, "sWeb"), "https://sms.exemple.fr");

    TDataSet& events = Data("TblEventosEdit");
    events.Open();
    events.Append();
    events.FieldByName("sEvento")->SetAsString("Icône");
    // The icon is 37 one-byte characters, so the calculated size read after the post must be 37.
    events.FieldByName("Icono")->SetAsString(std::string(37, 'x'));
    events.Post();
    EXPECT_EQ(events.FieldByName("NumBytesIcono")->AsInteger(), 37);
    // The text after << is evaluated only when the check fails, and then there is a box to read.
    // On success front() is not called on the empty list.
    EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown.front().message;
}

// A rule that fails on its records (here: an address memo that cannot be
// read) warns once per record until the dataset opens again; the fields it
// reached keep their values.
TEST_F(TStampOnFakesTest, AFailingCalculationWarnsOncePerRecordAndOpening) {
    TFakeQuery& contacts = Query("QryDireccion");
    contacts.Open();
    // Both records are posted while the address memo can still be read, so the failure concerns
    // only their later calculation.
    for (const char* name : {"Martin", "Dubois"}) {
        contacts.Append();
        contacts.FieldByName("NOMBRE")->SetAsString(name);
        contacts.Post();
    }
    contacts.Close();
    Boxes.Shown.clear();
    // An entry names the dataset and the field, joined by a dot. From here on reading that memo
    // fails, while the other fields still work.
    State.UnreadableBlobs = {"QryDireccion.mDireccion"};
    const std::string warning =
        "L'enregistrement suivant peut avoir des erreurs sérieuses. Si l'erreur persiste il faudra l'effacer "
        ": "
        "\r\r\"";
    // The second opening must warn again. A rule that remembered its warned records beyond Close
    // would show no box this time.
    for (int opening = 1; opening <= 2; ++opening) {
        Boxes.Shown.clear();
        contacts.Open();
        // Three passes over two records make six visits, but only two boxes are expected: one per
        // record, whatever the number of calculations.
        for (int scroll = 0; scroll < 3; ++scroll)
            for (contacts.First(); !contacts.Eof(); contacts.Next()) {
            }
        std::vector<std::string> shown;
        for (const auto& box : Boxes.Shown) {
            EXPECT_EQ(box.kind, Avisos::mkWarning);
            shown.push_back(box.message);
        }
        // The boxes are sorted so that only their texts count, not which record was calculated
        // first.
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(shown, (std::vector<std::string>{warning + "Dubois\"", warning + "Martin\""})) << opening;
        contacts.First();
        // The full name is worked out before the address memo is reached, so it survives the
        // failure, whereas sDireccion stays null. Moving the address step ahead of the name in the
        // rule would break this.
        EXPECT_EQ(contacts.FieldByName("sNombreCompletoCalc")->AsString(), "Martin");
        EXPECT_TRUE(contacts.FieldByName("sDireccion")->IsNull());
        contacts.Close();
    }
}

TEST_F(TStampOnFakesTest, AMemoThatCannotBeReadShowsNothing) {
    TFakeQuery& contacts = Query("QryDireccion");
    contacts.Open();
    contacts.Append();
    contacts.FieldByName("NOMBRE")->SetAsString("Martin");
    contacts.FieldByName("mBancos")->SetAsString("Banque\rCompte\rsecret\r1234\r");
    contacts.FieldByName("mTelefonos")->SetAsString("Bureau\r0102\r\r");
    contacts.Post();
    // The memo is first shown while it can be read, which proves that the empty text below comes
    // from the failed read and not from a missing value.
    EXPECT_EQ(contacts.FieldByName("mBancos")->DisplayText(), "Banque - Compte - ****** - ****");
    // One masked memo and one plain memo are made unreadable, so both ways of formatting meet the
    // failure.
    State.UnreadableBlobs = {"QryDireccion.mBancos", "QryDireccion.mTelefonos"};
    for (const char* memo : {"mBancos", "mTelefonos"}) {
        // The starting mark differs from the expected empty text: if reading throws, it stays in
        // place and the second check fails as well.
        std::string shown = "?";
        EXPECT_NO_THROW(shown = contacts.FieldByName(memo)->DisplayText()) << memo;
        EXPECT_EQ(shown, "") << memo;
    }
}

// --- Today's events
// --------------------------------------------------------------------------------------------

TEST_F(TRecordRulesTest, TodaysEventsShowKindPeriodStateAndDays) {
    // The today table as the calendar window fills it, with its calculated fields.
    TMemoryDataSet today;
    today.Structure = {{"IdRegistro", ftInteger}, {"Registro", ftInteger},     {"Tipo", ftSmallint},
                       {"Estado", ftSmallint},    {"PorcHecho", ftSmallint},   {"fAvisarEjecProg", ftBoolean},
                       {"Fecha", ftDate},         {"FechaEspFin", ftDateTime}, {"mRecurrencia", ftMemo},
                       {"mRecurrenciaBk", ftMemo}};
    today.InitFieldDefs();
    // Once a dataset has field objects of its own, only those exist when it opens, so one is made
    // for every stored column before the calculated ones are added.
    for (int i = 0; i < today.FieldDefs()->Count(); ++i)
        today.FieldDefs()->Items(i)->CreateField(&today);
    for (const char* name : {"sFechaDia", "sTipo", "sPeriodo", "sEstado"}) {
        auto* field = new TStringField(&today);
        field->SetFieldName(name);
        field->SetSize(60);
        field->SetFieldKind(fkCalculated);
        field->SetDataSet(&today);
    }
    auto* days = new TIntegerField(&today);
    // This name is also what the rule uses to find the field. The pointer is kept because the
    // checks below read its null state and value directly.
    days->SetFieldName("Dias");
    days->SetFieldKind(fkCalculated);
    days->SetDataSet(&today);
    // The rule works on the dataset it is given, so it can be tied to a table that the module does
    // not own. The handler must be set before Open, so that the first records are calculated too.
    today.OnCalcFields = [this](TDataSet* dataSet) { Module->QryCalendarioHoyCalcFields(*dataSet); };

    const TDateTime now = std::floor(Now());
    const Variant none = Variant::Null();
    today.Open();
    // IdRegistro, Registro, Tipo, Estado, PorcHecho, fAvisarEjecProg, Fecha, FechaEspFin, mRecurrencia,
    // mRecurrenciaBk (a series set aside still gives its period; a single
    // record shows none whatever it holds)
    today.AppendRecordValues({1, 1, 0, 0, none, none, Variant(now - 3), none, "FREQ=DAILY", none});
    // The interval and the weekly frequency give "2 semaines". The expected end at +2.5 takes the
    // place of the date nine days ago, and its half day is dropped, so the days are -2.
    today.AppendRecordValues(
        {2, 1, 1, 1, 40, none, Variant(now - 9), Variant(now + 2.5), "FREQ=WEEKLY;INTERVAL=2", none});
    // A finished event has no day count at all, although it has a date: Dias is null, not 0.
    today.AppendRecordValues({3, 1, 0, 2, 100, none, Variant(now - 1), none, none, none});
    // Registro 0 reads the state differently: Estado 1 is a program here, marked with (v), and
    // Estado 0 below is a message. The series is only in mRecurrenciaBk, which still gives "1
    // mois".
    today.AppendRecordValues({-4, 0, 1, 1, none, true, Variant(now + 1), none, none, "FREQ=MONTHLY"});
    today.AppendRecordValues({-5, 0, 0, 0, none, true, Variant(now), none, none, none});
    // A state of 9 is not in the list and gives an empty text. Without any date, the day count and
    // the day text are empty too.
    today.AppendRecordValues({-6, 0, 0, 9, none, false, none, none, none, none});
    // Registro 5 is neither of the known kinds of record, so kind, period, state and days stay
    // empty. The date text does not depend on it and is still filled in.
    today.AppendRecordValues({7, 5, 0, 0, none, none, Variant(now), none, none, none});
    struct TCase {
        const char *Kind, *Period, *State;
        std::optional<int> Days;
        bool Dated;
    };
    // Days here count from the date to today, so the past is positive: three days ago gives 3 and
    // tomorrow gives -1. That is the opposite sign to Dias of the news items. The first row has a
    // daily rule in its memo but is a single event, so its period stays empty.
    const TCase cases[] = {
        {"Unique", "", "En attente", 3, true},
        {"Périodique", "2 semaines", "Avancée 40%", -2, true},
        {"Unique", "", "Finie", std::nullopt, true},
        {"Périodique", "1 mois", "Programme (v)", -1, true},
        {"Unique", "", "Message", 0, true},
        {"Unique", "", "", std::nullopt, false},
        {"", "", "", std::nullopt, true},
    };
    today.First();
    for (const TCase& c : cases) {
        SCOPED_TRACE(today.FieldByName("IdRegistro")->AsInteger());
        EXPECT_EQ(Shown(today, "sTipo"), c.Kind);
        EXPECT_EQ(Shown(today, "sPeriodo"), c.Period);
        EXPECT_EQ(Shown(today, "sEstado"), c.State);
        EXPECT_EQ(days->IsNull(), !c.Days.has_value());
        if (c.Days) {
            EXPECT_EQ(days->AsInteger(), *c.Days);
        }
        const TField& date = *today.FieldByName("Fecha");
        EXPECT_EQ(Shown(today, "sFechaDia"),
                  c.Dated ? date.AsString() + " " + UtilSistema::GetDayName(true, date.AsDateTime()) : "");
        today.Next();
    }
}

// --- Contact readers
// -------------------------------------------------------------------------------------------

class TContactReadersTest : public TRecordRulesTest {
protected:
    // The list is copied into a vector so that a whole result is compared at once, its order and
    // count included, and a failure prints every line.
    static std::vector<std::string> Lines(const TStrings& list) {
        std::vector<std::string> lines;
        for (int i = 0; i < list.Count(); ++i)
            lines.push_back(list[i]);
        return lines;
    }
};

TEST_F(TContactReadersTest, PhonesAndEmailsWithAndWithoutLabels) {
    Insert("BdDirecc",
           {{{"NOMBRE", "Société"},
             {"pTipoContacto", 0},
             {"TELEFONO", "0102"},
             {"ExtTelefono", "12"},
             {"TELEFONO2", " "},
             {"FAX", "0109"},
             {"sEmailPpal", "contact@societe.fr"},
             {"mContactos", "Anne\rDirection\r0103\r\r0607\ranne@societe.fr\rLuc\r\r\r\r\rluc@societe.fr\r"},
             {"mTelefonos", "Standard\r0104\r1\r\r0105\r\r"},
             {"meMail", "Ventes\rventes@societe.fr\r"},
             {"sTfnoPers", "0201"},
             {"mTelefonosPers", "Maison\r0202\r"},
             {"sEmailPpalPers", "moi@perso.fr"},
             {"meMailPers", "\rautre@perso.fr\r"}}});
    TDataSet& contact = Contact("Société");
    // The labels are taken from the fields themselves, so the expected lines follow whatever
    // display names the module gives and the test does not fix their wording.
    const std::string phone = contact.FieldByName("TELEFONO")->DisplayName();
    const std::string fax = contact.FieldByName("FAX")->DisplayName();
    const std::string personal = contact.FieldByName("sTfnoPers")->DisplayName();
    const std::string email = contact.FieldByName("sEmailPpal")->DisplayName();
    const std::string personalEmail = contact.FieldByName("sEmailPpalPers")->DisplayName();
    TStringList lines;
    // Company numbers come first, then people, the phone memo and the personal numbers. A person
    // takes six cells, with the phone in the third, its extension in the fourth and the mobile in
    // the fifth. Blank numbers are passed over: the second phone is a single space, and Luc has
    // none. The unlabelled 0105 stands without a colon.
    Module->ListContactPhones(contact, lines, true);
    EXPECT_EQ(Lines(lines),
              (std::vector<std::string>{phone + ": 0102 - 12", fax + ": 0109", "Anne: 0103", "Anne: 0607",
                                        "Standard: 0104 - 1", "0105", personal + ": 0201", "Maison: 0202"}));
    lines.Clear();
    // Without labels the extensions go as well: 0102 no longer shows its 12, nor 0104 its 1. The
    // numbers and their order stay the same.
    Module->ListContactPhones(contact, lines, false);
    EXPECT_EQ(Lines(lines),
              (std::vector<std::string>{"0102", "0109", "0103", "0607", "0104", "0105", "0201", "0202"}));
    lines.Clear();
    // For a person the address is the sixth cell, so Luc appears here although he has no phone.
    // The memo entry with an empty label is listed as the bare address.
    Module->ListContactEmails(contact, lines, true);
    EXPECT_EQ(Lines(lines), (std::vector<std::string>{email + ": contact@societe.fr", "Anne: anne@societe.fr",
                                                      "Luc: luc@societe.fr", "Ventes: ventes@societe.fr",
                                                      personalEmail + ": moi@perso.fr", "autre@perso.fr"}));
    EXPECT_EQ(Module->GetContactMainEmail(contact), "contact@societe.fr");
}

TEST_F(TContactReadersTest, TheMainEmailFallsBackInOrder) {
    Insert("BdDirecc",
           {{{"NOMBRE", "Memo pro"}, {"meMail", "Bureau\rpro@a.fr\r"}, {"sEmailPpalPers", "perso@a.fr"}},
            {{"NOMBRE", "Perso"}, {"sEmailPpalPers", "perso@a.fr"}, {"meMailPers", "X\rautre@a.fr\r"}},
            {{"NOMBRE", "Memo perso"}, {"meMailPers", "X\rautre@a.fr\r"}},
            {{"NOMBRE", "Aucun"}}});
    // The order is the main address, the professional memo, the main personal address, then the
    // personal memo. The professional memo therefore wins over a filled sEmailPpalPers. From a
    // memo the address is taken without its label.
    EXPECT_EQ(Module->GetContactMainEmail(Contact("Memo pro")), "pro@a.fr");
    EXPECT_EQ(Module->GetContactMainEmail(Contact("Perso")), "perso@a.fr");
    EXPECT_EQ(Module->GetContactMainEmail(Contact("Memo perso")), "autre@a.fr");
    EXPECT_EQ(Module->GetContactMainEmail(Contact("Aucun")), "");
}

TEST_F(TContactReadersTest, AValueFallsBackOnItsProfessionalOrPersonalTwin) {
    Insert("BdDirecc",
           {{{"NOMBRE", "Pro"},
             {"TELEFONO", "0102"},
             {"ExtTelefono", "12"},
             {"MOVIL", "0607"},
             {"sWebPpal", "pro.fr"}},
            {{"NOMBRE", "Perso"}, {"sTfnoPers", "0201"}, {"sFaxPers", "0209"}, {"sEmailPpalPers", "p@p.fr"}},
            {{"NOMBRE", "Rien"}}});
    struct TCase {
        const char *Contact, *Asked, *Expected;
    };
    // The asked name may be in any case. A value from a personal field is marked " (p)", even when
    // that field was the one asked for; a professional one standing in for a personal one has no
    // mark. The extension is joined with a bare dash. Fields outside these pairs give an empty
    // text although they exist: NOMBRE holds "Pro", yet returns nothing.
    const TCase cases[] = {
        {"Pro", "Telefono", "0102-12"},
        {"Pro", "TELEFONO", "0102-12"},
        {"Pro", "Movil", "0607"},
        {"Pro", "sTfnoPers", "0102-12"},
        {"Pro", "sMovilPers", "0607"},
        {"Pro", "sWebPpalPers", "pro.fr"},
        {"Perso", "Telefono", "0201 (p)"},
        {"Perso", "Fax", "0209 (p)"},
        {"Perso", "sTfnoPers", "0201 (p)"},
        {"Perso", "sEmailPpal", "p@p.fr (p)"},
        {"Rien", "Telefono", ""},
        {"Rien", "sTfnoPers", ""},
        {"Pro", "NOMBRE", ""},
        {"Pro", "Telefono2", ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Module->GetContactFieldWithFallback(Contact(c.Contact), c.Asked), c.Expected)
            << c.Contact << " " << c.Asked;
}

TEST_F(TContactReadersTest, AddressBlocksAndTheMailingBlock) {
    Insert("BdDirecc",
           {{{"NOMBRE", "Dupont"},
             {"pSaludo", 1},
             {"pTipoContacto", 1},
             {"Cargo", "Directeur"},
             {"Empresa", " ACME "},
             {"mDireccion", "1 rue Haute\r\r  Bât. B \r"},
             {"CODIGO", "75001"},
             {"POBLACION", "Paris"},
             {"mDireccionPers", "3 place Basse\r"},
             {"sPoblacionPers", "Lyon"}},
            {{"NOMBRE", "Société"}, {"pTipoContacto", 0}, {"CONTACTO", "Anne"}, {"Puesto", "Achats"}},
            {{"NOMBRE", "Particulier"}, {"pTipoContacto", 2}, {"mDireccionPers", "5 allée\r"}}});
    // The town line is taken with its postal code, so the option is fixed at code first. The query
    // is closed afterwards so that the next Contact() calculates it anew.
    Comun::Options().rgCodPostal = 0;
    Data("QryDireccion").Close();
    struct TCase {
        const char* Contact;
        int Kind;
        std::vector<std::string> Expected;
    };
    // Kind 0 gives the professional address, 1 adds the post and company, 2 gives the personal
    // address, and 5 leaves only the name. Address lines are trimmed and empty ones dropped, so
    // the double break and the spaces around "Bât. B" leave no trace. The company contact shows
    // its contact person and that person's post instead.
    const TCase cases[] = {
        {"Dupont", 0, {"M. Dupont", "1 rue Haute", "Bât. B", "75001 Paris"}},
        {"Dupont", 1, {"M. Dupont", "Directeur", "ACME", "1 rue Haute", "Bât. B", "75001 Paris"}},
        {"Dupont", 2, {"M. Dupont", "3 place Basse", "Lyon"}},
        {"Dupont", 5, {"M. Dupont"}},
        {"Société", 1, {"Société", "Anne", "Achats"}},
    };
    TStringList lines;
    for (const TCase& c : cases) {
        // The list is not cleared between cases, yet each result must match exactly: the method
        // replaces the contents instead of adding to them.
        Module->BuildAddressLines(c.Kind, &Contact(c.Contact), &lines);
        EXPECT_EQ(Lines(lines), c.Expected) << c.Contact << " " << c.Kind;
    }
    EXPECT_TRUE(Module->HasAddress(0, Contact("Dupont")));
    // The name alone does not count as an address: the company still gives a name line for kind 0
    // but has no street or town.
    EXPECT_FALSE(Module->HasAddress(0, Contact("Société")));
    // The block follows pTipoContacto: 1 gives the same lines as kind 1, 0 the plain professional
    // block, which for the company is just its name, and 2 the personal address.
    Module->BuildMailingAddressLines(Contact("Dupont"), lines);
    EXPECT_EQ(Lines(lines), cases[1].Expected);
    Module->BuildMailingAddressLines(Contact("Société"), lines);
    EXPECT_EQ(Lines(lines), (std::vector<std::string>{"Société"}));
    Module->BuildMailingAddressLines(Contact("Particulier"), lines);
    EXPECT_EQ(Lines(lines), (std::vector<std::string>{"Particulier", "5 allée"}));
    // Nothing without a list or a record.
    Module->BuildAddressLines(0, &Contact("Dupont"), nullptr);
    Data("QryDireccion").Close();
    // The list still holds the two lines of "Particulier", so a count of 0 shows that it is
    // emptied even when the dataset is closed and there is no record to read.
    Module->BuildAddressLines(0, &Data("QryDireccion"), &lines);
    EXPECT_EQ(lines.Count(), 0);
}

}  // namespace
}  // namespace vesora::testing
