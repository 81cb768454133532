// The user's guide as the help window reads it, without any widget: the
// pages of one folder, their contents tree, the alphabetical index, the
// full-text search and the page a help topic number opens.
//
// The folder holds HTML pages in UTF-8 and the contents file "sommaire.txt".
// A page names itself in its <title>, the topic numbers it answers in
// <meta name="topics" content="3210 3220"> and its index words in
// <meta name="keywords" content="contact; adresse">. The contents file lists
// page file names one a line, two spaces of indent per level; a line that
// names no page is a chapter title ("# Les modules"). A page the contents
// file leaves out still opens by topic, index and search.
//
// A topic with no page of its own opens the nearest page: the page of the
// topic that shares the most leading digits with it, the closest of those
// in value, the lower on a tie. A topic that shares no leading digit with any
// page opens the home page (the first page of the contents). Topic 0 opens
// nothing: it is how a window says it has no help.
//
// Matching in the index and the search ignores case and accents; the index
// sorts as French readers expect (accents and case only break ties).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace vesora::help {

struct THelpPage {
    std::string File;   // "contacts.html", relative to the folder
    std::string Title;
    std::vector<int> Topics;
    std::vector<std::string> Keywords;
    std::string Text;   // the body without tags, folded for the search
};

// One line of the contents tree; Page is "" for a chapter title.
struct THelpContentsEntry {
    std::string Title;
    std::string Page;
    int Level = 0;
};

// One entry of the index: a page's title or one of its keywords.
struct THelpIndexEntry {
    std::string Text;
    std::string Page;
};

// One page found by the search, with how often the words occur in it.
struct THelpSearchHit {
    std::string Page;
    std::string Title;
    int Count = 0;
};

class THelpBook {
public:
    // Reads the pages of folder. False when the folder or its contents file
    // is missing or holds no page; Error() then says so in French and the
    // book is empty. A page that cannot be read is left out.
    bool Load(const std::string& folder);
    const std::string& Error() const { return error_; }
    const std::string& Folder() const { return folder_; }
    bool Empty() const { return pages_.empty(); }

    const std::vector<THelpPage>& Pages() const { return pages_; }
    const THelpPage* Page(const std::string& file) const;
    // The first page of the contents ("" when the book is empty).
    std::string HomePage() const;
    std::string PathOf(const std::string& file) const;

    // The page topic opens, by the nearest-page rule above; "" for topic 0
    // or an empty book.
    std::string PageOfTopic(int topic) const;
    // The page that names topic itself ("" when none does).
    std::string ExactPageOfTopic(int topic) const;

    const std::vector<THelpContentsEntry>& Contents() const { return contents_; }
    // Every title and keyword, sorted.
    const std::vector<THelpIndexEntry>& Index() const { return index_; }
    // Position in Index() of the first entry a user typing text means: the
    // first entry that starts with it, else the first one in which a word
    // starts with it; -1 when none does.
    int FindInIndex(const std::string& text) const;
    // Pages holding every word of query (words of one letter are skipped),
    // the most hits first, then by title.
    std::vector<THelpSearchHit> Search(const std::string& query) const;

private:
    void BuildIndex();

    std::string folder_;
    std::string error_;
    std::vector<THelpPage> pages_;
    std::vector<THelpContentsEntry> contents_;
    std::vector<THelpIndexEntry> index_;
    std::map<int, std::string> topics_;
};

// Lower case without accents ("Étés" -> "etes", "œuvre" -> "oeuvre").
std::string FoldForSearch(const std::string& text);

}  // namespace vesora::help
