// The whole-history window.
#include "modules/notes/form_historial_completo.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/db_grid.h"
#include "data/data_module.h"
#include "foundation/options/comun.h"
#include "modules/notes/form_editar_historial.h"
#include "modules/notes/history_widgets.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/ui_services.h"

namespace vesora {

using Historial::TEntryMode;
using Historial::TParentRef;

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// A parent as the combo keeps it: module and id together.
QVariant Key(const TParentRef& parent) { return QVariantList{parent.Module, parent.RecordId}; }
std::optional<TParentRef> ParentOf(const QVariant& key) {
    const QVariantList pair = key.toList();
    if (pair.size() != 2) return std::nullopt;
    return TParentRef{pair[0].toInt(), pair[1].toInt()};
}

}  // namespace

TFormHistorialCompleto::TFormHistorialCompleto(TFormModuloDatos& data, QWidget* parent)
    : QDialog(parent),
      data_(data),
      history_(data.Dataset("TblHistorial")),
      parents_(data.Dataset("QryPadresHistorial")),
      source_(std::make_unique<TDataSource>(nullptr)),
      editor_(std::make_unique<TFormEditarHistorial>(data, this)) {
    setObjectName("FormHistorialCompleto");
    setWindowTitle("Historique entier");
    cbFiltroFuncion = new QComboBox(this);
    cbFiltroFuncion->setObjectName("cbFiltroFuncion");
    cbFiltroFuncion->addItem(QString());
    for (int module = Historial::kFirstParentModule; module <= Historial::kLastParentModule; ++module)
        cbFiltroFuncion->addItem(Q(Comun::ModuleNames().at(module)), module);
    luRegPadre = new QComboBox(this);
    luRegPadre->setObjectName("luRegPadre");
    luGrupos = new QComboBox(this);
    luGrupos->setObjectName("luGrupos");
    luGrupos->setToolTip("Filtre de groupe d'historique");
    DbGrid = new TDBGrid(this);
    DbGrid->setObjectName("DbGrid");
    DbGrid->SetColumns({{"sFecha", "Date"},
                        {"sFuncion", "Module"},
                        {"sRegPadre", "Enregistrement parent"},
                        {"sGrupo", "Groupe"},
                        {"sDescripcion", "Description"},
                        {"sContacto", "Contact"},
                        {"FechaModif", "Modifié le"}});
    source_->SetDataSet(&history_);
    DbGrid->SetDataSource(source_.get());
    PanelNumReg = new QLabel(this);
    PanelNumReg->setObjectName("PanelNumReg");
    AccVer = Historial::MakeCommand(this, "AccVer", "&Voir");
    AccEditar = Historial::MakeCommand(this, "AccEditar", "&Éditer");
    AccCrear = Historial::MakeCommand(this, "AccCrear", "&Ajouter");
    AccBorrar = Historial::MakeCommand(this, "AccBorrar", "&Supprimer");
    AccCerrar = Historial::MakeCommand(this, "AccCerrar", "&Fermer");

    auto* filters = new QHBoxLayout;
    filters->addWidget(cbFiltroFuncion);
    filters->addWidget(luRegPadre, 1);
    filters->addWidget(luGrupos);
    filters->addWidget(PanelNumReg);
    auto* commands = new QHBoxLayout;
    for (QPushButton* button : {AccVer, AccEditar, AccCrear, AccBorrar}) commands->addWidget(button);
    commands->addStretch();
    commands->addWidget(AccCerrar);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(commands);
    layout->addLayout(filters);
    layout->addWidget(DbGrid, 1);
    resize(1000, 700);

    connect(cbFiltroFuncion, &QComboBox::currentIndexChanged, this, [this] { ModuleChosen(); });
    connect(luRegPadre, &QComboBox::currentIndexChanged, this, [this] { ParentChosen(); });
    connect(luGrupos, &QComboBox::currentIndexChanged, this, [this] { GroupChosen(); });
    connect(AccVer, &QPushButton::clicked, this, [this] { RunEditor(TEntryMode::View); });
    connect(AccEditar, &QPushButton::clicked, this, [this] { RunEditor(TEntryMode::Edit); });
    connect(AccCrear, &QPushButton::clicked, this, [this] { RunEditor(TEntryMode::Add); });
    connect(AccBorrar, &QPushButton::clicked, this, [this] { RunEditor(TEntryMode::Delete); });
    connect(AccCerrar, &QPushButton::clicked, this, &QDialog::reject);
}

TFormHistorialCompleto::~TFormHistorialCompleto() { DbGrid->SetDataSource(nullptr); }

void TFormHistorialCompleto::FormShow() {
    Historial::FillGroupCombo(*luGrupos, data_.Dataset("TblHistorialGrupos"));
    FillParents();
    ApplyFilters();
}

bool TFormHistorialCompleto::Listed(const TParentRef& parent) const {
    for (int i = 1; i < luRegPadre->count(); ++i)
        if (ParentOf(luRegPadre->itemData(i)) == parent) return true;
    return false;
}

void TFormHistorialCompleto::FillParents() {
    filling_ = true;
    const auto chosen = filter_.Parent();
    luRegPadre->clear();
    luRegPadre->addItem(QString());
    const std::string only = filter_.ParentsListFilter();
    parents_.SetFilter(only);
    parents_.SetFiltered(!only.empty());
    for (parents_.First(); !parents_.Eof(); parents_.Next()) {
        const TParentRef parent{parents_.FieldByName("IdFuncion")->AsInteger(),
                                parents_.FieldByName("IdRegistro")->AsInteger()};
        luRegPadre->addItem(Q(parents_.FieldByName("sNombre")->AsString()), Key(parent));
        if (chosen && *chosen == parent) luRegPadre->setCurrentIndex(luRegPadre->count() - 1);
    }
    filling_ = false;
}

void TFormHistorialCompleto::ApplyFilters() {
    history_.SetFilter(filter_.Text([this](const TParentRef& parent) { return Listed(parent); }));
    history_.SetFiltered(true);
    PanelNumReg->setText(QString::number(history_.RecordCount()));
    EnableCommands();
}

void TFormHistorialCompleto::ModuleChosen() {
    if (filling_) return;
    const int module = cbFiltroFuncion->currentData().toInt();
    if (module > 0)
        filter_.ChooseModule(module);
    else
        filter_.ClearModule();
    FillParents();
    ApplyFilters();
}

void TFormHistorialCompleto::ParentChosen() {
    if (filling_) return;
    if (const auto parent = ParentOf(luRegPadre->currentData()))
        filter_.ChooseParent(*parent);
    else
        filter_.ClearParent();
    ApplyFilters();
}

void TFormHistorialCompleto::GroupChosen() {
    if (filling_) return;
    const int group = luGrupos->currentData().toInt();
    if (group > 0)
        filter_.ChooseGroup(group);
    else
        filter_.ClearGroup();
    ApplyFilters();
}

void TFormHistorialCompleto::EnableCommands() {
    const bool rows = history_.Active() && !history_.IsEmpty();
    for (QPushButton* button : {AccVer, AccEditar, AccBorrar}) button->setEnabled(rows);
    AccCrear->setEnabled(filter_.AddTarget([this](const TParentRef& parent) { return Listed(parent); }).has_value());
}

void TFormHistorialCompleto::RunEditor(TEntryMode mode) {
    std::optional<TParentRef> target;
    std::string description;
    if (mode == TEntryMode::Add) {
        target = filter_.AddTarget([this](const TParentRef& parent) { return Listed(parent); });
        if (!target) return;
        description = luRegPadre->currentText().toStdString();
    } else {
        if (!history_.Active() || history_.IsEmpty()) return;
        target = TParentRef{history_.FieldByName("pFuncion")->AsInteger(), history_.FieldByName("pRegistro")->AsInteger()};
        description = history_.FieldByName("sRegPadre")->AsString();
    }
    const int group = filter_.Group().value_or(0);
    const bool done = editor_->OpenInMode(mode, description, target->RecordId, target->Module,
                                          mode == TEntryMode::Add ? group : 0);
    if (done && (mode == TEntryMode::Add || mode == TEntryMode::Delete))
        data_.UpdateHistoryCount(target->Module, target->RecordId);
    ApplyFilters();
}

void VerHistorialCompleto(TFormModuloDatos& data, QWidget* parent) {
    TDataSet& history = data.Dataset("TblHistorial");
    TDataSet& groups = data.Dataset("TblHistorialGrupos");
    TDataSet& parents = data.Dataset("QryPadresHistorial");
    const auto closeAll = [&] {
        history.Close();
        groups.Close();
        parents.Close();
        parents.SetFiltered(false);
    };
    try {
        history.SetFiltered(false);
        TFormHistorialCompleto window(data, parent);
        history.Open();
        groups.Open();
        parents.Close();
        parents.SetFiltered(false);
        parents.Open();
        window.FormShow();
        ui::CurrentDialogs().ExecModal(window);
    } catch (...) {
        closeAll();
        throw;
    }
    closeAll();
}

}  // namespace vesora
