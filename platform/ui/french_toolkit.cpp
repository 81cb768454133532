// Qt's texts in French: its catalogue, what the catalogue lacks, and file
// dialogs whose dates and sizes follow the program's French formats.
#include "platform/ui/french_toolkit.h"

#include <QApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QTranslator>
#include <cstring>

namespace vesora::ui {

namespace {

const QLocale& French() {
    static const QLocale french(QLocale::French, QLocale::France);
    return french;
}

// Texts Qt 6 asks for under contexts its French catalogue does not hold yet.
class TToolkitComplement final : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* /*disambiguation*/,
                      int /*n*/) const override {
        struct Text {
            const char* Context;
            const char* Source;
            const char* French;
        };
        static constexpr Text kTexts[] = {
            {"QAbstractFileIconProvider", "Folder", "Dossier"},
            {"QAbstractFileIconProvider", "File Folder", "Dossier"},
            {"QAbstractFileIconProvider", "Drive", "Lecteur"},
            {"QAbstractFileIconProvider", "Shortcut", "Raccourci"},
            {"QAbstractFileIconProvider", "Unknown", "Inconnu"},
        };
        if (context == nullptr || source == nullptr) return {};
        for (const Text& text : kTexts)
            if (std::strcmp(text.Context, context) == 0 && std::strcmp(text.Source, source) == 0)
                return QString::fromUtf8(text.French);
        return {};
    }
};

// The file system model's columns as French shows them: Qt writes sizes and
// dates in the system's locale, which is C on a fresh machine ("18 Dec 2026",
// "1.50 KiB").
class TFrenchFileColumns final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (files == nullptr || role != Qt::DisplayRole || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        switch (index.column()) {
            case 1:
                if (files->isDir(source)) return QString();
                return French().formattedDataSize(files->size(source), 1, QLocale::DataSizeTraditionalFormat);
            case 3: {
                const QDateTime modified = files->lastModified(source);
                if (!modified.isValid()) return QString();
                return French().toString(modified, QLocale::ShortFormat);
            }
            default:
                return QIdentityProxyModel::data(index, role);
        }
    }
};

}  // namespace

bool SpeakFrench(QCoreApplication& app) {
    static constexpr char kInstalled[] = "vesoraSpeaksFrench";
    if (app.property(kInstalled).isValid()) return app.property(kInstalled).toBool();
    auto* catalogue = new QTranslator(&app);
    const bool loaded = catalogue->load(French(), QStringLiteral("qtbase"), QStringLiteral("_"),
                                        QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (loaded)
        QCoreApplication::installTranslator(catalogue);
    else
        delete catalogue;
    // Installed last, so that it is asked first; it answers only what the
    // catalogue lacks.
    QCoreApplication::installTranslator(new TToolkitComplement(&app));
    app.setProperty(kInstalled, loaded);
    return loaded;
}

void PrepareFileDialog(QDialog& dialog) {
    auto* files = qobject_cast<QFileDialog*>(&dialog);
    if (files == nullptr || dynamic_cast<TFrenchFileColumns*>(files->proxyModel()) != nullptr) return;
    files->setOption(QFileDialog::DontUseNativeDialog, true);
    // A new model resets the views; the name already typed or chosen stays.
    auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const QString typed = name != nullptr ? name->text() : QString();
    files->setProxyModel(new TFrenchFileColumns(files));
    if (name != nullptr && name->text() != typed) name->setText(typed);
}

}  // namespace vesora::ui
