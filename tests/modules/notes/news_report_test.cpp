// The news report read back from its PDF with pdftotext: one line per item
// in the table's order, the bodies only in the detailed layout, nothing for
// an empty table. Event-type icons are stored at their icon size.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <string>

#include "modules/notes/event_type_icon.h"
#include "modules/notes/news_report.h"
#include "modules/notes/news_rules.h"
#include "platform/os/date_time.h"
#include "platform/report/page_painter.h"
#include "tests/data/engine_module_fixture.h"
#include "tests/support/command_output.h"

namespace vesora::testing {
namespace {

// Holds two paragraphs in rich text, so a test can tell the extracted lines from the markup around
// them.
constexpr const char* kBody =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard Ordre du jour : budget\\par\\pard Salle 12\\par}";

class NewsReportTest : public TEngineModuleTest {
protected:
    // The time is cut off today's date so that the offsets are whole days. The first item is three
    // days old, expired yesterday and has a body; the second is from today, with neither expiry
    // nor body.
    NewsReportTest() {
        const TDateTime today = std::floor(Now());
        Insert("BdNoticias",
               {{{"sTexto", Variant("Réunion du comité")}, {"Fecha", Variant(today - 3)},
                 {"Caducidad", Variant(today - 1)}, {"fBorrar", Variant(false)}, {"mDocRtf", Variant(kBody)}},
                {{"sTexto", Variant("Nouveau tarif")}, {"Fecha", Variant(today)}, {"fBorrar", Variant(true)}}});
    }

    // Lays out the report, writes it as a PDF and returns the text that pdftotext finds in it, or
    // an empty string when no page was made.
    std::string Printed(bool detailed, const std::string& title) {
        TDataSet& news = Data("TblNoticias");
        // Opened only when closed, so a filter that the test has already set on the shared dataset
        // stays in force.
        if (!news.Active()) news.Open();
        Noticias::TFormQRepNoticias report(news, [](std::int32_t) { return std::string(); });
        // The layout and the title are set before Prepare, which builds the pages from them.
        report.Detailed = detailed;
        report.QRepNoticias.ReportTitle = title;
        report.QRepNoticias.Prepare();
        // Without pages there is nothing to write, so the function returns before the PDF step.
        if (report.QRepNoticias.QRPrinter().PageCount() == 0) return "";
        const std::string pdf = Folder.Path() + "/nouvelles.pdf";
        report::WritePdf(report.QRepNoticias.QRPrinter(), pdf);
        // The layout option keeps the columns in place, and the final dash sends the text to
        // standard output. The quotes protect the path in the shell.
        return ::vesora::CommandOutput("pdftotext -layout '" + pdf + "' -");
    }
};

TEST_F(NewsReportTest, TheDetailedReportPrintsTheBodiesTheSummaryDoesNot) {
    const std::string detailed = Printed(true, "Rapport des Informations");
    EXPECT_NE(detailed.find("Rapport des Informations"), std::string::npos) << detailed;
    const auto first = detailed.find("Réunion du comité"), second = detailed.find("Nouveau tarif");
    ASSERT_NE(first, std::string::npos) << detailed;
    ASSERT_NE(second, std::string::npos) << detailed;
    EXPECT_LT(first, second) << "oldest first, as the table's index lists them";
    // The first item expired one day before today, which the report prints as a word and not as a
    // date.
    EXPECT_NE(detailed.find("Hier"), std::string::npos);
    EXPECT_NE(detailed.find("N'a pas de date d'expiration"), std::string::npos);
    const auto body = detailed.find("Ordre du jour : budget");
    ASSERT_NE(body, std::string::npos) << detailed;
    EXPECT_LT(first, body);
    // The body stands after its own item and before the next one, so it was printed with the item
    // it belongs to.
    EXPECT_LT(body, second);
    EXPECT_NE(detailed.find("Salle 12"), std::string::npos);
    EXPECT_NE(detailed.find("Page 1"), std::string::npos);

    // No range and the summary flag: the title names the filter and ends in (résumé).
    const std::string summary = Printed(false, Noticias::ReportTitle("Informations du jour", std::nullopt, true));
    EXPECT_NE(summary.find("Liste de Informations du jour (résumé)"), std::string::npos) << summary;
    EXPECT_NE(summary.find("Nouveau tarif"), std::string::npos);
    EXPECT_EQ(summary.find("Ordre du jour"), std::string::npos);
}

TEST_F(NewsReportTest, AnEmptySelectionPrintsNoPage) {
    TDataSet& news = Data("TblNoticias");
    // Later than both dates in the table, so the filter leaves no rows and Printed returns an
    // empty string.
    news.SetFilter("(FECHA > '2100-01-01')");
    news.SetFiltered(true);
    EXPECT_EQ(Printed(true, "Rapport des Informations"), "");
}

// Rich text gives one line for each paragraph, plain text comes back as a single line, and an
// empty body gives no lines at all.
TEST(NewsBodies, RichTextGivesItsParagraphsPlainTextStaysWhole) {
    EXPECT_EQ(Noticias::BodyLines(kBody), (std::vector<std::string>{"Ordre du jour : budget", "Salle 12"}));
    EXPECT_EQ(Noticias::BodyLines("texte simple"), std::vector<std::string>{"texte simple"});
    EXPECT_TRUE(Noticias::BodyLines("").empty());
}

TEST(EventTypeIcons, PicturesAreStoredAsBitmapsOfTheIconSize) {
    // The sizes cover a reduction, a picture already at icon size and a change of proportions: 100
    // x 40 has to fill 24 x 18 exactly.
    struct {
        int Width, Height, IconWidth, IconHeight;
    } cases[] = {{32, 32, 16, 16}, {16, 16, 16, 16}, {100, 40, 24, 18}};
    for (const auto& c : cases) {
        QImage picture(c.Width, c.Height, QImage::Format_RGB32);
        picture.fill(Qt::red);
        const std::string stored = IconBitmap(picture, c.IconWidth, c.IconHeight);
        ASSERT_GE(stored.size(), 2u);
        // A Windows bitmap file starts with these two letters.
        EXPECT_EQ(stored.substr(0, 2), "BM");
        const QImage back = StoredIcon(stored);
        EXPECT_EQ(back.width(), c.IconWidth);
        EXPECT_EQ(back.height(), c.IconHeight);
        // The centre pixel shows that the picture itself was scaled and not just an empty bitmap
        // of the right size.
        EXPECT_EQ(back.pixelColor(c.IconWidth / 2, c.IconHeight / 2), QColor(Qt::red));
    }
    EXPECT_TRUE(StoredIcon("pas une image").isNull());
    EXPECT_TRUE(StoredIcon("").isNull());
    // A file that cannot be read gives no icon instead of an empty bitmap.
    EXPECT_FALSE(IconBitmapFromFile("/nonexistent/icon.bmp", 16, 16));
}

}  // namespace
}  // namespace vesora::testing
