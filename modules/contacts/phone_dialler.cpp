/*
 * Places a call by turning the number into an address and starting an external opener with it.
 * TTapiDialer::DialTelefono builds the address, passes it to the handler and shows a box for a
 * refused or missing one. TXdgOpenHandler::Open blocks the calling thread until the opener ends or
 * its patience runs out; an opener still busy then moves into running_, where CloseOpened later
 * finds and ends it.
 */
#include "modules/contacts/phone_dialler.h"

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "foundation/message_boxes.h"
#include "modules/contacts/contact_addresses.h"
#include "platform/os/child_process.h"

namespace vesora {
namespace {

constexpr const char* kDiallerTitle = "Marqueur de Téléphone";
constexpr const char* kLoadFailed = "On n'a pas pu charger la librairie TAPI32.DLL";
constexpr const char* kCallFailed = "On n'a pas pu effectuer l'appel téléphonique";

// Whether the child has ended, without collecting it (its status stays for Wait).
bool HasEnded(pid_t pid) {
    siginfo_t info{};
    int r;
    do {
        // WNOWAIT leaves the child uncollected, so a later Wait can still read its exit status.
        // While the child runs, WNOHANG makes the call return 0 with si_pid at 0; an error other
        // than EINTR counts as ended, so polling loops cannot hang on it.
        r = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (r < 0 && errno == EINTR);
    return r < 0 || info.si_pid == pid;
}

// The processes that root started, and theirs, read from /proc.
std::vector<pid_t> Descendants(pid_t root) {
    // Maps a parent to its children from one pass over /proc; processes that vanish before their
    // stat file is read are skipped.
    std::multimap<pid_t, pid_t> children;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() ||
            !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // "pid (command) state ppid ...": the command may hold blanks and
        // parentheses, so the fields are read after its last ")".
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        long parent = 0;
        // For "412 (my (x) app) S 97 ..." the text after the last parenthesis gives state S and
        // parent 97.
        if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &parent) != 2) continue;
        children.emplace(static_cast<pid_t>(parent), static_cast<pid_t>(std::stol(name)));
    }
    std::vector<pid_t> found;
    std::vector<pid_t> pending{root};
    // Walks down from root, which is not itself in the result.
    while (!pending.empty()) {
        const pid_t pid = pending.back();
        pending.pop_back();
        const auto [first, last] = children.equal_range(pid);
        for (auto it = first; it != last; ++it) {
            found.push_back(it->second);
            pending.push_back(it->second);
        }
    }
    return found;
}

}  // namespace

TSchemeHandler::TAnswer TXdgOpenHandler::Open(const std::string& uri) {
    const std::string path = os::FindProgram(program_);
    if (path.empty()) return TAnswer::Missing;
    os::TChildProcess child;
    if (!child.Start(path, {uri}, "")) return TAnswer::Missing;
    const auto deadline = std::chrono::steady_clock::now() + patience_;
    while (!HasEnded(child.Pid())) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // Openers that have ended since earlier calls are dropped here, so the list does not
            // grow with finished ones.
            std::erase_if(running_, [](os::TChildProcess& earlier) { return !earlier.Running(); });
            running_.push_back(std::move(child));
            return TAnswer::Accepted;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return child.Wait() == 0 ? TAnswer::Accepted : TAnswer::Refused;
}

TXdgOpenHandler::~TXdgOpenHandler() = default;

void TXdgOpenHandler::CloseOpened() {
    for (os::TChildProcess& child : running_) {
        if (!child.Running()) continue;
        const pid_t pid = child.Pid();
        // The descendants are looked up before any signal is sent: once the opener dies, its
        // children get another parent and could no longer be traced to it.
        for (pid_t started : Descendants(pid))
            kill(started, SIGTERM);
        kill(pid, SIGTERM);
        // The second of grace is counted per opener, so several stubborn ones add up while the
        // caller waits.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (!HasEnded(pid) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!HasEnded(pid)) kill(pid, SIGKILL);
        // Collects the exit status so that no zombie process remains.
        child.Wait();
    }
    running_.clear();
}

void TTapiDialer::DialTelefono() {
    // Without a usable address no opener is started. PartyToCall plays no part in the address.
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
