// What a database directory knows of the SQL statements working in it. A
// statement registers with its directory when it is made and unregisters when
// it is freed; the directory frees the statements still registered when the
// directory itself goes. SQL statements live above the table layer and derive
// from this base.
#pragma once

namespace vesora {

class TDataDirectory;

class TStatementBase {
public:
    // Registers with the directory.
    explicit TStatementBase(TDataDirectory& directory);
    // Unregisters, unless the directory already let the statement go.
    virtual ~TStatementBase();
    TStatementBase(const TStatementBase&) = delete;
    TStatementBase& operator=(const TStatementBase&) = delete;

    // Re-points the context object of each assigned statement handler
    // (query progress, progress, step progress, data lost, log).
    virtual void SetHandlerContext(void* context) = 0;
    // A remote session logged in afresh: the statement is made, prepared
    // and (a SELECT) run again on the server, its result cursor kept where
    // it stood. Nothing for a local statement.
    virtual void RenewRemote() {}

    // The directory the statement works in; nullptr once the directory is gone.
    TDataDirectory* Directory() const { return Directory_; }

private:
    friend class TDataDirectory;
    TDataDirectory* Directory_;
};

}  // namespace vesora
