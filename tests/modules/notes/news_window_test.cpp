// The news window and its editor driven as a user meets them: the purge at
// the first show, the editor's checks, copying, the filters, the report's
// title and the deletion of every expired item.
#include "modules/notes/news_window.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QRegularExpression>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <cmath>

#include "foundation/options/comun.h"
#include "foundation/translation.h"
#include "foundation/windows/find_text.h"
#include "foundation/windows/rich_text_toolbar.h"
#include "modules/calendar/common/stored_document.h"
#include "modules/notes/rtf_codec.h"
#include "foundation/options/option_record.h"
#include "platform/db/data_source.h"
#include "platform/db/field.h"
#include "platform/os/formatting.h"
#include "platform/report/quick_report.h"
#include "tests/modules/contacts/contacts_fixture.h"

namespace vesora::testing {
namespace {

// Opens the real news window on the test data, answers its dialogs by script and records the
// reports it would show.
class NewsWindowTest : public TContactsTest {
protected:
    // The texts and the rich text codec are global and go in before a window is made. The rows
    // differ so that the purge at the first show takes just the first: it has expired and is
    // marked, the second is not marked and the third expires only today.
    NewsWindowTest() {
        // The editor's toolbar takes its French texts and writes RTF, as in the program.
        TranslationTable().Adopt(MakeTranslationTable(ReadTranslationSource(VESORA_FRENCH_TEXTS)));
        notes::InstallRtfCodec();
        Today = std::floor(Now());
        Insert("BdNoticias",
               {{{"sTexto", Variant("Expirée hier, à supprimer")}, {"Fecha", Variant(Today - 5)},
                 {"Caducidad", Variant(Today - 1)}, {"fBorrar", Variant(true)}},
                {{"sTexto", Variant("Expirée la semaine dernière")}, {"Fecha", Variant(Today - 9)},
                 {"Caducidad", Variant(Today - 7)}, {"fBorrar", Variant(false)}},
                {{"sTexto", Variant("Expire aujourd'hui")}, {"Fecha", Variant(Today)}, {"Caducidad", Variant(Today)},
                 {"fBorrar", Variant(true)}}});
        // Stands in for the preview window and keeps only the title of the report. It captures
        // this fixture, so the destructor has to remove it.
        notes::NewsServices().Preview = [this](report::TQuickRep& report, QWidget*) { Previewed.push_back(report.ReportTitle); };
    }
    // The window is closed first, while the services and texts it uses are still there; then the
    // global hooks are cleared for the next test.
    ~NewsWindowTest() override {
        notes::CloseNewsWindow();
        notes::NewsServices().Preview = nullptr;
        SetRichTextCodec(nullptr);
        TranslationTable().Use(nullptr);
    }
    // Returns the cells of one column from top to bottom, so a comparison checks the order of the
    // rows as well as their texts.
    static QStringList Column(notes::TFormNoticias& window, int column) {
        QStringList texts;
        for (int row = 0; row < window.DbGrid->rowCount(); ++row) texts << window.DbGrid->item(row, column)->text();
        return texts;
    }
    // Must be called before the action that opens the editor, because the action runs the dialog
    // and its script before it returns.
    static void InEditor(const std::function<void(QDialog&)>& work) {
        Fakes().Dialogs.ExpectDialog("FormEditarNoticia", work);
    }

    TDateTime Today = 0;
    // Titles in the order in which the reports were previewed.
    std::vector<std::string> Previewed;
};

TEST_F(NewsWindowTest, ExpiredItemsGoAsTheyAskAndNewItemsAreChecked) {
    notes::TFormNoticias& window = *notes::VerNoticias(Data("TblNoticias"));
    // Column 3 holds the descriptions. The first row inserted is missing because opening the
    // window ran the purge.
    EXPECT_EQ(Column(window, 3), (QStringList{"Expirée la semaine dernière", "Expire aujourd'hui"}));
    // Column 4 gives the expiry relative to today: seven days back reads Il y a 7 jours.
    EXPECT_EQ(Column(window, 4), (QStringList{"Il y a 7 jours", "Aujourd'hui"}));
    // The item in row 0 has expired, which the grid shows in red.
    EXPECT_EQ(window.DbGrid->item(0, 3)->foreground().color(), QColor(Qt::red));

    const QString tomorrow = QString::fromStdString(DateToStr(Today + 1));
    InEditor([&](QDialog& editor) {
        EXPECT_EQ(editor.windowTitle(), QStringLiteral("Ajouter Information"));
        // A label with a single & before a letter marks a shortcut. Qt underlines the letter only
        // if the label has a buddy and otherwise shows the & itself. A doubled && is a literal one
        // and is skipped.
        for (QLabel* label : editor.findChildren<QLabel*>())
            if (label->text().contains(QRegularExpression(QStringLiteral("(^|[^&])&[^&\\s]"))))
                EXPECT_NE(label->buddy(), nullptr) << "shows its \"&\": " << label->text().toStdString();
        EXPECT_EQ(editor.findChild<QLineEdit*>("edFecha")->text().toStdString(), DateToStr(Today));
        EXPECT_FALSE(editor.findChild<QRadioButton*>("rbEliminar")->isEnabled()) << "no expiry, no action";
        Type(editor, "edDescripcion", QStringLiteral("Nouveau tarif"));
        Type(editor, "edFecha", tomorrow);
        // The date is tomorrow, so the item is refused and the editor stays open; the script goes
        // on in the same dialog.
        Click(editor, "BtnAceptar");
        Type(editor, "edFecha", QString::fromStdString(DateToStr(Today)));
        Type(editor, "edCaducidad", QString::fromStdString(DateToStr(Today - 1)));
        // Now the date is right, but the expiry lies a day before it, which gives the second
        // message.
        Click(editor, "BtnAceptar");
        Type(editor, "edCaducidad", QString::fromStdString(DateToStr(Today)));
        // The choice of what happens on expiry becomes available once there is an expiry date.
        EXPECT_TRUE(editor.findChild<QRadioButton*>("rbEliminar")->isEnabled());
        editor.findChild<QRadioButton*>("rbEliminar")->setChecked(true);
        Click(editor, "BtnAceptar");
    });
    window.AccCrear->trigger();
    // One box for each refused attempt; the third acceptance passed without a message.
    ASSERT_EQ(Boxes.Shown.size(), 2u);
    EXPECT_EQ(Boxes.Shown[0].message, "On ne peut pas mettre une date postérieure à celle d'aujourd'hui");
    EXPECT_EQ(Boxes.Shown[1].message, "La date d'expiration ne peut pas être antérieure à la date de l'information");
    EXPECT_EQ(window.DbGrid->rowCount(), 3);

    // A copy keeps the description and expiry, takes today's date.
    window.DbGrid->selectRow(0);
    // The copy starts from the item in row 0, which expired last week. Clearing the expiry here
    // keeps the copy out of the deletion further down.
    InEditor([&](QDialog& editor) {
        EXPECT_EQ(editor.windowTitle(), QStringLiteral("Copier Information"));
        EXPECT_EQ(editor.findChild<QLineEdit*>("edDescripcion")->text(), QStringLiteral("Expirée la semaine dernière"));
        Type(editor, "edCaducidad", QString());
        Click(editor, "BtnAceptar");
    });
    window.AccCopiar->trigger();

    // Filter 4 keeps today's items: the one expiring today, the new one and the copy, which took
    // today's date. The original of the copy is nine days old and drops out.
    window.AplicarFiltroNoticias(4);
    EXPECT_EQ(Column(window, 3).size(), 3);
    EXPECT_TRUE(window.AccSuprimirFiltro->isEnabled());
    Fakes().Dialogs.ExpectDialog("FormSelecInformeNoticias", [](QDialog& dialog) {
        // The summary choice, together with the filter in force, gives the title checked below.
        dialog.findChild<QRadioButton*>("rbResumido")->setChecked(true);
        Click(dialog, "BtnVisualizar");
    });
    window.AccInformes->trigger();
    EXPECT_EQ(Previewed, std::vector<std::string>{"Liste de Informations du jour (résumé)"});

    // Without the filter the grid lists the whole table again, so the check after the deletion
    // covers all the rows left.
    window.AccSuprimirFiltro->trigger();
    // The deletion asks first; the answer has to be queued before the action runs.
    Boxes.Answers.push_back(true);
    window.AccBorrarCaducadas->trigger();
    // The description of last week's item is still listed, but it is the copy: the original
    // expired and is gone.
    EXPECT_EQ(Column(window, 3),
              (QStringList{"Expire aujourd'hui", "Nouveau tarif", "Expirée la semaine dernière"}));
    const auto stored = Rows("BdNoticias", {"sTexto", "Caducidad", "fBorrar"});
    ASSERT_EQ(stored.size(), 3u);
    // The new item was saved with the deletion choice set, and this is how it is stored.
    EXPECT_EQ(stored[1].at("fBorrar"), "True");
    EXPECT_EQ(stored[2].at("Caducidad"), "") << "the copy's expiry was cleared";
}

// The report dialog offers the dates shown, narrows the report to a range
// only when the range was changed, and gives the window its filter back.
TEST_F(NewsWindowTest, TheReportCoversTheDatesShownAndANarrowedRangeNamesIt) {
    // After the purge the table holds items of nine days ago, three days ago and today, which give
    // the row counts below.
    Insert("BdNoticias", {{{"sTexto", Variant("Sans expiration")}, {"Fecha", Variant(Today - 3)}}});
    notes::TFormNoticias& window = *notes::VerNoticias(Data("TblNoticias"));
    TDataSet& news = Data("TblNoticias");
    std::vector<int> rowsPrinted;
    // Counts the rows while the report is being shown, when the range chosen in the dialog is
    // applied to the dataset.
    notes::NewsServices().Preview = [&](report::TQuickRep& report, QWidget*) {
        Previewed.push_back(report.ReportTitle);
        int rows = 0;
        for (news.First(); !news.Eof(); news.Next()) ++rows;
        rowsPrinted.push_back(rows);
    };
    const QString first = QString::fromStdString(DateToStr(Today - 9));
    const QString last = QString::fromStdString(DateToStr(Today));
    const QString from = QString::fromStdString(DateToStr(Today - 3));
    Fakes().Dialogs.ExpectDialog("FormSelecInformeNoticias", [&](QDialog& dialog) {
        auto* start = dialog.findChild<QLineEdit*>("eFechaIni");
        auto* end = dialog.findChild<QLineEdit*>("eFechaFin");
        // The labels show the first and last dates available, and the two fields start with the
        // same values.
        EXPECT_EQ(dialog.findChild<QLabel*>("PanelFechaIni")->text(), first);
        EXPECT_EQ(dialog.findChild<QLabel*>("PanelFechaFin")->text(), last);
        EXPECT_EQ(start->text(), first);
        EXPECT_EQ(end->text(), last);
        // The option concerns the bodies, which only the detailed report prints, so it is enabled
        // by that choice.
        EXPECT_FALSE(dialog.findChild<QCheckBox*>("chbNotasAnchuraPag")->isEnabled());
        dialog.findChild<QRadioButton*>("rbDetallado")->setChecked(true);
        EXPECT_TRUE(dialog.findChild<QCheckBox*>("chbNotasAnchuraPag")->isEnabled());
        // The range is still the one offered, so the report has all three rows and a title without
        // dates.
        Click(dialog, "BtnVisualizar");

        // Starting three days back leaves out the oldest item: two rows, and a title that names
        // the range.
        start->setText(from);
        Click(dialog, "BtnVisualizar");

        // Before the first date: the first date, said.
        start->setText(QString::fromStdString(DateToStr(Today - 30)));
        // The date is replaced by the first available one after a message, and the report is still
        // shown. The range is then the full one again, so the title has no dates.
        Click(dialog, "BtnVisualizar");
        EXPECT_EQ(start->text(), first);

        start->setText(last);
        end->setText(from);
        // The end lies before the start, so only the message appears and no fourth report is
        // previewed.
        Click(dialog, "BtnVisualizar");
    });
    window.AccInformes->trigger();
    const std::string range = " (du " + DateToStr(Today - 3) + " au " + DateToStr(Today) + ")";
    EXPECT_EQ(Previewed, (std::vector<std::string>{"Rapport des Informations", "Rapport des Informations" + range,
                                                   "Rapport des Informations"}));
    // The counts go with the three titles above: full range, narrowed range, and the full range
    // again after the correction.
    EXPECT_EQ(rowsPrinted, (std::vector<int>{3, 2, 3}));
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{
                              "Impossible de sélectionner une date antérieure à " + DateToStr(Today - 9),
                              "La date de fin doit être postérieure ou égale à la date de début"}));
    EXPECT_FALSE(news.Filtered()) << "the window's own filter comes back";
    // The detailed layout chosen in the dialog is remembered as 1.
    EXPECT_EQ(Comun::Options().NewsReport_rgTipoInforme, 1);
}

// Searching and locating move the grid to the item found; the filter chosen
// comes back with the window when layouts are remembered.
TEST_F(NewsWindowTest, FoundAndLocatedItemsAreShownAndTheFilterIsKept) {
    // Set before the window opens, because keeping the filter from one opening to the next depends
    // on it.
    Comun::Options().chbParamVentanas = true;
    notes::TFormNoticias* window = notes::VerNoticias(Data("TblNoticias"));
    // Captures the pointer by reference and not its value, so it would follow the window when it
    // is opened again below.
    const auto current = [&window] { return window->DbGrid->item(window->DbGrid->currentRow(), 3)->text(); };
    EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral("Informations de Vesora - ")));
    // There is no search to repeat until one has been made.
    EXPECT_FALSE(window->AccRepBuscar->isEnabled());
    Fakes().Dialogs.ExpectDialog("FormBuscarTexto", [](QDialog& shown) {
        auto& dialog = static_cast<TFormBuscarTexto&>(shown);
        // Part of a word is enough to find the item: aujourd is contained in its description.
        dialog.cbTextoBuscado->setEditText("aujourd");
        dialog.BtnAceptar->click();
    });
    window->AccBuscar->trigger();
    EXPECT_EQ(current(), QStringLiteral("Expire aujourd'hui"));
    EXPECT_TRUE(window->AccRepBuscar->isEnabled());

    // The dash cannot be mistaken for an empty filter, so the check below also shows that the
    // service was called.
    std::string offeredFilter = "-";
    // The identifiers are given by the table, so the wanted one is looked up by description.
    const std::int32_t wanted = Data("TblNoticias").Lookup("sTexto", Variant("Expirée la semaine dernière"), "IdRegistro").AsInteger();
    // Plays the user choosing an item in the locating window: it notes the filter it was offered
    // and returns the identifier of the item.
    notes::NewsServices().Locate = [&](const std::string& filter) {
        offeredFilter = filter;
        return wanted;
    };
    window->AccLocalizar->trigger();
    notes::NewsServices().Locate = nullptr;
    EXPECT_EQ(offeredFilter, "");
    EXPECT_EQ(current(), QStringLiteral("Expirée la semaine dernière"));

    window->AplicarFiltroNoticias(4);
    window->close();
    // Closing the window stores the filter and also closes the dataset.
    EXPECT_EQ(Comun::Options().NewsFilter, 4);
    EXPECT_FALSE(Data("TblNoticias").Active());
    // The first window was closed, so the pointer is replaced before it is used again.
    window = notes::VerNoticias(Data("TblNoticias"));
    EXPECT_EQ(window->cbFiltro->currentIndex(), 4);
    EXPECT_TRUE(window->AccSuprimirFiltro->isEnabled());
    // The filter is applied to the rows and not just shown in the list: only today's item is left.
    EXPECT_EQ(Column(*window, 3), QStringList{"Expire aujourd'hui"});
}

// The event types edited from the editor come back in its list, the chosen
// one still chosen.
TEST_F(NewsWindowTest, EventTypesEditedFromTheEditorKeepTheChoice) {
    // The pairs are a name and the number stored in the item.
    Comun::EventTypes() = {{"Réunion", 1}};
    // Adds a type ahead of Réunion, which moves it down the list. A choice kept by position would
    // then point to Anniversaire.
    notes::NewsServices().EditEventTypes = [] { Comun::EventTypes() = {{"Anniversaire", 2}, {"Réunion", 1}}; };
    notes::TFormNoticias& window = *notes::VerNoticias(Data("TblNoticias"));
    window.DbGrid->selectRow(0);
    InEditor([&](QDialog& editor) {
        auto* types = editor.findChild<QComboBox*>("cbEvento");
        types->setCurrentIndex(types->findText(QStringLiteral("Réunion")));
        Click(editor, "BtnEventos");
        // The two types and one further entry that is not a type.
        EXPECT_EQ(types->count(), 3);
        EXPECT_EQ(types->currentText(), QStringLiteral("Réunion"));
        Click(editor, "BtnAceptar");
    });
    window.AccEditar->trigger();
    notes::NewsServices().EditEventTypes = nullptr;
    const auto stored = Rows("BdNoticias", {"sTexto", "pEvento"});
    const auto edited = std::find_if(stored.begin(), stored.end(), [](const auto& row) {
        return row.at("sTexto") == "Expirée la semaine dernière";
    });
    ASSERT_NE(edited, stored.end());
    // The stored value is the number of the type, 1, and not its place in the list.
    EXPECT_EQ(edited->at("pEvento"), "1");
}

// The body is typed with the editor's toolbar and reaches the row only when
// the editor is accepted; a body left alone keeps its stored bytes.
TEST_F(NewsWindowTest, TheBodyIsStoredOnAcceptAndOnlyWhenItChanged) {
    // The bold group makes this text depend on its exact markup, so a body written again by the
    // codec could be told from the stored bytes.
    const std::string rtf = "{\\rtf1\\ansi Ordre {\\b du} jour\\par}";
    Insert("BdNoticias", {{{"sTexto", Variant("Réunion")}, {"Fecha", Variant(Today - 2)}, {"mDocRtf", Variant(rtf)}}});
    notes::TFormNoticias& window = *notes::VerNoticias(Data("TblNoticias"));
    // Finds the row by its description in the grid. The ASSERT ends only this helper, not the test
    // that calls it.
    const auto select = [&](const QString& text) {
        const int row = Column(window, 3).indexOf(text);
        ASSERT_GE(row, 0) << text.toStdString();
        window.DbGrid->selectRow(row);
    };
    // Returns a value, so it uses EXPECT: the ASSERT macros work only in functions that return
    // nothing.
    const auto body = [](QDialog& editor) {
        auto* document = editor.findChild<QTextEdit*>("mDocRtf");
        EXPECT_NE(document, nullptr);
        return document;
    };
    // Searches by object name because the visible text of the action depends on the translation.
    const auto bold = [](QDialog& editor) -> QAction* {
        for (QToolBar* bar : editor.findChildren<QToolBar*>())
            for (QAction* action : bar->actions())
                if (action->objectName() == "AccBold") return action;
        return nullptr;
    };
    // Reads the table and not the grid, and returns the body of the first row with that
    // description. The test therefore gives its items different descriptions.
    const auto storedBody = [&](const std::string& text) {
        for (const auto& row : Rows("BdNoticias", {"sTexto", "mDocRtf"}))
            if (row.at("sTexto") == text) return row.at("mDocRtf");
        ADD_FAILURE() << text;
        return std::string();
    };

    // A new item: plain and bold text typed through the toolbar.
    InEditor([&](QDialog& editor) {
        QTextEdit* document = body(editor);
        ASSERT_FALSE(document->isReadOnly());
        QAction* boldAction = bold(editor);
        ASSERT_NE(boldAction, nullptr);
        Type(editor, "edDescripcion", QStringLiteral("Nouveau tarif"));
        QTest::keyClicks(document, "Prix ");
        // With nothing selected, the action sets the format of what is typed next: Prix stays
        // plain and fort becomes bold.
        boldAction->trigger();
        QTest::keyClicks(document, "fort");
        Click(editor, "BtnAceptar");
    });
    window.AccCrear->trigger();
    const std::string typed = storedBody("Nouveau tarif");
    // rfind with position 0 looks only at the start, so this checks that the body begins as rich
    // text.
    ASSERT_EQ(typed.rfind("{\\rtf", 0), 0u) << typed;
    QTextEdit reread;
    ShowStoredDocument(reread, typed);
    EXPECT_EQ(reread.toPlainText(), QStringLiteral("Prix fort"));
    QTextCursor cursor(reread.document());
    // A cursor reports the format of the character before it. Position 2 lies in Prix, and
    // position 8 lies in fort, which starts at 5.
    cursor.setPosition(2);
    EXPECT_NE(cursor.charFormat().fontWeight(), QFont::Bold);
    cursor.setPosition(8);
    EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Bold);
    // The window's view shows it formatted.
    select(QStringLiteral("Nouveau tarif"));
    EXPECT_EQ(window.mDocRtf->toPlainText(), QStringLiteral("Prix fort"));
    QTextCursor shown(window.mDocRtf->document());
    shown.setPosition(8);
    EXPECT_EQ(shown.charFormat().fontWeight(), QFont::Bold);

    // Typed into, then cancelled after the question: the row stays as stored.
    select(QStringLiteral("Réunion"));
    // Drops the boxes recorded so far, so the count below covers this edit alone.
    Boxes.Shown.clear();
    // Answers yes to the question about abandoning the changes.
    Boxes.Answers.push_back(true);
    InEditor([&](QDialog& editor) {
        QTextEdit* document = body(editor);
        EXPECT_EQ(document->toPlainText(), QStringLiteral("Ordre du jour"));
        document->moveCursor(QTextCursor::End);
        QTest::keyClicks(document, " et budget");
        Type(editor, "edDescripcion", QStringLiteral("Réunion annulée"));
        Click(editor, "BtnCancelar");
    });
    window.AccEditar->trigger();
    EXPECT_EQ(Boxes.Shown.size(), 1u) << "the changes dropped are asked about";
    // The row is found under its old description and with its old bytes, so neither of the two
    // changes was stored.
    EXPECT_EQ(storedBody("Réunion"), rtf);

    // Only the description edited, and a copy: the body keeps its bytes.
    select(QStringLiteral("Réunion"));
    InEditor([&](QDialog& editor) {
        Type(editor, "edDescripcion", QStringLiteral("Réunion d'équipe"));
        Click(editor, "BtnAceptar");
    });
    window.AccEditar->trigger();
    // Compared byte for byte: reading the body into the editor and saving another field must not
    // write it anew.
    EXPECT_EQ(storedBody("Réunion d'équipe"), rtf);
    select(QStringLiteral("Réunion d'équipe"));
    InEditor([&](QDialog& editor) {
        EXPECT_EQ(body(editor)->toPlainText(), QStringLiteral("Ordre du jour"));
        Type(editor, "edDescripcion", QStringLiteral("Réunion suivante"));
        Click(editor, "BtnAceptar");
    });
    window.AccCopiar->trigger();
    // The copy also takes the stored bytes as they are, because its body was not touched.
    EXPECT_EQ(storedBody("Réunion suivante"), rtf);

    // Typed into and accepted: the new text is stored; emptied: no body.
    select(QStringLiteral("Réunion d'équipe"));
    InEditor([&](QDialog& editor) {
        QTextEdit* document = body(editor);
        document->moveCursor(QTextCursor::End);
        QTest::keyClicks(document, " et budget");
        Click(editor, "BtnAceptar");
    });
    window.AccEditar->trigger();
    // The body has now been written by the codec, so its text is compared and not its bytes.
    ShowStoredDocument(reread, storedBody("Réunion d'équipe"));
    EXPECT_EQ(reread.toPlainText(), QStringLiteral("Ordre du jour et budget"));
    select(QStringLiteral("Réunion suivante"));
    InEditor([&](QDialog& editor) {
        QTextEdit* document = body(editor);
        document->selectAll();
        QTest::keyClick(document, Qt::Key_Delete);
        Click(editor, "BtnAceptar");
    });
    window.AccEditar->trigger();
    // An emptied body is stored as nothing at all, not as rich text without content.
    EXPECT_EQ(storedBody("Réunion suivante"), "");

    // The full document editor writes the row's body: kept on accept,
    // dropped with the rest on cancel.
    const std::string written = "{\\rtf1\\ansi Plein {\\i texte}\\par}";
    // Stands in for the full document editor: it writes the new body straight into the field of
    // the dataset it is given and returns true.
    notes::NewsServices().OpenDocumentEditor = [&](int mode, TDataSource& source, const std::string& field) {
        EXPECT_EQ(mode, 1);
        source.DataSet()->FieldByName(field)->SetAsString(written);
        return true;
    };
    const std::string before = storedBody("Réunion d'équipe");
    // Cancelling comes first, while the row still holds the body saved in before; accepting then
    // replaces it.
    for (const bool accepting : {false, true}) {
        select(QStringLiteral("Réunion d'équipe"));
        // Only the cancelled round asks about dropping the changes, so only that round gets an
        // answer.
        if (!accepting) Boxes.Answers.push_back(true);
        InEditor([&](QDialog& editor) {
            auto* fullScreen = editor.findChild<QToolButton*>("BtnEditar");
            ASSERT_NE(fullScreen, nullptr);
            fullScreen->click();
            // The editor shows the new body at once, before it is known whether the item will be
            // accepted.
            EXPECT_EQ(body(editor)->toPlainText(), QStringLiteral("Plein texte"));
            Click(editor, accepting ? "BtnAceptar" : "BtnCancelar");
        });
        window.AccEditar->trigger();
        // The full editor wrote to the field in both rounds, but the table keeps the text only
        // when the item editor is accepted.
        EXPECT_EQ(storedBody("Réunion d'équipe"), accepting ? written : before) << accepting;
    }
    notes::NewsServices().OpenDocumentEditor = nullptr;
}

}  // namespace
}  // namespace vesora::testing
