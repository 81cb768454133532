// Custom function declarations and the engine's function table.
#include "engine/components/custom_functions.h"

#include <cstring>

#include "engine/components/component_globals.h"
#include "engine/components/engine_component.h"
#include "engine/core/data_engine.h"
#include "platform/os/formatting.h"
#include "platform/os/text_case.h"
#include "platform/os/utf8_text.h"

namespace vesora {

namespace {

// Keeps the declarations of custom functions and packs them into the fixed-size entries of the
// engine's function table. Each change first passes CheckFunctionsInactive, with the engine found
// by climbing from parameter to function to collection. Declarations that share a name are tied
// together by Resolve, which caches its answer in the item until the collection's Update clears
// it. FillEngineTable reads through Resolve too, so the table shows what the first declaration
// says.
constexpr const char* SFunctionNotFound = "Function '%s' not found";
constexpr const char* SNoResultType = "No function result type for function '%s'";
constexpr const char* SNoParamType = "Function parameter data type missing for function '%s'";

}  // namespace

void CheckFunctionsInactive(TVdbEngine* Engine) {
    // Declarations outside an engine component have no engine to ask and can be changed freely.
    if (Engine != nullptr) Engine->CheckInactive();
}

// --- Parameters ------------------------------------------------------------------------------------

void TVdbFunctionParam::SetDataType(TFieldType Value) {
    // This comparison comes before the inactive check, so storing the same type again passes on an
    // active engine.
    if (Value == DataType_) return;
    if (auto* params = dynamic_cast<TVdbFunctionParams*>(Collection())) CheckFunctionsInactive(params->Engine());
    DataType_ = Value;
    Changed(false);
}

void TVdbFunctionParam::Assign(TPersistent* Source) {
    // Unlike SetDataType, there is no shortcut for an equal value: assigning to an active engine's
    // parameter is refused even if nothing would change.
    if (auto* params = dynamic_cast<TVdbFunctionParams*>(Collection())) CheckFunctionsInactive(params->Engine());
    if (auto* source = dynamic_cast<TVdbFunctionParam*>(Source)) {
        DataType_ = source->DataType_;
        Changed(false);
        return;
    }
    TCollectionItem::Assign(Source);
}

TVdbFunctionParams::TVdbFunctionParams(TVdbFunction* Function) : TCollection(Function), Function_(Function) {}

TVdbEngine* TVdbFunctionParams::Engine() const { return Function_ != nullptr ? Function_->Engine() : nullptr; }

void TVdbFunctionParams::Assign(TPersistent* Source) {
    CheckFunctionsInactive(Engine());
    TCollection::Assign(Source);
}

void TVdbFunctionParams::AssignTo(TPersistent* Dest) {
    if (auto* dest = dynamic_cast<TVdbFunctionParams*>(Dest)) {
        // Turns the call round so that the destination's own Assign runs, with its inactive check
        // against the destination's engine.
        dest->Assign(this);
        return;
    }
    TCollection::AssignTo(Dest);
}

// --- Functions ----------------------------------------------------------------------------------------

TVdbFunction::TVdbFunction() : Params_(std::make_unique<TVdbFunctionParams>(this)) {}

TVdbFunction::~TVdbFunction() {
    // Leave the collection first: its other items may still resolve to this one.
    SetCollection(nullptr);
}

TVdbEngine* TVdbFunction::Engine() const {
    // An item that is in no collection gives a null cast here, and so no engine.
    auto* functions = dynamic_cast<TVdbFunctions*>(Collection());
    return functions != nullptr ? functions->Engine() : nullptr;
}

TVdbFunction* TVdbFunction::Resolve() const {
    auto* self = const_cast<TVdbFunction*>(this);
    if (Name_.empty() || Collection() == nullptr) return self;
    // The cached pointer refers to a sibling without owning it, so it is good only until the next
    // Update.
    if (Resolved != nullptr) return Resolved;
    auto* functions = static_cast<TVdbFunctions*>(Collection());
    // The lowest index wins: with "Total", "Tax" and "TOTAL" at 0, 1 and 2, the item at 2 resolves
    // to the one at 0. The scan includes this item, so a listed item finds at least itself.
    for (int i = 0; i < functions->Count(); ++i) {
        TVdbFunction* item = functions->Items(i);
        if (SameText(item->Name_, Name_)) {
            Resolved = item;
            return item;
        }
    }
    DatabaseError(Format(SFunctionNotFound, Name_.c_str()), Engine());
}

void TVdbFunction::SetName(const std::string& Value) {
    if (Value == Name_) return;
    CheckFunctionsInactive(Engine());
    Name_ = Value;
    Changed(true);
}

TFieldType TVdbFunction::ResultType() const { return Resolve()->ResultType_; }

void TVdbFunction::SetResultType(TFieldType Value) {
    // The type is compared and stored on the first declaration of the name; a later duplicate's
    // own ResultType_ stays as it was.
    TVdbFunction* target = Resolve();
    if (Value == target->ResultType_) return;
    CheckFunctionsInactive(Engine());
    target->ResultType_ = Value;
    Changed(false);
}

void TVdbFunction::SetParams(TVdbFunctionParams* Value) {
    CheckFunctionsInactive(Engine());
    Params_->Assign(Value);
}

void TVdbFunction::Assign(TPersistent* Source) {
    CheckFunctionsInactive(Engine());
    if (auto* source = dynamic_cast<TVdbFunction*>(Source)) {
        // ResultType() resolves the source, so copying a duplicate takes the type in force, not
        // its own field. It can raise, and it runs before anything here has changed.
        ResultType_ = source->ResultType();
        Name_ = source->Name_;
        Params_->Assign(source->Params_.get());
        Changed(true);
        return;
    }
    TCollectionItem::Assign(Source);
}

std::string TVdbFunction::DisplayName() const { return Name_.empty() ? TCollectionItem::DisplayName() : Name_; }

// --- The collection ---------------------------------------------------------------------------------------

TVdbFunctions::TVdbFunctions(TVdbEngine* Engine) : TCollection(Engine), Engine_(Engine) {}

void TVdbFunctions::Assign(TPersistent* Source) {
    CheckFunctionsInactive(Engine_);
    TCollection::Assign(Source);
}

void TVdbFunctions::AssignTo(TPersistent* Dest) {
    if (auto* dest = dynamic_cast<TVdbFunctions*>(Dest)) {
        dest->Assign(this);
        return;
    }
    TCollection::AssignTo(Dest);
}

void TVdbFunctions::Update(TCollectionItem* Item) {
    // Every item is cleared, not just the changed one, because a new name or order can change what
    // its siblings resolve to.
    for (int i = 0; i < Count(); ++i) Items(i)->Resolved = nullptr;
    TCollection::Update(Item);
}

std::size_t TVdbFunctions::FillEngineTable(std::vector<TFunctionTableEntry>& Entries, std::size_t Capacity) const {
    TDataEngine& engine = Engine_ != nullptr ? Engine_->Engine() : GetDataEngine();
    // If a later declaration raises, Entries keeps the ones finished before it.
    Entries.clear();
    for (int i = 0; i < Count(); ++i) {
        // A duplicate still gets its own entry, filled with the first declaration's name, result
        // and parameters.
        const TVdbFunction* function = Items(i)->Resolve();
        // The cut to 128 bytes keeps the name within bytes 1 to 128, just short of the result type
        // at 129.
        const std::string name = CutUtf8(function->Name(), FunctionEntryNameLength);
        // Checked after the name is known so that the error can carry it; with a Capacity of 2,
        // the declaration at index 2 raises.
        if (static_cast<std::size_t>(i) >= Capacity) engine.RaiseError(VDB_INTERNALLIMIT, {.TableName = name});

        TFunctionTableEntry entry{};
        entry[0] = static_cast<uint8_t>(name.size());
        std::memcpy(entry.data() + 1, name.data(), name.size());
        const vdben::TEngineFieldType result = vdbtb::FieldTypeToEngineType(function->ResultType());
        if (result.DataType == TYPE_UNKNOWN) DatabaseError(Format(SNoResultType, name.c_str()), Engine_);
        entry[FunctionEntryResultType] = result.DataType;
        entry[FunctionEntryResultSubType] = result.SubType;

        const TVdbFunctionParams& params = *function->Params();
        // With 64 parameters the last pair lands at 132 + 2 * 63 = 258 and 259, the end of the
        // 260-byte entry; one more would write past it.
        if (static_cast<std::size_t>(params.Count()) > MaxFunctionEntryParams)
            engine.RaiseError(VDB_INTERNALLIMIT, {.TableName = name});
        entry[FunctionEntryParamCount] = static_cast<uint8_t>(params.Count());
        for (int n = 0; n < params.Count(); ++n) {
            const vdben::TEngineFieldType type = vdbtb::FieldTypeToEngineType(params.Items(n)->DataType());
            if (type.DataType == TYPE_UNKNOWN) DatabaseError(Format(SNoParamType, name.c_str()), Engine_);
            // Counting from n = 0, the third parameter (n = 2) fills bytes 136 and 137.
            entry[FunctionEntryParams + 2 * static_cast<std::size_t>(n)] = type.DataType;
            entry[FunctionEntryParams + 2 * static_cast<std::size_t>(n) + 1] = type.SubType;
        }
        Entries.push_back(entry);
    }
    return Entries.size();
}

}  // namespace vesora
