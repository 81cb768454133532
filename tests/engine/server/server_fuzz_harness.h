// What the server's fuzzers do with one input, shared with the tests that
// replay the inputs they kept and the seeds made here.
//
// Parameter blocks: the input is the body of a request holding one block.
// The reader refuses it with VDB_REMOTEINVREQUEST (or VDB_UNCOMPRESS for a
// value cut short), or gives data whose every value lies inside its values
// buffer and whose BLOB slots name bytes of the BLOB data; that data is
// written back, and the block read again gives the same data.
//
// Requests: a server in the process (the test harness's, started once), and
// for each input a fresh connection, logged in, with the database "Datos"
// open and a cursor on its table "Clientes". The input is a run of requests,
// each: its code (uint16), which handle goes first in its body (0 none,
// 1 the database's, 2 the cursor's), the body's length (uint16) and the
// body's bytes. Each is sent and its reply (or the callback it makes) read;
// a connection the server closes ends the input. Whatever the requests do,
// the server answers a fresh connection afterwards.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/engine_error.h"
#include "engine/core/request_codes.h"
#include "engine/server/parameter_block.h"
#include "tests/engine/server/main_port_fixture.h"
#include "tests/engine/server/server_harness.h"

namespace vesora::testing {

// --- Parameter blocks ------------------------------------------------------------------------

inline bool SameProcedureData(const TServerProcedureData& a, const TServerProcedureData& b) {
    return a.Descriptors == b.Descriptors && a.Values == b.Values && a.BlobData == b.BlobData;
}

inline TServerProcedureData ReadBlockFrom(TDataEngine& engine, const std::vector<uint8_t>& frame) {
    TFieldReader reader(engine);
    reader.Reset(&frame, FrameHeaderSize, frame.size());
    TServerProcedureData data;
    ReadParameterBlock(engine, reader, data);
    return data;
}

inline void RunParameterBlockInput(const uint8_t* bytes, std::size_t size) {
    static TDataEngine engine;
    std::vector<uint8_t> frame(FrameHeaderSize, 0);
    frame.insert(frame.end(), bytes, bytes + size);
    TServerProcedureData data;
    try {
        data = ReadBlockFrom(engine, frame);
    } catch (const EVdbEngineError& error) {
        if (error.ErrorCode != VDB_REMOTEINVREQUEST && error.ErrorCode != VDB_UNCOMPRESS) std::abort();
        return;
    }
    const std::size_t count = data.Descriptors.size() / FieldDescSize;
    if (data.Descriptors.size() % FieldDescSize != 0 || count > MaxBlockParameters) std::abort();
    for (std::size_t i = 0; i < count; ++i) {
        TFieldDesc desc;
        std::memcpy(&desc, data.Descriptors.data() + i * FieldDescSize, FieldDescSize);
        if (std::size_t{desc.Offset} + 1 + desc.DataSize > data.Values.size()) std::abort();
        if (desc.DataType != TYPE_BLOB) continue;
        int32_t blobSize = 0;
        int32_t blobAt = 0;
        std::memcpy(&blobSize, data.Values.data() + desc.Offset + 1, 4);
        std::memcpy(&blobAt, data.Values.data() + desc.Offset + 5, 4);
        if (blobSize < 0 || blobAt < 0 || int64_t{blobAt} + blobSize > static_cast<int64_t>(data.BlobData.size()))
            std::abort();
    }
    // What was read goes back out whole, and comes in again the same.
    TFieldWriter writer;
    WriteParameterBlock(engine, writer, data);
    std::vector<uint8_t> again = writer.Frame();
    again.resize(FrameHeaderSize + static_cast<std::size_t>(writer.BodyLength()));
    const TServerProcedureData reread = ReadBlockFrom(engine, again);
    if (count != 0 && !SameProcedureData(data, reread)) std::abort();
}

// --- Requests --------------------------------------------------------------------------------

// One request of a request input.
struct TFuzzRequest {
    uint16_t Code = 0;
    uint8_t Handle = 0;  // 0 none, 1 the database's, 2 the cursor's
    std::string Body;
};

inline std::vector<uint8_t> RequestInput(const std::vector<TFuzzRequest>& requests) {
    std::vector<uint8_t> input;
    for (const TFuzzRequest& request : requests) {
        const auto length = static_cast<uint16_t>(request.Body.size());
        input.push_back(static_cast<uint8_t>(request.Code & 0xFF));
        input.push_back(static_cast<uint8_t>(request.Code >> 8));
        input.push_back(request.Handle);
        input.push_back(static_cast<uint8_t>(length & 0xFF));
        input.push_back(static_cast<uint8_t>(length >> 8));
        input.insert(input.end(), request.Body.begin(), request.Body.begin() + length);
    }
    return input;
}

// The most requests one input sends; the rest of it is ignored.
inline constexpr int MaxFuzzRequests = 8;

inline std::vector<TFuzzRequest> ParseRequestInput(const uint8_t* bytes, std::size_t size) {
    std::vector<TFuzzRequest> requests;
    std::size_t at = 0;
    while (at + 5 <= size && requests.size() < MaxFuzzRequests) {
        TFuzzRequest request;
        request.Code = static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
        request.Handle = bytes[at + 2] % 3;
        const std::size_t length = std::min<std::size_t>(bytes[at + 3] | bytes[at + 4] << 8, size - at - 5);
        request.Body.assign(reinterpret_cast<const char*>(bytes + at + 5), length);
        at += 5 + length;
        requests.push_back(std::move(request));
    }
    return requests;
}

// The served database the request inputs run against, made once per process.
class TFuzzServer {
public:
    TFuzzServer() : Harness(Options()) {
        Harness.AddUser("ana", "secreta", 1000);
        const std::string folder = Harness.AddDatabase("Datos", AllDatabaseRights);
        MakeServedTable(folder, "Clientes");
    }

    // The fuzzer's, never stopped: its threads outlive every input.
    static TFuzzServer& Instance() {
        static TFuzzServer* server = new TFuzzServer();
        return *server;
    }

    void Run(const std::vector<TFuzzRequest>& requests) {
        {
            TRawClient raw(Harness.Port());
            try {
                Serve(raw, requests);
            } catch (const std::runtime_error&) {
                // The server closed the connection (LOGOUT, a bad frame).
            }
        }
        // Whatever the input did, a new connection is served.
        TRawClient check(Harness.Port());
        check.Connect();
        if (check.Login("ana", "secreta", Harness.EncryptionPassword()) != 0) std::abort();
        if (check.Exchange(REQUEST_GETSERVERNAME).Code != 0) std::abort();
    }

private:
    static THarnessOptions Options() {
        THarnessOptions options;
        options.WatchdogLimit = std::chrono::hours(24 * 365);
        options.ConnectTimeout = 2;
        return options;
    }

    static int32_t Int32Of(const TWireFrame& frame) {
        int32_t number = 0;
        if (!frame.Values.empty())
            std::memcpy(&number, frame.Values[0].data(), std::min<std::size_t>(4, frame.Values[0].size()));
        return number;
    }

    void Serve(TRawClient& raw, const std::vector<TFuzzRequest>& requests) {
        raw.Connect();
        if (raw.Login("ana", "secreta", Harness.EncryptionPassword()) != 0) std::abort();
        const TWireFrame opened = raw.Exchange(REQUEST_OPENDATADIR, {"Datos", Value<uint8_t>(0)});
        const int32_t database = Int32Of(opened);
        const int32_t cursor = Int32Of(raw.Exchange(REQUEST_CREATECURSOR, {Value<int32_t>(database)}));
        raw.Exchange(REQUEST_OPENCURSOR, {Value<int32_t>(cursor), "Clientes", Value<uint8_t>(0), Value<uint8_t>(0)});
        for (const TFuzzRequest& request : requests) {
            // A PING is never answered.
            if (request.Code == REQUEST_PING) continue;
            std::vector<uint8_t> body;
            if (request.Handle != 0) {
                const int32_t handle = request.Handle == 1 ? database : cursor;
                body = BodyOf({Value<int32_t>(handle)});
            }
            body.insert(body.end(), request.Body.begin(), request.Body.end());
            raw.SendBytes(RequestFrame(request.Code, body));
            raw.Receive();
        }
    }

    TServerHarness Harness;
};


// --- Seeds -----------------------------------------------------------------------------------

// Small inputs of each kind that reach past the first checks: the fuzzers
// start from them, the replay tests run them.
inline std::vector<std::pair<std::string, std::vector<uint8_t>>> ParameterBlockSeeds() {
    std::vector<TFieldDesc> fields = WithOffsets({Field(1, "A", TYPE_INTEGER), Field(2, "B", TYPE_BLOB, 0, SUBTYPE_MEMO),
                                                  Field(3, "C", TYPE_STRING, 12)});
    auto descriptor = [&](const TFieldDesc& field) {
        return std::string(reinterpret_cast<const char*>(&field), FieldDescSize);
    };
    const std::string integer = std::string(1, '\1') + Value<int32_t>(7);
    const std::string memo = std::string(1, '\1') + Value<int32_t>(3) + Value<int32_t>(0);
    const std::string text = std::string(1, '\1') + "hola";
    return {
        {"seed_empty", BodyOf({Value<int16_t>(0)})},
        {"seed_integer", BodyOf({Value<int16_t>(1), descriptor(fields[0]), integer})},
        {"seed_three",
         BodyOf({Value<int16_t>(3), descriptor(fields[0]), descriptor(fields[1]), descriptor(fields[2]), integer, memo,
                 "abc", text})},
    };
}

inline std::vector<std::pair<std::string, std::vector<uint8_t>>> RequestSeeds() {
    auto values = [](const std::vector<std::string>& list) {
        const std::vector<uint8_t> body = BodyOf(list);
        return std::string(body.begin(), body.end());
    };
    const std::string record(64, '\0');
    // Record 0, at the beginning.
    const std::string atBegin = values({Value<int32_t>(0), Value<uint8_t>(1), Value<uint8_t>(0)});
    return {
        {"seed_server_name", RequestInput({{REQUEST_GETSERVERNAME, 0, ""}})},
        {"seed_walk",
         RequestInput({{REQUEST_SETTOBEGIN, 2, ""},
                       {REQUEST_GETNEXTRECORD, 2, values({Value<int32_t>(0), Value<uint8_t>(1), Value<uint8_t>(0),
                                                          Value<int32_t>(5)})}})},
        {"seed_table_names", RequestInput({{REQUEST_GETTABLENAMES, 1, values({"*", Value<uint8_t>(0)})},
                                           {REQUEST_TABLEEXISTS, 1, values({"Clientes"})}})},
        {"seed_index", RequestInput({{REQUEST_SETINDEXNAME, 2, values({"IndNombre"})},
                                     {REQUEST_SETTOEND, 2, ""}})},
        {"seed_statement",
         RequestInput({{REQUEST_CREATESTMT, 1, ""},
                       {REQUEST_GETDATAHEADER, 1, values({"Clientes"})}})},
        {"seed_blob", RequestInput({{REQUEST_GETBLOBSIZE, 2, values({Value<int16_t>(NotaNo), record})}})},
        {"seed_filter", RequestInput({{REQUEST_ADDEXPRFILTER, 2, values({Value<int32_t>(2), "xx"})},
                                      {REQUEST_DROPFILTER, 2, values({Value<int32_t>(1)})}})},
        {"seed_transaction", RequestInput({{REQUEST_STARTTRANS, 1, values({Value<int32_t>(0)})},
                                           {REQUEST_ROLLBACKTRANS, 1, ""}})},
        {"seed_append", RequestInput({{REQUEST_APPENDRECORD, 2, atBegin + values({record, Value<uint8_t>(0)})}})},
    };
}

// Writes the seeds into an empty corpus folder (a fuzzer's first run).
inline void WriteSeeds(const std::filesystem::path& folder,
                       const std::vector<std::pair<std::string, std::vector<uint8_t>>>& seeds) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    if (!std::filesystem::is_empty(folder, ignored)) return;
    for (const auto& [name, bytes] : seeds) {
        std::ofstream out(folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
}

// The first argument of a fuzzer's command line that is not a flag: its corpus.
inline void SeedCorpusOfCommandLine(int argc, char** argv,
                                    const std::vector<std::pair<std::string, std::vector<uint8_t>>>& seeds) {
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] != '-') {
            WriteSeeds(argv[i], seeds);
            return;
        }
}

}  // namespace vesora::testing
