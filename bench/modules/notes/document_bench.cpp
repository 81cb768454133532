// A 300-page document (text, a table every ten pages, 20 pictures) as the
// document editor meets it: opened from the memo into the editor's control,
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
#include <fstream>

#include "modules/notes/document_pages.h"
#include "modules/notes/document_storage.h"

namespace {

using namespace vesora;

QApplication& App() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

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

void OpenIntoTheEditor(benchmark::State& state) {
    const std::string& rtf = Stored();
    for (auto _ : state) {
        richtext::TRichDocument document;
        notes::LoadStoredDocument(document, rtf);
        QTextEdit edit;
        edit.setDocument(&document.Body());
        edit.resize(900, 700);
        document.Body().setTextWidth(620);
        benchmark::DoNotOptimize(document.Body().pageCount());
        edit.setDocument(nullptr);
    }
}
BENCHMARK(OpenIntoTheEditor)->Unit(benchmark::kMillisecond);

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

void Autosave(benchmark::State& state) {
    richtext::TRichDocument& document = Loaded();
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
