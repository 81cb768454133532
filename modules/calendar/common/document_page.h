// The document page of the calendar editors: the rich-text editor of the
// record's document with its formatting toolbar. The editor loads the stored text,
// and hands back the text to store once the user changed it.
#pragma once

#include "modules/calendar/common/stored_document.h"

#include <functional>
#include <memory>
#include <string>

class QTextEdit;
class QWidget;

namespace vesora {

class TFormBotoneraWpTools;
class TRichEditor;


class TDocumentPage {
public:
    // Builds the toolbar panel and the editor in page.
    explicit TDocumentPage(QWidget* page);
    ~TDocumentPage();

    TRichEditor* Editor() const { return editor_; }
    QWidget* Panel() const { return panel_; }

    // Binds a fresh toolbar for a run of the dialog: editable or not, changed
    // runs at every change of the text, fullScreen on the toolbar's button.
    void Attach(bool editable, std::function<void()> changed, std::function<void()> fullScreen);
    void Detach();
    // Shows a stored document (RTF, or plain text).
    void Load(const std::string& stored);
    bool Empty() const;
    bool Modified() const;
    // The text to store, and the change forgotten.
    std::string TakeStored();
    void UpdateButtons(bool pageActive);

private:
    QWidget* panel_;
    TRichEditor* editor_;
    std::unique_ptr<TFormBotoneraWpTools> toolbar_;
};

}  // namespace vesora
