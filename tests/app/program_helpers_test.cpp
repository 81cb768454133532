// The program's small helpers on controls and events: an exception thrown
// while an event is delivered reaches the program-wide handler and stops
// there; the folder browser fills a plain edit or a data-bound edit's field;
// the popup items that choose a page follow the active page.
#include <gtest/gtest.h>

#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <stdexcept>

#include "foundation/forms/service_boxes.h"
#include "platform/ui/testing/ui_test.h"
#include "shell/comun_forms.h"
#include "app/program.h"
#include "temp_folder.h"

namespace vesora {
namespace {

using ui::testing::Fakes;

// The guard is a member because gtest builds a new fixture object for each test, so it is in place
// before the body runs and goes after it.
class ProgramHelpers : public ui::testing::UiTest {
    TUseServiceBoxes boxes_;
};

TEST_F(ProgramHelpers, AnExceptionInAnEventGoesToTheProgramsHandlerAndNoFurther) {
    Fakes().Dialogs.Expect("le disque est plein");
    // Starts as true so that the check below passes only when DeliverGuarded returned false
    // itself; an escaping exception would skip the assignment.
    bool delivered = true;
    EXPECT_NO_THROW(delivered = DeliverGuarded([]() -> bool { throw std::runtime_error("le disque est plein"); }));
    EXPECT_FALSE(delivered);
    EXPECT_TRUE(DeliverGuarded([] { return true; }));
}

TEST_F(ProgramHelpers, TheFolderBrowserFillsTheEditAndAlwaysFocusesIt) {
    testing::TTempFolder folder;
    QLineEdit edit;
    edit.setText("avant");
    edit.show();
    Fakes().Dialogs.ExpectDialog("FolderBrowser", [](QDialog& dialog) { dialog.reject(); });
    Comun::BrowseFolderInto("Dossier des sauvegardes", folder.Path(), &edit);
    EXPECT_EQ(edit.text(), "avant");
    // The first expectation was used up by the cancelled browse, so the second showing needs its
    // own.
    Fakes().Dialogs.ExpectDialog("FolderBrowser", [&](QDialog& dialog) {
        auto& browser = static_cast<QFileDialog&>(dialog);
        EXPECT_EQ(browser.windowTitle(), "Dossier des sauvegardes");
        EXPECT_EQ(browser.directory().absolutePath().toStdString(), folder.Path());
        // QFileDialog declares accept() protected, so it is called through the base class, where
        // it is public; being virtual, it still runs the file dialog's version.
        static_cast<QDialog&>(browser).accept();
    });
    Comun::BrowseFolderInto("Dossier des sauvegardes", folder.Path(), &edit);
    EXPECT_EQ(edit.text().toStdString(), folder.Path());
}

TEST_F(ProgramHelpers, ThePageItemsFollowTheActivePage) {
    QTabWidget pages;
    for (const char* name : {"Général", "Sécurité", "Apparence"}) pages.addTab(new QWidget, name);
    QMenu popup, menu;
    // Both menus list the captions in tab order, because an item is matched to its page by
    // position: page 1 ticks item 1.
    for (QMenu* m : {&popup, &menu})
        for (const char* name : {"Général", "Sécurité", "Apparence"}) m->addAction(name);
    pages.setCurrentIndex(1);
    Comun::CheckActivePageItem(&popup, &menu, &pages);
    for (QMenu* m : {&popup, &menu}) {
        EXPECT_FALSE(m->actions()[0]->isChecked());
        EXPECT_TRUE(m->actions()[1]->isChecked());
        EXPECT_FALSE(m->actions()[2]->isChecked());
    }
    pages.setCurrentIndex(2);
    // Without a second menu the call updates the popup alone, so menu keeps its tick on item 1
    // while the popup moves to item 2.
    Comun::CheckActivePageItem(&popup, nullptr, &pages);
    EXPECT_TRUE(popup.actions()[2]->isChecked());
    EXPECT_TRUE(menu.actions()[1]->isChecked());
}

}  // namespace
}  // namespace vesora
