// The filter dialogs of the module windows. TFormPedirFiltro, the general
// filter, is made once and serves every module window: it lists the fields
// of the dataset it was last given (those the data module leaves in text
// searches), keeps its choices while the same dataset comes back, and keeps
// the texts searched before for the life of the program. TFormPedirFiltroCat,
// the contacts' category filter, offers one check box per category.
//
// Both give a where-clause condition (filter_rules.h builds it) that the
// calling window adds to its query; neither touches the dataset's rows.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "foundation/forms/base_form.h"
#include "shell/filter_rules.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace vesora {

class TCategoryChecks;
class TDataSet;
class TRadioGroup;

class TFormPedirFiltro : public tFormBase {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 2460;

    explicit TFormPedirFiltro(QWidget* owner = nullptr);

    // Shows the dialog over the dataset; on OK gives the condition and true,
    // otherwise false and leaves condition as it was.
    bool Execute(TDataSet* dataSet, std::string& condition);

    QComboBox* cbCampoBusqueda;
    QComboBox* cbTextoBuscado;
    QCheckBox* chbCaseSensitive;
    TRadioGroup* rgOperacion;
    TRadioGroup* rgPosTexto;
    QCheckBox* chbNoCamposMemo;
    QLabel* PanelTipoCampo;
    QCheckBox* chbNoSelec;
    QCheckBox* chbNotas;
    QCheckBox* chbHistorial;
    QCheckBox* chbDocRtf;
    QCheckBox* chbHojaCalc;
    QCheckBox* chbDocIncrustado;
    QCheckBox* chbImagen;
    QCheckBox* chbContactoAsociado;
    QPushButton* BtnAceptar;
    QPushButton* BtnCancelar;

    // The field names parallel to cbCampoBusqueda (the first is the "all
    // fields" entry).
    const std::vector<std::string>& FieldNames() const { return fieldNames_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildFieldList();
    PedirFiltro::TFilterChoice Choice() const;
    void UpdateControls();
    void Accept();

    TDataSet* dataSet_ = nullptr;
    int module_ = 0;
    PedirFiltro::TFilterDataSet fields_;
    std::vector<std::string> fieldNames_;
    std::string condition_;
};

class TFormPedirFiltroCat : public tFormBase {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 3230;
    static constexpr int kBoxCount = 256;

    // Shows one box per category and hides the rest: the data module's
    // ShowCategoryControls, called at every show.
    using TShowCategories = std::function<void(TCategoryChecks&)>;

    explicit TFormPedirFiltroCat(TShowCategories showCategories, QWidget* owner = nullptr);

    // Shows the dialog; the condition, empty when cancelled or nothing was checked.
    std::string Execute();

    QScrollArea* ScrollBox;
    std::vector<QCheckBox*> Boxes;  // "CheckBox1".."CheckBox256"
    QToolButton* BtnTodos;
    QToolButton* BtnNinguna;
    QCheckBox* chbTodasCat;
    QCheckBox* chbNoSelec;
    QPushButton* BtnAceptar;
    QPushButton* BtnCancelar;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Accept();

    TShowCategories showCategories_;
    std::string condition_;
};

}  // namespace vesora
