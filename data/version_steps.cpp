// The version steps of every table, one array of changes per step.
#include "data/version_steps.h"

#include "platform/os/text_case.h"

namespace vesora::VersionSteps {

namespace {

using C = TChangeKind;
using K = Schema::TFieldKind;

// The default text travels in Text, and an empty one means the field gets none. Size stays 0 here,
// which is why string fields go through Str instead.
constexpr TChange Add(std::string_view name, K kind, std::string_view def = {}) {
    return {.Kind = C::AddField, .Name = name, .FieldKind = kind, .Text = def};
}
// The only builder of a new field that sets Size; it takes no default.
constexpr TChange Str(std::string_view name, std::uint16_t size) {
    return {.Kind = C::AddField, .Name = name, .FieldKind = K::String, .Size = size};
}
constexpr TChange Int(std::string_view name, std::string_view def = {}) { return Add(name, K::Integer, def); }
constexpr TChange Small(std::string_view name) { return Add(name, K::SmallInt); }
constexpr TChange Bool(std::string_view name) { return Add(name, K::Boolean); }
// A flag that is false until set.
constexpr TChange Flag(std::string_view name) { return Add(name, K::Boolean, "False"); }
constexpr TChange Memo(std::string_view name) { return Add(name, K::Memo); }
constexpr TChange Blob(std::string_view name) { return Add(name, K::Blob); }
constexpr TChange Stamp(std::string_view name) { return Add(name, K::TimeStamp); }
// Carries no field kind: FieldKind keeps its initializer, which has no meaning for a Resize.
constexpr TChange Size(std::string_view name, std::uint16_t size) {
    return {.Kind = C::Resize, .Name = name, .Size = size};
}
constexpr TChange Default(std::string_view name, std::string_view def) {
    return {.Kind = C::SetDefault, .Name = name, .Text = def};
}
constexpr TChange Retype(std::string_view name, K kind) { return {.Kind = C::Retype, .Name = name, .FieldKind = kind}; }
constexpr TChange Drop(std::string_view name) { return {.Kind = C::DropField, .Name = name}; }
constexpr TChange NotUnique(std::string_view index) { return {.Kind = C::RemoveUnique, .Name = index}; }
// Fields are listed in key order and separated by semicolons, as in "sApellido1;sNombrePropio".
constexpr TChange IndexFields(std::string_view index, std::string_view fields) {
    return {.Kind = C::SetIndexFields, .Name = index, .Text = fields};
}
// The index goes to the table at once, so its fields must already be there. A step that indexes a
// field it has just added needs an Alter in between.
constexpr TChange NewIndex(std::string_view index, std::string_view fields, bool full = false) {
    return {.Kind = C::AddIndex, .Name = index, .Text = fields, .FullCompression = full};
}
constexpr TChange DropIndex(std::string_view index) { return {.Kind = C::DeleteIndex, .Name = index}; }
// Takes no name because the index is found by its place, so its result depends on the order of the
// definitions when it runs.
constexpr TChange RemoveFirstIndex() { return {.Kind = C::RemoveFirstIndex}; }
// Restructures now; version 0 keeps the table's version.
constexpr TChange Alter(std::uint16_t version = 0) { return {.Kind = C::Alter, .Version = version}; }
constexpr TChange Refresh() { return {.Kind = C::RefreshDefinitions}; }
// A pass works on stored records, so the fields it fills must have reached the table through an
// earlier Alter, and the fields it reads may be dropped only after it. kDirecc1 shows the pattern:
// Alter, ContactAddresses, then the drops of Direccion, eMail and Web.
constexpr TChange Run(TPass pass) { return {.Kind = C::Pass, .Pass = pass}; }

// The fields every module table received in the same versions.
#define VESORA_OLE_FIELDS Bool("fBlobOle"), Blob("BlobOle")
// Expands to five initializers with no comma at the end, so each list that uses it supplies its
// own separator.
#define VESORA_CHART_FIELDS \
    Bool("fImportante"), Bool("fPrueba"), Blob("OrgChart"), Small("TipoChart"), Int("ColorChart")

// --- BdDirecc ------------------------------------------------------------------------------------

constexpr TChange kDirecc1[] = {
    Str("Cargo", 30), Str("Empresa", 30), Str("Departamento", 30), Str("ExtTelefono", 7), Str("ExtTelefono2", 7),
    Add("FechaAniversario", K::Date), Flag("fAniversario"), Str("Puesto", 30), Str("Conyuge", 25),
    Stamp("FechaModif"), Memo("mDireccion"), Int("DesfaseHora"), Str("SegSocial", 25), Memo("mTelefonos"),
    Memo("meMail"), Memo("mWeb"), Memo("mCampoUsuario1"), Memo("mCampoUsuario2"), Memo("mCampoUsuario3"),
    Memo("mCampoUsuario4"), Memo("mCampoUsuario5"), Memo("mCampoUsuario6"), Memo("mCampoUsuario7"),
    Memo("mCampoUsuario8"), Memo("mCampoUsuario9"), Memo("mCampoUsuario10"), Memo("mFoto"), Size("Codigo", 15),
    Size("Ocupacion", 40), Size("Contacto", 40), Alter(), Run(TPass::ContactAddresses), Drop("Direccion"),
    Drop("eMail"), Drop("Web"), NotUnique("IndNombre"),
};
// Shared by the five module tables for versions up to 2. It holds no Alter, so the two fields wait
// in the definitions for the next restructure.
constexpr TChange kOleFields[] = {VESORA_OLE_FIELDS};
constexpr TChange kHistoryCount[] = {Int("NumHistoriales")};
// Differs from kModule5 only in leaving out pEvento.
constexpr TChange kDirecc5[] = {Memo("mDocRtf"), Memo("mHojaCalc"), Blob("Imagen")};
// Widens fields that kDirecc1 had just created or resized: Cargo, for example, goes from 30 to 50.
// On a table that runs both steps the order decides the final size.
constexpr TChange kDirecc6[] = {
    VESORA_CHART_FIELDS, Int("pUsuario"),   Size("Cargo", 50),    Size("Departamento", 50),
    Size("Empresa", 50), Size("Puesto", 50), Size("Contacto", 50), Size("Ocupacion", 50),
};
// Alter(7) has to come before the four indexes, since three of them use name fields added in this
// same step. It also writes version 7 to the table, which still meets the "below 8" test of the
// next step.
constexpr TChange kDirecc7[] = {
    Size("Nombre", 90), Flag("fNombreCompuesto"), Int("pTipoContacto", "3"), Int("pSaludo"), Str("sNombrePropio", 15),
    Str("sApellido1", 25), Str("sApellido2", 25), Int("pSufijo"), Int("pOrdenNombre"), Int("pSexo"),
    Str("sTfnoPers", 15), Str("sTfno2Pers", 15), Str("sMovilPers", 15), Str("sFaxPers", 15), Memo("mDireccionPers"),
    Str("sCodigoPers", 15), Str("sPoblacionPers", 40), Str("sProvinciaPers", 30), Int("pPaisPers"),
    Int("DesfaseHoraPers"), Str("sApodo", 20), Str("sOficina", 10), Str("sJefe", 50), Str("sAsistente", 50),
    Str("sIdEmpresa", 20), Str("sEmailPpal", 50), Str("sWebPpal", 50), Str("sEmailPpalPers", 50),
    Str("sWebPpalPers", 50), Memo("mPasswords"), Memo("mBancos"), Memo("mHijos"), Memo("meMailPers"),
    Memo("mWebPers"), Memo("mContactos"), Memo("mTelefonosPers"), Alter(7), Refresh(),
    NewIndex("IndNombrePropio", "sNombrePropio;sApellido1;sApellido2"), NewIndex("IndApellido1", "sApellido1;sNombrePropio"),
    NewIndex("IndApellido2", "sApellido2;sNombrePropio"), NewIndex("IndEmpresa", "Empresa;Nombre"),
};
// The pass comes first and needs no Alter here, because mPasswords and mBancos reached the table
// with Alter(7) or were there already. The resizes stay pending and are carried out by Alter(9) in
// kDirecc9.
constexpr TChange kDirecc8[] = {
    Run(TPass::ContactMemos), Size("Nombre", 108),   Size("sNombrePropio", 30), Size("sApellido1", 30),
    Size("sApellido2", 30),   Size("sEmailPpal", 80), Size("sWebPpal", 80),      Size("sIdEmpresa", 30),
    Size("Contacto", 70),     Size("Ocupacion", 70),  Size("sApodo", 40),        Size("Conyuge", 50),
    Size("sEmailPpalPers", 80), Size("sWebPpalPers", 80),
};
// sCodigo must be in the table before IndCodigo can be built on it, hence Alter, Refresh and index
// in this order.
constexpr TChange kDirecc9[] = {Str("sCodigo", 30), Alter(9), Refresh(), NewIndex("IndCodigo", "sCodigo", true)};
// Gives three older flags the same "False" default that Flag gives new ones. Nothing here
// restructures, so these changes share the Alter(11) of the next step.
constexpr TChange kDirecc10[] = {
    Flag("fPDA"), Int("IdPDA"), Default("fAvisoNacim", "False"), Default("fEmergencia", "False"),
    Default("fBlobOle", "False"),
};
// The fill pads ATRIBUTOS to its size, so it must follow the Alter that makes the field 256 long;
// run earlier, it would pad to the old length.
constexpr TChange kDirecc11[] = {Size("ATRIBUTOS", 256), Alter(11), Run(TPass::CategoryFill)};
constexpr TChange kHojaCalc[] = {Flag("fHojaCalc")};

// --- BdAvisos ------------------------------------------------------------------------------------

constexpr TChange kAvisos1[] = {Int("TipoAviso", "0"), Stamp("FechaModif"), NotUnique("IndDescripcion")};
// Shared by alarms, tasks and diary, though not at the same version: tasks take it below 6, the
// other two below 5.
constexpr TChange kModule5[] = {Memo("mDocRtf"), Memo("mHojaCalc"), Int("pEvento"), Blob("Imagen")};
// The pass writes FechaIniActual and FechaFinActual, so Alter(6) has to create them first.
constexpr TChange kAvisos6[] = {
    VESORA_CHART_FIELDS,        Stamp("FechaIniActual"), Stamp("FechaFinActual"), Int("pUsuario"), Alter(6),
    Run(TPass::AlarmActualTimes),
};
// These sizes reach the table with the Alter(9) of kAvisos9.
constexpr TChange kAvisos7[] = {Size("TfnoNumero", 150), Size("Email", 150)};
constexpr TChange kContact[] = {Int("pContacto")};
// Old and new recurrence fields exist side by side between Alter(9) and the drops, and only there
// can AlarmRecurrence convert one into the other. Moving a Drop above the Alter would remove the
// old periods before they are read.
constexpr TChange kAvisos9[] = {
    Memo("mRecurrencia"), Memo("mRecurrenciaBk"), Stamp("MinTime"),  Stamp("MaxTime"),
    Flag("fOcultarRecurrencia"), Alter(9), Run(TPass::AlarmRecurrence), Drop("Periodo"),
    Drop("Dia"),          Drop("DiaSemana"),      Drop("Mes"),       Drop("FechaFin"),
    Drop("HoraFin"),
};
// Includes fHojaCalc, so the alarm and task tables have no separate kHojaCalc step; adding one
// would define the field twice.
constexpr TChange kPda[] = {Flag("fPDA"), Int("IdPDA"), Flag("fHojaCalc")};

// --- BdTareas ------------------------------------------------------------------------------------

constexpr TChange kModified1[] = {Stamp("FechaModif"), NotUnique("IndDescripcion")};
// This extra step is why the later task steps run one version behind the matching alarm steps up
// to version 7.
constexpr TChange kTareas5[] = {Memo("mResponsables")};
// The four dates become time stamps before TaskDates runs, because only then can they hold hours.
// IndEsperada is deleted and built again under the same name with FechaIniActual as its leading
// field, so the delete must come first and the new index must follow the Alter.
constexpr TChange kTareas7[] = {
    VESORA_CHART_FIELDS,
    Stamp("FechaIniActual"),
    Stamp("FechaFinActual"),
    Int("pUsuario"),
    Bool("fCopiada"),
    Int("pTareaOrigen"),
    Retype("FechaEspIni", K::TimeStamp),
    Retype("FechaEspFin", K::TimeStamp),
    Retype("FechaIni", K::TimeStamp),
    Retype("FechaFin", K::TimeStamp),
    Alter(7),
    Run(TPass::TaskDates),
    DropIndex("IndEsperada"),
    NewIndex("IndEsperada", "FechaIniActual;Descripcion"),
};
// Same order as kAvisos9: create, convert, then drop the source. pTareaOrigen, added in kTareas7,
// leaves again here.
constexpr TChange kTareas9[] = {
    Memo("mRecurrencia"), Memo("mRecurrenciaBk"), Stamp("MinTime"), Stamp("MaxTime"), Flag("fOcultarRecurrencia"),
    Alter(9), Run(TPass::TaskRecurrence), Drop("Periodo"), Drop("UnidadPeriodo"), Drop("pTareaOrigen"),
};

// --- BdFichas ------------------------------------------------------------------------------------

constexpr TChange kFichas1[] = {Stamp("FechaModif"), Size("Valor", 100), NotUnique("IndGrupo")};
constexpr TChange kFichas5[] = {Size("Descripcion", 60)};
constexpr TChange kFichas6[] = {Memo("mDocRtf"), Memo("mHojaCalc"), Blob("Imagen")};
// Alter() without a number creates mVinculo but leaves the version alone. Valor goes only after
// CardLinks has read it, and its removal waits for Alter(9) in kFichas9.
constexpr TChange kFichas7[] = {Memo("mVinculo"), Alter(), Run(TPass::CardLinks), Drop("Valor")};
constexpr TChange kCharts[] = {VESORA_CHART_FIELDS, Int("pUsuario")};
// Puts mConfidencial into the table now, since the CardMemos pass of the next step reads it.
constexpr TChange kFichas9[] = {Memo("mConfidencial"), Alter(9), Refresh()};
// A step of its own, so that a table already at version 9, which skips kFichas9, still gets the
// pass.
constexpr TChange kFichas10[] = {Run(TPass::CardMemos)};

// --- BdHistorial ---------------------------------------------------------------------------------

// The new index goes to the table before the older first index leaves the
// definitions: adding an index to the table re-reads the definitions.
constexpr TChange kHistorial1[] = {NewIndex("IndFecha", "Fecha;pGrupo;sDescripcion", true), RemoveFirstIndex()};
// The history steps contain no Alter, so the table keeps its version while they run and their
// field changes wait for the final restructure.
constexpr TChange kHistorial3[] = {Memo("mDocRtf"), Memo("mHojaCalc"), Blob("Imagen")};
constexpr TChange kHistorial4[] = {VESORA_CHART_FIELDS};

// --- The small tables ----------------------------------------------------------------------------

constexpr TChange kFavoritos1[] = {Bool("fRed")};
constexpr TChange kMsgUsr2[] = {IndexFields("IndNombre", "sNombre")};
// Used for both group tables, BdGrupos and BdFichasGrupos, as is kGrupos3.
constexpr TChange kGrupos1[] = {Int("pPadre")};
constexpr TChange kGrupos3[] = {Add("Icono", K::Graphic), Int("IndIcono")};
constexpr TChange kEventosImg3[] = {Int("IndIcono")};
constexpr TChange kNoticias2[] = {Bool("fPrueba")};
constexpr TChange kCategorias2[] = {Int("IdPDA")};

#undef VESORA_OLE_FIELDS
#undef VESORA_CHART_FIELDS

using T = TTest;

// Rows of one table must stay in rising version order, because an Alter inside a step changes the
// version the next row is tested against. A BdDirecc table at 6 skips the rows up to "below 6",
// runs "below 7" and becomes 7, runs "below 8" without a new version, then "below 9" makes it 9,
// and so on to "below 12", which still accepts 11. An Alter number that reached a later row's
// limit would make that row be skipped.
constexpr TStep kSteps[] = {
    {"BdDirecc", T::AtMost, 1, kDirecc1},
    {"BdDirecc", T::AtMost, 2, kOleFields},
    {"BdDirecc", T::Below, 4, kHistoryCount},
    {"BdDirecc", T::Below, 5, kDirecc5},
    {"BdDirecc", T::Below, 6, kDirecc6},
    {"BdDirecc", T::Below, 7, kDirecc7},
    {"BdDirecc", T::Below, 8, kDirecc8},
    {"BdDirecc", T::Below, 9, kDirecc9},
    {"BdDirecc", T::Below, 10, kDirecc10},
    {"BdDirecc", T::Below, 11, kDirecc11},
    {"BdDirecc", T::Below, 12, kHojaCalc},

    {"BdAvisos", T::AtMost, 1, kAvisos1},
    {"BdAvisos", T::AtMost, 2, kOleFields},
    {"BdAvisos", T::Below, 4, kHistoryCount},
    {"BdAvisos", T::Below, 5, kModule5},
    {"BdAvisos", T::Below, 6, kAvisos6},
    {"BdAvisos", T::Below, 7, kAvisos7},
    {"BdAvisos", T::Below, 8, kContact},
    {"BdAvisos", T::Below, 9, kAvisos9},
    {"BdAvisos", T::Below, 10, kPda},

    {"BdTareas", T::AtMost, 1, kModified1},
    {"BdTareas", T::AtMost, 2, kOleFields},
    {"BdTareas", T::Below, 4, kHistoryCount},
    {"BdTareas", T::Below, 5, kTareas5},
    {"BdTareas", T::Below, 6, kModule5},
    {"BdTareas", T::Below, 7, kTareas7},
    {"BdTareas", T::Below, 8, kContact},
    {"BdTareas", T::Below, 9, kTareas9},
    {"BdTareas", T::Below, 10, kPda},

    {"BdFichas", T::AtMost, 1, kFichas1},
    {"BdFichas", T::AtMost, 2, kOleFields},
    {"BdFichas", T::Below, 4, kHistoryCount},
    {"BdFichas", T::Below, 5, kFichas5},
    {"BdFichas", T::Below, 6, kFichas6},
    {"BdFichas", T::Below, 7, kFichas7},
    {"BdFichas", T::Below, 8, kCharts},
    {"BdFichas", T::Below, 9, kFichas9},
    {"BdFichas", T::Below, 10, kFichas10},
    {"BdFichas", T::Below, 11, kContact},
    {"BdFichas", T::Below, 12, kHojaCalc},

    {"BdDiario", T::AtMost, 1, kModified1},
    {"BdDiario", T::AtMost, 2, kOleFields},
    {"BdDiario", T::Below, 4, kHistoryCount},
    {"BdDiario", T::Below, 5, kModule5},
    {"BdDiario", T::Below, 6, kCharts},
    {"BdDiario", T::Below, 7, kContact},
    {"BdDiario", T::Below, 8, kHojaCalc},

    {"BdHistorial", T::AtMost, 1, kHistorial1},
    {"BdHistorial", T::Below, 3, kHistorial3},
    {"BdHistorial", T::Below, 4, kHistorial4},
    {"BdHistorial", T::Below, 5, kContact},
    {"BdHistorial", T::Below, 6, kHojaCalc},

    {"BdFavoritos", T::AtMost, 1, kFavoritos1},
    {"BdMsgUsr", T::Below, 2, kMsgUsr2},
    {"BdGrupos", T::AtMost, 1, kGrupos1},
    {"BdGrupos", T::Below, 3, kGrupos3},
    {"BdFichasGrupos", T::AtMost, 1, kGrupos1},
    {"BdFichasGrupos", T::Below, 3, kGrupos3},
    {"BdEventosImg", T::Below, 3, kEventosImg3},
    {"BdNoticias", T::Below, 2, kNoticias2},
    {"BdCategorias", T::Below, 2, kCategorias2},
};

}  // namespace

// The span views a constant array with static storage, so it stays valid for the whole run.
std::span<const TStep> Steps() { return kSteps; }

// Kept apart from the steps because the repair follows the final alter and depends on the table,
// not on its version.
bool RepairedAfterUpgrade(std::string_view table) { return SameText(table, "BdHistorial"); }

}  // namespace vesora::VersionSteps
