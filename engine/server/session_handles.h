// The handles a main-port session gives its client for the objects it opens
// on the server: databases, cursors, statements, BLOBs and filters. A handle
// is a number from the session's own table, never an address: a value the
// table does not hold, one of another kind, or one whose object was freed
// names nothing, and the request that sent it fails with
// VDB_REMOTEINVREQUEST. Another session's handles mean nothing here.
//
// While a request waits for its client's answer to a callback, the client
// may send other requests on the same connection. What the waiting request
// is using is marked in use for that time (TInUse); a nested request that
// would release a marked handle fails with VDB_REMOTEINVREQUEST, so nothing
// is freed under the request that still works with it. Every handle a
// request resolves is noted; a request served inside another's callback wait
// marks the handles the waiting requests noted for its own time
// (TNestedRequest).
//
// The table is used by the one thread that serves the session; it has no lock.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace vesora {

class TDataEngine;

enum class THandleKind : uint8_t { Database, Cursor, Statement, Blob, Filter };

class TSessionHandles {
public:
    explicit TSessionHandles(TDataEngine& engine) : Engine(engine) {}

    // A new handle for the object: never 0, never one the table holds.
    uint32_t Add(THandleKind kind, void* object);
    // The handle the table already holds for the object as that kind, or 0.
    uint32_t Find(THandleKind kind, const void* object) const;
    // The object of a handle of that kind; VDB_REMOTEINVREQUEST otherwise.
    void* Resolve(THandleKind kind, uint32_t handle) const;
    template <typename T>
    T& Get(THandleKind kind, uint32_t handle) const {
        return *static_cast<T*>(Resolve(kind, handle));
    }
    // Takes the handle out and returns its object, for the caller to free;
    // VDB_REMOTEINVREQUEST when it names nothing of that kind or is in use.
    void* Remove(THandleKind kind, uint32_t handle);
    // Forgets every handle of the object, which went with its owner (the
    // cursors of a closed database). Whoever frees an owner first asks
    // InUse of what it holds.
    void Forget(const void* object);
    // Whether a request marked the object in use.
    bool InUse(const void* object) const;
    void Clear() {
        Entries.clear();
        Named.clear();
    }
    std::size_t Count() const { return Entries.size(); }

    // Marks a handle's object in use for the life of the guard. Guards nest.
    class TInUse {
    public:
        TInUse(TSessionHandles& table, uint32_t handle);
        ~TInUse();
        TInUse(const TInUse&) = delete;
        TInUse& operator=(const TInUse&) = delete;

    private:
        TSessionHandles& Table;
        uint32_t Handle;
    };

    // A request served outside any callback wait starts with nothing noted.
    void StartRequest() { Named.clear(); }
    // A request served inside the callback wait of others: it starts with
    // nothing noted and holds what they noted in use until it ends; then
    // their notes are theirs again. (A nested request never ends the session.)
    class TNestedRequest {
    public:
        explicit TNestedRequest(TSessionHandles& table);
        ~TNestedRequest();
        TNestedRequest(const TNestedRequest&) = delete;
        TNestedRequest& operator=(const TNestedRequest&) = delete;

    private:
        TSessionHandles& Table;
        std::vector<uint32_t> Waiting;
    };

private:
    struct TEntry {
        THandleKind Kind;
        void* Object;
        int32_t Uses = 0;
    };

    TDataEngine& Engine;
    std::map<uint32_t, TEntry> Entries;
    uint32_t Next = 1;
    // The handles the request being served resolved.
    mutable std::vector<uint32_t> Named;
    void Mark(const std::vector<uint32_t>& handles, int32_t change);
};

}  // namespace vesora
