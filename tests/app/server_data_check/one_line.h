// A record's value on one line of the server tools' output (server_data_check,
// server_user): line ends and the tab that separates fields escaped, so that
// what a server gives and what the files hold compare as text.
#pragma once

#include <string>

namespace vesora {

inline std::string OneLine(const std::string& text) {
    std::string line;
    for (const char c : text) {
        if (c == '\n')
            line += "\\n";
        else if (c == '\r')
            line += "\\r";
        else if (c == '\t')
            line += "\\t";
        else
            line += c;
    }
    return line;
}

}  // namespace vesora
