// The close sequence's order and what a failing step leaves for the next
// close: every step in turn is made to fail once; the failure is reported,
// the rest of that close is abandoned, and the next close runs only the steps
// that keep the data whole and tidy and were not done yet.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "app/close_sequence.h"

namespace vesora {
namespace {

class TRecordedSteps : public TCloseSteps {
public:
    std::vector<int> Ran;
    std::vector<int> FailOnce;
    int Reported = 0;

    void RunCloseStep(TCloseStep step) override {
        const int number = static_cast<int>(step);
        Ran.push_back(number);
        for (auto at = FailOnce.begin(); at != FailOnce.end(); ++at)
            if (*at == number) {
                FailOnce.erase(at);
                throw std::runtime_error("step " + std::to_string(number));
            }
    }
    void ReportCloseError(std::exception_ptr) override { ++Reported; }
};

std::vector<int> Range(int first, int last) {
    std::vector<int> steps;
    for (int i = first; i <= last; ++i) steps.push_back(i);
    return steps;
}

TEST(CloseSequence, RunsEveryStepOnceInOrder) {
    TCloseSequence sequence;
    TRecordedSteps steps;
    EXPECT_TRUE(sequence.Run(steps));
    EXPECT_EQ(steps.Ran, Range(1, 15));
    EXPECT_TRUE(sequence.Complete());
    // A second close finds nothing left to do.
    steps.Ran.clear();
    EXPECT_TRUE(sequence.Run(steps));
    EXPECT_TRUE(steps.Ran.empty());
}

TEST(CloseSequence, AFailingStepIsReportedAndTheNextCloseFinishesTheDataSteps) {
    // The steps a later close still runs: datasets, engine copies, pack, tray, temporary folder.
    const std::vector<int> dataSteps = {8, 9, 10, 11, 15};
    for (int failing = 1; failing <= 14; ++failing) {
        SCOPED_TRACE("step " + std::to_string(failing));
        TCloseSequence sequence;
        TRecordedSteps steps;
        steps.FailOnce = {failing};
        EXPECT_FALSE(sequence.Run(steps));
        EXPECT_EQ(steps.Reported, 1);
        EXPECT_EQ(steps.Ran, Range(1, failing));
        EXPECT_FALSE(sequence.Complete());

        steps.Ran.clear();
        EXPECT_TRUE(sequence.Run(steps));
        std::vector<int> expected;
        for (int step : dataSteps)
            if (step >= failing) expected.push_back(step);
        EXPECT_EQ(steps.Ran, expected);
        EXPECT_TRUE(sequence.Done(TCloseStep::PackData));
        EXPECT_TRUE(sequence.Done(TCloseStep::RemoveTempFolder));
        EXPECT_TRUE(sequence.Complete());
    }
}

TEST(CloseSequence, APackThatFailsAgainKeepsTheCloseOpenUntilItSucceeds) {
    TCloseSequence sequence;
    TRecordedSteps steps;
    steps.FailOnce = {10, 10};
    EXPECT_FALSE(sequence.Run(steps));
    steps.Ran.clear();
    EXPECT_FALSE(sequence.Run(steps));
    EXPECT_EQ(steps.Ran, std::vector<int>({10}));
    steps.Ran.clear();
    EXPECT_TRUE(sequence.Run(steps));
    EXPECT_EQ(steps.Ran, std::vector<int>({10, 11, 15}));
    EXPECT_EQ(steps.Reported, 2);
}

TEST(CloseSequence, TheTemporaryFolderNeverFailsAClose) {
    TCloseSequence sequence;
    TRecordedSteps steps;
    steps.FailOnce = {15};
    EXPECT_TRUE(sequence.Run(steps));
    EXPECT_EQ(steps.Reported, 0);
    EXPECT_TRUE(sequence.Complete());
}

}  // namespace
}  // namespace vesora
