// What the calendar planners need of the program around them, given by the
// window that embeds them: the data module's lookups and its write-back
// mode, the main window's new-alarm and new-task commands, the calendar
// window's menus and actions, the clock, the date picker and the printer.
// An empty function is a service the owner does not give: the command that
// needs it does nothing.
#pragma once

#include <QPixmap>
#include <functional>
#include <optional>
#include <string>

#include "controls/planner/planner_item.h"
#include "platform/os/date_time.h"

namespace vesora::planner {
class TPlannerView;
}

class QAction;
class QMenu;
class QPagedPaintDevice;

namespace vesora {
class TFormModuloDatos;
namespace Avisos {
class TMessageBoxes;
}
}  // namespace vesora

namespace vesora::planners {

// Prints through a paint routine on the chosen device (a printer after its
// dialog, or a PDF file); false when the user declined the dialog.
using TPrintJob = std::function<bool(const std::string& jobName,
                                     const std::function<void(QPagedPaintDevice&)>& paint)>;

struct TPlannerServices {
    // The data module: an item's hint, the event type's image (-1 when the
    // type is gone), the change mode of a drag (1 move, 2 resize), and the
    // calendar's alarm or task query brought to a record.
    std::function<std::string(const planner::TPlannerItem& item, bool task)> ItemHint;
    std::function<int(int eventType)> EventImage;
    std::function<void(int kind)> SetChangeKind;
    std::function<void(bool task, int id)> LocateRecord;
    // The id the alarms or tasks query stands on; none when it has no row.
    std::function<std::optional<int>(bool task)> CurrentRecordId;

    // The common planner look (colours, time indicator), for a day planner
    // or a month planner.
    std::function<void(planner::TPlannerView& planner, bool dayPlanner)> ApplyStyle;
    // The event images and the caption colour of a priority.
    std::function<QPixmap(int image)> ImageOf;
    std::function<std::optional<planner::TColour>(int priority)> PriorityColour;

    // The main window's commands for a new alarm or task on a span, with
    // their captions and hints and whether they are enabled now.
    std::function<void(TDateTime start, TDateTime end)> NewAlarmAt;
    std::function<void(TDateTime start, TDateTime end)> NewTaskAt;
    std::function<bool()> NewAlarmEnabled;
    std::function<bool()> NewTaskEnabled;
    std::string NewAlarmCaption, NewAlarmHint, NewTaskCaption, NewTaskHint;
    // The report header and footer texts of the printouts.
    std::string HeaderText, FooterText;

    // The owner's notification (the calendar window recomputes its actions).
    std::function<void()> Notify;
    // The clock.
    std::function<TDateTime()> Now;
    // The date picker, captioned, opened on a date; none when cancelled.
    std::function<std::optional<TDateTime>(const std::string& caption, TDateTime date)> PickDate;
    TPrintJob Print;
    // Boxes for the print question; none: the installed ones.
    Avisos::TMessageBoxes* Boxes = nullptr;
};

// The data module's services over its calendar queries (QryAvisosCal,
// QryTareasCal) and its event types (TblEventosImg).
void AddDataModuleServices(TPlannerServices& services, TFormModuloDatos& module);

// The program's clock (the user-interface clock) and the date picker
// (through the dialog service) where the owner gives neither.
void AddDefaultServices(TPlannerServices& services);
TDateTime ClockNow();
std::optional<TDateTime> PickDateWithCalendar(const std::string& caption, TDateTime date);

// Printing on a printer chosen in the print dialog (through the dialog
// service), in landscape.
bool PrintOnPrinter(const std::string& jobName, const std::function<void(QPagedPaintDevice&)>& paint);
// Printing into a PDF file, in landscape.
TPrintJob PrintToPdf(const std::string& path);

}  // namespace vesora::planners
