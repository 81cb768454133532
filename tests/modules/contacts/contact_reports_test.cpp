// The contact list reports over a small contact book, read back from their
// PDF with poppler's pdftotext -layout: what prints for each contact and set
// of sections, the headings per order, the fallbacks, and what never prints.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QListWidget>
#include <QTabWidget>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "contacts_fixture.h"
#include "modules/contacts/contact_report_chooser.h"
#include "modules/contacts/contact_report_lists.h"
#include "modules/contacts/envelope_report.h"
#include "modules/contacts/label_report.h"
#include "modules/contacts/label_panel.h"
#include "platform/report/page_painter.h"
#include "shell/common_images.h"
#include "tests/support/command_output.h"

namespace vesora::testing {
namespace {

using namespace contacts;

// Fixture with a three-contact book and a reader that turns a prepared report into text lines. A
// test takes the sorted query from Contacts, builds a report form on it, calls Prepare and passes
// the form's printer to Text. The three contacts cover a company, a person with business and
// personal data, and a person with personal data alone, so the expectations in many tests depend
// on their exact field values. Contacts hands out one shared dataset, so a later call also
// re-sorts it for forms built earlier.
class TContactReportsTest : public TContactsTest {
protected:
    TContactReportsTest() {
        EXPECT_TRUE(Module->OpenPermanentDatasets());
        // Emptied first, so that the rows inserted here are the only ones and their ids 1 and 2
        // cannot clash with existing rows.
        Empty("BdCategorias");
        Insert("BdCategorias", {{{"IdRegistro", 1}, {"Categoria", "Amis"}}, {{"IdRegistro", 2}, {"Categoria", "Clients"}}});
        Empty("BdGrupos");
        Insert("BdGrupos", {{{"Grupo", "Travail"}, {"IdGrupo", 1}, {"IdGrupoAnt", 1}},
                            {{"Grupo", "Famille"}, {"IdGrupo", 2}, {"IdGrupoAnt", 2}}});
        // A lookup dataset that is already open may hold rows read before the inserts above, so it
        // is refreshed. A closed one reads the new rows when it opens.
        for (const char* table : {"TblCategorias", "TblGrupos", "TblDireccCampos"}) {
            TDataSet& lookup = Module->Dataset(table);
            if (lookup.Active()) lookup.Refresh();
            else lookup.Open();
        }
        // The picture file must exist before a report prints, because the contact stores only its
        // path.
        Photo = Folder.Path() + "/portrait.jpg";
        QImage picture(30, 40, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        picture.save(QString::fromStdString(Photo), "JPEG");
        // One character per category. The '1' at position 0 makes the full report print "Amis",
        // the category with IdRegistro 1, while "Clients" stays unset.
        std::string categories(256, '0');
        categories[0] = '1';
        AddContact({{"NOMBRE", "alpha Conseil"}, {"pTipoContacto", 0}, {"Empresa", "alpha"}, {"CONTACTO", "Jean Blanc"},
                    {"Puesto", "Gérant"}, {"TELEFONO", "0102030405"}, {"ExtTelefono", "12"}, {"mDireccion", "1 place Nette"},
                    {"POBLACION", "Lyon"}, {"PGRUPO", 1},
                    {"mContactos", "Paul\r\nAchats\r\n0405060708\r\n\r\n\r\npaul@alpha.example"},
                    {"mPasswords", "Banque\r\nhttps://banque.example\r\nmoi\r\nsecret1\r\nsecret2"}});
        // A person, kind 1, with both business and personal data. There is no TELEFONO, so the
        // telephone lists have to fall back on MOVIL. The last two lines of mBancos must never
        // reach paper.
        AddContact({{"NOMBRE", "Émile Durand"}, {"sNombrePropio", "Émile"}, {"sApellido1", "Durand"}, {"pTipoContacto", 1},
                    {"Empresa", "Alpha"}, {"Cargo", "Comptable"}, {"MOVIL", "0611223344"}, {"PGRUPO", 2},
                    {"ATRIBUTOS", categories}, {"mCampoUsuario1", "Bleu"}, {"NOTAS", "Aime le thé"},
                    {"mTelefonos", "Maison\r\n0499887766\r\n7"},
                    {"mBancos", "Compte\r\nFR76 1234\r\nCODE-SECRET\r\n9999"}, {"mDireccionPers", "9 allée Verte"}});
        // A person with only a personal address and telephone, for the cases where personal data
        // takes the place of the business data. This is the only contact with a photo.
        AddContact({{"NOMBRE", "Martin Chez-soi"}, {"pTipoContacto", 1}, {"mDireccionPers", "3 rue Haute"},
                    {"sPoblacionPers", "Nantes"}, {"sTfnoPers", "0600000000"}, {"mFoto", Photo}, {"PGRUPO", 2}});
    }

    // Writes through the module's own query 2, the one Contacts sorts and returns. The map sets
    // the fields in the alphabetical order of their names, not in the order the caller wrote them.
    void AddContact(const std::map<std::string, Variant>& values) {
        TDataSet& query = *Module->GetModuleQuery(2);
        if (!query.Active()) query.Open();
        query.Append();
        for (const auto& [field, value] : values) query.FieldByName(field)->SetValue(value);
        query.Post();
    }
    // Orders used here: 0 by group, 1 by name, 2 by company. The query is opened only if the
    // rebuild left it closed.
    TDataSet& Contacts(int order) {
        TDataSet& query = *Module->GetModuleQuery(2);
        Module->RebuildContactsQuery(query, order, "", true);
        if (!query.Active()) query.Open();
        return query;
    }
    // The report's text as pdftotext lays it out, lines trimmed, empty ones dropped.
    std::vector<std::string> Text(const report::TQRPrinter& store) {
        // The same file is overwritten by each call. That works because its text is read back
        // before the method returns.
        const std::string pdf = Folder.Path() + "/rapport.pdf";
        report::WritePdf(store, pdf);
        // The -layout option keeps the fields of one printed row on one line, which fragments such
        // as "alpha Conseil 0102030405-12" rely on. The final "-" sends the text to standard
        // output.
        const std::string text = CommandOutput("pdftotext -layout '" + pdf + "' -");
        std::vector<std::string> lines;
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t end = text.find('\n', at);
            // A last line without a newline runs to the end of the text. The next start is then
            // past the end, which stops the loop.
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(at, end - at);
            at = end + 1;
            std::string squeezed;
            for (char c : line) {
                // pdftotext puts a form feed between pages. Left in, it would stick to the first
                // line of the next page and spoil comparisons of whole lines.
                if (c == '\f') continue;
                // Drops leading spaces and shortens each run to one, so column gaps don't matter:
                // "  Nom     Tel " becomes "Nom Tel" once the trailing space is popped below.
                if (c == ' ' && (squeezed.empty() || squeezed.back() == ' ')) continue;
                squeezed += c;
            }
            while (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
            if (!squeezed.empty()) lines.push_back(squeezed);
        }
        return lines;
    }
    // The index of the first line at or after from holding the fragment; -1 when none.
    static int FindFrom(const std::vector<std::string>& lines, const std::string& fragment, int from = 0) {
        for (int i = from; i < static_cast<int>(lines.size()); ++i)
            if (lines[static_cast<std::size_t>(i)].find(fragment) != std::string::npos) return i;
        return -1;
    }
    static std::string All(const std::vector<std::string>& lines) {
        std::string all;
        for (const auto& line : lines) all += line + "\n";
        return all;
    }
    // Expects the fragments in this order.
    static void ExpectInOrder(const std::vector<std::string>& lines, std::initializer_list<std::string> fragments) {
        int at = 0;
        for (const std::string& fragment : fragments) {
            const int found = FindFrom(lines, fragment, at);
            // A failed ASSERT leaves only this helper. The calling test goes on with its next
            // statement.
            ASSERT_GE(found, 0) << "\"" << fragment << "\" after line " << at << " in:\n" << All(lines);
            // The search resumes on the line of the hit, not after it, because neighbouring
            // fragments often share a line, as a name and its telephone do. The order of two
            // fragments within one line is therefore not checked.
            at = found;
        }
    }

    std::string Photo;
};

TEST_F(TContactReportsTest, TheFullReportPrintsTheChosenSectionsOfEachContact) {
    TDataSet& query = Contacts(1);
    TFormQRepDirecciones full(*Module, query, kAllSections, false);
    full.QRepDirecciones.Prepare();
    const auto lines = Text(full.QRepDirecciones.QRPrinter());
    // Order 1 sorts by name, so the contacts come as alpha, Émile, Martin, with É under a heading
    // of its own. The extension 12 is joined to the telephone with a hyphen.
    ExpectInOrder(lines, {"Rapport des adresses (", "Lettre A", "alpha Conseil", "0102030405-12", "1 place Nette",
                          "Jean Blanc", "Gérant", "Paul (Achats): 0405060708, paul@alpha.example",
                          "Banque: https://banque.example", "Lettre É", "Émile Durand", "0611223344", "Alpha",
                          "Comptable", "Maison: 0499887766 - 7", "Compte: FR76 1234", "Bleu", "Amis", "Aime le thé",
                          "Lettre M", "Martin Chez-soi", "3 rue Haute", "Nantes"});
    const std::string all = All(lines);
    // From a web record only the name and address may print, and from a bank record only the first
    // two lines. The search covers the whole text, so a new fixture value that contains "moi" or
    // "9999" would make this fail.
    for (const char* hidden : {"secret1", "secret2", "moi", "CODE-SECRET", "9999"})
        EXPECT_EQ(all.find(hidden), std::string::npos) << hidden;
    // A person never prints the company block, a company never the professional one.
    EXPECT_EQ(FindFrom(lines, "Comptable", FindFrom(lines, "alpha Conseil")), FindFrom(lines, "Comptable"));
    // Only the personal address: it prints in the communication place, no caption.
    const int martin = FindFrom(lines, "Martin Chez-soi");
    // Martin comes last by name, so everything from that line on is his. Starting there leaves out
    // the caption that Émile's personal block prints earlier.
    EXPECT_EQ(FindFrom(lines, CaptionOf(query, "mDireccionPers"), martin), -1);

    // No section: the name lines alone.
    TFormQRepDirecciones names(*Module, query, 0, false);
    names.QRepDirecciones.Prepare();
    const auto bare = Text(names.QRepDirecciones.QRPrinter());
    EXPECT_EQ(FindFrom(bare, "0102030405"), -1);
    EXPECT_EQ(FindFrom(bare, "3 rue Haute"), -1);
    ExpectInOrder(bare, {"alpha Conseil", "Émile Durand", "Martin Chez-soi"});
}

// The name line ends with the picture of the contact's kind from the common
// list; a contact without a kind has none.
TEST_F(TContactReportsTest, TheNameLineShowsTheKindsPicture) {
    // The three fixture contacts all have a kind, so a fourth without one is needed.
    AddContact({{"NOMBRE", "Zoé Sans-type"}, {"pTipoContacto", Variant::Null()}});
    TDataSet& query = Contacts(1);
    std::vector<int> kinds;
    // Reads the kinds in query order, which is also the order of the printed name lines. -1 stands
    // for a null kind.
    for (query.First(); !query.Eof(); query.Next()) {
        TField* kind = query.FieldByName("pTipoContacto");
        kinds.push_back(kind->IsNull() ? -1 : kind->AsInteger());
    }
    // Makes sure the null was really stored as null. Had it come back as 0, the contact would
    // count as a company and the case would go untested.
    ASSERT_NE(std::find(kinds.begin(), kinds.end(), -1), kinds.end());
    // With no sections the contact photo stays out, so pictures of the size looked for below are
    // the kind icons.
    TFormQRepDirecciones names(*Module, query, 0, false);
    names.QRepDirecciones.Prepare();
    const report::TQRPrinter& store = names.QRepDirecciones.QRPrinter();
    std::vector<QImage> icons;
    for (int page = 1; page <= store.PageCount(); ++page)
        for (const auto& item : store.Page(page).Items)
            if (item.Kind == report::TItemKind::Picture && item.Box.Width == 420 && item.Box.Height == 420) {
                // Boxes are measured in hundredths of a millimetre. The left edge is 700 + 19160 =
                // 19860, or 198.6 mm, and the icon is 4.2 mm square.
                EXPECT_EQ(item.Box.Left, 700 + 19160);
                icons.push_back(QImage::fromData(QByteArray::fromStdString(item.Data), "PNG"));
            }
    std::vector<int> withKind;
    for (int kind : kinds)
        if (kind >= 0) withKind.push_back(kind);
    // Must stop the test on a mismatch, since the loop below uses one index for both lists.
    ASSERT_EQ(icons.size(), withKind.size());
    for (std::size_t i = 0; i < icons.size(); ++i) {
        const QImage expected = CommonImages().ilTipoContacto.Image(withKind[i]).toImage();
        // QImage treats images of different formats as unequal, so the decoded icon is first
        // converted to the format of the expected one.
        EXPECT_EQ(icons[i].convertToFormat(expected.format()), expected) << i;
    }
}

// Which blocks print for a contact and a set of sections.
TEST_F(TContactReportsTest, TheBlocksOfAContactBySections) {
    // The section constants are bit numbers, not masks. A set of sections 0 and 2, for example,
    // gives 1 | 4 = 5.
    const auto set = [](std::initializer_list<int> sections) {
        TSectionSet bits = 0;
        for (int section : sections) bits |= 1u << section;
        return bits;
    };
    // Bands lists the expected blocks in printing order, and an empty list means that nothing but
    // the name line prints.
    struct TCase {
        const char* Contact;
        TSectionSet Sections;
        std::vector<std::string> Bands;
        bool Photo = false;  // of the first block
    };
    // The same section can give different bands by kind of contact: rsInformation gives
    // BandaInfoEmpresa for the company and BandaInfoProfesional for the person. In the case with
    // six sections only five bands come out, as rsPocketNotes adds none to the full report.
    const TCase cases[] = {
        {"alpha Conseil", set({rsCommunication, rsInformation, rsCompanyContacts, rsProtectedWebs}),
         {"BandaComunicacion", "BandaInfoEmpresa", "BandaContactos", "BandaPasswords"}},
        {"alpha Conseil", set({rsPersonalCommunication, rsPersonalInformation}), {}},
        {"Émile Durand", set({rsInformation, rsCompanyContacts}), {"BandaInfoProfesional"}},
        {"Émile Durand", set({rsCommunication}), {"BandaComunicacion"}},
        {"Émile Durand", set({rsCommunication, rsPersonalCommunication}), {"BandaComunicacion", "BandaComunicacionPers"}},
        {"Émile Durand", set({rsOtherPhones, rsConfidential, rsUserFields, rsCategories, rsNotes, rsPocketNotes}),
         {"BandaOtrosTfnos", "BandaConfidencial", "ChildBandCampo1", "ChildBandCategorias", "ChildBandNotas"}},
        // Only a personal address: it takes the communication place, with the photo.
        {"Martin Chez-soi", set({rsCommunication}), {"BandaComunicacionPers"}},
        {"Martin Chez-soi", set({rsPhoto, rsCommunication}), {"BandaComunicacionPers"}, true},
        {"Martin Chez-soi", set({rsPhoto}), {"BandaFoto"}, true},
        {"Martin Chez-soi", 0, {}},
    };
    TDataSet& query = Contacts(1);
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Contact) + " " + std::to_string(c.Sections));
        // FullReportBlocks works on the query's current record, so the contact has to be found
        // first.
        ASSERT_TRUE(query.Locate("NOMBRE", Variant(std::string(c.Contact)), {}));
        const auto blocks = FullReportBlocks(*Module, query, c.Sections);
        std::vector<std::string> bands;
        for (const auto& block : blocks) bands.push_back(block.Band);
        EXPECT_EQ(bands, c.Bands);
        // front() on an empty vector is undefined, and some cases expect no blocks.
        if (!blocks.empty()) {
            EXPECT_EQ(!blocks.front().Photo.empty(), c.Photo);
        }
    }
    // With a business block, the personal one opens with its caption.
    ASSERT_TRUE(query.Locate("NOMBRE", Variant("Émile Durand"), {}));
    const auto both = FullReportBlocks(*Module, query, set({rsCommunication, rsPersonalCommunication}));
    // The two checks that stop the test protect the indexing and the front() and back() calls that
    // follow.
    ASSERT_EQ(both.size(), 2u);
    ASSERT_FALSE(both[1].Address.empty());
    EXPECT_EQ(both[1].Address.front(), CaptionOf(query, "mDireccionPers"));
    EXPECT_EQ(both[1].Address.back(), "9 allée Verte");
}

TEST_F(TContactReportsTest, HeadingsFollowTheOrder) {
    struct TCase {
        int Order;
        std::vector<std::string> Headings;
    };
    const TCase cases[] = {
        {0, {"Travail", "Famille"}},
        {1, {"Lettre A", "Lettre É", "Lettre M"}},
        // "alpha" and "Alpha": two groups, one heading.
        {2, {"Lettre A", "Lettre A"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Order);
        TDataSet& query = Contacts(c.Order);
        // Without sections only headings and name lines print, so no block text can be mistaken
        // for a heading.
        TFormQRepDirecciones full(*Module, query, 0, false);
        full.QRepDirecciones.Prepare();
        const auto lines = Text(full.QRepDirecciones.QRPrinter());
        int at = 0;
        for (const std::string& heading : c.Headings) {
            bool found = false;
            // The line must equal the heading exactly, so "Travail" inside a longer line doesn't
            // count. The step to the next line also runs after a hit, so the second "Lettre A" has
            // to be a separate line from the first.
            for (; at < static_cast<int>(lines.size()) && !found; ++at) found = lines[static_cast<std::size_t>(at)] == heading;
            EXPECT_TRUE(found) << heading << " in:\n" << All(lines);
        }
    }
}

TEST_F(TContactReportsTest, TelephoneAndPocketLists) {
    TDataSet& query = Contacts(1);
    // The last argument picks the list: 1 is the telephone list, 2 the pocket list and 3 the mini
    // pocket list. Options are set before Setup, and Setup comes before Prepare.
    TFormQRepTelefonos phones(*Module, query, 1);
    phones.OtherPhones = false;
    phones.Setup();
    phones.QRepTelefonos.Prepare();
    auto lines = Text(phones.QRepTelefonos.QRPrinter());
    // Each contact shows a different source for the number: alpha the TELEFONO with its extension,
    // Émile the MOVIL, and Martin the personal telephone, marked "(p)".
    ExpectInOrder(lines, {"Rapport des téléphones (", "Nom", "alpha Conseil 0102030405-12", "Émile Durand 0611223344",
                          "Martin Chez-soi 0600000000 (p)"});
    EXPECT_EQ(FindFrom(lines, "0499887766"), -1);

    TFormQRepTelefonos withOthers(*Module, query, 1);
    withOthers.OtherPhones = true;
    withOthers.Setup();
    withOthers.QRepTelefonos.Prepare();
    // The three lines of mTelefonos are name, number and extension, printed as "Maison: 0499887766
    // - 7".
    ExpectInOrder(Text(withOthers.QRepTelefonos.QRPrinter()), {"Émile Durand", "Maison: 0499887766 - 7"});

    TFormQRepTelefonos pocket(*Module, query, 2);
    // Field1 is tried first and Field2 fills in. Alpha has no mobile number, so the TELEFONO
    // prints, while Émile's MOVIL is used directly.
    pocket.Field1 = "Movil";
    pocket.Field2 = "Telefono";
    pocket.PocketNotes = true;
    pocket.Setup();
    pocket.QRepTelefonos.Prepare();
    const report::TQRPrinter& store = pocket.QRepTelefonos.QRPrinter();
    ASSERT_GE(store.PageCount(), 1);
    // 148 mm is the width of an upright A5 page. The half millimetre allows for rounding.
    EXPECT_NEAR(store.Page(1).Width / 100.0, 148, 0.5);
    lines = Text(store);
    ExpectInOrder(lines, {"alpha Conseil 0102030405-12", "Émile Durand 0611223344"});

    // An empty query gives no page.
    Module->RebuildContactsQuery(query, 1, "NOMBRE = 'Personne'", true);
    query.Open();
    ASSERT_TRUE(query.IsEmpty());
    TFormQRepTelefonos empty(*Module, query, 1);
    empty.Setup();
    empty.QRepTelefonos.Prepare();
    // Not even a title page is made when there are no contacts.
    EXPECT_EQ(empty.QRepTelefonos.QRPrinter().PageCount(), 0);
    TFormQRepDirecciones none(*Module, query, kAllSections, false);
    none.QRepDirecciones.Prepare();
    EXPECT_EQ(none.QRepDirecciones.QRPrinter().PageCount(), 0);
}

// The mini pocket list fills the left column of an A5 landscape page, then
// the right one; its footer spans the page.
TEST_F(TContactReportsTest, TheMiniPocketListRunsInTwoColumns) {
    // Sixty rows are enough to overflow the left column. The two-digit number keeps text order
    // equal to number order, with "Zed 02" before "Zed 10".
    for (int i = 1; i <= 60; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Zed %02d", i);
        AddContact({{"NOMBRE", std::string(name)}, {"MOVIL", "06" + std::to_string(10000000 + i)}});
    }
    TDataSet& query = Contacts(1);
    TFormQRepTelefonos mini(*Module, query, 3);
    mini.Setup();
    mini.QRepTelefonos.Prepare();
    const report::TQRPrinter& store = mini.QRepTelefonos.QRPrinter();
    ASSERT_GE(store.PageCount(), 1);
    // 210 mm is the width of A5 on its side.
    EXPECT_NEAR(store.Page(1).Width / 100.0, 210, 0.5);
    // Starts from opposite extremes, so the first matching item sets both values.
    report::TUnit leftmost = 1 << 30, rightmost = 0;
    for (const auto& item : store.Page(1).Items) {
        // Keeps only items whose first line begins with "Zed ". rfind with position 0 can match at
        // the start alone.
        if (item.Lines.empty() || item.Lines[0].rfind("Zed ", 0) != 0) continue;
        leftmost = std::min(leftmost, item.Box.Left);
        rightmost = std::max(rightmost, item.Box.Left);
    }
    EXPECT_EQ(leftmost, 500);
    // The right column starts 100 mm after the left one, which itself starts 5 mm from the page
    // edge.
    EXPECT_EQ(rightmost, 500 + 10000);
    for (const auto& item : store.Page(1).Items)
        if (!item.Lines.empty() && item.Lines[0].rfind("Page ", 0) == 0) {
            // 200 mm is the 210 mm page less 5 mm on each side, which equals both columns of 100
            // mm together.
            EXPECT_EQ(item.Box.Width, 20000);
        }
}

// Pictures of every report's first page for a person to look at, written
// with poppler's pdftoppm into the folder VESORA_REPORT_PICTURES names.
TEST_F(TContactReportsTest, PicturesForAPerson) {
    const char* folder = std::getenv("VESORA_REPORT_PICTURES");
    // A variable that is set but empty counts as not set, so ordinary runs skip this test.
    if (folder == nullptr || *folder == 0) GTEST_SKIP() << "VESORA_REPORT_PICTURES names no folder";
    TDataSet& query = Contacts(1);
    const auto picture = [&](report::TQuickRep& report, const std::string& name) {
        report.Prepare();
        const std::string pdf = Folder.Path() + "/" + name + ".pdf";
        report::WritePdf(report.QRPrinter(), pdf);
        // Only page 1 is drawn, at 60 dots per inch. pdftoppm adds the page number to the name it
        // is given, which is why the check at the end looks for adresses-1.png.
        CommandOutput("pdftoppm -png -r 60 -f 1 -l 1 '" + pdf + "' '" + std::string(folder) + "/" + name + "'");
    };
    TFormQRepDirecciones full(*Module, query, kAllSections, false);
    picture(full.QRepDirecciones, "adresses");
    for (int kind = 1; kind <= 3; ++kind) {
        TFormQRepTelefonos list(*Module, query, kind);
        list.OtherPhones = list.PocketNotes = true;
        list.Setup();
        picture(list.QRepTelefonos, "liste" + std::to_string(kind));
    }
    TLabelSettings labelSettings;
    labelSettings.Borders = true;
    TFormQRepEtiquetas labels;
    // The callback adds the lines of the query's current record. The indent and the number of
    // blank lines come from the report and are passed on to AddLabelLines.
    labels.PrepararInformeEtiquetas(labelSettings, query, [&query](std::vector<std::string>& memo, int indent, int blank) {
        AddLabelLines({query.FieldByName("NOMBRE")->AsString()}, indent, blank, memo);
    });
    picture(labels.QRepEtiquetas, "etiquettes");
    for (int kind : {ekEnvelopes, ekLetters}) {
        TEnvelopeSettings settings = EnvelopeDefaults(kind);
        settings.Borders = true;
        TFormQRepSobres envelopes;
        envelopes.PrepareReport(settings, kind, query, [&query](std::vector<std::string>& memo) {
            memo.push_back(query.FieldByName("NOMBRE")->AsString());
        });
        picture(envelopes.QRepSobres, kind == ekLetters ? "lettres" : "enveloppes");
    }
    EXPECT_TRUE(std::filesystem::exists(std::string(folder) + "/adresses-1.png"));
}

// With indent 2 and blank 1, one empty line comes first and each kept line gets two spaces. "
// Bâtiment B" keeps its own two as well and ends with four, while "   " and "" are left out.
TEST(ContactReportRules, LabelLinesSkipBlankOnesAndKeepLeadingSpaces) {
    std::vector<std::string> memo;
    AddLabelLines({"Jean Blanc", "   ", "  Bâtiment B", "", "69000 Lyon"}, 2, 1, memo);
    EXPECT_EQ(memo, (std::vector<std::string>{"", "  Jean Blanc", "    Bâtiment B", "  69000 Lyon"}));
}


// --- The chooser -----------------------------------------------------------------------------------------

class TChooserTest : public TContactReportsTest {
protected:
    TChooserTest() : Chooser(std::make_unique<TFormSelecInformeDirecciones>(*Module)) {
        Chooser->FinishCreation();
        // Takes the place of showing the report. Title and text are copied at once, so Titles and
        // Printed grow together, one entry per run.
        Chooser->ShowReport = [this](report::TQuickRep& report) {
            report.Prepare();
            Titles.push_back(report.ReportTitle);
            Printed.push_back(Text(report.QRPrinter()));
        };
    }
    // Opens the chooser; work acts in it.
    void Open(const std::function<void(TFormSelecInformeDirecciones&)>& work) {
        // The expected dialog is registered before the call that opens it, and work runs while it
        // is open. Every work in these tests ends with BtnCancelar, also after a run.
        Fakes().Dialogs.ExpectDialog("FormSelecInformeDirecciones", [this, work](QDialog&) { work(*Chooser); });
        Chooser->InformesDirecciones();
    }
    // One chooser serves all the openings of a test, so controls changed in one opening are still
    // there unless the next showing sets them again.
    std::unique_ptr<TFormSelecInformeDirecciones> Chooser;
    std::vector<std::string> Titles;
    std::vector<std::vector<std::string>> Printed;
};

TEST_F(TChooserTest, DefaultsThenRememberedChoices) {
    TOptionRecord& options = Comun::Options();
    options.chbParamVentanas = true;
    // Three sections out of the full set, so the check below can tell this stored choice from all
    // or none.
    options.clbParamInfDirecc = (1u << rsPhoto) | (1u << rsCommunication) | (1u << rsNotes);
    Open([](TFormSelecInformeDirecciones& chooser) {
        // Nothing run yet: the defaults.
        EXPECT_EQ(chooser.rgInforme->checkedId(), 0);
        EXPECT_EQ(chooser.SectionSet(), Comun::Options().clbParamInfDirecc.Get());
        EXPECT_EQ(chooser.cbCampo1->currentIndex(), 0);
        EXPECT_EQ(chooser.cbCampo2->currentIndex(), 2);
        EXPECT_EQ(chooser.cbPapelBolsillo->currentText(), QStringLiteral("A5"));
        // isVisibleTo looks at the control's state relative to the chooser, whether or not the
        // dialog itself is on screen. The paper choice is hidden for report 0 and appears for
        // report 1.
        EXPECT_FALSE(chooser.cbPapelDirecc->isVisibleTo(&chooser));
        // click() acts as a user would and emits the clicked signals, which setChecked does not.
        chooser.rgInforme->button(1)->click();
        chooser.cbOrientacion->setCurrentIndex(1);
        EXPECT_TRUE(chooser.cbPapelDirecc->isVisibleTo(&chooser));
        chooser.chbOtrosTfnos->setChecked(false);
        Click(chooser, "BtnVisualizar");
        Click(chooser, "BtnCancelar");
    });
    ASSERT_EQ(Titles.size(), 1u);
    EXPECT_EQ(Titles[0].rfind("Rapport des téléphones", 0), 0u);
    // The run stored the choice, and the cancel after it did not take it back.
    EXPECT_EQ(options.rgInforme.Get(), 1);
    Open([](TFormSelecInformeDirecciones& chooser) {
        EXPECT_EQ(chooser.rgInforme->checkedId(), 1);
        EXPECT_EQ(chooser.cbOrientacion->currentIndex(), 1);
        EXPECT_FALSE(chooser.chbOtrosTfnos->isChecked());
        Click(chooser, "BtnCancelar");
    });
    // Without the remember option every showing starts from the defaults.
    options.chbParamVentanas = false;
    Open([](TFormSelecInformeDirecciones& chooser) {
        // The options still hold report 1 from the first run, yet the chooser shows report 0, as
        // the stored values are not applied.
        EXPECT_EQ(chooser.rgInforme->checkedId(), 0);
        EXPECT_TRUE(chooser.chbOtrosTfnos->isChecked());
        Click(chooser, "BtnTodas");
        EXPECT_EQ(chooser.SectionSet(), kAllSections);
        Click(chooser, "BtnNinguna");
        EXPECT_EQ(chooser.SectionSet(), 0u);
        Click(chooser, "BtnCancelar");
    });
}

TEST_F(TChooserTest, DecliningToPrintPrintsNothingButKeepsTheChoices) {
    Open([this](TFormSelecInformeDirecciones& chooser) {
        chooser.rgInforme->button(2)->click();
        // The answer has to be in place before the click, because the question is asked during it.
        Boxes.Answers = {false};
        Click(chooser, "BtnImprimir");
        Click(chooser, "BtnCancelar");
    });
    EXPECT_TRUE(Titles.empty());
    ASSERT_FALSE(Boxes.Shown.empty());
    EXPECT_NE(Boxes.Shown.back().message.find("imprimer"), std::string::npos);
    // The choices are stored even though the answer was no.
    EXPECT_EQ(Comun::Options().rgInforme.Get(), 2);
    EXPECT_EQ(Comun::Options().ContactsReportSaved.Get(), 1);
}

TEST_F(TChooserTest, TheChosenOrderAppliesToTheRunOnly) {
    TDataSet& query = Contacts(1);
    // Moves off the first record, so that a run which loses the position would be noticed.
    ASSERT_TRUE(query.Locate("NOMBRE", Variant("Martin Chez-soi"), {}));
    const int martin = query.FieldByName("IdRegistro")->AsInteger();
    Open([](TFormSelecInformeDirecciones& chooser) {
        EXPECT_EQ(chooser.rgOrden->checkedId(), 1);
        chooser.rgOrden->button(2)->click();
        Click(chooser, "BtnVisualizar");
        Click(chooser, "BtnCancelar");
    });
    ASSERT_EQ(Titles.size(), 1u);
    EXPECT_NE(Titles[0].find("Entreprise"), std::string::npos) << Titles[0];
    // The run sorted by company, but afterwards the module's order, the current record and the
    // dataset's link to its controls must be as before. Controls left disabled would no longer
    // follow the data.
    EXPECT_EQ(Module->CurrentContactOrder, 1);
    EXPECT_EQ(query.FieldByName("IdRegistro")->AsInteger(), martin);
    EXPECT_FALSE(query.ControlsDisabled());
}

TEST_F(TChooserTest, PanelLayoutsAreKeptOnlyAfterARun) {
    TOptionRecord& options = Comun::Options();
    options.chbParamVentanas = true;
    Open([](TFormSelecInformeDirecciones& chooser) {
        Type(*chooser.Etiquetas, "edNumEtiqAlto", QStringLiteral("7"));
        Click(chooser, "BtnCancelar");
    });
    // Typing alone stores nothing; only a run makes the label layout valid.
    EXPECT_FALSE(options.ContactsLabelSheet.Valid);
    Open([](TFormSelecInformeDirecciones& chooser) {
        chooser.PageControl->setCurrentIndex(1);
        EXPECT_FALSE(chooser.BtnTodas->isEnabled());
        Type(*chooser.Etiquetas, "edNumEtiqAlto", QStringLiteral("7"));
        // Type selects the old text and inserts nothing over it, which leaves the edit empty.
        Type(*chooser.Etiquetas, "edNumEtiqAncho", QString());
        Click(chooser, "BtnVisualizar");
        Click(chooser, "BtnCancelar");
    });
    EXPECT_TRUE(options.ContactsLabelSheet.Valid);
    EXPECT_EQ(options.ContactsLabelSheet.LabelsDown.Get(), 7);
    // The emptied edit is kept as the value the run used.
    EXPECT_EQ(options.ContactsLabelSheet.LabelsAcross.Get(), 4);
    // The labels hold the mailing lines, blank ones left out.
    ASSERT_EQ(Printed.size(), 1u);
    ExpectInOrder(Printed[0], {"alpha Conseil", "Martin Chez-soi"});
    // Martin has no business address, so the label uses the personal one.
    EXPECT_GE(FindFrom(Printed[0], "3 rue Haute"), 0);

    // Margins without room: refused with a box, nothing shown.
    Open([](TFormSelecInformeDirecciones& chooser) {
        chooser.PageControl->setCurrentIndex(1);
        // The two side margins add up to 198, against the 148 mm width of upright A5.
        Type(*chooser.Etiquetas, "edLeftMargin", QStringLiteral("99"));
        Type(*chooser.Etiquetas, "edRightMargin", QStringLiteral("99"));
        Type(*chooser.Etiquetas, "edTopMargin", QStringLiteral("0"));
        // The paper constant is used as an index, so the combo's entries must stay in the order of
        // the constants.
        chooser.Etiquetas->findChild<QComboBox*>("cbPapel")->setCurrentIndex(kPaperA5);
        Click(chooser, "BtnVisualizar");
        Click(chooser, "BtnCancelar");
    });
    // Still the one entry from the label run above, so the refused run never reached ShowReport.
    EXPECT_EQ(Printed.size(), 1u);
    ASSERT_FALSE(Boxes.Shown.empty());
    EXPECT_EQ(Boxes.Shown.back().kind, Avisos::mkError);

    // Envelopes: one page per contact.
    Open([](TFormSelecInformeDirecciones& chooser) {
        chooser.PageControl->setCurrentIndex(2);
        Click(chooser, "BtnVisualizar");
        Click(chooser, "BtnCancelar");
    });
    // Counts runs, not pages: the labels and now the envelopes.
    ASSERT_EQ(Printed.size(), 2u);
    EXPECT_TRUE(options.ContactsEnvelope.Valid);
}

}  // namespace
}  // namespace vesora::testing
