// What the record windows ask of the program around them: the data module
// (which module a dataset belongs to, which of its fields stay out of field
// lists), the report header and footer texts, the common popup menu of memo
// controls with its maximise item, and whether the program's main window is
// in sight. The shell and the data layer install theirs at start-up; until then a dataset belongs to no module, no field is
// left out, the header is the program's title and the footer is empty.
#pragma once

#include <QPointer>
#include <functional>
#include <string>

class QAction;
class QMenu;

namespace vesora {

class TDataSet;

class TDataModuleServices {
public:
    virtual ~TDataModuleServices() = default;
    // The module number of one of the data module's module datasets, 0 for any other.
    virtual int GetModuleIdOfDataSet(const TDataSet* dataSet) const = 0;
    // Whether the field stays out of field lists for that use (1: the find dialog).
    virtual bool IsFieldExcluded(const TDataSet* dataSet, int use, const std::string& fieldName) const = 0;
};

struct TShellServices {
    TDataModuleServices* DataModule = nullptr;
    std::function<std::string()> ReportHeaderText;
    std::function<std::string()> ReportFooterText;
    // The common popup menu of memo controls and its maximise item (whose
    // request flag is Comun::Globals().MemoMaximizing).
    QPointer<QMenu> MenuMemo;
    QPointer<QAction> OpcMemoMaximizar;
};
TShellServices& ShellServices();

int GetModuleIdOfDataSet(const TDataSet* dataSet);
bool IsFieldExcluded(const TDataSet* dataSet, int use, const std::string& fieldName);
// The module's name from the common value lists ("Adresses" for 2); "" for
// a number outside them or before the lists are filled.
std::string ModuleName(int moduleId);
std::string ReportHeaderText();
std::string ReportFooterText();

// Whether the program is out of sight: its main window minimised or hidden.
// A window opened then stays on top of other windows.
bool ApplicationOutOfSight();

}  // namespace vesora
