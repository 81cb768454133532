/*
 * Connects the shell to the modules, dialogs and services above it by filling the slots of
 * TShellParts with closures. JoinHigherParts runs once and mostly stores functions; these look up
 * the data module and the main window when they are called, so the slots can be filled before
 * either exists. New-record commands pass through a chain of handlers, each wrapping the one found
 * in the slot before it. The adapter classes turn the planner forms and the calendar window into
 * the interfaces their callers expect. State that several closures share is held by shared_ptr,
 * and the desktop services are function statics, so both outlast the join.
 */
#include "app/program/program_joins.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QByteArray>
#include <QImage>
#include <QComboBox>
#include <QMenu>
#include <QPixmap>
#include <QPointer>

#include <memory>
#include <optional>
#include <sstream>

#include "comms/lan_messaging.h"
#include "comms/mail_bulk_wizard.h"
#include "comms/mail_records.h"
#include "comms/mail_records_window.h"
#include "comms/sms_gateways.h"
#include "comms/sms_phone_dialog.h"
#include "controls/form_menucx_grid.h"
#include "controls/form_menucx_vertical_grid.h"
#include "controls/grid_printing.h"
#include "controls/calendario2000.h"
#include "controls/notify_icon.h"
#include "controls/planner/planner_view.h"
#include "data/data_module.h"
#include "modules/notes/cards_rules.h"
#include "modules/notes/form_editar_fichas.h"
#include "modules/notes/form_editar_historial.h"
#include "modules/notes/form_fichas.h"
#include "modules/notes/record_pages.h"
#include "modules/notes/form_historial.h"
#include "modules/notes/form_historial_completo.h"
#include "modules/notes/form_selec_informe_historial.h"
#include "exchange/export_dialog.h"
#include "exchange/handheld_sync_dialog.h"
#include "exchange/html_export_dialog.h"
#include "exchange/import_dialog.h"
#include "exchange/own_format_export.h"
#include "foundation/forms/spell_dialogs.h"
#include "foundation/dialogs/access_dialogs.h"
#include "foundation/error_log.h"
#include "foundation/mail.h"
#include "foundation/message_boxes.h"
#include "foundation/forms/form_appearance.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "foundation/options/option_store.h"
#include "foundation/program_identity.h"
#include "foundation/util_vdb.h"
#include "controls/locate_record.h"
#include "foundation/options/program_start.h"
#include "foundation/program_constants.h"
#include "foundation/shell_utils.h"
#include "foundation/standard_questions.h"
#include "controls/saved_layouts.h"
#include "controls/form_config.h"
#include "foundation/windows/form_editar_config.h"
#include "foundation/windows/report_preview.h"
#include "foundation/windows/shell_services.h"
#include "modules/calendar/alarms/form_alarmas.h"
#include "modules/calendar/alarms/form_editar_alarma.h"
#include "modules/calendar/diary/diary_records.h"
#include "modules/calendar/diary/form_diario.h"
#include "modules/calendar/diary/form_editar_diario.h"
#include "modules/calendar/planners/form_planner_diario.h"
#include "modules/calendar/planners/form_planner_mensual.h"
#include "modules/calendar/planners/planner_services.h"
#include "foundation/recurrence/recurrence_pattern.h"
#include "modules/calendar/planners/tasks_planner_page.h"
#include "modules/calendar/reports/calendar_report.h"
#include "modules/calendar/reports/calendar_report_chooser.h"
#include "modules/calendar/reports/report_choosers.h"
#include "modules/calendar/calendar_window/calendar_rules.h"
#include "modules/calendar/calendar_window/form_calendario.h"
#include "modules/calendar/holidays/form_fiestas.h"
#include "modules/calendar/tasks/form_editar_objetivo.h"
#include "modules/calendar/tasks/form_objetivos.h"
#include "modules/calendar/tasks/task_series.h"
#include "modules/contacts/communicate_dialog.h"
#include "modules/contacts/confidential_access.h"
#include "modules/contacts/contact_addresses.h"
#include "modules/contacts/contact_editor.h"
#include "modules/contacts/contact_report_chooser.h"
#include "modules/contacts/contacts_window.h"
#include "modules/contacts/group_tree_editor.h"
#include "modules/contacts/lookup_editor.h"
#include "modules/contacts/phone_dialler.h"
#include "modules/notes/document_storage.h"
#include "modules/notes/event_type_editor.h"
#include "modules/notes/event_type_icon.h"
#include "modules/notes/favourite_editor.h"
#include "modules/notes/favourite_menu.h"
#include "modules/notes/favourite_groups_window.h"
#include "modules/notes/favourite_menu_widget.h"
#include "modules/notes/favourites_window.h"
#include "modules/notes/form_editar_doc_rtf.h"
#include "modules/notes/form_editar_hoja_calc.h"
#include "modules/notes/form_ver_imagenes.h"
#include "modules/notes/image_print.h"
#include "modules/notes/news_window.h"
#include "modules/notes/workbook_book.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/posix_shell.h"
#include "platform/os/string_list.h"
#include "platform/ui/image_list.h"
#include "shell/app_messages.h"
#include "shell/form_comun.h"
#include "shell/form_mdi.h"
#include "app/form_opciones.h"
#include "shell/common_routine_rules.h"
#include "app/form_principal.h"
#include "app/main_actions.h"
#include "app/program.h"
#include "app/program_host.h"
#include "app/shell_parts.h"
#include "shell/window_routines.h"

namespace vesora {

namespace {

// Messages between users of the local network. The piece is made at the
// data module's first sign-on, once its users table is open, and freed
// before the data module.
// The messages page among the options dialog's top pages as it shows them.
constexpr int kOptionsMessagesPage = 8;

// One piece is shared by the LAN slots through a shared_ptr, so they see the same Messaging
// whichever of them makes it. The hooks given to Messaging point at Sound, so the piece has to
// stay at one address while Messaging lives.
struct TLanPiece {
    std::unique_ptr<TLanMessaging> Messaging;
    os::TPosixSoundPlayer Sound;
};

// Called from the lazy maker in JoinLanMessaging, which has already checked that the main window
// exists. The lambdas keep that plain pointer and use it without a test, so messaging has to be
// released before the main window is freed.
TLanProgramHooks LanHooks(TProgram& program, TLanPiece& piece, const std::string& broadcast) {
    TFormPrincipal* main = program.MainForm();
    TLanProgramHooks hooks;
    // An empty address leaves the value TLanProgramHooks starts with, so settings that name no
    // broadcast address keep its default.
    if (!broadcast.empty()) hooks.BroadcastAddress = broadcast;
    hooks.Owner = main;
    hooks.Sound = &piece.Sound;
    hooks.StartupComplete = [main] { return main->StartupFinished(); };
    hooks.SwitchLanMessaging = [main](bool enable) { main->SwitchLanMessaging(enable); };
    hooks.UpdateMessageIcons = [main] { main->UpdateMessageIcons(); };
    hooks.TrayIconShown = [main] { return main->NotifyIcon->Visible(); };
    hooks.PostMessagesClosed = [main] { PostAppMessage(main, WM::kLanMessagesClosed); };
    hooks.AskAccessCode = [](const std::string& caption) {
        return Password::AskAccessCode(caption, Comun::GetPasswordToken(), GetPasswordKey(), false, 2);
    };
    // The options command of the main window, with its own access check.
    hooks.ShowMessagesOptions = [main] {
        // A missing or disabled action ends the call before the remembered page is touched. A
        // refused command therefore does not change the page on which the options dialog opens
        // next time.
        QAction* options = main->Action("AccOpciones");
        if (options == nullptr || !options->isEnabled()) return;
        // The dialog opens on the page it remembers: the messages page.
        TFormOpciones::RememberedPages()[0] = kOptionsMessagesPage;
        options->trigger();
    };
    // Messages ask before a deletion when either deletion option is on.
    hooks.ConfirmDelete = [](const std::string& name) {
        const TOptionRecord& options = Comun::Options();
        // With both options off the first operand is true and the deletion counts as confirmed
        // without a question. With chbConfirmarBorrar on and chbVerRegBorrar off, the bracket is
        // true, its negation false, and the user's answer decides.
        return !(options.chbConfirmarBorrar || options.chbVerRegBorrar) || UtilSistema::ConfirmDeleteRecord(name);
    };
    hooks.LoadMessageFromFile = [](QPlainTextEdit& memo) {
        if (TFormComun* common = FormComun()) common->LoadMessageFromFile(memo);
    };
    hooks.SaveMessageToFile = [](QPlainTextEdit& memo) {
        if (TFormComun* common = FormComun()) common->SaveMessageToFile(memo);
    };
    hooks.HandleException = [](const std::exception& error, const std::string& text) {
        ReportCaughtError(error, text);
    };
    return hooks;
}

// The slots fall into two groups. SignOn, Switch, FillMenu and the popup hook go through
// messaging() and may create the object; the others look at the piece directly, so signing off,
// closing or asking about the window never builds it. Keep that split when adding a slot: an
// object created during shut-down would be tied to windows that are about to be freed.
void JoinLanMessaging(TShellParts& parts, TProgram& program, const std::string& broadcast) {
    TLanMessagingSlots& lan = parts.Lan;
    auto piece = std::make_shared<TLanPiece>();
    // The piece, made when the data module's users table is open; nullptr before.
    const auto messaging = [piece, &program, broadcast]() -> TLanMessaging* {
        // An existing object is returned before any test, so it stays reachable for signing off or
        // switching even if the users table has been closed since. The conditions below guard its
        // creation alone.
        if (piece->Messaging) return piece->Messaging.get();
        TFormModuloDatos* data = program.DataModule();
        if (data == nullptr || program.MainForm() == nullptr || !data->Dataset("TblMsgUsr").Active()) return nullptr;
        // The object is bound here to the data module and, through its hooks, to the main window
        // and the sound player. All of them have to stay valid until Release.
        piece->Messaging = std::make_unique<TLanMessaging>(*data, LanHooks(program, *piece, broadcast));
        return piece->Messaging.get();
    };
    lan.SignOn = [messaging] {
        if (TLanMessaging* m = messaging()) m->SignOnNetworkMessages();
    };
    lan.SignOff = [piece] {
        if (piece->Messaging) piece->Messaging->SignOffNetworkMessages();
    };
    lan.Switch = [messaging](bool enable) {
        if (TLanMessaging* m = messaging()) m->Switch(enable);
    };
    lan.ApplyOptions = [piece] {
        if (piece->Messaging) piece->Messaging->ApplyOptions();
    };
    lan.UsersWindowVisible = [piece] { return piece->Messaging && piece->Messaging->IsUsersWindowVisible(); };
    lan.FillMenu = [messaging](QMenu& menu) {
        TLanMessaging* m = messaging();
        if (m == nullptr) return;
        // The tips of its greyed entries say why they are greyed.
        menu.setToolTipsVisible(true);
        // QMenu::addAction does not take over an existing action, so the actions still belong to
        // the messaging side. The given menu must not be used after that side has gone.
        for (QAction* action : m->UsersMenu().actions()) menu.addAction(action);
    };
    lan.CloseMessagesWindow = [piece] {
        if (piece->Messaging) piece->Messaging->CloseMessagesWindow();
    };
    lan.CloseForExit = [piece] {
        if (!piece->Messaging) return;
        // The sign-off depends on the network messages option, while the users window is hidden in
        // either case. Without a messaging object there is nothing to do, and none is made for the
        // exit.
        if (Comun::Options().chbMensajesRed) piece->Messaging->SignOffNetworkMessages();
        piece->Messaging->HideUsersWindow();
    };
    // Frees the messaging object but not the piece, which the other slots still hold. A later
    // SignOn, Switch or FillMenu would build a new object while the users table is open, so
    // Release belongs after their last use.
    lan.Release = [piece] { piece->Messaging.reset(); };
    // The main window's "Mensajes de red" command sets the states of the
    // users window's items it shows.
    parts.Common.LanUsersMenuPopup = [messaging] {
        // UsersMenu is called for its effect on the item states; the menu it returns is not needed
        // here.
        if (TLanMessaging* m = messaging()) m->UsersMenu();
    };
}

// The contact a telephone (5), web (6) or e-mail (7) favourite takes: chosen
// with the locate dialog over the contacts, its numbers, web addresses or
// e-mail addresses with their labels. The contacts query comes back as it was.
std::optional<notes::TContactChoice> PickFavouriteContact(TFormModuloDatos& data, int kind) {
    // The shared contacts query is borrowed instead of making a private one. Its state is
    // therefore saved before anything is changed, and the guard below puts it back.
    TDataSet& contacts = data.Dataset("QryDireccion");
    UtilVdb::trParamBd state;
    UtilVdb::SaveDataSetState(contacts, state);
    // Works as a scope guard: its destructor runs on the two empty returns, on the normal ones and
    // when a call below throws. A return added later needs no clean-up of its own.
    struct TRestore {
        TDataSet& Contacts;
        UtilVdb::trParamBd& State;
        ~TRestore() {
            Contacts.EnableControls();
            UtilVdb::RestoreDataSetState(Contacts, State);
        }
    } restore{contacts, state};
    // The query is closed, unfiltered and rebuilt because the locate dialog searches the BdDirecc
    // table itself. A filter left on the query could hide the contact picked there, and the Locate
    // further down would then miss it.
    contacts.Close();
    contacts.SetFiltered(false);
    data.RebuildContactsQuery(contacts, 0, "", false);
    contacts.Open();
    contacts.DisableControls();
    // With no contacts there is nothing to choose, so the dialog is not opened at all.
    if (contacts.IsEmpty()) return std::nullopt;
    const TField* fullName = contacts.FindField("sNombreCompletoCalc");
    const int id = LocalizarRegistro::LocateRecord(data.DbVesoraBds, ModuleName(2), "BdDirecc", "IdRegistro",
                                                   "Nombre", fullName != nullptr ? fullName->DisplayLabel() : "Nombre",
                                                   "", false, "", true);
    // A negative id means that nothing was chosen. The Locate is more than a check: it moves the
    // query to the picked row, and the fields read below come from the current record. A row the
    // query does not hold counts as no choice.
    if (id < 0 || !contacts.Locate("IdRegistro", Variant(id), {})) return std::nullopt;
    notes::TContactChoice choice;
    choice.Name = contacts.FieldByName("Nombre")->AsString();
    if (kind == Favoritos::kKindWeb) {
        // The main web address, then the other ones, a line each.
        const TField* main = contacts.FindField("sWebPpal");
        if (main != nullptr && !main->IsNull() && !main->AsString().empty()) choice.Entries.push_back(main->AsString());
        const TField* others = contacts.FindField("mWeb");
        if (others != nullptr && !others->IsNull()) {
            std::istringstream lines(others->AsString());
            // getline cuts at line feeds, so text with CR LF line ends leaves a carriage return on
            // each piece. For "one\r\n\r\ntwo" the pieces are "one\r", "\r" and "two"; after
            // trimming, the empty one is dropped and the entries are "one" and "two".
            for (std::string line; std::getline(lines, line);) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (!line.empty()) choice.Entries.push_back(line);
            }
        }
        return choice;
    }
    TStringList entries;
    // Web favourites have returned already, so the else branch serves every remaining kind, not
    // just e-mail. A new kind of favourite with a contact needs a branch of its own.
    if (kind == Favoritos::kKindPhones) data.ListContactPhones(contacts, entries, true);
    else data.ListContactEmails(contacts, entries, true);
    for (int i = 0; i < entries.Count(); ++i) choice.Entries.push_back(entries.Get(i));
    return choice;
}

// An event type's icon as PNG bytes for the reports; empty without one.
std::string EventTypeIconPng(TProgram& program, std::int32_t type) {
    TFormModuloDatos* data = program.DataModule();
    // The table is used only if it is already open and is not opened here, so a report made while
    // it is closed prints without icons.
    if (data == nullptr || !data->Dataset("TblEventosImg").Active()) return {};
    const Variant icon = data->Dataset("TblEventosImg").Lookup("IdRegistro", Variant(type), "Icono");
    // A lookup without a value must not reach StoredIcon, so an empty QImage stands in for it.
    // That and an icon that does not decode meet in the isNull test below and both give an empty
    // string.
    const QImage image = icon.IsClear() || icon.IsNull() ? QImage() : StoredIcon(icon.AsString());
    if (image.isNull()) return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png.toStdString();
}

// What the calendar's list reports take from the program.
InformesCalendario::TListReportServices CalendarReportServices(TProgram& program) {
    InformesCalendario::TListReportServices services;
    services.EventIcon = [&program](std::int32_t type) { return EventTypeIconPng(program, type); };
    services.DeadlineColor = [&program](TDataSet& tasks) -> std::uint32_t {
        TFormModuloDatos* data = program.DataModule();
        // The colour belongs to the task on which the given dataset stands at the time of the
        // call. The constant answers only when there is no data module.
        return data != nullptr ? data->TaskDeadlineColor(tasks) : 0x800000;
    };
    return services;
}


// What the planners take from the program: the data module's hints, event
// types, drag modes and record location; the report texts of their
// printouts; the event pictures; the priority colours and the common look;
// the main window's new-alarm and new-task commands.
planners::TPlannerServices ProgramPlannerServices(TProgram& program, TFormModuloDatos& data) {
    planners::TPlannerServices services;
    // The two Add calls come first so that the assignments after them have the last word. Moving
    // them further down could let them replace members set in this function.
    planners::AddDataModuleServices(services, data);
    planners::AddDefaultServices(services);
    // Header and footer texts are taken once, while the services are built, so a text that changes
    // later is not seen by an existing page. The colour and style functions below read their
    // settings at each call instead.
    services.HeaderText = ReportHeaderText();
    services.FooterText = ReportFooterText();
    services.ImageOf = [](int image) {
        TFormComun* comun = FormComun();
        // A negative image number and a missing common form are treated alike: the planner gets an
        // empty pixmap, and the image list is never asked for a negative index.
        return comun != nullptr && image >= 0 ? comun->ilEventos.Image(image) : QPixmap();
    };
    services.PriorityColour = [](int priority) -> std::optional<planner::TColour> {
        // The option is read at each call, so switching the priority colours needs no new planner
        // page. No colour is passed on as nullopt, because any number would itself be taken for a
        // colour.
        const auto colour = PlannerItemColour(Comun::Options().chbColorPrioridadPlannerItem, priority);
        if (!colour) return std::nullopt;
        return static_cast<planner::TColour>(*colour);
    };
    // dayPlanner is true for the day and the week page, which share one form class, and false for
    // the month page; TCalendarPlannerAdapter derives it from day_. Only those two get the side
    // bar width.
    services.ApplyStyle = [](planner::TPlannerView& view, bool dayPlanner) {
        const TPlannerStyle style = PlannerStyle(dayPlanner, false);
        view.SelectionColour = style.SelectionColour;
        view.CurrentTimeColour = style.CurrentTimeColour;
        view.ItemSelectionColour = style.ItemSelectionColour;
        if (dayPlanner) view.Geometry.SideBarWidth = style.SideBarWidth;
    };
    TFormPrincipal* main = program.MainForm();
    // Without a main window the new-alarm and new-task members stay as the two Add calls left
    // them.
    if (main != nullptr) {
        const auto command = [main](const char* name) { return main->Action(name); };
        services.NewAlarmAt = [main](TDateTime start, TDateTime end) { main->NewAlarmAt(start, end); };
        services.NewTaskAt = [main](TDateTime start, TDateTime end) { main->NewTaskAt(start, end); };
        // The action is looked up by name at each call, so the answer follows its present state.
        // An action that does not exist counts as disabled.
        services.NewAlarmEnabled = [command] { return command("AccNuevoAviso") != nullptr && command("AccNuevoAviso")->isEnabled(); };
        services.NewTaskEnabled = [command] { return command("AccNuevaTarea") != nullptr && command("AccNuevaTarea")->isEnabled(); };
        if (QAction* alarm = command("AccNuevoAviso")) {
            // Caption and hint are copied when the services are built, unlike the enabled state
            // above. If the action's text changes later, the planner keeps the old wording until a
            // page is made again.
            services.NewAlarmCaption = alarm->text().toStdString();
            services.NewAlarmHint = alarm->toolTip().toStdString();
        }
        if (QAction* task = command("AccNuevaTarea")) {
            services.NewTaskCaption = task->text().toStdString();
            services.NewTaskHint = task->toolTip().toStdString();
        }
    }
    return services;
}

// A calendar window's day, week or month page over the planners' forms:
// their toolbars move and refresh it, their items are the calendar table's.
class TCalendarPlannerAdapter final : public TPlannerPage {
public:
    // Exactly one of month_ and day_ is set. Page 3 makes the month form; other pages make the day
    // form, and its last argument is true for page 2, the week, and false for page 1, the day.
    // form_ points to the same object, so calls common to both go through it, while calls special
    // to one kind test month_ or day_.
    TCalendarPlannerAdapter(int page, QWidget* parent, const TPlannerPageServices& window,
                            planners::TPlannerServices services) {
        // Notify has to go in and ApplyStyle has to be copied out before services is moved into
        // the form below. After the move its members can no longer be relied on, and
        // ApplyAppearance still needs the style function later.
        services.Notify = window.Notify;
        applyStyle_ = services.ApplyStyle;
        if (page == 3) {
            month_ = new planners::TFormPlannerMensual(parent, *window.Calendar, window.TaskMenu, window.AlarmMenu,
                                                       window.EditTask, window.EditAlarm, std::move(services));
            form_ = month_;
        } else {
            day_ = new planners::TFormPlannerDiario(parent, *window.Calendar, window.TaskMenu, window.AlarmMenu,
                                                   window.EditTask, window.EditAlarm, std::move(services), page == 2);
            form_ = day_;
        }
        // Clears any window flags the form has set for itself, so that it sits inside its parent
        // page and does not open as a separate window.
        form_->setWindowFlags(Qt::Widget);
    }
    // If Qt has already destroyed the form with its parent, the QPointers are null and there is
    // nothing left to save. The adapter does not delete the form, which was handed its parent when
    // it was made.
    ~TCalendarPlannerAdapter() override {
        // The settings of the toolbar are kept as the window closes.
        if (month_) month_->FormClose();
        if (day_) day_->FormClose();
    }
    QWidget* Widget() override { return form_; }
    void GoToToday() override { GoToDate(Now()); }
    void GoToDate(TDateTime date) override {
        if (month_) month_->Botonera()->GoToDate(date);
        if (day_) day_->Botonera()->GoToDate(date);
    }
    void SetItemSourceActive(bool active) override {
        if (form_) form_->SetSourceActive(active);
    }
    void RefreshView() override {
        if (month_) month_->Botonera()->RefreshView();
        if (day_) day_->Botonera()->RefreshView();
    }
    int SelectedKey() const override {
        const planner::TPlannerItem* item = Selected();
        return item != nullptr ? item->Key : 0;
    }
    // The kind is read off the shape of the item, so a planner form that drew its items in another
    // shape would change what the window takes them for. Zero is kept for no selection, as in
    // SelectedKey.
    int SelectedKind() const override {
        const planner::TPlannerItem* item = Selected();
        if (item == nullptr) return 0;
        return item->Shape == planner::TItemShape::Rectangle ? 1 : 2;
    }
    bool SelectItem(int key) override { return form_ && form_->Planificador->SelectByKey(key); }
    // The two outputs are written only when the answer is true; without a selection the caller's
    // values stay as they were. The planner keeps times in milliseconds, hence the conversion to
    // TDateTime.
    bool SelectedItemSpan(TDateTime& start, TDateTime& end) const override {
        const planner::TPlannerItem* item = Selected();
        if (item == nullptr) return false;
        start = recurrence::FromMs(item->Start);
        end = recurrence::FromMs(item->End);
        return true;
    }
    void ApplyAppearance() override {
        // This return also protects the label choice further down. While form_ is set, one of
        // month_ and day_ is set too, so falling back to day_ when month_ is null needs no test.
        if (!form_) return;
        if (applyStyle_) applyStyle_(*form_->Planificador, day_ != nullptr);
        // The style function assigns colours to members of the view, so the viewport is asked to
        // repaint afterwards. Repainting before the call would show the old colours.
        form_->Planificador->viewport()->update();
        const TOptionRecord& options = Comun::Options();
        if (day_)
            day_->Botonera()->ApplyOptions(options.edDisplayUnitPlannerDiario, options.edHoraIniTrabajo,
                                           options.edHoraFinTrabajo, options.cbOcupacionPlanner);
        // The toolbar's date reads as the highlighted texts of the grids.
        QLabel* date = month_ ? month_->Botonera()->LblInfoFecha : day_->Botonera()->LblInfoFecha;
        QFont font = date->font();
        font.setBold(options.chbGridsBold);
        date->setFont(font);
        UtilSistema::SetFontBoldAndColor(date, false, options.edColorTextoResaltado);
    }

private:
    // The pointer leads into the planner's own item list and holds only until that list changes.
    // The callers here read from it at once and do not keep it; a new caller should copy what it
    // needs.
    const planner::TPlannerItem* Selected() const {
        if (!form_) return nullptr;
        const auto index = form_->Planificador->Selected();
        return index ? &form_->Planificador->Items()[*index] : nullptr;
    }
    QPointer<planners::TCalendarPlannerForm> form_;
    QPointer<planners::TFormPlannerMensual> month_;
    QPointer<planners::TFormPlannerDiario> day_;
    std::function<void(planner::TPlannerView&, bool)> applyStyle_;
};

// The calendar window as its report needs it: the pages, selector and
// year combo it shows, the planners' periods, its month calendars.
class TCalendarReportAdapter final : public InformesCalendario::TCalendarReportHost {
public:
    // Keeps a plain reference, so the adapter must not be used once the window has gone. The
    // window's factory in JoinHigherParts frees it when the window is destroyed.
    explicit TCalendarReportAdapter(TFormCalendarioVesora& window) : window_(window) {}

    std::string Caption() const override { return window_.windowTitle().toStdString(); }
    std::vector<std::string> PageCaptions() const override {
        std::vector<std::string> captions;
        // The order is that of the page numbers, so day, week and month land at indexes 1, 2 and
        // 3, the numbers given to Planner() in Defaults. The ampersands that mark shortcut letters
        // are removed because the report shows plain text.
        for (QAction* page : {window_.AccHoy, window_.AccDia, window_.AccSemana, window_.AccMes, window_.AccAnio,
                              window_.AccDatos})
            captions.push_back(page->text().remove(QLatin1Char('&')).toStdString());
        return captions;
    }
    int ActivePage() const override { return window_.CurrentPage(); }
    int DataSelector() const override { return window_.Selector(); }
    std::string DataSelectorText() const override { return window_.cbQueDatos->currentText().toStdString(); }
    InformesCalendario::TCalendarReportDefaults Defaults() const override {
        InformesCalendario::TCalendarReportDefaults defaults;
        // A TDateTime counts days, with the time of day as the fraction, so floor leaves midnight
        // of the same day. For example 45000.75, six in the evening, becomes 45000.0.
        const TDateTime selected = std::floor(double(window_.SelectedDate()));
        defaults.DayDate = defaults.WeekDate = defaults.DataDate = selected;
        int year = 0, month = 0, day = 0;
        DecodeDate(selected, year, month, day);
        defaults.Month = EncodeDate(year, month, 1);
        defaults.RangeStart = defaults.RangeEnd = selected;
        defaults.Year = window_.ViewYear();
        defaults.DataUpTo = window_.DataMode() == 1;
        // The selected date has filled every period by now, and each planner form that exists
        // replaces its own part. With 17 May selected and the month planner on August, Month is
        // first 1 May and then 1 August, while DataDate stays 17 May. A page without its form
        // keeps the selected date.
        if (auto* day = Planner<planners::TFormPlannerDiario>(1)) {
            defaults.DayDate = day->Botonera()->ShownDay();
            defaults.DayCount = day->Botonera()->seDias->value();
        }
        if (auto* week = Planner<planners::TFormPlannerDiario>(2)) {
            defaults.WeekDate = week->Botonera()->ShownDay();
            defaults.WholeWeek = week->Botonera()->AccSemana7->isChecked();
        }
        if (auto* month = Planner<planners::TFormPlannerMensual>(3))
            defaults.Month = EncodeDate(month->Botonera()->ShownYear(), month->Botonera()->ShownMonth(), 1);
        return defaults;
    }
    TDataSet& AlarmsQuery() override { return window_.QryAvisosCal(); }
    TDataSet& TasksQuery() override { return window_.QryTareasCal(); }
    int YearIndex() const override { return window_.cbAnio->currentIndex(); }
    std::string YearText() const override { return window_.cbAnio->currentText().toStdString(); }
    void SetYearIndex(int index) override { window_.cbAnio->setCurrentIndex(index); }
    void ShowYear(int year) override {
        const int index = window_.cbAnio->findText(QString::number(year));
        // findText answers -1 for a year the combo does not list. Passing that on would clear the
        // selection, so the shown year is left as it is.
        if (index >= 0) window_.cbAnio->setCurrentIndex(index);
    }
    std::vector<const MonthCalendarModel*> QuarterCalendars() const override {
        std::vector<const MonthCalendarModel*> months;
        // Quarter calendars are counted from 0, whereas the twelve calendars of the year view
        // below are counted by month from 1. Both lists point at models inside the window, so they
        // must not be kept longer than it lives.
        for (int i = 0; i < 3; ++i) months.push_back(&window_.QuarterCalendar(i)->Model());
        return months;
    }
    std::vector<const MonthCalendarModel*> YearCalendars() const override {
        std::vector<const MonthCalendarModel*> months;
        for (int month = 1; month <= 12; ++month) months.push_back(&window_.YearCalendar(month)->Model());
        return months;
    }
    std::string DataPeriodText(bool upTo, TDateTime date) const override {
        return CalendarWindow::GetDataPeriodText(upTo, date, Now(), Comun::Options().chbSemanasEnFechas);
    }
    void PrintTodayGrid(const std::string& title, bool print) override {
        UtilDevExpress::TReportParts parts;
        parts.Title = title;
        parts.HeaderLeft = ModuleName(1);
        parts.HeaderRight = ReportHeaderText();
        parts.FooterLeft = ReportFooterText();
        UtilDevExpress::PrintGridView(*window_.tvHoy, parts, print);
    }

private:
    template <class TForm>
    TForm* Planner(int page) const {
        TPlannerPage* planner = window_.Planner(page);
        // The cast gives nullptr for a page whose form is of another class, so callers have one
        // test for a missing page and a wrong one. Pages 1 and 2 hold the same class, so there
        // only the page number tells day from week.
        return planner != nullptr ? dynamic_cast<TForm*>(planner->Widget()) : nullptr;
    }
    TFormCalendarioVesora& window_;
};

// The tasks window's planner page: the planners' month page, its double
// click editing the task, and the occurrence under an item handed to the
// window's commands as its popup opens.
class TTasksPlannerAdapter final : public TTasksPlannerPage {
public:
    // The edit action is made first because the planner page takes it as a constructor argument.
    // It has the context's parent as its Qt parent and is freed with it; the adapter deletes
    // neither the action nor the page.
    TTasksPlannerAdapter(const TTasksPlannerContext& context, planners::TPlannerServices services)
        : edit_(new QAction(context.Parent)) {
        // The lambda copies RunEditor because context is only a reference, valid for the length of
        // this constructor. With the action as its own receiver, the connection ends when the
        // action does.
        QObject::connect(edit_, &QAction::triggered, edit_, [run = context.RunEditor] {
            if (run) run(1);
        });
        page_ = new planners::TTasksPlannerPage(context.Parent, *context.Tasks, context.ItemMenu, edit_,
                                                std::move(services));
        // The page is the receiver, so Qt drops the connection when the page is destroyed, and the
        // plain page pointer in the lambda is not used after that. The menu can be absent, in
        // which case there is nothing to prepare.
        if (context.ItemMenu != nullptr)
            QObject::connect(context.ItemMenu, &QMenu::aboutToShow, page_,
                             [page = page_, prepare = context.PrepareOccurrence] {
                                 // The same menu can be opened from elsewhere in the tasks window,
                                 // and then no occurrence must be prepared. The origin is cleared
                                 // after use; if it stayed set, the next opening from elsewhere
                                 // would be taken for one from the planner.
                                 if (!page->PopupFromPlanner()) return;
                                 if (prepare) prepare(page->PopupOccurrence());
                                 page->ClearPopupOrigin();
                             });
        page_->ShowPlannerMonths(Now(), true);
    }
    QWidget* Widget() override { return page_; }
    void FollowRecord(bool reload) override { page_->FollowRecord(reload); }
    void RefreshMonths(bool reload) override {
        // A call without reload leaves the months as they were read; following the current record
        // is the work of FollowRecord.
        if (reload) page_->RefreshPlannerMonths();
    }

private:
    QAction* edit_;
    planners::TTasksPlannerPage* page_;
};

}  // namespace

// Must be called once, since a second call would wrap the new-record handlers around themselves.
// The stored lambdas keep references to parts, hooks and program, so these have to outlive the
// slots. Most lambdas reach other slots through hooks when they run, and for them the order of the
// assignments is free; a lambda that copies a slot needs that slot to be filled above it.
void JoinHigherParts(TShellParts& parts, TProgram& program, const TJoinSettings& settings) {
    TCommonHooks& hooks = parts.Common;
    const auto header = [] { return ReportHeaderText(); };
    const auto footer = [] { return ReportFooterText(); };

    // A record's sheet lives in the attachments table; module 0 and record 0
    // work on files alone.
    hooks.EditarHojaCalcBd = [&program, header, footer](int mode, const std::string& caption,
                                                        std::int32_t recordId, int module) {
        TFormModuloDatos* data = program.DataModule();
        // The table is left out only when both numbers are zero or there is no data module. With
        // just one of them zero, as for module 2 and record 0, the attachments table is still
        // passed.
        TDataSet* blobs = (data != nullptr && (module != 0 || recordId != 0)) ? data->DataSet("TblBlobs") : nullptr;
        const int userId = data != nullptr ? data->GetServerUserId("") : 0;
        return notes::EditarHojaCalcBd(userId, caption, header, footer, static_cast<notes::TSheetMode>(mode), blobs,
                                       module, recordId);
    };
    // The sheet editor's preview and printing: the shown sheet, only its
    // print area when one is delimited; printing asks for the printer first.
    notes::SpreadsheetPrinting().PrintOrPreview = [](notes::TWorkbookBook& book, const std::string& title,
                                                     const std::optional<sheet::TRange>& area,
                                                     const report::TQRPage& page, bool preview) {
        // The service speaks of previewing while PrintSpreadsheet takes a flag for printing, hence
        // the negation. The hook below passes false there and so always previews.
        UtilDevExpress::PrintSpreadsheet(book, nullptr, title, !preview,
                                         {.Area = area, .AskPrinter = true, .Page = &page});
    };
    // A window's sheet page, previewed under the record's title.
    hooks.ImprimirHojaCalc = [](TSpreadsheetBook& book, const std::string& title) {
        UtilDevExpress::PrintSpreadsheet(book, nullptr, title, false);
    };
    // The document editor: a record's memo, or disk files from the main
    // window's word-processor command. Links and written PDFs go to the
    // desktop through the program's shell.
    hooks.EditarDocRtfBd = [](int mode, TDataSource* source, const std::string& field, const std::string& caption,
                              bool maximised) {
        // The editor takes the caption last, while the hook has it before the maximised flag.
        // Check the order against both signatures when changing either, since a bool in the wrong
        // place can compile unnoticed.
        return notes::EditarDocRtfBd(mode, source, field, maximised, false, caption);
    };
    hooks.OpenDocumentEditor = [] {
        notes::EditarDocRtfBd(1, nullptr, "", Comun::Options().chbMaximizarMemos, false, "");
    };
    hooks.PrevisualizarDocRtf = [](TDataSource* source, const std::string& field, const std::string& caption) {
        TDataSet* set = source != nullptr ? source->DataSet() : nullptr;
        // An empty field name stands for mDocRtf. A missing source, dataset or field ends the
        // preview silently. The memo's text is loaded into a document of its own, so previewing
        // does not edit the record.
        TField* memo = set != nullptr ? set->FindField(field.empty() ? "mDocRtf" : field) : nullptr;
        if (memo == nullptr) return;
        richtext::TRichDocument document;
        notes::LoadStoredDocument(document, memo->AsString());
        notes::PrevisualizarDocRtf(document, caption);
    };
    // The shell is chosen at each call, because the main window may not exist yet and may carry a
    // shell of its own. The fallback is static so that the returned reference stays valid after
    // the call.
    const auto shell = [&program]() -> os::TShell& {
        static os::TPosixShell systemShell;
        TFormPrincipal* main = program.MainForm();
        return main != nullptr && main->Shell != nullptr ? *main->Shell : systemShell;
    };
    notes::DocumentEditorServices().OpenAddress = [shell](const std::string& address) {
        return UtilSistema::ShellOpen(shell(), address);
    };
    notes::DocumentEditorServices().OpenPdf = [shell](const std::string& path) {
        UtilSistema::OpenWrittenFileAndTell(&shell(), path);
    };
    hooks.SpellingOptions = [] { ConfigureSpelling(); };
    // Goes through the hook instead of calling ConfigureSpelling, so that replacing the hook
    // changes the command in the document editor as well.
    notes::DocumentEditorServices().SpellingOptions = [&hooks] {
        if (hooks.SpellingOptions) hooks.SpellingOptions();
    };
    hooks.VerImagenesBd = [header, footer](TDataSource* source, const std::string& captionPattern,
                                           const std::string& titleField) {
        TDataSet* set = source != nullptr ? source->DataSet() : nullptr;
        const bool canEdit = set != nullptr && set->CanModify();
        notes::VerImagenesBd(source, captionPattern, titleField, "Imagen", header, footer, canEdit);
    };
    hooks.ImprimirImagen = [](const std::string& jpeg, const std::string& title) {
        QImage picture;
        // fromRawData does not copy, so the QByteArray looks straight at the bytes of jpeg; that
        // is enough because decoding ends within this statement. Bytes that cannot be read as JPEG
        // print nothing.
        if (!picture.loadFromData(QByteArray::fromRawData(jpeg.data(), static_cast<int>(jpeg.size())), "JPEG")) return;
        notes::ImprimirImagen(picture, title, ReportHeaderText(), ReportFooterText());
    };

    // Export formats: 0 the own archive, 1 delimited text, 2 an HTML table.
    hooks.ShowExportDialog = [&program](int module, int format, const std::string& titleField,
                                        const std::string& titleName) {
        TFormModuloDatos* data = program.DataModule();
        if (data == nullptr) return;
        // Only the HTML export needs the module's query at this point, and a module without one
        // shows no dialog. The other formats go to the common dialog, which is given the module's
        // number instead.
        if (format == 2) {
            if (TDataSet* query = data->GetModuleQuery(module))
                ExportarHtml::ShowHtmlExportDialog(*query, titleField, titleName, *data, Avisos::CurrentBoxes());
            return;
        }
        ExportarDatos::ShowExportDialog(format, module, titleName, titleField, *data, Avisos::CurrentBoxes());
    };
    hooks.ShowImportDialog = [&program](int module, int format, const std::string& titleField,
                                        const std::string& titleName) {
        TFormModuloDatos* data = program.DataModule();
        if (data == nullptr) return;
        TFormPrincipal* main = program.MainForm();
        const auto onImported = [main](int imported, bool groupsAdded) {
            ImportarDatos::TImportMessageTargets targets;
            // The window is looked up when the messages are posted, after the import, so the
            // target is the module window of that moment and not the one open when the dialog was
            // started.
            targets.ModuleWindow = [main](int which) -> QObject* {
                return main != nullptr ? main->FindModuleWindow(which) : nullptr;
            };
            targets.MainWindow = main;
            ImportarDatos::PostImportMessages(targets, imported, groupsAdded);
        };
        ImportarDatos::ShowImportDialog(format, module, titleName, titleField, *data, Avisos::CurrentBoxes(),
                                        onImported);
        // An import may have added event types: their list and icons are read again.
        if (TFormComun* common = FormComun()) common->LoadEventTypeIcons(*data);
    };

    // The telephone: a call goes to the desktop's handler of tel: addresses,
    // for the contacts and for the alarms that call.
    static TXdgOpenHandler telephoneHandler;
    // These objects are static because the slots keep pointers and references to them after this
    // function has returned, and the lambdas below can name them without a capture. The order
    // counts: the dialler is built on the handler, and the addresses on the shell and the mail
    // object.
    static TTapiDialer dialler(telephoneHandler);
    static os::TPosixShell desktopShell;
    static TXdgEmail mail;
    static Direcciones::TContactAddresses addresses(desktopShell, mail);
    parts.AlarmActions.Dialler = &dialler;
    hooks.Dialler = &dialler;
    // How the contacts' windows reach a contact: the telephone, the
    // addresses, and the guard of the confidential cells.
    const auto contactCommunication = [] {
        TContactCommunication communication;
        communication.Dialler = &dialler;
        communication.Addresses = &addresses;
        communication.ConfirmConfidentialAccess = [] { return Direcciones::ConfirmConfidentialAccess(); };
        return communication;
    };
    const auto contactEditorHooks = [&program, &hooks, contactCommunication] {
        TContactEditorHooks editor;
        editor.Communication = contactCommunication();
        if (hooks.EditarDocRtfBd)
            editor.OpenDocumentEditor = [&hooks](int mode, TDataSource& source, const std::string& field) {
                // The contact editor's modes are folded into two: 0 and 3 become 0, anything else
                // becomes 1. Mode 2, a new contact, is therefore passed on as 1.
                return hooks.EditarDocRtfBd(mode == 0 || mode == 3 ? 0 : 1, &source, field, "Document", false);
            };
        // Tested when an editor is opened, not during the join. EditGroupTree gets its value
        // further down in this function, so a test made here and now would find the slot still
        // unset.
        if (hooks.EditGroupTree)
            editor.EditGroups = [&program, &hooks] {
                if (TFormModuloDatos* data = program.DataModule()) hooks.EditGroupTree(data->Dataset("TblGrupos"));
            };
        return editor;
    };
    // A new contact from the main window; the other modules' editors answer
    // the same slot once they join it.
    const auto otherEditors = hooks.NewRecordEditor;
    // The previous handler was copied before this assignment; reading the slot at call time would
    // find this lambda itself and recurse without end. Later joins wrap in the same way, so the
    // last one is asked first: a call for module 2 passes the diary, task, card and alarm handlers
    // before it arrives here.
    hooks.NewRecordEditor = [&program, contactEditorHooks, otherEditors](int module, TDataSet& query, double start,
                                                                         double end) {
        TFormModuloDatos* data = program.DataModule();
        // The query is compared by address, so only the module's own contacts query opens the
        // contact editor. Module 2 with another query, or without a data module, goes on to the
        // earlier handler.
        if (module == 2 && data != nullptr && &query == data->GetModuleQuery(2)) {
            EditContact(program.MainForm(), *data, contactEditorHooks(), 2, 0, false);
            return;
        }
        if (otherEditors) otherEditors(module, query, start, end);
    };
    // Each join adds its module number beside its handler. Keep the two together, so that the set
    // names the modules the chain can answer.
    hooks.NewRecordModules.insert(2);
    // A record's associated contact, viewed (0) or edited (1).
    hooks.OpenContactById = [&program, contactEditorHooks](std::int32_t contactId, int mode) {
        TFormModuloDatos* data = program.DataModule();
        if (data == nullptr) return;
        TDataSet& query = data->Dataset("QryDireccion");
        // An open query may be in use by the contacts window, so it is taken as it stands and left
        // open, though the Locate below moves its current record. A closed one is opened in the
        // order set in the options and closed again.
        const bool wasOpen = query.Active();
        if (!wasOpen) {
            data->RebuildContactsQuery(query, Comun::Options().ContactsOrder, "", false);
            query.Open();
        }
        // The guard closes the query after EditContact has returned, and also on the not-found
        // return or an exception. Closing any earlier would take the record away from the editor.
        struct TCloseAgain {
            TDataSet& Query;
            bool Close;
            ~TCloseAgain() {
                if (Close) Query.Close();
            }
        } closeAgain{query, !wasOpen};
        if (!query.Locate("IdRegistro", Variant(contactId), {})) {
            Avisos::ShowMessageBox("", "Enregistrement non trouvé", Avisos::mkWarning);
            return;
        }
        // Only mode 1 edits; any other value falls back to viewing, so an unexpected mode cannot
        // open the contact for changes.
        EditContact(program.MainForm(), *data, contactEditorHooks(), mode == 1 ? 1 : 0, 0, false);
    };
    // Records by e-mail: the archive modes write the export archive.
    hooks.EnviarRegistrosEmail = [&program](int mode, int module, const std::string& /*titleName*/,
                                            const std::string& titleField) {
        TFormModuloDatos* data = program.DataModule();
        if (data == nullptr || data->GetModuleQuery(module) == nullptr) return;
        auto writeArchive = [data](const std::string& path, TDataSet& query, bool protect, bool history,
                                   const TArchiveProgress& progress) {
            // The exporter reports with four arguments, of which only the percentage is passed on.
            // The bool it hands over by reference is left as it came, so this callback never
            // changes that flag.
            tExportar exporter(
                path, [progress](TBackupFile&, const std::string&, TPercentage percent, bool&) { progress(percent); },
                query, *data, Avisos::CurrentBoxes());
            return exporter.Export(protect, history);
        };
        EnviarRegistrosEmail(mode, DataModuleSendRecordsSource(*data, module, titleField, writeArchive));
    };
    // The main window's editors of the lookup lists and group trees.
    hooks.EditLookupTable = [&program](TDataSet& table) {
        TFormModuloDatos* data = program.DataModule();
        // The editor answers a number, and any value other than zero counts as true. Without a
        // data module the answer is false and no editor opens.
        return data != nullptr && contacts::EditLookupTable(table, *data) != 0;
    };
    hooks.EditGroupTree = [&program](TDataSet& table) {
        TFormModuloDatos* data = program.DataModule();
        return data != nullptr ? contacts::EditGroupTree(table, *data) : 0;
    };
    // The event types; the program's list of types and their images is
    // rebuilt once the list window closes.
    notes::ConfirmEventTypeDelete() = [](const std::string& name) { return Comun::ConfirmDeleteByOption(name, false); };
    hooks.ShowEventTypes = [&program] {
        TFormModuloDatos* data = program.DataModule();
        if (data == nullptr) return;
        TDataSet& edited = data->Dataset("TblEventosEdit");
        notes::EditEventTypes(edited);
        edited.Close();
        // The types are edited through TblEventosEdit, while the icon lookups read TblEventosImg.
        // The second table is therefore refreshed before the icons are loaded again; if it is
        // closed it stays closed.
        TDataSet& events = data->Dataset("TblEventosImg");
        if (events.Active()) events.Refresh();
        if (TFormComun* common = FormComun()) common->LoadEventTypeIcons(*data);
    };
    // The holiday list; the main window then has the calendar redraw its marks.
    hooks.ShowHolidays = [&program] {
        TFormModuloDatos* data = program.DataModule();
        if (data == nullptr) return;
        if (TDataSource* source = data->DataSource("DsFiestas")) EditHolidays(data->Dataset("TblFiestas"), *source);
    };
    // The favourites: the main window's menu over the favourites table
    // (launches reach the shell, the dialler and the main window's go-to
    // request), the favourites window with its editor, made on first use and
    // kept to the end, and the favourite groups with their icons.
    struct TFavouritesPiece {
        std::unique_ptr<notes::TFavouritesMenu> Menu;
        std::unique_ptr<notes::TFormEditarFavoritos> Editor;
        // Declared after Editor and so destroyed before it, because the window is built with a
        // reference to that editor. Keep this order of the two members.
        std::unique_ptr<notes::TFormFavoritos> Window;
        ui::ImageList GroupIcons{kGroupIconWidth, kGroupIconHeight};
    };
    // The hooks keep the piece; what the piece's own objects hold points to
    // it plainly, so that nothing keeps it alive from within.
    auto favourites = std::make_shared<TFavouritesPiece>();
    // FillFavouritesMenu, RebuildFavouritesMenu and FavouriteKindShown hold the shared pointer,
    // while ShowFavouriteGroups reaches the piece only through this plain one. At least one of the
    // first three has to stay in place for as long as the last can be called.
    TFavouritesPiece* piece = favourites.get();
    // The groups window on a kind (0: every kind); afterwards the icons are
    // reloaded and the menu rebuilt.
    const auto favouriteGroups = [piece](TFormModuloDatos& data, int kind) {
        TDataSet& groups = data.Dataset("TblFavGrupos");
        notes::TFavouriteGroupServices services;
        // The favourites window is made on first use, so a change of groups before that has nobody
        // to tell.
        services.GroupsChanged = [piece] {
            if (piece->Window) piece->Window->SetGroupsChanged();
        };
        notes::EditFavouriteGroups(groups, data.Dataset("TblFavoritos"), &piece->GroupIcons, kind, services);
        // The icons are loaded before the menu is filled, since its entries take their group
        // pictures from GroupIcons through the GroupIcon service. The other way round the menu
        // would be built with the old pictures.
        notes::LoadGroupIcons(piece->GroupIcons, groups);
        if (piece->Menu) piece->Menu->FillFavouritesMenu(piece->Menu->Host(), -1, true);
    };
    const auto favouriteEditorServices = [favouriteGroups](TFormModuloDatos& data) {
        notes::TFavouriteEditorServices services;
        // The services keep the address of the data module, so it has to outlive every editor made
        // with them.
        services.EditGroups = [module = &data, favouriteGroups](int kind) { favouriteGroups(*module, kind); };
        services.PickContact = [module = &data](int kind) { return PickFavouriteContact(*module, kind); };
        return services;
    };
    const auto favouritesWindow = [&program, piece, favouriteEditorServices]() -> notes::TFormFavoritos* {
        TFormModuloDatos* data = program.DataModule();
        if (data == nullptr) return nullptr;
        if (!piece->Window) {
            // The editor comes first because the window's constructor takes it by reference. Both
            // are made once and kept, so they go on using the datasets of the data module found at
            // that first call.
            piece->Editor = MakeForm<notes::TFormEditarFavoritos>(
                data->Dataset("TblFavoritos"), data->Dataset("TblFavGrupos"), favouriteEditorServices(*data));
            notes::TFavouritesWindowServices services;
            // Takes the way through the main window by message, and so arrives at
            // ShowFavouriteGroups with whatever filter is set there. The editor's own EditGroups
            // service calls favouriteGroups directly with a kind.
            services.EditGroups = [&program] {
                if (TFormPrincipal* main = program.MainForm()) SendAppMessage(main, WM::kEditFavouriteGroups);
            };
            services.RenumberGroups = [data](UtilVdb::TProgress* progress) { data->RenumberFavouriteGroups(progress); };
            services.FillTestMenu = [piece](QMenu* menu) {
                if (piece->Menu) piece->Menu->FillFavouritesMenu(menu, -1, false);
            };
            piece->Window = MakeForm<notes::TFormFavoritos>(data->Dataset("TblFavoritos"), *piece->Editor,
                                                            std::move(services));
        }
        return piece->Window.get();
    };
    hooks.FillFavouritesMenu = [&program, shell, favourites, piece, favouritesWindow, favouriteEditorServices] {
        TFormModuloDatos* data = program.DataModule();
        TFormPrincipal* main = program.MainForm();
        if (data == nullptr || main == nullptr) return;
        // The icons are reloaded and the menu initialised at each call, while the menu object and
        // its services are built only at the first one.
        notes::LoadGroupIcons(favourites->GroupIcons, data->Dataset("TblFavGrupos"));
        if (!favourites->Menu) {
            notes::TFavouritesMenu::TServices services;
            Favoritos::TLaunchServices& launch = services.Launch;
            // The address is taken once, when the menu object is made. A shell given to the main
            // window after that is not used by the favourites, unlike the document services, which
            // ask shell() each time.
            launch.Shell = &shell();
            launch.Dialler = &dialler;
            launch.SuspendTrayMenu = [main] { main->SuspendTrayMenu(); };
            launch.ResumeTrayMenu = [main] { main->ResumeTrayMenu(); };
            // Evaluated at each launch and each organising, so it follows the present tray state
            // and option. It is true only while the tray icon is shown and the option for a
            // password on restoring is set.
            const auto inTrayWithPassword = [main] {
                return main->NotifyIcon != nullptr && main->NotifyIcon->Visible() &&
                       Comun::Options().chbPasswordRestaurar;
            };
            launch.InTrayWithPassword = inTrayWithPassword;
            launch.RestoreFromTray = [main] { SendAppMessage(main, WM::kRestoreFromTray); };
            launch.GoToRecord = [main](int module, std::int32_t id, int mode) {
                // The request holds the module in a single byte, so numbers above 255 would be
                // cut: 258 would arrive as 2. The record id keeps its full 32 bits.
                SendGotoRecord(main, TGotoRecordRequest{static_cast<std::uint8_t>(module), id, 0}, mode);
            };
            // Organising from the tray asks the access code first when the
            // options say so.
            services.Organise = [main, inTrayWithPassword, favouritesWindow] {
                // The code is asked before the window is made or the tray menu suspended, so a
                // refusal leaves nothing to undo. When the program is not in the tray with that
                // option, the first operand is false and no question appears.
                if (inTrayWithPassword() &&
                    !Password::AskAccessCode("Restaurer " + Versiones::GetProgramTitle(), Comun::GetPasswordToken(),
                                             GetPasswordKey(), false, 2))
                    return;
                notes::TFormFavoritos* window = favouritesWindow();
                if (window == nullptr) return;
                // Each suspend needs its resume. A return placed between the two would leave the
                // tray menu suspended, which is why the missing window is dealt with above.
                main->SuspendTrayMenu();
                window->ShowFavourites();
                main->ResumeTrayMenu();
            };
            services.AddFavourite = [&program, main, piece, favouriteEditorServices](int kind) {
                // A favourites window on the screen adds the entry itself. Without one, or with a
                // hidden one, a temporary editor does it and the window is not brought up.
                if (piece->Window && piece->Window->isVisible()) {
                    piece->Window->AddFavourite(kind);
                    return;
                }
                TFormModuloDatos* data = program.DataModule();
                if (data == nullptr) return;
                main->SuspendTrayMenu();
                // This editor is separate from the one the favourites window keeps, and is freed
                // when the lambda returns. Its services are built anew from the data module found
                // at this call.
                auto editor = MakeForm<notes::TFormEditarFavoritos>(
                    data->Dataset("TblFavoritos"), data->Dataset("TblFavGrupos"), favouriteEditorServices(*data));
                editor->OpenInMode(2, kind);
                main->ResumeTrayMenu();
            };
            services.ModuleIcon = [main](int module) {
                QAction* action = main->Action(ModuleActionName(module));
                return action != nullptr ? action->icon() : QIcon();
            };
            services.GroupIcon = [piece](int image) { return piece->GroupIcons.Icon(image); };
            favourites->Menu = std::make_unique<notes::TFavouritesMenu>(data->Dataset("TblFavoritos"),
                                                                        data->DataSet("TblFavGrupos"), services);
        }
        favourites->Menu->InitFavouritesMenu(main->Menu("OpcFavPpal"));
    };
    hooks.RebuildFavouritesMenu = [favourites](int kind) {
        if (favourites->Menu) favourites->Menu->FillFavouritesMenu(favourites->Menu->Host(), kind, true);
    };
    hooks.FavouriteKindShown = [favourites] {
        return favourites->Window && favourites->Window->isVisible() ? favourites->Window->KindShown() : 0;
    };
    // The groups window, on the kind the main window filtered the groups on.
    hooks.ShowFavouriteGroups = [&program, favouriteGroups, common = &hooks] {
        TFormModuloDatos* data = program.DataModule();
        if (data == nullptr) return;
        // The kind counts only when the groups table is filtered. With a filter and the favourites
        // window showing kind 6, the groups open on 6; without a filter they open on 0, every
        // kind, whatever that window shows. A hidden favourites window also gives 0.
        const bool filtered = data->Dataset("TblFavGrupos").Filtered();
        favouriteGroups(*data, filtered && common->FavouriteKindShown ? common->FavouriteKindShown() : 0);
    };
    // The news window over the news table; its report goes to the program's
    // preview, which closes with the window.
    notes::NewsServices().Preview = [](report::TQuickRep& report, QWidget* owner) {
        QRepPreview::PreviewReport(report, true, true, owner);
    };
    notes::NewsServices().EventIcon = [&program](std::int32_t type) { return EventTypeIconPng(program, type); };
    notes::NewsServices().Locate = [&program](const std::string& filter) -> std::int32_t {
        TFormModuloDatos* data = program.DataModule();
        if (data == nullptr) return 0;
        // The column heading is the field's display label, with the field's name standing in when
        // the field is not found. The flag before the filter text is derived from the text, so
        // callers pass just the text.
        const TField* text = data->Dataset("TblNoticias").FindField("sTexto");
        return LocalizarRegistro::LocateRecord(data->DbVesoraBds, "Informations", "BdNoticias", "IdRegistro",
                                               "sTexto", text != nullptr ? text->DisplayLabel() : "sTexto", "",
                                               !filter.empty(), filter, true);
    };
    notes::NewsServices().EditEventTypes = [common = &hooks] {
        if (common->ShowEventTypes) common->ShowEventTypes();
    };
    notes::NewsServices().OpenDocumentEditor = [common = &hooks](int mode, TDataSource& source,
                                                                  const std::string& field) {
        return common->EditarDocRtfBd && common->EditarDocRtfBd(mode, &source, field, "Document", false);
    };
    hooks.CloseNewsWindow = [] { notes::CloseNewsWindow(); };
    hooks.VerNoticias = [&program] {
        if (TFormModuloDatos* data = program.DataModule()) notes::VerNoticias(data->Dataset("TblNoticias"));
    };

    hooks.ShowSyncDialog = [&program] {
        TFormModuloDatos* data = program.DataModule();
        if (data == nullptr) return;
        // The program's standard services are the base and only CreateNextTask is replaced. The
        // struct is moved into the dialog at the end, so further changes belong before that call.
        Exchange::TSyncServices services = Exchange::ProgramSyncServices();
        // A periodic task finished on the handheld goes on with its series, once.
        services.CreateNextTask = [data](std::int32_t id, TDateTime start, TDateTime end) {
            TaskSeries::ContinueFinishedTask(*data, id, start, end, Now());
        };
        Exchange::ShowHandheldSync(*data, Avisos::CurrentBoxes(), std::move(services), {}, program.MainForm());
    };

    // SMS from the main window: no recipient yet, the contacts to choose from.
    const auto smsHooks = [&program] {
        comms::TSmsPhoneHooks smsHooks;
        // The hooks are built at each use, so the recipient search is bound to the data module of
        // that moment. Without one SelectRecipient stays unset.
        if (TFormModuloDatos* data = program.DataModule()) smsHooks.SelectRecipient = comms::ContactRecipientSearch(*data);
        return smsHooks;
    };
    hooks.ShowSmsByPhoneDialog = [smsHooks] { comms::ShowSmsByPhoneDialog("", "", smsHooks()); };
    hooks.ShowSmsByWebDialog = [&program, smsHooks] {
        TFormModuloDatos* data = program.DataModule();
        if (data == nullptr) return;
        comms::ShowSmsByWebDialog("", "", data->Dataset("TblWebsSms"), smsHooks());
    };
    hooks.EditSmsGateways = [&program] {
        if (TFormModuloDatos* data = program.DataModule()) comms::ShowSmsGatewaysWindow(data->Dataset("TblWebsSms"));
    };

    // The contacts window, with its editor, communicate dialog, dialler and
    // address opener, and the dialogs of the communications above it.
    parts.ModuleWindows[TFormDirecciones::kModule] = [&program, smsHooks, contactEditorHooks,
                                                      contactCommunication](int, QWidget*) -> QWidget* {
        TFormModuloDatos* data = program.DataModule();
        if (data == nullptr) return nullptr;
        TContactsWindowHooks contacts;
        contacts.FilterDialog = program.FilterDialog();
        contacts.OpenEditor = [&program, data, contactEditorHooks](int mode, int group) {
            EditContact(program.MainForm(), *data, contactEditorHooks(), mode, group, true);
        };
        contacts.ShowCommunicate = [&program, data, contactCommunication](int mode, int page, int rowId) {
            if (TDataSource* source = data->GetModuleDataSource(TFormDirecciones::kModule))
                MostrarContactar(program.MainForm(), *source, contactCommunication(), mode, page, rowId);
        };
        contacts.OpenAddress = [](const std::string& address) {
            // An @ alone does not decide, since a web address can contain one in its path. Text
            // such as name@host counts as mail, while text that also holds :// goes to the web
            // opener.
            const bool mail = address.find('@') != std::string::npos && address.find("://") == std::string::npos;
            if (mail)
                addresses.OpenMail(address);
            else
                addresses.OpenWeb(address);
        };
        contacts.Dialler = &dialler;
        contacts.CloseDialler = [] { dialler.CerrarMarcador(); };
        // The spreadsheet page's book and the embedded-document panel.
        contacts.MakeSpreadsheetBook = []() -> std::unique_ptr<TSpreadsheetBook> {
            return std::make_unique<notes::TWorkbookBook>("cxSSBook");
        };
        contacts.OleServices = ProgramOleServices(desktopShell);
        contacts.ShowSmsByPhone = [smsHooks](const std::string& name, const std::string& mobile) {
            comms::ShowSmsByPhoneDialog(name, mobile, smsHooks());
        };
        contacts.ShowSmsByWeb = [data, smsHooks](const std::string& name, const std::string& mobile) {
            comms::ShowSmsByWebDialog(name, mobile, data->Dataset("TblWebsSms"), smsHooks());
        };
        contacts.ShowBulkEmail = [data](int mode) {
            // The source call receives this empty pointer by reference, and whatever table it
            // stores there lives until the dialog has returned. Declaring it inside the call would
            // not be possible for that reason.
            std::unique_ptr<TWildcardTable> wildcards;
            ShowBulkEmailDialog(mode, DataModuleBulkMailSource(*data, wildcards));
        };
        // The report chooser is made with the window and goes with it.
        auto chooser = std::make_shared<QPointer<contacts::TFormSelecInformeDirecciones>>();
        // The hook is needed to build the window, yet the chooser needs the finished window, so
        // both share a holder that is filled afterwards. The QPointer inside turns null when the
        // window takes the chooser with it, and a late call then does nothing. The alarm, task and
        // diary windows use the same pattern.
        contacts.ShowReports = [chooser] {
            if (*chooser) (*chooser)->InformesDirecciones();
        };
        // The hooks are moved into the window here, so each of them has to be set above this line.
        // The chooser is the exception, since its hook reaches it through the shared holder.
        auto* window = new TFormDirecciones(nullptr, *data, std::move(contacts));
        window->MainWindow = program.MainForm();
        *chooser = new contacts::TFormSelecInformeDirecciones(*data, window);
        (*chooser)->FinishCreation();
        return window;
    };

    JoinLanMessaging(parts, program, settings.LanBroadcastAddress);
    // Files handed to the mail program stay until the next start.
    parts.RemoveLeftovers = [] { RemoveMailFolders(Constantes::GetTempFolder()); };
    // Every grid and record view gets its context menu; their reports show
    // in the preview window, which keeps the report until it closes.
    MenucxGrid::InstallGridMenuHook();
    // Exported files and saved reports open through the desktop.
    MenucxGrid::Settings().Shell = &desktopShell;
    QRepPreview::Settings().Shell = &desktopShell;
    UtilDevExpress::InstallVerticalGridMenuHook();
    // Grid layouts live in the data directory's BdConfig.
    Config::SetDatabase("SesionBds", "DbVesoraBds");
    // The dialogs get a function instead of a pointer, so a data module made after this join is
    // still found. Until then the answer is nullptr.
    Config::InstallLayoutDialogs([&program]() -> TVdbDatabase* {
        TFormModuloDatos* data = program.DataModule();
        return data != nullptr ? data->DbVesoraBds : nullptr;
    });
    // The saved-layouts dialog, the common commands' target while shown,
    // answers their edit, delete, report, find and locate messages.
    TFormConfig::MessageReceiver() = [](TFormConfig& form, QEvent* event) {
        // The event type has to be checked before the cast, because a static_cast of any other
        // event to TAppMessage would be undefined behaviour.
        if (event->type() != TAppMessage::EventType()) return false;
        auto* message = static_cast<TAppMessage*>(event);
        switch (message->Number()) {
        case WM::kConfigCommand: form.ConfigCommand(int(message->WParam())); break;
        case WM::kFindText: form.FindText(message->WParam() != 0); break;
        case WM::kLocateRecord: form.LocateRecord(); break;
        // Returns without setting Handled, so a message the dialog does not know is still reported
        // as not taken. The cases that break out of the switch fall to the two lines below and
        // count as handled.
        default: return false;
        }
        message->Handled = true;
        return true;
    };
    TFormEditarConfig::ConfirmDeleteByOption() = [](const std::string& name) {
        return Comun::ConfirmDeleteByOption(name, false);
    };
    UtilDevExpress::PrintSettings().ShowPreview = [](std::shared_ptr<report::TQuickRep> report) {
        // The connection with the empty body exists for its capture: it holds the shared report
        // for as long as the preview lives. Qt discards the lambda with the destroyed window, and
        // the report can then go. When no preview comes up, no extra hold is taken.
        QPointer<TFormQRepPreview> preview =
            QRepPreview::PreviewReport(*report, true, true, QApplication::activeModalWidget());
        if (preview) QObject::connect(preview, &QObject::destroyed, [report] {});
    };
    // The alarms module: its window, and its editor for the new-alarm command
    // (a planner's start as the new alarm's start). Other modules keep the
    // editor joined before.
    // The alarm editor's full-screen document editor.
    const auto alarmDocumentEditor = [&hooks](int mode, TDataSource& source, const std::string& field) {
        // The mode is passed on unchanged, unlike in the contact editor's hook, which folds its
        // modes into two. Without a document editor in the slot the answer is false.
        return hooks.EditarDocRtfBd && hooks.EditarDocRtfBd(mode, &source, field, "Document", false);
    };
    parts.ModuleWindows[3] = [&program, &parts, alarmDocumentEditor](int, QWidget* client) -> QWidget* {
        TFormModuloDatos* data = program.DataModule();
        if (data == nullptr) return nullptr;
        // The event types and their pictures, for the grid's event column
        // and the filter and editor combos.
        if (TFormComun* comun = FormComun()) comun->LoadEventTypeIcons(*data);
        TAlarmsWindowServices services;
        services.MakeSpreadsheetBook = []() -> std::unique_ptr<TSpreadsheetBook> {
            return std::make_unique<notes::TWorkbookBook>("cxSSBook");
        };
        services.OleServices = ProgramOleServices(desktopShell);
        // The report chooser is made with the window and goes with it.
        auto chooser = std::make_shared<QPointer<InformesCalendario::TFormSelecInformeAlarmas>>();
        services.ShowReports = [chooser](const std::string& typeFilter) {
            if (*chooser) (*chooser)->ShowChooser(typeFilter);
        };
        // The sound is read from parts when the window opens, not when the slot is filled, so it
        // may be set after this join. The services are moved in here and have to be complete by
        // now.
        auto* window = new TFormAlarmas(client, *data, parts.AlarmActions.Sound, std::move(services));
        window->Editor().OpenDocumentEditor = alarmDocumentEditor;
        *chooser = new InformesCalendario::TFormSelecInformeAlarmas(window->QryAvisos(), CalendarReportServices(program),
                                                                    window);
        (*chooser)->FinishCreation();
        return window;
    };
    // The calendar module's window. Its add commands follow the main
    // window's new-alarm and new-task commands.
    parts.ModuleWindows[TFormCalendarioVesora::kModule] = [&program, &parts](int, QWidget* client) -> QWidget* {
        TFormModuloDatos* data = program.DataModule();
        if (data == nullptr) return nullptr;
        TCalendarWindowServices services;
        services.Sound = parts.AlarmActions.Sound;
        services.NewRecordEnabled = [&program](int module) {
            // The module number is the index, so the range is tested before the array is read: 3
            // gives AccNuevoAviso, 4 gives AccNuevaTarea, and any other number gives no action at
            // all.
            static const char* const names[] = {"", "", "", "AccNuevoAviso", "AccNuevaTarea"};
            TFormPrincipal* main = program.MainForm();
            QAction* action = main != nullptr && module >= 3 && module <= 4 ? main->Action(names[module]) : nullptr;
            // No action counts as enabled. Only an existing main-window command that is disabled
            // holds back the calendar's add command.
            return action == nullptr || action->isEnabled();
        };
        // The report's host and runner live as long as the window, so that a
        // preview stays open after the chooser closes.
        struct TReportPiece {
            // The runner works on a reference to the host, so it must go first. As the later
            // member Runner is destroyed before Host, and the handler for the window's destruction
            // resets them in the same order.
            std::unique_ptr<TCalendarReportAdapter> Host;
            std::unique_ptr<InformesCalendario::TCalendarReportRunner> Runner;
        };
        auto report = std::make_shared<TReportPiece>();
        services.RunCalendarReport = [&program, report](TFormCalendarioVesora& window) {
            if (!report->Host) {
                report->Host = std::make_unique<TCalendarReportAdapter>(window);
                report->Runner = std::make_unique<InformesCalendario::TCalendarReportRunner>(
                    *report->Host, CalendarReportServices(program), &window);
                // The capture keeps the piece alive until the signal arrives. Qt emits destroyed
                // from the base destructor, when the window's own members are gone, so the
                // destructors of runner and host must not reach into the window.
                QObject::connect(&window, &QObject::destroyed, [report] {
                    report->Runner.reset();
                    report->Host.reset();
                });
            }
            InformesCalendario::TFormSelecInformeCalendario chooser(*report->Host, *report->Runner, &window);
            chooser.FinishCreation();
            chooser.Execute();
        };
        services.MakePlannerPage = [&program, data](int page, QWidget* parent, const TPlannerPageServices& window)
            -> std::unique_ptr<TPlannerPage> {
            return std::make_unique<TCalendarPlannerAdapter>(page, parent, window, ProgramPlannerServices(program, *data));
        };
        return new TFormCalendarioVesora(client, *data, std::move(services));
    };
    // The capture copies the earlier handler while the lambda is being built, before the
    // assignment replaces the slot. Unlike the contacts handler, this one keeps its module to
    // itself: a call for module 3 without a data module ends here and is not passed on.
    hooks.NewRecordEditor = [&program, &parts, alarmDocumentEditor, other = hooks.NewRecordEditor](int module, TDataSet& query,
                                                                              double start, double end) {
        if (module != 3) {
            if (other) other(module, query, start, end);
            return;
        }
        TFormModuloDatos* data = program.DataModule();
        if (data == nullptr) return;
        TFormEditarAlarma editor(*data, parts.AlarmActions.Sound, program.MainForm());
        editor.OpenDocumentEditor = alarmDocumentEditor;
        editor.OpenInMode(AlarmRecords::emAdd, query, start, true, true);
    };
    hooks.NewRecordModules.insert(3);
    // The module windows' add-history command: a short-lived entry editor
    // on the current record; it counts the new entry on the record itself.
    hooks.AddHistoryEntry = [&program](int module, std::int32_t recordId, const std::string& title) {
        TFormModuloDatos* data = program.DataModule();
        if (data == nullptr) return;
        TFormEditarHistorial editor(*data, program.MainForm());
        editor.Pages().OpenLink = [](const std::string& uri) { return desktopShell.Open(uri, "", ""); };
        editor.OpenInMode(Historial::TEntryMode::Add, title, recordId, module, 0);
    };
    parts.ModuleWindows[Fichas::kCardsModule] = [&program](int, QWidget* client) -> QWidget* {
        TFormModuloDatos* data = program.DataModule();
        if (data == nullptr) return nullptr;
        TCardsWindowServices services;
        services.OleServices = ProgramOleServices(desktopShell);
        services.OpenLink = [](const std::string& uri) { return desktopShell.Open(uri, "", ""); };
        return new TFormFichas(client, *data, std::move(services));
    };
    // The new-card command: a temporary card editor; without the cards window
    // the query is opened in the group order for it and closed afterwards.
    hooks.NewRecordEditor = [&program, other = hooks.NewRecordEditor](int module, TDataSet& query, double start,
                                                                      double end) {
        if (module != Fichas::kCardsModule) {
            if (other) other(module, query, start, end);
            return;
        }
        TFormModuloDatos* data = program.DataModule();
        if (data == nullptr) return;
        const bool wasOpen = query.Active();
        if (!wasOpen) {
            data->RebuildCardsQuery(query, 0, "", false);
            // Rebuilding may already have opened the query, so it is tested again before Open. A
            // query that was open on entry skips the whole block and keeps the order and position
            // of the cards window.
            if (!query.Active()) query.Open();
        }
        // The editor lives inside the try block and is destroyed before either Close, which
        // matters because it works on this query. After a failure the query is closed only if it
        // was opened here, and the exception then goes on to the caller.
        try {
            TFormEditarFichas editor(*data, query, program.MainForm());
            editor.Pages().OpenLink = [](const std::string& uri) { return desktopShell.Open(uri, "", ""); };
            editor.OpenInMode(2, 0);
        } catch (...) {
            if (!wasOpen) query.Close();
            throw;
        }
        if (!wasOpen) query.Close();
    };
    hooks.NewRecordModules.insert(Fichas::kCardsModule);
    // OpenContactById is copied at this point, so it has to be filled further up, as it is. A
    // replacement put into the slot later would not reach the two history windows.
    hooks.VerHistorialRegistro = [&program, openContact = hooks.OpenContactById](int module, std::int32_t recordId,
                                                                              const std::string& title) {
        if (TFormModuloDatos* data = program.DataModule())
            VerHistorialRegistro(*data, module, recordId, title, program.MainForm(),
                                 [](const std::string& uri) { return desktopShell.Open(uri, "", ""); }, openContact);
    };
    hooks.InformeHistorialRegistro = [&program](int module, std::int32_t recordId, const std::string& title) {
        if (TFormModuloDatos* data = program.DataModule())
            InformeHistorialRegistro(*data, module, recordId, title, program.MainForm());
    };
    hooks.VerHistorialCompleto = [&program, openContact = hooks.OpenContactById] {
        TFormModuloDatos* data = program.DataModule();
        if (data == nullptr) return;
        TFormPrincipal* main = program.MainForm();
        TWholeHistoryServices services;
        services.MainWindow = main;
        services.TrayIconShown = [main] { return main != nullptr && main->NotifyIcon->Visible(); };
        services.OpenLink = [](const std::string& uri) { return desktopShell.Open(uri, "", ""); };
        services.OpenContactById = openContact;
        VerHistorialCompleto(*data, main, std::move(services));
    };

    // The tasks module's editor for the new-task command (a planner's range
    // as the new task's planned dates).
    hooks.NewRecordEditor = [&program, other = hooks.NewRecordEditor](int module, TDataSet& query, double start,
                                                                      double end) {
        // Tasks take both ends of the planner's range, whereas the alarm and diary handlers use
        // only the start. Callers therefore have to give a meaningful end for module 4.
        if (module != 4) {
            if (other) other(module, query, start, end);
            return;
        }
        TFormModuloDatos* data = program.DataModule();
        if (data == nullptr) return;
        TFormEditarObjetivo editor(*data, program.MainForm());
        editor.OpenInMode(TaskEditor::emAdd, query, start, end, true);
    };
    hooks.NewRecordModules.insert(4);
    // The tasks window; its planner page and report chooser are joined once
    // they exist.
    parts.ModuleWindows[4] = [&program](int, QWidget* client) -> QWidget* {
        TFormModuloDatos* data = program.DataModule();
        if (data == nullptr) return nullptr;
        if (TFormComun* comun = FormComun()) comun->LoadEventTypeIcons(*data);
        TTasksWindowServices services;
        services.MakeSpreadsheetBook = []() -> std::unique_ptr<TSpreadsheetBook> {
            return std::make_unique<notes::TWorkbookBook>("cxSSBook");
        };
        services.OleServices = ProgramOleServices(desktopShell);
        services.MakePlannerPage = [&program, data](const TTasksPlannerContext& context)
            -> std::unique_ptr<TTasksPlannerPage> {
            return std::make_unique<TTasksPlannerAdapter>(context, ProgramPlannerServices(program, *data));
        };
        // The report chooser is made with the window and goes with it; its
        // title names the window's task filter.
        auto chooser = std::make_shared<QPointer<InformesCalendario::TFormSelecInformeObjetivos>>();
        services.ShowReports = [chooser](QWidget* owner, TDataSet&, int taskFilter) {
            if (!*chooser) return;
            auto* window = qobject_cast<TFormObjetivos*>(owner);
            // The filter's text is used only if the owner really is a tasks window and a filter is
            // chosen. A negative filter, or another owner, for which qobject_cast gives nullptr,
            // leads to an empty text and a title without a filter name.
            const bool named = window != nullptr && taskFilter >= 0;
            (*chooser)->ShowChooser(named ? window->cbFiltroTareas->currentText().toStdString() : std::string());
        };
        auto* window = new TFormObjetivos(client, *data, std::move(services));
        *chooser = new InformesCalendario::TFormSelecInformeObjetivos(window->QryTareas(),
                                                                     CalendarReportServices(program), window);
        (*chooser)->FinishCreation();
        return window;
    };

    // The diary window, with its report chooser made with it; the report's
    // title names the window's period.
    parts.ModuleWindows[TFormDiario::kModule] = [&program](int, QWidget* client) -> QWidget* {
        TFormModuloDatos* data = program.DataModule();
        if (data == nullptr) return nullptr;
        // The event types and their pictures, for the grid's event column
        // and the filter combo.
        if (TFormComun* comun = FormComun()) comun->LoadEventTypeIcons(*data);
        TDiaryWindowServices services;
        services.MakeSpreadsheetBook = []() -> std::unique_ptr<TSpreadsheetBook> {
            return std::make_unique<notes::TWorkbookBook>("cxSSBook");
        };
        services.OleServices = ProgramOleServices(desktopShell);
        auto chooser = std::make_shared<QPointer<InformesCalendario::TFormSelecInformeDiario>>();
        services.OpenReports = [chooser](QWidget*, QComboBox& periodCombo) {
            // currentIndex is -1 when no period is chosen. The chooser then gets an empty text
            // instead of whatever the combo happens to show.
            if (*chooser) (*chooser)->ShowChooser(periodCombo.currentIndex() >= 0 ? periodCombo.currentText().toStdString()
                                                                                  : std::string());
        };
        auto* window = new TFormDiario(client, *data, std::move(services));
        *chooser = new InformesCalendario::TFormSelecInformeDiario(data->Dataset("QryDiario"),
                                                                  CalendarReportServices(program), window);
        (*chooser)->FinishCreation();
        return window;
    };

    // The diary's editor for the new-entry command (a planner's day as the
    // entry's date).
    hooks.NewRecordEditor = [&program, other = hooks.NewRecordEditor](int module, TDataSet& query, double start,
                                                                      double end) {
        // Joined last, this handler is the first to be asked. A number none of the joined modules
        // knows falls through all five to whatever was in the slot before the join, and is ignored
        // if that was empty.
        if (module != 6) {
            if (other) other(module, query, start, end);
            return;
        }
        TFormModuloDatos* data = program.DataModule();
        if (data == nullptr) return;
        TFormEditarDiario editor(*data, program.MainForm());
        editor.OpenInMode(DiaryRecords::emAdd, query, true, start);
    };
    hooks.NewRecordModules.insert(6);
}

}  // namespace vesora
