// The process's option record, its store, the value lists and the globals.
#include "foundation/options/comun.h"

#include <memory>

#include "foundation/folders.h"
#include "foundation/text_utils.h"
#include "platform/os/exceptions.h"
#include "foundation/options/data_folders.h"

namespace vesora::Comun {
namespace {

// The order matters: a name is found by its position after splitting, and the same position in the
// singular list below names the same module. A new module needs an entry at the same place in
// both.
constexpr char kModuleNames[] = "Aucune;Calendrier;Adresses;Alarmes;Tâches;Fiches;Journal";
constexpr char kModuleNamesSingular[] = "Aucune;Calendrier;Adresse;Alarme;Tâche;Fiche;Journal";
constexpr char kYesNo[] = "Oui;Non";
constexpr char kSexes[] = "Homme;Femme";
constexpr char kFavouriteKinds[] =
    "Enregistrements du programme;Groupes du programme;Répertoires;Programmes;Documents;Téléphones;"
    "Adresses Web;Adresses e-mail;Favoris des utilisateurs";

// What Initialize sets up and Finalize tears down.
struct TUnitState {
    // Initialize calls not yet matched by a Finalize.
    int References = 0;
    std::unique_ptr<TOptionStore> Store;
    std::string OptionFilePath;
    std::string PackFileName;
    std::vector<std::string> ModuleNames, ModuleNamesSingular, LegacyCurrencies, YesNo, Sexes, FavouriteKinds;
    std::vector<TEventType> EventTypes;
    TGlobals Globals;
};

TUnitState& Unit() {
    static TUnitState state;
    return state;
}

std::vector<std::string> Split(std::string_view text) {
    std::vector<std::string> list;
    UtilSistema::SplitSemicolonList(text, list);
    return list;
}

}  // namespace

// The record is kept apart from the unit state, so Finalize does not destroy it and references to
// it stay valid. The store works on this same object.
TOptionRecord& Options() {
    static TOptionRecord record;
    return record;
}

void Initialize(TOptionEnvironment& environment, Avisos::TMessageBoxes& boxes) {
    TUnitState& unit = Unit();
    // Only the first call sets things up. Later ones just raise the count, and their environment
    // and boxes are not used.
    if (unit.References++ > 0) return;
    unit.Globals = TGlobals{};
    unit.ModuleNames = Split(kModuleNames);
    unit.ModuleNamesSingular = Split(kModuleNamesSingular);
    unit.LegacyCurrencies.clear();
    for (const TCurrencyRow& currency : CurrencyTable())
        unit.LegacyCurrencies.emplace_back(currency.Name);
    unit.YesNo = Split(kYesNo);
    unit.Sexes = Split(kSexes);
    unit.FavouriteKinds = Split(kFavouriteKinds);
    unit.EventTypes.clear();
    // The path must be known before the store is built, since the store receives it.
    unit.OptionFilePath =
        UtilSistema::JoinPath(GetDataRoot(), OptionFileName(UtilSistema::GetProgramFileName(true)));
    unit.Store = std::make_unique<TOptionStore>(Options(), unit.OptionFilePath, environment, boxes);
    // Only the defaults are set here; reading the option file is left to LoadOptions.
    unit.Store->SetOptionDefaults();
    unit.PackFileName = MakePackFileName();
}

void Finalize() {
    TUnitState& unit = Unit();
    // A call without a matching Initialize does nothing, and the count never drops below 0. After
    // two Initialize calls the first Finalize takes it from 2 to 1 and returns; the second reaches
    // 0 and goes on.
    if (unit.References == 0 || --unit.References > 0) return;
    // Assigning a fresh state destroys the store and empties the lists and paths. A reference
    // obtained from OptionStore must not be used after this.
    unit = TUnitState{};
}

TOptionStore& OptionStore() {
    TUnitState& unit = Unit();
    // Raised before the first Initialize and again after the last Finalize; LoadOptions and
    // SaveOptions pass through here and raise it too.
    if (!unit.Store) throw Exception("Comun.Initialize has not run");
    return *unit.Store;
}

const std::string& OptionFilePath() {
    return Unit().OptionFilePath;
}

std::string OptionFileName(std::string_view programFileName) {
    std::string name(programFileName);
    const std::size_t dot = name.rfind('.');
    // Only the last extension goes: "agenda.exe" ends as "Agenda.opc", and "my.app.exe" loses just
    // ".exe". A name whose only dot is its first character is kept whole, as it would otherwise
    // become empty.
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    // Capitalizing must come last, because lower-casing afterwards would undo it.
    return UtilSistema::CapitalizeFirst(UtilSistema::LowerCaseAccented(name + ".opc"));
}

const std::string& PackFileName() {
    return Unit().PackFileName;
}

bool LoadOptions() {
    return OptionStore().LoadOptions();
}
void SaveOptions() {
    OptionStore().SaveOptions();
}

const std::vector<std::string>& ModuleNames() {
    return Unit().ModuleNames;
}
const std::vector<std::string>& ModuleNamesSingular() {
    return Unit().ModuleNamesSingular;
}
const std::vector<std::string>& LegacyCurrencies() {
    return Unit().LegacyCurrencies;
}
const std::vector<std::string>& YesNo() {
    return Unit().YesNo;
}
const std::vector<std::string>& Sexes() {
    return Unit().Sexes;
}
const std::vector<std::string>& FavouriteKinds() {
    return Unit().FavouriteKinds;
}
// Unlike the lists above, this one is handed out for change. It is empty after the first
// Initialize and is emptied again by the last Finalize.
std::vector<TEventType>& EventTypes() {
    return Unit().EventTypes;
}
// Callers may change these values; they return to their defaults at the first Initialize and the
// last Finalize.
TGlobals& Globals() {
    return Unit().Globals;
}

}  // namespace vesora::Comun
