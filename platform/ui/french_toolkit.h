// Qt's own texts in French: its dialogs' buttons, labels and the file
// dialogs' columns. Qt's translation catalogue ("qtbase_fr") is loaded with a
// few texts it lacks beside it (the file kinds "Folder", "Drive" of the icon
// provider); file dialogs show their dates and sizes in French whatever the
// system's locale, as every other date of the program does.
#pragma once

class QCoreApplication;
class QDialog;

namespace vesora::ui {

// Installs Qt's French catalogue and its complement in the application, once
// per application; false when the catalogue is not installed on this system
// (the complement is installed even then).
bool SpeakFrench(QCoreApplication& app);

// Makes a file dialog show French before it runs: Qt's own widgets (never the
// desktop's native dialog, which a test cannot answer) and French dates,
// sizes and kinds in its columns. Any other dialog is left as it is; a dialog
// prepared before is not prepared again.
void PrepareFileDialog(QDialog& dialog);

}  // namespace vesora::ui
