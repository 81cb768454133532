// Shared by the component tests: the component layer started around each
// test (a fresh engine object each time), and the text of the error an
// action raises.
#pragma once

#include <gtest/gtest.h>
#include <string>

#include "engine/components/component_globals.h"
#include "engine/components/component_layer.h"
#include "engine/components/engine_component.h"
#include "engine/components/session_component.h"
#include "platform/os/exceptions.h"

namespace vesora::testing {

// The message of the exception the action raises; empty when it raises none.
template <typename Action>
std::string ErrorOf(Action action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.Message;
    }
    return std::string();
}

// The path as database components keep it: every "/" written "\".
inline std::string Backslashed(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

class ComponentTest : public ::testing::Test {
protected:
    TComponentLayerScope Layer;
    TVdbEngine& Engine = *vdbtb::GetEngineComponent();
    TVdbSession& Default = *vdbtb::GetDefaultSession();
};

}  // namespace vesora::testing
