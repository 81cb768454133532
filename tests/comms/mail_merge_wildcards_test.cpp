// The wildcard check and substitution over a small table and one contact.
#include <gtest/gtest.h>

#include <map>

#include "comms/mail_merge_wildcards.h"
#include "platform/os/date_time.h"
#include "foundation/date_formats.h"
#include "platform/os/formatting.h"

namespace vesora {
namespace {

class TRows : public TWildcardTable {
public:
    std::vector<TWildcardRow> rows;
    std::optional<TWildcardRow> FindWildcard(const std::string& name) override {
        for (const auto& row : rows)
            if (AnsiUpperCase(row.sComodin) == AnsiUpperCase(name)) return row;
        return std::nullopt;
    }

private:
    static std::string AnsiUpperCase(std::string s) {
        for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
        return s;
    }
};

class TContact : public TMailMergeContact {
public:
    std::map<std::string, std::string> fields;
    std::string FieldText(const std::string& name) const override {
        const auto it = fields.find(name);
        return it == fields.end() ? std::string() : it->second;
    }
    std::string MemoRows(const std::string& name, int cells) const override {
        return FieldText(name) + "/" + std::to_string(cells);
    }
};

struct MailMergeFixture : ::testing::Test {
    TRows table;
    TContact contact;
    std::unique_ptr<TMailMerge> merge;
    // Monday 5 March 2012, 09:07:03.
    const TDateTime monday = EncodeDate(2012, 3, 5) + EncodeTime(9, 7, 3, 0);

    void SetUp() override {
        UtilSistema::DateFormats();  // the program's formats first, then a long time format of the test's
        savedTimeFormat = FormatSettings.LongTimeFormat;
        FormatSettings.LongTimeFormat = "hh:nn:ss";
        table.rows = {{"DAY", "x", true},           {"WEEKDAY", "x", true},    {"MONTH", "x", true},
                      {"MONTHNAME", "x", true},     {"YEAR", "x", true},       {"DATE", "x", true},
                      {"LONGDATE", "x", true},      {"TIME", "x", true},       {"FIRSTNAME", "[Nom]", true},
                      {"PHONE", "[Téléphones]", true}, {"MYWEB", "https://x.example", false},
                      {"TWOLINES", "one\r\ntwo", false}, {"SELF", "again <<SELF>>", false},
                      {"NEST", "<<DAY>>/<<MONTH>>", false}, {"FIELDDATE", "[Ville]", false}};
        merge = std::make_unique<TMailMerge>(
            table, std::vector<TMergeField>{{"Nom", "Nombre"}, {"Téléphones", "mTelefonos"}, {"Ville", "POBLACION"}});
        contact.fields = {{"Nombre", "Durand"}, {"mTelefonos", "T"}, {"POBLACION", "Lyon"}};
    }

    void TearDown() override { FormatSettings.LongTimeFormat = savedTimeFormat; }
    std::string savedTimeFormat;

    std::vector<std::string> Substitute(const std::vector<std::string>& lines, bool given = false) {
        std::vector<std::string> out{"stale"};
        merge->SustituirComodines(given, "Alice", contact, out, lines, monday);
        return out;
    }
};

TEST_F(MailMergeFixture, SubstitutionTable) {
    const struct {
        const char* line;
        const char* expected;
    } cases[] = {
        {"sans joker", "sans joker"},
        {"<<day>> <<Day>> <<DAY>>", "5 5 5"},
        {"<<WEEKDAY>> <<MONTHNAME>> <<MONTH>> <<YEAR>>", "Lundi Mars 3 2012"},
        {"<<DATE>> | <<LONGDATE>>", "5-mar-2012 | 5 mars 2012"},
        {"<<TIME>>", "09:07:03"},
        {"a >> b <<DAY>>", "a >> b <<DAY>>"},          // ">>" before "<<": nothing examined
        {"<<A<<DAY>>", "<<A<<DAY>>"},                   // the name is "A<<DAY", not in the table
        {"<<MISSING>> et <<DAY>>", "<<MISSING>> et 5"},  // left as typed, the scan goes on
        {"<<SELF>>", ""},                                // checked below: ends
        {"<<NEST>>", "5/3"},
        {"<<FIRSTNAME>> <<PHONE>>", "Durand T/3"},
        {"<<FIELDDATE>>", "Lyon"},
        {"<<MYWEB>>", "https://x.example"},
        {"<<TWOLINES>>", "one\r\ntwo"},
        {"<<>>", "<<>>"},
    };
    for (const auto& c : cases) {
        const auto out = Substitute({c.line});
        ASSERT_EQ(out.size(), 1u) << c.line;
        if (std::string(c.line) == "<<SELF>>") {
            EXPECT_EQ(out[0].rfind("again ", 0), 0u);  // expanded a bounded number of times
            EXPECT_NE(out[0].find("<<SELF>>"), std::string::npos);
        } else {
            EXPECT_EQ(out[0], c.expected) << c.line;
        }
    }
}

// A contact's value is inserted as it stands: tokens an import or a
// synchronisation brought into a field are text, never expanded, so a field
// that names itself twice cannot double the line at every pass. Plain rows
// still nest; one that doubles itself is stopped at the size bound with a
// French message, never left to grow.
TEST_F(MailMergeFixture, InsertedValuesAreNeverScannedAgain) {
    table.rows.push_back({"GREET", "Cher <<FIRSTNAME>> (<<DAY>>)", false});
    table.rows.push_back({"TWICE", "<<TWICE>><<TWICE>>", false});
    const struct {
        const char* field;  // the contact's Nombre
        const char* line;
        const char* expected;
    } cases[] = {
        {"<<FIRSTNAME>><<FIRSTNAME>>", "<<FIRSTNAME>>", "<<FIRSTNAME>><<FIRSTNAME>>"},
        {"<<FIRSTNAME>><<FIRSTNAME>>", "<<FIRSTNAME>> et <<firstname>>",
         "<<FIRSTNAME>><<FIRSTNAME>> et <<FIRSTNAME>><<FIRSTNAME>>"},
        {"<<DAY>>", "<<FIRSTNAME>>, le <<DAY>>", "<<DAY>>, le 5"},
        {"x <<", "<<FIRSTNAME>>DAY>>", "x <<DAY>>"},               // a token never spans a value's edge
        {"<<TWICE>>", "<<GREET>>", "Cher <<TWICE>> (5)"},       // a plain row nests, its field value does not
        {"Durand", "<<GREET>> <<MISSING>>", "Cher Durand (5) <<MISSING>>"},
    };
    for (const auto& c : cases) {
        contact.fields["Nombre"] = c.field;
        EXPECT_EQ(Substitute({c.line}), std::vector<std::string>{c.expected}) << c.line;
    }
    try {
        Substitute({"<<TWICE>>"});
        ADD_FAILURE() << "a self-doubling row merged";
    } catch (const EMailMerge& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Le message ne peut pas être préparé pour ce contact", 0), 0u);
    }
    // Each line alone within the bound, together past it.
    contact.fields["Nombre"] = std::string(TMailMerge::kMaxMergedBytes / 2, 'x');
    EXPECT_EQ(Substitute({"<<FIRSTNAME>>"})[0].size(), TMailMerge::kMaxMergedBytes / 2);
    EXPECT_THROW(Substitute({"<<FIRSTNAME>>", "<<FIRSTNAME>>", "<<FIRSTNAME>>"}), EMailMerge);
}

TEST_F(MailMergeFixture, GivenNameReplacesOnlyTheTitleField) {
    EXPECT_EQ(Substitute({"<<FIRSTNAME>>, <<FIELDDATE>>"}, true), std::vector<std::string>{"Alice, Lyon"});
    EXPECT_EQ(Substitute({"a", "", "<<FIRSTNAME>>"}), (std::vector<std::string>{"a", "", "Durand"}));
}

TEST_F(MailMergeFixture, CheckByLevel) {
    const struct {
        int level;
        std::vector<std::string> lines;
        bool ok;
        const char* listed;  // the names the error text lists
    } cases[] = {
        {0, {"<<FIRSTNAME>> <<PHONE>> <<DATE>>"}, true, ""},
        {1, {"<<firstname>> <<DATE>>"}, true, ""},
        {1, {"<<FIRSTNAME>> <<PHONE>>"}, false, "\r\rPHONE\r\r"},
        {2, {"<<FIRSTNAME>>", "<<LONGDATE>> <<FIELDDATE>>"}, false, "\r\rFIRSTNAME, FIELDDATE\r\r"},
        {2, {"<<DATE>> <<MYWEB>>"}, true, ""},
        {0, {"<<NOPE>> <<DAY>>", "<<NOPE>>"}, false, "\r\rNOPE, NOPE\r\r"},
        {2, {"a >> <<NOPE>>"}, true, ""},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(merge->VerificarComodines(c.level, c.lines, error), c.ok) << c.lines[0];
        if (!c.ok) {
            EXPECT_NE(error.find(c.listed), std::string::npos) << error;
        }
    }
    std::string error;
    merge->VerificarComodines(0, {"<<NOPE>> <<PHONE>>"}, error);
    EXPECT_EQ(error.rfind("Les jokers suivants ont été trouvés", 0), 0u);
    merge->VerificarComodines(2, {"<<PHONE>>"}, error);
    EXPECT_EQ(error.rfind("Les jokers suivants pour chaque contact", 0), 0u);
}

TEST_F(MailMergeFixture, BindingNeedsBracketsAroundAnAdmissibleField) {
    const struct {
        const char* value;
        bool bound;
    } cases[] = {{"[Nom]", true}, {"[nom]", true}, {"[]", false}, {"]Nom[", false},
                 {"[Inconnu]", false}, {"Cher [Ville] ami", true}, {"[Téléphones]", true}};
    for (const auto& c : cases)
        EXPECT_EQ(merge->BoundField({"X", c.value, false}).has_value(), c.bound) << c.value;
}

}  // namespace
}  // namespace vesora
