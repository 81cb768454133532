// The confidential-access guard and its dialogs.
#include "modules/contacts/confidential_access.h"

#include <cmath>

#include "foundation/dialogs/access_dialogs.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "foundation/options/option_store.h"
#include "foundation/options/program_start.h"
#include "foundation/program_identity.h"
#include "modules/contacts/info_pages.h"
#include "shell/form_comun.h"

namespace vesora::Direcciones {

namespace {

// One-based number of the module; Start subtracts 1, so the contacts' flag is element 1 of
// clbPasswordFunciones.
constexpr int kContactsModule = 2;

int IdleMinutes(const TOptionRecord& options) {
    const int minutes = options.edMinutosClaveCampos;
    return minutes >= 1 && minutes <= 99 ? minutes : kDefaultIdleMinutes;
}

}  // namespace

bool TConfidentialAccess::Confirm(TOptionRecord& options, TDateTime now, const TConfidentialDialogs& dialogs) {
    bool granted = false;
    if (options.chbPasswordCampos) {
        // A TDateTime difference counts days, so 24 * 60 turns it into minutes and floor drops the
        // one just begun: with 10 idle minutes, 9 min 30 s gives 9 and passes, 10 min 30 s gives
        // 10 and asks again. fabs measures the distance both ways, so it also holds after the
        // clock was set back.
        const double minutes = std::floor(std::fabs(now - lastGranted_) * 24 * 60);
        // The password dialog opens only when the idle period has run out; an unset AskPassword
        // refuses.
        granted = minutes < IdleMinutes(options) || (dialogs.AskPassword && dialogs.AskPassword());
    } else if (options.ShowConfidentialNotice) {
        // Starts as true so that a dialog which leaves it alone keeps the notice on; the choice is
        // stored even when the user declines to edit.
        bool showAgain = true;
        granted = dialogs.ShowNotice && dialogs.ShowNotice(&showAgain);
        options.ShowConfidentialNotice = showAgain;
    } else {
        granted = true;
    }
    // A refusal keeps the old time, so it does not restart the idle period.
    if (granted) lastGranted_ = now;
    return granted;
}

void TConfidentialAccess::Start(const TOptionRecord& options, TDateTime now) {
    const bool askedAtOpen = options.PasswordStored && options.clbPasswordFunciones[kContactsModule - 1];
    // Zero lies far further back than the 99 minutes the option can allow, so with protection on
    // the first Confirm asks.
    lastGranted_ = askedAtOpen ? now : 0;
}

TConfidentialAccess& ConfidentialAccess() {
    static TConfidentialAccess access;
    return access;
}

TConfidentialDialogs ProgramConfidentialDialogs() {
    TConfidentialDialogs dialogs;
    dialogs.AskPassword = [] {
        return Password::AskAccessCode("Accès à un champ confidentiel", Comun::GetPasswordToken(),
                                       GetPasswordKey(), false, 2);
    };
    dialogs.ShowNotice = [](bool* showAgain) {
        const std::string message =
            "Un champ confidentiel va être édité sans un mot de passe pour le protéger.\r\r"
            "Si vous voulez contrôler l'accès aux champs confidentiels il est nécessaire de définir une mot de "
            "passe pour ce programme et d'activer la protection de champs confidentiels depuis la page "
            "\"Sécurité\" des Options du programme.";
        TFormComun* comun = FormComun();
        const ui::ImageList* images = comun != nullptr ? &comun->ilEdicion : nullptr;
        // Only result 1 counts as consent; any other result refuses the edit.
        return AvisoOpcional::ShowOptionalNotice("Avis de sécurité ", Versiones::GetProgramTitle(),
                                                 "Champs confidentiels non protégés", message, "É&diter le champ",
                                                 "&Ne pas éditer le champ", showAgain, true, images, 131, 2,
                                                 22) == 1;
    };
    return dialogs;
}

bool ConfirmConfidentialAccess() {
    return ConfidentialAccess().Confirm(Comun::Options(), WindowClockNow(), ProgramConfidentialDialogs());
}

}  // namespace vesora::Direcciones
