// The single-instance lock and the activation socket.
#include "foundation/forms/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <cerrno>
#include <cstdlib>

#include "foundation/message_boxes.h"
#include "foundation/program_identity.h"

namespace vesora {
namespace {

// The constructor settles the role of the process: if it gets the lock it is the first instance,
// opens the socket and waits for requests. A later instance has neither lock nor server.
// CheckSingleInstance then shows the warning and sends the line below through SignalFirstInstance,
// which ends in OnActivate on the other side.
constexpr const char* kActivate = "activate\n";
constexpr int kSignalWaitMs = 2000;

}  // namespace

std::string tSharedMem::RuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime && ::access(runtime, W_OK) == 0) return runtime;
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

tSharedMem::tSharedMem(const std::string& name, QObject* parent) : QObject(parent) {
    // The user id keeps users apart when they share a temporary folder.
    const std::string base = RuntimeFolder() + "/" + name + "-" + std::to_string(::getuid());
    lockPath_ = base + ".lock";
    socketPath_ = base + ".sock";
    // O_CLOEXEC keeps programs started from here from inheriting the descriptor, and with it the
    // lock. O_NOFOLLOW makes the open fail on a symbolic link.
    lockFd_ = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0) {
        alreadyRunning_ = true;
        return;
    }
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        alreadyRunning_ = true;
        // errno is read before close can change it. Only EWOULDBLOCK means that another holder
        // exists.
        reachable_ = errno == EWOULDBLOCK;
        ::close(lockFd_);
        lockFd_ = -1;
        return;
    }
    // Holding the lock, any socket left there belongs to an instance that died.
    QLocalServer::removeServer(QString::fromStdString(socketPath_));
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* client = server_->nextPendingConnection()) {
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            connect(client, &QLocalSocket::readyRead, this, [this, client] {
                // A line may arrive in pieces; until its newline is there, the next readyRead is
                // awaited.
                if (!client->canReadLine()) return;
                const QByteArray line = client->readLine(64);
                if (line == kActivate && OnActivate) OnActivate();
                client->disconnectFromServer();
            });
        }
    });
    server_->listen(QString::fromStdString(socketPath_));
}

tSharedMem::~tSharedMem() {
    if (server_) server_->close();
    // Only the lock's holder removes the socket, and does so before giving up the lock, so it
    // cannot delete the socket of a successor.
    if (lockFd_ >= 0) {
        ::unlink(socketPath_.c_str());
        ::close(lockFd_);
    }
}

bool tSharedMem::SignalFirstInstance() {
    if (!alreadyRunning_ || !reachable_) return false;
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(socketPath_));
    if (!socket.waitForConnected(kSignalWaitMs)) return false;
    socket.write(kActivate);
    // write only queues the bytes; this wait sends them before the socket goes away.
    const bool sent = socket.waitForBytesWritten(kSignalWaitMs);
    socket.disconnectFromServer();
    return sent;
}

bool CheckSingleInstance(tSharedMem& instance) {
    if (!instance.AlreadyRunning()) return true;
    Avisos::ShowMessageBox(Versiones::GetCaptionTitle(), "Le programme est actuellement en cours d'ex\u00E9cution.",
                           Avisos::mkWarning);
    instance.SignalFirstInstance();
    return false;
}

}  // namespace vesora
