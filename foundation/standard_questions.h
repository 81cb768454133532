// The standard questions and notices of editors: all confirmations with
// " &Oui" / " &Non" and " &Non" as the default answer, through the installed
// message boxes.
#pragma once

#include <string>

namespace vesora {
class TDataSet;
}

namespace vesora::UtilSistema {

bool ConfirmCancelChanges();
// description: shown under the question between double quotes when not empty.
bool ConfirmDeleteRecord(const std::string& description);
// what: "le rapport" when empty.
bool ConfirmPrint(const std::string& what);
// true when the dataset has records; otherwise a warning says so.
bool HasRecords(TDataSet* dataSet);

}  // namespace vesora::UtilSistema
