// A small thesaurus written by a test: the data file and its index, as the
// thesaurus reader expects them (the index sorted, with each entry's byte
// offset in the data file).
#pragma once

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace vesora::testing {

// word -> its meanings, each "(Kind)|synonym|synonym...".
using TThesaurusEntries = std::map<std::string, std::vector<std::string>>;

inline void WriteThesaurus(const std::string& base, const TThesaurusEntries& entries,
                           const std::string& encoding = "UTF-8") {
    std::string data = encoding + "\n";
    std::string index = encoding + "\n" + std::to_string(entries.size()) + "\n";
    for (const auto& [word, meanings] : entries) {  // std::map keeps the bytes' order
        index += word + "|" + std::to_string(data.size()) + "\n";
        data += word + "|" + std::to_string(meanings.size()) + "\n";
        for (const std::string& meaning : meanings) data += meaning + "\n";
    }
    std::ofstream(base + ".dat", std::ios::binary) << data;
    std::ofstream(base + ".idx", std::ios::binary) << index;
}

}  // namespace vesora::testing
