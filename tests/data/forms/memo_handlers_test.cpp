// The memo controls' handlers offscreen, on the data module's in-memory
// datasets: the arrow cursor where the memo cannot be typed in, the viewer
// on a double click only when memos are to be enlarged, the menu's
// "&Maximizar" opening it whatever the option, the menu popped up over the
// control it acts on.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>

#include "data/forms/memo_handlers.h"
#include "foundation/windows/memo_viewer.h"
#include "foundation/windows/shell_services.h"
#include "platform/db/data_source.h"
#include "platform/ui/testing/ui_test.h"
#include "tests/data/calendar_fixture.h"
#include "tests/data/module_fixture.h"

namespace vesora::testing {
namespace {

using ui::testing::Fakes;

// The data module's fixture, with the check of the widget tests: every
// window the dialog script expected did appear.
class MemoHandlers : public TModuleFixture {
protected:
    void SetUp() override {
        TModuleFixture::SetUp();
        TDataSet& diary = Data("QryDiario");
        diary.Open();
        diary.BeforePost = nullptr;
        diary.Append();
        Fill(diary, {{"IdRegistro", Variant(1)}, {"Descripcion", "Vacances à Biarritz"}, {"Notas", "Réserver l'hôtel"}});
        diary.Post();
        Source = Module->DataSource("DsDiario");
        Control.setPlainText("Réserver l'hôtel");
        Comun::Options().chbMaximizarMemos = false;
    }
    void TearDown() override {
        ShellServices() = {};
        Fakes().Dialogs.Verify();
        TModuleFixture::TearDown();
    }

    void DoubleClick() { QTest::mouseDClick(Control.viewport(), Qt::LeftButton, {}, QPoint(5, 5)); }
    // The viewer, expected next: its title field and its text.
    void ExpectViewer(std::string* title) {
        Fakes().Dialogs.ExpectDialog("FormVerMemo", [title](QDialog& d) {
            auto& viewer = static_cast<TFormVerMemo&>(d);
            *title = viewer.edDescripcion->text().toStdString();
            viewer.AccCerrar->trigger();
        });
    }

    TDefaultOptions Options;
    TDataSource* Source = nullptr;
    QPlainTextEdit Control;
};

TEST_F(MemoHandlers, TheArrowWhereTheMemoCannotBeTypedIn) {
    struct TCase {
        const char* Name;
        bool Editing, ReadOnly, Enabled;
        Qt::CursorShape Cursor;
    } const cases[] = {
        {"browsed", false, false, true, Qt::ArrowCursor},
        {"edited", true, false, true, Qt::IBeamCursor},
        {"edited, read-only control", true, true, true, Qt::ArrowCursor},
        {"edited, disabled control", true, false, false, Qt::ArrowCursor},
    };
    for (const TCase& c : cases) {
        QPlainTextEdit control;
        control.setReadOnly(c.ReadOnly);
        control.setEnabled(c.Enabled);
        if (c.Editing) Source->DataSet()->Edit();
        AttachMemoHandlers(*Module, control, Source, "Notas");
        EXPECT_EQ(control.viewport()->cursor().shape(), c.Cursor) << c.Name;
        if (c.Editing) Source->DataSet()->Cancel();
    }
}

TEST_F(MemoHandlers, ADoubleClickOpensTheViewerOnlyWhenAskedFor) {
    AttachMemoHandlers(*Module, Control, Source, "Notas");
    // The option off: nothing opens (the dialog script fails on any window).
    DoubleClick();

    // The menu's "&Maximizar": the viewer, titled by the entry's description.
    std::string title;
    ExpectViewer(&title);
    Comun::Globals().MemoMaximizing = true;
    EXPECT_TRUE(RunMemoDoubleClick(Control));
    EXPECT_EQ(title, "Vacances à Biarritz");
    EXPECT_FALSE(Comun::Globals().MemoMaximizing);

    // The option on: a double click opens it.
    Comun::Options().chbMaximizarMemos = true;
    title.clear();
    ExpectViewer(&title);
    DoubleClick();
    EXPECT_EQ(title, "Vacances à Biarritz");

    // A control without handlers has no double-click handler to run.
    QPlainTextEdit plain;
    EXPECT_FALSE(RunMemoDoubleClick(plain));
}

TEST_F(MemoHandlers, TheMenuPopsUpOverTheMemoItActsOn) {
    QMenu menu;
    menu.addAction("&Maximizar");
    ShellServices().MenuMemo = &menu;
    AttachMemoHandlers(*Module, Control, Source, "Notas");
    EXPECT_EQ(Control.contextMenuPolicy(), Qt::CustomContextMenu);
    emit Control.customContextMenuRequested(QPoint(3, 3));
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(menu.property("PopupComponent").value<QObject*>(), &Control);
    menu.hide();
}

}  // namespace
}  // namespace vesora::testing
