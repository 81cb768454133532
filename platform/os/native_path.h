// Paths as the engine writes them and as the disk holds them. The engine
// accepts "\" and "/" alike as delimiters and compares file and directory
// names without regard to letter case; a Linux directory holds one exact
// spelling of each name. Every engine path passes through here before it
// reaches the system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vesora {

// The path with every "\" turned into "/" and nothing else changed: for
// relative paths and names that are joined to a folder later.
std::string NativeDelimiters(std::string_view path);

// The path with blanks trimmed at both ends, every "\" turned into "/",
// made absolute against the current directory, with "." and "name/.."
// components and repeated or trailing delimiters removed. An empty path stays
// empty.
std::string NativePath(std::string_view path);

// The native path whose every component is the spelling on disk of the given
// component, letter case ignored; an exact spelling wins, else the first
// matching name in byte order. From the first component that exists in no
// spelling on, the rest is kept as given (a file about to be created).
std::string ResolvePathNoCase(std::string_view path);

// What resolving a path saw of the name it returns, when it looked: the
// type and mode of what is there (a link not followed), or 0 when nothing is
// there in any spelling. A name found by its spelling in a directory listing
// was not looked at. What is there is also told by its device, inode and
// last change of attributes (0 when nothing is there).
struct TPathLook {
    bool Looked = false;
    uint32_t Mode = 0;
    uint64_t Device = 0;
    uint64_t Inode = 0;
    int64_t ChangeSeconds = 0;
    int64_t ChangeNanoseconds = 0;
};
std::string ResolvePathNoCase(std::string_view path, TPathLook& look);

// The same for the directory part only; the last component is kept as given
// (the name a rename or an exclusive create is about to make).
std::string ResolveParentNoCase(std::string_view path);

// The name's case folding (Unicode simple folding of its UTF-8 characters;
// bytes that are not UTF-8 stay as they are). Two names are equal without
// regard to case when their foldings are equal.
std::string FoldNameCase(std::string_view name);
bool EqualNamesNoCase(std::string_view a, std::string_view b);

}  // namespace vesora
