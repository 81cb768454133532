// A table object of the messaging tables, opened for one operation (with a
// filter when given) and closed on every way out, a pending change cancelled.
#pragma once

#include <memory>
#include <string>

#include "comms/lan_engine.h"
#include "platform/db/dataset.h"
#include "platform/db/variant.h"

namespace vesora::lan {

class TOpenTable {
public:
    TOpenTable(const TTableMaker& make, const char* name, const std::string& filter = "") : table_(make(name)) {
        if (!filter.empty()) {
            table_->SetFilter(filter);
            table_->SetFiltered(true);
        }
        table_->Open();
    }
    ~TOpenTable() {
        try {
            if (table_->State() == dsInsert || table_->State() == dsEdit) table_->Cancel();
            table_->Close();
        } catch (...) {
        }
    }
    TOpenTable(const TOpenTable&) = delete;
    TOpenTable& operator=(const TOpenTable&) = delete;
    TDataSet* operator->() const { return table_.get(); }
    TDataSet& operator*() const { return *table_; }

    bool LocateId(int id) { return table_->Locate("IdRegistro", Variant(id), {}); }

private:
    std::unique_ptr<TDataSet> table_;
};

}  // namespace vesora::lan
