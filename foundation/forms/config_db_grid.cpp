// The column chooser of plain grids.
#include "foundation/forms/config_db_grid.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "foundation/forms/edit_looks.h"

namespace vesora {

// Builds a column chooser window: an information strip on top, a check list in the middle and two
// centred buttons below. The constructor makes the components, then FormCreate styles them and
// sets their French texts, and last comes the show handler that puts the focus on the list. The
// list starts empty and is a public member, as are the buttons. A changed item leads to
// CheckListBoxClickCheck, which decides whether the accept button can be pressed.
TFormConfigDbGrid::TFormConfigDbGrid(QWidget* owner) : tFormBase(owner) {
    setObjectName(QStringLiteral("FormConfigDbGrid"));
    resize(592, 417);
    auto* layout = new QVBoxLayout(this);
    PanelInfoExt = new QFrame(this);
    PanelInfoExt->setObjectName(QStringLiteral("PanelInfoExt"));
    PanelInfoExt->setFixedHeight(56);
    auto* infoLayout = new QHBoxLayout(PanelInfoExt);
    PanelInfo = new QFrame(PanelInfoExt);
    PanelInfo->setObjectName(QStringLiteral("PanelInfo"));
    infoLayout->addWidget(PanelInfo);
    auto* panelLayout = new QHBoxLayout(PanelInfo);
    Image1 = new QLabel(PanelInfo);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(36, 36);
    LblInfo = new QLabel(PanelInfo);
    LblInfo->setObjectName(QStringLiteral("LblInfo"));
    LblInfo->setWordWrap(true);
    panelLayout->addWidget(Image1);
    panelLayout->addWidget(LblInfo, 1);
    PanelGrid = new QFrame(this);
    PanelGrid->setObjectName(QStringLiteral("PanelGrid"));
    PanelGrid->setFrameShape(QFrame::StyledPanel);
    PanelGrid->setFrameShadow(QFrame::Sunken);
    auto* gridLayout = new QVBoxLayout(PanelGrid);
    CheckListBox = new QListWidget(PanelGrid);
    CheckListBox->setObjectName(QStringLiteral("CheckListBox"));
    CheckListBox->setViewMode(QListView::ListMode);
    CheckListBox->setFlow(QListView::TopToBottom);
    // With a top to bottom flow, wrapping continues the items that do not fit the height in a
    // further column.
    CheckListBox->setWrapping(true);
    gridLayout->addWidget(CheckListBox);
    auto* buttons = new QHBoxLayout();
    BtnAceptar = new QPushButton(this);
    BtnAceptar->setObjectName(QStringLiteral("BtnAceptar"));
    BtnAceptar->setFixedSize(100, 28);
    BtnAceptar->setDefault(true);
    // Stays disabled until an item change finds a tick, so an untouched list cannot be accepted.
    BtnAceptar->setEnabled(false);
    BtnCancelar = new QPushButton(this);
    BtnCancelar->setObjectName(QStringLiteral("BtnCancelar"));
    BtnCancelar->setFixedSize(100, 28);
    buttons->addStretch();
    buttons->addWidget(BtnAceptar);
    buttons->addWidget(BtnCancelar);
    buttons->addStretch();
    layout->addWidget(PanelInfoExt);
    layout->addWidget(PanelGrid, 1);
    layout->addLayout(buttons);
    connect(BtnAceptar, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    // itemChanged also reports changes made by code, so setting a check state on an item already
    // in the list runs this too.
    connect(CheckListBox, &QListWidget::itemChanged, this, [this] { CheckListBoxClickCheck(); });
    // Has to follow the construction above, because FormCreate uses the panels, buttons and label
    // through their pointers.
    FormCreate();
    OnShow = [this] { CheckListBox->setFocus(); };
}

void TFormConfigDbGrid::CheckListBoxClickCheck() {
    bool any = false;
    // Reads the whole list again on each change, so no count can drift. With only the second of
    // three items ticked, any turns true at i = 1 and stays true; an empty list leaves it false.
    for (int i = 0; i < CheckListBox->count(); ++i) any = any || CheckListBox->item(i)->checkState() == Qt::Checked;
    BtnAceptar->setEnabled(any);
}

void TFormConfigDbGrid::FormCreate() {
    UtilSistema::StyleInfoPanel(PanelInfo, 0);
    UtilSistema::AttachFocusHighlight(PanelGrid);
    UtilSistema::ColorContainerEdits(PanelGrid, 1);
    setWindowTitle(QString::fromUtf8("Visibilit\u00E9 du champs"));
    BtnAceptar->setText(QStringLiteral("&Valider"));
    BtnCancelar->setText(QStringLiteral("&Annuler"));
    LblInfo->setText(QString::fromUtf8("S\u00E9lectionner les champs qui seront visibles dans la table"));
}

}  // namespace vesora
