/*
 * Answers the record windows' questions about datasets by asking the data module, which must
 * outlive this object. The destructor empties the shared slot only if this object is in it, so
 * services installed by others stay.
 */
#include "data/forms/window_services.h"

#include "data/data_module.h"

namespace vesora {

TModuleWindowServices::TModuleWindowServices(const TFormModuloDatos& module) : module_(module) {
    if (ShellServices().DataModule == nullptr) ShellServices().DataModule = this;
}

TModuleWindowServices::~TModuleWindowServices() {
    if (ShellServices().DataModule == this) ShellServices().DataModule = nullptr;
}

int TModuleWindowServices::GetModuleIdOfDataSet(const TDataSet* dataSet) const {
    return module_.GetModuleIdOfDataSet(dataSet);
}

bool TModuleWindowServices::IsFieldExcluded(const TDataSet* dataSet, int use, const std::string& fieldName) const {
    return dataSet != nullptr && module_.IsFieldExcluded(*dataSet, use, fieldName);
}

}  // namespace vesora
