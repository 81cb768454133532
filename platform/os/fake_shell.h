// Test doubles of the shell and the sound player: they record every request
// and start nothing. A test marks which tracked programs run and which
// requests fail.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/os/shell.h"

namespace vesora::os {

class TFakeShell : public TShell {
public:
    struct TRequest {
        std::string key;  // empty for Open
        std::string target, parameters, folder;
    };

    bool Open(const std::string& target, const std::string& parameters, const std::string& folder) override {
        Requests.push_back({"", target, parameters, folder});
        return !Fail;
    }
    bool Start(const std::string& key, const std::string& target, const std::string& parameters,
               const std::string& folder) override {
        Requests.push_back({key, target, parameters, folder});
        if (Fail) return false;
        Running.insert(key);
        return true;
    }
    bool IsRunning(const std::string& key) override { return Running.count(key) > 0; }
    bool Quit(const std::string& key) override {
        for (auto it = Running.begin(); it != Running.end(); ++it) {
            if (key.empty() || *it == key) {
                Quitted.push_back(*it);
                Running.erase(it);
                return true;
            }
        }
        return false;
    }

    std::vector<TRequest> Requests;
    std::set<std::string> Running;
    std::vector<std::string> Quitted;
    bool Fail = false;
};

class TFakeSoundPlayer : public TSoundPlayer {
public:
    bool PlaySoundFile(const std::string& file, bool asynchronous) override {
        if (file.empty() || !Playing.empty()) return false;
        Played.push_back(file);
        if (asynchronous) Playing = file;
        return true;
    }
    void StopSound() override { Playing.clear(); }

    std::vector<std::string> Played;
    std::string Playing;  // the asynchronous sound still playing
};

}  // namespace vesora::os
