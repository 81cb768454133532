// Components: ownership, names and notifications.
#include "platform/db/component.h"

#include <algorithm>

#include "platform/db/db_consts.h"
#include "platform/os/formatting.h"
#include "platform/os/text_case.h"

namespace vesora {

// Only ASCII letters, digits and the underscore pass, so a byte of an accented letter is refused.
// A digit needs a character before it: "A1" is valid, "1A" is not.
bool IsValidIdent(const std::string& Ident) {
    if (Ident.empty()) return false;
    for (size_t i = 0; i < Ident.size(); ++i) {
        char c = Ident[i];
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        bool digit = c >= '0' && c <= '9';
        if (!letter && !(digit && i > 0)) return false;
    }
    return true;
}

TComponent::TComponent(TComponent* AOwner) {
    if (AOwner != nullptr) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
    // Marks the whole owned tree first, so that receivers of the opRemove calls below already see
    // IsDestroying as true.
    Destroying();
    while (!FFreeNotifies.empty()) {
        TComponent* other = FFreeNotifies.back();
        other->Notification(this, opRemove);
        // The receiver normally drops the link itself; make sure it is gone.
        RemoveFreeNotification(other);
    }
    DestroyComponents();
    // A component freed by its owner's DestroyComponents has no FOwner left here and skips this
    // step; one freed directly is still listed and must take itself out.
    if (FOwner != nullptr) FOwner->RemoveComponent(this);
}

void TComponent::SetName(const std::string& NewName) {
    if (FName == NewName) return;
    if (!NewName.empty() && !IsValidIdent(NewName))
        throw EComponentError(Format(dbconsts::SInvalidName, NewName.c_str()));
    // The owner checks the name against its other components. Without an owner the null component
    // makes the base check pass. FName is assigned last, so a refused name leaves the old one in
    // place.
    if (FOwner != nullptr)
        FOwner->ValidateRename(this, FName, NewName);
    else
        ValidateRename(nullptr, FName, NewName);
    FName = NewName;
}

void TComponent::ValidateRename(TComponent* AComponent, const std::string& CurName, const std::string& NewName) {
    // A change of case alone is let through, since FindComponent would find the component itself:
    // "edit1" may become "Edit1".
    if (AComponent != nullptr && !SameText(CurName, NewName) && AComponent->FOwner == this &&
        !NewName.empty() && FindComponent(NewName) != nullptr)
        throw EComponentError(Format(dbconsts::SDuplicateName, NewName.c_str()));
}

void TComponent::SetDesigning(bool Value) {
    if (Value)
        FComponentState.Include(csDesigning);
    else
        FComponentState.Exclude(csDesigning);
}

TComponent* TComponent::Components(int Index) const {
    if (Index < 0 || Index >= ComponentCount())
        throw EComponentError(Format(dbconsts::SListIndexError, Index));
    return FComponents[static_cast<size_t>(Index)];
}

int TComponent::ComponentIndex() const {
    if (FOwner == nullptr) return -1;
    auto& list = FOwner->FComponents;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

TComponent* TComponent::FindComponent(const std::string& AName) const {
    // Unnamed components all hold an empty name, so without this test an empty search would return
    // the first of them.
    if (AName.empty()) return nullptr;
    for (TComponent* c : FComponents)
        if (SameText(c->FName, AName)) return c;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* AComponent) {
    ValidateRename(AComponent, std::string(), AComponent->FName);
    // Listed before the notification, so the new component is among those that hear opInsert.
    Insert(AComponent);
    Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
    // Siblings are told while the component is still listed and owned. When the call comes from
    // ~TComponent, its derived part is already gone, so receivers may compare the pointer but not
    // use it as the derived class.
    Notification(AComponent, opRemove);
    Remove(AComponent);
}

void TComponent::Insert(TComponent* AComponent) {
    FComponents.push_back(AComponent);
    AComponent->FOwner = this;
}

void TComponent::Remove(TComponent* AComponent) {
    AComponent->FOwner = nullptr;
    auto it = std::find(FComponents.begin(), FComponents.end(), AComponent);
    if (it != FComponents.end()) FComponents.erase(it);
}

void TComponent::DestroyComponents() {
    while (!FComponents.empty()) {
        TComponent* instance = FComponents.back();
        // Detaching before the delete clears FOwner, so the destructor does not call back into
        // RemoveComponent. The list is read afresh on each pass, as a destructor may change it.
        Remove(instance);
        delete instance;
    }
}

void TComponent::Destroying() {
    // Lets a derived destructor call Destroying early and ~TComponent call it again without
    // walking the tree twice.
    if (FComponentState.Contains(csDestroying)) return;
    FComponentState.Include(csDestroying);
    for (TComponent* c : FComponents) c->Destroying();
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
    if (Operation == opRemove && AComponent != nullptr) RemoveFreeNotification(AComponent);
    // Every owned component hears about its siblings; the list may shrink
    // while a receiver reacts.
    for (size_t i = FComponents.size(); i-- > 0;) {
        // With five components, if the receiver at index 4 removes three, two remain: indexes 3
        // and 2 are skipped and the walk goes on at 1.
        if (i >= FComponents.size()) continue;
        FComponents[i]->Notification(AComponent, Operation);
    }
}

void TComponent::FreeNotification(TComponent* AComponent) {
    if (AComponent == nullptr || AComponent == this) return;
    // Siblings already hear opRemove through their common owner and need no link.
    if (FOwner != nullptr && AComponent->FOwner == FOwner) return;
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end()) {
        FFreeNotifies.push_back(AComponent);
        // The link is kept on both sides, so either end can break it when it goes first. The
        // mutual calls stop once each finds the other listed.
        AComponent->FreeNotification(this);
    }
}

void TComponent::RemoveNotification(TComponent* AComponent) {
    auto it = std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent);
    if (it != FFreeNotifies.end()) FFreeNotifies.erase(it);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
    RemoveNotification(AComponent);
    AComponent->RemoveNotification(this);
}

void TComponent::BeginLoading() { FComponentState += TComponentState{csLoading, csReading}; }

void TComponent::EndLoading() {
    // csReading goes before Loaded runs, so setters called from Loaded act instead of recording
    // the value again.
    FComponentState.Exclude(csReading);
    Loaded();
}

void TComponent::Loaded() { FComponentState.Exclude(csLoading); }

}  // namespace vesora
