// What the data module's rules ask of the controls a form hands them: the
// category check boxes of a scroll box, the user-field labels and memos of a
// form, the nodes of a group tree. The forms' Qt adapters live in
// data/forms; tests give small fakes. Controls are numbered from 0 in the
// order the form holds them; every call runs on the main thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vesora {

// The check boxes of a category scroll box, each with a tag that holds the
// category id it stands for.
class TCategoryChecks {
public:
    virtual ~TCategoryChecks() = default;
    virtual int Count() const = 0;
    virtual void SetVisible(int index, bool visible) = 0;
    // The caption is the category's name as the user wrote it.
    virtual void SetCaption(int index, const std::string& caption) = 0;
    virtual int Tag(int index) const = 0;
    virtual void SetTag(int index, int tag) = 0;
    virtual bool Checked(int index) const = 0;
    virtual void SetChecked(int index, bool checked) = 0;
};

// The ten user fields of a form: the label "LblCampoUsr" + n and the
// data-aware memo "mCampoUsuario" + n (n = 1..10), each when the form has it.
class TUserFieldControls {
public:
    virtual ~TUserFieldControls() = default;
    // A report's labels end with ":" (the rule adds it).
    virtual bool IsReport() const = 0;
    // Both return false when the form has no such control.
    virtual bool SetLabelCaption(int n, const std::string& caption) = 0;
    virtual bool BindMemo(int n, const std::string& fieldName) = 0;
};

// A node of a group tree: its group's key and its parent's (none at the top).
struct TGroupNode {
    int Key = 0;
    std::optional<int> Parent;
};

// The nodes of a group tree view, in any order.
class TGroupTreeView {
public:
    virtual ~TGroupTreeView() = default;
    virtual std::vector<TGroupNode> Nodes() const = 0;
};

}  // namespace vesora
