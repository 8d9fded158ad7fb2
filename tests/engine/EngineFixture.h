// A small language for engine tests: a temporary folder, files written into it, and a
// whole filter run over log files in the order the main window drives it.
#ifndef BRISQUEL_TESTS_ENGINE_ENGINEFIXTURE_H_
#define BRISQUEL_TESTS_ENGINE_ENGINEFIXTURE_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Twlogparser.h"
#include "tests/TestFolder.h"

class EngineTest : public ::testing::Test {
 protected:
  // Writes a file below the temporary folder and gives its path.
  std::string Write(const std::string& name, const std::string& content) {
    std::string path = dir + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // The content of a file below the temporary folder (or at an absolute path), or
  // "<missing>" when there is none.
  std::string Read(const std::string& name) const {
    std::string path = name.starts_with('/') ? name : dir + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  bool Load(const std::string& script) { return engine.LoadScript(Write("script.txt", script)); }

  // Loads the script and runs it over the logs (names below the temporary folder),
  // as the main window does. Fails the test on a script error.
  void Run(const std::string& script, const std::vector<std::string>& logs) {
    ASSERT_TRUE(Load(script)) << engine.GetErrorLine() << ": " << engine.GetErrorText();
    RunLoaded(logs);
  }

  void RunLoaded(const std::vector<std::string>& logs) {
    engine.SetSkipDateParsing(!engine.UsesDateField());
    engine.PrepareFilters();
    for (const std::string& log : logs) {
      std::string path = dir + log;
      if (!engine.OpenInputFile(path)) continue;
      engine.SetRunPostDatabase(true);
      engine.SetSplitAfterPresplitStop(false);
      engine.SetOutputDir(path.substr(0, path.rfind('/') + 1).c_str());
      while (engine.ReadLine()) engine.ProcessLine();
      engine.CloseInputFile();
    }
    engine.CloseOutputFiles();
  }

  // A script of one rule in "postsplit", from its directive lines.
  static std::string Rule(const std::string& directives) { return "@rule: r\n" + directives; }

  TestFolder folder;
  std::string dir = folder.Dir();
  TesselParser engine;
};

#endif  // BRISQUEL_TESTS_ENGINE_ENGINEFIXTURE_H_
