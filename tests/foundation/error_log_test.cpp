// The exception handler: what each kind of failure shows, the bytes of a log
// entry, a log that cannot be written, the pre-filter, a handler whose own
// box fails, and the program-wide hook.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <stdexcept>
#include <system_error>

#include "engine/core/data_engine.h"
#include "foundation/appearance.h"
#include "foundation/date_formats.h"
#include "foundation/error_log.h"
#include "foundation/folders.h"
#include "platform/db/variant.h"
#include "platform/os/date_time.h"
#include "platform/os/exception_handler.h"
#include "platform/os/formatting.h"
#include "platform/os/string_list.h"
#include "scripted_boxes.h"
#include "temp_folder.h"
#include "tests/platform/db/memory_dataset.h"

namespace vesora {
namespace {

using namespace testing;
using Excepciones::tExcepcion;

// Gets a genuine engine error by letting TDataEngine raise it, so the tests compare against the
// text the engine builds itself. It is returned by value because both the caught object and the
// local engine end with this call. If RaiseError came back without throwing, the logic_error would
// fail the calling test.
EVdbEngineError EngineError(TErrorCode code) {
    TDataEngine engine;
    try {
        engine.RaiseError(code, {.TableName = "BdDirecc"});
    } catch (const EVdbEngineError& e) {
        return e;
    }
    throw std::logic_error("no engine error");
}

// Gives each test its own folder, scripted boxes and handler. The handler keeps a plain pointer to
// the boxes, so they are declared before it and outlive it: members are destroyed in reverse
// order.
class ErrorLog : public ::testing::Test {
protected:
    // Everything variable in a log entry is pinned here: the folder it goes to, the date format
    // and the clock. Without this, Header() could not predict the entry's first line.
    void SetUp() override {
        UtilSistema::AppearanceSettings().DataFolderOverride = folder.Path();
        handler.Boxes = &boxes;
        UtilSistema::SetupDateFormats("dd/MM/yyyy", "HH:mm");
        // With the formats set above, this moment prints as 04/03/2012 09:05: day before month,
        // and both padded to two digits.
        handler.Now = [] { return EncodeDate(2012, 3, 4) + EncodeTime(9, 5, 0, 0); };
    }
    // The settings are shared by the whole program and outlive the fixture, so an override left in
    // place would send later tests to this test's folder.
    void TearDown() override { UtilSistema::AppearanceSettings().DataFolderOverride.clear(); }

    std::string Log() const { return ReadFile(tExcepcion::LogFilePath()); }
    // Computer and user names come from the same queries at run time, so the expected header holds
    // on whatever machine runs the test.
    std::string Header() const {
        return "***** 04/03/2012 09:05   Pc: " + UtilSistema::QueryComputerName() +
               ", Usuario: " + UtilSistema::QueryUserName() + "\r\n";
    }

    TTempFolder folder;
    TScriptedBoxes boxes;
    tExcepcion handler;
};

TEST_F(ErrorLog, EachKindOfFailureShowsItsFrenchText) {
    struct Case {
        const char* name;
        std::exception_ptr error;
        const char* caller;
        std::string expected;
    };
    // The two codes take different paths: 10258 has a text in the engine's table, while 8709 is
    // known only in the data-access table, so an engine error with that code falls back on its own
    // message.
    const EVdbEngineError locked = EngineError(10258), notInTable = EngineError(8709);
    // The caller's text opens the message, or a standard sentence when it is empty; then come two
    // \r and the body. A known code replaces the body and shows no number. An engine or
    // data-access error without a known text keeps its own and gains the code, as 8709 does in the
    // second case; other failures get no code at all.
    const Case cases[] = {
        {"engine error in the table", std::make_exception_ptr(locked), "Erreur lors de la modification",
         "Erreur lors de la modification\r\rCet enregistrement est en train d'\u00EAtre modifi\u00E9 par un "
         "autre utilisateur"},
        {"engine error missing from the table: the catalogue's French text", std::make_exception_ptr(notInTable), "",
         "L'erreur suivante s'est produite :\r\rAucun enregistrement courant dans la table "
         "\u00AB BdDirecc \u00BB\r\r avec le code d'erreur num\u00E9ro 8709"},
        {"data-access error: 8709 is in its own table only by code, and its code is 0",
         std::make_exception_ptr(EDatabaseError("Champ requis")), "",
         "L'erreur suivante s'est produite :\r\rChamp requis\r\r avec le code d'erreur num\u00E9ro 0"},
        {"any other failure", std::make_exception_ptr(std::runtime_error("Disque plein")), "",
         "L'erreur suivante s'est produite :\r\rDisque plein"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.Shown.clear();
        handler.LogFlag = 0;
        handler.HandleException(c.error, c.caller);
        // An assertion that stops the test, because reading Shown[0] from an empty list would be
        // undefined.
        ASSERT_EQ(boxes.Shown.size(), 1u);
        EXPECT_EQ(boxes.Shown[0].title, "Error");
        EXPECT_EQ(boxes.Shown[0].kind, 0);
        EXPECT_EQ(boxes.Shown[0].message, c.expected);
        // Once handled, the error is forgotten, which lets one handler serve all the cases in
        // turn.
        EXPECT_FALSE(handler.HasError());
    }
    // The lookup needs both kind and code. 10258, which has a text as an engine error, gives an
    // empty string when asked for as a data-access error.
    EXPECT_EQ(Excepciones::KnownErrorBody(Excepciones::ekDatabase, 8709), "Enregistrement non trouv\u00E9");
    EXPECT_EQ(Excepciones::KnownErrorBody(Excepciones::ekDatabase, 10258), "");
    EXPECT_EQ(Excepciones::KnownErrorBody(Excepciones::ekEngine, 11013),
              "On n'a pas pu ouvrir la base de donn\u00E9es, d\u00E9j\u00E0 ouverte par un autre utilisateur.");
}

// Faults of each layer below the windows, as a user's box shows them under a
// caller's French text: the exception's own text is French too, an engine
// error's included, and no English wording of a developer's library is left.
TEST_F(ErrorLog, TheBoxOfAFaultOfAnyLayerIsFrench) {
    // The fault is stored as a call rather than as a ready exception, so it is thrown inside the
    // loop's try block by the real layer, with the text that layer composes.
    struct Case {
        const char* name;
        std::function<void()> fault;
        std::string expected;
    };
    // The last value of the field's description makes it required; posting the appended record
    // without filling it is what raises the error.
    auto requiredField = [] {
        testing::TMemoryDataSet table;
        table.Structure = {{"Nombre", ftString, 20, true}};
        table.Open();
        table.Append();
        table.Post();
    };
    auto integerField = [] {
        testing::TMemoryDataSet table;
        table.Structure = {{"Num", ftInteger}};
        table.Open();
        table.Append();
        table.FieldByName("Num")->SetAsString("12a");
    };
    // Builds a fault to be run later. Code and items are captured by value because the parameters
    // are gone by the time the loop calls the returned function.
    auto engine = [](TErrorCode code, TErrorItems items) {
        return [code, items] {
            TDataEngine engine;
            engine.RaiseError(code, items);
        };
    };
    // The first Add is accepted; the second, with the same text, is the one that must throw.
    auto sortedList = [] {
        TStringList list;
        list.SetDuplicates(TDuplicates::dupError);
        list.SetSorted(true);
        list.Add("Dupont");
        list.Add("Dupont");
    };
    // The expected texts are fragments, looked for anywhere after the caller's sentence. The last
    // case hands the engine an English message, which must not reach the box: only its line and
    // column do.
    const Case cases[] = {
        {"a date that does not exist", [] { EncodeDate(2026, 2, 30); }, "Date incorrecte"},
        {"a typed number", [] { StrToInt("12a"); }, "\u00AB 12a \u00BB n'est pas un nombre entier"},
        {"a typed date", [] { StrToDate("31/02/2024"); }, "\u00AB 31/02/2024 \u00BB n'est pas une date"},
        {"a required field left empty", requiredField, "Le champ \u00AB Nombre \u00BB doit avoir une valeur"},
        {"a text in a number field", integerField,
         "\u00AB 12a \u00BB n'est pas un nombre entier permis pour le champ \u00AB Num \u00BB"},
        {"a value of another kind", [] { Variant(std::string("abc")).AsDateTime(); },
         "Impossible de convertir une valeur de type (String) en type (Date)"},
        {"a list that refuses doubles", sortedList, "La liste n'accepte pas de doublons"},
        {"an engine error without a text of its own",
         engine(10031, {.TableName = "BdDirecc"}), "La table \u00AB BdDirecc \u00BB est d\u00E9j\u00E0 utilis\u00E9e"},
        {"a statement that does not parse",
         engine(VDB_SQLPARSE, {.Message = "Expected column name but instead found x", .Line = 1, .Column = 8}),
         "Erreur de syntaxe dans la requ\u00EAte \u00E0 la ligne 1, colonne 8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.Shown.clear();
        handler.LogFlag = 0;
        try {
            c.fault();
            ADD_FAILURE() << "no fault";
            // Goes on to the next case, since with no fault there is no box to check and the
            // assertion below would end the whole test.
            continue;
        } catch (...) {
            // The call has to stay inside the catch block: std::current_exception() returns null
            // once the exception is no longer being handled.
            handler.HandleException(std::current_exception(), "Impossible d'enregistrer");
        }
        ASSERT_EQ(boxes.Shown.size(), 1u);
        const std::string& shown = boxes.Shown[0].message;
        // rfind with position 0 can match only at the very start, so this is a test for a prefix.
        EXPECT_EQ(shown.rfind("Impossible d'enregistrer\r\r", 0), 0u) << shown;
        EXPECT_NE(shown.find(c.expected), std::string::npos) << shown;
        // The first letter is left out of several fragments so that one entry covers both cases:
        // "annot" finds Cannot and cannot. "rror" is harmless to the French texts, as "erreur"
        // does not contain it.
        for (const char* english : {"not ", "annot", "nvalid", "ould not", "rror", "found", " the ", "Expected"})
            EXPECT_EQ(shown.find(english), std::string::npos) << english << " in " << shown;
    }
}

// One handler records three errors in a row without being cleared; each recording replaces the
// kind and code of the one before.
TEST_F(ErrorLog, CodesComeFromTheEngineOrTheSystem) {
    handler.RecordException(std::make_exception_ptr(EngineError(9729)));
    EXPECT_EQ(handler.Kind(), Excepciones::ekEngine);
    EXPECT_EQ(handler.Code(), 9729);
    // A system_error counts as ekOther, yet its own code value is used.
    handler.RecordException(std::make_exception_ptr(std::system_error(ENOSPC, std::generic_category(), "w")));
    EXPECT_EQ(handler.Kind(), Excepciones::ekOther);
    EXPECT_EQ(handler.Code(), ENOSPC);
    // A plain runtime_error carries no code, so the handler reads errno. It is set directly before
    // the recording because other library calls may change it.
    errno = EACCES;
    handler.RecordException(std::make_exception_ptr(std::runtime_error("x")));
    EXPECT_EQ(handler.Code(), EACCES);
}

TEST_F(ErrorLog, AnEntryHasItsHeaderTextMessageAndCodeInCrLfLines) {
    handler.HandleException(std::make_exception_ptr(EngineError(10258)), "Erreur lors de l'\u00E9dition.");
    // The log holds the exception's own text, not the table's text that the box shows for 10258. A
    // second error raised with the same code supplies it.
    const std::string message = EngineError(10258).what();
    // The comparison is byte for byte. Through HandleException the user text ends in \r\r\n, one
    // \r more than in an entry written directly with WriteErrorLog.
    EXPECT_EQ(Log(), Header() + "Mensaje de usuario: Erreur lors de l'\u00E9dition.\r\r\n" + message +
                         "\r\nC\u00F3digo de Error: 10258\r\n");
    EXPECT_EQ(std::filesystem::path(tExcepcion::LogFilePath()).filename().string().substr(0, 1),
              std::string(1, char(std::toupper(UtilSistema::GetProgramFileName(false)[0]))));
    EXPECT_TRUE(tExcepcion::LogFilePath().ends_with("_errores.txt"));
}

TEST_F(ErrorLog, ADirectEntryCarriesStoredTextOnlyWhileAnErrorIsRecorded) {
    handler.WriteErrorLog("");
    // With an empty text and no recorded error, the entry is its header line alone.
    EXPECT_EQ(Log(), Header());

    handler.RecordException(std::make_exception_ptr(std::system_error(EIO, std::generic_category(), "Panne")));
    // Removing the file first lets the next comparison cover the new entry alone.
    std::remove(tExcepcion::LogFilePath().c_str());
    handler.WriteErrorLog("Table v\u00E9rifi\u00E9e");
    // The text is taken from the handler because what() of a system_error includes wording
    // supplied by the library.
    EXPECT_EQ(Log(), Header() + "Mensaje de usuario: Table v\u00E9rifi\u00E9e\r\n" + handler.ExceptionText() +
                         "\r\nC\u00F3digo de Error: " + std::to_string(EIO) + "\r\n");

    // After Clear the stored message and the code line are both gone, and just the header and the
    // given text are written.
    handler.Clear();
    std::remove(tExcepcion::LogFilePath().c_str());
    handler.WriteErrorLog("Paquet de donn\u00E9es");
    EXPECT_EQ(Log(), Header() + "Mensaje de usuario: Paquet de donn\u00E9es\r\n");
}

TEST_F(ErrorLog, ALogThatCannotBeWrittenAsksTwiceAtMost) {
    // This subfolder is never created, so opening the log in it fails on each attempt.
    UtilSistema::AppearanceSettings().DataFolderOverride = folder / "missing";
    // Answering yes leads to a second attempt and a second question, but a second yes brings no
    // third. Answering no ends it after one question.
    for (bool retry : {true, false}) {
        SCOPED_TRACE(retry);
        boxes.Shown.clear();
        boxes.Answers = {retry, retry};
        handler.WriteErrorLog("x");
        ASSERT_EQ(boxes.Shown.size(), retry ? 2u : 1u);
        EXPECT_EQ(boxes.Shown[0].title, "Enregistrer message d'erreur");
        EXPECT_TRUE(boxes.Shown[0].question);
        boxes.Answers.clear();
    }
}

TEST_F(ErrorLog, APreFilterThatClaimsTheErrorSilencesIt) {
    int asked = 0;
    // The filter holds a reference to the local counter, so the handler must not be used once the
    // test body has ended.
    handler.PreFilter = [&](std::exception_ptr) {
        ++asked;
        return true;
    };
    handler.HandleException(std::make_exception_ptr(std::runtime_error("x")));
    EXPECT_TRUE(boxes.Shown.empty());
    EXPECT_FALSE(std::filesystem::exists(tExcepcion::LogFilePath()));
    EXPECT_EQ(asked, 1);
    // The count stands at 1. The handler's question makes it 2, which is not above 2, so handling
    // goes on; the recording's question makes it 3 and claims the error.
    handler.PreFilter = [&](std::exception_ptr) { return ++asked > 2; };
    handler.HandleException(std::make_exception_ptr(std::runtime_error("x")));
    EXPECT_EQ(asked, 3) << "asked once by the handler and once more by the recording";
}

TEST_F(ErrorLog, AHandlerWhoseBoxFailsLogsAndGoesOn) {
    // Just the message box is replaced; questions still go to the scripted answers. The object
    // lives in the test body, so the handler's pointer to it is valid no longer than that.
    struct TFailingBoxes : TScriptedBoxes {
        void ShowMessageBox(const std::string&, const std::string&, std::uint8_t) override {
            throw std::runtime_error("pas d'\u00E9cran");
        }
    } failing;
    handler.Boxes = &failing;
    ::testing::internal::CaptureStderr();
    handler.ApplicationException(std::make_exception_ptr(std::runtime_error("Panne")));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Panne"), std::string::npos);
    EXPECT_NE(err.find("pas d'\u00E9cran"), std::string::npos);
    // The box's failure takes the place of the user text, and the original error stays below it as
    // the message, so neither is lost.
    EXPECT_NE(Log().find("Mensaje de usuario: pas d'\u00E9cran\r\nPanne\r\n"), std::string::npos);
    EXPECT_FALSE(handler.HasError());
}

TEST_F(ErrorLog, TheInstalledHandlerReportsWhatNobodyHandled) {
    // This handler is shared by the whole program, so what the test changes in it must be undone.
    tExcepcion& global = Excepciones::ExcepcionGlobal();
    global.Boxes = &boxes;
    Excepciones::InstallHandler(0, nullptr);
    try {
        throw EDatabaseError("Base ferm\u00E9e");
    } catch (...) {
        // Receives no exception as an argument, so it must be called while one is being handled.
        HandleApplicationException(nullptr);
    }
    // Hook and boxes are detached before the assertion, which may leave the test early; otherwise
    // the global handler would keep a pointer to destroyed boxes.
    SetApplicationExceptionHandler(nullptr);
    global.Boxes = nullptr;
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_NE(boxes.Shown[0].message.find("Base ferm\u00E9e"), std::string::npos);
}

}  // namespace
}  // namespace vesora
