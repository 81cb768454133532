// Vesora. The program joins here the parts that live above the shell.
#include "modules/notes/rtf_codec.h"
#include "app/program.h"
#include "app/program/program_joins.h"

int main(int argc, char** argv) {
    // Rich-text memos are measured and stored as RTF.
    vesora::notes::InstallRtfCodec();
    return vesora::RunVesora(argc, argv, [](vesora::TShellParts& parts, vesora::TProgram& program) {
        vesora::JoinHigherParts(parts, program);
    });
}
