// What a data provider asks of the dataset it reads and resolves updates
// through: statements with parameters, transactions, the table's name,
// indexes and key fields, and the update of one record of a change set.
// Nothing in Vesora connects a provider; datasets that support one
// implement this interface.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/db_types.h"
#include "platform/db/field_defs.h"
#include "platform/db/variant.h"
#include "platform/os/exceptions.h"

namespace vesora {

class TDataSet;

// One parameter of a provider statement.
struct TProviderParam {
    std::string Name;
    TFieldType DataType = ftUnknown;
    Variant Value;
};
using TProviderParams = std::vector<TProviderParam>;

// The error a provider reports for a record it could not update.
class EUpdateError : public EDatabaseError {
public:
    EUpdateError(std::string Message, int ErrorCode, int PreviousError, std::exception_ptr Original)
        : EDatabaseError(std::move(Message)), ErrorCode(ErrorCode), PreviousError(PreviousError),
          OriginalException(std::move(Original)) {}
    int ErrorCode = 0;
    int PreviousError = 0;
    std::exception_ptr OriginalException;
};

class IProviderSupport {
public:
    virtual ~IProviderSupport() = default;

    // The update error for a failure (nullptr: the provider handles it itself).
    virtual std::unique_ptr<EUpdateError> PSGetUpdateException(const std::exception_ptr& E, const EUpdateError* Prev) = 0;
    virtual bool PSIsSQLSupported() = 0;
    virtual bool PSIsSQLBased() = 0;
    virtual std::string PSGetQuoteChar() = 0;
    // Extra attributes the provider sends its clients (none here).
    virtual std::vector<std::pair<std::string, Variant>> PSGetAttributes() { return {}; }
    virtual void PSReset() = 0;
    virtual bool PSInTransaction() = 0;
    virtual void PSStartTransaction() = 0;
    virtual void PSEndTransaction(bool Commit) = 0;
    // The number of rows the statement affected.
    virtual int PSExecuteStatement(const std::string& SQL, const TProviderParams& Params) = 0;
    // Whether the dataset applied the change of Delta's current record itself.
    virtual bool PSUpdateRecord(TUpdateKind UpdateKind, TDataSet* Delta) = 0;
    virtual std::string PSGetTableName() { return {}; }
    virtual void PSSetCommandText(const std::string&) {}
    // The index definitions of the kinds asked (an empty set: every one).
    virtual std::vector<std::unique_ptr<TIndexDef>> PSGetIndexDefs(TIndexOptions) { return {}; }
    virtual std::unique_ptr<TIndexDef> PSGetDefaultOrder() { return nullptr; }
    // The parameters of the dataset's command.
    virtual TProviderParams PSGetParams() { return {}; }
    virtual void PSSetParams(const TProviderParams&) {}
    // Runs the dataset's command.
    virtual void PSExecute() {}
    virtual std::string PSGetKeyFields() { return {}; }
};

}  // namespace vesora
