// The saved-layouts dialog on a BdConfig table: the count and the commands'
// states, the restore question, and deleting from the list.
#include <gtest/gtest.h>

#include <QAction>
#include <cmath>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>

#include "controls/saved_layouts.h"
#include "foundation/appearance.h"
#include "foundation/options/comun.h"
#include "controls/form_config.h"
#include "platform/db/field.h"
#include "windows_fixture.h"

namespace vesora {
namespace {

using ui::testing::Answer;
using ui::testing::Fakes;

// Gives the dialog an in-memory table with one row per layout name. Each test calls Rows first,
// since that is what creates the dialog.
class SavedLayoutsDialog : public testing::WindowsTest {
protected:
    void Rows(std::vector<std::string> names) {
        // The factory outlives this call, so it keeps its own copy of the names. Each call of it
        // builds a new table, and a deletion affects only the table it was made in.
        Config::SetConfigTableFactory([names] {
            auto table = std::make_unique<testing::TMemoryDataSet>();
            table->Structure = {{"Id", ftInteger},       {"pUsuario", ftInteger},   {"sForm", ftString, 50},
                                {"sComponente", ftString, 50}, {"fUsuario", ftBoolean}, {"fBorrar", ftBoolean},
                                {"sNombre", ftString, 100}, {"mNotas", ftMemo},      {"FechaModif", ftDateTime},
                                {"FechaCreacion", ftDateTime}};
            table->Open();
            // Ids count from 1 in the order of the names. The rows differ only in Id and name.
            int id = 0;
            for (const std::string& name : names)
                table->AppendRecordValues({Variant(++id), Variant(0), Variant("FormContactos"), Variant("cxGrid.gv"),
                                           Variant(true), Variant(false), Variant(name), Variant(""), Variant::Null(),
                                           Variant::Null()});
            table->First();
            return std::unique_ptr<TDataSet>(std::move(table));
        });
        // Created after the factory is set, so that the dialog's table comes from it.
        Dialog = std::make_unique<TFormConfig>(nullptr, 0);
        Dialog->FinishCreation();
    }
    ~SavedLayoutsDialog() override {
        // The dialog goes first, while the factory it was made with is still in place.
        Dialog.reset();
        Config::SetConfigTableFactory(nullptr);
    }
    std::unique_ptr<TFormConfig> Dialog;
};

TEST_F(SavedLayoutsDialog, AnEmptyListDisablesEveryCommand) {
    Rows({});
    // The script is registered before ShowModal, which blocks while the dialog is open. It has to
    // close the dialog itself; closing without a choice makes ShowModal return false.
    Fakes().Dialogs.ExpectDialog("FormConfig", [](QDialog& d) {
        auto& f = static_cast<TFormConfig&>(d);
        EXPECT_EQ(f.PanelNumReg->text().toStdString(), "0");
        for (QAction* a : {f.AccRestaurarConfig, f.AccEditar, f.AccBorrar, f.AccInforme, f.AccBuscar, f.AccLocalizar})
            EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
        EXPECT_FALSE(f.BtnRestaurar->isEnabled());
        f.CloseForm();
    });
    EXPECT_FALSE(Dialog->ShowModal());
}

// The toolbar is light at the top and darker at the bottom, one band per
// pixel row, while the gradient option is on.
TEST_F(SavedLayoutsDialog, ItsToolbarIsPaintedWithTheGradient) {
    // Set before the dialog is created, so the option is already on when the toolbar is first
    // painted.
    UtilSistema::AppearanceSettings().ToolbarGradient = true;
    Rows({});
    auto* toolbar = Dialog->findChild<QToolBar*>("tbPpal");
    ASSERT_NE(toolbar, nullptr);
    toolbar->resize(400, 30);
    const QImage shot = toolbar->grab().toImage();
    const int x = shot.width() - 1;
    EXPECT_EQ(QColor(shot.pixel(x, 0)), QColor(0xF4, 0xF4, 0xF4));
    // One band per pixel row, however tall the toolbar's buttons make it.
    const int h = shot.height();
    // The colour falls from 0xF4 towards 0xC3 in h steps, and the last band stops one step short.
    // With 30 rows the change is 29 * -49 / 30 = -47.4, rounded to -47, which gives 197 where 0xC3
    // is 195.
    const int last = 0xF4 + int(std::nearbyint(double(h - 1) * (0xC3 - 0xF4) / h));
    EXPECT_EQ(QColor(shot.pixel(x, h - 1)), QColor(last, last, last)) << "the last of " << h << " bands";
    EXPECT_GT(QColor(shot.pixel(x, 10)).red(), QColor(shot.pixel(x, 20)).red());
}

TEST_F(SavedLayoutsDialog, RestoreAsksAndDeleteRemovesTheRow) {
    Rows({"Par ville", "Compacte"});
    Comun::Options().chbVerRegBorrar = false;
    // With confirmation on, deleting asks a question, which the script below answers.
    Comun::Options().chbConfirmarBorrar = true;
    Fakes().Dialogs.ExpectDialog("FormConfig", [](QDialog& d) {
        auto& f = static_cast<TFormConfig&>(d);
        EXPECT_EQ(f.PanelNumReg->text().toStdString(), "2");
        EXPECT_TRUE(f.AccRestaurarConfig->isEnabled());
        // Puts the table on "Par ville", the row the deletion question must name.
        f.Table().First();
        Fakes().Dialogs.Expect("\"Par ville\"", Answer::First);  // the deletion question
        f.AccBorrar->trigger();
        EXPECT_EQ(f.PanelNumReg->text().toStdString(), "1");
        // Each answer is queued before the click that raises its question. The second answer
        // declines and leaves the dialog open; the first, given next, restores and closes it.
        Fakes().Dialogs.Expect("restituer cette configuration de table ?\r\r\"Compacte\"", Answer::Second);
        f.BtnRestaurar->click();
        EXPECT_TRUE(f.isVisible());
        Fakes().Dialogs.Expect("restituer cette configuration", Answer::First);
        f.BtnRestaurar->click();
    });
    EXPECT_TRUE(Dialog->ShowModal());
    // After closing, the table still stands on the chosen row, which is where a caller can read
    // the choice.
    EXPECT_EQ(Dialog->Table().FieldByName("sNombre")->AsString(), "Compacte");
}

}  // namespace
}  // namespace vesora
