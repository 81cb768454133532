/*
 * Builds a modeless, read-only viewer for RTF source and returns while its window is still open.
 */
#include "modules/notes/doc_rtf_code.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace vesora::notes {

QDialog* ShowRtfCode(QWidget* owner, const std::string& rtf) {
    auto* dialog = new QDialog(owner);
    dialog->setObjectName("DlgCodeRtf");
    dialog->setWindowTitle("Code RTF");
    // Closing the window deletes it, also when the button's reject closes it, so the returned
    // pointer holds only until then. A caller that keeps it needs a QPointer or the destroyed
    // signal.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* rows = new QVBoxLayout(dialog);
    auto* text = new QPlainTextEdit(dialog);
    text->setObjectName("CodeRtf");
    text->setReadOnly(true);
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The file is Latin-1 text with escapes: its bytes are shown as they are.
    text->setPlainText(QString::fromLatin1(rtf.data(), qsizetype(rtf.size())));
    rows->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    rows->addWidget(buttons);
    dialog->resize(640, 480);
    dialog->show();
    return dialog;
}

}  // namespace vesora::notes
