// What a directory's requests to a database server answer while they wait:
// the server's progress (kind 4) and log (kind 5) callbacks, handed to the
// directory's handlers. For the directory's own source files only.
#pragma once

#include <string>

#include "engine/core/data_directory.h"
#include "engine/core/data_session.h"

namespace vesora {

class TDataDirectory::TCallbackAnswers : public TRemoteCallbackHandler {
public:
    explicit TCallbackAnswers(TDataDirectory& directory) : Directory(directory) {}

    bool AnswerCallback(TDataSession& session, int32_t kind) override {
        if (kind == 4) {
            const std::string text = ReadReplyMessage(session);
            uint16_t percent = 0;
            ReadReplyExactly(session, &percent, 2);
            Directory.ReportProgress(text, percent);
            return true;
        }
        if (kind == 5) {
            Directory.Log(ReadReplyMessage(session));
            return true;
        }
        return false;
    }

private:
    TDataDirectory& Directory;
};

}  // namespace vesora
