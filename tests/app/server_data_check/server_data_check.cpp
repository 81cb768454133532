// The office test's look at the server's data, from outside the programs:
//
//   server_data_check read remote <port> <user> <password>
//       Reads the contacts, alarms and cards through vesora-server, as a
//       user of the database "VadovuDovMU" reads them.
//   server_data_check read local <data folder>
//       Reads the same from the folder's files, without a server.
//   server_data_check verify <data folder>
//       Runs the engine's verify on every table of the folder and prints
//       each table's record count and each finding.
//
// "read" prints one line per record, sorted, "<table>\t<field>=<value>…", so
// that what the server gives and what the files hold compare as text. Exit
// status 0 when the data read or verified sound, 1 otherwise, 2 on bad
// arguments.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/component_layer.h"
#include "engine/components/database_component.h"
#include "engine/components/query_component.h"
#include "engine/components/session_component.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/tables/data_cursor.h"
#include "foundation/program_constants.h"
#include "platform/db/field.h"
#include "tests/app/server_data_check/one_line.h"

namespace vesora {
namespace {

struct TReadTable {
    const char* Table;
    std::vector<const char*> Fields;
};

const TReadTable kReadTables[] = {{"BdDirecc", {"IdRegistro", "Nombre", "NOTAS", "mFoto"}},
                                  {"BdAvisos", {"IdRegistro", "Descripcion", "FActivo"}},
                                  {"BdFichas", {"IdRegistro", "Descripcion", "Notas"}}};

int Read(TVdbSession& session, TVdbDatabase& database) {
    session.Open();
    session.AddPassword(Constantes::GetTablePassword());
    database.SetSessionName(session.SessionName());
    database.Open();
    std::vector<std::string> lines;
    for (const TReadTable& read : kReadTables) {
        TVdbQuery query(nullptr);
        query.SetSessionName(session.SessionName());
        query.SetDatabaseName(database.DatabaseName());
        query.SetSQL(std::string("SELECT * FROM ") + read.Table);
        query.Open();
        for (query.First(); !query.Eof(); query.Next()) {
            std::string line = read.Table;
            for (const char* field : read.Fields) {
                const TField* value = query.FieldByName(field);
                line += std::string("\t") + field + "=" + (value != nullptr ? OneLine(value->AsString()) : "?");
            }
            lines.push_back(line);
        }
        query.Close();
    }
    database.Close();
    session.Close();
    std::sort(lines.begin(), lines.end());
    for (const std::string& line : lines) std::cout << line << '\n';
    return 0;
}

int Verify(const std::string& folder) {
    TDataEngine engine;
    engine.StartEngine("verification.lck");
    TDataSession& session = *engine.CreateSession();
    session.AddPassword(Constantes::GetTablePassword());
    TDataDirectory& directory = *session.OpenDataDirectory("", folder);
    std::vector<std::string> tables;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string extension = entry.path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
        if (extension == ".dat") tables.push_back(entry.path().stem().string());
    }
    std::sort(tables.begin(), tables.end());
    int faults = 0;
    for (const std::string& table : tables) {
        std::vector<std::string> findings;
        TDataCursor cursor(directory);
        cursor.SetTableName(table);
        cursor.Exclusive = true;
        cursor.SetLogHandler(&findings, [](void* context, const std::string& text) {
            if (!text.starts_with("Verification of table"))
                static_cast<std::vector<std::string>*>(context)->push_back(text);
        });
        const bool sound = cursor.RepairTable({.VerifyOnly = true});
        cursor.OpenCursor();
        std::cout << table << ' ' << cursor.GetTableRecordCount() << (sound && findings.empty() ? " sain" : " ABÎMÉ")
                  << '\n';
        cursor.CloseCursor(false);
        for (const std::string& finding : findings) std::cout << "  " << finding << '\n';
        if (!sound || !findings.empty()) ++faults;
    }
    return faults == 0 ? 0 : 1;
}

// The records through the server or from the folder, as the arguments say;
// 2 when they say neither.
int ReadAsAsked(const std::vector<std::string>& args) {
    TVdbSession session(nullptr);
    session.SetSessionName("Lecture");
    TVdbDatabase database(nullptr);
    database.SetDatabaseName("LectureDb");
    if (args[1] == "remote" && args.size() == 5) {
        session.SetSessionType(stRemote);
        session.SetRemoteAddress("127.0.0.1");
        session.SetRemotePort(std::stoi(args[2]));
        session.SetRemoteUser(args[3]);
        session.SetRemotePassword(args[4]);
        database.SetRemoteDatabase(Constantes::ServerDatabaseName);
        return Read(session, database);
    }
    if (args[1] == "local" && args.size() == 3) {
        database.SetDirectory(args[2]);
        return Read(session, database);
    }
    return 2;
}

}  // namespace
}  // namespace vesora

int main(int argc, char** argv) {
    using namespace vesora;
    const std::vector<std::string> args(argv + 1, argv + argc);
    int status = 2;
    try {
        if (args.size() == 2 && args[0] == "verify") {
            status = Verify(args[1]);
        } else if (args.size() >= 3 && args[0] == "read") {
            TComponentLayerScope components;
            status = ReadAsAsked(args);
        }
    } catch (const std::exception& error) {
        std::cerr << "server_data_check: " << error.what() << '\n';
        return 1;
    }
    if (status == 2)
        std::cerr << "usage: server_data_check read remote <port> <user> <password> | read local <folder> | verify "
                     "<folder>\n";
    return status;
}
