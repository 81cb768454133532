// The program's join of the folders above the shell: the slots of the
// common commands and the messaging slots that the notes module, the
// exchange and the communications answer.
#pragma once

#include <string>

namespace vesora {

struct TShellParts;
class TProgram;

struct TJoinSettings {
    // Where network messages are broadcast; empty: every station of the
    // segment (tests keep them on the loopback).
    std::string LanBroadcastAddress;
};

void JoinHigherParts(TShellParts& parts, TProgram& program, const TJoinSettings& settings = {});

}  // namespace vesora
