// tFormBase: the base of every window of the system (dialogs, editors,
// module windows, the main window). Before anybody sees a form, its creation
// steps give library components their common look, lock the column order of
// its grids, set the help context (10 when the design gives none), fit it to
// its monitor and translate its Spanish design texts into French from the
// translation table. The toolbars its class lists get the gradient
// background (toolbar_gradients.h). The form's own show and close handlers (OnShow,
// OnClose, set by the form's constructor) are wrapped: on every show the
// appearance the user chose is applied before the form's own handler runs
// (at the first show only when the form does not apply it itself then, see
// fAparienciaAlMostrar); on close the toolbar layouts and the remembered
// position are saved before it runs.
//
// Creation happens in two steps, because the steps need the whole form: the
// form's constructor builds its components, then FinishCreation runs the
// base form's steps. CreateForm and MakeForm do both; a form shown without
// them runs its creation steps as it is first polished. A form's class name
// (the one translation rows name) is its Q_OBJECT class name without
// namespace; its component name is its objectName.
//
// Every modal run goes through the dialog service, and every box through the
// installed boxes; a form never blocks a test.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

namespace vesora {

// A text editor with this property set keeps its document's default font
// when the form's appearance sets the editing font: the document's font is
// its own (a word processor's file stores it).
inline constexpr const char* kOwnDocumentFont = "vesoraOwnDocumentFont";

// What a form's close handler may decide.
enum TCloseAction { caNone, caHide, caFree, caMinimize };

class tFormBase : public QDialog {
    Q_OBJECT
public:
    explicit tFormBase(QWidget* owner = nullptr);
    ~tFormBase() override;

    // Runs the creation steps once.
    void FinishCreation();
    bool Created() const { return created_; }

    // The class name that translation rows name ("TFmCalendario").
    std::string ClassName() const;
    std::string ComponentName() const { return objectName().toStdString(); }

    // Virtual operations: the appearance (overrides call this one first) and
    // the library skin of every owned component.
    virtual void ApplyAppearance();
    virtual void ApplySkin();

    bool fTraducido = false;
    bool fIgnorarIdioma = false;  // set in the constructor to keep the design texts
    bool fMostrado = false;
    bool fSinPosicion = false;  // keep out of the position memory
    // Set by the constructor of a form that applies its appearance itself as
    // it first shows, once its start state is known: the base's first show
    // leaves it alone, so the look is applied once.
    bool fAparienciaAlMostrar = false;
    int HelpContext = 0;

    // The form's own handlers, as its constructor sets them.
    std::function<void()> OnShow;
    std::function<void(TCloseAction& action)> OnClose;
    std::function<void(bool& canClose)> OnCloseQuery;

    // Closes the form as a close box would: the close query, then the close
    // handlers; the dialog's result is Rejected.
    bool CloseForm();

    // The percent by which creation scaled the form on a small monitor (100: none).
    int ScalePercent() const { return scalePercent_; }

protected:
    // What a close does when the form's own handler leaves it alone.
    virtual TCloseAction DefaultCloseAction() const { return caHide; }
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool event(QEvent* event) override;
    // Escape closes a dialog that is a window; a form placed inside another
    // window (a module window's page, a planner) leaves Escape to the
    // window that holds it, so the key never hides half of that window.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BaseShow();
    bool BaseClose();
    void FitToMonitor();
    void RestorePosition();
    void SavePosition();
    bool UsesPositionMemory() const;

    bool created_ = false;
    bool closing_ = false;
    int scalePercent_ = 100;
    std::function<void()> OnShowPropio;
    std::function<void(TCloseAction&)> OnClosePropio;
};

// Creates a form and runs its creation steps.
template <class TForm, class... Args>
TForm* CreateForm(Args&&... args) {
    auto* form = new TForm(std::forward<Args>(args)...);
    form->FinishCreation();
    return form;
}
template <class TForm, class... Args>
std::unique_ptr<TForm> MakeForm(Args&&... args) {
    auto form = std::make_unique<TForm>(std::forward<Args>(args)...);
    form->FinishCreation();
    return form;
}

// The program's main window, once the shell has made it (Application.MainForm).
QWidget* ApplicationMainForm();
void SetApplicationMainForm(QWidget* form);

// The size a form takes on its monitor and the percent by which it and its
// controls are scaled: on a monitor at least 700 wide a form larger than the
// monitor takes 90 % of it in that direction; on a smaller one every form
// but the main window is scaled down until it fits. Halves round to even.
struct TFormFit {
    int Width = 0;
    int Height = 0;
    int ScalePercent = 100;
};
TFormFit FitFormToMonitor(int width, int height, int monitorWidth, int monitorHeight, bool mainWindow);

// Toolbar layouts of a form's bar managers, restored on the first show and
// saved on close; the grid library's layer sets them.
struct TBarLayoutHooks {
    std::function<void(tFormBase& form)> Restore;
    std::function<void(tFormBase& form)> Save;
    std::function<void(tFormBase& form, QObject& component)> ApplySkinToComponent;
};
TBarLayoutHooks& BarLayoutHooks();

}  // namespace vesora
