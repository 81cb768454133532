// The program's message event and its delivery.
#include "shell/app_messages.h"

#include <QCoreApplication>
#include <QObject>

namespace vesora {

TAppMessage::TAppMessage(int number, std::intptr_t wParam, std::intptr_t lParam)
    : QEvent(EventType()), number_(number), wParam_(wParam), lParam_(lParam) {}

// A request message carries wParam 0, and the filled request_ is what distinguishes it: Request()
// stays empty for messages built by the other constructor.
TAppMessage::TAppMessage(int number, const TGotoRecordRequest& request, std::intptr_t lParam)
    : QEvent(EventType()), number_(number), wParam_(0), lParam_(lParam), request_(request) {}

QEvent::Type TAppMessage::EventType() {
    // The static registers the type once, on the first call. Registering again would give a
    // different number, and receivers comparing against EventType() would no longer recognise
    // earlier messages.
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

namespace {

std::intptr_t Deliver(QObject* receiver, TAppMessage& message) {
    if (receiver == nullptr) return 0;
    QCoreApplication::sendEvent(receiver, &message);
    // A Result written without setting Handled is dropped, so a receiver must set both.
    return message.Handled ? message.Result : 0;
}

}  // namespace

std::intptr_t SendAppMessage(QObject* receiver, int number, std::intptr_t wParam, std::intptr_t lParam) {
    TAppMessage message(number, wParam, lParam);
    return Deliver(receiver, message);
}

std::intptr_t SendGotoRecord(QObject* receiver, const TGotoRecordRequest& request, std::intptr_t lParam) {
    TAppMessage message(WM::kGotoRecord, request, lParam);
    return Deliver(receiver, message);
}

namespace {

void Post(QObject* receiver, TAppMessage* message) {
    // Set before queueing, because postEvent takes ownership of the event and it must not be
    // touched afterwards.
    message->Posted = true;
    QCoreApplication::postEvent(receiver, message);
}

}  // namespace

void PostAppMessage(QObject* receiver, int number, std::intptr_t wParam, std::intptr_t lParam) {
    // The event is on the heap because the queue deletes it after delivery. Testing the receiver
    // first means none is allocated without one to take it.
    if (receiver != nullptr) Post(receiver, new TAppMessage(number, wParam, lParam));
}

void PostGotoRecord(QObject* receiver, const TGotoRecordRequest& request, std::intptr_t lParam) {
    if (receiver != nullptr) Post(receiver, new TAppMessage(WM::kGotoRecord, request, lParam));
}

}  // namespace vesora
