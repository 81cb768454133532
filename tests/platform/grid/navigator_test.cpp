// The navigator under a table view keeps its record count whole at any
// width: beside the buttons where both fit, else on a line of its own (a grid
// in a tiled window), and its buttons go on as many lines as they need.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QToolButton>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/db/data_source.h"
#include "platform/grid/table_view.h"
#include "platform/ui/testing/ui_test.h"
#include "tests/platform/db/memory_dataset.h"
#include "tests/support/texts_fit.h"

namespace vesora::grid {
namespace {

class NavigatorTest : public ui::testing::UiTest {};

std::string Listed(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += "\n  " + line;
    return text;
}

TEST_F(NavigatorTest, TheRecordCountStaysWholeAtEveryWidth) {
    testing::TMemoryDataSet data;
    data.Structure = {{"Descripcion", ftString, 40}};
    data.Open();
    for (const char* text : {"Dentiste", "Banque", "Médecin"}) data.AppendRecordValues({Variant(text)});
    data.First();
    TDataSource source(nullptr);
    source.SetDataSet(&data);
    // The view is a part of a window that places it, as a tile of the
    // windows' area is: it gets its width even below its least width.
    QWidget window;
    window.resize(1000, 400);
    auto& view = *new TGridTableView(&window);
    view.CreateColumn("VueDescripcion")->FieldName = "Descripcion";
    view.Options.Navigator = true;
    view.Options.GroupByBox = false;
    for (int hidden : {nbInsert, nbDelete, nbEdit, nbPost, nbCancel}) view.Navigator.Buttons[std::size_t(hidden)].Visible = false;
    view.Changed();
    view.SetDataSource(&source);
    view.setGeometry(0, 0, 900, 300);
    window.show();
    QApplication::processEvents();
    QWidget& navigator = *view.NavigatorPanel();
    QLabel* count = navigator.findChild<QLabel*>();
    ASSERT_NE(count, nullptr);
    ASSERT_FALSE(count->text().isEmpty());
    const QList<QToolButton*> buttons = navigator.findChildren<QToolButton*>();
    int buttonsWidth = 0;
    for (QToolButton* button : buttons)
        if (button->isVisibleTo(&navigator)) buttonsWidth += button->sizeHint().width() + 1;
    const int countWidth = count->sizeHint().width();

    struct TCase {
        const char* Name;
        int Width;
        bool CountOnTheFirstLine;
    };
    const TCase cases[] = {
        {"room for both", buttonsWidth + countWidth + 20, true},
        {"room for the buttons only", buttonsWidth + countWidth / 2, false},
        {"narrower than the buttons", std::max(buttonsWidth / 2, countWidth + 8), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        view.setGeometry(0, 0, c.Width, 300);
        QApplication::processEvents();
        EXPECT_EQ(vesora::testing::CutTexts(window), std::vector<std::string>{}) << Listed(vesora::testing::CutTexts(window));
        // Every part lies inside the navigator, none over another.
        std::vector<QWidget*> parts{count};
        for (QToolButton* button : buttons)
            if (button->isVisible()) parts.push_back(button);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            EXPECT_TRUE(navigator.rect().contains(parts[i]->geometry()) || parts[i]->width() > navigator.width())
                << parts[i]->objectName().toStdString() << " outside the navigator";
            for (std::size_t j = i + 1; j < parts.size(); ++j)
                EXPECT_FALSE(parts[i]->geometry().intersects(parts[j]->geometry()))
                    << parts[i]->objectName().toStdString() << " over " << parts[j]->objectName().toStdString();
        }
        EXPECT_EQ(count->y() < buttons.front()->geometry().bottom(), c.CountOnTheFirstLine) << "count at y " << count->y();
        EXPECT_LE(count->geometry().bottom(), navigator.height());
    }
    view.SetDataSource(nullptr);
}

}  // namespace
}  // namespace vesora::grid
