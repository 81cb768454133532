// TFormOpciones, the options dialog: every option of the record on its
// pages, filled from the live option record at show and written back on OK
// (options_dialog_rules.h holds the mapping, the checks and the enabled
// states; this window only shows them and forwards input).
//
// At show the dialog keeps a whole copy of the record; any close other than
// OK writes the copy back, which also undoes "Défaut", the appearance
// defaults and a password set or removed meanwhile. The pages last used are
// remembered for the life of the process.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/forms/base_form.h"
#include "foundation/options/option_record.h"
#include "app/options_dialog_rules.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace vesora {

class TFormModuloDatos;

namespace os {
class TSoundPlayer;
}
namespace ui {
class ImageList;
}

struct TCountry {
    int Id = 0;
    std::string Name;
};

// What the dialog reaches outside the option record.
struct TOptionsDialogServices {
    // The countries of BdPaises for luPais; empty: read from DataModule's
    // table (opened for the dialog when closed, closed again afterwards).
    std::function<std::vector<TCountry>()> Countries;
    // The data module: countries and, after OK, its yes/no display texts.
    TFormModuloDatos* DataModule = nullptr;
    // Plays and stops the test sounds; none: the play buttons do nothing.
    os::TSoundPlayer* Sound = nullptr;
    // The pictures of the contact types and of the event types.
    ui::ImageList* ContactTypeImages = nullptr;
    ui::ImageList* EventImages = nullptr;
    // The main window re-applies the options after OK (run under the busy
    // cursor by ShowOptionsDialog).
    std::function<void()> ApplyOptions;
};

class TFormOpciones : public tFormBase {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 4105;

    explicit TFormOpciones(TOptionsDialogServices services, QWidget* owner = nullptr);
    ~TFormOpciones() override;

    QTabWidget* PageControl;
    QTabWidget* pcFunciones;
    QTabWidget* pcTodas;
    QTabWidget* pcApariencia;
    QTabWidget* pcCalendario;
    QPushButton* BtnDefecto;
    QPushButton* BtnAceptar;
    QPushButton* BtnCancelar;

    // A control by its design name; nullptr when there is none.
    QWidget* Control(const std::string& name) const;
    template <class T>
    T* Find(const std::string& name) const {
        return qobject_cast<T*>(Control(name));
    }
    // Every named control, for the tests and the screenshots.
    const std::map<std::string, QWidget*>& Controls() const { return controls_; }

    // The controls' values as they stand now.
    Opciones::TOptionsValues Values() const;
    // Shows the page holding a page name ("tsDivisa"), its page controls first.
    void ShowPage(const std::string& page);
    // The page of a page control that is shown, by name.
    std::string ShownPage(const QTabWidget* pages) const;

    // The five page indexes the next showing starts from.
    static std::array<int, 5>& RememberedPages();

protected:
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class TBuilder;

    void BuildPages();
    void FormShow();
    void FormClose(int result);
    void LoadControls();
    void ShowValues(const Opciones::TOptionsValues& values);
    void ShowFont(const std::string& name);
    void ShowColor(const std::string& name);
    void UpdateStates();
    void PageChanged(QTabWidget* pages, int index);
    bool UnlockSecurity();
    void BtnAceptarClick();
    void BtnDefectoClick();
    void AppearanceDefaults(int kind);
    void BtnPropagarFontFormsClick();
    void EditFont(const std::string& name);
    void EditColor(const std::string& name);
    void BtnPasswordClick();
    void BtnEliminarPasswordClick();
    void EmpaquetarDatosClick();
    void DeleteBoxClick();
    void CurrencyPicked();
    void BrowseSound(const std::string& edit);
    void PlaySound(const std::string& edit);
    void FillCountries();
    void FillEventTypes();

    TOptionsDialogServices services_;
    std::map<std::string, QWidget*> controls_;
    std::unique_ptr<TOptionRecord> copy_;
    Opciones::TOptionsValues shown_;
    std::map<std::string, Opciones::TFontValue> fonts_;
    std::map<std::string, std::uint32_t> colors_;
    bool loading_ = false;
    bool unlocked_ = false;
    bool askSecurity_ = false;
    bool closedCountries_ = false;
    std::map<QTabWidget*, int> lastIndex_;
};

// The main window's options command: nothing while the dialog is open
// already; with the options password on, the access code first ("Accès aux
// options"). True when the dialog closed with OK (the options are then
// saved and re-applied).
bool ShowOptionsDialog(const TOptionsDialogServices& services);
// The dialog alone, for a caller that asked the access code itself: nothing
// while it is open already; true when it closed with OK.
bool ExecOptionsDialog(const TOptionsDialogServices& services);

}  // namespace vesora
