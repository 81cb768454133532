// The private window messages through which the program's windows tell each
// other about changes and hand commands to the active module window. A
// message is one Qt event type carrying its number and two integer
// parameters. "Send" delivers it at once (the handler has run when the call
// returns); "post" queues it for the event loop.
//
// A go-to-record request travels inside its event by value: the sender's
// copy may change or vanish as soon as the call returns, and two requests
// posted one after the other arrive as they were posted.
//
// The numbers are the program's own; a few are private to one window, which
// posts them to itself, and overlap the public ones.
#pragma once

#include <QEvent>
#include <cstdint>
#include <optional>

class QObject;

namespace vesora {

namespace WM {
// Handled by the main window.
inline constexpr int kActivateInstance = 0x8005;
inline constexpr int kOpenModule = 0x800A;
inline constexpr int kModuleClosed = 0x8014;
inline constexpr int kAfterStartup = 0x801E;
inline constexpr int kApplyAppearance = 0x8028;
inline constexpr int kApplyOptions = 0x8032;
inline constexpr int kEditHolidays = 0x803C;
inline constexpr int kCategories = 0x8046;
inline constexpr int kContactGroups = 0x8050;
inline constexpr int kEditCountries = 0x805A;
inline constexpr int kUserFields = 0x805C;
inline constexpr int kCardGroups = 0x8064;
inline constexpr int kCloseModules = 0x8082;
inline constexpr int kRescheduleAlarms = 0x808C;
inline constexpr int kRefreshAlarms = 0x8096;
inline constexpr int kRefreshTasks = 0x80A0;
inline constexpr int kAuxTableChanged = 0x80BE;
inline constexpr int kGotoRecord = 0x8104;
inline constexpr int kEditFavouriteGroups = 0x814A;
inline constexpr int kRestoreFromTray = 0x8154;
inline constexpr int kEditHistoryGroups = 0x8186;
inline constexpr int kEditSmsGateways = 0x8190;
inline constexpr int kLanMessagesClosed = 0x819F;  // the folders window of network messages closed
inline constexpr int kEditEventTypes = 0x81AE;
inline constexpr int kShowUnsafeDataHelp = 0x81B3;
inline constexpr int kAlarmDeactivated = 0x81D6;
// Handled by module windows and other windows.
inline constexpr int kFindText = 0x80B4;
inline constexpr int kLocateRecord = 0x80B6;
inline constexpr int kTableEmptied = 0x80C8;
inline constexpr int kRefreshCalendar = 0x80D2;
inline constexpr int kRebuildCalendar = 0x80DC;
inline constexpr int kToggleGroupList = 0x80E6;
inline constexpr int kImportExport = 0x80F0;
inline constexpr int kImportExportMenu = 0x80FA;
inline constexpr int kOleDocument = 0x8118;
inline constexpr int kOleMenu = 0x8122;
inline constexpr int kEmailMenu = 0x812C;
inline constexpr int kSendEmail = 0x8136;
inline constexpr int kAddFavourite = 0x8140;
inline constexpr int kFavouritesMenu = 0x815E;
inline constexpr int kHistoryMenu = 0x8168;
inline constexpr int kAddHistory = 0x8172;
inline constexpr int kShowHistory = 0x817C;
inline constexpr int kHistoryChanged = 0x817D;
inline constexpr int kHistoryReport = 0x81A4;
inline constexpr int kDeleteShownRecords = 0x81A9;
inline constexpr int kEventTypesChanged = 0x81BD;
inline constexpr int kRecordsReloaded = 0x81C2;
inline constexpr int kLinkedContact = 0x81C7;
inline constexpr int kConfigCommand = 0x81CC;
// Private to one window.
inline constexpr int kCloseWithOk = 0x8000;
}  // namespace WM

// What WM_APP_GOTO_RECORD asks: a module's record (or a favourites row) and
// the action to run on it.
struct TGotoRecordRequest {
    std::uint8_t Module = 0;
    std::int32_t RecordId = 0;
    std::int32_t Action = 0;
};

// The one event type of the program's messages.
class TAppMessage final : public QEvent {
public:
    TAppMessage(int number, std::intptr_t wParam, std::intptr_t lParam);
    TAppMessage(int number, const TGotoRecordRequest& request, std::intptr_t lParam);

    static QEvent::Type EventType();

    int Number() const { return number_; }
    std::intptr_t WParam() const { return wParam_; }
    std::intptr_t LParam() const { return lParam_; }
    // The request of a go-to-record message; none for other messages.
    const std::optional<TGotoRecordRequest>& Request() const { return request_; }

    // Set by PostAppMessage: the sender does not wait for the handler.
    bool Posted = false;
    // Set by the receiver: the message was understood.
    bool Handled = false;
    std::intptr_t Result = 0;

private:
    int number_;
    std::intptr_t wParam_;
    std::intptr_t lParam_;
    std::optional<TGotoRecordRequest> request_;
};

// Delivers the message now; the receiver's result (0 when it did not handle
// it or when there is no receiver).
std::intptr_t SendAppMessage(QObject* receiver, int number, std::intptr_t wParam = 0, std::intptr_t lParam = 0);
std::intptr_t SendGotoRecord(QObject* receiver, const TGotoRecordRequest& request, std::intptr_t lParam);
// Queues the message; nothing when there is no receiver.
void PostAppMessage(QObject* receiver, int number, std::intptr_t wParam = 0, std::intptr_t lParam = 0);
void PostGotoRecord(QObject* receiver, const TGotoRecordRequest& request, std::intptr_t lParam);

}  // namespace vesora
