// The grid utilities: the extra properties stored with a view's layout
// (the active tab, the preview, line limits), the editors made from lists,
// tables and booleans, the memo row with its button, the rule that shows only
// the filled rows of a record view, cell styles, and a record's spreadsheet
// loaded, refused or cleared.
#include <gtest/gtest.h>

#include <QPixmap>
#include <QWidget>

#include "controls/spreadsheet_book.h"
#include "controls/util_dev_express.h"
#include "platform/db/data_source.h"
#include "platform/db/field.h"
#include "platform/grid/grid.h"
#include "platform/grid/layout_storage.h"
#include "platform/grid/record_view.h"
#include "platform/grid/table_view.h"
#include "platform/os/streams.h"
#include "platform/ui/image_list.h"
#include "platform/ui/testing/ui_test.h"
#include "tests/foundation/scripted_boxes.h"
#include "tests/platform/db/memory_dataset.h"

namespace vesora {
namespace {

using grid::TGridTableView;
using grid::TRecordRowKind;
using grid::TRecordView;
using grid::TRecordViewRow;
using testing::TMemoryDataSet;

// Runs the UtilDevExpress helpers on small grids, record views and a spreadsheet book built by
// hand, and reads the results from the objects' members instead of from the screen. The fixture
// swaps the message boxes for scripted ones, so a message can be read from Boxes.Shown, and puts
// the earlier ones back afterwards. FilledRowsTest adds one record and a set of rows whose
// visibility depends on it. TFakeBook keeps just enough state to show in what order a book is
// unlocked, loaded, emptied and locked again.
class GridUtilitiesTest : public ui::testing::UiTest {
protected:
    GridUtilitiesTest() {
        // Must be read before InstallBoxes, or the fixture would remember its own boxes and
        // reinstall them after they are gone.
        EarlierBoxes = &Avisos::CurrentBoxes();
        Avisos::InstallBoxes(&Boxes);
    }
    // The destructor body runs before the members are destroyed, so the installed pointer never
    // refers to a dead Boxes.
    ~GridUtilitiesTest() override { Avisos::InstallBoxes(EarlierBoxes); }
    testing::TScriptedBoxes Boxes;
    // The suites after this one keep the boxes the whole binary installed.
    Avisos::TMessageBoxes* EarlierBoxes = nullptr;
};

TEST_F(GridUtilitiesTest, TheActiveTabAndThePreviewComeBackWithTheLayout) {
    QWidget form;
    form.setObjectName("Form");
    grid::TGrid grid(&form);
    grid.setObjectName("cxGrid");
    TGridTableView* views[2];
    for (int i = 0; i < 2; ++i) {
        views[i] = grid.CreateView("Vue" + std::to_string(i));
        // Both views show the same field, so the column names carry the view's name to stay
        // distinct.
        views[i]->CreateColumn("Vue" + std::to_string(i) + "Notas")->FieldName = "Notas";
        grid.AddLevel(views[i], "Niveau " + std::to_string(i));
    }
    // Comes before the first StoreViewLayout, since the hook is what adds the active tab, the
    // preview and the line limits to the stored layout.
    UtilDevExpress::HookGridStoredProperties(grid);
    grid.SetActiveLevel(grid.Level(1));
    views[1]->SetPreviewColumn(views[1]->Column(0), true);
    views[1]->Preview.MaxLineCount = 7;
    views[1]->Options.CellTextMaxLineCount = 4;
    // Both layouts are stored while level 1 is active, so the second says "active" and the first
    // does not.
    const std::string second = grid::StoreViewLayout(*views[1]);
    const std::string first = grid::StoreViewLayout(*views[0]);

    // Everything stored is set to something else first, so the values found after the restore can
    // only come from the layouts.
    grid.SetActiveLevel(grid.Level(0));
    views[1]->SetPreviewColumn(nullptr, false);
    views[1]->Preview.MaxLineCount = 2;
    views[1]->Options.CellTextMaxLineCount = 0;
    grid::RestoreViewLayout(*views[0], first);
    grid::RestoreViewLayout(*views[1], second);
    // The restore leaves its mark in Tag: 0 for the level stored as inactive, 1 for the active
    // one.
    EXPECT_EQ(grid.Level(0)->Tag, 0);
    EXPECT_EQ(grid.Level(1)->Tag, 1) << "the level stored as active is marked";
    EXPECT_TRUE(views[1]->Preview.Visible);
    EXPECT_EQ(views[1]->Preview.MaxLineCount, 7);
    EXPECT_EQ(views[1]->Options.CellTextMaxLineCount, 4);

    // An empty preview field leaves the preview as it is; -1 leaves the line limit.
    views[0]->SetPreviewColumn(views[0]->Column(0), true);
    views[0]->Preview.MaxLineCount = 5;
    // This layout was stored before view 0 had a preview column. Restoring it must therefore keep
    // both the visible preview and the limit of 5 set just above.
    grid::RestoreViewLayout(*views[0], first);
    EXPECT_TRUE(views[0]->Preview.Visible);
    EXPECT_EQ(views[0]->Preview.MaxLineCount, 5);
}

TEST_F(GridUtilitiesTest, ListAndTableEditorsNumberTheirItemsAsTheListSays) {
    ui::ImageList images;
    for (int i = 0; i < 4; ++i) images.Add(QPixmap(16, 16));
    TGridTableView view;
    grid::TGridColumn* column = view.CreateColumn("Estado");
    // The parts are numbered 0, 1 and 2. The empty part 1 gives no item, yet "Fermé" keeps number
    // 2 as both its image index and its value.
    UtilDevExpress::SetupListImageColumn(*column, &images, "Ouvert;;Fermé");
    auto* combo = static_cast<grid::TImageComboProperties*>(column->Properties.get());
    ASSERT_EQ(combo->Items.size(), 2u) << "an empty part adds no item but keeps its number";
    EXPECT_EQ(combo->Items[0].Description, "Ouvert");
    EXPECT_EQ(combo->Items[1].ImageIndex, 2);
    EXPECT_EQ(combo->Items[1].Value.AsInteger(), 2);
    // The column already has an editor, so this call leaves it alone and combo still points to the
    // one in use.
    UtilDevExpress::SetupListImageColumn(*column, &images, "Autre");
    EXPECT_EQ(combo->Items.size(), 2u) << "a column with an editor keeps it";

    TMemoryDataSet types;
    types.Structure = {{"IdTipo", ftInteger}, {"Imagen", ftInteger}, {"Nombre", ftString, 20}};
    types.Open();
    types.AppendRecordValues({Variant(7), Variant(0), Variant("Réunion")});
    types.AppendRecordValues({Variant(9), Variant(1), Variant("Appel")});
    // The table is closed on purpose: the lookup has to open it to read the items and close it
    // again, which the last check confirms.
    types.Close();
    TRecordView record;
    TRecordViewRow* row = record.CreateRow(TRecordRowKind::Editor, "RowTipo");
    // The last argument is added to the image number of each record: "Appel" has Imagen 1, so its
    // item gets 1 + 2 = 3.
    UtilDevExpress::SetupLookupImageRow(*row, &images, types, "IdTipo", "Imagen", "Nombre", 2);
    auto* lookup = static_cast<grid::TImageComboProperties*>(row->Editor.Properties.get());
    ASSERT_EQ(lookup->Items.size(), 2u);
    EXPECT_EQ(lookup->Items[1].ImageIndex, 3);
    // ItemOf searches by value, here the IdTipo 7, and not by position in the list.
    EXPECT_EQ(lookup->ItemOf(Variant(7))->Description, "Réunion");
    EXPECT_FALSE(types.Active()) << "the table's state comes back";
}

// Holds one record chosen so that each row tests another rule: an empty text, two false booleans
// that differ only in their false text, and a pair of phone fields with one filled. The
// constructor attaches the source last, when the rows are complete, and the destructor detaches
// it. The tests then change the record and call ShowFilledRowsOnly again.
class FilledRowsTest : public GridUtilitiesTest {
protected:
    FilledRowsTest() : Source(nullptr) {
        Data.Structure = {{"NOMBRE", ftString, 20}, {"EMPRESA", ftString, 20}, {"fVip", ftBoolean},
                          {"fActivo", ftBoolean}, {"TELEFONO", ftString, 20}, {"FAX", ftString, 20}};
        Data.Open();
        // The company is empty, both booleans are false and TELEFONO is Null; only the name and
        // FAX hold text.
        Data.AppendRecordValues({Variant("Durand"), Variant(""), Variant(false), Variant(false), Variant::Null(), Variant("04")});
        Data.First();
        Source.SetDataSet(&Data);
        View.setObjectName("cxVerticalGrid");
        Category = View.CreateRow(TRecordRowKind::Category, "Empresa");
        Company = View.CreateRow(TRecordRowKind::Editor, "RowEmpresa", Category);
        Company->Editor.FieldName = "EMPRESA";
        Name = View.CreateRow(TRecordRowKind::Editor, "RowNombre");
        Name->Editor.FieldName = "NOMBRE";
        Vip = View.CreateRow(TRecordRowKind::Editor, "RowVip");
        Vip->Editor.FieldName = "fVip";
        // False has no text here but reads "Inactif" in the next boolean row, and this alone
        // decides which of the two is hidden.
        UtilDevExpress::SetupBooleanImageRow(*Vip, nullptr, true, "", "VIP");
        Active = View.CreateRow(TRecordRowKind::Editor, "RowActivo");
        Active->Editor.FieldName = "fActivo";
        UtilDevExpress::SetupBooleanImageRow(*Active, nullptr, true, "Inactif", "Actif");
        Phones = View.CreateRow(TRecordRowKind::MultiEditor, "RowTelefonos");
        Phones->Editors = {{"TELEFONO", "Tél."}, {"FAX", "Fax"}};
        // A new button editor already has one button, so Buttons[0] can be set at once. It is
        // given to the TELEFONO editor only.
        auto call = std::make_shared<grid::TButtonEditProperties>();
        call->Buttons[0].Kind = grid::TEditButtonKind::Glyph;
        Phones->Editors[0].Properties = call;
        View.SetDataSource(&Source);
    }
    ~FilledRowsTest() override { View.SetDataSource(nullptr); }

    // Members are destroyed in reverse order, so the view goes before its source and the source
    // before the dataset.
    TMemoryDataSet Data;
    TDataSource Source;
    TRecordView View;
    TRecordViewRow *Category, *Company, *Name, *Vip, *Active, *Phones;
};

TEST_F(FilledRowsTest, OnlyFilledRowsShowAndCategoriesFollowTheirRows) {
    UtilDevExpress::ShowFilledRowsOnly(View);
    EXPECT_TRUE(Name->Visible);
    EXPECT_FALSE(Company->Visible) << "an empty text";
    EXPECT_FALSE(Category->Visible) << "a category whose rows are all hidden";
    EXPECT_FALSE(Vip->Visible) << "a false value whose false item has no description";
    EXPECT_TRUE(Active->Visible) << "a false value whose false item says something";
    EXPECT_TRUE(Phones->Visible) << "one editor of two is filled";
    // The button follows its own editor and not the row: the row shows because of FAX, while
    // TELEFONO is Null.
    EXPECT_FALSE(static_cast<grid::TButtonEditProperties&>(*Phones->Editors[0].Properties).Buttons[0].Enabled)
        << "the call button of an empty number is off";

    Data.Edit();
    Data.FieldByName("EMPRESA")->SetAsString("Ulx");
    Data.FieldByName("TELEFONO")->SetAsString("01");
    Data.Post();
    // The rule is applied afresh to the posted record, so rows hidden by the first pass can come
    // back, and the category with them.
    UtilDevExpress::ShowFilledRowsOnly(View);
    EXPECT_TRUE(Company->Visible);
    EXPECT_TRUE(Category->Visible);
    EXPECT_TRUE(static_cast<grid::TButtonEditProperties&>(*Phones->Editors[0].Properties).Buttons[0].Enabled);

    // Company is visible from the pass before. The text is emptied while the controls are off, so
    // a pass that did run would hide the row.
    Data.DisableControls();
    Data.Edit();
    Data.FieldByName("EMPRESA")->SetAsString("");
    Data.Post();
    UtilDevExpress::ShowFilledRowsOnly(View);
    EXPECT_TRUE(Company->Visible) << "nothing changes while the controls are off";
    Data.EnableControls();

    // Without an open dataset there is no record to judge by, so even the filled name is hidden.
    Data.Close();
    UtilDevExpress::ShowFilledRowsOnly(View);
    EXPECT_FALSE(Name->Visible) << "a closed dataset hides every row";
}

TEST_F(GridUtilitiesTest, AMemoRowGetsItsButtonWithTheImageAndHandlerGiven) {
    ui::ImageList images;
    QPixmap red(16, 16);
    red.fill(Qt::red);
    images.Add(red);
    TRecordView view;
    TRecordViewRow* notes = view.CreateRow(TRecordRowKind::Editor, "RowNotas");
    std::vector<int> clicks;
    // The handler is given the index of the clicked button, which the test records.
    UtilDevExpress::SetupMemoButtonRow(*notes, &images, 0, [&](int button) { clicks.push_back(button); });
    auto* memo = static_cast<grid::TButtonEditProperties*>(notes->Editor.Properties.get());
    EXPECT_EQ(memo->ClassName(), "TcxMemoButtonEditProperties");
    EXPECT_EQ(notes->ShowEditButtons, grid::TShowEditButtons::Always);
    ASSERT_EQ(memo->Buttons.size(), 1u);
    // A pixel inside the picture shows that image 0 of the list was taken as the glyph.
    EXPECT_EQ(memo->Buttons[0].Glyph.toImage().pixelColor(3, 3), QColor(Qt::red));
    // A row that has a button editor gets one more button.
    UtilDevExpress::SetupMemoButtonRow(*notes, nullptr, 0, [&](int button) { clicks.push_back(10 + button); });
    ASSERT_EQ(memo->Buttons.size(), 2u);
    // Clicks button 1 of editor 0. The second handler adds 10, so the result 11 shows that it ran
    // with index 1 and that the first handler did not run.
    view.ClickButton(notes, 0, 1);
    EXPECT_EQ(clicks, std::vector<int>{11});
    TRecordViewRow* plain = view.CreateRow(TRecordRowKind::Editor, "RowPlain");
    // No handler is given, so the row hides its edit buttons and becomes read-only. Index 5 lies
    // outside a list of one image, and the button still exists but has no glyph.
    UtilDevExpress::SetupMemoButtonRow(*plain, &images, 5, nullptr);
    EXPECT_EQ(plain->ShowEditButtons, grid::TShowEditButtons::Never);
    EXPECT_TRUE(plain->Editor.ReadOnly);
    EXPECT_TRUE(static_cast<grid::TButtonEditProperties&>(*plain->Editor.Properties).Buttons[0].Glyph.isNull())
        << "an image index outside the list gives no picture";
}

TEST_F(GridUtilitiesTest, ACellStyleStartsFromTheContentStyle) {
    TGridTableView view;
    // The style is held by a shared pointer, so a helper that wrote into it would change the
    // view's content too; the last check guards against that.
    view.Styles.Content = std::make_shared<grid::TGridStyle>(grid::TGridStyle{QColor(Qt::blue), QColor(Qt::white), false});
    // No text colour is given, so blue is taken over from the content style, while yellow replaces
    // its white and bold is switched on.
    const grid::TGridStylePtr made = UtilDevExpress::BuildCellStyle(nullptr, view, std::nullopt, true, QColor(Qt::yellow));
    EXPECT_EQ(*made->TextColor, QColor(Qt::blue));
    EXPECT_EQ(*made->Color, QColor(Qt::yellow));
    EXPECT_TRUE(made->Bold);
    EXPECT_FALSE(view.Styles.Content->Bold) << "the content style itself is left alone";
}

// A book that records what is done to it.
class TFakeBook : public TSpreadsheetBook {
public:
    std::string Name() const override { return "cxSSBook"; }
    QWidget* Widget() override { return nullptr; }
    bool ReadOnly() const override { return readOnly; }
    void SetReadOnly(bool value) override { readOnly = value; }
    int SheetCount() const override { return int(sheets.size()); }
    // at() throws for a sheet that does not exist, so a wrong index fails the test and is not
    // silently ignored.
    bool SheetReadOnly(int sheet) const override { return sheets.at(std::size_t(sheet)); }
    void SetSheetReadOnly(int sheet, bool value) override { sheets.at(std::size_t(sheet)) = value; }
    void LoadFromStream(TStream& stream) override {
        // Forces the caller to lift the read-only state before loading; a loader that forgot it
        // would end up here.
        if (readOnly) throw std::runtime_error("loading a read-only book");
        content.resize(std::size_t(stream.Size()));
        stream.ReadBuffer(content.data(), stream.Size());
        // rfind with position 0 tests the start of the text only. The content is already
        // overwritten when this throws, so the caller has to empty the book itself.
        if (content.rfind("BOOK", 0) != 0) throw std::runtime_error("not a book");
        // A loaded book has two editable sheets, which sets it apart from the single sheet of an
        // emptied one.
        sheets.assign(2, false);
    }
    // Unlike loading, emptying works on a read-only book as well.
    void Clear(int pages) override {
        content.clear();
        sheets.assign(std::size_t(pages), false);
    }
    void Repaint() override {}
    void SetRowAutoHeight(bool) override {}

    // The book starts locked, with one locked sheet and old content, so the tests can see which of
    // these a call changes.
    bool readOnly = true;
    std::vector<bool> sheets{true};
    std::string content = "old";
};

TEST_F(GridUtilitiesTest, ARecordsSpreadsheetLoadsOrTheBookIsEmptied) {
    TMemoryDataSet blobs;
    blobs.Structure = {{"TipoBlob", ftInteger}, {"pFuncion", ftInteger}, {"pRegistro", ftInteger},
                       {"sNombre", ftString, 40}, {"Blob", ftBlob}};
    blobs.Open();
    // The two records differ only in pRegistro and content: 14 starts with "BOOK" and loads, 15
    // does not and is refused.
    blobs.AppendRecordValues({Variant(2), Variant(2), Variant(14), Variant(""), Variant("BOOK data")});
    blobs.AppendRecordValues({Variant(2), Variant(2), Variant(15), Variant(""), Variant("garbage")});
    TFakeBook book;
    EXPECT_TRUE(UtilDevExpress::LoadSpreadsheetFromBlobs(book, &blobs, 2, 14, ""));
    EXPECT_EQ(book.content, "BOOK data");
    // The fake refuses to load while locked, so the helper must have unlocked the book and then
    // locked it again.
    EXPECT_TRUE(book.ReadOnly()) << "the read-only state comes back";

    // No record 99 exists. That is no error: the book is emptied to one page and no message
    // appears.
    EXPECT_FALSE(UtilDevExpress::LoadSpreadsheetFromBlobs(book, &blobs, 2, 99, ""));
    EXPECT_TRUE(book.content.empty());
    EXPECT_EQ(book.SheetCount(), 1) << "an empty book of one page";
    EXPECT_TRUE(book.ReadOnly());
    EXPECT_TRUE(Boxes.Shown.empty());

    // "garbage" makes the fake throw. The helper catches this, shows one message, empties the book
    // and returns false.
    EXPECT_FALSE(UtilDevExpress::LoadSpreadsheetFromBlobs(book, &blobs, 2, 15, ""));
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].message,
              "Des données invalides ou incompatibles ont été trouvées dans la feuille de calcul de la base de données.");
    EXPECT_TRUE(book.content.empty());
    EXPECT_FALSE(UtilDevExpress::LoadSpreadsheetFromBlobs(book, nullptr, 2, 14, ""));

    UtilDevExpress::SetSpreadsheetReadOnly(book, false);
    EXPECT_FALSE(book.ReadOnly());
    EXPECT_FALSE(book.SheetReadOnly(0));
    // The book's editing handler refuses edits on read-only sheets.
    QWidget form;
    // Installs the OnEditing handler. The book itself was unlocked above, so the refusal below
    // comes from the sheet's own flag.
    UtilDevExpress::SetupSpreadsheet(book, form, {});
    book.SetSheetReadOnly(0, true);
    EXPECT_FALSE(book.OnEditing(0));
}

}  // namespace
}  // namespace vesora
