// The news: the window listing them (TFormNoticias) with its date filters,
// the purge of expired items marked for deletion when it first shows, the
// deletion of every expired item on request, searching and locating, and
// the report through its dialog; and the editor of one item
// (TFormEditarNoticia). Both work on the data module's TblNoticias, whose
// calculated fields give the texts shown. The window keeps its filter,
// layout and body height in the option record between openings.
#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include <string>

#include "foundation/forms/base_form.h"
#include "platform/os/date_time.h"

class QAction;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QSplitter;
class QTextEdit;

namespace vesora {
class TDataSet;
class TDataSource;
class TDocumentPage;
class TFormBuscarTexto;
class tBotonFecha;
namespace report {
class TQuickRep;
}
}  // namespace vesora

namespace vesora::notes {

// What the news windows reach in the rest of the program.
struct TNewsServices {
    // The icon of an event type as PNG bytes, empty for none.
    std::function<std::string(std::int32_t eventType)> EventIcon;
    // Shows a prepared report (the program's preview) beside the window that
    // owns the report; unset: nothing shown.
    std::function<void(report::TQuickRep& report, QWidget* owner)> Preview;
    // The event types' window; the program's list of types is rebuilt
    // afterwards.
    std::function<void()> EditEventTypes;
    // The locate dialog over the news items (the current filter given);
    // the id chosen, 0 or less for none.
    std::function<std::int32_t(const std::string& filter)> Locate;
    // Prints a prepared report; unset: the report's own printing.
    std::function<void(report::TQuickRep& report)> Print;
    std::function<TDateTime()> Today;
    // The full document editor on the body of the row being edited (mode 0
    // view, 1 edit); true when an edit was accepted. Unset: not offered.
    std::function<bool(int mode, TDataSource& source, const std::string& field)> OpenDocumentEditor;
};
TNewsServices& NewsServices();

class TFormSelecInformeNoticias;

class TFormEditarNoticia : public tFormBase {
    Q_OBJECT
public:
    explicit TFormEditarNoticia(TDataSet& news, QWidget* owner = nullptr);
    ~TFormEditarNoticia() override;

    QLineEdit* edDescripcion;
    QLineEdit* edFecha;
    QLineEdit* edCaducidad;
    QComboBox* cbEvento;
    tBotonFecha* BtnFecha;
    tBotonFecha* BtnCaducidad;
    QPushButton* BtnEventos;
    QRadioButton* rbDesactivar;
    QRadioButton* rbEliminar;
    QTextEdit* mDocRtf;
    QPushButton* BtnAceptar;
    QPushButton* BtnCancelar;

    // Mode 0 view, 1 edit, 2 add (copying the current item when copying),
    // 3 delete. true when the item was stored or deleted.
    bool OpenInMode(int mode, bool copying = false);
    void BtnAceptarClick();

private:
    void ActualizarBotonesNoticia();
    void FillEventTypes();
    bool Delete();
    // Writes the body on the row being posted: the page's text when it was
    // changed, the copied item's stored text as it stands, else nothing.
    void StoreBody();
    // Puts the row in edit (a new row when adding) once per run.
    void BeginRow();
    // The toolbar's full-screen button: the document editor on the row's body.
    void FullScreen();
    // What the fields hold, to tell whether a cancel drops changes.
    std::string Snapshot() const;

    TDataSet& news_;
    std::unique_ptr<TDocumentPage> document_;
    std::unique_ptr<TDataSource> source_;
    int mode_ = 0;
    bool copying_ = false;
    bool accepted_ = false;
    // The stored body the editor opened with.
    std::string body_;
    std::string loaded_;
    // The row is in edit for this run, and its body was written there by the
    // document editor.
    bool editing_ = false;
    bool bodyInRow_ = false;
};

class TFormNoticias : public tFormBase {
    Q_OBJECT
public:
    explicit TFormNoticias(TDataSet& news, QWidget* owner = nullptr);
    ~TFormNoticias() override;

    QTableWidget* DbGrid;
    QComboBox* cbFiltro;
    QLabel* PanelNumReg;
    QTextEdit* mDocRtf;
    QAction* AccCrear;
    QAction* AccCopiar;
    QAction* AccEditar;
    QAction* AccBorrar;
    QAction* AccBorrarCaducadas;
    QAction* AccInformes;
    QAction* AccSuprimirFiltro;
    QAction* AccBuscar;
    QAction* AccRepBuscar;
    QAction* AccLocalizar;
    QAction* AccCerrar;
    QSplitter* Splitter;
    TFormEditarNoticia* Editor;
    TFormSelecInformeNoticias* Informes;

    // The first display: the purge, then the table read.
    void FirstShow();
    void AplicarFiltroNoticias(int item);
    void Refresh();

private:
    void Run(int mode, bool copying = false);
    void Search(bool repeat);
    bool LocateSelected();
    void RunStatement(const std::string& statement);
    void ShowBody();

    TDataSet& news_;
    bool shown_ = false;
    TFormBuscarTexto* finder_ = nullptr;
};

// Shows the news window, made on first use over the table.
TFormNoticias* VerNoticias(TDataSet& news);
// Closes and frees the news window when there is one.
void CloseNewsWindow();

}  // namespace vesora::notes
