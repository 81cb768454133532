// Vesora.
#include "shell/program.h"

// Returns RunVesora's result as the exit code of the process.
int main(int argc, char** argv) { return vesora::RunVesora(argc, argv); }
