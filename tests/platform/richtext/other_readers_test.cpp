// Our RTF as other programs read it (unrtf, the office suite headless), and
// RTF the office suite writes as we read it. One office run per batch.
#include <gtest/gtest.h>

#include "tests/support/command_output.h"
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/richtext/rtf_content.h"

namespace vesora::richtext {
namespace {

namespace fs = std::filesystem;


std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Our document with every construct the model has.
std::string OurDocument() {
    TRtfContent c;
    auto text = [](const char* s, TCharFormat f = {}) {
        TRun r;
        r.Text = s;
        r.Format = f;
        return r;
    };
    TCharFormat bold;
    bold.Bold = true;
    TCharFormat link;
    link.Href = "https://exemple.fr/";
    TParagraph first;
    first.Runs = {text("Premier "), text("gras", bold), text(" été € 中")};
    TParagraph second;
    second.Runs = {text("Voir "), text("le site", link)};
    TTable table;
    table.Columns = 3;
    for (int r = 0; r < 3; ++r) {
        std::vector<TCell> row;
        for (int col = 0; col < 3; ++col) {
            if (r == 0 && col == 1) continue;  // merged into the first cell
            TCell cell;
            cell.Column = col;
            cell.ColSpan = r == 0 && col == 0 ? 2 : 1;
            TParagraph p;
            p.Runs = {text(("C" + std::to_string(r) + std::to_string(col)).c_str())};
            cell.Blocks.push_back(TBlock{p});
            row.push_back(std::move(cell));
        }
        table.Rows.push_back(std::move(row));
    }
    TParagraph last;
    last.Runs = {text("Fin")};
    c.Body = {TBlock{first}, TBlock{second}, TBlock{table}, TBlock{last}};
    TParagraph head;
    head.Runs = {text("Entête")};
    c.Header = {TBlock{head}};
    return WriteRtf(c);
}

class OtherReaders : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("vesora_rtf_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Office(const std::string& to, const std::string& files) {
        return CommandOutput("cd '" + dir_.string() + "' && HOME='" + dir_.string() +
                   "' soffice -env:UserInstallation=file://" + dir_.string() +
                   "/profile --headless --convert-to " + to + " --outdir out " + files + " 2>&1");
    }
    fs::path dir_;
};

TEST_F(OtherReaders, UnrtfAndTheOfficeSuiteReadOurRtf) {
    std::ofstream(dir_ / "ours.rtf") << OurDocument();
    std::string html = CommandOutput("unrtf --html '" + (dir_ / "ours.rtf").string() + "' 2>/dev/null");
    for (const char* expected : {"Premier ", "gras", " &eacute;t&eacute; &euro; &#20013;", "Voir ", "le site", "C00",
                                 "C22", "Fin", "<b>"})
        EXPECT_NE(html.find(expected), std::string::npos) << expected << " in\n" << html;

    Office("'txt:Text (encoded):UTF8'", "ours.rtf");
    std::string office = Read(dir_ / "out/ours.txt");
    for (const char* expected : {"Premier gras été € 中", "Voir le site", "C00", "C21", "Fin"})
        EXPECT_NE(office.find(expected), std::string::npos) << expected << " in\n" << office;
    Office("html", "ours.rtf");
    std::string officeHtml = Read(dir_ / "out/ours.html");
    EXPECT_NE(officeHtml.find("https://exemple.fr/"), std::string::npos);
    EXPECT_NE(officeHtml.find("colspan=\"2\""), std::string::npos) << "the merged cell";
    EXPECT_NE(officeHtml.find("<b>gras</b>"), std::string::npos);
}

TEST_F(OtherReaders, WeReadTheOfficeSuitesRtf) {
    std::ofstream(dir_ / "theirs.html")
        << "<html><body><p>Un <b>gras</b> et <i>italique</i> été</p>"
           "<table border=1><tr><td>A</td><td>B</td></tr><tr><td>C</td><td>D</td></tr></table>"
           "<p><a href=\"https://exemple.fr/\">lien</a></p></body></html>";
    Office("rtf", "--infilter='HTML (StarWriter)' theirs.html");
    TReadResult r = ReadRtf(Read(dir_ / "out/theirs.rtf"));
    EXPECT_EQ(r.Error, "");
    std::string all;
    bool bold = false, italic = false, link = false, table = false;
    std::function<void(const std::vector<TBlock>&)> walk = [&](const std::vector<TBlock>& blocks) {
        for (const TBlock& b : blocks) {
            if (auto* p = std::get_if<TParagraph>(&b.Value)) {
                for (const TRun& run : p->Runs) {
                    if (run.kind != TRun::rkText) continue;
                    all += run.Text;
                    bold = bold || (run.Format.Bold && run.Text.find("gras") != std::string::npos);
                    italic = italic || (run.Format.Italic && run.Text.find("italique") != std::string::npos);
                    link = link || run.Format.Href == "https://exemple.fr/";
                }
                all += "\n";
            } else {
                const TTable& t = std::get<TTable>(b.Value);
                table = table || (t.Rows.size() == 2 && t.Columns == 2);
                for (const auto& row : t.Rows)
                    for (const TCell& cell : row) walk(cell.Blocks);
            }
        }
    };
    walk(r.Content.Body);
    EXPECT_NE(all.find("Un gras et italique été"), std::string::npos) << all;
    EXPECT_TRUE(bold);
    EXPECT_TRUE(italic);
    EXPECT_TRUE(link);
    EXPECT_TRUE(table);
}

}  // namespace
}  // namespace vesora::richtext
