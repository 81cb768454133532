// The group tree editor: a tree window over a private cursor on a group table
// (TFormBdAuxTree) and the node editor that adds, renames, deletes and gives
// an icon to one group (TFormEditarBdAuxTree). EditGroupTree runs both for
// the contact or card groups and tells the caller what changed.
//
// Every action works on the group of the selected node by its key, never by
// its name: two groups may share a name.
#pragma once

#include <QImage>
#include <QPointer>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/forms/base_form.h"
#include "modules/contacts/group_tree_rules.h"
#include "modules/contacts/lookup_lists.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace vesora {
class TDataSet;
class TFormModuloDatos;
namespace report {
class TQuickRep;
}
}  // namespace vesora

namespace vesora::contacts {

// The tree: nodes carry their group's key; a drop is handed to OnDrop (the
// dragged and the target key, none for empty space) and never moves the
// widget's items by itself.
class TGroupTreeWidget : public QTreeWidget {
    Q_OBJECT
public:
    explicit TGroupTreeWidget(QWidget* parent = nullptr);
    std::function<void(int dragged, std::optional<int> target)> OnDrop;

    static int KeyOf(const QTreeWidgetItem* item);
    QTreeWidgetItem* FindKey(int key) const;

protected:
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

class TFormEditarBdAuxTree : public tFormBase {
    Q_OBJECT
public:
    TFormEditarBdAuxTree(TDataSet& table, QWidget* owner = nullptr);
    ~TFormEditarBdAuxTree() override;

    QLabel* LblGrupoPadre;
    QLabel* LblDato;
    QLineEdit* EditDato;
    QLabel* Imagen;
    QPushButton* BtnSelecIcono;
    QPushButton* BtnLimpiar;
    QPushButton* BtnGrabar;
    QPushButton* BtnAceptar;
    QPushButton* BtnCancelar;

    // Mode 0 add, 1 edit, 2 delete.
    int Mode = 0;
    // The largest key given so far; the next group takes the one above.
    int NextIdBase = 0;
    // The key of the row the last accepted add posted.
    int AddedId = 0;

    void SetNameSize(int bytes);
    // Puts the table's current row (or a new one) into the mode's state;
    // false, after the error was shown, when it could not.
    bool Prepare();
    void PickPicture();
    void ClearPicture();
    void SavePicture();
    void BtnAceptarClick();

private:
    void ShowPicture(const QImage& picture);
    void UpdateButtons();

    TDataSet& table_;
    QImage picture_;
    bool iconChanged_ = false;
    bool accepted_ = false;
};

class TFormBdAuxTree : public tFormBase {
    Q_OBJECT
public:
    TFormBdAuxTree(TDataSet& table, TFormEditarBdAuxTree& editor, const std::string& caption,
                   QWidget* owner = nullptr);
    ~TFormBdAuxTree() override;

    QLabel* LblInfo;
    QLabel* PanelNumReg;
    TGroupTreeWidget* Tree;
    QMenu* PopupMenu;
    QAction* AccAnadir;
    QAction* AccNuevoSubgrupo;
    QAction* AccEditar;
    QAction* AccEliminar;
    QAction* AccMoverArriba;
    QAction* AccInformes;
    QAction* AccExpandirGrupo;
    QAction* AccContraerGrupo;
    QAction* AccExpandirTodo;
    QAction* AccContraerTodo;
    QAction* AccCerrar;

    int Result() const { return result_.Value(); }
    // Reloads every node from the table, the selection kept.
    void Rebuild();
    void AccAnadirExecute(bool child);
    void AccEditarExecute();
    void AccEliminarExecute();
    void AccMoverArribaExecute();
    // A drop of the dragged group on the target (none: empty space); false
    // when it is refused.
    bool DropNode(int dragged, std::optional<int> target);
    // The pop-up menu over a node, as a right click opens it.
    void PopupAt(QTreeWidgetItem* item);
    // The tree's print preview.
    void AccInformesExecute();

private:
    bool LocateKey(int key);
    std::optional<int> SelectedKey() const;
    std::string NameOf(int key) const;
    void SetParent(int key, std::optional<int> parent);
    void RunEditor(int mode, const std::string& parentText);

    TDataSet& table_;
    TFormEditarBdAuxTree& editor_;
    std::string keyField_;
    std::string nameField_;
    std::vector<TGroupRow> rows_;
    TChangeCode result_;
    std::unique_ptr<report::TQuickRep> report_;
    // The preview of report_, which must go before the report does.
    QPointer<QWidget> preview_;
};

// Edits the group table of which table is the data module's component.
// Returns 0 when nothing changed, 1 when groups were added, renamed, given an
// icon or moved, 2 when one was deleted; the caller's table, when open, is
// reopened after a change.
int EditGroupTree(TDataSet& table, TFormModuloDatos& data);

}  // namespace vesora::contacts
