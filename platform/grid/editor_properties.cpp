// Editor properties and their registry by class name.
#include "platform/grid/editor_properties.h"

#include <map>

#include "platform/os/text_case.h"

namespace vesora::grid {

namespace {

// Maps class names to factories for editor properties and finds the combo item that belongs to a
// value. Names are compared through AnsiCompareText, so lookup, registration and replacement
// follow the same rule for equal names. RegisterEditorProperties and CreateEditorProperties share
// the one map that Registry holds.
struct TCaseless {
    bool operator()(const std::string& a, const std::string& b) const { return AnsiCompareText(a, b) < 0; }
};

std::map<std::string, TEditorFactory, TCaseless>& Registry() {
    // Built on the first call, so registering from another file's static initialisation finds the
    // map ready.
    static std::map<std::string, TEditorFactory, TCaseless> registry = {
        {"TTextEditProperties", [] { return std::make_shared<TTextProperties>(); }},
        {"TMaskEditProperties", [] { return std::make_shared<TMaskProperties>(); }},
        {"TImageComboBoxProperties", [] { return std::make_shared<TImageComboProperties>(); }},
        {"TImageProperties", [] { return std::make_shared<TImageProperties>(); }},
        {"TMemoProperties", [] { return std::make_shared<TMemoProperties>(); }},
        {"TButtonEditProperties", [] { return std::make_shared<TButtonEditProperties>(); }},
    };
    return registry;
}

}  // namespace

const TImageComboItem* TImageComboProperties::ItemOf(const Variant& value) const {
    for (const TImageComboItem& item : Items) {
        if (value.IsClear() || item.Value.IsClear()) {
            // A cleared value matches a cleared item and no other.
            if (value.IsClear() && item.Value.IsClear()) return &item;
            continue;
        }
        try {
            // One boolean side is enough to compare by truth. A pair that cannot be converted or
            // compared throws, and the search goes on with the next item.
            if (value.VarType() == TVarType::varBoolean || item.Value.VarType() == TVarType::varBoolean) {
                if (value.AsBoolean() == item.Value.AsBoolean()) return &item;
            } else if (VarCompareValue(item.Value, value) == 0) {
                return &item;
            }
        } catch (...) {
        }
    }
    return nullptr;
}

TMemoButtonProperties::TMemoButtonProperties() {
    // The base constructor has already added one button, so front exists.
    Buttons.front().Kind = TEditButtonKind::Glyph;
    HideCursor = true;
}

void RegisterEditorProperties(const std::string& className, TEditorFactory factory) {
    // A name already present gets the new factory in place of its old one, built-in names
    // included.
    Registry()[className] = std::move(factory);
}

TEditorPropertiesPtr CreateEditorProperties(const std::string& className) {
    const auto found = Registry().find(className);
    return found == Registry().end() ? nullptr : found->second();
}

}  // namespace vesora::grid
