// A whole run of a realistic script over a small log, with every output file compared
// byte for byte with what the script is meant to produce.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "engine/Twlogparser.h"
#include "tests/engine/EngineFixture.h"

namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(BRISQUEL_TEST_DATA) / "filter-run";

std::set<std::string> FilesBelow(const fs::path& root) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) names.insert(fs::relative(entry.path(), root).string());
  return names;
}

using FilterRun = EngineTest;

TEST_F(FilterRun, OutputsMatchTheExpectedFiles) {
  fs::create_directories(dir + "run/errors");
  fs::create_directories(dir + "run/hosts");
  fs::copy_file(kData / "access.log", dir + "run/access.log");
  ASSERT_TRUE(engine.LoadScript((kData / "script.txt").string()))
      << engine.GetErrorLine() << ": " << engine.GetErrorText();
  EXPECT_TRUE(engine.UsesDateField());
  RunLoaded({"run/access.log"});
  EXPECT_EQ(0, engine.GetOutputFailureCount());

  const fs::path expected = kData / "expected";
  std::set<std::string> produced = FilesBelow(dir + "run");
  produced.erase("access.log");
  EXPECT_EQ(FilesBelow(expected), produced);
  for (const std::string& name : FilesBelow(expected))
    EXPECT_EQ(Read(fs::absolute(expected / name).string()), Read("run/" + name))
        << name;
}

}  // namespace
