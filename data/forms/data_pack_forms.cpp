// The windows of the data pack and the access password.
#include "data/forms/data_pack_forms.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/data_module.h"
#include "foundation/dialogs/access_dialogs.h"
#include "foundation/error_log.h"
#include "foundation/forms/edit_looks.h"
#include "foundation/message_boxes.h"
#include "foundation/options/comun.h"
#include "foundation/program_identity.h"
#include "engine/components/session_component.h"
#include "platform/ui/qt_paint.h"

namespace vesora {

namespace {

// Gives the data pack its windows: a dialog that asks for a new password twice, a progress window,
// and a warning that the data will be left unencrypted. ProgramPackEnvironment ties the pack to
// the program by filling in the callbacks for errors, password entry and closing the sessions, and
// by lending it the progress window. The progress window is driven from outside: Begin shows it
// and resets the bar, so SetMaximum has to follow it, then Step advances, Finish fills the bar and
// End hides it.
constexpr const char* kPasswordInfo =
    "Indiquez le mot de passe qui protégera vos données. Conservez-le en spécifiant bien les majuscules et les "
    "minuscules. Si vous l'oubliez, vous ne pourrez plus accéder ni au programme ni à vos données.";
constexpr const char* kTooShort = "Les mots de passe doivent avoir au minimum %d caractères";
// The limit is in bytes, not letters, because an accented letter takes two bytes in UTF-8; the
// text tells the user so.
constexpr const char* kTooLong =
    "Le mot de passe ne peut pas dépasser %d octets : une lettre accentuée en compte deux";
constexpr const char* kMismatch = "Les mots de passe ne coïncident pas";
constexpr const char* kUnsafe =
    "Le programme va être fermé sans chiffrer les données. Cela signifie que n'importe quelle personne qui a accès à "
    "l'ordinateur pourra analyser les bases de données avec le programme adéquat et pourra accéder aux "
    "informations.\r\rSi vous désirez que vos données restent protégées après avoir fermé le programme, utilisez "
    "le bouton d'aide et suivez les instructions affichées.";

// Replaces the first "%d" with the number, so 5 turns "minimum %d" into "minimum 5". The text must
// contain the mark: without it find returns npos and replace throws out_of_range.
std::string WithNumber(const char* text, int number) {
    std::string message = text;
    message.replace(message.find("%d"), 2, std::to_string(number));
    return message;
}

QLineEdit* PasswordEdit(QWidget* owner, const char* name) {
    auto* edit = new QLineEdit(owner);
    edit->setObjectName(name);
    // Qt counts UTF-16 units here while the limit is in bytes, so this only stops plainly overlong
    // input. With a limit of 20, twenty "é" fit the edit but take 40 bytes, which is left to
    // CheckNewPassword.
    edit->setMaxLength(static_cast<int>(PackDatos::kMaxPasswordBytes));
    return edit;
}

}  // namespace

// --- The password dialog ------------------------------------------------------------------------------

TFormPalabraAcceso::TFormPalabraAcceso(QWidget* owner) : tFormBase(owner) {
    setObjectName(QStringLiteral("FormPalabraAcceso"));
    fIgnorarIdioma = true;
    setWindowTitle(QStringLiteral("Mot de passe d'accès"));
    setFixedSize(413, 401);
    auto* layout = new QVBoxLayout(this);
    PanelInfo = new QFrame(this);
    PanelInfo->setObjectName(QStringLiteral("PanelInfo"));
    auto* info = new QHBoxLayout(PanelInfo);
    LblInfo = new QLabel(ui::ToDisplayText(kPasswordInfo), PanelInfo);
    LblInfo->setObjectName(QStringLiteral("LblInfo"));
    LblInfo->setWordWrap(true);
    info->addWidget(LblInfo);
    layout->addWidget(PanelInfo);
    layout->addWidget(new QLabel(QStringLiteral("&Mot de passe :"), this));
    EditPassword = PasswordEdit(this, "EditPassword");
    layout->addWidget(EditPassword);
    layout->addWidget(new QLabel(QStringLiteral("&Confirmation :"), this));
    EditConfirmar = PasswordEdit(this, "EditConfirmar");
    layout->addWidget(EditConfirmar);
    chbEnmascarar = new QCheckBox(QStringLiteral("Masquer la saisie"), this);
    chbEnmascarar->setObjectName(QStringLiteral("chbEnmascarar"));
    chbEnmascarar->setChecked(true);
    layout->addWidget(chbEnmascarar);
    layout->addStretch();
    auto* buttons = new QHBoxLayout;
    BtnAceptar = new QPushButton(QStringLiteral("&Valider"), this);
    BtnAceptar->setObjectName(QStringLiteral("BtnAceptar"));
    BtnAceptar->setDefault(true);
    // Enabled by UpdateOkButton once both edits hold text.
    BtnAceptar->setEnabled(false);
    BtnCancelar = new QPushButton(QStringLiteral("&Annuler"), this);
    BtnCancelar->setObjectName(QStringLiteral("BtnCancelar"));
    buttons->addStretch();
    buttons->addWidget(BtnAceptar);
    buttons->addWidget(BtnCancelar);
    layout->addLayout(buttons);
    UtilSistema::StyleInfoPanel(PanelInfo, 1);

    connect(chbEnmascarar, &QCheckBox::clicked, this, [this] { ApplyMask(); });
    // Both edits share one handler, since the button depends on the two together.
    for (QLineEdit* edit : {EditPassword, EditConfirmar})
        connect(edit, &QLineEdit::textChanged, this, [this] { UpdateOkButton(); });
    connect(BtnAceptar, &QPushButton::clicked, this, [this] { BtnAceptarClick(); });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { reject(); });
    // The check box was ticked before its handler was connected, and clicked is not emitted from
    // code anyway, so the mask has to be applied here or the edits would show plain text at first.
    OnShow = [this] {
        ApplyMask();
        chbEnmascarar->setFocus();
    };
}

// Returned as typed, without trimming: leading and trailing blanks are part of the password.
std::string TFormPalabraAcceso::Password() const { return ui::S(EditPassword->text()); }

// Both edits always change together, so the confirmation is never readable while the password is
// masked.
void TFormPalabraAcceso::ApplyMask() {
    const auto mode = chbEnmascarar->isChecked() ? QLineEdit::Password : QLineEdit::Normal;
    EditPassword->setEchoMode(mode);
    EditConfirmar->setEchoMode(mode);
}

// Tests only that neither edit is empty. Length and equality wait for BtnAceptarClick, which can
// tell the user what is wrong.
void TFormPalabraAcceso::UpdateOkButton() {
    BtnAceptar->setEnabled(!EditPassword->text().isEmpty() && !EditConfirmar->text().isEmpty());
}

void TFormPalabraAcceso::BtnAceptarClick() {
    // Only pcOk closes the dialog; each other result shows its message and leaves the dialog open
    // for another attempt.
    switch (PackDatos::CheckNewPassword(Password(), ui::S(EditConfirmar->text()))) {
        case PackDatos::pcOk:
            accept();
            return;
        case PackDatos::pcTooShort:
            Avisos::ShowMessageBox("Attention", WithNumber(kTooShort, PackDatos::kMinPasswordCharacters),
                                   Avisos::mkWarning);
            EditPassword->setFocus();
            // With everything selected, the next key typed replaces the rejected password.
            EditPassword->selectAll();
            return;
        case PackDatos::pcTooLong:
            Avisos::ShowMessageBox("Attention", WithNumber(kTooLong, static_cast<int>(PackDatos::kMaxPasswordBytes)),
                                   Avisos::mkWarning);
            EditPassword->setFocus();
            EditPassword->selectAll();
            return;
        case PackDatos::pcMismatch:
            Avisos::ShowMessageBox("Attention", kMismatch, Avisos::mkWarning);
            // Here the confirmation is selected instead, and the first entry is kept, so only the
            // second has to be typed again.
            EditConfirmar->setFocus();
            EditConfirmar->selectAll();
            return;
    }
}

// --- The pack's progress window ---------------------------------------------------------------------

TFormProgresoPackDatos::TFormProgresoPackDatos(QWidget* owner) : tFormBase(owner) {
    setObjectName(QStringLiteral("FormProgresoPackDatos"));
    fIgnorarIdioma = true;
    fSinPosicion = true;
    // No close button is requested, so the title bar offers none while the pack works; the window
    // stays above the others.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    resize(360, 130);
    auto* layout = new QVBoxLayout(this);
    PanelInfo = new QFrame(this);
    PanelInfo->setObjectName(QStringLiteral("PanelInfo"));
    auto* info = new QHBoxLayout(PanelInfo);
    LblInfo = new QLabel(PanelInfo);
    LblInfo->setObjectName(QStringLiteral("LblInfo"));
    info->addWidget(LblInfo);
    layout->addWidget(PanelInfo);
    gbInfo = new QGroupBox(this);
    gbInfo->setObjectName(QStringLiteral("gbInfo"));
    auto* group = new QHBoxLayout(gbInfo);
    BarraProgreso = new QProgressBar(gbInfo);
    BarraProgreso->setObjectName(QStringLiteral("BarraProgreso"));
    BarraProgreso->setRange(0, 100);
    BarraProgreso->setValue(0);
    group->addWidget(BarraProgreso);
    layout->addWidget(gbInfo);
    OnShow = [this] {
        UtilSistema::StyleInfoPanel(PanelInfo, 0);
        // Paints at once instead of waiting for the event loop, which the pack's work would hold
        // up.
        repaint();
    };
}

// Resets range and value, so the same window can serve several operations in turn. show() does not
// block; processing events gets the window drawn before the work starts.
void TFormProgresoPackDatos::Begin(const std::string& caption, const std::string& text) {
    setWindowTitle(ui::Q(caption));
    LblInfo->setText(ui::Q(text));
    BarraProgreso->setRange(0, 100);
    BarraProgreso->setValue(0);
    show();
    QApplication::processEvents();
}

// Never less than 1, because Qt shows a range of 0 to 0 as a moving busy bar: SetMaximum(0) gives
// the range 0 to 1.
void TFormProgresoPackDatos::SetMaximum(int maximum) { BarraProgreso->setMaximum(std::max(maximum, 1)); }

void TFormProgresoPackDatos::Step() {
    // Capped because QProgressBar ignores values outside its range. With a maximum of 3, a fourth
    // step leaves the bar at 3.
    BarraProgreso->setValue(std::min(BarraProgreso->value() + 1, BarraProgreso->maximum()));
    repaint();
    // Handles pending events of the whole program, so user input can run code in the middle of the
    // pack's work.
    QApplication::processEvents();
}

// Fills the bar even when fewer steps were made than SetMaximum announced.
void TFormProgresoPackDatos::Finish() { BarraProgreso->setValue(BarraProgreso->maximum()); }

// Only hides the window; the object stays usable and Begin can show it again.
void TFormProgresoPackDatos::End() { hide(); }

// --- The unprotected-data warning and the pack's environment ----------------------------------------------

bool ShowUnsafeDataWindow(const ui::ImageList* pictures) {
    // A local copy goes in and out of the notice, carrying the current setting to its check box
    // and the user's choice back.
    bool showAgain = Comun::Options().chbAvisarDatosInseguros;
    const int answer = AvisoOpcional::ShowOptionalNotice(
        "Données non protégées", Versiones::GetProgramTitle(), "", kUnsafe, "&Aide", "&Fermer", &showAgain,
        false, pictures, 0, -1, -1);
    // Stored whatever the answer, so unticking the box counts with either button.
    Comun::Options().chbAvisarDatosInseguros = showAgain;
    return answer == 1;
}

// The environment keeps the address of progress and the data module pointer, so both must outlive
// it. A null data module is allowed and leaves CloseSessions empty.
PackDatos::TPackEnvironment ProgramPackEnvironment(TFormProgresoPackDatos& progress, TFormModuloDatos* dataModule) {
    PackDatos::TPackEnvironment environment;
    environment.Progress = &progress;
    environment.HandleException = [](const std::exception& error, const std::string& text) {
        // Inside a catch block this is the exception being handled, with its real type. Called
        // outside one it is null, and a new Exception is made that carries only the message.
        std::exception_ptr current = std::current_exception();
        if (!current) current = std::make_exception_ptr(Exception(error.what()));
        Excepciones::ExcepcionGlobal().HandleException(current, text);
    };
    environment.WriteErrorLog = [](const std::string& text) { Excepciones::ExcepcionGlobal().WriteErrorLog(text); };
    environment.Prompt = [](const std::string& caption, const std::string& expected, const std::string& key, int tries,
                            std::string& typed) {
        return Password::AskAccessCodeEntry(typed, caption, expected, key, false, tries);
    };
    if (dataModule != nullptr) {
        environment.CloseSessions = [dataModule] {
            // The sessions are tested when the callback runs, not when it is made, so one that
            // does not exist at that moment is skipped.
            if (dataModule->SesionBds) dataModule->SesionBds->Close();
            if (dataModule->SesionLocal) dataModule->SesionLocal->Close();
        };
    }
    return environment;
}

}  // namespace vesora
