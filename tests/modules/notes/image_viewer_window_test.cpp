// The image viewer as a user meets it: zooming from real size and at the
// ends of the scale with memory flat, browsing to the next picture past
// records without one, loading a JPEG byte for byte and a PNG as a JPEG of
// quality 25, editing refused, full screen remembered, a dataset without a
// picture field refused.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileDialog>
#include <QImageWriter>
#include <QLabel>
#include <QProcess>
#include <QToolBar>
#include <sys/resource.h>

#include <fstream>

#include "controls/message_box.h"
#include "foundation/options/comun.h"
#include "modules/notes/form_ver_imagenes.h"
#include "options/option_fixture.h"
#include "engine/components/query_component.h"
#include "platform/db/data_source.h"
#include "tests/engine/components/dataset_fixture.h"
#include "platform/db/field.h"
#include "platform/ui/testing/ui_test.h"
#include "scripted_boxes.h"
#include "temp_folder.h"
#include "tests/platform/db/memory_dataset.h"

namespace vesora::notes {
namespace {

using ui::testing::Fakes;

// Paints one solid colour and encodes it in memory. The returned string holds raw image bytes,
// zero bytes included, so its size is the encoded size and not a text length. Quality 90 is far
// from the 25 expected of converted pictures, so a JPEG that went through the encoder again would
// differ from this one.
std::string Encoded(int width, int height, const char* format, QColor colour = Qt::darkCyan) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(90);
    EXPECT_TRUE(writer.write(image));
    return bytes.toStdString();
}

// Reads the peak resident size of the process, in kilobytes on Linux. The peak does not fall when
// memory is released, so the difference of two readings shows only growth beyond the earlier peak.
long MaxRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Runs the viewer over a dataset held in memory, with scripted message boxes and a counted beep. A
// test adds records, places the dataset on one of them and passes its checks to View.
class ImageViewerWindow : public ui::testing::UiTest {
protected:
    // Folder is declared before dataHome_, so its path exists when XDG_DATA_HOME is pointed at it.
    // The options and the boxes are in place before a test can open the viewer.
    ImageViewerWindow() : dataHome_("XDG_DATA_HOME", Folder.Path()) {
        Comun::Initialize(Environment, Boxes);
        Avisos::InstallBoxes(&Boxes);
        savedBeep_ = BoxBeep();
        // The counter captures this fixture, so the saved beep has to be put back before the
        // fixture goes away.
        BoxBeep() = [this] { ++Beeps; };
        Records.Structure = {{"IdRegistro", ftInteger}, {"Nombre", ftString, 60}, {"Imagen", ftBlob}};
        Records.Open();
        Source.SetDataSet(&Records);
    }
    // Undoes the global hooks while the members they refer to still exist: the beep refers to
    // Beeps and the boxes to Boxes.
    ~ImageViewerWindow() override {
        BoxBeep() = savedBeep_;
        Avisos::InstallBoxes(nullptr);
        Comun::Finalize();
    }

    // An empty picture string becomes a null value and not an empty blob, which gives a record
    // without a picture.
    void Add(int id, const std::string& name, const std::string& picture) {
        Records.AppendRecordValues({Variant(id), Variant(name), picture.empty() ? Variant() : Variant(picture)});
    }
    // The script is registered first because VerImagenesBd runs the dialog before it returns. The
    // exit action fires after the checks, and an ASSERT that fails inside them leaves only their
    // own function, so the viewer is still closed.
    void View(std::function<void(TFormVerImagenes&)> use, bool canEdit = true) {
        Fakes().Dialogs.ExpectDialog("FormVerImagenes", [use](QDialog& d) {
            auto& viewer = static_cast<TFormVerImagenes&>(d);
            viewer.resize(800, 600);
            // Delivers the pending layout events, so the checks see the panel at the size that
            // follows from 800 by 600.
            QCoreApplication::sendPostedEvents();
            use(viewer);
            viewer.AccSalir->trigger();
        });
        // The pattern takes the text of the Nombre field: a record named Dupont gives the title
        // part [Adresses: Dupont].
        VerImagenesBd(&Source, "[Adresses: %s]", "Nombre", "Imagen", {}, {}, canEdit);
    }
    // Queues the answer to one file dialog. The path is captured by value because the answer runs
    // later, when the viewer opens that dialog. The cast requires the named dialog to be a
    // QFileDialog.
    void ChooseFile(const char* dialogName, const std::string& path) {
        Fakes().Dialogs.ExpectDialog(dialogName, [path](QDialog& d) {
            static_cast<QFileDialog&>(d).selectFile(QString::fromStdString(path));
            d.accept();
        });
    }
    // Reads the dataset's current record, so the result follows the viewer when it moves to
    // another record.
    std::string Stored() { return Records.FieldByName("Imagen")->AsString(); }

    // Members are destroyed in reverse order: Source goes before the Records it points to, and
    // dataHome_ gives the variable back before the folder goes.
    testing::TTempFolder Folder;
    testing::TFakeEnvironment Environment;
    testing::TScriptedBoxes Boxes;
    testing::TMemoryDataSet Records;
    TDataSource Source{nullptr};
    int Beeps = 0;

private:
    testing::TScopedEnv dataHome_;
    std::function<void()> savedBeep_;
};

// Thirty steps overshoot the scale in both directions, so those two cases show that it stops at
// 10,000 % and at 5 %.
TEST_F(ImageViewerWindow, ZoomStepsAndEndsWithMemoryFlat) {
    Add(1, "Dupont", Encoded(4000, 3000, "jpeg"));
    Records.First();
    View([](TFormVerImagenes& v) {
        EXPECT_EQ(v.windowTitle().toStdString(), "Visionneuse d'images : [Adresses: Dupont]");
        EXPECT_EQ(v.PnlFormato->text().toStdString(), "4000 x 3000  16M");
        EXPECT_EQ(v.FitMode, TFitMode::RealSize);
        struct { bool In; int Steps; int Percent; } cases[] = {
            {true, 1, 150}, {true, 2, 200}, {false, 1, 70}, {true, 30, 10000}, {false, 30, 5},
        };
        for (const auto& c : cases) {
            // Brings the picture back to real size, so the steps of a case count from 100 % and
            // not from where the previous case ended.
            v.AccEliminarZoom->trigger();
            for (int i = 0; i < c.Steps; ++i) (c.In ? v.AccAumentarZoom : v.AccReducirZoom)->trigger();
            EXPECT_EQ(ZoomLevel(v.ZoomIndex), c.Percent);
            EXPECT_EQ(v.PnlZoom->text().toStdString(), std::to_string(c.Percent) + " %");
            // The placed width follows the percentage exactly: 4000 at 150 % is 6000, at 5 % it is
            // 200 and at 10,000 % it is 400,000.
            EXPECT_EQ(v.PnlImagen->Placed.Width, int64_t(4000) * c.Percent / 100);
        }
        // 10,000 % of 4000 x 3000 is painted without a scaled copy.
        v.AccEliminarZoom->trigger();
        for (int i = 0; i < 20; ++i) v.AccAumentarZoom->trigger();
        // Read after the picture is open and zoomed, so that only what the painting adds counts
        // against the limit.
        const long before = MaxRssKb();
        // grab paints the panel into a pixmap of the panel's own size, which runs the paint code
        // under test.
        QImage shot = v.PnlImagen->grab().toImage();
        EXPECT_FALSE(shot.isNull());
        // The limit is 100 MB. A full copy scaled to 400,000 x 300,000 at four bytes a pixel would
        // take about 480 GB.
        EXPECT_LT(MaxRssKb() - before, 100 * 1024);
        // A zoomed picture larger than the panel pans within its edges.
        const int64_t left = v.PnlImagen->Placed.Left;
        v.PanKey(Qt::Key_Left);
        // The left key uncovers what lies to the left, so the picture moves right and Left grows,
        // by a quarter of the panel's width.
        EXPECT_EQ(v.PnlImagen->Placed.Left, left + v.PnlImagen->width() / 4);
        for (int i = 0; i < 10000; ++i) v.PanKey(Qt::Key_Up);
        // The presses go far past the top edge, and the pan stops with the picture's top on the
        // panel's top.
        EXPECT_EQ(v.PnlImagen->Placed.Top, 0);
    });
}

// Only records 1 and 3 have pictures, so going forward has to pass over 2, and from 3 only the
// empty record 4 is left.
TEST_F(ImageViewerWindow, NextPictureSkipsEmptyRecordsAndBeepsAtTheEnd) {
    Add(1, "Un", Encoded(40, 30, "jpeg"));
    Add(2, "Deux", "");
    Add(3, "Trois", Encoded(40, 30, "jpeg"));
    Add(4, "Quatre", "");
    Records.First();
    View([this](TFormVerImagenes& v) {
        v.AccImgSiguiente->trigger();
        EXPECT_EQ(Records.FieldByName("IdRegistro")->AsInteger(), 3);
        EXPECT_EQ(v.windowTitle().toStdString(), "Visionneuse d'images : [Adresses: Trois]");
        // A move that succeeds is silent; the beep belongs to the search that finds nothing.
        EXPECT_EQ(Beeps, 0);
        v.AccImgSiguiente->trigger();
        // The failed search leaves the dataset on 3, the record still shown, and not on record 4
        // that follows it.
        EXPECT_EQ(Records.FieldByName("IdRegistro")->AsInteger(), 3);
        // The message takes the place of the picture's format in the panel; no message box is
        // involved.
        EXPECT_EQ(v.PnlFormato->text().toStdString(), "Il n'y a aucun enregistrement postérieur avec une image");
        EXPECT_EQ(Beeps, 1);
        v.AccImgAnterior->trigger();
        EXPECT_EQ(Records.FieldByName("IdRegistro")->AsInteger(), 1);
    });
}

// Follows one record from no picture to a stored JPEG, then to a converted PNG, and back to no
// picture.
TEST_F(ImageViewerWindow, LoadedPicturesAreStoredAsJpeg) {
    Add(1, "Un", "");
    Records.First();
    const std::string jpeg = Encoded(64, 48, "jpeg", Qt::red);
    const std::string png = Encoded(64, 48, "png", Qt::blue);
    // The temporary stream closes at the end of the statement, so the whole file is on disk before
    // the viewer reads it.
    std::ofstream(Folder / "photo.bin", std::ios::binary) << jpeg;  // known by its bytes, not its name
    std::ofstream(Folder / "dessin.png", std::ios::binary) << png;
    // Every dialog is expected before the viewer runs: the script must not
    // grow while one of its dialogs is being answered.
    ChooseFile("DlgAbrirImagen", Folder / "photo.bin");
    // Both answers carry the same dialog name and are used in the order queued: photo.bin for the
    // first load, dessin.png for the second.
    ChooseFile("DlgAbrirImagen", Folder / "dessin.png");
    View([&](TFormVerImagenes& v) {
        EXPECT_FALSE(v.AccBorrarImagen->isEnabled());
        v.AccCargarImagen->trigger();
        // Equal digests mean the JPEG was stored unchanged. When they differ, the failure prints
        // two short values and not the picture data.
        EXPECT_EQ(QCryptographicHash::hash(QByteArray::fromStdString(Stored()), QCryptographicHash::Sha256),
                  QCryptographicHash::hash(QByteArray::fromStdString(jpeg), QCryptographicHash::Sha256));
        EXPECT_EQ(v.PnlTamano->text().toStdString(), std::to_string(jpeg.size()) + " octets");

        // The record now has a picture, so the second load asks before replacing it. The answer is
        // set beforehand because the question comes while the action runs.
        Boxes.Answers = {true};
        v.AccCargarImagen->trigger();
        std::ofstream(Folder / "stored.jpg", std::ios::binary) << Stored();
        QProcess identify;
        // Needs ImageMagick's identify on the path. It prints the format and the quality it
        // estimates from the file, which is how the PNG is shown to have become a JPEG of quality
        // 25.
        identify.start("identify", {"-format", "%m %Q", QString::fromStdString(Folder / "stored.jpg")});
        ASSERT_TRUE(identify.waitForFinished());
        EXPECT_EQ(identify.readAllStandardOutput().toStdString(), "JPEG 25");

        Boxes.Answers = {true};
        v.AccBorrarImagen->trigger();
        // Deleting makes the field null, the same state that Add gives a record without a picture.
        EXPECT_TRUE(Records.FieldByName("Imagen")->IsNull());
        EXPECT_TRUE(v.PnlTamano->text().isEmpty());
    });
    // The two questions are the replacement and the deletion; the first load, into an empty
    // record, asked nothing.
    EXPECT_EQ(Boxes.Shown.size(), 2u);
}

TEST_F(ImageViewerWindow, EditingOffAndAMissingFieldAreRefused) {
    Add(1, "Un", Encoded(40, 30, "jpeg"));
    Records.First();
    // Printing opens the print dialog on the shown picture.
    Fakes().Dialogs.ExpectDialog("FormVerImagenesPrintDlg", [](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Imprimir imagen: [Adresses: Un]");
        d.reject();
    });
    View([](TFormVerImagenes& v) {
        EXPECT_FALSE(v.AccCargarImagen->isEnabled());
        EXPECT_FALSE(v.AccBorrarImagen->isEnabled());
        // Saving to disk only reads the record, so it stays available when editing is off.
        EXPECT_TRUE(v.AccSalvarImagen->isEnabled());
        v.AccImprimir->trigger();
    }, false);
    // Photo is not among the fields of Records, so the call ends with a message box. No viewer is
    // expected here.
    VerImagenesBd(&Source, "%s", "Nombre", "Photo", {}, {}, true);
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].message, "La base de données actuelle ne contient pas de champ d'image");
}

// The first view leaves the viewer in full screen and closes it; the second opens from the stored
// options and goes back to a normal window.
TEST_F(ImageViewerWindow, FullScreenIsRememberedWithTheBoundsBeforeIt) {
    Add(1, "Un", Encoded(40, 30, "jpeg"));
    Records.First();
    TOptionRecord& options = Comun::Options();
    // Both window options are on before the first view, since the test relies on the viewer
    // keeping its state from one opening to the next.
    options.chbParamVentanas = true;
    options.chbPosicionVentanas = true;
    QRect before;
    View([&](TFormVerImagenes& v) {
        v.setGeometry(120, 90, 700, 500);
        // Read back from the window before full screen, so the later checks compare with the
        // bounds it really had.
        before = v.geometry();
        v.AccAjustarAspectRatio->trigger();
        v.AccPantallaCompleta->trigger();
        EXPECT_TRUE(v.FullScreen());
        EXPECT_FALSE(v.ToolBarVerImagenes->isVisible());
        EXPECT_EQ(v.AccPantallaCompleta->text().toStdString(), "Ecran normal");
    });
    EXPECT_TRUE(options.ImageViewer.FullScreen);
    // What is stored is the width before full screen, not the width of the screen.
    EXPECT_EQ(options.ImageViewer.Width, before.width());
    // Size mode 2 is the proportional fit: the next view opens with that mode.
    EXPECT_EQ(options.ImageViewer.SizeMode, 2);
    View([&](TFormVerImagenes& v) {
        EXPECT_TRUE(v.FullScreen());
        EXPECT_EQ(v.FitMode, TFitMode::Proportional);
        v.AccPantallaCompleta->trigger();
        EXPECT_FALSE(v.FullScreen());
        // The size comes from the stored bounds, about 700 by 500, and not from the 800 by 600
        // that View requests while the window is already full screen.
        EXPECT_EQ(v.geometry().size(), before.size());
        EXPECT_EQ(v.AccPantallaCompleta->text().toStdString(), "Plein écran");
    });
    EXPECT_FALSE(options.ImageViewer.FullScreen);
}

// Without a picture the pane is not a black hole: it has the window's colour
// and says whose picture is missing and where a loaded one would go; a
// picture is still shown on black.
TEST_F(ImageViewerWindow, AnEmptyPaneSaysWhatLoadingWouldDo) {
    // WithPicture matters only when WithRecord is set. Reads lists fragments and not the whole
    // text, so other wording around them may change.
    struct Case {
        const char* Name;
        bool WithRecord, WithPicture, CanEdit;
        std::vector<std::string> Reads;  // fragments of the pane's text, none when empty
        bool Black;
    };
    const Case cases[] = {
        {"a record without picture", true, false, true,
         {"Aucune image dans l'enregistrement [Adresses: Dupont].", "« Charger une image du disque »",
          "ajoute une image à cet enregistrement"}, false},
        {"the same, editing off", true, false, false, {"Aucune image dans l'enregistrement [Adresses: Dupont]."},
         false},
        {"no record at all", false, false, true, {"aucun enregistrement auquel ajouter une image"}, false},
        {"a picture", true, true, true, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The cases share one dataset, so the record left by the previous case is removed first.
        for (Records.First(); !Records.IsEmpty();) Records.Delete();
        if (c.WithRecord) Add(1, "Dupont", c.WithPicture ? Encoded(40, 30, "jpeg") : "");
        Records.First();
        View([&c](TFormVerImagenes& v) {
            const std::string text = v.PnlImagen->EmptyText.toStdString();
            // The picture case has no fragments, so this loop checks nothing for it.
            for (const std::string& fragment : c.Reads) EXPECT_NE(text.find(fragment), std::string::npos) << text;
            // With editing off the text must not offer a command that the viewer refuses.
            if (!c.CanEdit) EXPECT_EQ(text.find("Charger"), std::string::npos) << text;
            // A corner of the pane, clear of the picture and of the text.
            const QColor corner = v.PnlImagen->grab().toImage().pixelColor(2, 2);
            // The comparison works both ways: a picture requires black in the corner, and an empty
            // pane requires another colour.
            EXPECT_EQ(corner == QColor(Qt::black), c.Black) << corner.name().toStdString();
        }, c.CanEdit);
    }
}

}  // namespace
}  // namespace vesora::notes

namespace vesora::notes {
namespace {

// A history table whose first field is the module number, shared by many
// entries: the picture of the entry shown in a query that is not live lands
// on that entry's own row, found by IdRegistro.
class PictureWriteThrough : public testing::DataSetTest {};

TEST_F(PictureWriteThrough, LandsOnTheCurrentEntrysOwnRow) {
    // All three rows get 6 in their first field, so a search by that field would stop at the first
    // row. Only IdRegistro tells them apart.
    Create("BdHistorial", {{"pFuncion", ftInteger}, {"IdRegistro", ftAutoInc}, {"Imagen", ftBlob}},
           {{"IndId", "IdRegistro", {ixPrimary}, ""}});
    {
        // The block closes the table before the query opens on the same file.
        auto table = Open("BdHistorial");
        for (int i = 0; i < 3; ++i) AppendValues(*table, {"pFuncion"}, {Variant(6)});
    }
    TVdbQuery query(nullptr);
    // The data module names a query after its table: QryHistorial.
    query.SetName("QryHistorial");
    query.SetDatabaseName(Dir.Path);
    query.SetSQL("select pFuncion, IdRegistro, Imagen from BdHistorial where pFuncion = 6 order by IdRegistro");
    query.Open();
    // The result is not live, so an edit posted to the query stays in its own copy and the table
    // has to be written separately.
    ASSERT_FALSE(query.IsResultLive());
    // Moves to the second of the three entries, so a write to the first or the last row would show
    // up below.
    query.Next();
    // The viewer edits the query's own copy first, as it does any dataset.
    query.Edit();
    query.FieldByName("Imagen")->SetAsString("x");
    query.Post();
    const std::vector<uint8_t> picture = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3};
    WritePictureThrough(query, "Imagen", &picture);

    auto table = Open("BdHistorial");
    std::vector<std::string> stored;
    for (table->First(); !table->Eof(); table->Next()) stored.push_back(table->FieldByName("Imagen")->AsString());
    // Only the middle row has the picture; its neighbours with the same module number stay empty.
    EXPECT_EQ(stored, (std::vector<std::string>{"", std::string(picture.begin(), picture.end()), ""}));

    // A null pointer in place of the bytes clears the stored picture.
    WritePictureThrough(query, "Imagen", nullptr);
    // The table was opened before this second write, so it has to read its rows again.
    table->Refresh();
    table->First(), table->Next();
    EXPECT_TRUE(table->FieldByName("Imagen")->IsNull());
}

}  // namespace
}  // namespace vesora::notes
