// Writing the translation table the program ships beside its file, from the
// rows of the French texts' source (foundation/translation.h), in their
// order. The build runs it through make_translation_table; the table has the
// schema's translation-table structure, no password and no key (rows stay in
// the order they were written).
#pragma once

#include <string>
#include <vector>

#include "foundation/translation.h"

namespace vesora {

// Raises vesora::Exception naming the row (from 1) when a form, component or
// text kind is empty or longer than its column, or a text is empty (the
// table would keep it as NULL, a text not translated yet); nothing is
// written then.
void CheckTranslationRows(const std::vector<TTranslationRow>& rows);

// Writes the table whose data file is path (its index and BLOB files beside
// it), replacing a previous one. The table is made in a private folder beside
// it and moved into place only when complete, so a failure while it is made
// leaves the previous table as it was. Raises vesora::Exception or the
// engine's error.
void WriteTranslationTable(const std::string& path, const std::vector<TTranslationRow>& rows);

}  // namespace vesora
