// The today list and a contact's record view as a person sees them, at
// 1280 by 1024 and at 800 by 600: the grids are set up as the windows set
// them up and painted into pictures. With VESORA_GRID_SCREENSHOTS naming a
// folder the pictures are saved there (run under Xvfb for the review).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTreeView>
#include <QVBoxLayout>
#include <cstdlib>
#include <set>

#include "controls/info_cx_grid.h"
#include "controls/util_dev_express.h"
#include "platform/db/data_source.h"
#include "platform/grid/grid.h"
#include "platform/grid/record_view.h"
#include "platform/grid/table_view.h"
#include "platform/ui/image_list.h"
#include "platform/ui/testing/ui_test.h"
#include "tests/platform/db/memory_dataset.h"

namespace vesora {
namespace {

using testing::TMemoryDataSet;

// Sets up a grouped table grid and a record view with categories over in-memory datasets, checks a
// few facts about them and paints each form at two sizes. Both tests follow the same path: fill
// the dataset, wrap it in a data source, build the view, run the UtilDevExpress setup, then take
// pictures. Dot draws the round icons for the image lists. Shoot returns a sampled count of
// colours, which the tests use as a sign that something was really drawn. Each view is detached
// from its source at the end, while source and dataset still exist.
QPixmap Dot(const QColor& color) {
    QPixmap picture(16, 16);
    // A new QPixmap starts with undefined pixels, so it is filled before painting; transparent
    // keeps the corners around the dot clear.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(color);
    painter.setPen(color.darker(140));
    // Two pixels stay free on every side (2 + 12 + 2 = 16), which leaves room for the smoothed
    // outline.
    painter.drawEllipse(2, 2, 12, 12);
    return picture;
}

// Paints the form at a size; saves the picture when asked; how many colours it holds.
int Shoot(QWidget& form, const std::string& name, int width, int height) {
    form.resize(width, height);
    form.show();
    // Showing and resizing leave events in the queue; handling them lets the layout settle at the
    // new size before the picture is taken.
    QApplication::processEvents();
    // grab() renders the widget and its children itself instead of copying the screen, so other
    // windows cannot get into the picture.
    const QImage image = form.grab().toImage();
    if (const char* folder = std::getenv("VESORA_GRID_SCREENSHOTS")) {
        // mkpath also succeeds when the folder exists, so the second size can use the same folder.
        QDir().mkpath(folder);
        // The size is part of the name, as in today_list_800x600.png, so the two pictures of one
        // form do not overwrite each other.
        image.save(QString("%1/%2_%3x%4.png").arg(folder).arg(QString::fromStdString(name)).arg(width).arg(height));
    }
    // Only every seventh pixel in both directions is read. An 800 by 600 image gives 115 * 86 =
    // 9890 samples, so the result is a lower bound of the real number of colours; a blank form
    // would give 1.
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7) colours.insert(image.pixel(x, y));
    return int(colours.size());
}

class GridScreensTest : public ui::testing::UiTest {
protected:
    // gtest builds a new fixture object for each test, so this runs before each of them and must
    // bear being repeated.
    GridScreensTest() { UtilDevExpress::InitializeUnit(); }
};

TEST_F(GridScreensTest, TheTodayListGroupedByDay) {
    TMemoryDataSet data;
    data.Structure = {{"Fecha", ftDate}, {"Hora", ftString, 5}, {"Descripcion", ftString, 80}, {"Tipo", ftInteger},
                      {"Notas", ftMemo}};
    data.Open();
    // A fixed date keeps the group captions and the pictures the same whatever day the test runs.
    const TDateTime today = EncodeDate(2026, 12, 15);
    struct TItem {
        // Days added to the fixed date. The values 0, 1 and 2 occur 3, 2 and 2 times, which gives
        // the three groups checked below.
        int Day;
        const char* Hour;
        const char* Text;
        // Position in the list "Santé;Travail;Famille" and in the image list, so it must stay
        // between 0 and 2.
        int Kind;
        const char* Notes;
    } items[] = {
        {0, "08:30", "Rendez-vous chez le dentiste", 0, "Apporter la carte vitale"},
        {0, "12:15", "Déjeuner avec Claire Durand", 1, ""},
        {0, "18:00", "Anniversaire de Léa", 2, "Commander le gâteau chez Martin"},
        {1, "09:00", "Réunion de service", 1, ""},
        {1, "14:30", "Appeler la banque pour le prêt", 0, ""},
        {2, "10:00", "Contrôle technique de la voiture", 0, "Garage Renaud, 12 rue des Lilas"},
        {2, "16:45", "Cours de piano", 2, ""},
    };
    // An empty note is stored as Null and not as empty text; *item.Notes looks at the first
    // character, which is zero for "".
    for (const TItem& item : items)
        data.AppendRecordValues({Variant::FromDateTime(today + item.Day), Variant(item.Hour), Variant(item.Text),
                                 Variant(item.Kind), *item.Notes ? Variant(item.Notes) : Variant::Null()});
    data.First();
    TDataSource source(nullptr);
    source.SetDataSet(&data);
    QWidget form;
    form.setObjectName("FmCalendario");
    form.setWindowTitle("Calendrier");
    auto* layout = new QVBoxLayout(&form);
    auto* grid = new grid::TGrid(&form);
    grid->setObjectName("cxGrid");
    layout->addWidget(grid);
    grid::TGridTableView* view = grid->CreateView("cxGridDBTableView1");
    // Creation order counts: Hora is made first, so it is the Column(0) whose footer is read at
    // the end.
    const std::pair<const char*, const char*> columns[] = {
        {"Hora", "Heure"}, {"Tipo", "Type"}, {"Descripcion", "Description"}, {"Fecha", "Date"}};
    for (const auto& [field, caption] : columns) {
        grid::TGridColumn* column = view->CreateColumn(std::string("cxGridDBTableView1") + field);
        column->FieldName = field;
        column->Caption = caption;
    }
    grid->AddLevel(view);
    ui::ImageList kinds;
    // The pictures are added in the order of the list's parts, because a part's position serves as
    // its image index too: the first dot goes with "Santé", the third with "Famille".
    for (const QColor& colour : {QColor(220, 60, 50), QColor(60, 120, 220), QColor(240, 170, 30)}) kinds.Add(Dot(colour));
    UtilDevExpress::SetupListImageColumn(*view->GetColumnByFieldName("Tipo"), &kinds, "Santé;Travail;Famille");
    view->GetColumnByFieldName("Fecha")->Width = 90;
    view->GetColumnByFieldName("Hora")->Width = 60;
    view->GetColumnByFieldName("Tipo")->Width = 110;
    view->GetColumnByFieldName("Descripcion")->Width = 400;
    view->SetDataSource(&source);
    UtilDevExpress::SetupGrid(*grid, form,
                              {.Title = "Calendrier", .IncSearchFields = "Descripcion;Hora",
                               .SortFields = "Fecha;Hora;Descripcion", .NotesField = "Notas", .NoAutoGridMode = true});
    // The notes get a column of their own only to feed the preview. It is hidden as a column, and
    // SetPreviewColumn then uses its text.
    grid::TGridColumn* notes = view->CreateColumn("cxGridDBTableView1Notas");
    notes->FieldName = "Notas";
    notes->Visible = false;
    view->SetPreviewColumn(notes, true);
    view->Preview.MaxLineCount = 2;
    // Grouping turns the model's top-level rows into group rows, which is why the row count below
    // is 3 and not 7.
    view->GroupBy(view->GetColumnByFieldName("Fecha"), 0);
    view->Changed();

    QAbstractItemModel* model = view->Site()->model();
    // Stops the test on a wrong count, since the checks below index rows 0 and 2.
    ASSERT_EQ(model->rowCount(), 3) << "one group row per day";
    // indexOf gives -1 when the text is absent. The first group is the earliest day, which has
    // three items.
    EXPECT_NE(model->index(0, 0).data().toString().indexOf("(Compte = 3)"), -1) << model->index(0, 0).data().toString().toStdString();
    EXPECT_TRUE(view->Site()->isExpanded(model->index(2, 0))) << "grouping expands every group";
    // 3 + 2 + 2 items: the footer counts the records and not the three group rows.
    EXPECT_EQ(view->FooterText(view->Column(0)), "7");
    EXPECT_GT(Shoot(form, "today_list", 1280, 1024), 10);
    EXPECT_GT(Shoot(form, "today_list", 800, 600), 10);
    view->SetDataSource(nullptr);
}

TEST_F(GridScreensTest, AContactsRecordViewWithCategories) {
    TMemoryDataSet data;
    data.Structure = {{"NOMBRE", ftString, 60}, {"Empresa", ftString, 50}, {"Cargo", ftString, 50},
                      {"TELEFONO", ftString, 30}, {"MOVIL", ftString, 30}, {"FAX", ftString, 30},
                      {"sEmailPpal", ftString, 80}, {"mDireccion", ftMemo}, {"POBLACION", ftString, 40},
                      {"CODIGO", ftString, 15}, {"pSexo", ftInteger}, {"FEMERGENCIA", ftBoolean}, {"Notas", ftMemo}};
    data.Open();
    // Values go by position in Structure, thirteen for thirteen. The sixth, FAX, is the only Null,
    // and the check on RowFAX depends on it.
    data.AppendRecordValues({Variant("Durand Claire"), Variant("Ulx SARL"), Variant("Directrice commerciale"),
                             Variant("04 72 10 20 30"), Variant("06 12 34 56 78"), Variant::Null(),
                             Variant("claire.durand@example.fr"), Variant("12 rue des Lilas\r\nBâtiment B"),
                             Variant("Lyon"), Variant("69003"), Variant(1), Variant(true),
                             Variant("Préfère être appelée le matin.\r\nVoir aussi le dossier Martin.")});
    data.First();
    TDataSource source(nullptr);
    source.SetDataSet(&data);
    QWidget form;
    form.setObjectName("FormDirecciones");
    form.setWindowTitle("Contacts");
    auto* layout = new QVBoxLayout(&form);
    auto* view = new grid::TRecordView(&form);
    view->setObjectName("cxVerticalGrid");
    layout->addWidget(view);
    // A category is created without a parent and so stands at the top level; the editor rows are
    // hung under the pointer returned here.
    auto category = [&](const char* name, const char* caption) {
        grid::TRecordViewRow* row = view->CreateRow(grid::TRecordRowKind::Category, name);
        row->Caption = caption;
        return row;
    };
    auto editor = [&](grid::TRecordViewRow* parent, const char* field, const char* caption) {
        // The name is built from the field, so the FAX row can later be found as "RowFAX".
        grid::TRecordViewRow* row = view->CreateRow(grid::TRecordRowKind::Editor, std::string("Row") + field, parent);
        // This replaces the whole editor, so Properties must be assigned after the call, as is
        // done for the sex row.
        row->Editor = {field, caption};
        return row;
    };
    grid::TRecordViewRow* general = category("CatGeneral", "Général");
    editor(general, "NOMBRE", "Nom");
    editor(general, "Empresa", "Société");
    editor(general, "Cargo", "Fonction");
    ui::ImageList sexes;
    sexes.Add(Dot(QColor(60, 120, 220)));
    sexes.Add(Dot(QColor(220, 80, 160)));
    grid::TRecordViewRow* sex = editor(general, "pSexo", "Sexe");
    auto combo = std::make_shared<grid::TImageComboProperties>();
    combo->Images = &sexes;
    // Each item holds image index, description and value. The record stores 1, so the row reads
    // "Femme".
    combo->Items = {{0, "Homme", Variant(0)}, {1, "Femme", Variant(1)}};
    sex->Editor.Properties = combo;
    // The empty text belongs to false and the last one to true. With false the row would count as
    // unfilled and be hidden; this record holds true.
    UtilDevExpress::SetupBooleanImageRow(*editor(general, "FEMERGENCIA", "Urgence"), &sexes, true, "", "Contact d’urgence");
    grid::TRecordViewRow* phones = category("CatTelefonos", "Téléphones");
    // One row shows two fields side by side, and it stays visible as long as one of them is
    // filled.
    grid::TRecordViewRow* numbers = view->CreateRow(grid::TRecordRowKind::MultiEditor, "RowTelefonos", phones);
    numbers->Editors = {{"TELEFONO", "Téléphone"}, {"MOVIL", "Mobile"}};
    editor(phones, "FAX", "Fax");
    editor(phones, "sEmailPpal", "E-mail");
    grid::TRecordViewRow* address = category("CatDireccion", "Adresse");
    editor(address, "mDireccion", "Adresse");
    grid::TRecordViewRow* town = view->CreateRow(grid::TRecordRowKind::MultiEditor, "RowPoblacion", address);
    town->Editors = {{"CODIGO", "Code postal", nullptr, false, 40}, {"POBLACION", "Ville", nullptr, false, 100}};
    grid::TRecordViewRow* memo = editor(category("CatNotas", "Notes"), "Notas", "Notes");
    ui::ImageList glyphs;
    glyphs.Add(Dot(QColor(90, 160, 90)));
    UtilDevExpress::SetupMemoButtonRow(*memo, &glyphs, 0, [](int) {});
    view->SetDataSource(&source);
    UtilDevExpress::SetupVerticalGrid(*view, form, {.Title = "Contacts", .IncSearchFields = "NOMBRE"});
    // Works on the current record, so the source must be attached first, and it has to be called
    // again when the data changes.
    UtilDevExpress::ShowFilledRowsOnly(*view);
    EXPECT_FALSE(view->FindRow("RowFAX")->Visible) << "an empty fax is not shown";
    EXPECT_EQ(view->RowText(sex), "Femme");
    EXPECT_GT(Shoot(form, "record_view", 1280, 1024), 10);
    EXPECT_GT(Shoot(form, "record_view", 800, 600), 10);
    view->SetDataSource(nullptr);
}

}  // namespace
}  // namespace vesora
