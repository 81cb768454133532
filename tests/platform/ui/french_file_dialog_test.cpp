// Qt's file dialogs as a French user meets them through the dialog service:
// Qt's own texts in French, and the detail view's kinds, sizes and dates
// written as French writes them whatever the system's locale.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <QElapsedTimer>
#include <string>
#include <vector>

#include "platform/ui/french_toolkit.h"
#include "platform/ui/testing/ui_test.h"
#include "platform/ui/ui_services.h"

namespace vesora::ui::testing {
namespace {

// The texts of the detail view's row named name, by column.
QStringList RowTexts(QTreeView& view, const QString& name) {
    QAbstractItemModel& model = *view.model();
    const QModelIndex root = view.rootIndex();
    QElapsedTimer waited;
    waited.start();
    // The file system model fills its rows from a thread.
    while (waited.elapsed() < 10000) {
        for (int row = 0; row < model.rowCount(root); ++row) {
            if (model.index(row, 0, root).data().toString() != name) continue;
            QStringList texts;
            for (int column = 0; column < model.columnCount(root); ++column)
                texts << model.index(row, column, root).data().toString();
            if (!texts.value(3).isEmpty()) return texts;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return {};
}

// Every text the dialog shows in its widgets.
QStringList ShownTexts(QFileDialog& dialog) {
    QStringList texts;
    for (QLabel* label : dialog.findChildren<QLabel*>()) texts << label->text();
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) texts << button->text() << button->toolTip();
    for (QHeaderView* header : dialog.findChildren<QHeaderView*>())
        for (int section = 0; section < header->count(); ++section)
            texts << header->model()->headerData(section, header->orientation()).toString();
    texts.removeAll(QString());
    return texts;
}

class FrenchFileDialog : public UiTest {
protected:
    // As the program starts: Qt's catalogue, and French as the default locale
    // (which names the kinds of files).
    FrenchFileDialog() {
        SpeakFrench(*QCoreApplication::instance());
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    }
    ~FrenchFileDialog() override { QLocale::setDefault(QLocale::c()); }
};

TEST_F(FrenchFileDialog, TheDetailViewShowsFrenchKindsSizesAndDates) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("Lettres")));
    QFile file(folder.filePath(QStringLiteral("budget.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1536, 'a'));
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2026, 12, 18), QTime(10, 30)), QFileDevice::FileModificationTime));
    file.close();

    QFileDialog dialog(nullptr, QStringLiteral("Sélectionner un fichier PDF"), folder.path());
    dialog.setObjectName(QStringLiteral("SaveDlg"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.selectFile(QStringLiteral("rapport.pdf"));
    QStringList letters, budget, shown;
    Fakes().Dialogs.ExpectDialog("SaveDlg", [&](QDialog&) {
        QTreeView* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(view, nullptr);
        letters = RowTexts(*view, QStringLiteral("Lettres"));
        budget = RowTexts(*view, QStringLiteral("budget.txt"));
        shown = ShownTexts(dialog);
    });
    CurrentDialogs().ExecModal(dialog);

    EXPECT_EQ(letters.value(2), QStringLiteral("Dossier")) << letters.join(" | ").toStdString();
    EXPECT_EQ(budget.value(2), QStringLiteral("document texte brut")) << budget.join(" | ").toStdString();
    EXPECT_EQ(budget.value(1), QStringLiteral("1,5 ko")) << budget.join(" | ").toStdString();
    EXPECT_EQ(budget.value(3), QStringLiteral("18/12/2026 10:30")) << budget.join(" | ").toStdString();
    // The name chosen before the dialog ran is still there.
    EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text(), QStringLiteral("rapport.pdf"));
    // Qt's own words, none left in English.
    const char* english[] = {"Folder", "Look in", "&Save", "Save", "&Open", "Cancel", "File &name",
                             "Files of type", "Back", "Forward", "Parent Directory", "Create New Folder",
                             "List View", "Detail View", "Name", "Size", "Kind", "Date Modified"};
    for (const char* word : english)
        EXPECT_FALSE(shown.contains(QString::fromUtf8(word))) << word << " in " << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("&Enregistrer"))) << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Dernière modification"))) << shown.join(" | ").toStdString();
}

}  // namespace
}  // namespace vesora::ui::testing
