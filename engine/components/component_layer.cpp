// Start-up and shut-down of the component layer.
#include "engine/components/component_layer.h"

#include "engine/components/component_globals.h"
#include "engine/components/engine_component.h"
#include "engine/components/record_dataset.h"
#include "engine/components/session_component.h"

namespace vesora::vdbtb {

void StartComponentLayer() {
    TVdbEngine* engine = TVdbEngine::Create();
    try {
        // Trigger and error-event handlers see the record through a one-record dataset.
        engine->SetTriggerRecordFactory([] { return std::make_unique<TVdbRecordObject>(); });
        auto session = std::make_unique<TVdbSession>(nullptr);
        session->SetSessionName(DefaultSessionName);
        detail::SetDefaultSession(session.release());
    } catch (...) {
        engine->Free();
        throw;
    }
}

void StopComponentLayer() {
    if (TVdbEngine* engine = GetEngineComponent()) engine->Free();
}

}  // namespace vesora::vdbtb
