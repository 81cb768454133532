// The find-text dialog: finds the next record of a dataset whose field (one
// chosen field or every field) holds a text, walking the dataset or, when a
// module shows it in a grid that keeps its own rows, the grid's rows in the
// order shown. It can repeat the last search from where it stopped.
//
// The matching rule is the plain function FieldMatches; the dialog walks
// and tells the user.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "foundation/forms/base_form.h"
#include "platform/db/db_types.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace vesora {

class TDataSet;
class TField;

// The grid of a module window as the dialog walks it: its rows in the order
// shown, each the dataset's current record once focused.
class TGridController {
public:
    virtual ~TGridController() = default;
    // Whether the grid works over the dataset itself (then the dataset is walked).
    virtual bool IsGridMode() const = 0;
    virtual void ExpandAll() = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    virtual int RowCount() const = 0;
    // 0-based; -1 when no row is focused.
    virtual int FocusedRow() const = 0;
    // Focuses the row and makes its record the dataset's current one.
    virtual void FocusRow(int row) = 0;
};

// Whether field F matches the searched text T. T is upper-cased (accented
// letters too) unless the search is case sensitive. A BLOB never matches; a
// boolean matches "Oui"/"True" or "Non"/"False" (any case) by its value;
// otherwise the whole value (exact) or a part of it.
bool FieldMatches(const TField& field, const std::string& text, bool exact, bool caseSensitive);

class TFormBuscarTexto : public tFormBase {
    Q_OBJECT
public:
    explicit TFormBuscarTexto(QWidget* owner = nullptr);

    // Shows the dialog modally over the dataset (see the file comment).
    void ShowSearch(TDataSet* dataSet, bool repeat, TGridController* controller, const std::string& name);

    QComboBox* cbTextoBuscado;
    QComboBox* cbCampoBusqueda;
    QCheckBox* chbTextoExacto;
    QCheckBox* chbCaseSensitive;
    QCheckBox* chbBuscarDesdeInicio;
    QLabel* PanelTipoCampo;
    QProgressBar* ProgressBar;
    QPushButton* BtnAceptar;
    QPushButton* BtnCancelar;
    QLabel* Imagen;

    bool Searching() const { return searching_; }
    bool Found() const { return found_; }
    // The field names parallel to cbCampoBusqueda.
    const std::vector<std::string>& FieldNames() const { return fieldNames_; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void BuildFieldList();
    void Search();
    bool RecordMatches(const std::string& text) const;
    void EndSearch();

    TDataSet* dataSet_ = nullptr;
    TGridController* controller_ = nullptr;
    bool repeat_ = false;
    std::vector<std::string> fieldNames_;
    TBookmark saved_;
    bool hasSaved_ = false;
    int savedRow_ = -1;
    bool searching_ = false, found_ = false, cancelled_ = false;
    bool gridRows_ = false;
    int row_ = 0;
    bool fromStart_ = false;
};

}  // namespace vesora
