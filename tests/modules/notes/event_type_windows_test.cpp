// The event types' list and editor driven as a user meets them, over the
// installed data directory's table.
#include "modules/notes/event_type_editor.h"

#include <QDialog>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "modules/notes/event_type_icon.h"
#include "shell/common_hooks.h"
#include "shell/form_comun.h"
#include "tests/modules/contacts/contacts_fixture.h"

namespace vesora::testing {
namespace {

// Runs the real list and editor windows, with the file choice and the delete question answered by
// the test. A test sets Picture, queues what to do in each dialog, triggers the action that opens
// it, and then checks the table through Stored().
class EventTypeWindowsTest : public TContactsTest {
protected:
    EventTypeWindowsTest() {
        // Starts from an empty table, so Stored() lists nothing but the test's own rows.
        Empty("BdEventosImg");
        // Picture is read at the moment of the click, so a test can set it at any time before
        // that.
        notes::ChooseEventPicture() = [this](const std::string& title, const std::string&) {
            EXPECT_EQ(title, "Sélectionnez un graphique pour un type d'évènement (16x16 pixels)");
            return Picture;
        };
        // Answers yes to each question and keeps the name it was asked about.
        notes::ConfirmEventTypeDelete() = [this](const std::string& name) {
            Asked.push_back(name);
            return true;
        };
    }
    ~EventTypeWindowsTest() override {
        // Both functions capture this and are reached through process-wide references, so left in
        // place they would point to a destroyed fixture.
        notes::ChooseEventPicture() = nullptr;
        notes::ConfirmEventTypeDelete() = nullptr;
    }

    // Runs the list window; work acts in it.
    void InList(const std::function<void(QDialog&)>& work) {
        Fakes().Dialogs.ExpectDialog("FormEventosImg", work);
        auto table = Table("BdEventosImg");
        // The index sets the order of the list, by name, while Stored() gives the order of adding.
        table->SetIndexName("IndEvento");
        notes::EditEventTypes(*table);
    }
    // Only queues the work. Call it just before the Trigger that opens the editor, once for each
    // opening.
    static void InEditor(const std::function<void(QDialog&)>& work) {
        Fakes().Dialogs.ExpectDialog("FormEventosImgEditar", work);
    }
    // Each type, in the order added, as "name:width x height" of its stored
    // icon, or "name:-".
    std::vector<std::string> Stored() {
        std::vector<std::string> rows;
        for (const auto& row : Rows("BdEventosImg", {"sEvento", "Icono"})) {
            // StoredIcon gives a null image for a row without a picture, which is written as "-".
            const QImage icon = StoredIcon(row.at("Icono"));
            rows.push_back(row.at("sEvento") + ":" +
                           (icon.isNull() ? std::string("-")
                                          : std::to_string(icon.width()) + "x" + std::to_string(icon.height())));
        }
        return rows;
    }

    // Path given back by the replaced picture dialog.
    std::string Picture;
    // Names passed to the delete question, in order.
    std::vector<std::string> Asked;
};

TEST_F(EventTypeWindowsTest, TypesAreAddedWithTheirIconRenamedAndLoseTheIconOnlyWhenRemoved) {
    Picture = Folder.Path() + "/grand.png";
    // Larger than the 16x16 of a stored icon, so the size found in the table shows that the
    // picture was reduced.
    QImage big(32, 32, QImage::Format_RGB32);
    big.fill(Qt::blue);
    ASSERT_TRUE(big.save(QString::fromStdString(Picture)));
    InList([&](QDialog& window) {
        InEditor([&](QDialog& editor) {
            EXPECT_EQ(editor.windowTitle(), QStringLiteral("Ajouter type d'événements"));
            // A type without a name cannot be accepted.
            EXPECT_FALSE(editor.findChild<QPushButton*>("BtnAceptar")->isEnabled());
            Type(editor, "edEvento", QStringLiteral("Réunion"));
            Click(editor, "BtnSelecIcono");
            Click(editor, "BtnAceptar");
        });
        Trigger(window, "AccAnadir");
        InEditor([&](QDialog& editor) {
            Type(editor, "edEvento", QStringLiteral("Anniversaire"));
            Click(editor, "BtnAceptar");
        });
        Trigger(window, "AccAnadir");
        auto* grid = window.findChild<QTableWidget*>("DbGrid");
        ASSERT_EQ(grid->rowCount(), 2);
        // Added second but shown first, because the list is sorted by name. Row 1 is therefore
        // "Réunion".
        EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("Anniversaire"));
        // A name-only edit keeps the icon.
        grid->selectRow(1);
        InEditor([&](QDialog& editor) {
            EXPECT_EQ(editor.windowTitle(), QStringLiteral("Éditer type d'événements"));
            EXPECT_TRUE(editor.findChild<QPushButton*>("BtnLimpiar")->isEnabled());
            Type(editor, "edEvento", QStringLiteral("Réunion d'équipe"));
            Click(editor, "BtnAceptar");
        });
        Trigger(window, "AccEditar");
    });
    // Rows in the order added, so the renamed type still comes first.
    EXPECT_EQ(Stored(), (std::vector<std::string>{"Réunion d'équipe:16x16", "Anniversaire:-"}));

    // The yes for the question raised in this run, where the icon is removed.
    Boxes.Answers.push_back(true);
    InList([&](QDialog& window) {
        window.findChild<QTableWidget*>("DbGrid")->selectRow(1);
        InEditor([&](QDialog& editor) {
            Click(editor, "BtnLimpiar");
            Click(editor, "BtnAceptar");
        });
        Trigger(window, "AccEditar");
    });
    EXPECT_EQ(Stored(), (std::vector<std::string>{"Réunion d'équipe:-", "Anniversaire:-"}));
}

// The type's picture is written to disk as a bitmap through the common form's
// picture save dialog; a file that cannot be written is said.
TEST_F(EventTypeWindowsTest, ThePictureIsSavedThroughTheCommonPictureDialog) {
    TCommonHooks hooks;
    TFormComun comun(hooks, nullptr);
    std::vector<std::string> asked;
    std::string answer;
    // Replaces the file dialog. It reads answer by reference, so the test can change it between
    // clicks, and each call overwrites asked, which ends up holding the last one.
    comun.ChooseFile = [&](QFileDialog& dialog, const std::string& title, const std::string& filter,
                           const std::string& folder) {
        asked = {dialog.objectName().toStdString(), title, filter, folder,
                 dialog.defaultSuffix().toStdString()};
        return answer;
    };
    Picture = Folder.Path() + "/grand.png";
    QImage big(32, 32, QImage::Format_RGB32);
    big.fill(Qt::blue);
    ASSERT_TRUE(big.save(QString::fromStdString(Picture)));
    const std::string saved = Folder.Path() + "/copie.bmp";
    InList([&](QDialog& window) {
        InEditor([&](QDialog& editor) {
            Type(editor, "edEvento", QStringLiteral("Réunion"));
            EXPECT_FALSE(editor.findChild<QPushButton*>("BtnGrabar")->isEnabled()) << "no picture yet";
            Click(editor, "BtnSelecIcono");
            EXPECT_TRUE(editor.findChild<QPushButton*>("BtnGrabar")->isEnabled());
            answer = saved;
            Click(editor, "BtnGrabar");
            // The "absent" folder is never created, so this second save must fail.
            answer = Folder.Path() + "/absent/copie.bmp";
            Click(editor, "BtnGrabar");
            Click(editor, "BtnAceptar");
        });
        Trigger(window, "AccAnadir");
    });
    EXPECT_EQ(asked, (std::vector<std::string>{"SaveImgDlg",
                                               "Sélectionnez le fichier où sera enregistré le graphique",
                                               "Bitmaps (*.bmp)", Folder.Path(), "bmp"}));
    // What is saved is the reduced icon, not the 32x32 picture it was made from. Naming the format
    // makes Qt read the file as a bitmap whatever its extension.
    EXPECT_EQ(QImage(QString::fromStdString(saved), "BMP").size(), QSize(16, 16));
    // Still the folder of the first save: the failed one in "absent" did not change it.
    EXPECT_EQ(Comun::Options().IconsFolder.Get(), Folder.Path());
    // One box for two saves: the good one is silent and only the failed one speaks.
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_NE(Boxes.Shown[0].message.find("absent/copie.bmp"), std::string::npos);
    // The failed save does not disturb the editor; accepting it still stores the type with its
    // icon.
    EXPECT_EQ(Stored(), (std::vector<std::string>{"Réunion:16x16"}));
}

TEST_F(EventTypeWindowsTest, DeletingAsksByTheOptionsAndAMissingPictureIsSaid) {
    Insert("BdEventosImg", {{{"sEvento", Variant("Appel")}}, {{"sEvento", Variant("Visite")}}});
    Picture = Folder.Path() + "/absent.png";
    // With this option off, deleting opens no editor first, so no InEditor is queued; the question
    // itself is still asked, as Asked shows.
    Comun::Options().chbVerRegBorrar = false;
    InList([&](QDialog& window) {
        // Sorted by name, row 0 is "Appel" and row 1 "Visite".
        window.findChild<QTableWidget*>("DbGrid")->selectRow(1);
        Trigger(window, "AccEliminar");
        EXPECT_EQ(window.findChild<QTableWidget*>("DbGrid")->rowCount(), 1);
        // "Appel" is the only type left, so the editor opens on it. The missing picture is
        // reported on the click, and cancelling leaves the row without an icon.
        InEditor([&](QDialog& editor) {
            Click(editor, "BtnSelecIcono");
            editor.reject();
        });
        Trigger(window, "AccEditar");
    });
    EXPECT_EQ(Asked, std::vector<std::string>{"Visite"});
    EXPECT_EQ(Stored(), std::vector<std::string>{"Appel:-"});
    // ASSERT, because back() on an empty list is undefined.
    ASSERT_FALSE(Boxes.Shown.empty());
    EXPECT_EQ(Boxes.Shown.back().message, "Le fichier suivant n'existe pas :\r\r" + Picture);
}

}  // namespace
}  // namespace vesora::testing
