// The editor's rules without a window: page lists, copies and sides, the
// thumbnail rows, the caption and autosave steps, and the recovery offer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "modules/notes/doc_editor_state.h"
#include "modules/notes/page_selection.h"

namespace vesora::notes {
namespace {

// Ranges are cut to the page count, so "8-13" on 10 pages gives 8, 9, 10, and the huge upper bound
// in "1-2000000000" on 3 pages still gives just 1, 2, 3. A bad entry is dropped alone: "1x, 2"
// keeps the 2. Reversed ranges, page 0 and numbers too large to hold select nothing. The result
// comes back ascending without duplicates, as "3,3,1" shows.
TEST(PageSelection, ListsAreReadAgainstThePageCount) {
    struct Case {
        const char* list;
        int pages;
        std::vector<int> expected;
    } cases[] = {
        {"1, 3, 5, 8-13", 10, {1, 3, 5, 8, 9, 10}},
        {"8-13", 10, {8, 9, 10}},
        {"3", 5, {3}},
        {"2-2;4", 5, {2, 4}},
        {" 5 - 6 ", 6, {5, 6}},
        {"0", 10, {}},
        {"5-2", 10, {}},
        {"x", 10, {}},
        {"1x, 2", 10, {2}},
        {"-3", 10, {}},
        {"", 10, {}},
        {"1-2000000000", 3, {1, 2, 3}},
        {"99999999999999999999", 3, {}},
        {"3,3,1", 3, {1, 3}},
        {"1-5", 0, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(PagesOfList(c.list, c.pages), c.expected) << c.list << " on " << c.pages;
}

TEST(PageSelection, CopiesSidesAndThumbnailRows) {
    // Unlike a page list, a copy count is taken whole or not at all: "3x" does not become 3 but
    // falls back to 1, as do zero, empty and non-numeric text.
    for (auto [text, copies] : std::vector<std::pair<const char*, int>>{
             {"2", 2}, {"10", 10}, {"0", 1}, {"", 1}, {"abc", 1}, {"3x", 1}, {"999", 999}})
        EXPECT_EQ(CopiesOf(text), copies) << text;
    EXPECT_EQ(PagesToPrint({1, 2, 3, 4, 5}, psEven), (std::vector<int>{2, 4}));
    EXPECT_EQ(PagesToPrint({1, 2, 3, 4, 5}, psOdd), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(PagesToPrint({1, 2}, psAll), (std::vector<int>{1, 2}));
    // The row count is height over width with a floor of one: 600 / 200 gives 3, while 100 / 300
    // would give 0 and is raised to 1. A zero width or a negative height also has to end at 1
    // rather than reach the division or go below it.
    struct {
        int height, width, rows;
    } panels[] = {{600, 200, 3}, {100, 300, 1}, {500, 0, 1}, {0, 0, 1}, {-5, 10, 1}};
    for (auto p : panels) EXPECT_EQ(ThumbnailRows(p.height, p.width), p.rows) << p.height << "x" << p.width;
}

// The date is fixed, so the elapsed minutes in a caption are simply the difference between two
// At() times.
ui::LocalDateTime At(int hour, int minute, int second = 0) { return {2026, 12, 15, hour, minute, second, 0}; }

TEST(DocEditorState, CaptionFollowsModificationAndAutosave) {
    TDocEditorState disk(1, false, "");
    disk.SetFileName("/home/u/a.rtf");
    EXPECT_EQ(disk.Caption(At(10, 0)), "Éditer le document sur disque [/home/u/a.rtf]");
    EXPECT_TRUE(disk.MarkModified(At(10, 0)));
    EXPECT_FALSE(disk.MarkModified(At(10, 1))) << "only the first change starts the caption timer";
    // Under a full minute no count is shown; at 10:03 the count is 3, measured from the first
    // change at 10:00 and not from the second at 10:01.
    EXPECT_EQ(disk.Caption(At(10, 0, 20)), "Éditer le document sur disque [/home/u/a.rtf] - (modifié)");
    EXPECT_EQ(disk.Caption(At(10, 3)), "Éditer le document sur disque [/home/u/a.rtf] - (modifié il y a 3 min)");

    // Autosave clears the pending change, so the caption four minutes later carries no count. That
    // Caption call also moves the reference time, which makes the order here matter: at 10:12 the
    // result is 12 - 9 = 3, neither 7 from the autosave nor 2 from the new change.
    disk.Autosave(At(10, 5));
    EXPECT_EQ(disk.Caption(At(10, 9)), "Éditer le document sur disque [/home/u/a.rtf] - (auto enregistré)");
    disk.MarkModified(At(10, 10));
    EXPECT_EQ(disk.Caption(At(10, 12)),
              "Éditer le document sur disque [/home/u/a.rtf] - (auto enregistré il y a 3 min.)")
        << "the caption without pending changes stamped the copy at 10:09";

    TDocEditorState record(0, true, "Contacts: Dupont");
    EXPECT_EQ(record.Caption(At(9, 0)), "Voir le document en BD [Contacts: Dupont]");
    // With an empty title the brackets disappear too, and mode 1 switches the verb from viewing to
    // editing.
    TDocEditorState editing(1, true, "");
    EXPECT_EQ(editing.Caption(At(9, 0)), "Éditer le document en BD");
}

TEST(DocEditorState, SaveCommandsAndAutosaveSteps) {
    // Both commands need mode 1 and a pending change. A plain save also needs an existing file and
    // a document that is not from the database; save and exit accepts a database document without
    // any file.
    struct Case {
        int mode;
        bool source, modified, fileExists, save, saveExit;
    } cases[] = {
        {1, true, false, false, false, false}, {1, true, true, false, false, true},
        {0, true, true, false, false, false},  {3, true, true, false, false, false},
        {1, false, true, true, true, true},    {1, false, true, false, false, false},
        {1, false, false, true, false, false}, {0, false, true, true, false, false},
    };
    for (const Case& c : cases) {
        TDocEditorState s(c.mode, c.source, "");
        if (c.modified) s.MarkModified(At(8, 0));
        EXPECT_EQ(s.CanSave(c.fileExists), c.save) << c.mode << c.source << c.modified << c.fileExists;
        EXPECT_EQ(s.CanSaveExit(c.fileExists), c.saveExit) << c.mode << c.source << c.modified << c.fileExists;
    }
    TDocEditorState s(1, true, "");
    EXPECT_EQ(s.AutosaveTick(true), TAutosaveStep::Rearm);
    s.MarkModified(At(8, 0));
    // A false argument only postpones the save: the change stays pending, so the next tick asks
    // for Save. The tick itself clears nothing; it takes the Autosave call to bring the answer
    // back to Rearm.
    EXPECT_EQ(s.AutosaveTick(false), TAutosaveStep::RetryLater);
    EXPECT_EQ(s.AutosaveTick(true), TAutosaveStep::Save);
    s.Autosave(At(8, 2));
    EXPECT_EQ(s.AutosaveTick(true), TAutosaveStep::Rearm);

    // This is not a plain division: 420000 ms is exactly 7 minutes yet gives 0, the value the menu
    // caption shows as disabled.
    for (auto [ms, minutes] : std::vector<std::pair<int, int>>{
             {120000, 2}, {300000, 5}, {1800000, 30}, {420000, 0}, {0, 0}, {-1, 0}})
        EXPECT_EQ(AutosaveMinutesOfInterval(ms), minutes) << ms;
    EXPECT_EQ(AutosaveMenuCaption(5), "Auto sauve (5 min)");
    EXPECT_EQ(AutosaveMenuCaption(0), "Auto sauve (désactivé)");
}

TEST(DocEditorState, FormatQuestionAndLinks) {
    // The extension is compared without regard to case and is taken from the last path component,
    // so the dot in "/a.rtf/b" does not count.
    for (auto [name, asks] : std::vector<std::pair<const char*, bool>>{
             {"/a/b.rtf", false}, {"/a/b.TXT", false}, {"/a/b.htm", true}, {"/a/b", true}, {"/a.rtf/b", true}})
        EXPECT_EQ(SaveAsksFormatQuestion(name), asks) << name;
    std::vector<std::string> bookmarks{"Intro", "Fin"};
    struct Case {
        const char* href;
        TLinkAction::Kind kind;
        const char* target;
    } cases[] = {
        {"#Intro", TLinkAction::Bookmark, "Intro"},
        {"Fin", TLinkAction::Bookmark, "Fin"},
        {"https://exemple.fr/a?b", TLinkAction::Open, "https://exemple.fr/a?b"},
        {"HTTP://exemple.fr", TLinkAction::Open, "HTTP://exemple.fr"},
        {"mailto:a@b.fr", TLinkAction::Open, "mailto:a@b.fr"},
        {"www.exemple.fr", TLinkAction::Open, "https://www.exemple.fr"},
        {"xterm", TLinkAction::None, ""},
        {"/usr/bin/xterm", TLinkAction::None, ""},
        {"file:///usr/bin/xterm", TLinkAction::None, ""},
        {"https://a.fr; xterm", TLinkAction::None, ""},
        {"#Absent", TLinkAction::None, ""},
    };
    for (const Case& c : cases) {
        TLinkAction a = ClassifyLink(c.href, bookmarks);
        EXPECT_EQ(a.kind, c.kind) << c.href;
        EXPECT_EQ(a.Target, c.target) << c.href;
    }
}

TEST(Recovery, TheCopyIsOfferedUntilSavedOrRefusedAndAlwaysDeleted) {
    // The process id keeps test runs going on at the same time out of each other's directory.
    auto dir = std::filesystem::temp_directory_path() / ("vesora_recovery_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string copy = (dir / "DocRtf.tmp").string();
    // Third case traced: yes, then the dialog is cancelled, so the question returns; yes, "b.rtf"
    // is chosen but the copy fails, so it returns again; no ends it. That makes three questions
    // and a single copy attempt.
    struct Case {
        std::vector<bool> answers;                       // the question's answers in turn
        std::vector<std::optional<std::string>> files;  // the save dialog's in turn
        std::vector<bool> copies;                        // the copy's results in turn
        int questions;
    } cases[] = {
        {{false}, {}, {}, 1},
        {{true}, {"a.rtf"}, {true}, 1},
        {{true, true, false}, {std::nullopt, "b.rtf"}, {false}, 3},
    };
    for (const Case& c : cases) {
        // Each round has to write the file again because the previous OfferRecovery deleted it.
        std::ofstream(copy) << "{\\rtf1 x}";
        std::size_t asked = 0, chosen = 0, copied = 0;
        TRecoveryHooks hooks{
            [&] { return c.answers.at(asked++); },
            [&] { return c.files.at(chosen++); },
            [&](const std::string& from, const std::string&) {
                EXPECT_EQ(from, copy);
                return c.copies.at(copied++);
            },
        };
        OfferRecovery(copy, hooks);
        EXPECT_EQ(int(asked), c.questions);
        EXPECT_FALSE(std::filesystem::exists(copy));
    }
    int asked = 0;
    // The loop's last round has already removed the copy, so no hook should be reached and two can
    // stay empty. The comma expression counts a call before answering no.
    OfferRecovery(copy, {[&] { return ++asked, false; }, {}, {}});
    EXPECT_EQ(asked, 0) << "no copy, no question";
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vesora::notes
