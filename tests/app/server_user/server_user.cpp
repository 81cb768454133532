// Another user of the server edition, as a process of its own: the program's
// data module, on a local data folder of its own, logged in to vesora-server
// as the program's server edition logs in, then driven by steps read one a
// line from the standard input, fields separated by tabs:
//
//   ajouter <table> <nom>              a record added with that name
//   modifier <table> <nom> <nouveau>   the record of that name renamed
//   tenir <table> <nom>                the record of that name put in edit
//                                      mode and left there, its lock held
//   supprimer <table> <nom>            the record of that name deleted
//   lire <table>                       every record, "fiche\t<nom>\t<notes>"
//   lot <table> <préfixe> <n>          n records added, each renamed, every
//                                      second one deleted, "fait\t<step>"
//                                      after each write
//
// <table> is BdDirecc, BdAvisos or BdFichas, worked through the module's
// query for it (QryDireccion, QryAvisos, QryFichas). A contact carries the
// note "Note de <user>" and a photo. Each step ends with one line, "ok"
// (with the new record's id after ajouter, the count after lire) or
// "erreur\t<text>"; a box the module shows is printed before it as
// "boîte\t<text>" and answered no.
//
//   server_user <port> <user> <password> <local data folder>
//
// Exit status 0 once the input ends, 1 when the login failed.
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/data/quiet_host.h"
#include "data/data_module.h"
#include "data/engine_datasets.h"
#include "engine/components/component_layer.h"
#include "engine/components/database_component.h"
#include "engine/components/session_component.h"
#include "foundation/date_formats.h"
#include "foundation/internet.h"
#include "foundation/message_boxes.h"
#include "foundation/options/program_start.h"
#include "foundation/program_constants.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "tests/app/server_data_check/one_line.h"

namespace vesora {
namespace {

// Boxes the module shows, printed and answered no.
class TPrintedBoxes : public Avisos::TMessageBoxes {
public:
    void ShowMessageBox(const std::string&, const std::string& message, std::uint8_t) override {
        std::cout << "boîte\t" << OneLine(message) << std::endl;
    }
    bool AskQuestion(const std::string&, const std::string& message, bool, std::uint8_t, std::uint8_t) override {
        std::cout << "boîte\t" << OneLine(message) << std::endl;
        return false;
    }
};

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

class TUser {
    static TQuietHost Host(const std::string& folder) {
        TQuietHost host;
        host.Directory = folder;
        return host;
    }

public:
    TUser(const std::string& user, const std::string& folder)
        : user_(user), host_(Host(folder)), module_(nullptr, host_, boxes_, factory_) {}

    // The login of the server edition's Connecter: the data session made
    // remote, the data database the server's, the permanent datasets and
    // the server's control tables opened, the user's computer checked.
    void Connect(int port, const std::string& password) {
        module_.Cerrar_Bases_Datos_Permanentes();
        TVdbSession& session = *module_.SesionBds;
        session.Close();
        session.SetSessionType(stRemote);
        session.SetRemoteUser(user_);
        session.SetRemotePassword(password);
        session.SetRemoteAddress("127.0.0.1");
        session.SetRemotePort(port);
        session.Open();
        session.AddPassword(Constantes::GetTablePassword());
        TVdbDatabase& database = *module_.DbVesoraBds;
        database.Close();
        database.SetDirectory("");
        database.SetRemoteDatabase(Constantes::ServerDatabaseName);
        Comun::SetServerUserName(user_);
        if (!module_.OpenPermanentDatasets() || !module_.OpenServerControlTables())
            throw std::runtime_error("les tables permanentes ne s'ouvrent pas");
        std::string hostName, address, errorText;
        UtilInternet::GetLocalHostAddress(hostName, address, errorText);
        if (!module_.IsConnectionAllowedFrom(user_, address))
            throw std::runtime_error("connexion refusée depuis cet ordinateur");
    }

    // One step; its last line says how it went.
    void Run(const std::vector<std::string>& step) {
        const std::string& verb = step[0];
        if (verb == "ajouter" && step.size() == 3) {
            std::cout << "ok\t" << Add(step[1], step[2]) << std::endl;
        } else if (verb == "modifier" && step.size() == 4) {
            TDataSet& data = Edit(step[1], step[2]);
            data.FieldByName(TextField(step[1]))->SetAsString(step[3]);
            data.Post();
            std::cout << "ok" << std::endl;
        } else if (verb == "tenir" && step.size() == 3) {
            Edit(step[1], step[2]);
            std::cout << "ok" << std::endl;
        } else if (verb == "supprimer" && step.size() == 3) {
            Delete(step[1], step[2]);
            std::cout << "ok" << std::endl;
        } else if (verb == "lire" && step.size() == 2) {
            TDataSet& data = Query(step[1], true);
            int count = 0;
            for (data.First(); !data.Eof(); data.Next(), ++count) {
                std::cout << "fiche\t" << OneLine(data.FieldByName(TextField(step[1]))->AsString());
                if (step[1] == "BdDirecc")
                    std::cout << '\t' << OneLine(data.FieldByName("NOTAS")->AsString()) << '\t'
                              << data.FieldByName("mFoto")->AsString().size();
                std::cout << '\n';
            }
            std::cout << "ok\t" << count << std::endl;
        } else if (verb == "lot" && step.size() == 4) {
            const int count = std::stoi(step[3]);
            for (int i = 1; i <= count; ++i) {
                const std::string name = step[2] + " " + std::to_string(i);
                Add(step[1], name);
                std::cout << "fait\tajouté " << name << std::endl;
                TDataSet& data = Edit(step[1], name);
                data.FieldByName(TextField(step[1]))->SetAsString(name + " modifié");
                data.Post();
                std::cout << "fait\tmodifié " << name << std::endl;
                if (i % 2 == 0) {
                    Delete(step[1], name + " modifié");
                    std::cout << "fait\tsupprimé " << name << std::endl;
                }
            }
            std::cout << "ok" << std::endl;
        } else {
            std::cout << "erreur\tétape inconnue" << std::endl;
        }
    }

private:
    static std::string TextField(const std::string& table) { return table == "BdDirecc" ? "Nombre" : "Descripcion"; }

    TDataSet& Query(const std::string& table, bool afresh) {
        const char* name = table == "BdDirecc"   ? "QryDireccion"
                           : table == "BdAvisos" ? "QryAvisos"
                           : table == "BdFichas" ? "QryFichas"
                                                 : nullptr;
        if (name == nullptr) throw std::runtime_error("table inconnue : " + table);
        TDataSet& data = module_.Dataset(name);
        if (afresh) data.Close();
        if (!data.Active()) data.Open();
        return data;
    }

    // The query for the table on the record of that name, read afresh.
    TDataSet& Find(const std::string& table, const std::string& name) {
        TDataSet& data = Query(table, true);
        if (!data.Locate(TextField(table), Variant(name), {})) throw std::runtime_error("absent : " + name);
        return data;
    }

    // The record of that name in edit mode; a lock refused (the module's
    // question answered no) raises.
    TDataSet& Edit(const std::string& table, const std::string& name) {
        TDataSet& data = Find(table, name);
        data.Edit();
        if (data.State() != dsEdit) throw std::runtime_error("bloqué : " + name);
        return data;
    }

    void Delete(const std::string& table, const std::string& name) {
        Find(table, name).Delete();
        if (Query(table, true).Locate(TextField(table), Variant(name), {}))
            throw std::runtime_error("bloqué : " + name);
    }

    int Add(const std::string& table, const std::string& name) {
        TDataSet& data = Query(table, false);
        data.Append();
        data.FieldByName(TextField(table))->SetAsString(name);
        if (table == "BdDirecc") {
            data.FieldByName("NOTAS")->SetAsString("Note de " + user_);
            data.FieldByName("mFoto")->SetAsString(std::string(3000, 'p'));
        }
        if (table == "BdAvisos") data.FieldByName("FActivo")->SetAsBoolean(false);
        data.Post();
        return data.FieldByName("IdRegistro")->AsInteger();
    }

    std::string user_;
    TQuietHost host_;
    TPrintedBoxes boxes_;
    TEngineDataSetFactory factory_;
    TFormModuloDatos module_;
};

}  // namespace
}  // namespace vesora

int main(int argc, char** argv) {
    using namespace vesora;
    if (argc != 5) {
        std::cerr << "usage: server_user <port> <user> <password> <local data folder>\n";
        return 2;
    }
    TComponentLayerScope components;
    UtilSistema::DateFormats();
    Comun::SetServerEdition(true);
    std::unique_ptr<TUser> user;
    try {
        user = std::make_unique<TUser>(argv[2], argv[4]);
        user->Connect(std::stoi(argv[1]), argv[3]);
    } catch (const std::exception& error) {
        std::cout << "erreur\t" << OneLine(error.what()) << std::endl;
        return 1;
    }
    std::cout << "ok" << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
        if (line.empty()) continue;
        try {
            user->Run(Fields(line));
        } catch (const std::exception& error) {
            std::cout << "erreur\t" << OneLine(error.what()) << std::endl;
        }
    }
    return 0;
}
