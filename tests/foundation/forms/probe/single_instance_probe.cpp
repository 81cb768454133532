// A second program for the single-instance tests.
//   single_instance_probe NAME signal  exit 0 after signalling the running
//                                      instance, 2 when none runs, 3 when it
//                                      could not be reached
//   single_instance_probe NAME hold    takes the lock, prints "ready" and
//                                      waits to be killed
#include <unistd.h>

#include <QCoreApplication>
#include <cstdio>
#include <cstring>

#include "foundation/forms/single_instance.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) return 64;
    vesora::tSharedMem instance(argv[1]);
    if (std::strcmp(argv[2], "signal") == 0) {
        if (!instance.AlreadyRunning()) return 2;
        return instance.SignalFirstInstance() ? 0 : 3;
    }
    if (instance.AlreadyRunning()) return 2;
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) ::pause();
}
