// The document editor's own texts: the rows of the program's translation
// table under the editor's form ("TFormEditarDocRtf") and its page-selection
// dialog ("TFormEditarDocRtfPages"), applied when they are made even though
// their design texts are French already. A hint "short|long" gives the
// tooltip its short part and the status line its long part.
#pragma once

#include <string>

#include "foundation/forms/base_form.h"

namespace vesora::notes {

// Applies the rows of branch (a form class of the table) to form; nothing
// without a table.
void ApplyEditorTexts(tFormBase& form, const std::string& branch);

}  // namespace vesora::notes
