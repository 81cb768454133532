// Class names for messages, and the refusal of unknown copies.
#include "platform/os/object.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace vesora {

// The dynamic type is read through typeid, so a base method reports the derived class. For
// vesora::TPersistent the last "::" is at 6, and erasing 8 characters leaves "TPersistent".
std::string TObject::ClassName() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence std::free as the deleter.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? demangled.get() : mangled;
    auto colon = name.rfind("::");
    if (colon != std::string::npos) name.erase(0, colon + 2);
    return name;
}

void TPersistent::Assign(TPersistent* Source) {
    if (Source != nullptr) {
        Source->AssignTo(this);
        return;
    }
    AssignError(nullptr);
}

// The roles swap here: Dest raises the error, so the message names this object as the source.
void TPersistent::AssignTo(TPersistent* Dest) { Dest->AssignError(this); }

void TPersistent::AssignError(TPersistent* Source) {
    std::string source = Source != nullptr ? Source->ClassName() : "nil";
    throw EConvertError("Impossible d'affecter un " + source + " à un " + ClassName());
}

}  // namespace vesora
