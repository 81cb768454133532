/*
 * Puts a stored rich-text document on an alarm editor page: an editor with a button panel above
 * it, whose toolbar exists only between Attach and Detach. Load, Empty, Modified and TakeStored
 * work on the editor's own document, so they need no toolbar, while the size label and button
 * updates are skipped when there is none. The panel and the editor belong to the page through
 * their Qt parent.
 */
#include "modules/calendar/alarms/alarm_document_page.h"

#include <QTextDocument>
#include <QVBoxLayout>
#include <QWidget>

#include "foundation/windows/rich_text_toolbar.h"
#include "platform/richtext/rich_document.h"

namespace vesora {

TAlarmDocumentPage::TAlarmDocumentPage(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    panel_ = new QWidget(page);
    panel_->setObjectName("PanelBotonera");
    editor_ = new TRichEditor(page);
    editor_->setObjectName("mDocRtf");
    editor_->FieldName = "mDocRtf";
    layout->addWidget(panel_);
    layout->addWidget(editor_, 1);
}

TAlarmDocumentPage::~TAlarmDocumentPage() { Detach(); }

// Attaching again first drops the previous toolbar, so one toolbar at most serves the panel.
void TAlarmDocumentPage::Attach(bool editable, std::function<void()> changed, std::function<void()> fullScreen) {
    Detach();
    toolbar_ = MakeForm<TFormBotoneraWpTools>();
    toolbar_->AttachToEditor(panel_, editor_, editable ? emEdit : emView, std::move(changed), std::move(fullScreen));
    editor_->setReadOnly(!editable);
}

void TAlarmDocumentPage::Detach() { toolbar_.reset(); }

void TAlarmDocumentPage::Load(const std::string& stored) {
    ShowStoredDocument(*editor_, stored);
    if (toolbar_) toolbar_->UpdateSizeLabel();
}

bool TAlarmDocumentPage::Empty() const { return editor_->document()->isEmpty(); }

bool TAlarmDocumentPage::Modified() const { return editor_->document()->isModified(); }

// Clears the modified mark as well, so Modified() answers false until the next edit; call it when
// the text is really being stored.
std::string TAlarmDocumentPage::TakeStored() {
    editor_->document()->setModified(false);
    return CurrentRichTextCodec().Encode(*editor_->document());
}

void TAlarmDocumentPage::UpdateButtons(bool pageActive) {
    if (toolbar_) toolbar_->UpdateButtons(pageActive);
}

}  // namespace vesora
