// What the main port reads and writes by the client's version: one table of
// client versions against every field that comes and goes with a version,
// each probed through a raw client announcing that version. A field the
// server reads is shown by the request without it being refused (the server
// looked for it past the body) and the request with it served; a field it
// writes is found at its place in the reply. The last row is the version the
// project's own client announces.
//
// Also: a live result's database reaches the client under the handle the
// session already holds for it, at every preparation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "engine/components/remote_client.h"
#include "engine/core/data_file.h"
#include "engine/core/index_file.h"
#include "engine/core/request_codes.h"
#include "engine/core/table_file.h"
#include "engine/server/log_record.h"
#include "tests/engine/server/main_port_fixture.h"

namespace vesora::testing {
namespace {

int32_t Int32Of(const std::string& value) {
    int32_t number = 0;
    std::memcpy(&number, value.data(), std::min<std::size_t>(4, value.size()));
    return number;
}

// Which version-gated fields travel between a client of a version and the server.
struct TFields {
    bool Revision;           // CONNECT reply: the server's revision
    bool ErrorPosition;      // error replies: line and column
    bool TablePassword;      // table description: the table's password
    bool KeepTablesOpen;     // OPENDATADIR request: keep tables open
    bool TransactionTables;  // STARTTRANS request: the list of tables
    bool ParamCount;         // PREPARESTMT reply: parameter count
    bool StatementPosition;  // PREPARESTMT request: line and column bases
    bool ResultDatabase;     // PREPARESTMT reply: the live result's database handle
    bool Plan;               // EXECUTESTMT request: plan wanted (and the plan in the reply)
    bool FilterText;         // ADDCALLBACKFILTER request: the filter's text
    bool FilterTime;         // ACTIVATEFILTER reply: the filter's time
    bool IndexDataLost;      // ADDSECONDARYINDEX request: the data-lost flag
};

struct TVersionRow {
    int64_t Version;
    TFields Fields;
};

// Written from the protocol's history, not from the server's constants.
//                 rev    errpos pwd    keep   trans  params pos    resdb  plan   ftext  ftime  idxlost
const TVersionRow VersionRows[] = {
    {40300, {false, false, false, false, false, false, false, false, false, true, false, false}},
    {40500, {false, false, false, false, false, true, false, false, false, true, false, false}},
    {40800, {false, false, false, false, true, true, false, false, false, true, true, false}},
    {41000, {false, true, false, false, true, true, true, false, false, true, true, false}},
    {41500, {false, true, false, false, true, true, true, false, true, false, true, false}},
    {41600, {false, true, true, false, true, true, true, false, true, false, true, false}},
    {42200, {false, true, true, true, true, true, true, false, true, false, true, false}},
    {42300, {true, true, true, true, true, true, true, false, true, false, true, false}},
    {42600, {true, true, true, true, true, true, true, true, true, false, true, true}},
};

class VersionMatrix : public TMainPort {
protected:
    // What a client of the version sees of every gated field.
    TFields Probe(int64_t version) {
        TFields seen{};
        TRawClient raw(Harness.Port());
        const TWireFrame connected = raw.Connect(version, false, "poste" + std::to_string(version), 1);
        EXPECT_EQ(connected.Code, 0);
        if (connected.Code != 0) return seen;
        // Handle, server version, [revision], edition.
        seen.Revision = connected.Values.size() == 4 && connected.Values.at(2).size() == 4;
        EXPECT_EQ(connected.Values.back(), "VdbVCLCS");
        EXPECT_EQ(raw.Login("ana", "secreta", Harness.EncryptionPassword()), 0);

        // A request served without the field means the server does not look
        // for it; refused for want of a value, the request with it must be served. `read` tells
        // which; the reply is the one that was served.
        auto eitherForm = [&](uint16_t code, const std::vector<std::string>& without,
                              const std::vector<std::string>& with, bool& read) {
            TWireFrame reply = raw.Exchange(code, without);
            // Looked for past the body.
            read = reply.Code == VDB_UNCOMPRESS;
            if (!read) {
                EXPECT_EQ(reply.Code, 0) << "request " << code << " without the field";
                return reply;
            }
            reply = raw.Exchange(code, with);
            EXPECT_EQ(reply.Code, 0) << "request " << code << " with the field";
            return reply;
        };
        auto served = [&](uint16_t code, const std::vector<std::string>& values) {
            const TWireFrame reply = raw.Exchange(code, values);
            EXPECT_EQ(reply.Code, 0) << "request " << code << ": "
                                     << (reply.Values.size() > 5 ? reply.Values[5] : std::string());
            return reply;
        };

        const int32_t database = Int32Of(
            eitherForm(REQUEST_OPENDATADIR, {"Datos"}, {"Datos", Value<uint8_t>(0)}, seen.KeepTablesOpen)
                .Values.at(0));

        eitherForm(REQUEST_STARTTRANS, {Value<int32_t>(database)}, {Value<int32_t>(database), Value<int32_t>(0)},
                   seen.TransactionTables);
        served(REQUEST_ROLLBACKTRANS, {Value<int32_t>(database)});

        // The error body ends with the event name (empty), or with line and column.
        const TWireFrame failed = raw.Exchange(REQUEST_TABLEEXISTS, {Value<int32_t>(database), "a/b"});
        EXPECT_NE(failed.Code, 0);
        seen.ErrorPosition = !failed.Values.empty() && failed.Values.back().size() == 4;

        const int32_t cursor =
            Int32Of(served(REQUEST_CREATECURSOR, {Value<int32_t>(database)}).Values.at(0));
        // Exclusive, for the index it adds.
        const TWireFrame opened = served(
            REQUEST_OPENCURSOR, {Value<int32_t>(cursor), "Clientes", Value<uint8_t>(1), Value<uint8_t>(0)});
        // The data header, then the password (a text) or at once the first field descriptor.
        const auto header = std::find_if(opened.Values.begin(), opened.Values.end(),
                                         [](const std::string& v) { return v.size() == TableHeaderSize; });
        EXPECT_NE(header, opened.Values.end()) << "the first cursor on the table gets the description";
        if (header != opened.Values.end() && header + 1 != opened.Values.end())
            seen.TablePassword = (header + 1)->size() != FieldDescSize;

        // The callback filter: text or not, then its time on activation.
        // Positions go as bookmarks of the cursor's order, the primary one
        // at first: its descriptor follows the index file's header.
        int32_t keySize = 0;
        const auto indexHeader = std::find_if(header == opened.Values.end() ? header : header + 1, opened.Values.end(),
                                              [](const std::string& v) { return v.size() == TableHeaderSize; });
        if (indexHeader != opened.Values.end() && indexHeader + 1 != opened.Values.end() &&
            (indexHeader + 1)->size() == IndexDescSize) {
            TIndexDesc primary;
            std::memcpy(&primary, (indexHeader + 1)->data(), IndexDescSize);
            keySize = primary.KeySize;
        }
        const std::string bookmark(static_cast<std::size_t>(keySize), '\0');
        auto at = [&](std::vector<std::string> rest) {
            std::vector<std::string> values = {Value<int32_t>(cursor), bookmark, Value<uint8_t>(1),
                                               Value<uint8_t>(0)};
            values.insert(values.end(), rest.begin(), rest.end());
            return values;
        };
        const int32_t filter =
            Int32Of(eitherForm(REQUEST_ADDCALLBACKFILTER, {Value<int32_t>(cursor), Value<uint8_t>(0), Value<uint8_t>(0)},
                               {Value<int32_t>(cursor), Value<uint8_t>(0), "Edad > 3", Value<uint8_t>(0)},
                               seen.FilterText)
                        .Values.at(0));
        const TWireFrame activated = served(REQUEST_ACTIVATEFILTER, at({Value<int32_t>(filter)}));
        const TWireFrame deactivated = served(REQUEST_DEACTIVATEFILTER, at({Value<int32_t>(filter)}));
        seen.FilterTime = activated.Values.size() == deactivated.Values.size() + 1;
        served(REQUEST_DROPFILTER, at({Value<int32_t>(filter)}));

        const std::string index(reinterpret_cast<const char*>(&IndexDesc(version)), IndexDescSize);
        eitherForm(REQUEST_ADDSECONDARYINDEX, at({index, Value<uint8_t>(0)}),
                   at({index, Value<uint8_t>(0), Value<uint8_t>(0)}), seen.IndexDataLost);

        served(REQUEST_FREECURSOR, {Value<int32_t>(cursor)});

        // Statements: a DELETE with one parameter (its count, its table), then a live SELECT.
        const int32_t statement = Int32Of(served(REQUEST_CREATESTMT, {Value<int32_t>(database)}).Values.at(0));
        auto prepare = [&](const std::string& sql, bool withPosition) {
            std::vector<std::string> values = {Value<int32_t>(statement),
                                               Value<int32_t>(static_cast<int32_t>(sql.size())), sql,
                                               Value<uint8_t>(1), Value<int32_t>(-1)};
            if (withPosition) {
                values.push_back(Value<int32_t>(1));
                values.push_back(Value<int32_t>(1));
            }
            return values;
        };
        const std::string remove = "DELETE FROM Clientes WHERE Edad = ?";
        const TWireFrame prepared = eitherForm(REQUEST_PREPARESTMT, prepare(remove, false), prepare(remove, true),
                                               seen.StatementPosition);
        // Kind, live, live source, select star, [parameter count], table name.
        seen.ParamCount = prepared.Values.size() == 6 && prepared.Values.at(4).size() == 4;
        if (seen.ParamCount) {
            EXPECT_EQ(Int32Of(prepared.Values.at(4)), 1);
        }
        EXPECT_EQ(prepared.Values.back(), "Clientes");

        const TWireFrame live = served(REQUEST_PREPARESTMT, prepare("SELECT * FROM Clientes", seen.StatementPosition));
        const auto name = std::find(live.Values.begin(), live.Values.end(), "Datos");
        EXPECT_NE(name, live.Values.end()) << "the live result names its database";
        if (name != live.Values.end() && name + 2 < live.Values.end()) {
            // [database handle], result cursor handle, table name.
            seen.ResultDatabase = (name + 2)->size() == 4;
            if (seen.ResultDatabase) {
                EXPECT_EQ(Int32Of(*(name + 1)), database);
            }
        }

        auto execute = [&](bool withPlan) {
            std::vector<std::string> values = {Value<int32_t>(statement), Value<int16_t>(0)};
            if (withPlan) values.push_back(Value<uint8_t>(1));
            for (int n = 0; n < 3; ++n) values.push_back(Value<uint8_t>(0));
            return values;
        };
        const TWireFrame executed = eitherForm(REQUEST_EXECUTESTMT, execute(false), execute(true), seen.Plan);
        if (seen.Plan && executed.Values.size() > 2) {
            // Time, rows, plan.
            EXPECT_EQ(Int32Of(executed.Values.at(2)) + 0u, executed.Values.at(3).size());
            EXPECT_FALSE(executed.Values.at(3).empty());
        }
        served(REQUEST_FREESTMT, {Value<int32_t>(statement)});
        raw.Send(REQUEST_LOGOUT);
        EXPECT_TRUE(raw.ServerClosed());
        return seen;
    }

    // A secondary index on the age of a name of its own for each version.
    static const TIndexDesc& IndexDesc(int64_t version) {
        static std::map<int64_t, TIndexDesc> made;
        auto found = made.find(version);
        if (found == made.end())
            found = made.emplace(version, IndexDef("IndEdad" + std::to_string(version), {EdadNo})).first;
        return found->second;
    }
};

TEST_F(VersionMatrix, EachVersionGetsItsOwnFields) {
    for (const TVersionRow& row : VersionRows) {
        SCOPED_TRACE("client version " + std::to_string(row.Version));
        const TFields seen = Probe(row.Version);
        const TFields& want = row.Fields;
        EXPECT_EQ(seen.Revision, want.Revision) << "revision";
        EXPECT_EQ(seen.ErrorPosition, want.ErrorPosition) << "error position";
        EXPECT_EQ(seen.TablePassword, want.TablePassword) << "table password";
        EXPECT_EQ(seen.KeepTablesOpen, want.KeepTablesOpen) << "keep tables open";
        EXPECT_EQ(seen.TransactionTables, want.TransactionTables) << "transaction tables";
        EXPECT_EQ(seen.ParamCount, want.ParamCount) << "parameter count";
        EXPECT_EQ(seen.StatementPosition, want.StatementPosition) << "statement position";
        EXPECT_EQ(seen.ResultDatabase, want.ResultDatabase) << "result database";
        EXPECT_EQ(seen.Plan, want.Plan) << "plan";
        EXPECT_EQ(seen.FilterText, want.FilterText) << "filter text";
        EXPECT_EQ(seen.FilterTime, want.FilterTime) << "filter time";
        EXPECT_EQ(seen.IndexDataLost, want.IndexDataLost) << "index data lost";
        if (::testing::Test::HasFailure()) break;
    }
}

// The project's client announces the newest row's version, and the server
// serves it that row's replies (which every other test of the port reads).
// The table's description goes with the cursor that opens the table, not
// with the cursors that join it while it is open.
TEST_F(VersionMatrix, OnlyTheCursorOpeningATableGetsItsDescription) {
    TRawClient raw(Harness.Port());
    ASSERT_EQ(raw.Connect().Code, 0);
    ASSERT_EQ(raw.Login("ana", "secreta", Harness.EncryptionPassword()), 0);
    const int32_t database = Int32Of(raw.Exchange(REQUEST_OPENDATADIR, {"Datos", Value<uint8_t>(0)}).Values.at(0));
    const auto describes = [&](int32_t cursor) {
        const TWireFrame opened = raw.Exchange(
            REQUEST_OPENCURSOR, {Value<int32_t>(cursor), "Clientes", Value<uint8_t>(0), Value<uint8_t>(0)});
        EXPECT_EQ(opened.Code, 0);
        return std::any_of(opened.Values.begin(), opened.Values.end(),
                           [](const std::string& v) { return v.size() == TableHeaderSize; });
    };
    int32_t cursors[2];
    for (int32_t& cursor : cursors)
        cursor = Int32Of(raw.Exchange(REQUEST_CREATECURSOR, {Value<int32_t>(database)}).Values.at(0));
    EXPECT_TRUE(describes(cursors[0]));
    EXPECT_FALSE(describes(cursors[1]));
    // Closed by both, the table is opened afresh: described again.
    for (const int32_t cursor : cursors)
        EXPECT_EQ(raw.Exchange(REQUEST_CLOSECURSOR, {Value<int32_t>(cursor)}).Code, 0);
    EXPECT_TRUE(describes(cursors[1]));
}

TEST_F(VersionMatrix, TheProjectsClientAnnouncesTheNewestRow) {
    EXPECT_EQ(vesora::ClientVersion, std::end(VersionRows)[-1].Version);
    TServedClient ana(Harness, "ana");
    TDataDirectory& datos = ana.Open("Datos");
    EXPECT_NE(ErrorCodeOf([&] { ana.Cursor(datos, "Nada", ""); }), 0u);
    const std::vector<TLogEntry> entries = Harness.LogEntries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().ClientVersion, vesora::ClientVersion);
}

// A live result's database is one the client opened: the result names it by
// the client's own handle, however often the statement is prepared, and the
// handles the client holds stay the ones it was given.
TEST_F(VersionMatrix, ALiveResultsDatabaseComesUnderTheClientsOwnHandle) {
    TRawClient raw(Harness.Port());
    ASSERT_EQ(raw.Connect().Code, 0);
    ASSERT_EQ(raw.Login("ana", "secreta", Harness.EncryptionPassword()), 0);
    const int32_t database =
        Int32Of(raw.Exchange(REQUEST_OPENDATADIR, {"Datos", Value<uint8_t>(0)}).Values.at(0));
    const int32_t statement = Int32Of(raw.Exchange(REQUEST_CREATESTMT, {Value<int32_t>(database)}).Values.at(0));
    const std::string sql = "SELECT * FROM Clientes";
    std::vector<int32_t> cursors;
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        const TWireFrame live = raw.Exchange(
            REQUEST_PREPARESTMT, {Value<int32_t>(statement), Value<int32_t>(static_cast<int32_t>(sql.size())), sql,
                                  Value<uint8_t>(1), Value<int32_t>(-1), Value<int32_t>(1), Value<int32_t>(1)});
        ASSERT_EQ(live.Code, 0);
        ASSERT_EQ(Value<uint8_t>(1), live.Values.at(1)) << "the result is live";
        // Kind, live, live source, select star, parameter count, database name, its handle, the cursor's.
        ASSERT_GE(live.Values.size(), 8u);
        EXPECT_EQ(live.Values.at(5), "Datos");
        EXPECT_EQ(Int32Of(live.Values.at(6)), database);
        cursors.push_back(Int32Of(live.Values.at(7)));
    }
    // Only the latest result's cursor is still a handle; the database one holds.
    EXPECT_NE(raw.Exchange(REQUEST_SETTOBEGIN, {Value<int32_t>(cursors[0])}).Code, 0);
    EXPECT_EQ(raw.Exchange(REQUEST_FREESTMT, {Value<int32_t>(statement)}).Code, 0);
    EXPECT_EQ(raw.Exchange(REQUEST_CLOSEDATADIR, {Value<int32_t>(database)}).Code, 0);
    // One use, one close: the handle is gone after it.
    EXPECT_NE(raw.Exchange(REQUEST_CLOSEDATADIR, {Value<int32_t>(database)}).Code, 0);
    EXPECT_NE(raw.Exchange(REQUEST_CREATECURSOR, {Value<int32_t>(database)}).Code, 0);
}

}  // namespace
}  // namespace vesora::testing
