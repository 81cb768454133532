// The Qt side of the small interfaces the data module's rules take: a
// progress bar, the category check boxes of a scroll box, the user-field
// labels and memos of a form or a report, the nodes of a group tree. Each
// adapter borrows its widgets; they must outlive it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "data/form_controls.h"
#include "foundation/util_vdb.h"

class QCheckBox;
class QProgressBar;
class QTreeWidget;
class QWidget;

namespace vesora {

namespace report {
class TQuickRep;
}

// A progress bar; pending window work runs at each ProcessMessages.
class TQtProgress : public UtilVdb::TProgress {
public:
    explicit TQtProgress(QProgressBar& bar) : bar_(bar) {}
    void SetRange(int minimum, int maximum) override;
    void SetPosition(int position) override;
    int Position() const override;
    int Maximum() const override;
    void ProcessMessages() override;

private:
    QProgressBar& bar_;
};

// The check boxes of a scroll box, in the order the box holds them. A box's
// tag is its "Tag" property; a caption is shown as written ("&" stays).
class TQtCategoryChecks : public TCategoryChecks {
public:
    // Every check box inside the container, in creation order.
    explicit TQtCategoryChecks(QWidget& container);
    int Count() const override;
    void SetVisible(int index, bool visible) override;
    void SetCaption(int index, const std::string& caption) override;
    int Tag(int index) const override;
    void SetTag(int index, int tag) override;
    bool Checked(int index) const override;
    void SetChecked(int index, bool checked) override;

private:
    std::vector<QCheckBox*> boxes_;
};

// The user fields of a form: the label "LblCampoUsr" + n (any widget with a
// text: a QLabel) and the memo "mCampoUsuario" + n, whose "DataField"
// property names the field it shows (a TDBEdit is bound through its own
// data field).
class TQtUserFieldControls : public TUserFieldControls {
public:
    explicit TQtUserFieldControls(QWidget& form) : form_(form) {}
    bool IsReport() const override { return false; }
    bool SetLabelCaption(int n, const std::string& caption) override;
    bool BindMemo(int n, const std::string& fieldName) override;

private:
    QWidget& form_;
};

// The user fields of a report: its labels named "LblCampoUsr" + n get their
// captions; the field each memo "mCampoUsuario" + n prints is kept for the
// report, which fills the memo from it as each record prints.
class TReportUserFieldControls : public TUserFieldControls {
public:
    explicit TReportUserFieldControls(report::TQuickRep& report) : report_(report) {}
    bool IsReport() const override { return true; }
    bool SetLabelCaption(int n, const std::string& caption) override;
    bool BindMemo(int n, const std::string& fieldName) override;
    // The field bound to the memo of that name; empty when none.
    std::string BoundField(const std::string& memoName) const;

private:
    report::TQuickRep& report_;
    std::map<std::string, std::string> bound_;
};

// A group tree whose items hold their group's key in column 0's user role;
// an item's parent key is its parent item's.
class TQtGroupTree : public TGroupTreeView {
public:
    explicit TQtGroupTree(const QTreeWidget& tree) : tree_(tree) {}
    std::vector<TGroupNode> Nodes() const override;

private:
    const QTreeWidget& tree_;
};

}  // namespace vesora
