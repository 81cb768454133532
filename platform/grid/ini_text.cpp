// The in-memory ini text of saved layouts.
#include "platform/grid/ini_text.h"

#include <charconv>

#include "platform/os/text_case.h"

namespace vesora::grid {

namespace {

// Only a blank at either end becomes "\s", because Parse trims each line and could lose it there;
// blanks inside stay as they are. The value " a b" is stored as "\sa b". Backslashes are doubled
// so that Unescape can tell a stored one from the start of an escape.
std::string Escape(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        const bool edge = (i == 0 || i + 1 == value.size()) && c == ' ';
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (edge) out += "\\s";
        else out += c;
    }
    return out;
}

// No value is refused: a backslash that ends the text, or one before an unknown letter, stays in
// the result. So "\q" comes back as "\q", while "\\n" gives a backslash and an "n", because the
// loop steps over both characters of a pair at once.
std::string Unescape(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i]) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 's': out += ' '; break;
            case '\\': out += '\\'; break;
            default:
                out += '\\';
                out += value[i];
        }
    }
    return out;
}

}  // namespace

TIniText TIniText::Parse(std::string_view text) {
    TIniText ini;
    if (text.size() > kMaxTextBytes) text = text.substr(0, kMaxTextBytes);
    TSection* current = nullptr;
    bool skipping = false;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string line = Trim(text.substr(at, end - at));
        at = end + 1;
        if (line.empty() || line[0] == ';') continue;
        if (line.front() == '[') {
            // A broken header turns skipping on until the next good one; otherwise the keys below
            // it would land in the section before it. "[]" counts as broken, being shorter than
            // three characters.
            if (line.back() != ']' || line.size() < 3) {
                skipping = true;
                continue;
            }
            const std::string name = line.substr(1, line.size() - 2);
            // A header that comes again adds to the section already there. The pointer is looked
            // up anew at each header, since Add may move the vector's storage. Add refuses a name
            // such as "a]b", and the keys under it are then skipped.
            current = ini.Find(name);
            if (current == nullptr) current = ini.Add(name);
            skipping = current == nullptr;
            continue;
        }
        if (skipping || current == nullptr) continue;
        const std::size_t equal = line.find('=');
        if (equal == std::string::npos || equal == 0) continue;
        const std::string key = Trim(std::string_view(line).substr(0, equal));
        std::string_view raw = std::string_view(line).substr(equal + 1);
        if (raw.size() > kMaxValueBytes) continue;
        bool replaced = false;
        // A repeated key takes the later value but keeps its first place in the order. This works
        // in a full section too, as only new keys count against the limit.
        for (TEntry& entry : current->Entries)
            if (SameText(entry.Key, key)) {
                entry.Value = Unescape(raw);
                replaced = true;
            }
        if (!replaced && current->Entries.size() < kMaxKeysPerSection)
            current->Entries.push_back({key, Unescape(raw)});
    }
    return ini;
}

// Values are held unescaped in memory and pass through Escape only here.
std::string TIniText::Text() const {
    std::string out;
    for (const TSection& section : sections_) {
        out += '[' + section.Name + "]\n";
        for (const TEntry& entry : section.Entries) out += entry.Key + '=' + Escape(entry.Value) + '\n';
        out += '\n';
    }
    return out;
}

const TIniText::TSection* TIniText::Find(std::string_view section) const {
    for (const TSection& s : sections_)
        if (SameText(s.Name, section)) return &s;
    return nullptr;
}

TIniText::TSection* TIniText::Find(std::string_view section) {
    for (TSection& s : sections_)
        if (SameText(s.Name, section)) return &s;
    return nullptr;
}

// Names are not checked for duplicates here, so callers first use Find or EraseSection. The
// returned pointer holds only until sections_ changes size.
TIniText::TSection* TIniText::Add(std::string_view section) {
    if (sections_.size() >= kMaxSections || section.empty() || section.find_first_of("[]\r\n") != std::string::npos)
        return nullptr;
    sections_.push_back({std::string(section), {}});
    return &sections_.back();
}

bool TIniText::HasSection(std::string_view section) const { return Find(section) != nullptr; }

std::vector<std::string> TIniText::Sections() const {
    std::vector<std::string> names;
    for (const TSection& s : sections_) names.push_back(s.Name);
    return names;
}

std::vector<std::string> TIniText::Keys(std::string_view section) const {
    std::vector<std::string> keys;
    if (const TSection* s = Find(section))
        for (const TEntry& e : s->Entries) keys.push_back(e.Key);
    return keys;
}

bool TIniText::HasKey(std::string_view section, std::string_view key) const {
    if (const TSection* s = Find(section))
        for (const TEntry& e : s->Entries)
            if (SameText(e.Key, key)) return true;
    return false;
}

// The fallback stands for a missing section or key only; a key stored with an empty value gives
// the empty text.
std::string TIniText::Read(std::string_view section, std::string_view key, std::string_view fallback) const {
    if (const TSection* s = Find(section))
        for (const TEntry& e : s->Entries)
            if (SameText(e.Key, key)) return e.Value;
    return std::string(fallback);
}

// A number out of range gives the fallback and is not clamped: "12" with a maximum of 10 does not
// become 10. The fallback itself is not checked, so a caller can pass -1 with a minimum of 0 to
// recognise a missing or bad value.
int TIniText::ReadInteger(std::string_view section, std::string_view key, int fallback, int minimum,
                          int maximum) const {
    const std::string text = Trim(Read(section, key));
    long long value = 0;
    // The number must use up the whole text, so "12x" fails. Reading into a long long lets the
    // range test catch values too large for int before the cast.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return fallback;
    if (value < minimum || value > maximum) return fallback;
    return int(value);
}

bool TIniText::ReadBool(std::string_view section, std::string_view key, bool fallback) const {
    const std::string text = Trim(Read(section, key));
    if (SameText(text, "True") || text == "1") return true;
    if (SameText(text, "False") || text == "0") return false;
    return fallback;
}

void TIniText::Write(std::string_view section, std::string_view key, std::string_view value) {
    // These checks come before Add, so that a refused key or value does not leave an empty section
    // behind.
    if (key.empty() || key.find_first_of("=\r\n") != std::string::npos || value.size() > kMaxValueBytes) return;
    TSection* s = Find(section);
    if (s == nullptr) s = Add(section);
    if (s == nullptr) return;
    for (TEntry& e : s->Entries)
        if (SameText(e.Key, key)) {
            e.Value = std::string(value);
            return;
        }
    if (s->Entries.size() < kMaxKeysPerSection) s->Entries.push_back({std::string(key), std::string(value)});
}

void TIniText::WriteInteger(std::string_view section, std::string_view key, int value) {
    Write(section, key, std::to_string(value));
}

void TIniText::WriteBool(std::string_view section, std::string_view key, bool value) {
    Write(section, key, value ? "True" : "False");
}

void TIniText::EraseSection(std::string_view section) {
    std::erase_if(sections_, [&](const TSection& s) { return SameText(s.Name, section); });
}

// Erasing first frees the name and a place under the section limit. A replaced section therefore
// moves to the end of the order, and its old keys are dropped, not mixed with the new ones.
void TIniText::Merge(const TIniText& other) {
    for (const TSection& section : other.sections_) {
        EraseSection(section.Name);
        if (TSection* s = Add(section.Name)) s->Entries = section.Entries;
    }
}

}  // namespace vesora::grid
