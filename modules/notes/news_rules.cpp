// Filters, purges, validation and report texts of the news. Month and year
// steps are calendar steps: one month before 31 March is the last day of
// February, one year before 29 February is 28 February.
#include "modules/notes/news_rules.h"

#include <algorithm>
#include <cmath>

#include "foundation/date_texts.h"
#include "foundation/util_vdb.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/formatting.h"

namespace vesora::Noticias {
namespace {

// Drops the time of day and adds the quotes the filters and statements need: 31 May 2012 at 18:00
// gives '2012-05-31'.
std::string Quoted(TDateTime date) {
    return "'" + UtilVdb::DateToSqlText(std::floor(date)) + "'";
}

std::string Since(TDateTime date) {
    return "(FECHA >= " + Quoted(date) + ")";
}

}  // namespace

// A text's position is its item number in FilterFor and the number the window saves as the chosen
// filter. Reordering the list would give saved choices another meaning, and its length must stay
// equal to kFilterCount.
const std::vector<std::string>& FilterTexts() {
    static const std::vector<std::string> texts = {
        "Informations qui expirent",
        "Informations qui n'expirent pas",
        "Informations expirées",
        "Informations expirant dans une semaine",
        "Informations du jour",
        "Informations des deux derniers jours",
        "Informations des trois derniers jours",
        "Informations de la dernière semaine",
        "Informations des quinze derniers jours",
        "Informations du mois dernier",
        "Informations des deux derniers mois",
        "Informations des trois derniers mois",
        "Informations des six derniers mois",
        "Informations de l'année dernière",
    };
    return texts;
}

// The day ranges count today as one of the days: on 15 June, item 5 starts at 14 June and item 6
// at 13 June. Item 7 goes back seven full days, to 8 June.
std::string FilterFor(int item, TDateTime today) {
    today = std::floor(today);
    switch (item) {
        case 0: return "not (Caducidad IS NULL)";
        case 1: return "(Caducidad IS NULL)";
        case 2: return "Caducidad < " + Quoted(today);
        // The strict comparison with today + 8 includes the seventh day ahead: on 1 June the limit
        // is 9 June, so an item expiring on 8 June passes.
        case 3: return "Caducidad < " + Quoted(today + 8);
        case 4: return "(FECHA = " + Quoted(today) + ")";
        case 5: return Since(today - 1);
        case 6: return Since(today - 2);
        case 7: return Since(today - 7);
        case 8: return Since(today - 15);
        case 9: return Since(UtilSistema::AddMonths(-1, today));
        case 10: return Since(UtilSistema::AddMonths(-2, today));
        case 11: return Since(UtilSistema::AddMonths(-3, today));
        case 12: return Since(UtilSistema::AddMonths(-6, today));
        case 13: return Since(UtilSistema::AddYears(-1, today));
        default: return "";
    }
}

// An item that expires today stays until tomorrow because the comparison is strict. One without an
// expiry stays too, as a null date never satisfies an SQL comparison.
std::string PurgeStatement(TDateTime today) {
    return "delete from BdNoticias where fBorrar and Caducidad < " + Quoted(today);
}

// Uses the same day limit as the purge but ignores fBorrar, so expired items that were merely to
// be deactivated go as well.
std::string DeleteExpiredStatement(TDateTime today) {
    return "delete from BdNoticias where Caducidad < " + Quoted(today);
}

// Returns the first failure in field order, with the field that should get the focus. Days are
// compared whole: an item dated today at 23:00 is accepted at 9:00, and an expiry on the item's
// own date is accepted.
TNewsCheck ValidateNews(const std::string& description, std::optional<TDateTime> date,
                        std::optional<TDateTime> expiry, TDateTime today) {
    const std::string empty = "On ne peut pas laisser ce champ vide";
    // A description of blanks and tabs counts as empty.
    if (description.find_first_not_of(" \t") == std::string::npos) return {TNewsField::Description, empty};
    if (!date) return {TNewsField::Date, empty};
    if (std::floor(*date) > std::floor(today))
        return {TNewsField::Date, "On ne peut pas mettre une date postérieure à celle d'aujourd'hui"};
    if (expiry && std::floor(*expiry) < std::floor(*date))
        return {TNewsField::Expiry,
                "La date d'expiration ne peut pas être antérieure à la date de l'information"};
    return {};
}

std::string EditorCaption(int mode, bool copying) {
    switch (mode) {
        case 0: return "Afficher Information";
        case 1: return "Éditer Information";
        case 2: return copying ? "Copier Information" : "Ajouter Information";
        case 3: return "Supprimer Information";
        default: return "";
    }
}

// Walks the rows the filter lets through and then returns to the starting row. A closed table, or
// one without a dated row, gives no range. Controls are enabled again on the exception path too,
// or they would stay frozen.
std::optional<TDateRange> AvailableDates(TDataSet& news) {
    if (!news.Active()) return std::nullopt;
    const TBookmark position = news.GetBookmark();
    news.DisableControls();
    std::optional<TDateRange> range;
    try {
        for (news.First(); !news.Eof(); news.Next()) {
            const TField& field = *news.FieldByName("Fecha");
            if (field.IsNull()) continue;
            const TDateTime date = std::floor(field.AsDateTime());
            // The first dated row sets both ends. Days 12, 5 and 20 give 12-12, then 5-12, then
            // 5-20.
            if (!range) range = TDateRange{date, date};
            range->First = std::min(range->First, date);
            range->Last = std::max(range->Last, date);
        }
    } catch (...) {
        news.EnableControls();
        throw;
    }
    // The cursor goes back before the controls are enabled, so they do not follow the walk to the
    // end of the table.
    if (news.BookmarkValid(position)) news.GotoBookmark(position);
    news.EnableControls();
    return range;
}

// Both limits are included. The brackets round the current filter keep its own operators from
// mixing with the added AND: a filter A OR B becomes (A OR B) AND (the range). The closing bracket
// is already part of the range text.
std::string NarrowedFilter(const std::string& currentFilter, TDateTime start, TDateTime end) {
    const std::string range = "FECHA >= " + Quoted(start) + " AND FECHA <= " + Quoted(end) + ")";
    return currentFilter.empty() ? "(" + range : "(" + currentFilter + ") AND (" + range;
}

// The range and the summary mark are appended independently, so a title can carry both, either or
// neither.
std::string ReportTitle(const std::string& filterText, const std::optional<TDateRange>& range, bool summary) {
    std::string title = filterText.empty() ? "Rapport des Informations" : "Liste de " + filterText;
    if (range) title += " (du " + DateToStr(range->First) + " au " + DateToStr(range->Last) + ")";
    if (summary) title += " (résumé)";
    return title;
}

}  // namespace vesora::Noticias
