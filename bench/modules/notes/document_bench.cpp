// A 300-page document (text, a table every ten pages, 20 pictures) as the
// document editor meets it: a record's memo opened into the editor window,
// shown in its default page layout with sheets and page numbers drawn; then
// stored back into the memo, written as the recovery copy, and exported to
// PDF. The same RTF is left at /tmp/vesora_bench_document.rtf; ConvertByOffice
// times the office suite's headless conversion of it to PDF for comparison.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextTable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "foundation/options/comun.h"
#include "foundation/options/data_folders.h"
#include "foundation/options/option_environment.h"
#include "modules/notes/document_pages.h"
#include "modules/notes/document_storage.h"
#include "modules/notes/form_editar_doc_rtf.h"
#include "platform/db/field.h"
#include "tests/platform/db/memory_dataset.h"

namespace {

using namespace vesora;

// The application, the common unit with default options in a data root of
// its own, and one record whose memo holds the document.
struct TEditorFixture {
    TEditorFixture() {
        static int argc = 1;
        static char name[] = "bench_modules_notes";
        static char* argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        if (QApplication::instance() == nullptr) app = std::make_unique<QApplication>(argc, argv);
        root = std::filesystem::temp_directory_path() / "vesora_document_bench";
        std::filesystem::create_directories(root);
        ::setenv("XDG_DATA_HOME", root.c_str(), 1);
        Comun::Initialize(environment, Avisos::CurrentBoxes());
        std::filesystem::create_directories(Comun::GetDataRoot());
        Comun::OptionStore().ResetOptions();
        Records.Structure = {{"Nombre", ftString, 40}, {"mDocRtf", ftMemo}};
        Records.Open();
        Source.SetDataSet(&Records);
    }
    ~TEditorFixture() {
        Records.Close();
        Comun::Finalize();
        std::filesystem::remove_all(root);
    }
    std::unique_ptr<QApplication> app;
    std::filesystem::path root;
    TSystemOptionEnvironment environment;
    testing::TMemoryDataSet Records;
    TDataSource Source{nullptr};
};

TEditorFixture& Fixture() {
    static TEditorFixture fixture;
    return fixture;
}

void App() { Fixture(); }

QByteArray Picture(int n) {
    QImage image(240, 160, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(n * 17 % 360, 160, 220));
    QPainter(&image).drawText(image.rect(), Qt::AlignCenter, QString("Image %1").arg(n));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, n % 2 ? "JPEG" : "PNG");
    return bytes;
}

const std::string& Stored() {
    static const std::string rtf = [] {
        App();
        richtext::TRichDocument document;
        QTextCursor c(&document.Body());
        const QString line = QString::fromUtf8(
            "Le compte rendu de la réunion précise les décisions prises, les échéances et les personnes chargées "
            "de chaque suite à donner; il est relu avant diffusion.");
        for (int page = 0; page < 300; ++page) {
            QTextBlockFormat heading;
            heading.setHeadingLevel(1);
            if (page > 0) heading.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            c.insertBlock(heading);
            c.insertText(QString("Chapitre %1").arg(page + 1));
            for (int p = 0; p < 8; ++p) {
                c.insertBlock(QTextBlockFormat());
                c.insertText(line);
            }
            if (page % 10 == 0) {
                QTextTable* table = c.insertTable(4, 5);
                for (int r = 0; r < 4; ++r)
                    for (int k = 0; k < 5; ++k) table->cellAt(r, k).firstCursorPosition().insertText(QString::number(r * 5 + k));
                c.movePosition(QTextCursor::End);
            }
            if (page % 15 == 7) {
                const int n = page / 15;
                QTextImageFormat f;
                const QByteArray bytes = Picture(n);
                const QString name = QString("rtfimage:bench%1").arg(n);
                document.Body().addResource(QTextDocument::ImageResource, QUrl(name), QImage::fromData(bytes));
                f.setName(name);
                f.setProperty(richtext::kPictureBytes, bytes);
                f.setProperty(richtext::kPictureFormat, QString(n % 2 ? "jpeg" : "png"));
                c.insertBlock(QTextBlockFormat());
                c.insertImage(f);
            }
        }
        QTextCursor(&document.Header()).insertText("Compte rendu");
        std::string stored = notes::StoredDocument(document);
        std::ofstream("/tmp/vesora_bench_document.rtf", std::ios::binary) << stored;
        return stored;
    }();
    return rtf;
}

// The record's document command: the window made, loaded from the memo,
// shown at 1280 by 1024 in the layout the options give (the full page
// layout by default) and painted once with its sheets and page numbers.
std::unique_ptr<notes::TFormEditarDocRtf> OpenEditor() {
    auto editor = MakeForm<notes::TFormEditarDocRtf>(
        notes::TDocumentEditorArgs{1, &Fixture().Source, "mDocRtf", false, false, "Adresses: Dupont"});
    editor->resize(1280, 1024);
    editor->show();
    QApplication::processEvents();
    editor->mDocRtf->viewport()->repaint();
    return editor;
}

void Prepare() {
    TEditorFixture& fixture = Fixture();
    if (fixture.Records.StoredRowCount() > 0) return;
    fixture.Records.AppendRecordValues({Variant("Dupont"), Variant(Stored())});
    fixture.Records.Edit();
}

void OpenIntoTheEditor(benchmark::State& state) {
    Prepare();
    for (auto _ : state) {
        auto editor = OpenEditor();
        state.counters["pages"] = editor->ViewPageCount();
        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(OpenIntoTheEditor)->Unit(benchmark::kMillisecond)->Iterations(3);

// The window opened once, for the steps that run inside it.
notes::TFormEditarDocRtf& Opened() {
    static std::unique_ptr<notes::TFormEditarDocRtf> editor = [] {
        Prepare();
        return OpenEditor();
    }();
    return *editor;
}

richtext::TRichDocument& Loaded() {
    static richtext::TRichDocument document;
    static const bool loaded = notes::LoadStoredDocument(document, Stored());
    (void)loaded;
    return document;
}

void PageCount(benchmark::State& state) {
    for (auto _ : state) state.counters["pages"] = notes::TDocumentPages(Loaded()).PageCount();
}
BENCHMARK(PageCount)->Unit(benchmark::kMillisecond);

void SaveToTheMemo(benchmark::State& state) {
    richtext::TRichDocument& document = Loaded();
    for (auto _ : state) benchmark::DoNotOptimize(notes::StoredDocument(document));
}
BENCHMARK(SaveToTheMemo)->Unit(benchmark::kMillisecond);

// The recovery copy of the document the window holds, as its timer writes it.
void Autosave(benchmark::State& state) {
    richtext::TRichDocument& document = Opened().Document;
    for (auto _ : state) notes::SaveDocumentFile(document, "/tmp/vesora_bench_DocRtf.tmp", true);
}
BENCHMARK(Autosave)->Unit(benchmark::kMillisecond);

void ExportToPdf(benchmark::State& state) {
    richtext::TRichDocument& document = Loaded();
    for (auto _ : state) notes::ExportPdf(document, "/tmp/vesora_bench_document.pdf", "Compte rendu", "vesora");
}
BENCHMARK(ExportToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

void ConvertByOffice(benchmark::State& state) {
    Stored();
    if (std::system("command -v soffice >/dev/null 2>&1") != 0) {
        state.SkipWithError("soffice is not installed");
        return;
    }
    for (auto _ : state)
        std::system("soffice --headless --convert-to pdf --outdir /tmp/vesora_bench_office "
                    "/tmp/vesora_bench_document.rtf >/dev/null 2>&1");
}
BENCHMARK(ConvertByOffice)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
