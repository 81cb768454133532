// The record rules of the data module: the common stamp of every post.
#include <gtest/gtest.h>

#include "engine/components/vdb_dataset.h"
#include "foundation/date_texts.h"
#include "platform/db/field.h"
#include "tests/data/engine_module_fixture.h"

namespace vesora::testing {
namespace {

// --- The common stamp -------------------------------------------------------------------------------

class TStampTest : public TEngineModuleTest {
protected:
    // The dataset with the stamp as its before-post rule, open.
    TDataSet& Stamped(const std::string& name, const std::vector<std::string>& lines = {}) {
        TDataSet& dataSet = Data(name);
        if (!lines.empty()) dynamic_cast<TModuleQuery&>(dataSet).SetSqlLines(lines);
        dataSet.BeforePost = [this](TDataSet* posted) { Module->StampRecordBeforePost(*posted); };
        dataSet.Open();
        return dataSet;
    }
};

TEST_F(TStampTest, StampsTheTimeWithoutMillisecondsAndTheEmbeddedDocumentFlag) {
    TDataSet& cards = Stamped("QryFichas", {"select * from BdFichas", "order by Descripcion NOCASE"});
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
    EXPECT_GE(stamp, before - 1e-9);
    EXPECT_LE(stamp, after);
    EXPECT_TRUE(cards.FieldByName("fBlobOle")->AsBoolean());

    // The document removed: the flag is cleared to null, not set false.
    cards.Edit();
    cards.FieldByName("BlobOle")->Clear();
    cards.FieldByName("fBlobOle")->SetAsBoolean(true);
    cards.Post();
    EXPECT_TRUE(cards.FieldByName("fBlobOle")->IsNull());
    EXPECT_FALSE(cards.FieldByName("fHojaCalc")->AsBoolean());
}

TEST_F(TStampTest, TheSpreadsheetFlagFollowsTheAttachmentsOfTheRecord) {
    Insert("BdFichas", {{{"Descripcion", "Carte"}, {"fHojaCalc", false}}});
    Insert("BdHistorial", {{{"sDescripcion", "Note"}, {"pFuncion", 5}, {"pRegistro", 1}}});
    struct TCase {
        const char* Name;
        const char* DataSet;
        int Kind, Module;  // the attachment row
        bool Expected;
    };
    const TCase cases[] = {
        {"the card's spreadsheet", "QryFichas", 2, 5, true},
        {"another kind of attachment", "QryFichas", 1, 5, false},
        {"a spreadsheet of another module", "QryFichas", 2, 2, false},
        {"a history note's spreadsheet (module 0)", "TblHistorial", 2, 0, true},
        {"a history note and a card's spreadsheet", "TblHistorial", 2, 5, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto blobs = Table("BdBlobs");
        blobs->Open();
        while (!blobs->IsEmpty()) blobs->Delete();
        blobs->Close();
        Insert("BdBlobs", {{{"TipoBlob", c.Kind}, {"pFuncion", c.Module}, {"pRegistro", 1}}});
        TDataSet& dataSet = std::string(c.DataSet) == "QryFichas"
                                ? Stamped(c.DataSet, {"select * from BdFichas", "order by Descripcion NOCASE"})
                                : Stamped(c.DataSet);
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
    Data("TblBlobs").Open();
    TDataSet& cards = Stamped("QryFichas", {"select * from BdFichas", "order by Descripcion NOCASE"});
    cards.Edit();
    cards.Post();
    ASSERT_TRUE(cards.FieldByName("fHojaCalc")->AsBoolean());
    // The copy's attachments are duplicated after its post; until then it
    // keeps the flag of the record it copies.
    auto& engine = dynamic_cast<TVdbDataSet&>(cards);
    engine.SetCopyOnAppend(true);
    cards.Append();
    cards.FieldByName("Descripcion")->SetAsString("Copie");
    cards.Post();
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
    contacts.BeforePost = [this](TDataSet* posted) { Module->StampRecordBeforePost(*posted); };
    contacts.Open();
    Boxes.Shown.clear();  // the opening's own report of the canned result
    contacts.Append();
    contacts.FieldByName("NOMBRE")->SetAsString("Martin");
    contacts.Post();
    const std::string expected =
        "L´erreur suivante s´est produite:\r\"Canned Query: QryDireccion\"\r\rContactez l´auteur dès que possible. "
        "Merci.";
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].kind, Avisos::mkWarning);
    EXPECT_EQ(Boxes.Shown[0].message, expected);
    EXPECT_EQ(Host.ErrorLog, (std::vector<std::string>{expected}));
    EXPECT_EQ(contacts.RecordCount(), 1);
    EXPECT_FALSE(contacts.FieldByName("FechaModif")->IsNull());

    // A live query posts without a word.
    Boxes.Shown.clear();
    TFakeQuery& cards = Query("QryFichas");
    cards.BeforePost = contacts.BeforePost;
    cards.Open();
    cards.Append();
    cards.Post();
    EXPECT_TRUE(Boxes.Shown.empty());
}

}  // namespace
}  // namespace vesora::testing
