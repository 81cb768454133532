// A power control that records the requests and does nothing.
#pragma once

#include <utility>
#include <vector>

#include "platform/os/power.h"

namespace vesora::os {

class TFakePower : public TPower {
public:
    bool Request(TPowerAction action, bool force) override {
        Requests.emplace_back(action, force);
        return true;
    }
    std::vector<std::pair<TPowerAction, bool>> Requests;
};

}  // namespace vesora::os
