// The message preview; see mail_preview.h.
#include "comms/mail_preview.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "foundation/forms/control_hooks.h"
#include "foundation/forms/edit_looks.h"
#include "foundation/forms/form_appearance.h"
#include "foundation/internet.h"
#include "foundation/program_constants.h"
#include "foundation/windows/find_dialog.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"

namespace vesora {

using ui::Q;
using ui::S;

namespace {

// Joins the lines into one text, shows it in a modal window and decides on the first show whether
// a rendered page is offered beside the plain one. The constructor builds the widgets and actions;
// showEvent then restores the size, tests the text for HTML, writes the temporary copy and picks
// the page through ShowPage. Searching works on the plain page only, and its text and options stay
// in the form between searches. Closing goes through SavePlacement, which stores the placement and
// deletes the copy once, whichever of closeEvent and done comes first.
constexpr std::uint8_t kStateMaximized = 2;
constexpr std::uint8_t kStateNormal = 0;
// Names tried before giving up: "Effacez-moi.htm" and 999 numbered ones.
constexpr int kMaxFreeNames = 1000;

// Every line gets its own CR LF, the last one included: "a" and "b" give "a\r\nb\r\n", and an
// empty list gives an empty text.
std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return text;
}

}  // namespace

std::string WriteFreshFile(const std::string& folder, const std::string& name, const std::string& extension,
                           const std::string& text) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    for (int n = 0; n < kMaxFreeNames; ++n) {
        const std::string path =
            (std::filesystem::path(folder) / (name + (n ? std::to_string(n) : std::string()) + extension)).string();
        // O_CREAT with O_EXCL makes the test for an existing name and the creation one step, so
        // two previews opened at the same moment cannot take the same file. Mode 0600 leaves the
        // copy readable by its owner only.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            // Only a taken name is worth trying the next number; any other error, such as a
            // missing folder or no right to write, ends the search at once.
            if (errno == EEXIST) continue;
            return {};
        }
        std::size_t done = 0;
        bool ok = true;
        while (done < text.size()) {
            const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            // write may accept only part of the text, so done counts what has gone out and the
            // next call resumes there. An interrupted call is repeated; a result of 0 counts as a
            // failure, else the loop might never end.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = false;
                break;
            }
            done += std::size_t(n);
        }
        ::close(fd);
        // A partly written file is deleted, so a path is returned only after write has accepted
        // every byte.
        if (!ok) {
            ::unlink(path.c_str());
            return {};
        }
        return path;
    }
    return {};
}

// placement_ is a reference, so the caller's record must outlive the window. The text is stored
// here but tested for HTML only in showEvent: until the first show IsHtml() is false and the Web
// page is empty.
TFormVerDoc::TFormVerDoc(const std::vector<std::string>& lines, TFormPlacement& placement, bool remember,
                         const std::string& description, QWidget* owner)
    : tFormBase(owner), placement_(placement), remember_(remember), text_(JoinLines(lines)) {
    setObjectName(QStringLiteral("FormVerDoc"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Correo electrónico"));
    setMinimumSize(400, 300);

    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    auto action = [this](QAction*& a, const char* name, const QString& caption, const QKeySequence& key) {
        a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WindowShortcut);
        }
        // A shortcut works only while its action belongs to a widget, so each action is added to
        // the form itself, whether or not a toolbar button shows it too.
        addAction(a);
    };
    action(AccVerTexto, "AccVerTexto", QStringLiteral("&Texto"), {});
    action(AccVerHtml, "AccVerHtml", QStringLiteral("&Html"), {});
    action(AccBuscar, "AccBuscar", QStringLiteral("Chercher texte"), QKeySequence(Qt::CTRL | Qt::Key_F));
    action(AccRepBuscar, "AccRepBuscar", QStringLiteral("Répéter recherche"), QKeySequence(Qt::CTRL | Qt::Key_R));
    action(AccCerrar, "AccCerrar", QStringLiteral("Cerrar"), QKeySequence(Qt::Key_Escape));
    AccBuscar->setToolTip(QStringLiteral("Chercher lignes avec un texte concret"));
    AccRepBuscar->setToolTip(QStringLiteral("Répéter la dernière recherche"));
    AccVerTexto->setCheckable(true);
    AccVerHtml->setCheckable(true);
    // The group is exclusive by default: checking one of the two actions unchecks the other, which
    // ShowPage relies on.
    auto* group = new QActionGroup(this);
    group->addAction(AccVerTexto);
    group->addAction(AccVerHtml);
    BtnTexto = new QToolButton(ToolBar);
    BtnTexto->setObjectName(QStringLiteral("BtnTexto"));
    BtnTexto->setDefaultAction(AccVerTexto);
    BtnHtml = new QToolButton(ToolBar);
    BtnHtml->setObjectName(QStringLiteral("BtnHtml"));
    BtnHtml->setDefaultAction(AccVerHtml);
    ToolBar->addWidget(BtnTexto);
    ToolBar->addWidget(BtnHtml);
    ToolBar->addSeparator();
    ToolBar->addAction(AccBuscar);
    ToolBar->addAction(AccRepBuscar);
    ToolBar->addSeparator();
    edDescripcion = new QLineEdit(ToolBar);
    edDescripcion->setObjectName(QStringLiteral("edDescripcion"));
    edDescripcion->setText(Q(description));
    UtilSistema::SetControlEditable(edDescripcion, 0, false);
    ToolBar->addWidget(edDescripcion);
    ToolBar->addAction(AccCerrar);

    Pages = new QStackedWidget(this);
    mDoc = new QPlainTextEdit(Pages);
    mDoc->setObjectName(QStringLiteral("mDoc"));
    mDoc->setReadOnly(true);
    mDoc->setPlainText(ui::ToDisplayText(text_));
    mDoc->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* memoMenu = new QMenu(this);
    memoMenu->setObjectName(QStringLiteral("PopupMemo"));
    QAction* copy = memoMenu->addAction(QStringLiteral("&Copiar"));
    copy->setObjectName(QStringLiteral("OpcMemoCopiar"));
    connect(copy, &QAction::triggered, mDoc, &QPlainTextEdit::copy);
    QAction* all = memoMenu->addAction(QStringLiteral("&Seleccionar todo"));
    all->setObjectName(QStringLiteral("OpcMemoSeleccionar"));
    connect(all, &QAction::triggered, mDoc, &QPlainTextEdit::selectAll);
    connect(mDoc, &QWidget::customContextMenuRequested, this,
            [this, memoMenu](const QPoint& at) { memoMenu->exec(mDoc->mapToGlobal(at)); });
    Web = new QTextBrowser(Pages);
    Web->setObjectName(QStringLiteral("Web"));
    // A click on a link must not replace the message in the view or start a browser, so both ways
    // of following links are off.
    Web->setOpenLinks(false);
    Web->setOpenExternalLinks(false);
    Pages->addWidget(mDoc);
    Pages->addWidget(Web);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ToolBar);
    layout->addWidget(Pages, 1);
    UtilSistema::AttachToolbarGradient(ToolBar, false);

    connect(AccVerTexto, &QAction::triggered, this, [this] { ShowPage(false); });
    connect(AccVerHtml, &QAction::triggered, this, [this] { ShowPage(true); });
    connect(AccBuscar, &QAction::triggered, this, [this] { OpenFindDialog(); });
    // With nothing searched for yet there is nothing to repeat, so the command opens the dialog
    // instead.
    connect(AccRepBuscar, &QAction::triggered, this, [this] {
        if (SearchText.empty())
            OpenFindDialog();
        else
            Find(false);
    });
    connect(AccCerrar, &QAction::triggered, this, [this] { close(); });

    // 60 % of the monitor's width and 90 % of its height, centred.
    const QRect monitor = ui::CurrentScreens().MonitorOf(frameGeometry());
    // On a 1920 x 1080 monitor this gives 1152 x 972. The lower bounds repeat the minimum size set
    // above, for small monitors.
    resize(std::max(400, monitor.width() * 60 / 100), std::max(300, monitor.height() * 90 / 100));
    setGeometry(ui::PlaceOnMonitor(geometry(), monitor, 0));
    FinishCreation();
}

// Covers a window destroyed without having been closed; after SavePlacement the name is empty and
// nothing is left to do here.
TFormVerDoc::~TFormVerDoc() {
    if (!htmlFile_.empty()) ::unlink(htmlFile_.c_str());
}

void TFormVerDoc::showEvent(QShowEvent* event) {
    tFormBase::showEvent(event);
    // A window can receive several show events; the stored size, the HTML test and the temporary
    // file belong to the first one only.
    if (shown_) return;
    shown_ = true;
    // A width and height that are both 0 mean that no size was stored, and the size set by the
    // constructor stays.
    if (remember_ && placement_.Width + placement_.Height > 0) {
        resize(std::max<int>(placement_.Width, minimumWidth()), std::max<int>(placement_.Height, minimumHeight()));
        if (placement_.State == kStateMaximized) setWindowState(windowState() | Qt::WindowMaximized);
    }
    mDoc->moveCursor(QTextCursor::Start);
    html_ = UtilInternet::IsHtmlText(text_);
    AccVerHtml->setEnabled(html_);
    if (html_) {
        // If no file can be created, the page is rendered straight from the text, so the preview
        // works without its copy.
        htmlFile_ = WriteFreshFile(Constantes::GetTempFolder(), "Effacez-moi", ".htm", text_);
        if (htmlFile_.empty())
            Web->setHtml(Q(text_));
        else
            Web->setSource(QUrl::fromLocalFile(Q(htmlFile_)), QTextDocument::HtmlResource);
    }
    ShowPage(html_);
}

// setChecked does not emit triggered, so marking the action here does not call ShowPage again.
void TFormVerDoc::ShowPage(bool htmlPage) {
    Pages->setCurrentWidget(htmlPage ? static_cast<QWidget*>(Web) : mDoc);
    (htmlPage ? AccVerHtml : AccVerTexto)->setChecked(true);
    // Find moves the caret of mDoc, which is hidden while the HTML page is shown, so both search
    // commands are disabled there.
    AccBuscar->setEnabled(!htmlPage);
    AccRepBuscar->setEnabled(!htmlPage);
}

bool TFormVerDoc::Find(bool fromDialog) {
    if (SearchText.empty()) return false;
    QTextDocument::FindFlags flags;
    if (SearchMatchCase) flags |= QTextDocument::FindCaseSensitively;
    if (SearchWholeWord) flags |= QTextDocument::FindWholeWords;
    const int start = fromDialog ? 0 : mDoc->textCursor().position() + 1;
    const QTextCursor found = mDoc->document()->find(Q(SearchText), start, flags);
    if (!found.isNull()) {
        mDoc->setFocus();
        mDoc->setTextCursor(found);
        return true;
    }
    // The wording tells a text that is nowhere in the message from one with no further match after
    // the caret. The caret stays where it was.
    ui::CurrentDialogs().ShowMessageBox(
        "", "Le texte \"" + SearchText + "\"\r" + (fromDialog ? "n'a pas été trouvé" : "ne se trouve plus de fors"),
        ui::kBoxWarning);
    return false;
}

void TFormVerDoc::OpenFindDialog() {
    TFindDialog dialog(this);
    dialog.FindText->setText(Q(SearchText));
    dialog.MatchCase->setChecked(SearchMatchCase);
    dialog.WholeWord->setChecked(SearchWholeWord);
    // The callback holds the local dialog by reference, which is valid because it runs while
    // ExecModal keeps the dialog open. The choices are copied into the form before searching, so
    // Ctrl+R can repeat them later; the dialog closes only on a match.
    dialog.OnFind = [this, &dialog] {
        SearchText = S(dialog.FindText->text());
        SearchMatchCase = dialog.MatchCase->isChecked();
        SearchWholeWord = dialog.WholeWord->isChecked();
        if (SearchText.empty()) return;
        if (Find(true)) dialog.accept();
    };
    ui::CurrentDialogs().ExecModal(dialog);
}

void TFormVerDoc::SavePlacement() {
    // closeEvent and done can both run for one closing; the flag makes the second call do nothing.
    if (saved_) return;
    saved_ = true;
    if (remember_) {
        const bool maximized = windowState() & Qt::WindowMaximized;
        // The size of a maximized window is that of the screen, so only the state is stored then
        // and the earlier normal size is kept for the next opening.
        if (!maximized) {
            placement_.Width = width();
            placement_.Height = height();
        }
        placement_.State = maximized ? kStateMaximized : kStateNormal;
    }
    if (!htmlFile_.empty()) {
        ::unlink(htmlFile_.c_str());
        // Clearing the name keeps the destructor from deleting a file that another preview may
        // since have created under it.
        htmlFile_.clear();
    }
}

void TFormVerDoc::closeEvent(QCloseEvent* event) {
    SavePlacement();
    tFormBase::closeEvent(event);
}

void TFormVerDoc::done(int result) {
    SavePlacement();
    tFormBase::done(result);
}

void VerDocumento(const std::vector<std::string>& lines, TFormPlacement& placement, bool remember,
                  const std::string& description) {
    // The form works on a copy, declared before it so that it outlives it. The caller's record is
    // changed only after the modal run has returned, and stays as it was if that run throws.
    TFormPlacement copy = placement;
    TFormVerDoc form(lines, copy, remember, description);
    ui::CurrentDialogs().ExecModal(form);
    placement = copy;
}

}  // namespace vesora
