// Styles of the grid library: a style gives text colour, background colour
// and boldness (each optional); a style sheet is a named set of styles for
// one kind of component (table views or record views), kept in a style
// repository that forms share. A view's own style of an element wins over
// its style sheet's.
#pragma once

#include <QColor>
#include <QObject>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesora::grid {

struct TGridStyle {
    std::optional<QColor> TextColor;
    std::optional<QColor> Color;
    bool Bold = false;
};
using TGridStylePtr = std::shared_ptr<TGridStyle>;

// The elements of a table view that take a style.
struct TTableViewStyles {
    TGridStylePtr Content;
    TGridStylePtr Header;
    TGridStylePtr Footer;
    TGridStylePtr Group;
    TGridStylePtr Preview;
    TGridStylePtr Selection;
};

// The elements of a record view that take a style.
struct TRecordViewStyles {
    TGridStylePtr Content;
    TGridStylePtr Header;
    TGridStylePtr Category;
};

enum class TStyleSheetKind { TableView, RecordView };

struct TGridStyleSheet {
    std::string Name;
    int Tag = 0;
    TStyleSheetKind Kind = TStyleSheetKind::TableView;
    TTableViewStyles Table;
    TRecordViewStyles Record;
};
using TGridStyleSheetPtr = std::shared_ptr<TGridStyleSheet>;

// A form's or the program's collection of style sheets.
class TGridStyleRepository : public QObject {
public:
    using QObject::QObject;
    std::vector<TGridStyleSheetPtr> StyleSheets;
};

// The first style that is set, else nullptr.
inline const TGridStyle* EffectiveStyle(const TGridStylePtr& own, const TGridStylePtr& sheet) {
    if (own) return own.get();
    return sheet.get();
}

}  // namespace vesora::grid
