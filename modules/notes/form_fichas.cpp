// The cards window.
#include "modules/notes/form_fichas.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/db_grid.h"
#include "data/data_module.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "modules/notes/cards_rules.h"
#include "modules/notes/form_editar_fichas.h"
#include "modules/notes/history_widgets.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"

namespace vesora {

namespace {

// The card groups' tree as the groups table holds it.
class TCardGroupTree : public TGroupTreeView {
public:
    explicit TCardGroupTree(TDataSet& groups) : groups_(groups) {}
    std::vector<TGroupNode> Nodes() const override {
        std::vector<TGroupNode> nodes;
        for (groups_.First(); !groups_.Eof(); groups_.Next()) {
            TGroupNode node{groups_.FieldByName("IdGrupo")->AsInteger(), std::nullopt};
            if (TField* parent = groups_.FindField("pPadre"); parent != nullptr && !parent->IsNull())
                node.Parent = parent->AsInteger();
            nodes.push_back(node);
        }
        return nodes;
    }

private:
    TDataSet& groups_;
};

}  // namespace

TFormFichas::TFormFichas(QWidget* owner, TFormModuloDatos& data)
    : tFormMdi(owner, Fichas::kCardsModule), data_(data), query_(data.Dataset("QryFichas")) {
    setObjectName("FormFichas");
    setWindowTitle(" Gestion des fiches");
    DataModule = &data;
    HelpContext = 3810;
    editor_ = std::make_unique<TFormEditarFichas>(data, query_, this);

    data_.RebuildCardsQuery(query_, 0, "", false);
    query_.SetFiltered(false);
    TDataSet& groups = data_.Dataset("TblFichasGrupos");
    if (!groups.Active()) groups.Open();
    if (!query_.Active()) query_.Open();

    AccVer = Historial::MakeCommand(this, "AccVer", "&Voir");
    AccEditar = Historial::MakeCommand(this, "AccEditar", "&Éditer");
    AccCrear = Historial::MakeCommand(this, "AccCrear", "&Ajouter");
    AccCopiar = Historial::MakeCommand(this, "AccCopiar", "&Copier");
    AccEliminar = Historial::MakeCommand(this, "AccEliminar", "&Supprimer");
    AccOrden = Historial::MakeCommand(this, "AccOrden", "&Ordre");
    luFichasGrupos = new QComboBox(this);
    luFichasGrupos->setObjectName("luFichasGrupos");
    Historial::FillGroupCombo(*luFichasGrupos, groups);
    PanelNumReg = new QLabel(this);
    PanelNumReg->setObjectName("PanelNumReg");
    DbGrid = new TDBGrid(this);
    DbGrid->setObjectName("DbGrid");
    DbGrid->SetColumns({{"sGrupo", "Groupe"}, {"Descripcion", "Description"}, {"Fecha", "Date"},
                        {"sVinculo", "Lien"}});
    DbGrid->SetDataSource(data_.GetModuleDataSource(Fichas::kCardsModule));

    auto* tools = new QHBoxLayout;
    for (QPushButton* button : {AccVer, AccEditar, AccCrear, AccCopiar, AccEliminar, AccOrden})
        tools->addWidget(button);
    tools->addWidget(luFichasGrupos);
    tools->addStretch();
    tools->addWidget(PanelNumReg);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addWidget(DbGrid, 1);

    connect(luFichasGrupos, &QComboBox::currentIndexChanged, this, [this] { ApplyGroupFilter(); });
    connect(AccVer, &QPushButton::clicked, this, [this] { RunEditor(0); });
    connect(AccEditar, &QPushButton::clicked, this, [this] { RunEditor(1); });
    connect(AccCrear, &QPushButton::clicked, this, [this] { RunEditor(2); });
    connect(AccCopiar, &QPushButton::clicked, this, [this] { RunEditor(2, true); });
    connect(AccEliminar, &QPushButton::clicked, this, [this] { RunEditor(3); });
    connect(AccOrden, &QPushButton::clicked, this, [this] { SetOrder(Fichas::NextCardOrder(data_.CurrentCardOrder)); });
    connect(DbGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        const auto& columns = DbGrid->Columns();
        if (section < 0 || section >= int(columns.size())) return;
        if (const auto order = Fichas::CardOrderOfColumn(columns[section].FieldName)) SetOrder(*order);
    });
    ShowCount();
    SetupModuleWindow();
}

TFormFichas::~TFormFichas() {
    DbGrid->SetDataSource(nullptr);
    editor_.reset();
    try {
        query_.Close();
        data_.Dataset("TblFichasGrupos").Close();
    } catch (...) {
    }
}

void TFormFichas::ShowCount() {
    PanelNumReg->setText(QString::number(query_.Active() ? query_.RecordCount() : 0));
    const bool rows = query_.Active() && !query_.IsEmpty();
    for (QPushButton* button : {AccVer, AccEditar, AccCopiar, AccEliminar}) button->setEnabled(rows);
}

void TFormFichas::ApplyGroupFilter() {
    const int group = luFichasGrupos->currentData().toInt();
    if (group <= 0) {
        query_.SetFiltered(false);
    } else {
        const bool tree = Comun::Options().chbFiltroGruposJerarquico;
        const std::string subtree =
            tree ? data_.BuildGroupSubtreeFilter(TCardGroupTree(data_.Dataset("TblFichasGrupos")), Fichas::kCardsModule, group)
                 : std::string();
        const Fichas::TGroupFilter filter = Fichas::CardGroupFilter(tree, group, subtree);
        query_.SetFilter(filter.Filter);
        query_.SetFiltered(true);
    }
    ShowCount();
}

void TFormFichas::SetOrder(int order) {
    if (order == data_.CurrentCardOrder) return;
    data_.RebuildCardsQuery(query_, order, data_.CurrentCardFilter, true);
    ShowCount();
}

void TFormFichas::RunEditor(int mode, bool copying) {
    if ((mode != 2 || copying) && (!query_.Active() || query_.IsEmpty())) return;
    editor_->OpenInMode(mode, mode == 2 ? luFichasGrupos->currentData().toInt() : 0, copying);
    ShowCount();
}

}  // namespace vesora
