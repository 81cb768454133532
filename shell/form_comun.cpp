// The common-commands form: its actions and menus from tables, the routes
// that carry them to their windows, the memo menu and the message files.
#include "shell/form_comun.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QMenu>
#include <QPageSize>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSizeGrip>
#include <QTextCursor>

#include "controls/edit_pictures.h"
#include "data/forms/memo_handlers.h"
#include "foundation/folders.h"
#include "foundation/forms/spell_dialogs.h"
#include "foundation/message_boxes.h"
#include "foundation/options/common_routines.h"
#include "foundation/options/comun.h"
#include "foundation/options/data_folders.h"
#include "foundation/program_identity.h"
#include "foundation/spell_checker.h"
#include "foundation/windows/shell_services.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/os/shell.h"
#include "platform/ui/ui_services.h"
#include "shell/app_messages.h"
#include "shell/common_routine_rules.h"
#include "shell/main_images.h"

namespace vesora {

namespace {

// Points at the form whose constructor finished last. It is set as the constructor's final step
// and cleared by the destructor only if it still names that form, so FormComun() gives nullptr
// before the form is complete and after it has gone.
TFormComun* gFormComun = nullptr;

// One row per command. The texts are UTF-8 and pass through Q(). Name is the key under which the
// rest of the code finds the action.
struct TActionDef {
    const char* Name;
    const char* Category;
    const char* Caption;  // Spanish design text, translated at creation
    // Tooltip and status text in one string, split at the first '|'. Without a bar the whole text
    // serves as both.
    const char* Hint;
    int HelpContext;
    bool TextOnly;  // shown without a picture in menus
};

// A name here must match the one used in kMenus, the hooked list in CreateActions and the Update
// methods: Action() answers nullptr for an unknown name, and those callers use the result without
// testing it. Names must also be unique, since emplace keeps the first entry for a key.
constexpr TActionDef kActions[] = {
    {"AccBuscar", "Editar", "Buscar texto", "Buscar texto|Buscar registros con un texto concreto", 0, false},
    {"AccRepBuscar", "Editar", "Repetir búsqueda", "Repetir búsqueda|Repetir la última búsqueda", 0, false},
    {"AccLocalizar", "Editar", "&Localiser un enregistrement",
     "Localiser un enregistrement|Localiser un enregistrement par sa description", 0, false},
    {"AccVerListaGrupos", "Editar", "&Ver lista de grupos", "", 0, false},
    {"AccOcultarListaGrupos", "Editar", "Ocultar la lista de grupos", "", 0, false},
    {"AccFiltrar", "Editar", "Fil&tros", "", 0, false},
    {"AccCerrarFuncion", "Editar", "Cerrar la ventana", "", 0, false},
    {"AccBorrarDisponibles", "Editar", "Eliminar registros disponibles", "", 0, true},
    {"AccEditar", "Editar", "Editar registro", "", 0, false},
    {"AccEliminar", "Editar", "Eliminar registro", "", 0, false},
    {"AccInformes", "Editar", "Presentar informe", "", 0, false},
    {"AccEditarGrupos", "Mantenimiento", "Editar grupos de direcciones",
     "Editar grupos de direcciones|Editar la base de datos de grupos de direcciones", 0, true},
    {"AccEditarFichasGrupos", "Mantenimiento", "Editar grupos de fichas",
     "Editar grupos de fichas|Editar la base de datos de grupos de fichas", 0, false},
    {"AccEditarHistorialGrupos", "Mantenimiento", "Editar grupos de historial",
     "Editar grupos de historial|Editar la base de datos de grupos de historial", 0, false},
    {"AccWebsSms", "Mantenimiento", "Servidores SMS en Internet",
     "Editar la base de datos de servidores SMS en Internet", 0, true},
    {"AccEditarEventos", "Mantenimiento", "Tipos de eventos", "Editar tipos de eventos", 0, false},
    {"AccImpExp", "ImpExp", "E&xportar/Importar datos", "", 24920, false},
    {"AccExportarQel", "ImpExp", "Exportar en formato pr&opio", "", 24922, true},
    {"AccExportarTexto", "ImpExp", "Exportar en formato te&xto", "", 24924, true},
    {"AccExportarHtml", "ImpExp", "Exportar en formato Html", "", 24910, true},
    {"AccImportarQel", "ImpExp", "Importar en formato p&ropio", "", 24926, true},
    {"AccImportarTexto", "ImpExp", "Importar en formato &texto", "", 24928, true},
    {"AccMenuOle", "IconoOle", "&Documento incrustado", "", 24950, false},
    {"AccVerOle", "IconoOle", "Ver documento", "", 24950, false},
    {"AccEditarOle", "IconoOle", "&Editar documento", "", 0, false},
    {"AccInsertarOle", "IconoOle", "Incrustar documento", "", 24950, false},
    {"AccInsertarWord", "IconoOle", "Documento Word", "", 0, true},
    {"AccInsertarExcel", "IconoOle", "Hoja de cálculo Excel", "", 0, true},
    {"AccInsertarOtro", "IconoOle", "Otro documento", "", 0, true},
    {"AccEliminarOle", "IconoOle", "Eliminar documento", "", 24950, false},
    {"AccMenuEmail", "EMail", "Enviar datos por Email", "", 24960, false},
    {"AccEmailRegistroInfo", "EMail", "Enviar información del registro actual", "", 24961, true},
    {"AccEmailRegistroQel", "EMail", "Enviar registro actual en formato propio", "", 24963, true},
    {"AccEmailRegistroTxt", "EMail", "Enviar registro actual en formato texto", "", 24962, true},
    {"AccEmailRegistrosQel", "EMail", "Enviar registros disponibles en formato propio", "", 24964, true},
    {"AccEmailRegistrosTxt", "EMail", "Enviar registros disponibles en formato texto", "", 24965, true},
    {"AccAnadirFavoritos", "Favoritos", "Añadir a favoritos", "", 0, false},
    {"AccAnadirRegFav", "Favoritos", "Añadir el registro a favoritos", "", 0, true},
    {"AccAnadirGrupoFav", "Favoritos", "Añadir el grupo a favoritos", "", 0, true},
    {"AccEditarGruposFavoritos", "Favoritos", "Grupos de favoritos", "Editar los grupos de favoritos", 0, false},
    {"AccHistorial", "Historial", "Historial", "", 0, false},
    {"AccBtnHistorial", "Historial", "Historial", "", 0, false},
    {"AccCrearHistorial", "Historial", "Añadir historial", "", 0, true},
    {"AccEditarHistorial", "Historial", "Editar historial", "", 0, true},
    {"AccInformeHistorial", "Historial", "Informe del historial", "", 0, true},
    {"AccVerDocRtf", "DocRtf", "Ver documento", "", 0, false},
    {"AccEditarDocRtf", "DocRtf", "Editar documento", "", 0, false},
    {"AccEliminarDocRtf", "DocRtf", "Eliminar documento", "", 0, false},
    {"AccImprimirDocRtf", "DocRtf", "Imprimir documento", "", 0, false},
    {"AccNuevaImagen", "Imagen", "Añadir imagen", "Añadir una imagen al registro actual", 0, false},
    {"AccVerImagen", "Imagen", "Ver imagen", "Ver la imagen en una ventana independiente", 0, false},
    {"AccEliminarImagen", "Imagen", "Eliminar imagen", "Eliminar la imagen del registro actual", 0, false},
    {"AccImprimirImagen", "Imagen", "Imprimir imagen", "Imprimir la imagen del registro actual", 0, false},
    {"AccVerHojaCalc", "HojaCalc", "Ver hoja de cálculo", "", 0, false},
    {"AccEditarHojaCalc", "HojaCalc", "Editar hoja de cálculo", "", 0, false},
    {"AccEliminarHojaCalc", "HojaCalc", "Eliminar hoja de cálculo", "", 0, false},
    {"AccImprimirHojaCalc", "HojaCalc", "Imprimir hoja de cálculo", "", 0, false},
    {"AccExpandirTodo", "TreeView", "Expandir todo el árbol", "", 0, false},
    {"AccContraerTodo", "TreeView", "Contraer todo el árbol", "", 0, false},
    {"AccExpandirRama", "TreeView", "Expandir la rama seleccionada", "", 0, false},
    {"AccContraerRama", "TreeView", "Contraer la rama seleccionada", "", 0, false},
    {"AccContactoAsociado", "ContactoAsociado", "Contacto asociado", "", 0, false},
    {"AccNombreContactoAsociado", "ContactoAsociado", "", "", 0, false},
    {"AccVerContactoAsociado", "ContactoAsociado", "Ver contacto", "", 0, false},
    {"AccEditarContactoAsociado", "ContactoAsociado", "Editar contacto", "", 0, false},
    {"AccVisitarContactoAsociado", "ContactoAsociado", "Visitar contacto", "", 0, true},
};

// Menus: items by action name, "-" a separator, ">" opens the sub-menu of
// the preceding action (its items follow up to "<").
struct TMenuDef {
    const char* Name;
    // The list does not own its strings. Its backing array lives as long as kMenus because each
    // row is brace-initialised in place; a list copied from a temporary would be left pointing at
    // nothing.
    std::initializer_list<const char*> Items;
};
// Sub-menus go one level deep, since "<" returns to the top menu and not to a parent level. In
// MenuOle, ">" turns AccInsertarOle into the title of a sub-menu holding the next two actions, a
// separator and AccInsertarOtro; after "<", the separator and AccEliminarOle land in the main menu
// again.
const TMenuDef kMenus[] = {
    {"MenuImpExp", {"AccExportarQel", "AccExportarTexto", "AccExportarHtml", "-", "AccImportarQel", "AccImportarTexto"}},
    {"MenuOle",
     {"AccVerOle", "AccEditarOle", "AccInsertarOle", ">", "AccInsertarWord", "AccInsertarExcel", "-", "AccInsertarOtro",
      "<", "-", "AccEliminarOle"}},
    {"MenuEmail",
     {"AccEmailRegistroInfo", "-", "AccEmailRegistroQel", "AccEmailRegistroTxt", "-", "AccEmailRegistrosQel",
      "AccEmailRegistrosTxt"}},
    {"MenuFavoritos", {"AccAnadirRegFav", "AccAnadirGrupoFav"}},
    {"MenuHistorial", {"AccCrearHistorial", "AccEditarHistorial", "-", "AccInformeHistorial"}},
    {"MenuDocRtf", {"AccVerDocRtf", "AccEditarDocRtf", "-", "AccEliminarDocRtf", "-", "AccImprimirDocRtf"}},
    {"MenuImagen", {"AccVerImagen", "-", "AccNuevaImagen", "AccEliminarImagen", "-", "AccImprimirImagen"}},
    {"MenuHojaCalc",
     {"AccVerHojaCalc", "AccEditarHojaCalc", "-", "AccEliminarHojaCalc", "-", "AccImprimirHojaCalc"}},
    {"MenuContacto",
     {"AccNombreContactoAsociado", "-", "AccVerContactoAsociado", "AccEditarContactoAsociado",
      "AccVisitarContactoAsociado"}},
};

// Messages sent to the active child when a menu opens (wParam).
struct TMenuOpenMessage {
    const char* Menu;
    int Message;
    int WParam;
};
// CreateMenus connects each row to the aboutToShow signal of its menu. Every Menu named here must
// also be a row of kMenus, or the lookup there gives nullptr.
constexpr TMenuOpenMessage kMenuOpenMessages[] = {
    {"MenuImpExp", WM::kImportExportMenu, 0},
    {"MenuEmail", WM::kEmailMenu, 0},
    {"MenuFavoritos", WM::kFavouritesMenu, 1},
};

constexpr char kMessageFilter[] = "Messages de réseau prédéfinis (*.txt)";

// The length comes from the view, so the text need not end in a zero byte. A null char pointer
// must not be passed; callers with optional text test it first.
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

std::string MessageFolder() {
    return Comun::ResolveFolder(Comun::Options().NetworkMessagesLastFolder.Get(), UtilSistema::GetDataFolder());
}

// Keeps the folder part of the chosen file, so "/docs/a.txt" leaves "/docs". Both callers do this
// as soon as a file is chosen, so the folder is remembered even when reading or writing that file
// then fails.
void RememberMessageFolder(const std::string& file) {
    try {
        Comun::Options().NetworkMessagesLastFolder = QFileInfo(Q(file)).absolutePath().toStdString();
    } catch (const std::exception&) {
        // A folder too long for the record is not remembered.
    }
}

}  // namespace

TFormComun* FormComun() { return gFormComun; }

// Builds the commands in dependency order, then the print layouts and the spell checker. The
// shared dialogs are not made here but on first use, by SharedDialog.
TFormComun::TFormComun(const TCommonHooks& hooks, os::TShell* shell, QWidget* owner)
    : tFormBase(owner), hooks_(hooks), shell_(shell) {
    setObjectName(QStringLiteral("FormComun"));
    // Message files and pictures through the shared open and save dialogs.
    ChooseFile = [](QFileDialog& dialog, const std::string& title, const std::string& filter,
                    const std::string& folder) { return RunFileDialog(dialog, title, folder, filter); };
    FillEditPictures(ilEdicion);
    // Must come before CreateMenus, which looks up by name the actions made here and puts them in
    // the menus.
    CreateActions();
    CreateMenus();
    CreateMemoMenu();
    CreateRecordCommands();
    CreateTreeCommands();
    for (const auto& style : vesora::PrintStyles()) {
        // Microns become millimetres: a style of 210000 by 297000 gives a page of 210 by 297 mm.
        // QPageLayout itself swaps the two sides for Landscape, so the size goes in just as the
        // style states it.
        const QPageSize size(QSizeF(style.WidthMicrons / 1000.0, style.HeightMicrons / 1000.0), QPageSize::Millimeter);
        const double margin = kPrintMarginMicrons / 1000.0;
        printStyles_.push_back({std::string(style.Name), FrenchPrintStyleCaption(style.DesignCaption),
                                QPageLayout(size, style.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                            QMarginsF(margin, margin, margin, margin), QPageLayout::Millimeter)});
    }
    // The program's spell checker, with its spelling and options help.
    spellChecker_ = std::make_unique<TSpellChecker>();
    Configurar_Corrector(spellChecker_.get(), 4212, 4214);
    // Done last, so code that reaches the form through FormComun() never meets one with its
    // actions or menus still missing.
    gFormComun = this;
}

// The body runs while the members are still alive, which the calls to the dialler and the spell
// checker need. The actions, menus and dialogs are Qt children of the form and are deleted later,
// by the base class.
TFormComun::~TFormComun() {
    // The telephone handlers still running for the program's calls end with it.
    if (hooks_.Dialler != nullptr) hooks_.Dialler->CerrarMarcador();
    if (gFormComun == this) gFormComun = nullptr;
    // spellChecker_ frees its object right after this body, so the shared pointer must be dropped
    // first. If another checker has become current meanwhile, it is left in place.
    if (CurrentSpellChecker() == spellChecker_.get()) ForgetSpellChecker();
}

namespace {

constexpr char kPictureFiles[] = "Images (*.jpg *.jpeg *.bmp *.png *.gif *.tif *.tiff *.ico)";

// The dialog belongs to owner, so nobody else deletes it. A null filter or suffix leaves Qt's
// default: no filter set, and nothing appended to a typed name.
QFileDialog* MakeFileDialog(QWidget* owner, QFileDialog::AcceptMode accept, QFileDialog::FileMode mode,
                            const char* filter, const char* suffix) {
    auto* dialog = new QFileDialog(owner);
    // Qt wants this option set before the other properties, as it decides whether they go to its
    // own widgets or to the platform's dialog.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setAcceptMode(accept);
    dialog->setFileMode(mode);
    if (filter != nullptr) dialog->setNameFilter(QString::fromUtf8(filter));
    if (suffix != nullptr) dialog->setDefaultSuffix(QString::fromLatin1(suffix));
    return dialog;
}

}  // namespace

// Makes the dialog on the first request for a name and hands out that same object afterwards, so
// make runs once per name. Because the object is shared, a folder, filter or colour set by one
// caller is still there for the next. The reference stays good as long as the form lives, since
// the dialogs are its children.
template <class TDialog>
TDialog& TFormComun::SharedDialog(std::string_view name, const std::function<TDialog*()>& make) {
    auto found = dialogs_.find(name);
    if (found == dialogs_.end()) {
        TDialog* made = make();
        made->setObjectName(Q(name));
        found = dialogs_.emplace(std::string(name), made).first;
    }
    // The cast is unchecked: a name must be asked for with the same TDialog every time, or the
    // caller gets a reference of the wrong type.
    return static_cast<TDialog&>(*found->second);
}

// Has no filter of its own; callers give one for each run through RunFileDialog or ChooseFileFor.
QFileDialog& TFormComun::OpenDlg() {
    return SharedDialog<QFileDialog>("OpenDlg", [this] {
        return MakeFileDialog(this, QFileDialog::AcceptOpen, QFileDialog::ExistingFile, nullptr, nullptr);
    });
}

// The suffix is added only to a name typed without an extension: "notice" is returned as
// "notice.txt".
QFileDialog& TFormComun::SaveDlg() {
    return SharedDialog<QFileDialog>("SaveDlg", [this] {
        return MakeFileDialog(this, QFileDialog::AcceptSave, QFileDialog::AnyFile, nullptr, "txt");
    });
}

QFileDialog& TFormComun::OpenImgDlg() {
    return SharedDialog<QFileDialog>("OpenImgDlg", [this] {
        return MakeFileDialog(this, QFileDialog::AcceptOpen, QFileDialog::ExistingFile, kPictureFiles, nullptr);
    });
}

// Here the default suffix gives "photo" back as "photo.jpg", while a name typed as "photo.jpeg"
// stays as it is.
QFileDialog& TFormComun::SaveImgDlg() {
    return SharedDialog<QFileDialog>("SaveImgDlg", [this] {
        return MakeFileDialog(this, QFileDialog::AcceptSave, QFileDialog::AnyFile, "Images JPEG (*.jpg *.jpeg)", "jpg");
    });
}

QFileDialog& TFormComun::DlgSelDir() {
    return SharedDialog<QFileDialog>("DlgSelDir", [this] {
        QFileDialog* dialog = MakeFileDialog(this, QFileDialog::AcceptOpen, QFileDialog::Directory, nullptr, nullptr);
        // Qt honours this option only in Directory mode, which MakeFileDialog has already set by
        // now.
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
        return dialog;
    });
}

QFontDialog& TFormComun::FontDlg() {
    return SharedDialog<QFontDialog>("FontDlg", [this] {
        auto* dialog = new QFontDialog(this);
        dialog->setOption(QFontDialog::DontUseNativeDialog, true);
        return dialog;
    });
}

QColorDialog& TFormComun::ColorDlg() {
    return SharedDialog<QColorDialog>("ColorDlg", [this] {
        auto* dialog = new QColorDialog(this);
        dialog->setOption(QColorDialog::DontUseNativeDialog, true);
        return dialog;
    });
}

// Takes folder before filter, whereas ChooseFile takes filter before folder; the lambda in the
// constructor swaps them. All are strings, so a mix-up would compile without a warning. An empty
// folder or filter leaves the dialog's present one in force. Cancelling, or accepting with nothing
// selected, returns an empty string, and callers take that as "no file".
std::string TFormComun::RunFileDialog(QFileDialog& dialog, const std::string& title, const std::string& folder,
                                      const std::string& filter) {
    dialog.setWindowTitle(Q(title));
    if (!folder.empty()) dialog.setDirectory(Q(folder));
    if (!filter.empty()) dialog.setNameFilter(Q(filter));
    dialog.selectFile(QString());
    if (ui::CurrentDialogs().ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front().toStdString();
}

// Lends a shared dialog for one run with another filter and suffix. OpenImgDlg, for example, can
// be run with a text filter and still offers its picture filter to the next caller. Title and
// folder are not put back. The run goes through ChooseFile, so a replacement set there is honoured
// here too.
std::string TFormComun::ChooseFileFor(QFileDialog& dialog, const std::string& title,
                                      const std::string& filter, const std::string& folder,
                                      const std::string& suffix) {
    const QStringList filters = dialog.nameFilters();
    const QString selected = dialog.selectedNameFilter();
    const QString extension = dialog.defaultSuffix();
    // An empty suffix is passed on as well: it switches the dialog's own default off for this run,
    // so that a typed name comes back without an added extension.
    dialog.setDefaultSuffix(Q(suffix));
    std::string chosen;
    try {
        chosen = ChooseFile(dialog, title, filter, folder);
    } catch (...) {
        dialog.setNameFilters(filters);
        dialog.setDefaultSuffix(extension);
        throw;
    }
    // The list goes back before the selection: setNameFilters replaces the whole list and selects
    // its first entry, so a selection made earlier would be lost.
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(selected);
    dialog.setDefaultSuffix(extension);
    return chosen;
}

namespace {

// Keeps a grip in its panel's bottom-right corner.
class TCornerKeeper : public QObject {
public:
    // Being a child of the grip, the keeper is deleted with it, and Qt then removes the event
    // filter by itself. Place() is called once at the start because the panel may already have its
    // final size and send no further resize event.
    TCornerKeeper(QWidget& panel, QWidget& grip) : QObject(&grip), panel_(panel), grip_(grip) {
        panel.installEventFilter(this);
        Place();
    }
    // Qt sends the Resize event after the new size is in force, so Place() reads the panel's new
    // width and height. Returning false lets the panel handle the event as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &panel_ && event->type() == QEvent::Resize) Place();
        return false;
    }

private:
    void Place() {
        // Leaves one pixel free at the right and at the bottom: in a panel of 300 by 200 a 16 by
        // 16 grip goes to (283, 183). Raising it each time keeps it above siblings added to the
        // panel later.
        grip_.move(panel_.width() - grip_.width() - 1, panel_.height() - grip_.height() - 1);
        grip_.raise();
    }
    QWidget& panel_;
    QWidget& grip_;
};

}  // namespace

// The panel owns the returned grip, so the caller must not delete it. Dragging it resizes the
// top-level window that holds the panel, which is ordinary QSizeGrip behaviour.
QWidget* TFormComun::AddSizeGrip(QWidget& panel) {
    auto* grip = new QSizeGrip(&panel);
    grip->setObjectName(QStringLiteral("ImgGripEd"));
    // Must come before the TCornerKeeper is made, because its constructor already uses the grip's
    // size to place it.
    grip->setFixedSize(16, 16);
    grip->setToolTip(QStringLiteral("Vous pouvez changer la taille de la boîte de dialogue"));
    new TCornerKeeper(panel, *grip);
    return grip;
}

// Turns each row of kActions into a QAction owned by the form, stores it under its name and
// connects it to its route if FindCommandRoute has one. An action without a route gets no handler
// here.
void TFormComun::CreateActions() {
    for (const auto& def : kActions) {
        auto* action = new QAction(Q(def.Caption), this);
        action->setObjectName(Q(def.Name));
        action->setProperty("Category", Q(def.Category));
        action->setProperty("HelpContext", def.HelpContext);
        const QString hint = Q(def.Hint);
        // "Buscar texto|Buscar registros con un texto concreto" gives the tooltip "Buscar texto"
        // and the rest as status text. With an empty hint, Qt shows the action's caption as
        // tooltip instead.
        action->setToolTip(hint.section('|', 0, 0));
        action->setStatusTip(hint.contains('|') ? hint.section('|', 1) : hint);
        action->setIconVisibleInMenu(!def.TextOnly);
        if (const auto keys = CommandShortcut(def.Name); !keys.empty()) action->setShortcut(QKeySequence(Q(keys)));
        actions_.emplace(def.Name, action);
        // The handler keeps the pointer and not a copy, so the route has to outlive the action.
        if (const TCommandRoute* route = FindCommandRoute(def.Name))
            connect(action, &QAction::triggered, this, [this, route] { RunRoute(*route); });
    }
    // Commands whose work lives above the shell wait for their hook.
    const std::pair<const char*, bool> hooked[] = {
        {"AccVerDocRtf", hooks_.HasDocumentEditor()},     {"AccEditarDocRtf", hooks_.HasDocumentEditor()},
        {"AccImprimirDocRtf", bool(hooks_.PrevisualizarDocRtf)},
        {"AccVerHojaCalc", hooks_.HasSheetEditor()},      {"AccEditarHojaCalc", hooks_.HasSheetEditor()},
        {"AccImprimirHojaCalc", bool(hooks_.ImprimirHojaCalc)},
        {"AccVerImagen", bool(hooks_.VerImagenesBd)},     {"AccImprimirImagen", bool(hooks_.ImprimirImagen)},
        {"AccExportarQel", bool(hooks_.ShowExportDialog)}, {"AccExportarTexto", bool(hooks_.ShowExportDialog)},
        {"AccExportarHtml", bool(hooks_.ShowExportDialog)}, {"AccImportarQel", bool(hooks_.ShowImportDialog)},
        {"AccImportarTexto", bool(hooks_.ShowImportDialog)},
        {"AccEmailRegistroInfo", bool(hooks_.EnviarRegistrosEmail)},
        {"AccEmailRegistroQel", bool(hooks_.EnviarRegistrosEmail)},
        {"AccEmailRegistroTxt", bool(hooks_.EnviarRegistrosEmail)},
        {"AccEmailRegistrosQel", bool(hooks_.EnviarRegistrosEmail)},
        {"AccEmailRegistrosTxt", bool(hooks_.EnviarRegistrosEmail)},
        {"AccCrearHistorial", bool(hooks_.AddHistoryEntry)}, {"AccEditarHistorial", bool(hooks_.VerHistorialRegistro)},
        {"AccInformeHistorial", bool(hooks_.InformeHistorialRegistro)},
        {"AccVerContactoAsociado", bool(hooks_.OpenContactById)},
        {"AccEditarContactoAsociado", bool(hooks_.OpenContactById)},
        {"AccVerOle", bool(hooks_.ShowOleDocument)},      {"AccEditarOle", bool(hooks_.ShowOleDocument)},
        {"AccInsertarOle", bool(hooks_.ShowOleDocument)}, {"AccEliminarOle", bool(hooks_.ShowOleDocument)},
    };
    // Only switches off; actions with a hook keep Qt's default, enabled. UpdateOleActions,
    // UpdateEmailActions, UpdateImportExportActions and EnableTextImportFor test the hook again,
    // so a later refresh does not enable a command that has nothing to run.
    for (const auto& [name, present] : hooked)
        if (!present) Action(name)->setEnabled(false);
}

// Reads each item list from left to right with two variables: target is the menu being filled,
// last the action most recently added. Menus do not take ownership of the actions, which stay with
// the form, so one action could appear in several menus.
void TFormComun::CreateMenus() {
    for (const auto& def : kMenus) {
        auto* menu = new QMenu(this);
        menu->setObjectName(Q(def.Name));
        QMenu* target = menu;
        QAction* last = nullptr;
        // The view makes the comparisons below test the characters; comparing the const char
        // pointers themselves would test addresses.
        for (std::string_view item : def.Items) {
            if (item == "-") {
                target->addSeparator();
            } else if (item == ">") {
                auto* sub = new QMenu(menu);
                // Needs an action before it in the list: last is still null at the start of a
                // menu, so a list must not begin with ">".
                last->setMenu(sub);
                target = sub;
            } else if (item == "<") {
                target = menu;
            } else {
                last = Action(item);
                target->addAction(last);
            }
        }
        menus_.emplace(def.Name, menu);
    }
    for (const auto& open : kMenuOpenMessages) {
        // aboutToShow fires before the menu is drawn, which gives the child time to set the state
        // of the items. The active child is asked for at each opening, not when connecting, and
        // the row is captured by value.
        connect(Menu(open.Menu), &QMenu::aboutToShow, this, [this, open] {
            if (ActiveChild) SendAppMessage(ActiveChild(), open.Message, open.WParam);
        });
    }
    // Works like the table rows above, with a wParam of 1, but for a menu that has no row in
    // kMenuOpenMessages.
    connect(Menu("MenuHistorial"), &QMenu::aboutToShow, this,
            [this] { if (ActiveChild) SendAppMessage(ActiveChild(), WM::kHistoryMenu, 1); });
}

// Builds the memo menu in code because its items lead to RunMemoCommand instead of a route. They
// still go into actions_, which is how UpdateMemoMenu finds them.
void TFormComun::CreateMemoMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("MenuMemo"));
    // Creates an item, registers it and connects it. The handler stores only the name pointer, so
    // names must be string literals or otherwise live as long as the action.
    auto add = [&](QMenu* into, const char* name, const char* caption, const char* keys = nullptr) {
        auto* action = into->addAction(Q(caption));
        action->setObjectName(Q(name));
        if (keys) action->setShortcut(QKeySequence(Q(keys)));
        actions_.emplace(name, action);
        connect(action, &QAction::triggered, this, [this, name] { RunMemoCommand(name); });
        return action;
    };
    auto* spell = menu->addMenu(QStringLiteral("Orthographe"));
    spell->setObjectName(QStringLiteral("OpcMemoSpell"));
    spell->menuAction()->setObjectName(QStringLiteral("OpcMemoSpell"));
    // The registered action is the sub-menu's title. Disabling it in UpdateMemoMenu therefore
    // closes off both the check and its options.
    actions_.emplace("OpcMemoSpell", spell->menuAction());
    add(spell, "OpcMemoSpellSpell", "Vérification de l'orthographe");
    spell->addSeparator();
    add(spell, "OpcMemoSpellSetup", "Options");
    menu->addSeparator();
    QAction* maximise = add(menu, "OpcMemoMaximizar", "&Maximizar", "Alt+Return");
    menu->setDefaultAction(maximise);
    menu->addSeparator();
    add(menu, "OpcMemoDeshacer", "&Deshacer");
    menu->addSeparator();
    add(menu, "OpcMemoCortar", "C&ortar");
    add(menu, "OpcMemoCopiar", "&Copiar");
    add(menu, "OpcMemoPegar", "&Pegar");
    add(menu, "OpcMemoEliminar", "&Eliminar");
    menu->addSeparator();
    add(menu, "OpcMemoSeleccionar", "Seleccionar &todo", "Ctrl+E");
    menus_.emplace("MenuMemo", menu);
    connect(menu, &QMenu::aboutToShow, this, &TFormComun::UpdateMemoMenu);
    // Other code gets plain pointers here; the form remains the owner of the menu and the action.
    ShellServices().MenuMemo = menu;
    ShellServices().OpcMemoMaximizar = maximise;
}

// Finds table commands and memo menu items alike, as both kinds are stored in actions_. Unknown
// names give nullptr.
QAction* TFormComun::Action(std::string_view name) const {
    const auto found = actions_.find(name);
    return found != actions_.end() ? found->second : nullptr;
}

QMenu* TFormComun::Menu(std::string_view name) const {
    const auto found = menus_.find(name);
    return found != menus_.end() ? found->second : nullptr;
}

// Takes a fresh picture of the windows a command could go to. RunRoute asks for it at each
// trigger, since the active form and child change between commands.
TCommandWindows TFormComun::CurrentWindows() const {
    TCommandWindows windows;
    windows.CommandTargetForm = Comun::Globals().CommandTargetForm;
    // inherits() compares class names as text, namespace included, and also accepts derived
    // classes. Renaming the class without changing this string would quietly make the test false.
    windows.CommandTargetIsModuleWindow =
        windows.CommandTargetForm != nullptr && windows.CommandTargetForm->inherits("vesora::tFormMdi");
    windows.ActiveChild = ActiveChild ? ActiveChild() : nullptr;
    windows.MainWindow = MainWindow;
    windows.ActiveForm = QApplication::activeWindow();
    // A menu without the "Tag" property counts as untagged, because an invalid QVariant converts
    // to 0.
    windows.LinkedContactMenuTagged = Menu("MenuContacto")->property("Tag").toInt() != 0;
    return windows;
}

// Finds the receiver, sends it the route's message and then starts the follow-up action, if there
// is one. Without a receiver nothing happens at all, and the follow-up is skipped too.
void TFormComun::RunRoute(const TCommandRoute& route) {
    QObject* receiver = ResolveCommandTarget(route.Target, CurrentWindows());
    if (receiver == nullptr) return;
    // Message 0 stands for "close the window". This branch returns early, so a closing route does
    // not reach its ThenRun.
    if (route.Message == 0) {
        if (auto* window = qobject_cast<QWidget*>(receiver)) window->close();
        return;
    }
    SendAppMessage(receiver, route.Message, route.WParam, route.LParam);
    // The follow-up is looked up after the message has been sent, so a change the receiver made to
    // its enabled state counts. Triggering it can lead back into RunRoute with its own route;
    // routes must therefore not name each other in a circle.
    if (!route.ThenRun.empty())
        if (QAction* next = Action(route.ThenRun); next && next->isEnabled()) next->trigger();
}

// Without the hook it returns at once and the actions stay disabled, as CreateActions left them.
// The flags are judged by OleActionStates; this method only applies the result.
void TFormComun::UpdateOleActions(bool hasDataset, bool isEmpty, bool hasBlobFlag, bool blobFlag) {
    if (!hooks_.ShowOleDocument) return;
    const auto states = OleActionStates(hasDataset, isEmpty, hasBlobFlag, blobFlag);
    Action("AccVerOle")->setEnabled(states.Ver);
    Action("AccEditarOle")->setEnabled(states.Editar);
    Action("AccInsertarOle")->setEnabled(states.Insertar);
    Action("AccEliminarOle")->setEnabled(states.Eliminar);
}

// The commands for the current record and those for the available records share one state, so they
// are switched on and off together.
void TFormComun::UpdateEmailActions(bool hasQuery, bool isEmpty) {
    const bool on = hooks_.EnviarRegistrosEmail && EmailActionsEnabled(hasQuery, isEmpty);
    for (const char* name : {"AccEmailRegistroInfo", "AccEmailRegistroQel", "AccEmailRegistroTxt",
                             "AccEmailRegistrosQel", "AccEmailRegistrosTxt"})
        Action(name)->setEnabled(on);
}

// Export and the two imports are judged apart, as OleActionStates does for its commands, but here
// the module of the active child counts too. With no child, or a child without the "Modulo"
// property, the module is 0.
void TFormComun::UpdateImportExportActions(bool hasQuery, bool isEmpty) {
    QObject* child = ActiveChild ? ActiveChild() : nullptr;
    const int module = child != nullptr ? child->property("Modulo").toInt() : 0;
    const auto states = ImportExportStates(hasQuery, isEmpty, module);
    for (const char* name : {"AccExportarQel", "AccExportarTexto", "AccExportarHtml"})
        Action(name)->setEnabled(states.Export && hooks_.ShowExportDialog);
    Action("AccImportarQel")->setEnabled(states.ImportQel && hooks_.ShowImportDialog);
    Action("AccImportarTexto")->setEnabled(states.ImportTexto && hooks_.ShowImportDialog);
}

// Looks only at the module and the hook, not at the query. Called after UpdateImportExportActions,
// it replaces the state that method gave the text import.
void TFormComun::EnableTextImportFor(int module) {
    Action("AccImportarTexto")->setEnabled(hooks_.ShowImportDialog && TextImportAllowed(module));
}

// False means that nothing was opened: OpenableLinkAddress found no usable address, there is no
// shell, or the shell itself reported failure.
bool TFormComun::OpenHyperlink(const std::string& link) {
    const std::string address = OpenableLinkAddress(link);
    if (address.empty() || shell_ == nullptr) return false;
    return shell_->Open(address, "", "");
}

// Cancelling the dialog ends the method before anything is written or remembered. The text is
// saved as UTF-8, and a failed write leaves the memo untouched.
void TFormComun::SaveMessageToFile(QPlainTextEdit& memo) {
    const std::string file =
        ChooseFile(SaveDlg(), "Enregistrer un message de réseau", kMessageFilter, MessageFolder());
    if (file.empty()) return;
    RememberMessageFolder(file);
    if (!WriteMessageFile(file, memo.toPlainText().toStdString()))
        Avisos::ShowMessageBox(Versiones::GetProgramTitle(),
                               "Une erreur s'est produite lors de l'enregistrement du fichier suivant :\r\r" + file, 2);
}

// Asks before overwriting, but only if the memo holds more than white space: a memo of blanks and
// line breaks counts as empty. Refusing returns before the file dialog opens, and a failed read
// keeps the present text.
void TFormComun::LoadMessageFromFile(QPlainTextEdit& memo) {
    if (!memo.toPlainText().trimmed().isEmpty() &&
        !Avisos::AskQuestion(Versiones::GetProgramTitle(),
                             "Le message n'est pas vide.\r\rDésirez-vous charger un message depuis le disque dur et "
                             "perdre le message actuel ?",
                             false, 3, 0))
        return;
    const std::string file =
        ChooseFile(OpenDlg(), "Message de réseau de disque", kMessageFilter, MessageFolder());
    if (file.empty()) return;
    RememberMessageFolder(file);
    const auto text = ReadMessageFile(file);
    // Tests whether a result exists, not whether it has characters, so a file that reads as empty
    // text replaces the memo's content without an error message.
    if (!text) {
        Avisos::ShowMessageBox(Versiones::GetProgramTitle(),
                               "Une erreur s'est produite lors de la lecture du fichier suivant :\r\r" + file, 2);
        return;
    }
    // setPlainText also clears the undo history, so the former message cannot be brought back with
    // Undo.
    memo.setPlainText(Q(*text));
}

// Leaves the choice of what to delete to MemoDeleteRange and applies the range it returns. With
// nothing selected, start and end are equal and the length passed is 0.
void TFormComun::DeleteInMemo(QPlainTextEdit& memo) {
    QTextCursor cursor = memo.textCursor();
    // QTextCursor positions count UTF-16 units, so the text must use them too. In "étéx" the x is
    // at position 3; counted in UTF-8 bytes it would be at 5, and the wrong part would be deleted.
    const std::u16string text = memo.toPlainText().toStdU16String();
    const int start = cursor.selectionStart();
    const auto range = MemoDeleteRange(text, start, cursor.selectionEnd() - start);
    // The first call moves anchor and position together, the second moves only the position. A
    // range with Start 4 and Length 3 thus selects from 4 to 7 and removes the characters 4, 5 and
    // 6.
    cursor.setPosition(range.Start);
    cursor.setPosition(range.Start + range.Length, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    // textCursor() returned a copy, so the memo's visible cursor moves to the new place only when
    // the copy is handed back.
    memo.setTextCursor(cursor);
}

namespace {

// The memo the menu acts on: the one it was opened over, else the focused
// control.
QPlainTextEdit* MemoTarget(QMenu* menu) {
    // An unset property, or a component that is not a plain text edit, gives nullptr here and
    // leads to the focused control. The result can still be null if that is no memo either.
    auto* recorded = qobject_cast<QPlainTextEdit*>(menu->property("PopupComponent").value<QObject*>());
    if (recorded != nullptr) return recorded;
    return qobject_cast<QPlainTextEdit*>(QApplication::focusWidget());
}

// Collects what MemoMenuStates and MemoEditable need to decide, so those rules work without
// touching a widget.
TMemoControlState MemoState(QPlainTextEdit& memo) {
    TMemoControlState state;
    TDataSource* source = MemoDataSource(memo);
    state.DataAware = source != nullptr;
    const TDataSet* dataSet = source != nullptr ? source->DataSet() : nullptr;
    // A memo with no data source, or whose source has no dataset, counts as browsing, just like
    // one whose dataset is closed. DataAware tells a plain memo from a bound one.
    state.Browsing = dataSet == nullptr || dataSet->State() == dsBrowse || dataSet->State() == dsInactive;
    state.ReadOnly = memo.isReadOnly();
    state.Enabled = memo.isEnabled();
    state.CanUndo = memo.document()->isUndoAvailable();
    state.HasSelection = memo.textCursor().hasSelection();
    state.ClipboardHasText = !QApplication::clipboard()->text().isEmpty();
    return state;
}

}  // namespace

// Runs each time the memo menu is about to open. For a memo without a data source it returns
// early, and the items keep the state they had.
void TFormComun::UpdateMemoMenu() {
    QPlainTextEdit* memo = MemoTarget(Menu("MenuMemo"));
    if (memo == nullptr || MemoDataSource(*memo) == nullptr) return;
    const auto states = MemoMenuStates(MemoState(*memo));
    Action("OpcMemoDeshacer")->setEnabled(states.Undo);
    Action("OpcMemoCortar")->setEnabled(states.Cut);
    Action("OpcMemoCopiar")->setEnabled(states.Copy);
    Action("OpcMemoPegar")->setEnabled(states.Paste);
    Action("OpcMemoEliminar")->setEnabled(states.Delete);
    Action("OpcMemoSpell")->setEnabled(states.Spell);
}

// Carries out a memo menu item, identified by the name it was registered under. Undo, cut, copy,
// paste and select all go straight to the widget; deleting and spell checking first require an
// editable memo.
void TFormComun::RunMemoCommand(std::string_view command) {
    QMenu* menu = Menu("MenuMemo");
    QPointer<QPlainTextEdit> memo = MemoTarget(menu);
    // The recorded memo is used for one command only. It must be read before this line, and
    // clearing it lets a later command fall back to the focused control instead of acting on an
    // old memo.
    menu->setProperty("PopupComponent", QVariant());
    if (!memo) return;
    memo->setFocus();
    // Read after the focus has moved, so that whatever the focus change did to the memo or its
    // dataset is taken into account.
    const bool editable = MemoEditable(MemoState(*memo));
    if (command == "OpcMemoMaximizar") {
        // The flag is up just for the duration of the call, so code reached from
        // RunMemoDoubleClick can tell the menu command from a real double click.
        Comun::Globals().MemoMaximizing = true;
        RunMemoDoubleClick(*memo);
        Comun::Globals().MemoMaximizing = false;
    } else if (command == "OpcMemoDeshacer") {
        memo->undo();
    } else if (command == "OpcMemoCortar") {
        memo->cut();
    } else if (command == "OpcMemoCopiar") {
        memo->copy();
    } else if (command == "OpcMemoPegar") {
        memo->paste();
    } else if (command == "OpcMemoSeleccionar") {
        memo->selectAll();
    } else if (command == "OpcMemoEliminar" && editable) {
        DeleteInMemo(*memo);
    } else if (command == "OpcMemoSpellSpell" && editable && CurrentSpellChecker() != nullptr) {
        CheckSpelling(memo);
    } else if (command == "OpcMemoSpellSetup" && CurrentSpellChecker() != nullptr) {
        // Needs a spell checker but not an editable memo, so the options can be opened over a
        // read-only text as well.
        ConfigureSpelling();
    }
}

namespace Comun {

// Runs the notice and afterwards returns the main window to its earlier hidden or enabled state.
// The result of ExecModal is passed on unchanged, and a null mainWindow is allowed.
int ShowNoticeModal(QDialog& notice, QWidget* mainWindow) {
    struct TRestore {
        QPointer<QWidget> Main;
        bool WasHidden = false;
        bool Disabled = false;
        // As a destructor it does its work on a normal return and on an exception alike. The
        // QPointer turns null if the main window is destroyed while the notice is open, and then
        // there is nothing to restore.
        ~TRestore() {
            if (!Main) return;
            if (Disabled) Main->setEnabled(true);
            if (WasHidden) Main->hide();
        }
    } restore{mainWindow};
    if (mainWindow != nullptr) {
        // Recorded before the notice runs, so a main window that was hidden and gets shown
        // meanwhile is hidden again. Qt counts a minimised window as visible, so minimising alone
        // does not set this.
        restore.WasHidden = !mainWindow->isVisible();
        // A window that is already disabled is left alone and Disabled stays false; otherwise the
        // destructor would enable a window that someone else had disabled.
        if (mainWindow->isMinimized() && mainWindow->isEnabled()) {
            mainWindow->setEnabled(false);
            restore.Disabled = true;
        }
    }
    return ui::CurrentDialogs().ExecModal(notice);
}

}  // namespace Comun

}  // namespace vesora
