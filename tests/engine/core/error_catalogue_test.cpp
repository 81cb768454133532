// The error catalogue, the request names and the table version names against
// the reference lists in data/, and the filling of messages from the context.
#include <cerrno>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/data_engine.h"
#include "engine/core/french_errors.h"
#include "tests/support/test_data_dir.h"

namespace vesora {
namespace {

// Checks the engine's code-to-text lookups against tab-separated lists, and the text an error
// carries once it has been raised. ReadTable turns a list into rows of fields and the tests walk
// those rows, feeding the number in the first field to the engine. Messages are tested through
// RaiseCaught, which turns the exception into a value to compare. A list that cannot be opened
// reads as no rows at all, which is why two of the tests assert the row count before looping.
std::vector<std::vector<std::string>> ReadTable(const std::string& name) {
    std::ifstream file(TestDataDir() + "/" + name);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(file, line)) {
        std::vector<std::string> fields;
        std::stringstream stream(line);
        std::string field;
        while (std::getline(stream, field, '\t')) fields.push_back(field);
        // Reading up to a tab yields nothing after a final one, so an empty last field would be
        // lost. A line of "5", tab, "NAME", tab gives two fields in the loop and gets its third,
        // empty one here.
        if (line.ends_with('\t')) fields.emplace_back();
        rows.push_back(fields);
    }
    return rows;
}

// Returns a copy of the exception, so it outlives the handler. If nothing is raised, the test is
// marked as failed but goes on with an error built from the same code.
EVdbEngineError RaiseCaught(TDataEngine& engine, uint32_t code, const TErrorItems& items) {
    try {
        engine.RaiseError(code, items);
    } catch (const EVdbEngineError& e) {
        return e;
    }
    ADD_FAILURE() << "RaiseError returned";
    return EVdbEngineError(code, engine);
}

// error_catalogue.tsv: code, name, message with every context item filled as
// below and the pending OS error 77.
TEST(ErrorCatalogue, EveryCodeHasItsNameAndMessage) {
    const auto rows = ReadTable("error_catalogue.tsv");
    ASSERT_EQ(rows.size(), 112u);
    const TErrorItems items{.RemoteAddress = "srv.example:12005",
                            .UserName = "Usr",
                            .DatabaseName = "Db",
                            .TableName = "Tbl",
                            .FieldName = "Fld",
                            .IndexName = "Idx",
                            .Message = "Msg",
                            .ProcedureName = "Proc",
                            .EventName = "Evt",
                            .Line = 7,
                            .Column = 9};
    TDataEngine engine;
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 3u);
        const auto code = static_cast<uint32_t>(std::stoul(row[0]));
        SCOPED_TRACE(code);
        EXPECT_EQ(TDataEngine::GetErrorName(code), row[1]);
        // Set directly before the call that picks it up, since library calls in between may change
        // errno, and set again for each row so that none depends on what the previous raise left
        // behind.
        errno = 77;
        engine.SetLastOSError();
        const EVdbEngineError error = RaiseCaught(engine, code, items);
        EXPECT_EQ(error.ErrorCode, code);
        EXPECT_EQ(error.Message, "Vdb Engine Error # " + row[0] + " " + row[2]);
        // No items are passed here, yet the text must be filled in the same way: the engine keeps
        // the context of the last raise. This check therefore has to follow RaiseCaught.
        EXPECT_EQ(engine.GetErrorMessage(code), row[2]);
    }
}

// What a user's box shows: every code with a message has its French text,
// names filled in, the code kept, and the parsers' English detail left out.
TEST(ErrorCatalogue, EveryCodeWithAMessageHasItsFrenchText) {
    // The Message text serves as a marker: the search for "Expected" below finds it if the English
    // detail slips into the French text.
    const TErrorItems items{.RemoteAddress = "srv.example:12005", .TableName = "Tbl", .FieldName = "Fld",
                            .IndexName = "Idx", .Message = "Expected column name", .Line = 7, .Column = 9};
    TDataEngine engine;
    for (const auto& row : ReadTable("error_catalogue.tsv")) {
        const auto code = static_cast<uint32_t>(std::stoul(row[0]));
        if (row[2] == "An unknown error occurred") continue;
        SCOPED_TRACE(code);
        const EVdbEngineError error = RaiseCaught(engine, code, items);
        EXPECT_NE(FrenchErrorMessage(error), "Erreur inconnue");
        EXPECT_EQ(FrenchUserMessage(error), "Erreur n\u00B0 " + row[0] + " du moteur de base de donn\u00E9es : " +
                                           FrenchErrorMessage(error));
        // None of the items contains a percent sign, so one found here would be a placeholder left
        // unfilled.
        EXPECT_EQ(FrenchErrorMessage(error).find('%'), std::string::npos);
        // The server's unknown error has no other words than its own.
        if (code != 11279) EXPECT_EQ(FrenchErrorMessage(error).find("Expected"), std::string::npos);
        // The English text decides whether the table's name is due, so messages that do not
        // mention a table are not asked for it.
        if (row[2].find("'Tbl'") != std::string::npos)
            EXPECT_NE(FrenchErrorMessage(error).find("\u00AB Tbl \u00BB"), std::string::npos);
    }
    // Line and column are carried over, while the detail in Message is dropped even though it is
    // filled.
    const TErrorItems parse{.Message = "Expected column name but instead found x", .Line = 1, .Column = 8};
    EXPECT_EQ(FrenchErrorMessage(RaiseCaught(engine, VDB_SQLPARSE, parse)),
              "Erreur de syntaxe dans la requ\u00EAte \u00E0 la ligne 1, colonne 8");
    EXPECT_EQ(FrenchErrorMessage(RaiseCaught(engine, 12345, {})), "Erreur inconnue");
}

// An unknown code is still raised under its own number: 12345 has an empty name, but its message
// starts with "Vdb Engine Error # 12345" and ends with the general text.
TEST(ErrorCatalogue, CodesOutsideTheCatalogue) {
    TDataEngine engine;
    for (uint32_t code : {1u, 8704u, 8707u, 11311u, 12345u, 65535u}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(TDataEngine::GetErrorName(code), "");
        EXPECT_EQ(RaiseCaught(engine, code, {}).Message,
                  "Vdb Engine Error # " + std::to_string(code) + " An unknown error occurred");
    }
    // Named, but without a message; and with a message, but no name.
    EXPECT_EQ(TDataEngine::GetErrorName(11284), "VDB_REMOTECALLBACK");
    EXPECT_EQ(engine.GetErrorMessage(11284), "An unknown error occurred");
    EXPECT_EQ(TDataEngine::GetErrorName(11300), "");
    EXPECT_NE(engine.GetErrorMessage(11300), "An unknown error occurred");
}

// Names go in as plain text and are not read as a format again: the table name "%s%u%n" must stand
// unchanged between its quotes.
TEST(ErrorCatalogue, ContextTextsCannotChangeHowAMessageIsBuilt) {
    TDataEngine engine;
    const EVdbEngineError error =
        RaiseCaught(engine, VDB_KEYVIOL, {.TableName = "%s%u%n", .IndexName = "%s"});
    EXPECT_EQ(error.Message,
              "Vdb Engine Error # 9729 Duplicate key found in the index '%s' of the table '%s%u%n'");
}

TEST(RequestNames, EveryCodeHasItsNameAndNoOtherCodeHasOne) {
    const auto rows = ReadTable("request_names.tsv");
    ASSERT_EQ(rows.size(), 153u);
    // Collects the listed codes so that the sweep below can pass over them and demand an empty
    // name for the other codes from 0 to 1400.
    std::set<uint32_t> named;
    for (const auto& row : rows) {
        const auto code = static_cast<uint32_t>(std::stoul(row[0]));
        named.insert(code);
        EXPECT_EQ(TDataEngine::GetRequestName(code), row[1]) << code;
    }
    for (uint32_t code = 0; code <= 1400; ++code) {
        if (named.contains(code)) continue;
        EXPECT_EQ(TDataEngine::GetRequestName(code), "") << code;
    }
}

TEST(TableVersions, NamesAndValidity) {
    // Indexed by the version number: 0 is "1.00" and 6 is "4.00". Below, 7 is the first number
    // past the end and 255 the largest a byte holds.
    const char* names[] = {"1.00", "1.02", "1.04", "1.08", "2.00", "3.00", "4.00"};
    for (uint8_t version = 0; version < 7; ++version) {
        EXPECT_TRUE(TDataEngine::IsValidTableVersion(version));
        EXPECT_EQ(TDataEngine::GetTableVersionName(version), names[version]);
    }
    for (uint8_t version : {7, 8, 255}) {
        EXPECT_FALSE(TDataEngine::IsValidTableVersion(version));
        EXPECT_EQ(TDataEngine::GetTableVersionName(version), "");
    }
}

}  // namespace
}  // namespace vesora
