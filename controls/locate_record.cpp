// The locate dialog.
#include "controls/locate_record.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "controls/db_grid.h"
#include "engine/components/database_component.h"
#include "engine/components/query_component.h"
#include "foundation/appearance.h"
#include "foundation/cursor_stack.h"
#include "foundation/forms/form_appearance.h"
#include "foundation/text_utils.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"

namespace vesora {

using namespace LocalizarRegistro;
using ui::Q;
using ui::S;

namespace {

// Runs a modal search over one table. LocateRecord builds a request and a query object, gives both
// to the form and reads the form's Result once the modal run ends. The form opens the query on its
// first show; from then on a change of text starts a timer, whose tick turns the text into a
// filter on the open query. The list, the count and the accept button follow the one data set that
// the form owns through query_. The factory kept here decides where the query comes from; while it
// is empty, the component on the caller's database is used.
TLocateQueryFactory& Factory() {
    static TLocateQueryFactory factory;
    return factory;
}

// The list as the engine's query component gives it: a live result over the
// table, narrowed by the engine's filter.
class TVdbLocateQuery : public TLocateQuery {
public:
    explicit TVdbLocateQuery(TVdbDatabase& database) {
        query_.SetSessionName(database.SessionName());
        query_.SetDatabaseName(database.DatabaseName());
        query_.SetRequestLive(true);
    }
    TDataSet& DataSet() override { return query_; }
    void SetSql(const std::vector<std::string>& lines) override {
        query_.Close();
        TStringList sql;
        for (const std::string& line : lines) sql.Add(line);
        query_.SetSQL(&sql);
    }
    void SetFilterText(const std::string& filter) override { query_.SetFilter(filter); }
    void SetFiltered(bool filtered) override { query_.SetFiltered(filtered); }

private:
    TVdbQuery query_{nullptr};
};

}  // namespace

TFormLocalizarRegistro::TFormLocalizarRegistro(std::unique_ptr<TLocateQuery> query, TLocateRequest request,
                                               const std::string& title, const std::string& searchLabel,
                                               QWidget* owner)
    : tFormBase(owner), query_(std::move(query)), request_(std::move(request)) {
    setObjectName(QStringLiteral("FormLocalizarRegistro"));
    HelpContext = LocalizarRegistro::HelpContext();
    setWindowTitle(Q("Localiser un enregistrement de " + UtilSistema::LowerCaseAccented(title)));
    LblInfo = new QLabel(this);
    LblInfo->setObjectName(QStringLiteral("LblInfo"));
    LblInfo->setWordWrap(true);
    LblInfo->setText(Q("Indiquez un texte qui pourrait être contenu dans le champ \"" + searchLabel +
                       "\" de l'enregistrement que vous cherchez."));
    edTexto = new QLineEdit(this);
    edTexto->setObjectName(QStringLiteral("edTexto"));
    edTexto->installEventFilter(this);
    GridDatos = new TDBGrid(this);
    GridDatos->setObjectName(QStringLiteral("GridDatos"));
    GridDatos->SetColumns({{request_.SearchField, searchLabel, Qt::AlignLeft | Qt::AlignVCenter}});
    PanelNumReg = new QLabel(this);
    PanelNumReg->setObjectName(QStringLiteral("PanelNumReg"));
    BtnAceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    BtnAceptar->setObjectName(QStringLiteral("BtnAceptar"));
    BtnAceptar->setDefault(true);
    // UpdateCount enables the button once the open data set has a row to choose.
    BtnAceptar->setEnabled(false);
    BtnCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    BtnCancelar->setObjectName(QStringLiteral("BtnCancelar"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LblInfo);
    layout->addWidget(edTexto);
    layout->addWidget(GridDatos, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(PanelNumReg);
    bottom->addStretch();
    bottom->addWidget(BtnAceptar);
    bottom->addWidget(BtnCancelar);
    layout->addLayout(bottom);
    resize(420, 480);

    // The grid reaches the data set through Ds. The destructor undoes these two links, and
    // OpenQuery opens the data set later.
    Ds.SetDataSet(&query_->DataSet());
    GridDatos->SetDataSource(&Ds);
    // The caller's filter is in place before the query opens, so the first list is already
    // narrowed. ApplyTypedText later replaces it with what FilterText makes of the request and the
    // typed text.
    if (!request_.Filter.empty()) {
        query_->SetFilterText(request_.Filter);
        query_->SetFiltered(true);
    }
    Timer = ui::CurrentClock().CreateTimer();
    Timer->SetInterval(TypingDelay(request_));
    Timer->OnTimer = [this] { ApplyTypedText(); };
    connect(edTexto, &QLineEdit::textChanged, this, [this] { Timer->Start(); });
    connect(GridDatos, &QAbstractItemView::doubleClicked, this, [this] {
        // A double click goes through the button, so it takes the same path as a click and does
        // nothing while the button is disabled.
        if (BtnAceptar->isEnabled()) BtnAceptar->click();
    });
    connect(BtnAceptar, &QPushButton::clicked, this, [this] { Accept(); });
    connect(BtnCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

TFormLocalizarRegistro::~TFormLocalizarRegistro() {
    // The grid is a child widget, deleted by Qt only after this form's members are gone. Without
    // this line it would still point at Ds by then. Ds in turn lets go of the data set while
    // query_ still owns it.
    GridDatos->SetDataSource(nullptr);
    Ds.SetDataSet(nullptr);
}

void TFormLocalizarRegistro::showEvent(QShowEvent* event) {
    tFormBase::showEvent(event);
    const UtilSistema::TFormAppearance& looks = UtilSistema::FormAppearance();
    // An unset GridsBold counts as bold; only a stored false turns it off.
    const bool bold = !looks.GridsBold || *looks.GridsBold;
    UtilSistema::SetFontBoldAndColor(GridDatos, bold, UtilSistema::AppearanceSettings().TitleColor);
    UtilSistema::SetFontBoldAndColor(PanelNumReg, bold, UtilSistema::AppearanceSettings().TitleColor);
    edTexto->setFocus();
    if (!opened_) OpenQuery();
}

void TFormLocalizarRegistro::OpenQuery() {
    // Set before the query is opened, so a failed opening is not tried again on a later show.
    opened_ = true;
    UtilSistema::THourglass busy;
    query_->SetSql(QueryLines(request_));
    query_->DataSet().Open();
    GridDatos->Column(0).Alignment = Qt::AlignLeft | Qt::AlignVCenter;
    GridDatos->LayoutChanged();
    UpdateCount();
}

void TFormLocalizarRegistro::UpdateCount() {
    TDataSet& data = query_->DataSet();
    const int count = data.Active() ? data.RecordCount() : 0;
    // A negative count is shown as 0. The button goes by IsEmpty, not by this number.
    PanelNumReg->setText(QString::number(std::max(count, 0)));
    BtnAceptar->setEnabled(data.Active() && !data.IsEmpty());
}

void TFormLocalizarRegistro::ApplyTypedText() {
    // Stopped first, so the filter is not applied again until the text next changes.
    Timer->Stop();
    UtilSistema::THourglass busy;
    const std::string filter = FilterText(request_, S(edTexto->text()));
    query_->SetFilterText(filter);
    query_->SetFiltered(!filter.empty());
    UpdateCount();
}

void TFormLocalizarRegistro::Accept() {
    BtnAceptar->setFocus();
    TDataSet& data = query_->DataSet();
    // Stored before accept() ends the modal run. Without a current row Result keeps its -1, though
    // the dialog still closes as accepted.
    if (data.Active() && !data.IsEmpty()) Result = data.FieldByName(request_.KeyField)->AsInteger();
    accept();
}

bool TFormLocalizarRegistro::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edTexto && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down) {
        GridDatos->setFocus();
        // The same key press moves the focus and steps one row on: from the first row the user
        // lands on the second. Returning true keeps the key from the edit.
        if (query_->DataSet().Active()) query_->DataSet().Next();
        return true;
    }
    return tFormBase::eventFilter(watched, event);
}

namespace LocalizarRegistro {

void SetLocateQueryFactory(TLocateQueryFactory factory) { Factory() = std::move(factory); }

std::unique_ptr<TLocateQuery> MakeVdbLocateQuery(TVdbDatabase& database) {
    return std::make_unique<TVdbLocateQuery>(database);
}

// The form's constructor reads this value, so a change reaches only forms made afterwards.
int& HelpContext() {
    static int context = 0;
    return context;
}

int LocateRecord(TVdbDatabase* database, const std::string& title, const std::string& tableName,
                 const std::string& keyField, const std::string& searchField, const std::string& searchLabel,
                 const std::string& extraWhere, bool useFilter, const std::string& filter, bool searchIsText) {
    // A null database is accepted only with a factory installed, which then receives the null
    // pointer; the default query needs a real database to refer to.
    if (!Factory() && database == nullptr) throw std::invalid_argument("the locate dialog needs a database");
    // With useFilter false the filter text is dropped, and the form's constructor then leaves
    // filtering off.
    TLocateRequest request{tableName, keyField, searchField, extraWhere, useFilter ? filter : "", searchIsText};
    TFormLocalizarRegistro form(Factory() ? Factory()(database) : MakeVdbLocateQuery(*database), request, title,
                                searchLabel);
    ui::CurrentDialogs().ExecModal(form);
    return form.Result;
}

}  // namespace LocalizarRegistro

}  // namespace vesora
