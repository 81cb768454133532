// A record view: the current record of a data source shown as rows, one per
// field, under category rows that fold. An editor row shows one field with
// its caption; a multi-editor row shows several fields side by side. Rows
// are painted by their editor properties (image combo boxes, pictures,
// memos, texts with buttons); a button click calls its properties'
// handler. The view follows the dataset's current record and never moves it.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/grid/editor_properties.h"
#include "platform/grid/grid.h"
#include "platform/grid/grid_styles.h"

class QTreeView;

namespace vesora {
class TDataSet;
class TDataSource;
class TField;
}  // namespace vesora

namespace vesora::grid {

class TRecordView;
class TRecordViewModel;

enum class TRecordRowKind { Category, Editor, MultiEditor };

// One field a row shows.
struct TRowEditor {
    std::string FieldName;
    std::string Caption;
    TEditorPropertiesPtr Properties;
    bool ReadOnly = false;
    int Width = 0;  // share of the value area; 0: equal shares
};

class TRecordViewRow {
public:
    TRecordViewRow(TRecordView& view, TRecordRowKind kind, std::string name)
        : Name(std::move(name)), view_(view), kind_(kind) {}
    TRecordViewRow(const TRecordViewRow&) = delete;
    TRecordViewRow& operator=(const TRecordViewRow&) = delete;

    TRecordView& View() const { return view_; }
    TRecordRowKind Kind() const { return kind_; }
    TRecordViewRow* Parent() const { return parent_; }
    const std::vector<TRecordViewRow*>& Children() const { return children_; }
    // The place among its parent's rows (or the top rows).
    int Index() const;

    std::string Name;
    std::string Caption;  // categories; editor rows use the editor's caption
    bool Visible = true;
    bool Expanded = true;
    int Tag = 0;
    // Editor rows: the one editor; multi-editor rows: each editor.
    TRowEditor Editor;
    std::vector<TRowEditor> Editors;
    // When buttons show: never, on the focused row, always (Default: as the view says).
    TShowEditButtons ShowEditButtons = TShowEditButtons::Default;

    // The editors the row shows (one for an editor row).
    std::vector<const TRowEditor*> AllEditors() const;
    std::string DisplayCaption() const;

private:
    friend class TRecordView;
    TRecordView& view_;
    TRecordRowKind kind_;
    TRecordViewRow* parent_ = nullptr;
    std::vector<TRecordViewRow*> children_;
};

struct TRecordViewOptions {
    int RowHeaderWidth = 150;
    int ValueWidth = 250;
    bool CellAutoHeight = false;
    bool CellEndEllipsis = false;
    int CellTextMaxLineCount = 0;
    QColor GridLineColor = QColor(192, 192, 192);
    TShowEditButtons ShowEditButtons = TShowEditButtons::Focused;
    bool Editing = true;
    bool Deleting = true;
    bool Inserting = true;
    bool AlwaysShowEditor = false;
    bool CanChangeRecord = true;
    bool RowTracking = true;
    // The data controller's record buffer while in grid mode.
    bool GridMode = false;
    int GridModeBufferCount = 0;
};

// What lies under a point of a record view: the row, and on its value
// area the editor under it.
struct TRecordViewHit {
    TRecordViewRow* Row = nullptr;
    bool ValueCell = false;
    int EditorIndex = -1;
};

class TRecordView : public QWidget {
    Q_OBJECT
public:
    explicit TRecordView(QWidget* parent = nullptr);
    ~TRecordView() override;

    std::string Name() const { return objectName().toStdString(); }

    void SetDataSource(TDataSource* source);
    TDataSource* DataSource() const { return dataSource_; }
    TDataSet* DataSet() const;

    // Rows: a new row at the end of its parent's rows (nullptr: the top).
    TRecordViewRow* CreateRow(TRecordRowKind kind, const std::string& name = {}, TRecordViewRow* parent = nullptr);
    void DeleteRow(TRecordViewRow* row);
    // Moves a row under another parent (nullptr: the top) at a place.
    void MoveRow(TRecordViewRow* row, TRecordViewRow* parent, int index);
    // Every row, depth first in the order shown.
    std::vector<TRecordViewRow*> Rows() const;
    int RowCount() const { return int(rows_.size()); }
    TRecordViewRow* FindRow(const std::string& name) const;
    TRecordViewRow* FindRowByFieldName(const std::string& fieldName) const;
    const std::vector<TRecordViewRow*>& TopRows() const { return top_; }

    TRecordViewOptions Options;
    TRecordViewStyles Styles;
    TGridStyleSheetPtr StyleSheet;
    // The style of an editor row's value, asked at each paint; none keeps
    // the content style.
    std::function<TGridStylePtr(const TRecordViewRow& row)> OnGetContentStyle;
    TLookAndFeel LookAndFeel;

    void BeginUpdate();
    void EndUpdate();
    // Shows the rows and settings again.
    void Changed();

    // The current record's value and text of an editor's field.
    Variant FieldValue(const TRowEditor& editor) const;
    std::string FieldText(const TRowEditor& editor) const;
    // The text an editor shows (an image combo: its item's description).
    std::string EditorText(const TRowEditor& editor) const;
    // The text a row shows, editors joined by " | " (tests, printing).
    std::string RowText(const TRecordViewRow* row) const;
    TRecordViewHit HitTest(const QPoint& viewportPos) const;
    // Opens or folds every category row.
    void FullExpand();
    void FullCollapse();
    // Clicks the button of a row's editor as a user would.
    void ClickButton(TRecordViewRow* row, int editorIndex, int buttonIndex);
    QTreeView* Site() const { return site_; }
    TRecordViewRow* FocusedRow() const;

private:
    class TLink;
    friend class TRecordViewModel;
    friend class TRecordViewDelegate;
    void Refresh();

    TDataSource* dataSource_ = nullptr;
    std::unique_ptr<TLink> link_;
    std::vector<std::unique_ptr<TRecordViewRow>> rows_;
    std::vector<TRecordViewRow*> top_;
    QTreeView* site_ = nullptr;
    TRecordViewModel* model_ = nullptr;
    int updateCount_ = 0;
    bool changed_ = false;
};

}  // namespace vesora::grid
