// The memo viewer.
#include "foundation/windows/memo_viewer.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolBar>
#include <QVBoxLayout>

#include "foundation/cursor_stack.h"
#include "foundation/forms/control_hooks.h"
#include "foundation/forms/edit_looks.h"
#include "foundation/forms/form_appearance.h"
#include "foundation/forms/live_spelling.h"
#include "foundation/windows/find_dialog.h"
#include "foundation/windows/report_preview.h"
#include "foundation/windows/shell_services.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"
#include "foundation/options/comun.h"

namespace vesora {

using ui::Q;
using ui::S;

namespace {

// Shows one memo field in a dialog, lets it be edited while the dataset is in edit or insert
// state, and prints it. The constructor builds the widgets and binds the data links, the first
// show runs Load, and FormClose hands the text, caret and window size back. Loaded and Changed tie
// these together: changes count as the user's only once Loaded is set, and only then is text
// written back. Searching keeps its text and options in the form, so a repeat needs no dialog. The
// report is built on the first print and reused, reading the editor afresh at each printing.
constexpr int kHelpContext = 2494;
// FormClose stores this value in the placement's State and Load compares against it, so both must
// keep using the same number.
constexpr std::uint8_t kStateMaximized = 2;

// A missing source or dataset counts as browsing, so the editor is then read-only; just dsEdit and
// dsInsert make it editable.
bool Browsing(const TDataSource* source) {
    const TDataSet* data = source ? source->DataSet() : nullptr;
    return !data || (data->State() != dsEdit && data->State() != dsInsert);
}

// Gives an empty string when the link has no field, so callers need no check of their own.
std::string FieldText(const TFieldDataLink& link) {
    return link.Field() ? link.Field()->AsString() : std::string();
}

}  // namespace

// Builds and wires the window but puts no memo text in it; that waits for the first show, when
// Load runs.
TFormVerMemo::TFormVerMemo(QPlainTextEdit* memoControl, TDataSource* dataSource, std::string fieldName,
                           std::string descriptionFieldName, QWidget* owner)
    : tFormBase(owner),
      memoControl_(memoControl),
      dataSource_(dataSource),
      fieldName_(std::move(fieldName)),
      descriptionFieldName_(std::move(descriptionFieldName)) {
    setObjectName(QStringLiteral("FormVerMemo"));
    HelpContext = kHelpContext;
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setMinimumSize(600, 400);

    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    edDescripcion = new QLineEdit(ToolBar);
    edDescripcion->setObjectName(QStringLiteral("edDescripcion"));
    UtilSistema::SetControlEditable(edDescripcion, 0, false);
    ToolBar->addWidget(edDescripcion);
    // Creates an action, stores it in the given member and puts it on the toolbar. Adding it to
    // the window as well ties its shortcut to the window itself and not just to the toolbar.
    auto action = [this](QAction*& a, const char* name, const QString& caption, const QKeySequence& key) {
        a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        ToolBar->addAction(a);
    };
    action(AccBuscar, "AccBuscar", QStringLiteral("Rechercher"), QKeySequence(Qt::CTRL | Qt::Key_F));
    action(AccRepBuscar, "AccRepBuscar", QStringLiteral("Rechercher le suivant"), QKeySequence(Qt::CTRL | Qt::Key_R));
    action(AccImprimir, "AccImprimir", QStringLiteral("Imprimer"), QKeySequence(Qt::CTRL | Qt::Key_P));
    action(AccCerrar, "AccCerrar", QStringLiteral("Fermer"), QKeySequence(Qt::Key_Escape));
    connect(AccBuscar, &QAction::triggered, this, [this] { OpenFindDialog(); });
    // Repeating a search needs a text to look for, so before the first search this opens the
    // dialog instead.
    connect(AccRepBuscar, &QAction::triggered, this, [this] {
        if (SearchText.empty())
            OpenFindDialog();
        else
            Find(false);
    });
    connect(AccImprimir, &QAction::triggered, this, [this] { Print(); });
    connect(AccCerrar, &QAction::triggered, this, [this] { close(); });

    DbMemo = new QPlainTextEdit(this);
    DbMemo->setObjectName(QStringLiteral("DbMemo"));
    DbMemo->setFrameShape(QFrame::NoFrame);
    // The Tab key types a tab into the memo instead of moving the focus to the next control.
    DbMemo->setTabChangesFocus(false);
    DbMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    DbMemo->installEventFilter(this);
    // Key presses arrive at the editor but mouse events at its viewport, so eventFilter has to be
    // installed on both.
    DbMemo->viewport()->installEventFilter(this);
    // Text set while Load is still running must not count as an edit, or closing would write back
    // a memo nobody touched.
    connect(DbMemo, &QPlainTextEdit::textChanged, this, [this] {
        if (Loaded) Changed = true;
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ToolBar);
    layout->addWidget(DbMemo, 1);
    UtilSistema::AttachToolbarGradient(ToolBar, false);

    // 60 % of the monitor's width and 90 % of its height, centred.
    const QRect monitor = ui::CurrentScreens().MonitorOf(frameGeometry());
    // A 1920 by 1080 monitor gives 1152 by 972; on a small monitor the minimum size of 600 by 400
    // wins.
    resize(std::max(600, monitor.width() * 60 / 100), std::max(400, monitor.height() * 90 / 100));
    setGeometry(ui::PlaceOnMonitor(geometry(), monitor, 0));

    if (QMenu* menu = ShellServices().MenuMemo) {
        DbMemo->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(DbMemo, &QWidget::customContextMenuRequested, this,
                [this, menu](const QPoint& at) { menu->popup(DbMemo->mapToGlobal(at)); });
    }
    // The menu action belongs to the shell and is shared, so its caption is kept here for
    // FormClose to put back.
    if (QAction* maximize = ShellServices().OpcMemoMaximizar) {
        savedMaximizeCaption_ = maximize->text();
        maximize->setText(QStringLiteral("&Restaurer"));
    }
    if (ApplicationOutOfSight()) setWindowFlag(Qt::WindowStaysOnTopHint, true);

    if (dataSource_) {
        // The links are bound before their handlers are assigned, so nothing sent during binding
        // reaches the handlers.
        memoLink_.SetDataSource(dataSource_);
        memoLink_.SetFieldName(fieldName_);
        descriptionLink_.SetDataSource(dataSource_);
        descriptionLink_.SetFieldName(descriptionFieldName_);
        memoLink_.OnDataChange = [this](TObject*) {
            // Before Load has finished, data changes are ignored here because Load reads the field
            // itself.
            if (!Loaded) return;
            // Replacing the text would emit textChanged and set Changed; blocking the editor's
            // signals keeps a refresh from the record apart from typing.
            const QSignalBlocker quiet(DbMemo);
            DbMemo->setPlainText(ui::ToDisplayText(FieldText(memoLink_)));
        };
        descriptionLink_.OnDataChange = [this](TObject*) { edDescripcion->setText(Q(FieldText(descriptionLink_))); };
        // The name is read once and reused in the window caption and the report title; without a
        // field it stays empty.
        if (TField* field = memoLink_.Field()) fieldDisplayName_ = field->DisplayName();
    }
}

TFormVerMemo::~TFormVerMemo() {
    // The preview shows this window's report: it goes first.
    delete Preview.data();
}

// Spontaneous show events come from the window system, for example on restoring a minimized
// window, and must not reload the text. Loaded also keeps a later show from discarding edits.
void TFormVerMemo::showEvent(QShowEvent* event) {
    tFormBase::showEvent(event);
    if (!event->spontaneous() && !Loaded) Load();
}

// Loaded stays false until the last steps, so everything set up here passes the textChanged
// handler without marking the memo as changed.
void TFormVerMemo::Load() {
    Loaded = false;
    TDataSet* data = dataSource_ ? dataSource_->DataSet() : nullptr;
    ModuleId = GetModuleIdOfDataSet(data);
    ModuleName = vesora::ModuleName(ModuleId);

    // The mode is decided here, at loading; FormClose later asks the editor's read-only flag
    // whether text may go back.
    const bool readOnly = Browsing(dataSource_);
    DbMemo->setReadOnly(readOnly);
    DbMemo->viewport()->setCursor(readOnly ? Qt::ArrowCursor : Qt::IBeamCursor);
    const std::string verb = readOnly ? "Afficher" : "Éditer";
    std::string caption = verb + " champ \"" + fieldDisplayName_ + "\"";
    if (ModuleId != 0) caption += " du module \"" + ModuleName + "\"";
    setWindowTitle(Q(caption));

    // The field's text comes first; in edit mode the memo control's text replaces it further down.
    DbMemo->setPlainText(ui::ToDisplayText(FieldText(memoLink_)));
    edDescripcion->setText(Q(FieldText(descriptionLink_)));
    const TOptionRecord& options = Comun::Options();
    // A record never filled (no font name) leaves the design's font.
    if (!options.edFontEdicionMemo.Name.Get().empty()) UtilSistema::ApplyFontRecord(options.edFontEdicionMemo, DbMemo);
    if (memoControl_) {
        QPalette palette = DbMemo->palette();
        palette.setColor(QPalette::Base, memoControl_->palette().color(QPalette::Base));
        palette.setColor(QPalette::Text, memoControl_->palette().color(QPalette::Text));
        DbMemo->setPalette(palette);
        // Edits the control has not written yet carry over.
        if (!readOnly) DbMemo->setPlainText(memoControl_->toPlainText());
        QTextCursor caret = DbMemo->textCursor();
        // characterCount includes the closing paragraph separator, so the last valid caret
        // position is one less: "abc" counts 4 and allows positions 0 to 3. The clamp matters
        // because the two texts can differ in length.
        caret.setPosition(std::min(memoControl_->textCursor().position(), DbMemo->document()->characterCount() - 1));
        DbMemo->setTextCursor(caret);
    }

    const TFormPlacement& placement = options.MemoWindowPlacement;
    // A placement whose width and height sum to 0 holds no saved size, and the size chosen in the
    // constructor stays.
    if (options.chbPosicionVentanas && placement.Width + placement.Height > 0) {
        // The saved size is raised to the window's minimum if needed, and set before maximizing so
        // that it is the normal size underneath.
        resize(std::max<int>(placement.Width, minimumWidth()), std::max<int>(placement.Height, minimumHeight()));
        if (placement.State == kStateMaximized) setWindowState(windowState() | Qt::WindowMaximized);
    }
    // From here on text changes count as the user's. Changed is cleared along with it, so the
    // editor starts out unmodified.
    Loaded = true;
    Changed = false;
    // While this flag is set, a double-click in the editor closes the window whatever the option
    // says; it is cleared here and again in FormClose.
    Comun::Globals().MemoMaximizing = false;
    // Spelling runs just for an editable memo, and is started after the text is in place;
    // FormClose stops it.
    if (!readOnly) UtilSistema::StartLiveSpelling(DbMemo);
}

bool TFormVerMemo::Find(bool fromDialog) {
    if (SearchText.empty()) return false;
    QTextDocument::FindFlags flags;
    if (SearchMatchCase) flags |= QTextDocument::FindCaseSensitively;
    if (SearchWholeWord) flags |= QTextDocument::FindWholeWords;
    // Starting one past the beginning of the current match moves on yet still finds overlapping
    // ones: "ana" in "banana" is found at 1, then from 2 on at 3.
    const int start = fromDialog ? 0 : DbMemo->textCursor().selectionStart() + 1;
    const QTextCursor found = DbMemo->document()->find(Q(SearchText), start, flags);
    if (!found.isNull()) {
        DbMemo->setFocus();
        DbMemo->setTextCursor(found);
        return true;
    }
    // The wording tells a first search that found nothing from a repeat that has run out of
    // matches.
    ui::CurrentDialogs().ShowMessageBox(
        "", "Le texte \"" + SearchText + "\"\r" + (fromDialog ? "ne se trouve pas " : "ne se trouve plus "),
        ui::kBoxWarning);
    return false;
}

void TFormVerMemo::OpenFindDialog() {
    TFindDialog dialog(this);
    dialog.FindText->setText(Q(SearchText));
    dialog.MatchCase->setChecked(SearchMatchCase);
    dialog.WholeWord->setChecked(SearchWholeWord);
    // The search text and options are stored before searching, so they survive a miss and serve
    // the repeat command. The dialog is accepted on a hit alone; after a miss it stays open for
    // another try.
    dialog.OnFind = [this, &dialog] {
        SearchText = S(dialog.FindText->text());
        SearchMatchCase = dialog.MatchCase->isChecked();
        SearchWholeWord = dialog.WholeWord->isChecked();
        if (SearchText.empty()) return;
        if (Find(true)) dialog.accept();
    };
    ui::CurrentDialogs().ExecModal(dialog);
}

bool TFormVerMemo::eventFilter(QObject* watched, QEvent* event) {
    if (watched == DbMemo && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Alt+Enter closes the window, and returning true keeps the key from reaching the editor
        // as a line break.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::AltModifier)) {
            close();
            return true;
        }
    }
    if (watched == DbMemo->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        if (Comun::Globals().MemoMaximizing || Comun::Options().chbMaximizarMemos) {
            close();
            return true;
        }
    }
    return tFormBase::eventFilter(watched, event);
}

void TFormVerMemo::closeEvent(QCloseEvent* event) {
    tFormBase::closeEvent(event);
    // The base class may refuse the close, so the closing steps run only once the event is
    // accepted.
    if (event->isAccepted()) FormClose();
}

void TFormVerMemo::done(int result) {
    // The steps run before the base class ends the dialog, while the window state and size can
    // still be read.
    FormClose();
    tFormBase::done(result);
}

void TFormVerMemo::FormClose() {
    // One closing can arrive here through done, closeEvent and ShowMemoViewer; the flag lets the
    // first call do the work and the rest return.
    if (closed_) return;
    closed_ = true;
    UtilSistema::StopLiveSpelling(DbMemo);
    // The text goes back before the caret does below, because setPlainText resets the control's
    // caret.
    if (!DbMemo->isReadOnly() && Changed && memoControl_) memoControl_->setPlainText(DbMemo->toPlainText());
    TOptionRecord& options = Comun::Options();
    if (options.chbPosicionVentanas) {
        TFormPlacement& placement = options.MemoWindowPlacement;
        const bool maximized = windowState().testFlag(Qt::WindowMaximized);
        // The size of a maximized or minimized window is not stored, so the last normal size in
        // the options is kept.
        if (!maximized && !windowState().testFlag(Qt::WindowMinimized)) {
            placement.Width = width();
            placement.Height = height();
        }
        placement.State = maximized ? kStateMaximized : 0;
    }
    if (QAction* maximize = ShellServices().OpcMemoMaximizar) maximize->setText(savedMaximizeCaption_);
    if (memoControl_) {
        QTextCursor caret = memoControl_->textCursor();
        // The control's text may be shorter than the editor's, so the caret is clamped to the
        // control's own last position.
        caret.setPosition(std::min(DbMemo->textCursor().position(), memoControl_->document()->characterCount() - 1));
        memoControl_->setTextCursor(caret);
    }
    Comun::Globals().MemoMaximizing = false;
}

// Lays out the title, page header, detail and page footer bands once. The label and memo members
// point at items added to report_, so they are usable only while that report exists; Print fills
// in the captions.
void TFormVerMemo::BuildReport() {
    using namespace report;
    report_ = std::make_unique<TQuickRep>();
    TQuickRep& r = *report_;
    TQRBand& title = r.AddBand(TQRBandType::rbTitle, 14);
    titleLabel_ = &title.Add<TQRLabel>();
    titleLabel_->Name = "LblTitulo";
    titleLabel_->AlignToBand = true;
    titleLabel_->Alignment = TTextAlign::Center;
    titleLabel_->Font.Size = 140;
    titleLabel_->Height = 7;
    auto& rule = title.Add<TQRShape>();
    rule.AlignToBand = true;
    rule.Top = 9;
    rule.Height = 2;
    TQRBand& header = r.AddBand(TQRBandType::rbPageHeader, 7);
    auto& reportTitle = header.Add<TQRSysData>();
    reportTitle.Data = TQRSysDataType::qrsReportTitle;
    reportTitle.Width = 130;
    reportTitle.Font.Size = 80;
    headerLabel_ = &header.Add<TQRLabel>();
    headerLabel_->Name = "LblPrograma";
    headerLabel_->Left = 130;
    headerLabel_->Width = 60;
    headerLabel_->Alignment = TTextAlign::Right;
    headerLabel_->Font.Size = 80;
    TQRBand& detail = r.AddBand(TQRBandType::rbDetail, 6);
    memo_ = &detail.Add<TQRMemo>();
    memo_->Name = "QRMemo";
    memo_->Stretch = true;
    TQRBand& footer = r.AddBand(TQRBandType::rbPageFooter, 7);
    footerLabel_ = &footer.Add<TQRLabel>();
    footerLabel_->Name = "LblUsuario";
    footerLabel_->Width = 70;
    footerLabel_->Font.Size = 80;
    pageNumber_ = &footer.Add<TQRSysData>();
    pageNumber_->AlignToBand = true;
    pageNumber_->Alignment = TTextAlign::Center;
    pageNumber_->Font.Size = 80;
    auto& when = footer.Add<TQRSysData>();
    when.Data = TQRSysDataType::qrsDateTime;
    when.Left = 130;
    when.Width = 60;
    when.Alignment = TTextAlign::Right;
    when.Font.Size = 80;
    // Each printing takes the editor's lines as they are then, one per
    // paragraph: the report wraps them to the band's width itself.
    r.BeforePrint = [this](TQuickRep&, bool&) {
        UtilSistema::THourglass busy;
        memo_->AlignToBand = true;
        // The report is reused, so lines left from an earlier printing have to go first or the
        // memo would print twice.
        memo_->Lines.clear();
        for (QTextBlock block = DbMemo->document()->begin(); block.isValid(); block = block.next())
            memo_->Lines.push_back(S(block.text()));
    };
}

void TFormVerMemo::Print() {
    if (!report_) BuildReport();
    // An open preview is just brought to the front; the captions below are set only when a new one
    // is made.
    if (Preview) return Preview->raise();
    pageNumber_->Text = "Page ";
    headerLabel_->Caption = ReportHeaderText();
    footerLabel_->Caption = ReportFooterText();
    std::string title = "Contenu du champ \"" + fieldDisplayName_ + "\"";
    if (ModuleId != 0) title += " du module \"" + ModuleName + "\"";
    report_->ReportTitle = title;
    titleLabel_->Caption = S(edDescripcion->text());
    Preview = QRepPreview::PreviewReport(*report_, true, true, this);
}

namespace VerMemo {

void ShowMemoViewer(QPlainTextEdit* memoControl, TDataSource* dataSource, const std::string& fieldName,
                    const std::string& descriptionFieldName) {
    TFormVerMemo form(memoControl, dataSource, fieldName, descriptionFieldName);
    ui::CurrentDialogs().ExecModal(form);
    // Makes sure the text and caret are handed back before the form is destroyed, however the
    // modal run ended; after a normal close it does nothing.
    form.FormClose();
}

}  // namespace VerMemo

}  // namespace vesora
