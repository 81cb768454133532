// The light component base: a named object with an owner that frees it, a
// tag, a state (loading, reading, destroying, designing) and notifications.
// An owner frees the components it owns, last first, when it is freed. Every
// component of an owner is told when a sibling is inserted or removed
// (Notification with opInsert or opRemove); a component that keeps a pointer
// to a component of another owner asks for a free notification, so that it
// hears opRemove before that component goes away. Names are identifiers,
// unique among the components of one owner (compared without case).
//
// Loading: whoever builds components from a form description calls
// BeginLoading on each, sets their properties, then EndLoading on each, which
// runs Loaded; properties that must not act while loading (an Active flag)
// are recorded and applied in Loaded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/enum_set.h"
#include "platform/os/object.h"

namespace vesora {

class EComponentError : public Exception {
public:
    using Exception::Exception;
};

enum TComponentStateItem { csLoading, csReading, csWriting, csDestroying, csDesigning, csUpdating };
using TComponentState = TSet<TComponentStateItem>;
enum TOperation { opInsert, opRemove };

class TComponent : public TPersistent {
public:
    explicit TComponent(TComponent* AOwner);
    // Announces the end to the components that asked, frees the owned
    // components and leaves the owner. A derived class that must act while
    // it is still whole (close, detach) calls Destroying first and does so
    // in its own destructor.
    ~TComponent() override;

    TComponent* Owner() const { return FOwner; }
    const std::string& Name() const { return FName; }
    // Raises EComponentError "'%s' is not a valid component name" or
    // "A component named %s already exists".
    virtual void SetName(const std::string& NewName);
    std::intptr_t Tag = 0;

    TComponentState ComponentState() const { return FComponentState; }
    bool IsLoading() const { return FComponentState.Contains(csLoading); }
    bool IsDestroying() const { return FComponentState.Contains(csDestroying); }
    bool IsDesigning() const { return FComponentState.Contains(csDesigning); }
    void SetDesigning(bool Value);

    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    TComponent* Components(int Index) const;
    int ComponentIndex() const;
    TComponent* FindComponent(const std::string& AName) const;
    void InsertComponent(TComponent* AComponent);
    void RemoveComponent(TComponent* AComponent);
    void DestroyComponents();
    // Marks this component and those it owns as being destroyed.
    void Destroying();

    void FreeNotification(TComponent* AComponent);
    void RemoveFreeNotification(TComponent* AComponent);

    void BeginLoading();
    void EndLoading();

protected:
    virtual void Notification(TComponent* AComponent, TOperation Operation);
    virtual void Loaded();
    virtual void ValidateRename(TComponent* AComponent, const std::string& CurName, const std::string& NewName);

private:
    void Insert(TComponent* AComponent);
    void Remove(TComponent* AComponent);
    void RemoveNotification(TComponent* AComponent);

    TComponent* FOwner = nullptr;
    std::string FName;
    std::vector<TComponent*> FComponents;
    std::vector<TComponent*> FFreeNotifies;
    TComponentState FComponentState;
};

bool IsValidIdent(const std::string& Ident);

}  // namespace vesora
