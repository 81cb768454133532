/*
 * Shows the news in a grid with the selected item's body below it, and lets the user edit, filter,
 * search, purge and report them. The window, editor and report dialog share one dataset, and so
 * its cursor and filter. The grid holds copies of the rows, tied to the records by IdRegistro;
 * commands on an item first move the cursor to the selected row, and the grid is refilled
 * afterwards. The window must be shown before FirstShow, which purges, opens the table and
 * restores the saved view. Closing the window saves that view and closes the table.
 */
#include "modules/notes/news_window.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>
#include <cmath>

#include "controls/boton_fecha.h"
#include "engine/components/query_component.h"
#include "foundation/date_texts.h"
#include "foundation/error_log.h"
#include "foundation/forms/grid_layout_qt.h"
#include "foundation/message_boxes.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "foundation/program_identity.h"
#include "foundation/standard_questions.h"
#include "foundation/windows/find_text.h"
#include "foundation/windows/rich_text_toolbar.h"
#include "modules/calendar/common/document_page.h"
#include "modules/calendar/common/stored_document.h"
#include "modules/notes/news_report.h"
#include "modules/notes/news_report_dialog.h"
#include "modules/notes/news_rules.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/formatting.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"
#include "shell/window_routines.h"
#include "shell/form_comun.h"

namespace vesora::notes {
namespace {

constexpr int kNewsHelp = 47020;
constexpr int kEditorHelp = 47022;
// The grid keeps at least this height above the body.
constexpr int kDataMinimum = 70;
constexpr std::uint32_t kRed = 0xFF0000, kNavy = 0x000080;

using ui::Q;

// A field that does not exist and one that is null both give an empty text, so callers can ask for
// a field the dataset may lack.
std::string Text(const TDataSet& set, const char* name) {
    const TField* field = set.FindField(name);
    return field != nullptr && !field->IsNull() ? field->AsString() : std::string();
}

// Whole days keep the filters, the purge and the validation from depending on the hour at which
// the window is used.
TDateTime Today() {
    const auto& today = NewsServices().Today;
    return std::floor(today ? today() : Now());
}

// A date typed in an edit: none when blank; false when it is no date.
bool ReadDate(const QLineEdit* edit, std::optional<TDateTime>& date) {
    const std::string text = edit->text().trimmed().toStdString();
    // Cleared first, so that a failed read leaves no earlier date behind.
    date.reset();
    // Blank is a success without a value: the expiry is optional, and a blank item date is left
    // for ValidateNews to refuse with its own message.
    if (text.empty()) return true;
    TDateTime value = 0;
    if (!TryStrToDate(text, value)) return false;
    date = std::floor(value);
    return true;
}

// Adding the action to the window as well makes its shortcut work anywhere in that window, not
// just through the toolbar. The default key is empty and gives no shortcut.
QAction* Action(QWidget* owner, const char* name, const QString& caption, QKeySequence key = {}) {
    auto* action = new QAction(caption, owner);
    action->setObjectName(QString::fromUtf8(name));
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    owner->addAction(action);
    return action;
}

}  // namespace

// One set of callbacks shared by the news windows, created at the first call. A callback may be
// unset: the code here tests it and leaves the feature out, or falls back to Now() for the date.
TNewsServices& NewsServices() {
    static TNewsServices services;
    return services;
}

// --- The editor -----------------------------------------------------------------------------------------

TFormEditarNoticia::TFormEditarNoticia(TDataSet& news, QWidget* owner) : tFormBase(owner), news_(news) {
    setObjectName(QStringLiteral("FormEditarNoticia"));
    fIgnorarIdioma = true;
    HelpContext = kEditorHelp;
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    edDescripcion = new QLineEdit(this);
    edDescripcion->setObjectName(QStringLiteral("edDescripcion"));
    edDescripcion->setMaxLength(100);
    edFecha = new QLineEdit(this);
    edFecha->setObjectName(QStringLiteral("edFecha"));
    edCaducidad = new QLineEdit(this);
    edCaducidad->setObjectName(QStringLiteral("edCaducidad"));
    cbEvento = new QComboBox(this);
    cbEvento->setObjectName(QStringLiteral("cbEvento"));
    BtnFecha = new tBotonFecha(this);
    BtnFecha->setObjectName(QStringLiteral("BtnFecha"));
    BtnFecha->SetEditComp(edFecha);
    BtnCaducidad = new tBotonFecha(this);
    BtnCaducidad->setObjectName(QStringLiteral("BtnCaducidad"));
    BtnCaducidad->fVacia = true;
    BtnCaducidad->SetEditComp(edCaducidad);
    BtnEventos = new QPushButton(QStringLiteral("É&vénements..."), this);
    BtnEventos->setObjectName(QStringLiteral("BtnEventos"));
    BtnEventos->setAutoDefault(false);
    const auto withButton = [](QWidget* field, QWidget* button) {
        auto* row = new QHBoxLayout;
        row->addWidget(field, 1);
        row->addWidget(button);
        return row;
    };
    form->addRow(QStringLiteral("&Description"), edDescripcion);
    form->addRow(QStringLiteral("&Date"), withButton(edFecha, BtnFecha));
    form->addRow(QStringLiteral("&Expiration"), withButton(edCaducidad, BtnCaducidad));
    form->addRow(QStringLiteral("&Type d'événement"), withButton(cbEvento, BtnEventos));
    layout->addLayout(form);
    auto* action = new QHBoxLayout;
    rbDesactivar = new QRadioButton(QStringLiteral("Dé&sactiver l'information"), this);
    rbDesactivar->setObjectName(QStringLiteral("rbDesactivar"));
    rbEliminar = new QRadioButton(QStringLiteral("Supprimer l'in&formation"), this);
    rbEliminar->setObjectName(QStringLiteral("rbEliminar"));
    action->addWidget(new QLabel(QStringLiteral("À l'expiration :"), this));
    action->addWidget(rbDesactivar);
    action->addWidget(rbEliminar);
    action->addStretch();
    layout->addLayout(action);
    auto* bodyLabel = new QLabel(QStringLiteral("Te&xte de l'information"), this);
    layout->addWidget(bodyLabel);
    auto* body = new QWidget(this);
    // The page supplies the editor that mDocRtf points to, so it must exist before the editor is
    // set up and made the label's buddy.
    document_ = std::make_unique<TDocumentPage>(body);
    mDocRtf = document_->Editor();
    if (TFormComun* comun = FormComun()) comun->SetupDocumentEditor(*mDocRtf);
    bodyLabel->setBuddy(mDocRtf);
    layout->addWidget(body, 1);
    auto* buttons = new QHBoxLayout;
    BtnAceptar = new QPushButton(QStringLiteral("&Valider"), this);
    BtnAceptar->setObjectName(QStringLiteral("BtnAceptar"));
    BtnAceptar->setDefault(true);
    BtnCancelar = new QPushButton(QStringLiteral("&Annuler"), this);
    BtnCancelar->setObjectName(QStringLiteral("BtnCancelar"));
    buttons->addStretch();
    buttons->addWidget(BtnAceptar);
    buttons->addWidget(BtnCancelar);
    layout->addLayout(buttons);
    setMinimumSize(547, 479);
    // textChanged fires for setText too, so OpenInMode sets mode_ before filling the edits; the
    // button states depend on it.
    for (QLineEdit* edit : {edDescripcion, edFecha, edCaducidad})
        connect(edit, &QLineEdit::textChanged, this, [this] { ActualizarBotonesNoticia(); });
    connect(BtnAceptar, &QPushButton::clicked, this, [this] { BtnAceptarClick(); });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { reject(); });
    // Asks before edits are lost, in the edit and add modes only. A successful save sets accepted_
    // before closing and so is not questioned. A body already moved into the row counts as a
    // change because the page and the snapshot may no longer show it.
    OnCloseQuery = [this](bool& canClose) {
        if (accepted_ || (mode_ != 1 && mode_ != 2) || !isVisible()) return;
        if (document_->Modified() || bodyInRow_ || Snapshot() != loaded_) canClose = UtilSistema::ConfirmCancelChanges();
    };
    connect(BtnEventos, &QPushButton::clicked, this, [this] {
        if (!NewsServices().EditEventTypes) return;
        // The choice is remembered by its id, not its position, because the list may have changed.
        // If the type is gone, findData gives -1 and the blank first entry is selected.
        const QVariant chosen = cbEvento->currentData();
        NewsServices().EditEventTypes();
        FillEventTypes();
        cbEvento->setCurrentIndex(std::max(0, cbEvento->findData(chosen)));
    });
}

TFormEditarNoticia::~TFormEditarNoticia() = default;

// The blank first entry carries id 0, which BtnAceptarClick stores as a null pEvento.
void TFormEditarNoticia::FillEventTypes() {
    cbEvento->clear();
    cbEvento->addItem(QString(), 0);
    for (const Comun::TEventType& type : Comun::EventTypes()) cbEvento->addItem(Q(type.Name), type.IdRegistro);
}

// Deletes the dataset's current record, so the caller must have placed the cursor. False means
// either that the user declined or that the deletion failed and was reported.
bool TFormEditarNoticia::Delete() {
    if (!UtilSistema::ConfirmDeleteRecord(Text(news_, "sTexto"))) return false;
    try {
        news_.Delete();
        return true;
    } catch (...) {
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception(),
                                                       "Erreur lors de la suppression d'un enregistrement");
        return false;
    }
}

// Loads the current record or a new item, runs the dialog and tells whether something was stored
// or deleted. One editor object serves every opening, so the state of the previous one is reset
// first.
bool TFormEditarNoticia::OpenInMode(int mode, bool copying) {
    mode_ = mode;
    copying_ = mode == 2 && copying;
    accepted_ = false;
    editing_ = false;
    bodyInRow_ = false;
    // With this option off, a deletion asks its question directly and the dialog is not shown.
    if (mode == 3 && !Comun::Options().chbVerRegBorrar) return Delete();
    setWindowTitle(Q(Noticias::EditorCaption(mode, copying_)));
    // A copy is mode 2 but not fresh: it takes the description, expiry, deletion flag and body of
    // the current record, while its date becomes today.
    const bool fresh = mode == 2 && !copying_;
    const bool editable = mode == 1 || mode == 2;
    edDescripcion->setText(fresh ? QString() : Q(Text(news_, "sTexto")));
    edFecha->setText(mode == 2 ? Q(DateToStr(Today())) : Q(Text(news_, "Fecha")));
    edCaducidad->setText(fresh ? QString() : Q(Text(news_, "Caducidad")));
    const TField* remove = news_.FindField("fBorrar");
    const bool removing = !fresh && remove != nullptr && !remove->IsNull() && remove->AsBoolean();
    rbEliminar->setChecked(removing);
    rbDesactivar->setChecked(!removing);
    // The stored body is kept as loaded, so StoreBody can write it into a copy whose page was not
    // touched.
    body_ = fresh ? std::string() : Text(news_, "mDocRtf");
    document_->Load(body_);
    std::function<void()> fullScreen;
    // Full screen is offered for viewing and editing, not for deleting, and needs the service.
    if (NewsServices().OpenDocumentEditor && (mode == 0 || editable)) fullScreen = [this] { FullScreen(); };
    document_->Attach(editable, [] {}, std::move(fullScreen));
    FillEventTypes();
    int selected = 0;
    // In mode 2 the blank type stays selected, for a copy as well. A type no longer in the list
    // also falls back to it.
    if (mode != 2) {
        const TField* type = news_.FindField("pEvento");
        if (type != nullptr && !type->IsNull()) selected = std::max(0, cbEvento->findData(type->AsInteger()));
    }
    cbEvento->setCurrentIndex(selected);
    for (QLineEdit* edit : {edDescripcion, edFecha, edCaducidad}) edit->setReadOnly(!editable);
    cbEvento->setEnabled(editable);
    BtnEventos->setEnabled(editable && static_cast<bool>(NewsServices().EditEventTypes));
    BtnFecha->setEnabled(editable);
    BtnCaducidad->setEnabled(editable);
    // Viewing and deleting can be confirmed at once. For editing, the next call enables the button
    // when the description is not blank.
    BtnAceptar->setEnabled(mode == 0 || mode == 3);
    ActualizarBotonesNoticia();
    (editable ? static_cast<QWidget*>(edDescripcion) : BtnCancelar)->setFocus();
    // Taken once the fields are filled and before the user can type; any earlier, loading would
    // itself count as a change.
    loaded_ = Snapshot();
    ui::CurrentDialogs().ExecModal(*this);
    document_->Detach();
    // Full screen may have opened the row before the dialog was dismissed. Cancelling drops that
    // pending row, and an error from the cancel is ignored.
    if (editing_ && !accepted_) {
        try {
            news_.Cancel();
        } catch (...) {
        }
    }
    editing_ = false;
    return accepted_;
}

// The choice of what happens at expiry is open only while the expiry edit holds a readable date.
// In the view and delete modes the confirm button keeps the state OpenInMode gave it.
void TFormEditarNoticia::ActualizarBotonesNoticia() {
    std::optional<TDateTime> expiry;
    const bool expires = ReadDate(edCaducidad, expiry) && expiry.has_value();
    const bool editable = mode_ == 1 || mode_ == 2;
    rbDesactivar->setEnabled(editable && expires);
    rbEliminar->setEnabled(editable && expires);
    if (editable) BtnAceptar->setEnabled(!edDescripcion->text().trimmed().isEmpty());
}

void TFormEditarNoticia::BtnAceptarClick() {
    if (mode_ == 3) {
        // The dialog closes whatever the outcome; accepted_ tells OpenInMode's caller whether the
        // record was deleted.
        accepted_ = Delete();
        accept();
        return;
    }
    // accepted_ stays false here, since viewing changes nothing.
    if (mode_ == 0) {
        accept();
        return;
    }
    std::optional<TDateTime> date, expiry;
    // Refuses text that is no date. Blank edits pass here and are judged by ValidateNews.
    if (!ReadDate(edFecha, date) || !ReadDate(edCaducidad, expiry)) {
        Avisos::ShowMessageBox("Attention", "La date n'est pas valide", Avisos::mkWarning);
        return;
    }
    const Noticias::TNewsCheck check =
        Noticias::ValidateNews(edDescripcion->text().toStdString(), date, expiry, Today());
    if (check.Focus != Noticias::TNewsField::None) {
        Avisos::ShowMessageBox("Attention", check.Message, Avisos::mkWarning);
        (check.Focus == Noticias::TNewsField::Description ? edDescripcion
         : check.Focus == Noticias::TNewsField::Date      ? edFecha
                                                          : edCaducidad)
            ->setFocus();
        return;
    }
    try {
        BeginRow();
        news_.FieldByName("sTexto")->SetAsString(edDescripcion->text().trimmed().toStdString());
        // ValidateNews refuses a missing date, so date has a value here.
        news_.FieldByName("Fecha")->SetAsDateTime(*date);
        if (expiry) news_.FieldByName("Caducidad")->SetAsDateTime(*expiry);
        else news_.FieldByName("Caducidad")->Clear();
        // Stored even without an expiry; the purge also needs a past Caducidad, so the flag alone
        // deletes nothing.
        news_.FieldByName("fBorrar")->SetAsBoolean(rbEliminar->isChecked());
        const int type = cbEvento->currentData().toInt();
        if (type > 0) news_.FieldByName("pEvento")->SetAsInteger(type);
        else news_.FieldByName("pEvento")->Clear();
        StoreBody();
        news_.Post();
        // Set after Post has succeeded, so a failed save keeps the dialog open and still counts as
        // unsaved.
        accepted_ = true;
    } catch (...) {
        // Drops the half-written row, and the cleared flags below let the next attempt open a new
        // one. An error from Cancel is swallowed so that the save's own error is the one reported.
        try {
            news_.Cancel();
        } catch (...) {
        }
        editing_ = false;
        bodyInRow_ = false;
        // The inner handler has been left by now, so std::current_exception() is the save's
        // failure again and not that of Cancel.
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception());
        return;
    }
    accept();
}

// Joins the field values into one text to compare with the one taken at loading. Line breaks keep
// text moved from one edit to the next from looking unchanged. Type position 3 with deletion
// chosen ends in "31". The body is left out because the page tracks its own changes.
std::string TFormEditarNoticia::Snapshot() const {
    QString fields;
    for (const QLineEdit* edit : {edDescripcion, edFecha, edCaducidad}) fields += edit->text() + QLatin1Char('\n');
    fields += QString::number(cbEvento->currentIndex()) + (rbEliminar->isChecked() ? u'1' : u'0');
    return fields.toStdString();
}

// Can be called repeatedly: full screen and the save both need an open row, and a second Append
// would start another one.
void TFormEditarNoticia::BeginRow() {
    if (editing_) return;
    if (mode_ == 2) news_.Append();
    else news_.Edit();
    editing_ = true;
}

// The document editor works on the dataset field through source_, not on the page. When editing,
// the row is therefore opened and filled first, and it stays open until the dialog saves or
// cancels it.
void TFormEditarNoticia::FullScreen() {
    const bool editable = mode_ == 1 || mode_ == 2;
    // Created at the first use and kept for later openings.
    if (!source_) {
        source_ = std::make_unique<TDataSource>(nullptr);
        source_->SetDataSet(&news_);
    }
    try {
        if (editable) {
            // The document editor starts from what the page shows.
            BeginRow();
            StoreBody();
            // Tells StoreBody not to put the originally loaded body over the one now in the row,
            // and makes closing ask about unsaved changes.
            bodyInRow_ = true;
        }
        // The page is reloaded only when the editor reports success on an editable item; otherwise
        // it keeps what it showed.
        if (NewsServices().OpenDocumentEditor(editable ? 1 : 0, *source_, "mDocRtf") && editable)
            document_->Load(Text(news_, "mDocRtf"));
    } catch (...) {
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception());
    }
}

// A changed page is written. An untouched page is written only for a new row that has no body yet,
// which is how a copy gets its text. In the remaining cases the field already holds the right body
// and is left alone.
void TFormEditarNoticia::StoreBody() {
    TField* field = news_.FieldByName("mDocRtf");
    if (document_->Modified()) {
        // An empty page is stored as null instead of as a document without text.
        const bool empty = document_->Empty();
        const std::string stored = document_->TakeStored();
        if (empty) field->Clear();
        else field->SetAsString(stored);
    } else if (mode_ == 2 && !bodyInRow_) {
        if (body_.empty()) field->Clear();
        else field->SetAsString(body_);
    }
}

// --- The window ---------------------------------------------------------------------------------------

TFormNoticias::TFormNoticias(TDataSet& news, QWidget* owner) : tFormBase(owner), news_(news) {
    setObjectName(QStringLiteral("FormNoticias"));
    fIgnorarIdioma = true;
    setWindowTitle(QStringLiteral("Informations de %1 - %2")
                       .arg(Q(Versiones::GetProgramTitle()), Q(UtilSistema::FormatDateWithWeekday(false, Today()))));
    HelpContext = kNewsHelp;
    auto* layout = new QVBoxLayout(this);
    auto* tools = new QToolBar(this);
    AccEditar = Action(this, "AccEditar", QStringLiteral("&Éditer l'information"), QKeySequence(Qt::Key_Return));
    AccCrear = Action(this, "AccCrear", QStringLiteral("&Ajouter une information"), QKeySequence(Qt::Key_Insert));
    AccCopiar = Action(this, "AccCopiar", QStringLiteral("&Copier l'information actuelle"),
                       QKeySequence(Qt::ALT | Qt::Key_Insert));
    AccBorrar = Action(this, "AccBorrar", QStringLiteral("&Supprimer l'information"), QKeySequence(Qt::Key_Delete));
    AccBorrarCaducadas = Action(this, "AccBorrarCaducadas", QStringLiteral("Supprimer les informations e&xpirées"));
    AccInformes = Action(this, "AccInformes", QStringLiteral("&Rapports"), QKeySequence(Qt::CTRL | Qt::Key_P));
    AccSuprimirFiltro = Action(this, "AccSuprimirFiltro", QStringLiteral("Supprimer le &filtre"));
    AccBuscar = Action(this, "AccBuscar", QStringLiteral("&Chercher"), QKeySequence(Qt::CTRL | Qt::Key_F));
    AccRepBuscar = Action(this, "AccRepBuscar", QStringLiteral("&Répéter la dernière recherche"),
                          QKeySequence(Qt::CTRL | Qt::Key_R));
    AccLocalizar = Action(this, "AccLocalizar", QStringLiteral("&Localiser un enregistrement"),
                          QKeySequence(Qt::CTRL | Qt::Key_L));
    AccCerrar = Action(this, "AccCerrar", QStringLiteral("&Fermer la fenêtre"), QKeySequence(Qt::Key_Escape));
    for (QAction* action : {AccEditar, AccCrear, AccCopiar, AccBorrar, AccBorrarCaducadas, AccInformes})
        tools->addAction(action);
    PanelNumReg = new QLabel(this);
    PanelNumReg->setObjectName(QStringLiteral("PanelNumReg"));
    cbFiltro = new QComboBox(this);
    cbFiltro->setObjectName(QStringLiteral("cbFiltro"));
    for (const std::string& text : Noticias::FilterTexts()) cbFiltro->addItem(Q(text));
    cbFiltro->setMaxVisibleItems(Noticias::kFilterCount);
    // No item chosen stands for no filter; closing saves this as 255.
    cbFiltro->setCurrentIndex(-1);
    tools->addSeparator();
    tools->addWidget(PanelNumReg);
    tools->addWidget(cbFiltro);
    tools->addAction(AccSuprimirFiltro);
    for (QAction* action : {AccBuscar, AccRepBuscar, AccLocalizar, AccCerrar}) tools->addAction(action);
    layout->addWidget(tools);
    DbGrid = new QTableWidget(0, 6, this);
    DbGrid->setObjectName(QStringLiteral("DbGrid"));
    DbGrid->setHorizontalHeaderLabels({QStringLiteral("Événement"), QStringLiteral("Date"), QStringLiteral("Âge"),
                                       QStringLiteral("Description"), QStringLiteral("Expiration"),
                                       QStringLiteral("Supprimer")});
    DbGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    DbGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    DbGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DbGrid->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    Splitter = new QSplitter(Qt::Vertical, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    // With the grid's minimum height, this keeps the user from dragging either pane down to
    // nothing.
    Splitter->setChildrenCollapsible(false);
    DbGrid->setMinimumHeight(kDataMinimum);
    Splitter->addWidget(DbGrid);
    mDocRtf = new QTextEdit(this);
    mDocRtf->setObjectName(QStringLiteral("mDocRtf"));
    mDocRtf->setReadOnly(true);
    Splitter->addWidget(mDocRtf);
    Splitter->setStretchFactor(0, 3);
    Splitter->setStretchFactor(1, 1);
    layout->addWidget(Splitter, 1);
    // Both get the window's own dataset, so they work on the row and the filter the window has
    // set.
    Editor = new TFormEditarNoticia(news_, this);
    Informes = new TFormSelecInformeNoticias(news_, this);
    AccSuprimirFiltro->setEnabled(false);
    AccRepBuscar->setEnabled(false);
    resize(900, 600);
    if (Comun::Options().chbParamVentanas && Comun::Options().NewsSaved == 255)
        UtilSistema::RestoreGridLayout(UtilSistema::LayoutOf(Comun::Options().NewsGrid), DbGrid);
    connect(AccCrear, &QAction::triggered, this, [this] { Run(2); });
    connect(AccCopiar, &QAction::triggered, this, [this] { Run(2, true); });
    connect(AccEditar, &QAction::triggered, this, [this] { Run(1); });
    connect(AccBorrar, &QAction::triggered, this, [this] { Run(3); });
    connect(DbGrid, &QTableWidget::cellDoubleClicked, this, [this] { Run(1); });
    // A new grid selection moves the dataset cursor too, since ShowBody has to locate the record
    // to read its body.
    connect(DbGrid, &QTableWidget::currentCellChanged, this, [this] { ShowBody(); });
    // activated fires for the user's choice and not for setCurrentIndex, so AplicarFiltroNoticias
    // can set the box without calling itself.
    connect(cbFiltro, &QComboBox::activated, this, [this](int item) { AplicarFiltroNoticias(item); });
    connect(AccSuprimirFiltro, &QAction::triggered, this, [this] {
        AccSuprimirFiltro->setEnabled(false);
        cbFiltro->setCurrentIndex(-1);
        // Only the switch is turned off and the filter text remains in the table; code that reads
        // the filter must check Filtered first.
        news_.SetFiltered(false);
        Refresh();
    });
    connect(AccBorrarCaducadas, &QAction::triggered, this, [this] {
        if (!Avisos::AskQuestion("Attention", "Désirez-vous supprimer toutes les informations expirées ?", true,
                                 Avisos::mkConfirmation, Avisos::bsYesNo))
            return;
        RunStatement(Noticias::DeleteExpiredStatement(Today()));
    });
    connect(AccInformes, &QAction::triggered, this, [this] {
        if (!LocateSelected()) return;
        Informes->ShowReportDialog(cbFiltro);
        // Working out the date range and running the report move through the dataset, so the grid
        // and cursor are brought together again.
        Refresh();
    });
    connect(AccBuscar, &QAction::triggered, this, [this] { Search(false); });
    connect(AccRepBuscar, &QAction::triggered, this, [this] { Search(true); });
    connect(AccLocalizar, &QAction::triggered, this, [this] {
        if (!UtilSistema::HasRecords(&news_) || !NewsServices().Locate) return;
        // The search gets the filter in force, or an empty one when filtering is off. An id of 0
        // or less counts as no choice. Once the record is located, Refresh selects its row.
        const std::int32_t id = NewsServices().Locate(news_.Filtered() ? news_.Filter() : std::string());
        if (id > 0 && news_.Locate("IdRegistro", Variant(id), {})) Refresh();
    });
    connect(AccCerrar, &QAction::triggered, this, [this] { close(); });
    OnClose = [this](TCloseAction&) {
        // The layout, the filter chosen and the body's height are kept; the
        // next show runs the first display again.
        auto& options = Comun::Options();
        // Marks the saved layout as present; the restoring code tests for this value before using
        // the other fields.
        options.NewsSaved = 255;
        UtilSistema::SaveGridLayout(DbGrid, UtilSistema::LayoutOf(options.NewsGrid));
        Comun::SaveFormPlacement(*this, options.NewsPlacement);
        // An empty filter box, index -1, is saved as 255. FirstShow accepts numbers below
        // kFilterCount, so 255 restores no filter.
        options.NewsFilter = static_cast<std::uint8_t>(cbFiltro->currentIndex() < 0 ? 255 : cbFiltro->currentIndex());
        options.NewsInfoHeight = static_cast<std::uint16_t>(mDocRtf->height());
        shown_ = false;
        news_.Close();
    };
}

// The search starts from the selected row and moves the dataset cursor, and Refresh then selects
// the row where it stopped. The search window is made at the first use and reused, so it can
// repeat the last text.
void TFormNoticias::Search(bool repeat) {
    if (!UtilSistema::HasRecords(&news_) || !LocateSelected()) return;
    if (finder_ == nullptr) finder_ = new TFormBuscarTexto(this);
    finder_->ShowSearch(&news_, repeat, nullptr, "Informations");
    AccRepBuscar->setEnabled(!finder_->cbTextoBuscado->currentText().isEmpty());
    Refresh();
}

TFormNoticias::~TFormNoticias() = default;

// Runs a statement against the database behind the table, with the table closed meanwhile. A
// failure is reported and the table is still opened again, so the window stays usable.
void TFormNoticias::RunStatement(const std::string& statement) {
    auto* table = dynamic_cast<TVdbDBDataSet*>(&news_);
    // Other kinds of dataset have no session or database name to give the query, so nothing is run
    // and nothing refreshed.
    if (table == nullptr) return;
    const bool wasOpen = news_.Active();
    try {
        news_.Close();
        TVdbQuery query(nullptr);
        // The query uses the table's own session and database, so it reaches the same data.
        query.SetSessionName(table->SessionName());
        query.SetDatabaseName(table->DatabaseName());
        query.SetSQL(statement);
        query.ExecSQL();
    } catch (...) {
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception());
    }
    // During FirstShow's purge shown_ is still false, so a table that was closed stays closed here
    // and FirstShow opens it.
    if (wasOpen || shown_) news_.Open();
    Refresh();
}

// Does its work once per showing; OnClose clears shown_ so that the next one repeats it. The purge
// comes before the first fill, so the items it deletes never appear in the grid.
void TFormNoticias::FirstShow() {
    if (shown_) return;
    RunStatement(Noticias::PurgeStatement(Today()));
    shown_ = true;
    if (!news_.Active()) news_.Open();
    const auto& options = Comun::Options();
    if (options.NewsSaved == 255) Comun::RestoreFormPlacement(*this, options.NewsPlacement, false);
    if (options.chbParamVentanas && options.NewsSaved == 255) {
        // The body gets its saved height and the grid the rest, neither below 70. With a splitter
        // of 500, a saved 120 gives 380 and 120, and a saved 0 gives 430 and 70.
        const int height = std::max<int>(kDataMinimum, options.NewsInfoHeight);
        Splitter->setSizes({std::max(kDataMinimum, Splitter->height() - height), height});
        if (options.NewsFilter < Noticias::kFilterCount) {
            AplicarFiltroNoticias(options.NewsFilter);
            // Applying the filter has already refreshed the grid.
            return;
        }
    }
    Refresh();
}

// Numbers outside the list are ignored. The date limits are worked out for the day of the call and
// stay fixed in the filter until it is applied again.
void TFormNoticias::AplicarFiltroNoticias(int item) {
    if (item < 0 || item >= Noticias::kFilterCount) return;
    cbFiltro->setCurrentIndex(item);
    AccSuprimirFiltro->setEnabled(true);
    news_.SetFilter(Noticias::FilterFor(item, Today()));
    news_.SetFiltered(true);
    Refresh();
}

// Rebuilds the grid from the dataset and keeps the same item selected where it still shows.
// Cursor, grid, buttons, count and body agree again when it returns, so commands that change data
// or move the cursor end with it.
void TFormNoticias::Refresh() {
    if (!news_.Active()) return;
    // Read before the loop, which moves the cursor away from the current record.
    const int current = news_.IsEmpty() ? -1 : news_.FieldByName("IdRegistro")->AsInteger();
    DbGrid->setRowCount(0);
    int selected = -1;
    for (news_.First(); !news_.Eof(); news_.Next()) {
        const int row = DbGrid->rowCount();
        DbGrid->insertRow(row);
        const std::int32_t id = news_.FieldByName("IdRegistro")->AsInteger();
        const TField* days = news_.FindField("Dias");
        // A negative Dias means expired. A missing or null value counts as not expired, so the row
        // is navy.
        const bool expired = days != nullptr && !days->IsNull() && days->AsInteger() < 0;
        const TField* remove = news_.FindField("fBorrar");
        const bool removing = remove != nullptr && !remove->IsNull() && remove->AsBoolean();
        auto* icon = new QTableWidgetItem;
        // LocateSelected reads the id from this cell, so the item is created even for a row
        // without an icon.
        icon->setData(Qt::UserRole, id);
        const TField* type = news_.FindField("pEvento");
        if (type != nullptr && !type->IsNull() && NewsServices().EventIcon) {
            const std::string png = NewsServices().EventIcon(type->AsInteger());
            QImage image;
            // Empty or unreadable image bytes leave the cell without an icon, and the row is still
            // listed.
            if (!png.empty() && image.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size())))
                icon->setData(Qt::DecorationRole, QPixmap::fromImage(image));
        }
        DbGrid->setItem(row, 0, icon);
        const auto cell = [&](int column, const std::string& text, std::optional<std::uint32_t> color) {
            auto* item = new QTableWidgetItem(Q(text));
            if (color) item->setForeground(QColor::fromRgb(*color));
            DbGrid->setItem(row, column, item);
        };
        cell(1, Text(news_, "sFecha"), std::nullopt);
        cell(2, Text(news_, "Edad"), std::nullopt);
        cell(3, Text(news_, "sTexto"), expired ? kRed : kNavy);
        cell(4, Text(news_, "sCaducidad"), expired ? kRed : kNavy);
        cell(5, removing ? "Oui" : "Non", removing ? kRed : kNavy);
        if (id == current) selected = row;
    }
    // When the earlier item has been deleted or filtered out, the first row is selected instead.
    if (DbGrid->rowCount() > 0) DbGrid->selectRow(selected >= 0 ? selected : 0);
    // The loop left the dataset at its end; this puts the cursor on the selected item.
    LocateSelected();
    const bool rows = DbGrid->rowCount() > 0;
    // These commands need an item. Adding one and removing the filter are not touched here, as
    // both can be wanted when the grid is empty.
    for (QAction* action : {AccBorrar, AccEditar, AccInformes, AccBorrarCaducadas, AccCopiar, AccBuscar})
        action->setEnabled(rows);
    if (!rows) AccRepBuscar->setEnabled(false);
    PanelNumReg->setText(QStringLiteral("%1 enregistrement(s)").arg(DbGrid->rowCount()));
    ShowBody();
}

// Moves the dataset to the record of the selected grid row. False when no row is selected, when
// its first cell is not filled yet or when the record can no longer be found; callers then leave
// the dataset alone.
bool TFormNoticias::LocateSelected() {
    const int row = DbGrid->currentRow();
    if (row < 0 || DbGrid->item(row, 0) == nullptr) return false;
    return news_.Locate("IdRegistro", Variant(DbGrid->item(row, 0)->data(Qt::UserRole).toInt()), {});
}

// Without a locatable item an empty body is shown, so the text of the previous item does not
// remain.
void TFormNoticias::ShowBody() {
    ShowStoredDocument(*mDocRtf, LocateSelected() ? Text(news_, "mDocRtf") : std::string());
}

void TFormNoticias::Run(int mode, bool copying) {
    // Adding a blank item works in an empty table. The other modes, copying included, read the
    // current record and need it located first.
    if (mode != 2 || copying) {
        if (!UtilSistema::HasRecords(&news_) || !LocateSelected()) return;
    }
    Editor->OpenInMode(mode, copying);
    // Runs whatever the editor returns, because even a cancelled addition may have moved the
    // cursor.
    Refresh();
}

namespace {
// The QPointer turns null when the window is destroyed elsewhere, so the next VerNoticias creates
// a new one instead of using a dead pointer.
QPointer<TFormNoticias>& NewsWindow() {
    static QPointer<TFormNoticias> window;
    return window;
}
}  // namespace

// Shows the single news window, creating it if there is none. The dataset passed in is used only
// on creation; an existing window keeps the one it has.
TFormNoticias* VerNoticias(TDataSet& news) {
    QPointer<TFormNoticias>& window = NewsWindow();
    if (window.isNull()) {
        // A filter left on by earlier use would hide rows while the new window's filter box shows
        // none chosen.
        news.SetFiltered(false);
        window = new TFormNoticias(news);
        // Closing only hides the window, so it can be shown again with the same object;
        // CloseNewsWindow deletes it.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    window->show();
    // Called after show because FirstShow divides the splitter's real height, which is settled
    // once the window is laid out.
    window->FirstShow();
    return window.data();
}

void CloseNewsWindow() {
    QPointer<TFormNoticias>& window = NewsWindow();
    if (window.isNull()) return;
    // Closed before it is deleted so that OnClose can save the layout and close the table.
    window->close();
    delete window.data();
}

}  // namespace vesora::notes
