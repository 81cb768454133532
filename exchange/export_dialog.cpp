/*
 * Leads the user through the export of one module's query and writes it as an archive (format 0)
 * or as delimited text (format 1). Format 0 goes from the records page straight to the folder
 * page, while format 1 passes through the page of fields and separators. Prepare fills the pages
 * and notes whether the query was open and on which record, and FormClose puts that back. While a
 * file is being written, busy_ greys the buttons and refuses to close; the form then closes
 * itself, whether or not the export succeeded. The path kept after a success is what tells the
 * caller that a file was written.
 */
#include "exchange/export_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "foundation/text_utils.h"
#include "controls/db_grid.h"
#include "data/data_module.h"
#include "exchange/delimited_text.h"
#include "exchange/dialog_parts.h"
#include "exchange/exchange_tables.h"
#include "exchange/own_format_export.h"
#include "foundation/date_texts.h"
#include "foundation/file_utils.h"
#include "foundation/folders.h"
#include "foundation/forms/radio_group.h"
#include "foundation/message_boxes.h"
#include "foundation/options/comun.h"
#include "foundation/options/data_folders.h"
#include "foundation/program_identity.h"
#include "foundation/standard_questions.h"
#include "platform/db/field.h"
#include "platform/os/date_time.h"
#include "platform/os/string_list.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"
#include "shell/comun_forms.h"

namespace vesora {

namespace {

using ui::Q;
using ui::S;

// The check list's states by field, for the text export.
class TListChecks : public UtilVdb::TFieldCheckList {
public:
    // Both arguments are kept as references, so the list and the vector must outlive this object.
    // Row i of the list must stand for fields[i].
    TListChecks(const QListWidget& list, const std::vector<const TField*>& fields)
        : list_(list), fields_(fields) {}
    // Fields are matched by pointer, not by name. One that is not in the list counts as unchecked.
    int ItemState(const TField* field) const override {
        for (std::size_t i = 0; i < fields_.size(); ++i)
            if (fields_[i] == field) return list_.item(int(i))->checkState() == Qt::Checked ? 1 : 0;
        return 0;
    }

private:
    const QListWidget& list_;
    const std::vector<const TField*>& fields_;
};

QLabel* Caption(const char* text, QWidget* parent) {
    return new QLabel(QString::fromUtf8(text), parent);
}

}  // namespace

// Builds the pages and connects the signals but leaves the query untouched; Prepare opens it when
// the form is shown. The query must not be null, which ShowExportDialog checks beforehand.
TFormExportarDatos::TFormExportarDatos(int format, int module, std::string titleDisplayName,
                                       std::string titleFieldName, TFormModuloDatos& data,
                                       Avisos::TMessageBoxes& boxes, QWidget* owner)
    : tFormBase(owner),
      format_(format),
      module_(module),
      titleDisplayName_(std::move(titleDisplayName)),
      titleFieldName_(std::move(titleFieldName)),
      data_(data),
      boxes_(boxes),
      query_(data.GetModuleQuery(module)),
      security_(std::make_unique<Exchange::TAccessSecurity>(Exchange::ProgramAccessSecurity())) {
    setObjectName("FormExportarDatos");
    fIgnorarIdioma = true;  // the texts below are French already
    moduleName_ = Exchange::ModuleName(module);
    const Exchange::TWizardFrame frame = Exchange::BuildWizardFrame(*this, "&Exporter");
    LblInfo = frame.LblInfo;
    PageControl = frame.PageControl;
    BtnCancelar = frame.BtnCancelar;
    BtnAnterior = frame.BtnAnterior;
    BtnSiguiente = frame.BtnSiguiente;
    BtnAceptar = frame.BtnAceptar;

    // AddWizardPage sets the page pointer through its reference parameter, so tsDatos can serve as
    // a parent from the next line on.
    auto* datos = Exchange::AddWizardPage(*PageControl, tsDatos, "tsDatos");
    GridDatos = new TDBGrid(tsDatos);
    GridDatos->setObjectName("GridDatos");
    // The grid shows the module's own query, so editing in place is switched off.
    GridDatos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    datos->addWidget(GridDatos);

    auto* texto = Exchange::AddWizardPage(*PageControl, tsFormatoTexto, "tsFormatoTexto");
    lbCampos = new QListWidget(tsFormatoTexto);
    lbCampos->setObjectName("lbCampos");
    texto->addWidget(lbCampos, 1);
    auto* listButtons = new QHBoxLayout;
    BtnTodos = new QPushButton(QString::fromUtf8("&Tous"), tsFormatoTexto);
    BtnTodos->setObjectName("BtnTodos");
    BtnNinguno = new QPushButton(QString::fromUtf8("&Aucun"), tsFormatoTexto);
    BtnNinguno->setObjectName("BtnNinguno");
    PanelNumCampos = new QLabel(tsFormatoTexto);
    PanelNumCampos->setObjectName("PanelNumCampos");
    listButtons->addWidget(BtnTodos);
    listButtons->addWidget(BtnNinguno);
    listButtons->addWidget(PanelNumCampos);
    texto->addLayout(listButtons);
    chbNombresCampos =
        new QCheckBox(QString::fromUtf8("Inclure les noms des champs sur la première ligne"), tsFormatoTexto);
    chbNombresCampos->setObjectName("chbNombresCampos");
    chbNombresCampos->setChecked(true);
    texto->addWidget(chbNombresCampos);
    const Exchange::TSeparatorControls separators = Exchange::AddSeparatorControls(*tsFormatoTexto, *texto);
    rgSeparador = separators.rgSeparador;
    edSeparador = separators.edSeparador;
    cbDelimTexto = separators.cbDelimTexto;
    edDelimTexto = separators.edDelimTexto;

    auto* dir = Exchange::AddWizardPage(*PageControl, tsDirectorio, "tsDirectorio");
    dir->addWidget(Caption("Répertoire", tsDirectorio));
    auto* dirRow = new QHBoxLayout;
    edDir = new QLineEdit(tsDirectorio);
    edDir->setObjectName("edDir");
    BtnDir = new QPushButton(QString::fromUtf8("&Chercher"), tsDirectorio);
    BtnDir->setObjectName("BtnDir");
    BtnDir->setToolTip(QString::fromUtf8("Chercher un répertoire"));
    dirRow->addWidget(edDir, 1);
    dirRow->addWidget(BtnDir);
    dir->addLayout(dirRow);
    dir->addWidget(Caption("Fichier", tsDirectorio));
    edFich = new QLineEdit(tsDirectorio);
    edFich->setObjectName("edFich");
    dir->addWidget(edFich);
    ProgressBar = new QProgressBar(tsDirectorio);
    ProgressBar->setObjectName("ProgressBar");
    dir->addWidget(ProgressBar);
    chbEncriptarDatos =
        new QCheckBox(QString::fromUtf8("Protéger avec le mot de passe d'accès"), tsDirectorio);
    chbEncriptarDatos->setObjectName("chbEncriptarDatos");
    dir->addWidget(chbEncriptarDatos);
    chbExportarHistorial = new QCheckBox(QString::fromUtf8("Exporter l'historique"), tsDirectorio);
    chbExportarHistorial->setObjectName("chbExportarHistorial");
    dir->addWidget(chbExportarHistorial);
    dir->addStretch();

    connect(BtnCancelar, &QPushButton::clicked, this, [this] { CloseForm(); });
    connect(BtnAnterior, &QPushButton::clicked, this, [this] { BtnAnteriorClick(); });
    connect(BtnSiguiente, &QPushButton::clicked, this, [this] { BtnSiguienteClick(); });
    connect(BtnAceptar, &QPushButton::clicked, this, [this] { BtnAceptarClick(); });
    // Each item that changes state emits itemChanged, so the count follows without a call here.
    connect(BtnTodos, &QPushButton::clicked, this, [this] {
        for (int i = 0; i < lbCampos->count(); ++i)
            lbCampos->item(i)->setCheckState(Qt::Checked);
    });
    connect(BtnNinguno, &QPushButton::clicked, this, [this] {
        for (int i = 0; i < lbCampos->count(); ++i)
            lbCampos->item(i)->setCheckState(Qt::Unchecked);
    });
    // BtnSiguienteClick reads the number from the label, so every change of a check mark has to
    // refresh it.
    connect(lbCampos, &QListWidget::itemChanged, this, [this] { UpdateFieldCount(); });
    // A click on the item's text toggles it as a click on its box does (a
    // click on the box has toggled it already).
    connect(lbCampos, &QListWidget::itemPressed, this,
            [this](QListWidgetItem* item) { pressedState_ = item->checkState(); });
    connect(lbCampos, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // Pressed as checked and still checked means the text was clicked, so the item is
        // unchecked here. Pressed as checked and now unchecked means the box did it, and a second
        // toggle would undo the click.
        if (item->checkState() == pressedState_)
            item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    connect(edDir, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    connect(edFich, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    connect(BtnDir, &QPushButton::clicked, this, [this] {
        if (PageControl->currentWidget() == tsDirectorio)
            Comun::BrowseFolderInto("Sélectionnez le répertoire destination", S(edDir->text()), edDir);
    });
    // Runs after the widgets and connections exist: setting the folder's text fires UpdateButtons,
    // which reads the current page, the buttons and both edits.
    FormCreate();
    OnShow = [this] { FormShow(); };
    OnCloseQuery = [this](bool& canClose) { FormCloseQuery(canClose); };
    OnClose = [this](TCloseAction& action) { FormClose(action); };
}

// The child widgets are destroyed after this body, by the base class. The grid lets go of the data
// module's data source before that.
TFormExportarDatos::~TFormExportarDatos() {
    GridDatos->SetDataSource(nullptr);
}

// Call it before Prepare, which reads PasswordSet to decide whether protection is offered. A later
// call changes just what ExportArchive hands to the exporter.
void TFormExportarDatos::SetSecurity(const Exchange::TAccessSecurity& security) {
    *security_ = security;
}

void TFormExportarDatos::FormCreate() {
    setWindowTitle(Q(Exchange::FillText("Exporter des données \"%s\"", {moduleName_})));
    HelpContext = format_ == 0 ? 24922 : 24924;
    edDir->setText(Q(Comun::ResolveFolder(Comun::Options().ExchangeLastFolder.Get(), "")));
    PageControl->setCurrentWidget(tsDatos);
}

// prepared_ keeps a second show from refilling the pages and losing the user's choices; FormClose
// clears it.
void TFormExportarDatos::FormShow() {
    if (!prepared_) Prepare();
}

// The order matters: the open state is noted before the query is opened, and the bookmark is taken
// once it is open. FormClose relies on both.
void TFormExportarDatos::Prepare() {
    prepared_ = true;
    wasOpen_ = query_->Active();
    if (!wasOpen_) query_->Open();
    bookmark_ = query_->GetBookmark();
    GridDatos->SetDataSource(data_.GetModuleDataSource(module_));
    GridDatos->SetColumns({{titleFieldName_, titleDisplayName_}});
    const int count = query_->RecordCount();
    // The three texts serve a count of 0, 1 and more, and the last alone holds a "%d". A count of
    // 25 in format 1 announces 25 records going to a file "de texte".
    LblInfo->setText(ui::ToDisplayText(UtilSistema::CountedText(
        count,
        "Aucun enregistrement n'est présent dans la base de données de \"%s\" : le fichier au format %s sera vide.",
        "L'enregistrement présent dans la base de données de \"%s\" va être exporté vers un fichier au format %s.",
        "Les %d enregistrements présents dans la base de données de \"%s\" vont être exportés vers un fichier au "
        "format %s.",
        {moduleName_, format_ == 0 ? "du programme" : "de texte"})));
    TStringList fields;
    data_.ListExportFields(*query_, fields);
    // The list and fields_ are emptied and filled together, because TListChecks finds a field's
    // row by its index in fields_.
    lbCampos->clear();
    fields_.clear();
    for (int i = 0; i < fields.Count(); ++i) {
        auto* item = new QListWidgetItem(Q(fields[i]), lbCampos);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // A list item shows no box until it has a check state, so this line makes the box appear
        // as well as ticking it.
        item->setCheckState(Qt::Checked);
        fields_.push_back(static_cast<const TField*>(fields.GetObject(i)));
    }
    // Needed when there are no fields: no item signal fires then, and the label would not read
    // "0", the text BtnSiguienteClick tests for.
    UpdateFieldCount();
    edFich->setText(Q(Exchange::ProposedFileName(moduleName_, count, format_ == 0 ? ".exp" : ".txt")));
    const bool own = format_ == 0;
    // Protection needs both the archive format and a password that is set. It is ticked whenever
    // it is offered, and a disabled box is left unticked, so ExportArchive then passes false.
    chbEncriptarDatos->setEnabled(own && security_->PasswordSet);
    chbEncriptarDatos->setChecked(chbEncriptarDatos->isEnabled());
    chbExportarHistorial->setEnabled(own);
    chbExportarHistorial->setChecked(own);
    UpdateButtons();
}

// Each comparison adds 1 or 0, so five fields with three ticked show "3".
void TFormExportarDatos::UpdateFieldCount() {
    int checked = 0;
    for (int i = 0; i < lbCampos->count(); ++i)
        checked += lbCampos->item(i)->checkState() == Qt::Checked;
    PanelNumCampos->setText(QString::number(checked));
}

// The first page allows going on, the text page both ways, the folder page going back. Export also
// needs a folder and a file name that are not just spaces. While busy_ is set all three are grey;
// BtnCancelar is not handled here.
void TFormExportarDatos::UpdateButtons() {
    QWidget* page = PageControl->currentWidget();
    BtnAnterior->setEnabled(page != tsDatos && !busy_);
    BtnSiguiente->setEnabled(page != tsDirectorio && !busy_);
    BtnAceptar->setEnabled(page == tsDirectorio && !busy_ && !edDir->text().trimmed().isEmpty() &&
                           !edFich->text().trimmed().isEmpty());
}

void TFormExportarDatos::BtnSiguienteClick() {
    QWidget* page = PageControl->currentWidget();
    if (page == tsDatos) {
        PageControl->setCurrentWidget(format_ == 0 ? tsDirectorio : tsFormatoTexto);
    } else if (page == tsFormatoTexto) {
        // This is where an empty selection is stopped; BtnAceptarClick does not count the fields
        // again. Format 0 skips this page and so is not asked for any.
        if (PanelNumCampos->text() == "0") {
            boxes_.ShowMessageBox("", "Il faut sélectionner des champs de la base de données",
                                  Avisos::mkError);
            lbCampos->setFocus();
            return;
        }
        PageControl->setCurrentWidget(tsDirectorio);
    }
    UpdateButtons();
}

// Mirrors BtnSiguienteClick: the page skipped by format 0 on the way forward must be skipped on
// the way back too.
void TFormExportarDatos::BtnAnteriorClick() {
    QWidget* page = PageControl->currentWidget();
    if (page == tsDirectorio)
        PageControl->setCurrentWidget(format_ == 0 ? tsDatos : tsFormatoTexto);
    else if (page == tsFormatoTexto)
        PageControl->setCurrentWidget(tsDatos);
    UpdateButtons();
}

// The checks come first, and a refusal returns with the wizard still open for a correction. By
// then ConfirmTargetFolder may already have created the folder. Once busy_ is set there is no way
// back to the pages: the form closes after success and failure alike.
void TFormExportarDatos::BtnAceptarClick() {
    // The method is public and can be called without the button, so it repeats the conditions the
    // button's state normally enforces.
    if (PageControl->currentWidget() != tsDirectorio || busy_) return;
    std::string folder = S(edDir->text().trimmed());
    if (folder.empty()) folder = Comun::Options().ExchangeLastFolder.Get();
    if (!Exchange::ConfirmTargetFolder(boxes_, folder)) return;
    const std::string file = S(edFich->text().trimmed());
    // Only the last extension counts, and its case matters: "a.exp" passes, while "a.EXP" and
    // "a.exp.txt" are refused.
    if (format_ == 0 && std::filesystem::path(file).extension().string() != ".exp") {
        boxes_.ShowMessageBox(
            "",
            Exchange::FillText("L'extension d'un fichier exporté au format du programme doit être \"%s\"",
                               {".exp"}),
            Avisos::mkError);
        edFich->setFocus();
        return;
    }
    if (format_ == 1) {
        // A filled result is the message to show, and an empty one means the pair is accepted.
        // ExportText reads the same controls again later without checking them.
        const auto refusal =
            Exchange::CheckSeparators(Exchange::ChosenSeparator(*rgSeparador, *edSeparador),
                                      Exchange::ChosenDelimiter(*cbDelimTexto, *edDelimTexto));
        if (refusal) {
            boxes_.ShowMessageBox("", *refusal, Avisos::mkError);
            return;
        }
    }
    // The file goes into the folder chosen: a name holding a path would
    // write elsewhere.
    if (!UtilSistema::IsBareFileName(file)) {
        boxes_.ShowMessageBox("", Exchange::FillText("Nom de fichier incorrect :\r\r%s", {file}), Avisos::mkWarning);
        edFich->setFocus();
        return;
    }
    const std::string path = UtilSistema::JoinPath(folder, file);
    // Asked last, when the full path is settled, so the user does not agree to replace a file and
    // then meet a refusal over its name.
    if (!Exchange::ConfirmOverwrite(boxes_, path)) return;
    // Stored before the export runs, so the folder is proposed next time even if the writing
    // fails.
    Comun::Options().ExchangeLastFolder.Set(folder);
    // Must precede UpdateButtons, which greys the buttons according to this flag.
    busy_ = true;
    UpdateButtons();
    // Nothing here enables it again, as the dialog closes once the export is over.
    BtnCancelar->setEnabled(false);
    setResult(QDialog::Accepted);
    ProgressBar->setValue(0);
    // Keeps the grid from following each record the export visits. TRestore makes the matching
    // EnableControls call, also when an exception leaves the handler.
    query_->DisableControls();
    // The dialog closes when this handler ends, whatever the outcome: a
    // failure has shown its box, or reaches the program-wide handler. The
    // close is posted once the export is over: posted before, it would come
    // while a box of the export runs its loop, be refused as the export is
    // still busy, and leave the wizard with every button greyed.
    struct TRestore {
        TFormExportarDatos& form;
        // The queued call runs from the event loop, when this local object is gone, so the lambda
        // captures the form itself and not the struct. With the form as its context, the call is
        // dropped if the form is destroyed first.
        ~TRestore() {
            form.busy_ = false;
            form.query_->EnableControls();
            QMetaObject::invokeMethod(
                &form, [&form = form] { form.done(QDialog::Accepted); }, Qt::QueuedConnection);
        }
    } restore{*this};
    // The restore object lives to the end of the handler, so busy_ is still set while the success
    // box below is open, and the wizard behind it cannot be closed.
    const bool written = format_ == 0 ? ExportArchive(path) : ExportText(path);
    if (written) {
        // Set on success alone, since ShowExportDialog takes a non-empty path as proof of a
        // written file.
        written_ = path;
        boxes_.ShowMessageBox(
            "",
            Exchange::FillText(
                "La base de données de \"%s\" a été parfaitement exportée vers le fichier suivant :\r\r%s",
                {moduleName_, path}),
            Avisos::mkInformation);
    }
}

// The exporter reports percentages, hence the range of 0 to 100, set before Export makes its first
// report. The callback uses the percentage and leaves its cancel flag and other arguments alone.
bool TFormExportarDatos::ExportArchive(const std::string& path) {
    tExportar exporter(
        path,
        [this](TBackupFile&, const std::string&, TPercentage percent, bool&) {
            ProgressBar->setValue(percent);
        },
        *query_, data_, boxes_, *security_);
    ProgressBar->setRange(0, 100);
    return exporter.Export(chbEncriptarDatos->isChecked(), chbExportarHistorial->isChecked());
}

bool TFormExportarDatos::ExportText(const std::string& path) {
    const std::string separatorText = Exchange::ChosenSeparator(*rgSeparador, *edSeparador);
    const std::string delimiterText = Exchange::ChosenDelimiter(*cbDelimTexto, *edDelimTexto);
    // Taking the first character relies on ChosenSeparator falling back to a semicolon when the
    // edit is empty. The delimiter may be empty, when its box is unchecked, and then becomes '\0',
    // which stands for none.
    const char separator = separatorText[0];
    const char delimiter = delimiterText.empty() ? '\0' : delimiterText[0];
    Exchange::TBarProgress progress(*ProgressBar);
    TListChecks checks(*lbCampos, fields_);
    // The export walks through the query, so the current record is marked here and returned to
    // below. An empty bookmark means there is no record to go back to.
    const TBookmark here = query_->GetBookmark();
    const bool done = UtilVdb::ExportQueryToTextFile(boxes_, *query_, path, separator, delimiter,
                                                     chbNombresCampos->isChecked(), &progress, &checks);
    if (!here.empty()) query_->GotoBookmark(here);
    return done;
}

// Also covers closing by the window's own button or the keyboard, which greying BtnCancelar would
// not stop.
void TFormExportarDatos::FormCloseQuery(bool& canClose) {
    canClose = !busy_;
}

// A query that Prepare opened is closed again; one that was already open returns to its earlier
// record, provided it is still open. Clearing prepared_ makes a second close do nothing and lets
// the next show fill the pages afresh.
void TFormExportarDatos::FormClose(TCloseAction&) {
    if (!prepared_) return;
    if (!wasOpen_) {
        query_->Close();
    } else if (!bookmark_.empty() && query_->Active()) {
        query_->GotoBookmark(bookmark_);
    }
    prepared_ = false;
}

namespace ExportarDatos {

bool ShowExportDialog(int format, int module, const std::string& titleDisplayName,
                      const std::string& titleFieldName, TFormModuloDatos& data,
                      Avisos::TMessageBoxes& boxes) {
    TDataSet* query = data.GetModuleQuery(module);
    // An open query without records is refused here. A closed one is let through, because its
    // count is unknown until Prepare opens it; that is when the text for zero records can appear.
    if (query == nullptr || (query->Active() && !UtilSistema::HasRecords(query))) return false;
    auto form = MakeForm<TFormExportarDatos>(format, module, titleDisplayName, titleFieldName, data, boxes);
    ui::CurrentDialogs().ExecModal(*form);
    // The dialog's result cannot serve as the answer: the form ends with Accepted after a failed
    // export too.
    return !form->WrittenPath().empty();
}

}  // namespace ExportarDatos

}  // namespace vesora
