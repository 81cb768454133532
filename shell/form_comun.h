// TFormComun: the hidden form, made once at start-up, that owns the commands
// every module window and many dialogs share: the action list, the pop-up
// menus built on it, the image lists, the print styles and the memo menu.
// Most actions only send a program message (app_messages.h) to the window
// their route names (common_command_rules.h); the document, picture, sheet,
// memo and tree commands act on the active form's component of a fixed
// name. Each pop-up menu brings its actions' enabled state up to date as it
// opens. Work that lives above the shell arrives through TCommonHooks; a
// command whose hook is empty stays disabled.
#pragma once

#include <QPageLayout>
#include <QPointF>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/forms/base_form.h"
#include "platform/ui/image_list.h"
#include "shell/common_command_rules.h"
#include "shell/common_hooks.h"

class QAction;
class QColorDialog;
class QDialog;
class QFileDialog;
class QFontDialog;
class QMenu;
class QPlainTextEdit;
class QTextEdit;

namespace vesora {

namespace os {
class TShell;
}
class TDataSet;
class TDataSource;
class TFormModuloDatos;
class TSpellChecker;
class TSpreadsheetBook;
class tFormMdi;

struct TPrintStyleEntry {
    std::string Name;
    std::string Caption;
    QPageLayout Layout;
};

class TFormComun : public tFormBase {
    Q_OBJECT
public:
    // shell opens links (may be null: links open nothing); hooks are
    // borrowed for the form's life.
    TFormComun(const TCommonHooks& hooks, os::TShell* shell, QWidget* owner = nullptr);
    ~TFormComun() override;

    // The windows the routes pick from, asked each time an action runs; the
    // main window gives its active child and itself.
    std::function<QObject*()> ActiveChild;
    QObject* MainWindow = nullptr;

    QAction* Action(std::string_view name) const;
    const TCommonHooks& Hooks() const { return hooks_; }
    QMenu* Menu(std::string_view name) const;
    // The windows an action's route would pick from now.
    TCommandWindows CurrentWindows() const;

    // Enable rules of the shared actions.
    void UpdateOleActions(bool hasDataset, bool isEmpty, bool hasBlobFlag, bool blobFlag);
    void UpdateEmailActions(bool hasQuery, bool isEmpty);
    void UpdateImportExportActions(bool hasQuery, bool isEmpty);
    // Text import is offered in the module windows that accept it.
    void EnableTextImportFor(int module);

    // Opens a document's link through the desktop when it is a web, FTP or
    // mail address; false for anything else (nothing is started).
    bool OpenHyperlink(const std::string& link);

    // The look and links of a record's document shown read-only: word wrap,
    // links in navy opened by one click through OpenHyperlink with a hand
    // over them, in the tab order only when editable, the common
    // double-click and the document menu.
    void SetupDocumentViewer(QTextEdit& control);
    // The same for a document being edited, except that a click opens a link
    // only while the control is read-only, dropped files are taken and the
    // control keeps its own menu. A control that draws its text elsewhere
    // than it lays it out (pages, a zoom) gives toControl, which turns a
    // viewport point into the point the control itself takes.
    void SetupDocumentEditor(QTextEdit& control, std::function<QPointF(QPointF)> toControl = {});
    // With the maximise-memos option on, the document's editor opens on the
    // record: to view when the control is read-only, else to edit.
    void DocumentDoubleClick(const QTextEdit& control);

    // Network message files, through the file dialog. Loading asks first when
    // the memo holds text; an unreadable or too long file gives the read
    // error box and leaves the memo as it was.
    void SaveMessageToFile(QPlainTextEdit& memo);
    void LoadMessageFromFile(QPlainTextEdit& memo);
    // Chooses a file through one of the shared file dialogs below; "" when
    // cancelled. Tests replace it; the default runs the dialog through the
    // dialog service (RunFileDialog).
    std::function<std::string(QFileDialog& dialog, const std::string& title, const std::string& filter,
                              const std::string& folder)>
        ChooseFile;

    // The shared dialogs: files to open (existing ones only) and to save
    // (asking before an existing file is replaced), pictures to open and to
    // save, fonts, colours and folders. None of them changes the program's
    // current folder. Made on first use and owned by the form.
    QFileDialog& OpenDlg();
    QFileDialog& SaveDlg();
    QFileDialog& OpenImgDlg();
    QFileDialog& SaveImgDlg();
    QFontDialog& FontDlg();
    QColorDialog& ColorDlg();
    QFileDialog& DlgSelDir();
    // Runs one of the file dialogs through the dialog service, titled and
    // opened in folder, with filter when one is given; the chosen path, ""
    // when cancelled.
    static std::string RunFileDialog(QFileDialog& dialog, const std::string& title, const std::string& folder,
                                     const std::string& filter = {});
    // Chooses through one of the shared file dialogs with this use's filter
    // and default extension ("" for none); the dialog keeps its own filter
    // and extension for its other users.
    std::string ChooseFileFor(QFileDialog& dialog, const std::string& title, const std::string& filter,
                              const std::string& folder, const std::string& suffix = {});

    // The telephone dialler of the system (the hooks' dialler; null when the
    // program has none).
    Comun::TPhoneDialler* TapiDialer() const { return hooks_.Dialler; }

    // The memo menu's delete command on a plain-text memo.
    static void DeleteInMemo(QPlainTextEdit& memo);

    const std::vector<TPrintStyleEntry>& PrintStyles() const { return printStyles_; }

    ui::ImageList ilEdicion{24, 18};
    ui::ImageList ilPageControl{16, 16};
    ui::ImageList ilEventos{16, 16};

    // The event types in name order with their pictures: Comun::EventTypes()
    // and ilEventos rebuilt, each row's IndIcono written to its picture's
    // place (cleared without a picture); the active child then hears that
    // the event types changed.
    void LoadEventTypeIcons(TFormModuloDatos& data);
    // A group table's pictures, in group order, into list after one empty
    // first image; a group's IndIcono is its picture's place, or minus the
    // place of a blank picture when it has none. The table comes back as it
    // was, then the tree is rebuilt.
    static void LoadTreeIcons(ui::ImageList& list, TDataSet& groups, TFormModuloDatos& data,
                              const std::function<void()>& rebuildTree);

    // With enable, Ctrl plus the key of AccBuscar, AccRepBuscar or
    // AccLocalizar released in the form runs that action (dialogs without a
    // menu bar); without it the form's keys are its own again.
    void AttachSearchKeys(QWidget& form, bool enable);

    // A 16 x 16 resize grip with its hint in the panel's bottom-right corner,
    // 1 pixel from the right and bottom edges, kept there as the panel is
    // resized.
    static QWidget* AddSizeGrip(QWidget& panel);

    // The module window whose record the picture, sheet and document
    // commands work on (the command target, else the active window), its
    // module query and the caption "Module: title" of its record.
    tFormMdi* RecordWindow() const;
    TDataSet* RecordDataSet() const;
    std::string RecordCaption() const;

    // What those commands work on: the command target or the active window
    // when it is a module window or a window that serves them
    // (TRecordCommandWindow); all empty otherwise.
    struct TRecordTarget {
        QWidget* Form = nullptr;
        TFormModuloDatos* Data = nullptr;
        TDataSet* DataSet = nullptr;
        TDataSource* Source = nullptr;
        int Module = 0;  // 0 outside the module windows
        std::string TitleField;
        std::string Name;  // the module's name or the table's caption word
        TSpreadsheetBook* Book = nullptr;  // the window's sheet page, when it shows one
    };
    TRecordTarget RecordTarget() const;
    // The image viewer over the target's records; a message when there is none.
    void ViewRecordImage();

private:
    template <class TDialog>
    TDialog& SharedDialog(std::string_view name, const std::function<TDialog*()>& make);
    void CreateActions();
    void CreateRecordCommands();
    void CreateTreeCommands();
    // The linked-contact menu names the contact of the active child's record.
    TDataSet* LinkedContactDataSet() const;
    void UpdateLinkedContactMenu();
    void AddRecordImage();
    void DeleteRecordImage();
    void PrintRecordImage();
    void RecordSheetCommand(int mode);
    void DocumentCommand(int mode);
    void CreateMenus();
    void CreateMemoMenu();
    void RunRoute(const TCommandRoute& route);
    void UpdateMemoMenu();
    void RunMemoCommand(std::string_view command);

    const TCommonHooks& hooks_;
    os::TShell* shell_;
    std::map<std::string, QAction*, std::less<>> actions_;
    std::map<std::string, QMenu*, std::less<>> menus_;
    std::vector<TPrintStyleEntry> printStyles_;
    std::unique_ptr<TSpellChecker> spellChecker_;
    std::map<std::string, QDialog*, std::less<>> dialogs_;
};

// A window other than a module window whose current record the common
// picture, spreadsheet and document commands serve (the history windows).
// Made as a child of that window, over the dataset it shows; the commands
// find the window's picture ("Imagen") and document ("mDocRtf") by name;
// book is the page that shows the entry's sheet (null: none).
class TRecordCommandWindow : public QObject {
    Q_OBJECT
public:
    TRecordCommandWindow(QWidget& window, TFormModuloDatos& data, TDataSet& dataSet, TSpreadsheetBook* book);
    ~TRecordCommandWindow() override;

    TFormModuloDatos& Data;
    TDataSet& DataSet;
    TSpreadsheetBook* const Book;
    TDataSource* Source() const { return source_.get(); }

private:
    std::unique_ptr<TDataSource> source_;
};

// The form made at start-up; nullptr before and after.
TFormComun* FormComun();

namespace Comun {
// Shows an alarm notice modally whatever the main window's state: a hidden
// main window is hidden again afterwards, a minimised one is disabled during
// the notice; both are put back also when the notice raises. The notice's
// modal result.
int ShowNoticeModal(QDialog& notice, QWidget* mainWindow);
}  // namespace Comun

}  // namespace vesora
