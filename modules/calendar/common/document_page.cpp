/*
 * Puts a rich text editor under a toolbar panel on a given page and moves its document to and from
 * stored text. The editor lasts as long as the page, while the toolbar exists only between Attach
 * and Detach, so the methods that use it test for it first.
 */
#include "modules/calendar/common/document_page.h"

#include <QTextDocument>
#include <QVBoxLayout>
#include <QWidget>

#include "foundation/windows/rich_text_toolbar.h"
#include "platform/richtext/rich_document.h"

namespace vesora {

TDocumentPage::TDocumentPage(QWidget* page) {
    // Layout, panel and editor are children of the page, which deletes them.
    auto* layout = new QVBoxLayout(page);
    panel_ = new QWidget(page);
    panel_->setObjectName("PanelBotonera");
    editor_ = new TRichEditor(page);
    editor_->setObjectName("mDocRtf");
    editor_->FieldName = "mDocRtf";
    layout->addWidget(panel_);
    layout->addWidget(editor_, 1);
}

TDocumentPage::~TDocumentPage() { Detach(); }

void TDocumentPage::Attach(bool editable, std::function<void()> changed, std::function<void()> fullScreen) {
    // Drops an earlier toolbar before a new one is tied to the same panel and editor.
    Detach();
    toolbar_ = MakeForm<TFormBotoneraWpTools>();
    toolbar_->AttachToEditor(panel_, editor_, editable ? emEdit : emView, std::move(changed), std::move(fullScreen));
    editor_->setReadOnly(!editable);
}

void TDocumentPage::Detach() { toolbar_.reset(); }

void TDocumentPage::Load(const std::string& stored) {
    ShowStoredDocument(*editor_, stored);
    if (toolbar_) toolbar_->UpdateSizeLabel();
}

bool TDocumentPage::Empty() const { return editor_->document()->isEmpty(); }

bool TDocumentPage::Modified() const { return editor_->document()->isModified(); }

std::string TDocumentPage::TakeStored() {
    // Clears the modified flag, so Modified answers false until the next edit; a caller that needs
    // the answer must ask before taking the text.
    editor_->document()->setModified(false);
    return CurrentRichTextCodec().Encode(*editor_->document());
}

void TDocumentPage::UpdateButtons(bool pageActive) {
    if (toolbar_) toolbar_->UpdateButtons(pageActive);
}

}  // namespace vesora
