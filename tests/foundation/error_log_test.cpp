// The exception handler: what each kind of failure shows, the bytes of a log
// entry, a log that cannot be written, the pre-filter, a handler whose own
// box fails, and the program-wide hook.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <stdexcept>
#include <system_error>

#include "engine/core/data_engine.h"
#include "foundation/appearance.h"
#include "foundation/date_formats.h"
#include "foundation/error_log.h"
#include "foundation/folders.h"
#include "platform/os/exception_handler.h"
#include "scripted_boxes.h"
#include "temp_folder.h"

namespace vesora {
namespace {

using namespace testing;
using Excepciones::tExcepcion;

EVdbEngineError EngineError(TErrorCode code) {
    TDataEngine engine;
    try {
        engine.RaiseError(code, {.TableName = "BdDirecc"});
    } catch (const EVdbEngineError& e) {
        return e;
    }
    throw std::logic_error("no engine error");
}

class ErrorLog : public ::testing::Test {
protected:
    void SetUp() override {
        UtilSistema::AppearanceSettings().DataFolderOverride = folder.Path();
        handler.Boxes = &boxes;
        UtilSistema::SetupDateFormats("dd/MM/yyyy", "HH:mm");
        handler.Now = [] { return EncodeDate(2012, 3, 4) + EncodeTime(9, 5, 0, 0); };
    }
    void TearDown() override { UtilSistema::AppearanceSettings().DataFolderOverride.clear(); }

    std::string Log() const { return ReadFile(tExcepcion::LogFilePath()); }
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
    const EVdbEngineError locked = EngineError(10258), notInTable = EngineError(8709);
    const Case cases[] = {
        {"engine error in the table", std::make_exception_ptr(locked), "Erreur lors de la modification",
         "Erreur lors de la modification\r\rCet enregistrement est en train d\u00B4\u00EAtre modifi\u00E9 par un "
         "autre utilisateur"},
        {"engine error missing from the table", std::make_exception_ptr(notInTable), "",
         "L\u00B4erreur suivante s\u00B4est produite :\r\r" + std::string(notInTable.what()) +
             "\r\r avec le code d\u00B4erreur num\u00E9ro 8709"},
        {"data-access error: 8709 is in its own table only by code, and its code is 0",
         std::make_exception_ptr(EDatabaseError("Champ requis")), "",
         "L\u00B4erreur suivante s\u00B4est produite :\r\rChamp requis\r\r avec le code d\u00B4erreur num\u00E9ro 0"},
        {"any other failure", std::make_exception_ptr(std::runtime_error("Disque plein")), "",
         "L\u00B4erreur suivante s\u00B4est produite :\r\rDisque plein"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.Shown.clear();
        handler.LogFlag = 0;
        handler.HandleException(c.error, c.caller);
        ASSERT_EQ(boxes.Shown.size(), 1u);
        EXPECT_EQ(boxes.Shown[0].title, "Error");
        EXPECT_EQ(boxes.Shown[0].kind, 0);
        EXPECT_EQ(boxes.Shown[0].message, c.expected);
        EXPECT_FALSE(handler.HasError());
    }
    EXPECT_EQ(Excepciones::KnownErrorBody(Excepciones::ekDatabase, 8709), "Enregistrement non trouv\u00E9");
    EXPECT_EQ(Excepciones::KnownErrorBody(Excepciones::ekDatabase, 10258), "");
    EXPECT_EQ(Excepciones::KnownErrorBody(Excepciones::ekEngine, 11013),
              "On n\u00B4a pas pu ouvrir la base de donn\u00E9es, d\u00E9j\u00E0 ouverte par un autre utilisateur.");
}

TEST_F(ErrorLog, CodesComeFromTheEngineOrTheSystem) {
    handler.RecordException(std::make_exception_ptr(EngineError(9729)));
    EXPECT_EQ(handler.Kind(), Excepciones::ekEngine);
    EXPECT_EQ(handler.Code(), 9729);
    handler.RecordException(std::make_exception_ptr(std::system_error(ENOSPC, std::generic_category(), "w")));
    EXPECT_EQ(handler.Kind(), Excepciones::ekOther);
    EXPECT_EQ(handler.Code(), ENOSPC);
    errno = EACCES;
    handler.RecordException(std::make_exception_ptr(std::runtime_error("x")));
    EXPECT_EQ(handler.Code(), EACCES);
}

TEST_F(ErrorLog, AnEntryHasItsHeaderTextMessageAndCodeInCrLfLines) {
    handler.HandleException(std::make_exception_ptr(EngineError(10258)), "Erreur lors de l\u00B4\u00E9dition.");
    const std::string message = EngineError(10258).what();
    EXPECT_EQ(Log(), Header() + "Mensaje de usuario: Erreur lors de l\u00B4\u00E9dition.\r\r\n" + message +
                         "\r\nC\u00F3digo de Error: 10258\r\n");
    EXPECT_EQ(std::filesystem::path(tExcepcion::LogFilePath()).filename().string().substr(0, 1),
              std::string(1, char(std::toupper(UtilSistema::GetProgramFileName(false)[0]))));
    EXPECT_TRUE(tExcepcion::LogFilePath().ends_with("_errores.txt"));
}

TEST_F(ErrorLog, ADirectEntryCarriesStoredTextOnlyWhileAnErrorIsRecorded) {
    handler.WriteErrorLog("");
    EXPECT_EQ(Log(), Header());

    handler.RecordException(std::make_exception_ptr(std::system_error(EIO, std::generic_category(), "Panne")));
    std::remove(tExcepcion::LogFilePath().c_str());
    handler.WriteErrorLog("Table v\u00E9rifi\u00E9e");
    EXPECT_EQ(Log(), Header() + "Mensaje de usuario: Table v\u00E9rifi\u00E9e\r\n" + handler.ExceptionText() +
                         "\r\nC\u00F3digo de Error: " + std::to_string(EIO) + "\r\n");

    handler.Clear();
    std::remove(tExcepcion::LogFilePath().c_str());
    handler.WriteErrorLog("Paquet de donn\u00E9es");
    EXPECT_EQ(Log(), Header() + "Mensaje de usuario: Paquet de donn\u00E9es\r\n");
}

TEST_F(ErrorLog, ALogThatCannotBeWrittenAsksTwiceAtMost) {
    UtilSistema::AppearanceSettings().DataFolderOverride = folder / "missing";
    for (bool retry : {true, false}) {
        SCOPED_TRACE(retry);
        boxes.Shown.clear();
        boxes.Answers = {retry, retry};
        handler.WriteErrorLog("x");
        ASSERT_EQ(boxes.Shown.size(), retry ? 2u : 1u);
        EXPECT_EQ(boxes.Shown[0].title, "Enregistrer message d\u00B4erreur");
        EXPECT_TRUE(boxes.Shown[0].question);
        boxes.Answers.clear();
    }
}

TEST_F(ErrorLog, APreFilterThatClaimsTheErrorSilencesIt) {
    int asked = 0;
    handler.PreFilter = [&](std::exception_ptr) {
        ++asked;
        return true;
    };
    handler.HandleException(std::make_exception_ptr(std::runtime_error("x")));
    EXPECT_TRUE(boxes.Shown.empty());
    EXPECT_FALSE(std::filesystem::exists(tExcepcion::LogFilePath()));
    EXPECT_EQ(asked, 1);
    handler.PreFilter = [&](std::exception_ptr) { return ++asked > 2; };
    handler.HandleException(std::make_exception_ptr(std::runtime_error("x")));
    EXPECT_EQ(asked, 3) << "asked once by the handler and once more by the recording";
}

TEST_F(ErrorLog, AHandlerWhoseBoxFailsLogsAndGoesOn) {
    struct TFailingBoxes : TScriptedBoxes {
        void ShowMessageBox(const std::string&, const std::string&, std::uint8_t) override {
            throw std::runtime_error("pas d\u00B4\u00E9cran");
        }
    } failing;
    handler.Boxes = &failing;
    ::testing::internal::CaptureStderr();
    handler.ApplicationException(std::make_exception_ptr(std::runtime_error("Panne")));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Panne"), std::string::npos);
    EXPECT_NE(err.find("pas d\u00B4\u00E9cran"), std::string::npos);
    EXPECT_NE(Log().find("Mensaje de usuario: pas d\u00B4\u00E9cran\r\nPanne\r\n"), std::string::npos);
    EXPECT_FALSE(handler.HasError());
}

TEST_F(ErrorLog, TheInstalledHandlerReportsWhatNobodyHandled) {
    tExcepcion& global = Excepciones::ExcepcionGlobal();
    global.Boxes = &boxes;
    Excepciones::InstallHandler(0, nullptr);
    try {
        throw EDatabaseError("Base ferm\u00E9e");
    } catch (...) {
        HandleApplicationException(nullptr);
    }
    SetApplicationExceptionHandler(nullptr);
    global.Boxes = nullptr;
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_NE(boxes.Shown[0].message.find("Base ferm\u00E9e"), std::string::npos);
}

}  // namespace
}  // namespace vesora
