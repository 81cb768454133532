// The group tree editor driven as a user meets it, over the installed data
// directory: adding, editing, deleting and moving groups, drops, and icons
// from picture files made here.
#include "modules/contacts/group_tree_editor.h"

#include <QBuffer>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <sys/stat.h>

#include <fstream>

#include "contacts_fixture.h"
#include "foundation/windows/report_preview.h"
#include "modules/contacts/group_icons.h"
#include "shell/common_hooks.h"
#include "shell/form_comun.h"

namespace vesora::testing {
namespace {

using contacts::EditGroupTree;
using contacts::TFormBdAuxTree;
using contacts::TGroupTreeWidget;

// A group as stored: name, id, parent ("" for NULL).
struct TStored {
    std::string Name, Id, Parent;
    // Lets a whole result table be checked against a braced list with one EXPECT_EQ.
    bool operator==(const TStored&) const = default;
};
// Gives GoogleTest a readable form for failed comparisons: Étage below Bureau prints as Étage#3^2,
// and a root group ends in a bare ^.
std::ostream& operator<<(std::ostream& out, const TStored& row) {
    return out << row.Name << "#" << row.Id << "^" << row.Parent;
}

// Shared base for the tree and icon tests. Each test starts from four groups: Travail (1) holds
// Bureau (2), which holds Étage (3), and Amis (4) stands alone at the root. The ids in the tests
// below refer to these rows. Changes are made through the editor window, then checked in the
// stored table.
class TGroupTreeTest : public TContactsTest {
protected:
    TGroupTreeTest() {
        // The installed data may already hold groups, so the table is emptied first; the counts
        // and new ids expected below depend on exactly these four rows. Roots leave out pPadre,
        // which Stored() then shows as "".
        Empty("BdGrupos");
        Insert("BdGrupos", {{{"Grupo", "Travail"}, {"IdGrupo", 1}, {"IdGrupoAnt", 1}},
                            {{"Grupo", "Bureau"}, {"IdGrupo", 2}, {"IdGrupoAnt", 2}, {"pPadre", 1}},
                            {{"Grupo", "Étage"}, {"IdGrupo", 3}, {"IdGrupoAnt", 3}, {"pPadre", 2}},
                            {{"Grupo", "Amis"}, {"IdGrupo", 4}, {"IdGrupoAnt", 4}}});
        TOptionRecord& options = Comun::Options();
        // The options are shared state, so each test sets them again here. With the questions off,
        // a test that scripts no answers can delete and move freely; tests about confirmation
        // switch them back on themselves.
        options.chbVerRegBorrar = false;
        options.chbConfirmarBorrar = false;
        options.chbConfirmarEdTreeView = false;
    }

    // Runs work inside the open editor and hands back what the caller of EditGroupTree gets. The
    // dialog expectation has to be queued first, because EditGroupTree returns after the window is
    // done. The tests see 0 for no change, 1 after an add, edit or move, and 2 once a group has
    // been deleted. The cast is to a reference, so a window of another class throws instead of
    // giving a null pointer.
    int Edit(const std::function<void(TFormBdAuxTree&)>& work, const char* dataSet = "TblGrupos") {
        Fakes().Dialogs.ExpectDialog("FormBdAuxTree", [work](QDialog& dialog) { work(dynamic_cast<TFormBdAuxTree&>(dialog)); });
        return EditGroupTree(Data(dataSet), *Module);
    }
    static void Select(TFormBdAuxTree& window, int key) {
        // A failed ASSERT leaves this helper but not the lambda that called it, so the test goes
        // on with the old selection and may report further failures after this one.
        QTreeWidgetItem* item = window.Tree->FindKey(key);
        ASSERT_NE(item, nullptr) << key;
        window.Tree->setCurrentItem(item);
    }
    // Runs the node editor from an action: the name typed, then accepted.
    static void Named(TFormBdAuxTree& window, const char* action, const QString& name,
                      const char* parentShown = nullptr) {
        // Queued before the action is triggered, since the node editor opens during Trigger. The
        // name is captured by value; parentShown is kept as a bare pointer, so pass a string
        // literal or something that outlives the call. Leaving it null skips the check of the
        // parent label.
        Fakes().Dialogs.ExpectDialog("FormEditarBdAuxTree", [name, parentShown](QDialog& editor) {
            if (parentShown != nullptr) {
                EXPECT_EQ(editor.findChild<QLabel*>("LblGrupoPadre")->text().toStdString(), parentShown);
            }
            Type(editor, "EditDato", name);
            Click(editor, "BtnAceptar");
        });
        Trigger(window, action);
    }
    // Reads the table itself, not the tree, so the tests see what was really saved. The rows come
    // back ordered by id, which makes back() the group with the highest id, usually the one just
    // added.
    std::vector<TStored> Stored(const char* table = "BdGrupos") {
        std::vector<TStored> rows;
        for (const auto& row : Rows(table, {"Grupo", "IdGrupo", "pPadre"}))
            rows.push_back({row.at("Grupo"), row.at("IdGrupo"), row.at("pPadre")});
        // Ids are text here and are compared as numbers: as text, "16" would sort before "5". An
        // empty id would make std::stoi throw.
        std::sort(rows.begin(), rows.end(), [](const TStored& a, const TStored& b) { return std::stoi(a.Id) < std::stoi(b.Id); });
        return rows;
    }
};

TEST_F(TGroupTreeTest, AddingEditingAndDeletingGroups) {
    const int result = Edit([](TFormBdAuxTree& window) {
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Groupes d'adresses"));
        EXPECT_EQ(window.PanelNumReg->text(), QStringLiteral("4"));
        // The nodes, sorted, with Bureau and Étage below Travail.
        ASSERT_EQ(window.Tree->topLevelItemCount(), 2);
        // Amis comes before Travail although its id is 4, so the order is by name and not by id.
        EXPECT_EQ(window.Tree->topLevelItem(0)->text(0), QStringLiteral("Amis"));
        EXPECT_EQ(window.Tree->topLevelItem(1)->child(0)->child(0)->text(0), QStringLiteral("Étage"));

        // With Bureau selected, AccAnadir still offers "Aucun" as the parent and makes a root
        // group, while AccNuevoSubgrupo below takes the selected group as parent. Bureau is
        // selected again before the second action, so the test does not depend on what the first
        // one left selected.
        Select(window, 2);
        Named(window, "AccAnadir", QStringLiteral("Sport"), "Aucun");
        Select(window, 2);
        Named(window, "AccNuevoSubgrupo", QStringLiteral("Couloir"), "Bureau");
        Select(window, 4);
        Named(window, "AccEditar", QStringLiteral("Copains"), "Aucun");
        EXPECT_EQ(window.Result(), 1);
        // Deleting raises the result from 1 to 2, and the add that follows must not lower it
        // again.
        Select(window, 2);
        Trigger(window, "AccEliminar");
        EXPECT_EQ(window.Result(), 2);
        // Bureau's children stay where they point: at the root now.
        EXPECT_NE(window.Tree->FindKey(3), nullptr);
        // Only the display changes for Étage: its node moves to the root, but the stored parent
        // remains 2, as the final table shows.
        EXPECT_EQ(window.Tree->FindKey(3)->parent(), nullptr);
        Named(window, "AccAnadir", QStringLiteral("Après"));
        EXPECT_EQ(window.Result(), 2);
    });
    EXPECT_EQ(result, 2);
    // New ids run on from the largest id at opening; the deleted group's id
    // is never given again, so Étage and Couloir are not adopted.
    EXPECT_EQ(Stored(), (std::vector<TStored>{{"Travail", "1", ""},
                                              {"Étage", "3", "2"},
                                              {"Copains", "4", ""},
                                              {"Sport", "5", ""},
                                              {"Couloir", "6", "2"},
                                              {"Après", "7", ""}}));
}

TEST_F(TGroupTreeTest, NewIdsStayAboveDeletedGroupsStillPointedTo) {
    // The group with the largest id was deleted in an earlier run: its
    // sub-group and its contact still point to id 12.
    Insert("BdGrupos", {{{"Grupo", "Orphelin"}, {"IdGrupo", 5}, {"IdGrupoAnt", 5}, {"pPadre", 12}}});
    // A contact can also hold the highest group id in use. The ids here are 5 in the groups, 12 as
    // a parent and 15 in this contact, so the next new group must get 15 + 1 = 16.
    Insert("BdDirecc", {{{"NOMBRE", "Durand"}, {"PGRUPO", 15}}});
    Edit([](TFormBdAuxTree& window) {
        // No row has id 12, so a group whose parent is missing is shown at the root instead of
        // being left out.
        EXPECT_EQ(window.Tree->FindKey(5)->parent(), nullptr);
        Named(window, "AccAnadir", QStringLiteral("Nouveau"));
    });
    EXPECT_EQ(Stored().back(), (TStored{"Nouveau", "16", ""}));
}

TEST_F(TGroupTreeTest, AChildWithNothingSelectedIsARootGroup) {
    Empty("BdGrupos");
    EXPECT_EQ(Edit([](TFormBdAuxTree& window) { Named(window, "AccNuevoSubgrupo", QStringLiteral("Seul"), "Aucun"); }),
              1);
    // With no groups stored, numbering starts at 1.
    EXPECT_EQ(Stored(), (std::vector<TStored>{{"Seul", "1", ""}}));
}

TEST_F(TGroupTreeTest, ClosingWithoutAChangeReturnsZeroAndLeavesTheCallersTable) {
    TDataSet& groups = Data("TblGrupos");
    // The caller's table is opened beforehand, so that any closing or reopening by the editor
    // shows up in the log.
    groups.Open();
    Follow({"TblGrupos"});
    // Drops what was logged before this point; the checks below must see just the events caused by
    // the editor.
    Log.clear();
    EXPECT_EQ(Edit([](TFormBdAuxTree& window) {
                  // A cancelled add changes nothing.
                  Fakes().Dialogs.ExpectDialog("FormEditarBdAuxTree", [](QDialog& editor) { Click(editor, "BtnCancelar"); });
                  Trigger(window, "AccAnadir");
                  Trigger(window, "AccCerrar");
              }),
              0);
    EXPECT_TRUE(Log.empty());
    EXPECT_EQ(Stored().size(), 4u);
    // A change reopens it.
    EXPECT_EQ(Edit([](TFormBdAuxTree& window) { Named(window, "AccAnadir", QStringLiteral("Sport")); }), 1);
    // The order matters: the caller's table is closed and then opened again, so it reads the
    // changed groups.
    EXPECT_EQ(Log, (TLog{"close TblGrupos", "open TblGrupos"}));
}

TEST_F(TGroupTreeTest, MovingOneLevelUp) {
    Comun::Options().chbConfirmarEdTreeView = true;
    // The first answer refuses and the second accepts, so the same move is tried twice. Étage lies
    // below Bureau, so one level up puts it below Bureau's own parent, Travail, and that is the
    // name the question shows.
    Edit([this](TFormBdAuxTree& window) {
        Select(window, 3);
        Boxes.Answers = {false, true};
        Trigger(window, "AccMoverArriba");
        EXPECT_EQ(Boxes.Shown.back().message, "Désirez-vous aller \"Étage\"\rsous de \"Travail\" ?");
        // Refusing this question leaves the result at 0. A refused drop behaves differently, as
        // the next test shows.
        EXPECT_EQ(window.Result(), 0);
        Trigger(window, "AccMoverArriba");
        EXPECT_EQ(window.Result(), 1);
        // Bureau's parent is itself a root, so there is no group to name and the question speaks
        // of the root level instead.
        Select(window, 2);
        Boxes.Answers = {true};
        Trigger(window, "AccMoverArriba");
        EXPECT_EQ(Boxes.Shown.back().message, "Désirez-vous aller \"Bureau\"\rau niveau racine ?");
        // A root group cannot go further up.
        EXPECT_FALSE(window.AccMoverArriba->isEnabled());
    });
    // Each group moved alone: Étage now points to 1, and Bureau has no parent.
    EXPECT_EQ(Stored(), (std::vector<TStored>{{"Travail", "1", ""}, {"Bureau", "2", ""}, {"Étage", "3", "1"}, {"Amis", "4", ""}}));
}

TEST_F(TGroupTreeTest, DropsWithAndWithoutConfirmation) {
    // One drop per row: the options and answers going in, then what DropNode returns, where the
    // dragged group ends up and the result of the editor. An empty Target stands for a drop on
    // empty space.
    struct TCase {
        const char* What;
        bool Confirm;
        std::vector<bool> Answers;
        int Dragged;
        std::optional<int> Target;
        bool Accepted;
        std::string Parent;  // of the dragged group afterwards
        int Result;
    };
    // In the Non case, Bureau (2) is dropped on Amis (4) and put back below Travail, so its parent
    // is "1" again, yet the drop counts as accepted and the result is 1. In the last case Travail
    // (1) would go below Étage (3), closing the circle 1, 3, 2, 1 and cutting all three off from
    // the root; its parent stays "".
    const TCase cases[] = {
        {"a drop moves", false, {}, 4, 2, true, "2", 1},
        {"Oui keeps the move", true, {true}, 4, 3, true, "3", 1},
        {"Non puts the group back, still a change", true, {false}, 2, 4, true, "1", 1},
        {"empty space is refused", false, {}, 2, std::nullopt, false, "1", 0},
        {"onto itself is refused", false, {}, 2, 2, false, "1", 0},
        {"onto a descendant is refused", false, {}, 1, 3, false, "", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        Comun::Options().chbConfirmarEdTreeView = c.Confirm;
        // Replaces the whole list, so an answer left unused by one case cannot reach the next.
        Boxes.Answers.assign(c.Answers.begin(), c.Answers.end());
        const int result = Edit([&c](TFormBdAuxTree& window) {
            EXPECT_EQ(window.DropNode(c.Dragged, c.Target), c.Accepted);
            // Every group is still in the tree.
            int nodes = 0;
            // The iterator walks every level, so the count catches a node lost or doubled during
            // the move, also when it was taken out and put back.
            for (QTreeWidgetItemIterator it(window.Tree); *it != nullptr; ++it) ++nodes;
            EXPECT_EQ(nodes, 4);
        });
        EXPECT_EQ(result, c.Result);
        for (const TStored& row : Stored())
            if (row.Id == std::to_string(c.Dragged)) {
                EXPECT_EQ(row.Parent, c.Parent);
            }
        // Put the fixture back.
        Empty("BdGrupos");
        // The constructor runs once for the whole test, not once per case. Without this, the
        // second case would start with Amis already below Bureau.
        Insert("BdGrupos", {{{"Grupo", "Travail"}, {"IdGrupo", 1}, {"IdGrupoAnt", 1}},
                            {{"Grupo", "Bureau"}, {"IdGrupo", 2}, {"IdGrupoAnt", 2}, {"pPadre", 1}},
                            {{"Grupo", "Étage"}, {"IdGrupo", 3}, {"IdGrupoAnt", 3}, {"pPadre", 2}},
                            {{"Grupo", "Amis"}, {"IdGrupo", 4}, {"IdGrupoAnt", 4}}});
    }
}

// Two groups share a name: the pop-up acts on the node it was opened on.
TEST_F(TGroupTreeTest, ThePopupActsOnItsOwnNodeWhateverItsName) {
    // A second Amis, this time below Travail, so that a lookup by name could find the wrong one of
    // ids 4 and 5.
    Insert("BdGrupos", {{{"Grupo", "Amis"}, {"IdGrupo", 5}, {"IdGrupoAnt", 5}, {"pPadre", 1}}});
    Edit([](TFormBdAuxTree& window) {
        // Opening the menu on a node decides what the actions work on, and that choice has to
        // survive the closing of the menu. The parent label "Travail" shows that it is id 5 being
        // renamed, as the other Amis is a root.
        window.PopupAt(window.Tree->FindKey(5));
        window.PopupMenu->close();
        Named(window, "AccEditar", QStringLiteral("Collègues"), "Travail");
        window.PopupAt(window.Tree->FindKey(4));
        window.PopupMenu->close();
        Trigger(window, "AccEliminar");
    });
    const auto rows = Stored();
    ASSERT_EQ(rows.size(), 4u);
    // Id 5 is the highest left, so it comes last. Together with the missing id 4, this shows that
    // each action reached its own node.
    EXPECT_EQ(rows.back(), (TStored{"Collègues", "5", "1"}));
    for (const TStored& row : rows) EXPECT_NE(row.Id, "4");
}

TEST_F(TGroupTreeTest, DeletingThroughTheNodeEditorAsksFirst) {
    // The first option makes a deletion go through the node editor, and the second adds the
    // question after BtnAceptar. Both are needed for this path.
    Comun::Options().chbVerRegBorrar = true;
    Comun::Options().chbConfirmarBorrar = true;
    const int result = Edit([this](TFormBdAuxTree& window) {
        Select(window, 4);
        // The first round refuses and must leave Amis in place and selected, since the second
        // round deletes it without selecting it again.
        for (bool answer : {false, true}) {
            Fakes().Dialogs.ExpectDialog("FormEditarBdAuxTree", [this, answer](QDialog& editor) {
                // While deleting, the editor just shows the group: neither the name nor the icon
                // can be changed.
                EXPECT_FALSE(editor.findChild<QLineEdit*>("EditDato")->isEnabled());
                EXPECT_FALSE(editor.findChild<QPushButton*>("BtnSelecIcono")->isEnabled());
                Boxes.Answers = {answer};
                Click(editor, "BtnAceptar");
            });
            Trigger(window, "AccEliminar");
        }
    });
    EXPECT_EQ(result, 2);
    EXPECT_EQ(Stored().size(), 3u);
}

TEST_F(TGroupTreeTest, ANameIsCutOnWholeCharacters) {
    Edit([](TFormBdAuxTree& window) {
        Fakes().Dialogs.ExpectDialog("FormEditarBdAuxTree", [](QDialog& editor) {
            // é takes two bytes in UTF-8, so 13 of them make 26 bytes. The field keeps 12, which
            // is 24 bytes; an odd byte limit must not leave half a character at the end.
            Type(editor, "EditDato", QString(13, QChar(0x00E9)));  // 26 bytes
            EXPECT_EQ(editor.findChild<QLineEdit*>("EditDato")->text(), QString(12, QChar(0x00E9)));
            Click(editor, "BtnAceptar");
        });
        Trigger(window, "AccAnadir");
    });
    // The new group gets id 5 and is therefore the last row. This checks the stored name as well
    // as the one in the field.
    EXPECT_EQ(Stored().back().Name, "éééééééééééé");
}

// The tree's report lists every group, each under its parent, indented.
TEST_F(TGroupTreeTest, TheTreeReportListsTheGroupsIndented) {
    Edit([](TFormBdAuxTree& window) {
        Trigger(window, "AccInformes");
        // The preview is looked up by object name among the window's children, so it has to be
        // open already when Trigger returns.
        auto* preview = window.findChild<TFormQRepPreview*>("FormQRepPreview");
        ASSERT_NE(preview, nullptr);
        ASSERT_NE(preview->Store(), nullptr);
        ASSERT_GE(preview->Store()->PageCount(), 1);
        std::vector<std::string> lines;
        // Titles and other single-line items are passed over; the list of groups is the item with
        // several lines. If there were more of these, the last would count.
        for (const auto& item : preview->Store()->Page(1).Items)
            if (item.Lines.size() > 1) lines = item.Lines;
        // Four spaces for each level: Bureau at depth 1 has four, Étage at depth 2 has eight.
        EXPECT_EQ(lines, (std::vector<std::string>{"Amis", "Travail", "    Bureau", "        Étage"}));
        preview->close();
    });
}

// --- Icons -------------------------------------------------------------------------------------------------

void Put16(std::string& out, int value) {
    // Low byte first, as metafiles expect: 0x041B is written as 1B 04.
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}
// Takes 64 bits so that the unsigned key in RedWmf, which is above the range of a signed 32-bit
// int, arrives unchanged. The four low bytes are written, lowest first.
void Put32(std::string& out, std::int64_t value) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A metafile with one red rectangle, placeable header first.
std::string RedWmf() {
    // The records are built before the header, because the header states their total size.
    std::string records;
    const auto record = [&records](int function, std::initializer_list<int> params) {
        // Record sizes count 16-bit words: two for the size, one for the function, then the
        // parameters. The rectangle with its four parameters gives 3 + 4 = 7.
        Put32(records, 3 + static_cast<int>(params.size()));
        Put16(records, function);
        for (int param : params) Put16(records, param);
    };
    record(0x020B, {0, 0});                  // window origin
    record(0x020C, {100, 100});              // window extent
    record(0x02FC, {0, 0x00FF, 0x0000, 0});  // solid red brush
    record(0x012D, {0});                     // select it
    // Parameters are stored in reverse order of the drawing call: bottom, right, top, left.
    record(0x041B, {100, 100, 0, 0});        // rectangle
    record(0x0000, {});
    std::string header;
    Put16(header, 1);
    Put16(header, 9);
    Put16(header, 0x0300);
    // The whole size in words, without the placeable part. The records take 5 + 5 + 7 + 4 + 7 + 3
    // = 31 words, so with the 9 of the header this is 40.
    Put32(header, 9 + static_cast<std::int64_t>(records.size()) / 2);
    Put16(header, 1);
    // The longest record in words, which the brush and the rectangle share. A longer record added
    // above would need a larger number here.
    Put32(header, 7);
    Put16(header, 0);
    std::string placeable;
    Put32(placeable, 0x9AC6CDD7u);
    Put16(placeable, 0);
    for (int v : {0, 0, 100, 100}) Put16(placeable, v);
    Put16(placeable, 1440);
    Put32(placeable, 0);
    // XOR of the ten 16-bit words written so far, so it must come after every other placeable
    // field. The bytes are cast to unsigned char because a plain char may be signed, and a byte
    // such as 0xD7 would then spill ones into the high bits.
    int checksum = 0;
    for (std::size_t i = 0; i < placeable.size(); i += 2)
        checksum ^= static_cast<unsigned char>(placeable[i]) | static_cast<unsigned char>(placeable[i + 1]) << 8;
    Put16(placeable, checksum);
    return placeable + header + records;
}

// An enhanced metafile with one red rectangle.
std::string RedEmf() {
    std::string records;
    const auto record = [&records](int type, std::initializer_list<std::int64_t> values) {
        Put32(records, type);
        // Unlike in RedWmf, sizes here are in bytes and include the eight for type and size: the
        // brush with four values takes 8 + 16 = 24.
        Put32(records, 8 + 4 * static_cast<std::int64_t>(values.size()));
        for (std::int64_t value : values) Put32(records, value);
    };
    record(39, {1, 0, 0x0000FF, 0});  // solid red brush, handle 1
    record(37, {1});                  // select it
    record(43, {0, 0, 63, 63});       // rectangle
    // The last value repeats the size of this record: 8 + 3 * 4 = 20.
    record(14, {0, 16, 20});          // end
    std::string header;
    Put32(header, 1);
    // Size of this header in bytes. It must match what is written below, so a field added or
    // removed changes it, and the total size too.
    Put32(header, 88);
    for (int v : {0, 0, 63, 63}) Put32(header, v);          // bounds, pixels
    // 1700 hundredths are 17 mm. On the device given below, 1024 pixels over 270 mm, that is about
    // 64 pixels, in line with the bounds.
    for (int v : {0, 0, 1700, 1700}) Put32(header, v);      // frame, 0.01 mm
    header += " EMF";
    Put32(header, 0x10000);
    // The total in bytes: the records take 24 + 12 + 24 + 20 = 80, so 88 + 80 = 168.
    Put32(header, 88 + static_cast<std::int64_t>(records.size()));
    // Counts the header itself along with the four records above.
    Put32(header, 5);
    // One more than the brush's handle, as handle 0 is reserved.
    Put16(header, 2);
    Put16(header, 0);
    Put32(header, 0);
    Put32(header, 0);
    Put32(header, 0);
    for (int v : {1024, 768, 270, 203}) Put32(header, v);  // device pixels and millimetres
    return header + records;
}

// Encodes a plain red picture in memory, so the tests need no picture files of their own. The
// format is a Qt format name such as "JPEG" or "BMP".
std::string RasterFile(const char* format, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(255, 0, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

// Adds picture files and the file dialog to the group fixture. The usual order is Write, then
// Choose, then a click on BtnSelecIcono in the node editor, and finally StoredIcon to read back
// what was saved.
class TGroupIconTest : public TGroupTreeTest {
protected:
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = Folder.Path() + "/" + name;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before its path is used. Binary mode keeps the bytes as they are.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static void Choose(const std::string& path) {
        // Call Choose before the click that opens the dialog. The path is captured by value
        // because the lambda runs after Choose has returned.
        Fakes().Dialogs.ExpectDialog("OpenPictureDialog", [path](QDialog& dialog) {
            auto& files = dynamic_cast<QFileDialog&>(dialog);
            files.selectFile(QString::fromStdString(path));
            // accept() is protected in QFileDialog but public in QDialog, hence the cast. The call
            // is virtual, so the file dialog's own version still runs.
            static_cast<QDialog&>(files).accept();
        });
    }
    // Reads the icon through a table of its own, independent of the one the editor used. The image
    // is null when the id is not found; the tests also expect null for a group without an icon.
    QImage StoredIcon(int id) {
        auto table = Table("BdGrupos");
        table->Open();
        QImage icon;
        if (table->Locate("IdGrupo", Variant(id), {})) icon = contacts::IconFromBytes(table->FieldByName("Icono")->AsString());
        table->Close();
        return icon;
    }
};

TEST_F(TGroupIconTest, AnIconIsStoredAsSixteenBySixteenFromEveryFormat) {
    struct TCase {
        const char* File;
        std::string Bytes;
    };
    // A picture larger than the icon and not square, one smaller than it, and both kinds of
    // metafile, so scaling is tried in both directions.
    const TCase cases[] = {
        {"photo.jpg", RasterFile("JPEG", 64, 48)},
        {"petit.bmp", RasterFile("BMP", 10, 10)},
        {"dessin.emf", RedEmf()},
        {"dessin.wmf", RedWmf()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string path = Write(c.File, c.Bytes);
        Edit([&path](TFormBdAuxTree& window) {
            Select(window, 4);
            Fakes().Dialogs.ExpectDialog("FormEditarBdAuxTree", [&path](QDialog& editor) {
                // Nothing has been changed yet, so there is nothing to accept; picking a picture
                // enables the button.
                EXPECT_FALSE(editor.findChild<QPushButton*>("BtnAceptar")->isEnabled());
                Choose(path);
                Click(editor, "BtnSelecIcono");
                EXPECT_TRUE(editor.findChild<QPushButton*>("BtnGrabar")->isEnabled());
                Click(editor, "BtnAceptar");
            });
            Trigger(window, "AccEditar");
        });
        const QImage icon = StoredIcon(4);
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(icon.size(), QSize(16, 16));
        // Bounds instead of exact red, since JPEG loses some colour and scaling may blend pixels.
        // The middle is also clear of any border left around a picture that is not square.
        const QColor middle = icon.pixelColor(8, 8);
        EXPECT_GT(middle.red(), 200);
        EXPECT_LT(middle.green(), 60);
        // The folder of the chosen picture is remembered in the options. The slash is added
        // because the resolved folder ends in one.
        EXPECT_EQ(Comun::Options().IconsFolder.Get() + "/", Comun::ResolveFolder(Folder.Path(), ""));
    }
}

TEST_F(TGroupIconTest, PicturesThatCannotBeReadChangeNothing) {
    const std::string damaged = Write("abime.jpg", "not a picture at all");
    const std::string pipe = Folder.Path() + "/tube.bmp";
    // A named pipe without a writer: a plain open for reading would wait forever, so the test also
    // shows that the editor does not hang on it.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path : {damaged, pipe}) {
        SCOPED_TRACE(path);
        // Lets the count below stand for one message per picture.
        Boxes.Shown.clear();
        Edit([&path](TFormBdAuxTree& window) {
            Select(window, 4);
            Fakes().Dialogs.ExpectDialog("FormEditarBdAuxTree", [&path](QDialog& editor) {
                Choose(path);
                Click(editor, "BtnSelecIcono");
                // After a failed read the editor is as it was before: no change to accept and no
                // icon to save to disk.
                EXPECT_FALSE(editor.findChild<QPushButton*>("BtnAceptar")->isEnabled());
                EXPECT_FALSE(editor.findChild<QPushButton*>("BtnGrabar")->isEnabled());
                Click(editor, "BtnCancelar");
            });
            Trigger(window, "AccEditar");
        });
        ASSERT_EQ(Boxes.Shown.size(), 1u);
        EXPECT_NE(Boxes.Shown[0].message.find("Erreur en lisant un graphique"), std::string::npos);
        EXPECT_TRUE(StoredIcon(4).isNull());
    }
}

TEST_F(TGroupIconTest, RemovingAnIconAsksAndSavingWritesABitmap) {
    const std::string path = Write("photo.jpg", RasterFile("JPEG", 32, 32));
    Edit([&path](TFormBdAuxTree& window) {
        Select(window, 4);
        Fakes().Dialogs.ExpectDialog("FormEditarBdAuxTree", [&path](QDialog& editor) {
            Choose(path);
            Click(editor, "BtnSelecIcono");
            Click(editor, "BtnAceptar");
        });
        Trigger(window, "AccEditar");
    });
    // Makes sure there is an icon to begin with; otherwise the null icon at the end would prove
    // nothing.
    ASSERT_FALSE(StoredIcon(4).isNull());
    // The icon goes to disk through the common form's picture save dialog,
    // as a bitmap.
    TCommonHooks hooks;
    // The form has to exist while the editor runs, as the save dialog comes from it. It is
    // declared after the hooks it is given, so it is destroyed before them.
    TFormComun comun(hooks, nullptr);
    const std::string saved = Folder.Path() + "/copie.bmp";
    Edit([this, &saved](TFormBdAuxTree& window) {
        Select(window, 4);
        Fakes().Dialogs.ExpectDialog("FormEditarBdAuxTree", [this, &saved](QDialog& editor) {
            // Queued inside the node editor's callback, ahead of the click on BtnGrabar that opens
            // the save dialog.
            Fakes().Dialogs.ExpectDialog("SaveImgDlg", [&saved](QDialog& dialog) {
                auto& files = dynamic_cast<QFileDialog&>(dialog);
                EXPECT_EQ(files.windowTitle(), "Sélectionnez le fichier où sera enregistré le graphique");
                EXPECT_EQ(files.nameFilters(), QStringList{"Bitmaps (*.bmp)"});
                EXPECT_EQ(files.defaultSuffix(), "bmp");
                files.selectFile(QString::fromStdString(saved));
                static_cast<QDialog&>(files).accept();
            });
            // Saving comes before clearing, because BtnGrabar is disabled once the icon is gone.
            Click(editor, "BtnGrabar");
            // One answer for each click on BtnLimpiar: the first refuses, so the icon stays and
            // can still be saved; the second removes it.
            Boxes.Answers = {false, true};
            Click(editor, "BtnLimpiar");
            EXPECT_TRUE(editor.findChild<QPushButton*>("BtnGrabar")->isEnabled());
            Click(editor, "BtnLimpiar");
            EXPECT_FALSE(editor.findChild<QPushButton*>("BtnGrabar")->isEnabled());
            Click(editor, "BtnAceptar");
        });
        Trigger(window, "AccEditar");
    });
    EXPECT_FALSE(QImage(QString::fromStdString(saved), "BMP").isNull());
    // The file on disk outlives the icon: accepting the editor after clearing removes it from the
    // table alone.
    EXPECT_TRUE(StoredIcon(4).isNull());
}

}  // namespace
}  // namespace vesora::testing
