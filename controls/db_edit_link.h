// What the date and calculator buttons need of a database edit beside its
// text: the state of the dataset behind its data source, and its field.
// The data-aware edits provide it; a plain edit has none.
#pragma once

#include "platform/ui/clock.h"

namespace vesora {

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

class TDbEditLink {
public:
    virtual ~TDbEditLink() = default;
    // The edit has a data source with a dataset.
    virtual bool HasDataSet() const = 0;
    virtual TDataSetState State() const = 0;
    // The data source puts its dataset in edit state by itself on a change.
    virtual bool AutoEdit() const = 0;
    // Puts the dataset in edit state.
    virtual void Edit() = 0;
    virtual void SetFieldDate(ui::Date date) = 0;
    virtual void SetFieldFloat(double value) = 0;
};

}  // namespace vesora
