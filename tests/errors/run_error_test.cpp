/*
 * Checks which exception raise_error throws as the state of the run changes: fatal by default,
 * trapped while a handler is set, a speculative fault inside work done ahead, or a cut answer. The
 * tests share one error_state(), which the fixture resets before and after each so that no trap or
 * flag leaks into the next. The message texts need no such state.
 */
#include "errors/run_error.h"

#include <gtest/gtest.h>

namespace kelvor {
namespace {

class ErrorTrap : public testing::Test {
 protected:
  void SetUp() override { error_state() = ErrorState{}; }
  void TearDown() override { error_state() = ErrorState{}; }
};

TEST_F(ErrorTrap, OffMeansFatal) {
  EXPECT_THROW(raise_error(kFileNotFound), FatalError);
  EXPECT_EQ(error_state().last_error, kFileNotFound);
  EXPECT_EQ(error_state().exit_status, 255);
}

TEST_F(ErrorTrap, ArmedCatchesAnyNumberOfTimes) {
  for (int i = 0; i < 3; ++i) {
    set_error_trap(TrapHandler::kInputFailure);
    EXPECT_THROW(raise_error(kFileNotFound), TrappedError);
    EXPECT_TRUE(error_state().handling);
    resume_after_trap();
    EXPECT_FALSE(error_state().handling);
  }
  // Trapped errors leave the exit status alone, where a fatal one sets 255.
  EXPECT_EQ(error_state().exit_status, 0);
  clear_error_trap();
  EXPECT_THROW(raise_error(kBadFileName), FatalError);
}

// Work done ahead raises only faults while it lasts; a scope inside another
// ends with the outer one still in force.
TEST_F(ErrorTrap, SpeculativeScopesNest) {
  {
    SpeculativeWork outer;
    {
      SpeculativeWork inner;
      EXPECT_THROW(raise_error(kOverflow), SpeculativeFault);
    }
    EXPECT_THROW(raise_error(kOverflow), SpeculativeFault);
  }
  EXPECT_THROW(raise_error(kOverflow), FatalError);
}

TEST_F(ErrorTrap, AnErrorWhileHandlingIsFatal) {
  set_error_trap(TrapHandler::kOutputFailure);
  EXPECT_THROW(raise_error(kPathNotFound), TrappedError);
  // The trap is still set, but no resume_after_trap() came in between, so the second error is
  // fatal.
  EXPECT_THROW(raise_error(kDiskFull), FatalError);
  EXPECT_FALSE(error_state().handling);
}

TEST_F(ErrorTrap, CuttingAnAnswerGoesBackToTheQuestion) {
  set_cutting_answer(true);
  EXPECT_THROW(raise_error(kOverflow), AnswerCutError);
  // A cut answer leaves no error number behind.
  EXPECT_EQ(error_state().last_error, 0);
  set_cutting_answer(false);
}

TEST(ErrorMessage, NumbersWithoutATextAreUnprintable) {
  EXPECT_EQ(error_message(kInputPastEnd), "Input past end of file");
  EXPECT_EQ(error_message(kPathFileAccessError), "Path/File access error");
  EXPECT_EQ(error_message(kDiskMediaError), "Disk-media error");
  for (int n : {0, 1, 8, 56, 63, 81, 254, 255})
    EXPECT_EQ(error_message(n), "Unprintable error") << n;
}

}  // namespace
}  // namespace kelvor
