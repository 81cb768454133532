// Printing a picture: the page's bands with and without the picture alone,
// the picture's place on a real page, a PDF printed through a printer that
// writes a file (read back with pdfinfo and pdftotext), and the choices
// remembered for the next dialog.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QCheckBox>
#include <QComboBox>

#include "foundation/options/comun.h"
#include "foundation/windows/report_preview.h"
#include "modules/notes/image_print.h"
#include "platform/report/page_store.h"
#include "options/option_fixture.h"
#include "platform/report/quick_report.h"
#include "platform/ui/testing/ui_test.h"
#include "scripted_boxes.h"
#include "temp_folder.h"

namespace vesora::notes {
namespace {

using ui::testing::Fakes;

// Two printers; the chosen one writes a PDF file.
class TPdfPrinters final : public TPrinterService {
public:
    explicit TPdfPrinters(std::string path) : path_(std::move(path)) {}
    std::vector<std::string> PrinterNames() const override { return {"Bureau", "Étage"}; }
    int CurrentPrinter() const override { return 0; }
    void Select(QPrinter& printer, int index) const override {
        Selected = index;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(path_));
    }
    mutable int Selected = -1;

private:
    std::string path_;
};

std::string RunTool(const QString& tool, const QStringList& args) {
    QProcess process;
    process.start(tool, args);
    EXPECT_TRUE(process.waitForFinished(30000));
    return process.readAllStandardOutput().toStdString();
}

class ImagePrint : public ui::testing::UiTest {
protected:
    ImagePrint() : dataHome_("XDG_DATA_HOME", Folder.Path()), Printers(Folder / "image.pdf") {
        Comun::Initialize(Environment, Boxes);
        Avisos::InstallBoxes(&Boxes);
        SetPrinters(&Printers);
        Comun::Options().chbParamVentanas = true;
    }
    ~ImagePrint() override {
        SetPrinters(nullptr);
        Avisos::InstallBoxes(nullptr);
        Comun::Finalize();
    }
    static QImage Picture(int w, int h) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        return image;
    }
    // Runs the dialog; `use` sees it shown.
    void Dialog(const QImage& picture, std::function<void(TFormVerImagenesPrintDlg&)> use) {
        Fakes().Dialogs.ExpectDialog("FormVerImagenesPrintDlg", [use](QDialog& d) {
            use(static_cast<TFormVerImagenesPrintDlg&>(d));
        });
        ImprimirImagen(picture, "Dupont", "Vesora", "Jean Martin");
    }

    testing::TTempFolder Folder;
    testing::TFakeEnvironment Environment;
    testing::TScriptedBoxes Boxes;

private:
    testing::TScopedEnv dataHome_;

protected:
    TPdfPrinters Printers;
};

TEST_F(ImagePrint, PlacementOnTheRealPage) {
    Dialog(Picture(4000, 3000), [](TFormVerImagenesPrintDlg& d) {
        EXPECT_EQ(d.windowTitle(), "Imprimir imagen: Dupont");
        EXPECT_EQ(d.cbPapel->currentText(), "A4");
        EXPECT_TRUE(d.rbProporcional->isChecked());
        // A4 portrait at 96 pixels an inch, 10 mm margins: a band 718 wide.
        d.BuildReport();
        EXPECT_EQ(d.BandWidth, 718);
        const int64_t withBands = d.PrintableHeightPx;
        // Landscape picture on a portrait page: the band's width.
        EXPECT_EQ(d.Placement.Width, 718);
        EXPECT_EQ(d.Placement.Left, 0);
        d.rbTamanoReal->setChecked(true);
        d.BuildReport();
        // Real size larger than the page: from the top-left corner, cut to the band.
        EXPECT_EQ(d.Placement, (TRect64{0, 0, 718, withBands}));
        d.chbSoloImagen->setChecked(true);
        d.BuildReport();
        EXPECT_EQ(d.PrintableHeightPx, withBands + 2 * 30 + 5);  // both 8 mm bands and 5 more
        d.BtnCancelar->click();
    });
}

TEST_F(ImagePrint, PrintedPdfAndTheChoicesRemembered) {
    const QString pdf = QString::fromStdString(Folder / "image.pdf");
    Dialog(Picture(300, 200), [&](TFormVerImagenesPrintDlg& d) {
        d.cbImpresora->setCurrentIndex(1);
        d.rbHorizontal->setChecked(true);
        d.BtnImprimir->click();
        EXPECT_EQ(Printers.Selected, 1);
        const std::string info = RunTool("pdfinfo", {pdf});
        EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
        EXPECT_NE(info.find("842 x 595"), std::string::npos) << info;  // A4 landscape
        const std::string text = RunTool("pdftotext", {pdf, "-"});
        EXPECT_NE(text.find("Image: Dupont"), std::string::npos) << text;
        EXPECT_NE(text.find("Vesora"), std::string::npos) << text;
        EXPECT_NE(text.find("Jean Martin"), std::string::npos) << text;

        // The preview shows the same page in the program's preview window.
        d.BtnVisualizar->click();
        auto* preview = d.findChild<TFormQRepPreview*>();
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->Store()->PageCount(), 1);
        // A second preview replaces the first, which never outlives its report.
        QPointer<TFormQRepPreview> first = preview;
        d.BtnVisualizar->click();
        EXPECT_TRUE(first.isNull());

        d.chbSoloImagen->setChecked(true);
        d.BtnImprimir->click();
        const std::string alone = RunTool("pdftotext", {pdf, "-"});
        EXPECT_EQ(alone.find("Image: Dupont"), std::string::npos) << alone;
        EXPECT_EQ(alone.find("Jean Martin"), std::string::npos) << alone;
        d.BtnCancelar->click();
    });
    Dialog(Picture(300, 200), [](TFormVerImagenesPrintDlg& d) {
        EXPECT_EQ(d.cbImpresora->currentIndex(), 1);
        EXPECT_TRUE(d.rbHorizontal->isChecked());
        EXPECT_TRUE(d.chbSoloImagen->isChecked());
        d.BtnCancelar->click();
    });
    // A stored printer that is gone falls back to the current one.
    Comun::Options().ImagePrint.PrinterIndex = 7;
    Dialog(Picture(300, 200), [](TFormVerImagenesPrintDlg& d) {
        EXPECT_EQ(d.cbImpresora->currentIndex(), 0);
        d.BtnCancelar->click();
    });
}

}  // namespace
}  // namespace vesora::notes
