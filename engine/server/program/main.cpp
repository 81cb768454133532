/*
 * Passes the arguments after the program name on; the result becomes the exit status.
 */
#include <string>
#include <vector>

#include "engine/server/program/server_program.h"

int main(int argc, char** argv) {
    const std::vector<std::string> options(argv + 1, argv + argc);
    return vesora::RunServerProgram(options);
}
