// The bulk e-mail wizard; see mail_bulk_wizard.h.
#include "comms/mail_bulk_wizard.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <type_traits>

#include "comms/mail_merge_data.h"
#include "comms/mail_preview.h"
#include "comms/mail_wildcard_windows.h"
#include "comms/window_parts.h"
#include "controls/db_grid.h"
#include "data/data_module.h"
#include "foundation/appearance.h"
#include "foundation/error_log.h"
#include "foundation/forms/edit_looks.h"
#include "foundation/forms/edit_validation_qt.h"
#include "foundation/forms/form_appearance.h"
#include "foundation/internet.h"
#include "foundation/options/comun.h"
#include "foundation/options/data_folders.h"
#include "foundation/program_identity.h"
#include "foundation/text_lines.h"
#include "foundation/windows/shell_services.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/os/formatting.h"
#include "platform/os/string_list.h"
#include "platform/os/text_case.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/screens.h"
#include "platform/ui/ui_services.h"
#include "shell/form_comun.h"
#include "shell/window_routines.h"

namespace vesora {

using ui::Q;
using ui::S;

namespace {

// Leads the user from a source of recipients, a contact query or a text file, through the kind of
// message and its text to the server settings and the sending. What a page settles is read by the
// later ones, so the address list, the token check and the resume offer are worked out on the way
// forward. The run stays on the window thread and only its SMTP exchanges go to a worker; window
// events are processed meanwhile, so handlers can fire in the middle of a run. Server settings and
// resume records live in the program's options and outlast the window.
constexpr int kDefaultPort = 25;
constexpr int kDefaultTimeout = 20;
// A stored time-out has to be greater than this to be used: 5 is kept, while 4 or less is replaced
// by the default of 20.
constexpr int kMinimumStoredTimeout = 4;
// "*": a name without a dot is a file too.
const char* const kAllFiles = "Tous les fichiers (*)";

// Keys of a list that run the window's commands.
class TKeyCommands final : public QObject {
public:
    // The parent is the watched list itself, so Qt deletes the filter together with it. The
    // actions are only pointed at and must exist before the filter is built.
    TKeyCommands(QObject* parent, std::vector<std::pair<int, QAction*>> commands)
        : QObject(parent), commands_(std::move(commands)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        // Any modifier lets the key through to the list. That includes the numeric keypad's Insert
        // and Delete, which Qt reports with a keypad modifier.
        if (key->modifiers() != Qt::NoModifier) return false;
        for (const auto& [code, action] : commands_)
            if (key->key() == code) {
                // The key is swallowed even when its action is disabled, so the list's own
                // handling never sees a key that is bound to a command.
                if (action->isEnabled()) action->trigger();
                return true;
            }
        return false;
    }

private:
    std::vector<std::pair<int, QAction*>> commands_;
};

// Runs each SMTP exchange of a transport on a worker thread while the
// calling (window) thread keeps its event loop running.
class TWorkerTransport final : public TSmtpTransport {
public:
    // Takes ownership of the real transport. Callers see an ordinary blocking transport, so the
    // run needs no knowledge of threads.
    explicit TWorkerTransport(std::unique_ptr<TSmtpTransport> inner) : inner_(std::move(inner)) {}
    bool Connect() override {
        return OnWorker([this] { return inner_->Connect(); });
    }
    bool Connected() const override { return inner_->Connected(); }
    TSmtpSendResult Send(const std::string& from, const std::vector<std::string>& recipients,
                         const std::string& message) override {
        // Capturing by reference is sound because OnWorker joins the thread before it returns, so
        // the arguments outlive their use on the worker.
        return OnWorker([&] { return inner_->Send(from, recipients, message); });
    }
    void Disconnect() override {
        // OnWorker stores the result in a variable, which cannot be of type void, so this work
        // returns a value that nobody reads.
        OnWorker([this] {
            inner_->Disconnect();
            return true;
        });
    }

private:
    template <class F>
    std::invoke_result_t<F> OnWorker(F work) {
        // The worker writes result or failure first and sets this flag last; the calling thread
        // leaves its event loop only once the flag is set, and reads both after the join. The flag
        // is atomic because both threads touch it while the exchange is going on.
        std::atomic<bool> done{false};
        std::invoke_result_t<F> result{};
        std::exception_ptr failure;
        std::thread worker([&] {
            try {
                result = work();
            } catch (...) {
                // An exception that left the thread function would end the program. It is carried
                // over instead and thrown again on the calling thread, where the run's own
                // handlers can catch it.
                failure = std::current_exception();
            }
            done = true;
        });
        while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        worker.join();
        if (failure) std::rethrow_exception(failure);
        return result;
    }
    std::unique_ptr<TSmtpTransport> inner_;
};

// The fallback covers an empty text, a text that is no whole number and one too large for an int.
// A valid number is returned as it is, zero included, with no check of its range.
int IntOr(const QString& text, int fallback) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

// Takes the moment from the replaceable clock of the ui services, not from the system directly.
// Date and time of day are encoded apart and added up to one value.
TDateTime ClockNow() {
    const ui::LocalDateTime t = ui::CurrentClock().Now();
    return EncodeDate(t.Year, t.Month, t.Day) + EncodeTime(t.Hour, t.Minute, t.Second, t.Millisecond);
}

// The contact of an address list: only tokens bound to the title field reach
// a list (the check sees to it), and they take the list's names.
class TNoContact final : public TMailMergeContact {
public:
    // Returns an empty text for any field, so a list run can go through the same merge as a
    // contact run without a record behind it.
    std::string FieldText(const std::string&) const override { return {}; }
    std::string MemoRows(const std::string&, int) const override { return {}; }
};
// A single object with static lifetime, shared by the list runs and the preview, so a reference to
// it stays valid as long as either needs it.
const TNoContact kNoContact;

// A wildcard table with no rows, for a source without one.
class TNoWildcards final : public TWildcardTable {
public:
    std::optional<TWildcardRow> FindWildcard(const std::string&) override { return std::nullopt; }
};

// Replaces the first %d only and leaves a text without one unchanged. It takes a std::string, so
// texts put together at run time can be passed, as the resume question is.
std::string WithNumber(std::string text, int n) {
    if (const auto at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(n));
    return text;
}

}  // namespace

// Gathers what the wizard needs from the data module. The source keeps a raw pointer to the
// wildcard table and lambdas that refer to the module, so both keepTable and the module have to
// outlive each use of the source. The query may be null, in which case the title's label and the
// field list are not set here.
TBulkMailSource DataModuleBulkMailSource(TFormModuloDatos& module, std::unique_ptr<TWildcardTable>& keepTable) {
    constexpr int kContacts = 2;
    TBulkMailSource source;
    source.Query = module.GetModuleQuery(kContacts);
    source.AddressOf = [&module](TDataSet& query) { return module.GetContactMainEmail(query); };
    source.ModuleName = ModuleName(kContacts);
    source.TitleField = TFormModuloDatos::GetTitleFieldName(kContacts);
    if (source.Query)
        if (const TField* field = source.Query->FindField(source.TitleField)) source.TitleLabel = field->DisplayName();
    if (TDataSet* table = module.DataSet("TblComodines")) keepTable = std::make_unique<TDataSetWildcards>(*table);
    // Null when the module has no wildcard table and the caller's pointer was empty; the wizard
    // then puts a table without rows in its place.
    source.Wildcards = keepTable.get();
    if (source.Query)
        source.Fields = MergeFieldsOf(*source.Query, [&module](const TDataSet& query, TStrings& list) {
            module.ListExportFields(query, list);
        });
    // The field list is copied into the lambda, so this has to come after source.Fields is filled.
    // Without the table the function stays empty, which is how the wizard knows to disable its
    // wildcard command.
    if (TDataSet* table = module.DataSet("TblComodines"))
        source.EditWildcards = [table, fields = source.Fields, &module] { ShowWildcardsWindow(*table, fields, &module); };
    return source;
}

// Mode 1 mails the addresses of a text file, mode 0 the contacts of the query. All four pages and
// the first page of the other mode are built in either case; the mode decides where the window
// starts, which texts it shows and how recipients are read. The values of the fields are not set
// here but in FormShow.
TFormEnviarEmailContactos::TFormEnviarEmailContactos(int mode, TBulkMailSource source, QWidget* owner)
    : tFormBase(owner), mode_(mode), source_(std::move(source)) {
    setObjectName(QStringLiteral("FormEnviarEmailContactos"));
    HelpContext = mode_ == 0 ? 32606 : 32607;
    setWindowTitle(Q(mode_ == 1 ? "Envoyer un e-mail à une liste d'adresses de courrier"
                                : "Envoyer un e-mail aux contacts disponibles"));
    // A caller can supply its own factory and so run the wizard without a real server; the curl
    // transport is used only when none was given.
    if (!source_.MakeTransport)
        source_.MakeTransport = [](const TSmtpSettings& settings) {
            return std::make_unique<TCurlSmtpTransport>(settings);
        };
    if (!source_.Wildcards) {
        ownTable_ = std::make_unique<TNoWildcards>();
        source_.Wildcards = ownTable_.get();
    }
    merge_ = std::make_unique<TMailMerge>(*source_.Wildcards, source_.Fields, source_.TitleField);

    auto* layout = new QVBoxLayout(this);
    LblInfo = new QLabel(this);
    LblInfo->setObjectName(QStringLiteral("LblInfo"));
    LblInfo->setWordWrap(true);
    // A missing or closed query counts as no contacts, the same rule Planned applies later when
    // the run is sized.
    const int count = source_.Query && source_.Query->Active() ? source_.Query->RecordCount() : 0;
    LblInfo->setText(Q(mode_ == 1 ? std::string("Va être envoyé un courrier électronique aux adresses de courrier "
                                                "contenues sur un fichier de texte.")
                                  : WithNumber("Va être envoyé un courrier électronique à la première adresse de "
                                               "courrier des %d contacts présents sur la base de données de \"" +
                                                   source_.ModuleName + "\".",
                                               count)));
    layout->addLayout(comms::PictureAndInfo(this, LblInfo, mode_ == 1 ? epMailList : epMailContacts));
    PageControl = new QStackedWidget(this);
    layout->addWidget(PageControl, 1);
    // Sets the page member before returning its layout, because the widgets made after each call
    // use that member as their parent.
    auto page = [this](QWidget*& w, const char* name) {
        w = new QWidget(PageControl);
        w->setObjectName(QString::fromLatin1(name));
        PageControl->addWidget(w);
        return new QVBoxLayout(w);
    };
    // The edit starts as a child of the window and moves to its page when it is added to that
    // page's layout.
    auto edit = [this](QLineEdit*& e, const char* name) {
        e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };

    // tsDatos
    auto* datos = page(tsDatos, "tsDatos");
    GridDatos = new TDBGrid(tsDatos);
    GridDatos->setObjectName(QStringLiteral("GridDatos"));
    // The grid shows the very query that the run walks with First and Next. That is why FormShow
    // stores a bookmark and the destructor goes back to it.
    gridSource_ = std::make_unique<TDataSource>(nullptr);
    gridSource_->SetDataSet(source_.Query);
    GridDatos->SetDataSource(gridSource_.get());
    GridDatos->SetColumns({{source_.TitleField, source_.TitleLabel}});
    datos->addWidget(GridDatos);

    // tsFichTxt
    auto* fich = page(tsFichTxt, "tsFichTxt");
    rbSoloDirecciones = new QRadioButton(Q("Sólo &direcciones de correo electrónico"), tsFichTxt);
    rbSoloDirecciones->setObjectName(QStringLiteral("rbSoloDirecciones"));
    rbNombresDirecciones =
        new QRadioButton(Q("&Nombres y direcciones separados por este carácter"), tsFichTxt);
    rbNombresDirecciones->setObjectName(QStringLiteral("rbNombresDirecciones"));
    auto* interpretation = new QButtonGroup(this);
    interpretation->addButton(rbSoloDirecciones, aiAddressesOnly);
    interpretation->addButton(rbNombresDirecciones, aiNamesAndAddresses);
    edit(edSeparador, "edSeparador")->setMaxLength(1);
    BtnFich = new QPushButton(Q("&Abrir..."), tsFichTxt);
    BtnFich->setObjectName(QStringLiteral("BtnFich"));
    edit(edFich, "edFich")->setReadOnly(true);
    mFichTxt = new QPlainTextEdit(tsFichTxt);
    mFichTxt->setObjectName(QStringLiteral("mFichTxt"));
    mFichTxt->setReadOnly(true);
    LblNumDirecciones = new QLabel(tsFichTxt);
    fich->addWidget(rbSoloDirecciones);
    auto* sepRow = new QHBoxLayout;
    sepRow->addWidget(rbNombresDirecciones);
    sepRow->addWidget(edSeparador);
    fich->addLayout(sepRow);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(BtnFich);
    fileRow->addWidget(edFich, 1);
    fich->addLayout(fileRow);
    fich->addWidget(mFichTxt, 1);
    fich->addWidget(LblNumDirecciones);
    // Fires only when the button changes state, so FormShow sets the separator's first state
    // itself.
    connect(rbNombresDirecciones, &QRadioButton::toggled, edSeparador, &QLineEdit::setEnabled);
    connect(BtnFich, &QPushButton::clicked, this, [this] {
        TFormComun* comun = FormComun();
        if (comun == nullptr) return;
        const std::string path =
            comun->ChooseFileFor(comun->OpenDlg(), "Sélectionnez un fichier",
                                 "Fichiers de texte (*.txt);;" + std::string(kAllFiles),
                                 Comun::ResolveFolder(Comun::Options().BulkMailLastFolder.Get(), ""));
        // An empty path means that no file was chosen; the lines loaded before then stay in place.
        if (!path.empty()) LoadAddressFile(path);
    });

    // tsComodines
    auto* com = page(tsComodines, "tsComodines");
    rbMismoMensaje =
        new QRadioButton(Q("&Enviar el mismo mensaje a todos los contactos (muy rápido)"), tsComodines);
    rbMismoMensaje->setObjectName(QStringLiteral("rbMismoMensaje"));
    rbPersonalizado =
        new QRadioButton(Q("E&nviar un mensaje personalizado a cada contacto (más lento)"), tsComodines);
    rbPersonalizado->setObjectName(QStringLiteral("rbPersonalizado"));
    auto* kinds = new QButtonGroup(this);
    kinds->addButton(rbMismoMensaje, mkOneToAll);
    kinds->addButton(rbPersonalizado, mkOnePerRecipient);
    LblExplicacion = new QLabel(tsComodines);
    LblExplicacion->setWordWrap(true);
    com->addWidget(rbMismoMensaje);
    com->addWidget(rbPersonalizado);
    com->addWidget(LblExplicacion, 1);
    auto explain = [this] {
        LblExplicacion->setText(ui::ToDisplayText(std::string(
            MessageKind() == mkOneToAll
                ? "Un message identique va être envoyé à tous les destinataires.\r\rCette opération est rapide, car "
                  "on enverra seulement un message vers le serveur SMTP. Les destinataires seront placés dans le "
                  "champ BCC."
                : "Autant de messages que de destinataires vont être envoyés.\r\rCette opération est lente, car il "
                  "faut envoyer plusieurs messages vers le serveur SMTP.")));
    };
    connect(rbMismoMensaje, &QRadioButton::toggled, this, explain);

    // tsMensaje
    auto* msg = page(tsMensaje, "tsMensaje");
    LblTipo = new QLabel(tsMensaje);
    auto* tools = new QToolBar(tsMensaje);
    auto action = [this, tools](QAction*& a, const char* name, const char* caption) {
        a = new QAction(Q(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        tools->addAction(a);
    };
    action(AccComodines, "AccComodines", "Editar comodines");
    action(AccLeerFich, "AccLeerFich", "Abrir un mensaje");
    action(AccGrabarFich, "AccGrabarFich", "Guardar el mensaje");
    action(AccMensajeEjemplo, "AccMensajeEjemplo", "Mensaje de ejemplo");
    action(AccVerMensaje, "AccVerMensaje", "Ver el mensaje");
    action(AccNuevoAttach, "AccNuevoAttach", "Añadir ficheros adjuntos");
    action(AccEliminarAttach, "AccEliminarAttach", "Eliminar el fichero adjunto");
    AccComodines->setEnabled(static_cast<bool>(source_.EditWildcards));
    edit(edAsunto, "edAsunto");
    mCuerpo = new QPlainTextEdit(tsMensaje);
    mCuerpo->setObjectName(QStringLiteral("mCuerpo"));
    lbAttach = new QListWidget(tsMensaje);
    lbAttach->setObjectName(QStringLiteral("lbAttach"));
    lbAttach->setMaximumHeight(80);
    msg->addWidget(LblTipo);
    msg->addWidget(tools);
    auto* subjectRow = new QFormLayout;
    subjectRow->addRow(comms::Caption(this, "LblAsunto", Q("&Asunto:"), edAsunto), edAsunto);
    msg->addLayout(subjectRow);
    msg->addWidget(mCuerpo, 1);
    msg->addWidget(lbAttach);
    connect(AccComodines, &QAction::triggered, this, [this] {
        if (source_.EditWildcards) source_.EditWildcards();
    });
    connect(AccMensajeEjemplo, &QAction::triggered, this, [this] { ShowSampleLetter(); });
    connect(AccVerMensaje, &QAction::triggered, this, [this] { PreviewMessage(); });
    connect(AccLeerFich, &QAction::triggered, this, [this] {
        const std::string path = ReadChosenMessageFile(*mCuerpo);
        if (path.empty()) return;
        // The file's name without its extension becomes the subject, so Offre.txt proposes Offre,
        // but a subject already typed is never replaced.
        if (Trim(S(edAsunto->text())).empty()) edAsunto->setText(Q(std::filesystem::path(path).stem().string()));
    });
    connect(AccGrabarFich, &QAction::triggered, this, [this] {
        if (mCuerpo->toPlainText().isEmpty()) return;
        // The content picks both the filter and the suffix, so an HTML body is offered as a .htm
        // file and a plain one as .txt. The suffix is added by Qt when the typed name has none.
        const bool html = UtilInternet::IsHtmlText(S(mCuerpo->toPlainText()));
        QFileDialog dialog(this, Q("Sélectionner le fichier qui va être enregistré"));
        dialog.setObjectName(QStringLiteral("SaveDialog"));
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilters({Q(html ? "Fichiers HTML (*.htm *.html)" : "Fichiers de texte (*.txt)"), Q(kAllFiles)});
        dialog.setDefaultSuffix(html ? "htm" : "txt");
        dialog.selectFile(edAsunto->text());
        if (ui::CurrentDialogs().ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
        const std::string path = S(dialog.selectedFiles().front());
        // Written in binary mode so that the line ends go out as they are in the text, with no
        // translation by the stream.
        std::ofstream(path, std::ios::binary) << S(mCuerpo->toPlainText());
        Comun::Options().BulkMailLastFolder = std::filesystem::path(path).parent_path().string();
    });
    connect(AccNuevoAttach, &QAction::triggered, this, [this] {
        QFileDialog dialog(this, Q("Sélectionnez un ou plusieurs fichiers"));
        dialog.setObjectName(QStringLiteral("OpenDialog"));
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setNameFilters({Q(kAllFiles)});
        dialog.setDirectory(Q(Comun::ResolveFolder(Comun::Options().BulkMailAttachmentsFolder.Get(), "")));
        if (ui::CurrentDialogs().ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        // Attachments remember a folder of their own, apart from the one shared by address files
        // and messages.
        Comun::Options().BulkMailAttachmentsFolder =
            std::filesystem::path(S(dialog.selectedFiles().front())).parent_path().string();
        for (const QString& file : dialog.selectedFiles()) lbAttach->addItem(file);
        // The tool tip is rebuilt from the whole list and not just extended, so it also shows the
        // files added by earlier dialogs.
        QStringList all;
        for (int i = 0; i < lbAttach->count(); ++i) all << lbAttach->item(i)->text();
        lbAttach->setToolTip(all.join('\n'));
    });
    connect(AccEliminarAttach, &QAction::triggered, this, [this] {
        // takeItem hands the item over to the caller, hence the delete. With no current row it
        // returns null, and deleting null does nothing.
        delete lbAttach->takeItem(lbAttach->currentRow());
        QStringList all;
        for (int i = 0; i < lbAttach->count(); ++i) all << lbAttach->item(i)->text();
        lbAttach->setToolTip(all.join('\n'));
    });

    // tsConfig
    auto* cfgPage = page(tsConfig, "tsConfig");
    auto* form = new QFormLayout;
    // The edit has to be created before Caption runs, because the caption is handed the widget
    // that e points to. The lambda for creating edits is held by reference, so this one is for use
    // inside the constructor only.
    auto row = [this, form, &edit](const char* label, const char* caption, QLineEdit*& e, const char* name) {
        edit(e, name);
        form->addRow(comms::Caption(this, label, Q(caption), e), e);
    };
    row("LblHost", "Servidor &SMTP:", edHost, "edHost");
    row("LblPuerto", "&Puerto:", edPuerto, "edPuerto");
    row("LblUsuario", "&Usuario:", edUsuario, "edUsuario");
    row("LblPassword", "&Password:", edPassword, "edPassword");
    chbVerPassword = new QCheckBox(Q("&Ver la password"), tsConfig);
    chbVerPassword->setObjectName(QStringLiteral("chbVerPassword"));
    form->addRow(QString(), chbVerPassword);
    row("LblNombre", "N&ombre del remitente:", edNombre, "edNombre");
    row("LblEmail", "&Dirección del remitente:", edEmail, "edEmail");
    row("LblReplyTo", "Dirección de &respuesta:", edReplyTo, "edReplyTo");
    row("LblTimeout", "&Tiempo de espera (segundos):", edTimeout, "edTimeout");
    chbIgnorarErrores = new QCheckBox(Q("&Ignorar los errores de transmisión"), tsConfig);
    chbIgnorarErrores->setObjectName(QStringLiteral("chbIgnorarErrores"));
    form->addRow(QString(), chbIgnorarErrores);
    // Built by hand instead of through the row helper, because the label is kept in a member: it
    // is hidden and shown together with its edit, depending on whether there is a run to resume.
    LblNumRegIni = new QLabel(Q("Me&nsaje inicial:"), tsConfig);
    LblNumRegIni->setObjectName(QStringLiteral("LblNumRegIni"));
    form->addRow(LblNumRegIni, edit(edNumRegIni, "edNumRegIni"));
    LblNumRegIni->setBuddy(edNumRegIni);
    // Seven digits reach 9999999 at most, which always fits an int, so the start number cannot
    // fail to convert for being too large.
    edNumRegIni->setMaxLength(7);
    cfgPage->addLayout(form);
    ProgressBar = new QProgressBar(tsConfig);
    LblAccion = new QLabel(tsConfig);
    LblAccion->setObjectName(QStringLiteral("LblAccion"));
    ImagenTipo = new QLabel(tsConfig);
    ImagenTipo->setObjectName(QStringLiteral("ImagenTipo"));
    auto* progress = new QVBoxLayout;
    progress->addWidget(ProgressBar);
    progress->addWidget(LblAccion);
    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(ImagenTipo, 0, Qt::AlignTop);
    progressRow->addLayout(progress, 1);
    cfgPage->addLayout(progressRow);
    connect(chbVerPassword, &QCheckBox::toggled, this, [this](bool visible) {
        edPassword->setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password);
    });
    // These are the four fields that UpdateButtons needs filled before sending is allowed. The
    // buttons do not exist yet at this point, so no text may be set in these edits before the end
    // of the constructor.
    for (QLineEdit* e : {edHost, edPuerto, edTimeout, edUsuario})
        connect(e, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });

    // buttons
    auto* buttons = new QHBoxLayout;
    auto button = [this, buttons](QPushButton*& b, const char* name, const char* caption) {
        b = new QPushButton(Q(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        // In a dialog, Qt makes push buttons auto-default, and Enter in an edit could then press
        // one of them. Turning it off keeps Enter from moving between pages or starting a run.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    };
    buttons->addStretch(1);
    button(BtnAnterior, "BtnAnterior", "&Anterior");
    button(BtnSiguiente, "BtnSiguiente", "&Siguiente");
    button(BtnAceptar, "BtnAceptar", "En&viar el mensaje");
    button(BtnCancelar, "BtnCancelar", "&Cancelar");
    layout->addLayout(buttons);
    connect(BtnAnterior, &QPushButton::clicked, this, [this] { BtnAnteriorClick(); });
    connect(BtnSiguiente, &QPushButton::clicked, this, [this] { BtnSiguienteClick(); });
    connect(BtnAceptar, &QPushButton::clicked, this, [this] { BtnAceptarClick(); });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { BtnCancelarClick(); });

    // Insert and Delete in the attachment list add and remove files.
    lbAttach->installEventFilter(
        new TKeyCommands(lbAttach, {{Qt::Key_Insert, AccNuevoAttach}, {Qt::Key_Delete, AccEliminarAttach}}));
    // Numbers only in the port, the time-out and the start; the edits take
    // the editable colour (the file's name and lines are only shown) and
    // highlight as they take the focus.
    for (QLineEdit* number : {edPuerto, edTimeout, edNumRegIni})
        UtilSistema::AttachNumberValidation(number, false, false);
    UtilSistema::ColorContainerEdits(PageControl, 1);
    // Has to follow the colouring of the whole page control, which covers these two read-only
    // fields as well and would undo this if it came later.
    UtilSistema::SetControlEditable(edFich, 0, false);
    UtilSistema::SetControlEditable(mFichTxt, 0, false);
    UtilSistema::AttachFocusHighlight(this);
    TFormComun::AddSizeGrip(*this);

    resize(640, 520);
    OnShow = [this] { FormShow(); };
    OnCloseQuery = [this](bool& canClose) { FormCloseQuery(canClose); };
    // The window's placement is stored at each close, whether or not anything was sent; the
    // sending options are stored only by SaveSettings.
    OnClose = [this](TCloseAction&) { Comun::SaveFormPlacement(*this, Comun::Options().BulkMailPlacement); };
    FinishCreation();
}

TFormEnviarEmailContactos::~TFormEnviarEmailContactos() {
    // Puts the query back on the record it showed when the window opened, since a run leaves it
    // elsewhere. This is tried only when a bookmark was taken and the query is still open.
    if (hasBookmark_ && source_.Query && source_.Query->Active()) {
        // An exception leaving a destructor would end the program, so a failed jump has to be
        // swallowed here.
        try {
            source_.Query->GotoBookmark(bookmark_);
        } catch (...) {
            // The record may be gone; the query stays where it is.
        }
    }
}

// Loads the fields from the options. The choices of message kind, file interpretation, separator
// and error handling are restored only when the user has asked for choices to be remembered; the
// server and sender fields are filled in every case.
void TFormEnviarEmailContactos::FormShow() {
    const TOptionRecord& options = Comun::Options();
    const bool remember = options.chbParamVentanas;
    const int kind = remember ? options.rgTipoEmail.Get() : int(mkOnePerRecipient);
    (kind == mkOneToAll ? rbMismoMensaje : rbPersonalizado)->setChecked(true);
    (remember && options.rgFichTxt.Get() == aiNamesAndAddresses ? rbNombresDirecciones : rbSoloDirecciones)
        ->setChecked(true);
    // When addresses only is the stored choice, the other button never changes state and its
    // signal does not fire, which would leave the separator enabled.
    edSeparador->setEnabled(rbNombresDirecciones->isChecked());
    const char separator = remember ? char(options.BulkMailSeparator) : ';';
    // A stored null character stands for an empty field and is shown as one; ParseAddressLines is
    // then given a semicolon.
    edSeparador->setText(separator ? QString(QChar(separator)) : QString());
    chbIgnorarErrores->setChecked(remember && options.BulkMailIgnoreErrors);
    LblAccion->clear();
    edNumRegIni->setText(QStringLiteral("1"));
    edNumRegIni->hide();
    LblNumRegIni->hide();
    edHost->setText(Q(options.SmtpHost.Get()));
    // A stored port of zero or less falls back to 25.
    edPuerto->setText(QString::number(options.SmtpPort > 0 ? int(options.SmtpPort) : kDefaultPort));
    edUsuario->setText(Q(options.SmtpUser.Get()));
    edPassword->setText(Q(options.SmtpPassword.Get()));
    edNombre->setText(Q(options.SenderName.Get()));
    edEmail->setText(Q(options.SenderAddress.Get()));
    edReplyTo->setText(Q(options.ReplyToAddress.Get()));
    edTimeout->setText(
        QString::number(options.SmtpReadTimeout > kMinimumStoredTimeout ? int(options.SmtpReadTimeout) : kDefaultTimeout));
    // The password starts visible only when none is stored, so that a new one can be read while it
    // is typed.
    chbVerPassword->setChecked(edPassword->text().isEmpty());
    // Set directly because the box is unchecked from the start: with a stored password its state
    // does not change, no signal comes, and the edit would show the password in clear.
    edPassword->setEchoMode(chbVerPassword->isChecked() ? QLineEdit::Normal : QLineEdit::Password);
    if (source_.Query && source_.Query->Active()) {
        bookmark_ = source_.Query->GetBookmark();
        hasBookmark_ = true;
    }
    for (QLabel* label : {LblTipo, LblNumDirecciones, LblAccion})
        UtilSistema::SetFontBoldAndColor(label, true, UtilSistema::kColorNone);
    // Comes after the choices and fields are set, because GoTo refreshes the buttons from them.
    GoTo(mode_ == 1 ? tsFichTxt : tsDatos);
    // The stored size, centred on the window's monitor.
    Comun::RestoreFormPlacement(*this, options.BulkMailPlacement, true);
    setGeometry(ui::PlaceOnMonitor(geometry(), ui::CurrentScreens().MonitorOf(frameGeometry()), 0));
    BtnSiguiente->setFocus();
}

// Only shows the file: its bytes are decoded, split into lines and put in the memo. The lines are
// not parsed here, because the user may still change the interpretation or the separator; that
// happens on Next. The count shown is therefore one of lines, not of usable addresses.
void TFormEnviarEmailContactos::LoadAddressFile(const std::string& path) {
    const auto lines = UtilSistema::SplitTextLines(DecodeMailText(comms::ReadWholeFile(path)));
    QStringList text;
    for (const auto& line : lines) text << Q(line);
    mFichTxt->setPlainText(text.join('\n'));
    edFich->setText(Q(path));
    LblNumDirecciones->setText(Q(WithNumber("(%d adresses de courrier)", int(lines.size()))));
    Comun::Options().BulkMailLastFolder = std::filesystem::path(path).parent_path().string();
}

int TFormEnviarEmailContactos::MessageKind() const {
    return rbMismoMensaje->isChecked() ? mkOneToAll : mkOnePerRecipient;
}

// For a file this is the parsed list, so it is right only once the file page has been left with
// Next. It counts lines or records, usable or not, just as the resume record does.
int TFormEnviarEmailContactos::Planned() const {
    if (mode_ == 1) return int(list_.Addresses.size());
    return source_.Query && source_.Query->Active() ? source_.Query->RecordCount() : 0;
}

// Tells the token check how much a recipient can supply. One text for all allows no field at all,
// contacts allow any, and a list allows the title field provided it was read with names. Names
// holds an entry per line in that interpretation, even if each is empty, so the choice of
// interpretation decides and not the content.
int TFormEnviarEmailContactos::CheckLevel() const {
    if (MessageKind() == mkOneToAll) return wlNoFields;
    if (mode_ == 0) return wlAny;
    return list_.Names.empty() ? wlNoFields : wlTitleOnly;
}

std::vector<std::string> TFormEnviarEmailContactos::BodyLines() const {
    return UtilSistema::SplitTextLines(S(mCuerpo->toPlainText()));
}

// The page is switched before UpdateButtons runs, because that method reads the current page. The
// headline of the message page is worded anew at each visit, since the kind or the list may have
// changed in between.
void TFormEnviarEmailContactos::GoTo(QWidget* page) {
    PageControl->setCurrentWidget(page);
    if (page == tsMensaje) {
        LblTipo->setText(Q(MessageKind() == mkOneToAll ? std::string("Un seul message va être envoyé")
                                                       : WithNumber("Des %d messages vont être envoyés", Planned())));
        edAsunto->setFocus();
    }
    UpdateButtons();
}

// Works out the three buttons from the page, the sending state and the four required fields, so it
// has to be called after any of these changes. While a run is going all three are off; Cancel is
// left alone, since it is the way to stop the run.
void TFormEnviarEmailContactos::UpdateButtons() {
    QWidget* page = PageControl->currentWidget();
    const bool busy = Sending();
    BtnAnterior->setEnabled(!busy && page != tsDatos && page != tsFichTxt);
    BtnSiguiente->setEnabled(!busy && page != tsConfig);
    const bool filled = !Trim(S(edHost->text())).empty() && !Trim(S(edPuerto->text())).empty() &&
                        !Trim(S(edTimeout->text())).empty() && !Trim(S(edUsuario->text())).empty();
    BtnAceptar->setEnabled(!busy && page == tsConfig && filled);
}

void TFormEnviarEmailContactos::BtnSiguienteClick() {
    QWidget* page = PageControl->currentWidget();
    if (page == tsDatos) {
        GoTo(tsComodines);
    } else if (page == tsFichTxt) {
        if (mFichTxt->toPlainText().isEmpty()) {
            ui::CurrentDialogs().ShowMessageBox("", "La liste d'adresses est vide", ui::kBoxWarning);
            return;
        }
        const std::string sep = S(edSeparador->text());
        // Parsed again at each pass from the memo's text, so going back and changing the
        // interpretation or separator takes effect. An empty separator is passed on as a
        // semicolon.
        list_ = ParseAddressLines(UtilSistema::SplitTextLines(S(mFichTxt->toPlainText())),
                                  rbNombresDirecciones->isChecked() ? aiNamesAndAddresses : aiAddressesOnly,
                                  sep.empty() ? ';' : sep[0]);
        GoTo(tsComodines);
    } else if (page == tsComodines) {
        GoTo(tsMensaje);
    } else if (page == tsMensaje) {
        if (LeaveMessagePage()) {
            GoTo(tsConfig);
            // One envelope for one message to all, a personal one for one each.
            ImagenTipo->setPixmap(
                EditPictures().Image(MessageKind() == mkOneToAll ? epMail : epMailContacts));
            // One message to all has a single outcome, so there are no errors to ignore and go on
            // from.
            chbIgnorarErrores->setEnabled(MessageKind() == mkOnePerRecipient);
            // Has to wait until kind and list are settled, since both the message kind and the
            // planned count are compared with the stored record.
            OfferResume();
        }
    }
}

// Going back checks nothing and keeps what was entered. The start number is worked out afresh when
// the message page is left again.
void TFormEnviarEmailContactos::BtnAnteriorClick() {
    QWidget* page = PageControl->currentWidget();
    if (page == tsConfig)
        GoTo(tsMensaje);
    else if (page == tsMensaje)
        GoTo(tsComodines);
    else if (page == tsComodines)
        GoTo(mode_ == 1 ? tsFichTxt : tsDatos);
}

// Checks from the plainest fault to the least plain: an empty body stops, an empty subject only
// asks, and a token not allowed for these recipients stops. Each refusal puts the focus on the
// field to change. The run relies on the last check, since one message to all is merged with no
// name of its own.
bool TFormEnviarEmailContactos::LeaveMessagePage() {
    if (Trim(S(mCuerpo->toPlainText())).empty()) {
        ui::CurrentDialogs().ShowMessageBox("", "Le message ne peut pas être laissé vide", ui::kBoxError);
        mCuerpo->setFocus();
        return false;
    }
    if (Trim(S(edAsunto->text())).empty() &&
        !ui::CurrentDialogs().AskQuestion("", "L'objet du message est vide.\r\rDésirez-vous continuer ?", true,
                                          ui::kBoxConfirmation, 0)) {
        edAsunto->setFocus();
        return false;
    }
    std::string error;
    if (!merge_->VerificarComodines(CheckLevel(), BodyLines(), error)) {
        ui::CurrentDialogs().ShowMessageBox("", error, ui::kBoxError);
        mCuerpo->setFocus();
        return false;
    }
    return true;
}

// Contacts and files have separate records, so a finished file run does not wipe out an
// interrupted contact run. The reference points into the options, so assigning to it changes what
// is saved next.
TBulkMailResume& TFormEnviarEmailContactos::ResumeRecord() {
    TOptionRecord& options = Comun::Options();
    return mode_ == 1 ? options.BulkMailFileResume : options.BulkMailContactsResume;
}

void TFormEnviarEmailContactos::OfferResume() {
    const TBulkMailResume& record = ResumeRecord();
    const int left = ResumableCount(record, MessageKind(), Planned());
    bool resume = false;
    if (left > 0) {
        std::string question =
            "Un envoi incomplet a été réalisé le %s et le nombre d'enregistrements de l'envoi actuel coïncide avec "
            "celui de l'envoi erroné.\r\rDésirez-vous envoyer le message uniquement aux %d des destinataires qui ne "
            "l'ont pas reçu ?";
        // The date goes in first and the count after it; the two markers differ, so neither
        // replacement can take the other's place.
        question.replace(question.find("%s"), 2, DateTimeToStr(record.RunStarted.Get()));
        resume = ui::CurrentDialogs().AskQuestion("", WithNumber(question, left), true, ui::kBoxConfirmation, 0);
    }
    // The record's index is 0-based and the field 1-based: a stop at index 20 shows 21, and the
    // run then passes over the first 20 recipients. Without a resume the field is hidden but still
    // read, so it has to hold 1.
    edNumRegIni->setText(QString::number(resume ? record.StopIndex + 1 : 1));
    edNumRegIni->setVisible(resume);
    LblNumRegIni->setVisible(resume);
}

// Copies the fields into the option record in memory; BtnAceptarClick writes the options out after
// the run.
void TFormEnviarEmailContactos::SaveSettings() {
    TOptionRecord& options = Comun::Options();
    options.rgTipoEmail = std::uint8_t(MessageKind());
    options.rgFichTxt = std::uint8_t(rbNombresDirecciones->isChecked() ? aiNamesAndAddresses : aiAddressesOnly);
    const std::string sep = S(edSeparador->text());
    options.BulkMailSeparator = sep.empty() ? '\0' : sep[0];
    options.BulkMailIgnoreErrors = chbIgnorarErrores->isChecked();
    options.SmtpHost = S(edHost->text());
    options.SmtpPort = IntOr(edPuerto->text(), kDefaultPort);
    options.SmtpUser = S(edUsuario->text());
    options.SmtpPassword = S(edPassword->text());
    options.SenderName = S(edNombre->text());
    options.SenderAddress = S(edEmail->text());
    options.ReplyToAddress = S(edReplyTo->text());
    const int timeout = IntOr(edTimeout->text(), kDefaultTimeout);
    // Shows the value really used, so an empty time-out turns into 20 on the page as well.
    edTimeout->setText(QString::number(timeout));
    options.SmtpReadTimeout = std::uint16_t(timeout);
}

void TFormEnviarEmailContactos::BtnAceptarClick() {
    // The window goes on handling events during an exchange, so this handler could be entered
    // again while a run is under way.
    if (Sending()) return;
    SaveSettings();
    TSmtpSettings settings{S(edHost->text()), IntOr(edPuerto->text(), kDefaultPort), S(edUsuario->text()),
                           S(edPassword->text()), IntOr(edTimeout->text(), kDefaultTimeout)};
    // The wrapper moves each exchange to a worker thread. The run itself, and with it the reading
    // of the query, stays on this thread.
    TWorkerTransport transport(source_.MakeTransport(settings));

    TBulkMailSettings run;
    run.Kind = MessageKind();
    // The check box keeps its tick while it is disabled, so the kind of message has to be tested
    // as well.
    run.IgnoreErrors = run.Kind == mkOnePerRecipient && chbIgnorarErrores->isChecked();
    run.StartNumber = IntOr(edNumRegIni->text(), 1);
    run.Headers = {S(edNombre->text()), Trim(S(edEmail->text())), Trim(S(edReplyTo->text())), S(edAsunto->text()),
                   Versiones::GetProgramTitle()};
    for (int i = 0; i < lbAttach->count(); ++i) run.Attachments.push_back(S(lbAttach->item(i)->text()));
    run.Body = BodyLines();

    std::unique_ptr<TMailRecipients> recipients;
    if (mode_ == 1) {
        recipients = std::make_unique<TListRecipients>(list_.Addresses, list_.Names, kNoContact);
    } else {
        if (!source_.Query) return;
        recipients = std::make_unique<TContactRecipients>(*source_.Query, source_.AddressOf);
    }
    TBulkMailRun bulk(transport, *merge_, *recipients, std::move(run));
    // The callbacks may touch widgets directly because the run calls them on the window thread.
    bulk.OnStatus = [this](const std::string& text) { LblAccion->setText(Q(text)); };
    bulk.OnProgress = [this](int position) { ProgressBar->setValue(position); };
    ProgressBar->setRange(0, Planned());
    // Freezes the settings while they are in use. Cancel lies outside this page and so can still
    // be clicked.
    tsConfig->setEnabled(false);
    // The cancel and close handlers reach the run through this pointer to a local object, which is
    // valid only while bulk exists.
    run_ = &bulk;
    UpdateButtons();
    try {
        lastResult_ = bulk.Run(ClockNow);
    } catch (const EMailAttachment& error) {
        run_ = nullptr;
        tsConfig->setEnabled(true);
        UpdateButtons();
        ui::CurrentDialogs().ShowMessageBox("", std::string("Le fichier joint ne peut pas être lu :\r\r") + Excepciones::UserText(error),
                                            ui::kBoxError);
        // The window stays open so the attachments can be changed, and the stored resume record is
        // left as it was.
        return;
    } catch (const EMailAddress& error) {
        run_ = nullptr;
        tsConfig->setEnabled(true);
        UpdateButtons();
        ui::CurrentDialogs().ShowMessageBox("", Excepciones::UserText(error), ui::kBoxError);
        return;
    }
    run_ = nullptr;
    tsConfig->setEnabled(true);
    LblAccion->clear();
    // A run that sent nothing for want of a server or an address must not overwrite the record of
    // an earlier interrupted one. A completed run does replace it, and its Complete mark ends the
    // offer to resume.
    if (lastResult_.End != reUnreachable && lastResult_.End != reNoRecipient) ResumeRecord() = lastResult_.Resume;
    Comun::SaveOptions();
    UpdateButtons();

    const std::string text = ResultText(lastResult_, MessageKind());
    switch (lastResult_.End) {
        case reUnreachable:
        case reNoRecipient:
            ui::CurrentDialogs().ShowMessageBox("", text, ui::kBoxError);
            break;
        case reCompleted:
            ui::CurrentDialogs().ShowMessageBox("", text, ui::kBoxWarning);
            accept();
            return;
        case reSendFailed:
            if (!ui::CurrentDialogs().AskQuestion("", text, false, ui::kBoxConfirmation, 0)) reject();
            return;
        case reStopped:
            // The text is empty when Cancel came after the last recipient was served; there is
            // nothing to ask then, and the window closes.
            if (text.empty() || !ui::CurrentDialogs().AskQuestion("", text, false, ui::kBoxConfirmation, 0)) {
                reject();
                return;
            }
            // Sets up the next press of the send button: a stop at index 7 shows 8, so the
            // recipient that failed is the first one tried again.
            edNumRegIni->setText(QString::number(lastResult_.StopIndex + 1));
            edNumRegIni->show();
            LblNumRegIni->show();
            break;
    }
    // Carries out a close that was put off while the run was going.
    if (closeAfterRun_) reject();
}

void TFormEnviarEmailContactos::BtnCancelarClick() {
    if (!Sending()) {
        reject();
        return;
    }
    // This click is handled inside the event loop of an exchange, so the run waits further down
    // the same call stack and cannot end while the question is open. The worker may still finish
    // the message in progress; the flag keeps the next one from starting.
    if (ui::CurrentDialogs().AskQuestion("", "Désirez-vous annuler l'envoi des messages ?", true,
                                         ui::kBoxConfirmation, 0))
        run_->Sending = false;
}

void TFormEnviarEmailContactos::FormCloseQuery(bool& canClose) {
    if (!Sending()) return;
    // The window must not go away while the run below it on the stack still uses its widgets, so
    // the close is refused first and, if the user confirms, made up for once the run has ended.
    canClose = false;
    if (ui::CurrentDialogs().AskQuestion("", "Désirez-vous annuler l'envoi des messages ?", true,
                                         ui::kBoxConfirmation, 0)) {
        run_->Sending = false;
        closeAfterRun_ = true;
    }
}

void TFormEnviarEmailContactos::ShowSampleLetter() {
    if (!mCuerpo->toPlainText().isEmpty() &&
        !ui::CurrentDialogs().AskQuestion("", "Désirez-vous perdre le contenu actuel du message et charger le message "
                                              "test ?",
                                          true, ui::kBoxConfirmation, 0))
        return;
    std::string letter = "<<LONGDATE>>\n\n";
    // The letter follows the cases of CheckLevel: the first name appears only if each recipient
    // can supply one, and the contact's own data only for personal messages to contacts.
    if (MessageKind() == mkOnePerRecipient && (mode_ == 0 || !list_.Names.empty()))
        letter += "Bonjour <<FIRSTNAME>>,\n\n";
    else
        letter += "Bonjour,\n\n";
    letter += "Une nouvelle version du programme est disponible pour nos clients enregistrés.\n";
    if (MessageKind() == mkOnePerRecipient && mode_ == 0)
        letter += "\nVos coordonnées chez nous :\n<<NAME>>\n<<PHONE>>\n<<EMAIL>>\nÀ jour le <<DATE>>.\n";
    letter += "\nVous la trouverez sur <<MYWEB>>.\n\nCordialement,\n<<MYCOMPANY>>\n<<MYEMAIL>>\n";
    mCuerpo->setPlainText(Q(letter));
}

// Merges the text for one sample recipient and sends nothing. The sample is the first name of the
// list, or the record the query stands on. The same token check as on Next comes first, so a text
// that can be previewed also passes it there.
void TFormEnviarEmailContactos::PreviewMessage() {
    std::string error;
    const auto lines = BodyLines();
    if (!merge_->VerificarComodines(CheckLevel(), lines, error)) {
        ui::CurrentDialogs().ShowMessageBox("", error, ui::kBoxError);
        return;
    }
    std::vector<std::string> out;
    // The list holds names only if it was read with that interpretation; front would not be valid
    // on an empty vector.
    const bool given = mode_ == 1 && !list_.Names.empty();
    try {
        if (mode_ == 1 || !source_.Query) {
            merge_->SustituirComodines(given, given ? list_.Names.front() : std::string(), kNoContact, out, lines,
                                       ClockNow());
        } else {
            const TDataSetContact contact(*source_.Query);
            merge_->SustituirComodines(false, std::string(), contact, out, lines, ClockNow());
        }
    } catch (const EMailMerge& tooLarge) {
        // The same exception that makes a run skip a single contact is shown here at once, before
        // anything is sent.
        ui::CurrentDialogs().ShowMessageBox("", tooLarge.what(), ui::kBoxError);
        return;
    }
    TOptionRecord& options = Comun::Options();
    VerDocumento(out, options.TestMessagePlacement, options.chbPosicionVentanas, "Courrier électronique en test");
}

// The form lives on the stack and takes its own copy of the source; when the modal loop ends, its
// destructor puts the query back on its record. What the source only points to, such as the
// wildcard table, has to last until then.
void ShowBulkEmailDialog(int mode, const TBulkMailSource& source) {
    TFormEnviarEmailContactos form(mode, source);
    ui::CurrentDialogs().ExecModal(form);
}

}  // namespace vesora
