// vesora-install [local] [--dir <folder>]: makes the data directory the
// program opens, when it holds no table yet.
#include <iostream>

#include "shell/install/installer.h"

int main(int argc, char** argv) { return vesora::RunInstaller(argc, argv, std::cout, std::cerr); }
