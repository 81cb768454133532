// The options dialog's rules, without a widget: which record field each
// control shows, how a control's value goes back into the record, the
// checks that refuse an entry, which controls are enabled, and the small
// rules of its buttons (currency offer, propagated font, removed password).
//
// The dialog's state is a TOptionsValues: one value per control, keyed by
// the control's name, so that the form fills and reads its widgets by name
// and a test drives the rules without a display. Reading a record into values
// and writing the values back changes no byte of the record that the user
// did not change: a field is written only when its value differs, and a
// time or factor whose text was left as shown keeps its stored value.
//
// Numbers never wrap into their field: each is kept within its field's type
// and range (or takes its fallback), and a path longer than its field is a
// validation failure on its control, so nothing is half written.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/options/option_record.h"

namespace vesora::Opciones {

// A font as its edit shows it: " name, size", drawn in the font's style,
// colour and character set.
struct TFontValue {
    std::string Name;
    int Size = 8;
    std::uint8_t Style = 0;
    std::uint32_t Color = 0;
    std::uint8_t Charset = 1;
    bool operator==(const TFontValue&) const = default;
};

struct TOptionsValues {
    // Check boxes and the radio buttons rbHoraNinguna, rbHoraRetrasar, rbHoraFija.
    std::map<std::string, bool> Checks;
    // Check lists, one entry per item.
    std::map<std::string, std::vector<bool>> Lists;
    // Combos and radio groups by item index (-1: none), spin edits by value.
    std::map<std::string, int> Numbers;
    // Edits and editable combos.
    std::map<std::string, std::string> Texts;
    // Lookups by record id (0: none): luPais, cbEventoCumple, cbEventoAviso.
    std::map<std::string, int> Ids;
    std::map<std::string, TFontValue> Fonts;
    std::map<std::string, std::uint32_t> Colors;

    bool Check(const std::string& name) const;
    const std::string& Text(const std::string& name) const;
};

// A page of the dialog by its name, and the page control that holds it.
struct TPagePlace {
    std::string PageControl;
    std::string Page;
};

// The page controls, outermost first, with their pages in order. The five
// remembered page indexes are those of these controls.
struct TPageControl {
    const char* Name;
    std::vector<const char*> Pages;
};
const std::vector<TPageControl>& PageControls();
// The pages to activate, outermost first, to show a control.
std::vector<TPagePlace> PagesOf(const std::string& control);

// What the loader needs beside the record.
struct TLoadContext {
    std::string DataDirectory;   // edDirDatos, expanded
    std::string CurrencySymbol;  // edIdentMoneda, the system's
};

// Options to dialog.
TOptionsValues LoadValues(const TOptionRecord& record, const TLoadContext& context);
// Dialog to options; run only after Validate passed. shown is what
// LoadValues gave when the dialog was filled, so that a time or factor left
// as shown keeps its stored value.
void WriteValues(const TOptionsValues& values, const TOptionsValues& shown, TOptionRecord& record);
// Copies the named controls' values from fresh into values (a reload of
// part of the dialog after a button changed the record).
void CopyControls(const TOptionsValues& fresh, const std::vector<std::string>& names, TOptionsValues& values);
// The controls a button's reload takes from the record.
std::vector<std::string> FontControls();
std::vector<std::string> ColorControls();
std::vector<std::string> SecurityControls();

// The fallbacks of the dialog-to-options mapping, for the tests' tables.
int PlannerAlarmMinutes(const std::string& text);
int TaskMinutes(const std::string& text);
int DayPlannerSlot(const std::string& text);
std::uint8_t PasswordMinutes(const std::string& text);
std::uint16_t PostponedMinutes(const std::string& text);
std::int32_t UdpPort(const std::string& text);
std::int32_t MessageTimeout(const std::string& text);
double ConversionFactor(const std::string& text);

// The result of the checks run on OK.
struct TValidation {
    bool Ok = true;
    // The control that gets the focus; its pages are PagesOf(Control).
    std::string Control;
    // The warning boxes to show, in order (title, text).
    std::vector<std::pair<std::string, std::string>> Messages;
};
TValidation Validate(const TOptionsValues& values);

// The pages shown, to the enabled states.
struct TShownPages {
    std::string Main;        // "tsGeneral" ...
    std::string Appearance;  // "tsFuentes" or "tsColores"
};
// Enabled state of each control the states rule, by name; a control that is
// not named keeps its state.
std::map<std::string, bool> EnabledStates(const TOptionsValues& values, const TShownPages& pages, bool passwordStored);
// BtnPassword's caption.
std::string PasswordButtonCaption(bool passwordStored);

// The text of a font edit.
std::string FontText(const TFontValue& font);
// The general font's name and character set copied into the other screen
// fonts, their sizes, colours and styles kept.
void PropagateGeneralFont(TOptionsValues& values);
// The screen fonts (edited in the screen font dialog) and the printer fonts.
bool IsScreenFont(const std::string& control);

// The currency offer when a name is picked: the question and the values it
// fills, or nothing when the two names do not make one euro pair.
struct TCurrencyOffer {
    std::string Question;
    std::string Symbol;
    int Decimals = 0;
    double Factor = 1;
};
std::optional<TCurrencyOffer> CurrencyOffer(const std::string& own, const std::string& foreign);
// The factor's text as the dialog shows a floating value.
std::string FactorText(double factor);

// BtnEliminarPassword on the record: no password, no encryption and no
// password asked anywhere.
void RemovePassword(TOptionRecord& record);

// The module names of the check lists, the priorities and the other lists
// the dialog fills at creation.
const std::vector<std::string>& ContactReportSections();
std::vector<std::string> ContactNameOrders();

}  // namespace vesora::Opciones
