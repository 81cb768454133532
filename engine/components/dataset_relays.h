// The relays of the engine cursor's progress, step-progress, log and
// data-lost callbacks to a dataset's events. Each is installed with the
// dataset as its context, calls its event only when one is assigned, and
// lets the engine go on. A relay scope takes the relays off the cursor again
// when the operation that installed them ends, on every path, so that a
// later operation on the same cursor never reaches an event it did not ask
// for.
#pragma once

#include <cstdint>
#include <string>

#include "engine/components/vdb_dataset.h"
#include "engine/tables/data_cursor.h"

namespace vesora::relays {

template <TProgressEvent TVdbDataSet::*Event>
void Progress(void* Context, int32_t Percent) {
    auto* dataset = static_cast<TVdbDataSet*>(Context);
    if (dataset->*Event) (dataset->*Event)(dataset, static_cast<uint16_t>(Percent));
}

template <TStepProgressEvent TVdbDataSet::*Event>
void StepProgress(void* Context, const std::string& Step, int32_t Percent) {
    auto* dataset = static_cast<TVdbDataSet*>(Context);
    if (dataset->*Event) (dataset->*Event)(dataset, Step, static_cast<uint16_t>(Percent));
}

template <TLogEvent TVdbDataSet::*Event>
void Log(void* Context, const std::string& Message) {
    auto* dataset = static_cast<TVdbDataSet*>(Context);
    if (dataset->*Event) (dataset->*Event)(dataset, Message);
}

inline void DataLost(void* Context, TDataLossCause Cause, const std::string& ContextText, bool& Continue,
                     bool& StopAsking) {
    auto* dataset = static_cast<TVdbDataSet*>(Context);
    if (dataset->OnDataLost) dataset->OnDataLost(dataset, Cause, ContextText, Continue, StopAsking);
}

// Installs relays on a cursor for one operation and removes them at its end.
class TRelayScope {
public:
    TRelayScope(TDataCursor& Cursor, TVdbDataSet& DataSet) : FCursor(Cursor), FDataSet(DataSet) {}
    ~TRelayScope() {
        FCursor.SetProgressHandler(nullptr, nullptr);
        FCursor.SetStepProgressHandler(nullptr, nullptr);
        FCursor.SetLogHandler(nullptr, nullptr);
        FCursor.SetDataLostHandler(nullptr, nullptr);
    }
    TRelayScope(const TRelayScope&) = delete;
    TRelayScope& operator=(const TRelayScope&) = delete;

    template <TProgressEvent TVdbDataSet::*Event>
    void Progress() {
        FCursor.SetProgressHandler(&FDataSet, &relays::Progress<Event>);
    }
    template <TStepProgressEvent TVdbDataSet::*Step, TLogEvent TVdbDataSet::*Message>
    void StepsAndLog() {
        FCursor.SetStepProgressHandler(&FDataSet, &relays::StepProgress<Step>);
        FCursor.SetLogHandler(&FDataSet, &relays::Log<Message>);
    }
    void DataLost() { FCursor.SetDataLostHandler(&FDataSet, &relays::DataLost); }

private:
    TDataCursor& FCursor;
    TVdbDataSet& FDataSet;
};

}  // namespace vesora::relays
