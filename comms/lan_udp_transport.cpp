// The UDP socket of the messages.
#include "comms/lan_udp_transport.h"

#include <QByteArray>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QObject>
#include <QUdpSocket>
#include <QVariant>

#include "comms/lan_datagram.h"
#include "platform/os/exceptions.h"

namespace vesora::lan {

// Sends and receives the messages' datagrams through one UDP socket, whose existence is what marks
// the port as open. Open binds it and connects its arrivals to ReadPending, which hands each
// datagram to OnDatagram; Broadcast sends through the same socket and to the same port number, so
// it needs Open first.
TUdpTransport::TUdpTransport(std::string broadcastAddress) : broadcastAddress_(std::move(broadcastAddress)) {}

TUdpTransport::~TUdpTransport() { Close(); }

void TUdpTransport::Open(int port) {
    // Reopening the same port keeps the live socket and its queued datagrams.
    if (socket_ && port_ == port) return;
    Close();
    auto socket = std::make_unique<QUdpSocket>();
    // The new socket stays local until bound: if the bind fails, the exception leaves the
    // transport closed, the former port being already released.
    if (!socket->bind(QHostAddress::AnyIPv4, static_cast<quint16>(port),
                      QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint))
        throw Exception("Port UDP " + std::to_string(port) + " : " + socket->errorString().toStdString());
    socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, QVariant(kReceiveBufferBytes));
    QObject::connect(socket.get(), &QUdpSocket::readyRead, [this] { ReadPending(); });
    socket_ = std::move(socket);
    port_ = port;
}

void TUdpTransport::Close() {
    if (!socket_) return;
    // Drops the signal connections first, so closing cannot call ReadPending again.
    socket_->disconnect();
    socket_->close();
    socket_.reset();
    port_ = 0;
}

bool TUdpTransport::IsOpen() const { return socket_ != nullptr; }

void TUdpTransport::Broadcast(const std::string& bytes) {
    if (!socket_) throw Exception("Le port des messages du réseau est fermé.");
    if (bytes.size() > kMaxDatagramBytes) throw Exception("Message trop long");
    const qint64 sent = socket_->writeDatagram(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                               QHostAddress(QString::fromStdString(broadcastAddress_)),
                                               static_cast<quint16>(port_));
    // A failed write returns -1, which differs from the size too.
    if (sent != static_cast<qint64>(bytes.size())) throw Exception(socket_->errorString().toStdString());
}

void TUdpTransport::ReadPending() {
    // socket_ is tested again on each turn, because OnDatagram can reset it.
    while (socket_ && socket_->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket_->receiveDatagram();
        const QByteArray data = datagram.data();
        // A handler may close the socket (messaging switched off): the loop
        // then ends with the datagrams still queued dropped.
        if (OnDatagram) OnDatagram(std::string(data.constData(), static_cast<std::size_t>(data.size())));
    }
}

}  // namespace vesora::lan
