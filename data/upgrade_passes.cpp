// The data passes of the structure upgrade, record by record.
#include "data/upgrade_passes.h"

#include <cstdio>
#include <vector>

#include "data/scope_exit.h"
#include "foundation/grid_memo.h"
#include "foundation/text_lines.h"
#include "foundation/recurrence/recurrency_handler.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/utf8_text.h"
#include "platform/os/utf8_well_formed.h"

namespace vesora::UpgradePasses {

namespace {

using VersionSteps::TPass;

// An older one-hour alarm stops after this many occurrences without an end.
constexpr const char* kHourlyCount = ";COUNT=10";
// Indexed by DiaSemana; the leading semicolon lets an entry be appended to a rule as it is.
constexpr const char* kWeekdays[] = {";BYDAY=MO", ";BYDAY=TU", ";BYDAY=WE", ";BYDAY=TH",
                                     ";BYDAY=FR", ";BYDAY=SA", ";BYDAY=SU"};

// An interval of 1 is what a rule means without the part, so 1 is left out, as are 0 and negative
// values; 3 gives ";INTERVAL=3".
std::string Interval(int periodo) { return periodo >= 2 ? ";INTERVAL=" + std::to_string(periodo) : ""; }

// yyyymmddThhnnss, every part after the year on two digits.
std::string UntilText(TDateTime value) {
    int year, month, day, hour, minute, second, ms;
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, minute, second, ms);
    char text[32];
    // 2 March 2005 at 09:05 gives 20050302T090500. Milliseconds are dropped, and no zone suffix is
    // written, so the time reads as local.
    std::snprintf(text, sizeof text, "%d%02d%02dT%02d%02d%02d", year, month, day, hour, minute, second);
    return text;
}

// The last moment a series may reach.
TDateTime CalendarEnd() { return EncodeDate(9999, 12, 31) + EncodeTime(23, 59, 59, 0); }

// The memo of one record as the memo readers see it.
class TOneMemo : public GridMemoNoDevExp::TMemoDataset {
public:
    explicit TOneMemo(std::string text) : text_(std::move(text)) {}
    bool Active() const override { return true; }
    int RecNo() const override { return 1; }
    bool Editing() const override { return false; }
    // The field name is ignored: whichever memo the reader asks for, it gets the one text held
    // here.
    std::string GetMemo(const std::string&) const override { return text_; }
    void SetMemo(const std::string&, const std::string& text) override { text_ = text; }
    std::string DisplayLabel(const std::string& fieldName) const override { return fieldName; }

private:
    std::string text_;
};

// A multi-value memo with protected cells: its lines per row and the lines
// (from 1) that were stored enciphered.
struct TProtectedMemo {
    const char* Field;
    int LinesPerRow;
    std::vector<int> Protected;
};

// Whether deciphered bytes are text a user typed: valid UTF-8 without control
// characters. A key that does not fit a cell gives anything but that.
bool IsTypedText(const std::string& text) {
    // Must come first, since the loop below steps through the text by the length of each decoded
    // character.
    if (!IsWellFormedUtf8(text)) return false;
    for (std::size_t i = 0; i < text.size();) {
        const TUtf8Char c = DecodeUtf8(text, i);
        if (c.CodePoint < 0x20 && c.CodePoint != '\t') return false;
        i += c.Length;
    }
    return true;
}

// The memo's lines with the protected cells deciphered; a cell that does not
// decipher to text keeps its stored text (and is counted), so that nothing
// is lost.
std::vector<std::string> PlainLines(const std::string& stored, const TProtectedMemo& memo, int& undeciphered) {
    std::vector<std::string> lines = UtilSistema::SplitTextLines(stored);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        // The position within the row, from 1: with 5 lines per row, index 7 gives 7 % 5 + 1 = 3,
        // the third line of the second row.
        const int line = static_cast<int>(k % static_cast<std::size_t>(memo.LinesPerRow)) + 1;
        if (lines[k].empty() || std::find(memo.Protected.begin(), memo.Protected.end(), line) == memo.Protected.end())
            continue;
        bool failed = false;
        std::vector<std::string> cell;
        // Each cell is handed to the reader alone, as a memo of a single line, so a cell that
        // fails does not affect its neighbours. Errors arrive through the callback and only set
        // the flag.
        GridMemoNoDevExp::ReadMemoAll(TOneMemo(lines[k]), memo.Field, 1, {1}, cell,
                                      [&failed](const std::exception&, const std::string&) { failed = true; });
        // A wrong key may produce bytes without raising an error, so the result is also checked
        // for being text before it replaces the stored line.
        if (failed || cell.empty() || !IsTypedText(cell.front())) {
            ++undeciphered;
            continue;
        }
        lines[k] = cell.front();
    }
    return lines;
}

// Protected cells of the memos are stored plain from now on.
void PlainMemos(TDataSet& table, const std::vector<TProtectedMemo>& memos, int& undeciphered) {
    // A record whose memos are all NULL is left without an edit or a post. For the others, RunPass
    // must have switched column protection on, or the cells would not be deciphered.
    bool any = false;
    for (const TProtectedMemo& memo : memos) any = any || !table.FieldByName(memo.Field)->IsNull();
    if (!any) return;
    table.Edit();
    for (const TProtectedMemo& memo : memos) {
        TField& field = *table.FieldByName(memo.Field);
        if (field.IsNull()) continue;
        const std::vector<std::string> lines = PlainLines(field.AsString(), memo, undeciphered);
        if (lines.empty()) continue;
        std::string text;
        // Every line gets a line end, the last one too, and cells that could not be deciphered go
        // back as they were, so the number of lines per row stays intact.
        for (const std::string& line : lines) text += line + "\r\n";
        field.SetAsString(text);
    }
    table.Post();
}

TField& F(TDataSet& table, const char* name) { return *table.FieldByName(name); }

// Writes a SeriesBounds result into the current record, which the caller must already have put in
// edit mode and posts afterwards. An empty rule clears its field, so a rule that moved to the
// other field does not remain in both.
void SetBounds(TDataSet& table, const TSeriesBounds& bounds) {
    auto setText = [&](const char* name, const std::string& text) {
        if (text.empty())
            F(table, name).Clear();
        else
            F(table, name).SetAsString(text);
    };
    setText("mRecurrencia", bounds.Rule);
    setText("mRecurrenciaBk", bounds.RuleBk);
    // Without an expansion, the times in bounds are not used: they went through AsDateTime, which
    // cannot express an empty field, so the stored values are copied instead.
    if (bounds.Expanded) {
        F(table, "MinTime").SetAsDateTime(bounds.MinTime);
        F(table, "MaxTime").SetAsDateTime(bounds.MaxTime);
    } else {
        // An empty start or end stays empty.
        F(table, "MinTime").SetValue(F(table, "FechaIniActual").Value());
        F(table, "MaxTime").SetValue(F(table, "FechaFinActual").Value());
    }
}

// Copies the single-value fields into their memos. Mail and web addresses are placed after a
// carriage return, and an empty one leaves its memo untouched.
void ContactAddresses(TDataSet& t) {
    t.Edit();
    F(t, "mDireccion").SetValue(F(t, "Direccion").Value());
    if (const std::string mail = F(t, "eMail").AsString(); !mail.empty()) F(t, "meMail").SetAsString("\r" + mail);
    if (const std::string web = F(t, "Web").AsString(); !web.empty()) F(t, "mWeb").SetAsString("\r" + web);
    t.Post();
}

// Pads the text with '0' up to the field's size, counted in characters rather than bytes: a size
// of 10 and the text "11" add eight zeros. A text already long enough returns before Edit, which
// also keeps the unsigned subtraction from wrapping round.
void CategoryFill(TDataSet& t) {
    TField& field = F(t, "ATRIBUTOS");
    std::string text = field.AsString();
    const std::size_t size = static_cast<std::size_t>(field.Size());
    const std::size_t length = Utf8Length(text);
    if (length >= size) return;
    text.append(size - length, '0');
    t.Edit();
    field.SetAsString(text);
    t.Post();
}

// A TDateTime counts days, so adding the date and the time of day gives the moment, and 1.0 /
// 1440.0 is one minute: an alarm at 09:00 ends at 09:01. AlarmRecurrence reads both fields, so
// this must have run before it.
void AlarmActualTimes(TDataSet& t) {
    t.Edit();
    const TDateTime start = F(t, "Fecha").AsDateTime() + F(t, "Hora").AsDateTime();
    F(t, "FechaIniActual").SetAsDateTime(start);
    F(t, "FechaFinActual").SetAsDateTime(start + 1.0 / 1440.0);
    t.Post();
}

void AlarmRecurrence(TDataSet& t) {
    t.Edit();
    // Read before it is overwritten below, where all recurring kinds become 1. The pass must
    // therefore run only once over a table: afterwards each recurring alarm would be taken for an
    // hourly one.
    const int tipo = F(t, "Tipo").AsInteger();
    TField& end = F(t, "FechaFin");
    const std::string rule = AlarmRule(tipo, F(t, "Periodo").AsInteger(), F(t, "DiaSemana").AsInteger(),
                                       end.IsNull() ? std::nullopt : std::optional<TDateTime>(end.AsDateTime()));
    if (tipo > 0) F(t, "Tipo").SetAsInteger(1);
    SetBounds(t, SeriesBounds(tipo > 0, F(t, "FActivo").AsBoolean(), rule, F(t, "mRecurrenciaBk").AsString(),
                              F(t, "FechaIniActual").AsDateTime(), F(t, "FechaFinActual").AsDateTime()));
    t.Post();
}

// Turns plain dates into moments of a working day, starts at 08:00 and ends at 18:00. The hours
// are added to what is stored, so a second run would add them again.
void TaskDates(TDataSet& t) {
    t.Edit();
    // Empty dates stay empty: an hour is added to dates only.
    auto addHour = [&](const char* name, int hour) {
        TField& field = F(t, name);
        // Dividing by 24.0 matters: with integers, 8 / 24 would be 0 and no hour would be added.
        if (!field.IsNull()) field.SetAsDateTime(field.AsDateTime() + hour / 24.0);
    };
    addHour("FechaEspIni", 8);
    addHour("FechaEspFin", 18);
    addHour("FechaIni", 8);
    addHour("FechaFin", 18);
    // State 2 is "Finie" in ValueLists: a finished task takes its actual dates, others the
    // expected ones. The copy comes after addHour, so it includes the hours.
    const bool finished = F(t, "Estado").AsInteger() == 2;
    F(t, "FechaIniActual").SetValue(F(t, finished ? "FechaIni" : "FechaEspIni").Value());
    F(t, "FechaFinActual").SetValue(F(t, finished ? "FechaFin" : "FechaEspFin").Value());
    t.Post();
}

// Only states 0 and 1 (waiting, under way) keep a live series; for the others SeriesBounds sets
// the rule aside. It needs the FechaIniActual and FechaFinActual that TaskDates fills.
void TaskRecurrence(TDataSet& t) {
    t.Edit();
    const bool periodic = F(t, "Tipo").AsInteger() == 1;
    std::string rule = F(t, "mRecurrencia").AsString();
    if (periodic) rule = TaskRule(F(t, "UnidadPeriodo").AsInteger(), F(t, "Periodo").AsInteger());
    const int estado = F(t, "Estado").AsInteger();
    SetBounds(t, SeriesBounds(periodic, estado == 0 || estado == 1, rule, F(t, "mRecurrenciaBk").AsString(),
                              F(t, "FechaIniActual").AsDateTime(), F(t, "FechaFinActual").AsDateTime()));
    t.Post();
}

void CardLinks(TDataSet& t) {
    t.Edit();
    F(t, "mVinculo").SetValue(F(t, "Valor").Value());
    t.Post();
}

}  // namespace

// Builds the rule in a fixed order, end last. Kind 4 with period 2, day 0 and an end on 2 March
// 2005 at 09:05 gives RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO;UNTIL=20050302T090500.
std::string AlarmRule(int tipo, int periodo, int diaSemana, std::optional<TDateTime> fechaFin) {
    std::string rule;
    switch (tipo) {
        // Whole hours only: 180 minutes give an interval of 3, while anything below 120 gives a
        // plain hourly rule.
        case 1: rule = "RRULE:FREQ=HOURLY" + Interval(periodo / 60); break;
        case 2: rule = "RRULE:FREQ=DAILY" + Interval(periodo); break;
        case 3: rule = "RRULE:FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR"; break;
        case 4:
            rule = "RRULE:FREQ=WEEKLY" + Interval(periodo);
            // A day outside 0 to 6 would read past the array; such an alarm gets a weekly rule
            // without a weekday.
            if (diaSemana >= 0 && diaSemana <= 6) rule += kWeekdays[diaSemana];
            break;
        case 5: rule = "RRULE:FREQ=MONTHLY" + Interval(periodo); break;
        case 6: rule = "RRULE:FREQ=YEARLY" + Interval(periodo); break;
        default: break;
    }
    // COUNT and UNTIL may not stand in the same rule, so the occurrence limit is added only when
    // there is no end.
    if (!fechaFin)
        rule += tipo == 1 ? kHourlyCount : "";
    else
        rule += ";UNTIL=" + UntilText(*fechaFin);
    return rule;
}

// Unit 2 with period 3 gives RRULE:FREQ=MONTHLY;INTERVAL=3. No end is added, so the series is
// open.
std::string TaskRule(int unidadPeriodo, int periodo) {
    static const char* const frequencies[] = {"RRULE:FREQ=DAILY", "RRULE:FREQ=WEEKLY", "RRULE:FREQ=MONTHLY",
                                              "RRULE:FREQ=YEARLY"};
    std::string rule = unidadPeriodo >= 0 && unidadPeriodo <= 3 ? frequencies[unidadPeriodo] : "";
    return rule + Interval(periodo);
}

TSeriesBounds SeriesBounds(bool recurring, bool active, const std::string& rule, const std::string& ruleBk,
                           TDateTime start, TDateTime end) {
    TSeriesBounds bounds{.MinTime = start, .MaxTime = end};
    if (!recurring) return bounds;
    if (!active) {
        // Rule stays empty, and the rule passed in replaces whatever was kept aside before.
        bounds.RuleBk = rule;
        return bounds;
    }
    // A series kept aside comes back when it has no rule of its own.
    bounds.Rule = rule.empty() ? ruleBk : rule;
    TRecurrencyHandler handler;
    handler.Recurrency = bounds.Rule;
    handler.StartTime = start;
    handler.EndTime = end;
    // Gives a series without an end a last moment to stop at. All inputs must be set before
    // Generate, and the bounds are read only after it.
    handler.GenerationLimit = CalendarEnd();
    handler.Generate();
    bounds.Expanded = true;
    bounds.MinTime = handler.MinTime();
    bounds.MaxTime = handler.MaxTime();
    return bounds;
}

void RunPass(TPass pass, TDataSet& table, const std::string& tableName, const TLogLine& log) {
    int undeciphered = 0;
    std::vector<TProtectedMemo> memos;
    // Each entry gives the memo field, its lines per row and the protected lines in a row. Passes
    // without an entry leave the list empty and the protection switch alone.
    if (pass == TPass::ContactMemos) memos = {{"mPasswords", 5, {3, 4, 5}}, {"mBancos", 4, {3, 4}}};
    if (pass == TPass::CardMemos) memos = {{"mConfidencial", 4, {3, 4}}};
    // The memo readers decipher protected cells only while the switch is on.
    const bool protectedMemos = !memos.empty();
    if (protectedMemos) GridMemoNoDevExp::fProteccionColumnas = true;
    // Set up before Open so that it also runs when a record fails. A dataset still in dsEdit then
    // holds a half-converted record, which is cancelled before closing. The protection switch is
    // global, so it must not stay on after the pass.
    TAtExit finish([&] {
        if (protectedMemos) GridMemoNoDevExp::fProteccionColumnas = false;
        if (table.State() == dsEdit) table.Cancel();
        table.Close();
    });
    table.Open();
    for (table.First(); !table.Eof(); table.Next()) {
        switch (pass) {
            case TPass::ContactAddresses: ContactAddresses(table); break;
            case TPass::ContactMemos:
            case TPass::CardMemos: PlainMemos(table, memos, undeciphered); break;
            case TPass::CategoryFill: CategoryFill(table); break;
            case TPass::AlarmActualTimes: AlarmActualTimes(table); break;
            case TPass::AlarmRecurrence: AlarmRecurrence(table); break;
            case TPass::TaskDates: TaskDates(table); break;
            case TPass::TaskRecurrence: TaskRecurrence(table); break;
            case TPass::CardLinks: CardLinks(table); break;
        }
    }
    // Reached only when the whole table was walked; the count covers all its records. An empty log
    // function is allowed and drops the message.
    if (undeciphered > 0 && log)
        log(tableName + " : " + std::to_string(undeciphered) +
            " cellule(s) protégée(s) n'ont pas pu être déchiffrées et gardent leur texte enregistré.");
}

}  // namespace vesora::UpgradePasses
