// How a column or a record-view row shows (and edits) its value: plain or
// aligned text, an image combo box (a value shown as a picture and a
// description), a picture, a memo, a text with buttons, a memo with a button.
// Properties are shared by the cells of one column or row. Property classes
// are registered by name, so that a saved layout names the class of a
// column's properties and a restore makes that class again.
#pragma once

#include <QPixmap>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/db_types.h"
#include "platform/db/variant.h"

namespace vesora::ui {
class ImageList;
}

namespace vesora::grid {

enum class TEditorKind { Text, Mask, ImageCombo, Image, Memo, ButtonEdit, MemoButton };
enum class TVerticalAlignment { Top, Center, Bottom };
enum class TEditButtonKind { Ellipsis, Glyph };
// Default: as the row's or column's view says.
enum class TShowEditButtons { Default, Never, Focused, Always };

class TEditorProperties {
public:
    virtual ~TEditorProperties() = default;
    virtual TEditorKind Kind() const = 0;
    virtual std::string ClassName() const = 0;
    virtual std::shared_ptr<TEditorProperties> Clone() const = 0;

    TAlignment Alignment = taLeftJustify;
    TVerticalAlignment VertAlignment = TVerticalAlignment::Top;
    bool ReadOnly = false;
};
using TEditorPropertiesPtr = std::shared_ptr<TEditorProperties>;

template <class TSelf, TEditorKind K>
class TEditorPropertiesOf : public TEditorProperties {
public:
    TEditorKind Kind() const override { return K; }
    std::shared_ptr<TEditorProperties> Clone() const override {
        return std::make_shared<TSelf>(static_cast<const TSelf&>(*this));
    }
};

// A text; Mask keeps a text with its own alignment.
class TTextProperties : public TEditorPropertiesOf<TTextProperties, TEditorKind::Text> {
public:
    std::string ClassName() const override { return "TTextEditProperties"; }
};
class TMaskProperties : public TEditorPropertiesOf<TMaskProperties, TEditorKind::Mask> {
public:
    std::string ClassName() const override { return "TMaskEditProperties"; }
};

struct TImageComboItem {
    int ImageIndex = -1;
    std::string Description;
    Variant Value;
};

class TImageComboProperties : public TEditorPropertiesOf<TImageComboProperties, TEditorKind::ImageCombo> {
public:
    std::string ClassName() const override { return "TImageComboBoxProperties"; }
    const ui::ImageList* Images = nullptr;  // borrowed
    std::vector<TImageComboItem> Items;
    bool ShowDescriptions = true;
    // The item whose value equals value (booleans by truth), else nullptr.
    const TImageComboItem* ItemOf(const Variant& value) const;
};

class TImageProperties : public TEditorPropertiesOf<TImageProperties, TEditorKind::Image> {
public:
    std::string ClassName() const override { return "TImageProperties"; }
    bool Stretch = false;
    std::string GraphicClassName;
};

class TMemoProperties : public TEditorPropertiesOf<TMemoProperties, TEditorKind::Memo> {
public:
    std::string ClassName() const override { return "TMemoProperties"; }
};

struct TEditButton {
    TEditButtonKind Kind = TEditButtonKind::Ellipsis;
    QPixmap Glyph;
    bool Enabled = true;
    bool Visible = true;
};

// A text with buttons beside it; OnButtonClick gets the button's index.
class TButtonEditProperties : public TEditorPropertiesOf<TButtonEditProperties, TEditorKind::ButtonEdit> {
public:
    TButtonEditProperties() { Buttons.push_back({}); }
    std::string ClassName() const override { return "TButtonEditProperties"; }
    std::vector<TEditButton> Buttons;
    std::function<void(int buttonIndex)> OnButtonClick;
    // The text cursor is not shown: the value is read only, the buttons act.
    bool HideCursor = false;
};

// A memo with buttons (one glyph button to begin with); the cursor is hidden.
class TMemoButtonProperties : public TButtonEditProperties {
public:
    TMemoButtonProperties();
    TEditorKind Kind() const override { return TEditorKind::MemoButton; }
    std::string ClassName() const override { return ClassNameOf(); }
    std::shared_ptr<TEditorProperties> Clone() const override {
        return std::make_shared<TMemoButtonProperties>(*this);
    }
    static std::string ClassNameOf() { return "TcxMemoButtonEditProperties"; }
};

// Whether the properties have buttons (button edits and memos with a button).
inline bool HasButtons(const TEditorProperties* properties) {
    return properties != nullptr &&
           (properties->Kind() == TEditorKind::ButtonEdit || properties->Kind() == TEditorKind::MemoButton);
}

// Property classes by name.
using TEditorFactory = std::function<TEditorPropertiesPtr()>;
void RegisterEditorProperties(const std::string& className, TEditorFactory factory);
// A new instance of a registered class, nullptr for an unknown name.
TEditorPropertiesPtr CreateEditorProperties(const std::string& className);

}  // namespace vesora::grid
