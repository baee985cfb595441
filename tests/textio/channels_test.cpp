// Openings of file channels on a real start folder, and the run-time error of
// each that fails.
#include "textio/channels.h"

#include <gtest/gtest.h>

#include "e2e/run_kelvor.h"
#include "errors/run_error.h"
#include "platform/files.h"

namespace kelvor {
namespace {

class StartFolderChannels : public testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    platform::set_start_folder();
  }
  void TearDown() override {
    close_all_channels();
    std::filesystem::current_path(old_);
  }
  // The error of the opening, 0 when it succeeds.
  static int open_error(const std::string& name, std::uint16_t mode) {
    try {
      open_channel(name, 2, -1, mode);
      close_all_channels();
      return 0;
    } catch (const FatalError& e) {
      return e.number;
    }
  }
  test::StartFolder dir_;
  std::filesystem::path old_;
};

// A path that ends in a separator names a folder: opening an existing folder
// is a denied access, a folder that is not there (or is a file) a missing
// directory of the path.  Nothing is created or cut.
TEST_F(StartFolderChannels, ANameEndingInASeparatorNamesAFolder) {
  dir_.write("OUT", "other content");
  std::filesystem::create_directory(dir_.path() / "SUB");
  struct Case {
    const char* name;
    std::uint16_t mode;
    int error;
  };
  const Case cases[] = {
      {"sub\\", kOutputMode, kPathFileAccessError},
      {"sub/", kInputMode, kPathFileAccessError},
      {"sub\\x\\..", kOutputMode, kPathFileAccessError},
      {"\\", kOutputMode, kPathFileAccessError},
      {"out\\", kOutputMode, kPathNotFound},
      {"out/", kInputMode, kPathNotFound},
      {"new\\", kOutputMode, kPathNotFound},
      {"sub\\new\\", kOutputMode, kPathNotFound},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(open_error(c.name, c.mode), c.error) << c.name << " mode " << c.mode;
    EXPECT_EQ(dir_.read("OUT"), "other content") << c.name;
  }
  EXPECT_EQ(dir_.entries(), (std::vector<std::string>{"OUT", "SUB"}));
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path() / "SUB"));
}

}  // namespace
}  // namespace kelvor
