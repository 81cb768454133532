// What every program of the system sets up before its first window and
// undoes after its last: French names and formats for the toolkit, the
// system's own dialog service, the engine components, and the foundation's
// units over the translation table beside the program file.
#pragma once

#include <memory>

#include "engine/components/component_layer.h"
#include "controls/message_box.h"
#include "platform/ui/ui_services.h"

namespace vesora {

class TProgramUnits {
public:
    // Raises the engine's error when the translation table cannot be opened;
    // nothing stays set up then.
    TProgramUnits();
    ~TProgramUnits();
    TProgramUnits(const TProgramUnits&) = delete;
    TProgramUnits& operator=(const TProgramUnits&) = delete;

private:
    TFormDialogService dialogs_;
    ui::ServicesOverride services_;
    TComponentLayerScope components_;
};

// The units of a program's entry: nullptr, with the reason written to the
// standard error, when they cannot start.
std::unique_ptr<TProgramUnits> StartProgramUnits();

}  // namespace vesora
