// Dialog placement memory on the monitors present, the information pages'
// captions from their menu, and the deletion question by the options.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "foundation/options/comun.h"
#include "platform/ui/qt_paint.h"
#include "shell/tab_rows.h"
#include "shell/window_routines.h"
#include "shell_form_fixture.h"

namespace vesora {
namespace {

using ui::testing::Fakes;
using WindowRoutines = testing::ShellFormTest;

TEST_F(WindowRoutines, ARestoredDialogLiesOnAPresentMonitor) {
    Comun::Options().chbPosicionVentanas = true;
    QWidget dialog;
    TFormPlacement placement{};
    dialog.setGeometry(2100, 100, 400, 300);  // on the second monitor
    Comun::SaveFormPlacement(dialog, placement);
    EXPECT_TRUE(placement.Valid);
    EXPECT_EQ(placement.Left, 2100);

    // The second monitor is unplugged before the next start.
    Fakes().Screens.SetMonitors({QRect(0, 0, 1920, 1080)});
    QWidget again;
    Comun::RestoreFormPlacement(again, placement, false);
    EXPECT_EQ(again.geometry(), QRect(1520, 100, 400, 300));

    Fakes().Screens.SetMonitors({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)});
    Comun::RestoreFormPlacement(again, placement, false);
    EXPECT_EQ(again.geometry(), QRect(2100, 100, 400, 300));
}

// A shown window saved and restored stays where it was: no creeping by its frame at every opening.
TEST_F(WindowRoutines, AShownWindowComesBackWhereItWas) {
    Comun::Options().chbPosicionVentanas = true;
    TFormPlacement placement{};
    QWidget first;
    first.setGeometry(300, 200, 400, 300);
    first.show();
    Comun::SaveFormPlacement(first, placement);
    for (int opening = 0; opening < 3; ++opening) {
        QWidget again;
        Comun::RestoreFormPlacement(again, placement, false);
        again.show();
        EXPECT_EQ(again.frameGeometry(), first.frameGeometry()) << "opening " << opening;
        Comun::SaveFormPlacement(again, placement);
    }
}

TEST_F(WindowRoutines, SizeOnlyWithTheOptionOffTakesTheMinimumSize) {
    Comun::Options().chbPosicionVentanas = false;
    QWidget dialog;
    dialog.setMinimumSize(320, 200);
    dialog.resize(700, 500);
    TFormPlacement placement{};
    placement.Width = 600;
    placement.Height = 400;
    Comun::RestoreFormPlacement(dialog, placement, true);
    EXPECT_EQ(dialog.size(), QSize(320, 200));
    Comun::SaveFormPlacement(dialog, placement);
    EXPECT_FALSE(placement.Valid);  // nothing stored with the option off
}

// With the multi-line option the page names wrap onto the rows the panel's
// width needs, above the pages; a click on any of them shows its page, the
// strip follows the panel's width and the tabs the window hides, and
// without the option the tab widget's own bar comes back.
TEST_F(WindowRoutines, PageNamesWrapOntoRowsWithTheMultiLineOption) {
    TOptionRecord& options = Comun::Options();
    options.chbVerTabsInfo = true;
    options.chbTabsInfoMultilinea = true;
    QWidget panel;
    auto* layout = new QVBoxLayout(&panel);
    auto* pages = new QTabWidget;
    layout->addWidget(pages);
    for (const char* name :
         {"Information", "Notes", "Document", "Feuille de calcul", "Image", "Historique", "Fin"}) {
        auto* page = new QWidget;
        new QLabel(QStringLiteral("x"), page);
        pages->addTab(page, QString::fromUtf8(name));
    }
    panel.resize(260, 300);
    panel.show();
    Comun::SetupPageControl(*pages, true);
    // The strip takes its height as it learns its width: a second pass lays
    // the pages under it.
    QApplication::processEvents();
    QApplication::processEvents();
    TTabRows* rows = TTabRows::Of(*pages);
    ASSERT_NE(rows, nullptr);
    EXPECT_FALSE(pages->tabBar()->isVisible());
    const int narrowRows = rows->RowCount();
    EXPECT_GE(narrowRows, 3);
    EXPECT_EQ(rows->height(), rows->heightForWidth(rows->width()));
    EXPECT_LE(rows->geometry().bottom(), pages->geometry().top()) << "the names stand above the pages";
    const auto rects = rows->TabRects(rows->width());
    ASSERT_EQ(rects.size(), 7u);
    for (const auto& [index, rect] : rects)
        EXPECT_LT(rect.right(), rows->width()) << index;

    const auto [lastIndex, lastRect] = rects.back();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(lastRect.center()),
                      rows->mapToGlobal(QPointF(lastRect.center())), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(rows, &press);
    EXPECT_EQ(pages->currentIndex(), lastIndex);

    for (int hidden : {1, 2, 3, 4})
        pages->setTabVisible(hidden, false);
    QApplication::processEvents();
    EXPECT_LT(rows->RowCount(), narrowRows);
    EXPECT_EQ(rows->height(), rows->heightForWidth(rows->width())) << "the strip follows the hidden tabs";
    for (int shown : {1, 2, 3, 4})
        pages->setTabVisible(shown, true);
    panel.resize(1200, 300);
    QApplication::processEvents();
    EXPECT_EQ(rows->RowCount(), 1);
    EXPECT_EQ(rows->height(), rows->heightForWidth(rows->width()));

    options.chbTabsInfoMultilinea = false;
    Comun::SetupPageControl(*pages, true);
    EXPECT_EQ(TTabRows::Of(*pages), nullptr);
    EXPECT_TRUE(pages->tabBar()->isVisible());
}

TEST_F(WindowRoutines, PagesBeyondTheMenuKeepTheirCaptions) {
    QTabWidget pages;
    for (const char* caption : {"a", "b", "c"}) pages.addTab(new QWidget, QString::fromLatin1(caption));
    QMenu menu;
    menu.addAction(QStringLiteral("&Notes"));
    menu.addSeparator();
    menu.addAction(QStringLiteral("&Historique"));
    Comun::CaptionInfoPages(pages, menu);
    EXPECT_EQ(pages.tabText(0), QStringLiteral("Notes"));
    EXPECT_EQ(pages.tabText(1), QStringLiteral("Historique"));
    EXPECT_EQ(pages.tabText(2), QStringLiteral("c"));
}

// The information look: nested edits become read-only displays in the
// information colour, out of the tab order; a panel with nothing in it is
// painted itself; the information pages take their menu's captions.
TEST_F(WindowRoutines, InformationPanelsShowTheirEditsAsReadOnlyDisplays) {
    Comun::Options().edColorControlesInfo = 0x00C0FFFF;  // a pale yellow, as BGR
    const QColor info = ui::ColorValueToQColor(0x00C0FFFF);
    QTabWidget pages;
    pages.setObjectName(QStringLiteral("pcInfo"));
    auto* first = new QWidget;
    auto* nested = new QWidget(first);
    auto* line = new QLineEdit(nested);
    auto* memo = new QPlainTextEdit(first);
    auto* label = new QLabel(QStringLiteral("Nom"), first);
    auto* empty = new QWidget;
    pages.addTab(first, QStringLiteral("a"));
    pages.addTab(empty, QStringLiteral("b"));
    QMenu menu;
    menu.addAction(QStringLiteral("&Général"));
    Comun::StyleInfoPanel(pages, &menu);
    for (QWidget* edit : {static_cast<QWidget*>(line), static_cast<QWidget*>(memo)}) {
        EXPECT_EQ(edit->focusPolicy(), Qt::ClickFocus);
        EXPECT_EQ(edit->palette().color(QPalette::Base), info);
    }
    EXPECT_TRUE(line->isReadOnly());
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_NE(label->palette().color(QPalette::Base), info) << "labels are not edits";
    EXPECT_EQ(pages.tabText(0), QStringLiteral("Général"));

    Comun::StyleInfoPanel(*empty, nullptr);
    EXPECT_EQ(empty->palette().color(QPalette::Window), info);
    EXPECT_TRUE(empty->autoFillBackground());
}

TEST_F(WindowRoutines, TheDeletionQuestionIsAskedByTheOptions) {
    Avisos::InstallBoxes(&boxes_);
    struct TCase {
        bool Confirm, ShowRecord, ForMessages, Asked;
    };
    const TCase cases[] = {
        {false, false, false, false}, {false, true, false, false}, {false, true, true, true},
        {true, false, false, true},   {true, false, true, true},   {false, false, true, false},
    };
    for (const TCase& test : cases) {
        Comun::Options().chbConfirmarBorrar = test.Confirm;
        Comun::Options().chbVerRegBorrar = test.ShowRecord;
        boxes_.Shown.clear();
        boxes_.Answers = {false};
        const bool result = Comun::ConfirmDeleteByOption("Alpes", test.ForMessages);
        EXPECT_EQ(boxes_.Shown.size(), test.Asked ? 1u : 0u) << test.Confirm << test.ShowRecord << test.ForMessages;
        EXPECT_EQ(result, !test.Asked);  // the question is refused
        if (test.Asked) {
            EXPECT_EQ(boxes_.Shown[0].message, "Voulez-vous SUPPRIMER cet enregistrement ?\r\r\"Alpes\"");
        }
    }
    Avisos::InstallBoxes(nullptr);
}

}  // namespace
}  // namespace vesora
