// A stand-in for the connection of a remote session to its server: each
// request is recorded with its values, each reply is scripted (status,
// callback kind, values), sends can be made to fail and reconnects refused.
#pragma once

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "engine/core/data_session.h"
#include "platform/os/exceptions.h"

namespace vesora::testing {

// Plays the server's side of a session in memory. PackRequest writes the code and body length into
// the header and copies it to the front of the frame; SendRequest reads them back from the same
// offsets, splits the body into values and records the request. ReceiveReply takes the oldest
// scripted reply and lays out its values in the same form, each after a four-byte size. Replies
// must therefore be queued in the order the session will ask for them.
template <typename T>
std::string Bytes(T value) {
    // Copies the value's memory as it stands, in the machine's byte order, so T must be a plain
    // type without pointers to data of its own.
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

class TScriptedClient : public TRemoteClient {
public:
    struct TReply {
        uint16_t Status = 0;
        int32_t Kind = 0;
        std::vector<std::string> Values;
    };
    struct TRequest {
        TRequestCode Code = 0;
        std::vector<std::string> Values;
    };

    bool IsConnected() override { return Connected; }
    bool IsLoggedIn() override { return LoggedIn; }
    void Connect(TDataSession&) override { Connected = true; }
    void Disconnect(TDataSession&) override { Connected = false; }
    void Login(TDataSession&) override { LoggedIn = true; }
    void Logout(TDataSession&) noexcept override {
        LoggedIn = false;
        Connected = false;
    }
    void KeepAliveChanged(TDataSession&) override { ++KeepAliveChanges; }
    void RestoreConnection(TDataSession&) override {
        // Counted before the refusal, so refused attempts show in Restores too.
        ++Restores;
        if (RefuseReconnect) Abort();
        Connected = true;
    }
    void PackRequest(TDataSession&, TRequestCode code, std::vector<uint8_t>& frame, int32_t bodyLength,
                     TFrameHeader& header) override {
        header.fill(0);
        std::memcpy(header.data() + 21, &code, 2);
        std::memcpy(header.data() + 23, &bodyLength, 4);
        // The frame must already have room for the header at its front, as nothing is resized
        // here.
        std::memcpy(frame.data(), header.data(), FrameHeaderSize);
    }
    void SendRequest(TDataSession&, const std::vector<uint8_t>& frame) override {
        // With FailingSends at 2, the next two sends throw and the third goes through. A failed
        // send is not recorded in Requests.
        if (FailingSends > 0) {
            --FailingSends;
            Connected = false;
            throw Exception("connection lost");
        }
        TRequest request;
        std::memcpy(&request.Code, frame.data() + 21, 2);
        int32_t length = 0;
        std::memcpy(&length, frame.data() + 23, 4);
        // The body length leaves out the header, so the end is the sum of both. A two-byte value
        // takes 4 + 2 bytes and moves the position on by 6.
        for (std::size_t at = FrameHeaderSize; at < static_cast<std::size_t>(FrameHeaderSize + length);) {
            int32_t size = 0;
            std::memcpy(&size, frame.data() + at, 4);
            request.Values.emplace_back(reinterpret_cast<const char*>(frame.data() + at + 4), static_cast<std::size_t>(size));
            at += 4 + static_cast<std::size_t>(size);
        }
        Requests.push_back(request);
    }
    void ReceiveReply(TDataSession&, std::vector<uint8_t>& reply, int32_t& length, uint16_t& status,
                      int32_t& kind) override {
        if (Replies.empty()) throw Exception("no reply");
        // Copied before pop_front, which destroys the queued element.
        const TReply next = Replies.front();
        Replies.pop_front();
        reply.assign(FrameHeaderSize, 0);
        std::vector<std::string> values = next.Values;
        // A callback's kind travels as its first value.
        if (next.Status == VDB_REMOTECALLBACK) values.insert(values.begin(), Bytes(static_cast<int16_t>(next.Kind)));
        for (const std::string& value : values) {
            const auto size = static_cast<int32_t>(value.size());
            reply.insert(reply.end(), reinterpret_cast<const uint8_t*>(&size), reinterpret_cast<const uint8_t*>(&size) + 4);
            reply.insert(reply.end(), value.begin(), value.end());
        }
        // Unlike the body length of a request, this length includes the header: one two-byte value
        // gives FrameHeaderSize + 6.
        length = static_cast<int32_t>(reply.size());
        status = next.Status;
        kind = next.Kind;
    }
    std::string GetServerAddress() override { return "servidor"; }

    bool Connected = true;
    bool LoggedIn = false;
    int KeepAliveChanges = 0;
    bool RefuseReconnect = false;
    int FailingSends = 0;
    int Restores = 0;
    std::vector<TRequest> Requests;
    std::deque<TReply> Replies;
};

}  // namespace vesora::testing
