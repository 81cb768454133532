// The engine session's plain settings and marks.
#include "engine/core/data_session.h"

#include "engine/core/data_engine.h"
#include "engine/core/os_services.h"

namespace vesora {

TDataSession::TDataSession(TDataEngine& engine) : PrivateDirectory(vdblb::GetTempDir()), Engine_(engine) {}

TDataSession::~TDataSession() = default;

void TDataSession::SetComponentContext(bool value) {
    if (ComponentContext_ == value) return;
    ComponentContext_ = value;
}

bool TDataSession::IsServerSession() const { return Engine_.IsServerEngine() && !ComponentContext_; }

int32_t TDataSession::GetProgressStepPercent() const {
    return ProgressSteps == 0 ? 100 : 100 / ProgressSteps;
}

std::string TDataSession::GetPrivateDir() const {
    std::string directory = PrivateDirectory.empty() ? vdblb::GetCurrentDir() : PrivateDirectory;
    if (directory.empty() || directory.back() != '/') directory += '/';
    return directory;
}

}  // namespace vesora
