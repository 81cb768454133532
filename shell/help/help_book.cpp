// The user's guide read from its folder (help_book.h).
#include "shell/help/help_book.h"

#include <QString>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/text_utils.h"
#include "platform/os/text_case.h"

namespace vesora::help {

namespace {

namespace fs = std::filesystem;

// Reads a folder of HTML pages and its contents file into memory, then answers from there which
// page a topic, an index entry or a search leads to. Load fills the pages first and derives the
// topic map, the contents and the index from them, so that order matters. A page is known
// throughout by its file name, which ties these lists together. Page texts, index texts and
// queries go through the same folding, so they can be compared byte for byte.
constexpr const char* kContentsFile = "sommaire.txt";
constexpr const char* kMissingMessage =
    "L'aide du programme n'a pas été trouvée. Le dossier suivant devait contenir ses pages :\r\r";

// A file that cannot be opened and an empty one both give "", which Load takes as a page to leave
// out.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

using UtilSistema::AsciiLower;

// The few entities the pages use; the pages are written in UTF-8.
std::string DecodeEntities(const std::string& text) {
    static const std::pair<const char*, const char*> kNamed[] = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "},
        {"rsquo", "’"}, {"laquo", "«"}, {"raquo", "»"}, {"eacute", "é"}, {"egrave", "è"}, {"agrave", "à"}};
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t end = text[i] == '&' ? text.find(';', i) : std::string::npos;
        // A reference is at most ten bytes from & to ;. A lone & in running text, with its next ;
        // further off or none at all, stays as it is.
        if (end == std::string::npos || end - i > 10) {
            out += text[i];
            continue;
        }
        const std::string name = text.substr(i + 1, end - i - 1);
        std::string replacement;
        // "&#233;" is read as decimal and "&#xe9;" as hexadecimal; both give é. Zero and values
        // past the Unicode range leave the replacement empty.
        if (name.size() > 1 && name[0] == '#') {
            const long code = name[1] == 'x' ? std::strtol(name.c_str() + 2, nullptr, 16)
                                             : std::strtol(name.c_str() + 1, nullptr, 10);
            if (code > 0 && code < 0x110000) {
                const char32_t point = char32_t(code);
                replacement = QString::fromUcs4(&point, 1).toStdString();
            }
        } else {
            for (const auto& [entity, value] : kNamed)
                if (name == entity) replacement = value;
        }
        // An unknown entity keeps its &, and the loop goes on with the next character, so the name
        // after it is copied as plain text.
        if (replacement.empty()) {
            out += text[i];
            continue;
        }
        out += replacement;
        i = end;
    }
    return out;
}

// The text between the tags, each tag a blank.
std::string StripTags(const std::string& html) {
    // Entities are decoded after the tags are gone; done earlier, a written "&lt;b&gt;" would turn
    // into a tag and vanish from the text. The blank for each tag keeps the words of neighbouring
    // cells or paragraphs apart.
    std::string out;
    out.reserve(html.size());
    bool inTag = false;
    for (char c : html) {
        if (c == '<') inTag = true;
        if (!inTag) out += c;
        if (c == '>') {
            inTag = false;
            out += ' ';
        }
    }
    return DecodeEntities(out);
}

// The value of attribute name in one tag's text ("" when absent).
std::string Attribute(const std::string& tag, const std::string& lowerTag, const std::string& name) {
    // lowerTag is tag in lower case with the same byte positions: the name is found in one and the
    // value cut from the other, so its case survives. Only values in double quotes are found. The
    // name must follow a blank, a tab or a line break, so that "name" does not match inside
    // "data-name".
    const std::string key = name + "=\"";
    std::size_t at = lowerTag.find(key);
    while (at != std::string::npos && at > 0 && lowerTag[at - 1] != ' ' && lowerTag[at - 1] != '\t' &&
           lowerTag[at - 1] != '\n')
        at = lowerTag.find(key, at + 1);
    if (at == std::string::npos) return {};
    const std::size_t start = at + key.size();
    const std::size_t end = tag.find('"', start);
    return end == std::string::npos ? std::string() : tag.substr(start, end - start);
}

// Tags are looked up in the lower-case copy and cut from html at the same positions, so the two
// must stay equally long.
void ReadHead(const std::string& html, THelpPage& page) {
    const std::string lower = AsciiLower(html);
    if (const std::size_t start = lower.find("<title>"); start != std::string::npos)
        if (const std::size_t end = lower.find("</title>", start); end != std::string::npos)
            page.Title = Trim(DecodeEntities(html.substr(start + 7, end - start - 7)));
    for (std::size_t at = lower.find("<meta"); at != std::string::npos; at = lower.find("<meta", at + 1)) {
        const std::size_t end = lower.find('>', at);
        if (end == std::string::npos) break;
        const std::string tag = html.substr(at, end - at);
        const std::string lowerTag = lower.substr(at, end - at);
        const std::string name = AsciiLower(Attribute(tag, lowerTag, "name"));
        // Decoding comes before the keywords are split at ";", or the semicolon that ends an
        // entity such as "&eacute;" would cut a word in two.
        const std::string content = DecodeEntities(Attribute(tag, lowerTag, "content"));
        if (name == "topics") {
            std::istringstream numbers(content);
            for (std::string number; numbers >> number;) {
                char* rest = nullptr;
                const long value = std::strtol(number.c_str(), &rest, 10);
                // A number counts only when the whole word is digits: "3210," is skipped, not read
                // as 3210. The upper bound keeps the value within an int.
                if (*rest == '\0' && value > 0 && value < 100000000) page.Topics.push_back(int(value));
            }
        } else if (name == "keywords") {
            std::istringstream words(content);
            for (std::string word; std::getline(words, word, ';');)
                if (const std::string kept = Trim(word); !kept.empty()) page.Keywords.push_back(kept);
        }
    }
    std::size_t bodyStart = lower.find("<body");
    // Without a body tag the text starts at the top of the file, and without its end tag it runs
    // to the end.
    bodyStart = bodyStart == std::string::npos ? 0 : bodyStart;
    std::size_t bodyEnd = lower.find("</body>", bodyStart);
    bodyEnd = bodyEnd == std::string::npos ? html.size() : bodyEnd;
    // The title goes in front of the body, so a search also finds and counts the words of the
    // title.
    page.Text = FoldForSearch(page.Title + " " + StripTags(html.substr(bodyStart, bodyEnd - bodyStart)));
}

// The words of a folded text: runs of letters and digits.
std::vector<std::string> Words(const std::string& folded) {
    std::vector<std::string> words;
    std::string word;
    for (char c : folded) {
        // Bytes with the high bit set belong to a UTF-8 character of several bytes; counting them
        // as letters keeps such a character whole.
        const bool letter = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c & 0x80) != 0;
        if (letter) {
            word += c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

// Compares the numbers as written, from the left: 3210 and 3225 share two digits, 321 and 3210
// share three.
int CommonLeadingDigits(int a, int b) {
    const std::string x = std::to_string(a), y = std::to_string(b);
    int count = 0;
    while (count < int(x.size()) && count < int(y.size()) && x[count] == y[count]) ++count;
    return count;
}

// Counts without overlap and also inside longer words, so "note" is found in "notes". The word
// must not be empty, or the position would never advance; Words yields no empty word.
int Occurrences(const std::string& text, const std::string& word) {
    int count = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) ++count;
    return count;
}

}  // namespace

std::string FoldForSearch(const std::string& text) {
    // The ligatures are spelled out by hand because Unicode decomposition leaves œ and æ whole. It
    // does split é into e and a combining accent, which the loop below drops.
    const QString decomposed = QString::fromUtf8(text.data(), qsizetype(text.size()))
                                   .replace(QChar(0x0153), QStringLiteral("oe"))
                                   .replace(QChar(0x0152), QStringLiteral("OE"))
                                   .replace(QChar(0x00E6), QStringLiteral("ae"))
                                   .replace(QChar(0x00C6), QStringLiteral("AE"))
                                   .normalized(QString::NormalizationForm_KD);
    QString plain;
    plain.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (!c.isMark()) plain += c;
    return plain.toCaseFolded().toStdString();
}

bool THelpBook::Load(const std::string& folder) {
    *this = THelpBook();
    // The folder is kept even when loading fails, so Folder() alone does not tell whether the book
    // holds anything.
    folder_ = folder;
    std::error_code error;
    const fs::path root(folder);
    if (folder.empty() || !fs::is_directory(root, error) || !fs::is_regular_file(root / kContentsFile, error)) {
        error_ = kMissingMessage + folder;
        return false;
    }
    std::vector<std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(root, error)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file(error) && AsciiLower(entry.path().extension().string()) == ".html")
            files.push_back(name);
    }
    // The directory is listed in no set order. Sorting makes the results repeatable: it settles
    // which page wins a shared topic and which comes first when no contents line names a page.
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
        const std::string html = ReadFile(root / file);
        if (html.empty()) continue;
        THelpPage page;
        page.File = file;
        ReadHead(html, page);
        if (page.Title.empty()) page.Title = file;
        pages_.push_back(std::move(page));
    }
    if (pages_.empty()) {
        error_ = kMissingMessage + folder;
        return false;
    }
    // emplace keeps the entry already there, so a topic claimed by two pages goes to the one whose
    // file name sorts first.
    for (const THelpPage& page : pages_)
        for (int topic : page.Topics) topics_.emplace(topic, page.File);

    std::istringstream lines(ReadFile(root / kContentsFile));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t indent = line.find_first_not_of(' ');
        const std::string text = Trim(line);
        if (text.empty()) continue;
        // Two blanks make a level and an odd one is dropped: four give level 2, three give level
        // 1. On a blank line indent is no position, but such lines are skipped above.
        const int level = int(indent / 2);
        // A line that neither starts with # nor names a loaded page exactly is left out of the
        // tree.
        if (text[0] == '#') {
            contents_.push_back({Trim(text.substr(1)), "", level});
        } else if (const THelpPage* page = Page(text)) {
            contents_.push_back({page->Title, page->File, level});
        }
    }
    BuildIndex();
    return true;
}

// The pointer leads into pages_ and holds until the next Load.
const THelpPage* THelpBook::Page(const std::string& file) const {
    for (const THelpPage& page : pages_)
        if (page.File == file) return &page;
    return nullptr;
}

std::string THelpBook::HomePage() const {
    // Chapter titles have no page and are passed over. When the contents name no page, the first
    // file by name serves as home.
    for (const THelpContentsEntry& entry : contents_)
        if (!entry.Page.empty()) return entry.Page;
    return pages_.empty() ? std::string() : pages_.front().File;
}

std::string THelpBook::PathOf(const std::string& file) const { return (fs::path(folder_) / file).string(); }

std::string THelpBook::ExactPageOfTopic(int topic) const {
    const auto found = topics_.find(topic);
    return found == topics_.end() ? std::string() : found->second;
}

std::string THelpBook::PageOfTopic(int topic) const {
    if (topic <= 0 || pages_.empty()) return {};
    if (std::string exact = ExactPageOfTopic(topic); !exact.empty()) return exact;
    int bestDigits = 0;
    long bestDistance = 0;
    std::string best;
    // More shared digits win over a smaller distance. For topic 3215 with 3190, 3211 and 3218
    // known: 3190 shares one digit, 3211 takes over with three at distance 4, then 3218 with three
    // at distance 3.
    for (const auto& [known, file] : topics_) {
        const int digits = CommonLeadingDigits(topic, known);
        const long distance = std::labs(long(known) - long(topic));
        // topics_ runs upwards, so on a tie the lower topic is already kept.
        if (digits > bestDigits || (digits == bestDigits && digits > 0 && distance < bestDistance)) {
            bestDigits = digits;
            bestDistance = distance;
            best = file;
        }
    }
    return bestDigits > 0 ? best : HomePage();
}

void THelpBook::BuildIndex() {
    for (const THelpPage& page : pages_) {
        index_.push_back({page.Title, page.File});
        for (const std::string& keyword : page.Keywords) index_.push_back({keyword, page.File});
    }
    std::vector<std::pair<std::string, THelpIndexEntry>> keyed;
    keyed.reserve(index_.size());
    // The folded key is stored beside each entry, so the sort need not fold texts again at each
    // comparison. The key is computed before the entry's text is moved away.
    for (THelpIndexEntry& entry : index_) keyed.emplace_back(FoldForSearch(entry.Text), std::move(entry));
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        if (a.second.Text != b.second.Text) return a.second.Text < b.second.Text;
        return a.second.Page < b.second.Page;
    });
    index_.clear();
    // Text and page also take part in the sort, so identical entries, such as a keyword that
    // repeats its page's title, stand side by side and one is kept. The same word from two pages
    // stays twice.
    for (auto& [key, entry] : keyed)
        if (index_.empty() || index_.back().Text != entry.Text || index_.back().Page != entry.Page)
            index_.push_back(std::move(entry));
}

int THelpBook::FindInIndex(const std::string& text) const {
    const std::string wanted = Trim(FoldForSearch(text));
    if (index_.empty()) return -1;
    if (wanted.empty()) return 0;
    // Two passes, so that a start of entry beats a start of word further up: "per" picks
    // "Périodes" even though "Adresse personnelle" sorts before it.
    for (std::size_t i = 0; i < index_.size(); ++i)
        if (FoldForSearch(index_[i].Text).starts_with(wanted)) return int(i);
    for (std::size_t i = 0; i < index_.size(); ++i)
        for (const std::string& word : Words(FoldForSearch(index_[i].Text)))
            if (word.starts_with(wanted)) return int(i);
    return -1;
}

std::vector<THelpSearchHit> THelpBook::Search(const std::string& query) const {
    std::vector<std::string> words;
    for (std::string& word : Words(FoldForSearch(query)))
        if (QString::fromStdString(word).size() > 1) words.push_back(std::move(word));
    std::vector<THelpSearchHit> hits;
    if (words.empty()) return hits;
    for (const THelpPage& page : pages_) {
        int total = 0;
        bool all = true;
        for (const std::string& word : words) {
            const int count = Occurrences(page.Text, word);
            if (count == 0) {
                all = false;
                break;
            }
            total += count;
        }
        if (all) hits.push_back({page.File, page.Title, total});
    }
    // Pages equal in count and folded title keep the order of pages_, that of their file names.
    std::stable_sort(hits.begin(), hits.end(), [](const THelpSearchHit& a, const THelpSearchHit& b) {
        if (a.Count != b.Count) return a.Count > b.Count;
        return FoldForSearch(a.Title) < FoldForSearch(b.Title);
    });
    return hits;
}

}  // namespace vesora::help
