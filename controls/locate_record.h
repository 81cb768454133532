// The locate dialog: the user picks one record of a table by typing part of
// one field; the list narrows as the user types and the chosen record's
// integer key comes back (-1 when cancelled or nothing was chosen).
//
// The list is a query with a live result whose filter the engine evaluates;
// the dialog reaches it through TLocateQuery: by default the engine's query
// component on the caller's database, or what a factory installed in its
// place gives.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/windows/locate_rules.h"
#include "foundation/forms/base_form.h"
#include "platform/db/data_source.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace vesora {

class TDataSet;
class TDBGrid;
class TVdbDatabase;

namespace ui {
class Timer;
}

class TLocateQuery {
public:
    virtual ~TLocateQuery() = default;
    virtual TDataSet& DataSet() = 0;
    // Replaces the query's SQL (the query is closed first).
    virtual void SetSql(const std::vector<std::string>& lines) = 0;
    // The filter text the engine evaluates, and whether it applies.
    virtual void SetFilterText(const std::string& filter) = 0;
    virtual void SetFiltered(bool filtered) = 0;
};

class TFormLocalizarRegistro : public tFormBase {
    Q_OBJECT
public:
    TFormLocalizarRegistro(std::unique_ptr<TLocateQuery> query, LocalizarRegistro::TLocateRequest request,
                           const std::string& title, const std::string& searchLabel, QWidget* owner = nullptr);
    ~TFormLocalizarRegistro() override;

    QLineEdit* edTexto;
    TDBGrid* GridDatos;
    QLabel* PanelNumReg;
    QLabel* LblInfo;
    QPushButton* BtnAceptar;
    QPushButton* BtnCancelar;
    std::unique_ptr<ui::Timer> Timer;
    int Result = -1;

    TLocateQuery& Query() { return *query_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OpenQuery();
    void ApplyTypedText();
    void UpdateCount();
    void Accept();

    std::unique_ptr<TLocateQuery> query_;
    LocalizarRegistro::TLocateRequest request_;
    TDataSource Ds{nullptr};
    bool opened_ = false;
};

namespace LocalizarRegistro {

using TLocateQueryFactory = std::function<std::unique_ptr<TLocateQuery>(TVdbDatabase* database)>;
// Replaces the engine's query component (nullptr puts it back).
void SetLocateQueryFactory(TLocateQueryFactory factory);
// The engine's query component on the session and database of a database component.
std::unique_ptr<TLocateQuery> MakeVdbLocateQuery(TVdbDatabase& database);
// The dialog's help context (0 until the main window's help set-up).
int& HelpContext();

int LocateRecord(TVdbDatabase* database, const std::string& title, const std::string& tableName,
                 const std::string& keyField, const std::string& searchField, const std::string& searchLabel,
                 const std::string& extraWhere, bool useFilter, const std::string& filter, bool searchIsText);

}  // namespace LocalizarRegistro

}  // namespace vesora
