// The data module's datasets, one row each.
#include "data/module_datasets.h"

#include "platform/os/text_case.h"

namespace vesora {

namespace {

using K = TModuleDataSetKind;

// A module query: live, filtering without regard to case, with the fields and
// derived fields of its table and the lock-error rules.
constexpr TModuleDataSet ModuleQuery(std::string_view name, std::string_view sql, std::string_view table,
                                     std::string_view dataSource, std::intptr_t tag = 0) {
    // Members left out keep the defaults of TModuleDataSet: no index, no filter, not exclusive,
    // calculated fields on. Designated initialisers must follow the declaration order of the
    // struct, so a member moved there has to move here as well. Tag is 0 unless the row gives one;
    // the two calendar queries and QryAlarmas pass 1.
    return {.Name = name,
            .Kind = K::Query,
            .Source = sql,
            .SchemaTable = table,
            .RequestLive = true,
            .Tag = tag,
            .Derived = true,
            .CaseInsensitiveFilter = true,
            .EditErrors = true,
            .DataSource = dataSource};
}

// Four text arguments of the same type stand side by side, so the compiler accepts them in a wrong
// order. The second is the name the table is opened by, the third the schema name that selects its
// fields: TblGrupos has "BdGrupos.DAT" and "BdGrupos". An empty index or data source means none.
// Most rows rely on the defaults of the last two: no derived fields, and lock-error rules on.
constexpr TModuleDataSet Table(std::string_view name, std::string_view tableName, std::string_view table,
                               std::string_view index, std::string_view dataSource, bool derived = false,
                               bool errors = true) {
    return {.Name = name,
            .Kind = K::Table,
            .Source = tableName,
            .SchemaTable = table,
            .IndexName = index,
            .Derived = derived,
            .EditErrors = errors,
            .DataSource = dataSource};
}

// The parents of history notes: every record that has notes, with its module
// number, key and title, into a table of the engine's memory database.
constexpr std::string_view kParentsOfHistory =
    "select 2 as IdFuncion, IdRegistro, Nombre as sNombre \n"
    "into \"\\memory\\BdPadresHistorial\"\n"
    "from BdDirecc\n"
    "where NumHistoriales > 0\n"
    "union all \n"
    "select 3 as IdFuncion, IdRegistro, Descripcion as sNombre \n"
    "from BdAvisos\n"
    "where NumHistoriales > 0\n"
    "union all \n"
    "select 4 as IdFuncion, IdRegistro, Descripcion as sNombre \n"
    "from BdTareas\n"
    "where NumHistoriales > 0\n"
    "union all \n"
    "select 5 as IdFuncion, IdRegistro, Descripcion as sNombre \n"
    "from BdFichas\n"
    "where NumHistoriales > 0\n"
    "union all \n"
    "select 6 as IdFuncion, IdRegistro, Descripcion as sNombre \n"
    "from BdDiario\n"
    "where NumHistoriales > 0\n"
    "order by sNombre";

// Works on a copy taken by value and returns it, as the two functions below do, so the calls nest
// inside the constant table and the other members pass through unchanged.
constexpr TModuleDataSet WithFilter(TModuleDataSet dataSet, std::string_view filter) {
    dataSet.Filter = filter;
    // Text and switch are set together, so a row made this way starts with its filter on.
    // QryAlarmas thus keeps the plain "select * from BdAvisos" and narrows it to active alarms by
    // the filter. A rebuild replaces only the SQL lines and does not set the filter.
    dataSet.Filtered = true;
    return dataSet;
}
// Used for TblFavoritos alone, inside Local: the row is built by Table, then marked exclusive,
// then marked local.
constexpr TModuleDataSet Exclusive(TModuleDataSet dataSet) {
    dataSet.Exclusive = true;
    return dataSet;
}
// The user's own favourites and the users seen on the local network stay on
// this computer's data, whichever data the other datasets use.
constexpr TModuleDataSet Local(TModuleDataSet dataSet) {
    // Four rows carry this mark: TblFavoritos, TblFavGrupos, TblMsgUsr and TblMsgUsrDlg.
    dataSet.LocalDatabase = true;
    return dataSet;
}

// The row order is the order in which the datasets are made, so moving a row changes that too.
// Names must differ by more than case, because a search returns the first match, and other code
// finds datasets by these names as text. Several rows may open one table: BdAvisos serves
// QryAvisos, QryAvisosCal and QryAlarmas, each with its own settings. Rows without a schema table,
// such as QryCalendario, get no fields from the schema, and QryAux also starts without SQL.
constexpr TModuleDataSet kDataSets[] = {
    ModuleQuery("QryDireccion", "select * from BdDirecc", "BdDirecc", "DsDireccion"),
    ModuleQuery("QryTareas", "select * from BdTareas", "BdTareas", "DsTareas"),
    ModuleQuery("QryTareasCal", "select * from BdTareas", "BdTareas", "DsTareasCal", 1),
    ModuleQuery("QryAvisos", "select * from BdAvisos", "BdAvisos", "DsAvisos"),
    ModuleQuery("QryAvisosCal", "select * from BdAvisos", "BdAvisos", "DsAvisosCal", 1),
    WithFilter(ModuleQuery("QryAlarmas", "select * from BdAvisos", "BdAvisos", "DsAlarmas", 1), "fActivo = True"),
    ModuleQuery("QryDiario", "select * from BdDiario", "BdDiario", "DsDiario"),
    ModuleQuery("QryFichas", "select * from BdFichas", "BdFichas", "DsFichas"),
    {.Name = "QryCalendario", .Kind = K::Query, .RequestLive = true, .CaseInsensitiveFilter = true,
     .DataSource = "DsCalendario"},
    {.Name = "QryCalendarioHoy", .Kind = K::Query, .RequestLive = true, .CaseInsensitiveFilter = true,
     .DataSource = "DsCalendarioHoy"},
    {.Name = "QryPadresHistorial", .Kind = K::Query, .Source = kParentsOfHistory, .CaseInsensitiveFilter = true,
     .EditErrors = true, .DataSource = "DsPadresHistorial"},
    {.Name = "QryAux", .Kind = K::Query, .AutoCalcFields = false},
    Table("TblGrupos", "BdGrupos.DAT", "BdGrupos", "", "DsGrupos"),
    Table("TblFichasGrupos", "BdFichasGrupos.DAT", "BdFichasGrupos", "", "DsFichasGrupos"),
    Table("TblCategorias", "BdCategorias.DAT", "BdCategorias", "", "DsCategorias"),
    Table("TblPaises", "BdPaises.DAT", "BdPaises", "IndPais", "DsPaises"),
    Table("TblDireccSaludos", "BdDireccSaludos", "BdDireccSaludos", "IndNombre", "DsDireccSaludos"),
    Table("TblDireccSufijos", "BdDireccSufijos", "BdDireccSufijos", "IndNombre", "DsDireccSufijos"),
    Table("TblDireccCampos", "BdDireccCampos.DAT", "BdDireccCampos", "IndNombreCampo", "DsDireccCampos"),
    Table("TblLuDirecciones", "BdDirecc", "BdDirecc", "IndNombre", "DsLuDirecciones"),
    Table("TblFiestas", "BdFiestas.DAT", "BdFiestas", "", "DsFiestas", true),
    Local(Exclusive(Table("TblFavoritos", "BdFavoritos.dat", "BdFavoritos", "IndAccesos", "DsFavoritos", true))),
    Local(Table("TblFavGrupos", "BdFavoritosGrupos.DAT", "BdFavoritosGrupos", "", "DsFavGrupos", true)),
    Table("TblComodines", "BdComodines", "BdComodines", "", "", true),
    Table("TblHistorial", "BdHistorial", "BdHistorial", "IndFecha", "", true),
    Table("TblHistorialBorrar", "BdHistorial.dat", "BdHistorial", "IndFecha", ""),
    Table("TblHistorialGrupos", "BdHistorialGrupos.DAT", "BdHistorialGrupos", "", "DsHistorialGrupos"),
    Table("TblWebsSms", "BdWebsSms.DAT", "BdWebsSms", "", "", true),
    Local(Table("TblMsgUsr", "BdMsgUsr", "BdMsgUsr", "IndNombre", "DsMsgUsr", false, false)),
    Local(Table("TblMsgUsrDlg", "BdMsgUsr", "BdMsgUsr", "IndNombre", "", false, false)),
    Table("TblMsgMsg", "BdMensajes", "BdMensajes", "IndFecha", "DsMsgMsg", true, false),
    Table("TblMsgBroad", "BdMsgBroad", "BdMsgBroad", "IndUsuario", "DsMsgBroad", false, false),
    Table("TblEventosImg", "BdEventosImg", "BdEventosImg", "IndEvento", "DsEventosImg"),
    Table("TblEventosEdit", "BdEventosImg", "BdEventosImg", "IndEvento", "", true),
    Table("TblNoticias", "BdNoticias", "BdNoticias", "IndFecha", "DsNoticias", true),
    Table("TblBlobs", "BdBlobs", "BdBlobs", "", ""),
    Table("TblRedUsuarios", "BdRedUsuarios", "BdRedUsuarios", "", ""),
    Table("TblRedConfig", "BdRedConfig", "BdRedConfig", "", ""),
};

}  // namespace

// The span views the constant array itself, so it stays valid for the whole run and nothing is
// copied.
std::span<const TModuleDataSet> ModuleDataSets() { return kDataSets; }

// Walks the rows from the top and compares without regard to case, so "tblpaises" finds TblPaises.
// The result points into the constant table: callers must not delete it, and may keep it as long
// as they like.
const TModuleDataSet* FindModuleDataSet(std::string_view name) {
    for (const TModuleDataSet& dataSet : kDataSets)
        if (SameText(dataSet.Name, name)) return &dataSet;
    // An unknown name is an ordinary outcome and raises nothing, so callers have to test the
    // pointer.
    return nullptr;
}

}  // namespace vesora
