// Where a server's log entries are kept: the last entries in memory, numbered
// from 1 (the oldest kept) to Count(), each optionally echoed as one line of
// text as it arrives. The server itself keeps no log: it hands every entry to
// the engine's log hook, and answers the administrators' count and record
// requests through the count and record hooks. A store serves those three
// hooks, either through the engine component's events or, installed directly
// on an engine, through the engine's hooks. All operations are thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/server/log_record.h"

namespace vesora {

class TDataEngine;

class TServerLogStore {
public:
    using TEcho = std::function<void(const std::string& line)>;

    explicit TServerLogStore(std::size_t capacity = 10000, TEcho echo = {});
    // Removes the hooks when they are still installed.
    ~TServerLogStore();
    TServerLogStore(const TServerLogStore&) = delete;
    TServerLogStore& operator=(const TServerLogStore&) = delete;

    // Keeps the entry (dropping the oldest beyond the capacity) and echoes it.
    void Add(const TLogRecord& record);
    int32_t Count() const;
    // Record `number` (1 = the oldest kept); untouched when out of range.
    void Record(int32_t number, TLogRecord& record) const;
    // Every entry kept, the oldest first.
    std::vector<TLogEntry> Entries() const;

    // Makes this store the engine's log, count and record hooks, until
    // Uninstall or the store's destruction.
    void Install(TDataEngine& engine);
    void Uninstall();

private:
    const std::size_t Capacity;
    const TEcho Echo;
    mutable std::mutex Mutex;
    std::deque<TLogRecord> Records;
    TDataEngine* Engine = nullptr;
};

}  // namespace vesora
