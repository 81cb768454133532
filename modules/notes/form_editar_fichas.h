// The card editor: shows, adds, copies, edits and deletes the current card of
// the data module's QryFichas as a modal dialog. Its rules are in
// cards_rules.h; what it changes beyond the card's row in card_records.h.
#pragma once

#include <QDialog>

#include <string>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vesora {

class TDataSet;
class TFormModuloDatos;

class TFormEditarFichas : public QDialog {
    Q_OBJECT
public:
    TFormEditarFichas(TFormModuloDatos& data, TDataSet& cards, QWidget* parent = nullptr);

    // mode 0 view, 1 edit, 2 add (a copy of the current card with copying),
    // 3 delete. True when the dialog ended with OK, and for a delete done
    // without showing the card.
    bool OpenInMode(int mode, int group, bool copying = false);

    QComboBox* luGrupo = nullptr;
    QLineEdit* edDescripcion = nullptr;
    QLineEdit* edFecha = nullptr;
    QLineEdit* edVinculo = nullptr;
    QPlainTextEdit* mNotas = nullptr;
    QPushButton* BtnAceptar = nullptr;
    QPushButton* BtnCancelar = nullptr;

private:
    void ShowRow();
    void UpdateAccept();
    bool Store();
    void Delete();
    void done(int result) override;

    TFormModuloDatos& data_;
    TDataSet& cards_;
    int mode_ = 0;
    int sourceId_ = 0;
    bool ready_ = false;
};

}  // namespace vesora
