// The rich-text toolbar frame.
#include "foundation/windows/rich_text_toolbar.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "foundation/appearance.h"
#include "foundation/cursor_stack.h"
#include "foundation/forms/live_spelling.h"
#include "foundation/forms/spell_dialogs.h"
#include "foundation/spell_checker.h"
#include "foundation/windows/find_dialog.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/exception_handler.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"

namespace vesora {

namespace {

// Binds a formatting toolbar, a context menu and a size label to one rich-text editor. The
// constructor builds the widgets, then AttachToEditor stores the editor, takes over its OnChange
// and its dataset's AfterScroll, and sets colours and buttons from the mode. From then on typing
// goes through EditorChanged to the owner, and a record move goes through RecordChanged to the
// size label and the two buttons. The destructor gives both handlers back. The codec and the
// spelling hooks are process-wide and looked up at the time of use, so replacing them takes effect
// on frames that already exist.
class THtmlCodec final : public TRichTextCodec {
public:
    std::string Encode(const QTextDocument& document) const override {
        if (document.isEmpty()) return "";
        return document.toHtml().toStdString();
    }
};

// Hands out the pointer itself by reference, so one function-local static serves both reading and
// installing. Null means that no codec is installed.
TRichTextCodec*& InstalledCodec() {
    static TRichTextCodec* codec = nullptr;
    return codec;
}

// The tab page an editor sits on and its tab widget, if any.
QTabWidget* TabOf(QWidget* editor, QWidget** page) {
    // Climbs from the editor until a parent is a QStackedWidget, since a QTabWidget keeps its
    // pages in an inner one; w is then the page. A stacked widget that belongs to no tab widget is
    // passed over and the climb goes on. The page argument is written only when a tab widget is
    // found.
    for (QWidget* w = editor; w && w->parentWidget(); w = w->parentWidget()) {
        auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
        if (!stack) continue;
        if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget())) {
            *page = w;
            return tabs;
        }
    }
    return nullptr;
}

}  // namespace

TRichEditor::TRichEditor(QWidget* parent) : QTextEdit(parent) {
    setObjectName(QStringLiteral("WPRichText"));
    // OnChange is looked up at each change rather than bound here, which lets the frame swap the
    // handler at run time without touching the connection.
    connect(this, &QTextEdit::textChanged, this, [this] {
        if (OnChange) OnChange();
    });
}

TRichTextCodec& CurrentRichTextCodec() {
    static THtmlCodec html;
    // Falls back to HTML as long as nothing is installed, and again after
    // SetRichTextCodec(nullptr).
    return InstalledCodec() ? *InstalledCodec() : html;
}

// Stores the bare pointer without taking ownership, so the codec has to stay alive for as long as
// it is installed.
void SetRichTextCodec(TRichTextCodec* codec) { InstalledCodec() = codec; }

// Returns the one changeable set of hooks; assigning to a member replaces that command for the
// whole program.
TSpellingHooks& SpellingHooks() {
    static TSpellingHooks hooks{
        .Available = [] { return CurrentSpellChecker() != nullptr; },
        .CheckDocument = [](QTextEdit& editor) { CheckSpelling(&editor); },
        .OpenOptions = [] { ConfigureSpelling(); },
    };
    return hooks;
}

namespace {
// An emptied Available hook counts as having no checker, because calling an empty std::function
// would throw.
bool SpellCheckerAvailable() { return SpellingHooks().Available && SpellingHooks().Available(); }
}  // namespace

TFormBotoneraWpTools::TFormBotoneraWpTools(QWidget* owner) : tFormBase(owner) {
    setObjectName(QStringLiteral("FormBotoneraWpTools"));
    // Qt::Widget makes the frame an embedded child that can lie in a panel instead of a window of
    // its own.
    setWindowFlags(Qt::Widget);
    BuildToolBars();
    // Has to follow BuildToolBars: the menu takes in the copy, paste, cut, select-all and page
    // actions created there.
    BuildMenu();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(WPToolBar);
    layout->addWidget(ToolBar1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

TFormBotoneraWpTools::~TFormBotoneraWpTools() {
    // Taking the spelling marks away touches the text; the owner, which may
    // be going too, hears nothing of it.
    if (editor_) editor_->OnChange = nullptr;
    // Only undone when AttachToEditor really started it, which it does not for a read-only editor
    // or without a checker.
    if (editor_ && liveSpelling_) UtilSistema::StopLiveSpelling(editor_);
    if (editor_) editor_->OnChange = editorChange_;
    // A plain pointer, unlike editor_, so a dataset that was bound has to outlive the frame.
    if (dataSet_) {
        // The dataset's own handler is back in place before it is called below, so a scroll it
        // sets off no longer reaches this frame.
        dataSet_->AfterScroll = dataSetAfterScroll_;
        // A destructor cannot pass on what the handler raises.
        try {
            if (dataSetAfterScroll_) dataSetAfterScroll_(dataSet_);
        } catch (...) {
            HandleApplicationException(nullptr);
        }
    }
}

void TFormBotoneraWpTools::BuildToolBars() {
    WPToolBar = new QToolBar(this);
    WPToolBar->setObjectName(QStringLiteral("WPToolBar"));
    // Stays disabled until AttachToEditor binds an editor in emEdit or emAdd.
    WPToolBar->setEnabled(false);
    // Takes the member by reference and fills it before connecting; handlers such as the one for
    // bold read that member when they are triggered.
    auto action = [this](QAction*& a, const char* name, const QString& text, auto handler) {
        a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, handler);
        WPToolBar->addAction(a);
    };
    auto* fonts = new QFontComboBox(WPToolBar);
    fonts->setObjectName(QStringLiteral("FontName"));
    WPToolBar->addWidget(fonts);
    connect(fonts, &QFontComboBox::currentFontChanged, this, [this](const QFont& font) {
        if (!editor_) return;
        QTextCharFormat format;
        format.setFontFamilies({font.family()});
        // Merging changes only the properties set in the format, here the family, and leaves size,
        // weight and colour alone. With a selection it applies to the selected text, otherwise to
        // what is typed next.
        editor_->mergeCurrentCharFormat(format);
    });
    auto* sizes = new QComboBox(WPToolBar);
    sizes->setObjectName(QStringLiteral("FontSize"));
    for (int size : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72}) sizes->addItem(QString::number(size));
    WPToolBar->addWidget(sizes);
    // textActivated fires on a user's choice and not when code changes the index. A text that is
    // no number converts to 0 and is dropped by the test below.
    connect(sizes, &QComboBox::textActivated, this, [this](const QString& size) {
        if (!editor_ || size.toDouble() <= 0) return;
        QTextCharFormat format;
        format.setFontPointSize(size.toDouble());
        editor_->mergeCurrentCharFormat(format);
    });
    // One handler serves three buttons through which: 0 colours the characters, 1 their
    // background, 2 the background of the whole paragraph. The last is a block property, so it
    // goes through the cursor's block format and not the character format.
    auto colour = [this](const char* name, const QString& text, int which) {
        auto* a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        WPToolBar->addAction(a);
        connect(a, &QAction::triggered, this, [this, which] {
            if (!editor_) return;
            QColorDialog dialog(this);
            dialog.setObjectName(QStringLiteral("ColorDialog"));
            dialog.setOption(QColorDialog::DontUseNativeDialog, true);
            // Cancelling leaves the text as it was, since nothing is merged before this point.
            if (ui::CurrentDialogs().ExecModal(dialog) != QDialog::Accepted) return;
            QTextCharFormat chars;
            QTextBlockFormat block;
            if (which == 0) chars.setForeground(dialog.selectedColor());
            if (which == 1) chars.setBackground(dialog.selectedColor());
            if (which == 2) {
                block.setBackground(dialog.selectedColor());
                editor_->textCursor().mergeBlockFormat(block);
            } else {
                editor_->mergeCurrentCharFormat(chars);
            }
        });
    };
    colour("FontColor", QStringLiteral("Couleur du texte"), 0);
    colour("BackgroundColor", QStringLiteral("Couleur de fond"), 1);
    colour("ParagraphColor", QStringLiteral("Couleur du paragraphe"), 2);
    WPToolBar->addSeparator();
    action(AccBold, "AccBold", QStringLiteral("Gras"), [this] {
        QTextCharFormat f;
        f.setFontWeight(AccBold->isChecked() ? QFont::Bold : QFont::Normal);
        editor_->mergeCurrentCharFormat(f);
    });
    action(AccItalic, "AccItalic", QStringLiteral("Italique"), [this] {
        QTextCharFormat f;
        f.setFontItalic(AccItalic->isChecked());
        editor_->mergeCurrentCharFormat(f);
    });
    action(AccUnderline, "AccUnderline", QStringLiteral("Souligné"), [this] {
        QTextCharFormat f;
        f.setFontUnderline(AccUnderline->isChecked());
        editor_->mergeCurrentCharFormat(f);
    });
    // A checkable action flips its state before it emits triggered, so the three handlers above
    // read isChecked as the state the user now wants.
    for (QAction* a : {AccBold, AccItalic, AccUnderline}) a->setCheckable(true);
    WPToolBar->addSeparator();
    action(AccAlignLeft, "AccAlignLeft", QStringLiteral("Aligner à gauche"), [this] { editor_->setAlignment(Qt::AlignLeft); });
    action(AccAlignRight, "AccAlignRight", QStringLiteral("Aligner à droite"), [this] { editor_->setAlignment(Qt::AlignRight); });
    action(AccAlignJustify, "AccAlignJustify", QStringLiteral("Justifier"), [this] { editor_->setAlignment(Qt::AlignJustify); });
    action(AccAlignCenter, "AccAlignCenter", QStringLiteral("Centrer"), [this] { editor_->setAlignment(Qt::AlignHCenter); });
    WPToolBar->addSeparator();
    action(AccUndo, "AccUndo", QStringLiteral("Annuler"), [this] { editor_->undo(); });
    action(AccRedo, "AccRedo", QStringLiteral("Rétablir"), [this] { editor_->redo(); });
    action(AccCopy, "AccCopy", QStringLiteral("Copier"), [this] { editor_->copy(); });
    action(AccCut, "AccCut", QStringLiteral("Couper"), [this] { editor_->cut(); });
    action(AccPaste, "AccPaste", QStringLiteral("Coller"), [this] { editor_->paste(); });
    action(AccFind, "AccFind", QStringLiteral("Rechercher"), [this] { Find(); });
    action(AccReplace, "AccReplace", QStringLiteral("Remplacer"), [this] { Replace(); });
    WPToolBar->addSeparator();
    action(AccCreateTable, "AccCreateTable", QStringLiteral("Insérer un tableau"),
           [this] { editor_->textCursor().insertTable(2, 2); });
    action(AccBullets, "AccBullets", QStringLiteral("Puces"),
           [this] { editor_->textCursor().createList(QTextListFormat::ListDisc); });
    action(AccNumbering, "AccNumbering", QStringLiteral("Numérotation"),
           [this] { editor_->textCursor().createList(QTextListFormat::ListDecimal); });
    action(AccNextLevel, "AccNextLevel", QStringLiteral("Niveau suivant"), [this] { ChangeIndent(1); });
    action(AccPriorLevel, "AccPriorLevel", QStringLiteral("Niveau précédent"), [this] { ChangeIndent(-1); });
    // This action and the two page actions are made without the helper because that would also put
    // them on the toolbar; they appear only in the context menu.
    AccSelectAll = new QAction(QStringLiteral("Tout sélectionner"), this);
    AccSelectAll->setObjectName(QStringLiteral("AccSelectAll"));
    connect(AccSelectAll, &QAction::triggered, this, [this] { editor_->selectAll(); });
    AccPriorPage = new QAction(QStringLiteral("Page précédente"), this);
    AccNextPage = new QAction(QStringLiteral("Page suivante"), this);
    // Moves by one text block, that is one paragraph, and so does the next action in the other
    // direction.
    connect(AccPriorPage, &QAction::triggered, this, [this] { editor_->moveCursor(QTextCursor::PreviousBlock); });
    connect(AccNextPage, &QAction::triggered, this, [this] { editor_->moveCursor(QTextCursor::NextBlock); });

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    BtnEditar = new QToolButton(ToolBar1);
    BtnEditar->setObjectName(QStringLiteral("BtnEditar"));
    BtnEditar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    BtnEliminar = new QToolButton(ToolBar1);
    BtnEliminar->setObjectName(QStringLiteral("BtnEliminar"));
    BtnEliminar->setText(QStringLiteral("Supprimer"));
    BtnEliminar->setToolTip(QStringLiteral("Eliminar el texto del documento"));
    LblNumBytes = new QLabel(ToolBar1);
    LblNumBytes->setObjectName(QStringLiteral("LblNumBytes"));
    LblNumBytes->setToolTip(QStringLiteral("Calcular el tamaño del documento"));
    // A QLabel has no clicked signal, so mouse releases on it are caught in eventFilter.
    LblNumBytes->installEventFilter(this);
    ToolBar1->addWidget(BtnEditar);
    ToolBar1->addWidget(BtnEliminar);
    ToolBar1->addWidget(LblNumBytes);
    connect(BtnEditar, &QToolButton::clicked, this, [this] {
        if (!fullScreen_) return;
        fullScreen_();
        // Measured again once the handler returns, so the label reflects what was done to the
        // document meanwhile.
        UpdateSizeLabel();
    });
    connect(BtnEliminar, &QToolButton::clicked, this, [this] { DeleteDocument(); });
}

void TFormBotoneraWpTools::BuildMenu() {
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    OpcOrtografia = PopupMenu->addMenu(QStringLiteral("Orthographe"));
    OpcOrtografia->setObjectName(QStringLiteral("OpcOrtografia"));
    OpcOrtografiaSpell = OpcOrtografia->addAction(QStringLiteral("Vérification de l'orthographe"));
    OpcOrtografiaSpell->setObjectName(QStringLiteral("OpcOrtografiaSpell"));
    OpcOrtografiaSetup = OpcOrtografia->addAction(QStringLiteral("Options"));
    OpcOrtografiaSetup->setObjectName(QStringLiteral("OpcOrtografiaSetup"));
    connect(OpcOrtografiaSpell, &QAction::triggered, this, [this] {
        if (SpellingHooks().CheckDocument && editor_) SpellingHooks().CheckDocument(*editor_);
    });
    connect(OpcOrtografiaSetup, &QAction::triggered, this, [] {
        if (SpellingHooks().OpenOptions) SpellingHooks().OpenOptions();
    });
    PopupMenu->addSeparator();
    // These are the same action objects the toolbar holds, apart from AccSelectAll. Enabling or
    // disabling one in PreparePopup therefore shows on its toolbar button as well.
    for (QAction* a : {AccCopy, AccPaste, AccCut, AccSelectAll}) PopupMenu->addAction(a);
    OpcHyperlink = PopupMenu->addAction(QStringLiteral("Lien hypertexte"));
    OpcHyperlink->setObjectName(QStringLiteral("OpcHyperlink"));
    connect(OpcHyperlink, &QAction::triggered, this, [this] {
        if (!editor_) return;
        QDialog dialog(this);
        dialog.setObjectName(QStringLiteral("HyperlinkDialog"));
        auto* address = new QLineEdit(&dialog);
        address->setObjectName(QStringLiteral("Address"));
        auto* ok = new QPushButton(QStringLiteral("&Valider"), &dialog);
        connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(address);
        layout->addWidget(ok);
        // An empty address is treated like a cancel, so no anchor without a target is created.
        if (ui::CurrentDialogs().ExecModal(dialog) != QDialog::Accepted || address->text().isEmpty()) return;
        QTextCharFormat link;
        link.setAnchor(true);
        link.setAnchorHref(address->text());
        link.setFontUnderline(true);
        // Turns the selected text into the link; without a selection the format applies to text
        // typed next.
        editor_->mergeCurrentCharFormat(link);
    });
    PopupMenu->addSeparator();
    PopupMenu->addAction(AccPriorPage);
    PopupMenu->addAction(AccNextPage);
    // aboutToShow is emitted before the menu appears, so the states set in PreparePopup are
    // already right when the user sees it.
    connect(PopupMenu, &QMenu::aboutToShow, this, [this] { PreparePopup(); });
}

// Call it once for a frame: the handlers saved here are the ones the destructor gives back. The
// editor's DataSet must be set beforehand, as it is read only here for the record relay. The steps
// run in order: place the frame in the panel, take over the handlers, apply the mode, then measure
// the text and start live spelling.
void TFormBotoneraWpTools::AttachToEditor(QWidget* panel, TRichEditor* editor, int mode,
                                          std::function<void()> ownerChangeHandler,
                                          std::function<void()> fullScreenHandler) {
    if (!editor) return;
    setParent(panel);
    // Changing the parent can touch the window flags, so the embedded type is set again.
    setWindowFlags(Qt::Widget);
    if (panel) {
        if (!panel->layout()) new QVBoxLayout(panel);
        panel->layout()->setContentsMargins(0, 0, 0, 0);
        panel->layout()->addWidget(this);
    }
    editor_ = editor;
    ownerChange_ = std::move(ownerChangeHandler);
    fullScreen_ = std::move(fullScreenHandler);
    mode_ = mode;
    // Saved before the next line overwrites it; EditorChanged forwards to it and the destructor
    // restores it.
    editorChange_ = editor->OnChange;
    editor->OnChange = [this] { EditorChanged(); };
    // The custom policy suppresses QTextEdit's own menu and emits a signal instead. The position
    // comes in the editor's coordinates, hence the mapping to the screen.
    editor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(editor, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu->popup(editor_->mapToGlobal(at)); });
    dataSet_ = editor->DataSet;
    if (dataSet_) {
        dataSetAfterScroll_ = dataSet_->AfterScroll;
        dataSet_->AfterScroll = [this](TDataSet*) { RecordChanged(); };
    }
    QPalette palette = editor->palette();
    // Both editing modes give a white, writable page. The two view modes differ only in the base
    // colour, index 0 for emView and index 2 for emViewAlternate, and both lock the text and the
    // formatting toolbar.
    if (mode == emEdit || mode == emAdd) {
        BtnEditar->setText(QStringLiteral("&Plein écran"));
        BtnEditar->setProperty("ImageIndex", 0);
        WPToolBar->setEnabled(true);
        palette.setColor(QPalette::Base, Qt::white);
        editor->setReadOnly(false);
    } else {
        if (mode == emView) palette.setColor(QPalette::Base, ui::ColorValueToQColor(UtilSistema::GetEditColor(0)));
        if (mode == emViewAlternate)
            palette.setColor(QPalette::Base, ui::ColorValueToQColor(UtilSistema::GetEditColor(2)));
        BtnEditar->setText(QStringLiteral("&Voir avec écran complet"));
        BtnEditar->setProperty("ImageIndex", 1);
        WPToolBar->setEnabled(false);
        editor->setReadOnly(true);
    }
    editor->setPalette(palette);
    // Needed because a widget is hidden when its parent changes.
    show();
    UpdateSizeLabel();
    // Comes after the mode is applied, since it reads the read-only state set above. The flag
    // tells the destructor that there is something to stop.
    if (SpellCheckerAvailable() && !editor->isReadOnly()) {
        UtilSistema::StartLiveSpelling(editor);
        liveSpelling_ = true;
    }
}

bool TFormBotoneraWpTools::Editable() const { return editor_ && !editor_->isReadOnly(); }

// No editor counts as empty, which keeps the delete button off.
bool TFormBotoneraWpTools::DocumentEmpty() const { return !editor_ || editor_->document()->isEmpty(); }

// Encodes the whole document to learn its stored length in bytes, not characters. With the default
// HTML codec the markup counts too and an accented letter such as é takes two bytes, while an
// empty document gives 0 and so disables the delete button.
void TFormBotoneraWpTools::UpdateSizeLabel() {
    if (!editor_) return;
    UtilSistema::THourglass busy;
    documentSize_ = int(CurrentRichTextCodec().Encode(*editor_->document()).size());
    LblNumBytes->setText(QStringLiteral("  Taille : %1 octets").arg(documentSize_));
    BtnEliminar->setEnabled((mode_ == emEdit || mode_ == emAdd) && documentSize_ > 0);
}

void TFormBotoneraWpTools::UpdateButtons(bool pageActive) {
    const bool editing = mode_ == emEdit || mode_ == emAdd;
    // On the active page the full-screen button is on in both editing modes, even for an empty
    // text, and in emView only when there is text to show. In emViewAlternate it stays off.
    // Deleting needs an editing mode and some text.
    BtnEditar->setEnabled(pageActive && (editing || (mode_ == emView && !DocumentEmpty())));
    BtnEliminar->setEnabled(pageActive && editing && !DocumentEmpty());
}

void TFormBotoneraWpTools::EditorChanged() {
    QWidget* form = editor_ ? editor_->window() : nullptr;
    // Changes made while the window is not visible, such as text loaded before it is shown, are
    // not reported to the owner.
    if (!form || !form->isVisible()) return;
    // The editor's earlier handler takes precedence; the owner's handler runs only if the editor
    // had none when it was attached.
    if (editorChange_)
        editorChange_();
    else if (ownerChange_)
        ownerChange_();
}

void TFormBotoneraWpTools::RecordChanged() {
    // The dataset's own handler runs first, so the size is measured after it has done its work. It
    // is called even when the editor is already gone.
    if (dataSetAfterScroll_) dataSetAfterScroll_(dataSet_);
    if (!editor_) return;
    UpdateSizeLabel();
    QWidget* page = nullptr;
    // An editor outside a tab widget has no page to compare, and its buttons keep the state they
    // had after UpdateSizeLabel.
    if (QTabWidget* tabs = TabOf(editor_, &page)) UpdateButtons(tabs->currentWidget() == page);
}

void TFormBotoneraWpTools::DeleteDocument() {
    if (!editor_ ||
        !ui::CurrentDialogs().AskQuestion("", "Voulez-vous supprimer le texte du document ?", false,
                                          ui::kBoxConfirmation, ui::kButtonsYesNo))
        return;
    // Clears the bound field as well as the visible text; an editor without a dataset or field
    // name, or with a name the dataset does not know, loses only the text.
    if (editor_->DataSet && !editor_->FieldName.empty()) {
        if (TField* field = editor_->DataSet->FindField(editor_->FieldName)) field->Clear();
    }
    // QTextEdit::clear also drops the undo history, so AccUndo cannot bring the text back and the
    // question above is the last chance to keep it. It also emits textChanged, which reaches
    // EditorChanged.
    editor_->clear();
    UpdateSizeLabel();
}

void TFormBotoneraWpTools::PreparePopup() {
    const bool readOnly = !Editable();
    OpcHyperlink->setEnabled(!readOnly);
    AccCut->setEnabled(!readOnly);
    AccPaste->setEnabled(!readOnly);
    // Hiding the submenu's own action removes the whole spelling entry from the menu, whereas a
    // read-only text merely greys it.
    OpcOrtografia->menuAction()->setVisible(SpellCheckerAvailable());
    OpcOrtografia->setEnabled(!readOnly);
    if (editor_ && !editor_->hasFocus()) editor_->setFocus();
}

bool TFormBotoneraWpTools::eventFilter(QObject* watched, QEvent* event) {
    if (watched == LblNumBytes && event->type() == QEvent::MouseButtonRelease) {
        UpdateSizeLabel();
        // Returning true ends the event here; everything else goes on to the base class.
        return true;
    }
    return tFormBase::eventFilter(watched, event);
}

void TFormBotoneraWpTools::Find() {
    if (!editor_) return;
    TFindDialog dialog(this);
    dialog.FindText->setText(lastFind_);
    // Runs while the dialog is open, so the reference to the local dialog stays valid. A hit is
    // selected in the editor and closes the dialog; a miss or an empty text leaves it open for
    // another try.
    dialog.OnFind = [this, &dialog] {
        // Kept in the frame, so the next call to Find offers the same text again.
        lastFind_ = dialog.FindText->text();
        QTextDocument::FindFlags flags;
        if (dialog.MatchCase->isChecked()) flags |= QTextDocument::FindCaseSensitively;
        if (dialog.WholeWord->isChecked()) flags |= QTextDocument::FindWholeWords;
        if (lastFind_.isEmpty()) return;
        // Searches forward from the cursor to the end without wrapping round, so text that stands
        // only before the cursor is reported as not found.
        if (!editor_->find(lastFind_, flags)) {
            ui::CurrentDialogs().ShowMessageBox("", "Le texte \"" + ui::S(lastFind_) + "\"\rne se trouve pas ",
                                                ui::kBoxWarning);
            return;
        }
        dialog.accept();
    };
    ui::CurrentDialogs().ExecModal(dialog);
}

void TFormBotoneraWpTools::Replace() {
    if (!Editable()) return;
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("ReplaceDialog"));
    auto* what = new QLineEdit(&dialog);
    what->setObjectName(QStringLiteral("FindText"));
    auto* with = new QLineEdit(&dialog);
    with->setObjectName(QStringLiteral("ReplaceText"));
    auto* all = new QPushButton(QStringLiteral("&Tout remplacer"), &dialog);
    all->setObjectName(QStringLiteral("BtnReplaceAll"));
    connect(all, &QPushButton::clicked, &dialog, &QDialog::accept);
    auto* layout = new QGridLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("&Rechercher :"), &dialog), 0, 0);
    layout->addWidget(what, 0, 1);
    layout->addWidget(new QLabel(QStringLiteral("Remplacer &par :"), &dialog), 1, 0);
    layout->addWidget(with, 1, 1);
    layout->addWidget(all, 2, 1);
    if (ui::CurrentDialogs().ExecModal(dialog) != QDialog::Accepted || what->text().isEmpty()) return;
    // One undo step for the whole replacement.
    QTextCursor edit(editor_->document());
    // The edit block belongs to the document and not to this cursor, so it also groups the changes
    // made below through found.
    edit.beginEditBlock();
    // Starts at the beginning of the document, whatever the cursor position, and ignores case, as
    // no flags are passed. insertText replaces the match and leaves found behind the new text,
    // where the next search begins. Inserted text is therefore not searched again: replacing "a"
    // by "aa" in "aba" gives "aabaa" and ends.
    for (QTextCursor found = editor_->document()->find(what->text()); !found.isNull();
         found = editor_->document()->find(what->text(), found))
        found.insertText(with->text());
    edit.endEditBlock();
}

void TFormBotoneraWpTools::ChangeIndent(int delta) {
    QTextCursor cursor = editor_->textCursor();
    if (QTextList* list = cursor.currentList()) {
        QTextListFormat format = list->format();
        // List levels start at 1: from indent 2, a delta of -1 gives 1, and a further -1 stays at
        // 1.
        format.setIndent(std::max(1, format.indent() + delta));
        // Puts the current paragraph into a new list with the changed indent, so the other items
        // of the old list keep their level.
        cursor.createList(format);
        return;
    }
    QTextBlockFormat block = cursor.blockFormat();
    // Outside a list the lowest indent is 0, so going back from 0 changes nothing.
    block.setIndent(std::max(0, block.indent() + delta));
    cursor.setBlockFormat(block);
}

}  // namespace vesora
