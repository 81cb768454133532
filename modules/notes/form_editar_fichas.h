// The card editor: shows, adds, copies, edits and deletes the current card of
// the data module's QryFichas as a modal dialog. Its rules are in
// cards_rules.h; what it changes beyond the card's row in card_records.h.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>


class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace vesora {

class TDocumentPage;
class tBotonFecha;
class TRecordEditorPages;
class TDataSet;
class TFormModuloDatos;
class tGridMemo;

class TFormEditarFichas : public QDialog {
    Q_OBJECT
public:
    TFormEditarFichas(TFormModuloDatos& data, TDataSet& cards, QWidget* parent = nullptr);
    ~TFormEditarFichas() override;

    // mode 0 view, 1 edit, 2 add (a copy of the current card with copying),
    // 3 delete. True when the dialog ended with OK, and for a delete done
    // without showing the card.
    // browse: the navigator walks the cards in view mode.
    bool OpenInMode(int mode, int group, bool copying = false, bool browse = true);

    // The guard of the confidential cells (the cards window's); without one
    // the protected cells stay closed.
    std::function<bool()> CheckConfidentialAccess;
    // Opens the card groups' editor (the cards window's command); without it
    // the group button stays off.
    std::function<void()> EditGroups;
    // Find (or repeat the last find) and locate over the cards, the cards
    // window's own; the editor then shows the card found. Without them the
    // find buttons stay off.
    std::function<void(bool repeat)> FindCard;
    std::function<void()> LocateCard;
    // The groups were edited: the group list is read again, the chosen group
    // kept while it is still there.
    void GroupsChanged();
    // The contact, document and picture pages (their file chooser and
    // contact opener among them).
    TRecordEditorPages& Pages() { return *pages_; }

    QTabWidget* PageControl = nullptr;
    QWidget* tsDatos = nullptr;
    QWidget* tsSeguridad = nullptr;
    QWidget* tsDocRtf = nullptr;
    QWidget* tsImagen = nullptr;
    QWidget* PanelConfidencial = nullptr;
    QComboBox* luContacto = nullptr;
    QToolButton* BtnEditarContacto = nullptr;
    QLabel* Imagen = nullptr;
    QLabel* LblNumBytesImg = nullptr;
    QToolButton* BtnBuscarImg = nullptr;
    QToolButton* BtnLimpiarImg = nullptr;
    QAction* NavPrimero = nullptr;
    QAction* NavAnterior = nullptr;
    QAction* NavSiguiente = nullptr;
    QAction* NavUltimo = nullptr;
    QAction* AccBuscar = nullptr;
    QAction* AccRepBuscar = nullptr;
    QAction* AccLocalizar = nullptr;
    // The confidential grid; on a monitor of 640 pixels or less it exists
    // only while the dialog is shown (nullptr otherwise).
    tGridMemo* ConfidentialGrid() const { return memoGrid_.get(); }
    TDocumentPage* DocumentPage() const;

    QComboBox* luGrupo = nullptr;
    QToolButton* BtnEditarGrupos = nullptr;
    tBotonFecha* BtnFecha = nullptr;  // an empty date allowed
    QLineEdit* edDescripcion = nullptr;
    QLineEdit* edFecha = nullptr;
    QLineEdit* edVinculo = nullptr;
    QPlainTextEdit* mNotas = nullptr;
    QPushButton* BtnAceptar = nullptr;
    QPushButton* BtnCancelar = nullptr;

private:
    void ShowRow();
    void FillGroups(int chosen);
    void MarkPages();
    void UpdatePageButtons();
    bool Editing() const { return mode_ == 1 || mode_ == 2; }
    void UpdateAccept();
    // A data control changed by the user.
    void Changed();
    bool Store();
    void Delete();
    void CreateConfidentialGrid();
    void done(int result) override;
    void reject() override;

    TFormModuloDatos& data_;
    TDataSet& cards_;
    int mode_ = 0;
    int sourceId_ = 0;
    bool ready_ = false;
    bool browse_ = false;
    // A data control changed since the card was shown.
    bool modified_ = false;
    std::unique_ptr<tGridMemo> memoGrid_;
    // A narrow monitor: the confidential grid is made at every show and
    // freed at every close.
    bool gridPerShow_ = false;
    std::unique_ptr<TRecordEditorPages> pages_;
};

}  // namespace vesora
