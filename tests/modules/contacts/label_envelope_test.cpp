// Labels and envelopes: the sheet arithmetic, the stored layout blocks, and
// where the reports put their texts, read back from the PDF with poppler's
// pdftotext -bbox in millimetres.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "modules/contacts/contact_report_papers.h"
#include "modules/contacts/envelope_report.h"
#include "modules/contacts/label_report.h"
#include "platform/db/field.h"
#include "platform/report/page_painter.h"
#include "platform/ui/testing/ui_test.h"
#include "tests/foundation/temp_folder.h"
#include "tests/platform/db/memory_dataset.h"
#include "tests/support/command_output.h"

namespace vesora::contacts {
namespace {

using report::TItemKind;

// A word of the PDF: its page and its box in millimetres.
struct TWord {
    // Counted from 1, as PdfWords raises its counter at a page tag before it reads that page's
    // words.
    int Page = 0;
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
    std::string Text;
};

// Goes through a file of fixed name in the folder, so calls that share a folder share that path.
// The words come back in the order of pdftotext's output.
std::vector<TWord> PdfWords(const report::TQRPrinter& store, const std::string& folder) {
    const std::string pdf = folder + "/rapport.pdf";
    report::WritePdf(store, pdf);
    const std::string html = CommandOutput("pdftotext -bbox '" + pdf + "' -");
    std::vector<TWord> words;
    int page = 0;
    // Groups 1 to 4 are the box in points and group 5 is the text, which must hold no further tag.
    const std::regex word(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    std::size_t at = 0;
    // Walks page and word tags in document order: whichever comes first from here on is handled
    // next, so a word gets the number of the page tag last passed. The loop ends when no word is
    // left, even if page tags remain.
    for (;;) {
        const std::size_t nextPage = html.find("<page ", at);
        const std::size_t nextWord = html.find("<word ", at);
        if (nextWord == std::string::npos) break;
        if (nextPage != std::string::npos && nextPage < nextWord) {
            ++page;
            // One past the tag's start is enough to keep the next search from finding the same tag
            // again.
            at = nextPage + 1;
            continue;
        }
        const std::size_t end = html.find("</word>", nextWord);
        std::smatch match;
        // The 7 is the length of the closing tag, which has to be in the piece because regex_match
        // compares the whole of it.
        const std::string piece = html.substr(nextWord, end + 7 - nextWord);
        if (std::regex_match(piece, match, word)) {
            // A point is 1/72 inch and an inch is 25.4 mm, so an xMin of 72 becomes 25.4.
            const auto mm = [&match](int i) { return std::stod(match[i]) * 25.4 / 72.0; };
            words.push_back({page, mm(1), mm(2), mm(3), mm(4), match[5]});
        }
        at = end;
    }
    return words;
}

// Returns the first exact match, or null when the text is absent. The pointer reaches into the
// vector passed in, so that vector must outlive it unchanged; a temporary would leave it dangling.
const TWord* Find(const std::vector<TWord>& words, const std::string& text) {
    for (const TWord& word : words)
        if (word.Text == text) return &word;
    return nullptr;
}

class LabelsAndEnvelopes : public ui::testing::UiTest {
protected:
    // Records named "Nom01", "Nom02"...
    void Fill(int count) {
        People.Structure = {{"NOMBRE", ftString, 30}};
        People.Open();
        for (int i = 1; i <= count; ++i) {
            // Two digits up to 99, so that the envelope test can rebuild the name with %02d.
            // Without a blank, a name is one word in the PDF.
            const std::string name = (i < 10 ? "Nom0" : "Nom") + std::to_string(i);
            People.AppendRecordValues({Variant(name)});
        }
    }
    TFillLabel NameLabel() {
        // The field is read when the report calls the filler, so the text is that of the record
        // People stands on at that moment. The two numbers passed along are not used.
        return [this](std::vector<std::string>& memo, int, int) { memo.push_back(People.FieldByName("NOMBRE")->AsString()); };
    }
    TFillEnvelope NameEnvelope() {
        return [this](std::vector<std::string>& memo) {
            memo.push_back(People.FieldByName("NOMBRE")->AsString());
            memo.push_back("75001 Paris");
        };
    }

    testing::TMemoryDataSet People;
    testing::TTempFolder Folder;
};

TEST_F(LabelsAndEnvelopes, TheSheetArithmetic) {
    struct TCase {
        const char* What;
        std::function<void(TLabelSettings&)> Set;
        double Width, Height, LastRow;
        int Across, Down;
    };
    const auto none = [](TLabelSettings&) {};
    // Without changes the sheet is 210 by 297 mm: 210 / 4 = 52.5 wide and (297 + 1) / 9 = 33.11
    // high. The last row is expected at 0.91 of that, 30.13, so nine rows take about 295 mm.
    const TCase cases[] = {
        {"9 down on A4", none, 52.5, 297.0 / 9 + 1.0 / 9, 0.91 * (297.0 / 9 + 1.0 / 9), 4, 9},
        {"a fixed height of 40 mm",
         [](TLabelSettings& s) {
             // 297 / 40 = 7.4 gives 7 rows, and the last one is expected at 37.2 mm, 0.93 of the
             // height, where nine rows have 0.91.
             s.DownByCount = false;
             s.FixedHeight = 40;
         },
         52.5, 40, 37.2, 4, 7},
        {"a fixed width that fits 12 times prints 9",
         [](TLabelSettings& s) {
             // 210 / 17 = 12.35 would fit 12, but 9 across is the upper limit; the width itself
             // stays 17.
             s.AcrossByCount = false;
             s.FixedWidth = 17;
         },
         17, 297.0 / 9 + 1.0 / 9, 0.91 * (297.0 / 9 + 1.0 / 9), 9, 9},
        {"a fixed width wider than the page prints 1",
         [](TLabelSettings& s) {
             // 210 / 400 rounds down to none, yet one label across is kept.
             s.AcrossByCount = false;
             s.FixedWidth = 400;
         },
         400, 297.0 / 9 + 1.0 / 9, 0.91 * (297.0 / 9 + 1.0 / 9), 1, 9},
        {"zeros and empty edits take the defaults",
         [](TLabelSettings& s) {
             s.LabelsAcross = 0;
             s.LabelsDown = std::nullopt;
         },
         52.5, 297.0 / 9 + 1.0 / 9, 0.91 * (297.0 / 9 + 1.0 / 9), 4, 9},
        {"landscape with margins",
         [](TLabelSettings& s) {
             // Turned, the page is 297 by 210: (297 - 10 - 7) / 4 = 70 wide and 210 - 5 + 1 = 206
             // high. A single row keeps its full height as the last row.
             s.Orientation = 1;
             s.LabelsDown = 1;
             s.LeftMargin = 10;
             s.RightMargin = 7;
             s.TopMargin = 5;
         },
         (297.0 - 17) / 4, 206, 206, 4, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TLabelSettings settings;
        c.Set(settings);
        const TLabelSheet sheet = ComputeLabelSheet(settings);
        // Geometry is dereferenced below, so a refused sheet must end the test here, with its
        // reason printed.
        ASSERT_TRUE(sheet.Geometry) << sheet.Refusal;
        EXPECT_NEAR(sheet.Geometry->LabelWidth, c.Width, 1e-9);
        EXPECT_NEAR(sheet.Geometry->LabelHeight, c.Height, 1e-9);
        EXPECT_NEAR(sheet.Geometry->LastRowHeight, c.LastRow, 1e-9);
        EXPECT_EQ(sheet.Geometry->Across, c.Across);
        EXPECT_EQ(sheet.Geometry->Down, c.Down);
    }
    // The rounded defaults, which the page test meets again as 3311 and 3013 hundredths of a
    // millimetre.
    EXPECT_NEAR(ComputeLabelSheet({}).Geometry->LabelHeight, 33.11, 0.005);
    EXPECT_NEAR(ComputeLabelSheet({}).Geometry->LastRowHeight, 30.13, 0.005);
}

TEST_F(LabelsAndEnvelopes, SheetsWithoutRoomForOneLabelAreRefused) {
    // Side margins of 105 + 105 use up the 210 mm width, 200 + 99 exceed the 297 mm height, and a
    // label 298 high leaves no room for a row. A label too wide still prints one across, but one
    // too high is refused.
    const std::function<void(TLabelSettings&)> cases[] = {
        [](TLabelSettings& s) { s.LeftMargin = s.RightMargin = 105; },
        [](TLabelSettings& s) { s.TopMargin = 200, s.BottomMargin = 99; },
        [](TLabelSettings& s) {
            s.DownByCount = false;
            s.FixedHeight = 298;
        },
    };
    // Records are present, so an empty dataset cannot be the reason for a refusal.
    Fill(3);
    for (const auto& set : cases) {
        TLabelSettings settings;
        set(settings);
        TFormQRepEtiquetas labels;
        EXPECT_FALSE(labels.PrepararInformeEtiquetas(settings, People, NameLabel()).empty());
    }
    TEnvelopeSettings envelope = EnvelopeDefaults(ekEnvelopes);
    envelope.PaperWidth = 0;
    TFormQRepSobres envelopes;
    EXPECT_EQ(envelopes.PrepareReport(envelope, ekEnvelopes, People, NameEnvelope()),
              "La largeur et la hauteur du papier doivent être supérieures à 0 mm.");
}

TEST_F(LabelsAndEnvelopes, LabelsInTheirPlacesWithSkippedRowsAndAShortLastRow) {
    Fill(21);
    TLabelSettings settings;
    settings.LabelsAcross = 2;
    // Two rows of two labels cost 4 of the 18 places on page 1, which is where the 14 labels below
    // come from.
    settings.RowsToSkip = 2;
    settings.Borders = true;
    TFormQRepEtiquetas labels;
    // An empty string means the settings were accepted; Prepare then builds the pages that the
    // printer object holds.
    ASSERT_EQ(labels.PrepararInformeEtiquetas(settings, People, NameLabel()), "");
    labels.QRepEtiquetas.Prepare();
    const report::TQRPrinter& store = labels.QRepEtiquetas.QRPrinter();
    // Page 1: rows 3 to 9 (14 labels); page 2: the last 7, the last row holding one.
    ASSERT_EQ(store.PageCount(), 2);
    // Taking the rectangles at the left edge gives one border per row. Nine come back although two
    // rows were skipped, so the blank rows are framed too, and the last one is shorter.
    std::vector<report::TUnit> heights;
    for (const auto& item : store.Page(1).Items)
        if (item.Kind == TItemKind::Rect && item.Box.Left == 0) heights.push_back(item.Box.Height);
    EXPECT_EQ(heights, (std::vector<report::TUnit>{3311, 3311, 3311, 3311, 3311, 3311, 3311, 3311, 3013}));

    const auto words = PdfWords(store, Folder.Path());
    const TWord* first = Find(words, "Nom01");
    const TWord* second = Find(words, "Nom02");
    const TWord* third = Find(words, "Nom03");
    const TWord* fifteenth = Find(words, "Nom15");
    const TWord* last = Find(words, "Nom21");
    ASSERT_TRUE(first && second && third && fifteenth && last);
    EXPECT_EQ(first->Page, 1);
    // The inner margin of 2 mm leaves 1 mm on each side.
    EXPECT_NEAR(first->Left, 1.0, 0.5);
    // Two across make a label 210 / 2 = 105 mm wide, so the second column starts there.
    EXPECT_NEAR(second->Left, 105 + 1.0, 0.5);
    // The two skipped rows push the first label down by 2 x 33.11 = 66.2 mm.
    EXPECT_NEAR(first->Top - 2 * (297.0 / 9 + 1.0 / 9), 1.0, 1.0);
    EXPECT_NEAR(third->Top - first->Top, 297.0 / 9 + 1.0 / 9, 0.05);
    EXPECT_EQ(fifteenth->Page, 2);
    // The skip applies to the first page alone: Nom15 stands in the top row of page 2, two rows
    // higher than Nom01 on page 1.
    EXPECT_NEAR(fifteenth->Top, first->Top - 2 * (297.0 / 9 + 1.0 / 9), 0.05);
    EXPECT_EQ(last->Page, 2);
    EXPECT_NEAR(last->Left, 1.0, 0.5);
    // Nom21 is the seventh label of page 2, so it opens the fourth row, three row heights below
    // Nom15.
    EXPECT_NEAR(last->Top - fifteenth->Top, 3 * (297.0 / 9 + 1.0 / 9), 0.05);
    // One word per record: the skipped places print no text and no name is repeated.
    EXPECT_EQ(words.size(), 21u);
}

TEST_F(LabelsAndEnvelopes, OneEnvelopePerRecordInItsZone) {
    Fill(3);
    struct TCase {
        int Kind;
        bool FirstOnly;
        int Pages;
        double Left, Top, PageWidth;
    };
    // Three records give three pages, or one with FirstOnly. Left and Top are the zone corner that
    // EnvelopeDefaults sets for the kind, and no case changes it.
    const TCase cases[] = {
        {ekEnvelopes, false, 3, 95, 60, 225},
        {ekLetters, false, 3, 20, 20, 210},
        {ekLetters, true, 1, 20, 20, 210},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Kind) + (c.FirstOnly ? " first only" : ""));
        TEnvelopeSettings settings = EnvelopeDefaults(c.Kind);
        settings.FirstRecordOnly = c.FirstOnly;
        TFormQRepSobres envelopes;
        ASSERT_EQ(envelopes.PrepareReport(settings, c.Kind, People, NameEnvelope()), "");
        envelopes.QRepSobres.Prepare();
        const report::TQRPrinter& store = envelopes.QRepSobres.QRPrinter();
        ASSERT_EQ(store.PageCount(), c.Pages);
        // Page widths are held in hundredths of a millimetre: 22500 is the 225 mm envelope.
        EXPECT_NEAR(store.Page(1).Width / 100.0, c.PageWidth, 0.5);
        const auto words = PdfWords(store, Folder.Path());
        for (int page = 1; page <= c.Pages; ++page) {
            char name[16];
            std::snprintf(name, sizeof name, "Nom%02d", page);
            const TWord* word = Find(words, name);
            ASSERT_NE(word, nullptr) << name;
            EXPECT_EQ(word->Page, page);
            EXPECT_NEAR(word->Left, c.Left, 0.5);
            EXPECT_NEAR(word->Top, c.Top, 1.0);
            // The same town stands on every page and Find returns the first, so on later pages the
            // comparison relies on the zone keeping its place. The half millimetre lets the two
            // word boxes overlap slightly.
            const TWord* town = Find(words, "Paris");
            ASSERT_NE(town, nullptr);
            EXPECT_GT(town->Top, word->Bottom - 0.5);
        }
    }
}

TEST_F(LabelsAndEnvelopes, LabelBlocksRoundTripAndRefuseWhatNoPanelWrote) {
    // The values lie away from the defaults, such as 8 rows for 9 and A5 for A4, so a field that
    // was not stored would show up as a difference.
    TLabelSettings chosen;
    chosen.AcrossByCount = false;
    chosen.FixedWidth = 63;
    chosen.LabelsDown = 8;
    chosen.RowsToSkip = 3;
    chosen.Borders = true;
    chosen.PaperIndex = kPaperA5;
    chosen.Orientation = 1;
    chosen.Font = {"DejaVu Sans", 11, 1};
    chosen.LeftMargin = 4;
    TLabelSheetLayout block{};
    SaveLabelLayout(chosen, block);
    const TLabelSettings loaded = LoadLabelLayout(block, true);
    EXPECT_FALSE(loaded.AcrossByCount);
    EXPECT_EQ(loaded.FixedWidth, 63);
    EXPECT_EQ(loaded.LabelsDown, 8);
    EXPECT_EQ(loaded.RowsToSkip, 3);
    EXPECT_TRUE(loaded.Borders);
    EXPECT_EQ(loaded.PaperIndex, kPaperA5);
    EXPECT_EQ(loaded.Orientation, 1);
    EXPECT_EQ(loaded.Font.Name, "DejaVu Sans");
    EXPECT_EQ(loaded.Font.Size, 11);
    EXPECT_EQ(loaded.Font.Style, 1);
    EXPECT_EQ(loaded.LeftMargin, 4);
    // Remember off: the defaults, whatever was saved.
    const TLabelSettings forgotten = LoadLabelLayout(block, false);
    EXPECT_TRUE(forgotten.AcrossByCount);
    EXPECT_EQ(forgotten.PaperIndex, kPaperA4);
    EXPECT_FALSE(forgotten.Borders);

    struct TCase {
        const char* What;
        std::function<void(TLabelSheetLayout&)> Spoil;
        std::function<bool(const TLabelSettings&)> Check;
    };
    // Each case breaks one field and looks at that field alone. The limits lie close by: 27 papers
    // have the indexes 0 to 26, and 9 is the most labels across.
    const TCase cases[] = {
        {"paper past the list", [](TLabelSheetLayout& b) { b.PaperIndex = 27; },
         [](const TLabelSettings& s) { return s.PaperIndex == kPaperA4; }},
        {"orientation past landscape", [](TLabelSheetLayout& b) { b.Orientation = 2; },
         [](const TLabelSettings& s) { return s.Orientation == 0; }},
        {"font too small", [](TLabelSheetLayout& b) { b.FontSize = 4; }, [](const TLabelSettings& s) { return s.Font.Size == 8; }},
        {"font too large", [](TLabelSheetLayout& b) { b.FontSize = 22; }, [](const TLabelSettings& s) { return s.Font.Size == 8; }},
        {"ten labels across", [](TLabelSheetLayout& b) { b.LabelsAcross = 10; },
         [](const TLabelSettings& s) { return s.LabelsAcross == 4; }},
    };
    for (const TCase& c : cases) {
        // A new copy per case keeps one broken value from reaching the next.
        TLabelSheetLayout spoiled = block;
        c.Spoil(spoiled);
        EXPECT_TRUE(c.Check(LoadLabelLayout(spoiled, true))) << c.What;
    }

    // An empty edit is stored as the value a run uses.
    TLabelSettings empty;
    empty.LabelsAcross = std::nullopt;
    empty.InnerMargin = std::nullopt;
    SaveLabelLayout(empty, block);
    EXPECT_EQ(block.LabelsAcross.Get(), 4);
    EXPECT_EQ(block.LabelMargin.Get(), 2);
}

TEST_F(LabelsAndEnvelopes, EnvelopeBlocksByKind) {
    const TEnvelopeSettings envelope = EnvelopeDefaults(ekEnvelopes);
    EXPECT_EQ(envelope.ZoneLeft, 95);
    EXPECT_EQ(envelope.ZoneTop, 60);
    EXPECT_EQ(envelope.PaperWidth, 225);
    EXPECT_EQ(envelope.PaperHeight, 110);
    EXPECT_TRUE(envelope.PaperInMillimetres);
    const TEnvelopeSettings letter = EnvelopeDefaults(ekLetters);
    EXPECT_EQ(letter.ZoneLeft, 20);
    EXPECT_EQ(letter.PaperIndex, kPaperA4);
    EXPECT_FALSE(letter.PaperInMillimetres);

    TEnvelopeSettings chosen = letter;
    chosen.ZoneLeft = std::nullopt;  // emptied: the kind's default
    chosen.ZoneTop = 0;              // a 0 stays
    chosen.Borders = true;
    chosen.Font = {"DejaVu Serif", 14, 2};
    TEnvelopeLayout block{};
    SaveEnvelopeLayout(chosen, block, ekLetters);
    const TEnvelopeSettings loaded = LoadEnvelopeLayout(block, true, ekLetters);
    EXPECT_EQ(loaded.ZoneLeft, 20);
    EXPECT_EQ(loaded.ZoneTop, 0);
    EXPECT_TRUE(loaded.Borders);
    EXPECT_EQ(loaded.Font.Name, "DejaVu Serif");
    EXPECT_EQ(loaded.Font.Size, 14);
    // With remembering off the stored letter block is ignored and the kind asked for decides: 95
    // from the envelope defaults, not 20.
    EXPECT_EQ(LoadEnvelopeLayout(block, false, ekEnvelopes).ZoneLeft, 95);
    // All three are out of range at once, and each falls back. The font returns to 12 here, where
    // labels return to 8.
    block.PaperIndex = 40;
    block.FontSize = 30;
    block.Orientation = 7;
    const TEnvelopeSettings spoiled = LoadEnvelopeLayout(block, true, ekLetters);
    EXPECT_EQ(spoiled.PaperIndex, kPaperA4);
    EXPECT_EQ(spoiled.Font.Size, 12);
    EXPECT_EQ(spoiled.Orientation, 0);
}

TEST_F(LabelsAndEnvelopes, PapersByIndex) {
    // The names are indexed right after, so a wrong count must stop the test first.
    ASSERT_EQ(PaperNames().size(), 27u);
    EXPECT_EQ(PaperNames()[kPaperA4], "A4");
    EXPECT_EQ(PaperNames()[kPaperA5], "A5");
    EXPECT_EQ(PaperNames()[kPaperEnv9], "Env9");
    // Orientation 1 swaps the sides, so A5 of 148 by 210 comes back 210 wide.
    const TPaperSize a5 = PaperByIndex(kPaperA5, 1);
    EXPECT_NEAR(a5.Width, 210, 0.5);
    EXPECT_NEAR(a5.Length, 148, 0.5);
    EXPECT_NEAR(PaperByIndex(1, 0).Width, 215.9, 0.5);
    // An index past the 27 names gives the A4 length of 297 instead of failing.
    EXPECT_NEAR(PaperByIndex(99, 0).Length, 297, 0.5);
}

}  // namespace
}  // namespace vesora::contacts
