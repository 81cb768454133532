/*
 * Builds the message rows the SMS send dialogs share and moves message texts between the memo and
 * UTF-8 text files. AddMessageControls creates the widgets and hands back pointers to them; it
 * connects nothing, so reactions such as loading, saving or counting are up to the caller. Loading
 * and saving get their file name from a chooser passed in, for which RunMessageFileDialog fits,
 * and take an empty name as a cancel. Both start in the folder held in the option record and store
 * the new one only after the file was read or written without an error.
 */
#include "comms/sms_message_page.h"

#include "comms/window_parts.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextCursor>
#include <QToolBar>

#include "foundation/folders.h"
#include "foundation/forms/control_hooks.h"
#include "foundation/forms/edit_looks.h"
#include "foundation/message_boxes.h"
#include "foundation/options/comun.h"
#include "foundation/options/data_folders.h"
#include "foundation/program_identity.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"
#include "shell/main_images.h"

namespace vesora::comms {
namespace {

using ui::Q;

constexpr int kContactsModule = 2;
// Each name has to repeat its pattern in brackets, because QtFilter drops the pattern parts and Qt
// reads them out of the names.
constexpr const char* kFilter = "Fichiers de texte (*.txt)|*.txt|Tous les fichiers (*)|*";

// "A|*.a|B|*.b" as the file dialog's "A;;B" (the patterns stand in the names).
QString QtFilter(const std::string& filter) {
    QStringList names;
    QStringList parts = Q(filter).split('|');
    // Steps over the patterns: kFilter splits into four parts, and parts 0 and 2 give "Fichiers de
    // texte (*.txt);;Tous les fichiers (*)".
    for (int i = 0; i < parts.size(); i += 2) names << parts[i];
    return names.join(QStringLiteral(";;"));
}

std::string MessageFolder() {
    return Comun::ResolveFolder(Comun::Options().SmsLastFolder.Get(), UtilSistema::GetDataFolder());
}

// Swallows the failure because LoadSmsMessage calls this before it fills the memo; an exception
// let through here would lose a message that could be read.
void RememberFolder(const std::string& file) {
    try {
        Comun::Options().SmsLastFolder = QFileInfo(Q(file)).absolutePath().toStdString();
    } catch (const std::exception&) {
        // A folder too long for the record is not remembered.
    }
}

}  // namespace

TSmsMessageControls AddMessageControls(QWidget* owner, QFormLayout& form) {
    // The fields start without a value, so each must be assigned before the return below copies
    // it.
    struct {
        QLineEdit* Destinatario;
        QPushButton* SelecDestinatario;
        QLineEdit* Telefono;
        QAction* LeerFich;
        QAction* GrabarFich;
        QPlainTextEdit* Mensaje;
        QLabel* NumCarPtes;
    } c;
    auto named = [](QObject* object, const char* name) { object->setObjectName(QString::fromUtf8(name)); };
    auto* recipient = new QHBoxLayout;
    c.Destinatario = new QLineEdit(owner);
    named(c.Destinatario, "edDestinatario");
    c.Destinatario->setReadOnly(true);
    // The button shows the contacts module's picture.
    c.SelecDestinatario = new QPushButton(ShellImages().ilVentanasMenu.Icon(kContactsModule), QString(), owner);
    named(c.SelecDestinatario, "BtnSelecDestinatario");
    c.SelecDestinatario->setToolTip(QStringLiteral("Buscar el destinatario en las direcciones"));
    recipient->addWidget(c.Destinatario, 1);
    recipient->addWidget(c.SelecDestinatario);
    form.addRow(Caption(owner, "LblDestinatario", QStringLiteral("&Destinatario:"), c.Destinatario), recipient);
    c.Telefono = new QLineEdit(owner);
    named(c.Telefono, "edTelefono");
    // Qt applies this limit to text set by code as well, so a longer number loses its end.
    c.Telefono->setMaxLength(20);
    form.addRow(Caption(owner, "LblTelefono", QStringLiteral("&Teléfono:"), c.Telefono), c.Telefono);
    auto* bar = new QToolBar(owner);
    named(bar, "tbMensaje");
    UtilSistema::AttachToolbarGradient(bar, false);
    c.LeerFich = bar->addAction(owner->style()->standardIcon(QStyle::SP_DialogOpenButton),
                                QStringLiteral("Leer desde un fichero"));
    named(c.LeerFich, "AccLeerFich");
    c.GrabarFich = bar->addAction(owner->style()->standardIcon(QStyle::SP_DialogSaveButton),
                                  QStringLiteral("Guardar el mensaje"));
    named(c.GrabarFich, "AccGrabarFich");
    form.addRow(bar);
    c.Mensaje = new QPlainTextEdit(owner);
    named(c.Mensaje, "mMensaje");
    form.addRow(Caption(owner, "LblMensaje", QStringLiteral("&Mensaje:"), c.Mensaje), c.Mensaje);
    c.NumCarPtes = new QLabel(owner);
    named(c.NumCarPtes, "LblNumCarPtes");
    QFont bold = c.NumCarPtes->font();
    bold.setBold(true);
    c.NumCarPtes->setFont(bold);
    form.addRow(Caption(owner, "LblCarPtes", QStringLiteral("Caracteres pendientes:"), nullptr), c.NumCarPtes);
    // The order must match TSmsMessageControls. Two members are QLineEdit* and two are QAction*,
    // so swapping either pair would still compile.
    return {c.Destinatario, c.SelecDestinatario, c.Telefono, c.LeerFich, c.GrabarFich, c.Mensaje, c.NumCarPtes};
}

void ApplyMessageLooks(QWidget* owner, QLineEdit* recipient) {
    // The container goes first, so that the recipient's own read-only look is applied last.
    UtilSistema::ColorContainerEdits(owner, 1);
    UtilSistema::SetControlEditable(recipient, 0, false);
}

void CutToLength(QPlainTextEdit& memo, int maxLength) {
    // A limit of zero or less means no limit.
    if (maxLength <= 0 || memo.toPlainText().size() <= maxLength) return;
    // Without the block, setPlainText would emit textChanged and re-enter a handler that calls
    // this function. The caller must therefore refresh its counter itself after a cut.
    QSignalBlocker block(&memo);
    memo.setPlainText(memo.toPlainText().left(maxLength));
    // setPlainText puts the caret at the start, which would make further typing land before the
    // text.
    memo.moveCursor(QTextCursor::End);
}

std::string RunMessageFileDialog(bool save, const std::string& title, const std::string& filter, const std::string& folder) {
    QFileDialog dialog(nullptr, Q(title), Q(folder), QtFilter(filter));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // A name typed without an extension, such as "note", is returned as "note.txt".
    if (save) dialog.setDefaultSuffix(QStringLiteral("txt"));
    if (ui::CurrentDialogs().ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front().toStdString();
}

void LoadSmsMessage(QPlainTextEdit& memo, const TChooseFile& choose) {
    std::string file = choose(false, "Sélectionnez un fichier", kFilter, MessageFolder());
    if (file.empty()) return;
    QFile in(Q(file));
    if (!in.open(QIODevice::ReadOnly)) {
        Avisos::ShowMessageBox(Versiones::GetProgramTitle(),
                               "Une erreur s'est produite lors de la lecture du fichier suivant :\r\r" + file, 2);
        return;
    }
    RememberFolder(file);
    // Replaces the whole memo without applying a length limit; the memo's textChanged signal
    // fires, so a handler can cut the text.
    memo.setPlainText(QString::fromUtf8(in.readAll()));
}

void SaveSmsMessage(QPlainTextEdit& memo, const TChooseFile& choose) {
    // Tested before the chooser opens, so an existing file is not emptied by saving nothing.
    if (memo.toPlainText().isEmpty()) return;
    std::string file = choose(true, "Sélectionner le fichier qui va être enregistré", kFilter, MessageFolder());
    if (file.empty()) return;
    QFile out(Q(file));
    // Truncate removes the rest of a longer old text. The write runs only if the file opened, and
    // a failure of either leaves the remembered folder as it was.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(memo.toPlainText().toUtf8()) < 0) {
        Avisos::ShowMessageBox(Versiones::GetProgramTitle(),
                               "Une erreur s'est produite lors de l'enregistrement du fichier suivant :\r\r" + file, 2);
        return;
    }
    RememberFolder(file);
}

}  // namespace vesora::comms
