/*
 * Lets the user pick a printer by its place in the list of names read once on entry.
 */
#include "modules/notes/doc_printer_setup.h"

#include <QComboBox>

#include <algorithm>

#include "foundation/message_boxes.h"
#include "modules/notes/doc_styles.h"
#include "modules/notes/image_print.h"

namespace vesora::notes {

std::optional<int> PrinterSetupDialog(QWidget* owner, int current) {
    const std::vector<std::string> names = CurrentPrinters().PrinterNames();
    if (names.empty()) {
        Avisos::ShowMessageBox("", "Aucune imprimante n'est installée.", Avisos::mkWarning);
        return std::nullopt;
    }
    TFieldsDialog dialog(owner, "DlgConfigurationImprimante", "Configuration Imprimante");
    auto* printers = new QComboBox(&dialog);
    printers->setObjectName("cbImprimante");
    for (const std::string& name : names) printers->addItem(QString::fromStdString(name));
    // An index outside the list, such as 4 of three printers, gives way to the system's current
    // one; if that is negative, max picks the first row.
    if (current < 0 || current >= int(names.size())) current = CurrentPrinters().CurrentPrinter();
    printers->setCurrentIndex(std::max(0, current));
    dialog.Fields->addRow("Imprimante", printers);
    if (!dialog.Run()) return std::nullopt;
    // Rows were added in the order of names, so the row is the printer's index.
    return printers->currentIndex();
}

}  // namespace vesora::notes
