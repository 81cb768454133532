// Feeds arbitrary bytes to the messaging engine as datagrams of the network,
// on a station whose tables live in a data directory made once: the handler
// must drop what it cannot use and never let an exception out or crash.
// Inputs that start with "01\r\r" reach the commands.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "comms/lan_engine.h"
#include "engine/components/component_globals.h"
#include "engine/components/component_layer.h"
#include "engine/components/session_component.h"
#include "engine/components/table_component.h"
#include "foundation/program_constants.h"
#include "shell/install/installer.h"

namespace {

using namespace vesora;

class TQuietTransport : public lan::TTransport {
public:
    void Open(int) override { open_ = true; }
    void Close() override { open_ = false; }
    bool IsOpen() const override { return open_; }
    void Broadcast(const std::string&) override {}

private:
    bool open_ = false;
};

// Answers so that the engine finds messaging allowed, start-up finished and the datasets open, and
// access codes accepted without a question. Warnings and exceptions handed to it are dropped.
class TQuietHost : public lan::THost {
public:
    lan::TSettings Settings() override {
        lan::TSettings settings;
        settings.Allowed = true;
        settings.DisplayName = "Moi";
        return settings;
    }
    void SetMessagesActive(bool) override {}
    bool StartupComplete() override { return true; }
    bool PermanentDatasetsOpen() override { return true; }
    void SwitchLanMessaging(bool) override {}
    void CountUnreadMessage() override {}
    bool FoldersWindowVisible() override { return false; }
    void ShowWarning(const std::string&, const std::string&) override {}
    void HandleException(const std::exception&, const std::string&) override {}
    bool AskAccessCode(const std::string&) override { return true; }
    std::string ProgramTitle() override { return "Vesora"; }
    void PlayArrivalSound(const std::string&) override {}
    void ShowReceivedMessage(int) override {}
    void SetTimerMsg(bool) override {}
    bool TimerMsgRunning() override { return false; }
};

struct TStation {
    TStation() {
        TVdbSession& session = *vdbtb::GetDefaultSession();
        session.Open();
        session.AddPassword(Constantes::GetTablePassword());
        // The process number in the name keeps fuzzers running side by side out of each other's
        // tables.
        directory =
            (std::filesystem::temp_directory_path() / ("vesora_lan_fuzz_" + std::to_string(::getpid()))).string();
        TDataInstaller().InstallDataDirectory(directory);
        users = Make("BdMsgUsr");
        users->SetIndexName("IndNombre");
        users->Open();
        // The engine is given the host, the transport and the users table, which are members of
        // the same station and are set up before it. Further tables are made on demand by name
        // through Make.
        engine = std::make_unique<lan::TEngine>(host, transport, *users,
                                                [this](const std::string& name) { return Make(name); }, "luis",
                                                "POSTE7");
        engine->SignOnNetworkMessages();
    }
    std::unique_ptr<TVdbTable> Make(const std::string& name) const {
        auto table = std::make_unique<TVdbTable>(nullptr);
        table->SetDatabaseName(directory);
        table->SetTableName(name);
        return table;
    }

    // Declared first, so it is constructed before the other members and before the constructor
    // body opens the session.
    TComponentLayerScope layer;
    std::string directory;
    TQuietHost host;
    TQuietTransport transport;
    std::unique_ptr<TVdbTable> users;
    std::unique_ptr<lan::TEngine> engine;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built once, as installing the tables for each input would be slow. Table contents and engine
    // state therefore carry over from one input to the next.
    static TStation* station = new TStation();
    try {
        // The explicit length keeps zero bytes inside the datagram and allows an empty one.
        station->engine->UDPServerUDPRead(std::string(reinterpret_cast<const char*>(data), size));
    } catch (...) {
        // Turns an escaped exception into a crash, which the fuzzer records along with the input.
        std::abort();
    }
    return 0;
}
