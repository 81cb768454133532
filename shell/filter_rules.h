// The conditions the filter dialogs build: the general filter compares the
// typed text with one field or with every field of a module's dataset and
// adds the special tests (notes, history, documents, image, linked contact);
// the category filter tests positions of a contact's ATRIBUTOS text. The
// result is a where-clause condition in the engine's dialect that the module
// window adds to its query.
//
// Typed text never changes the statement: it enters a like pattern escaped
// under an ESCAPE clause, a quoted text with its quotes doubled, and numbers,
// dates and times as the program writes the value they convert to. A text a
// field's kind does not accept skips that field.
#pragma once

#include <string>
#include <vector>

#include "platform/db/db_types.h"

namespace vesora::PedirFiltro {

// The field kinds, numbered as the dialog's rules number them.
enum class TFilterKind { Text, Integer, Float, Currency, Date, DateTime, Time, YesNo, Memo, Other };

struct TFilterField {
    std::string FieldName;
    std::string DisplayLabel;
    TFieldType DataType = ftUnknown;
    bool ShownAsCurrency = false;  // a float field displayed as an amount
    std::string TypeName;          // the type's display name ("Chaîne de texte"...)
};

TFilterKind FilterKindOf(const TFilterField& field);

// The comparisons of rgOperacion, by index.
enum TFilterOperation { foEqual, foLess, foLessOrEqual, foGreater, foGreaterOrEqual };
// Where the text stands in a text field (rgPosTexto), used with foEqual.
enum TTextPosition { tpAnywhere, tpExact, tpStart, tpEnd };

// The dialog's choices. Field 0 is "Sur tous les champs"; field n is
// Fields[n - 1]. A special box counts only when it is checked and enabled.
struct TFilterChoice {
    int FieldIndex = 0;
    std::string Text;
    bool CaseSensitive = false;
    TFilterOperation Operation = foEqual;
    TTextPosition Position = tpAnywhere;
    bool NoMemoFields = false;
    bool NotSelected = false;
    bool Notes = false;
    bool History = false;
    bool RtfDocument = false;
    bool Spreadsheet = false;
    bool EmbeddedDocument = false;
    bool Image = false;
    bool LinkedContact = false;
};

// What the dialog knows of the dataset beside its field list.
struct TFilterDataSet {
    std::vector<TFilterField> Fields;  // without the "all fields" entry
    std::string NotesFieldName = "Notas";
    bool IsHistoryTable = false;  // BdHistorial: no history or embedded-document test
    bool HasContactLink = false;  // the dataset has a field "pContacto"
};

// The condition for the choices, wrapped in parentheses; empty when no field
// accepts the text and no special box is checked (the dialog then warns and
// stays open).
std::string BuildFilterCondition(const TFilterDataSet& dataSet, const TFilterChoice& choice);

// One field's term, empty when the field does not accept the text.
std::string FieldTerm(const TFilterField& field, const TFilterChoice& choice);

// The dialog's caption: "Filtrer " and the module's name in lower case, or
// "Filtrer historique" for the history table of module 0. moduleNames are the
// names by module number (Comun::ModuleNames()).
std::string FilterCaption(const std::vector<std::string>& moduleNames, int moduleNumber, bool isHistoryTable);

// The controls that follow the choices.
struct TFilterControls {
    bool PositionEnabled = true;     // rgPosTexto
    bool NoMemoEnabled = true;       // chbNoCamposMemo
    std::string TypeName;            // PanelTipoCampo
    bool HistoryEnabled = true;      // chbHistorial
    bool EmbeddedEnabled = true;     // chbDocIncrustado
    bool LinkedContactEnabled = false;
    bool OkEnabled = false;
};
TFilterControls FilterControls(const TFilterDataSet& dataSet, const TFilterChoice& choice);

// The category condition: one SUBSTRING test per checked category id, in
// order, joined with AND when all must hold, else OR; empty when none.
std::string BuildCategoryCondition(const std::vector<int>& checkedIds, bool allCategories, bool notSelected);

}  // namespace vesora::PedirFiltro
