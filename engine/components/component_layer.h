// Start-up and shut-down of the component layer: the program (and every test
// that uses the components) calls them as a pair, before and after all other
// use of the engine components; nothing happens in static initialisers.
//
// Start-up creates the process's engine component (its engine object becomes
// the process's engine) and the inactive session component named "Default";
// GetEngineComponent and GetDefaultSession return them. Shut-down frees the
// engine component, which closes and frees every session, the default one
// included, and gives the process its previous engine object back.
#pragma once

namespace vesora {

namespace vdbtb {

void StartComponentLayer();
void StopComponentLayer();

}  // namespace vdbtb

// The pair as a scope: start-up in the constructor, shut-down in the destructor.
class TComponentLayerScope {
public:
    TComponentLayerScope() { vdbtb::StartComponentLayer(); }
    ~TComponentLayerScope() { vdbtb::StopComponentLayer(); }
    TComponentLayerScope(const TComponentLayerScope&) = delete;
    TComponentLayerScope& operator=(const TComponentLayerScope&) = delete;
};

}  // namespace vesora
