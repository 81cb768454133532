// The contact editor and the communicate dialog offscreen, driven as a user
// meets them over a data directory fresh from the installer: the four modes
// with their captions and accept state, what is stored after an add, a copy
// and an edit, the cancel question, browsing in view mode, stored codes out
// of their lists, and the dialog's lists, buttons and cancel.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QBuffer>
#include <QImage>
#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <array>
#include <map>

#include "engine/components/vdb_dataset.h"
#include "foundation/forms/db_edit.h"
#include "foundation/forms/service_boxes.h"
#include "foundation/mail.h"
#include "foundation/options/comun.h"
#include "foundation/options/common_routines.h"
#include "foundation/options/option_record.h"
#include "foundation/windows/memo_grid.h"
#include "modules/contacts/communicate_dialog.h"
#include "modules/contacts/contact_addresses.h"
#include "modules/contacts/contact_editor.h"
#include "controls/edit_pictures.h"
#include "foundation/appearance.h"
#include "platform/os/fake_shell.h"
#include "shell/common_hooks.h"
#include "shell/form_comun.h"
#include "platform/ui/testing/ui_test.h"
#include "tests/data/calendar_fixture.h"
#include "tests/data/comun_scope.h"
#include "tests/data/engine_module_fixture.h"
#include "tests/modules/calendar/reminders/reminders_fixture.h"
#include "tests/support/toolbar_gradient.h"

namespace vesora::testing {
namespace {

using ui::testing::Answer;
using ui::testing::Fakes;

// The result is UTF-8, so it compares directly with the accented literals of the tests and prints
// readably when a check fails.
std::string S(const QString& text) { return text.toStdString(); }

// The fixture opens the queries the editor needs and replaces the dialler, the shell and the mail
// by recorders. A test stores its records with Insert, places the query through Contacts, drives
// the dialog through Run and reads the outcome back with Stored. The dialogs are modal, so
// whatever a test does to one happens in a handler that is registered before the call that opens
// it.
class ContactEditorWindow : public TEngineModuleTest {
protected:
    ContactEditorWindow() {
        // Everything that reads the host's clock sees the same moment, 10 o'clock on 1 June 2012,
        // on each run.
        Host.Clock = At(2012, 6, 1, 10);
        // Group 50 is what the tests pass to Run as the group of a new contact. The add test finds
        // it again as "Clients" in the list and as "50" in the record.
        Insert("BdGrupos", {{{"IdGrupo", 50}, {"Grupo", "Clients"}}});
        Module->RebuildAlarmsQuery(Data("QryAlarmas"), "", false);
        Data("QryAlarmas").Open();
        Data("TblBlobs").Open();
        // The hooks hold plain pointers to members of this fixture. That holds because every
        // dialog of a test is closed before the fixture goes.
        Hooks.Communication.Dialler = &Dialler;
        Hooks.Communication.Addresses = &Addresses;
        Hooks.Communication.ConfirmConfidentialAccess = [this] {
            ++GuardAsked;
            return true;
        };
    }
    // The checks inside a dialog's handler run only if that dialog opens, so the script of
    // expected dialogs is verified after each test.
    void TearDown() override { Fakes().Dialogs.Verify(); }

    // The first call opens the query and later calls return it where it stands, so First, Next and
    // Locate all move the one cursor the editor works on. The order by group and then by name,
    // ignoring case, is what puts Anne before Bruno in the tests that step through them.
    TDataSet& Contacts() {
        TDataSet& contacts = Data("QryDireccion");
        if (!contacts.Active()) {
            // The cast is to a reference, so a data set of another class throws here instead of
            // going on with a null pointer.
            dynamic_cast<TModuleQuery&>(contacts).SetSqlLines(
                {"select * from BdDirecc", "order by pGrupo, Nombre NOCASE"});
            contacts.Open();
        }
        return contacts;
    }
    // Every stored contact, by name: the fields asked for.
    std::map<std::string, std::map<std::string, std::string>> Stored(std::initializer_list<const char*> fields) {
        // A table of its own does the reading, so the cursor of the contacts query stays where the
        // test left it.
        auto table = Table("BdDirecc");
        table->Open();
        std::map<std::string, std::map<std::string, std::string>> rows;
        for (table->First(); !table->Eof(); table->Next()) {
            // The row is made before any field is read, so Stored({}) still lists every name and
            // can be used to count records. Two contacts of the same name would share one entry,
            // so the tests give theirs different names.
            auto& row = rows[table->FieldByName("NOMBRE")->AsString()];
            // A null field is written as the word null, which keeps it apart from a stored empty
            // text.
            for (const char* f : fields)
                row[f] = table->FieldByName(f)->IsNull() ? "null" : table->FieldByName(f)->AsString();
        }
        return rows;
    }
    // Runs the editor in a mode; handle gets it shown.
    int Run(int mode, int group, std::function<void(TFormEditarDireccion&)> handle, bool navigation = true) {
        // The handler is registered first because EditContact returns only once the dialog is
        // closed. It must therefore close the dialog itself, by accept or cancel. The modes are 0
        // view, 1 edit, 2 add and 3 delete.
        Fakes().Dialogs.ExpectDialog("FormEditarDireccion",
                                     [handle](QDialog& d) { handle(static_cast<TFormEditarDireccion&>(d)); });
        return EditContact(nullptr, *Module, Hooks, mode, group, navigation);
    }
    // Types at the end of the edit's text.
    static void Type(QWidget* widget, const QString& text) {
        // Real key events are used because QLineEdit reports typing with signals that setText does
        // not send. The End key makes the text an addition: " Sud" typed into "Nantes" gives
        // "Nantes Sud".
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key_End);
        QTest::keyClicks(widget, text);
    }
    template <class T>
    static T* Find(QWidget& form, const char* name) {
        // A missing widget is recorded as a failure with its name, but the null pointer is still
        // returned, since EXPECT_NE does not leave the function.
        T* found = form.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    TComunScope Unit{Boxes};
    TRecordingDialler Dialler;
    os::TFakeShell Shell;
    TRecordingMail Mail;
    // Addresses is built from Shell and Mail, and members are constructed in the order they are
    // declared, so it has to stay below both of them.
    Direcciones::TContactAddresses Addresses{Shell, Mail};
    TContactEditorHooks Hooks;
    int GuardAsked = 0;
};

TEST_F(ContactEditorWindow, AddingAContact) {
    // The default town must be set before the editor opens. Nothing is typed into the town field,
    // so "Lyon" in the stored record can only come from this option.
    Comun::Options().edPoblacionDef = "Lyon";
    Contacts();
    const int result = Run(2, 50, [&](TFormEditarDireccion& f) {
        EXPECT_EQ(S(f.windowTitle()), "Ajouter adresse");
        EXPECT_EQ(S(f.PageControl->tabText(0)), "Général");
        EXPECT_EQ(S(f.findChild<QLabel*>("LblluGrupo")->text()), "&Groupe");
        EXPECT_FALSE(f.BtnAceptar->isEnabled()) << "nothing changed yet";
        EXPECT_EQ(S(f.cbTipoContacto->currentText()), "Particulier");
        EXPECT_EQ(S(f.luGrupo->currentText()), "Clients");
        EXPECT_TRUE(f.rbNombreCompuesto->isChecked());
        Type(f.edNombrePropio, "Jeanne");
        Type(f.edApellido2, "Martin");
        EXPECT_EQ(S(f.edNombreCompleto->text()), "Jeanne Martin");
        EXPECT_TRUE(f.BtnAceptar->isEnabled());
        // Changing the order recomposes the full name from the parts already typed. That full name
        // is what gets stored as NOMBRE, so the record is looked up below as "Martin, Jeanne".
        f.cbOrdenNombre->setCurrentIndex(2);
        EXPECT_EQ(S(f.edNombreCompleto->text()), "Martin, Jeanne");
        // The boxes are found by their category number in Tag and not by position. The hidden ones
        // are passed over because a user could not click them.
        for (QCheckBox* box : f.cbCat)
            if (!box->isHidden() && box->property("Tag").toInt() == 3) box->click();
        f.MemoNOTAS->setPlainText("Rencontrée au salon");
        f.cbSexo->setCurrentIndex(1);
        Type(Find<QLineEdit>(f, "edTelefono"), "01 23 45");
        f.BtnAceptar->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    const auto rows = Stored({"PGRUPO", "POBLACION", "pOrdenNombre", "ATRIBUTOS", "NOTAS", "pSexo", "TELEFONO",
                              "pTipoContacto", "fNombreCompuesto"});
    ASSERT_EQ(rows.count("Martin, Jeanne"), 1u);
    const auto& row = rows.at("Martin, Jeanne");
    EXPECT_EQ(row.at("PGRUPO"), "50");
    EXPECT_EQ(row.at("POBLACION"), "Lyon");
    EXPECT_EQ(row.at("pOrdenNombre"), "2");
    // Category 3 is the third character of the string: two zeros, the '1' and 253 more zeros make
    // the full 256.
    EXPECT_EQ(row.at("ATRIBUTOS"), "001" + std::string(253, '0'));
    EXPECT_EQ(row.at("NOTAS"), "Rencontrée au salon");
    EXPECT_EQ(row.at("pSexo"), "1");
    EXPECT_EQ(row.at("TELEFONO"), "01 23 45");
    EXPECT_EQ(row.at("pTipoContacto"), "2");
    EXPECT_EQ(row.at("fNombreCompuesto"), "True");
}

// The communication fields show a whole number or address at the size the
// editor opens with.
TEST_F(ContactEditorWindow, TheCommunicationFieldsShowWholeNumbersAndAddresses) {
    Contacts();
    Run(2, 50, [&](TFormEditarDireccion& f) {
        // The pending layout work has to run first, or the widths read below would not be those of
        // the shown window.
        QApplication::processEvents();
        const struct {
            const char* Edit;
            const char* Text;
        } shown[] = {{"edTelefono", "01 23 45 67 89"}, {"edMovil", "06 12 34 56 78"},
                     {"edEmailPpal", "jeanne.martin@exemple.fr"}, {"edWebPpal", "https://www.exemple.fr"}};
        for (const auto& c : shown) {
            auto* edit = Find<QLineEdit>(f, c.Edit);
            ASSERT_NE(edit, nullptr);
            // The text is measured in the field's own font, so the check does not depend on which
            // font the machine has.
            EXPECT_GE(edit->width(), edit->fontMetrics().horizontalAdvance(QString::fromUtf8(c.Text))) << c.Edit;
        }
        f.BtnCancelar->click();
    });
}

// A new contact switched to a simple name before its type was touched
// becomes a company; once the user picked a type, it stays.
TEST_F(ContactEditorWindow, ASimpleNameMakesACompanyUnlessTheTypeWasChosen) {
    Contacts();
    // The type list is left alone in this first run, so the click on the simple name is what turns
    // "Particulier" into "Entreprise" and brings up the company page.
    Run(2, 0, [&](TFormEditarDireccion& f) {
        f.rbNombreSimple->click();
        EXPECT_EQ(S(f.cbTipoContacto->currentText()), "Entreprise");
        EXPECT_TRUE(f.pcGeneral->isTabVisible(1)) << "the company contacts page";
        Type(f.edNombreSimple, "ACME & Fils");
        EXPECT_EQ(S(f.edNombreCompleto->text()), "ACME & Fils");
        f.BtnAceptar->click();
    });
    Run(2, 0, [&](TFormEditarDireccion& f) {
        // Choosing an item before the click is the only difference from the first run. The editor
        // takes it as the user's choice and leaves "Professionnel" in place.
        f.cbTipoContacto->setCurrentIndex(1);
        f.rbNombreSimple->click();
        EXPECT_EQ(S(f.cbTipoContacto->currentText()), "Professionnel");
        Type(f.edNombreSimple, "Paul");
        f.BtnAceptar->click();
    });
    const auto rows = Stored({"pTipoContacto", "fNombreCompuesto", "pOrdenNombre"});
    EXPECT_EQ(rows.at("ACME & Fils").at("pTipoContacto"), "0");
    EXPECT_EQ(rows.at("ACME & Fils").at("fNombreCompuesto"), "False");
    // A simple name has no parts to put in order, so the order is stored as null and not as 0,
    // which would be a real item of the list.
    EXPECT_EQ(rows.at("ACME & Fils").at("pOrdenNombre"), "null");
    EXPECT_EQ(rows.at("Paul").at("pTipoContacto"), "1");
}

TEST_F(ContactEditorWindow, CancellingAChangeAsksFirst) {
    Insert("BdDirecc", {{{"NOMBRE", "Jean Dupont"}, {"sNombrePropio", "Jean"}, {"sApellido2", "Dupont"},
                         {"fNombreCompuesto", true}, {"POBLACION", "Nantes"}}});
    // The editor opened in edit mode works on the current record of the query, so the query is
    // placed before the run.
    Contacts().First();
    Run(1, 0, [&](TFormEditarDireccion& f) {
        EXPECT_EQ(S(f.windowTitle()), "Éditer adresse");
        EXPECT_FALSE(f.BtnAceptar->isEnabled());
        Type(Find<QLineEdit>(f, "edPoblacion"), " Sud");
        EXPECT_TRUE(f.BtnAceptar->isEnabled());
        // The answer is prepared before the click, because the question is asked and answered
        // while click() is still running. Second refuses the cancel and First confirms it.
        Fakes().Dialogs.Expect("Voulez-vous ANNULER", Answer::Second);
        f.BtnCancelar->click();
        EXPECT_TRUE(f.isVisible()) << "refused: the dialog stays with the change";
        EXPECT_EQ(S(Find<QLineEdit>(f, "edPoblacion")->text()), "Nantes Sud");
        Fakes().Dialogs.Expect("Voulez-vous ANNULER", Answer::First);
        f.BtnCancelar->click();
    });
    EXPECT_EQ(Stored({"POBLACION"}).at("Jean Dupont").at("POBLACION"), "Nantes");
    // Besides the unchanged town, the query itself must be back in browse state, with no edit left
    // pending for the caller.
    EXPECT_EQ(Contacts().State(), dsBrowse);
}

// Only looking at a contact in edit mode, page after page and in the
// communicate dialog, changes nothing: the cancel closes without its
// question and the record stays as stored.
// One contact as the editor itself saves it, one with every kind of page
// filled as older data or imports leave it.
TEST_F(ContactEditorWindow, LookingThroughThePagesAsksNothingOnCancel) {
    Contacts();
    // This contact goes through the editor so that its fields have the form the editor itself
    // writes.
    Run(2, 50, [&](TFormEditarDireccion& f) {
        Type(f.edNombrePropio, "Jeanne");
        Type(f.edApellido2, "Martin");
        f.luPais->setCurrentIndex(1);
        Type(Find<QLineEdit>(f, "edTelefono"), "01 23 45");
        f.MemoNOTAS->setPlainText("Rencontrée au salon");
        f.BtnAceptar->click();
    });
    // This record differs from what the editor would write: the line ends are mixed, the category
    // string has 3 characters instead of 256 and the lists are filled. Bringing any of it into
    // another form merely by showing it would count as a change and raise the question on cancel.
    Insert("BdDirecc", {{{"NOMBRE", "Dupont Jean"}, {"sNombrePropio", "Jean"}, {"sApellido2", "Dupont"},
                         {"fNombreCompuesto", true}, {"pOrdenNombre", 2}, {"pTipoContacto", 0}, {"pSexo", 0},
                         {"PPAIS", 1}, {"pPaisPers", 1}, {"DesfaseHora", 2}, {"FECHANACIM", EncodeDate(1970, 5, 12)},
                         {"mDireccion", "1 rue Haute\nBât. B"}, {"ATRIBUTOS", "101"},
                         {"mTelefonos", "Bureau\r\n01 23\r\n12\r\n"}, {"meMail", "Travail\njean@acme.fr\n"},
                         {"mContactos", "Paul\r\nAchats\r\n01\r\n\r\n\r\n\r\n"},
                         {"mBancos", "Banque\r\nCompte\r\n\r\n\r\n"},
                         {"mCampoUsuario1", "libre"}, {"NOTAS", "Notes"}}});
    const std::initializer_list<const char*> fields = {"NOMBRE", "PPAIS", "ATRIBUTOS", "mTelefonos", "meMail",
                                                       "mContactos", "mBancos", "mDireccion", "DesfaseHora",
                                                       "FechaModif", "mDocRtf"};
    // The modification date is among the compared fields, so a save that altered nothing else
    // would still be noticed.
    const auto before = Stored(fields);
    for (const char* name : {"Jeanne Martin", "Dupont Jean"}) {
        ASSERT_TRUE(Contacts().Locate("NOMBRE", Variant(std::string(name)), {})) << name;
        Run(1, 0, [&](TFormEditarDireccion& f) {
            for (int sub = 0; sub < f.pcGeneral->count(); ++sub) f.pcGeneral->setCurrentIndex(sub);
            for (int page = 1; page < f.PageControl->count(); ++page) {
                f.PageControl->setCurrentIndex(page);
                // Page 1 has inner tabs of its own, and they are visited as well because data may
                // be loaded only when a tab is first shown.
                if (page == 1)
                    for (int sub = 0; sub < f.pcPersonal->count(); ++sub) f.pcPersonal->setCurrentIndex(sub);
            }
            f.PageControl->setCurrentIndex(0);
            // The communicate dialog opened on a list and cancelled untouched.
            Fakes().Dialogs.ExpectDialog("FormContactar", [](QDialog& d) {
                static_cast<TFormContactar&>(d).BtnCancelar->click();
            });
            f.Tool("BtnEditarOtrosTfnos")->click();
            EXPECT_FALSE(f.BtnAceptar->isEnabled()) << name;
            f.BtnCancelar->click();
            // The dialog must be gone right after the click. Had the question come up, no answer
            // would have been prepared for it.
            EXPECT_FALSE(f.isVisible()) << name << ": closed without a question";
        });
    }
    EXPECT_EQ(Stored(fields), before);
}

// On a monitor of 640 pixels or less the lists exist only while the editor
// is shown, made again at every show and freed at every close; on a wider
// one they are made with the editor and kept. Either way they show the
// record of the show. The communicate dialog makes its lists at its show
// there, and opens 750 pixels wide only on a wider monitor.
TEST_F(ContactEditorWindow, OnSmallMonitorsTheListsLiveOnlyWhileShown) {
    // Each phone takes three lines, here ended by a lone "\r". Anne's text therefore makes one row
    // and Bruno's six lines make two, which are the counts the loop below expects.
    Insert("BdDirecc", {{{"NOMBRE", "Anne"}, {"mTelefonos", "Bureau\r01 23\r\r"}},
                        {{"NOMBRE", "Bruno"}, {"mTelefonos", "Maison\r02\r\rPortable\r06\r\r"}}});
    Comun::Options().chbPosicionVentanas = false;
    for (const int width : {640, 1024}) {
        SCOPED_TRACE(width);
        // The monitor is set before the editor is made, because its width already decides at
        // creation whether the lists are built. The width of 640 itself still counts as small.
        Fakes().Screens.SetMonitors({QRect(0, 0, width, 480)});
        const bool kept = width > 640;
        // The editor is made directly and not through Run, because the same object must be looked
        // at before, between and after two shows.
        auto editor = MakeForm<TFormEditarDireccion>(nullptr, *Module, Hooks);
        EXPECT_EQ(editor->List("mTelefonos") != nullptr, kept) << "after the creation";
        Contacts().First();
        for (const int rows : {1, 2}) {
            Fakes().Dialogs.ExpectDialog("FormEditarDireccion", [&](QDialog&) {
                tGridMemo* list = editor->List("mTelefonos");
                ASSERT_NE(list, nullptr);
                EXPECT_EQ(list->GetRecordCount(), rows);
                EXPECT_FALSE(list->Form().isHidden());
                editor->BtnCancelar->click();
            });
            // The call returns when the handler has clicked cancel, so the next line sees the
            // state after the close. The query then moves to Bruno, and the second show must
            // display his two rows and not Anne's one.
            editor->OpenInMode(0, 0, false);
            EXPECT_EQ(editor->List("mTelefonos") != nullptr, kept) << "after the close";
            Contacts().Next();
        }

        Contacts().Last();
        Fakes().Dialogs.ExpectDialog("FormContactar", [&](QDialog& d) {
            auto& c = static_cast<TFormContactar&>(d);
            ASSERT_NE(c.List(0), nullptr);
            EXPECT_EQ(c.List(0)->GetRecordCount(), 2);
            EXPECT_EQ(c.width() == 750, kept);
            c.BtnCancelar->click();
        });
        // The communicate dialog is opened here without the editor, on the last contact, so its
        // lists cannot be borrowed from an open editor.
        MostrarContactar(nullptr, *Module->DataSource("DsDireccion"), Hooks.Communication, 0, 0, -1);
    }
}

// View mode browses the query and gives its AfterScroll back; the last
// record shown is where the caller stands afterwards.
TEST_F(ContactEditorWindow, ViewModeBrowsesAndGivesTheQueryBack) {
    // Anne's codes 9, 5 and 40 lie outside their lists, while Bruno's are within them. Stepping
    // from one to the other also shows that a bad code leaves nothing behind for the next record.
    Insert("BdDirecc", {{{"NOMBRE", "Anne"}, {"pTipoContacto", 9}, {"pSexo", 5}, {"DesfaseHora", 40}},
                        {{"NOMBRE", "Bruno"}, {"pTipoContacto", 0}, {"DesfaseHora", -5}, {"mTelefonos", "Bureau\r\n01 23\r\n\r\n"}}});
    TDataSet& contacts = Contacts();
    contacts.First();
    int windowScrolls = 0;
    // This stands for the handler of the window that owns the query. It must stay silent while the
    // editor browses, so the step to Bruno is not counted at that moment.
    contacts.AfterScroll = [&](TDataSet*) { ++windowScrolls; };
    Run(0, 0, [&](TFormEditarDireccion& f) {
        EXPECT_EQ(S(f.windowTitle()), "Afficher adresses");
        EXPECT_FALSE(f.BtnAceptar->isEnabled());
        EXPECT_TRUE(f.DbNavNext->isEnabled());
        // Codes outside their lists select the default or nothing.
        EXPECT_EQ(S(f.cbTipoContacto->currentText()), "Indéterminé");
        EXPECT_EQ(f.cbSexo->currentIndex(), -1);
        EXPECT_EQ(f.findChild<QComboBox*>("cbDesfaseHora")->currentIndex(), -1);
        EXPECT_TRUE(f.edHora->isVisibleTo(&f));
        // The first five characters are the time as HH:MM and are skipped, so only the offset is
        // compared. The stored 40 is outside the list and counts as 0.
        EXPECT_EQ(S(f.edHora->text()).substr(5), " (0)");
        EXPECT_EQ(S(f.Tool("BtnEditarOtrosTfnos")->toolTip()), "Contacter le contact");
        f.DbNavNext->click();
        EXPECT_EQ(S(f.edNombreCompleto->text()), "Bruno");
        EXPECT_EQ(S(f.cbTipoContacto->currentText()), "Entreprise");
        EXPECT_EQ(S(f.edHora->text()).substr(5), " (-5)");
        EXPECT_EQ(f.edHora->palette().color(QPalette::Text), QColor(Qt::red));
        EXPECT_EQ(f.List("mTelefonos")->GetRecordCount(), 1);
        EXPECT_TRUE(TFormEditarDireccion::TabMarked(*f.pcGeneral, 3)) << "other phones";
        // The button dials the current row of the phone list, so the recorded call must carry the
        // name and number of Bruno, reached by browsing, and not those of Anne.
        f.Tool("BtnOtrosTfnos")->click();
        f.BtnCancelar->click();
    });
    EXPECT_EQ(Dialler.Calls, (std::vector<std::pair<std::string, std::string>>{{"Bruno", "01 23"}}));
    EXPECT_EQ(contacts.FieldByName("NOMBRE")->AsString(), "Bruno");
    EXPECT_EQ(windowScrolls, 1) << "the window's own handler ran once at the close";
    contacts.Next();
    EXPECT_EQ(windowScrolls, 2) << "and is the query's again";
}

// Ctrl+F finds from the editor only while it browses contacts in view mode;
// the resize grip sits in the dialog's corner.
TEST_F(ContactEditorWindow, TheSearchKeysWorkOnlyWhileBrowsing) {
    Insert("BdDirecc", {{{"NOMBRE", "Anne"}}});
    Contacts();
    TCommonHooks commonHooks;
    TFormComun common(commonHooks, &Shell);
    int finds = 0;
    QObject::connect(common.Action("AccBuscar"), &QAction::triggered, [&finds] { ++finds; });
    const auto pressCtrlF = [](QWidget& form) {
        // The release of the key is sent straight to the form, without a press, so neither the
        // focus nor the window manager plays a part.
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_F, Qt::ControlModifier);
        QCoreApplication::sendEvent(&form, &release);
    };
    struct TCase {
        int Mode;
        bool Navigation;
        int Finds;
    };
    // View mode with navigation is the only combination that finds. The other two rows each change
    // one of the conditions.
    for (const TCase& c : {TCase{0, true, 1}, TCase{0, false, 0}, TCase{1, true, 0}}) {
        finds = 0;
        Run(c.Mode, 0, [&](TFormEditarDireccion& f) {
            pressCtrlF(f);
            auto* grip = f.findChild<QWidget*>("ImgGripEd");
            ASSERT_NE(grip, nullptr);
            // QRect::bottomRight is the last pixel inside the rectangle. In a form 300 pixels wide
            // the last column is 299 and the grip ends at 298, which leaves one pixel free at the
            // edge.
            EXPECT_EQ(grip->geometry().bottomRight(), QPoint(f.width() - 2, f.height() - 2));
            f.BtnCancelar->click();
        }, c.Navigation);
        EXPECT_EQ(finds, c.Finds) << "mode " << c.Mode << " navigation " << c.Navigation;
    }
}

TEST_F(ContactEditorWindow, DeletingWithAndWithoutShowingTheRecord) {
    Insert("BdDirecc", {{{"NOMBRE", "Anne"}}, {{"NOMBRE", "Bruno"}}});
    TOptionRecord& options = Comun::Options();
    options.chbConfirmarBorrar = true;
    // With this option off no editor is shown, only the question. That is why EditContact is
    // called directly here, as Run would wait for a dialog that does not come.
    options.chbVerRegBorrar = false;
    Contacts().First();
    Fakes().Dialogs.Expect("Voulez-vous SUPPRIMER", Answer::Second);
    EditContact(nullptr, *Module, Hooks, 3, 0, false);
    EXPECT_EQ(Stored({}).size(), 2u) << "refused: nothing shown, nothing deleted";
    Fakes().Dialogs.Expect("Voulez-vous SUPPRIMER", Answer::First);
    EditContact(nullptr, *Module, Hooks, 3, 0, false);
    EXPECT_EQ(Stored({}).count("Anne"), 0u);

    options.chbVerRegBorrar = true;
    // Anne is gone by now, so the first record is Bruno.
    Contacts().First();
    Run(3, 0, [&](TFormEditarDireccion& f) {
        EXPECT_EQ(S(f.windowTitle()), "Supprimer adresse");
        EXPECT_TRUE(f.BtnAceptar->isEnabled());
        EXPECT_FALSE(f.Tool("BtnTfno1")->isEnabled());
        EXPECT_FALSE(f.Tool("BtnEditarMail")->isEnabled());
        // When the record is shown, the question comes only after the accept button, so it is
        // prepared inside the handler.
        Fakes().Dialogs.Expect("Voulez-vous SUPPRIMER", Answer::Second);
        f.BtnAceptar->click();
    });
    EXPECT_EQ(Stored({}).count("Bruno"), 1u) << "refused the confirmation: the dialog closed, nothing deleted";
}

TEST_F(ContactEditorWindow, CopyingAContactWithItsAttachments) {
    // The category string is deliberately shorter than 256 characters. The identifier of the new
    // record is kept so that the attachment below can point at it.
    const int source = Insert("BdDirecc", {{{"NOMBRE", "ACME"}, {"fNombreCompuesto", false}, {"pTipoContacto", 0},
                                            {"IdPDA", 12}, {"pSexo", 0}, {"ATRIBUTOS", std::string(200, '1')}}})[0];
    Insert("BdBlobs", {{{"TipoBlob", 1}, {"pFuncion", 2}, {"pRegistro", source}, {"sNombre", "plan.pdf"}}});
    TDataSet& contacts = Contacts();
    contacts.First();
    // This switch on the query makes the append of mode 2 start from the current record, and the
    // editor then says "Copier". It belongs to the query and not to the dialog, so it is turned
    // off again after the run.
    dynamic_cast<TVdbDataSet&>(contacts).SetCopyOnAppend(true);
    Run(2, 0, [&](TFormEditarDireccion& f) {
        EXPECT_EQ(S(f.windowTitle()), "Copier adresse");
        EXPECT_TRUE(f.rbNombreSimple->isChecked());
        EXPECT_EQ(S(f.edNombreSimple->text()), "ACME");
        EXPECT_EQ(S(f.cbTipoContacto->currentText()), "Entreprise");
        for (QCheckBox* box : f.cbCat)
            if (!box->isHidden() && box->property("Tag").toInt() == 1) {
                EXPECT_TRUE(box->isChecked()) << "a short category string keeps its flags";
            }
        // A copy that was not touched cannot be accepted yet. The name has to be changed first,
        // and this also keeps the two records apart in Stored.
        EXPECT_FALSE(f.BtnAceptar->isEnabled());
        Type(f.edNombreSimple, " bis");
        EXPECT_EQ(S(f.edNombreCompleto->text()), "ACME bis");
        EXPECT_TRUE(f.BtnAceptar->isEnabled());
        f.BtnAceptar->click();
    });
    dynamic_cast<TVdbDataSet&>(contacts).SetCopyOnAppend(false);
    const auto rows = Stored({"IdRegistro", "IdPDA", "pSexo", "ATRIBUTOS"});
    ASSERT_EQ(rows.count("ACME bis"), 1u);
    // The copy must not take over IdPDA from its source, which keeps its 12.
    EXPECT_EQ(rows.at("ACME bis").at("IdPDA"), "null");
    EXPECT_EQ(rows.at("ACME bis").at("pSexo"), "0");
    // Every category of the table that the source had stays; the string is whole again.
    std::string expected(256, '0');
    auto categories = Table("BdCategorias");
    categories->Open();
    for (categories->First(); !categories->Eof(); categories->Next())
        expected[static_cast<std::size_t>(categories->FieldByName("IdRegistro")->AsInteger() - 1)] = '1';
    // Without any categories in the table the expected string would be all zeros and the
    // comparison below would prove nothing, so the test stops here.
    ASSERT_NE(expected, std::string(256, '0')) << "the installer's categories";
    EXPECT_EQ(rows.at("ACME bis").at("ATRIBUTOS"), expected);
    EXPECT_EQ(rows.at("ACME").at("IdPDA"), "12");
    int copied = 0;
    auto blobs = Table("BdBlobs");
    blobs->Open();
    for (blobs->First(); !blobs->Eof(); blobs->Next())
        if (blobs->FieldByName("pRegistro")->AsString() == rows.at("ACME bis").at("IdRegistro")) ++copied;
    EXPECT_EQ(copied, 1);
}

TEST_F(ContactEditorWindow, TheBirthdayAlarmFollowsItsSwitch) {
    Contacts();
    Run(2, 0, [&](TFormEditarDireccion& f) {
        Type(f.edNombrePropio, "Jean");
        f.PageControl->setCurrentIndex(1);
        // The alarm is switched on while the date is still empty, so the first accept is refused
        // and the focus goes to the switch that caused it.
        f.chbAvisoNacim->click();
        Fakes().Dialogs.Expect("Sans date de naissance", Answer::First);
        f.BtnAceptar->click();
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(f.focusWidget(), f.chbAvisoNacim);
        // The birthday takes the date mask; a date that does not exist stops the accept.
        const auto typeDate = [&](const char* text) {
            // The Home key starts the typing at the first place of the date mask, so the second
            // date replaces the refused one.
            f.edFechaNacim->setFocus();
            QTest::keyClick(f.edFechaNacim, Qt::Key_Home);
            QTest::keyClicks(f.edFechaNacim, text);
        };
        typeDate("31/02/1970");
        Fakes().Dialogs.Expect("La date \"31/02/1970\" n'est pas correcte", Answer::First);
        f.BtnAceptar->click();
        EXPECT_TRUE(f.isVisible());
        typeDate("12/05/1970");
        f.BtnAceptar->click();
    });
    auto alarms = Table("BdAvisos");
    alarms->Open();
    // Two accepts were refused before the third went through, and a single alarm shows that the
    // refused ones stored nothing.
    ASSERT_EQ(alarms->RecordCount(), 1);
    EXPECT_EQ(alarms->FieldByName("Descripcion")->AsString(), "Anniversaire de naissance de Jean");
}

// The communicate dialog from the editor in edit mode: a list edited there
// comes back to the editor; a cancel puts the typed numbers back.
TEST_F(ContactEditorWindow, EditingListsInTheCommunicateDialog) {
    Insert("BdDirecc", {{{"NOMBRE", "Jean"}, {"fNombreCompuesto", false}, {"TELEFONO", "01"}, {"pTipoContacto", 2}}});
    Contacts().First();
    Run(1, 0, [&](TFormEditarDireccion& f) {
        Fakes().Dialogs.ExpectDialog("FormContactar", [](QDialog& d) {
            auto& c = static_cast<TFormContactar&>(d);
            EXPECT_EQ(S(c.windowTitle()), "Éditer les données du contact de : Jean");
            EXPECT_EQ(c.VisiblePage(), 2);
            EXPECT_FALSE(c.PageControl->isTabVisible(3)) << "no company contacts for a person";
            EXPECT_EQ(S(c.BtnAceptar->text()), "&Valider");
            // A new row belongs to the list only after Post. Column 1 takes the label and column 2
            // the address.
            c.List(2)->Form().Tabla->Append();
            c.List(2)->Form().Tabla->SetCell(1, "Travail");
            c.List(2)->Form().Tabla->SetCell(2, "jean@travail.fr");
            c.List(2)->Form().Tabla->Post();
            c.BtnAceptar->click();
        });
        f.Tool("BtnEditarMail")->click();
        // The list in the editor must already have the row when the click returns, and the change
        // has to enable the accept button although nothing was typed in the editor itself.
        EXPECT_EQ(f.List("meMail")->GetRecordCount(), 1);
        EXPECT_TRUE(f.BtnAceptar->isEnabled());

        Fakes().Dialogs.ExpectDialog("FormContactar", [](QDialog& d) {
            auto& c = static_cast<TFormContactar&>(d);
            c.PageControl->setCurrentIndex(0);
            c.edTelefono->setFocus();
            QTest::keyClicks(c.edTelefono, " 99");
            // UpdateRecord passes the typed text on without waiting for the focus to leave. The
            // cancel therefore has to restore the value and not just drop what the field displays.
            c.edTelefono->UpdateRecord();
            c.BtnCancelar->click();
        });
        f.Tool("BtnEditarOtrosTfnos")->click();
        EXPECT_EQ(S(f.findChild<QLineEdit*>("edTelefono")->text()), "01");
        f.BtnAceptar->click();
    });
    const auto rows = Stored({"TELEFONO", "meMail"});
    // Cancelling the second dialog undoes only what was done in it: the phone is "01" again, while
    // the mail row accepted in the first dialog is saved.
    EXPECT_EQ(rows.at("Jean").at("TELEFONO"), "01");
    EXPECT_NE(rows.at("Jean").at("meMail").find("jean@travail.fr"), std::string::npos);
}

// The communicate dialog's grip sits in its corner; in edit mode the edit
// that takes the focus shows the focus colour and gives it back on leaving.
TEST_F(ContactEditorWindow, TheCommunicateDialogsGripAndFocusColour) {
    // The lowest byte of this colour is red, then come green and blue, so 0x00FFFF is full red and
    // green. Read in the usual web order it would be cyan.
    UtilSistema::AppearanceSettings().FocusColor = 0x00FFFF;  // yellow
    Insert("BdDirecc", {{{"NOMBRE", "Jean"}, {"fNombreCompuesto", false}}});
    Contacts().First();
    Run(1, 0, [&](TFormEditarDireccion& f) {
        Fakes().Dialogs.ExpectDialog("FormContactar", [](QDialog& d) {
            auto& c = static_cast<TFormContactar&>(d);
            auto* grip = c.findChild<QWidget*>("ImgGripEd");
            ASSERT_NE(grip, nullptr);
            EXPECT_EQ(grip->geometry().bottomRight(), QPoint(c.width() - 2, c.height() - 2));
            c.PageControl->setCurrentIndex(0);
            // A widget gets the focus only in an active window, and the events must be processed
            // before the palette is read, as the colour changes with the focus.
            c.activateWindow();
            c.edTelefono->setFocus();
            QCoreApplication::processEvents();
            EXPECT_EQ(c.edTelefono->palette().color(QPalette::Base), QColor(Qt::yellow));
            c.edTelefono2->setFocus();
            QCoreApplication::processEvents();
            EXPECT_NE(c.edTelefono->palette().color(QPalette::Base), QColor(Qt::yellow));
            c.BtnCancelar->click();
        });
        f.Tool("BtnEditarOtrosTfnos")->click();
        f.BtnCancelar->click();
    });
}

// In view mode the dialog calls, mails or opens the current row; with
// "Cerrar" unticked it stays open.
TEST_F(ContactEditorWindow, CommunicatingFromTheDialog) {
    // The lists are stored as lines: six for a contact with the mail address last, two for a web
    // page and three for a phone. The phone repeats its label before a colon, and only the part
    // after it may be dialled.
    Insert("BdDirecc", {{{"NOMBRE", "ACME"}, {"pTipoContacto", 0},
                         {"mContactos", "Paul\r\nAchats\r\n\r\n\r\n\r\npaul@acme.fr\r\n"},
                         {"mWeb", "Site\r\nwww.acme.fr\r\n"},
                         {"mTelefonos", "Standard\r\nStandard: 01 40 00\r\n12\r\n"}}});
    TDataSet& contacts = Contacts();
    contacts.First();
    Fakes().Dialogs.ExpectDialog("FormContactar", [](QDialog& d) {
        auto& c = static_cast<TFormContactar&>(d);
        EXPECT_EQ(S(c.windowTitle()), "Communiquer avec : ACME");
        EXPECT_EQ(S(c.PageControl->tabText(0)), "Téléphones");
        EXPECT_EQ(S(c.chbCerrar->text()), "Fe&rmer");
        EXPECT_EQ(c.VisiblePage(), 6);
        // The caption of the button depends on which list has the focus, so the focus is set first
        // and the button then brought up to date.
        c.List(6)->Form().DBGrid->setFocus();
        c.UpdateActionButton();
        EXPECT_EQ(S(c.BtnAceptar->text()), "&Envoyer un e-mail au contact");
        EXPECT_TRUE(c.BtnAceptar->isEnabled());
        c.chbCerrar->setChecked(false);
        c.BtnAceptar->click();
        EXPECT_TRUE(c.isVisible());
        c.PageControl->setCurrentIndex(0);
        c.List(0)->Form().DBGrid->setFocus();
        c.BtnAceptar->click();
        c.PageControl->setCurrentIndex(2);
        c.pcWebs->setCurrentIndex(0);
        c.List(4)->Form().DBGrid->setFocus();
        // The box is ticked again before the last action, so this click closes the dialog and the
        // call below returns Accepted.
        c.chbCerrar->setChecked(true);
        c.BtnAceptar->click();
    });
    const int result = MostrarContactar(nullptr, *Module->DataSource("DsDireccion"), Hooks.Communication, 0, 6, -1);
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(Mail.Runs, (std::vector<std::vector<std::string>>{{"mailto:paul@acme.fr"}}));
    EXPECT_EQ(Dialler.Calls, (std::vector<std::pair<std::string, std::string>>{{"ACME", "01 40 00"}}));
    ASSERT_EQ(Shell.Requests.size(), 1u);
    EXPECT_EQ(Shell.Requests[0].target, "http://www.acme.fr");
}

// The photo is read from a regular file only: a pipe named there shows no
// picture and never blocks the window. The stored image is cleared only
// after the question.
TEST_F(ContactEditorWindow, ThePhotoAndTheImage) {
    const std::string photo = Folder.Path() + "/photo.png", pipe = Folder.Path() + "/tube";
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(QString::fromStdString(photo)));
    // Opening a pipe for reading waits until somebody writes to it, and nobody does here. Code
    // that simply opened the path would hang the test at Bruno.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "JPEG"));
    // The two pictures are stored differently: mFoto holds the path of a file, and Imagen holds
    // the bytes themselves, whose count the label must show.
    Insert("BdDirecc", {{{"NOMBRE", "Anne"}, {"mFoto", photo}, {"Imagen", jpeg.toStdString()}},
                        {{"NOMBRE", "Bruno"}, {"mFoto", pipe}}});
    Contacts().First();
    Run(1, 0, [&](TFormEditarDireccion& f) {
        EXPECT_FALSE(f.Foto->pixmap().isNull());
        EXPECT_EQ(S(f.LblNumBytesImg->text()), "  Taille de l'image : " + std::to_string(jpeg.size()) + " octets");
        f.PageControl->setCurrentIndex(7);
        ASSERT_TRUE(f.BtnLimpiarImg->isEnabled());
        Fakes().Dialogs.Expect("Désirez-vous supprimer l'image", Answer::Second);
        f.BtnLimpiarImg->click();
        EXPECT_FALSE(f.Imagen->pixmap().isNull()) << "refused: the image stays";
        Fakes().Dialogs.Expect("Désirez-vous supprimer l'image", Answer::First);
        f.BtnLimpiarImg->click();
        EXPECT_EQ(S(f.LblNumBytesImg->text()), "  Taille de l'image : 0 octets");
        EXPECT_FALSE(f.BtnLimpiarImg->isEnabled());
        f.BtnAceptar->click();
    });
    // Clearing the image stores a real null and not an empty value, and only once the editor was
    // accepted.
    EXPECT_EQ(Stored({"Imagen"}).at("Anne").at("Imagen"), "null");
    ASSERT_TRUE(Contacts().Locate("NOMBRE", Variant(std::string("Bruno")), {}));
    Run(0, 0, [&](TFormEditarDireccion& f) {
        EXPECT_EQ(S(f.edNombreCompleto->text()), "Bruno");
        EXPECT_TRUE(f.Foto->pixmap().isNull());
        f.BtnCancelar->click();
    });
}

// The toolbar and the image page's toolbar are painted light at the top and
// darker at the bottom while the gradient option is on.
TEST_F(ContactEditorWindow, TheToolbarsAreDrawnWithTheGradient) {
    UtilSistema::AppearanceSettings().ToolbarGradient = true;
    Insert("BdDirecc", {{{"NOMBRE", "Jean"}, {"fNombreCompuesto", false}}});
    Contacts().First();
    Run(0, 0, [&](TFormEditarDireccion& f) {
        // The image toolbar lies on page 7, so that page is brought to the front before its
        // painting is examined.
        f.PageControl->setCurrentIndex(7);
        for (const char* name : {"ToolBar", "tbImagen"}) {
            auto* toolbar = Find<QToolBar>(f, name);
            ASSERT_NE(toolbar, nullptr);
            ExpectToolbarGradient(*toolbar);
        }
        f.BtnCancelar->click();
    });
}

// The communicate and list buttons show their pictures of the common
// editing list and no words; the two-part hint stays their tooltip. The
// communicate dialog's pages carry theirs too.
TEST_F(ContactEditorWindow, TheButtonsShowTheirPictures) {
    Insert("BdDirecc", {{{"NOMBRE", "ACME"}, {"pTipoContacto", 0}}});
    Contacts().First();
    auto same = [](const QIcon& icon, int picture) {
        // Both pictures are drawn at the same size and converted to one format, because QImage
        // does not treat images of different formats as equal.
        const QImage shown = icon.pixmap(QSize(24, 18)).toImage().convertToFormat(QImage::Format_ARGB32);
        return shown == EditPictures().Image(picture).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    const std::pair<const char*, int> buttons[] = {
        {"BtnTfno1", epPhone},    {"BtnOtrosTfnosPers", epPhone}, {"BtnMovil", epMobile},
        {"BtnFaxPers", epFax},    {"BtnEmailPpal", epMail},       {"BtnWebPers", epWeb},
        {"BtnPasswords", epKeys}, {"BtnEditarMail", epEdit},      {"BtnEditarContactos", epEdit}};
    Run(1, 0, [&](TFormEditarDireccion& f) {
        for (const auto& [name, picture] : buttons) {
            QToolButton* button = f.Tool(name);
            ASSERT_NE(button, nullptr) << name;
            EXPECT_TRUE(button->text().isEmpty()) << name;
            EXPECT_TRUE(same(button->icon(), picture)) << name;
            EXPECT_FALSE(button->toolTip().isEmpty()) << name;
        }
        EXPECT_EQ(S(f.Tool("BtnFax")->toolTip()), Direcciones::kHintFax);
        f.BtnCancelar->click();
    });
    Fakes().Dialogs.ExpectDialog("FormContactar", [&](QDialog& d) {
        auto& c = static_cast<TFormContactar&>(d);
        // The order of this array is the order of the dialog's tabs, so moving a tab means moving
        // its entry here too.
        const int pages[] = {epPhone, epMail, epWeb, epContacts, epKeys};
        for (int page = 0; page < 5; ++page) EXPECT_TRUE(same(c.PageControl->tabIcon(page), pages[page])) << page;
        EXPECT_TRUE(same(c.windowIcon(), epEdit));
        EXPECT_TRUE(c.BtnTfno1->text().isEmpty());
        EXPECT_TRUE(same(c.BtnMovilPers->icon(), epMobile));
        c.BtnCancelar->click();
    });
    MostrarContactar(nullptr, *Module->DataSource("DsDireccion"), Hooks.Communication, 0, 0, -1);
}

// The user fields stand in two columns of five at their design places, and
// spare room is shared: each row a fifth of the height, each memo half the
// width, the right column moving over.
TEST_F(ContactEditorWindow, TheUserFieldsShareTheRoomOfTheirPage) {
    Insert("BdDirecc", {{{"NOMBRE", "Jean"}, {"fNombreCompuesto", false}}});
    Contacts().First();
    Run(0, 0, [&](TFormEditarDireccion& f) {
        f.PageControl->setCurrentIndex(4);
        QWidget* page = f.PanelCamposUsr;
        const QSize needed = page->minimumSize();
        // At its minimum size the page has no spare room, so the places recorded below serve as
        // the starting point for the comparison after it grows.
        page->resize(needed);
        std::array<QRect, 10> memo, label;
        for (int i = 0; i < 10; ++i) {
            memo[i] = f.mCampoUsuario[i]->geometry();
            label[i] = f.LblCampoUsr[i]->geometry();
        }
        // QRect::bottom is the last row inside the rectangle, so adding 1 gives the first row
        // below the memo, and a margin of 2 must then reach the end of the page.
        EXPECT_EQ(memo[9].bottom() + 1 + 2, needed.height());
        for (int i = 2; i < 10; ++i) {
            EXPECT_EQ(memo[i].left(), memo[i % 2].left()) << "fields 1, 3 ... on the left, 2, 4 ... on the right";
            EXPECT_GT(label[i].top(), memo[i - 2].bottom()) << "rows never overlap";
        }
        EXPECT_GT(memo[1].left(), memo[0].right());

        // The 100 extra pixels of width give each of the two columns 50, and the 50 of height give
        // each of the five rows 10. For index 7, in row 3 on the right, the memo moves by 50 and
        // 30 and grows by 50 and 10. The labels move along, and only their position is checked.
        page->resize(needed + QSize(100, 50));
        for (int i = 0; i < 10; ++i) {
            const int row = i / 2, shift = i % 2 == 1 ? 50 : 0;
            EXPECT_EQ(f.mCampoUsuario[i]->geometry(),
                      QRect(memo[i].left() + shift, memo[i].top() + row * 10, memo[i].width() + 50, memo[i].height() + 10))
                << i + 1;
            EXPECT_EQ(f.LblCampoUsr[i]->geometry().topLeft(), label[i].topLeft() + QPoint(shift, row * 10)) << i + 1;
        }
        f.BtnCancelar->click();
    });
}

// Alt and a letter reach one control on each page: a letter marked twice
// among what the page shows (the buttons below the pages included) sends
// the key to the first one only, and the second can never be reached.
TEST_F(ContactEditorWindow, NoTwoControlsAPageShowsShareTheirAltKey) {
    Contacts();
    std::vector<std::string> clashes;
    Run(2, 50, [&](TFormEditarDireccion& f) {
        for (int page = 0; page < f.PageControl->count(); ++page) {
            f.PageControl->setCurrentIndex(page);
            QCoreApplication::processEvents();
            // The letters are collected anew for each page, since the same letter may be used
            // again on a page that is not shown at the same time.
            std::map<QChar, QString> marked;
            auto take = [&](QWidget* widget, const QString& text) {
                if (!widget->isVisibleTo(&f)) return;
                // A doubled ampersand is a literal one and marks no letter. It is replaced by two
                // other characters so that the positions still fit the original text: in "A && &B"
                // the mark is found at 5 and the letter at 6.
                const int at = QString(text).replace("&&", "__").indexOf('&');
                if (at < 0 || at + 1 >= text.size()) return;
                const QChar key = text.at(at + 1).toLower();
                // emplace keeps the entry that is already there, so a clash can name both the
                // first owner of the letter and the newcomer.
                const auto [known, added] = marked.emplace(key, text);
                if (!added)
                    clashes.push_back(S(f.PageControl->tabText(page)) + ": " + S(known->second) + " / " + S(text));
            };
            // A label without a buddy passes its key to no control, so it cannot take a letter
            // from another one.
            for (QLabel* label : f.findChildren<QLabel*>())
                if (label->buddy() != nullptr) take(label, label->text());
            for (QAbstractButton* button : f.findChildren<QAbstractButton*>()) take(button, button->text());
        }
        f.BtnCancelar->click();
    });
    // All clashes are gathered before the check, so one failing run lists every pair. The text is
    // put together only when the check fails.
    EXPECT_TRUE(clashes.empty()) << clashes.size() << " clashes:\n" << [&] {
        std::string all;
        for (const auto& clash : clashes) all += "  " + clash + "\n";
        return all;
    }();
}

}  // namespace
}  // namespace vesora::testing
