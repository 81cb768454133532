// The program's services as the record windows reach them.
#include "foundation/windows/shell_services.h"

#include "foundation/forms/base_form.h"
#include "foundation/program_identity.h"
#include "foundation/options/comun.h"

namespace vesora {

// Gives the record windows one shared set of program services and wraps each lookup with a
// fallback, so callers need not test whether a service is installed.
TShellServices& ShellServices() {
    static TShellServices services;
    return services;
}

int GetModuleIdOfDataSet(const TDataSet* dataSet) {
    const auto* module = ShellServices().DataModule;
    // Without a data module the answer is 0, the same as for a dataset that belongs to no module.
    return module ? module->GetModuleIdOfDataSet(dataSet) : 0;
}

bool IsFieldExcluded(const TDataSet* dataSet, int use, const std::string& fieldName) {
    const auto* module = ShellServices().DataModule;
    return module && module->IsFieldExcluded(dataSet, use, fieldName);
}

std::string ModuleName(int moduleId) {
    const auto& names = Comun::ModuleNames();
    // With three names, 0 to 2 are valid; -1 and 3 give an empty text.
    return moduleId >= 0 && std::size_t(moduleId) < names.size() ? names[std::size_t(moduleId)] : "";
}

std::string ReportHeaderText() {
    const auto& text = ShellServices().ReportHeaderText;
    // An empty function tests false.
    return text ? text() : Versiones::GetProgramTitle();
}

std::string ReportFooterText() {
    const auto& text = ShellServices().ReportFooterText;
    return text ? text() : "";
}

bool ApplicationOutOfSight() {
    QWidget* main = ApplicationMainForm();
    // No main form counts as in sight.
    return main && (main->isMinimized() || !main->isVisible());
}

}  // namespace vesora
