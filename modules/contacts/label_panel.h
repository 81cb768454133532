// The label and envelope layout panels embedded in the report choosers: the
// label sheet (TFormEtiquetas) and the envelope or letter page (TFormSobres),
// each loaded from and saved to its block of the option record.
#pragma once

#include <QWidget>

#include "modules/contacts/envelope_layout.h"
#include "modules/contacts/label_layout.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace vesora::contacts {

class TFormEtiquetas : public QWidget {
    Q_OBJECT
public:
    explicit TFormEtiquetas(QWidget* parent = nullptr);

    QRadioButton* rbNumEtiqAncho;
    QLineEdit* edNumEtiqAncho;
    QRadioButton* rbAnchuraFija;
    QLineEdit* edAnchuraFija;
    QRadioButton* rbNumEtiqAlto;
    QLineEdit* edNumEtiqAlto;
    QRadioButton* rbAlturaFija;
    QLineEdit* edAlturaFija;
    QLineEdit* edDespHorizontal;
    QLineEdit* edDespVertical;
    QLineEdit* edMargenEtiq;
    QLineEdit* SkipEdt;
    QCheckBox* chbBordes;
    QComboBox* cbPapel;
    QComboBox* cbOrientacion;
    QLineEdit* edFont;
    QPushButton* BtnFont;
    QLineEdit* edLeftMargin;
    QLineEdit* edTopMargin;
    QLineEdit* edRightMargin;
    QLineEdit* edBottomMargin;

    TLabelSettings Settings() const;
    void SetSettings(const TLabelSettings& settings);
    // Keeps the block as the save target and shows its values, or the defaults.
    void CargarConfigEtiquetas(TLabelSheetLayout* block, bool remember);
    // Writes the values to the block when one is set and SaveLayout is on.
    void ClosePanel();
    bool SaveLayout = false;

private:
    void ChooseFont();
    void UpdateModes();
    TReportFontChoice font_;
    TLabelSheetLayout* block_ = nullptr;
};

class TFormSobres : public QWidget {
    Q_OBJECT
public:
    // Kind 0 envelopes, 1 letters; the defaults follow the kind.
    TFormSobres(int kind, QWidget* parent = nullptr);

    QLineEdit* edCxZona;
    QLineEdit* edCyZona;
    QLineEdit* edAnchuraZona;
    QLineEdit* edAlturaZona;
    QCheckBox* chbBordes;
    QCheckBox* chbUnRegistro;
    QComboBox* cbPapel;
    QComboBox* cbOrientacion;
    QLineEdit* edFont;
    QPushButton* BtnFont;
    QCheckBox* chbPapelManual;
    QLineEdit* edAnchuraPapel;
    QLineEdit* edAlturaPapel;

    int Kind() const { return kind_; }
    TEnvelopeSettings Settings() const;
    void SetSettings(const TEnvelopeSettings& settings);
    void CargarConfigSobres(TEnvelopeLayout* block, bool remember);
    void ClosePanel();
    bool SaveLayout = false;

private:
    void ChooseFont();
    void UpdatePaperMode();
    int kind_;
    TReportFontChoice font_;
    TEnvelopeLayout* block_ = nullptr;
};

// " Arial, 8": the font text of the panels.
std::string FontText(const TReportFontChoice& font);

}  // namespace vesora::contacts
