// The engine component's hooks: each receives the engine's call and hands it
// to the matching event with the engine component as Sender. The cipher,
// compression, full-text and custom-function hooks are installed while their
// event is assigned; the function list, the trigger and error hooks and the
// server hooks are installed once and do nothing while their events are empty.
//
// Trigger and error handlers get the session and database components of the
// engine session and directory the operation runs in. Components made for
// them here belong to that engine session or directory (kept in its
// component slot) and are freed with it; the record object is kept with the
// cursor.
#include <cstring>

#include "engine/components/component_globals.h"
#include "engine/components/custom_functions.h"
#include "engine/components/database_component.h"
#include "engine/components/engine_component.h"
#include "engine/components/query_params.h"
#include "engine/components/session_component.h"
#include "engine/components/trigger_record.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_session.h"
#include "engine/core/numeric.h"
#include "engine/core/value_conversion.h"
#include "engine/tables/data_cursor.h"
#include "platform/os/utf8_text.h"

namespace vesora {

namespace {

// Scale of a BCD made from a currency value, passed both to CurrencyToBcd and to the final
// conversion, so the two must stay equal.
constexpr uint8_t BcdResultDecimals = 4;
// Limit given to CutUtf8 when a handler's exception text becomes the message of a trigger error.
constexpr std::size_t MaxTriggerMessage = 255;

template <typename T>
void Store(std::vector<uint8_t>& buffer, T value) {
    // The caller sizes the buffer; nothing is checked here. Copying the bytes avoids writing
    // through a cast pointer, which would break the alignment and aliasing rules of the language.
    std::memcpy(buffer.data(), &value, sizeof value);
}

// The exception behind an exception_ptr, for a handler that wants to look at it.
template <typename F>
void WithException(const std::exception_ptr& error, F&& call) {
    // An exception_ptr can't be looked into directly, so the exception is thrown again and caught
    // by reference. That reference is good only while the call runs, so the callee must not keep
    // it. A null pointer or something that isn't a std::exception is replaced by a generic
    // exception.
    try {
        if (error) std::rethrow_exception(error);
        call(Exception("Erreur inconnue"));
    } catch (const std::exception& e) {
        call(e);
    } catch (...) {
        call(Exception("Erreur inconnue"));
    }
}

}  // namespace

namespace vdbtb {

// Turns a handler's Variant into the raw bytes of the declared result type. It first stores the
// value in the layout that matches the Variant's own type, then converts it in place to
// ResultType. A cleared value, an unsupported Variant type and a failed conversion all give
// nullopt.
std::optional<std::vector<uint8_t>> CustomFunctionResult(const Variant& Result, uint8_t ResultType) {
    if (Result.IsClear()) return std::nullopt;
    if (ResultType == TYPE_BLOB) {
        // A BLOB result is taken from a string alone and bypasses the value buffer, so its length
        // isn't held to MaxValueBufferSize.
        if (Result.VarType() != TVarType::varString) return std::nullopt;
        const std::string text = Result.AsString();
        std::vector<uint8_t> value(text.begin(), text.end());
        // The zero byte is part of the value: "abc" gives four bytes.
        value.push_back(0);
        return value;
    }
    // Full size because the conversion below works in place and its result may be longer than the
    // source. The zero fill also supplies the closing zero byte of a string, which the string case
    // doesn't copy.
    std::vector<uint8_t> buffer(MaxValueBufferSize, 0);
    uint8_t type = TYPE_UNKNOWN;
    uint16_t size = 0;
    uint8_t scale = 0;
    try {
        // Each case records type and size along with the bytes, because ConvertFieldValue has only
        // these to tell it how to read the buffer.
        switch (Result.VarType()) {
            case TVarType::varSmallint:
                type = TYPE_SMALLINT, size = 2;
                Store<int16_t>(buffer, static_cast<int16_t>(Result.AsInteger()));
                break;
            case TVarType::varWord:
                type = TYPE_WORD, size = 2;
                Store<uint16_t>(buffer, static_cast<uint16_t>(Result.AsInteger()));
                break;
            case TVarType::varInteger:
                type = TYPE_INTEGER, size = 4;
                Store<int32_t>(buffer, Result.AsInteger());
                break;
            case TVarType::varInt64:
                type = TYPE_LARGEINT, size = 8;
                Store<int64_t>(buffer, Result.AsInt64());
                break;
            case TVarType::varDouble:
                type = TYPE_FLOAT, size = 8;
                Store<double>(buffer, Result.AsDouble());
                break;
            case TVarType::varCurrency: {
                // The scale is set only here; for the other types it stays 0.
                type = TYPE_BCD, size = BcdFieldSize, scale = BcdResultDecimals;
                vdblb::TBcd bcd{};
                if (!vdblb::CurrencyToBcd(BcdResultDecimals, bcd, Result.AsCurrency().Value)) return std::nullopt;
                std::memcpy(buffer.data(), &bcd, sizeof bcd);
                break;
            }
            case TVarType::varDate:
                // A timestamp is held as a count of milliseconds in a double, not as the day-based
                // date value of the Variant. One day more is therefore 86,400,000 more in the
                // buffer.
                type = TYPE_TIMESTAMP, size = 8;
                Store<double>(buffer, TimeStampToMSecs(DateTimeToTimeStamp(Result.AsDateTime())));
                break;
            case TVarType::varBoolean:
                // A boolean takes two bytes and is written as exactly 1 or 0.
                type = TYPE_BOOLEAN, size = 2;
                Store<uint16_t>(buffer, Result.AsBoolean() ? 1 : 0);
                break;
            case TVarType::varString: {
                const std::string text = Result.AsString();
                // The value and its zero byte must fit the value buffer.
                if (text.size() + 1 > MaxValueBufferSize) return std::nullopt;
                // The size counts the zero byte, so "abc" is stored with size 4 and an empty
                // string with size 1. The check above has to come first, since it bounds both this
                // cast and the copy.
                type = TYPE_STRING, size = static_cast<uint16_t>(text.size() + 1);
                std::memcpy(buffer.data(), text.data(), text.size());
                break;
            }
            default: return std::nullopt;
        }
    } catch (const std::exception&) {
        // A Variant that can't be read as its type demands counts as no result; the exception
        // doesn't reach the engine.
        return std::nullopt;
    }
    uint16_t targetSize;
    // Room the converted value may take. A string may use the whole buffer and is trimmed
    // afterwards; byte types keep the length of the source, so a varInteger gives 4; the other
    // types have a fixed size.
    if (ResultType == TYPE_STRING)
        targetSize = MaxValueBufferSize;
    else if (ResultType == TYPE_BYTES || ResultType == TYPE_VARBYTES)
        targetSize = size;
    else
        targetSize = vdben::FieldDataSize(ResultType, SUBTYPE_NONE, 0);
    // Checked before the conversion, which writes up to targetSize bytes into the same buffer.
    if (targetSize == 0 || targetSize > MaxValueBufferSize) return std::nullopt;
    if (!vdblb::ConvertFieldValue(type, size, scale, buffer.data(), BcdResultDecimals, targetSize, ResultType))
        return std::nullopt;
    // Trims a string to its text and zero byte. Searching one byte less than targetSize leaves
    // room for the added one, so the result can't exceed the buffer: "abc" gives 3 + 1 = 4, and a
    // text that fills the buffer gives targetSize itself.
    if (ResultType == TYPE_STRING)
        targetSize = static_cast<uint16_t>(strnlen(reinterpret_cast<const char*>(buffer.data()), targetSize - 1u) + 1);
    buffer.resize(targetSize);
    return buffer;
}

}  // namespace vdbtb

// Static functions, so that their addresses can be handed to the engine as plain hooks. The
// component comes back through the context pointer, and a hook keeps no state of its own between
// calls.
struct TEngineRelays {
    // The context has to be the TVdbEngine pointer given when the hook was set. The cast from
    // void* can't detect anything else.
    static TVdbEngine& Of(void* context) { return *static_cast<TVdbEngine*>(context); }

    // --- Installed while their event is assigned ---------------------------------------------------
    static void* CryptoInit(void* context, const uint8_t* key, int32_t keyLength, int32_t& contextSize) {
        TVdbEngine& engine = Of(context);
        // A handler that sets neither value leaves a null pointer and a context size of 0.
        void* data = nullptr;
        contextSize = 0;
        engine.OnCryptoInit_(&engine, key, keyLength, data, contextSize);
        return data;
    }
    static void EncryptBlock(void* context, void* cipherContext, uint8_t* block) {
        // The event is called without a test for empty. This relies on SetOnEncryptBlock
        // installing the hook only for an assigned event, and the same holds for the other cipher,
        // compression and text filter relays. The handler works on the engine's block directly, as
        // no copy is made.
        Of(context).OnEncryptBlock_(&Of(context), cipherContext, block);
    }
    static void DecryptBlock(void* context, void* cipherContext, uint8_t* block) {
        Of(context).OnDecryptBlock_(&Of(context), cipherContext, block);
    }
    static void CryptoReset(void* context, void* cipherContext) {
        Of(context).OnCryptoReset_(&Of(context), cipherContext);
    }
    static std::vector<uint8_t> Compress(void* context, const uint8_t* input, std::size_t length, uint8_t level) {
        // The handler fills a fresh vector, so one that does nothing returns empty output, not the
        // input.
        std::vector<uint8_t> output;
        Of(context).OnCompress_(&Of(context), input, length, level, output);
        return output;
    }
    static std::vector<uint8_t> Decompress(void* context, const uint8_t* input, std::size_t length,
                                           std::size_t maxOutput) {
        std::vector<uint8_t> output;
        // The output limit is passed on to the handler, which can use it to size its buffer.
        Of(context).OnDecompress_(&Of(context), input, length, maxOutput, output);
        return output;
    }
    static void TextIndexFilter(void* context, const std::string& tableName, const std::string& fieldName,
                                std::string& text) {
        // The text is passed by reference, and the handler's edits are made in the engine's own
        // string.
        Of(context).OnTextIndexFilter_(&Of(context), tableName, fieldName, text);
    }
    static void TextIndexTokenFilter(void* context, const std::string& tableName, const std::string& fieldName,
                                     const std::string& word, bool& include) {
        // The flag arrives with the engine's value and is not reset here, so a handler that leaves
        // it alone keeps that decision.
        Of(context).OnTextIndexTokenFilter_(&Of(context), tableName, fieldName, word, include);
    }

    static void CustomFunction(void* context, const std::string& functionName, uint8_t paramCount,
                               const uint8_t* recordBuffer, std::size_t recordSize, const uint8_t* const* descriptors,
                               int32_t maxDescriptors, uint8_t resultType,
                               std::optional<std::vector<uint8_t>>& result) {
        TVdbEngine& engine = Of(context);
        // Cleared first, so that each way out before the conversion, including an error, leaves no
        // value from an earlier call.
        result.reset();
        if (!engine.OnCustomFunction_) return;
        // Has to precede LoadFromEngine, which is given paramCount as the number of descriptors to
        // read. With 5 parameters and 4 descriptors the call is refused here.
        if (paramCount > maxDescriptors) GetDataEngine().RaiseError(VDB_INVALIDFLDTYPE, {.FieldName = functionName});
        // The parameters live on the stack for this one call. A handler must copy what it needs
        // and not keep the pointer.
        TVdbParams params(&engine);
        params.LoadFromEngine(paramCount, descriptors, recordBuffer, recordSize);
        Variant value;
        engine.OnCustomFunction_(&engine, functionName, &params, value);
        result = vdbtb::CustomFunctionResult(value, resultType);
    }

    // --- Installed for the component's life ------------------------------------------------------------
    static void FunctionList(void* context, std::vector<TCustomFunctionEntry>& entries, std::size_t capacity) {
        // The component's definitions are first packed into the engine's table format, then
        // unpacked into entries. FillEngineTable gets the capacity and so decides how many
        // functions are listed.
        std::vector<TFunctionTableEntry> table;
        Of(context).Functions_->FillEngineTable(table, capacity);
        entries.clear();
        for (const TFunctionTableEntry& raw : table) {
            TCustomFunctionEntry entry;
            // The name is stored with its length in front: byte 0 holds the length and the text
            // starts at byte 1. It has no zero byte to stop at, so the length must be passed.
            entry.Name.assign(reinterpret_cast<const char*>(raw.data() + 1), raw[0]);
            entry.ResultType = raw[FunctionEntryResultType];
            entry.ResultSubType = raw[FunctionEntryResultSubType];
            entry.ParamCount = raw[FunctionEntryParamCount];
            // Parameters lie in the raw entry as pairs of bytes. For n = 2 the pair is read at
            // FunctionEntryParams + 4 and + 5.
            for (std::size_t n = 0; n < entry.ParamCount; ++n)
                entry.Params[n] = {raw[FunctionEntryParams + 2 * n], raw[FunctionEntryParams + 2 * n + 1]};
            entries.push_back(entry);
        }
    }

    // The session component of an engine session: the one made for it before,
    // or a new one that belongs to the engine session.
    static TVdbSession* SessionOf(TDataSession& session) {
        // The slot is a shared_ptr<void>, so its type is only a convention: it must hold nothing
        // but a TVdbSession, or this cast is undefined.
        auto* component = static_cast<TVdbSession*>(session.SessionComponent.get());
        if (component == nullptr) {
            // Held by a unique_ptr until it is stored, so that an exception from
            // AdoptEngineSession frees it and leaves the slot empty for the next try.
            auto made = std::make_unique<TVdbSession>(nullptr);
            made->OwnedByEngineSession_ = true;
            made->AdoptEngineSession(session);
            component = made.get();
            // Ownership passes to the slot. If the shared_ptr can't allocate its control block it
            // calls the deleter itself, so the released pointer isn't lost.
            session.SessionComponent =
                std::shared_ptr<void>(made.release(), [](void* p) { delete static_cast<TVdbSession*>(p); });
        } else if (!component->Active()) {
            // A component that is no longer active is attached again and reused, so handlers keep
            // seeing the same object for this engine session.
            component->AdoptEngineSession(session);
        }
        return component;
    }

    // Works like SessionOf, with the slot in the directory. The session is used when the component
    // is made; a later call finds the component in the slot and at most attaches it to the
    // directory again.
    static TVdbDatabase* DatabaseOf(TVdbSession& session, TDataDirectory& directory) {
        auto* component = static_cast<TVdbDatabase*>(directory.TriggerDatabase.get());
        if (component == nullptr) {
            component = new TVdbDatabase(session, directory);
            directory.TriggerDatabase =
                std::shared_ptr<void>(component, [](void* p) { delete static_cast<TVdbDatabase*>(p); });
        } else if (!component->Connected()) {
            component->AdoptDirectory(directory);
        }
        return component;
    }

    // May return null even when create is true, because without a RecordFactory no record can be
    // made. Callers test the pointer and pass null on to handlers. With create false only an
    // existing record is returned.
    static TVdbRecord* RecordOf(TVdbEngine& engine, TDataCursor& cursor, bool create) {
        auto* record = static_cast<TVdbRecord*>(cursor.TriggerRecord.get());
        if (record == nullptr && create && engine.RecordFactory) {
            std::unique_ptr<TVdbRecord> made = engine.RecordFactory();
            record = made.get();
            cursor.TriggerRecord =
                std::shared_ptr<void>(made.release(), [](void* p) { delete static_cast<TVdbRecord*>(p); });
        }
        return record;
    }

    // Does nothing for a null record or one that isn't being edited, so callers needn't know
    // whether a before-trigger ran.
    static void Release(TVdbRecord* record) {
        if (record != nullptr && record->IsEditing()) record->EndEdit();
    }

    // Runs one trigger. The before step binds the record to the new image and puts it in edit
    // mode, the after step ends that mode, and both do so even if their own event is empty.
    // Exceptions leave as engine errors, which makes a before handler's exception an error of the
    // operation.
    static void Trigger(void* context, uint8_t kind, TDataSession& session, uint8_t* oldRecord,
                        uint8_t* newRecord, int32_t recordNo, TDataCursor& cursor, TDataDirectory& directory) {
        TVdbEngine& engine = Of(context);
        // Indexed by kind, so the order matters: before and after alternate, which makes even
        // kinds the before steps and puts each after event right behind its partner.
        const TTriggerEvent* events[] = {&engine.BeforeInsertTrigger, &engine.AfterInsertTrigger,
                                         &engine.BeforeUpdateTrigger, &engine.AfterUpdateTrigger,
                                         &engine.BeforeDeleteTrigger, &engine.AfterDeleteTrigger};
        bool any = false;
        for (const TTriggerEvent* event : events) any = any || static_cast<bool>(*event);
        // Only when all six events are empty is the work skipped. With one assigned, the other
        // kinds still go on, so that a record put in edit mode is released. The range test must
        // stand before events[kind] is used.
        if (!any || kind >= std::size(events)) return;
        const TTriggerEvent& event = *events[kind];
        const std::string tableName = cursor.TableName();
        try {
            // Before an update or a delete the handlers of that operation see
            // the record's BLOBs as they were: opened for reading in the old
            // image, released by the cursor when the operation ends.
            const bool beforeChange = kind == TDataEngine::TriggerBeforeUpdate || kind == TDataEngine::TriggerBeforeDelete;
            // The after handler counts as well, since it also gets the old image: before an
            // update, entries 2 and 3 are both looked at. Opening the BLOBs is skipped if neither
            // is assigned or the table has none.
            if (beforeChange && (*events[kind] || *events[kind + 1]) && cursor.GetBlobFieldCount() > 0)
                cursor.OpenTriggerBlobs(oldRecord, true);
            TVdbSession* sessionComponent = SessionOf(session);
            TVdbDatabase* database = DatabaseOf(*sessionComponent, directory);
            TVdbRecord* record = RecordOf(engine, cursor, true);
            if (kind % 2 == 0) {
                // Before: the record shows the image about to be written, in edit mode.
                if (record != nullptr) {
                    // Bound on each call, since the image pointers belong to the current
                    // operation. The record may already be in edit mode after a retry chosen in
                    // ErrorTrigger, hence the test before BeginEdit.
                    record->Bind(cursor, recordNo, true, newRecord, oldRecord);
                    if (!record->IsEditing()) record->BeginEdit();
                }
                if (event) {
                    try {
                        event(&engine, sessionComponent, database, tableName, record);
                    } catch (...) {
                        // Edit mode must end before the exception leaves, as the record would
                        // otherwise stay tied to the image of a failed operation. The bare throw
                        // keeps the original exception for the outer handlers.
                        Release(record);
                        throw;
                    }
                }
            } else {
                // Ends the edit mode left by the before step, then binds without starting a new
                // one: the after handler sees the record outside edit mode.
                Release(record);
                if (event) {
                    if (record != nullptr) record->Bind(cursor, recordNo, true, newRecord, oldRecord);
                    event(&engine, sessionComponent, database, tableName, record);
                }
            }
        } catch (const EVdbEngineError&) {
            // Engine errors keep their own code and details. This clause stands first so that they
            // aren't wrapped as trigger errors below.
            throw;
        } catch (const std::exception& e) {
            // Other exceptions become one engine error that carries the table name and the
            // handler's text.
            GetDataEngine().RaiseError(VDB_TRIGGERERROR,
                                       {.TableName = tableName, .Message = CutUtf8(e.what(), MaxTriggerMessage)});
        } catch (...) {
            GetDataEngine().RaiseError(VDB_TRIGGERERROR, {.TableName = tableName});
        }
    }

    // Asks the matching error event what to do with a failed operation and returns the answer in
    // action. The handler can correct the record image and choose to retry.
    static void ErrorTrigger(void* context, uint8_t kind, TDataSession& session, uint8_t& action,
                             std::exception_ptr error, uint8_t* recordImage, int32_t recordNo, TDataCursor& cursor,
                             TDataDirectory& directory) {
        TVdbEngine& engine = Of(context);
        // Kinds 0, 1 and 3 have an event here. Another kind leaves the pointer null, and the
        // action is then daFail.
        const TErrorEvent* event = kind == 0   ? &engine.OnInsertError
                                   : kind == 1 ? &engine.OnUpdateError
                                   : kind == 3 ? &engine.OnDeleteError
                                               : nullptr;
        if (!engine.OnInsertError && !engine.OnUpdateError && !engine.OnDeleteError) {
            // No handler: the operation fails, and a record a before-trigger
            // left in edit mode lets go of the operation's image.
            Release(RecordOf(engine, cursor, false));
            // The action is left as the engine passed it in.
            return;
        }
        TVdbSession* sessionComponent = SessionOf(session);
        TVdbDatabase* database = DatabaseOf(*sessionComponent, directory);
        TVdbRecord* record = RecordOf(engine, cursor, true);
        // Failure is the default, so the error stands unless a handler asks for something else.
        TDataAction result = daFail;
        if (event != nullptr && *event) {
            if (record != nullptr) {
                // One image serves as both new and old record, and edit mode lets the handler
                // change it in place before a retry.
                record->Bind(cursor, recordNo, true, recordImage, recordImage);
                if (!record->IsEditing()) record->BeginEdit();
            }
            WithException(error, [&](const std::exception& e) {
                (*event)(&engine, sessionComponent, database, cursor.TableName(), record, e, result);
            });
        }
        action = static_cast<uint8_t>(result);
        // On a retry the record stays in edit mode and Trigger takes it up again. With another
        // answer the operation is over and the record lets go of its image.
        if (result != daRetry) Release(record);
    }

    // --- Server events -----------------------------------------------------------------------------------------
    static void ServerStart(void* context) {
        // Server hooks stay installed, so each one tests its event on every call.
        if (Of(context).OnServerStart) Of(context).OnServerStart(&Of(context));
    }
    static void ServerStop(void* context) {
        if (Of(context).OnServerStop) Of(context).OnServerStop(&Of(context));
    }
    static void ServerLogEvent(void* context, TServerLogRecord record) {
        if (Of(context).OnServerLogEvent) Of(context).OnServerLogEvent(&Of(context), record);
    }
    static int32_t ServerLogCount(void* context) {
        // Without a handler the log is reported as empty.
        int32_t count = 0;
        if (Of(context).OnServerLogCount) Of(context).OnServerLogCount(&Of(context), count);
        return count;
    }
    static void ServerLogRecord(void* context, int32_t number, TServerLogRecord& record) {
        // With no handler the engine's record stays as it was passed in.
        if (Of(context).OnServerLogRecord) Of(context).OnServerLogRecord(&Of(context), number, record);
    }
    static void* ServerConnect(void* context, bool encrypted, const std::string& address) {
        // Null unless the handler sets it; the value is returned to the engine as the connection's
        // user data.
        void* userData = nullptr;
        if (Of(context).OnServerConnect) Of(context).OnServerConnect(&Of(context), encrypted, address, userData);
        return userData;
    }
    static void ServerReconnect(void* context, bool encrypted, const std::string& address, void* userData) {
        // Here the pointer comes by value, so the handler can use it but not replace it.
        // ServerLogout passes it by reference and lets the handler change or clear it.
        if (Of(context).OnServerReconnect) Of(context).OnServerReconnect(&Of(context), encrypted, address, userData);
    }
    static void ServerLogin(void* context, const std::string& userName, void* userData) {
        if (Of(context).OnServerLogin) Of(context).OnServerLogin(&Of(context), userName, userData);
    }
    static void ServerLogout(void* context, void*& userData) {
        if (Of(context).OnServerLogout) Of(context).OnServerLogout(&Of(context), userData);
    }
    static void ServerDisconnect(void* context, void* userData, const std::string& lastAddress) {
        if (Of(context).OnServerDisconnect) Of(context).OnServerDisconnect(&Of(context), userData, lastAddress);
    }
    static void ServerScheduledEvent(void* context, const std::string& eventName, bool& completed) {
        // The completed flag keeps the engine's value when there is no handler.
        if (Of(context).OnServerScheduledEvent) Of(context).OnServerScheduledEvent(&Of(context), eventName, completed);
    }
    static void ServerProcedure(void* context, TDataSession& session, const std::string& procedureName,
                                const TServerProcedureData& input, TServerProcedureData& output) {
        TVdbEngine& engine = Of(context);
        // Emptied first, so a procedure without a handler answers with no data.
        output = TServerProcedureData{};
        TVdbSession* component = SessionOf(session);
        // Input and output share the session component's parameter object. The handler gets no
        // parameter list of its own: it reads and changes ProcedureParams of the session it is
        // given, and what it leaves there is packed as the answer.
        TVdbParams& params = *component->ProcedureParams();
        params.LoadFromServerData(input);
        if (!engine.OnServerProcedure) return;
        engine.OnServerProcedure(&engine, component, procedureName);
        params.PackForServer(output);
    }
};

void TVdbEngine::InstallPermanentHooks() {
    // The engine keeps this component's address as the context of every hook, so the component has
    // to stay at that address for as long as the hooks can be called.
    TDataEngine& engine = *Engine_;
    engine.SetFunctionListHandler(this, &TEngineRelays::FunctionList);
    engine.SetTriggerHandler(this, &TEngineRelays::Trigger);
    engine.SetErrorTriggerHandler(this, &TEngineRelays::ErrorTrigger);
    engine.SetServerStartHandler(this, &TEngineRelays::ServerStart);
    engine.SetServerStopHandler(this, &TEngineRelays::ServerStop);
    engine.SetServerLogEventHandler(this, &TEngineRelays::ServerLogEvent);
    engine.SetServerLogCountHandler(this, &TEngineRelays::ServerLogCount);
    engine.SetServerLogRecordHandler(this, &TEngineRelays::ServerLogRecord);
    engine.SetServerConnectHandler(this, &TEngineRelays::ServerConnect);
    engine.SetServerReconnectHandler(this, &TEngineRelays::ServerReconnect);
    engine.SetServerLoginHandler(this, &TEngineRelays::ServerLogin);
    engine.SetServerLogoutHandler(this, &TEngineRelays::ServerLogout);
    engine.SetServerDisconnectHandler(this, &TEngineRelays::ServerDisconnect);
    engine.SetServerScheduledEventHandler(this, &TEngineRelays::ServerScheduledEvent);
    engine.SetServerProcedureHandler(this, &TEngineRelays::ServerProcedure);
}

// Each of these installs its hook while the event is assigned and removes it
// with the event, so that the engine's own behaviour applies again.
void TVdbEngine::SetOnCryptoInit(TCryptoInitEvent Value) {
    // Stored before the hook is installed, because the relay calls the event without testing it.
    // The setters below keep the same order.
    OnCryptoInit_ = std::move(Value);
    Engine_->SetCryptoInitHandler(this, OnCryptoInit_ ? &TEngineRelays::CryptoInit : nullptr);
}
void TVdbEngine::SetOnEncryptBlock(TCryptoBlockEvent Value) {
    // Encryption and decryption are installed separately. Setting one event doesn't touch the
    // other's hook, so an application replacing the cipher has to assign both.
    OnEncryptBlock_ = std::move(Value);
    Engine_->SetEncryptBlockHandler(this, OnEncryptBlock_ ? &TEngineRelays::EncryptBlock : nullptr);
}
void TVdbEngine::SetOnDecryptBlock(TCryptoBlockEvent Value) {
    OnDecryptBlock_ = std::move(Value);
    Engine_->SetDecryptBlockHandler(this, OnDecryptBlock_ ? &TEngineRelays::DecryptBlock : nullptr);
}
void TVdbEngine::SetOnCryptoReset(TCryptoResetEvent Value) {
    OnCryptoReset_ = std::move(Value);
    Engine_->SetCryptoResetHandler(this, OnCryptoReset_ ? &TEngineRelays::CryptoReset : nullptr);
}
void TVdbEngine::SetOnCompress(TCompressEvent Value) {
    OnCompress_ = std::move(Value);
    Engine_->SetCompressHandler(this, OnCompress_ ? &TEngineRelays::Compress : nullptr);
}
void TVdbEngine::SetOnDecompress(TDecompressEvent Value) {
    OnDecompress_ = std::move(Value);
    Engine_->SetDecompressHandler(this, OnDecompress_ ? &TEngineRelays::Decompress : nullptr);
}
void TVdbEngine::SetOnTextIndexFilter(TTextIndexFilterEvent Value) {
    OnTextIndexFilter_ = std::move(Value);
    Engine_->SetTextIndexFilterHandler(this, OnTextIndexFilter_ ? &TEngineRelays::TextIndexFilter : nullptr);
}
void TVdbEngine::SetOnTextIndexTokenFilter(TTextIndexTokenFilterEvent Value) {
    OnTextIndexTokenFilter_ = std::move(Value);
    Engine_->SetTextIndexTokenFilterHandler(this,
                                            OnTextIndexTokenFilter_ ? &TEngineRelays::TextIndexTokenFilter : nullptr);
}
void TVdbEngine::SetOnCustomFunction(TCustomFunctionEvent Value) {
    // The relay for this event also tests it for empty and then returns no value.
    OnCustomFunction_ = std::move(Value);
    Engine_->SetCustomFunctionHandler(this, OnCustomFunction_ ? &TEngineRelays::CustomFunction : nullptr);
}

}  // namespace vesora
