// The main window's commands and menus.
#include "app/main_actions.h"

#include <cstring>

namespace vesora {
namespace {

// Holds the main window's commands and menu entries as constant tables and answers lookups on
// them. A caller takes a whole table as a span and builds its actions or menus from the rows, or
// asks for a single caption by name. The two module functions turn a module number into a command
// name, and each non-empty name they return is also the Name of a row in kActions, so the strings
// must be changed in both places together. Nothing here is modified at run time, so the calls may
// come in any order.
constexpr TMainActionDef kActions[] = {
    {"AccConectarRed", "Conectar", "Conectar con el servidor de datos", "", 240010, -1},
    {"AccDesconectarRed", "Desconectar", "Desconectar del servidor de datos", "", 240010, -1},
    {"AccCalendario", "&Calendario", "Calendario|Abrir el calendario", "", 3110, 1},
    {"AccDireccion", "&Direcciones", "Direcciones|Abrir la agenda de direcciones", "", 3210, 2},
    {"AccAvisos", "A&larmas", "Alarmas|Abrir las alarmas", "", 3310, 3},
    {"AccTareas", "&Tareas", "Tareas|Abrir las tareas", "", 3410, 4},
    {"AccFichas", "&Fichas", "Fichas|Abrir las fichas", "", 3810, 5},
    {"AccDiario", "&Diario", "Diario|Abrir el diario", "", 3510, 6},
    {"AccNuevaDireccion", "Nueva &dirección", "Nueva dirección|Añadir una nueva dirección", "", 3220, 2},
    {"AccNuevoAviso", "Nueva a&larma", "Nueva alarma|Añadir una nueva alarma", "", 3320, 3},
    {"AccNuevaTarea", "Nueva &tarea", "Nueva tarea|Añadir una nueva tarea", "", 3420, 4},
    {"AccNuevaFicha", "Nueva &ficha", "Nueva ficha|Añadir una nueva ficha", "", 3820, 5},
    {"AccNuevoDiario", "Nueva entrada de d&iario", "Nueva entrada de diario|Añadir una entrada al diario", "", 3510, 6},
    {"AccConfigImpresora", "Configurar &impresora...", "Configurar impresora|Configurar la impresora", "", 0, -1},
    {"AccSalir", "&Salir", "Salir|Salir del programa", "", 215, 8},
    {"AccBuscar", "&Buscar...", "Buscar|Buscar un texto en el módulo activo", "Ctrl+F", 2470, -1},
    {"AccRepBuscar", "&Repetir búsqueda", "Repetir búsqueda|Buscar de nuevo el mismo texto", "Ctrl+R", 2470, -1},
    {"AccLocalizar", "&Localizar un registro", "Localizar un registro|Localizar un registro por su descripción", "Ctrl+L", 2475, -1},
    {"AccCut", "Cor&tar", "Cortar|Cortar la selección", "Ctrl+X", 215, -1},
    {"AccCopy", "&Copiar", "Copiar|Copiar la selección", "Ctrl+C", 215, -1},
    {"AccPaste", "&Pegar", "Pegar|Pegar el portapapeles", "Ctrl+V", 215, -1},
    {"AccOpciones", "&Opciones...", "Opciones|Opciones del programa", "Ctrl+O", 4105, 7},
    {"AccOrtografia", "Opciones de ortografía", "Configuración de las opciones de ortografía", "", 4210, -1},
    {"AccBackup", "Copia de &seguridad...", "Copia de seguridad|Hacer una copia de seguridad de los datos", "", 420, -1},
    {"AccRestore", "&Restaurar una copia...", "Restaurar|Restaurar una copia de seguridad", "", 430, -1},
    {"AccHistorialCompleto", "&Historial completo", "Historial completo|Ver el historial de todos los registros", "", 480, -1},
    {"AccMsgUsr", "&Mensajes de red", "Mensajes de red|Mensajes entre los usuarios de la red", "", 4602, 14},
    {"AccNoticias", "&Noticias", "Noticias|Ver las noticias", "", 47020, -1},
    {"AccSincronizarPDA", "Sincronizar &PocketPC", "Sincronizar PocketPC|Sincronizar los datos con el PocketPC", "", 458, -1},
    {"AccPasswords", "&Páginas web protegidas", "Páginas web protegidas|Lista de las páginas web protegidas", "", 456, -1},
    {"AccWPTools", "&Procesador de textos", "Procesador de textos|Abrir el procesador de textos", "", 470, -1},
    {"AccHojaCalc", "&Hoja de cálculo", "Hoja de cálculo|Abrir la hoja de cálculo", "", 47030, -1},
    {"AccVerImagenes", "&Visor de imágenes", "Visor de imágenes|Ver las imágenes del registro", "", 47011, -1},
    {"AccEnviarSmsWeb", "Enviar SMS por &web", "Enviar SMS por web|Enviar un SMS por una pasarela web", "", 0, -1},
    {"AccEnviarSms", "Enviar SMS por &teléfono", "Enviar SMS por teléfono|Enviar un SMS por un teléfono GSM", "", 0, -1},
    {"AccCalculosFinancieros", "Cálculos &financieros", "Cálculos financieros|Préstamos, inversiones y amortizaciones", "", 435, -1},
    {"AccReloj", "&Reloj", "Reloj|Mostrar el reloj", "", 440, -1},
    {"AccCalculadora", "&Calculadora", "Calculadora|Abrir la calculadora", "", 450, -1},
    {"AccCalculadoraWin", "Calculadora del &sistema", "Calculadora del sistema|Abrir la calculadora del sistema", "", 0, -1},
    {"AccBlocNotas", "&Bloc de notas", "Bloc de notas|Abrir el bloc de notas", "", 0, -1},
    {"AccEditarFiestas", "&Días festivos", "Días festivos|Editar los días festivos", "", 510, -1},
    {"AccEditarGrupos", "&Grupos de direcciones", "Grupos de direcciones|Editar los grupos de direcciones", "", 510, -1},
    {"AccEditarCategorias", "&Categorías", "Categorías|Editar las categorías de las direcciones", "", 510, -1},
    {"AccEditarDireccCampos", "Campos de &usuario", "Campos de usuario|Editar los nombres de los campos de usuario", "", 510, -1},
    {"AccEditarDireccSaludos", "&Saludos", "Saludos|Editar los saludos", "", 510, -1},
    {"AccEditarDireccSufijos", "S&ufijos", "Sufijos|Editar los sufijos", "", 510, -1},
    {"AccEditarPaises", "&Países", "Países|Editar los países", "", 510, -1},
    {"AccEditarEventosImg", "&Tipos de eventos", "Tipos de eventos|Editar los tipos de eventos", "", 510, -1},
    {"AccEditarFichasGrupos", "Grupos de &fichas", "Grupos de fichas|Editar los grupos de fichas", "", 510, -1},
    {"AccEditarFavoritosGrupos", "Grupos de favoritos", "Grupos de favoritos|Editar los grupos de favoritos", "", 0, -1},
    {"AccEditarHistorialGrupos", "Grupos de historial", "Grupos de historial|Editar los grupos del historial", "", 0, -1},
    {"AccReordenarDirecciones", "&Direcciones", "Reordenar direcciones|Reordenar la base de datos de direcciones", "", 520, -1},
    {"AccReordenarFichas", "&Fichas", "Reordenar fichas|Reordenar la base de datos de fichas", "", 520, -1},
    {"AccCompactar", "Reindexar y &compactar...", "Reindexar y compactar|Reindexar y compactar las bases de datos", "", 530, -1},
    {"AccReparar", "Re&parar las bases de datos...", "Reparar|Reparar las bases de datos", "", 532, -1},
    {"AccVaciarBD", "&Vaciar una base de datos...", "Vaciar|Vaciar una base de datos", "", 540, -1},
    {"AccMosaicoHorizontal", "Mosaico &horizontal", "Mosaico horizontal|Colocar las ventanas en mosaico horizontal", "", 0, -1},
    {"AccMosaicoVertical", "Mosaico &vertical", "Mosaico vertical|Colocar las ventanas en mosaico vertical", "", 0, -1},
    {"AccVentanasCascada", "&Cascada", "Cascada|Colocar las ventanas en cascada", "", 0, -1},
    {"AccArreglarVentanas", "&Organizar iconos", "Organizar iconos|Organizar los iconos de las ventanas", "", 0, -1},
    {"AccMinimizarVentanas", "&Minimizar todas", "Minimizar todas|Minimizar todas las ventanas", "", 0, -1},
    {"AccRestaurarVentanas", "R&estaurar minimizadas", "Restaurar minimizadas|Restaurar las ventanas minimizadas", "", 0, -1},
    {"AccCerrarVentanaActiva", "Ce&rrar", "Cerrar|Cerrar la ventana activa", "", 0, -1},
    {"AccCerrarTodas", "Cerrar &todas", "Cerrar todas|Cerrar todas las ventanas", "", 0, -1},
    {"AccCentrarVentanaPrograma", "Ce&ntrar la ventana del programa", "Centrar|Centrar la ventana del programa", "", 0, -1},
    {"AccBarraTareas", "Minimizar como &icono", "Minimizar como icono|Minimizar el programa en la barra de tareas", "Ctrl+I", 0, -1},
    {"AccGuiaRapida", "&Guía rápida", "Guía rápida|Ver la guía rápida", "", 0, -1},
    {"AccFaq", "&Preguntas frecuentes", "Preguntas frecuentes|Ver las preguntas frecuentes", "", 0, -1},
    {"AccAcercaDe", "&Acerca de...", "Acerca de|Información sobre el programa", "", 0, 0},
    {"AccF1", "Ayuda", "Ayuda del programa", "F1", 0, -1},
};

// Name is the key here, not Caption: "&Restaurar" belongs to both OpcRestaurarModulo and
// OpcBarraTareasRestaurar, and "Fav&oritos" to OpcFavPpal and OpcFavIcono. Names must therefore
// stay unique, because the lookup below stops at the first match. The list is flat and records no
// parent, so which entry sits under which menu can't be read from it. An ampersand marks the
// mnemonic letter, and some captions, such as "?", have none.
constexpr TMainMenuDef kMenus[] = {
    {"OpcFicheros", "&Archivo"},
    {"OpcConexionRed", "Conexión con el servidor"},
    {"OpcFunciones", "&Módulos"},
    {"OpcNuevoRegistro", "&Nuevo registro"},
    {"Edit1", "&Edición"},
    {"Ver1", "Ve&r"},
    {"OpcVerBotonera", "Barra de &botones"},
    {"OpcVerNavegacion", "Panel de &navegación"},
    {"OpcVerModulosAbiertos", "Barra de &módulos abiertos"},
    {"OpcVerBarraEstado", "Barra de &estado"},
    {"OpcFavPpal", "Fav&oritos"},
    {"Herramientas1", "&Herramientas"},
    {"OpcMsgUsr", "&Mensajes de red"},
    {"OpcMantenimiento", "&Utilidades"},
    {"OpcEditarBDAux", "&Editar bases de datos auxiliares"},
    {"OpcEditarBdAuxDirecciones", "Bases de datos de direcciones"},
    {"OpcReordenar", "&Reordenar bases de datos"},
    {"Internet1", "&Internet"},
    {"PginadepresentacinUlx1", "Página de presentación Ulx"},
    {"OpcPaginaProducto", "Página del programa"},
    {"Soportetcnico1", "Soporte técnico"},
    {"Ventanas", "&Ventanas"},
    {"Help1", "?"},
    {"Contents1", "&Contenido"},
    {"Index1", "&Índice"},
    {"OpcRestaurarModulo", "&Restaurar"},
    {"OpcMinimizarModulo", "&Minimizar"},
    {"OpcMaximizarModulo", "Ma&ximizar"},
    {"Cerrar1", "&Cerrar"},
    {"OpcSiguienteModulo", "&Siguiente"},
    {"OpcBarraTareasRestaurar", "&Restaurar"},
    {"OpcBarraTareasCerrar", "&Salir"},
    {"OpcFavIcono", "Fav&oritos"},
    {"OpcNuevoRegistroTaskbar", "&Nuevo registro"},
    {"OpcMsgUsrTaskbar", "&Mensajes de red"},
};

}  // namespace

// The span points straight at the static table, so it stays valid for the whole run and its length
// follows when a row is added. Rows are filled by position and the first four fields are all
// strings, so swapping a caption and a hint still compiles. A hint is usually a short and a long
// text split by "|", but AccF1 and AccConectarRed have no bar, so a reader must cope with both
// forms. Picture 0 is a real index, used by AccAcercaDe; test for -1 to find rows without a
// picture.
std::span<const TMainActionDef> MainActionDefs() { return kActions; }
// This is a view too, with nothing to free. Its rows share no name with kActions, so actions and
// plain menu entries can be registered under their names without clashing.
std::span<const TMainMenuDef> MainMenuDefs() { return kMenus; }

// Searches kMenus alone, so the name of an action such as "AccSalir" yields an empty string even
// though that action has a caption. The result still contains its ampersand: "OpcVerBotonera"
// gives "Barra de &botones". It points to a literal, which the caller must not free.
const char* MainMenuCaption(const char* name) {
    // strcmp compares the characters, since equal names may lie at different addresses. The match
    // is case sensitive, and name must not be null because strcmp reads through it.
    for (const TMainMenuDef& menu : kMenus)
        if (std::strcmp(menu.Name, name) == 0) return menu.Caption;
    // An empty string instead of null lets the caller use the result as text without a check. No
    // row has an empty caption, so this value always means that the name is unknown.
    return "";
}

// Gives the command that opens a module; 3 gives "AccAvisos", for example. For these six commands
// the picture index in kActions equals the module number, and the new-record commands reuse the
// same index.
const char* ModuleActionName(int module) {
    // The empty entry at index 0 lets the module number serve as the index without subtracting
    // one. The order is that of the module numbers, so inserting a name in the middle would shift
    // the modules after it.
    static const char* const names[] = {"", "AccCalendario", "AccDireccion", "AccAvisos",
                                        "AccTareas", "AccFichas", "AccDiario"};
    // The range is tested before the array is read, so 0, -1 and 7 give an empty string and never
    // index outside it. A further module would need both a new entry and a higher upper bound.
    return module >= 1 && module <= 6 ? names[module] : "";
}

// An empty result has two meanings here: the number is out of range, or the module has no
// new-record command. A caller should test for it before looking up an action by this name.
const char* NewRecordActionName(int module) {
    // Two empty entries lead the list: index 0 is padding, while index 1 belongs to a real module.
    // Dropping the second would make module 2 return "AccNuevoAviso" instead of
    // "AccNuevaDireccion".
    static const char* const names[] = {"", "", "AccNuevaDireccion", "AccNuevoAviso",
                                        "AccNuevaTarea", "AccNuevaFicha", "AccNuevoDiario"};
    // Module 1 passes this test and gets its empty string from the array; 8 fails it and gets the
    // literal.
    return module >= 1 && module <= 6 ? names[module] : "";
}

}  // namespace vesora
