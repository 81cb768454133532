// The history window of one record.
#include "modules/notes/form_historial.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/db_grid.h"
#include "data/data_module.h"
#include "foundation/options/comun.h"
#include "modules/notes/form_editar_historial.h"
#include "modules/notes/history_records.h"
#include "modules/notes/history_widgets.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/ui_services.h"

namespace vesora {

using Historial::TEntryMode;

TFormHistorial::TFormHistorial(TFormModuloDatos& data, int module, int recordId, const std::string& description,
                               QWidget* parent)
    : QDialog(parent),
      data_(data),
      history_(data.Dataset("TblHistorial")),
      module_(module),
      recordId_(recordId),
      description_(description),
      source_(std::make_unique<TDataSource>(nullptr)),
      editor_(std::make_unique<TFormEditarHistorial>(data, this)) {
    setObjectName("FormHistorial");
    const auto& names = Comun::ModuleNames();
    const std::string moduleName = module_ >= 0 && module_ < int(names.size()) ? names[module_] : std::string();
    setWindowTitle(QString::fromStdString("Historique associé a un enregistrement dans le module \"" + moduleName + "\""));
    filter_.Base = Historial::OwnerFilter(module_, recordId_);

    edRegistro = new QLineEdit(QString::fromStdString(description_), this);
    edRegistro->setObjectName("edRegistro");
    edRegistro->setReadOnly(true);
    luGrupos = new QComboBox(this);
    luGrupos->setObjectName("luGrupos");
    Historial::FillGroupCombo(*luGrupos, data_.Dataset("TblHistorialGrupos"));
    DbGrid = new TDBGrid(this);
    DbGrid->setObjectName("DbGrid");
    DbGrid->SetColumns({{"sFecha", "Date"}, {"sGrupo", "Groupe"}, {"sDescripcion", "Description"},
                        {"sContacto", "Contact"}, {"FechaModif", "Modifié le"}});
    source_->SetDataSet(&history_);
    DbGrid->SetDataSource(source_.get());
    PanelNumReg = new QLabel(this);
    PanelNumReg->setObjectName("PanelNumReg");
    AccVer = Historial::MakeCommand(this, "AccVer", "&Voir");
    AccEditar = Historial::MakeCommand(this, "AccEditar", "&Éditer");
    AccCrear = Historial::MakeCommand(this, "AccCrear", "&Ajouter");
    AccCopiar = Historial::MakeCommand(this, "AccCopiar", "&Copier");
    AccBorrar = Historial::MakeCommand(this, "AccBorrar", "&Supprimer");
    AccCerrar = Historial::MakeCommand(this, "AccCerrar", "&Fermer");

    auto* top = new QHBoxLayout;
    for (QPushButton* button : {AccVer, AccEditar, AccCrear, AccCopiar, AccBorrar}) top->addWidget(button);
    top->addStretch();
    top->addWidget(AccCerrar);
    auto* filters = new QHBoxLayout;
    filters->addWidget(edRegistro, 1);
    filters->addWidget(luGrupos);
    filters->addWidget(PanelNumReg);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(filters);
    layout->addWidget(DbGrid, 1);
    resize(800, 600);

    connect(luGrupos, &QComboBox::currentIndexChanged, this, [this] {
        const int group = luGrupos->currentData().toInt();
        filter_.Group = group > 0 ? std::optional<int>(group) : std::nullopt;
        ApplyFilters();
    });
    connect(AccVer, &QPushButton::clicked, this, [this] { RunEditor(TEntryMode::View); });
    connect(AccEditar, &QPushButton::clicked, this, [this] { RunEditor(TEntryMode::Edit); });
    connect(AccCrear, &QPushButton::clicked, this, [this] { RunEditor(TEntryMode::Add); });
    connect(AccCopiar, &QPushButton::clicked, this, [this] { RunEditor(TEntryMode::Add, true); });
    connect(AccBorrar, &QPushButton::clicked, this, [this] { RunEditor(TEntryMode::Delete); });
    connect(AccCerrar, &QPushButton::clicked, this, &QDialog::reject);
    ApplyFilters();
}

TFormHistorial::~TFormHistorial() { DbGrid->SetDataSource(nullptr); }

void TFormHistorial::ApplyFilters() {
    history_.SetFilter(filter_.Text());
    history_.SetFiltered(true);
    PanelNumReg->setText(QString::number(history_.RecordCount()));
    const bool rows = !history_.IsEmpty();
    for (QPushButton* button : {AccVer, AccEditar, AccCopiar, AccBorrar}) button->setEnabled(rows);
}

void TFormHistorial::RunEditor(TEntryMode mode, bool copying) {
    if (mode != TEntryMode::Add || copying)
        if (history_.IsEmpty()) return;
    editor_->OpenInMode(mode, description_, recordId_, module_, mode == TEntryMode::Add ? filter_.Group.value_or(0) : 0,
                        copying);
    ApplyFilters();
}

void VerHistorialRegistro(TFormModuloDatos& data, int module, int recordId, const std::string& description,
                          QWidget* parent) {
    TDataSet& history = data.Dataset("TblHistorial");
    TDataSet& groups = data.Dataset("TblHistorialGrupos");
    const auto closeAll = [&] {
        history.Close();
        groups.Close();
        data.Dataset("QryPadresHistorial").Close();
    };
    try {
        history.SetFiltered(false);
        history.Open();
        groups.Open();
        {
            TFormHistorial window(data, module, recordId, description, parent);
            ui::CurrentDialogs().ExecModal(window);
        }
        Historial::SettleRecordHistory(data, module, recordId);
    } catch (...) {
        closeAll();
        throw;
    }
    closeAll();
}

}  // namespace vesora
