// Multi-value memos: the row and cell layout, the printable text, the grid
// editor's load and save, line breaks inside cells, and protected columns in
// their old enciphered form, including a line stored by an earlier run that
// must stay readable.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "foundation/cipher_envelope.h"
#include "foundation/grid_memo.h"

namespace vesora {
namespace {

using namespace GridMemoNoDevExp;
using Cells = std::vector<std::string>;

class TFakeRecord : public TMemoDataset {
public:
    bool Active() const override { return active; }
    int RecNo() const override { return recNo; }
    bool Editing() const override { return editing; }
    std::string GetMemo(const std::string& field) const override {
        const auto found = memos.find(field);
        return found == memos.end() ? std::string() : found->second;
    }
    void SetMemo(const std::string& field, const std::string& text) override {
        memos[field] = text;
        ++writes;
    }
    std::string DisplayLabel(const std::string& field) const override { return "Label of " + field; }

    bool active = true, editing = false;
    int recNo = 1;
    int writes = 0;
    std::map<std::string, std::string> memos;
};

// The grid editor's rows in position order; emptying the table starts its
// numbering again, as the engine does.
class TFakeRows : public TMemoRowTable {
public:
    void DisableControls() override { ++disabled; }
    void EnableControls() override { --disabled; }
    bool IsEmpty() const override { return rows.empty(); }
    int CurrentId() const override { return rows.at(current).id; }
    void EmptyTable() override { rows.clear(), current = 0, nextId = 1; }
    void Append() override {
        rows.push_back({nextId++, {}});
        current = rows.size() - 1;
    }
    void SetCell(int column, const std::string& text) override {
        auto& cells = rows.at(current).cells;
        if (cells.size() < std::size_t(column)) cells.resize(std::size_t(column));
        cells[std::size_t(column) - 1] = text;
    }
    void Post() override { ++posted; }
    void First() override { current = 0; }
    void Next() override { ++current; }
    bool Eof() const override { return current >= rows.size(); }
    bool Locate(int id) override {
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].id == id) return current = i, true;
        return false;
    }
    std::string GetCell(int column) const override {
        const auto& cells = rows.at(current).cells;
        return std::size_t(column) <= cells.size() ? cells[std::size_t(column) - 1] : "";
    }

    Cells Row(std::size_t i) const { return rows.at(i).cells; }

    struct TRow {
        int id;
        Cells cells;
    };
    std::vector<TRow> rows;
    std::size_t current = 0;
    int nextId = 1, disabled = 0, posted = 0;
};

struct TReports {
    std::vector<std::string> texts;
    THandleException Handler() {
        return [this](const std::exception&, const std::string& text) { texts.push_back(text); };
    }
};

// "Secret 42, un mot de passe assez long pour deux lignes" in the old
// enciphered form, as the program has always stored it.
constexpr const char* kStoredLine =
    "H4XM0\",E#X@[?N\\D<OC+3#T9^O9_M>$X*R!Q0T1ADI$$RE8/R>>6\\30``\x01\x02\x03.F1?+ZA_PI>X1@N0='74`";
constexpr const char* kStoredValue = "Secret 42, un mot de passe assez long pour deux lignes";

// Switches the old enciphered form on for one test.
struct TProtectionOn {
    TProtectionOn() { fProteccionColumnas = true; }
    ~TProtectionOn() { fProteccionColumnas = false; }
};

TEST(GridMemo, RowsAreRunsOfNLinesWhateverTheLineBreaks) {
    TFakeRecord record;
    const struct {
        const char* memo;
        int row;
        Cells expected;
    } cases[] = {
        {"a\rb\rc\rd\r", 1, {"a", "b"}},
        {"a\rb\rc\rd\r", 2, {"c", "d"}},
        {"a\rb\rc\rd\r", 3, {}},
        {"a\nb\r\nc\rd", 2, {"c", "d"}},
        {"a\rb\rc\rd\re\r", 3, {"e"}},
        {"\rx\r", 1, {"", "x"}},
        {"a\r\r\rd\r", 2, {"", "d"}},
        {"", 1, {}},
    };
    for (const auto& c : cases) {
        record.memos["mTelefonos"] = c.memo;
        Cells cells{"stale"};
        ReadMemoRow(record, "mTelefonos", 2, {}, cells, c.row, nullptr);
        EXPECT_EQ(cells, c.expected) << c.memo << " row " << c.row;
    }
    record.memos["mTelefonos"] = "a\rb\rc\rd\re\r";
    Cells all;
    ReadMemoAll(record, "mTelefonos", 2, {}, all, nullptr);
    EXPECT_EQ(all, (Cells{"a", "b", "c", "d", "e"}));
}

TEST(GridMemo, PrintableTextJoinsEachRowsCells) {
    TFakeRecord record;
    // ReadMemoText drops the blanks of empty cells at a row's start;
    // FormatMemoRows keeps every cell's place, so a telephone row's three
    // cells always have two blanks.
    const struct {
        const char* memo;
        int n;
        const char* text;
        const char* rows;
    } cases[] = {
        {"a\rb\rc\rd\r", 2, "a b\r\nc d\r\n", "a b\r\nc d\r\n"},
        {"\rx\r", 2, "x\r\n", " x\r\n"},
        {"a\rb\rc\r", 2, "a b\r\nc\r\n", "a b\r\nc\r\n"},
        {"Bureau\r\r01 02\rMaison\r06\r\r", 3, "Bureau  01 02\r\nMaison 06 \r\n",
         "Bureau  01 02\r\nMaison 06 \r\n"},
        {"\r\r3\r", 3, "3\r\n", "  3\r\n"},
        {"", 3, "", ""},
    };
    for (const auto& c : cases) {
        record.memos["meMail"] = c.memo;
        EXPECT_EQ(ReadMemoText(record, "meMail", c.n), c.text) << c.memo;
        EXPECT_EQ(FormatMemoRows(record, "meMail", c.n), c.rows) << c.memo;
    }
}

TEST(GridMemo, SaveWritesNonBlankRowsAndLoadReadsThemBack) {
    TFakeRecord record;
    record.editing = true;
    TFakeRows rows;
    tGridMemoStore store(record, rows, "mContactos", 2, {"Nom", "Tel"}, {}, nullptr);
    rows.rows = {{1, {"a", "b"}}, {2, {" ", "  "}}, {3, {"", "x"}}, {4, {"multi\r\nline", "next\nl\rs"}}};
    rows.current = 2;
    store.SaveToMemo();
    EXPECT_EQ(record.memos["mContactos"], "a\rb\r\rx\rmulti line\rnext l s\r");
    EXPECT_EQ(rows.current, 2u) << "the editor's position comes back";
    EXPECT_EQ(rows.disabled, 0);

    store.LoadFromMemo();
    ASSERT_EQ(rows.rows.size(), 3u);
    EXPECT_EQ(rows.Row(0), (Cells{"a", "b"}));
    EXPECT_EQ(rows.Row(1), (Cells{"", "x"}));
    EXPECT_EQ(rows.Row(2), (Cells{"multi line", "next l s"}));
    EXPECT_EQ(rows.disabled, 0);

    // Saved again unchanged, the field is not written (the record stays
    // unmodified).
    const int writes = record.writes;
    store.SaveToMemo();
    EXPECT_EQ(record.writes, writes);

    // Outside edit or insert nothing is written.
    record.editing = false;
    rows.rows[0].cells[0] = "changed";
    store.SaveToMemo();
    EXPECT_EQ(record.memos["mContactos"], "a\rb\r\rx\rmulti line\rnext l s\r");
}

// A list stored otherwise than the save writes it (CR LF line ends from
// imports, blank rows, a short last row, enciphered cells) is left as it is
// when saved unchanged; a real change writes the whole list in the save's form.
TEST(GridMemo, ASaveOfUnchangedRowsLeavesAnyStoredSpellingAlone) {
    TProtectionOn protection;
    const struct {
        const char* what;
        std::string memo;
        Cells changed;  // the first row after its first cell became "Z"
    } cases[] = {
        {"CR LF", "Bureau\r\n01 23\r\n", {"Z", "01 23", ""}},
        {"LF and a blank row", "\n\n\nBureau\n01\n\n", {"Z", "01", ""}},
        {"short last row", "Bureau\r\n01\r\n\r\nDomicile", {"Z", "01", ""}},
        {"enciphered cell", std::string("Banque\r\nCompte\r\n") + kStoredLine + "\r\n", {"Z", "Compte", kStoredValue}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TFakeRecord record;
        record.editing = true;
        record.memos["mTelefonos"] = c.memo;
        TFakeRows rows;
        tGridMemoStore store(record, rows, "mTelefonos", 3, {}, {3}, nullptr);
        store.LoadFromMemo();
        store.SaveToMemo();
        EXPECT_EQ(record.writes, 0);
        EXPECT_EQ(record.memos["mTelefonos"], c.memo);

        for (auto& row : rows.rows)
            if (row.cells != Cells(row.cells.size())) {
                row.cells[0] = "Z";
                break;
            }
        store.SaveToMemo();
        EXPECT_EQ(record.writes, 1);
        EXPECT_EQ(record.memos["mTelefonos"].find('\n'), std::string::npos) << "written in the save's own form";
        Cells first;
        ReadMemoRow(record, "mTelefonos", 3, {3}, first, 1, nullptr);
        EXPECT_EQ(first, c.changed);
    }
}

TEST(GridMemo, LoadKeepsLongCellsWholePostsAShortLastRowAndKeepsTheRowOfTheSameRecord) {
    TFakeRecord record;
    TFakeRows rows;
    tGridMemoStore store(record, rows, "mTelefonos", 3, {}, {}, nullptr);
    std::string longCell;
    for (int i = 0; i < 260; ++i) longCell += "é";
    record.memos["mTelefonos"] = "1\r2\r3\r4\r5\r6\r" + longCell + "\r";
    store.LoadFromMemo();
    ASSERT_EQ(rows.rows.size(), 3u);
    EXPECT_EQ(rows.posted, 3);
    EXPECT_EQ(rows.Row(2).at(0), longCell) << "a cell of 260 accented characters is never cut";
    EXPECT_EQ(rows.current, 0u);

    // Same record: the current row is found again; another record: the first.
    rows.Locate(rows.rows[1].id);
    store.LoadFromMemo();
    EXPECT_EQ(rows.current, 1u);
    record.recNo = 2;
    rows.Locate(rows.rows[1].id);
    store.LoadFromMemo();
    EXPECT_EQ(rows.current, 0u);
}

TEST(GridMemo, ProtectedColumnsArePlainWhileTheSwitchIsOff) {
    TFakeRecord record;
    record.editing = true;
    TFakeRows rows;
    tGridMemoStore store(record, rows, "mBancos", 4, {}, {3, 4}, nullptr);
    rows.rows = {{1, {"Banque", "Agence", "1234", "9876"}}};
    store.SaveToMemo();
    EXPECT_EQ(record.memos["mBancos"], "Banque\rAgence\r1234\r9876\r");
    Cells cells;
    ReadMemoRow(record, "mBancos", 4, {3, 4}, cells, 1, nullptr);
    EXPECT_EQ(cells, (Cells{"Banque", "Agence", "1234", "9876"}));
}

TEST(GridMemo, ProtectedColumnsRoundTripInTheirEncipheredForm) {
    TProtectionOn on;
    TFakeRecord record;
    record.editing = true;
    TFakeRows rows;
    const std::string secret = "mot de passe très long, qui tient sur plusieurs lignes UU une fois chiffré !";
    tGridMemoStore store(record, rows, "mPasswords", 5, {}, {3, 4, 5}, nullptr);
    rows.rows = {{1, {"Site", "https://exemple", "moi", secret, ""}}};
    store.SaveToMemo();

    const std::string memo = record.memos["mPasswords"];
    const auto lines = [&] {
        std::vector<std::string> out;
        std::size_t start = 0;
        for (std::size_t p; (p = memo.find('\r', start)) != std::string::npos; start = p + 1)
            out.push_back(memo.substr(start, p - start));
        return out;
    }();
    ASSERT_EQ(lines.size(), 5u) << "an enveloped value stays on one line";
    EXPECT_EQ(lines[0], "Site");
    EXPECT_NE(lines[3].find(Seguridad::kMemoSeparator), std::string::npos) << "several UU lines joined";
    EXPECT_EQ(lines[3].find('\n'), std::string::npos);
    EXPECT_EQ(lines[4], "") << "an empty protected cell is an empty line";

    Cells cells;
    ReadMemoRow(record, "mPasswords", 5, {3, 4, 5}, cells, 1, nullptr);
    EXPECT_EQ(cells, (Cells{"Site", "https://exemple", "moi", secret, ""}));
    store.LoadFromMemo();
    EXPECT_EQ(rows.Row(0).at(3), secret);
}

TEST(GridMemo, AStoredEncipheredLineStaysReadable) {
    // Written once with the key built from the program's key source; a change
    // of the source, the key rule or the cipher would make old memos unreadable.
    EXPECT_EQ(BuildKey().size(), 10u);
    TProtectionOn on;
    TFakeRecord record;
    record.memos["mConfidencial"] = std::string("a\rb\r") + kStoredLine + "\r\r";
    Cells cells;
    ReadMemoRow(record, "mConfidencial", 4, {3, 4}, cells, 1, nullptr);
    EXPECT_EQ(cells, (Cells{"a", "b", kStoredValue, ""}));
}

TEST(GridMemo, AProtectedCellThatDoesNotDecipherIsEmptiedAndReported) {
    TProtectionOn on;
    TFakeRecord record;
    record.memos["mBancos"] = "Banque\rAgence\r~not an envelope\r" + std::string(kStoredLine) + "\r";
    TReports reports;
    Cells cells;
    ReadMemoRow(record, "mBancos", 4, {3, 4}, cells, 1, reports.Handler());
    EXPECT_EQ(cells, (Cells{"Banque", "Agence", "", kStoredValue}));
    ASSERT_EQ(reports.texts.size(), 1u);
    EXPECT_EQ(reports.texts[0], "Erreur en lisant la colonne protégée \"3\" du champ \"Label of mBancos\"");

    // The editor's load names the column by its title.
    TFakeRows rows;
    tGridMemoStore store(record, rows, "mBancos", 4, {"Banque", "Agence", "Compte", "Clé"}, {3, 4},
                         reports.Handler());
    store.LoadFromMemo();
    EXPECT_EQ(rows.Row(0), (Cells{"Banque", "Agence", "", kStoredValue}));
    ASSERT_EQ(reports.texts.size(), 2u);
    EXPECT_EQ(reports.texts[1], "Erreur en lisant la colonne protégée \"Compte\" du champ \"Label of mBancos\"");
}

}  // namespace
}  // namespace vesora
