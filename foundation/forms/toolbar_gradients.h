// The toolbars that get the gradient background, by form. Each form class
// names its toolbars (an empty list: every toolbar of the form); the base
// form attaches the gradient painter to them once its creation steps run
// (AttachToolbarGradient, without a refusal box: a toolbar that has a
// painter of its own keeps it). Module windows paint their own hooked
// toolbars in the module colour and are not listed.
#pragma once

#include <string>
#include <vector>

class QToolBar;

namespace vesora {

class tFormBase;

// The toolbars of a form class that get the gradient; none when the class
// is not listed.
std::vector<QToolBar*> GradientToolBars(const tFormBase& form);

// Attaches the gradient painter to the form's listed toolbars.
void AttachFormToolbarGradients(tFormBase& form);

}  // namespace vesora
