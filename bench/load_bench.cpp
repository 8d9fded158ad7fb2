// Times loading and preparing a generated script of many rules, most of them jumps,
// and prints seconds and peak memory:
//
//   load_bench [RULES]        (default 100000)
//
// Every rule jumps to the next one by name, so that resolving the targets is the work
// that grows with the script.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/Twlogparser.h"

namespace {

std::string JumpScript(long rules) {
  std::string script;
  for (long i = 0; i < rules; ++i) {
    script += "@rule: r" + std::to_string(i) + "\n@action: goto\n@actionval: r" +
              std::to_string(i + 1) + "\n";
  }
  return script;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const long rules = argc > 1 ? atol(argv[1]) : 100000;
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("load_bench_" + std::to_string(getpid()) + ".txt");
  {
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) return 1;
    const std::string script = JumpScript(rules);
    fwrite(script.data(), 1, script.size(), file);
    fclose(file);
  }
  TesselParser engine;
  auto start = std::chrono::steady_clock::now();
  const bool loaded = engine.LoadScript(path.string());
  const double loadSeconds = SecondsSince(start);
  start = std::chrono::steady_clock::now();
  engine.PrepareFilters();
  const double prepareSeconds = SecondsSince(start);
  std::filesystem::remove(path);
  if (!loaded) return 1;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  printf("rules %ld  load %.3f s  prepare %.3f s  peak %ld MiB\n", rules, loadSeconds,
         prepareSeconds, usage.ru_maxrss / 1024);
  return 0;
}
