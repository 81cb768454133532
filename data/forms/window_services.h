// The record windows' view of the data module (which module a dataset
// belongs to, which of its fields stay out of field lists), installed in
// the program's services for as long as the object lives.
#pragma once

#include "foundation/windows/shell_services.h"

namespace vesora {

class TFormModuloDatos;

class TModuleWindowServices : public TDataModuleServices {
public:
    // Installs itself unless services are installed already (a test's own).
    explicit TModuleWindowServices(const TFormModuloDatos& module);
    ~TModuleWindowServices() override;
    TModuleWindowServices(const TModuleWindowServices&) = delete;
    TModuleWindowServices& operator=(const TModuleWindowServices&) = delete;

    int GetModuleIdOfDataSet(const TDataSet* dataSet) const override;
    bool IsFieldExcluded(const TDataSet* dataSet, int use, const std::string& fieldName) const override;

private:
    const TFormModuloDatos& module_;
};

}  // namespace vesora
