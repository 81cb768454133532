// The tables of the data directory as data. Each table is three arrays
// (stored fields, named indexes, derived fields) and one row of the table
// list; nothing else in the program spells a table's structure.
#include "data/schema.h"

#include <array>

#include "engine/core/field_types.h"
#include "platform/os/text_case.h"

namespace vesora::Schema {

namespace {

using K = TFieldKind;

// --- Stored fields -----------------------------------------------------------------------------

constexpr TField Key(std::string_view name) { return {.Name = name, .Kind = K::AutoInc}; }
// The size counts bytes of UTF-8, so a text with accented letters fills it sooner than its number
// of letters suggests.
constexpr TField Str(std::string_view name, std::uint16_t size, std::string_view label = {}) {
    return {.Name = name, .Kind = K::String, .Size = size, .Label = label};
}
constexpr TField Memo(std::string_view name, std::string_view label = {}) {
    return {.Name = name, .Kind = K::Memo, .Label = label};
}
constexpr TField Blob(std::string_view name, std::string_view label = {}) {
    return {.Name = name, .Kind = K::Blob, .Label = label};
}
constexpr TField Graphic(std::string_view name) { return {.Name = name, .Kind = K::Graphic}; }
// The default is kept as text and comes last, so a field that has one must be given its label too.
// Flag passes "False"; a plain Bool without a third argument declares no default, and code reading
// it has to reckon with null.
constexpr TField Bool(std::string_view name, std::string_view label = {}, std::string_view def = {}) {
    return {.Name = name, .Kind = K::Boolean, .Default = def, .Label = label};
}
// A flag that is false until set.
constexpr TField Flag(std::string_view name, std::string_view label = {}) { return Bool(name, label, "False"); }
constexpr TField Small(std::string_view name, std::string_view label = {}) {
    return {.Name = name, .Kind = K::SmallInt, .Label = label};
}
constexpr TField Int(std::string_view name, std::string_view label = {}, std::string_view def = {}) {
    return {.Name = name, .Kind = K::Integer, .Default = def, .Label = label};
}
constexpr TField Real(std::string_view name) { return {.Name = name, .Kind = K::Float}; }
// Day, Hour and Stamp are three different engine types: a date, a time of day and both in one. A
// moment split over a Day and an Hour field, as Fecha and Hora of the alarms, has to be written in
// both.
constexpr TField Day(std::string_view name, std::string_view label = {}) {
    return {.Name = name, .Kind = K::Date, .Label = label};
}
constexpr TField Hour(std::string_view name, std::string_view label = {}) {
    return {.Name = name, .Kind = K::Time, .Label = label};
}
constexpr TField Stamp(std::string_view name, std::string_view label = {}) {
    return {.Name = name, .Kind = K::TimeStamp, .Label = label};
}
constexpr TField Required(TField field) {
    field.Required = true;
    return field;
}
// An obsolete field stays in its array at its place, so FindField still finds it and the declared
// structure keeps it; it is the making of the persistent fields that leaves it out.
constexpr TField Old(TField field) {
    field.Obsolete = true;
    return field;
}

// --- Derived fields ----------------------------------------------------------------------------

constexpr TDerivedField Calc(std::string_view name, std::uint16_t size) {
    // The kind of derivation is not set, unlike in Look, so it stays at the default of
    // TDerivedField. The size must hold the longest text the calculation makes, in bytes: 25
    // characters with one accented letter need 26.
    return {.Name = name, .Kind = K::String, .Size = size};
}
constexpr TDerivedField CalcInt(std::string_view name) { return {.Name = name, .Kind = K::Integer}; }
// keyFields name fields of the dataset itself and lookupKeyFields those of the one searched; both
// are lists joined by semicolons and paired by position, so they need the same number of names.
// "Tipo;pGrupo" against "Tipo;IdGrupo" compares Tipo with Tipo and pGrupo with IdGrupo. The
// dataset is given by its name in the module, such as TblGrupos, not by that of the table,
// BdGrupos. The result is declared as a string, so it suits text fields of no more than the given
// size.
constexpr TDerivedField Look(std::string_view name, std::uint16_t size, std::string_view dataSet,
                             std::string_view keyFields, std::string_view lookupKeyFields,
                             std::string_view resultField) {
    return {.Name = name,
            .Kind = K::String,
            .Size = size,
            .Derived = TDerivedKind::Lookup,
            .LookupDataSet = dataSet,
            .KeyFields = keyFields,
            .LookupKeyFields = lookupKeyFields,
            .ResultField = resultField};
}
// A table that takes this field needs a pContacto of its own. The size of 108 is that of NOMBRE in
// the contacts table, and the two have to change together or long names no longer fit.
constexpr TDerivedField ContactName() { return Look("sContacto", 108, "TblLuDirecciones", "pContacto", "IdRegistro", "NOMBRE"); }

// The fields the later versions added to every module table and that
// nothing uses any more.
#define VESORA_OBSOLETE_MODULE_FIELDS                                                                  \
    Old(Memo("mHojaCalc")), Old(Bool("fImportante")), Old(Bool("fPrueba")), Old(Blob("OrgChart")),      \
        Old(Small("TipoChart")), Old(Int("ColorChart")), Old(Int("pUsuario"))

// --- Module tables ------------------------------------------------------------------------------

constexpr TField kDirecc[] = {
    Key("IdRegistro"),
    Required(Str("NOMBRE", 108, "Nombre completo")),
    Str("LETRA", 1, "Letra"),
    Flag("fNombreCompuesto", "¿Nombre compuesto?"),
    Int("pSaludo"),
    Str("sNombrePropio", 30, "Nombre propio"),
    Str("sApellido1", 30, "Primer apellido"),
    Str("sApellido2", 30, "Segundo apellido"),
    Int("pSufijo"),
    Int("pOrdenNombre"),
    Int("PGRUPO"),
    Int("pTipoContacto", "Tipo de contacto", "3"),
    Str("sCodigo", 30, "Código"),
    Str("TELEFONO", 30, "Teléfono"),
    Str("TELEFONO2", 30, "Teléfono 2"),
    Str("ExtTelefono", 7, "Ext. Teléfono"),
    Str("ExtTelefono2", 7, "Ext. Telefono 2"),
    Str("MOVIL", 30, "Teléfono Móvil"),
    Str("FAX", 30),
    Str("sEmailPpal", 80, "Email"),
    Str("sWebPpal", 80, "Web"),
    Memo("mTelefonos", "Otros teléfonos"),
    Memo("meMail", "Otros emails"),
    Memo("mWeb", "Otras webs"),
    Memo("mDireccion", "Dirección"),
    Str("POBLACION", 40, "Población"),
    Str("PROVINCIA", 30, "Provincia"),
    Str("CODIGO", 15, "Código postal"),
    Int("PPAIS"),
    Int("DesfaseHora", "Desfase hora"),
    Memo("mContactos", "Contactos de la empresa"),
    Memo("mBancos", "Datos confidenciales"),
    Memo("mPasswords", "Direcciones con clave"),
    Str("sIdEmpresa", 30, "CIF/Identidad de la empresa"),
    Str("CONTACTO", 70, "Contacto"),
    Str("Puesto", 50, "Puesto del contacto"),
    Str("OCUPACION", 70, "Ocupación"),
    Flag("FEMERGENCIA", "¿Emergencia?"),
    Str("Empresa", 50),
    Str("Cargo", 50),
    Str("Departamento", 50),
    Str("sOficina", 10, "Oficina"),
    Str("sJefe", 50, "Jefe"),
    Str("sAsistente", 50, "Asistente"),
    Int("pSexo"),
    Str("sApodo", 40, "Apodo"),
    Memo("mFoto", "Fotografía"),
    Day("FECHANACIM", "Fecha de nacimiento"),
    Flag("FAVISONACIM", "Aviso de cumpleaños"),
    Str("Conyuge", 50, "Cónyuge"),
    Day("FechaAniversario", "Fecha de aniversario"),
    Flag("fAniversario", "Aviso de aniversario"),
    Str("DNI", 20, "DNI/Identidad"),
    Str("SegSocial", 25, "Seg. Social"),
    Memo("mHijos", "Hijos"),
    Str("sTfnoPers", 15, "Teléfono personal"),
    Str("sTfno2Pers", 15, "Teléfono 2 personal"),
    Str("sMovilPers", 15, "Móvil personal"),
    Str("sFaxPers", 15, "Fax personal"),
    Str("sEmailPpalPers", 80, "Email personal"),
    Str("sWebPpalPers", 80, "Web personal"),
    Memo("mDireccionPers", "Dirección personal"),
    Str("sPoblacionPers", 40, "Población personal"),
    Str("sCodigoPers", 15, "Código postal personal"),
    Str("sProvinciaPers", 30, "Provincia personal"),
    Int("pPaisPers"),
    Int("DesfaseHoraPers", "Desfase hora personal"),
    Memo("mTelefonosPers", "Otros teléfonos personales"),
    Memo("meMailPers", "Otros emails personales"),
    Memo("mWebPers", "Otras webs personales"),
    Memo("NOTAS", "Notas"),
    Memo("NOTASMINI", "Notas Listado Bolsillo"),
    Str("ATRIBUTOS", 256, "Categorías"),
    Memo("mCampoUsuario1", "Campo de usuario 1"),
    Memo("mCampoUsuario2", "Campo de usuario 2"),
    Memo("mCampoUsuario3", "Campo de usuario 3"),
    Memo("mCampoUsuario4", "Campo de usuario 4"),
    Memo("mCampoUsuario5", "Campo de usuario 5"),
    Memo("mCampoUsuario6", "Campo de usuario 6"),
    Memo("mCampoUsuario7", "Campo de usuario 7"),
    Memo("mCampoUsuario8", "Campo de usuario 8"),
    Memo("mCampoUsuario9", "Campo de usuario 9"),
    Memo("mCampoUsuario10", "Campo de usuario 10"),
    Int("NumHistoriales", "Historial"),
    Stamp("FechaModif", "Modificado"),
    Blob("BlobOle"),
    Flag("fBlobOle", "Documento incrustado"),
    Memo("mDocRtf", "Documento"),
    Blob("Imagen"),
    Flag("fHojaCalc"),
    Flag("fPDA", "Sincronizar con Pocket PC"),
    Int("IdPDA"),
    VESORA_OBSOLETE_MODULE_FIELDS,
};
// Order 0 of the contacts window (group, then name) has its own index, so
// that the query stays an editable view of the table in every order.
constexpr TIndex kDireccIndexes[] = {
    {"IndNombre", "NOMBRE"},
    {"IndNombrePropio", "sNombrePropio;sApellido1;sApellido2"},
    {"IndApellido1", "sApellido1;sNombrePropio"},
    {"IndApellido2", "sApellido2;sNombrePropio"},
    {"IndEmpresa", "Empresa;NOMBRE"},
    {"IndCodigo", "sCodigo", true},
    {"IndGrupo", "PGRUPO;NOMBRE"},
};
// sSaludo and sSufijo have the sizes of sNombre in their lists, 25 and 15. The name composition
// reads sSufijo through this lookup, so renaming or dropping it breaks the post of a contact with
// a compound name. The two country fields search the same dataset with different keys, PPAIS and
// pPaisPers.
constexpr TDerivedField kDireccDerived[] = {
    Calc("sNombreCompletoCalc", 134),
    Look("sSaludo", 25, "TblDireccSaludos", "pSaludo", "IdRegistro", "sNombre"),
    Look("sSufijo", 15, "TblDireccSufijos", "pSufijo", "IdRegistro", "sNombre"),
    Look("sGrupo", 25, "TblGrupos", "PGRUPO", "IdGrupo", "Grupo"),
    Calc("sDireccion", 255),
    Look("sPais", 25, "TblPaises", "PPAIS", "IdRegistro", "Pais"),
    Calc("sSexo", 15),
    Look("sPaisPers", 25, "TblPaises", "pPaisPers", "IdRegistro", "Pais"),
    Calc("sPoblacionCalc", 56),
    Calc("sProvinciaCalc", 46),
    Calc("sPoblacionPersCalc", 56),
    Calc("sProvinciaPersCalc", 46),
};

// The start of an alarm is held twice: as a date and a time in Fecha and Hora, and as one value in
// FechaIniActual. The calendar write-back sets them together: a start of 45000.75 gives Fecha
// 45000 and Hora 0.75. Other code that moves an alarm must keep them in step, because IndAviso
// orders by Fecha and Hora.
constexpr TField kAvisos[] = {
    Key("IdRegistro"),
    Bool("FActivo", "Activo"),
    Small("Prioridad"),
    Day("Fecha", "Fecha de activación"),
    Real("Retraso"),
    Hour("Hora", "Hora de activación"),
    Str("Descripcion", 60, "Descripción"),
    Small("Tipo", "Tipo de aviso"),
    Hour("HoraIni", "Hora inicial"),
    Day("FechaIni", "Fecha inicial"),
    Small("Origen"),
    Int("IdRegOrigen"),
    Small("Accion", "Acción"),
    Str("Programa", 250),
    Str("Directorio", 250),
    Str("Parametros", 50, "Parámetros"),
    Str("TfnoNombre", 50, "Destinatario"),
    Str("TfnoNumero", 150, "Número de teléfono"),
    Str("eMail", 150, "Dirección eMail"),
    Bool("FAvisarEjecProg", "Avisar ejec. programa"),
    Bool("FSonido", "Producir sonido"),
    Small("TipoSonido", "Tipo de sonido"),
    Str("FicheroWav", 250, "Fichero de sonido"),
    Bool("FNoAvisarCaducado", "No avisar si está caducado"),
    Memo("Notas"),
    Int("TipoAviso", "Tipo de aviso", "0"),
    Stamp("FechaIniActual"),
    Stamp("FechaFinActual"),
    Memo("mRecurrencia"),
    Memo("mRecurrenciaBk"),
    Stamp("MinTime"),
    Stamp("MaxTime"),
    Flag("fOcultarRecurrencia", "Ocultar recurrencia"),
    Flag("fPDA", "Sincronizar con Pocket PC"),
    Int("IdPDA"),
    Int("pContacto"),
    Stamp("FechaModif"),
    Bool("fBlobOle"),
    Blob("BlobOle"),
    Int("NumHistoriales"),
    Memo("mDocRtf"),
    Int("pEvento"),
    Blob("Imagen"),
    Flag("fHojaCalc"),
    VESORA_OBSOLETE_MODULE_FIELDS,
};
// IndAviso serves the alarms' only order.
constexpr TIndex kAvisosIndexes[] = {
    {"IndDescripcion", "Descripcion"},
    {"IndAviso", "Fecha;Hora;Prioridad;Descripcion"},
};
constexpr TDerivedField kAvisosDerived[] = {
    Calc("sPrioridad", 10),  Calc("sFechaAviso", 25), CalcInt("Dias"),       Calc("sTipo", 15),
    Calc("sPeriodo", 15),    Calc("sActivacion", 45), Calc("sAccion", 25),   Calc("sAccionAux", 300),
    Calc("sFinRecurrencia", 50), ContactName(),
};

// The calendar write-back puts the start and end of a moved item in FechaEspIni and FechaEspFin,
// not in FechaIniActual and FechaFinActual. FechaIni and FechaFin are a third pair, which it
// leaves alone.
constexpr TField kTareas[] = {
    Key("IdRegistro"),
    Day("FechaClave", "Fecha de la tarea"),
    Day("FechaIntro", "Fecha de anotación"),
    Str("Descripcion", 60, "Descripción"),
    Stamp("FechaEspIni", "Fecha prevista de inicio"),
    Stamp("FechaEspFin", "Fecha prevista de terminación"),
    Stamp("FechaIni", "Fecha de inicio"),
    Stamp("FechaFin", "Fecha de terminación"),
    Small("Tipo"),
    Small("Estado"),
    Small("Prioridad"),
    Small("PorcHecho", "Porcentaje cumplido"),
    Memo("mResponsables", "Responsables"),
    Memo("Notas"),
    Stamp("FechaIniActual", "Fecha inicial"),
    Stamp("FechaFinActual", "Fecha final"),
    Bool("fCopiada", "Copiada"),
    Memo("mRecurrencia"),
    Memo("mRecurrenciaBk"),
    Stamp("MinTime"),
    Stamp("MaxTime"),
    Flag("fOcultarRecurrencia", "Ocultar recurrencia"),
    Flag("fPDA", "Sincronizar con Pocket PC"),
    Int("IdPDA"),
    Int("pContacto"),
    Stamp("FechaModif"),
    Bool("fBlobOle"),
    Blob("BlobOle"),
    Int("NumHistoriales"),
    Memo("mDocRtf"),
    Int("pEvento"),
    Blob("Imagen"),
    Flag("fHojaCalc"),
    VESORA_OBSOLETE_MODULE_FIELDS,
};
// IndEsperada runs over FechaIniActual in spite of its name, not over FechaEspIni; the title
// orders tasks that start at the same moment.
constexpr TIndex kTareasIndexes[] = {
    {"IndEsperada", "FechaIniActual;Descripcion"},
    {"IndDescripcion", "Descripcion"},
};
// sRitmoIniciada holds "Avance selon la prévision", 26 bytes of UTF-8.
constexpr TDerivedField kTareasDerived[] = {
    Calc("sFechaEspIni", 25),     Calc("sTipo", 15),          Calc("sEstado", 15),         CalcInt("Dias"),
    Calc("sPrioridad", 10),       Calc("sPeriodo", 15),       Calc("sSituacion", 50),      Calc("sDuracionPrevista", 25),
    Calc("sDuracionReal", 25),    Calc("sRitmoIniciada", 26), Calc("sFinRecurrencia", 50), ContactName(),
};

// PGrupo holds the IdGrupo of a row of TblFichasGrupos. mConfidencial is read as rows of four
// lines when it is displayed, so code that writes it has to keep empty cells as empty lines, or
// the later cells shift into other columns.
constexpr TField kFichas[] = {
    Key("IdRegistro"),
    Int("PGrupo", "Grupo"),
    Str("Descripcion", 60, "Descripción"),
    Memo("mVinculo", "Vínculo"),
    Day("Fecha"),
    Memo("Notas"),
    Memo("mConfidencial", "Datos confidenciales"),
    Int("pContacto"),
    Stamp("FechaModif"),
    Bool("fBlobOle"),
    Blob("BlobOle"),
    Int("NumHistoriales"),
    Memo("mDocRtf"),
    Blob("Imagen"),
    Flag("fHojaCalc"),
    VESORA_OBSOLETE_MODULE_FIELDS,
};
// Every order of the cards window has an index.
constexpr TIndex kFichasIndexes[] = {
    {"IndGrupo", "PGrupo;Descripcion"},
    {"IndDescripcion", "Descripcion"},
    {"IndFecha", "Fecha;PGrupo;Descripcion"},
};
// The groups of the cards come from TblFichasGrupos and not from TblGrupos, which serves the
// contacts. Both have an IdGrupo and a Grupo, so naming the wrong one would still find rows, but
// of unrelated groups.
constexpr TDerivedField kFichasDerived[] = {
    Look("sGrupo", 25, "TblFichasGrupos", "PGrupo", "IdGrupo", "Grupo"),
    Calc("sVinculo", 512),
    ContactName(),
};

// FechaModif, fBlobOle and fHojaCalc, here as in the other module tables, are written by the
// common stamp, which finds them by name. A field renamed only in the schema would be passed over
// without an error.
constexpr TField kDiario[] = {
    Key("IdRegistro"),
    Day("Fecha"),
    Str("Descripcion", 60, "Descripción"),
    Day("FechaBorrado"),
    Memo("Notas"),
    Int("pContacto"),
    Stamp("FechaModif"),
    Bool("fBlobOle"),
    Blob("BlobOle"),
    Int("NumHistoriales"),
    Memo("mDocRtf"),
    Int("pEvento"),
    Blob("Imagen"),
    Flag("fHojaCalc"),
    VESORA_OBSOLETE_MODULE_FIELDS,
};
// The diary's order (date, then title) has its own index.
constexpr TIndex kDiarioIndexes[] = {
    {"IndDescripcion", "Descripcion"},
    {"IndFecha", "Fecha;Descripcion"},
};
constexpr TDerivedField kDiarioDerived[] = {Calc("sFecha", 25), Calc("sTiempoTranscurrido", 35), ContactName()};

// --- History notes and attachments -------------------------------------------------------------

constexpr TField kHistorial[] = {
    Int("pFuncion"),
    Int("pRegistro"),
    Stamp("Fecha"),
    Int("pGrupo"),
    Str("sDescripcion", 60, "Descripción"),
    Memo("mDoc", "Vínculo"),
    Int("pContacto"),
    Memo("mNotas", "Notas"),
    Stamp("FechaModif", "Modificado"),
    Key("IdRegistro"),
    Memo("mDocRtf", "Documento"),
    Blob("Imagen"),
    Flag("fHojaCalc"),
    Old(Memo("mHojaCalc")),
    Old(Bool("fImportante")),
    Old(Bool("fPrueba")),
    Old(Blob("OrgChart")),
    Old(Small("TipoChart")),
    Old(Int("ColorChart")),
};
// The group and the title order notes of the same moment. The third value is set here, as on
// IndCodigo of the contacts, and in no other index of the schema, so the shared date index cannot
// stand in for this one.
constexpr TIndex kHistorialIndexes[] = {{"IndFecha", "Fecha;pGrupo;sDescripcion", true}};
// A note's record is known only by module and id together, since ids count within each table. A
// note with pFuncion 3 and pRegistro 12 finds the row of QryPadresHistorial with IdFuncion 3 and
// IdRegistro 12; with the id alone it could take the title of another module's record 12.
constexpr TDerivedField kHistorialDerived[] = {
    Calc("sFuncion", 30),
    Look("sRegPadre", 150, "QryPadresHistorial", "pFuncion;pRegistro", "IdFuncion;IdRegistro", "sNombre"),
    Calc("sFecha", 35),
    Look("sGrupo", 25, "TblHistorialGrupos", "pGrupo", "IdGrupo", "Grupo"),
    Calc("sDoc", 512),
    ContactName(),
};

// IdGrupo is a plain integer although it is the table's key, so whoever adds a group has to give
// it an id not yet used. The table has no icon fields, so kGrupos cannot serve for it.
constexpr TField kHistorialGrupos[] = {Str("Grupo", 25), Int("IdGrupo"), Int("IdGrupoAnt")};

// Several kinds of attachment can share the table: TipoBlob, pFuncion and pRegistro together say
// what a row is and which record it belongs to. The common stamp searches by these names, with
// TipoBlob 2, to set fHojaCalc. The key is called Id here, not IdRegistro.
constexpr TField kBlobs[] = {
    Key("Id"),
    Int("TipoBlob"),
    Int("pFuncion"),
    Int("pRegistro"),
    Str("sNombre", 100, "Descripción"),
    Blob("Blob"),
    Stamp("FechaModif"),
    Stamp("FechaCreacion"),
    Str("sCreadoPor", 15),
    Str("sModificadoPor", 15),
    Old(Bool("fPrueba")),
};

// --- Groups and lookup lists -------------------------------------------------------------------

constexpr TField kGrupos[] = {Str("Grupo", 25), Int("IdGrupo"), Int("IdGrupoAnt"),
                              Int("pPadre"),    Graphic("Icono"), Int("IndIcono")};
// Serves BdGrupos and BdFichasGrupos alike, as kGrupos does, so a change to either array alters
// two tables; both stand at version 3 in the table list.
constexpr TIndex kGruposIndexes[] = {{"IndIdGrupo", "IdGrupo"}};

constexpr TField kCategorias[] = {Str("Categoria", 40), Int("IdRegistro"), Int("IdPDA")};

constexpr TField kPaises[] = {Key("IdRegistro"), Str("Pais", 25)};
constexpr TIndex kPaisesIndexes[] = {{"IndPais", "Pais"}};

constexpr TField kDireccCampos[] = {Int("IdRegistro"), Str("NombreCampo", 40, "Nombre del campo")};
constexpr TIndex kDireccCamposIndexes[] = {{"IndNombreCampo", "NombreCampo"}};

constexpr TField kDireccSaludos[] = {Key("IdRegistro"), Str("sNombre", 25, "Saludo")};
// The 15 bytes are repeated in the contacts' sSufijo lookup, whose text goes into the composed
// name.
constexpr TField kDireccSufijos[] = {Key("IdRegistro"), Str("sNombre", 15, "Sufijo")};
// Shared by BdMsgUsr, BdDireccSaludos, BdDireccSufijos and BdConfig; a table given this index must
// have a field named sNombre.
constexpr TIndex kNameIndexes[] = {{"IndNombre", "sNombre"}};

// The day is held as three small integers rather than one date, and the table list gives the table
// no key, so the schema itself does not keep the same day from being entered twice.
constexpr TField kFiestas[] = {Small("Anio"), Small("Mes"), Small("Dia"), Str("Fiesta", 50)};
constexpr TDerivedField kFiestasDerived[] = {Calc("sMes", 15), Calc("sAnio", 10)};

// --- Favourites, wildcards, news, event types, SMS gateways ------------------------------------

constexpr TField kFavoritos[] = {
    Key("IdRegistro"),
    Int("Tipo", "Tipo de favorito"),
    Int("pFuncion"),
    Int("pRegistro"),
    Str("sDescripcion", 60, "Descripción"),
    Int("pGrupo"),
    Memo("mValor", "Valor"),
    Memo("mDirectorio", "Directorio"),
    Memo("mParametros", "Parámetros"),
    Memo("mNotas", "Notas"),
    Stamp("FechaAcceso", "Último acceso"),
    Real("IndFecha"),
    Int("NumAccesos", "Accesos"),
    Int("IndAccesos"),
    Bool("fRed", "Red"),
};
// The favourites' three orders: most used first, latest access first, and
// by name within each kind.
constexpr TIndex kFavoritosIndexes[] = {
    {"IndAccesos", "IndAccesos"},
    {"IndFecha", "IndFecha"},
    {"IndTipo", "Tipo;sDescripcion"},
};
// The group is searched by kind and id together because group ids count within a kind: group 3 of
// kind 1 and group 3 of kind 2 are different rows. The size is 40, that of Grupo in the
// favourites' groups, and not the 25 of the other group tables.
constexpr TDerivedField kFavoritosDerived[] = {
    Calc("sTipo", 30),
    Calc("sFuncion", 20),
    Calc("sFuncionGrupo", 50),
    Look("sGrupo", 40, "TblFavGrupos", "Tipo;pGrupo", "Tipo;IdGrupo", "Grupo"),
};

// A group's id counts within its kind, so the key and the id order hold the kind first.
constexpr TField kFavoritosGrupos[] = {Int("Tipo", "Tipo de grupo"), Str("Grupo", 40), Int("IdGrupo"),
                                       Int("IdGrupoAnt"), Graphic("Icono"), Int("IndIcono")};
constexpr TIndex kFavoritosGruposIndexes[] = {{"IndIdGrupo", "Tipo;IdGrupo"}};
constexpr TDerivedField kFavoritosGruposDerived[] = {Calc("sTipo", 30), CalcInt("NumBytesIcono")};

constexpr TField kComodines[] = {Key("IdRegistro"), Str("sComodin", 20, "Comodín"), Memo("mValor", "Valor comodín"),
                                 Bool("fPredefinido", "Predefinido")};
constexpr TDerivedField kComodinesDerived[] = {Calc("sComodinFinal", 24), Calc("sValor", 255)};

constexpr TField kNoticias[] = {
    Key("IdRegistro"),
    Int("pEvento"),
    Day("Fecha"),
    Str("sTexto", 100, "Descripción"),
    Memo("mDocRtf", "Noticia"),
    Bool("fBorrar", "Eliminar"),
    Day("Caducidad", "Fecha caducidad"),
    Stamp("FechaModif"),
    Old(Bool("fPrueba")),
};
// Shared by BdNoticias, where Fecha is a date, and BdMensajes, where it is a time stamp; news of
// one day are therefore not ordered among themselves by it, while messages are ordered by time as
// well.
constexpr TIndex kDateIndexes[] = {{"IndFecha", "Fecha"}};
constexpr TDerivedField kNoticiasDerived[] = {CalcInt("Edad"), CalcInt("Dias"), Calc("sCaducidad", 30),
                                              Calc("sFecha", 21)};

constexpr TField kEventosImg[] = {Key("IdRegistro"), Str("sEvento", 40, "Tipo de evento"), Graphic("Icono"),
                                  Int("IndIcono")};
constexpr TIndex kEventosImgIndexes[] = {{"IndEvento", "sEvento"}};
constexpr TDerivedField kEventosImgDerived[] = {CalcInt("NumBytesIcono")};

constexpr TField kWebsSms[] = {Key("IdRegistro"),
                               Str("sNombre", 40, "Nombre"),
                               Memo("mWeb", "Dirección"),
                               Str("sUsuario", 30, "Usuario"),
                               Str("sPassword", 30, "Password"),
                               Int("NumaxCar", "Caracteres"),
                               Memo("mNotas", "Notas"),
                               Int("NumMensajes", "Mensajes")};
constexpr TDerivedField kWebsSmsDerived[] = {Calc("sWeb", 255)};

// --- Local-network messaging -------------------------------------------------------------------

constexpr TField kMsgUsr[] = {Key("IdRegistro"), Str("sNombre", 30),  Str("sUsuario", 30),        Str("sPc", 250),
                              Str("sHost", 250), Bool("fOnline"), Stamp("UltimaConexion")};

constexpr TField kMensajes[] = {
    Key("IdRegistro"), Int("Bandeja"),      Stamp("Fecha"),          Int("pOrigen"),         Int("pDestino"),
    Memo("mMensaje"),  Bool("fUrgente"),    Bool("fLeido"),          Int("NumEnvios"),       Int("Tipo"),
    Int("IdRegOrigen"), Bool("fRecibido"),  Int("pOrigRespuesta"),   Int("NumDestinatarios"),
};
constexpr TDerivedField kMensajesDerived[] = {
    Look("sOrigen", 30, "TblMsgUsr", "pOrigen", "IdRegistro", "sNombre"),
    Look("sDestino", 30, "TblMsgUsr", "pDestino", "IdRegistro", "sNombre"),
    Calc("sMensaje", 100),
    CalcInt("NumCarMsg"),
};

// The user's name is stored beside the id pUsuario, not looked up, so IndUsuario can order the
// rows by it; an index of the table cannot run over a derived field.
constexpr TField kMsgBroad[] = {Key("IdRegistro"), Int("pMensaje"), Int("pUsuario"), Str("sUsuario", 30)};
constexpr TIndex kMsgBroadIndexes[] = {{"IndUsuario", "sUsuario"}};

// --- Remote-server settings and saved layouts --------------------------------------------------

constexpr TField kRedUsuarios[] = {
    Key("IdRegistro"),  Str("sUsuario", 15),  Str("sPassword", 15), Str("sNombreCompleto", 50),
    Memo("mNotas"),     Bool("fAdmin"),       Bool("fCrear"),        Bool("fModificar"),
    Bool("fEliminar"),  Bool("fImportar"),    Bool("fExportar"),     Bool("fGrupos"),
    Bool("fAvisos"),    Int("pPrivilegios"),  Bool("fIpConexion"),   Str("sIpConexion", 15),
};

// The two version texts have room for four bytes: "10.5" fits, "10.25" does not.
constexpr TField kRedConfig[] = {Key("IdRegistro"),         Str("sVersionAdmin", 4), Str("sVersionMinPrograma", 4),
                                 Int("NumSegRefrescoAvisos"), Int("NumSegAvisos"),   Stamp("FechaModifAviso"),
                                 Memo("mNotas")};

// The key is Id, as in the blobs table, and the table list names it so. sNombre has to stay
// because the shared name index runs over it.
constexpr TField kConfig[] = {
    Key("Id"),         Int("pUsuario"),      Str("sForm", 50),        Str("sComponente", 50),
    Bool("fUsuario"),  Bool("fBorrar"),      Str("sNombre", 100),     Int("NumCampos"),
    Memo("mNotas"),    Blob("bConfig"),      Stamp("FechaModif"),     Stamp("FechaCreacion"),
};

// --- The translation table ---------------------------------------------------------------------

constexpr TField kTraduccion[] = {Str("sForm", 60), Str("sControl", 60), Str("sCampo", 20), Memo("sTraduccion")};

#undef VESORA_OBSOLETE_MODULE_FIELDS

// The numbered tables first (BdDirecc .. BdCategorias, as the structure
// check visits them), then the others.
constexpr TTable kTables[] = {
    {"BdDirecc", 12, kDirecc, "IdRegistro", kDireccIndexes, kDireccDerived},
    {"BdAvisos", 10, kAvisos, "IdRegistro", kAvisosIndexes, kAvisosDerived},
    {"BdTareas", 10, kTareas, "IdRegistro", kTareasIndexes, kTareasDerived},
    {"BdFichas", 12, kFichas, "IdRegistro", kFichasIndexes, kFichasDerived},
    {"BdDiario", 8, kDiario, "IdRegistro", kDiarioIndexes, kDiarioDerived},
    {"BdHistorial", 6, kHistorial, "IdRegistro", kHistorialIndexes, kHistorialDerived},
    {"BdFavoritos", 2, kFavoritos, "IdRegistro", kFavoritosIndexes, kFavoritosDerived},
    {"BdMsgUsr", 2, kMsgUsr, "IdRegistro", kNameIndexes, {}},
    {"BdGrupos", 3, kGrupos, "IdGrupo", kGruposIndexes, {}},
    {"BdFichasGrupos", 3, kGrupos, "IdGrupo", kGruposIndexes, {}},
    {"BdEventosImg", 3, kEventosImg, "IdRegistro", kEventosImgIndexes, kEventosImgDerived},
    {"BdNoticias", 2, kNoticias, "IdRegistro", kDateIndexes, kNoticiasDerived},
    {"BdCategorias", 2, kCategorias, "IdRegistro", {}, {}},
    {"BdHistorialGrupos", 0, kHistorialGrupos, "IdGrupo", {}, {}},
    {"BdBlobs", 0, kBlobs, "Id", {}, {}},
    {"BdPaises", 0, kPaises, "IdRegistro", kPaisesIndexes, {}},
    {"BdDireccCampos", 0, kDireccCampos, "IdRegistro", kDireccCamposIndexes, {}},
    {"BdDireccSaludos", 0, kDireccSaludos, "IdRegistro", kNameIndexes, {}},
    {"BdDireccSufijos", 0, kDireccSufijos, "IdRegistro", kNameIndexes, {}},
    {"BdFiestas", 0, kFiestas, "", {}, kFiestasDerived},
    {"BdFavoritosGrupos", 0, kFavoritosGrupos, "Tipo;IdGrupo", kFavoritosGruposIndexes, kFavoritosGruposDerived},
    {"BdComodines", 0, kComodines, "IdRegistro", {}, kComodinesDerived},
    {"BdWebsSms", 0, kWebsSms, "IdRegistro", {}, kWebsSmsDerived},
    {"BdMensajes", 0, kMensajes, "IdRegistro", kDateIndexes, kMensajesDerived},
    {"BdMsgBroad", 0, kMsgBroad, "IdRegistro", kMsgBroadIndexes, {}},
    {"BdRedUsuarios", 0, kRedUsuarios, "IdRegistro", {}, {}},
    {"BdRedConfig", 0, kRedConfig, "IdRegistro", {}, {}},
    {"BdConfig", 0, kConfig, "Id", kNameIndexes, {}},
};

// Kept out of kTables, so that neither Tables() nor FindTable reaches it and ExpectedVersion gives
// 0 for its name; TranslationTable() is the way to it. It has no key and no index.
constexpr TTable kTranslationTable = {"vesora_fra", 0, kTraduccion, "", {}, {}};

// Goes through the items in declared order and returns the first whose Name equals the wanted one
// without regard to case. Any type with a Name will do. The pointer leads into the constant
// arrays, so it stays valid for the whole run and must not be freed.
template <typename T>
const T* FindByName(std::span<const T> items, std::string_view name) {
    for (const T& item : items)
        if (SameText(item.Name, name)) return &item;
    return nullptr;
}

}  // namespace

// Searches the stored fields, the obsolete ones included, so a caller that wants only the fields
// in use has to test Obsolete. On BdDirecc "nombre" finds NOMBRE. A calculated or lookup field
// gives nullptr here and is found by FindDerived.
const TField* TTable::FindField(std::string_view name) const { return FindByName(Fields, name); }
// Index names repeat between tables (IndDescripcion is in the alarms, tasks, cards and diary), so
// an index is looked for within its table.
const TIndex* TTable::FindIndex(std::string_view name) const { return FindByName(Indexes, name); }
const TDerivedField* TTable::FindDerived(std::string_view name) const { return FindByName(Derived, name); }

std::span<const TTable> Tables() { return kTables; }

// Gives nullptr for an unknown name and for the translation table; callers have to test it, as
// ExpectedVersion does.
const TTable* FindTable(std::string_view name) { return FindByName(Tables(), name); }

// 0 has two meanings: the table is unknown, or it is listed without a version of its own.
// "BdDirecc" gives 12; "BdPaises" and a misspelt name both give 0, so a caller that must tell them
// apart has to ask FindTable.
std::uint16_t ExpectedVersion(std::string_view tableName) {
    const TTable* table = FindTable(tableName);
    return table != nullptr ? table->ExpectedVersion : 0;
}

const TTable& TranslationTable() { return kTranslationTable; }

// A declared kind becomes a pair, because the engine tells some kinds apart only by the subtype.
// No default branch is written, so a compiler that checks enumerations can report a kind added
// without its case. PlatformTypeOf has to get the same new case, or the two layers would disagree
// about the field.
TEngineType EngineTypeOf(TFieldKind kind) {
    switch (kind) {
        case K::String: return {TYPE_STRING, SUBTYPE_NONE};
        // Memo, Blob and Graphic share TYPE_BLOB, so code that compares the type alone sees no
        // difference between them.
        case K::Memo: return {TYPE_BLOB, SUBTYPE_MEMO};
        case K::Blob: return {TYPE_BLOB, SUBTYPE_NONE};
        case K::Graphic: return {TYPE_BLOB, SUBTYPE_GRAPHIC};
        case K::Boolean: return {TYPE_BOOLEAN, SUBTYPE_NONE};
        case K::SmallInt: return {TYPE_SMALLINT, SUBTYPE_NONE};
        case K::Integer: return {TYPE_INTEGER, SUBTYPE_NONE};
        // To the engine an auto-increment field is an integer with a subtype, which is why integer
        // fields such as pContacto can hold its values.
        case K::AutoInc: return {TYPE_INTEGER, SUBTYPE_AUTOINC};
        case K::Float: return {TYPE_FLOAT, SUBTYPE_NONE};
        case K::Date: return {TYPE_DATE, SUBTYPE_NONE};
        case K::Time: return {TYPE_TIME, SUBTYPE_NONE};
        case K::TimeStamp: return {TYPE_TIMESTAMP, SUBTYPE_NONE};
    }
    return {TYPE_UNKNOWN, SUBTYPE_NONE};
}

// Here AutoInc has a type of its own, where the engine side has an integer with a subtype.
TFieldType PlatformTypeOf(TFieldKind kind) {
    switch (kind) {
        case K::String: return ftString;
        case K::Memo: return ftMemo;
        case K::Blob: return ftBlob;
        case K::Graphic: return ftGraphic;
        case K::Boolean: return ftBoolean;
        case K::SmallInt: return ftSmallint;
        case K::Integer: return ftInteger;
        case K::AutoInc: return ftAutoInc;
        case K::Float: return ftFloat;
        case K::Date: return ftDate;
        case K::Time: return ftTime;
        case K::TimeStamp: return ftDateTime;
    }
    return ftUnknown;
}

}  // namespace vesora::Schema
