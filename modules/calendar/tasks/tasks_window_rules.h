// The rules of the tasks window without a window: its information pages and
// which of them a task fills, the record view's rows, the colours of the
// grid and the record view, the title, the stored task filter and when the
// move to the diary is offered.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/date_time.h"
#include "shell/common_routine_rules.h"

namespace vesora::TasksWindow {

// Information pages, in menu order; the last one collapses the panel.
enum TInfoPage {
    ipTodos,
    ipInfoDetallada,
    ipInfoObjetivo,
    ipNotas,
    ipPlanner,
    ipResponsables,
    ipHistorial,
    ipDocRtf,
    ipHojaCalc,
    ipDocumento,
    ipImagen,
    ipNinguna,
    PageCount
};
// The page's name ("tsTodos" ... "tsNinguna") and its menu item.
const char* PageName(int page);
const char* PageMenuItem(int page);

// The pages a task fills, indexed by page: notes, history, persons in
// charge, document, spreadsheet (hasSheet: the task has a stored one),
// embedded document and picture; the others are never marked.
std::vector<bool> FilledPages(const TMarkFieldReader& read, bool hasSheet);

// The record view: its categories in order, each with its caption and the
// fields of its rows.
struct TRecordViewCategory {
    const char* Caption;
    std::vector<const char*> Fields;
};
const std::vector<TRecordViewCategory>& RecordViewCategories();

// The caption of a calculated field of the tasks query, which has no label
// of its own ("sPrioridad": "Priorité"); empty for the other fields.
const char* CalculatedFieldCaption(std::string_view field);

// Colours are 0x00BBGGRR.
// The colour of a task state: pending purple, started green, finished blue,
// suspended maroon, cancelled black.
std::uint32_t StateColour(int estado);
// The text colour of the grid's cell of a field: the priority in its
// colour, the state in its colour, the days navy below 1 and red from 1,
// the description in the deadline colour; none for the other fields.
std::optional<std::uint32_t> CellColour(std::string_view field, int priority, int estado, int days,
                                        std::uint32_t deadline);
// The record view's row style: the days red and bold above 0 and navy
// below, the priority and state as in the grid, the description in the
// deadline colour and bold; none for the other rows.
struct TRowStyle {
    std::uint32_t Colour = 0;
    bool Bold = false;
};
std::optional<TRowStyle> RecordViewStyle(std::string_view field, int priority, int estado,
                                         std::optional<int> days, std::uint32_t deadline);

// " Gestion de tâches    mardi, 2 février 2027" (with the week number when
// withWeek).
std::string TitleText(bool withWeek, TDateTime today);

// The task filter as the option record keeps it: its index, 255 for none;
// a stored value outside the filters reads as none.
std::uint8_t StoredFilterIndex(std::optional<int> filter);
std::optional<int> FilterFromStored(std::uint8_t stored);

// The move to the diary is offered on a current task that is finished (2)
// or cancelled (4).
inline bool CanMoveToDiary(bool hasRecord, int estado) { return hasRecord && (estado == 2 || estado == 4); }

}  // namespace vesora::TasksWindow
