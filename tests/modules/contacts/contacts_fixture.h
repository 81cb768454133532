// The contacts module's tests share a data directory fresh from the
// installer, the data module on the engine's components, the program's common
// unit with its option record, and boxes answered by the test.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include <map>
#include <string>
#include <vector>

#include "foundation/message_boxes.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/ui/testing/ui_test.h"
#include "tests/data/comun_scope.h"
#include "tests/data/engine_module_fixture.h"

namespace vesora::testing {

using ui::testing::Fakes;

class TContactsTest : public TEngineModuleTest {
protected:
    TContactsTest() { Avisos::InstallBoxes(&Boxes); }
    ~TContactsTest() override { Avisos::InstallBoxes(nullptr); }
    void TearDown() override { Fakes().Dialogs.Verify(); }

    // Empties a table of the data directory.
    void Empty(const std::string& name) {
        auto table = Table(name);
        table->Open();
        while (!table->IsEmpty()) table->Delete();
        table->Close();
    }
    // Each row of a table as its fields' texts, in the table's order.
    std::vector<std::map<std::string, std::string>> Rows(const std::string& name,
                                                         std::initializer_list<const char*> fields) {
        auto table = Table(name);
        table->Open();
        std::vector<std::map<std::string, std::string>> rows;
        for (table->First(); !table->Eof(); table->Next()) {
            std::map<std::string, std::string> row;
            for (const char* field : fields) row[field] = table->FieldByName(field)->AsString();
            rows.push_back(row);
        }
        table->Close();
        return rows;
    }
    // The texts of the boxes shown so far.
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : Boxes.Shown) texts.push_back(box.message);
        return texts;
    }

    TComunScope CommonUnit{Boxes};
};

// Triggers a named action of a window.
inline void Trigger(QWidget& window, const char* name) {
    auto* action = window.findChild<QAction*>(QString::fromUtf8(name));
    ASSERT_NE(action, nullptr) << name;
    action->trigger();
}

inline void Click(QWidget& window, const char* name) {
    auto* button = window.findChild<QPushButton*>(QString::fromUtf8(name));
    ASSERT_NE(button, nullptr) << name;
    ASSERT_TRUE(button->isEnabled()) << name;
    button->click();
}

inline void Type(QWidget& window, const char* name, const QString& text) {
    auto* edit = window.findChild<QLineEdit*>(QString::fromUtf8(name));
    ASSERT_NE(edit, nullptr) << name;
    edit->selectAll();
    edit->insert(text);
}

}  // namespace vesora::testing
