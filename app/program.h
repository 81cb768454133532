// The program: its entry and the two ends of a run. Start runs the start-up
// in its fixed order (installation check, one running copy, the program's
// settings and options, the splash window, the permanent windows, the data
// directory, the access password and the data pack, the data module, the
// table-file check) and shows the main window, which finishes the start-up
// itself once the event loop runs. Finish frees what the run made.
//
// A start-up that stops shows the reason, never shows the main window, and
// leaves the option file, the data directory and the temporary folder as
// they were (only a missing option file is created, as every start does).
//
// RunVesora is the whole program: the application object, the foundation's
// units, the run, and the end of the run. main calls only that, so tests
// that drive TProgram run the very same start-up.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell_parts.h"

class QApplication;

namespace vesora {

class TFormModuloDatos;
class TFormPrincipal;
class TFormReloj;
class TFormSplash;
class TFormBuscarTexto;
class TFormPedirFiltro;
class TFormComun;
class tSharedMem;

class TProgram {
public:
    enum class TStart {
        Running,         // the main window is shown
        SecondInstance,  // another copy runs: it was asked to come forward
        NotInstalled,    // the data root is missing
        Stopped,         // stopped by the user or a failed check
    };

    // arguments: the command line after the program's name. parts: the
    // pieces of other parts of the system; they outlive the program.
    TProgram(std::vector<std::string> arguments, TShellParts& parts);
    ~TProgram();
    TProgram(const TProgram&) = delete;
    TProgram& operator=(const TProgram&) = delete;

    TStart Start();
    // Runs the event loop until the main window has closed; the exit code.
    int Run();
    // Frees the windows, the data module and the single-instance lock.
    void Finish();

    TFormPrincipal* MainForm() const { return main_.get(); }
    TFormModuloDatos* DataModule() const;
    TFormSplash* Splash() const { return splash_.get(); }
    TFormReloj* Clock() const { return clock_.get(); }
    // The general filter dialog of the module windows, made at start-up.
    TFormPedirFiltro* FilterDialog() const { return filter_.get(); }

private:
    struct TUnits;

    bool CheckInstalled();
    void InitGlobals();
    void CreatePermanentForms();
    void CreateDataModule();
    bool CheckDataPack();
    // Hides the splash window and marks the main window's start-up stopped.
    TStart Stop();
    // Runs a step; an error is shown and logged, and the answer is false.
    static bool Attempt(const std::function<void()>& step);

    std::vector<std::string> arguments_;
    TShellParts& parts_;
    std::unique_ptr<TUnits> units_;
    std::unique_ptr<tSharedMem> instance_;
    std::unique_ptr<TFormSplash> splash_;
    std::unique_ptr<TFormPrincipal> main_;
    std::unique_ptr<TFormReloj> clock_;
    std::unique_ptr<TFormBuscarTexto> findText_;
    std::unique_ptr<TFormPedirFiltro> filter_;
    std::unique_ptr<TFormComun> comun_;
    bool olderOptionFile_ = false;
    bool finished_ = false;
};

// The whole program, from the application object to the end of the run.
// Fills the slots of parts that folders above the shell answer (the
// program's own join); called once the shell's own pieces are wired.
using TJoinHigherParts = std::function<void(TShellParts& parts, TProgram& program)>;

int RunVesora(int argc, char** argv, const TJoinHigherParts& joinHigher = {});

// How the program's application object delivers every event: an exception
// thrown by a handler goes to the program-wide handler (shown and logged)
// and the event counts as not handled; nothing crosses the event loop.
bool DeliverGuarded(const std::function<bool()>& deliver);

}  // namespace vesora
