// The options dialog's mapping and checks without a display: a record read
// into the dialog and written back keeps every byte; each control reaches its
// own field; numbers take their fallbacks and stay within their fields; the
// checks refuse in their order with their messages and pages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include "foundation/options/option_store.h"
#include "option_fixture.h"
#include "platform/os/date_time.h"
#include "platform/os/formatting.h"
#include "scripted_boxes.h"
#include "app/options_dialog_rules.h"

namespace vesora {
namespace {

using namespace Opciones;

// Tests the way between the stored option record and the options dialog's values, with no dialog
// built. LoadValues turns a record into texts, checks, lists, numbers and fonts keyed by control
// name, and WriteValues puts edited values back, given also the values first shown. Most tests
// start from a snapshot of the default record and compare records byte by byte, so a stray write
// anywhere is noticed. Others call the rules on the values directly: Validate, EnabledStates,
// CurrencyOffer and the font and password helpers. This constant is the same surrounding data for
// each LoadValues call, so two loads differ only by their records.
const TLoadContext kContext{"/home/jean/.local/share/Ulx/VesoraFra/Datos/", "€"};

// Holds a working record that store_ writes to and a separate snapshot of the defaults. A test can
// change the first through the store, as the password test does, without disturbing what it
// compares with.
class OptionsDialogRules : public ::testing::Test {
protected:
    OptionsDialogRules() {
        store_.SetOptionDefaults();
        // Taken only after the store has filled in the defaults. The whole block is copied, bytes
        // behind the end of short texts included, so that later differences come from the test
        // alone.
        std::memcpy(defaults_.get(), record_.get(), TOptionRecord::Size);
    }

    // Gives the caller a copy of its own, so a test may change it freely and still compare it with
    // defaults_.
    std::unique_ptr<TOptionRecord> Defaults() const {
        auto copy = std::make_unique<TOptionRecord>();
        std::memcpy(copy.get(), defaults_.get(), TOptionRecord::Size);
        return copy;
    }
    // Counts byte positions, not fields: a 16-bit number going from 255 to 256 counts as 2, a
    // one-byte flag as 1.
    static int DifferingBytes(const TOptionRecord& a, const TOptionRecord& b) {
        int count = 0;
        for (std::size_t i = 0; i < TOptionRecord::Size; ++i) count += a.Bytes()[i] != b.Bytes()[i];
        return count;
    }
    // The values of the defaults, changed by edit, written into a copy of
    // the defaults.
    std::unique_ptr<TOptionRecord> Written(const std::function<void(TOptionsValues&)>& edit) const {
        auto record = Defaults();
        // Kept unedited beside the copy, because WriteValues needs both to tell an edited control
        // from one left alone.
        const TOptionsValues shown = LoadValues(*record, kContext);
        TOptionsValues values = shown;
        // The edited values go straight to WriteValues without passing Validate, so tests can
        // reach the fallbacks for input that the checks would refuse.
        edit(values);
        WriteValues(values, shown, *record);
        return record;
    }

    std::unique_ptr<TOptionRecord> record_ = std::make_unique<TOptionRecord>();
    std::unique_ptr<TOptionRecord> defaults_ = std::make_unique<TOptionRecord>();
    testing::TFakeEnvironment environment_;
    testing::TScriptedBoxes boxes_;
    // Declared last because it is built from the record, the environment and the boxes above, and
    // members are constructed in the order of their declaration.
    TOptionStore store_{*record_, "/nonexistent/Vesora.opc", environment_, boxes_};
};

TEST_F(OptionsDialogRules, ARecordReadAndWrittenBackKeepsEveryByte) {
    // The defaults, then values the dialog cannot show exactly: a time with
    // seconds, a factor of many digits, a flag byte of 255, a text followed
    // by old bytes, a colour and a report section beyond the list.
    auto odd = Defaults();
    // Written back from a text of hours and minutes, this would become 08:15:00 and lose its 42
    // seconds.
    odd->edHoraIniTrabajo = EncodeTime(8, 15, 42, 0);
    odd->edFactorDivisa = 1 / 6.55957;
    odd->chbBotonera.SetRaw(255);
    odd->edPoblacionDef.Set("Saint-Étienne-du-Rouvray");
    // The order matters: the shorter name is set over the longer one to leave the old tail behind
    // it. "Lyon" alone would not put those bytes there.
    odd->edPoblacionDef.Set("Lyon");
    odd->edColorGrids = 0x00123456;
    for (TOptionRecord* record : {defaults_.get(), odd.get()}) {
        auto copy = std::make_unique<TOptionRecord>(*record);
        const TOptionsValues shown = LoadValues(*copy, kContext);
        // The same values serve as edited and as shown, which stands for a user who accepts the
        // dialog without touching it.
        WriteValues(shown, shown, *copy);
        EXPECT_EQ(DifferingBytes(*copy, *record), 0);
    }
}

// A control missing from either direction of the mapping would leave the default in the target,
// and the final comparison would count its bytes.
TEST_F(OptionsDialogRules, EveryDialogFieldAtAnotherValueReachesTheRecord) {
    // Another value in range for each kind of control; the record they came
    // from, read into the dialog and written over the defaults, is that
    // record byte for byte.
    auto other = Defaults();
    // Negated rather than set, so that the flag differs from its default whatever that is.
    other->chbBotonera = !other->chbBotonera;
    other->chbOcultarBotoneraEdicion = !other->chbOcultarBotoneraEdicion;
    other->chbPasswordSeguridad = true;
    other->clbVentanasIni[2] = true;
    other->clbPasswordFunciones[5] = true;
    // This list is kept as one number with a bit per item: items 3 and 17 give 8 + 131072 =
    // 131080.
    other->clbParamInfDirecc = (1U << 3) | (1U << 17);
    other->cbPosBotonera = 3;
    other->rgCalendarioIni = 6;
    other->cbOrdenNombreContacto = 4;
    other->cbNumDecimales = 5;
    other->seDiasBackup = 25;
    other->seDiasAdelantoCal = 42;
    other->seDiasBorrarMensajes = 9999;
    other->edPoblacionDef.Set("Saint-Étienne");
    other->edUsrRed.Set("Jean à l'accueil");
    other->cbNombreDivisa.Set("Lires");
    other->edIdentDivisa.Set("L");
    other->edDirBackup.Set("/home/jean/sauvegardes");
    other->edSonidoMsgRed.Set("/usr/share/sounds/arrivée.wav");
    other->edHoraIniTrabajo = EncodeTime(7, 30, 0, 0);
    other->edHoraFinTrabajo = EncodeTime(19, 45, 0, 0);
    other->edHoraAvisoCumple = EncodeTime(6, 5, 0, 0);
    other->edMinutosAvisoPlanner = 45;
    other->edMinutosTareaDef = 90;
    other->edDisplayUnitPlannerDiario = 15;
    // Has to be 0 here: a record holding both minutes and a fixed hour is shown as a postponement,
    // and the 09:10 set below would then not reach the target.
    other->edMinutosAvisoDef = 0;
    other->edHoraAviso = EncodeTime(9, 10, 0, 0);
    other->edMinutosClavePasswords = 99;
    other->edMinutosClaveCampos = 1;
    other->edPuertoUDP = 65535;
    other->edTimeoutMsgRed = 30;
    other->edFactorDivisa = 1936.27;
    other->luPais = 7;
    other->cbEventoCumple = 12;
    other->cbEventoAviso = 3;
    other->edFontInfo.Name.Set("DejaVu Serif");
    other->edFontInfo.Size = 14;
    other->edFontInfo.Style = fsItalic | fsUnderline;
    other->edColorCamposConFoco = 0x0000FFFF;
    const TOptionsValues values = LoadValues(*other, kContext);
    auto target = Defaults();
    // The target's own values are passed as the ones shown, so each control where the two records
    // differ counts as edited.
    WriteValues(values, LoadValues(*target, kContext), *target);
    EXPECT_EQ(DifferingBytes(*target, *other), 0);
}

// Flips one control at a time. Exactly one changed byte rules out a control that writes nothing as
// well as one that writes into a second field.
TEST_F(OptionsDialogRules, EachCheckBoxAndListItemHasAFieldOfItsOwn) {
    const TOptionsValues shown = LoadValues(*defaults_, kContext);
    for (const auto& [name, checked] : shown.Checks) {
        // The three alarm radio buttons have no flag of their own; they are worked out from the
        // stored minutes and hour, which TheStartOfNewAlarms covers.
        if (name.rfind("rbHora", 0) == 0) continue;
        SCOPED_TRACE(name);
        auto record = Written([&](TOptionsValues& v) { v.Checks[name] = !checked; });
        EXPECT_EQ(DifferingBytes(*record, *defaults_), 1);
        // One changed byte could still be the wrong one, so the record is read back to see that it
        // belongs to this control.
        EXPECT_EQ(LoadValues(*record, kContext).Checks.at(name), !checked);
    }
    for (const auto& [name, items] : shown.Lists) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            SCOPED_TRACE(name + " " + std::to_string(i));
            auto record = Written([&](TOptionsValues& v) { v.Lists[name][i] = !items[i]; });
            EXPECT_EQ(DifferingBytes(*record, *defaults_), 1);
            // Items kept as bits share a byte with their neighbours, so the byte count alone
            // cannot show that the right item was changed.
            EXPECT_EQ(LoadValues(*record, kContext).Lists.at(name)[i], !items[i]);
        }
    }
}

// Two kinds of correction are at work. Text that gives no usable number takes the field's
// fallback, while a number out of range is moved to the nearest limit for some fields (a slot of
// 90 becomes 60) and replaced for the port (70000 becomes 8090).
TEST_F(OptionsDialogRules, NumbersTakeTheirFallbacksAndNeverWrap) {
    struct Case {
        const char* what;
        const char* control;
        const char* text;
        // Returns a double whatever the field's type, so that one table can hold minutes, ports
        // and the currency factor.
        std::function<double(const TOptionRecord&)> stored;
        double expected;
    };
    const Case cases[] = {
        {"planner minutes empty", "edMinutosAvisoPlanner", "", [](auto& r) { return r.edMinutosAvisoPlanner.Get(); }, 1},
        {"planner minutes 0", "edMinutosAvisoPlanner", "0", [](auto& r) { return r.edMinutosAvisoPlanner.Get(); }, 1},
        {"task minutes empty", "edMinutosTareaDef", "", [](auto& r) { return r.edMinutosTareaDef.Get(); }, 60},
        {"slot empty", "edDisplayUnitPlannerDiario", "", [](auto& r) { return r.edDisplayUnitPlannerDiario.Get(); }, 30},
        {"slot 90", "edDisplayUnitPlannerDiario", "90", [](auto& r) { return r.edDisplayUnitPlannerDiario.Get(); }, 60},
        {"field minutes empty", "edMinutosClaveCampos", "", [](auto& r) { return r.edMinutosClaveCampos.Get(); }, 10},
        {"field minutes 0", "edMinutosClaveCampos", "0", [](auto& r) { return r.edMinutosClaveCampos.Get(); }, 1},
        // One byte: 300 would store 44.
        {"field minutes 300", "edMinutosClaveCampos", "300", [](auto& r) { return r.edMinutosClaveCampos.Get(); }, 99},
        {"page minutes abc", "edMinutosClavePasswords", "abc", [](auto& r) { return r.edMinutosClavePasswords.Get(); }, 10},
        {"port 70000", "edPuertoUDP", "70000", [](auto& r) { return r.edPuertoUDP.Get(); }, 8090},
        {"port 0", "edPuertoUDP", "0", [](auto& r) { return r.edPuertoUDP.Get(); }, 8090},
        {"port 5000", "edPuertoUDP", "5000", [](auto& r) { return r.edPuertoUDP.Get(); }, 5000},
        {"timeout empty", "edTimeoutMsgRed", "", [](auto& r) { return r.edTimeoutMsgRed.Get(); }, 0},
        {"timeout beyond 32 bits", "edTimeoutMsgRed", "99999999999", [](auto& r) { return r.edTimeoutMsgRed.Get(); }, 0},
        {"factor abc", "edFactorDivisa", "abc", [](auto& r) { return r.edFactorDivisa.Get(); }, 1.0},
        {"factor not finite", "edFactorDivisa", "1e999", [](auto& r) { return r.edFactorDivisa.Get(); }, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto record = Written([&](TOptionsValues& v) {
            // With the foreign currency on, Validate refuses a factor such as "abc". With it off
            // the text gets through, and the write itself must supply 1.0.
            v.Checks["chbDivisa"] = false;
            v.Texts[c.control] = c.text;
        });
        EXPECT_EQ(c.stored(*record), c.expected);
    }
    // A postponement of 16 bits: 70000 stays at the largest, never 4464.
    auto postponed = Written([](TOptionsValues& v) {
        // The values are a plain map in which checking one radio button does not clear the others,
        // so the test moves the mark itself.
        v.Checks["rbHoraNinguna"] = false;
        v.Checks["rbHoraRetrasar"] = true;
        v.Texts["edMinutosAvisoDef"] = "70000";
    });
    // Cut to 16 bits, 70000 would become 70000 - 65536 = 4464, a plausible but wrong delay.
    EXPECT_EQ(postponed->edMinutosAvisoDef.Get(), 65535);
    // A spin value outside its range is kept within it.
    auto days = Written([](TOptionsValues& v) { v.Numbers["seDiasBackup"] = 0; });
    EXPECT_EQ(days->seDiasBackup.Get(), 1);
}

// From 08:00 to 08:30 is 30 minutes, less than one slot of 60, so the end moves to 09:00 and the
// start stays where it is.
TEST_F(OptionsDialogRules, TheDayPlannerSlotStretchesAShortWorkingDay) {
    auto record = Written([](TOptionsValues& v) {
        v.Texts["edHoraIniTrabajo"] = "08:00";
        v.Texts["edHoraFinTrabajo"] = "08:30";
        v.Texts["edDisplayUnitPlannerDiario"] = "60";
    });
    // Times are stored as fractions of a day: 09:00 is 0.375, and 0.375 * 1440 gives 540 minutes.
    // The tolerance allows for rounding in the fraction.
    EXPECT_NEAR(record->edHoraFinTrabajo.Get() * 1440, 9 * 60, 1e-6);
    EXPECT_NEAR(record->edHoraIniTrabajo.Get() * 1440, 8 * 60, 1e-6);
}

// Three radio buttons are stored in two fields: minutes above 0 mean postponed, an hour means
// fixed, and both at 0 mean none.
TEST_F(OptionsDialogRules, TheStartOfNewAlarms) {
    struct Case {
        const char* what;
        const char* radio;
        const char* minutes;
        const char* fixed;
        int storedMinutes;
        double storedHour;
    };
    const Case cases[] = {
        {"none", "rbHoraNinguna", "15", "10:00", 0, 0},
        {"postponed", "rbHoraRetrasar", "15", "10:00", 15, 0},
        {"postponed, not a number", "rbHoraRetrasar", "x", "", 2, 0},
        {"fixed", "rbHoraFija", "15", "10:00", 0, 10 / 24.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto record = Written([&](TOptionsValues& v) {
            for (const char* radio : {"rbHoraNinguna", "rbHoraRetrasar", "rbHoraFija"}) v.Checks[radio] = false;
            v.Checks[c.radio] = true;
            // Both texts are filled in whichever button is checked, to show that only the checked
            // button's text is stored: "none" leaves 0 and 0 despite "15" and "10:00".
            v.Texts["edMinutosAvisoDef"] = c.minutes;
            v.Texts["edHoraAviso"] = c.fixed;
        });
        EXPECT_EQ(record->edMinutosAvisoDef.Get(), c.storedMinutes);
        // 10:00 is stored as 10 / 24, about 0.4167, which has no exact binary form, hence the
        // tolerance.
        EXPECT_NEAR(record->edHoraAviso.Get(), c.storedHour, 1e-9);
        // Read back, the dialog checks the same button.
        EXPECT_TRUE(LoadValues(*record, kContext).Checks.at(c.what == std::string("postponed, not a number")
                                                                ? "rbHoraRetrasar"
                                                                : c.radio));
    }
    // A record holding both shows the postponement.
    auto both = Defaults();
    // Five minutes together with 0.5, which is noon: a pair that the dialog's own buttons cannot
    // produce.
    both->edMinutosAvisoDef = 5;
    both->edHoraAviso = 0.5;
    const TOptionsValues values = LoadValues(*both, kContext);
    EXPECT_TRUE(values.Checks.at("rbHoraRetrasar"));
    EXPECT_FALSE(values.Checks.at("rbHoraFija"));
}

// Each row edits the default values and names the control that should get the focus, with the
// messages in order. The two need not belong together, since a later failure moves the focus while
// earlier messages stay in the list.
TEST_F(OptionsDialogRules, ChecksRefuseInTheirOrderWithTheirMessages) {
    const std::string empty = "On ne peut pas laisser ce champ vide";
    const std::string same = "La devise locale et la devise étrangère doivent être différentes";
    const std::string positive = "Ce champ doit avoir une valeur plus grande que zéro";
    const std::string hours = "L'heure de fin doit être supérieure à l'heure de début";
    struct Case {
        const char* what;
        std::function<void(TOptionsValues&)> edit;
        const char* control;  // "" passes
        std::vector<std::string> messages;
    };
    const auto currency = [](const char* own, const char* foreign, const char* factor) {
        // Captures by copy because the lambda runs after currency has returned. The copied
        // pointers refer to string literals, which last as long as the program.
        return [=](TOptionsValues& v) {
            v.Checks["chbDivisa"] = true;
            v.Texts["cbNombreMoneda"] = own;
            v.Texts["cbNombreDivisa"] = foreign;
            v.Texts["edFactorDivisa"] = factor;
        };
    };
    const Case cases[] = {
        {"the defaults", [](TOptionsValues&) {}, "", {}},
        {"own currency empty", currency("", "Francs", "2"), "cbNombreMoneda", {empty}},
        {"same currencies", currency("Euros", " euros", "2"), "cbNombreDivisa", {same}},
        {"factor 0", currency("Euros", "Francs", "0"), "edFactorDivisa", {positive}},
        {"factor abc", currency("Euros", "Francs", "abc"), "edFactorDivisa", {positive}},
        {"factor abc, no currency", [](TOptionsValues& v) {
             // The factor is checked only while the foreign currency is on, so the same "abc" that
             // was refused in the row before passes here.
             v.Checks["chbDivisa"] = false;
             v.Texts["edFactorDivisa"] = "abc";
         }, "", {}},
        // The currency checks go on; a later failure takes the focus.
        {"currency, then the network name", [&](TOptionsValues& v) {
             // The names differ only in case and still count as the same currency; an earlier row
             // shows that a leading blank makes no difference either.
             currency("Euros", "EUROS", "2")(v);
             v.Checks["chbMensajesRed"] = true;
             // Blanks alone count as no name. The focus moves here, but the expected list holds
             // only the currency message: this check adds none of its own.
             v.Texts["edUsrRed"] = "  ";
         }, "edUsrRed", {same}},
        {"birthday time blank", [](TOptionsValues& v) { v.Texts["edHoraAvisoCumple"] = ":"; }, "edHoraAvisoCumple", {empty}},
        {"postponement blank", [](TOptionsValues& v) {
             v.Checks["rbHoraRetrasar"] = true;
             v.Texts["edMinutosAvisoDef"] = "";
         }, "edMinutosAvisoDef", {empty}},
        {"fixed time invalid", [](TOptionsValues& v) {
             v.Checks["rbHoraFija"] = true;
             // An hour of 25 is not a time, and such a text is answered with the same message as
             // an empty field.
             v.Texts["edHoraAviso"] = "25:00";
         }, "edHoraAviso", {empty}},
        {"day ends before it starts", [](TOptionsValues& v) {
             v.Texts["edHoraIniTrabajo"] = "18:00";
             // Both times are valid by themselves; it is the pair that fails, and the focus goes
             // to the end of the day, not to its start.
             v.Texts["edHoraFinTrabajo"] = "09:00";
         }, "edHoraFinTrabajo", {hours}},
        {"folder too long", [](TOptionsValues& v) { v.Texts["edDirBackup"] = "/" + std::string(300, 'x'); },
         "edDirBackup", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TOptionsValues values = LoadValues(*defaults_, kContext);
        c.edit(values);
        const TValidation check = Validate(values);
        EXPECT_EQ(check.Ok, std::string(c.control).empty());
        EXPECT_EQ(check.Control, c.control);
        // The folder's message is not compared word for word. It only has to name the limit of
        // 255, which this path of 301 characters exceeds.
        if (std::string(c.control) == "edDirBackup") {
            ASSERT_EQ(check.Messages.size(), 1u);
            EXPECT_NE(check.Messages[0].second.find("255"), std::string::npos) << check.Messages[0].second;
            continue;
        }
        std::vector<std::string> texts;
        for (const auto& [title, text] : check.Messages) {
            EXPECT_EQ(title, "Attention");
            texts.push_back(text);
        }
        EXPECT_EQ(texts, c.messages);
    }
    // A refused path writes nothing: the checks come first, and the field
    // refuses it too.
    auto record = Defaults();
    // Sets the field directly, past Validate, to show that the field keeps the limit by itself. It
    // must throw before it changes any byte, or the comparison below would count it.
    EXPECT_THROW(record->edDirBackup.Set("/" + std::string(300, 'x')), EPathTooLong);
    EXPECT_EQ(DifferingBytes(*record, *defaults_), 0);
}

// PagesOf lists the pages from the outermost inwards, so that showing them in that order brings a
// nested control into view. A control that sits directly on an outer page has just one.
TEST_F(OptionsDialogRules, AFailingControlShowsItsPages) {
    const auto pages = [](const char* control) {
        std::vector<std::string> names;
        // Compares the page names alone; whatever else a TPagePlace carries is left out.
        for (const TPagePlace& place : PagesOf(control)) names.push_back(place.Page);
        return names;
    };
    EXPECT_EQ(pages("edHoraFinTrabajo"), (std::vector<std::string>{"tsFunciones", "tsCalendario", "tsPlanners"}));
    EXPECT_EQ(pages("edHoraAviso"), (std::vector<std::string>{"tsFunciones", "tsAvisos"}));
    EXPECT_EQ(pages("edUsrRed"), (std::vector<std::string>{"tsMensajes"}));
    EXPECT_EQ(pages("edFactorDivisa"), (std::vector<std::string>{"tsDivisa"}));
    EXPECT_EQ(pages("edDirFotos"), (std::vector<std::string>{"tsDirectorios"}));
}

TEST_F(OptionsDialogRules, EnabledStatesFollowTheirBoxesPagesAndThePassword) {
    TOptionsValues values = LoadValues(*defaults_, kContext);
    // Each box is set by hand, so the result does not hang on the defaults. Two work by being off
    // (chbBotonera, chbMensajesRed), while chbVentanasIniCerrar greys its list by being on.
    values.Checks["chbBotonera"] = false;
    values.Checks["chbVentanasIniCerrar"] = true;
    values.Checks["chbMensajesRed"] = false;
    values.Checks["rbHoraFija"] = true;
    values.Texts["edSonidoAvisoDef"] = "";
    // The set names the pages in front and the last argument says whether a password is stored.
    // Here tsFuentes is in it, but the outer page in front is tsSeguridad.
    auto on = EnabledStates(values, {"tsSeguridad", "tsFuentes"}, false);
    EXPECT_FALSE(on.at("cbPosBotonera"));
    EXPECT_FALSE(on.at("chbBotonesMini"));
    EXPECT_FALSE(on.at("clbVentanasIni"));
    EXPECT_FALSE(on.at("gbMensajesRed"));
    EXPECT_TRUE(on.at("edHoraAviso"));
    EXPECT_FALSE(on.at("BtnProbarSonidoAvisoDef"));
    // No password: the security choices wait for one; only the set button works.
    EXPECT_FALSE(on.at("gbPassword"));
    EXPECT_FALSE(on.at("chbEmpaquetarDatos"));
    EXPECT_TRUE(on.at("BtnPassword"));
    EXPECT_FALSE(on.at("BtnEliminarPassword"));
    // The reset button needs both tsApariencia and tsFuentes in front. The inner page alone is not
    // enough, as the second call shows by adding the outer one.
    EXPECT_FALSE(on.at("BtnInicializarFuentes"));
    // The same values again, with only the pages and the password changed, so every difference
    // from the first call comes from those two.
    on = EnabledStates(values, {"tsApariencia", "tsFuentes"}, true);
    EXPECT_TRUE(on.at("gbPassword"));
    EXPECT_FALSE(on.at("BtnPassword"));
    EXPECT_TRUE(on.at("BtnInicializarFuentes"));
    EXPECT_FALSE(on.at("BtnInicializarColores"));
    EXPECT_EQ(PasswordButtonCaption(true), "Mod&ifier le mot de passe");
    EXPECT_EQ(PasswordButtonCaption(false), "Mot de passe");
}

// The factor is the amount of foreign currency for one unit of the local one: 100 euros give 100 *
// 6.55957 = 655.957 francs.
TEST_F(OptionsDialogRules, TheEuroPairOffersTheTablesRate) {
    const auto offer = CurrencyOffer("Euros", "Francs");
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->Symbol, "Fr");
    EXPECT_EQ(offer->Decimals, 2);
    EXPECT_DOUBLE_EQ(offer->Factor, 6.55957);
    EXPECT_EQ(offer->Question, "Désirez-vous que le programme assigne automatiquement les valeurs pour convertir la "
                               "devise locale (Euros) en devise étrangère (Francs) ?");
    const auto back = CurrencyOffer("Lires", "EUROS");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Symbol, "€");
    EXPECT_EQ(back->Decimals, 2);
    // With the euro as the foreign currency the rate is turned round: 1 / 1936.27, so that 1936.27
    // lire give one euro.
    EXPECT_DOUBLE_EQ(back->Factor, 1 / 1936.27);
    // No offer is made for the euro against itself in another case, for a pair without the euro,
    // or for a currency the table does not hold.
    EXPECT_FALSE(CurrencyOffer("Euros", "euros"));
    EXPECT_FALSE(CurrencyOffer("Francs", "Lires"));
    EXPECT_FALSE(CurrencyOffer("Euros", "Dollars"));
    // The factor's text reads back as the same number.
    double read = 0;
    // The text goes into an edit field and is parsed again on writing, so digits lost here would
    // change the stored rate.
    EXPECT_TRUE(TryStrToFloat(FactorText(6.55957), read));
    EXPECT_DOUBLE_EQ(read, 6.55957);
}

TEST_F(OptionsDialogRules, RemovingThePasswordClearsEveryUseOfIt) {
    auto record = Defaults();
    // The store writes into record_, so the copy has to come after this call; otherwise the record
    // under test would hold no password to remove.
    store_.StorePassword("secret");
    std::memcpy(record.get(), record_.get(), TOptionRecord::Size);
    // All nine flags are set first, so that a false afterwards can only be the work of
    // RemovePassword.
    for (packed::Bool* field : {&record->chbEmpaquetarDatos, &record->chbPasswordGeneral, &record->chbPasswordRestaurar,
                                &record->chbPasswordOpciones, &record->chbPasswordSeguridad, &record->chbPasswordVerMsgRed,
                                &record->chbPasswordAvisos, &record->chbPasswordPasswords, &record->chbPasswordCampos})
        *field = true;
    RemovePassword(*record);
    EXPECT_FALSE(record->PasswordStored);
    // The same list without chbPasswordSeguridad: eight flags must be cleared and the ninth must
    // be left alone.
    for (const packed::Bool* field : {&record->chbEmpaquetarDatos, &record->chbPasswordGeneral,
                                      &record->chbPasswordRestaurar, &record->chbPasswordOpciones,
                                      &record->chbPasswordVerMsgRed, &record->chbPasswordAvisos,
                                      &record->chbPasswordPasswords, &record->chbPasswordCampos})
        EXPECT_FALSE(*field);
    // The security page's own password stays as it was.
    EXPECT_TRUE(record->chbPasswordSeguridad);
}

// Only the name and the character set are passed on. The size of 11, the bold style and the colour
// of the general font stay with it, and the other screen font keeps its own.
TEST_F(OptionsDialogRules, TheGeneralFontGoesToTheScreenFontsOnly) {
    TOptionsValues values = LoadValues(*defaults_, kContext);
    values.Fonts["edFontForms"] = {"DejaVu Sans", 11, fsBold, 0x800000, 0};
    // Copied before the call, because PropagateGeneralFont changes the values in place and a
    // reference would show the new font.
    const TFontValue info = values.Fonts.at("edFontInfo");
    const TFontValue printer = values.Fonts.at("edFontImp");
    PropagateGeneralFont(values);
    EXPECT_EQ(values.Fonts.at("edFontInfo").Name, "DejaVu Sans");
    EXPECT_EQ(values.Fonts.at("edFontInfo").Charset, 0);
    EXPECT_EQ(values.Fonts.at("edFontInfo").Size, info.Size);
    EXPECT_EQ(values.Fonts.at("edFontInfo").Style, info.Style);
    EXPECT_EQ(values.Fonts.at("edFontInfo").Color, info.Color);
    EXPECT_EQ(values.Fonts.at("edFontImp"), printer);
    // The text begins with a blank, which is part of what is expected, and gives only the name and
    // the size.
    EXPECT_EQ(FontText({"DejaVu Sans", 11}), " DejaVu Sans, 11");
}

}  // namespace
}  // namespace vesora
