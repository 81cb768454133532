/*
 * Keeps a bounded queue of log records and serves it to an engine through three hooks, each given
 * the store as its context. A mutex guards the queue, so entries may arrive on one thread while
 * another counts or reads them. The engine pointer is outside that mutex, so Install and Uninstall
 * must not overlap.
 */
#include "engine/server/server_log_store.h"

#include "engine/core/data_engine.h"

namespace vesora {

TServerLogStore::TServerLogStore(std::size_t capacity, TEcho echo)
    : Capacity(capacity == 0 ? 1 : capacity), Echo(std::move(echo)) {}

TServerLogStore::~TServerLogStore() {
    Uninstall();
}

void TServerLogStore::Add(const TLogRecord& record) {
    {
        std::lock_guard guard(Mutex);
        Records.push_back(record);
        // With a capacity of 3, a fourth record drops the first, and the old number 2 becomes
        // number 1.
        while (Records.size() > Capacity)
            Records.pop_front();
    }
    // Runs after the lock is released, so a slow echo delays no reader and may itself call Count
    // or Entries without deadlock.
    if (Echo) Echo(FormatLogLine(UnpackLogRecord(record)));
}

int32_t TServerLogStore::Count() const {
    std::lock_guard guard(Mutex);
    return static_cast<int32_t>(Records.size());
}

void TServerLogStore::Record(int32_t number, TLogRecord& record) const {
    std::lock_guard guard(Mutex);
    if (number >= 1 && static_cast<std::size_t>(number) <= Records.size()) record = Records[number - 1];
}

std::vector<TLogEntry> TServerLogStore::Entries() const {
    std::lock_guard guard(Mutex);
    std::vector<TLogEntry> entries;
    entries.reserve(Records.size());
    for (const TLogRecord& record : Records)
        entries.push_back(UnpackLogRecord(record));
    return entries;
}

void TServerLogStore::Install(TDataEngine& engine) {
    Uninstall();
    Engine = &engine;
    engine.SetServerLogEventHandler(this, [](void* context, TServerLogRecord record) {
        static_cast<TServerLogStore*>(context)->Add(record);
    });
    engine.SetServerLogCountHandler(
        this, [](void* context) { return static_cast<TServerLogStore*>(context)->Count(); });
    engine.SetServerLogRecordHandler(this, [](void* context, int32_t number, TServerLogRecord& record) {
        static_cast<TServerLogStore*>(context)->Record(number, record);
    });
}

void TServerLogStore::Uninstall() {
    if (Engine == nullptr) return;
    // Another owner may have taken a hook since Install, so each is cleared only while its context
    // is still this store.
    if (Engine->Hooks().ServerLogEvent.Context == this) Engine->SetServerLogEventHandler(nullptr, nullptr);
    if (Engine->Hooks().ServerLogCount.Context == this) Engine->SetServerLogCountHandler(nullptr, nullptr);
    if (Engine->Hooks().ServerLogRecord.Context == this) Engine->SetServerLogRecordHandler(nullptr, nullptr);
    Engine = nullptr;
}

}  // namespace vesora
