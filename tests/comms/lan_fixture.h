// Stations for the messaging tests: each has a data directory fresh from the
// installer, its own user and computer names, the users dataset that stays
// open, a host that records what the engine asks of the program, and either
// a recording transport or the real UDP socket on the loopback.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "comms/lan_engine.h"
#include "engine/components/component_globals.h"
#include "engine/components/component_layer.h"
#include "engine/components/session_component.h"
#include "engine/components/table_component.h"
#include "foundation/program_constants.h"
#include "platform/db/field.h"
#include "platform/os/exceptions.h"
#include "platform/ui/testing/ui_test.h"
#include "shell/install/installer.h"
#include "temp_folder.h"

namespace vesora::testing {

// Keeps every datagram the engine broadcasts; can be told to fail.
class TRecordingTransport : public lan::TTransport {
public:
    void Open(int port) override {
        if (FailOpen) throw Exception("Address in use");
        Port = port;
        open_ = true;
    }
    void Close() override { open_ = false; }
    bool IsOpen() const override { return open_; }
    void Broadcast(const std::string& bytes) override {
        if (!open_) throw Exception("closed");
        if (FailSends > 0) {
            --FailSends;
            throw Exception("Network is unreachable");
        }
        Sent.push_back(lan::TDatagram::Parse(bytes));
        Sizes.push_back(bytes.size());
    }
    // The datagrams sent with that command.
    std::vector<lan::TDatagram> SentWith(const std::string& command) const {
        std::vector<lan::TDatagram> found;
        for (const auto& d : Sent)
            if (d.Command() == command) found.push_back(d);
        return found;
    }

    bool FailOpen = false;
    int FailSends = 0;
    int Port = 0;
    std::vector<lan::TDatagram> Sent;
    std::vector<std::size_t> Sizes;

private:
    bool open_ = false;
};

class TRecordingLanHost : public lan::THost {
public:
    lan::TSettings Settings() override { return Options; }
    void SetMessagesActive(bool active) override { Options.Active = active; }
    bool StartupComplete() override { return true; }
    bool PermanentDatasetsOpen() override { return DatasetsOpen; }
    void SwitchLanMessaging(bool enable) override {
        Log.push_back(std::string("switch ") + (enable ? "on" : "off"));
        if (Engine) Engine->Switch(enable);
    }
    void CountUnreadMessage() override { ++Unread; }
    bool FoldersWindowVisible() override { return FoldersVisible; }
    void ShowWarning(const std::string& text, const std::string& title) override {
        Log.push_back("box " + title + ": " + text);
    }
    void HandleException(const std::exception& error, const std::string& text) override {
        Log.push_back("error " + text + " / " + error.what());
    }
    bool AskAccessCode(const std::string& caption) override {
        Log.push_back("ask " + caption);
        if (DuringAccessCode) DuringAccessCode();
        return GiveAccessCode;
    }
    std::string ProgramTitle() override { return "Vesora"; }
    void PlayArrivalSound(const std::string& file) override { Log.push_back("sound " + file); }
    void ShowReceivedMessage(int messageId) override { Shown.push_back(messageId); }
    void SetTimerMsg(bool enabled) override { Timer = enabled; }
    bool TimerMsgRunning() override { return Timer; }

    // The boxes shown, in order.
    std::vector<std::string> Boxes() const {
        std::vector<std::string> boxes;
        for (const auto& entry : Log)
            if (entry.rfind("box ", 0) == 0) boxes.push_back(entry);
        return boxes;
    }

    lan::TSettings Options{.Allowed = true, .Active = true, .DisplayName = "Moi", .Port = 8090};
    lan::TEngine* Engine = nullptr;
    bool DatasetsOpen = true;
    bool FoldersVisible = false;
    bool GiveAccessCode = true;
    bool Timer = false;
    int Unread = 0;
    std::function<void()> DuringAccessCode;
    std::vector<int> Shown;
    std::vector<std::string> Log;
};

// A row of a messaging table, field name to text.
using TRow = std::map<std::string, std::string>;

// One station: its data directory, open users dataset and engine.
class TStationUnderTest {
public:
    TStationUnderTest(const std::string& directory, std::string user, std::string computer,
                      lan::TTransport& transport)
        : Directory(directory) {
        TDataInstaller().InstallDataDirectory(directory);
        Users = MakeTable("BdMsgUsr");
        Users->SetIndexName("IndNombre");
        Users->Open();
        Engine = std::make_unique<lan::TEngine>(
            Host, transport, *Users, [this](const std::string& table) { return MakeDataSet(table); },
            std::move(user), std::move(computer));
        Engine->DireccionLocal = "192.168.1.20";
        Host.Engine = Engine.get();
    }
    ~TStationUnderTest() {
        Engine.reset();
        Users->Close();
    }

    std::unique_ptr<TVdbTable> MakeTable(const std::string& name) const {
        auto table = std::make_unique<TVdbTable>(nullptr);
        table->SetDatabaseName(Directory);
        table->SetTableName(name);
        return table;
    }
    std::unique_ptr<TDataSet> MakeDataSet(const std::string& name) const { return MakeTable(name); }

    // Every row of a table, in primary order.
    std::vector<TRow> Rows(const std::string& name) const {
        auto table = MakeTable(name);
        table->Open();
        std::vector<TRow> rows;
        for (table->First(); !table->Eof(); table->Next()) {
            TRow row;
            for (int i = 0; i < table->FieldCount(); ++i)
                row[table->Fields()->Fields(i)->FieldName()] = table->Fields()->Fields(i)->AsString();
            rows.push_back(row);
        }
        return rows;
    }

    // Appends a row by field name; its key.
    int Insert(const std::string& name, const std::map<std::string, Variant>& values) const {
        auto table = MakeTable(name);
        table->Open();
        table->Append();
        for (const auto& [field, value] : values) table->FieldByName(field)->SetValue(value);
        table->Post();
        const int key = table->FieldByName("IdRegistro")->AsInteger();
        table->Close();
        Users->Refresh();
        return key;
    }
    // A known user of the network; its id here.
    int AddUser(const std::string& name, const std::string& user, const std::string& computer, bool online) const {
        return Insert("BdMsgUsr", {{"sNombre", name}, {"sUsuario", user}, {"sPc", computer}, {"fOnline", online}});
    }
    // A message stored by the editor in the pending folder; its id.
    int Compose(int recipient, const std::string& text, int recipients = 1) const {
        return Insert("BdMensajes", {{"Tipo", recipient > 0 ? 2 : 3},
                                     {"Bandeja", 2},
                                     {"pOrigen", -1},
                                     {"pDestino", recipient},
                                     {"fUrgente", false},
                                     {"NumDestinatarios", recipients},
                                     {"mMensaje", text}});
    }
    TRow Message(int id) const {
        for (const TRow& row : Rows("BdMensajes"))
            if (row.at("IdRegistro") == std::to_string(id)) return row;
        return {};
    }

    std::string Directory;
    TRecordingLanHost Host;
    std::unique_ptr<TVdbTable> Users;
    std::unique_ptr<lan::TEngine> Engine;
};

// The component layer with the table password known to its default session.
class TLanTest : public ui::testing::UiTest {
protected:
    TLanTest() {
        TVdbSession& session = *vdbtb::GetDefaultSession();
        session.Open();
        session.AddPassword(Constantes::GetTablePassword());
    }

    TComponentLayerScope Layer;
    TTempFolder Folder;
};

}  // namespace vesora::testing
