// The document editor: one modal word-processor window over a rich-text
// document that belongs to a record (its "mDocRtf" memo) or to disk files.
// The window is wiring: the caption, modified and autosave state are
// TDocEditorState's, reading and writing are document_storage's, printing is
// the page painter's. One editor is open at a time.
#pragma once

#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "foundation/forms/base_form.h"
#include "modules/notes/doc_editor_state.h"
#include "modules/notes/document_contents.h"
#include "modules/notes/document_pages.h"
#include "platform/richtext/rich_document.h"
#include "platform/ui/clock.h"

class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenu;
class QScrollBar;
class QStatusBar;
class QTabBar;
class QTextEdit;
class QToolBar;

namespace vesora {
class TDataSource;
}

namespace vesora::notes {

// What the editor reaches outside the module; the program installs them.
struct TDocumentEditorServices {
    // Opens a web or mail address on the desktop; false when nothing opened.
    std::function<bool(const std::string& address)> OpenAddress;
    // Opens a written PDF in the desktop's viewer.
    std::function<void(const std::string& path)> OpenPdf;
    // The spell checker's options dialog.
    std::function<void()> SpellingOptions;
};
TDocumentEditorServices& DocumentEditorServices();

// The recovery copy of the editor: "DocRtf.tmp" in the data root.
std::string RecoveryFilePath();

struct TDocumentEditorArgs {
    int Mode = 1;  // 0 view, 1 edit, 2 add, 3 delete
    TDataSource* Source = nullptr;
    std::string FieldName = "mDocRtf";
    bool MaximiseMemos = false;
    bool PostOnAccept = false;
    std::string Caption;
};

class TStandardCommands;
class TThesaurusCommand;
class TProtectionCommands;

class TFormEditarDocRtf : public tFormBase {
    Q_OBJECT
public:
    explicit TFormEditarDocRtf(TDocumentEditorArgs args, QWidget* owner = nullptr);
    ~TFormEditarDocRtf() override;

    richtext::TRichDocument Document;
    TDocEditorState State;
    QTextEdit* mDocRtf{};
    QTabBar* TabSetDocArea{};
    QStatusBar* StatusBar1{};
    QWidget *WPHRuler{}, *WPVRuler{}, *WPGutter1{}, *PanelPreviewPages{};
    QScrollBar* ScrollBarPages{};
    QComboBox* BookmarkList{};
    std::array<QToolBar*, 10> Toolbars{};
    std::array<QAction*, 10> OpcToolbars{};

    // File.
    QAction *AccNew{}, *AccOpen{}, *AccSave{}, *AccSaveAs{}, *AccInsertFile{}, *AccSaveExit{}, *AccExit{};
    QAction *AccPrint{}, *AccPrintPages{}, *AccPreview{}, *AccPageSetup{}, *CreatePDFMenu{};
    QAction* AccPrinterSetup{};
    QAction *OpcLoadHeader{}, *OpcSaveHeader{}, *OpcLoadFooter{}, *OpcSaveFooter{};
    // Edit and insert.
    QAction *AccUndo{}, *AccRedo{}, *AccCut{}, *AccCopy{}, *AccPaste{}, *AccSelectAll{};
    // Spelling of the whole document, and checking as the user types; shown
    // only when the program has a spell checker.
    QAction *AccSpellCheck = nullptr, *AccSpellAsYouGo = nullptr;
    QAction *TBItem84{}, *AccPageBreak{}, *AccHorizLine{}, *TBItem46{}, *OpcImgLinked{}, *AccHyperlink{}, *TBItem54{};
    // Insert field, and insert number: page, next page, previous page, page
    // count, date (the instructions of kNumberFields).
    QAction* AccInsertField{};
    // Styles: the catalogue, edit and deactivate the current paragraph's
    // style (enabled when it has one), create automatic styles.
    QAction *TBItem51{}, *ChangeCurrentStyle{}, *OpcDeactivateStyle{}, *TBItem77{};
    // Picture options: enabled while a picture is selected.
    QAction* GraphicOptions{};
    std::array<QAction*, 5> AccNumbers{};
    QLineEdit* TBEditFieldName{};
    // The standard text commands (attributes, alignment, lists, table rows
    // and columns, font pickers, previous and next page).
    std::unique_ptr<TStandardCommands> Commands;
    // Synonyms of the word at the cursor.
    std::unique_ptr<TThesaurusCommand> Thesaurus;
    // Protected text, "Masquer la sélection", and the document's RTF code.
    std::unique_ptr<TProtectionCommands> Protection;
    QAction* AccRtfCode = nullptr;
    // The style picker: "(aucun)", then the document's styles; choosing one
    // gives it to the selected paragraphs.
    QComboBox* StylePicker = nullptr;
    // Format.
    QAction *TBItem53{}, *TBItem56{}, *TBItem55{}, *TBItem57{}, *TBItem58{}, *TBItem52{};
    QAction *AccBold{}, *AccItalic{}, *AccUnderline{};
    std::array<QAction*, 3> CellAlign{};  // top, centre, bottom of the current cell
    QAction *AccEsquemaLegal{}, *AccEsquemaDefecto{}, *AccTableContents{}, *AccOutlineUp{}, *AccOutlineDown{};
    // View settings.
    QAction *AccShowChars{}, *AccShowBook{}, *AccShowAnchors{}, *AccShowGrid{}, *AccShowInvisible{}, *AccShowTags{};
    QAction *AccWordWrap{}, *AccShowWater{}, *AccShowBack{}, *AccShowRulers{}, *AccShowPages{}, *AccShowGutter{};
    QAction *AccShowDocArea{}, *AccWysiwyg{}, *AccImgEmbedded{};
    QAction *AccNormalLayout{}, *AccNormalWithPageBreak{}, *AccPageLayout{}, *AccFullPageLayout{};
    QAction *AccZoom100{}, *AccZoomWidth{}, *AccZoomFull{}, *AccZoomIn{}, *AccZoomOut{};
    QAction *AccEditBody{}, *AccEditHeader{}, *AccEditFooter{};
    QAction *OpcUnitsCm{}, *OpcUnitsIn{};
    std::array<QAction*, 4> OpcHF{};  // Jamais, toutes les pages, pas la première, seulement la première
    std::array<QAction*, 8> AutosaveItems{};  // Désactivé, 2, 5, 10, 15, 20, 25, 30 min
    QMenu* OpcAutoSave{};
    QMenu* PopupMenu{};

    // The view settings routine: the ticked commands applied to the window.
    void ApplyViewSettings();
    // A change of the document (and of an accepted formatting dialog).
    void Changed();
    void RefreshCaption();
    void RefreshStates();

    // The commands a user runs, as the menus run them.
    void NewDocument();
    void OpenDocument();
    bool SaveToLastFile();
    void SaveAs();
    void SaveAndExit();
    void InsertBookmarkAsked();
    void TableOfContents();
    void OutlineScheme(bool legal);
    void ActivateLink(const QString& href);
    // Undo within the layer's last ten steps; false when none is left.
    bool Undo();
    // A field at the cursor showing `shown`; the insert-field command asks
    // for a name (proposing the typed one), a typed name inserts directly.
    void InsertField(const QString& instruction, const QString& shown);
    void InsertFieldAsked();
    bool InsertMergeField(const QString& name);
    void InsertNumber(int kind);
    // The picture the cursor selects (one picture, or the one right after
    // the cursor), as a cursor selecting it; null when there is none.
    QTextCursor SelectedPicture() const;
    void PictureOptionsDialog();
    // The style of the cursor's paragraph; null when it has none.
    const richtext::TStyle* CurrentStyle() const;
    void StyleCatalogue();
    void EditCurrentStyle();
    void DeactivateStyle();
    void CreateAutomaticStyles();
    void ShowStyles();
    void PickStyle(int index);
    void PrintPages();
    void Preview();
    void ExportPdfAsked();
    // Prints as the page-selection dialog asked; the device is the printer
    // unless a test gives one.
    int PrintRequest(const TPrintRequest& request);

    // The document laid out on its pages; laid out again after a change.
    const TDocumentPages& Pages();

    // The zoom in percent, as status panel 0 shows it.
    int Zoom() const { return zoom_; }
    // The pages the page view shows (0 outside it), and where page
    // (0-based) is drawn in the control's viewport.
    int ViewPageCount() const;
    QRect PageInView(int page) const;
    // The text cursor where the view draws it, and whether the blink shows
    // it now.
    QRect CursorInView() const;
    bool CursorShown() const;
    // What the view shows of the run at position: a page field shows its
    // page's number.
    QString ShownText(int position) const;
    // The page of the cursor, 0-based.
    int CurrentPage();
    // Where a print goes; empty for the default printer. Tests print to a PDF.
    std::string PrinterOutputFile;
    // The printer chosen in the printer set-up; -1 the system's current one.
    int ChosenPrinter = -1;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildCommands();
    void BuildMenus(QMainWindow& frame);
    void InitialiseEditor();
    void LoadFromSource();
    void ApplySettingsBlock(const TDocumentEditorBlock& block);
    void StoreSettingsBlock(TDocumentEditorBlock& block) const;
    void PlaceWindow();
    void StorePlacement();
    void ResetSaved();
    void ClearAutosave();
    void ArmAutosave();
    void AutosaveTick();
    int AutosaveInterval() const;
    void SetLayer(int layer);
    int Layer() const;
    void UpdatePageStatus();
    // The zoom commands, and then the layout commands, applied to the control.
    void ApplyZoom();
    void ApplyPageView();
    // The rulers' ticks from the paper's edges, at the zoom.
    void PlaceRulers();
    void FromDocumentPrintChoice();
    bool MayDiscard(const char* question);
    // The question when a changed document is closed: kCloseSave,
    // kCloseDiscard or kCloseCancel (also the answer when the box is shut).
    static constexpr int kCloseCancel = 0, kCloseSave = 1, kCloseDiscard = 2;
    int AskSaveBeforeClosing();
    std::string ChooseFileName(const char* objectName, const QString& filter, const QString& suffix, bool save);
    void LoadHeaderFooter(bool header, bool save);
    void InsertPicture(bool linked);
    // A file at the cursor: a picture stored in the document, or the text of
    // an RTF, HTML or text file. False, after a message, when it is neither.
    bool InsertFileAt(const std::string& path);
    void InsertDocumentFile(const std::string& path);
    void InsertPictureFile(const std::string& path, bool linked);
    void FontDialog();
    void ParagraphDialog();
    void BordersDialog();
    void ParagraphBordersDialog();
    void NumberingDialog();
    void TabsDialog();
    void SymbolDialog();
    void TableDialog();
    void HyperlinkDialog();
    void PageSetupDialog();
    void Status(int panel, const QString& text);

    TDocumentEditorArgs args_;
    std::unique_ptr<ui::Timer> timerAutoSave_, timerCaption_;
    // The pages are laid out again once typing pauses, never on each key.
    std::unique_ptr<ui::Timer> timerPages_;
    std::unique_ptr<TDocumentPages> pages_, drawnPages_;
    // The thumbnails draw themselves again every ten seconds.
    std::unique_ptr<ui::Timer> timerThumbnails_;
    std::array<TUndoDepth, 3> undoDepth_{};
    std::array<QLabel*, 4> panels_{};
    QMainWindow* frame_ = nullptr;
    bool loading_ = false;
    bool firstPaint_ = false;
    bool settingsApplied_ = false;
    int zoom_ = 100;
    int thumbnailFirst_ = 0;
};

// Opens the editor modally. False when an editor is already open or the
// window did not close with "Enregistrer et quitter"; with postOnAccept the
// source's dataset is posted after an accepted edit.
bool EditarDocRtfBd(int mode, TDataSource* source, const std::string& fieldName, bool maximiseMemos,
                    bool postOnAccept, const std::string& caption);

// The print preview of a document under "Aperçu préliminaire [caption]".
void PrevisualizarDocRtf(const richtext::TRichDocument& document, const std::string& caption);

}  // namespace vesora::notes
