/*
 * Runs a wizard that imports records into one module, from the program's own archive (format 0) or
 * from a text file (format 1). An archive goes from the file page to a grid of its records and
 * then to the import page; a text file passes through its raw content and the field mapping
 * instead. FormShow must run before any page is left, since it loads the field lists and creates
 * mapping_. BtnSiguienteClick reads the file and checks each page, BtnAceptarClick runs the
 * import, and PostImport passes the result on. While busy_ is set, the dialog refuses to close.
 */
#include "exchange/import_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/text_utils.h"
#include "controls/db_grid.h"
#include "data/data_module.h"
#include "engine/components/table_component.h"
#include "exchange/delimited_text.h"
#include "exchange/dialog_parts.h"
#include "exchange/exchange_tables.h"
#include "exchange/text_import.h"
#include "foundation/cursor_stack.h"
#include "foundation/dialogs/access_dialogs.h"
#include "foundation/folders.h"
#include "foundation/forms/radio_group.h"
#include "foundation/options/comun.h"
#include "foundation/options/data_folders.h"
#include "foundation/program_constants.h"
#include "platform/db/data_source.h"
#include "platform/db/field.h"
#include "platform/os/string_list.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"
#include "shell/app_messages.h"

namespace vesora {

namespace {

using Exchange::FillText;
using ui::Q;
using ui::S;

QPushButton* Button(const char* name, const char* text, QWidget* parent) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(name);
    return button;
}

// The rows come in the order in which Qt returns the selection, which need not be ascending.
std::vector<int> SelectedRows(const QListWidget& list) {
    std::vector<int> rows;
    for (const QListWidgetItem* item : list.selectedItems())
        rows.push_back(list.row(item));
    return rows;
}

// "/data/in/list.txt" gives "/data/in"; a bare file name gives an empty string, as an empty path
// does.
std::string FolderOf(const std::string& file) {
    return file.empty() ? std::string() : std::filesystem::path(file).parent_path().string();
}

}  // namespace

// The module must have a query: query_ is dereferenced without a test from FormShow on, and
// ShowImportDialog checks for it before building the form. The constructor creates all pages for
// both formats; the format only decides which of them the buttons lead to.
TFormImportarDatos::TFormImportarDatos(int format, int module, std::string titleDisplayName,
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
      security_(std::make_unique<Exchange::TAccessSecurity>(Exchange::ProgramAccessSecurity())),
      askCode_([](const std::string& caption, const std::string& token, const std::string& key) {
          // The default prompt for an access code, in use until SetSecurity replaces it.
          return Password::AskAccessCode(caption, token, key, false, 2);
      }),
      viewing_(std::make_unique<TVdbTable>(nullptr)),
      viewingSource_(std::make_unique<TDataSource>(nullptr)) {
    setObjectName("FormImportarDatos");
    fIgnorarIdioma = true;  // the texts below are French already
    moduleName_ = Exchange::ModuleName(module);
    // The frame's widgets are copied into the form's own members, because the methods below reach
    // the buttons and the page stack through those.
    const Exchange::TWizardFrame frame = Exchange::BuildWizardFrame(*this, "&Importer");
    LblInfo = frame.LblInfo;
    PageControl = frame.PageControl;
    BtnCancelar = frame.BtnCancelar;
    BtnAnterior = frame.BtnAnterior;
    BtnSiguiente = frame.BtnSiguiente;
    BtnAceptar = frame.BtnAceptar;
    // Creates a page, stores it in the given member and returns its layout, so the member is ready
    // to serve as parent for the controls that follow.
    auto page = [this](QWidget*& widget, const char* name) {
        return Exchange::AddWizardPage(*PageControl, widget, name);
    };

    auto* intro = page(tsIntro, "tsIntro");
    auto* fileRow = new QHBoxLayout;
    edFich = new QLineEdit(tsIntro);
    edFich->setObjectName("edFich");
    BtnFich = Button("BtnFich", "&Chercher", tsIntro);
    fileRow->addWidget(edFich, 1);
    fileRow->addWidget(BtnFich);
    intro->addLayout(fileRow);
    LblInfoQel = new QLabel(tsIntro);
    LblInfoQel->setObjectName("LblInfoQel");
    LblInfoQel->setWordWrap(true);
    intro->addWidget(LblInfoQel);
    intro->addStretch();

    auto* own = page(tsDatosPropios, "tsDatosPropios");
    GridDatos = new TDBGrid(tsDatosPropios);
    GridDatos->setObjectName("GridDatos");
    // The grid only shows what the archive holds; its records cannot be edited here.
    GridDatos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    own->addWidget(GridDatos);

    auto* text = page(tsDatosTexto, "tsDatosTexto");
    LblContenidoTxt = new QLabel(tsDatosTexto);
    LblContenidoTxt->setObjectName("LblContenidoTxt");
    text->addWidget(LblContenidoTxt);
    reFicheroTexto = new QPlainTextEdit(tsDatosTexto);
    reFicheroTexto->setObjectName("reFicheroTexto");
    reFicheroTexto->setReadOnly(true);
    reFicheroTexto->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->addWidget(reFicheroTexto, 1);

    auto* formato = page(tsFormatoTexto, "tsFormatoTexto");
    edFicheroTexto = new QLineEdit(tsFormatoTexto);
    edFicheroTexto->setObjectName("edFicheroTexto");
    edFicheroTexto->setReadOnly(true);
    formato->addWidget(edFicheroTexto);
    auto* lists = new QHBoxLayout;
    SrcList = new QListWidget(tsFormatoTexto);
    SrcList->setObjectName("SrcList");
    // Several entries can be included or excluded at once, as both lists pass all their selected
    // rows. Moving up or down uses the current row of DstList alone.
    SrcList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    DstList = new QListWidget(tsFormatoTexto);
    DstList->setObjectName("DstList");
    DstList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* moves = new QVBoxLayout;
    IncludeBtn = Button("IncludeBtn", ">", tsFormatoTexto);
    IncAllBtn = Button("IncAllBtn", ">>", tsFormatoTexto);
    ExcludeBtn = Button("ExcludeBtn", "<", tsFormatoTexto);
    ExAllBtn = Button("ExAllBtn", "<<", tsFormatoTexto);
    BtnSubir = Button("BtnSubir", "Monter", tsFormatoTexto);
    BtnBajar = Button("BtnBajar", "Descendre", tsFormatoTexto);
    for (QPushButton* button : {IncludeBtn, IncAllBtn, ExcludeBtn, ExAllBtn, BtnSubir, BtnBajar})
        moves->addWidget(button);
    lists->addWidget(SrcList, 1);
    lists->addLayout(moves);
    lists->addWidget(DstList, 1);
    formato->addLayout(lists, 1);
    chbNombresCampos = new QCheckBox(
        QString::fromUtf8("Ignorer la première ligne (elle contient les noms des champs)"), tsFormatoTexto);
    chbNombresCampos->setObjectName("chbNombresCampos");
    // On by default. The box has two effects: HeaderColumns may take names from the first line,
    // and the importer is told to skip that line.
    chbNombresCampos->setChecked(true);
    formato->addWidget(chbNombresCampos);
    const Exchange::TSeparatorControls separators = Exchange::AddSeparatorControls(*tsFormatoTexto, *formato);
    rgSeparador = separators.rgSeparador;
    edSeparador = separators.edSeparador;
    cbDelimTexto = separators.cbDelimTexto;
    edDelimTexto = separators.edDelimTexto;

    auto* importar = page(tsImportar, "tsImportar");
    gbGrupoImpTxt = new QGroupBox(QString::fromUtf8("Groupe des enregistrements importés"), tsImportar);
    gbGrupoImpTxt->setObjectName("gbGrupoImpTxt");
    auto* group = new QHBoxLayout(gbGrupoImpTxt);
    luGrupo = new QComboBox(gbGrupoImpTxt);
    luGrupo->setObjectName("luGrupo");
    BtnNinguno = Button("BtnNinguno", "&Aucun", gbGrupoImpTxt);
    group->addWidget(luGrupo, 1);
    group->addWidget(BtnNinguno);
    importar->addWidget(gbGrupoImpTxt);
    chbModificarRegistros =
        new QCheckBox(QString::fromUtf8("Modifier les enregistrements existants"), tsImportar);
    chbModificarRegistros->setObjectName("chbModificarRegistros");
    importar->addWidget(chbModificarRegistros);
    LblInfoModificar = new QLabel(tsImportar);
    LblInfoModificar->setObjectName("LblInfoModificar");
    LblInfoModificar->setWordWrap(true);
    importar->addWidget(LblInfoModificar);
    ProgressBar = new QProgressBar(tsImportar);
    ProgressBar->setObjectName("ProgressBar");
    importar->addWidget(ProgressBar);
    importar->addStretch();

    // Ties a shortcut, an optional button and a handler to one action. The action belongs to the
    // mapping page with a widget-and-children context, so Ctrl and an arrow key work only while
    // the focus is inside that page. The button triggers the action instead of calling the
    // handler, so a disabled action stops both.
    auto action = [this](QAction*& target, const char* name, const QKeySequence& keys, QPushButton* button,
                         std::function<void()> run) {
        target = new QAction(this);
        target->setObjectName(name);
        target->setShortcut(keys);
        target->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        tsFormatoTexto->addAction(target);
        connect(target, &QAction::triggered, this, std::move(run));
        if (button) connect(button, &QPushButton::clicked, target, &QAction::trigger);
    };
    // The number returned by the mapping is the row to select afterwards in the list named as
    // second argument, so that the same command can be repeated without selecting again.
    action(AccInclude, "AccInclude", QKeySequence(Qt::CTRL | Qt::Key_Right), IncludeBtn, [this] {
        MoveEntries([this](Exchange::TColumnMapping& m) { return m.Include(SelectedRows(*SrcList)); },
                    SrcList);
    });
    action(AccExclude, "AccExclude", QKeySequence(Qt::CTRL | Qt::Key_Left), ExcludeBtn, [this] {
        MoveEntries([this](Exchange::TColumnMapping& m) { return m.Exclude(SelectedRows(*DstList)); },
                    DstList);
    });
    action(AccSubir, "AccSubir", QKeySequence(Qt::CTRL | Qt::Key_Up), BtnSubir, [this] {
        MoveEntries([this](Exchange::TColumnMapping& m) { return m.Move(DstList->currentRow(), -1); },
                    DstList);
    });
    action(AccBajar, "AccBajar", QKeySequence(Qt::CTRL | Qt::Key_Down), BtnBajar, [this] {
        MoveEntries([this](Exchange::TColumnMapping& m) { return m.Move(DstList->currentRow(), +1); },
                    DstList);
    });
    // Returns 0 to select the first field left in the source list; when none is left, ShowMapping
    // selects nothing.
    connect(IncAllBtn, &QPushButton::clicked, this, [this] {
        MoveEntries(
            [this](Exchange::TColumnMapping& m) {
                IncludeAllColumns(m);
                return 0;
            },
            SrcList);
    });
    connect(ExAllBtn, &QPushButton::clicked, this, [this] {
        MoveEntries(
            [](Exchange::TColumnMapping& m) {
                m.ExcludeAll();
                return 0;
            },
            SrcList);
    });
    connect(SrcList, &QListWidget::itemDoubleClicked, AccInclude, &QAction::trigger);
    connect(DstList, &QListWidget::itemDoubleClicked, AccExclude, &QAction::trigger);
    // Entry 0 is the blank one that FormShow adds with the value -1, meaning no group.
    connect(BtnNinguno, &QPushButton::clicked, this, [this] { luGrupo->setCurrentIndex(0); });
    connect(edFich, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { CloseForm(); });
    connect(BtnAnterior, &QPushButton::clicked, this, [this] { BtnAnteriorClick(); });
    connect(BtnSiguiente, &QPushButton::clicked, this, [this] { BtnSiguienteClick(); });
    connect(BtnAceptar, &QPushButton::clicked, this, [this] { BtnAceptarClick(); });
    connect(BtnFich, &QPushButton::clicked, this, [this] {
        QFileDialog dialog(this, QString::fromUtf8("Sélectionner le fichier que vous désirez importer"));
        dialog.setObjectName("OpenDialog");
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setFileMode(QFileDialog::ExistingFile);
        // Starts in the folder of the path already typed; with no path, or a bare file name, it
        // starts in the folder kept from the last import.
        const std::string start = FolderOf(S(edFich->text()));
        dialog.setDirectory(
            Q(!start.empty() ? start : Comun::ResolveFolder(Comun::Options().ExchangeLastFolder.Get(), "")));
        if (format_ == 1) {
            dialog.setDefaultSuffix("txt");
            dialog.setNameFilters({"Importer des fichiers texte (*.txt)", "Tous les fichiers (*)"});
        } else {
            dialog.setDefaultSuffix("exp");
            dialog.setNameFilters({"Importer des fichiers du programme (*.exp)"});
        }
        // Setting the text fires textChanged, which updates the Next button; a cancelled dialog
        // leaves the earlier path in place.
        if (ui::CurrentDialogs().ExecModal(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            edFich->setText(dialog.selectedFiles().front());
    });
    // Comes after all the controls exist, since FormCreate writes into the labels, the page stack
    // and the grid.
    FormCreate();
    OnShow = [this] { FormShow(); };
    OnCloseQuery = [this](bool& canClose) { FormCloseQuery(canClose); };
    OnClose = [this](TCloseAction& action) { FormClose(action); };
}

// The grid is a child widget, which Qt deletes only after the members viewing_ and viewingSource_
// are gone. Unlinking the three here keeps the grid from reaching a destroyed source.
TFormImportarDatos::~TFormImportarDatos() {
    GridDatos->SetDataSource(nullptr);
    viewingSource_->SetDataSet(nullptr);
}

// Takes effect at the next OpenArchive, which passes both values on; an archive that is already
// open is not checked again.
void TFormImportarDatos::SetSecurity(const Exchange::TAccessSecurity& security, TAccessCodePrompt askCode) {
    *security_ = security;
    askCode_ = std::move(askCode);
}

void TFormImportarDatos::FormCreate() {
    setWindowTitle(Q(FillText("Importer des données de \"%s\"", {moduleName_})));
    LblInfoQel->setText(
        ui::ToDisplayText(FillText("Les données contenues dans le fichier que vous sélectionnez seront "
                                   "incorporées à la base de données de "
                                   "\"%s\".\r\rAprès l'importation, le programme affichera un résumé des "
                                   "actions qui auront été réalisées et "
                                   "vous aurez la possibilité de valider ou d'annuler les "
                                   "changements.\r\rMalgré cette possibilité, il est "
                                   "conseillé d'effectuer une sauvegarde de vos données avant de continuer.",
                                   {moduleName_})));
    LblInfoModificar->setText(
        ui::ToDisplayText("Il est possible que quelques-uns des enregistrements qui vont être importés "
                          "existent déjà dans la base de "
                          "données. Indiquez si vous désirez que le programme remplace les enregistrements "
                          "avec la même clé avec les "
                          "données à importer.\r\rSi vous n'activez pas la case de modification, le "
                          "programme créera seulement de "
                          "nouveaux enregistrements et ne modifiera pas ceux qui existent."));
    LblInfo->setText(
        Q(FillText("Les enregistrements présents dans le fichier sélectionné vont être importés au format %s dans "
                   "la base de données de \"%s\".",
                   {format_ == 0 ? "du programme" : "de texte", moduleName_})));
    HelpContext = format_ == 0 ? 24926 : 24928;
    LblContenidoTxt->setText(Q(FillText("Contenu du fichier texte qui va être importé (%d lignes)", {"0"})));
    PageControl->setCurrentWidget(tsIntro);
    // The grid is linked once to a table that is still closed. OpenArchive later opens archives in
    // this same table object, so the link never has to be renewed.
    viewingSource_->SetDataSet(viewing_.get());
    GridDatos->SetDataSource(viewingSource_.get());
    GridDatos->SetColumns({{titleFieldName_, titleDisplayName_}});
}

// Prepares what the pages need from the module: the fields that can be imported, a fresh mapping
// and the list of groups. Showing the form again discards the earlier mapping and clears the
// choice to modify existing records.
void TFormImportarDatos::FormShow() {
    TStringList fields;
    data_.ListImportFields(*query_, fields);
    importFieldNames_.clear();
    importDisplayNames_.clear();
    for (int i = 0; i < fields.Count(); ++i) {
        importDisplayNames_.push_back(fields[i]);
        // The display and field names are kept in step: index i in both vectors means the same
        // field, which the group test in BtnSiguienteClick relies on. The unchecked cast needs
        // ListImportFields to attach a TField to each entry.
        importFieldNames_.push_back(static_cast<const TField*>(fields.GetObject(i))->FieldName());
    }
    TStringList exported;
    // The export names serve as the column order in IncludeAllColumns when the file gives no
    // usable names of its own.
    data_.ListExportFields(*query_, exported);
    exportDisplayNames_.clear();
    for (int i = 0; i < exported.Count(); ++i)
        exportDisplayNames_.push_back(exported[i]);
    mapping_ = std::make_unique<Exchange::TColumnMapping>(importDisplayNames_, importFieldNames_);
    ShowMapping(SrcList, -1);
    chbModificarRegistros->setChecked(false);
    // A group can be chosen only for a text import, and only when the module has both a group name
    // field and a group source.
    const bool groups = format_ == 1 && !TFormModuloDatos::GetGroupNameFieldName(module_).empty() &&
                        data_.GetGroupDataSource(module_) != nullptr;
    gbGrupoImpTxt->setVisible(groups);
    luGrupo->clear();
    // The value -1 stands for no group and is always entry 0, even when the module has no groups
    // and the box is hidden.
    luGrupo->addItem(QString(), -1);
    if (groups) {
        TDataSet* table = data_.GetGroupDataSource(module_)->DataSet();
        if (table != nullptr) {
            // A table found closed is opened for the reading and closed again; one found open
            // stays open for its other users.
            const bool wasOpen = table->Active();
            if (!wasOpen) table->Open();
            for (table->First(); !table->Eof(); table->Next())
                luGrupo->addItem(Q(table->FieldByName("Grupo")->AsString()),
                                 table->FieldByName("IdGrupo")->AsInteger());
            if (!wasOpen) table->Close();
        }
    }
    luGrupo->setCurrentIndex(0);
    UpdateButtons();
}

// A combo with no current entry has invalid data, which counts as no group, as the blank entry
// does.
int TFormImportarDatos::ChosenGroup() const {
    return luGrupo->currentData().isValid() ? luGrupo->currentData().toInt() : -1;
}

// Redraws both lists from mapping_, the only place where the mapping is kept. Refilling loses the
// selection, so the caller names a list and a row to select. A null list, a negative row or one
// past the end selects nothing: row 3 of a list now holding three entries is ignored.
void TFormImportarDatos::ShowMapping(QListWidget* select, int index) {
    auto fill = [](QListWidget* list, const std::vector<std::string>& entries) {
        list->clear();
        for (const std::string& entry : entries)
            list->addItem(Q(entry));
    };
    fill(SrcList, mapping_->Source());
    fill(DstList, mapping_->Destination());
    if (select != nullptr && index >= 0 && index < select->count()) {
        select->setCurrentRow(index);
        select->item(index)->setSelected(true);
    }
    IncludeBtn->setEnabled(SrcList->count() > 0);
    IncAllBtn->setEnabled(SrcList->count() > 0);
    // Actions are enabled apart from their buttons because a shortcut reaches the action directly,
    // without passing through the button.
    AccInclude->setEnabled(SrcList->count() > 0);
    for (QPushButton* button : {ExcludeBtn, ExAllBtn, BtnSubir, BtnBajar})
        button->setEnabled(DstList->count() > 0);
    for (QAction* action : {AccExclude, AccSubir, AccBajar})
        action->setEnabled(DstList->count() > 0);
}

// Lets the callback change the mapping first and then redraws the lists with the row it returned.
// Before FormShow there is no mapping, and the call does nothing.
void TFormImportarDatos::MoveEntries(const std::function<int(Exchange::TColumnMapping&)>& move,
                                     QListWidget* select) {
    if (!mapping_) return;
    const int index = move(*mapping_);
    ShowMapping(select, index);
}

// Returns the names in the file's first line, or nothing when the line cannot be taken for a
// header. With ";" as separator, "Nom;Ville" splits into two names, and both are returned as soon
// as the mapping offers one of them. Unknown names stay in the result, so that the later columns
// keep their positions.
std::vector<std::string> TFormImportarDatos::HeaderColumns() const {
    if (!chbNombresCampos->isChecked() || firstLine_.empty()) return {};
    const std::string separator = Exchange::ChosenSeparator(*rgSeparador, *edSeparador);
    const std::string delimiter = Exchange::ChosenDelimiter(*cbDelimTexto, *edDelimTexto);
    // A result here is a refusal. The test comes before separator[0] is read, and a refused choice
    // only means that no header is found; the user is told when the import is started.
    if (Exchange::CheckSeparators(separator, delimiter)) return {};
    // A zero character tells the splitter that no text delimiter was chosen.
    std::vector<std::string> names =
        Exchange::SplitImportLine(firstLine_, separator[0], delimiter.empty() ? '\0' : delimiter[0]);
    for (const std::string& name : names)
        if (mapping_->Offers(name)) return names;
    return {};
}

// With some fields already chosen, adds the remaining ones and leaves the user's order alone. With
// none chosen, it takes the columns from the file's header, or, without a usable one, the order in
// which the module exports its fields.
void TFormImportarDatos::IncludeAllColumns(Exchange::TColumnMapping& mapping) const {
    if (!mapping.Destination().empty()) {
        mapping.IncludeAll();
        return;
    }
    const std::vector<std::string> header = HeaderColumns();
    mapping.IncludeColumns(header.empty() ? exportDisplayNames_ : header);
}

// Derives the three buttons from the current page, the file path and busy_, so it has to run after
// a change to any of them. On the import page Next is off and Accept is on; on the first page
// Previous is off.
void TFormImportarDatos::UpdateButtons() {
    QWidget* page = PageControl->currentWidget();
    BtnAnterior->setEnabled(page != tsIntro && !busy_);
    BtnSiguiente->setEnabled(!edFich->text().isEmpty() && page != tsImportar && !busy_);
    BtnAceptar->setEnabled(page == tsImportar && !busy_);
}

// Reads the whole file, decodes it and fills the two pages that show it. A file that cannot be
// opened returns false before any control or member has changed, so the text loaded earlier stays
// valid.
bool TFormImportarDatos::LoadTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    if (!in && !in.eof()) return false;
    const std::string text = Exchange::DecodeImportText(bytes.str());
    const std::vector<std::string> lines = Exchange::SplitLines(text);
    reFicheroTexto->setPlainText(Q(text));
    // An empty file leaves an empty first line, from which HeaderColumns gets no names.
    firstLine_ = lines.empty() ? std::string() : lines.front();
    edFicheroTexto->setText(Q(firstLine_));
    lineCount_ = int(lines.size());
    LblContenidoTxt->setText(Q(
        FillText("Contenu du fichier texte qui va être importé (%d lignes)", {std::to_string(lineCount_)})));
    // Set only after a successful load, so that BtnSiguienteClick can skip reading the same path
    // again when the user goes back and forth.
    loadedText_ = path;
    return true;
}

// Opens the archive into viewing_ and keeps openedArchive_ in step with it: the path on success,
// empty on refusal or exception, so that the next attempt opens the file afresh. Next is disabled
// meanwhile, so it cannot start a second opening.
bool TFormImportarDatos::OpenArchive(const std::string& path) {
    BtnSiguiente->setEnabled(false);
    bool opened = false;
    try {
        opened = OpenExportArchive(path, module_, data_, boxes_, *security_, askCode_, *viewing_);
    } catch (...) {
        // Restores the buttons before passing the exception on; otherwise Next would stay
        // disabled.
        openedArchive_.clear();
        UpdateButtons();
        throw;
    }
    openedArchive_ = opened ? path : "";
    if (opened)
        LblInfo->setText(
            Q(UtilSistema::CountedText(
                viewing_->RecordCount(),
                "Le fichier sélectionné ne contient aucun enregistrement à importer dans la base de données de "
                "\"%s\".",
                "L'enregistrement présent dans le fichier sélectionné va être importé au format du programme dans "
                "la base de données de \"%s\".",
                "Les %d enregistrements présents dans le fichier sélectionné vont être importés au format du "
                "programme dans la base de données de \"%s\".",
                {moduleName_})));
    UpdateButtons();
    return opened;
}

// Leaves the current page only when its conditions hold; each early return keeps the user where
// they are. Which page follows the first depends on the format, and both paths meet again at
// tsImportar.
void TFormImportarDatos::BtnSiguienteClick() {
    QWidget* page = PageControl->currentWidget();
    const std::string file = S(edFich->text());
    if (page == tsIntro) {
        // A folder is refused as well, since only a regular file passes.
        if (!std::filesystem::is_regular_file(file)) {
            boxes_.ShowMessageBox("", FillText("Le fichier suivant n'existe pas :\r\r%s", {file}),
                                  Avisos::mkError);
            return;
        }
        if (format_ == 1) {
            // Going back to the first page and forward again with the same path reuses the text
            // already loaded.
            if (file != loadedText_) {
                BtnSiguiente->setEnabled(false);
                const bool loaded = LoadTextFile(file);
                UpdateButtons();
                if (!loaded) return;
            }
            PageControl->setCurrentWidget(tsDatosTexto);
        } else {
            // Opens the archive only when it is not the one in viewing_. A refused archive keeps
            // the first page.
            if (file != openedArchive_ && !OpenArchive(file)) return;
            if (openedArchive_ == file) PageControl->setCurrentWidget(tsDatosPropios);
        }
    } else if (page == tsDatosTexto) {
        // A first line of field names starts the mapping; the user may change it.
        if (mapping_->Destination().empty()) {
            // Done only while nothing is mapped, so a mapping made earlier survives going back to
            // the text and forward again.
            const std::vector<std::string> header = HeaderColumns();
            if (!header.empty()) {
                mapping_->IncludeColumns(header);
                ShowMapping(nullptr, -1);
            }
        }
        PageControl->setCurrentWidget(tsFormatoTexto);
        // Selects the first field so that the include command has something to act on at once.
        if (SrcList->selectedItems().isEmpty() && SrcList->count() > 0) {
            SrcList->setCurrentRow(0);
            SrcList->item(0)->setSelected(true);
        }
    } else if (page == tsFormatoTexto) {
        // Two checks in turn: at least one field must be mapped, and the module's title field must
        // be among those mapped.
        if (!mapping_->MapsAnyField()) {
            boxes_.ShowMessageBox("", "Il faut sélectionner des champs de la base de données",
                                  Avisos::mkError);
            return;
        }
        if (!mapping_->Maps(titleDisplayName_)) {
            boxes_.ShowMessageBox(
                "", FillText("Il faut sélectionner obligatoirement le champ \"%s\"", {titleDisplayName_}),
                Avisos::mkError);
            return;
        }
        // A mapped group column names the group of each record: the choice is cleared and locked.
        const std::string groupField = TFormModuloDatos::GetGroupLookupFieldName(module_);
        bool groupMapped = false;
        for (std::size_t i = 0; i < importFieldNames_.size(); ++i)
            if (importFieldNames_[i] == groupField && mapping_->Maps(importDisplayNames_[i]))
                groupMapped = true;
        // Going back and removing the group column unlocks the choice on the next pass, because
        // all three lines run each time the page is left.
        if (groupMapped) luGrupo->setCurrentIndex(0);
        luGrupo->setEnabled(!groupMapped);
        BtnNinguno->setEnabled(!groupMapped);
        PageControl->setCurrentWidget(tsImportar);
    } else if (page == tsDatosPropios) {
        PageControl->setCurrentWidget(tsImportar);
    }
    UpdateButtons();
}

// Retraces the path of the current format. Nothing is unloaded on the way, so the text, the
// archive and the mapping are still there when the user goes forward again.
void TFormImportarDatos::BtnAnteriorClick() {
    QWidget* page = PageControl->currentWidget();
    if (page == tsImportar)
        PageControl->setCurrentWidget(format_ == 1 ? tsFormatoTexto : tsDatosPropios);
    else if (page == tsFormatoTexto)
        PageControl->setCurrentWidget(tsDatosTexto);
    else if (page == tsDatosTexto || page == tsDatosPropios)
        PageControl->setCurrentWidget(tsIntro);
    UpdateButtons();
}

// Sets all four buttons whatever the page, unlike UpdateButtons; it serves to lock them while an
// import runs.
void TFormImportarDatos::SetButtonsEnabled(bool enabled) {
    for (QPushButton* button : {BtnCancelar, BtnAnterior, BtnSiguiente, BtnAceptar})
        button->setEnabled(enabled);
}

// Runs the import in the dialog's own thread of control: checks, lock, import, then closing or
// another attempt. The two formats use different importers and end differently: a failed text
// import keeps the dialog open, while an archive import closes it either way.
void TFormImportarDatos::BtnAceptarClick() {
    if (PageControl->currentWidget() != tsImportar || busy_) return;
    const std::string file = S(edFich->text());
    if (format_ == 1) {
        const std::string separator = Exchange::ChosenSeparator(*rgSeparador, *edSeparador);
        const std::string delimiter = Exchange::ChosenDelimiter(*cbDelimTexto, *edDelimTexto);
        // The separators are chosen on the mapping page, which can be left without checking them,
        // so they are checked here. This comes before busy_ is set, so a refusal leaves the dialog
        // fully usable, and before the first character of the separator is taken below.
        if (const auto refusal = Exchange::CheckSeparators(separator, delimiter)) {
            boxes_.ShowMessageBox("", *refusal, Avisos::mkError);
            return;
        }
    }
    busy_ = true;
    Comun::Options().ExchangeLastFolder.Set(FolderOf(file));
    ProgressBar->setValue(0);
    query_->DisableControls();
    UtilSistema::TCursorScope cursor(UtilSistema::crHourGlass);
    SetButtonsEnabled(false);
    // The importer is given the file's path and does not use this table, so the view of the
    // archive is closed first.
    viewing_->Close();
    // Undoes the lock on every way out, including an exception: busy_ is cleared and
    // DisableControls gets its matching EnableControls. It leaves the buttons alone, so the branch
    // that keeps the dialog open must enable them itself.
    struct TRestore {
        TFormImportarDatos& form;
        ~TRestore() {
            form.busy_ = false;
            form.query_->EnableControls();
        }
    } restore{*this};
    Exchange::TBarProgress progress(*ProgressBar);
    const std::string tableName = Constantes::GetModuleTableName(module_);
    if (format_ == 1) {
        tImportarTxt::TSettings settings;
        settings.FileName = file;
        settings.TableName = tableName;
        settings.Mapping = mapping_->MappedFields();
        settings.Replace = chbModificarRegistros->isChecked();
        settings.SkipFirstLine = chbNombresCampos->isChecked();
        settings.Separator = Exchange::ChosenSeparator(*rgSeparador, *edSeparador)[0];
        const std::string delimiter = Exchange::ChosenDelimiter(*cbDelimTexto, *edDelimTexto);
        settings.Delimiter = delimiter.empty() ? '\0' : delimiter[0];
        // Tests isHidden, which reports that FormShow hid the box itself; isVisible would also
        // depend on whether the parents are shown. A module without groups thus always imports
        // with -1.
        settings.Group = gbGrupoImpTxt->isHidden() ? -1 : ChosenGroup();
        tImportarTxt importer(settings, *query_, &progress, data_, boxes_);
        if (importer.Import()) {
            imported_ = true;
            PostImport(importer.GroupsAdded());
            // Queued, so that done() runs after this handler has returned and busy_ has been
            // cleared.
            QMetaObject::invokeMethod(
                this, [this] { done(QDialog::Accepted); }, Qt::QueuedConnection);
        } else {
            // The dialog stays for another attempt.
            BtnCancelar->setEnabled(true);
            // Next stays disabled, as it is on this last page.
            BtnAnterior->setEnabled(true);
            BtnAceptar->setEnabled(true);
            ProgressBar->setValue(0);
        }
        return;
    }
    // The dialog closes whatever the outcome: a failure has shown its box.
    QMetaObject::invokeMethod(
        this, [this] { done(QDialog::Accepted); }, Qt::QueuedConnection);
    tImportar importer(file, &progress, chbModificarRegistros->isChecked(), *query_, tableName, data_,
                       boxes_);
    // viewing_ was closed above, so the path must no longer count as open; the same file would
    // have to be opened again to be shown.
    openedArchive_.clear();
    if (importer.Import()) {
        imported_ = true;
        PostImport(importer.GroupsAdded());
    }
}

// Brings the rest of the program up to date after a successful import. The message box comes last,
// when the options are saved, OnImported has run and the data has been refreshed. It runs while
// busy_ is still set, so the dialog cannot be closed from under it.
void TFormImportarDatos::PostImport(bool groupsAdded) {
    if (module_ == 3) {
        TDataSet& alarms = data_.Dataset("QryAlarmas");
        if (alarms.Active()) data_.ReloadAlarmQuery(alarms, true);
    }
    // The flags are indexed from 0 for modules 1 to 6: new groups in module 2 set entry 1. The
    // options are saved at once.
    if (groupsAdded && module_ >= 1 && module_ <= 6) {
        Comun::Options().GroupsOutOfOrder[module_ - 1] = true;
        Comun::SaveOptions();
    }
    if (OnImported) OnImported(module_, groupsAdded);
    data_.RefreshAll();
    boxes_.ShowMessageBox(
        "", FillText("L'importation de données de \"%s\" s'est correctement terminée", {moduleName_}),
        Avisos::mkInformation);
}

// Refuses to close during an import, when the importer still uses the query and the progress bar.
void TFormImportarDatos::FormCloseQuery(bool& canClose) {
    canClose = !busy_;
}

// Closes the archive's table before the temporary folder is removed, so that it cannot still hold
// a file there. After an accepted end the module query is closed and opened again to fetch the
// imported records.
void TFormImportarDatos::FormClose(TCloseAction&) {
    viewing_->Close();
    Constantes::RemoveTempFolder();
    if (result() == QDialog::Accepted && query_->Active()) {
        // Keeps the bound controls from following the closing, the opening and the jump back to
        // the earlier record.
        query_->DisableControls();
        UtilSistema::TCursorScope cursor(UtilSistema::crHourGlass);
        const TBookmark here = query_->GetBookmark();
        query_->Close();
        query_->Open();
        // The place is restored only if its record can still be found; otherwise the query stays
        // where opening it left the cursor.
        if (!here.empty() && query_->BookmarkValid(here)) query_->GotoBookmark(here);
        query_->EnableControls();
    }
}

namespace ImportarDatos {

// Returns whether records were imported, not how the dialog ended, since a failed archive import
// also ends as accepted. A module without a query returns false before any form is built.
bool ShowImportDialog(int format, int module, const std::string& titleDisplayName,
                      const std::string& titleFieldName, TFormModuloDatos& data, Avisos::TMessageBoxes& boxes,
                      const std::function<void(int module, bool groupsAdded)>& onImported) {
    if (data.GetModuleQuery(module) == nullptr) return false;
    auto form = MakeForm<TFormImportarDatos>(format, module, titleDisplayName, titleFieldName, data, boxes);
    form->OnImported = onImported;
    ui::CurrentDialogs().ExecModal(*form);
    return form->Imported();
}

// Tells the open windows what an import changed. Module 4 refreshes the calendar in window 1, and
// module 2 the categories in window 2. With new groups, module 2 also sends kContactGroups to
// window 2 and kApplyOptions to the main window; module 3 without new groups sends nothing.
void PostImportMessages(const TImportMessageTargets& targets, int module, bool groupsAdded) {
    // Without a lookup function every window counts as absent, and null is passed on as the
    // target.
    const auto window = [&targets](int which) -> QObject* {
        return targets.ModuleWindow ? targets.ModuleWindow(which) : nullptr;
    };
    if (module == 4) PostAppMessage(window(1), WM::kRefreshCalendar);
    if (module == 2) PostAppMessage(window(2), WM::kCategories);
    if (!groupsAdded) return;
    if (module == 2) PostAppMessage(window(2), WM::kContactGroups, 1);
    if (module == 5) PostAppMessage(window(5), WM::kCardGroups, 1);
    PostAppMessage(targets.MainWindow, WM::kApplyOptions);
}

}  // namespace ImportarDatos

}  // namespace vesora
