// The embedded-document window over a small record set: what the modal
// window writes back for each way of closing it, the copy the desktop's
// program edits, data it cannot read kept as it is, and the embedded view's
// size label.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

#include <filesystem>
#include <fstream>

#include "foundation/appearance.h"
#include "foundation/forms/control_events.h"
#include "foundation/forms/service_boxes.h"
#include "platform/db/data_source.h"
#include "platform/db/field.h"
#include "platform/os/fake_shell.h"
#include "shell/form_icono_ole.h"
#include "shell_form_fixture.h"
#include "temp_folder.h"
#include "tests/foundation/dialogs/visible_texts.h"
#include "tests/platform/db/memory_dataset.h"
#include "tests/support/toolbar_gradient.h"

namespace vesora {
namespace {

using namespace IconoOle;
using testing::TMemoryDataSet;
using ui::testing::Answer;
using ui::testing::Fakes;

// Plays a user's session in the document window against an in-memory record set with one blob
// field. Run() queues a handler for the modal dialog, opens the window through ShowOleDocument and
// returns the accepted flag; Field() then tells what the record holds. Services redirects the
// shell and the temporary folder, so opening a document leaves an entry in Shell.Requests and a
// copy under Temp. A test fills Records first and sets its Services hooks before the window or
// view that uses them is made.
class FormIconoOleTest : public testing::ShellFormTest {
protected:
    FormIconoOleTest() {
        Records.Structure = {{"IdRegistro", ftInteger}, {"Descripcion", ftString, 60}, {"BlobOle", ftBlob}};
        Records.Open();
        Source.SetDataSet(&Records);
        Services.Shell = &Shell;
        Services.TempRoot = [this] { return Temp.Path(); };
    }
    // The destructor body runs before the members are destroyed, so the source lets go of Records
    // while both still exist.
    ~FormIconoOleTest() override { Source.SetDataSet(nullptr); }

    // One record, its field NULL or holding blob.
    void OneRecord(const std::optional<std::string>& blob) {
        // An empty optional becomes an empty Variant and so a NULL field, which is a different
        // case from a blob of zero bytes.
        Records.AppendRecordValues({Variant(1), Variant(std::string("Réunion")),
                                    blob ? Variant(*blob) : Variant()});
        Records.First();
    }
    // NULL comes back as nullopt, so EXPECT_FALSE(Field()) checks for NULL and would fail on an
    // empty but present blob.
    std::optional<std::string> Field() {
        TField* field = Records.FieldByName("BlobOle");
        return field->IsNull() ? std::nullopt : std::optional<std::string>(field->AsString());
    }
    bool Run(int action, const std::function<void(TFormIconoOle&)>& user) {
        // The handler has to be queued before ShowOleDocument, because that call is modal and
        // returns after the window has closed. The cast relies on the dialog of this name being a
        // TFormIconoOle.
        Fakes().Dialogs.ExpectDialog("FormIconoOle", [&](QDialog& d) { user(static_cast<TFormIconoOle&>(d)); });
        // Starts as true so that a false result can come only from ShowOleDocument itself.
        bool accepted = true;
        ShowOleDocument(action, 0, &Source, accepted, "Descripcion", "BlobOle", Services);
        return accepted;
    }

    TUseServiceBoxes serviceBoxes_;
    testing::TTempFolder Temp;
    os::TFakeShell Shell;
    // Declared after Temp and Shell, which it refers to, and therefore destroyed before them.
    TOleServices Services;
    TMemoryDataSet Records;
    TDataSource Source{nullptr};
};

TEST_F(FormIconoOleTest, ViewingARecordWithoutDocumentWritesNothing) {
    OneRecord(std::nullopt);
    EXPECT_FALSE(Run(1, [](TFormIconoOle& w) {
        EXPECT_TRUE(w.AccInsertar->isEnabled());
        EXPECT_TRUE(w.AccInsertarWord->isEnabled());
        EXPECT_FALSE(w.AccEditar->isEnabled());
        EXPECT_FALSE(w.AccEliminar->isEnabled());
        EXPECT_EQ(w.edDescripcion->text(), QString::fromUtf8("Réunion"));
        EXPECT_TRUE(w.windowTitle().endsWith(QStringLiteral("\"Aucune\"")));
        w.AccSalir->trigger();
    }));
    EXPECT_FALSE(Field());
    EXPECT_EQ(Records.State(), dsBrowse);

    bool accepted = true;
    // The flag goes in as true and must come out false even on this early exit.
    ShowOleDocument(1, 0, nullptr, accepted, "Descripcion", "BlobOle", Services);  // no data source: nothing
    EXPECT_FALSE(accepted);
}

// The window's toolbar is painted with the gradient; embedded, its toolbar
// is left free for the module window's painter.
TEST_F(FormIconoOleTest, OnlyTheWindowPaintsItsToolbarWithTheGradient) {
    UtilSistema::AppearanceSettings().ToolbarGradient = true;
    OneRecord(std::nullopt);
    Run(1, [](TFormIconoOle& w) {
        testing::ExpectToolbarGradient(*w.tbPrincipal);
        w.AccSalir->trigger();
    });
    TFormIconoOle embedded(Services);
    EXPECT_FALSE(TControlEvents::Of(embedded.tbPrincipal).OnCustomDraw);
}

TEST_F(FormIconoOleTest, TheStartActionRunsOnceAtTheFirstActivation) {
    OneRecord(EncodeOleDocument({"lettre.odt", "contenu"}));
    EXPECT_FALSE(Run(4, [](TFormIconoOle& w) {
        // Start action 4 asks about deletion during activation, so the answer must be waiting
        // before activateWindow. The second answer declines and the document stays.
        Fakes().Dialogs.Expect("supprimer le document actuel", Answer::Second);
        w.activateWindow();
        QApplication::processEvents();
        // The action number is reset to 0 once it has run, which is why the second activation
        // below asks nothing.
        EXPECT_EQ(w.StartAction, 0);
        EXPECT_TRUE(w.Modified == false && w.Container().HasObject());
        w.activateWindow();
        QApplication::processEvents();  // no second question
        w.AccSalir->trigger();
    }));
}

TEST_F(FormIconoOleTest, DeletingAndKeepingClearsTheFieldAndPosts) {
    OneRecord(EncodeOleDocument({"lettre.odt", "contenu"}));
    EXPECT_TRUE(Run(1, [](TFormIconoOle& w) {
        Fakes().Dialogs.Expect("supprimer le document actuel", Answer::First);
        w.AccEliminar->trigger();
        EXPECT_TRUE(w.AccInsertar->isEnabled());
        // The container is already empty here, hence the size of 0; the first answer keeps that
        // state and turns the field into NULL.
        Fakes().Dialogs.Expect("Taille de l'objet en octets : 0", Answer::First);
        w.AccSalir->trigger();
    }));
    EXPECT_FALSE(Field());
    EXPECT_EQ(Records.State(), dsBrowse);
}

TEST_F(FormIconoOleTest, TheEditedCopyComesBackAfterNonThenOui) {
    // The stored name climbs two folders. The container keeps it unchanged, but the copy on disk
    // must not follow it.
    OneRecord(EncodeOleDocument({"../../lettre.odt", "avant"}));
    std::string copyPath;
    EXPECT_TRUE(Run(1, [&](TFormIconoOle& w) {
        w.AccInsertarWord->trigger();  // a document is held: nothing happens
        EXPECT_EQ(w.Container().Document().FileName, "../../lettre.odt");
        w.AccEditar->trigger();
        ASSERT_NE(w.TempCopy(), nullptr);
        copyPath = w.TempCopy()->Path();
        // Going up twice from the copy must reach the temporary root: the file sits in a folder of
        // its own directly below Temp, whatever path the document name carries.
        EXPECT_EQ(std::filesystem::path(copyPath).parent_path().parent_path(), std::filesystem::path(Temp.Path()));
        ASSERT_EQ(Shell.Requests.size(), 1u);
        EXPECT_EQ(Shell.Requests[0].target, "file://" + copyPath);

        // Overwrites the copy from outside the window, as the desktop's program would when saving.
        std::ofstream(copyPath, std::ios::binary | std::ios::trunc) << "après";
        // Declining to keep leads to a second question; agreeing there to go on editing leaves the
        // window open with its document. The next AccSalir therefore asks from the start again.
        Fakes().Dialogs.Expect("Taille de l'objet en octets", Answer::Second);
        Fakes().Dialogs.Expect("continuer en éditant", Answer::First);
        w.AccSalir->trigger();
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(w.Container().HasObject());
        Fakes().Dialogs.Expect("Désirez-vous conserver", Answer::First);
        w.AccSalir->trigger();
    }));
    // The window was never handed the new text directly, so these bytes can only have been read
    // back from the copy.
    EXPECT_EQ(DecodeOleDocument(*Field())->Bytes, "après");
    EXPECT_FALSE(std::filesystem::exists(copyPath));  // removed with the window
}

TEST_F(FormIconoOleTest, InsertingAFileOrANewSheet) {
    const std::string file = Temp.Path() + "/devis.pdf";
    std::ofstream(file, std::ios::binary) << "%PDF";
    Services.ChooseFile = [&] { return file; };
    OneRecord(std::nullopt);
    EXPECT_TRUE(Run(3, [](TFormIconoOle& w) {
        w.AccInsertarOtro->trigger();
        EXPECT_TRUE(w.AccEditar->isEnabled());
        EXPECT_FALSE(w.AccInsertarExcel->isEnabled());
        Fakes().Dialogs.Expect("Désirez-vous conserver", Answer::First);
        w.AccSalir->trigger();
    }));
    const std::optional<TOleDocument> stored = DecodeOleDocument(*Field());
    ASSERT_TRUE(stored);
    // The name is stored without its folder: Temp.Path() + "/devis.pdf" becomes "devis.pdf".
    EXPECT_EQ(stored->FileName, "devis.pdf");
    EXPECT_EQ(stored->Bytes, "%PDF");
    EXPECT_EQ(Shell.Requests.size(), 1u);  // opened in its program

    // Deleted and replaced by a new sheet, answered "Non" twice: nothing written.
    EXPECT_FALSE(Run(1, [](TFormIconoOle& w) {
        Fakes().Dialogs.Expect("supprimer le document actuel", Answer::First);
        w.AccEliminar->trigger();
        w.AccInsertarExcel->trigger();
        EXPECT_EQ(w.Container().Document().FileName, "Classeur.ods");
        Fakes().Dialogs.Expect("Désirez-vous conserver", Answer::Second);
        Fakes().Dialogs.Expect("continuer en éditant", Answer::Second);
        w.AccSalir->trigger();
    }));
    // Both the deletion and the new sheet lived in the window alone, so the record still holds the
    // first document.
    EXPECT_EQ(DecodeOleDocument(*Field())->FileName, "devis.pdf");
}

TEST_F(FormIconoOleTest, DataItCannotReadSurvivesOkByteForByte) {
    // The explicit length of 6 keeps the zero byte, at which a plain literal would end. With the
    // 500 filler bytes the blob has 506, the size expected in the question below.
    const std::string older = std::string("\xD0\xCF\x11\xE0\x00\x01", 6) + std::string(500, '\x42');
    OneRecord(older);
    EXPECT_TRUE(Run(1, [](TFormIconoOle& w) {
        EXPECT_EQ(w.Container().Held(), THeld::Foreign);
        EXPECT_FALSE(w.AccEditar->isEnabled());
        EXPECT_TRUE(w.AccEliminar->isEnabled());
        EXPECT_FALSE(w.AccInsertar->isEnabled());
        // A click on the document counts as a possible change.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w.Olecontainer, &release);
        EXPECT_TRUE(w.Modified);
        // The click set Modified, so closing asks although no byte changed, and accepting writes
        // the blob back.
        Fakes().Dialogs.Expect("Taille de l'objet en octets : 506", Answer::First);
        w.AccSalir->trigger();
    }));
    EXPECT_EQ(Field(), older);
}

TEST_F(FormIconoOleTest, TheEmbeddedViewShowsTheSizeInKilobytes) {
    QLabel size;
    int updates = 0;
    Services.UpdateOleActions = [&](TDataSet*) { ++updates; };
    auto counted = MakeForm<TFormIconoOle>(Services);
    const struct {
        // Sizes are cut down to whole units of 1024 bytes: 3000 / 1024 gives 2. The second blob
        // stays below 1024 even with its encoding and shows 0, which must not be confused with the
        // hidden label of a NULL field.
        std::optional<std::string> blob;
        const char* label;  // nullptr: hidden
    } cases[] = {
        {std::string(3000, 'x'), "Taille : 2 Ko"},
        {EncodeOleDocument({"a.txt", std::string(1000 - 20, 'y')}), "Taille : 0 Ko"},
        {std::nullopt, nullptr},
    };
    int id = 0;
    for (const auto& c : cases)
        Records.AppendRecordValues({Variant(++id), Variant(std::string("r")), c.blob ? Variant(*c.blob) : Variant()});
    Records.First();
    // Walks the cases and the records in step; they were appended in this same order.
    for (const auto& c : cases) {
        counted->ShowRecordObject(&Records, "BlobOle", &size);
        if (c.label == nullptr) {
            EXPECT_TRUE(size.isHidden());
        } else {
            EXPECT_FALSE(size.isHidden());
            EXPECT_EQ(size.text().toStdString(), c.label);
        }
        Records.Next();
    }
    // One call per record shown, the one without a document included.
    EXPECT_EQ(updates, 3);
}

TEST_F(FormIconoOleTest, IsCreatedInFrench) {
    testing::ExpectCreatedInFrench("TFormIconoOle", [] { return std::make_unique<TFormIconoOle>(TOleServices{}); },
                                   {"LblInfo.Caption"});
}

}  // namespace
}  // namespace vesora
