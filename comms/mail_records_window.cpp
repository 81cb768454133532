/*
 * Runs a wizard that gathers what to mail from a query's records and passes it to TSendRecords as
 * one request. DataModuleSendRecordsSource bundles a data module's query, fields and callbacks
 * into a source, and EnviarRegistrosEmail runs the form modally on a copy of it. The constructor
 * builds five pages whatever the mode; Pages() then picks those of the mode and their order. Going
 * forward passes through LeavePage, going back does not, and BtnAceptarClick reads the widgets
 * into the request. The query is shared with the caller, so RestoreQuery must put it back on every
 * way out.
 */
#include "comms/mail_records_window.h"

#include <unistd.h>

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <fstream>
#include <optional>

#include "comms/mail_merge_data.h"
#include "comms/sms_phone_dialog.h"
#include "comms/window_parts.h"
#include "controls/db_grid.h"
#include "shell/form_icono_ole.h"
#include "data/data_module.h"
#include "foundation/cursor_stack.h"
#include "foundation/options/comun.h"
#include "foundation/program_constants.h"
#include "foundation/program_identity.h"
#include "foundation/windows/shell_services.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/string_list.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"
#include "shell/ole_document.h"

namespace vesora {
namespace {

using comms::Button;
using ui::Q;

// Indexed by mode_, like the picture table below. Both have five entries for the modes 0 to 4, so
// a new mode needs an entry in each and a wider clamp in the constructor.
constexpr int kHelpContexts[] = {24961, 24962, 24963, 24964, 24965};
// The picture of each mode's command: the record's information, the record
// or all records as an archive, as text.
constexpr int kModePictures[] = {epMailRecord, epMailArchive, epMailText, epMailArchive, epMailText};

std::string S(const QString& text) {
    return text.toStdString();
}

// Sets the object name and returns the same pointer, so a widget can be created, named and stored
// in one expression. The names matter at run time: Pages() finds the wizard's pages by them.
template <typename T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromUtf8(name));
    return widget;
}

// The delimited text's fields: the listed fields that are checked; every
// other field stays out.
class TListFieldChoice final : public UtilVdb::TFieldCheckList {
public:
    // Keeps references only, so the list widget and the field vector must outlive the object.
    // BtnAceptarClick creates it on the stack just for one send.
    TListFieldChoice(const QListWidget& list, const std::vector<TMergeField>& fields)
        : list_(list), fields_(fields) {}
    int ItemState(const TField* field) const override {
        // Row i of the list stands for fields_[i], because the constructor of the form fills the
        // list from the same vector in order. The double bound stops the loop at the shorter of
        // the two.
        for (int i = 0; i < list_.count() && std::size_t(i) < fields_.size(); ++i)
            if (fields_[std::size_t(i)].FieldName == field->FieldName())
                return list_.item(i)->checkState() == Qt::Checked ? 1 : 0;
        return 0;
    }

private:
    const QListWidget& list_;
    const std::vector<TMergeField>& fields_;
};

class TBarProgress final : public UtilVdb::TProgress {
public:
    explicit TBarProgress(QProgressBar& bar) : bar_(bar) {}
    // The maximum never falls below the minimum: SetRange(0, -1) becomes 0 to 0, which Qt draws as
    // a busy bar instead of a percentage.
    void SetRange(int minimum, int maximum) override { bar_.setRange(minimum, std::max(minimum, maximum)); }
    void SetPosition(int position) override { bar_.setValue(position); }
    int Position() const override { return bar_.value(); }
    int Maximum() const override { return bar_.maximum(); }

private:
    QProgressBar& bar_;
};

// Adapts TXdgEmail to the TMailProgram interface. The form creates one itself when the source
// brings no program of its own.
class TXdgMailProgram final : public TMailProgram {
public:
    bool Run(const std::vector<std::string>& arguments) override { return program_.Run(arguments); }

private:
    TXdgEmail program_;
};

// The buffer is zeroed and gethostname is given one byte less than its size, so the text ends in a
// null even when a long name is cut without one. A failed call gives an empty string.
std::string ComputerName() {
    char name[256] = {};
    return gethostname(name, sizeof(name) - 1) == 0 ? std::string(name) : std::string();
}

}  // namespace

// A mode outside 0 to 4 is pulled to the nearest end, 7 to 4 for example, before it indexes the
// tables above. The query in the source is not owned here and must outlive the form, since the
// destructor still works on it.
TFormEnviarEmail::TFormEnviarEmail(int mode, TSendRecordsSource source, QWidget* owner)
    : tFormBase(owner), mode_(std::clamp(mode, 0, 4)), source_(std::move(source)) {
    setObjectName(QStringLiteral("FormEnviarEmail"));
    HelpContext = kHelpContexts[mode_];
    setWindowTitle(Q("Envoyer par e-mail des données de \"" + source_.ModuleName + "\""));
    resize(620, 520);
    // From here on source_.Program is not null, which BtnAceptarClick relies on when it
    // dereferences it. ownProgram_ holds the substitute for as long as the form lives.
    if (source_.Program == nullptr) {
        ownProgram_ = std::make_unique<TXdgMailProgram>();
        source_.Program = ownProgram_.get();
    }
    TDataSet* query = source_.Query;
    auto* layout = new QVBoxLayout(this);
    LblInfo = Named(new QLabel(this), "LblInfo");
    LblInfo->setWordWrap(true);
    layout->addLayout(comms::PictureAndInfo(this, LblInfo, kModePictures[mode_]));
    PageControl = Named(new QStackedWidget(this), "PageControl");
    layout->addWidget(PageControl, 1);

    // The listed records.
    tsDatos = Named(new QWidget, "tsDatos");
    {
        auto* page = new QVBoxLayout(tsDatos);
        GridDatos = Named(new TDBGrid(tsDatos), "GridDatos");
        page->addWidget(GridDatos);
    }
    // Subject, body and the embedded document.
    tsInfoBasica = Named(new QWidget, "tsInfoBasica");
    {
        auto* page = new QFormLayout(tsInfoBasica);
        edDescripcion = Named(new QLineEdit(tsInfoBasica), "edDescripcion");
        edDescripcion->setReadOnly(true);
        page->addRow(
            comms::Caption(tsInfoBasica, "LblDescripcion", QStringLiteral("Registro:"), edDescripcion),
            edDescripcion);
        chbAsunto =
            Named(new QCheckBox(QStringLiteral("&Asunto desde el campo:"), tsInfoBasica), "chbAsunto");
        cbCampoAsunto = Named(new QComboBox(tsInfoBasica), "cbCampoAsunto");
        page->addRow(chbAsunto, cbCampoAsunto);
        edAsunto = Named(new QLineEdit(tsInfoBasica), "edAsunto");
        page->addRow(comms::Caption(tsInfoBasica, "LblAsunto", QStringLiteral("A&sunto:"), edAsunto),
                     edAsunto);
        chbCuerpo = Named(new QCheckBox(QStringLiteral("&Texto desde el campo:"), tsInfoBasica), "chbCuerpo");
        cbCampoCuerpo = Named(new QComboBox(tsInfoBasica), "cbCampoCuerpo");
        page->addRow(chbCuerpo, cbCampoCuerpo);
        mCuerpo = Named(new QPlainTextEdit(tsInfoBasica), "mCuerpo");
        page->addRow(comms::Caption(tsInfoBasica, "LblCuerpo", QStringLiteral("Te&xto:"), mCuerpo), mCuerpo);
        GroupOle = Named(new QGroupBox(QStringLiteral("Documento incrustado"), tsInfoBasica), "GroupOle");
        auto* group = new QFormLayout(GroupOle);
        chbAdjuntarOle = Named(new QCheckBox(QStringLiteral("Ad&juntar el documento incrustado"), GroupOle),
                               "chbAdjuntarOle");
        edNombreDocIncrustado = Named(new QLineEdit(GroupOle), "edNombreDocIncrustado");
        LblNumBytesOle = Named(new QLabel(GroupOle), "LblNumBytesOle");
        PanelOle = Named(new QWidget(GroupOle), "PanelOle");
        FormIconoOle = new TFormIconoOle(source_.OleServices, PanelOle);
        (new QVBoxLayout(PanelOle))->addWidget(FormIconoOle);
        PanelOle->setMinimumHeight(64);
        group->addRow(PanelOle);
        group->addRow(LblNumBytesOle);
        group->addRow(chbAdjuntarOle);
        group->addRow(comms::Caption(GroupOle, "LblNombreDocIncrustado",
                                     QStringLiteral("&Nombre del fichero adjunto:"), edNombreDocIncrustado),
                      edNombreDocIncrustado);
        page->addRow(GroupOle);
    }
    // Recipients.
    tsDestino = Named(new QWidget, "tsDestino");
    {
        auto* page = new QVBoxLayout(tsDestino);
        auto* who = new QHBoxLayout;
        edDestinoEmail = Named(new QLineEdit(tsDestino), "edDestinoEmail");
        BtnSelecDestinatario =
            Button(tsDestino, "BtnSelecDestinatario", QStringLiteral("&Buscar un contacto..."));
        who->addWidget(
            comms::Caption(tsDestino, "LblDestinoEmail", QStringLiteral("Destinatario:"), edDestinoEmail));
        who->addWidget(edDestinoEmail, 1);
        who->addWidget(BtnSelecDestinatario);
        page->addLayout(who);
        auto* address = new QHBoxLayout;
        cbMail = Named(new QComboBox(tsDestino), "cbMail");
        cbMail->setEditable(true);
        BtnTo = Button(tsDestino, "BtnTo", QStringLiteral("Para"));
        BtnCc = Button(tsDestino, "BtnCc", QStringLiteral("Cc"));
        BtnBcc = Button(tsDestino, "BtnBcc", QStringLiteral("Cco"));
        address->addWidget(comms::Caption(tsDestino, "LblMail", QStringLiteral("&Dirección:"), cbMail));
        address->addWidget(cbMail, 1);
        for (QPushButton* button : {BtnTo, BtnCc, BtnBcc})
            address->addWidget(button);
        page->addLayout(address);
        auto* lists = new QHBoxLayout;
        lbTo = Named(new QListWidget(tsDestino), "lbTo");
        lbCc = Named(new QListWidget(tsDestino), "lbCc");
        lbBcc = Named(new QListWidget(tsDestino), "lbBcc");
        for (QListWidget* list : {lbTo, lbCc, lbBcc}) {
            lists->addWidget(list);
            auto* remove = new QAction(QStringLiteral("&Eliminar línea seleccionada"), list);
            // Drops the two-letter prefix of the list's name: "lbTo" gives the action name
            // "OpcEliminarTo".
            remove->setObjectName(QStringLiteral("OpcEliminar") + list->objectName().mid(2));
            remove->setShortcut(QKeySequence(Qt::Key_Delete));
            // Three lists each have an action on the Delete key. Limiting the shortcut to the
            // focused widget keeps them from clashing and leaves Delete working as usual in the
            // text fields.
            remove->setShortcutContext(Qt::WidgetShortcut);
            list->addAction(remove);
            list->setContextMenuPolicy(Qt::ActionsContextMenu);
            connect(remove, &QAction::triggered, this, [this, list] { RemoveRecipient(list); });
        }
        page->addLayout(lists, 1);
        chbIncluirNombres = Named(
            new QCheckBox(
                QStringLiteral("&Incluir en el mensaje los nombres además de las direcciones de correo"),
                tsDestino),
            "chbIncluirNombres");
        // Set before any handler is connected, as are the other initial states in this
        // constructor, so none of them triggers the wiring at the end.
        chbIncluirNombres->setChecked(true);
        page->addWidget(chbIncluirNombres);
    }
    // Text format.
    tsFormatoTexto = Named(new QWidget, "tsFormatoTexto");
    {
        auto* page = new QVBoxLayout(tsFormatoTexto);
        auto* separator = new QHBoxLayout;
        rbPuntoComa = Named(new QRadioButton(QStringLiteral("&Punto y coma"), tsFormatoTexto), "rbPuntoComa");
        rbTabulador = Named(new QRadioButton(QStringLiteral("&Tabulador"), tsFormatoTexto), "rbTabulador");
        rbOtro = Named(new QRadioButton(QStringLiteral("&Otro carácter:"), tsFormatoTexto), "rbOtro");
        rbPuntoComa->setChecked(true);
        edSeparador = Named(new QLineEdit(tsFormatoTexto), "edSeparador");
        // One character at most, because the request carries the separator as a single char; the
        // text delimiter below is limited for the same reason.
        edSeparador->setMaxLength(1);
        // The element type is spelled out because radio buttons and a line edit have different
        // pointer types, from which a plain braced list could not deduce one.
        for (QWidget* widget : std::initializer_list<QWidget*>{rbPuntoComa, rbTabulador, rbOtro, edSeparador})
            separator->addWidget(widget);
        page->addLayout(separator);
        auto* delimiter = new QHBoxLayout;
        cbDelimTexto =
            Named(new QCheckBox(QStringLiteral("&Delimitador de texto:"), tsFormatoTexto), "cbDelimTexto");
        cbDelimTexto->setChecked(true);
        edDelimTexto = Named(new QLineEdit(QStringLiteral("\""), tsFormatoTexto), "edDelimTexto");
        edDelimTexto->setMaxLength(1);
        chbNombresCampos =
            Named(new QCheckBox(QStringLiteral("&Nombres de los campos en la primera línea"), tsFormatoTexto),
                  "chbNombresCampos");
        chbNombresCampos->setChecked(true);
        delimiter->addWidget(cbDelimTexto);
        delimiter->addWidget(edDelimTexto);
        delimiter->addWidget(chbNombresCampos);
        page->addLayout(delimiter);
        lbCampos = Named(new QListWidget(tsFormatoTexto), "lbCampos");
        page->addWidget(lbCampos, 1);
        auto* choice = new QHBoxLayout;
        BtnTodos = Button(tsFormatoTexto, "BtnTodos", QStringLiteral("To&dos"));
        BtnNinguno = Button(tsFormatoTexto, "BtnNinguno", QStringLiteral("&Ninguno"));
        LblNumCampos = Named(new QLabel(tsFormatoTexto), "LblNumCampos");
        choice->addWidget(BtnTodos);
        choice->addWidget(BtnNinguno);
        choice->addStretch();
        choice->addWidget(LblNumCampos);
        page->addLayout(choice);
    }
    // File name and options.
    tsDirectorio = Named(new QWidget, "tsDirectorio");
    {
        auto* page = new QFormLayout(tsDirectorio);
        edFich = Named(new QLineEdit(tsDirectorio), "edFich");
        page->addRow(
            comms::Caption(tsDirectorio, "LblFich", QStringLiteral("&Nombre del fichero adjunto:"), edFich),
            edFich);
        chbEncriptarDatos =
            Named(new QCheckBox(QStringLiteral("&Proteger los datos con la clave de acceso al programa"),
                                tsDirectorio),
                  "chbEncriptarDatos");
        chbExportarHistorial =
            Named(new QCheckBox(QStringLiteral("E&xportar el historial de los registros seleccionados"),
                                tsDirectorio),
                  "chbExportarHistorial");
        page->addRow(chbEncriptarDatos);
        page->addRow(chbExportarHistorial);
        ProgressBar = Named(new QProgressBar(tsDirectorio), "ProgressBar");
        ProgressBar->setValue(0);
        page->addRow(ProgressBar);
    }
    // The pages were created without a parent; adding them to the stack gives them one, so even
    // those the mode never shows are deleted with the form. Their order here has no effect on
    // navigation, which follows Pages().
    for (QWidget* page : {tsDatos, tsInfoBasica, tsDestino, tsFormatoTexto, tsDirectorio})
        PageControl->addWidget(page);

    auto* buttons = new QHBoxLayout;
    BtnAnterior = Button(this, "BtnAnterior", QStringLiteral("< &Anterior"));
    BtnSiguiente = Button(this, "BtnSiguiente", QStringLiteral("&Siguiente >"));
    BtnAceptar = Button(this, "BtnAceptar", QStringLiteral("&Preparar mensaje"));
    BtnCancelar = Button(this, "BtnCancelar", QStringLiteral("&Cancelar"));
    buttons->addStretch();
    for (QPushButton* button : {BtnAnterior, BtnSiguiente, BtnAceptar, BtnCancelar})
        buttons->addWidget(button);
    layout->addLayout(buttons);

    // The fields, the query, the information text and the first page.
    for (const TMergeField& field : source_.Fields) {
        // Both combo boxes and the check list get one entry per field in the order of
        // source_.Fields. indexOf below and TListFieldChoice depend on that equal numbering, so
        // don't sort or filter one of them alone.
        cbCampoAsunto->addItem(Q(field.DisplayName));
        cbCampoCuerpo->addItem(Q(field.DisplayName));
        auto* item = new QListWidgetItem(Q(field.DisplayName), lbCampos);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    // Qt selects the first item added to an empty combo box. Going back to -1 means that no field
    // counts as chosen until the code below or the user picks one.
    cbCampoAsunto->setCurrentIndex(-1);
    cbCampoCuerpo->setCurrentIndex(-1);
    {
        UtilSistema::THourglass busy;
        // openedQuery_ records that the query was closed on arrival, so that RestoreQuery closes
        // it again instead of going back to a record.
        if (query != nullptr && !query->Active()) {
            query->Open();
            openedQuery_ = true;
        }
        // An empty query has no record to return to, hence the separate flag instead of testing
        // the bookmark itself.
        if (query != nullptr && !query->IsEmpty()) {
            bookmark_ = query->GetBookmark();
            hasBookmark_ = true;
        }
    }
    // A negative record count is taken as 0, and so is a missing or inactive query; the number
    // goes into the information text and the proposed file name.
    const int count = query != nullptr && query->Active() ? std::max(query->RecordCount(), 0) : 0;
    LblInfo->setText(Q(SendRecordsInfoText(mode_, source_.ModuleName, count)));
    // Relies on the order of the mode constants: those for a single record come first, up to
    // smRecordText, and those for all records start at smAllArchive.
    const bool oneRecord = mode_ <= smRecordText;
    if (oneRecord && query != nullptr && query->Active() && !source_.TitleField.empty())
        if (const TField* title = query->FindField(source_.TitleField))
            edDescripcion->setText(Q(title->AsString()));
    // Gives the position of a field in source_.Fields, which is also its row in the combo boxes,
    // or -1 if it isn't listed. Setting a combo box to -1 leaves it without a selection, and the
    // matching check box then stays off.
    auto indexOf = [this](const std::string& fieldName) {
        for (std::size_t i = 0; i < source_.Fields.size(); ++i)
            if (source_.Fields[i].FieldName == fieldName) return int(i);
        return -1;
    };
    if (oneRecord) {
        cbCampoAsunto->setCurrentIndex(indexOf(source_.TitleField));
        chbAsunto->setChecked(cbCampoAsunto->currentIndex() >= 0);
        // The toggled handlers are not connected yet, so checking the box above does not fetch the
        // text; it takes this explicit call. The same goes for the body below.
        if (chbAsunto->isChecked()) FieldChosen(cbCampoAsunto, chbAsunto, true);
        if (!source_.NotesField.empty()) cbCampoCuerpo->setCurrentIndex(indexOf(source_.NotesField));
        // Only the information mode starts with the notes as its body. In the other single-record
        // modes the notes field is merely preselected, and checking the box later fetches its
        // text.
        chbCuerpo->setChecked(mode_ == smInfo && cbCampoCuerpo->currentIndex() >= 0);
        if (chbCuerpo->isChecked()) FieldChosen(cbCampoCuerpo, chbCuerpo, false);
    } else {
        // With all records there is no single record whose field could supply the subject or the
        // body, so both can only be typed.
        for (QWidget* widget :
             std::initializer_list<QWidget*>{chbAsunto, cbCampoAsunto, chbCuerpo, cbCampoCuerpo})
            widget->setEnabled(false);
    }
    // The embedded document goes with the record's information or its text.
    const bool documentGroup = mode_ == smInfo || mode_ == smRecordText;
    GroupOle->setVisible(documentGroup);
    if (documentGroup && source_.Query != nullptr && source_.Query->FindField("BlobOle") != nullptr)
        FormIconoOle->ShowRecordObject(source_.Query, "BlobOle", LblNumBytesOle);
    else
        LblNumBytesOle->setVisible(false);
    // Both callbacks are tested before HasDocument is called, because a source without a query
    // leaves them empty. The result drives the check box and the name edit, and later code asks
    // whether the box is enabled as well as checked.
    const bool hasDocument =
        documentGroup && source_.HasDocument && source_.SaveDocument && source_.HasDocument();
    chbAdjuntarOle->setEnabled(hasDocument);
    chbAdjuntarOle->setChecked(hasDocument);
    edNombreDocIncrustado->setEnabled(hasDocument);
    edNombreDocIncrustado->setText(hasDocument ? Q(DefaultDocumentName(source_.ProgramTitle)) : QString());
    // Needed once by hand, since the list's itemChanged signal is connected further down, after
    // the items were filled in.
    CountFields();
    edFich->setText(Q(DefaultRecordsFileName(mode_, source_.ProgramTitle, source_.ModuleName,
                                             oneRecord ? 1 : count, source_.ComputerName, Now())));
    const bool archive = mode_ == smRecordArchive || mode_ == smAllArchive;
    // Protection is offered only for an archive and only when the source says there is an access
    // password; where it is offered, it starts switched on.
    chbEncriptarDatos->setEnabled(archive && source_.AccessPassword);
    chbEncriptarDatos->setChecked(chbEncriptarDatos->isEnabled());
    chbExportarHistorial->setEnabled(archive);
    chbExportarHistorial->setChecked(archive);
    BtnSelecDestinatario->setEnabled(static_cast<bool>(source_.SelectRecipient));
    if (mode_ >= smAllArchive) FillGrid();

    // Wiring.
    connect(cbCampoAsunto, qOverload<int>(&QComboBox::activated), this,
            [this] { FieldChosen(cbCampoAsunto, chbAsunto, true); });
    connect(cbCampoCuerpo, qOverload<int>(&QComboBox::activated), this,
            [this] { FieldChosen(cbCampoCuerpo, chbCuerpo, false); });
    // Typing unchecks the box and keeps what is typed.
    connect(edAsunto, &QLineEdit::textEdited, this, [this] {
        // Without the blocker, unchecking would run the toggled handler below, which clears the
        // edit whenever it lacks the focus. textEdited fires for the user's input but not for
        // setText, so filling in a field's value leaves the box checked.
        const QSignalBlocker quiet(chbAsunto);
        chbAsunto->setChecked(false);
    });
    connect(mCuerpo, &QPlainTextEdit::textChanged, this, [this] {
        // QPlainTextEdit has no signal for user input alone: textChanged also fires for text set
        // by code. That is why FieldChosen blocks the editor's signals while it fills the body.
        const QSignalBlocker quiet(chbCuerpo);
        chbCuerpo->setChecked(false);
    });
    // Checking fetches the chosen field's text, or does nothing while no field is selected.
    // Unchecking empties the edit, except while the user is in it.
    connect(chbAsunto, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            FieldChosen(cbCampoAsunto, chbAsunto, true);
        else if (!edAsunto->hasFocus())
            edAsunto->clear();
    });
    connect(chbCuerpo, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            FieldChosen(cbCampoCuerpo, chbCuerpo, false);
        else if (!mCuerpo->hasFocus())
            mCuerpo->clear();
    });
    connect(BtnSelecDestinatario, &QPushButton::clicked, this, [this] {
        std::string name;
        std::vector<std::string> addresses;
        // When nothing is selected, the recipient and address already entered stay as they are.
        if (!source_.SelectRecipient || !source_.SelectRecipient(name, addresses)) return;
        edDestinoEmail->setText(Q(name));
        cbMail->clear();
        for (const std::string& address : addresses)
            cbMail->addItem(Q(address));
        // The first address is proposed at once; a contact without addresses leaves the box empty,
        // which keeps the Para, Cc and Cco buttons disabled.
        cbMail->setCurrentIndex(addresses.empty() ? -1 : 0);
        UpdateButtons();
    });
    connect(cbMail, &QComboBox::currentTextChanged, this, [this] { UpdateButtons(); });
    connect(BtnTo, &QPushButton::clicked, this, [this] { AddRecipient(rcTo); });
    connect(BtnCc, &QPushButton::clicked, this, [this] { AddRecipient(rcCc); });
    connect(BtnBcc, &QPushButton::clicked, this, [this] { AddRecipient(rcBcc); });
    // Changing a check mark counts as an item change, so the two buttons below need no call to
    // CountFields; it runs for each item whose mark changes.
    connect(lbCampos, &QListWidget::itemChanged, this, [this] { CountFields(); });
    connect(BtnTodos, &QPushButton::clicked, this, [this] {
        for (int i = 0; i < lbCampos->count(); ++i)
            lbCampos->item(i)->setCheckState(Qt::Checked);
    });
    connect(BtnNinguno, &QPushButton::clicked, this, [this] {
        for (int i = 0; i < lbCampos->count(); ++i)
            lbCampos->item(i)->setCheckState(Qt::Unchecked);
    });
    connect(BtnSiguiente, &QPushButton::clicked, this, [this] { BtnSiguienteClick(); });
    connect(BtnAnterior, &QPushButton::clicked, this, [this] { BtnAnteriorClick(); });
    connect(BtnAceptar, &QPushButton::clicked, this, [this] { BtnAceptarClick(); });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { CloseForm(); });
    // The form cannot be closed while BtnAceptarClick is inside Send, which uses the form's query
    // and widgets.
    OnCloseQuery = [this](bool& canClose) { canClose = !busy_; };
    // Puts the query back as soon as the form closes. The destructor calls RestoreQuery again for
    // endings that don't pass through here, and restored_ makes the second call do nothing.
    OnClose = [this](TCloseAction&) { RestoreQuery(); };
    GoTo(0);
}

TFormEnviarEmail::~TFormEnviarEmail() {
    RestoreQuery();
}

// Leaves the query as the constructor found it: closed if the form opened it, otherwise on the
// bookmarked record. Only the first call acts, so later moves by the caller are not undone when
// the form is destroyed.
void TFormEnviarEmail::RestoreQuery() {
    if (restored_ || source_.Query == nullptr) return;
    restored_ = true;
    // Detached first, so the grid doesn't follow the query while it closes or moves. It also
    // matters in the destructor: gridSource_ is destroyed before Qt deletes the child widgets, and
    // the grid must not still point to it.
    GridDatos->SetDataSource(nullptr);
    TDataSet& query = *source_.Query;
    if (openedQuery_) {
        if (query.Active()) query.Close();
        return;
    }
    if (hasBookmark_ && query.Active()) try {
            query.GotoBookmark(bookmark_);
        } catch (...) {
            // The record went away meanwhile: the query stays where it is.
        }
}

// The page names from SendRecordsPages set the order, and each is matched against the object names
// given in the constructor. A name without a matching widget is skipped silently, so the two must
// be kept equal.
std::vector<QWidget*> TFormEnviarEmail::Pages() const {
    std::vector<QWidget*> pages;
    for (const std::string& name : SendRecordsPages(mode_))
        for (QWidget* page : {tsDatos, tsInfoBasica, tsDestino, tsFormatoTexto, tsDirectorio})
            if (page->objectName() == Q(name)) pages.push_back(page);
    return pages;
}

// Takes a position within Pages(), not within the stack. Positions past either end stop at the
// first or last page; the mode must have at least one page, as the upper bound is the page count
// minus one.
void TFormEnviarEmail::GoTo(int index) {
    const std::vector<QWidget*> pages = Pages();
    index = std::clamp(index, 0, int(pages.size()) - 1);
    PageControl->setCurrentWidget(pages[std::size_t(index)]);
    UpdateButtons();
}

// Derives the state of the buttons from the current page, busy_ and the typed address, so call it
// after changing any of these. With three pages, position 0 enables only Siguiente, position 1
// Anterior and Siguiente, and position 2 Anterior and BtnAceptar.
void TFormEnviarEmail::UpdateButtons() {
    const std::vector<QWidget*> pages = Pages();
    const auto at = std::find(pages.begin(), pages.end(), PageControl->currentWidget()) - pages.begin();
    BtnAnterior->setEnabled(!busy_ && at > 0);
    BtnSiguiente->setEnabled(!busy_ && at + 1 < long(pages.size()));
    BtnAceptar->setEnabled(!busy_ && at + 1 == long(pages.size()));
    BtnCancelar->setEnabled(!busy_);
    const bool address = !busy_ && !cbMail->currentText().trimmed().isEmpty();
    for (QPushButton* button : {BtnTo, BtnCc, BtnBcc})
        button->setEnabled(address);
}

void TFormEnviarEmail::BtnSiguienteClick() {
    const std::vector<QWidget*> pages = Pages();
    const auto at = std::find(pages.begin(), pages.end(), PageControl->currentWidget()) - pages.begin();
    // A page that fails its check has already shown its message, so the wizard just stays where it
    // is.
    if (!LeavePage(PageControl->currentWidget())) return;
    GoTo(int(at) + 1);
}

void TFormEnviarEmail::BtnAnteriorClick() {
    const std::vector<QWidget*> pages = Pages();
    const auto at = std::find(pages.begin(), pages.end(), PageControl->currentWidget()) - pages.begin();
    GoTo(int(at) - 1);
}

// Tells whether an address was typed but not yet put in a list. The combo box keeps its text after
// AddRecipient, so text alone proves nothing; the lists have to be searched too.
bool TFormEnviarEmail::AddressPending() const {
    const std::string typed = S(cbMail->currentText().trimmed());
    if (typed.empty()) return false;
    // Stripped in the same way as in AddRecipient, so the text is compared in the form in which it
    // was handed to the lists.
    const std::string address = StripAddressLabel(typed);
    for (const auto* list : {&recipients_.To, &recipients_.Cc, &recipients_.Bcc})
        if (std::find(list->begin(), list->end(), address) != list->end()) return false;
    return true;
}

// Returns false after telling the user what is missing. Besides the forward button,
// BtnAceptarClick calls it with tsDestino, whatever page is showing, to reuse the message about a
// pending address.
bool TFormEnviarEmail::LeavePage(QWidget* page) {
    if (page == tsInfoBasica && chbAdjuntarOle->isEnabled() && chbAdjuntarOle->isChecked()) {
        // CheckDocumentName returns a text only when there is something to object to; the name
        // matters only if the document is to be attached.
        if (const auto warning = CheckDocumentName(S(edNombreDocIncrustado->text()))) {
            ui::CurrentDialogs().ShowMessageBox("", *warning, ui::kBoxWarning);
            edNombreDocIncrustado->setFocus();
            return false;
        }
    }
    if (page == tsDestino && AddressPending()) {
        ui::CurrentDialogs().ShowMessageBox("",
                                            "Vous devez assigner l'adresse de courrier électronique que vous "
                                            "avez saisi à une liste de destinataires.",
                                            ui::kBoxWarning);
        cbMail->setFocus();
        return false;
    }
    if (page == tsFormatoTexto) {
        bool any = false;
        for (int i = 0; i < lbCampos->count(); ++i)
            any = any || lbCampos->item(i)->checkState() == Qt::Checked;
        if (!any) {
            ui::CurrentDialogs().ShowMessageBox("", "Il faut sélectionner des champs de la base de données",
                                                ui::kBoxError);
            return false;
        }
    }
    return true;
}

// The combo boxes hold display names, so the name is mapped back to a field name first. If two
// fields share a display name, the first that the query has is used. Without an open query, a
// record or a match the result is empty.
std::string TFormEnviarEmail::FieldText(const QString& displayName) const {
    if (source_.Query == nullptr || !source_.Query->Active() || source_.Query->IsEmpty()) return {};
    for (const TMergeField& field : source_.Fields)
        if (Q(field.DisplayName) == displayName)
            if (const TField* found = source_.Query->FindField(field.FieldName)) return found->AsString();
    return {};
}

// Copies the chosen field of the current record into the subject or the body. It does nothing
// unless the box is checked and a field is selected, so picking a field with the box off leaves
// the typed text alone.
void TFormEnviarEmail::FieldChosen(QComboBox* combo, QCheckBox* box, bool subject) {
    if (!box->isChecked() || combo->currentIndex() < 0) return;
    const QString text = Q(FieldText(combo->currentText()));
    if (subject) {
        edAsunto->setText(text);
    } else {
        // Otherwise setPlainText would emit textChanged, whose handler would uncheck the very box
        // that asked for this text.
        const QSignalBlocker quiet(mCuerpo);
        mCuerpo->setPlainText(text);
    }
}

void TFormEnviarEmail::CountFields() {
    int checked = 0;
    for (int i = 0; i < lbCampos->count(); ++i)
        checked += lbCampos->item(i)->checkState() == Qt::Checked ? 1 : 0;
    LblNumCampos->setText(QStringLiteral("%1 champ(s) choisi(s)").arg(checked));
}

void TFormEnviarEmail::FillGrid() {
    TDataSet* query = source_.Query;
    if (query == nullptr || !query->Active()) return;
    // One column, the title field under its own name; the grid reads the
    // query where it stands and the window puts the query back at the end.
    const TField* title = query->FindField(source_.TitleField);
    // If the query lacks the title field, its plain name serves as the column heading.
    GridDatos->SetColumns({{source_.TitleField, title != nullptr ? title->DisplayName() : source_.TitleField}});
    gridSource_ = std::make_unique<TDataSource>(nullptr);
    gridSource_->SetDataSet(query);
    GridDatos->SetDataSource(gridSource_.get());
}

// The list box and the matching list in recipients_ must stay parallel, since RemoveRecipient
// deletes from both by row number. So a row is added only if recipients_ accepts the address.
void TFormEnviarEmail::AddRecipient(int kind) {
    const std::string typed = S(cbMail->currentText().trimmed());
    if (typed.empty()) return;
    const std::string address = StripAddressLabel(typed);
    if (recipients_.Add(kind, address, S(edDestinoEmail->text().trimmed()))) {
        QListWidget* list = kind == rcTo ? lbTo : kind == rcCc ? lbCc : lbBcc;
        list->addItem(Q(address));
        list->setCurrentRow(list->count() - 1);
    }
    // Disabled because this text has now been dealt with; a change of address or page runs
    // UpdateButtons, which decides again.
    for (QPushButton* button : {BtnTo, BtnCc, BtnBcc})
        button->setEnabled(false);
}

void TFormEnviarEmail::RemoveRecipient(QListWidget* list) {
    const int row = list->currentRow();
    if (row < 0) return;
    // Uses the row before the item is taken out, while both lists still have the same numbering.
    recipients_.Remove(list == lbTo ? rcTo : list == lbCc ? rcCc : rcBcc, row);
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete list->takeItem(row);
    // Selects the line that moved up, or the new last one, so repeated deletes work: removing row
    // 2 of three leaves two lines and selects row 1.
    if (list->count() > 0) list->setCurrentRow(std::min(row, list->count() - 1));
}

// Turns the widgets into a request and sends it. On success the form is accepted; otherwise it
// stays open with everything entered, ready for another try.
void TFormEnviarEmail::BtnAceptarClick() {
    if (AddressPending()) {
        LeavePage(tsDestino);
        return;
    }
    TSendRecordsRequest request;
    request.Mode = mode_;
    request.Subject = S(edAsunto->text());
    request.Body = S(mCuerpo->toPlainText());
    request.Recipients = recipients_;
    request.IncludeNames = chbIncluirNombres->isChecked();
    // A box can be disabled and still checked, so both states are tested, here and for the two
    // archive options below.
    if (chbAdjuntarOle->isEnabled() && chbAdjuntarOle->isChecked()) {
        request.DocumentName = S(edNombreDocIncrustado->text());
        request.SaveDocument = source_.SaveDocument;
    }
    // The request receives pointers to these two objects. They are declared outside the block
    // below so that they still exist when Send runs.
    TListFieldChoice fields(*lbCampos, source_.Fields);
    TBarProgress progress(*ProgressBar);
    // The information mode has no data file, so the file name, query, format and progress are not
    // filled in for it.
    if (mode_ != smInfo) {
        request.FileName = S(edFich->text().trimmed());
        request.Query = source_.Query;
        if (source_.Query != nullptr && source_.Query->Active() && !source_.Query->IsEmpty())
            if (const TField* id = source_.Query->FindField("IdRegistro")) request.RecordId = id->AsInteger();
        request.Protect = chbEncriptarDatos->isEnabled() && chbEncriptarDatos->isChecked();
        request.History = chbExportarHistorial->isEnabled() && chbExportarHistorial->isChecked();
        const QString other = edSeparador->text();
        // The tab wins if chosen, then the other character if one was typed, and a semicolon is
        // left for everything else. Choosing rbOtro with an empty edit therefore gives ';'.
        request.Separator = rbTabulador->isChecked()                  ? '\t'
                            : rbOtro->isChecked() && !other.isEmpty() ? other.toLatin1().at(0)
                                                                      : ';';
        // A null character stands for no delimiter. With the box checked but the edit empty, the
        // double quote is used.
        request.Delimiter = !cbDelimTexto->isChecked()       ? '\0'
                            : edDelimTexto->text().isEmpty() ? '"'
                                                             : edDelimTexto->text().toLatin1().at(0);
        request.FieldNames = chbNombresCampos->isChecked();
        request.Fields = &fields;
        request.Progress = &progress;
    }
    TSendRecords sender(source_.TempFolder, *source_.Program, Avisos::CurrentBoxes(), source_.WriteArchive);
    // Set before UpdateButtons, which then disables the navigation, cancel and address buttons for
    // as long as Send runs.
    busy_ = true;
    UpdateButtons();
    bool sent = false;
    try {
        sent = sender.Send(request);
    } catch (...) {
        // Without this reset an exception would leave a form whose buttons are dead and which
        // refuses to close. The exception itself goes on to the caller.
        busy_ = false;
        UpdateButtons();
        throw;
    }
    busy_ = false;
    UpdateButtons();
    if (!sent) {
        if (mode_ != smInfo) edFich->setFocus();
        return;
    }
    hide();
    accept();
}

// The form gets its own copy of the source, but the copy points to the caller's query, so opening
// it or moving in it is visible outside until RestoreQuery has run.
void EnviarRegistrosEmail(int mode, const TSendRecordsSource& source) {
    auto form = MakeForm<TFormEnviarEmail>(mode, source);
    ui::CurrentDialogs().ExecModal(*form);
}

// Makes a source for one module of the data module. The callbacks keep a reference to the module
// and a pointer to its query, so the source must not outlive either.
TSendRecordsSource DataModuleSendRecordsSource(TFormModuloDatos& module, int moduleNumber,
                                               const std::string& titleField, TArchiveWriter writeArchive) {
    TSendRecordsSource source;
    source.Query = module.GetModuleQuery(moduleNumber);
    source.ModuleName = ModuleName(moduleNumber);
    // An empty titleField selects the module's standard title field.
    source.TitleField = titleField.empty() ? TFormModuloDatos::GetTitleFieldName(moduleNumber) : titleField;
    source.NotesField = TFormModuloDatos::GetNotesFieldName(moduleNumber);
    // Without a query the field list and both document callbacks stay empty, and the form then
    // offers no fields and no attachment.
    if (source.Query)
        source.Fields = MergeFieldsOf(*source.Query, [&module](const TDataSet& query, TStrings& list) {
            module.ListExportFields(query, list);
        });
    source.AccessPassword = Comun::Options().PasswordStored;
    source.ProgramTitle = Versiones::GetProgramTitle();
    source.ComputerName = ComputerName();
    source.TempFolder = Constantes::GetTempFolder();
    source.WriteArchive = std::move(writeArchive);
    if (TDataSet* query = source.Query) {
        source.HasDocument = [query] {
            // Reads the flag field instead of the document itself. Whether the query is open is
            // tested at each call, because the callback is created before the form may open the
            // query.
            const TField* flag = query->Active() ? query->FindField("fBlobOle") : nullptr;
            return flag != nullptr && flag->AsBoolean();
        };
        // The document as its own file; bytes that are no document of ours
        // are left out of the message.
        source.SaveDocument = [query](const std::string& path) {
            const TField* field = query->Active() ? query->FindField("BlobOle") : nullptr;
            if (field == nullptr || field->IsNull()) return false;
            const std::optional<IconoOle::TOleDocument> document =
                IconoOle::DecodeOleDocument(field->AsString());
            // A missing or null field and bytes that can't be decoded return false before the file
            // is opened, so an existing file at that path is not truncated for nothing.
            if (!document) return false;
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(document->Bytes.data(), static_cast<std::streamsize>(document->Bytes.size()));
            // Flushing pushes buffered bytes out, so a full disk shows up in the result. A file
            // that couldn't be opened also ends here as false, since the stream stays in its
            // failed state.
            return static_cast<bool>(out.flush());
        };
    }
    auto locate = comms::ContactLocator(module);
    // Returns false without touching name or addresses when no contact comes back. Otherwise both
    // are replaced, and the address list may turn out empty.
    source.SelectRecipient = [&module, locate](std::string& name, std::vector<std::string>& addresses) {
        TDataSet* contact = locate();
        if (contact == nullptr) return false;
        name = contact->FieldByName("Nombre")->AsString();
        TStringList lines;
        module.ListContactEmails(*contact, lines, true);
        addresses.clear();
        for (int i = 0; i < lines.Count(); ++i)
            addresses.push_back(lines[i]);
        return true;
    };
    return source;
}

}  // namespace vesora
