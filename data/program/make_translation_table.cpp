// make_translation_table <table.dat> <source.tsv>...: writes the translation
// table the program ships from the sources of the French texts, their rows
// in the order given. Run by the build.
#include <iostream>
#include <vector>

#include "data/translation_table.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "Usage : make_translation_table <table.dat> <textes.tsv>...\n";
        return 2;
    }
    try {
        std::vector<vesora::TTranslationRow> rows;
        for (int i = 2; i < argc; ++i) {
            auto more = vesora::ReadTranslationSource(argv[i]);
            rows.insert(rows.end(), more.begin(), more.end());
        }
        vesora::WriteTranslationTable(argv[1], rows);
    } catch (const std::exception& error) {
        std::cerr << argv[1] << " : " << error.what() << '\n';
        return 1;
    }
    return 0;
}
