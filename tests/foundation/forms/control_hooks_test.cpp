// Placement on the monitor, the control behaviours the foundation installs
// (and refuses to install over a form's own handler), and gradients.
#include <QComboBox>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QToolBar>

#include "forms_test.h"
#include "foundation/appearance.h"
#include "foundation/edit_validation.h"
#include "foundation/forms/control_events.h"
#include "foundation/forms/control_hooks.h"
#include "foundation/forms/grid_layout_qt.h"

namespace vesora {
namespace {

using namespace UtilSistema;
using testing::FormsTest;
using ui::testing::Answer;
using ui::testing::Fakes;

class ControlHooks : public FormsTest {};

TEST_F(ControlHooks, FormsArePlacedOnTheirMonitor) {
    QWidget form;
    form.setGeometry(100, 100, 300, 200);
    PlaceFormOnMonitor(&form, 50);
    // Half of 1920 by 1080 is 960 by 540, and centring leaves 480 pixels at each side and 270
    // above and below.
    EXPECT_EQ(form.geometry(), QRect(480, 270, 960, 540));
    PlaceFormOnMonitor(&form, 100);
    EXPECT_EQ(form.geometry(), QRect(0, 0, 1920, 1080));
    form.setGeometry(10, 10, 2000, 300);
    // A percentage of 0 keeps the form's own size, cut to the monitor: the width of 2000 becomes
    // 1920, the height stays 300, and the top is (1080 - 300) / 2 = 390.
    PlaceFormOnMonitor(&form, 0);
    EXPECT_EQ(form.geometry(), QRect(0, 390, 1920, 300));

    Fakes().Screens.SetMonitors({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)});
    // The second monitor ends at x 3200 and y 1024, so an area of 300 by 124 pixels is still in
    // view, which is enough to reach the form.
    form.setGeometry(2900, 900, 600, 400);  // mostly on the second monitor, past its edges
    EXPECT_TRUE(IsFormReachable(&form));
    form.setGeometry(3170, 100, 600, 400);  // 30 pixels left of the right edge
    EXPECT_FALSE(IsFormReachable(&form));
}

TEST_F(ControlHooks, ButtonsAndControlsAreCentredInTheirPanel) {
    QWidget panel;
    panel.resize(400, 50);
    QWidget first(&panel), second(&panel), single(&panel);
    first.setGeometry(10, 5, 100, 30);
    second.setGeometry(150, 5, 100, 30);
    // The pair moves as one block and keeps its gap of 40 pixels: 100 + 40 + 100 = 240, which
    // leaves (400 - 240) / 2 = 80 on the left and puts the second button at 80 + 140 = 220.
    CenterButtonPair(&panel, &first, &second);
    EXPECT_EQ(first.x(), 80);
    EXPECT_EQ(second.x(), 220);
    single.setGeometry(0, 0, 101, 20);
    CenterControlInPanel(&panel, &single);
    // (400 - 101) / 2 is 149.5, and the half pixel is dropped.
    EXPECT_EQ(single.x(), 149);
}

TEST_F(ControlHooks, AnInstallerNeverReplacesTheFormsHandler) {
    QComboBox combo;
    combo.setObjectName(QStringLiteral("CbTipo"));
    bool own = false;
    // The form's handler is in place before the installer runs. Calling it by hand afterwards
    // shows that it was left as it was, not replaced or cleared.
    TControlEvents::Of(&combo).OnKeyPress = [&](char32_t&) { own = true; };
    Dialogs().Expect("El Evento \"OnKeyPress\" ya est\u00E1 asignado al control \"CbTipo\"");
    AttachComboEnterKey(&combo);
    char32_t key = 'a';
    TControlEvents::Of(&combo).OnKeyPress(key);
    EXPECT_TRUE(own);

    QListWidget list;
    list.setObjectName(QStringLiteral("LbDias"));
    // One handler taken out of the three is enough to stop the installer: OnClickCheck was free
    // and still stays empty.
    TControlEvents::Of(&list).OnClick = [] {};
    Dialogs().Expect("\"OnClick-OnClickCheck-OnKeyDown\" ya est\u00E1 asignado al control \"LbDias\"");
    AttachCheckListToggle(&list);
    EXPECT_FALSE(TControlEvents::Of(&list).OnClickCheck);
}

TEST_F(ControlHooks, EnterInAComboRunsItsClickAndIsSwallowed) {
    QComboBox combo;
    combo.addItems({"a", "b"});
    AttachComboEnterKey(&combo);
    int clicks = 0;
    // OnClick is assigned after the hook is installed, so the hook has to look it up when Enter is
    // pressed; a copy taken at installation would be empty.
    TControlEvents::Of(&combo).OnClick = [&] { ++clicks; };
    combo.show();
    QTest::keyClick(&combo, Qt::Key_Return);
    EXPECT_EQ(clicks, 1);
}

TEST_F(ControlHooks, ACheckListItemTogglesOnceWhateverIsClicked) {
    QListWidget list;
    for (const char* day : {"Lundi", "Mardi"}) {
        auto* item = new QListWidgetItem(QString::fromUtf8(day), &list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // An item shows a check box only once it has a check state, so the flag alone would not
        // do.
        item->setCheckState(Qt::Unchecked);
    }
    AttachCheckListToggle(&list);
    list.resize(200, 100);
    list.show();
    QListWidgetItem* monday = list.item(0);
    const QRect row = list.visualItemRect(monday);

    // Five pixels from the right end of the row is well away from the box, so only the installed
    // handler can toggle the item here.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(row.right() - 5, row.center().y()));
    EXPECT_EQ(monday->checkState(), Qt::Checked) << "a click on the text toggles";

    // A click on the box: the list toggles it, the click that follows does not again.
    QStyleOptionViewItem option;
    // The option describes the row as a checkable item with text, so that the style can say where
    // it draws the box.
    option.initFrom(&list);
    option.rect = row;
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.text = monday->text();
    const QPoint box =
        list.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &list).center();
    // CheckClick is shared by the lists and tells the click handler that the list has already
    // toggled the item. It must start false here and be false again at the end, or a later click
    // on the text would be ignored.
    ClaseAux().CheckClick = false;
    ASSERT_FALSE(box.isNull()) << "no check box found";
    const Qt::CheckState before = monday->checkState();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, box);
    EXPECT_NE(monday->checkState(), before) << "toggled once, not twice";
    EXPECT_FALSE(ClaseAux().CheckClick);
}

TEST_F(ControlHooks, UnfocusedSelectionsKeepTheSelectionColour) {
    QTableView grid;
    AttachGridSelectionDraw(&grid);
    QStyleOptionViewItem option;
    // The state has the selected bit but no focus bit, which is the case the hook recolours. The
    // plain option below has neither, and its palette is left alone.
    option.state = QStyle::State_Selected;
    ColorUnfocusedGridSelection(&grid, option);
    EXPECT_EQ(option.palette.color(QPalette::Inactive, QPalette::Highlight), QColor(0x00, 0x80, 0x80));
    QStyleOptionViewItem plain;
    ColorUnfocusedGridSelection(&grid, plain);
    EXPECT_NE(plain.palette.color(QPalette::Inactive, QPalette::Highlight), QColor(0x00, 0x80, 0x80));
}

TEST_F(ControlHooks, GradientsBlendInTheirBands) {
    // A percentage of 0 still darkens, by a fifth: 0xF4 is 244, 244 x 0.8 = 195.2, and 195 is
    // 0xC3. With 99 percent, 255 x 0.01 = 2.55 gives 3.
    EXPECT_EQ(DarkenColor(0xF4F4F4, 0), 0xC3C3C3u);
    EXPECT_EQ(DarkenColor(0x0000FF, 150), 0x000003u) << "150 counts as 99";
    EXPECT_EQ(DarkenColor(0x102030, 50), 0x081018u);

    // Red is the low byte of these colours. Each band adds a third of 255, so the reds are 0, 85
    // and 170 and the end colour itself is not reached. Bands start 3 pixels apart but are 4 high,
    // overlapping by one; the last has only 3 left.
    const auto bands = GradientBands(0x000000, 0x0000FF, false, QRect(0, 0, 10, 9), 3);
    ASSERT_EQ(bands.size(), 3u);
    EXPECT_EQ(bands[0].Color, QColor(0, 0, 0));
    EXPECT_EQ(bands[1].Color, QColor(85, 0, 0));
    EXPECT_EQ(bands[2].Color, QColor(170, 0, 0));
    EXPECT_EQ(bands[0].Rect, QRect(0, 0, 10, 4));
    EXPECT_EQ(bands[2].Rect, QRect(0, 6, 10, 3)) << "the last band is cut to the rectangle";
    const auto across = GradientBands(0xF4F4F4, 0xC3C3C3, true, QRect(5, 0, 4, 2), 0);
    ASSERT_EQ(across.size(), 1u) << "no bands count as one";
    EXPECT_EQ(across[0].Rect, QRect(5, 0, 4, 2));

    QToolBar toolbar;
    toolbar.setObjectName(QStringLiteral("BarraHerramientas"));
    AttachToolbarGradient(&toolbar, true);
    EXPECT_TRUE(TControlEvents::Of(&toolbar).OnCustomDraw);
    Dialogs().Expect("Error: BarraHerramientas.OnCustomDraw ya est\u00E1 asignado");
    // The toolbar already has OnCustomDraw from the first call, so this one changes nothing and
    // brings up the box announced above, even though the handler found there is the foundation's
    // own.
    AttachToolbarGradient(&toolbar, true);
    AttachToolbarGradient(&toolbar, false);
}

}  // namespace
}  // namespace vesora
