// Layout texts in ini form, held in memory: sections of "key=value" lines.
// A saved layout is one such text; it travels between a grid and the
// layout table whole, never through a file.
//
// Reading is defensive, because a stored text may be cut short, damaged or
// written by another version: lines that are not "key=value" or a section
// header are skipped, as are sections and keys past the limits below, and
// every number is read with bounds and a default. Section and key names
// compare without case. Values are written on one line: a line break, a
// backslash and a leading or trailing blank are escaped, so any text comes
// back as it went in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vesora::grid {

class TIniText {
public:
    static constexpr std::size_t kMaxTextBytes = 4 * 1024 * 1024;
    static constexpr std::size_t kMaxSections = 2000;
    static constexpr std::size_t kMaxKeysPerSection = 2000;
    static constexpr std::size_t kMaxValueBytes = 64 * 1024;

    TIniText() = default;
    // Reads a text; whatever lies past kMaxTextBytes is ignored.
    static TIniText Parse(std::string_view text);
    std::string Text() const;

    bool Empty() const { return sections_.empty(); }
    bool HasSection(std::string_view section) const;
    std::vector<std::string> Sections() const;
    std::vector<std::string> Keys(std::string_view section) const;
    bool HasKey(std::string_view section, std::string_view key) const;

    std::string Read(std::string_view section, std::string_view key, std::string_view fallback = {}) const;
    // The value when it is a whole number within [minimum, maximum], else fallback.
    int ReadInteger(std::string_view section, std::string_view key, int fallback, int minimum, int maximum) const;
    // "True"/"False" and "1"/"0", without case; anything else gives fallback.
    bool ReadBool(std::string_view section, std::string_view key, bool fallback) const;

    // Creates the section and the key when missing; a section or key past
    // the limits is not written.
    void Write(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int value);
    void WriteBool(std::string_view section, std::string_view key, bool value);
    void EraseSection(std::string_view section);
    // Adds every section of other (replacing sections of the same name).
    void Merge(const TIniText& other);

private:
    struct TEntry {
        std::string Key;
        std::string Value;
    };
    struct TSection {
        std::string Name;
        std::vector<TEntry> Entries;
    };
    const TSection* Find(std::string_view section) const;
    TSection* Find(std::string_view section);
    TSection* Add(std::string_view section);

    std::vector<TSection> sections_;
};

}  // namespace vesora::grid
