/*
 * Keeps a session's table from handle numbers to objects, with a use count in each entry. Resolve
 * notes the handles a request works with; a nested request takes those notes over, marks them, and
 * puts them back at its end. Remove respects the marks, Forget does not, and neither frees the
 * object.
 */
#include "engine/server/session_handles.h"

#include <algorithm>

#include "engine/core/data_engine.h"

namespace vesora {

// The counter only moves on, so a removed number comes back only after it wraps past 4294967295;
// the loop then skips 0 and numbers still held.
uint32_t TSessionHandles::Add(THandleKind kind, void* object) {
    while (Next == 0 || Entries.count(Next) != 0) ++Next;
    const uint32_t handle = Next++;
    Entries.emplace(handle, TEntry{kind, object});
    return handle;
}

uint32_t TSessionHandles::Find(THandleKind kind, const void* object) const {
    for (const auto& [handle, entry] : Entries)
        if (entry.Kind == kind && entry.Object == object) return handle;
    return 0;
}

void* TSessionHandles::Resolve(THandleKind kind, uint32_t handle) const {
    const auto found = Entries.find(handle);
    if (found == Entries.end() || found->second.Kind != kind) Engine.RaiseError(VDB_REMOTEINVREQUEST);
    Named.push_back(handle);
    return found->second.Object;
}

void* TSessionHandles::Remove(THandleKind kind, uint32_t handle) {
    const auto found = Entries.find(handle);
    // InUse goes by object, so a mark on one handle also blocks removal through another handle of
    // the same object.
    if (found == Entries.end() || found->second.Kind != kind || InUse(found->second.Object))
        Engine.RaiseError(VDB_REMOTEINVREQUEST);
    void* object = found->second.Object;
    Entries.erase(found);
    return object;
}

void TSessionHandles::Forget(const void* object) {
    for (auto it = Entries.begin(); it != Entries.end();)
        it = it->second.Object == object ? Entries.erase(it) : std::next(it);
}

bool TSessionHandles::InUse(const void* object) const {
    for (const auto& [handle, entry] : Entries)
        if (entry.Object == object && entry.Uses > 0) return true;
    return false;
}

TSessionHandles::TInUse::TInUse(TSessionHandles& table, uint32_t handle) : Table(table), Handle(handle) {
    const auto found = Table.Entries.find(handle);
    if (found != Table.Entries.end()) ++found->second.Uses;
}

TSessionHandles::TInUse::~TInUse() {
    const auto found = Table.Entries.find(Handle);
    if (found != Table.Entries.end() && found->second.Uses > 0) --found->second.Uses;
}

void TSessionHandles::Mark(const std::vector<uint32_t>& handles, int32_t change) {
    for (const uint32_t handle : handles) {
        const auto found = Entries.find(handle);
        // A handle noted twice is raised to 2 and lowered twice. One removed meanwhile is skipped.
        if (found != Entries.end()) found->second.Uses = std::max(0, found->second.Uses + change);
    }
}

TSessionHandles::TNestedRequest::TNestedRequest(TSessionHandles& table)
    : Table(table), Waiting(std::move(table.Named)) {
    // A moved-from vector has unspecified contents; clearing makes the nested request start empty.
    Table.Named.clear();
    Table.Mark(Waiting, 1);
}

TSessionHandles::TNestedRequest::~TNestedRequest() {
    Table.Mark(Waiting, -1);
    Table.Named = std::move(Waiting);
}

}  // namespace vesora
