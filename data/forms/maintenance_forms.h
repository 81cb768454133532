// The table maintenance dialogs: TFormReindexarBD (sort a group tree,
// compact or repair every table) and TFormVaciarBD (empty one module's
// table), over the runs of data/maintenance.h.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "data/forms/form_control_adapters.h"
#include "data/maintenance.h"
#include "foundation/forms/base_form.h"

class QComboBox;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

namespace vesora {

class TDataSet;
class TFormModuloDatos;

// What the dialogs take from the main window.
struct TMaintenanceWindowHooks {
    TFormModuloDatos* DataModule = nullptr;
    // Closes the module windows (sent to the main window).
    std::function<void()> CloseModules;
    // Tells the windows a module's table was emptied.
    std::function<void(int module)> TableEmptied;
    // The tables the emptying dialog counts and empties (the data
    // database's when empty).
    Mantenimiento::TEmptiedTableFactory Tables;
};

class TFormReindexarBD : public tFormBase {
    Q_OBJECT
public:
    TFormReindexarBD(Mantenimiento::TReindexMode mode, const std::string& moduleName, TDataSet* query, bool ask,
                     const TMaintenanceWindowHooks& hooks, QWidget* owner = nullptr);

    // Each runs the dialog between the beginning and the end of exclusive
    // access to the data (nothing when it cannot begin).
    static void ShowSortDialog(const std::string& moduleName, TDataSet& query, bool ask,
                               const TMaintenanceWindowHooks& hooks);
    static void ShowCompactDialog(const TMaintenanceWindowHooks& hooks);
    static void ShowRepairDialog(const TMaintenanceWindowHooks& hooks);

    QFrame* PanelInfo;
    QLabel* LblInfo;
    QProgressBar* ProgressBar;
    QPushButton* BtnAceptar;
    QPushButton* BtnCancelar;
    bool Busy() const { return busy_; }

private:
    void BtnAceptarClick();
    Mantenimiento::TReindexMode mode_;
    TDataSet* query_;
    bool ask_;
    TMaintenanceWindowHooks hooks_;
    std::unique_ptr<TQtProgress> progress_;
    bool busy_ = false;
};

class TFormVaciarBD : public tFormBase {
    Q_OBJECT
public:
    explicit TFormVaciarBD(const TMaintenanceWindowHooks& hooks, QWidget* owner = nullptr);

    static void ShowEmptyDialog(const TMaintenanceWindowHooks& hooks);

    QFrame* PanelInfo;
    QLabel* LblInfo;
    QComboBox* cbBasesDatos;
    QLabel* LblNumReg;
    QProgressBar* ProgressBar;
    QPushButton* BtnAceptar;
    QPushButton* BtnCancelar;
    bool Busy() const { return busy_; }

private:
    void ModuleChosen();
    void BtnAceptarClick();
    Mantenimiento::TEmptiedTableFactory Tables() const;
    TMaintenanceWindowHooks hooks_;
    std::unique_ptr<TQtProgress> progress_;
    int count_ = 0;
    bool busy_ = false;
};

}  // namespace vesora
