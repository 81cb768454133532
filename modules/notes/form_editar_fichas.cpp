// The card editor dialog.
#include "modules/notes/form_editar_fichas.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "data/data_module.h"
#include "foundation/message_boxes.h"
#include "foundation/options/comun.h"
#include "foundation/windows/memo_grid.h"
#include "modules/calendar/alarms/alarm_document_page.h"
#include "modules/notes/card_records.h"
#include "modules/notes/cards_rules.h"
#include "modules/notes/history_rules.h"
#include "modules/notes/history_widgets.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/formatting.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/ui_services.h"
#include "shell/form_comun.h"
#include "shell/window_routines.h"

namespace vesora {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

}  // namespace

TFormEditarFichas::TFormEditarFichas(TFormModuloDatos& data, TDataSet& cards, QWidget* parent)
    : QDialog(parent), data_(data), cards_(cards) {
    setObjectName("FormEditarFichas");
    PageControl = new QTabWidget(this);
    PageControl->setObjectName("PageControl");

    tsDatos = new QWidget;
    tsDatos->setObjectName("tsDatos");
    luGrupo = new QComboBox(tsDatos);
    luGrupo->setObjectName("luGrupo");
    edDescripcion = new QLineEdit(tsDatos);
    edDescripcion->setObjectName("edDescripcion");
    edDescripcion->setMaxLength(60);
    edFecha = new QLineEdit(tsDatos);
    edFecha->setObjectName("edFecha");
    edVinculo = new QLineEdit(tsDatos);
    edVinculo->setObjectName("edVinculo");
    luContacto = new QComboBox(tsDatos);
    luContacto->setObjectName("luContacto");
    luContacto->installEventFilter(this);
    BtnEditarContacto = new QToolButton(tsDatos);
    BtnEditarContacto->setObjectName("BtnEditarContacto");
    BtnEditarContacto->setText("...");
    BtnEditarContacto->setToolTip("Éditer le contact");
    auto* contactRow = new QHBoxLayout;
    contactRow->addWidget(luContacto, 1);
    contactRow->addWidget(BtnEditarContacto);
    mNotas = new QPlainTextEdit(tsDatos);
    mNotas->setObjectName("mNotas");
    auto* fields = new QFormLayout(tsDatos);
    fields->addRow("Groupe", luGrupo);
    fields->addRow("Description", edDescripcion);
    fields->addRow("Date", edFecha);
    fields->addRow("Lien", edVinculo);
    fields->addRow("Contact", contactRow);
    fields->addRow("Notes", mNotas);
    PageControl->addTab(tsDatos, "Données");

    tsSeguridad = new QWidget;
    tsSeguridad->setObjectName("tsSeguridad");
    PanelConfidencial = new QWidget(tsSeguridad);
    PanelConfidencial->setObjectName("PanelConfidencial");
    new QVBoxLayout(PanelConfidencial);
    (new QVBoxLayout(tsSeguridad))->addWidget(PanelConfidencial);
    PageControl->addTab(tsSeguridad, "Confidentiel");

    tsDocRtf = new QWidget;
    tsDocRtf->setObjectName("tsDocRtf");
    document_ = std::make_unique<TAlarmDocumentPage>(tsDocRtf);
    PageControl->addTab(tsDocRtf, "Document");

    tsImagen = new QWidget;
    tsImagen->setObjectName("tsImagen");
    auto* imagePage = new QVBoxLayout(tsImagen);
    auto* imageBar = new QToolBar(tsImagen);
    BtnBuscarImg = new QToolButton(tsImagen);
    BtnBuscarImg->setObjectName("BtnBuscarImg");
    BtnBuscarImg->setText("&Rechercher");
    BtnBuscarImg->setToolTip("Rechercher une image");
    BtnLimpiarImg = new QToolButton(tsImagen);
    BtnLimpiarImg->setObjectName("BtnLimpiarImg");
    BtnLimpiarImg->setText("&Supprimer");
    imageBar->addWidget(BtnBuscarImg);
    imageBar->addWidget(BtnLimpiarImg);
    LblNumBytesImg = new QLabel(tsImagen);
    LblNumBytesImg->setObjectName("LblNumBytesImg");
    imagePage->addWidget(imageBar);
    imagePage->addWidget(LblNumBytesImg);
    auto* imageScroll = new QScrollArea(tsImagen);
    Imagen = new QLabel;
    Imagen->setObjectName("Imagen");
    Imagen->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    imageScroll->setWidget(Imagen);
    imageScroll->setWidgetResizable(true);
    imagePage->addWidget(imageScroll, 1);
    PageControl->addTab(tsImagen, "Image");

    // The navigator walks the cards in view mode only.
    auto* navigator = new QToolBar(this);
    navigator->setObjectName("ToolBar");
    NavPrimero = navigator->addAction("|<", this, [this] { cards_.First(); });
    NavAnterior = navigator->addAction("<", this, [this] { cards_.Prior(); });
    NavSiguiente = navigator->addAction(">", this, [this] { cards_.Next(); });
    NavUltimo = navigator->addAction(">|", this, [this] { cards_.Last(); });
    for (QAction* move : {NavPrimero, NavAnterior, NavSiguiente, NavUltimo})
        connect(move, &QAction::triggered, this, [this] { ShowRow(); });
    NavPrimero->setObjectName("NavPrimero");
    NavAnterior->setObjectName("NavAnterior");
    NavSiguiente->setObjectName("NavSiguiente");
    NavUltimo->setObjectName("NavUltimo");

    auto* form = new QFormLayout;
    form->addRow(navigator);
    form->addRow(PageControl);
    const Historial::TEditorButtons buttons = Historial::LayOutEditor(*this, form);
    BtnAceptar = buttons.Ok;
    BtnCancelar = buttons.Cancel;

    tGridMemo::TOptions options;
    options.Titles = {"Nom", "Texte (sans protection)", "Texte", "Additionnel"};
    options.WidthPercents = {30, 28, 28, 14};
    options.ProtectedColumns = {3, 4};
    options.Permission = [this] { return CheckConfidentialAccess && CheckConfidentialAccess(); };
    options.OnChange = [this](QObject*) { UpdateAccept(); };
    memoGrid_ = std::make_unique<tGridMemo>(PanelConfidencial, cards_, "mConfidencial", 4, std::move(options));

    ChoosePicture = [this](const std::string& title, const std::string& filter, const std::string& folder) {
        QFileDialog dialog(this, Q(title), Q(folder), Q(filter));
        dialog.setObjectName("DlgImagen");
        if (ui::CurrentDialogs().ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::string();
        return S(dialog.selectedFiles().front());
    };
    OpenContactById = [](std::int32_t id, int mode) {
        if (TFormComun* comun = FormComun(); comun != nullptr && comun->Hooks().OpenContactById)
            comun->Hooks().OpenContactById(id, mode);
    };

    connect(BtnAceptar, &QPushButton::clicked, this, [this] {
        if (mode_ == 1 || mode_ == 2) {
            if (!Store()) return;
        } else if (mode_ == 3) {
            Delete();
        }
        accept();
    });
    connect(luGrupo, &QComboBox::currentIndexChanged, this, [this] { UpdateAccept(); });
    connect(edDescripcion, &QLineEdit::textChanged, this, [this] { UpdateAccept(); });
    connect(luContacto, &QComboBox::activated, this, [this] { UpdatePageButtons(); });
    connect(PageControl, &QTabWidget::currentChanged, this, [this] {
        // The grid's rows go back into the memo before the marks are read.
        if (ready_ && Editing()) memoGrid_->SaveToMemo();
        MarkPages();
        UpdatePageButtons();
    });
    connect(BtnEditarContacto, &QToolButton::clicked, this, [this] {
        if (luContacto->currentIndex() < 0 || !OpenContactById) return;
        const int id = luContacto->currentData().toInt();
        OpenContactById(id, 1);
        // The contact's name may have changed.
        FillContacts();
        luContacto->setCurrentIndex(luContacto->findData(id));
    });
    connect(BtnBuscarImg, &QToolButton::clicked, this, [this] {
        if (!Editing() || !ChoosePicture) return;
        Comun::LoadRecordImageFromFile(cards_, *Imagen, LblNumBytesImg, ChoosePicture);
        MarkPages();
        UpdatePageButtons();
    });
    connect(BtnLimpiarImg, &QToolButton::clicked, this, [this] {
        if (!Editing()) return;
        if (!Avisos::AskQuestion("", "Désirez-vous supprimer l´image de l´enregistrement actuel ?", true,
                                 Avisos::mkConfirmation, Avisos::bsYesNo))
            return;
        cards_.FieldByName("Imagen")->Clear();
        ShowPicture();
        MarkPages();
        UpdatePageButtons();
    });
}

TFormEditarFichas::~TFormEditarFichas() {
    memoGrid_.reset();
    document_.reset();
}

bool TFormEditarFichas::eventFilter(QObject* watched, QEvent* event) {
    // Backspace or Delete in the contact combo unlinks the contact.
    if (watched == luContacto && event->type() == QEvent::KeyRelease && Editing()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
            luContacto->setCurrentIndex(-1);
            UpdatePageButtons();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormEditarFichas::FillContacts() {
    luContacto->clear();
    TDataSet* contacts = data_.DataSet("TblLuDirecciones");
    if (contacts == nullptr) return;
    if (!contacts->Active()) contacts->Open();
    const TBookmark mark = contacts->GetBookmark();
    contacts->DisableControls();
    for (contacts->First(); !contacts->Eof(); contacts->Next())
        luContacto->addItem(Q(contacts->FieldByName("NOMBRE")->AsString()),
                            contacts->FieldByName("IdRegistro")->AsInteger());
    if (!mark.empty()) contacts->GotoBookmark(mark);
    contacts->EnableControls();
}

void TFormEditarFichas::ShowPicture() {
    Imagen->clear();
    LblNumBytesImg->setText(Q("  Taille de l´image : 0 octets"));
    Comun::ShowRecordImage(cards_, *Imagen, LblNumBytesImg, true);
}

void TFormEditarFichas::MarkPages() {
    const auto filled = [this](const char* name) {
        TField* field = cards_.FindField(name);
        return field != nullptr && !field->IsNull() && !field->AsString().empty();
    };
    const QColor marked(0, 0, 128);
    const QColor plain = PageControl->palette().color(QPalette::WindowText);
    PageControl->tabBar()->setTabTextColor(1, filled("mConfidencial") ? marked : plain);
    PageControl->tabBar()->setTabTextColor(2, filled("mDocRtf") || !document_->Empty() ? marked : plain);
    PageControl->tabBar()->setTabTextColor(3, filled("Imagen") ? marked : plain);
}

void TFormEditarFichas::UpdatePageButtons() {
    const QWidget* page = PageControl->currentWidget();
    BtnBuscarImg->setEnabled(Editing() && page == tsImagen);
    TField* picture = cards_.FindField("Imagen");
    BtnLimpiarImg->setEnabled(Editing() && page == tsImagen && picture != nullptr && !picture->IsNull());
    document_->UpdateButtons(page == tsDocRtf);
    BtnEditarContacto->setEnabled(luContacto->currentIndex() >= 0);
    const bool browsing = mode_ == 0 && browse_;
    for (QAction* move : {NavPrimero, NavAnterior, NavSiguiente, NavUltimo}) move->setEnabled(browsing);
}

void TFormEditarFichas::ShowRow() {
    const QSignalBlocker quiet(luGrupo);
    luGrupo->clear();
    luGrupo->addItem(QString(), 0);
    TDataSet& groups = data_.Dataset("TblFichasGrupos");
    if (!groups.Active()) groups.Open();
    for (groups.First(); !groups.Eof(); groups.Next())
        luGrupo->addItem(Q(groups.FieldByName("Grupo")->AsString()), groups.FieldByName("IdGrupo")->AsInteger());
    const int at = luGrupo->findData(cards_.FieldByName("PGrupo")->AsInteger());
    luGrupo->setCurrentIndex(at < 0 ? 0 : at);
    edDescripcion->setText(Q(cards_.FieldByName("Descripcion")->AsString()));
    TField* fecha = cards_.FieldByName("Fecha");
    edFecha->setText(fecha->IsNull() ? QString() : Q(DateToStr(fecha->AsDateTime())));
    edVinculo->setText(Q(cards_.FieldByName("mVinculo")->AsString()));
    mNotas->setPlainText(Q(cards_.FieldByName("Notas")->AsString()));
    FillContacts();
    TField* contact = cards_.FieldByName("pContacto");
    luContacto->setCurrentIndex(contact->IsNull() ? -1 : luContacto->findData(contact->AsInteger()));
    memoGrid_->Reload();
    document_->Load(cards_.FieldByName("mDocRtf")->AsString());
    ShowPicture();
    MarkPages();
    UpdatePageButtons();
}

void TFormEditarFichas::UpdateAccept() {
    if (!ready_ || mode_ == 0 || mode_ == 3) return;
    BtnAceptar->setEnabled(Fichas::FirstFailedCardCheck(luGrupo->currentData().toInt() != 0, S(edDescripcion->text())).empty());
}

bool TFormEditarFichas::OpenInMode(int mode, int group, bool copying, bool browse) {
    ready_ = false;
    mode_ = mode;
    browse_ = browse;
    sourceId_ = 0;
    BtnAceptar->setEnabled(false);
    setWindowTitle(Q(Fichas::CardEditorCaption(mode, copying && mode == 2)));
    try {
        switch (mode) {
            case 1: cards_.Edit(); break;
            case 2: {
                if (copying && !cards_.IsEmpty()) sourceId_ = cards_.FieldByName("IdRegistro")->AsInteger();
                if (sourceId_ > 0)
                    Fichas::AppendCopyOfCard(cards_);
                else
                    cards_.Append();
                if (group > 0) cards_.FieldByName("PGrupo")->SetAsInteger(group);
                const ui::LocalDateTime now = ui::CurrentClock().Now();
                cards_.FieldByName("Fecha")->SetAsDateTime(EncodeDate(now.Year, now.Month, now.Day));
                break;
            }
            case 3:
                if (!Comun::Options().chbVerRegBorrar) {
                    Delete();
                    return true;
                }
                break;
            default: break;
        }
        ShowRow();
        const bool editable = mode == 1 || mode == 2;
        for (QWidget* control :
             std::initializer_list<QWidget*>{luGrupo, edDescripcion, edFecha, edVinculo, luContacto})
            control->setEnabled(editable);
        mNotas->setReadOnly(!editable);
        document_->Attach(editable, [this] { UpdateAccept(); }, {});
        PageControl->setCurrentWidget(tsDatos);
        UpdatePageButtons();
        ready_ = true;
        UpdateAccept();
        if (mode == 3) BtnAceptar->setEnabled(true);
        return ui::CurrentDialogs().ExecModal(*this) == QDialog::Accepted;
    } catch (...) {
        if (cards_.Active() && cards_.State() != dsBrowse) cards_.Cancel();
        throw;
    }
}

bool TFormEditarFichas::Store() {
    const std::string failed =
        Fichas::FirstFailedCardCheck(luGrupo->currentData().toInt() != 0, S(edDescripcion->text()));
    TDateTime date = 0;
    const std::string dateText = S(edFecha->text()).find_first_not_of(" /_") == std::string::npos ? std::string()
                                                                                                  : S(edFecha->text());
    const bool badDate = !dateText.empty() && !TryStrToDate(dateText, date);
    if (!failed.empty() || badDate) {
        Avisos::ShowMessageBox(Historial::kEmptyFieldTitle, Historial::kEmptyFieldText, Avisos::mkWarning);
        if (QWidget* control = findChild<QWidget*>(Q(failed.empty() ? "edFecha" : failed))) control->setFocus();
        return false;
    }
    cards_.FieldByName("PGrupo")->SetAsInteger(luGrupo->currentData().toInt());
    cards_.FieldByName("Descripcion")->SetAsString(S(edDescripcion->text()));
    if (dateText.empty())
        cards_.FieldByName("Fecha")->Clear();
    else
        cards_.FieldByName("Fecha")->SetAsDateTime(date);
    cards_.FieldByName("mVinculo")->SetAsString(S(edVinculo->text()));
    cards_.FieldByName("Notas")->SetAsString(S(mNotas->toPlainText()));
    if (luContacto->currentIndex() < 0)
        cards_.FieldByName("pContacto")->Clear();
    else
        cards_.FieldByName("pContacto")->SetAsInteger(luContacto->currentData().toInt());
    // The protected cells go back enciphered.
    memoGrid_->SaveToMemo();
    if (document_->Modified()) cards_.FieldByName("mDocRtf")->SetAsString(document_->TakeStored());
    Fichas::PostCard(data_, cards_, sourceId_);
    return true;
}

void TFormEditarFichas::Delete() {
    if (cards_.IsEmpty()) return;
    if (!Comun::ConfirmDeleteByOption(cards_.FieldByName("Descripcion")->AsString(), false)) return;
    Fichas::DeleteCard(data_, cards_);
}

void TFormEditarFichas::done(int result) {
    ready_ = false;
    document_->Detach();
    if (cards_.Active() && cards_.State() != dsBrowse) cards_.Cancel();
    QDialog::done(result);
}

}  // namespace vesora
