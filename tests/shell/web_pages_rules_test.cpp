// The protected web pages tool's rules: the pages a memo lists, what a link
// may open, the buttons a page enables and the access grace period.
#include <gtest/gtest.h>

#include "shell/web_pages_rules.h"

namespace vesora {
namespace {

using namespace PaginasProtegidas;

// Rows of five lines: description, link, user, password 1, password 2.
std::string Memo(const std::vector<std::vector<std::string>>& rows) {
    std::string text;
    for (const auto& row : rows)
        for (int cell = 0; cell < kCellsPerRow; ++cell) text += (cell < int(row.size()) ? row[cell] : "") + "\r";
    return text;
}

TEST(WebPagesRules, ListsEveryRowWithADescriptionOrALink) {
    const std::string memo = Memo({{"Banque", "https://banque.example", "jean", "s1", "s2"},
                                   {"", "www.forum.example"},
                                   {"", "", "orphelin", "x"},  // neither: not listed, the rows after it still are
                                   {"Mairie"}});
    const std::vector<TPageItem> items = PageItems(memo);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].Row, 1);
    EXPECT_EQ(items[0].Text, "Banque (https://banque.example)");
    EXPECT_EQ(items[1].Row, 2);
    EXPECT_EQ(items[1].Text, "www.forum.example");
    EXPECT_EQ(items[2].Row, 4);
    EXPECT_EQ(items[2].Text, "Mairie");

    EXPECT_EQ(PageCells(memo, 1), (std::vector<std::string>{"Banque", "https://banque.example", "jean", "s1", "s2"}));
    EXPECT_EQ(PageCells(memo, 4), (std::vector<std::string>{"Mairie", "", "", "", ""}));
    EXPECT_TRUE(PageCells(memo, 5).empty());
    EXPECT_TRUE(PageItems("").empty());
    // Line feeds and a last row without its final break read the same.
    EXPECT_EQ(PageItems("A\nhttp://a.example\nu\np\nq").size(), 1u);
}

TEST(WebPagesRules, ALinkOpensOnlyAsAWebAddress) {
    const struct {
        const char* link;
        const char* address;  // nullptr: refused
    } cases[] = {
        {"https://banque.example/login", "https://banque.example/login"},
        {"HTTP://A.EXAMPLE", "HTTP://A.EXAMPLE"},
        {"ftp://files.example", "ftp://files.example"},
        {"www.forum.example", "http://www.forum.example"},
        {"  www.forum.example ", "http://www.forum.example"},
        {"/usr/bin/xterm", nullptr},
        {"file:///etc/passwd", nullptr},
        {"xterm -e rm", nullptr},
        {"javascript:alert(1)", nullptr},
        {"https://", nullptr},
        {"https://a.example\nhttps://b", nullptr},
        {"https://a.example/ -x", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> address = WebAddressOf(c.link);
        if (c.address == nullptr)
            EXPECT_FALSE(address) << c.link;
        else
            EXPECT_EQ(address.value_or("(refused)"), c.address) << c.link;
    }
}

TEST(WebPagesRules, ButtonsFollowThePageCells) {
    const TPageButtons full = ButtonsFor({"Banque", "https://b.example", "jean", "s1", ""});
    EXPECT_TRUE(full.Link && full.User && full.Password1);
    EXPECT_FALSE(full.Password2);
    EXPECT_EQ(full.LinkHint, "Visiter la page web protégée du contact \rhttps://b.example");
    const TPageButtons none = ButtonsFor({});
    EXPECT_FALSE(none.Link || none.User || none.Password1 || none.Password2);
    EXPECT_EQ(none.LinkHint, "Visiter la page web protégée du contact");
}

TEST(WebPagesRules, TheGracePeriodRunsOnAClockThatNeverGoesBack) {
    std::int64_t now = 1'000'000;
    int asked = 0;
    bool answer = true;
    auto ask = [&] {
        ++asked;
        return answer;
    };
    TAccessGrace grace([&] { return now; });

    const struct {
        std::int64_t advance;
        bool protectionOn, answer;
        bool granted, asks;
    } steps[] = {
        {9 * 60'000 + 59'999, true, true, true, false},  // 9 whole minutes: within 10
        {10 * 60'000, true, true, true, true},           // the grant above restarted the period
        {10 * 60'000, false, false, true, false},        // protection off: never asks, restarts nothing
        {0, true, false, false, true},                   // so on again it asks; refused: nothing granted...
        {1, true, false, false, true},                   // ...and the period did not restart
        {0, true, true, true, true},
        {60'000, true, false, true, false},              // within the last grant
    };
    for (const auto& s : steps) {
        now += s.advance;
        answer = s.answer;
        const int before = asked;
        EXPECT_EQ(grace.Confirm(s.protectionOn, 10, ask), s.granted) << s.advance;
        EXPECT_EQ(asked - before, s.asks ? 1 : 0) << s.advance;
    }
    // Zero minutes: every copy asks.
    answer = true;
    grace.Grant();
    const int before = asked;
    EXPECT_TRUE(grace.Confirm(true, 0, ask));
    EXPECT_EQ(asked, before + 1);
}

TEST(WebPagesRules, TheFirstLayoutIsOneRowFrom800Pixels) {
    EXPECT_FALSE(OneRowByDefault(799));
    EXPECT_TRUE(OneRowByDefault(800));
}

}  // namespace
}  // namespace vesora
