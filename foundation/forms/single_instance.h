// One running copy of the program. The first instance holds an exclusive
// lock on a file named after the program title in the user's runtime folder
// (the system drops the lock when the process ends, however it ends, so a
// killed instance never blocks the next start) and listens on a local socket
// of the same name, open to the user alone. A later instance finds the lock
// taken, tells the user and asks the first one through the socket to come to
// the front.
#pragma once

#include <QObject>
#include <functional>
#include <string>

class QLocalServer;

namespace vesora {

class tSharedMem : public QObject {
    Q_OBJECT
public:
    // name: the program title. A lock that cannot be taken for another
    // reason than a running instance counts as running too, with nobody to
    // signal.
    explicit tSharedMem(const std::string& name, QObject* parent = nullptr);
    ~tSharedMem() override;

    bool AlreadyRunning() const { return alreadyRunning_; }
    // Asks the first instance to come to the front; false when it could not
    // be reached.
    bool SignalFirstInstance();

    // The first instance: called on the GUI thread for each request to come
    // to the front.
    std::function<void()> OnActivate;

    // The folder of the lock and the socket: $XDG_RUNTIME_DIR, else the
    // temporary folder.
    static std::string RuntimeFolder();

private:
    std::string lockPath_;
    std::string socketPath_;
    int lockFd_ = -1;
    bool alreadyRunning_ = false;
    bool reachable_ = false;
    QLocalServer* server_ = nullptr;
};

// The start-up's check: true when this is the only instance. Otherwise the
// warning "Le programme est actuellement en cours d'exécution." is shown
// with the caption title, the first instance is signalled and the result is
// false: the program ends.
bool CheckSingleInstance(tSharedMem& instance);

}  // namespace vesora
