// The options dialog's mapping, checks and enabled states. Most controls are
// one field of the record each and are listed in the tables below, by kind;
// the few with rules of their own (times, the alarm start, minutes with
// fallbacks, the currency factor) are written out after the tables.
#include "app/options_dialog_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/options/option_store.h"
#include "platform/os/formatting.h"
#include "platform/os/text_case.h"

namespace vesora::Opciones {

namespace {

using R = TOptionRecord;

// --- Tables of the plain controls ---------------------------------------------------------------------------

struct TCheckControl {
    // Key of the control in TOptionsValues::Checks. LoadValues and WriteValues both look it up, so
    // the spelling must be the same on both sides.
    const char* Name;
    // Pointer to member, so one table serves whichever record the caller passes in.
    packed::Bool R::*Field;
    // When set, the box shows the opposite of the stored flag. The same comparison is applied on
    // loading and on writing, so a round trip gives back the stored value.
    bool Inverted;
};

// Builds key and field from one identifier, so the two can't drift apart. A control whose flag is
// inverted can't use it and is written out in full in the table.
#define VESORA_CHECK(name) {#name, &R::name, false}
// A plain check box added here is loaded and saved without further code. EnabledStates and
// Validate know boxes by literal name, so renaming one means searching those functions as well.
const TCheckControl kChecks[] = {
    VESORA_CHECK(chbBotonera), VESORA_CHECK(chbBarraTareas), VESORA_CHECK(chbShowHint),
    VESORA_CHECK(chbBarraEstado), VESORA_CHECK(chbIconizarInicio), VESORA_CHECK(chbBotonesMini),
    VESORA_CHECK(chbAvisarDatosInseguros), VESORA_CHECK(chbBarraNavegacion), VESORA_CHECK(chbBarraModulosAbiertos),
    VESORA_CHECK(chbVentanasIniCerrar), VESORA_CHECK(chbPosicionVentanas), VESORA_CHECK(chbVentanasMaxi),
    VESORA_CHECK(chbPanelIdentidad), VESORA_CHECK(chbParamVentanas), VESORA_CHECK(chbGridsBold),
    VESORA_CHECK(chbWrapToolBars), VESORA_CHECK(chbSemanasEnFechas),
    {"chbOcultarBotoneraEdicion", &R::chbOcultarBotoneraEdicion, true}, VESORA_CHECK(chbVerTabsInfo),
    VESORA_CHECK(chbMaximizarMemos), VESORA_CHECK(chbCambiarVentanaInfo), VESORA_CHECK(chbTabsInfoMultilinea),
    VESORA_CHECK(chbDibujarGradiente), VESORA_CHECK(chbIconosGrupos), VESORA_CHECK(chbContraerTreeViewGrupos),
    VESORA_CHECK(chbAvisarReordenar), VESORA_CHECK(chbIconoGrupoPadre), VESORA_CHECK(chbConfirmarEdTreeView),
    VESORA_CHECK(chbFiltroGruposJerarquico), VESORA_CHECK(chbVerRegBorrar), VESORA_CHECK(chbConfirmarBorrar),
    VESORA_CHECK(chbColorPrioridadPlannerItem), VESORA_CHECK(chbSonidoAvisoCumple), VESORA_CHECK(chbSonidoAvisoDef),
    VESORA_CHECK(chbTextoUsrPieInformes), VESORA_CHECK(chbTextoUsrCabInformes), VESORA_CHECK(chbAvisarBackup),
    VESORA_CHECK(chbNoticiasInicio), VESORA_CHECK(chbNoticiasInicioRed), VESORA_CHECK(chbAvisosTareasPeriod),
    VESORA_CHECK(chbAvisosTareasPend), VESORA_CHECK(chbRevisarTareasUnicas), VESORA_CHECK(chbRecordarAvisos),
    VESORA_CHECK(chbRecordarAvisosCaducados), VESORA_CHECK(chbRecordarAvisosDiarios),
    VESORA_CHECK(chbAvisarSoloPrimeraEjec), VESORA_CHECK(chbDivisa), VESORA_CHECK(chbPasswordGeneral),
    VESORA_CHECK(chbPasswordRestaurar), VESORA_CHECK(chbPasswordOpciones), VESORA_CHECK(chbPasswordSeguridad),
    VESORA_CHECK(chbPasswordVerMsgRed), VESORA_CHECK(chbPasswordAvisos), VESORA_CHECK(chbPasswordPasswords),
    VESORA_CHECK(chbPasswordCampos), VESORA_CHECK(chbEmpaquetarDatos), VESORA_CHECK(chbMensajesRed),
    VESORA_CHECK(chbMsgActivos), VESORA_CHECK(chbVerUsr), VESORA_CHECK(chbAvisarMsgNoEnviado),
    VESORA_CHECK(chbPresentarMsg), VESORA_CHECK(chbSonidoMsgRed), VESORA_CHECK(chbUsuariosRedTopMost),
    VESORA_CHECK(chbMensajesRedTopMost), VESORA_CHECK(chbBorrarMensajes),
};
#undef VESORA_CHECK

// Check lists of modules: item i is entry i of the field (module i + 1).
constexpr int kModuleItems = 6;
// Ties a check list to its array of flags in the record. The array has room for 50 entries, but
// just the first kModuleItems pass through the dialog.
struct TModuleListControl {
    const char* Name;
    // Entries past the sixth are neither shown nor written, so whatever they hold survives a save.
    packed::Bools<50> R::*Field;
};
// These names must be present in TOptionsValues::Lists when WriteValues runs, because it reads
// them with at().
const TModuleListControl kModuleLists[] = {
    {"clbVentanasIni", &R::clbVentanasIni},
    {"clbBotones", &R::clbBotones},
    {"clbPasswordFunciones", &R::clbPasswordFunciones},
    {"clbPasswordFuncionesRed", &R::clbPasswordFuncionesRed},
};

// Integers shown as an item index or a spin value. An index control shows
// the field minus Base; a value outside First..Last shows no item and the
// field is left as it was. A spin value is kept within First..Last.
struct TNumberControl {
    // Key in TOptionsValues::Numbers.
    const char* Name;
    // Function pointers rather than a pointer to member: the fields may have different packed
    // integer types, and one table needs a single type for all its rows.
    int (*Get)(const R&);
    // Takes the stored value, with Base already added back by the caller.
    void (*Set)(R&, int);
    // Limits of the shown value, both inclusive. For an index control they apply to the item,
    // after Base has been subtracted.
    int First;
    int Last;
    // Stored value of item 0. With Base 1, as for cbPosBotonera, stored 1 to 4 become items 0 to
    // 3.
    int Base;
};

// Instantiated once per field, which gives each field an accessor with the plain signature that
// TNumberControl asks for.
template <auto Field>
int GetInt(const R& record) {
    return static_cast<int>((record.*Field).Get());
}
// Counterpart of GetInt. It does no range check of its own: WriteValues must pass a value that
// fits the field's type, since the cast narrows silently.
template <auto Field>
void SetInt(R& record, int value) {
    using TValue = decltype((record.*Field).Get());
    // Compares as int, before narrowing, and leaves a field that already holds the value
    // untouched.
    if (static_cast<int>((record.*Field).Get()) != value) (record.*Field).Set(static_cast<TValue>(value));
}

// Takes the number of items, not the last index: 7 items give the range 0 to 6.
#define VESORA_INDEX(name, items) {#name, &GetInt<&R::name>, &SetInt<&R::name>, 0, (items) - 1, 0}
// Takes the two limits themselves. Base is 0 because a spin edit shows the stored number as it is.
#define VESORA_SPIN(name, first, last) {#name, &GetInt<&R::name>, &SetInt<&R::name>, first, last, 0}
// The ranges must agree with the items the dialog offers. An item beyond Last would be ignored on
// saving, leaving the old value in place.
const TNumberControl kIndexes[] = {
    {"cbPosBotonera", &GetInt<&R::cbPosBotonera>, &SetInt<&R::cbPosBotonera>, 0, 3, 1},
    VESORA_INDEX(rgCalendarioIni, 7), VESORA_INDEX(rgModoDatosCal, 3), VESORA_INDEX(cbOcupacionPlanner, 2),
    VESORA_INDEX(cbTipoContacto, 4), VESORA_INDEX(cbOrdenNombreContacto, 5), VESORA_INDEX(cbNombreContacto, 2),
    VESORA_INDEX(rgCodPostal, 4), VESORA_INDEX(cbPrioridadAvisoCumple, 3), VESORA_INDEX(cbPrioridadAvisoDef, 3),
    VESORA_INDEX(rgInicioProg, 3), VESORA_INDEX(rgInicioReloj, 3), VESORA_INDEX(cbNumDecimales, 6),
};
// The limits act on saving only. LoadValues shows the stored number even when it is outside them,
// and WriteValues then clamps: a 0 left in seDiasBackup is written as 1.
const TNumberControl kSpins[] = {
    VESORA_SPIN(seDiasAntCalHoy, 0, 9999), VESORA_SPIN(seDiasDespuesCalHoy, 0, 9999),
    VESORA_SPIN(seDiasAdelantoCal, 0, 99),  VESORA_SPIN(seDiasBackup, 1, 99),
    VESORA_SPIN(seDiasTareasPend, 0, 99),   VESORA_SPIN(seDiasAvisos, 0, 99),
    VESORA_SPIN(seDiasBorrarMensajes, 1, 9999),
};
#undef VESORA_INDEX
#undef VESORA_SPIN

// Texts and paths. A path that does not fit its field fails the checks; a
// text is cut to its field on a character boundary.
struct TTextControl {
    // Key in TOptionsValues::Texts, and also the control name that Validate reports when a path is
    // too long.
    const char* Name;
    // As in TNumberControl, functions hide the field's type, here because the packed string type
    // can vary with its capacity.
    std::string (*Get)(const R&);
    void (*Set)(R&, const std::string&);
    // Longest text the field takes, compared with std::string::size() and so counted in bytes: an
    // accented letter in UTF-8 uses two.
    std::size_t Capacity;
    // Selects the length check in Validate. A shortened path would name another file or folder, so
    // it is refused instead of cut.
    bool Path;
    // Surrounding blanks are removed before the length check and before storing. Both places must
    // follow this flag, or the text checked would differ from the text saved.
    bool Trimmed;
};

// Gives a text field the common signature used in TTextControl.
template <auto Field>
std::string GetText(const R& record) {
    return (record.*Field).Get();
}
// Counterpart of GetText, working on text that WriteValues has already trimmed where the row asks
// for it.
template <auto Field>
void SetText(R& record, const std::string& text) {
    // An unchanged text is not set again, so the field's stored form stays exactly as it was.
    if ((record.*Field).Get() != text) (record.*Field).Set(text);
}
// Reads the capacity from the field's own type, so the limit in Validate follows when the record's
// layout changes.
template <auto Field>
constexpr std::size_t CapacityOf() {
    // declval is used only inside decltype, so no record is needed. The reference is stripped
    // because a static member can't be named through a reference type.
    return std::remove_reference_t<decltype(std::declval<R&>().*Field)>::Capacity;
}

// Name, accessors and capacity all come from one identifier. The two flags are Path and Trimmed,
// in that order.
#define VESORA_TEXT(name, path, trimmed) \
    {#name, &GetText<&R::name>, &SetText<&R::name>, CapacityOf<&R::name>(), path, trimmed}
// The sound files are both paths and trimmed, while the three folders are paths kept with their
// blanks.
const TTextControl kTexts[] = {
    VESORA_TEXT(edPoblacionDef, false, false),        VESORA_TEXT(edProvinciaDef, false, false),
    VESORA_TEXT(edTextoUsrPieInformes, false, false), VESORA_TEXT(edTextoUsrCabInformes, false, false),
    VESORA_TEXT(edUsrRed, false, false),              VESORA_TEXT(cbNombreMoneda, false, false),
    VESORA_TEXT(cbNombreDivisa, false, false),        VESORA_TEXT(edIdentDivisa, false, false),
    VESORA_TEXT(edDirBackup, true, false),            VESORA_TEXT(edDirSonido, true, false),
    VESORA_TEXT(edDirFotos, true, false),             VESORA_TEXT(edSonidoAvisoCumple, true, true),
    VESORA_TEXT(edSonidoAvisoDef, true, true),        VESORA_TEXT(edSonidoMsgRed, true, true),
};
#undef VESORA_TEXT

// Describes a font control, whose value is made of five parts: name, size, style, colour and
// charset.
struct TFontControl {
    const char* Name;
    // Points to the whole group of font fields. WriteValues compares and sets its parts one by
    // one.
    TFontSetting R::*Field;
    // True for fonts used on screen, false for the two printing fonts. Only IsScreenFont reads it.
    bool Screen;
};
// The order here is the order of the names returned by FontControls.
const TFontControl kFonts[] = {
    {"edFontForms", &R::edFontForms, true},       {"edFontGrids", &R::edFontGrids, true},
    {"edFontEdicion", &R::edFontEdicion, true},   {"edFontInfo", &R::edFontInfo, true},
    {"edFontListaGrupos", &R::edFontListaGrupos, true}, {"edFontEdicionMemo", &R::edFontEdicionMemo, true},
    {"edFontMemoImp", &R::edFontMemoImp, false},  {"edFontImp", &R::edFontImp, false},
};

// Describes a colour control. The value passes between record and dialog without conversion.
struct TColorControl {
    const char* Name;
    packed::Color R::*Field;
};
// ColorControls returns these names in this order, which lets a caller refresh just the colours
// through CopyControls.
const TColorControl kColors[] = {
    {"edColorTextoResaltado", &R::edColorTextoResaltado}, {"edColorGrids", &R::edColorGrids},
    {"edColorEspecialGrids", &R::edColorEspecialGrids},   {"edColorCamposConFoco", &R::edColorCamposConFoco},
    {"edColorListaGrupos", &R::edColorListaGrupos},       {"edColorControlesInfo", &R::edColorControlesInfo},
};

// Used when a check fails without a message of its own; see the end of Validate.
constexpr const char* kFieldEmpty = "On ne peut pas laisser ce champ vide";
constexpr const char* kSameCurrencies = "La devise locale et la devise étrangère doivent être différentes";
constexpr const char* kFactorNotPositive = "Ce champ doit avoir une valeur plus grande que zéro";
constexpr const char* kEndBeforeStart = "L'heure de fin doit être supérieure à l'heure de début";
constexpr const char* kWarningTitle = "Attention";
// Holds exactly two %s, local currency first and foreign second. FormatWith relies on both being
// there.
constexpr const char* kCurrencyQuestion =
    "Désirez-vous que le programme assigne automatiquement les valeurs pour convertir la devise locale (%s) en "
    "devise étrangère (%s) ?";

// Used both for showing a stored value outside 1 to 99 and for saving a text that is no number, so
// dialog and record agree on the fallback.
constexpr int kDefaultPasswordMinutes = 10;
// Replaces any port that is missing, unreadable or outside 1 to 65535.
constexpr std::int32_t kDefaultUdpPort = 8090;

// --- Small helpers ------------------------------------------------------------------------------------------

bool HasDigit(const std::string& text) {
    // Compares with the ASCII digits directly instead of calling isdigit, which is undefined for
    // negative char values such as the bytes of accented letters.
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Text made only of blanks counts as not filled in, for the checks and for the enabled states
// alike.
bool Blank(const std::string& text) { return Trim(text).empty(); }

// Parses in 64 bits so that a number too large for its field is still read as a number and can be
// clamped by the caller. "3000000000" reaches TaskMinutes as a value and becomes INT32_MAX instead
// of the fallback 60.
std::optional<std::int64_t> WholeNumber(const std::string& text) {
    std::int64_t value = 0;
    if (!TryStrToInt64(Trim(text), value)) return std::nullopt;
    return value;
}

// Uses the current short time format, which may leave out parts of the stored time such as the
// seconds. TimeOf exists because of that.
std::string TimeText(double time) { return FormatDateTime(FormatSettings.ShortTimeFormat, time); }

// Returns nothing for text that is not a time, which keeps "no time" distinct from midnight, whose
// value is 0.
std::optional<double> TimeValue(const std::string& text) {
    // An edit holding only separators, such as ":", counts as empty, whatever the parser would
    // make of it.
    if (!HasDigit(text)) return std::nullopt;
    TDateTime value = 0;
    if (!TryStrToTime(Trim(text), value)) return std::nullopt;
    return value;
}

// The time a time edit gives back: the stored one while its text is as shown.
double TimeOf(const TOptionsValues& values, const TOptionsValues& shown, const std::string& name, double stored) {
    // Comparing the text with the one first shown tells whether the user edited it. Parsing an
    // untouched text would replace the stored time by its displayed, possibly shorter, form. An
    // edited text that can't be read gives 0.
    const std::string& text = values.Text(name);
    if (text == shown.Text(name)) return stored;
    return TimeValue(text).value_or(0);
}

// The set of SetIfChanged overloads keeps the writes to real changes. This one serves packed
// fields with Get and Set; the parameter takes the type of Get, so the argument is converted
// before the comparison.
template <class TField>
void SetIfChanged(TField& field, decltype(std::declval<TField&>().Get()) value) {
    if (field.Get() != value) field.Set(value);
}
// Non-template overload, chosen for flags because it matches as well as the template does. It
// reads by conversion and writes by assignment.
void SetIfChanged(packed::Bool& field, bool value) {
    if (static_cast<bool>(field) != value) field = value;
}
// Same for floating point fields. The comparison is exact, so even the smallest difference is
// written.
void SetIfChanged(packed::F64& field, double value) {
    if (field.Get() != value) field = value;
}

// Replaces the first %s by a and the second by b. The pattern must contain both: with one missing,
// find returns npos and replace throws std::out_of_range.
std::string FormatWith(const char* pattern, const std::string& a, const std::string& b) {
    std::string text = pattern;
    const auto first = text.find("%s");
    text.replace(first, 2, a);
    // The search starts after the inserted text, so a currency name that itself contains "%s" is
    // left alone and b still lands in the pattern's own second place.
    text.replace(text.find("%s", first + a.size()), 2, b);
    return text;
}

// Text returns a reference, so the empty result for an unknown name needs an object that outlives
// the call.
const std::string kEmpty;

}  // namespace

// An unknown name reads as unchecked. Using find instead of [] keeps the method const and adds no
// entry.
bool TOptionsValues::Check(const std::string& name) const {
    const auto it = Checks.find(name);
    return it != Checks.end() && it->second;
}

// The reference points into Texts when the name exists, so it must not be kept beyond the life of
// this object or the removal of that entry.
const std::string& TOptionsValues::Text(const std::string& name) const {
    const auto it = Texts.find(name);
    return it != Texts.end() ? it->second : kEmpty;
}

const std::vector<TPageControl>& PageControls() {
    // Built on the first call and shared afterwards, so callers may keep the reference. The page
    // names must match those used in PagesOf and those compared in EnabledStates.
    static const std::vector<TPageControl> controls = {
        {"PageControl",
         {"tsServidor", "tsGeneral", "tsFunciones", "tsApariencia", "tsDirectorios", "tsInicio", "tsEventos",
          "tsDivisa", "tsSeguridad", "tsMensajes"}},
        {"pcFunciones", {"tsTodas", "tsCalendario", "tsDirecciones", "tsAvisos", "tsInformes"}},
        {"pcTodas", {"tsConfigFunciones", "tsConfigGrupos", "tsBorrado"}},
        {"pcApariencia", {"tsFuentes", "tsColores"}},
        {"pcCalendario", {"tsCalHoy", "tsPlanners", "tsDatosDetallados"}},
    };
    return controls;
}

std::vector<TPagePlace> PagesOf(const std::string& control) {
    // The map is filled once by a lambda that runs at the first call; later calls only look names
    // up.
    static const std::map<std::string, std::vector<TPagePlace>> pages = [] {
        std::map<std::string, std::vector<TPagePlace>> map;
        // Each path lists the pages from the outermost control inwards. For edHoraIniTrabajo that
        // is tsFunciones, then tsCalendario, then tsPlanners. A control that Validate can report
        // should have an entry here, so that its page can be found.
        const std::vector<TPagePlace> currency = {{"PageControl", "tsDivisa"}};
        for (const char* name : {"cbNombreMoneda", "edIdentMoneda", "cbNombreDivisa", "edIdentDivisa", "edFactorDivisa"})
            map[name] = currency;
        const std::vector<TPagePlace> alarms = {{"PageControl", "tsFunciones"}, {"pcFunciones", "tsAvisos"}};
        for (const char* name : {"edHoraAvisoCumple", "edMinutosAvisoDef", "edHoraAviso", "edSonidoAvisoCumple",
                                 "edSonidoAvisoDef"})
            map[name] = alarms;
        const std::vector<TPagePlace> planners = {
            {"PageControl", "tsFunciones"}, {"pcFunciones", "tsCalendario"}, {"pcCalendario", "tsPlanners"}};
        map["edHoraIniTrabajo"] = planners;
        map["edHoraFinTrabajo"] = planners;
        for (const char* name : {"edUsrRed", "edSonidoMsgRed"}) map[name] = {{"PageControl", "tsMensajes"}};
        for (const char* name : {"edDirBackup", "edDirSonido", "edDirFotos"})
            map[name] = {{"PageControl", "tsDirectorios"}};
        return map;
    }();
    // A control without an entry gives an empty path, not an error.
    const auto it = pages.find(control);
    return it != pages.end() ? it->second : std::vector<TPagePlace>{};
}

// --- Options to dialog --------------------------------------------------------------------------------------

TOptionsValues LoadValues(const R& record, const TLoadContext& context) {
    TOptionsValues values;
    // "Differs from Inverted" flips the flag only in inverted rows. A stored true in
    // chbOcultarBotoneraEdicion gives true != true, an unchecked box.
    for (const TCheckControl& check : kChecks) values.Checks[check.Name] = bool(record.*check.Field) != check.Inverted;
    for (const TModuleListControl& list : kModuleLists) {
        // Creates the empty list for this control, to which the flags are then appended in module
        // order.
        std::vector<bool>& items = values.Lists[list.Name];
        for (int i = 0; i < kModuleItems; ++i) items.push_back((record.*list.Field)[i]);
    }
    // The report sections are packed in one number, bit i for section i. A stored 5, binary 101,
    // ticks the first and third sections.
    std::vector<bool>& sections = values.Lists["clbParamInfDirecc"];
    for (std::size_t i = 0; i < ContactReportSections().size(); ++i)
        sections.push_back(((record.clbParamInfDirecc.Get() >> i) & 1U) != 0);
    for (const TNumberControl& index : kIndexes) {
        // With Base 1 and items 0 to 3, a stored 2 gives item 1. A stored 5 gives 4, which is past
        // Last and becomes -1, no selection; WriteValues skips -1, so the 5 stays in the record.
        const int item = index.Get(record) - index.Base;
        values.Numbers[index.Name] = item >= index.First && item <= index.Last ? item : -1;
    }
    // Shown without clamping, unlike the indexes.
    for (const TNumberControl& spin : kSpins) values.Numbers[spin.Name] = spin.Get(record);
    for (const TTextControl& text : kTexts) values.Texts[text.Name] = text.Get(record);
    for (const TFontControl& font : kFonts) {
        const TFontSetting& f = record.*font.Field;
        // The order of the five values must match TFontValue; WriteValues takes them back by name.
        values.Fonts[font.Name] = {f.Name.Get(), f.Size.Get(), f.Style.Get(), f.Color.Get(), f.Charset.Get()};
    }
    for (const TColorControl& color : kColors) values.Colors[color.Name] = (record.*color.Field).Get();

    // The data directory and the local currency symbol come from the context, not from the record,
    // and WriteValues does not store them.
    values.Texts["edDirDatos"] = context.DataDirectory;
    values.Texts["edIdentMoneda"] = context.CurrencySymbol;
    values.Texts["edHoraIniTrabajo"] = TimeText(record.edHoraIniTrabajo);
    values.Texts["edHoraFinTrabajo"] = TimeText(record.edHoraFinTrabajo);
    values.Texts["edHoraAvisoCumple"] = TimeText(record.edHoraAvisoCumple);
    values.Texts["edMinutosAvisoPlanner"] = IntToStr(record.edMinutosAvisoPlanner);
    values.Texts["edMinutosTareaDef"] = IntToStr(record.edMinutosTareaDef);
    values.Texts["edDisplayUnitPlannerDiario"] = IntToStr(record.edDisplayUnitPlannerDiario);
    // Corrects only what is shown: a stored 0 or 120 appears as 10. The record changes when
    // WriteValues saves that text.
    const auto minutes = [](int value) { return IntToStr(value >= 1 && value <= 99 ? value : kDefaultPasswordMinutes); };
    values.Texts["edMinutosClavePasswords"] = minutes(record.edMinutosClavePasswords);
    values.Texts["edMinutosClaveCampos"] = minutes(record.edMinutosClaveCampos);
    values.Texts["edPuertoUDP"] = IntToStr(record.edPuertoUDP);
    // A timeout of 0 is shown as an empty edit. MessageTimeout turns text that is no number back
    // into 0.
    values.Texts["edTimeoutMsgRed"] = record.edTimeoutMsgRed == 0 ? "" : IntToStr(record.edTimeoutMsgRed);
    values.Texts["edFactorDivisa"] = FactorText(record.edFactorDivisa);

    // The start of new alarms: a postponement wins over a fixed time.
    const double fixed = record.edHoraAviso;
    // Zero means that no fixed time is set, so the edit stays empty.
    values.Texts["edHoraAviso"] = fixed > 0 ? TimeText(fixed) : "";
    values.Texts["edMinutosAvisoDef"] = record.edMinutosAvisoDef != 0 ? IntToStr(record.edMinutosAvisoDef) : "";
    // Exactly one of the three radio buttons ends up checked. With a fixed time of 9:00 and 15
    // minutes both stored, only rbHoraRetrasar is, though both edits keep their text.
    const bool postponed = !values.Texts["edMinutosAvisoDef"].empty();
    values.Checks["rbHoraRetrasar"] = postponed;
    values.Checks["rbHoraFija"] = fixed > 0 && !postponed;
    values.Checks["rbHoraNinguna"] = !postponed && !(fixed > 0);

    // These are record numbers rather than list positions. They have a map of their own, which
    // CopyControls does not touch.
    values.Ids["luPais"] = record.luPais;
    values.Ids["cbEventoCumple"] = record.cbEventoCumple;
    values.Ids["cbEventoAviso"] = record.cbEventoAviso;
    return values;
}

// --- The fallbacks ------------------------------------------------------------------------------------------

int PlannerAlarmMinutes(const std::string& text) {
    // Unreadable text gives 1 minute, and so do zero and negative numbers through the clamp.
    return static_cast<int>(std::clamp<std::int64_t>(WholeNumber(text).value_or(1), 1, INT32_MAX));
}

int TaskMinutes(const std::string& text) {
    // Unreadable text gives an hour, but a readable number below 1 gives 1: "" and "abc" become
    // 60, "0" becomes 1.
    return static_cast<int>(std::clamp<std::int64_t>(WholeNumber(text).value_or(60), 1, INT32_MAX));
}

int DayPlannerSlot(const std::string& text) {
    // The slot stays within 1 to 60 minutes, so "90" becomes 60, while unreadable text gives 30.
    // WriteValues also uses the result as the shortest working day.
    return static_cast<int>(std::clamp<std::int64_t>(WholeNumber(text).value_or(30), 1, 60));
}

std::uint8_t PasswordMinutes(const std::string& text) {
    // Clamping comes before the cast. Cast first, 300 would wrap to 44 in eight bits; this way it
    // becomes 99.
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(WholeNumber(text).value_or(kDefaultPasswordMinutes), 1, 99));
}

std::uint16_t PostponedMinutes(const std::string& text) {
    // "70000" becomes 65535, and unreadable text gives 2. A result of 0 is stored as no
    // postponement, because LoadValues reads it that way.
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(WholeNumber(text).value_or(2), 0, UINT16_MAX));
}

std::int32_t UdpPort(const std::string& text) {
    const auto port = WholeNumber(text);
    // A port outside the range falls back to the default and is not moved to the nearest limit:
    // "70000" gives 8090, not 65535.
    return port && *port >= 1 && *port <= 65535 ? static_cast<std::int32_t>(*port) : kDefaultUdpPort;
}

std::int32_t MessageTimeout(const std::string& text) {
    const auto seconds = WholeNumber(text);
    // Zero, the result for unreadable, negative or too large numbers, is what LoadValues shows as
    // an empty edit.
    return seconds && *seconds >= 0 && *seconds <= INT32_MAX ? static_cast<std::int32_t>(*seconds) : 0;
}

double ConversionFactor(const std::string& text) {
    double factor = 0;
    // isfinite is needed besides the sign test, because NaN <= 0 is false and would let NaN
    // through. Falling back to 1 leaves amounts unchanged by the conversion.
    if (!TryStrToFloat(Trim(text), factor) || !std::isfinite(factor) || factor <= 0) return 1.0;
    return factor;
}

// --- Dialog to options --------------------------------------------------------------------------------------

void WriteValues(const TOptionsValues& values, const TOptionsValues& shown, R& record) {
    // Applies the same comparison as LoadValues in the other direction. A box missing from the
    // values counts as unchecked, which an inverted row stores as true.
    for (const TCheckControl& check : kChecks) SetIfChanged(record.*check.Field, values.Check(check.Name) != check.Inverted);
    for (const TModuleListControl& list : kModuleLists) {
        // Lists, numbers, fonts, colours and ids are read with at(), so a missing entry throws
        // std::out_of_range with part of the record already written. Start from what LoadValues
        // returned, which fills them all.
        const std::vector<bool>& items = values.Lists.at(list.Name);
        // A list shorter than six items leaves the remaining flags as they were.
        for (int i = 0; i < kModuleItems && i < static_cast<int>(items.size()); ++i)
            SetIfChanged((record.*list.Field)[i], items[i]);
    }
    // The mask is rebuilt from zero, so any bit without an item in the list is cleared. Items 0
    // and 2 ticked give 1 + 4 = 5.
    std::uint32_t sections = 0;
    const std::vector<bool>& items = values.Lists.at("clbParamInfDirecc");
    // The limit of 32 keeps the shift within the width of the unsigned 32-bit mask; a larger shift
    // would be undefined.
    for (std::size_t i = 0; i < items.size() && i < 32; ++i)
        if (items[i]) sections |= 1U << i;
    SetIfChanged(record.clbParamInfDirecc, sections);
    for (const TNumberControl& index : kIndexes) {
        const int item = values.Numbers.at(index.Name);
        // The range test filters out -1, no item selected, before Base is added. Without it,
        // cbPosBotonera would be set to 0.
        if (item >= index.First && item <= index.Last) index.Set(record, item + index.Base);
    }
    for (const TNumberControl& spin : kSpins) spin.Set(record, std::clamp(values.Numbers.at(spin.Name), spin.First, spin.Last));
    for (const TTextControl& text : kTexts) {
        const std::string& value = values.Text(text.Name);
        // Must treat blanks just as Validate does when it measures the path.
        text.Set(record, text.Trimmed ? Trim(value) : value);
    }
    for (const TFontControl& font : kFonts) {
        const TFontValue& f = values.Fonts.at(font.Name);
        TFontSetting& field = record.*font.Field;
        // Compares the stored name with the dialog's before setting it; the four other parts go
        // through SetIfChanged.
        if (field.Name.Get() != f.Name) field.Name.Set(f.Name);
        SetIfChanged(field.Size, f.Size);
        SetIfChanged(field.Style, f.Style);
        SetIfChanged(field.Color, f.Color);
        SetIfChanged(field.Charset, f.Charset);
    }
    for (const TColorControl& color : kColors) SetIfChanged(record.*color.Field, values.Colors.at(color.Name));

    SetIfChanged(record.edMinutosAvisoPlanner, PlannerAlarmMinutes(values.Text("edMinutosAvisoPlanner")));
    SetIfChanged(record.edMinutosTareaDef, TaskMinutes(values.Text("edMinutosTareaDef")));
    // Worked out before the times because the end of the working day depends on it.
    const int slot = DayPlannerSlot(values.Text("edDisplayUnitPlannerDiario"));
    SetIfChanged(record.edDisplayUnitPlannerDiario, slot);
    const double start = TimeOf(values, shown, "edHoraIniTrabajo", record.edHoraIniTrabajo);
    double end = TimeOf(values, shown, "edHoraFinTrabajo", record.edHoraFinTrabajo);
    // Times are fractions of a day, and a day has 1440 minutes. The working day must hold at least
    // one slot: from 9:00 to 9:10 with a slot of 30, the 10 minutes are too short and the end
    // moves to 9:30.
    if (slot > (end - start) * 1440) end = start + slot / 1440.0;
    SetIfChanged(record.edHoraIniTrabajo, start);
    SetIfChanged(record.edHoraFinTrabajo, end);
    SetIfChanged(record.edHoraAvisoCumple, TimeOf(values, shown, "edHoraAvisoCumple", record.edHoraAvisoCumple));

    const std::string& fixedText = values.Text("edHoraAviso");
    // Any choice other than a fixed time stores 0, even if the edit still holds a time, so a time
    // left over from an earlier choice can't come back.
    SetIfChanged(record.edHoraAviso, values.Check("rbHoraFija") && !Blank(fixedText)
                                         ? TimeOf(values, shown, "edHoraAviso", record.edHoraAviso)
                                         : 0.0);
    const std::string& postponedText = values.Text("edMinutosAvisoDef");
    // Follows the same rule for the postponement. With the radio buttons exclusive, at most one of
    // the two fields is left non-zero.
    SetIfChanged(record.edMinutosAvisoDef,
                 values.Check("rbHoraRetrasar") && !Blank(postponedText) ? PostponedMinutes(postponedText) : 0);

    SetIfChanged(record.edMinutosClavePasswords, PasswordMinutes(values.Text("edMinutosClavePasswords")));
    SetIfChanged(record.edMinutosClaveCampos, PasswordMinutes(values.Text("edMinutosClaveCampos")));
    SetIfChanged(record.edPuertoUDP, UdpPort(values.Text("edPuertoUDP")));
    SetIfChanged(record.edTimeoutMsgRed, MessageTimeout(values.Text("edTimeoutMsgRed")));
    // An untouched factor is not parsed again: its text may have fewer digits than the stored
    // number, and saving it would shift the factor a little each time.
    if (values.Text("edFactorDivisa") != shown.Text("edFactorDivisa"))
        SetIfChanged(record.edFactorDivisa, ConversionFactor(values.Text("edFactorDivisa")));

    // Clamped before the cast to 16 bits, so a negative id becomes 0 instead of wrapping to a
    // large number.
    SetIfChanged(record.luPais, static_cast<std::uint16_t>(std::clamp(values.Ids.at("luPais"), 0, 65535)));
    SetIfChanged(record.cbEventoCumple, values.Ids.at("cbEventoCumple"));
    SetIfChanged(record.cbEventoAviso, values.Ids.at("cbEventoAviso"));
}

void CopyControls(const TOptionsValues& fresh, const std::vector<std::string>& names, TOptionsValues& values) {
    // Each name is looked up in six maps, so the caller needn't know the kind of control. A name
    // found in none of them is skipped, and values under other names keep their edits.
    for (const std::string& name : names) {
        if (auto it = fresh.Checks.find(name); it != fresh.Checks.end()) values.Checks[name] = it->second;
        if (auto it = fresh.Lists.find(name); it != fresh.Lists.end()) values.Lists[name] = it->second;
        if (auto it = fresh.Numbers.find(name); it != fresh.Numbers.end()) values.Numbers[name] = it->second;
        if (auto it = fresh.Texts.find(name); it != fresh.Texts.end()) values.Texts[name] = it->second;
        if (auto it = fresh.Fonts.find(name); it != fresh.Fonts.end()) values.Fonts[name] = it->second;
        if (auto it = fresh.Colors.find(name); it != fresh.Colors.end()) values.Colors[name] = it->second;
    }
}

std::vector<std::string> FontControls() {
    // Lets a caller reset the fonts alone by passing the result to CopyControls.
    std::vector<std::string> names;
    for (const TFontControl& font : kFonts) names.emplace_back(font.Name);
    return names;
}

std::vector<std::string> ColorControls() {
    std::vector<std::string> names;
    for (const TColorControl& color : kColors) names.emplace_back(color.Name);
    return names;
}

std::vector<std::string> SecurityControls() {
    // Mixes check boxes, minute edits and module lists, which CopyControls sorts out by lookup. A
    // new password control belongs here too, or refreshing the group would leave it out.
    return {"chbPasswordGeneral",   "chbPasswordRestaurar", "chbPasswordOpciones",     "chbPasswordSeguridad",
            "chbPasswordVerMsgRed", "chbPasswordAvisos",    "chbPasswordPasswords",    "edMinutosClavePasswords",
            "chbPasswordCampos",    "edMinutosClaveCampos", "chbEmpaquetarDatos",      "clbPasswordFunciones",
            "clbPasswordFuncionesRed"};
}

// --- Checks -------------------------------------------------------------------------------------------------

TValidation Validate(const TOptionsValues& values) {
    TValidation result;
    // Records which control should get the focus. It adds no message; a check with a specific text
    // calls warn as well.
    const auto fail = [&](const char* control) {
        result.Ok = false;
        result.Control = control;
    };
    const auto warn = [&](const char* text) { result.Messages.emplace_back(kWarningTitle, text); };

    // 1. The currencies: the first failure is remembered and the checks go on.
    if (values.Check("chbDivisa")) {
        // The order of the tests matters: blank names are ruled out before the two are compared,
        // or two empty names would be reported as equal currencies.
        const std::string& own = values.Text("cbNombreMoneda");
        const std::string& foreign = values.Text("cbNombreDivisa");
        double factor = 0;
        // Parsed before the chain but judged near its end, so an empty factor is told apart from
        // one that is zero, negative or unreadable.
        const bool number = TryStrToFloat(Trim(values.Text("edFactorDivisa")), factor);
        if (Blank(own))
            fail("cbNombreMoneda");
        else if (Blank(values.Text("edIdentMoneda")))
            fail("edIdentMoneda");
        else if (Blank(foreign))
            fail("cbNombreDivisa");
        else if (AnsiUpperCase(Trim(own)) == AnsiUpperCase(Trim(foreign))) {
            // Names are compared without case or surrounding blanks: "Euros" and " EUROS " are the
            // same currency.
            warn(kSameCurrencies);
            fail("cbNombreDivisa");
        } else if (Blank(values.Text("edIdentDivisa")))
            fail("edIdentDivisa");
        else if (Blank(values.Text("edFactorDivisa")))
            fail("edFactorDivisa");
        else if (!number || !std::isfinite(factor) || factor <= 0) {
            warn(kFactorNotPositive);
            fail("edFactorDivisa");
        }
    }
    // 2 to 7: the first failure stops the checks.
    const auto later = [&]() -> bool {
        // The comma operator runs fail and then returns true, which leaves the lambda at the first
        // failure.
        if (values.Check("chbMensajesRed") && Blank(values.Text("edUsrRed"))) return fail("edUsrRed"), true;
        // An empty time and an unreadable one fail alike, since TimeValue returns nothing for
        // both.
        if (!TimeValue(values.Text("edHoraAvisoCumple"))) return fail("edHoraAvisoCumple"), true;
        if (values.Check("rbHoraRetrasar") && Blank(values.Text("edMinutosAvisoDef")))
            return fail("edMinutosAvisoDef"), true;
        // Checked only while its radio button is on: text in a disabled edit must not block the
        // dialog, and WriteValues ignores it.
        if (values.Check("rbHoraFija") && !TimeValue(values.Text("edHoraAviso"))) return fail("edHoraAviso"), true;
        const auto start = TimeValue(values.Text("edHoraIniTrabajo"));
        if (!start) return fail("edHoraIniTrabajo"), true;
        const auto end = TimeValue(values.Text("edHoraFinTrabajo"));
        if (!end) return fail("edHoraFinTrabajo"), true;
        // Equal times fail as well. This compares the texts shown, before WriteValues may widen
        // the day to hold one slot.
        if (*end <= *start) return warn(kEndBeforeStart), fail("edHoraFinTrabajo"), true;
        // Of the texts, only paths are refused for their length.
        for (const TTextControl& text : kTexts) {
            if (!text.Path) continue;
            // Measures the text that will be stored: blanks around a sound file's path don't
            // count, those around a folder do.
            const std::string value = text.Trimmed ? Trim(values.Text(text.Name)) : values.Text(text.Name);
            if (value.size() > text.Capacity) {
                result.Messages.emplace_back(kWarningTitle, packed::TooLongMessage(value, text.Capacity));
                return fail(text.Name), true;
            }
        }
        return false;
    };
    // The returned bool serves only to leave the lambda early; the outcome is in result.
    later();
    // Gives the general message to a failure that added none, so a refused dialog shows at least
    // one message.
    if (!result.Ok && result.Messages.empty()) warn(kFieldEmpty);
    return result;
}

// --- Enabled states -----------------------------------------------------------------------------------------

std::map<std::string, bool> EnabledStates(const TOptionsValues& v, const TShownPages& pages, bool passwordStored) {
    // Holds only the controls ruled by a condition. A name missing from the map has no rule here,
    // which doesn't mean it is disabled.
    std::map<std::string, bool> on;
    // Gives a whole group one state. A name passed twice would keep the later state, so each
    // control's full condition belongs in a single call.
    const auto follow = [&](std::initializer_list<const char*> names, bool state) {
        for (const char* name : names) on[name] = state;
    };
    follow({"lbPosBotonera", "cbPosBotonera", "chbBotonesMini"}, v.Check("chbBotonera"));
    follow({"chbIconizarInicio"}, v.Check("chbBarraTareas"));
    // The opposite of its neighbours: ticking the box disables the list.
    follow({"clbVentanasIni"}, !v.Check("chbVentanasIniCerrar"));
    follow({"lbDiasBackup", "seDiasBackup"}, v.Check("chbAvisarBackup"));
    follow({"lbDiasAvisos", "seDiasAvisos", "chbRecordarAvisosDiarios"}, v.Check("chbRecordarAvisos"));
    follow({"lbDiasTareasPend", "seDiasTareasPend"}, v.Check("chbAvisosTareasPend"));
    follow({"chbTabsInfoMultilinea"}, v.Check("chbVerTabsInfo"));

    // Some buttons are enabled only while their page is in front, so the states must be worked out
    // again on a page change as well as on a click.
    const bool onAlarms = pages.Main == "tsFunciones";
    const bool onMessages = pages.Main == "tsMensajes";
    follow({"edSonidoAvisoCumple"}, v.Check("chbSonidoAvisoCumple"));
    follow({"BtnFichSonidoAvisoCumple"}, onAlarms && v.Check("chbSonidoAvisoCumple"));
    follow({"edSonidoAvisoDef"}, v.Check("chbSonidoAvisoDef"));
    follow({"BtnFichSonidoAvisoDef"}, onAlarms && v.Check("chbSonidoAvisoDef"));
    follow({"edSonidoMsgRed"}, v.Check("chbSonidoMsgRed"));
    follow({"BtnFichSonidoMsgRed"}, onMessages && v.Check("chbSonidoMsgRed"));
    // The play buttons depend on a file name being present, not on the sound's check box, so a
    // sound can be tried before it is switched on.
    follow({"BtnProbarSonidoAvisoCumple"}, !Blank(v.Text("edSonidoAvisoCumple")));
    follow({"BtnProbarSonidoAvisoDef"}, !Blank(v.Text("edSonidoAvisoDef")));
    follow({"BtnProbarSonidoMsgRed"}, !Blank(v.Text("edSonidoMsgRed")));
    follow({"edHoraAviso"}, v.Check("rbHoraFija"));
    follow({"edMinutosAvisoDef"}, v.Check("rbHoraRetrasar"));
    follow({"edTextoUsrCabInformes"}, v.Check("chbTextoUsrCabInformes"));
    follow({"edTextoUsrPieInformes"}, v.Check("chbTextoUsrPieInformes"));

    const bool onAppearance = pages.Main == "tsApariencia";
    // Needs both levels: the appearance page in front and, inside it, the fonts page. The inner
    // page alone isn't enough, since it stays selected while another main page is shown.
    follow({"BtnInicializarFuentes", "BtnPropagarFontForms"}, onAppearance && pages.Appearance == "tsFuentes");
    follow({"BtnInicializarColores"}, onAppearance && pages.Appearance == "tsColores");
    follow({"BtnInicializarApariencia"}, onAppearance);
    follow({"BtnDirBackup", "BtnDirSonido", "BtnDirFotos"}, pages.Main == "tsDirectorios");

    follow({"lbNombreMoneda", "lbIdentMoneda", "lbNombreDivisa", "lbIdentDivisa", "lbNumDecimales", "lbFactorDivisa"},
           v.Check("chbDivisa"));

    const bool onSecurity = pages.Main == "tsSeguridad";
    // Depends on whether a password is stored, not on a check box, so it must be refreshed after
    // the password is set or removed.
    follow({"gbPassword", "clbPasswordFunciones", "clbPasswordFuncionesRed", "chbEmpaquetarDatos"}, passwordStored);
    follow({"BtnPassword"}, onSecurity);
    // Needs both the page in front and a password to remove.
    follow({"BtnEliminarPassword"}, onSecurity && passwordStored);
    follow({"lbMinutosClavePasswords", "edMinutosClavePasswords"}, v.Check("chbPasswordPasswords"));
    follow({"lbMinutosClaveCampos", "edMinutosClaveCampos"}, v.Check("chbPasswordCampos"));

    follow({"gbMensajesRed"}, v.Check("chbMensajesRed"));
    follow({"lbTimeoutMsgRed", "edTimeoutMsgRed"}, v.Check("chbPresentarMsg"));
    follow({"lbDiasBorrarMensajes", "seDiasBorrarMensajes"}, v.Check("chbBorrarMensajes"));
    return on;
}

std::string PasswordButtonCaption(bool passwordStored) {
    // The ampersand marks the letter after it as the button's access key.
    return passwordStored ? "Mod&ifier le mot de passe" : "Mot de passe";
}

// --- Fonts, currencies, password ----------------------------------------------------------------------------

std::string FontText(const TFontValue& font) { return " " + font.Name + ", " + IntToStr(font.Size); }

void PropagateGeneralFont(TOptionsValues& values) {
    // Copies only the name and charset, which belong together: a name with another font's charset
    // could show wrong characters. Size, style and colour of each target stay as they are, and the
    // printing fonts are left out.
    const TFontValue& general = values.Fonts.at("edFontForms");
    for (const char* name : {"edFontGrids", "edFontEdicion", "edFontInfo", "edFontListaGrupos", "edFontEdicionMemo"}) {
        TFontValue& font = values.Fonts.at(name);
        font.Name = general.Name;
        font.Charset = general.Charset;
    }
}

bool IsScreenFont(const std::string& control) {
    // The comparison is by content, because control is a std::string. An unknown name gives false,
    // as a printing font does.
    return std::any_of(std::begin(kFonts), std::end(kFonts),
                       [&](const TFontControl& font) { return font.Screen && control == font.Name; });
}

std::optional<TCurrencyOffer> CurrencyOffer(const std::string& own, const std::string& foreign) {
    // Recognises the euro by its plural name alone, without regard to case or surrounding blanks.
    const auto euro = [](const std::string& name) { return AnsiUpperCase(Trim(name)) == "EUROS"; };
    // Returns a pointer into the currency table, or null for a name that isn't in it.
    const auto row = [](const std::string& name) -> const TCurrencyRow* {
        for (const TCurrencyRow& currency : CurrencyTable())
            if (AnsiUpperCase(currency.Name) == AnsiUpperCase(Trim(name))) return &currency;
        return nullptr;
    };
    // An offer needs the euro on exactly one side, because the table only holds rates against it.
    // Two other currencies give false == false and so no offer.
    if (AnsiUpperCase(Trim(own)) == AnsiUpperCase(Trim(foreign)) || euro(own) == euro(foreign)) return std::nullopt;
    // Picks the side that is not the euro.
    const TCurrencyRow* other = row(euro(own) ? foreign : own);
    const TCurrencyRow* euros = row("Euros");
    if (other == nullptr || euros == nullptr) return std::nullopt;
    TCurrencyOffer offer;
    // The question shows both names as they were typed, without trimming.
    offer.Question = FormatWith(kCurrencyQuestion, own, foreign);
    // The factor is the number of foreign units for one local unit. With a rate of 2 units per
    // euro, local euros give 2 and foreign euros give 1 / 2 = 0.5. Symbol and decimals are always
    // those of the foreign currency.
    if (euro(own)) {
        offer.Symbol = other->Symbol;
        offer.Decimals = other->Decimals;
        offer.Factor = other->UnitsPerEuro;
    } else {
        offer.Symbol = euros->Symbol;
        offer.Decimals = euros->Decimals;
        offer.Factor = 1 / other->UnitsPerEuro;
    }
    return offer;
}

// WriteValues compares this text with the edit to see whether the factor was changed, so the shown
// and the offered factor should both be formatted here.
std::string FactorText(double factor) { return FloatToStr(factor); }

// Works on the record alone. A dialog already open keeps its old boxes until fresh values are
// loaded and copied over with CopyControls.
void RemovePassword(R& record) {
    record.PasswordStored = false;
    for (packed::Bool* field : {&record.chbEmpaquetarDatos, &record.chbPasswordGeneral, &record.chbPasswordRestaurar,
                                &record.chbPasswordOpciones, &record.chbPasswordVerMsgRed, &record.chbPasswordAvisos,
                                &record.chbPasswordPasswords, &record.chbPasswordCampos})
        *field = false;
}

const std::vector<std::string>& ContactReportSections() {
    // The position of a section is its bit in clbParamInfDirecc, from 0 for the first to 17 for
    // the last. Append new sections at the end: inserting or reordering would change the meaning
    // of stored masks. The 32-bit mask sets the upper limit.
    static const std::vector<std::string> sections = {
        "Photographie",          "Communication",        "Information",           "Contacts d'entreprise",
        "Autres téléphones",     "Autres e-mails",        "Autres webs",           "Communication personnelle",
        "Information personnelle", "Autres téléphones personnels", "Autres e-mails personnels",
        "Autres webs personnels", "Données confidentielles", "Pages web protégées", "Champs utilisateur",
        "Catégories",            "Notes",                "Notes de poche"};
    return sections;
}

std::vector<std::string> ContactNameOrders() {
    // The position is the value stored in cbOrdenNombreContacto, so the order must not change. The
    // count also has to agree with the 5 items given in kIndexes and with the loop below.
    const char* orders[] = {"Prénom, Second prénom, Nom, Suffixe", "Second prénom, Nom, Suffixe, Prénom",
                            "Nom, Suffixe, Prénom, Second prénom", "Nom, Suffixe, Prénom", "Prénom, Nom, Suffixe"};
    std::vector<std::string> items;
    // The visible number starts at 1 while the stored index starts at 0: "3 Nom, Suffixe, Prénom,
    // Second prénom" is stored as 2.
    for (int i = 0; i < 5; ++i) items.push_back(IntToStr(i + 1) + " " + orders[i]);
    return items;
}

}  // namespace vesora::Opciones
