// The holiday list: the list window (TFormFiestas) over the data module's
// holiday table and the editor of one holiday (TFormEditarFiesta). A holiday
// is a day and month of one year, or of every year (Anio null).
#pragma once

#include "foundation/forms/base_form.h"
#include "modules/calendar/holidays/holiday_rules.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace vesora {

class TDataSet;
class TDataSource;
class TDBGrid;

class TFormEditarFiesta : public tFormBase {
    Q_OBJECT
public:
    TFormEditarFiesta(TDataSet& table, QWidget* owner = nullptr);
    ~TFormEditarFiesta() override;

    QWidget* PanelDatos;
    QLineEdit* edAnio;
    QComboBox* cbMes;
    QLineEdit* edDia;
    QLineEdit* edFiesta;
    QCheckBox* chbTodosAnios;
    QPushButton* BtnAceptar;
    QPushButton* BtnCancelar;

    // Mode 1 edits the current row, 2 adds one, 3 deletes the current row
    // (at once, without the dialog, when the options do not ask to see the
    // record first). The caller reads the table again afterwards.
    void OpenInMode(int mode);

    void BtnAceptarClick();

private:
    void LoadRow();
    void UpdateAcceptButton();
    void ApplyYearLook();
    bool Modified() const;
    void Refuse(const Fiestas::THolidayCheck& check);
    void Store();
    void DeleteHoliday();

    TDataSet& table_;
    int mode_ = 0;
    bool shown_ = false;
    bool dirty_ = false;
    bool done_ = false;
    Fiestas::THolidayEntry loaded_;
    std::string loadedName_;
};

class TFormFiestas : public tFormBase {
    Q_OBJECT
public:
    TFormFiestas(TDataSet& table, TDataSource& source, QWidget* owner = nullptr);
    ~TFormFiestas() override;

    TDBGrid* DbGrid;
    QAction* AccEditar;
    QAction* AccAnadir;
    QAction* AccEliminar;
    QAction* AccCerrar;

    TFormEditarFiesta& Editor() { return *editor_; }

private:
    void Run(int mode);
    void RestoreSettings();
    void SaveSettings();

    TDataSet& table_;
    bool wasOpen_ = false;
    std::unique_ptr<TFormEditarFiesta> editor_;
};

// Runs the holiday list modally over the table and its source.
void EditHolidays(TDataSet& table, TDataSource& source);

}  // namespace vesora
