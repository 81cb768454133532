// The common unit's program-wide part and its helpers: the option file's name
// and place, the value lists, the data folders, the backup name, module window
// sizes, the time at an offset, phone numbers and the calculator's currencies.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "foundation/calculator_currency.h"
#include "foundation/date_formats.h"
#include "option_fixture.h"
#include "foundation/options/common_routines.h"
#include "foundation/options/comun.h"
#include "foundation/options/data_folders.h"

namespace vesora {
namespace {

using testing::TScopedEnv;
using testing::TTempFolder;

// Setup is counted: the three Initialize calls here are matched by three Finalize calls at the
// end. MemoMaximizing is set after the second call, so a third call that set the globals up again
// would clear it and show.
TEST(Comun, InitializeSetsTheListsThePathsAndTheDefaults) {
    TTempFolder folder;
    // The data root is derived from XDG_DATA_HOME, so the variable has to point into the temporary
    // folder before the first Initialize. Otherwise the paths below would lie in the user's own
    // data folder.
    TScopedEnv dataHome("XDG_DATA_HOME", folder.Path());
    testing::TFakeEnvironment environment;
    testing::TScriptedBoxes boxes;
    Comun::Initialize(environment, boxes);
    Comun::Initialize(environment, boxes);  // counted, not repeated
    Comun::Globals().MemoMaximizing = true;
    Comun::Initialize(environment, boxes);
    EXPECT_TRUE(Comun::Globals().MemoMaximizing);

    EXPECT_EQ(Comun::ModuleNames().size(), 7u);
    EXPECT_EQ(Comun::ModuleNames()[4], "Tâches");
    EXPECT_EQ(Comun::ModuleNamesSingular()[2], "Adresse");
    EXPECT_EQ(Comun::LegacyCurrencies().size(), 13u);
    EXPECT_EQ(Comun::LegacyCurrencies()[12], "Drachmes Grecs");
    EXPECT_EQ(Comun::YesNo(), (std::vector<std::string>{"Oui", "Non"}));
    EXPECT_EQ(Comun::Sexes()[1], "Femme");
    EXPECT_EQ(Comun::FavouriteKinds().size(), 9u);
    EXPECT_EQ(Comun::FavouriteKinds()[8], "Favoris des utilisateurs");
    EXPECT_TRUE(Comun::EventTypes().empty());
    EXPECT_EQ(Comun::PackFileName(), "Vesora.pak");

    const std::string root = folder.Path() + "/Ulx/VesoraFra";
    EXPECT_EQ(Comun::OptionFilePath(), root + "/Foundation_options_tests.opc");
    // The record already holds its defaults after Initialize, although no file has been read and
    // Loaded() is still false.
    EXPECT_EQ(Comun::Options().edColorTextoResaltado, 0x800000u);
    EXPECT_EQ(Comun::Options().DataFolder.Get(), root + "/Datos");
    EXPECT_FALSE(Comun::OptionStore().Loaded());

    // A first start writes the record into the data root.
    std::filesystem::create_directories(root);
    // True means that the record was older than this version, which a record holding only defaults
    // is.
    EXPECT_TRUE(Comun::LoadOptions());
    EXPECT_EQ(std::filesystem::file_size(Comun::OptionFilePath()), TOptionRecord::Size);

    // After the third Finalize the lists are empty and asking for the store throws instead of
    // returning a stale object.
    for (int i = 0; i < 3; ++i)
        Comun::Finalize();
    EXPECT_TRUE(Comun::ModuleNames().empty());
    EXPECT_THROW(Comun::OptionStore(), Exception);
}

// Only the last extension is replaced, so "x.y.bin" keeps its first dot, and a name without an
// extension gets ".opc" added. The É row needs case changes by character, since that letter takes
// two bytes in UTF-8.
TEST(Comun, TheOptionFileIsNamedAfterTheProgram) {
    const struct {
        const char* program;
        const char* file;
    } cases[] = {
        {"vesora", "Vesora.opc"},
        {"VESORA.EXE", "Vesora.opc"},
        {"ÉSORA", "Ésora.opc"},  // lower-cased, then the first letter raised again
        {"x.y.bin", "X.y.opc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Comun::OptionFileName(c.program), c.file) << c.program;
}

// The encoding after the dot and the modifier after "@" play no part. The ids are Windows language
// ids: 1036 is 0x040C and 2060 is 0x080C, the same primary language 0x0C with another region. A
// bare "de" gets the id of its main region, and names without a known language give 0.
TEST(Comun, LocaleNamesGiveWindowsLanguages) {
    const struct {
        const char* name;
        std::uint32_t id;
    } cases[] = {
        {"fr_FR.UTF-8", 1036}, {"fr_FR.UTF-8@euro", 1036},
        {"fr_BE.UTF-8", 2060}, {"es_ES.UTF-8", 3082},
        {"el_GR.UTF-8", 1032}, {"en_US.UTF-8", 1033},
        {"de", 1031},          {"C", 0},
        {"C.UTF-8", 0},        {"POSIX", 0},
        {"xx_YY", 0},          {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LanguageIdFromLocaleName(c.name), c.id) << c.name;
}

// Letter case does not matter for the pack or the tables. A table needs both the BD prefix and the
// .dat ending, so Notes.dat and BdDirecc.idx do not count.
TEST(DataFolders, ADataDirectoryHoldsTablesOrThePack) {
    TTempFolder folder;
    const struct {
        const char* file;  // created in the folder, "" for none
        bool valid;
    } cases[] = {
        {"Vesora.pak", true}, {"VESORA.PAK", true}, {"BD1.DAT", true},       {"BdDirecc.dat", true},
        {"", false},          {"Notes.dat", false}, {"BdDirecc.idx", false},
    };
    for (const auto& c : cases) {
        // Each case gets a folder of its own, so a file written for one row cannot make a later
        // row valid. The row without a file leaves its folder empty.
        const std::string sub = folder / ("case" + std::string(c.file));
        std::filesystem::create_directories(sub);
        if (*c.file) folder.Write("case" + std::string(c.file) + "/" + c.file, "x");
        EXPECT_EQ(Comun::IsValidDataDirectory(sub), c.valid) << c.file;
    }
    // A folder named like a table is no table.
    std::filesystem::create_directories(folder / "sub/BDx.dat");
    EXPECT_FALSE(Comun::IsValidDataDirectory(folder / "sub"));
    EXPECT_FALSE(Comun::IsValidDataDirectory(""));
}

// With the switch on, the folder stored in the record is ignored and Datos under the working
// directory is expected. With it off, the stored folder wins, and the default comes from
// XDG_DATA_HOME.
TEST(DataFolders, TheLocalSwitchKeepsTheDataBesideTheProgram) {
    TTempFolder folder;
    TScopedEnv dataHome("XDG_DATA_HOME", folder.Path());
    auto record = std::make_unique<TOptionRecord>();
    record->DataFolder.Set("/srv/vesora/Datos");
    const std::string here = std::filesystem::current_path().string();
    EXPECT_EQ(Comun::GetDataDirectory(*record, false), "/srv/vesora/Datos");
    EXPECT_EQ(Comun::GetDataDirectory(*record, true), here + "/Datos");
    EXPECT_EQ(Comun::GetDefaultDataDirectory(true), here + "/Datos");
    EXPECT_EQ(Comun::GetDefaultDataDirectory(false), folder.Path() + "/Ulx/VesoraFra/Datos");
}

// A path to a file stands for the folder that holds it, and the result ends in one slash whether
// or not the input had one. The fallback counts only when the preferred path is empty or does not
// exist.
TEST(DataFolders, ResolveFolderTakesTheFirstThatExists) {
    TTempFolder folder;
    const std::string file = folder.Write("docs/lettre.txt", "x");
    const std::string docs = folder / "docs";
    const struct {
        std::string preferred, fallback, resolved;
    } cases[] = {
        {docs, "/nowhere", docs + "/"},         {docs + "/", "", docs + "/"}, {file, "/nowhere", docs + "/"},
        {folder / "missing", docs, docs + "/"}, {"", file, docs + "/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Comun::ResolveFolder(c.preferred, c.fallback), c.resolved) << c.preferred;
    // With neither path usable the answer is still an existing folder. Which one depends on the
    // machine, so only its form is checked.
    const std::string neither = Comun::ResolveFolder(folder / "missing", "");
    EXPECT_EQ(neither.back(), '/');
    EXPECT_TRUE(std::filesystem::is_directory(neither));
}

TEST(DataFolders, BackupNamesAreDatedUnlessFixed) {
    // The 0.75 is 18:00; the time of day must not reach the name.
    const TDateTime march5 = EncodeDate(2012, 3, 5) + 0.75;
    EXPECT_EQ(Comun::BackupFileName(false, march5), "Sauvegarde Vesora 2012-03-05.bck");
    EXPECT_EQ(Comun::BackupFileName(true, march5), "Sauvegarde Vesora.bck");
    // The backup dialog's choice: 0 (the default) dated, 1 fixed.
    auto record = std::make_unique<TOptionRecord>();
    EXPECT_EQ(Comun::BackupFileName(record->rgNombreFich == 1, march5), "Sauvegarde Vesora 2012-03-05.bck");
}

// The rows fit a width of 600 + (monitor - 640) / 2, held between 600 and 900, and a height of 440
// + (monitor - 640) / 5, held between 440 and 700. Halves round to the even number: 645 gives
// 602.5 and so 602, 647 gives 603.5 and so 604. At 1024 the height is 516.8, rounded to 517.
TEST(DataFolders, ModuleWindowsGrowWithTheMonitor) {
    const struct {
        int monitor, width, height;
    } cases[] = {
        {0, 600, 440},   {640, 600, 440},  {645, 602, 441},  {647, 604, 441},
        {800, 680, 472}, {1024, 792, 517}, {1280, 900, 568}, {2560, 900, 700},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Comun::DefaultModuleWidth(c.monitor), c.width) << c.monitor;
        EXPECT_EQ(Comun::DefaultModuleHeight(c.monitor), c.height) << c.monitor;
    }
}

// The hour wraps at midnight in both directions: 3 - 5 gives 22, 23 + 2 gives 1. Seconds are
// dropped rather than rounded, so 12:59:59 stays at minute 59. A positive offset is shown with its
// sign, zero without one.
TEST(CommonRoutines, TimeAtAnOffsetWrapsWithinTheDay) {
    UtilSistema::SetupDateFormats("dd/MM/yyyy", "HH:mm");
    const TDateTime day = EncodeDate(2012, 3, 5);
    const struct {
        TDateTime now;
        int hours;
        const char* text;
    } cases[] = {
        {day + EncodeTime(3, 0, 0, 0), -5, "22:00 (-5)"},
        {day + EncodeTime(3, 0, 0, 0), 0, "03:00 (0)"},
        {day + EncodeTime(23, 15, 0, 0), 2, "01:15 (+2)"},
        {day + EncodeTime(12, 59, 59, 0), 12, "00:59 (+12)"},
        {day + EncodeTime(1, 0, 0, 0), -12, "13:00 (-12)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Comun::FormatTimeAtOffset(c.hours, c.now), c.text) << c.hours;
}

// Only priorities 0, 1 and 2 have a colour of their own; other values, negative ones included,
// fall back to 0.
TEST(CommonRoutines, PriorityColours) {
    const struct {
        int priority;
        std::uint32_t colour;
    } cases[] = {{0, 0x0000FF}, {1, 0x800000}, {2, 0x008000}, {3, 0}, {5, 0}, {-1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(Comun::PriorityColor(c.priority), c.colour) << c.priority;
}

// A label ends with a colon and a space, so "Portable:06 12" keeps its text, and only the first
// label goes. Both functions get the raw text here. A plus sign is kept only when nothing but
// blanks come before it, which is why the "Bureau: " row loses it.
TEST(CommonRoutines, PhoneNumbersLoseTheirLabelAndPunctuation) {
    const struct {
        const char* text;
        const char* stripped;
        const char* dialable;
    } cases[] = {
        {"Bureau: +33 (0)1 23-45", "+33 (0)1 23-45", "33012345"},
        {" +33 (0)1 23-45 ", " +33 (0)1 23-45 ", "+33012345"},
        {"01 23+45", "01 23+45", "012345"},
        {"Portable:06 12", "Portable:06 12", "0612"},
        {"Fax: Maison: 04", "Maison: 04", "04"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Comun::StripPhoneLabel(c.text), c.stripped) << c.text;
        EXPECT_EQ(Comun::KeepDialableCharacters(c.text), c.dialable) << c.text;
    }
}

TEST(CommonRoutines, DialPhoneDialsTheNumberWithoutItsLabel) {
    // Records each call as "party|number" instead of dialling, so one comparison covers both
    // arguments and the number of calls.
    struct TRecordingDialler : Comun::TPhoneDialler {
        void DialTelefono(const std::string& party, const std::string& number) override {
            calls.push_back(party + "|" + number);
        }
        std::vector<std::string> calls;
    } dialler;
    Comun::DialPhone(dialler, " Jeanne Martin ", "");
    EXPECT_TRUE(dialler.calls.empty());
    // The name arrives trimmed and the number without its label, but the spaces inside the number
    // stay.
    Comun::DialPhone(dialler, " Jeanne Martin ", "Domicile: 01 23 45 67 89");
    EXPECT_EQ(dialler.calls, std::vector<std::string>{"Jeanne Martin|01 23 45 67 89"});
}

TEST(CommonRoutines, TheCalculatorTakesTheRecordsCurrencies) {
    auto record = std::make_unique<TOptionRecord>();
    record->cbNombreMoneda.Set("Euros");
    record->cbNombreDivisa.Set("Drachmes Grecs");
    record->edIdentDivisa.Set("Δρχ");
    record->edFactorDivisa = 340.75;
    Comun::LoadCurrencySettings(*record, "€");
    // This is a reference to the calculator's shared settings, so the second load further down
    // shows through it without another fetch.
    const UtilSistema::trInfoCalculadora& info = UtilSistema::CalculatorCurrencyInfo();
    EXPECT_EQ(info.OwnCurrencyName, "Euros");
    EXPECT_EQ(info.ForeignCurrencyName, "Drachmes Grecs");
    EXPECT_EQ(info.OwnCurrencySymbol, "€");
    EXPECT_EQ(info.ForeignCurrencySymbol, "Δρχ");
    EXPECT_EQ(info.Factor, 340.75);
    // A factor that is no number (a damaged file) converts one for one.
    record->edFactorDivisa = std::numeric_limits<double>::quiet_NaN();
    Comun::LoadCurrencySettings(*record, "€");
    EXPECT_EQ(info.Factor, 1.0);
    // The settings outlive this test, so they are put back for the tests that run after it in the
    // same process.
    UtilSistema::ResetCurrencyInfo(UtilSistema::CalculatorCurrencyInfo());
}

}  // namespace
}  // namespace vesora
