// The program's join of the folders above the shell: the slots of the
// common commands that the notes module and the exchange answer.
#pragma once

namespace vesora {

struct TShellParts;
class TProgram;

void JoinHigherParts(TShellParts& parts, TProgram& program);

}  // namespace vesora
