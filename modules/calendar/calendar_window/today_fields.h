// The fields of the Today table: the columns its statement selects and the
// texts the data module's calculated-fields rule of the table fills (the
// date in words, the days left, the state or action, the type and the
// period). They are declared once on the query, before it first opens.
#pragma once

namespace vesora {

class TDataSet;

// Nothing when the query already has fields or is open.
void DeclareTodayFields(TDataSet& today);

}  // namespace vesora
