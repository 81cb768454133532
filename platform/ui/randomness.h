// Random numbers for the user interface and the shell (password filler
// positions, occasional idle work). Tests replace the source with one that
// gives numbers they chose.
#pragma once

#include <random>

namespace vesora::ui {

class Randomness {
public:
    virtual ~Randomness() = default;
    // A number from 0 to range - 1; 0 when range is 0 or less.
    virtual int Random(int range) = 0;
};

class SystemRandomness final : public Randomness {
public:
    SystemRandomness();
    int Random(int range) override;

private:
    std::mt19937 engine_;
};

}  // namespace vesora::ui
