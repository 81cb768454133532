// The main port's requests on databases, passwords, transactions and the
// server itself, each through the project's own client.
#include <gtest/gtest.h>

#include "engine/core/request_codes.h"
#include "engine/server/request_support.h"
#include "tests/engine/server/main_port_fixture.h"

namespace vesora::testing {
namespace {

// Decodes a reply that carries a 32-bit count followed by that many texts. The call must have been
// executed and nothing read from it yet, because the reads consume the reply in order; a count of
// 0 gives an empty list.
std::vector<std::string> NameList(TRemoteCall& call) {
    std::vector<std::string> names(static_cast<std::size_t>(call.ReadInt32()));
    for (std::string& name : names)
        name = call.ReadText();
    return names;
}

using DatabaseRequests = TMainPort;

TEST_F(DatabaseRequests, OpensConfiguredDatabasesUnderTheUsersRights) {
    TServedClient ana(Harness, "ana");
    TDataDirectory& datos = ana.Open("Datos");
    EXPECT_FALSE(datos.IsReadOnly());
    std::vector<std::string> tables;
    datos.GetTableNames(tables);
    EXPECT_EQ(tables, std::vector<std::string>{"Clientes"});
    // The table is stored as "Clientes", so this lookup also shows that table names match without
    // regard to case.
    EXPECT_TRUE(datos.TableExists("clientes", false));
    EXPECT_FALSE(datos.TableExists("Proveedores", false));

    // A database without a read right for the user is as unknown as a missing one.
    EXPECT_EQ(ErrorCodeOf([&] { ana.Open("Secreta"); }), VDB_REMOTENODB);
    EXPECT_EQ(ErrorCodeOf([&] { ana.Open("Nadie"); }), VDB_REMOTENODB);
    // The same database opens for this user, so the refusal above comes from ana's rights and not
    // from a missing database.
    TServedClient jefa(Harness, "jefa");
    EXPECT_NO_THROW(jefa.Open("Secreta"));

    TRemoteCall names(ana.Session(), REQUEST_GETDBNAMES);
    names.Execute();
    EXPECT_EQ(NameList(names), std::vector<std::string>{"Datos"});
    TRemoteCall all(jefa.Session(), REQUEST_GETDBNAMES);
    all.Execute();
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments;
    // the one-name list above needs none.
    EXPECT_EQ(NameList(all), (std::vector<std::string>{"Datos", "Secreta"}));

    // The database's handle goes with its last close.
    ana.Session().CloseDataDirectory(&datos);
    // The request is built by hand with handle 1, the one the test expects the closed database to
    // have had, since datos itself must not be used after its close.
    TRemoteCall stale(ana.Session(), REQUEST_GETTABLENAMES);
    stale.AddInt32(1);
    EXPECT_EQ(ErrorCodeOf([&] { stale.Execute(); }), VDB_REMOTEINVREQUEST);
}

TEST_F(DatabaseRequests, MemoryDatabaseHoldsEveryRight) {
    TServedClient lector(Harness, "lector");
    TDataDirectory& memory = lector.Open("memory");
    std::vector<std::string> names;
    memory.GetTableNames(names);
    EXPECT_TRUE(names.empty());
    // Every right holds in memory, even for a user who may only read elsewhere.
    EXPECT_FALSE(memory.IsReadOnly());
    // Starting and rolling back at once tests the right to a transaction without leaving one open
    // at the end of the session.
    EXPECT_NO_THROW(memory.StartTrans(false));
    EXPECT_NO_THROW(memory.RollbackTrans(false));
}

TEST_F(DatabaseRequests, ServerFacts) {
    TServedClient ana(Harness, "ana");
    TRemoteCall name(ana.Session(), REQUEST_GETSERVERNAME);
    name.Execute();
    EXPECT_EQ(name.ReadText(), "DBSRVR");
    TRemoteCall description(ana.Session(), REQUEST_GETSERVERDESC);
    description.Execute();
    EXPECT_EQ(description.ReadText(), "Vdb Database Server");
    // Each date comes back as the 8 raw bytes of a double, so it is read straight into one without
    // any conversion.
    auto dateOf = [&](TRequestCode code) {
        TRemoteCall call(ana.Session(), code);
        call.Execute();
        double value = 0;
        call.ReadExactly(&value, 8);
        return value;
    };
    // The two sides may differ by 4 ULPs at most, so the harness clock must not move on between
    // the request and the comparison.
    EXPECT_DOUBLE_EQ(dateOf(REQUEST_GETDATETIME), HarnessStart());
    EXPECT_DOUBLE_EQ(dateOf(REQUEST_GETUTCDATETIME), Harness.Clock().UtcNow());
}

TEST_F(DatabaseRequests, ChangePasswordAndDatabaseUser) {
    TServedClient ana(Harness, "ana");
    // Returns the error code of the attempt, 0 when it went through. The new password is the same
    // in each call; only the session and the named user vary.
    auto change = [&](TDataSession& session, const std::string& user) {
        return ErrorCodeOf([&] {
            TRemoteCall call(session, REQUEST_CHANGEPASSWORD);
            call.AddText(user).AddText("nueva");
            call.Execute();
        });
    };
    // Another user's password, even by an administrator: unknown user.
    TServedClient jefa(Harness, "jefa");
    EXPECT_EQ(change(jefa.Session(), "ana"), VDB_REMOTENOUSER);
    // The capitals show that the name is matched to the session's user without regard to case. The
    // check below then asks the server's own configuration whether the new password took effect.
    EXPECT_EQ(change(ana.Session(), "ANA"), 0u);
    EXPECT_TRUE(Harness.Configuration().CheckUserPassword("ana", "nueva"));

    struct TCase {
        std::string Database;
        std::string User;
        uint32_t Error;
        int32_t Rights;
    };
    const TCase cases[] = {
        {"Datos", "ana", 0, AllDatabaseRights},
        {"Datos", "lector", VDB_REMOTENODBUSER, 0},  // not the session's user
        {"Nadie", "ana", VDB_REMOTENODB, 0},
        {"Secreta", "ana", VDB_REMOTENODBUSER, 0},  // no entry for her there
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Database + "/" + c.User);
        // Starts at -1, which is no expected value, so a reply that was never read can't pass for
        // rights.
        int32_t rights = -1;
        EXPECT_EQ(ErrorCodeOf([&] {
                      TRemoteCall call(ana.Session(), REQUEST_GETDBUSER);
                      call.AddText(c.Database).AddText(c.User);
                      call.Execute();
                      // Read inside the guarded call: when Execute raises an error this line is
                      // skipped, and the rights are compared only for the row that expects error
                      // 0.
                      rights = call.ReadInt32();
                  }),
                  c.Error);
        if (c.Error == 0) {
            EXPECT_EQ(rights, c.Rights);
        }
    }
}

TEST_F(DatabaseRequests, TransactionsCommitAndRollBack) {
    TServedClient ana(Harness, "ana");
    TDataDirectory& datos = ana.Open("Datos");
    auto cursor = ana.Cursor(datos, "Clientes");
    datos.StartTrans(false, {"Clientes"});
    Append(*cursor, "Rosa", 30);
    datos.RollbackTrans(false);
    // Rereads the table, so the empty list reflects what the rollback left there and not what the
    // cursor held before.
    cursor->Refresh();
    EXPECT_TRUE(Names(*cursor).empty());

    datos.StartTrans(false);
    Append(*cursor, "Rosa", 30);
    datos.CommitTrans(false, true, false);
    // A second session reads the table, which shows that the commit reached beyond the session
    // that wrote it. Exactly one "Rosa/30" must appear; a second one would mean that the append
    // rolled back above had survived.
    TServedClient other(Harness, "ana");
    auto seen = other.Cursor(other.Open("Datos"), "Clientes");
    EXPECT_EQ(Names(*seen), std::vector<std::string>{"Rosa/30"});
}

TEST_F(DatabaseRequests, TablePasswordFromTheClientsCallback) {
    TTableDefinition definition = ClientesDefinition();
    definition.Encrypted = true;
    definition.Password = "pimienta";
    MakeServedTable(DatosFolder, "Cifrada", definition);
    TServedClient ana(Harness, "ana");
    TDataDirectory& datos = ana.Open("Datos");
    int asked = 0;
    // The handler is a lambda without captures, so its state travels through the untyped pointer.
    // Both members point at locals of this test, which must outlive any call of the handler.
    struct TContext {
        TDataSession* Session;
        int* Asked;
    } context{&ana.Session(), &asked};
    // The server asks through callback 0; the answer adds the password on the
    // same connection, nested in the wait.
    ana.Session().SetPasswordHandler(&context, [](void* raw, TDataSession&) {
        auto& c = *static_cast<TContext*>(raw);
        // Only the first question gets an answer. If the password were not accepted, the second
        // question would return false and end the exchange instead of repeating it.
        if (++*c.Asked > 1) return false;
        c.Session->AddPassword("pimienta");
        return true;
    });
    auto cursor = ana.Cursor(datos, "Cifrada");
    // Checked right after the open, so the single question belongs to opening the table and not to
    // the append or the read that follow.
    EXPECT_EQ(asked, 1);
    Append(*cursor, "Rosa", 30);
    EXPECT_EQ(Names(*cursor), std::vector<std::string>{"Rosa/30"});
}

}  // namespace
}  // namespace vesora::testing
