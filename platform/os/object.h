// The root of the run-time class tree: TObject (a polymorphic object that
// knows its class name) and TPersistent (an object that can copy itself from
// another through Assign). Assign asks the source to AssignTo the destination
// when the destination does not know the source's class; when neither side
// knows the other the copy is refused with EConvertError, never ignored.
#pragma once

#include <functional>
#include <string>

#include "platform/os/exceptions.h"

namespace vesora {

// A value that cannot be turned into the type asked for (a text that is not a
// number, an object that cannot be copied into another).
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;

    // The class name without namespaces ("TStringList").
    std::string ClassName() const;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

class TPersistent : public TObject {
public:
    // Copies Source into this object. The base asks Source to assign itself
    // to this object; a null Source or an unknown pair raises EConvertError
    // "Cannot assign a %s to a %s".
    virtual void Assign(TPersistent* Source);

protected:
    // Copies this object into Dest; the base refuses.
    virtual void AssignTo(TPersistent* Dest);
    // Raises the refusal for copying Source into this object.
    [[noreturn]] void AssignError(TPersistent* Source);
};

}  // namespace vesora
