#include "modules/contacts/phone_dialler.h"

#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "foundation/message_boxes.h"
#include "modules/contacts/contact_addresses.h"
#include "platform/os/child_process.h"

namespace vesora {
namespace {

constexpr const char* kDiallerTitle = "Marqueur de Téléphone";
constexpr const char* kLoadFailed = "On n´a pas pu charger la librairie TAPI32.DLL";
constexpr const char* kCallFailed = "On n´a pas pu effectuer l´appel téléphonique";

// Whether the child has ended, without collecting it (its status stays for Wait).
bool HasEnded(pid_t pid) {
    siginfo_t info{};
    int r;
    do {
        r = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (r < 0 && errno == EINTR);
    return r < 0 || info.si_pid == pid;
}

}  // namespace

TSchemeHandler::TAnswer TXdgOpenHandler::Open(const std::string& uri) {
    const std::string path = os::FindProgram(program_);
    if (path.empty()) return TAnswer::Missing;
    os::TChildProcess child;
    if (!child.Start(path, {uri}, "")) return TAnswer::Missing;
    const auto deadline = std::chrono::steady_clock::now() + patience_;
    while (!HasEnded(child.Pid())) {
        if (std::chrono::steady_clock::now() >= deadline) return TAnswer::Accepted;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return child.Wait() == 0 ? TAnswer::Accepted : TAnswer::Refused;
}

void TTapiDialer::DialTelefono() {
    const auto uri = Direcciones::TelephoneAddress(PhoneNumber);
    if (!uri) {
        Avisos::ShowMessageBox(kDiallerTitle, kCallFailed, Avisos::mkError);
        return;
    }
    switch (handler_.Open(*uri)) {
        case TSchemeHandler::TAnswer::Accepted:
            return;
        case TSchemeHandler::TAnswer::Missing:
            Avisos::ShowMessageBox(kDiallerTitle, kLoadFailed, Avisos::mkError);
            return;
        case TSchemeHandler::TAnswer::Refused:
            Avisos::ShowMessageBox(kDiallerTitle, kCallFailed, Avisos::mkError);
            return;
    }
}

void TTapiDialer::DialTelefono(const std::string& party, const std::string& number) {
    PartyToCall = party;
    PhoneNumber = number;
    DialTelefono();
}

}  // namespace vesora
