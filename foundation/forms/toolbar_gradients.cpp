// The forms whose toolbars are painted with the gradient.
#include "foundation/forms/toolbar_gradients.h"

#include <QToolBar>

#include <initializer_list>
#include <string_view>

#include "foundation/forms/base_form.h"
#include "foundation/forms/control_hooks.h"

namespace vesora {

namespace {

struct TGradientForm {
    std::string_view FormClass;
    std::initializer_list<const char*> ToolBars;  // empty: every toolbar of the form
};

// The embedded document window is left out: module windows hold it as a
// page, and their own painter takes its toolbar (it bears a hooked name).
const TGradientForm kGradientForms[] = {
    {"TFormEditarDireccion", {"ToolBar", "tbImagen"}},
    {"TFormEditarAlarma", {"ToolBar", "tbImagen"}},
    {"TFormEditarObjetivo", {"ToolBar", "tbImagen"}},
    {"TFormEditarDiario", {"ToolBar", "tbImagen"}},
    {"TFormBdAux", {"ToolBar"}},
    {"TFormBdAuxTree", {"ToolBar"}},
    {"TPlannerToolbar", {"ToolBar"}},
    {"TFormCalendarioVesora", {"tbAnio", "ToolBar1", "tbDatos"}},
    {"TFormFiestas", {"ToolBar"}},
    {"TFormConfig", {"tbPpal"}},
    {"TFormPasswords", {"tbCombos", "tbBotones"}},
    {"TFormMsgUsuarios", {"ToolBar1"}},
    {"TFormComodinesEmail", {}},
    {"TFormEnviarEmailContactos", {}},
    {"TFormEnviarSms", {}},
    {"TFormFavoritos", {}},
    {"TFormEventosImg", {}},
    {"TFormNoticias", {}},
};

}  // namespace

std::vector<QToolBar*> GradientToolBars(const tFormBase& form) {
    const std::string name = form.ClassName();
    for (const TGradientForm& entry : kGradientForms) {
        if (entry.FormClass != name) continue;
        if (entry.ToolBars.size() == 0) {
            const QList<QToolBar*> all = form.findChildren<QToolBar*>();
            return {all.begin(), all.end()};
        }
        std::vector<QToolBar*> toolbars;
        for (const char* toolbarName : entry.ToolBars)
            if (auto* toolbar = form.findChild<QToolBar*>(QString::fromUtf8(toolbarName))) toolbars.push_back(toolbar);
        return toolbars;
    }
    return {};
}

void AttachFormToolbarGradients(tFormBase& form) {
    for (QToolBar* toolbar : GradientToolBars(form)) UtilSistema::AttachToolbarGradient(toolbar, false);
}

}  // namespace vesora
