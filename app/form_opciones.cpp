// The options dialog's window: its pages built once with the design's
// Spanish captions (the translation table makes them French), its controls
// filled from and read into the rules' values by name.
#include "app/form_opciones.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QAbstractItemView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "controls/boton_calculadora.h"
#include "controls/img_combo_box.h"
#include "data/data_module.h"
#include "foundation/cursor_stack.h"
#include "foundation/dialogs/access_dialogs.h"
#include "foundation/edit_validation.h"
#include "foundation/forms/db_edit.h"
#include "foundation/forms/edit_validation_qt.h"
#include "foundation/forms/radio_group.h"
#include "foundation/options/comun.h"
#include "foundation/options/data_folders.h"
#include "foundation/options/option_store.h"
#include "foundation/options/program_start.h"
#include "data/forms/data_pack_forms.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/formatting.h"
#include "platform/os/shell.h"
#include "platform/os/text_case.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"
#include "shell/comun_forms.h"
#include "app/program_host.h"

namespace vesora {

using namespace Opciones;
using ui::Q;
using ui::S;

namespace {

// Builds the options window and carries values between its controls and the live option record.
// TBuilder registers the controls by name in controls_, and Values and ShowValues use those names
// to read and fill a TOptionsValues. FormShow copies the record and loads the controls; the OK
// button validates, writes and saves; FormClose puts the copy back unless the dialog was accepted,
// because some buttons change the record at once. UpdateStates recomputes which controls are
// enabled, and loading_ keeps it quiet while values are put in.
constexpr const char* kCaption = "Configuration des options de %s";
constexpr const char* kEncryptionInfo =
    "Indiquez si vous désirez que les données soient chiffrées après l'exécution du programme.\r\rLes données "
    "chiffrées sont plus sûres.";
constexpr const char* kDefaultsTitle = "Assigner options par défaut";
constexpr const char* kDefaultsQuestion =
    "Attention : les valeurs par défaut vont être assignées aux options du programme.\r\rCette action peut changer "
    "les valeurs actuelles et réinitialiser les paramètres des fenêtres avec les valeurs par défaut, mais elle "
    "respectera l'information de sécurité, le mot de passe du programme et le chiffrement des données.\r\rDésirez-vous "
    "charger les valeurs par défaut ?";
constexpr const char* kAppearanceTitle = "Assigner options d'apparence par défaut";
// AppearanceDefaults indexes this array with its kind, so the order must follow the values of
// akAll, akFonts and akColours, and a new kind needs a question of its own.
constexpr const char* kAppearanceQuestions[] = {
    "Attention : les valeurs par défaut vont être chargées dans options d'affichage du programme.\r\rDésirez-vous "
    "obtenir les valeurs d'affichage par défaut ?",
    "Attention : les valeurs par défaut vont être assignées pour les polices du programme.\r\rDésirez-vous charger "
    "les polices par défaut ?",
    "Attention : les valeurs par défaut vont être assignées pour les couleurs du programme.\r\rDésirez-vous charger "
    "les couleurs par défaut ?"};
constexpr const char* kPropagateQuestion =
    "Désirez-vous laisser toutes les polices du programme et la police générale inchangées ? (formats, couleurs et "
    "styles seront respectés)";
constexpr const char* kUnpackTitle = "Désactiver le chiffrement des données";
constexpr const char* kUnpackQuestion =
    "Attention : si vous désactivez le chiffrement des données, celles-ci pourront être lues sans utiliser le "
    "programme.\r\rDésirez-vous garder les données sans chiffrement ?";
constexpr const char* kBothDeletesOff =
    "Attention : si vous désactivez les deux cases de vérification de suppression des enregistrements, le "
    "programme supprimera l'enregistrement actuel de n'importe quel module en appuyant sur la touche de "
    "suppression sans demander une confirmation.\r\rCette configuration peut produire la suppression accidentelle "
    "d'enregistrement si vous appuyez sur la touche de suppression par erreur. Utilisez-la avec précaution.";
constexpr const char* kRemovePasswordTitle = "Supprimer le mot de passe";
constexpr const char* kRemovePasswordQuestion =
    "Attention : si vous supprimez le mot de passe, les données resteront sans aucune protection et pourront être "
    "examinées par n'importe quel utilisateur ayant accès au programme.\r\rDésirez-vous supprimer le mot de passe ?";
constexpr const char* kOptionsAccess = "Accès aux options";
constexpr const char* kSecurityAccess = "Accès aux options de sécurité";
constexpr const char* kSoundTitle = "Sélectionnez un fichier de son";
// Both priority combos are filled in this order, so an item's index is its place here: 0 for
// Urgente, 1 for Normale, 2 for Basse. Reordering the names changes what an index means.
const char* const kPriorities[] = {"Urgente", "Normale", "Basse"};

// The help contexts of the main pages; 4105 for any other.
int PageHelpContext(const std::string& page) {
    static const std::map<std::string, int> contexts = {
        {"tsServidor", 41102}, {"tsGeneral", 4110},  {"tsFunciones", 4112}, {"tsApariencia", 4113},
        {"tsDirectorios", 4114}, {"tsInicio", 4120}, {"tsEventos", 4130},   {"tsDivisa", 4140},
        {"tsSeguridad", 4150}, {"tsMensajes", 4152}};
    const auto it = contexts.find(page);
    return it != contexts.end() ? it->second : TFormOpciones::kHelpContext;
}

QStringList Items(const std::vector<std::string>& items) {
    QStringList list;
    for (const std::string& item : items) list << Q(item);
    return list;
}

// Leaves out the first module name and takes at most the six after it: with nine names the items
// are names 1 to 6, with five names 1 to 4. Row r of a list filled from this is therefore module
// name r + 1. The name list must hold at least one entry, since the range starts at begin() + 1.
std::vector<std::string> ModuleItems() {
    const std::vector<std::string>& names = Comun::ModuleNames();
    return std::vector<std::string>(names.begin() + 1, names.begin() + std::min<std::size_t>(names.size(), 7));
}

// The stored colour has red in its lowest byte and blue in the third: 0x0000FF is pure red,
// 0xFF0000 pure blue. Bits above the third byte are ignored.
QColor ToQColor(std::uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }
// The reverse of ToQColor: red 255, green 128, blue 0 gives 255 + 128 * 256 = 33023, or 0x0080FF.
// Transparency is dropped.
std::uint32_t FromQColor(const QColor& c) {
    return static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
           (static_cast<std::uint32_t>(c.blue()) << 16);
}

// Carries the name, size and style bits but not the colour, which a QFont cannot hold; ShowFont
// applies that through the palette. The size is raised to 1 at least because Qt refuses point
// sizes of zero or less.
QFont ToQFont(const TFontValue& f) {
    QFont font(Q(f.Name));
    font.setPointSize(std::max(1, f.Size));
    font.setBold((f.Style & fsBold) != 0);
    font.setItalic((f.Style & fsItalic) != 0);
    font.setUnderline((f.Style & fsUnderline) != 0);
    font.setStrikeOut((f.Style & fsStrikeOut) != 0);
    return font;
}

// Packs the style bits in the form ToQFont unpacks, so a new style flag has to be added in both
// functions.
std::uint8_t StyleOf(const QFont& font) {
    return static_cast<std::uint8_t>((font.bold() ? fsBold : 0) | (font.italic() ? fsItalic : 0) |
                                     (font.underline() ? fsUnderline : 0) | (font.strikeOut() ? fsStrikeOut : 0));
}

// A partially checked item counts as checked. UpdateStates gives that look to the chosen items of
// a list it disables, so reading such a list through this function keeps the user's choices.
bool AnyChecked(const QListWidget* list, int row) { return list->item(row)->checkState() != Qt::Unchecked; }

}  // namespace

// --- Building the pages -------------------------------------------------------------------------------------

class TFormOpciones::TBuilder {
public:
    explicit TBuilder(TFormOpciones& form) : form_(form) {}

    // The name serves twice: as the key in controls_ for lookups, and as the object name that
    // ShownPage and eventFilter read back. It must be unique in the dialog, because a second
    // widget under the same name would replace the first in the map. The map holds plain pointers;
    // the widgets belong to their Qt parents.
    template <class T>
    T* Add(T* widget, const char* name) {
        widget->setObjectName(QString::fromUtf8(name));
        form_.controls_[name] = widget;
        return widget;
    }
    QCheckBox* Check(QWidget* parent, const char* name, const char* caption) {
        return Add(new QCheckBox(QString::fromUtf8(caption), parent), name);
    }
    QRadioButton* Radio(QWidget* parent, const char* name, const char* caption) {
        return Add(new QRadioButton(QString::fromUtf8(caption), parent), name);
    }
    QLabel* Label(QWidget* parent, const char* name, const char* caption, QWidget* buddy = nullptr) {
        auto* label = Add(new QLabel(QString::fromUtf8(caption), parent), name);
        if (buddy != nullptr) label->setBuddy(buddy);
        return label;
    }
    QLineEdit* Edit(QWidget* parent, const char* name, int width = 0) {
        auto* edit = Add(new QLineEdit(parent), name);
        if (width > 0) edit->setFixedWidth(width);
        return edit;
    }
    QLineEdit* TimeEdit(QWidget* parent, const char* name) {
        auto* edit = Edit(parent, name, 70);
        edit->setInputMask(QtInputMask(UtilSistema::TimeMask()));
        return edit;
    }
    QLineEdit* NumberEdit(QWidget* parent, const char* name, bool decimals = false) {
        // The narrower width is for whole numbers; a field with decimals gets 110 pixels.
        auto* edit = Edit(parent, name, decimals ? 110 : 70);
        UtilSistema::AttachNumberValidation(edit, decimals, false);
        return edit;
    }
    QComboBox* Combo(QWidget* parent, const char* name, const QStringList& items, bool editable = false) {
        auto* combo = Add(new QComboBox(parent), name);
        combo->addItems(items);
        combo->setEditable(editable);
        // By default Qt adds a typed text to an editable combo's list when Enter is pressed. This
        // keeps the list to the items given here, while the typed text can still be read as the
        // current text.
        if (editable) combo->setInsertPolicy(QComboBox::NoInsert);
        return combo;
    }
    TImgComboBox* ImgCombo(QWidget* parent, const char* name) { return Add(new TImgComboBox(parent), name); }
    QSpinBox* Spin(QWidget* parent, const char* name, int first, int last, int step = 1) {
        auto* spin = Add(new QSpinBox(parent), name);
        // A spin box clamps what it is given to its range, so a stored value outside it is shown,
        // and later read back, as the nearest limit. With seDiasBackup's range of 1 to 99, a
        // stored 0 becomes 1.
        spin->setRange(first, last);
        spin->setSingleStep(step);
        spin->setFixedWidth(80);
        return spin;
    }
    TRadioGroup* Radios(QWidget* parent, const char* name, const char* title, const QStringList& items) {
        auto* group = Add(new TRadioGroup(parent), name);
        group->setTitle(QString::fromUtf8(title));
        group->SetItems(items);
        return group;
    }
    QListWidget* CheckList(QWidget* parent, const char* name, const std::vector<std::string>& items, int columns = 1) {
        auto* list = Add(new QListWidget(parent), name);
        for (const std::string& text : items) {
            auto* item = new QListWidgetItem(Q(text), list);
            // The user-checkable flag is left out on purpose of the click handler below: with it
            // Qt would toggle the box itself, and a click on the box would be undone at once by
            // the handler's own toggle.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            item->setCheckState(Qt::Unchecked);
        }
        if (columns > 1) {
            // The number in columns is only compared with 1. The items run downwards and wrap, so
            // how many columns appear follows from the list's height.
            list->setFlow(QListView::TopToBottom);
            list->setWrapping(true);
            list->setResizeMode(QListView::Adjust);
        }
        // A click on an item's text or box toggles it.
        QObject::connect(list, &QListWidget::itemClicked, &form_, [list](QListWidgetItem* item) {
            if (!list->isEnabled()) return;
            // A partially checked item counts as on here too, so a click turns it off.
            item->setCheckState(item->checkState() == Qt::Unchecked ? Qt::Checked : Qt::Unchecked);
        });
        return list;
    }
    QPushButton* Button(QWidget* parent, const char* name, const char* caption) {
        return Add(new QPushButton(QString::fromUtf8(caption), parent), name);
    }
    QToolButton* Browse(QWidget* parent, const char* name, const char* hint) {
        auto* button = Add(new QToolButton(parent), name);
        button->setText(QStringLiteral("..."));
        button->setToolTip(QString::fromUtf8(hint));
        return button;
    }
    QGroupBox* Group(QWidget* parent, const char* name, const char* title) {
        return Add(new QGroupBox(QString::fromUtf8(title), parent), name);
    }
    QWidget* Page(QTabWidget* pages, const char* name, const char* caption) {
        auto* page = Add(new QWidget(pages), name);
        // Adding a tab moves the page into the tab widget's inner stack, so the page's direct
        // parent is no longer the QTabWidget. ShowPage allows for this when it climbs from a
        // control to its page controls.
        pages->addTab(page, QString::fromUtf8(caption));
        return page;
    }
    QTabWidget* Pages(QWidget* parent, const char* name) { return Add(new QTabWidget(parent), name); }
    // A read-only edit changed only through its dialog (fonts, colours).
    QLineEdit* DialogEdit(QWidget* parent, const char* name) {
        auto* edit = Edit(parent, name);
        edit->setReadOnly(true);
        edit->setCursor(Qt::PointingHandCursor);
        // The form's eventFilter opens the dialog on a click or Enter. It recognises the edit by
        // its object name, which must therefore be a key of fonts_ or colors_; under another name
        // the edit would do nothing.
        edit->installEventFilter(&form_);
        return edit;
    }

private:
    TFormOpciones& form_;
};

// Builds the window without loading option values, which is FormShow's work each time it runs.
// services_ is set before BuildPages because the pages take their image lists from it.
TFormOpciones::TFormOpciones(TOptionsDialogServices services, QWidget* owner)
    : tFormBase(owner), services_(std::move(services)) {
    setObjectName(QStringLiteral("FormOpciones"));
    HelpContext = kHelpContext;
    BuildPages();
    setWindowTitle(Q(Format(kCaption, Comun::GetProgramTitle().c_str())));
    OnShow = [this] { FormShow(); };
}

TFormOpciones::~TFormOpciones() = default;

// Creates the controls first and connects most signals at the end, when the controls their
// handlers look up by name exist. A control is tied to an option by its name alone, so renaming
// one here cuts it off from the rules' values and from the enabled states.
void TFormOpciones::BuildPages() {
    TBuilder b(*this);
    auto* layout = new QVBoxLayout(this);
    PageControl = b.Pages(this, "PageControl");
    layout->addWidget(PageControl);
    auto* buttons = new QHBoxLayout;
    BtnDefecto = b.Button(this, "BtnDefecto", "Por &defecto");
    BtnAceptar = b.Button(this, "BtnAceptar", "&Aceptar");
    // Enter in an ordinary field presses this button; the font and colour edits catch Enter first,
    // in eventFilter.
    BtnAceptar->setDefault(true);
    BtnCancelar = b.Button(this, "BtnCancelar", "&Cancelar");
    buttons->addWidget(BtnDefecto);
    buttons->addStretch();
    buttons->addWidget(BtnAceptar);
    buttons->addWidget(BtnCancelar);
    layout->addLayout(buttons);

    // Servidor: taken away at show.
    b.Page(PageControl, "tsServidor", "Servidor");

    // General.
    {
        QWidget* page = b.Page(PageControl, "tsGeneral", "General");
        auto* grid = new QGridLayout(page);
        grid->addWidget(b.Check(page, "chbBotonera", "Mostrar la barra de botones"), 0, 0);
        auto* position = new QHBoxLayout;
        QComboBox* pos = b.Combo(page, "cbPosBotonera",
                                 {QStringLiteral("En haut"), QStringLiteral("En bas"), QStringLiteral("Gauche"),
                                  QStringLiteral("Droite")});
        position->addSpacing(20);
        position->addWidget(b.Label(page, "lbPosBotonera", "Posición:", pos));
        position->addWidget(pos);
        position->addWidget(b.Check(page, "chbBotonesMini", "Botones pequeños"));
        position->addStretch();
        grid->addLayout(position, 1, 0);
        grid->addWidget(b.Check(page, "chbBarraTareas", "Permitir iconizar el programa en la barra de tareas"), 2, 0);
        auto* iconize = new QHBoxLayout;
        iconize->addSpacing(20);
        iconize->addWidget(b.Check(page, "chbIconizarInicio", "Iconizar al iniciar"));
        grid->addLayout(iconize, 3, 0);
        grid->addWidget(b.Check(page, "chbShowHint", "Mostrar las sugerencias"), 4, 0);
        grid->addWidget(b.Check(page, "chbBarraEstado", "Mostrar la barra de estado"), 5, 0);
        grid->addWidget(b.Check(page, "chbBarraNavegacion", "Mostrar la barra de navegación"), 6, 0);
        grid->addWidget(b.Check(page, "chbBarraModulosAbiertos", "Mostrar la barra de módulos abiertos"), 7, 0);
        grid->addWidget(b.Check(page, "chbAvisarDatosInseguros", "Avisar al salir si los datos no están protegidos"),
                        8, 0);
        auto* lists = new QHBoxLayout;
        QGroupBox* windows = b.Group(page, "gbVentanasIni", "Ventanas al iniciar");
        auto* w = new QVBoxLayout(windows);
        // This list and clbBotones are both filled from ModuleItems, so the same row stands for
        // the same module in each. Values and ShowValues match rows to stored items by position,
        // which makes the row order part of the stored meaning.
        w->addWidget(b.CheckList(windows, "clbVentanasIni", ModuleItems()));
        w->addWidget(b.Check(windows, "chbVentanasIniCerrar", "Abrir las ventanas abiertas al salir"));
        QGroupBox* bar = b.Group(page, "gbBotones", "Botones de la barra");
        auto* bl = new QVBoxLayout(bar);
        bl->addWidget(b.CheckList(bar, "clbBotones", ModuleItems()));
        lists->addWidget(windows);
        lists->addWidget(bar);
        grid->addLayout(lists, 9, 0);
        grid->setRowStretch(10, 1);
    }

    // Funciones, with its own pages.
    {
        QWidget* page = b.Page(PageControl, "tsFunciones", "Funciones");
        auto* l = new QVBoxLayout(page);
        pcFunciones = b.Pages(page, "pcFunciones");
        l->addWidget(pcFunciones);

        QWidget* all = b.Page(pcFunciones, "tsTodas", "Todas");
        auto* al = new QVBoxLayout(all);
        pcTodas = b.Pages(all, "pcTodas");
        al->addWidget(pcTodas);
        // Lays out a page that holds nothing but check boxes. Each pair gives the control's name
        // and its caption; the boxes appear in the order of the list, and the stretch keeps them
        // at the top.
        const auto checks = [&](QWidget* p, std::initializer_list<std::pair<const char*, const char*>> items) {
            auto* v = new QVBoxLayout(p);
            for (const auto& [name, caption] : items) v->addWidget(b.Check(p, name, caption));
            v->addStretch();
        };
        checks(b.Page(pcTodas, "tsConfigFunciones", "Configuración de funciones"),
               {{"chbPosicionVentanas", "Recordar la posición y el tamaño de las ventanas"},
                {"chbParamVentanas", "Recordar los parámetros de las ventanas"},
                {"chbVentanasMaxi", "Abrir las ventanas maximizadas"},
                {"chbPanelIdentidad", "Mostrar el panel con el nombre de la ventana"},
                {"chbOcultarBotoneraEdicion", "Ocultar la barra de edición de las ventanas"},
                {"chbGridsBold", "Resaltar los textos importantes en las tablas"},
                {"chbWrapToolBars", "Barras de botones ajustables"},
                {"chbDibujarGradiente", "Barras de botones con degradado"},
                {"chbSemanasEnFechas", "Añadir el número de semana a las fechas"},
                {"chbMaximizarMemos", "Ampliar los campos memo con un doble clic"},
                {"chbCambiarVentanaInfo", "Cambiar la página de información según el contenido del registro"},
                {"chbVerTabsInfo", "Mostrar los nombres de las páginas de información"},
                {"chbTabsInfoMultilinea", "Nombres de las páginas en varias líneas"}});
        checks(b.Page(pcTodas, "tsConfigGrupos", "Configuración de grupos"),
               {{"chbIconosGrupos", "Iconos en las listas de grupos"},
                {"chbIconoGrupoPadre", "Los grupos sin icono muestran el de su grupo padre"},
                {"chbContraerTreeViewGrupos", "Mostrar las listas de grupos contraídas"},
                {"chbConfirmarEdTreeView", "Confirmar los cambios de estructura de los grupos"},
                {"chbFiltroGruposJerarquico", "El filtro por grupo incluye los subgrupos"},
                {"chbAvisarReordenar", "Avisar cuando un módulo deba ordenarse"}});
        checks(b.Page(pcTodas, "tsBorrado", "Borrado de registros"),
               {{"chbVerRegBorrar", "Mostrar el registro antes de borrarlo"},
                {"chbConfirmarBorrar", "Confirmar el borrado"}});

        // Calendar.
        QWidget* calendar = b.Page(pcFunciones, "tsCalendario", "Calendario");
        auto* cl = new QHBoxLayout(calendar);
        auto* first = new QVBoxLayout;
        cl->addLayout(first);
        // Radio groups and fixed combos are read and filled by item index, so new choices belong
        // at the end: inserting one in the middle would shift the meaning of the numbers after it.
        first->addWidget(b.Radios(calendar, "rgCalendarioIni", "Página al abrir",
                               {QStringLiteral("Hoy"), QStringLiteral("Día"), QStringLiteral("Semana"),
                                QStringLiteral("Mes"), QString::fromUtf8("Año"), QStringLiteral("Datos detallados"),
                                QString::fromUtf8("La última mostrada")}));
        first->addStretch();
        pcCalendario = b.Pages(calendar, "pcCalendario");
        cl->addWidget(pcCalendario, 1);
        QWidget* today = b.Page(pcCalendario, "tsCalHoy", "Hoy");
        auto* tl = new QGridLayout(today);
        QSpinBox* before = b.Spin(today, "seDiasAntCalHoy", 0, 9999);
        QSpinBox* after = b.Spin(today, "seDiasDespuesCalHoy", 0, 9999);
        tl->addWidget(b.Label(today, "lbDiasAntCalHoy", "Días antes de hoy:", before), 0, 0);
        tl->addWidget(before, 0, 1);
        tl->addWidget(b.Label(today, "lbDiasDespuesCalHoy", "Días después de cuatro semanas:", after), 1, 0);
        tl->addWidget(after, 1, 1);
        tl->setRowStretch(2, 1);
        tl->setColumnStretch(2, 1);
        QWidget* planners = b.Page(pcCalendario, "tsPlanners", "Planificadores");
        auto* pl = new QGridLayout(planners);
        // Places a labelled control on row r. The control is created as an argument, before its
        // label, so that the label can take it as its buddy.
        const auto row = [&](int r, const char* label, const char* caption, QWidget* control) {
            pl->addWidget(b.Label(planners, label, caption, control), r, 0);
            pl->addWidget(control, r, 1);
        };
        row(0, "lbHoraIniTrabajo", "Inicio de la jornada:", b.TimeEdit(planners, "edHoraIniTrabajo"));
        row(1, "lbHoraFinTrabajo", "Fin de la jornada:", b.TimeEdit(planners, "edHoraFinTrabajo"));
        row(2, "lbMinutosTareaDef", "Duración de las tareas (minutos):", b.NumberEdit(planners, "edMinutosTareaDef"));
        row(3, "lbDisplayUnitPlannerDiario", "Intervalo del planificador diario (minutos):",
            b.NumberEdit(planners, "edDisplayUnitPlannerDiario"));
        row(4, "lbMinutosAvisoPlanner", "Duración de las alarmas (minutos):",
            b.NumberEdit(planners, "edMinutosAvisoPlanner"));
        row(5, "lbOcupacionPlanner", "Ocupación:",
            b.Combo(planners, "cbOcupacionPlanner",
                    {QString::fromUtf8("Del día completo"), QStringLiteral("De la jornada de trabajo")}));
        pl->addWidget(b.Check(planners, "chbColorPrioridadPlannerItem", "Colorear los elementos según su prioridad"), 6,
                      0, 1, 2);
        pl->setColumnStretch(2, 1);
        QWidget* detail = b.Page(pcCalendario, "tsDatosDetallados", "Datos detallados");
        auto* dl = new QGridLayout(detail);
        dl->addWidget(b.Radios(detail, "rgModoDatosCal", "Datos mostrados",
                               {QString::fromUtf8("Del día seleccionado"), QString::fromUtf8("Hasta el día seleccionado"),
                                QStringLiteral("Como al cerrar")}),
                      0, 0, 1, 3);
        QSpinBox* ahead = b.Spin(detail, "seDiasAdelantoCal", 0, 99);
        dl->addWidget(b.Label(detail, "lbDiasAdelantoCal", "Días de adelanto:", ahead), 1, 0);
        dl->addWidget(ahead, 1, 1);
        dl->setColumnStretch(2, 1);
        dl->setRowStretch(2, 1);

        // Contacts.
        QWidget* contacts = b.Page(pcFunciones, "tsDirecciones", "Direcciones");
        auto* ctl = new QHBoxLayout(contacts);
        QGroupBox* sections = b.Group(contacts, "gbParamInfDirecc", "Secciones del informe");
        auto* sl = new QVBoxLayout(sections);
        sl->addWidget(b.CheckList(sections, "clbParamInfDirecc", ContactReportSections()));
        ctl->addWidget(sections);
        auto* right = new QGridLayout;
        auto* country = new QHBoxLayout;
        // Left empty here; FillCountries adds the countries at show, with their ids as item data.
        QComboBox* pais = b.Combo(contacts, "luPais", {});
        // Lets eventFilter clear the choice on Backspace or Delete, as the X button beside the
        // combo does.
        pais->installEventFilter(this);
        QToolButton* clear = b.Browse(contacts, "BtnLimpiarPais", "");
        clear->setText(QStringLiteral("X"));
        country->addWidget(pais, 1);
        country->addWidget(clear);
        const auto contact = [&](int r, const char* label, const char* caption, QWidget* control) {
            right->addWidget(b.Label(contacts, label, caption, control), r, 0);
            right->addWidget(control, r, 1);
        };
        right->addWidget(b.Label(contacts, "lbPais", "País:", pais), 0, 0);
        right->addLayout(country, 0, 1);
        contact(1, "lbPoblacionDef", "Población:", b.Edit(contacts, "edPoblacionDef"));
        contact(2, "lbProvinciaDef", "Provincia:", b.Edit(contacts, "edProvinciaDef"));
        TImgComboBox* kind = b.ImgCombo(contacts, "cbTipoContacto");
        kind->addItems({QStringLiteral("Entreprise"), QStringLiteral("Professionnel"), QStringLiteral("Particulier"),
                        QString::fromUtf8("Indéterminé")});
        // The images are optional: without them the combo shows its texts alone.
        if (services_.ContactTypeImages != nullptr) kind->SetImageList(services_.ContactTypeImages);
        contact(3, "lbTipoContacto", "Tipo de contacto:", kind);
        contact(4, "lbNombreContacto", "Forma del nombre:",
                b.Combo(contacts, "cbNombreContacto", {QString::fromUtf8("Composé"), QStringLiteral("Simple")}));
        contact(5, "lbOrdenNombreContacto", "Orden del nombre:",
                b.Combo(contacts, "cbOrdenNombreContacto", Items(ContactNameOrders())));
        right->addWidget(b.Radios(contacts, "rgCodPostal", "Código postal",
                                  {QString::fromUtf8("A la izquierda de la población"),
                                   QString::fromUtf8("A la derecha de la población"),
                                   QStringLiteral("A la izquierda de la provincia"),
                                   QStringLiteral("A la derecha de la provincia")}),
                         6, 0, 1, 2);
        right->setRowStretch(7, 1);
        ctl->addLayout(right, 1);
        // Index -1 means that no country is chosen, which Values turns into id 0.
        connect(clear, &QToolButton::clicked, this, [pais] { pais->setCurrentIndex(-1); });

        // Alarms.
        QWidget* alarms = b.Page(pcFunciones, "tsAvisos", "Alarmas");
        auto* av = new QVBoxLayout(alarms);
        const QStringList priorities = {Q(kPriorities[0]), Q(kPriorities[1]), Q(kPriorities[2])};
        // Builds one sound row: a check box, the file name, a browse button and a play button. The
        // names passed in must be string literals, because the two click handlers below keep the
        // edit's name as a bare pointer for as long as the dialog lives.
        const auto soundRow = [&](QWidget* p, QGridLayout* g, int r, const char* check, const char* edit,
                                  const char* browse, const char* play) {
            g->addWidget(b.Check(p, check, "Sonido:"), r, 0);
            auto* h = new QHBoxLayout;
            QLineEdit* e = b.Edit(p, edit);
            h->addWidget(e, 1);
            QToolButton* open = b.Browse(p, browse, "Chercher un fichier");
            QPushButton* test = b.Button(p, play, "Probar");
            h->addWidget(open);
            h->addWidget(test);
            g->addLayout(h, r, 1, 1, 3);
            connect(open, &QToolButton::clicked, this, [this, edit] { BrowseSound(edit); });
            connect(test, &QPushButton::clicked, this, [this, edit] { PlaySound(edit); });
            // The text of the field goes into the values that EnabledStates judges, so the states
            // are worked out again while the user types and not just after a file was picked.
            connect(e, &QLineEdit::textChanged, this, [this] { UpdateStates(); });
        };
        QGroupBox* birthdays = b.Group(alarms, "gbAvisoCumple", "Alarmas de cumpleaños y aniversarios");
        auto* bg = new QGridLayout(birthdays);
        QLineEdit* hour = b.TimeEdit(birthdays, "edHoraAvisoCumple");
        bg->addWidget(b.Label(birthdays, "lbHoraAvisoCumple", "Hora:", hour), 0, 0);
        bg->addWidget(hour, 0, 1);
        QComboBox* priority = b.Combo(birthdays, "cbPrioridadAvisoCumple", priorities);
        bg->addWidget(b.Label(birthdays, "lbPrioridadAvisoCumple", "Prioridad:", priority), 0, 2);
        bg->addWidget(priority, 0, 3);
        soundRow(birthdays, bg, 1, "chbSonidoAvisoCumple", "edSonidoAvisoCumple", "BtnFichSonidoAvisoCumple",
                 "BtnProbarSonidoAvisoCumple");
        TImgComboBox* event = b.ImgCombo(birthdays, "cbEventoCumple");
        event->installEventFilter(this);
        bg->addWidget(b.Label(birthdays, "lbEventoCumple", "Tipo de evento:", event), 2, 0);
        bg->addWidget(event, 2, 1, 1, 3);
        bg->setColumnStretch(4, 1);
        av->addWidget(birthdays);
        QGroupBox* fresh = b.Group(alarms, "gbAvisoDef", "Nuevas alarmas");
        auto* ng = new QGridLayout(fresh);
        QComboBox* freshPriority = b.Combo(fresh, "cbPrioridadAvisoDef", priorities);
        ng->addWidget(b.Label(fresh, "lbPrioridadAvisoDef", "Prioridad:", freshPriority), 0, 0);
        ng->addWidget(freshPriority, 0, 1);
        soundRow(fresh, ng, 1, "chbSonidoAvisoDef", "edSonidoAvisoDef", "BtnFichSonidoAvisoDef",
                 "BtnProbarSonidoAvisoDef");
        // The three radio buttons share the group box as their parent, which is what makes Qt keep
        // one of them on at a time. One placed under another parent would no longer switch off
        // with the rest.
        ng->addWidget(b.Radio(fresh, "rbHoraNinguna", "Sin hora inicial"), 2, 0, 1, 2);
        ng->addWidget(b.Radio(fresh, "rbHoraRetrasar", "Minutos después de la hora actual:"), 3, 0, 1, 2);
        ng->addWidget(b.NumberEdit(fresh, "edMinutosAvisoDef"), 3, 2);
        ng->addWidget(b.Radio(fresh, "rbHoraFija", "Hora fija:"), 4, 0, 1, 2);
        ng->addWidget(b.TimeEdit(fresh, "edHoraAviso"), 4, 2);
        TImgComboBox* freshEvent = b.ImgCombo(fresh, "cbEventoAviso");
        freshEvent->installEventFilter(this);
        ng->addWidget(b.Label(fresh, "lbEventoAviso", "Tipo de evento:", freshEvent), 5, 0);
        ng->addWidget(freshEvent, 5, 1, 1, 3);
        ng->setColumnStretch(4, 1);
        av->addWidget(fresh);
        av->addStretch();
        for (const char* radio : {"rbHoraNinguna", "rbHoraRetrasar", "rbHoraFija"})
            connect(Find<QRadioButton>(radio), &QRadioButton::toggled, this, [this] { UpdateStates(); });
        // Set late because both event combos must exist first; without a list they show the event
        // names alone.
        if (services_.EventImages != nullptr) {
            event->SetImageList(services_.EventImages);
            freshEvent->SetImageList(services_.EventImages);
        }

        // Reports.
        QWidget* reports = b.Page(pcFunciones, "tsInformes", "Informes");
        auto* rg = new QGridLayout(reports);
        rg->addWidget(b.Check(reports, "chbTextoUsrCabInformes", "Texto de cabecera:"), 0, 0);
        rg->addWidget(b.Edit(reports, "edTextoUsrCabInformes"), 0, 1);
        rg->addWidget(b.Check(reports, "chbTextoUsrPieInformes", "Texto de pie:"), 1, 0);
        rg->addWidget(b.Edit(reports, "edTextoUsrPieInformes"), 1, 1);
        rg->setRowStretch(2, 1);
    }

    // Apariencia.
    {
        QWidget* page = b.Page(PageControl, "tsApariencia", "Apariencia");
        auto* l = new QVBoxLayout(page);
        pcApariencia = b.Pages(page, "pcApariencia");
        l->addWidget(pcApariencia);
        auto* reset = new QHBoxLayout;
        reset->addStretch();
        reset->addWidget(b.Button(page, "BtnInicializarApariencia", "Apariencia por defecto"));
        l->addLayout(reset);

        QWidget* fonts = b.Page(pcApariencia, "tsFuentes", "Fuentes");
        auto* fl = new QVBoxLayout(fonts);
        const auto fontRows = [&](QGroupBox* group, std::initializer_list<std::pair<const char*, const char*>> items,
                                  std::initializer_list<const char*> labels) {
            auto* g = new QGridLayout(group);
            // The labels run in step with the items, so both lists must have the same length and
            // order. A shorter label list would read past its end.
            auto label = labels.begin();
            int r = 0;
            for (const auto& [edit, caption] : items) {
                QLineEdit* e = b.DialogEdit(group, edit);
                g->addWidget(b.Label(group, *label++, caption, e), r, 0);
                g->addWidget(e, r++, 1);
            }
            fl->addWidget(group);
        };
        fontRows(b.Group(fonts, "gbFuentesPantalla", "Fuentes de pantalla"),
                 {{"edFontForms", "General:"},
                  {"edFontGrids", "Tablas:"},
                  {"edFontEdicion", "Campos de edición:"},
                  {"edFontInfo", "Campos de información:"},
                  {"edFontListaGrupos", "Listas de grupos:"},
                  {"edFontEdicionMemo", "Campos memo ampliados:"}},
                 {"lbFontForms", "lbFontGrids", "lbFontEdicion", "lbFontInfo", "lbFontListaGrupos", "lbFontEdicionMemo"});
        fontRows(b.Group(fonts, "gbFuentesImpresora", "Fuentes de impresora"),
                 {{"edFontImp", "General:"}, {"edFontMemoImp", "Notas:"}}, {"lbFontImp", "lbFontMemoImp"});
        auto* fb = new QHBoxLayout;
        fb->addWidget(b.Button(fonts, "BtnPropagarFontForms", "Propagar la fuente general"));
        fb->addStretch();
        fb->addWidget(b.Button(fonts, "BtnInicializarFuentes", "Fuentes por defecto"));
        fl->addLayout(fb);
        fl->addStretch();

        QWidget* colors = b.Page(pcApariencia, "tsColores", "Colores");
        auto* kl = new QGridLayout(colors);
        const std::pair<const char*, const char*> colorRows[] = {
            {"edColorTextoResaltado", "Texto resaltado:"}, {"edColorGrids", "Tablas:"},
            {"edColorEspecialGrids", "Columnas especiales:"}, {"edColorCamposConFoco", "Campo con el foco:"},
            {"edColorListaGrupos", "Listas de grupos:"}, {"edColorControlesInfo", "Campos de información:"}};
        // The label names pair with colorRows by position: row 0 joins lbColorTextoResaltado to
        // edColorTextoResaltado. A new colour needs an entry at the same place in both arrays.
        const char* colorLabels[] = {"lbColorTextoResaltado", "lbColorGrids",       "lbColorEspecialGrids",
                                     "lbColorCamposConFoco",  "lbColorListaGrupos", "lbColorControlesInfo"};
        int r = 0;
        for (const auto& [edit, caption] : colorRows) {
            QLineEdit* e = b.DialogEdit(colors, edit);
            e->setFixedWidth(120);
            kl->addWidget(b.Label(colors, colorLabels[r], caption, e), r, 0);
            // r moves on in this last use, after the label has used it for its name and its row.
            kl->addWidget(e, r++, 1);
        }
        // After the loop r is 6, the number of colours, so the button stands on the row below the
        // last one and the stretch goes to row 7.
        kl->addWidget(b.Button(colors, "BtnInicializarColores", "Colores por defecto"), r, 1);
        kl->setRowStretch(r + 1, 1);
        kl->setColumnStretch(2, 1);
    }

    // Directorios.
    {
        QWidget* page = b.Page(PageControl, "tsDirectorios", "Directorios");
        auto* g = new QGridLayout(page);
        const struct {
            const char* Label;
            const char* Caption;
            const char* Edit;
            const char* Button;
            const char* Title;
        } folders[] = {
            {"lbDirBackup", "Copias de seguridad:", "edDirBackup", "BtnDirBackup",
             "Sélectionnez le répertoire des sauvegardes"},
            {"lbDirSonido", "Sonidos:", "edDirSonido", "BtnDirSonido", "Sélectionnez le répertoire des fichiers de son"},
            {"lbDirFotos", "Fotografías:", "edDirFotos", "BtnDirFotos", "Sélectionnez le répertoire des photos des contacts"},
        };
        int r = 0;
        for (const auto& folder : folders) {
            QLineEdit* e = b.Edit(page, folder.Edit);
            g->addWidget(b.Label(page, folder.Label, folder.Caption, e), r, 0);
            g->addWidget(e, r, 1);
            QToolButton* browse = b.Browse(page, folder.Button, "Chercher un répertoire");
            g->addWidget(browse, r++, 2);
            // The title is copied into the handler because the folders array is local to this
            // block and gone by the time the button is clicked.
            const std::string title = folder.Title;
            connect(browse, &QToolButton::clicked, this, [e, title] {
                // Browsing starts from the folder now in the field, including one typed but not
                // yet saved, and the chosen folder goes back into the same edit.
                Comun::BrowseFolderInto(title, Comun::ResolveFolder(S(e->text()), ""), e);
            });
        }
        // Read-only and without a browse button: the data folder is shown here but cannot be
        // changed in this dialog.
        QLineEdit* data = b.Edit(page, "edDirDatos");
        data->setReadOnly(true);
        g->addWidget(b.Label(page, "lbDirDatos", "Datos:", data), r, 0);
        g->addWidget(data, r, 1);
        g->setRowStretch(r + 1, 1);
    }

    // Inicio.
    {
        QWidget* page = b.Page(PageControl, "tsInicio", "Inicio");
        auto* g = new QGridLayout(page);
        g->addWidget(b.Radios(page, "rgInicioProg", "Iniciar el programa",
                              {QString::fromUtf8("Sólo a petición"), QString::fromUtf8("Al iniciar la sesión"),
                               QString::fromUtf8("Al iniciar la sesión si estaba abierto al salir")}),
                     0, 0, 1, 3);
        g->addWidget(b.Radios(page, "rgInicioReloj", "Mostrar el reloj",
                              {QString::fromUtf8("A petición"), QStringLiteral("Siempre al iniciar"),
                               QStringLiteral("Si estaba visible al salir")}),
                     1, 0, 1, 3);
        g->addWidget(b.Check(page, "chbAvisarBackup", "Recordar la copia de seguridad"), 2, 0);
        QSpinBox* days = b.Spin(page, "seDiasBackup", 1, 99, 5);
        g->addWidget(b.Label(page, "lbDiasBackup", "Días desde la última copia:", days), 2, 1);
        g->addWidget(days, 2, 2);
        g->addWidget(b.Check(page, "chbNoticiasInicio", "Mostrar las noticias al iniciar"), 3, 0, 1, 3);
        QCheckBox* network = b.Check(page, "chbNoticiasInicioRed", "Mostrar las noticias al conectar con el servidor");
        // Hidden but still registered by name, so its option can be loaded and read back like the
        // visible ones. Removing the control would leave Values with the loaded value instead.
        network->hide();
        g->addWidget(network, 4, 0, 1, 3);
        g->setRowStretch(5, 1);
        g->setColumnStretch(3, 1);
    }

    // Eventos.
    {
        QWidget* page = b.Page(PageControl, "tsEventos", "Eventos");
        auto* g = new QGridLayout(page);
        g->addWidget(b.Check(page, "chbAvisosTareasPeriod", "Revisar las tareas periódicas caducadas"), 0, 0, 1, 3);
        g->addWidget(b.Check(page, "chbRevisarTareasUnicas", "Revisar las tareas únicas caducadas"), 1, 0, 1, 3);
        g->addWidget(b.Check(page, "chbAvisosTareasPend", "Revisar las tareas pendientes"), 2, 0);
        QSpinBox* tasks = b.Spin(page, "seDiasTareasPend", 0, 99);
        g->addWidget(b.Label(page, "lbDiasTareasPend", "Días de adelanto:", tasks), 2, 1);
        g->addWidget(tasks, 2, 2);
        g->addWidget(b.Check(page, "chbRecordarAvisosCaducados", "Revisar las alarmas caducadas"), 3, 0, 1, 3);
        g->addWidget(b.Check(page, "chbRecordarAvisos", "Revisar las próximas alarmas"), 4, 0);
        QSpinBox* alarms = b.Spin(page, "seDiasAvisos", 0, 99);
        g->addWidget(b.Label(page, "lbDiasAvisos", "Días de adelanto:", alarms), 4, 1);
        g->addWidget(alarms, 4, 2);
        auto* daily = new QHBoxLayout;
        daily->addSpacing(20);
        daily->addWidget(b.Check(page, "chbRecordarAvisosDiarios", "Incluir las alarmas diarias"));
        g->addLayout(daily, 5, 0, 1, 3);
        g->addWidget(b.Check(page, "chbAvisarSoloPrimeraEjec", "Revisar sólo una vez al día"), 6, 0, 1, 3);
        g->setRowStretch(7, 1);
        g->setColumnStretch(3, 1);
    }

    // Divisa.
    {
        QWidget* page = b.Page(PageControl, "tsDivisa", "Divisa");
        auto* v = new QVBoxLayout(page);
        v->addWidget(b.Check(page, "chbDivisa", "Mostrar los importes también en divisa"));
        const QStringList names = Items(Comun::LegacyCurrencies());
        QGroupBox* own = b.Group(page, "gbMoneda", "Moneda local");
        auto* og = new QGridLayout(own);
        // Editable, so a currency missing from the list can be typed. The names come from the same
        // list as the foreign currency's, and the options take the text of the combo, not its
        // index.
        QComboBox* ownName = b.Combo(own, "cbNombreMoneda", names, true);
        og->addWidget(b.Label(own, "lbNombreMoneda", "Nombre:", ownName), 0, 0);
        og->addWidget(ownName, 0, 1);
        QLineEdit* ownSymbol = b.Edit(own, "edIdentMoneda", 70);
        ownSymbol->setReadOnly(true);
        og->addWidget(b.Label(own, "lbIdentMoneda", "Símbolo:", ownSymbol), 0, 2);
        og->addWidget(ownSymbol, 0, 3);
        og->setColumnStretch(4, 1);
        v->addWidget(own);
        QGroupBox* foreign = b.Group(page, "gbDivisa", "Divisa");
        auto* fg = new QGridLayout(foreign);
        QComboBox* foreignName = b.Combo(foreign, "cbNombreDivisa", names, true);
        fg->addWidget(b.Label(foreign, "lbNombreDivisa", "Nombre:", foreignName), 0, 0);
        fg->addWidget(foreignName, 0, 1);
        QLineEdit* symbol = b.Edit(foreign, "edIdentDivisa", 70);
        fg->addWidget(b.Label(foreign, "lbIdentDivisa", "Símbolo:", symbol), 0, 2);
        fg->addWidget(symbol, 0, 3);
        // The items are the digits in order, so an item's index equals the number of decimals.
        // CurrencyPicked relies on that when it sets the index straight from an offer.
        QComboBox* decimals = b.Combo(foreign, "cbNumDecimales",
                                      {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                       QStringLiteral("4"), QStringLiteral("5")});
        fg->addWidget(b.Label(foreign, "lbNumDecimales", "Decimales:", decimals), 1, 0);
        fg->addWidget(decimals, 1, 1);
        auto* factor = new QHBoxLayout;
        QLineEdit* factorEdit = b.NumberEdit(foreign, "edFactorDivisa", true);
        auto* calc = b.Add(new tBotonCalculadora(foreign), "BtnCalc");
        // Ties the calculator button to the factor's edit, which has to exist before this call.
        calc->SetEditComp(factorEdit);
        calc->Titulo = "Factor de conversión";
        factor->addWidget(factorEdit);
        factor->addWidget(calc);
        fg->addWidget(b.Label(foreign, "lbFactorDivisa", "Factor de conversión:", factorEdit), 2, 0);
        fg->addLayout(factor, 2, 1);
        fg->setColumnStretch(4, 1);
        v->addWidget(foreign);
        v->addStretch();
        // The signal activated comes from a choice made by the user, not from setting the combo in
        // code. Loading the values therefore does not bring up CurrencyPicked's question.
        for (QComboBox* combo : {ownName, foreignName})
            connect(combo, &QComboBox::activated, this, [this] { CurrencyPicked(); });
    }

    // Seguridad.
    {
        QWidget* page = b.Page(PageControl, "tsSeguridad", "Seguridad");
        auto* v = new QVBoxLayout(page);
        QGroupBox* password = b.Group(page, "gbPassword", "Contraseña");
        auto* pg = new QGridLayout(password);
        pg->setVerticalSpacing(0);
        v->setSpacing(4);
        int r = 0;
        // Six boxes take rows 0 to 5 across the three columns and leave r at 6, where the rows
        // with minutes go on.
        for (const auto& [name, caption] : std::initializer_list<std::pair<const char*, const char*>>{
                 {"chbPasswordGeneral", "Pedir la contraseña al iniciar el programa"},
                 {"chbPasswordRestaurar", "Pedir la contraseña al restaurar el programa desde la barra de tareas"},
                 {"chbPasswordOpciones", "Pedir la contraseña para las opciones"},
                 {"chbPasswordSeguridad", "Pedir la contraseña para las opciones de seguridad"},
                 {"chbPasswordVerMsgRed", "Pedir la contraseña para leer los mensajes de la red"},
                 {"chbPasswordAvisos", "Pedir la contraseña antes de mostrar una alarma"}})
            pg->addWidget(b.Check(password, name, caption), r++, 0, 1, 3);
        // Shares r with the loop above by reference, so its two calls fill rows 6 and 7 and a box
        // added to the loop moves them down without further change.
        const auto minutesRow = [&](const char* check, const char* caption, const char* label, const char* edit) {
            pg->addWidget(b.Check(password, check, caption), r, 0);
            QLineEdit* e = b.NumberEdit(password, edit);
            e->setFixedWidth(50);
            pg->addWidget(b.Label(password, label, "Minutos:", e), r, 1);
            pg->addWidget(e, r++, 2);
        };
        minutesRow("chbPasswordPasswords", "Pedir la contraseña para las páginas web protegidas",
                   "lbMinutosClavePasswords", "edMinutosClavePasswords");
        minutesRow("chbPasswordCampos", "Pedir la contraseña para los campos protegidos", "lbMinutosClaveCampos",
                   "edMinutosClaveCampos");
        pg->setColumnStretch(0, 1);
        v->addWidget(password);
        QGroupBox* functions = b.Group(page, "gbPasswordFunciones", "Pedir la contraseña al abrir");
        auto* fv = new QVBoxLayout(functions);
        // The height set below allows a few short rows, so the module names wrap into columns to
        // its right.
        QListWidget* modules = b.CheckList(functions, "clbPasswordFunciones", ModuleItems(), 3);
        modules->setFixedHeight(64);
        fv->addWidget(modules);
        QListWidget* network = b.CheckList(functions, "clbPasswordFuncionesRed", ModuleItems(), 3);
        // Kept out of sight but registered, as with the hidden news box on the start page: its
        // rows stay available to Values and ShowValues.
        network->hide();
        fv->addWidget(network);
        v->addWidget(functions);
        QGroupBox* encryption = b.Group(page, "gbEncriptar", "Encriptación de datos");
        auto* ev = new QVBoxLayout(encryption);
        QLabel* info = b.Label(encryption, "LblEncriptar", "");
        // The label is made empty and filled here because this text carries paragraph breaks and
        // needs ui::ToDisplayText, which the Label helper does not apply.
        info->setText(ui::ToDisplayText(kEncryptionInfo));
        info->setWordWrap(true);
        ev->addWidget(info);
        ev->addWidget(b.Check(encryption, "chbEmpaquetarDatos", "Encriptar los datos al salir del programa"));
        v->addWidget(encryption);
        auto* pb = new QHBoxLayout;
        pb->addWidget(b.Button(page, "BtnPassword", "Contraseña"));
        pb->addWidget(b.Button(page, "BtnEliminarPassword", "Eliminar la contraseña"));
        pb->addStretch();
        v->addLayout(pb);
        v->addStretch();
    }

    // Mensajes.
    {
        QWidget* page = b.Page(PageControl, "tsMensajes", "Mensajes");
        auto* v = new QVBoxLayout(page);
        v->addWidget(b.Check(page, "chbMensajesRed", "Permitir los mensajes en la red local"));
        QGroupBox* group = b.Group(page, "gbMensajesRed", "Mensajes");
        auto* g = new QGridLayout(group);
        QLineEdit* user = b.Edit(group, "edUsrRed");
        g->addWidget(b.Label(group, "lbUsrRed", "Mi nombre en la red:", user), 0, 0);
        g->addWidget(user, 0, 1, 1, 2);
        QLineEdit* port = b.NumberEdit(group, "edPuertoUDP");
        g->addWidget(b.Label(group, "lbPuertoUDP", "Puerto UDP:", port), 1, 0);
        g->addWidget(port, 1, 1);
        g->addWidget(b.Check(group, "chbMsgActivos", "Mensajes activos"), 2, 0, 1, 3);
        g->addWidget(b.Check(group, "chbVerUsr", "Mostrar los usuarios de la red al iniciar"), 3, 0, 1, 3);
        g->addWidget(b.Check(group, "chbAvisarMsgNoEnviado", "Avisar si un mensaje no se ha enviado"), 4, 0, 1, 3);
        g->addWidget(b.Check(group, "chbPresentarMsg", "Mostrar los mensajes al llegar"), 5, 0);
        QLineEdit* timeout = b.NumberEdit(group, "edTimeoutMsgRed");
        auto* t = new QHBoxLayout;
        t->addWidget(b.Label(group, "lbTimeoutMsgRed", "Cerrar después de (segundos):", timeout));
        t->addWidget(timeout);
        t->addStretch();
        g->addLayout(t, 5, 1, 1, 2);
        g->addWidget(b.Check(group, "chbSonidoMsgRed", "Sonido:"), 6, 0);
        auto* s = new QHBoxLayout;
        QLineEdit* sound = b.Edit(group, "edSonidoMsgRed");
        QToolButton* open = b.Browse(group, "BtnFichSonidoMsgRed", "Chercher un fichier");
        QPushButton* test = b.Button(group, "BtnProbarSonidoMsgRed", "Probar");
        s->addWidget(sound, 1);
        s->addWidget(open);
        s->addWidget(test);
        g->addLayout(s, 6, 1, 1, 2);
        connect(open, &QToolButton::clicked, this, [this] { BrowseSound("edSonidoMsgRed"); });
        connect(test, &QPushButton::clicked, this, [this] { PlaySound("edSonidoMsgRed"); });
        // The same refresh that soundRow gives the alarm pages; this row is built by hand because
        // its grid is laid out differently.
        connect(sound, &QLineEdit::textChanged, this, [this] { UpdateStates(); });
        g->addWidget(b.Check(group, "chbUsuariosRedTopMost", "Ventana de usuarios siempre visible"), 7, 0, 1, 3);
        g->addWidget(b.Check(group, "chbMensajesRedTopMost", "Ventana de mensajes siempre visible"), 8, 0, 1, 3);
        g->addWidget(b.Check(group, "chbBorrarMensajes", "Borrar los mensajes antiguos"), 9, 0);
        QSpinBox* age = b.Spin(group, "seDiasBorrarMensajes", 1, 9999, 5);
        auto* a = new QHBoxLayout;
        a->addWidget(b.Label(group, "lbDiasBorrarMensajes", "Días:", age));
        a->addWidget(age);
        a->addStretch();
        g->addLayout(a, 9, 1, 1, 2);
        g->setColumnStretch(2, 1);
        v->addWidget(group);
        v->addStretch();
    }

    // The check boxes that drive enabled states or have rules of their own.
    for (const auto& [name, widget] : controls_) {
        // Reaches the check boxes registered so far, so this loop has to stay behind the building
        // of the pages. A box added after it would change without refreshing the enabled states.
        if (auto* box = qobject_cast<QCheckBox*>(widget))
            connect(box, &QCheckBox::toggled, this, [this] { UpdateStates(); });
    }
    // The signal clicked is used here and not toggled: Qt emits it for the user's click but not
    // for setChecked. The question about unprotected data thus stays away while values are loaded.
    connect(Find<QCheckBox>("chbEmpaquetarDatos"), &QCheckBox::clicked, this, [this] { EmpaquetarDatosClick(); });
    // The two passwords exclude each other: one is asked by ShowOptionsDialog before the dialog
    // opens, the other by UnlockSecurity at the security page. Turning one on turns the other off;
    // both may be off. setChecked emits no clicked signal, so the two handlers do not call each
    // other.
    connect(Find<QCheckBox>("chbPasswordOpciones"), &QCheckBox::clicked, this, [this](bool on) {
        if (on) Find<QCheckBox>("chbPasswordSeguridad")->setChecked(false);
    });
    connect(Find<QCheckBox>("chbPasswordSeguridad"), &QCheckBox::clicked, this, [this](bool on) {
        if (on) Find<QCheckBox>("chbPasswordOpciones")->setChecked(false);
    });
    for (const char* name : {"chbVerRegBorrar", "chbConfirmarBorrar"})
        connect(Find<QCheckBox>(name), &QCheckBox::clicked, this, [this] { DeleteBoxClick(); });
    // Connected last, because a QTabWidget already emits currentChanged when it gets its first
    // tab, and PageChanged would then look for pages and controls not yet built.
    for (QTabWidget* pages : {PageControl, pcFunciones, pcTodas, pcApariencia, pcCalendario})
        connect(pages, &QTabWidget::currentChanged, this, [this, pages](int index) { PageChanged(pages, index); });

    connect(BtnAceptar, &QPushButton::clicked, this, [this] { BtnAceptarClick(); });
    // Goes through reject to done and FormClose, which undoes what the buttons have already
    // changed in the record.
    connect(BtnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnDefecto, &QPushButton::clicked, this, [this] { BtnDefectoClick(); });
    // The three reset buttons share one handler and differ in the kind they pass, which selects
    // both the question and the group of controls that is reloaded.
    connect(Find<QPushButton>("BtnInicializarApariencia"), &QPushButton::clicked, this,
            [this] { AppearanceDefaults(TOptionStore::akAll); });
    connect(Find<QPushButton>("BtnInicializarFuentes"), &QPushButton::clicked, this,
            [this] { AppearanceDefaults(TOptionStore::akFonts); });
    connect(Find<QPushButton>("BtnInicializarColores"), &QPushButton::clicked, this,
            [this] { AppearanceDefaults(TOptionStore::akColours); });
    connect(Find<QPushButton>("BtnPropagarFontForms"), &QPushButton::clicked, this,
            [this] { BtnPropagarFontFormsClick(); });
    connect(Find<QPushButton>("BtnPassword"), &QPushButton::clicked, this, [this] { BtnPasswordClick(); });
    connect(Find<QPushButton>("BtnEliminarPassword"), &QPushButton::clicked, this,
            [this] { BtnEliminarPasswordClick(); });
    resize(760, 540);
}

// --- Controls by name ---------------------------------------------------------------------------------------

QWidget* TFormOpciones::Control(const std::string& name) const {
    const auto it = controls_.find(name);
    // An unknown name gives null, so names that come from the rules have to be tested before the
    // widget is used.
    return it != controls_.end() ? it->second : nullptr;
}

// A function-local static, so the pages outlive the dialog and the next one opens where the last
// was left; they are lost when the program ends. The five slots follow the order of the pages
// arrays in FormShow and FormClose, which must stay alike. They start at zero, the first tab.
std::array<int, 5>& TFormOpciones::RememberedPages() {
    static std::array<int, 5> pages{};
    return pages;
}

// Gives the object name, such as "tsSeguridad", and not the caption, so comparisons hold whatever
// language the tabs are shown in. Empty when the page control has no page.
std::string TFormOpciones::ShownPage(const QTabWidget* pages) const {
    const QWidget* page = pages->currentWidget();
    return page != nullptr ? S(page->objectName()) : "";
}

// Brings a page into view however deeply it is nested. For tsBorrado it selects that page in
// pcTodas, then tsTodas in pcFunciones, then tsFunciones in PageControl. An unknown name does
// nothing. The switches emit currentChanged, so PageChanged runs as it does after a click on a
// tab, including the password check for the security page.
void TFormOpciones::ShowPage(const std::string& page) {
    // Each page on the way out to the dialog becomes its page control's current one.
    for (QWidget* w = Control(page); w != nullptr; w = w->parentWidget()) {
        // Looks for the nearest tab widget above w, passing over the inner stack that Qt puts
        // between a page and its QTabWidget.
        for (QWidget* p = w->parentWidget(); p != nullptr; p = p->parentWidget()) {
            if (auto* tabs = qobject_cast<QTabWidget*>(p)) {
                // Widgets between two pages, such as the stack itself, give -1 here and are passed
                // over.
                if (tabs->indexOf(w) >= 0) tabs->setCurrentWidget(w);
                break;
            }
        }
    }
}

Opciones::TOptionsValues TFormOpciones::Values() const {
    // Starting from the loaded values settles which names exist: the loops below overwrite entries
    // already present, and an entry without a control keeps what was loaded.
    TOptionsValues values = shown_;
    // The search for QAbstractButton takes check boxes and radio buttons alike. The bindings are
    // references, so assigning to checked changes values itself.
    for (auto& [name, checked] : values.Checks)
        if (auto* button = Find<QAbstractButton>(name)) checked = button->isChecked();
    for (auto& [name, items] : values.Lists)
        if (auto* list = Find<QListWidget>(name))
            for (int i = 0; i < list->count() && i < static_cast<int>(items.size()); ++i) items[i] = AnyChecked(list, i);
    // A name is tried as a radio group, then as a combo, then as a spin box. For the first two the
    // number is the index of the choice, with -1 for none in a combo; for the spin box it is the
    // value shown.
    for (auto& [name, number] : values.Numbers) {
        if (auto* group = Find<TRadioGroup>(name))
            number = group->ItemIndex();
        else if (auto* combo = Find<QComboBox>(name))
            number = combo->currentIndex();
        else if (auto* spin = Find<QSpinBox>(name))
            number = spin->value();
    }
    // A name with no line edit is tried as a combo, whose current text counts, so a currency typed
    // by hand is read as well as one picked from the list.
    for (auto& [name, text] : values.Texts) {
        if (auto* edit = Find<QLineEdit>(name))
            text = S(edit->text());
        else if (auto* combo = Find<QComboBox>(name))
            text = S(combo->currentText());
    }
    // The id is the data stored with the chosen item by FillCountries or FillEventTypes. No
    // choice, or a choice with empty text, gives 0, which ShowValues turns back into index -1.
    for (auto& [name, id] : values.Ids)
        if (auto* combo = Find<QComboBox>(name))
            id = combo->currentIndex() >= 0 && !combo->currentText().isEmpty() ? combo->currentData().toInt() : 0;
    // Fonts and colours come from the members, because their edits show just a description or a
    // background from which the values could not be read back.
    values.Fonts = fonts_;
    values.Colors = colors_;
    return values;
}

void TFormOpciones::ShowValues(const Opciones::TOptionsValues& values) {
    // Setting the controls emits toggled and textChanged many times. While this flag is on,
    // UpdateStates returns at once, so the states are not computed from a half-filled dialog.
    loading_ = true;
    // Qt does not let the chosen button of an exclusive group be switched off by
    // setChecked(false). Among the radio buttons the change comes from the one set to true, which
    // turns the others off.
    for (const auto& [name, checked] : values.Checks)
        if (auto* button = Find<QAbstractButton>(name)) button->setChecked(checked);
    // Goes as far as the shorter of the two, so a list with more or fewer rows than the stored
    // items is filled without reading past either end.
    for (const auto& [name, items] : values.Lists)
        if (auto* list = Find<QListWidget>(name))
            for (int i = 0; i < list->count() && i < static_cast<int>(items.size()); ++i)
                list->item(i)->setCheckState(items[i] ? Qt::Checked : Qt::Unchecked);
    // Follows the same order of control types as Values, so that a number is written to the kind
    // of control it is read from. The two chains should be changed together.
    for (const auto& [name, number] : values.Numbers) {
        if (auto* group = Find<TRadioGroup>(name))
            group->SetItemIndex(number);
        else if (auto* combo = Find<QComboBox>(name))
            combo->setCurrentIndex(number);
        else if (auto* spin = Find<QSpinBox>(name))
            spin->setValue(number);
    }
    // setEditText acts on an editable combo and leaves others as they are, so a text option shown
    // in a combo needs an editable one.
    for (const auto& [name, text] : values.Texts) {
        if (auto* edit = Find<QLineEdit>(name))
            edit->setText(Q(text));
        else if (auto* combo = Find<QComboBox>(name))
            combo->setEditText(Q(text));
    }
    // The combos must already hold their items, because the id is looked up in the item data. An
    // id that is not there gives index -1: the combo shows nothing and is later read as 0.
    for (const auto& [name, id] : values.Ids)
        if (auto* combo = Find<QComboBox>(name)) combo->setCurrentIndex(id != 0 ? combo->findData(id) : -1);
    // The members are replaced before the edits are drawn, since ShowFont and ShowColor read from
    // them.
    fonts_ = values.Fonts;
    colors_ = values.Colors;
    // Each key needs a line edit of the same name; ShowFont uses the edit it finds without a test.
    for (const auto& [name, font] : fonts_) ShowFont(name);
    for (const auto& [name, color] : colors_) ShowColor(name);
    // Must come before the call below, which would otherwise return without doing anything. One
    // pass over the complete values replaces those held back while loading.
    loading_ = false;
    UpdateStates();
}

// The edit doubles as a sample: it describes the font in words and is drawn in that font and
// colour. The name must be a key of fonts_, since at() throws for an unknown one.
void TFormOpciones::ShowFont(const std::string& name) {
    auto* edit = Find<QLineEdit>(name);
    const TFontValue& font = fonts_.at(name);
    edit->setText(Q(FontText(font)));
    edit->setFont(ToQFont(font));
    // Changing a copy of the edit's own palette keeps its other colours, such as the background.
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Text, ToQColor(font.Color));
    edit->setPalette(palette);
}

// Shows the colour as the background of the edit, for which Qt uses the palette's Base role; the
// text stays empty of the value.
void TFormOpciones::ShowColor(const std::string& name) {
    auto* edit = Find<QLineEdit>(name);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, ToQColor(colors_.at(name)));
    edit->setPalette(palette);
}

// Called after toggles, edits of the sound files, page changes and password changes. It reads the
// whole dialog again each time and keeps no state of its own. Enabling widgets and marking list
// items emit no toggled signal, so it does not call itself.
void TFormOpciones::UpdateStates() {
    if (loading_) return;
    const bool stored = Comun::Options().PasswordStored;
    // The shown pages are passed in because the rules may depend on them as well as on the values;
    // the stored password comes from the record, since no control holds it.
    const auto states = EnabledStates(Values(), {ShownPage(PageControl), ShownPage(pcApariencia)}, stored);
    for (const auto& [name, enabled] : states) {
        QWidget* widget = Control(name);
        // The rules may name a control this dialog does not have; it is passed over.
        if (widget == nullptr) continue;
        // The marks are changed only when the list goes from enabled to disabled or back, and
        // before setEnabled below, because afterwards the old state could no longer be compared.
        // Unchecked items stay as they are.
        if (auto* list = qobject_cast<QListWidget*>(widget); list != nullptr && list->isEnabled() != enabled) {
            // A disabled list shows its checked items greyed; enabled again they are checked.
            for (int i = 0; i < list->count(); ++i)
                if (AnyChecked(list, i)) list->item(i)->setCheckState(enabled ? Qt::Checked : Qt::PartiallyChecked);
        }
        widget->setEnabled(enabled);
    }
    // The caption depends on whether a password is stored, so it is renewed with the states.
    Find<QPushButton>("BtnPassword")->setText(Q(PasswordButtonCaption(stored)));
}

// --- Show and close -----------------------------------------------------------------------------------------

void TFormOpciones::FillCountries() {
    auto* combo = Find<QComboBox>("luPais");
    // The dialog may be shown more than once, and without this the countries would be added again
    // behind the old ones.
    combo->clear();
    std::vector<TCountry> countries;
    // A function given by the caller takes precedence over the data module's table. With neither,
    // the list stays empty and the dialog still opens.
    if (services_.Countries) {
        countries = services_.Countries();
    } else if (services_.DataModule != nullptr) {
        if (TDataSet* table = services_.DataModule->DataSet("TblPaises")) {
            if (!table->Active()) {
                table->Open();
                // Notes that the table was opened here, so that FormClose closes it again and
                // leaves alone a table that was already open.
                closedCountries_ = true;
            }
            // Walks the table itself, so the table's current record is moved and not put back.
            for (table->First(); !table->Eof(); table->Next())
                countries.push_back({table->FieldByName("IdRegistro")->AsInteger(),
                                     table->FieldByName("Pais")->AsString()});
        }
    }
    // The id goes in as item data, where ShowValues finds it with findData and Values reads it
    // with currentData.
    for (const TCountry& country : countries) combo->addItem(Q(country.Name), country.Id);
}

void TFormOpciones::FillEventTypes() {
    // The two combos offer the same event types, each item carrying its record id in the way
    // FillCountries does for countries.
    for (const char* name : {"cbEventoCumple", "cbEventoAviso"}) {
        auto* combo = Find<QComboBox>(name);
        combo->clear();
        for (const Comun::TEventType& type : Comun::EventTypes()) combo->addItem(Q(type.Name), type.IdRegistro);
    }
}

void TFormOpciones::LoadControls() {
    // shown_ keeps what was loaded. Values starts from it, and the OK button hands it to
    // WriteValues beside the new values, so it should match the record whenever the record is
    // changed behind the controls.
    shown_ = LoadValues(Comun::Options(), {Comun::GetDataDirectory(), Comun::OptionStore().Environment().CurrencySymbol()});
    ShowValues(shown_);
}

void TFormOpciones::FormShow() {
    // Both lists have to be filled before LoadControls, which selects their entries by id.
    FillCountries();
    FillEventTypes();
    // Taken before a button can change the live record. FormClose copies it back unless the dialog
    // was accepted, which is how Cancel undoes defaults or a password change made in the meantime.
    copy_ = std::make_unique<TOptionRecord>(Comun::Options());
    // The setting is fixed at this moment: clearing the check box later in the same dialog does
    // not lift the question.
    askSecurity_ = Comun::Options().chbPasswordSeguridad;
    // Each showing starts locked, so a password given in an earlier one does not count.
    unlocked_ = false;
    // The page leaves the tabs but is not deleted, so its pointer in controls_ stays valid; on a
    // second show indexOf gives -1 and nothing is removed. This must precede the remembered
    // indexes, which count the tabs without it: 0 is tsGeneral.
    if (QWidget* server = Control("tsServidor"); server != nullptr && PageControl->indexOf(server) >= 0)
        PageControl->removeTab(PageControl->indexOf(server));
    QTabWidget* pages[] = {PageControl, pcFunciones, pcTodas, pcApariencia, pcCalendario};
    for (int i = 0; i < 5; ++i) {
        // Without the blocker each change would run PageChanged, which could ask for the password
        // and compute states before the values are loaded.
        QSignalBlocker quiet(pages[i]);
        // Clamped so that an index beyond the last tab selects the last one; this needs at least
        // one page in each control, as built above.
        pages[i]->setCurrentIndex(std::clamp(RememberedPages()[i], 0, pages[i]->count() - 1));
        // With signals blocked PageChanged does not note the page, so it is noted here. A refused
        // password returns to this index.
        lastIndex_[pages[i]] = pages[i]->currentIndex();
    }
    LoadControls();
    // Opened on the security page, the password comes first; refused, the
    // dialog opens on the general page.
    if (ShownPage(PageControl) == "tsSeguridad" && !UnlockSecurity()) {
        QSignalBlocker quiet(PageControl);
        PageControl->setCurrentWidget(Control("tsGeneral"));
        // Again by hand under the blocker; otherwise the security page would remain noted as the
        // page to return to.
        lastIndex_[PageControl] = PageControl->currentIndex();
    }
    // Makes up for the blocked signals by setting the help context and the enabled states. If the
    // security page is showing it has just been unlocked, so the password is not asked twice.
    PageChanged(PageControl, PageControl->currentIndex());
}

// OK, Cancel and closing by other ways through QDialog::done meet here. The base class goes first;
// if the window is still visible after it, the dialog has not closed and the copy of the record
// has to be kept.
void TFormOpciones::done(int result) {
    tFormBase::done(result);
    if (!isVisible()) FormClose(result);
}

void TFormOpciones::FormClose(int result) {
    // A sound started with a test button would otherwise go on playing after the window is gone.
    if (services_.Sound != nullptr) services_.Sound->StopSound();
    // On OK the record already holds the new values, so the copy is dropped. On any other result
    // the old record comes back whole, including what the default and password buttons wrote. The
    // test of copy_ covers a close without a preceding show.
    if (result != QDialog::Accepted && copy_) Comun::Options() = *copy_;
    copy_.reset();
    // Closes the countries table if FillCountries opened it, and clears the mark so that a later
    // close leaves the table alone.
    if (closedCountries_ && services_.DataModule != nullptr) {
        if (TDataSet* table = services_.DataModule->DataSet("TblPaises")) table->Close();
        closedCountries_ = false;
    }
    QTabWidget* pages[] = {PageControl, pcFunciones, pcTodas, pcApariencia, pcCalendario};
    // Remembered after Cancel as well as after OK, since the page is not one of the options.
    for (int i = 0; i < 5; ++i) RememberedPages()[i] = pages[i]->currentIndex();
}

// True means that the security page may be shown. The question is passed over when the option was
// off at show, when it was already answered in this showing, or when no password is stored. A
// refusal leaves unlocked_ false, so the next attempt asks again.
bool TFormOpciones::UnlockSecurity() {
    if (!askSecurity_ || unlocked_) return true;
    if (Comun::Options().PasswordStored &&
        !Password::AskAccessCode(kSecurityAccess, Comun::GetPasswordToken(), GetPasswordKey(), false, 2))
        return false;
    unlocked_ = true;
    return true;
}

// Runs after the tab has changed, so refusing a page means switching back to the one before.
// lastIndex_ still holds that one here, because it is updated further down. For the inner page
// controls the password test is skipped.
void TFormOpciones::PageChanged(QTabWidget* pages, int index) {
    if (pages == PageControl && ShownPage(PageControl) == "tsSeguridad" && !UnlockSecurity()) {
        // Going back is a page change too; blocked, it does not call this method a second time
        // from within itself.
        QSignalBlocker quiet(PageControl);
        PageControl->setCurrentIndex(lastIndex_[PageControl]);
    }
    // Read from the control and not from index, which is out of date when the page has just been
    // switched back.
    lastIndex_[pages] = pages->currentIndex();
    (void)index;
    // Depends on the main page alone, also when an inner page control has changed.
    HelpContext = PageHelpContext(ShownPage(PageControl));
    // EnabledStates receives the shown pages, so a change of page can change the states without
    // any value having changed.
    UpdateStates();
}

// --- OK ----------------------------------------------------------------------------------------------------

void TFormOpciones::BtnAceptarClick() {
    auto* country = Find<QComboBox>("luPais");
    // With the country list open, the first press on OK just closes the list and the dialog stays;
    // a second press accepts.
    if (country->view()->isVisible()) {
        country->hidePopup();
        return;
    }
    // Takes the focus from the field being edited, so that whatever it does on losing focus is
    // done before its text is read below.
    BtnAceptar->setFocus();
    const TOptionsValues values = Values();
    const TValidation check = Validate(values);
    // Nothing has been written at this point, so a failed check leaves the record as it was. The
    // messages are shown one after another as warnings.
    if (!check.Ok) {
        for (const auto& [title, text] : check.Messages) ui::CurrentDialogs().ShowMessageBox(title, text, ui::kBoxWarning);
        // The pages come up before the focus is set, so that the control to be corrected is
        // visible when it gets the focus.
        for (const TPagePlace& place : PagesOf(check.Control)) ShowPage(place.Page);
        if (QWidget* control = Control(check.Control)) control->setFocus();
        return;
    }
    try {
        // The record in memory is changed before it is saved, and the data module's display texts
        // are renewed from the new options last.
        WriteValues(values, shown_, Comun::Options());
        Comun::SaveOptions();
        if (services_.DataModule != nullptr) services_.DataModule->SetBooleanDisplayTexts();
    } catch (const std::exception& error) {
        // The dialog stays open after a failure. The record may already hold new values, but copy_
        // is still kept, so Cancel brings the old ones back.
        ReportCaughtError(error, "");
        return;
    }
    accept();
}

// --- Buttons acting on the record ---------------------------------------------------------------------------

void TFormOpciones::BtnDefectoClick() {
    if (!ui::CurrentDialogs().AskQuestion(kDefaultsTitle, kDefaultsQuestion, true, ui::kBoxConfirmation,
                                          ui::kButtonsYesNo))
        return;
    TOptionRecord& record = Comun::Options();
    std::array<std::uint8_t, TOptionRecord::HeadSize> head;
    // The first HeadSize bytes of the record are put aside and copied back after the reset, so the
    // defaults take effect only behind them. An option that must survive this button has to lie
    // within that head.
    std::memcpy(head.data(), record.Bytes().data(), head.size());
    Comun::OptionStore().SetOptionDefaults();
    std::memcpy(record.Bytes().data(), head.data(), head.size());
    // Reloads all the controls, so edits not yet confirmed with OK are lost, unlike with the
    // appearance buttons. The record itself has already changed; Cancel undoes it.
    LoadControls();
}

// Resets fonts, colours or both in the live record at once, then brings just those controls up to
// date. kind is also the index of the question, so it must be one of the three values akAll,
// akFonts and akColours.
void TFormOpciones::AppearanceDefaults(int kind) {
    if (!ui::CurrentDialogs().AskQuestion(kAppearanceTitle, kAppearanceQuestions[kind], true, ui::kBoxConfirmation,
                                          ui::kButtonsYesNo))
        return;
    Comun::OptionStore().SetAppearanceDefaults(static_cast<std::uint8_t>(kind));
    // Only what the defaults changed is reloaded: other edits stay.
    const TOptionsValues fresh =
        LoadValues(Comun::Options(), {Comun::GetDataDirectory(), Comun::OptionStore().Environment().CurrencySymbol()});
    // The two tests leave out what was not reset: akFonts collects the font names, akColours the
    // colour names, and akAll passes both tests and collects both.
    std::vector<std::string> names;
    if (kind != TOptionStore::akColours) names = FontControls();
    if (kind != TOptionStore::akFonts) {
        const std::vector<std::string> colors = ColorControls();
        names.insert(names.end(), colors.begin(), colors.end());
    }
    // The loaded values have to follow the record for these names; otherwise WriteValues would
    // later compare the new values with an outdated state.
    CopyControls(fresh, names, shown_);
    // Taken from the controls as they stand, so unconfirmed edits on the other pages survive; then
    // the reset names are replaced and the whole is shown again.
    TOptionsValues values = Values();
    CopyControls(fresh, names, values);
    ShowValues(values);
}

void TFormOpciones::BtnPropagarFontFormsClick() {
    if (!ui::CurrentDialogs().AskQuestion("", kPropagateQuestion, false, ui::kBoxConfirmation, ui::kButtonsYesNo))
        return;
    // Works on a copy of the dialog's state. The record is not touched, so the new fonts take
    // effect with OK like any other edit.
    TOptionsValues values = Values();
    PropagateGeneralFont(values);
    // Just the fonts are taken back, so the other controls need no refresh.
    fonts_ = values.Fonts;
    for (const auto& [name, font] : fonts_) ShowFont(name);
}

void TFormOpciones::EditFont(const std::string& name) {
    // A reference into fonts_, so the assignments below change the dialog's font directly. The
    // font's colour is left as it was, since the font dialog does not offer one here.
    TFontValue& font = fonts_.at(name);
    QFontDialog dialog(ToQFont(font), this);
    dialog.setObjectName(QStringLiteral("FontDialog"));
    if (ui::CurrentDialogs().ExecModal(dialog) != QDialog::Accepted) return;
    const QFont chosen = dialog.selectedFont();
    font.Name = S(chosen.family());
    if (name == "edFontImp") {
        // The general report font is always plain, 8 points.
        font.Size = 8;
        font.Style = 0;
    } else {
        // A font measured in pixels reports a point size of -1; the former size is kept in that
        // case instead of storing a negative one.
        font.Size = chosen.pointSize() > 0 ? chosen.pointSize() : font.Size;
        font.Style = StyleOf(chosen);
    }
    ShowFont(name);
}

// Changes the colour in colors_ and its sample; as with fonts, the record follows at OK. Leaving
// the dialog without accepting keeps the old colour.
void TFormOpciones::EditColor(const std::string& name) {
    QColorDialog dialog(ToQColor(colors_.at(name)), this);
    dialog.setObjectName(QStringLiteral("ColorDialog"));
    if (ui::CurrentDialogs().ExecModal(dialog) != QDialog::Accepted) return;
    colors_[name] = FromQColor(dialog.selectedColor());
    ShowColor(name);
}

void TFormOpciones::BtnPasswordClick() {
    auto dialog = MakeForm<TFormPalabraAcceso>(this);
    if (ui::CurrentDialogs().ExecModal(*dialog) != QDialog::Accepted) return;
    // Stored at once, without waiting for this dialog's OK.
    Comun::OptionStore().StorePassword(dialog->Password());
    // A new password turns on its use at program start, for protected pages and for protected
    // fields, so that it has an effect without further settings. The user can clear the boxes
    // again before OK.
    for (const char* name : {"chbPasswordGeneral", "chbPasswordPasswords", "chbPasswordCampos"})
        Find<QCheckBox>(name)->setChecked(true);
    // Needed although setChecked can trigger the same update: if the three boxes were already on,
    // no toggled signal comes, and the password button and its caption would keep their old state.
    UpdateStates();
}

void TFormOpciones::BtnEliminarPasswordClick() {
    if (!ui::CurrentDialogs().AskQuestion(kRemovePasswordTitle, kRemovePasswordQuestion, true, ui::kBoxConfirmation,
                                          ui::kButtonsYesNo))
        return;
    // Acts on the live record at once; the controls are brought in line below.
    RemovePassword(Comun::Options());
    const TOptionsValues fresh =
        LoadValues(Comun::Options(), {Comun::GetDataDirectory(), Comun::OptionStore().Environment().CurrencySymbol()});
    TOptionsValues values = Values();
    // Only the security controls take the reloaded values, so edits waiting on other pages are
    // kept.
    CopyControls(fresh, SecurityControls(), values);
    ShowValues(values);
}

// --- Check boxes and combos with rules of their own ---------------------------------------------------------

void TFormOpciones::EmpaquetarDatosClick() {
    auto* box = Find<QCheckBox>("chbEmpaquetarDatos");
    if (box->isChecked()) {
        // Encrypting the data brings the password at program start with it. This direction asks
        // nothing, and clearing the box again does not switch that password option off.
        Find<QCheckBox>("chbPasswordGeneral")->setChecked(true);
        return;
    }
    // Asked when a password is stored; without one the box may be cleared freely. Answering no
    // sets the box again, and since setChecked emits no clicked signal the question does not
    // return.
    if (isVisible() && Comun::Options().PasswordStored &&
        !ui::CurrentDialogs().AskQuestion(kUnpackTitle, kUnpackQuestion, true, ui::kBoxConfirmation,
                                          ui::kButtonsYesNo))
        box->setChecked(true);
}

void TFormOpciones::DeleteBoxClick() {
    if (loading_) return;
    // Warns when the user has just cleared the second of the two boxes. It is information only:
    // both stay off, and the choice is saved if OK follows.
    if (!Find<QCheckBox>("chbVerRegBorrar")->isChecked() && !Find<QCheckBox>("chbConfirmarBorrar")->isChecked())
        ui::CurrentDialogs().ShowMessageBox("", kBothDeletesOff, ui::kBoxInformation);
}

void TFormOpciones::CurrencyPicked() {
    // The offer is worked out from both currency names together, so a pick in either combo can
    // lead to one. No offer for the pair, or the answer no, leaves symbol, decimals and factor as
    // they are.
    const auto offer = CurrencyOffer(S(Find<QComboBox>("cbNombreMoneda")->currentText()),
                                     S(Find<QComboBox>("cbNombreDivisa")->currentText()));
    if (!offer || !ui::CurrentDialogs().AskQuestion("", offer->Question, false, ui::kBoxConfirmation,
                                                    ui::kButtonsYesNo))
        return;
    Find<QLineEdit>("edIdentDivisa")->setText(Q(offer->Symbol));
    // The number of decimals can serve as index because the combo lists the digits from 0 upwards.
    Find<QComboBox>("cbNumDecimales")->setCurrentIndex(offer->Decimals);
    Find<QLineEdit>("edFactorDivisa")->setText(Q(FactorText(offer->Factor)));
}

// Lets the user pick one existing sound file and writes its full path into the named edit, whose
// textChanged signal then refreshes the states. After a cancel the edit keeps its text but still
// gets the focus.
void TFormOpciones::BrowseSound(const std::string& name) {
    auto* edit = Find<QLineEdit>(name);
    QFileDialog dialog(this, Q(kSoundTitle));
    dialog.setObjectName(QStringLiteral("OpenDialog"));
    dialog.setNameFilter(QStringLiteral("WAV (*.wav)"));
    dialog.setDefaultSuffix(QStringLiteral("wav"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    // The starting folder comes from the file named in the field, with the sound folder of the
    // option record as second argument. A sound folder changed in this dialog counts here after
    // OK, not before.
    dialog.setDirectory(Q(Comun::ResolveFolder(S(edit->text()), Comun::Options().edDirSonido.Get())));
    if (ui::CurrentDialogs().ExecModal(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        edit->setText(dialog.selectedFiles().first());
    edit->setFocus();
}

void TFormOpciones::PlaySound(const std::string& name) {
    // Uses the text now in the field, so a file can be tried before it is saved. With an empty
    // field or without a sound service nothing happens.
    const std::string file = Trim(S(Find<QLineEdit>(name)->text()));
    if (services_.Sound != nullptr && !file.empty()) services_.Sound->PlaySoundFile(file, true);
}

// Sees the events of the font and colour edits and of the country and event combos, where it was
// installed. The watched widget is identified by its object name, and what is not handled here
// goes on to the base class.
bool TFormOpciones::eventFilter(QObject* watched, QEvent* event) {
    const std::string name = S(watched->objectName());
    if (event->type() == QEvent::MouseButtonRelease ||
        (event->type() == QEvent::KeyPress &&
         (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
          static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter))) {
        // The keys of fonts_ and colors_ decide which dialog opens. Returning true also keeps
        // Enter from reaching the dialog, where it would press the default button and accept the
        // options.
        if (fonts_.count(name) != 0) {
            EditFont(name);
            return true;
        }
        if (colors_.count(name) != 0) {
            EditColor(name);
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // These combos cannot be emptied by typing, so a key clears the choice: Delete in all
        // three, Backspace in the country combo alone. Elsewhere the keys keep their usual work.
        if ((name == "luPais" && (key == Qt::Key_Backspace || key == Qt::Key_Delete)) ||
            ((name == "cbEventoCumple" || name == "cbEventoAviso") && key == Qt::Key_Delete)) {
            static_cast<QComboBox*>(watched)->setCurrentIndex(-1);
            return true;
        }
    }
    return tFormBase::eventFilter(watched, event);
}

// --- The command ---------------------------------------------------------------------------------------------

bool ExecOptionsDialog(const TOptionsDialogServices& services) {
    // A modal dialog runs its own event loop, so the command could be given again while the window
    // is open. The second call returns false at once and opens nothing.
    static bool open = false;
    if (open) return false;
    open = true;
    // Clears the flag when the function is left by any path, including an exception; otherwise the
    // options could not be opened again in this run.
    struct TClosed {
        bool& flag;
        ~TClosed() { flag = false; }
    } closed{open};
    auto dialog = MakeForm<TFormOpciones>(services, ApplicationMainForm());
    // By the time this returns, an accepted dialog has already written and saved the options; any
    // other result has put the old record back.
    if (ui::CurrentDialogs().ExecModal(*dialog) != QDialog::Accepted) return false;
    // Optional for the caller. It runs after the window has closed, with the hourglass cursor for
    // the length of this block.
    if (services.ApplyOptions) {
        UtilSistema::TCursorScope busy(UtilSistema::crHourGlass);
        services.ApplyOptions();
    }
    return true;
}

// The entry with the password for the options in front; ExecOptionsDialog can be called directly
// where that question is not wanted. A refused password and a cancelled dialog both give false, so
// the result tells whether options were accepted, not why they were not.
bool ShowOptionsDialog(const TOptionsDialogServices& services) {
    if (Comun::Options().chbPasswordOpciones &&
        !Password::AskAccessCode(kOptionsAccess, Comun::GetPasswordToken(), GetPasswordKey(), false, 2))
        return false;
    return ExecOptionsDialog(services);
}

}  // namespace vesora
