// The options dialog as a user meets it, offscreen: values changed on
// several pages reach the record and the option file on OK; Cancel leaves
// both as they were, also after "Défaut" and a new password; a refused entry
// keeps the dialog open on its page; the password guards of the command and
// of the security page; the questions of the delete boxes and currencies.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "data/forms/data_pack_forms.h"
#include "foundation/dialogs/access_dialogs.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_store.h"
#include "foundation/options/program_start.h"
#include "app/form_opciones.h"
#include "shell_form_fixture.h"
#include "tests/foundation/dialogs/visible_texts.h"

namespace vesora {
namespace {

using ui::testing::Answer;
using ui::testing::Fakes;

class FormOpcionesTest : public testing::ShellFormTest {
protected:
    FormOpcionesTest() {
        // The remembered pages are static and outlive each dialog, so without this reset a page
        // left by an earlier test would decide where the next dialog opens.
        TFormOpciones::RememberedPages() = {};
        // The ids 1, 7 and 9 differ from the positions 0, 1 and 2, so a test can tell whether the
        // record holds the country's id or its place in the list.
        services_.Countries = [] { return std::vector<TCountry>{{1, "Belgique"}, {7, "France"}, {9, "Suisse"}}; };
        services_.ApplyOptions = [this] { ++applied_; };
        // Tests read the file before any OK has written it, so it has to exist and match the
        // record from the start.
        Comun::SaveOptions();
    }

    // Runs the command; the dialog, once shown, goes to use.
    bool Run(const std::function<void(TFormOpciones&)>& use) {
        // Registered before the command is called, because the dialog opens inside that call. The
        // steps in use have to end the dialog themselves; each test does so with a click on OK or
        // Cancel.
        Fakes().Dialogs.ExpectDialog("FormOpciones", [&](QDialog& d) {
            QApplication::processEvents();
            use(static_cast<TFormOpciones&>(d));
        });
        // True after OK; false after Cancel. A refused password also gives false, so a test that
        // expects false after Cancel relies on its steps having run.
        return ShowOptionsDialog(services_);
    }

    // Read in binary mode, so no line-end translation alters the bytes. The file holds the
    // record's bytes and nothing else, which lets a test compare this directly with RecordBytes.
    static std::string FileBytes() {
        std::ifstream file(Comun::OptionFilePath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    // Returns a copy, so a value taken before the dialog opens stays as it was while the live
    // record changes.
    static std::string RecordBytes() {
        const auto bytes = Comun::Options().Bytes();
        return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    // Saved at once, so that record and file agree on the password before the dialog opens.
    static void StorePassword() {
        Comun::OptionStore().StorePassword("secret");
        Comun::SaveOptions();
    }
    // Scripts the next password box and must therefore be called before the step that opens it. An
    // empty text cancels the box instead of submitting an empty password. The text is captured by
    // value because the handler runs after this function has returned.
    static void TypePassword(const std::string& typed) {
        Fakes().Dialogs.ExpectDialog("FormPassword", [typed](QDialog& d) {
            auto& password = static_cast<TFormPassword&>(d);
            if (typed.empty()) return password.reject();
            password.EditPassword->setText(QString::fromStdString(typed));
            password.BtnAceptar->click();
        });
    }

    TOptionsDialogServices services_;
    int applied_ = 0;
};

TEST_F(FormOpcionesTest, ValuesChangedOnSeveralPagesAreSavedOnOk) {
    EXPECT_TRUE(Run([](TFormOpciones& f) {
        EXPECT_EQ(f.windowTitle(), QString::fromUtf8("Configuration des options de Vesora"));
        // The server page is taken away.
        EXPECT_EQ(f.PageControl->indexOf(f.Control("tsServidor")), -1);
        // A click toggles the box, so the later check for false depends on it starting checked,
        // which is its default.
        f.Find<QCheckBox>("chbBotonera")->click();
        f.ShowPage("tsDirecciones");
        f.Find<QLineEdit>("edPoblacionDef")->setText(QString::fromUtf8("Besançon"));
        // Position 1 is France in the list the fixture supplies; the record is expected to hold
        // its id, 7, and not the position.
        f.Find<QComboBox>("luPais")->setCurrentIndex(1);
        f.ShowPage("tsInicio");
        f.Find<QSpinBox>("seDiasBackup")->setValue(21);
        f.ShowPage("tsMensajes");
        f.Find<QCheckBox>("chbMensajesRed")->setChecked(true);
        f.Find<QLineEdit>("edUsrRed")->setText(QStringLiteral("Accueil"));
        // 70000 is above 65535, the highest UDP port. OK does not refuse the entry; the record is
        // expected to end up with 8090.
        f.Find<QLineEdit>("edPuertoUDP")->setText(QStringLiteral("70000"));
        f.ShowPage("tsGeneral");
        f.Find<QListWidget>("clbBotones")->item(3)->setCheckState(Qt::Unchecked);
        f.BtnAceptar->click();
    }));
    EXPECT_EQ(applied_, 1);
    // The same checks run on a copy of the live record and on the record read back from the file,
    // so a value that reaches only one of the two fails.
    for (const auto& record : {std::make_unique<TOptionRecord>(Comun::Options()), ReadBack()}) {
        EXPECT_FALSE(record->chbBotonera);
        EXPECT_EQ(record->edPoblacionDef.Get(), "Besançon");
        EXPECT_EQ(record->luPais.Get(), 7);
        EXPECT_EQ(record->seDiasBackup.Get(), 21);
        EXPECT_TRUE(record->chbMensajesRed);
        EXPECT_EQ(record->edUsrRed.Get(), "Accueil");
        EXPECT_EQ(record->edPuertoUDP.Get(), 8090);
        EXPECT_FALSE(record->clbBotones[3]);
    }
    // The pages last shown come back at the next showing.
    EXPECT_EQ(TFormOpciones::RememberedPages()[1], 2);
}

// OK writes every page's controls back to the record. A control that trims, rounds or reorders its
// value on the way through would change some bytes here even though the user touched nothing.
TEST_F(FormOpcionesTest, OkWithNothingChangedKeepsTheRecordByteForByte) {
    const std::string before = RecordBytes();
    EXPECT_TRUE(Run([](TFormOpciones& f) { f.BtnAceptar->click(); }));
    EXPECT_EQ(RecordBytes(), before);
    EXPECT_EQ(FileBytes(), before);
}

TEST_F(FormOpcionesTest, CancelUndoesEverythingEvenDefaultsAndANewPassword) {
    // Both values differ from the defaults, true and 10, so the effect of the defaults button can
    // be seen in the controls and its undoing in the bytes.
    Comun::Options().chbBotonera = false;
    Comun::Options().seDiasBackup = 33;
    Comun::SaveOptions();
    const std::string record = RecordBytes();
    const std::string file = FileBytes();
    EXPECT_FALSE(Run([](TFormOpciones& f) {
        Fakes().Dialogs.Expect("les valeurs par défaut vont être assignées", Answer::First);
        f.BtnDefecto->click();
        EXPECT_TRUE(f.Find<QCheckBox>("chbBotonera")->isChecked());
        EXPECT_EQ(f.Find<QSpinBox>("seDiasBackup")->value(), 10);
        f.ShowPage("tsSeguridad");
        Fakes().Dialogs.ExpectDialog("FormPalabraAcceso", [](QDialog& d) {
            auto& password = static_cast<TFormPalabraAcceso&>(d);
            password.EditPassword->setText(QStringLiteral("nouveau"));
            password.EditConfirmar->setText(QStringLiteral("nouveau"));
            password.BtnAceptar->click();
        });
        f.Find<QPushButton>("BtnPassword")->click();
        // The new password is in the live record already, before any OK. Cancel therefore has to
        // restore the record too, not merely skip the save; the byte comparison after the dialog
        // covers that.
        EXPECT_TRUE(Comun::Options().PasswordStored);
        EXPECT_TRUE(f.Find<QCheckBox>("chbPasswordGeneral")->isChecked());
        EXPECT_TRUE(f.Find<QPushButton>("BtnEliminarPassword")->isEnabled());
        EXPECT_EQ(f.Find<QPushButton>("BtnPassword")->text(), QString::fromUtf8("Mod&ifier le mot de passe"));
        f.BtnCancelar->click();
    }));
    EXPECT_EQ(RecordBytes(), record);
    EXPECT_EQ(FileBytes(), file);
    EXPECT_EQ(applied_, 0);
}

TEST_F(FormOpcionesTest, ABadEntryKeepsTheDialogOpenOnItsPage) {
    const std::string file = FileBytes();
    EXPECT_TRUE(Run([&](TFormOpciones& f) {
        f.ShowPage("tsPlanners");
        f.Find<QLineEdit>("edHoraIniTrabajo")->setText(QStringLiteral("18:00"));
        f.Find<QLineEdit>("edHoraFinTrabajo")->setText(QStringLiteral("09:00"));
        f.ShowPage("tsDirectorios");
        f.Find<QLineEdit>("edDirBackup")->setText(QStringLiteral("/sauvegardes"));
        // Leaving for another page first means the refusal itself has to bring back the faulty
        // entry, through three levels of tabs: tsFunciones, tsCalendario, tsPlanners.
        f.ShowPage("tsGeneral");
        Fakes().Dialogs.Expect("L'heure de fin doit être supérieure à l'heure de début");
        f.BtnAceptar->click();
        QApplication::processEvents();
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(f.ShownPage(f.PageControl), "tsFunciones");
        EXPECT_EQ(f.ShownPage(f.pcFunciones), "tsCalendario");
        EXPECT_EQ(f.ShownPage(f.pcCalendario), "tsPlanners");
        EXPECT_EQ(QApplication::focusWidget(), f.Control("edHoraFinTrabajo"));
        // Nothing was written meanwhile.
        EXPECT_EQ(Comun::Options().edDirBackup.Get(), ReadBack()->edDirBackup.Get());
        EXPECT_EQ(FileBytes(), file);
        // A path too long for its field is refused on its own page.
        f.Find<QLineEdit>("edHoraFinTrabajo")->setText(QStringLiteral("19:00"));
        // One slash and 300 letters make 301 characters, over the 255 the message is expected to
        // mention. The hours were corrected first, so this path is the only entry left to refuse.
        f.Find<QLineEdit>("edDirFotos")->setText(QString::fromStdString("/" + std::string(300, 'p')));
        Fakes().Dialogs.Expect("255");
        f.BtnAceptar->click();
        EXPECT_EQ(f.ShownPage(f.PageControl), "tsDirectorios");
        EXPECT_EQ(FileBytes(), file);
        f.Find<QLineEdit>("edDirFotos")->setText(QStringLiteral("/photos"));
        f.BtnAceptar->click();
    }));
    // This path was typed before both refusals and is stored by the third OK, so a refused OK must
    // not lose the other pages' entries.
    EXPECT_EQ(Comun::Options().edDirBackup.Get(), "/sauvegardes");
    EXPECT_EQ(ReadBack()->edDirFotos.Get(), "/photos");
}

TEST_F(FormOpcionesTest, TheOptionsPasswordGuardsTheCommand) {
    StorePassword();
    Comun::Options().chbPasswordOpciones = true;
    // Refused: no dialog at all.
    TypePassword("");
    // Called directly and not through Run, which would announce an options dialog that must not
    // appear here.
    EXPECT_FALSE(ShowOptionsDialog(services_));
    // Accepted: the dialog opens.
    TypePassword("secret");
    EXPECT_FALSE(Run([](TFormOpciones& f) { f.BtnCancelar->click(); }));
}

TEST_F(FormOpcionesTest, TheSecurityPageAsksThePasswordOncePerShowing) {
    StorePassword();
    Comun::Options().chbPasswordSeguridad = true;
    Run([](TFormOpciones& f) {
        // Refused: back to the page shown before.
        TypePassword("");
        f.ShowPage("tsSeguridad");
        EXPECT_EQ(f.ShownPage(f.PageControl), "tsGeneral");
        // A refusal does not count as the one question of this showing: the next visit asks again,
        // and only an accepted password opens the page for the rest of it.
        TypePassword("secret");
        f.ShowPage("tsSeguridad");
        EXPECT_EQ(f.ShownPage(f.PageControl), "tsSeguridad");
        f.ShowPage("tsMensajes");
        f.ShowPage("tsSeguridad");  // no second question
        EXPECT_EQ(f.ShownPage(f.PageControl), "tsSeguridad");
        f.BtnCancelar->click();
    });
    // Remembered on the security page and refused: the dialog opens on the general page.
    TypePassword("");
    // The first dialog was cancelled on the security page, yet that page is remembered. The
    // password accepted there does not carry over, so this showing asks again before its first
    // page appears.
    Run([](TFormOpciones& f) {
        EXPECT_EQ(f.ShownPage(f.PageControl), "tsGeneral");
        f.BtnCancelar->click();
    });
}

TEST_F(FormOpcionesTest, BothDeleteBoxesOffWarnOnceOnTheClickOnly) {
    Comun::Options().chbVerRegBorrar = false;
    Comun::Options().chbConfirmarBorrar = true;
    Run([](TFormOpciones& f) {
        f.ShowPage("tsBorrado");
        Fakes().Dialogs.Expect("les deux cases de vérification de suppression");
        // The other box is already off, so this click leaves both off and brings the one expected
        // warning. The OK that follows has no box scripted and must stay silent.
        f.Find<QCheckBox>("chbConfirmarBorrar")->click();
        f.BtnAceptar->click();
    });
    // Opened with both off: no box.
    Run([](TFormOpciones& f) { f.BtnCancelar->click(); });
}

TEST_F(FormOpcionesTest, PickingTheEuroPairFillsTheRateWhenAccepted) {
    Run([](TFormOpciones& f) {
        f.ShowPage("tsDivisa");
        auto* own = f.Find<QComboBox>("cbNombreMoneda");
        auto* foreign = f.Find<QComboBox>("cbNombreDivisa");
        own->setCurrentIndex(own->findText(QStringLiteral("Euros")));
        foreign->setCurrentIndex(foreign->findText(QStringLiteral("Lires")));
        Fakes().Dialogs.Expect("convertir la devise locale (Euros) en devise étrangère (Lires)", Answer::First);
        // Qt sends activated only for a user's choice, not for setCurrentIndex, so the signal is
        // emitted by hand. Both currencies are set by then, and the question names the pair.
        emit foreign->activated(foreign->currentIndex());
        EXPECT_EQ(f.Find<QLineEdit>("edIdentDivisa")->text(), QStringLiteral("L"));
        EXPECT_EQ(f.Find<QComboBox>("cbNumDecimales")->currentIndex(), 0);
        f.BtnAceptar->click();
    });
    EXPECT_EQ(Comun::Options().cbNombreDivisa.Get(), "Lires");
    // The fixed rate is 1936.27 lire to the euro; amounts in lire take no decimals, hence the 0
    // below.
    EXPECT_DOUBLE_EQ(Comun::Options().edFactorDivisa.Get(), 1936.27);
    EXPECT_EQ(Comun::Options().cbNumDecimales.Get(), 0);
}

TEST_F(FormOpcionesTest, RemovingThePasswordKeepsTheOtherPagesEdits) {
    StorePassword();
    Comun::Options().chbPasswordGeneral = true;
    Run([](TFormOpciones& f) {
        f.Find<QCheckBox>("chbShowHint")->setChecked(false);
        f.ShowPage("tsSeguridad");
        EXPECT_TRUE(f.Find<QCheckBox>("chbPasswordGeneral")->isEnabled());
        Fakes().Dialogs.Expect("Désirez-vous supprimer le mot de passe ?", Answer::First);
        f.Find<QPushButton>("BtnEliminarPassword")->click();
        EXPECT_FALSE(f.Find<QCheckBox>("chbPasswordGeneral")->isChecked());
        EXPECT_FALSE(f.Find<QCheckBox>("chbPasswordGeneral")->isEnabled());
        // Removing the password refreshes the security page's boxes at once, but must not reload
        // the other pages: this edit is not saved yet and would be lost.
        EXPECT_FALSE(f.Find<QCheckBox>("chbShowHint")->isChecked());
        f.BtnAceptar->click();
    });
    EXPECT_FALSE(ReadBack()->PasswordStored);
    EXPECT_FALSE(ReadBack()->chbShowHint);
}

TEST_F(FormOpcionesTest, CreatedInFrench) {
    // Texts the dialog writes in French itself: its caption, the password
    // button, the encryption note, the browse hints and the lists it fills.
    const std::set<std::string> byCode = {"(caption)", "BtnPassword.Caption", "LblEncriptar.Caption", "BtnCalc.Hint",
                                          "BtnDirBackup.Hint", "BtnDirSonido.Hint", "BtnDirFotos.Hint",
                                          "BtnFichSonidoAvisoCumple.Hint", "BtnFichSonidoAvisoDef.Hint",
                                          "BtnFichSonidoMsgRed.Hint"};
    const std::set<std::string> filledLists = {"cbPosBotonera", "cbTipoContacto", "cbNombreContacto",
                                               "cbOrdenNombreContacto", "cbNombreMoneda", "cbNombreDivisa",
                                               "cbPrioridadAvisoCumple", "cbPrioridadAvisoDef", "cbNumDecimales"};
    testing::ExpectCreatedInFrench(
        "TFormOpciones", [this] { return std::make_unique<TFormOpciones>(services_); },
        [&](const std::string& key) {
            // List entries have numbered keys, so the key is cut at ".Items" and the list's name
            // looked up: "cbNumDecimales.Items2" gives "cbNumDecimales". A key without ".Items"
            // passes only if byCode names it in full.
            const auto items = key.find(".Items");
            return byCode.count(key) > 0 || (items != std::string::npos && filledLists.count(key.substr(0, items)) > 0);
        });
}

}  // namespace
}  // namespace vesora
