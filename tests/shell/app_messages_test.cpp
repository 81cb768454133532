// The program's messages: a sent message has been handled when the call
// returns, a posted one only once the event loop delivers it, and two
// go-to-record requests posted one after the other arrive as they were sent.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <vector>

#include "shell/app_messages.h"

namespace vesora {
namespace {

class TReceiver : public QObject {
public:
    struct Received {
        int number;
        std::intptr_t wParam, lParam;
        std::optional<TGotoRecordRequest> request;
        bool posted;
    };
    std::vector<Received> Got;

    bool event(QEvent* e) override {
        if (e->type() != TAppMessage::EventType()) return QObject::event(e);
        auto& message = static_cast<TAppMessage&>(*e);
        Got.push_back({message.Number(), message.WParam(), message.LParam(), message.Request(), message.Posted});
        message.Handled = message.Number() != WM::kLanMessagesClosed;
        message.Result = message.WParam() * 10;
        return true;
    }
};

TEST(AppMessages, SentBeforeReturnPostedAfter) {
    TReceiver receiver;
    EXPECT_EQ(SendAppMessage(&receiver, WM::kOpenModule, 4, 1), 40);
    ASSERT_EQ(receiver.Got.size(), 1u);
    EXPECT_FALSE(receiver.Got[0].posted);
    // A message the receiver does not handle answers 0.
    EXPECT_EQ(SendAppMessage(&receiver, WM::kLanMessagesClosed, 3), 0);
    EXPECT_EQ(SendAppMessage(nullptr, WM::kOpenModule, 4), 0);

    receiver.Got.clear();
    PostAppMessage(&receiver, WM::kAfterStartup, 7, 8);
    EXPECT_TRUE(receiver.Got.empty());
    QCoreApplication::sendPostedEvents(&receiver);
    ASSERT_EQ(receiver.Got.size(), 1u);
    EXPECT_EQ(receiver.Got[0].number, WM::kAfterStartup);
    EXPECT_EQ(receiver.Got[0].wParam, 7);
    EXPECT_EQ(receiver.Got[0].lParam, 8);
    EXPECT_TRUE(receiver.Got[0].posted);
}

TEST(AppMessages, TwoPostedGotoRequestsArriveIntact) {
    TReceiver receiver;
    TGotoRecordRequest request{2, 17, 1};
    PostGotoRecord(&receiver, request, 1);
    // The sender reuses its request at once, as a global of a window would be.
    request = {5, 99, 2};
    PostGotoRecord(&receiver, request, 2);
    request = {};
    QCoreApplication::sendPostedEvents(&receiver);
    ASSERT_EQ(receiver.Got.size(), 2u);
    ASSERT_TRUE(receiver.Got[0].request && receiver.Got[1].request);
    EXPECT_EQ(receiver.Got[0].request->Module, 2);
    EXPECT_EQ(receiver.Got[0].request->RecordId, 17);
    EXPECT_EQ(receiver.Got[0].lParam, 1);
    EXPECT_EQ(receiver.Got[1].request->Module, 5);
    EXPECT_EQ(receiver.Got[1].request->RecordId, 99);
    EXPECT_EQ(receiver.Got[1].request->Action, 2);
    EXPECT_EQ(receiver.Got[0].number, WM::kGotoRecord);
}

}  // namespace
}  // namespace vesora
