// The history entry editor: shows, adds, copies, edits and deletes one entry
// of the data module's TblHistorial as a modal dialog. The rules it applies
// (caption, checks, when OK may be pressed, date and time) are in
// history_rules.h; what it changes beyond its row in history_records.h.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

#include "modules/notes/history_rules.h"
#include "platform/db/db_types.h"

class QAction;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class QWidget;

namespace vesora {

class tBotonFecha;

class TDataSet;
class TFormModuloDatos;
class TRecordEditorPages;

class TFormEditarHistorial : public QDialog {
    Q_OBJECT
public:
    explicit TFormEditarHistorial(TFormModuloDatos& data, QWidget* parent = nullptr);
    ~TFormEditarHistorial() override;

    // True when the dialog ended with OK, and for a delete done without
    // showing the entry (whether or not it was confirmed). With copying, an
    // add starts from the current entry and the copy gets its own
    // attachments.
    bool OpenInMode(Historial::TEntryMode mode, const std::string& parent, int recordId, int module, int group,
                    bool copying = false);

    // Find (or repeat the last find) and locate over the entries, the
    // history window's own; in view mode the editor follows the entry found.
    // Without them the find buttons stay off.
    std::function<void(bool repeat)> FindEntry;
    std::function<void()> LocateEntry;
    // The history groups were edited: the list reads them again, the
    // chosen group kept.
    void GroupsChanged();

    // The navigator and the find buttons: view mode only.
    QAction* NavPrimero = nullptr;
    QAction* NavAnterior = nullptr;
    QAction* NavSiguiente = nullptr;
    QAction* NavUltimo = nullptr;
    QAction* BtnBuscar = nullptr;
    QAction* BtnRepBuscar = nullptr;
    QAction* BtnLocalizar = nullptr;
    QComboBox* luGrupo = nullptr;
    QToolButton* BtnEditarGrupos = nullptr;
    // The date with its date button (an empty date allowed) and the time.
    QWidget* PanelFecha = nullptr;
    tBotonFecha* BtnFecha = nullptr;
    QLineEdit* edDescripcion = nullptr;
    QLineEdit* edFecha = nullptr;
    QLineEdit* edHora = nullptr;
    QLineEdit* mDoc = nullptr;
    QPlainTextEdit* mNotas = nullptr;
    QTabWidget* PageControl = nullptr;
    QWidget* tsDatos = nullptr;
    // The contact, document and picture pages.
    TRecordEditorPages& Pages() { return *pages_; }
    QPushButton* BtnAceptar = nullptr;
    QPushButton* BtnCancelar = nullptr;

private:
    void LoadGroups();
    void ShowRow();
    void EnableNavigator(bool browsing);
    void StartBrowsing(const std::string& parent);
    void StopBrowsing();
    void Lock(bool editable);
    void UpdateAccept();
    // A data control changed by the user.
    void Changed();
    void BtnAceptarClick();
    bool Store();
    void Delete();
    void done(int result) override;
    void reject() override;

    TFormModuloDatos& data_;
    TDataSet& history_;
    Historial::TEntryMode mode_ = Historial::TEntryMode::View;
    int sourceId_ = 0;
    bool ready_ = false;
    // A data control changed since the entry was shown.
    bool modified_ = false;
    bool browsing_ = false;
    TDataSetNotifyEvent savedAfterScroll_;
    std::unique_ptr<TRecordEditorPages> pages_;
};

}  // namespace vesora
