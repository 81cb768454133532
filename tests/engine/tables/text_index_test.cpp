// The full-text index: how texts are cut into words (default and custom
// characters, stop words, long words, accents under the French locale), the
// hooks that rewrite texts and veto words, and searches that follow appends,
// updates and deletes. Every search runs twice, once answered by the text
// index and once by reading each record, and both must agree.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/data_engine.h"
#include "tests/engine/core/engine_test_support.h"
#include "tests/engine/tables/record_fixture.h"

namespace vesora {
namespace {

using testing::Field;
using testing::TRecordRig;
using testing::TRow;
using testing::WalkForward;

constexpr uint32_t French = 1036;

// Nom (20), Notes (80, indexed words), Memo (memo, indexed words), Autre (80, not indexed).
TTableDefinition Notebook(const std::optional<std::pair<std::string, std::string>>& characters = {}) {
    TTableDefinition definition;
    definition.Fields = {Field(1, "Nom", TYPE_STRING, 20), Field(2, "Notes", TYPE_STRING, 80),
                         Field(3, "Memo", TYPE_BLOB, 0, SUBTYPE_MEMO), Field(4, "Autre", TYPE_STRING, 80)};
    definition.Indexes[TextIndex].FieldNumbers[0] = 2;
    definition.Indexes[TextIndex].FieldNumbers[1] = 3;
    definition.IndexPageSize = 2048;
    if (characters) {
        for (unsigned char c : characters->first) definition.SpaceChars[c >> 3] |= static_cast<uint8_t>(1u << (c & 7));
        for (unsigned char c : characters->second)
            definition.IncludeChars[c >> 3] |= static_cast<uint8_t>(1u << (c & 7));
    }
    return definition;
}

class TextIndex_ : public ::testing::Test {
protected:
    void Make(uint32_t locale = 0, const std::optional<std::pair<std::string, std::string>>& characters = {}) {
        Rig = std::make_unique<TRecordRig>(locale);
        Rig->Create("BdNotes", Notebook(characters));
        Cursor = Rig->Open("BdNotes");
    }

    void SetMemo(TRow& row, const std::string& memo) {
        Cursor->OpenBlob(3, row.Data(), BlobWrite);
        Cursor->TruncateBlob(3, row.Data(), false, 0);
        Cursor->WriteBlob(3, row.Data(), false, 0, static_cast<int32_t>(memo.size()),
                          reinterpret_cast<const uint8_t*>(memo.data()));
    }

    void Add(const std::string& name, const std::optional<std::string>& notes, const std::string& memo = "") {
        TRow row(*Cursor);
        row.Text("Nom", name);
        if (notes)
            row.Text("Notes", *notes).Text("Autre", *notes);
        else
            row.Null("Notes").Null("Autre");
        if (!memo.empty()) SetMemo(row, memo);
        Cursor->AppendRecord(row.Data());
        Cursor->FreeAllBlobs(true, true);
    }

    // The names of the records the condition lets through, and whether the
    // text index answered it; the same condition read record by record (an
    // OR with a condition no index serves) must give the same names.
    std::vector<std::string> Find(const std::string& condition, bool* indexed = nullptr) {
        auto run = [&](const std::string& text, uint8_t* level) {
            TFilter* filter = Cursor->AddFilter(text);
            *level = filter->OptimizeLevel;
            Cursor->ActivateFilter(filter);
            std::vector<std::string> names;
            for (const auto& record : WalkForward(*Cursor)) {
                TRow row(*Cursor);
                row.Bytes = record;
                names.push_back(row.GetText("Nom"));
            }
            Cursor->DropFilter(filter);
            std::sort(names.begin(), names.end());
            return names;
        };
        uint8_t level = 0;
        uint8_t scanned = 0;
        std::vector<std::string> names = run(condition, &level);
        EXPECT_EQ(run("(" + condition + ") OR (Nom = 'zzz' AND Autre LIKE '%zzz%')", &scanned), names) << condition;
        EXPECT_EQ(scanned, OptimizeNone);
        if (indexed != nullptr) *indexed = level == OptimizeFull;
        return names;
    }

    int32_t Occurrences(const std::string& name, const std::string& words, const std::string& field) {
        for (int32_t count = 0; count < 20; ++count) {
            TFilter* filter = Cursor->AddFilter("Nom = '" + name + "' AND TEXTOCCURS('" + words + "' IN " + field +
                                                ") = " + std::to_string(count));
            Cursor->ActivateFilter(filter);
            const bool found = !WalkForward(*Cursor).empty();
            Cursor->DropFilter(filter);
            if (found) return count;
        }
        return -1;
    }

    using TNames = std::vector<std::string>;
    std::unique_ptr<TRecordRig> Rig;
    std::unique_ptr<TDataCursor> Cursor;
};

TEST_F(TextIndex_, TextsAreCutIntoWordsByTheDefaultCharacters) {
    Make();
    Add("a", "The saut-de-mouton l'arbre");
    Add("b", "chat, chat; CHAT: chien");
    Add("c", std::string(70, 'x'));
    Add("d", std::nullopt, "memo du chat");
    Add("e", std::nullopt);
    bool indexed = false;
    EXPECT_EQ(Find("TEXTSEARCH('mouton' IN Notes)", &indexed), TNames{"a"});
    EXPECT_TRUE(indexed);
    EXPECT_EQ(Find("TEXTSEARCH('larbre saut' IN Notes)"), TNames{"a"});
    EXPECT_EQ(Find("TEXTSEARCH('arbre' IN Notes)"), TNames{});
    EXPECT_EQ(Find("TEXTSEARCH('chat' IN Notes)"), TNames{"b"});
    EXPECT_EQ(Find("TEXTSEARCH('chat' IN Memo)"), TNames{"d"});
    EXPECT_EQ(Find("TEXTSEARCH('ch*' IN Notes)"), TNames{"b"});
    EXPECT_EQ(Find("TEXTSEARCH('chat mouton' IN Notes)"), TNames{});
    // A word of 70 letters is its first 61.
    EXPECT_EQ(Find("TEXTSEARCH('" + std::string(61, 'x') + "' IN Notes)"), TNames{"c"});
    EXPECT_EQ(Find("TEXTSEARCH('" + std::string(61, 'x') + "yyy' IN Notes)"), TNames{"c"});
    EXPECT_EQ(Find("TEXTSEARCH('" + std::string(60, 'x') + "' IN Notes)"), TNames{});
    // Only a stop word: no index answer; every text holds it.
    EXPECT_EQ(Find("TEXTSEARCH('the' IN Notes)", &indexed), (TNames{"a", "b", "c", "d", "e"}));
    EXPECT_FALSE(indexed);
    // A prefix a stop word begins ("th" of "the") is judged on the records' own words.
    EXPECT_EQ(Find("TEXTSEARCH('th*' IN Notes)", &indexed), TNames{"a"});
    EXPECT_FALSE(indexed);
    EXPECT_EQ(Occurrences("b", "chat", "Notes"), 3);
    EXPECT_EQ(Occurrences("b", "ch*", "Notes"), 4);
    EXPECT_EQ(Occurrences("a", "the mouton", "Notes"), 1);
    EXPECT_EQ(Occurrences("e", "chat", "Notes"), 0);
}

TEST_F(TextIndex_, CustomCharactersMakeOtherWords) {
    // Only "#" separates, and "-" builds words; any other character vanishes.
    std::string include = "-";
    for (char c = 'a'; c <= 'z'; ++c) include += c;
    Make(0, std::make_pair(std::string("#"), include));
    Add("a", "saut-de-mouton#chat noir");
    EXPECT_EQ(Find("TEXTSEARCH('saut-de-mouton' IN Notes)"), TNames{"a"});
    EXPECT_EQ(Find("TEXTSEARCH('chatnoir' IN Notes)"), TNames{"a"});
    EXPECT_EQ(Find("TEXTSEARCH('mouton' IN Notes)"), TNames{});
}

TEST_F(TextIndex_, AccentedWordsUnderTheFrenchLocale) {
    Make(French);
    Add("a", "L'École élève");
    Add("b", "ecole");
    Add("c", "Éléphant");
    EXPECT_EQ(Find("TEXTSEARCH('lécole' IN Notes)"), TNames{"a"});
    EXPECT_EQ(Find("TEXTSEARCH('ÉCOLE' IN Notes)"), TNames{"b"});
    EXPECT_EQ(Find("TEXTSEARCH('ele*' IN Notes)"), (TNames{"a", "c"}));
    EXPECT_EQ(Find("TEXTSEARCH('ELEVE' IN Notes)"), TNames{"a"});
}

TEST_F(TextIndex_, SearchesFollowUpdatesAndDeletes) {
    Make();
    Add("a", "alpha beta", "pomme poire");
    Add("b", "beta", "poire");
    // The memo's words change from "pomme poire" to "poire raisin".
    TFilter* pick = Cursor->AddFilter("Nom = 'a'");
    Cursor->ActivateFilter(pick);
    Cursor->SetToBegin();
    TRow row(*Cursor);
    ASSERT_EQ(Cursor->GetNextRecord(row.Data()), 0);
    Cursor->GetCurRecord(row.Data(), true);
    SetMemo(row, "poire raisin");
    row.Text("Notes", "gamma beta");
    Cursor->ModifyRecord(row.Data());
    Cursor->FreeAllBlobs(true, true);
    Cursor->DropFilter(pick);
    EXPECT_EQ(Find("TEXTSEARCH('pomme' IN Memo)"), TNames{});
    EXPECT_EQ(Find("TEXTSEARCH('raisin' IN Memo)"), TNames{"a"});
    EXPECT_EQ(Find("TEXTSEARCH('poire' IN Memo)"), (TNames{"a", "b"}));
    EXPECT_EQ(Find("TEXTSEARCH('alpha' IN Notes)"), TNames{});
    EXPECT_EQ(Find("TEXTSEARCH('gamma beta' IN Notes)"), TNames{"a"});
    // Deleted: none of its words is found any more.
    pick = Cursor->AddFilter("Nom = 'b'");
    Cursor->ActivateFilter(pick);
    Cursor->SetToBegin();
    ASSERT_EQ(Cursor->GetNextRecord(row.Data()), 0);
    Cursor->DeleteRecord(row.Data());
    Cursor->DropFilter(pick);
    EXPECT_EQ(Find("TEXTSEARCH('poire' IN Memo)"), TNames{"a"});
    EXPECT_EQ(Find("TEXTSEARCH('beta' IN Notes)"), TNames{"a"});
}

struct THooks {
    static void ShortWordsOut(void*, const std::string&, const std::string&, const std::string& word, bool& include) {
        include = word.size() >= 3;
    }
    static void Fails(void*, const std::string&, const std::string&, std::string&) {
        throw std::runtime_error("text filter failed");
    }
    static void Rewrites(void*, const std::string&, const std::string& field, std::string& text) {
        if (field == "Notes") text += " extra";
    }
};

TEST_F(TextIndex_, HooksRewriteTextsAndVetoWords) {
    Make();
    TDataEngine& engine = Rig->Session.Engine();
    engine.SetTextIndexTokenFilterHandler(nullptr, &THooks::ShortWordsOut);
    Add("a", "un an chat");
    // A vetoed word is neither indexed nor searched.
    EXPECT_EQ(Find("TEXTSEARCH('chat' IN Notes)"), TNames{"a"});
    EXPECT_EQ(Find("TEXTSEARCH('un chat' IN Notes)"), TNames{"a"});
    engine.SetTextIndexTokenFilterHandler(nullptr, nullptr);

    // A text filter that raises leaves the text as it is.
    engine.SetTextIndexFilterHandler(nullptr, &THooks::Fails);
    Add("b", "chien");
    engine.SetTextIndexFilterHandler(nullptr, nullptr);
    EXPECT_EQ(Find("TEXTSEARCH('chien' IN Notes)"), TNames{"b"});

    engine.SetTextIndexFilterHandler(nullptr, &THooks::Rewrites);
    Add("c", "loup");
    EXPECT_EQ(Find("TEXTSEARCH('loup extra' IN Notes)"), TNames{"c"});
    engine.SetTextIndexFilterHandler(nullptr, nullptr);
}

}  // namespace
}  // namespace vesora
