// Runs the filter engine over a log with named scenario scripts and prints, for each,
// the time, MB/s, lines/s, peak memory and what it wrote.
//
//   engine_bench [--keep DIR] [--tsv] [--no-warm] LOG [SCENARIO...]
//   engine_bench --list
//   engine_bench --script SCENARIO
//
// A scenario is named by its letter (a) or its name (agent-contains, a-agent-contains).
// Without a scenario, all of them run. Each runs in a child process of its own, so
// that its peak memory is its own; the log is read once first, untimed, so that it is
// in the page cache (--no-warm skips that). The scripts and the output files go to a
// temporary folder that is removed at the end; --keep DIR puts them into DIR and keeps
// them (DIR/<scenario>.script, and the outputs in DIR/<scenario>/ beside a link to the
// log, since relative output names resolve against the input's folder). --tsv prints one tab-separated line per scenario for scripts:
//   scenario seconds bytes lines peak_kib output_lines output_files output_failures
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "engine/Twlogparser.h"

namespace {

namespace fs = std::filesystem;

struct Scenario {
  const char* letter;
  const char* name;
  const char* summary;
  const char* folders;  // below the output folder, created before the run; may be empty
  const char* script;
};

const Scenario kScenarios[] = {
    {"a", "agent-contains", "one \"contains\" rule on agent, matches written", "",
     "@section: postsplit\n"
     "@rule: crawlers\n"
     "@field: agent\n"
     "@condition: contains\n"
     "@val: bot\n"
     "@action: write\n"
     "@actionval: crawlers.log\n"},
    {"b", "retcode-404", "\"retcode\" = 404, matches written", "",
     "@section: postsplit\n"
     "@rule: not-found\n"
     "@field: retcode\n"
     "@condition: =\n"
     "@val: 404\n"
     "@action: write\n"
     "@actionval: notfound.log\n"},
    {"c", "url-regex", "a \"regex\" on url, matches written", "",
     "@section: postsplit\n"
     "@rule: product-pages\n"
     "@field: url\n"
     "@condition: regex\n"
     "@val: \\.php\\?(id|page)=[0-9]+\n"
     "@action: write\n"
     "@actionval: products.log\n"},
    {"d", "per-host", "every line into one file per host (macro)", "hosts",
     "@section: postsplit\n"
     "@rule: per-host\n"
     "@field: none\n"
     "@condition: always\n"
     "@action: write\n"
     "@actionval: hosts/%host%.log\n"},
    {"e", "realistic", "ten rules: date range, scramble of host, six writes", "",
     "// Health checks never reach the reports.\n"
     "@section: presplit\n"
     "@rule: health-checks\n"
     "@field: line\n"
     "@condition: contains\n"
     "@val: \"GET /healthz\n"
     "@action: discard\n"
     "\n"
     "@section: postsplit\n"
     "@rule: march-only\n"
     "@field: date\n"
     "@condition: daterange\n"
     "@val1: 01/Mar/2024:00:00:00\n"
     "@val2: 31/Mar/2024:23:59:59\n"
     "@options: not\n"
     "@action: discard\n"
     "\n"
     "@rule: static-files\n"
     "@field: url\n"
     "@condition: regex\n"
     "@val: \\.(css|js|png|jpg|gif|ico|webp|woff2?)$\n"
     "@action: discard\n"
     "\n"
     "@rule: anonymise\n"
     "@field: host\n"
     "@condition: always\n"
     "@action: scramble\n"
     "\n"
     "@rule: crawlers\n"
     "@field: agent\n"
     "@condition: contains\n"
     "@val: bot\n"
     "@options: caseinsensitive stop\n"
     "@action: write\n"
     "@actionval: crawlers.log\n"
     "\n"
     "@rule: server-errors\n"
     "@field: retcode\n"
     "@condition: >=\n"
     "@val: 500\n"
     "@action: write\n"
     "@actionval: errors-5xx.log\n"
     "\n"
     "@rule: not-found\n"
     "@field: retcode\n"
     "@condition: =\n"
     "@val: 404\n"
     "@action: write\n"
     "@actionval: notfound.log\n"
     "\n"
     "@rule: from-search\n"
     "@field: refererdomain\n"
     "@condition: regex\n"
     "@val: (google|bing|duckduckgo)\\.\n"
     "@action: write\n"
     "@actionval: from-search.log\n"
     "\n"
     "@rule: big-responses\n"
     "@field: size\n"
     "@condition: >\n"
     "@val: 100000\n"
     "@action: write\n"
     "@actionval: big-responses.log\n"
     "\n"
     "@rule: visits\n"
     "@field: retcode\n"
     "@condition: -\n"
     "@val1: 200\n"
     "@val2: 299\n"
     "@action: write\n"
     "@actionval: visits.log\n"},
};

struct Result {
  double seconds = 0;
  uint64_t bytes = 0;
  uint64_t lines = 0;
  int outputFailures = 0;
  long peakKib = 0;
  uint64_t outputLines = 0;
  uint64_t outputFiles = 0;
  bool ok = false;
};

const Scenario* FindScenario(const char* name) {
  for (const Scenario& scenario : kScenarios) {
    const std::string full = std::string(scenario.letter) + "-" + scenario.name;
    if (strcmp(name, scenario.letter) == 0 || strcmp(name, scenario.name) == 0 ||
        name == full) {
      return &scenario;
    }
  }
  return nullptr;
}

std::string FullName(const Scenario& scenario) {
  return std::string(scenario.letter) + "-" + scenario.name;
}

bool WriteText(const fs::path& path, const char* text) {
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const size_t length = strlen(text);
  const bool written = fwrite(text, 1, length, file) == length;
  return fclose(file) == 0 && written;
}

// Reads the whole file once so that the timed runs find it in the page cache.
void WarmPageCache(const char* path) {
  FILE* file = fopen(path, "rb");
  if (file == nullptr) return;
  std::unique_ptr<char[]> block(new char[1 << 20]);
  while (fread(block.get(), 1, 1 << 20, file) > 0) {
  }
  fclose(file);
}

// The line feeds of every regular file below the folder, the log link left out.
void CountOutput(const fs::path& folder, const fs::path& logLink, Result& result) {
  std::unique_ptr<char[]> block(new char[1 << 20]);
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
    if (entry.path() == logLink || !entry.is_regular_file()) continue;
    ++result.outputFiles;
    FILE* file = fopen(entry.path().c_str(), "rb");
    if (file == nullptr) continue;
    size_t got;
    while ((got = fread(block.get(), 1, 1 << 20, file)) > 0) {
      const char* at = block.get();
      const char* end = at + got;
      while ((at = static_cast<const char*>(memchr(at, '\n', static_cast<size_t>(end - at))))) {
        ++result.outputLines;
        ++at;
      }
    }
    fclose(file);
  }
}

// One scenario, in the calling order that the window uses for a run. Runs in the child.
Result RunScenario(const fs::path& scriptPath, const fs::path& logPath) {
  Result result;
  const auto start = std::chrono::steady_clock::now();
  TesselParser engine;
  if (!engine.LoadScript(scriptPath.string())) {
    fprintf(stderr, "engine_bench: script error on line %d: %s\n", engine.GetErrorLine(),
            engine.GetErrorText().c_str());
    return result;
  }
  engine.SetSkipDateParsing(!engine.UsesDateField());
  engine.PrepareFilters();
  if (!engine.OpenInputFile(logPath.string())) {
    fprintf(stderr, "engine_bench: cannot open %s\n", logPath.c_str());
    return result;
  }
  engine.SetRunPostDatabase(true);
  engine.SetSplitAfterPresplitStop(false);
  const std::string folder = logPath.parent_path().string() + "/";
  engine.SetOutputDir(folder.c_str());
  uint64_t lines = 0;
  while (engine.ReadLine()) {
    engine.ProcessLine();
    ++lines;
  }
  result.bytes = engine.GetFilePosition() - 1;
  engine.CloseInputFile();
  engine.CloseOutputFiles();
  result.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.lines = lines;
  result.outputFailures = engine.GetOutputFailureCount();
  result.ok = true;
  return result;
}

// Child side: run, then report on the pipe.
// Child side: run, then report on the pipe. The child is a fresh program image, so
// that its peak memory is the engine's alone, and is named apart so that a profile can
// show its work alone (perf report --comm bench-run).
int RunChild(const char* reportFdText, const char* scriptPath, const char* logPath) {
  prctl(PR_SET_NAME, "bench-run", 0, 0, 0);
  const int reportFd = atoi(reportFdText);
  const Result result = RunScenario(scriptPath, logPath);
  char report[256];
  const int length = snprintf(report, sizeof report, "%d %.9f %" PRIu64 " %" PRIu64 " %d\n",
                              result.ok ? 1 : 0, result.seconds, result.bytes, result.lines,
                              result.outputFailures);
  if (write(reportFd, report, static_cast<size_t>(length)) != length) return 3;
  return result.ok ? 0 : 1;
}

// Sets up the scenario's folder, runs it in a child and collects its figures.
Result RunInChild(const Scenario& scenario, const fs::path& work, const fs::path& log) {
  Result result;
  const fs::path folder = work / FullName(scenario);
  std::error_code error;
  fs::remove_all(folder, error);
  fs::create_directories(folder, error);
  if (scenario.folders[0] != '\0') fs::create_directories(folder / scenario.folders, error);
  // The script stands apart, so that only the outputs are in the folder.
  const fs::path scriptPath = work / (FullName(scenario) + ".script");
  // Relative output names resolve against the input's folder, so the engine reads the
  // log through a link that stands in the scenario's own folder.
  const fs::path logLink = folder / "input.log";
  if (error || !WriteText(scriptPath, scenario.script)) {
    fprintf(stderr, "engine_bench: cannot prepare %s\n", folder.c_str());
    return result;
  }
  fs::create_symlink(fs::absolute(log), logLink, error);
  if (error) {
    fprintf(stderr, "engine_bench: cannot link the log into %s: %s\n", folder.c_str(),
            error.message().c_str());
    return result;
  }

  int pipeFds[2];
  if (pipe(pipeFds) != 0) return result;
  fflush(stdout);
  fflush(stderr);
  const pid_t child = fork();
  if (child < 0) return result;
  if (child == 0) {
    close(pipeFds[0]);
    const std::string fd = std::to_string(pipeFds[1]);
    execl("/proc/self/exe", "engine_bench", "--run-child", fd.c_str(), scriptPath.c_str(),
          logLink.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeFds[1]);
  char report[256] = "";
  size_t got = 0;
  ssize_t n;
  while (got + 1 < sizeof report &&
         (n = read(pipeFds[0], report + got, sizeof report - 1 - got)) > 0) {
    got += static_cast<size_t>(n);
  }
  report[got] = '\0';
  close(pipeFds[0]);
  int status = 0;
  struct rusage usage = {};
  wait4(child, &status, 0, &usage);
  int ok = 0;
  if (sscanf(report, "%d %lf %" SCNu64 " %" SCNu64 " %d", &ok, &result.seconds, &result.bytes,
             &result.lines, &result.outputFailures) != 5 ||
      !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "engine_bench: scenario %s failed\n", FullName(scenario).c_str());
    return result;
  }
  result.ok = ok == 1;
  result.peakKib = usage.ru_maxrss;  // kilobytes on Linux
  CountOutput(folder, logLink, result);
  return result;
}

// Many output files stay open at once in the per-host scenario.
void RaiseOpenFileLimit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

int Usage() {
  fprintf(stderr,
          "usage: engine_bench [--keep DIR] [--tsv] [--no-warm] LOG [SCENARIO...]\n"
          "       engine_bench --list\n"
          "       engine_bench --script SCENARIO\n");
  return 2;
}

void PrintHeader() {
  printf("%-18s %9s %9s %12s %9s %12s %7s  %s\n", "scenario", "seconds", "MB/s", "lines/s",
         "peak MiB", "lines out", "files", "what");
}

void PrintResult(const Scenario& scenario, const Result& result, bool tsv) {
  if (tsv) {
    printf("%s\t%.6f\t%" PRIu64 "\t%" PRIu64 "\t%ld\t%" PRIu64 "\t%" PRIu64 "\t%d\n",
           FullName(scenario).c_str(), result.seconds, result.bytes, result.lines,
           result.peakKib, result.outputLines, result.outputFiles, result.outputFailures);
    return;
  }
  const double seconds = result.seconds > 0 ? result.seconds : 1e-9;
  printf("%-18s %9.3f %9.1f %12.0f %9.1f %12" PRIu64 " %7" PRIu64 "  %s", FullName(scenario).c_str(),
         result.seconds, static_cast<double>(result.bytes) / 1e6 / seconds,
         static_cast<double>(result.lines) / seconds, static_cast<double>(result.peakKib) / 1024,
         result.outputLines, result.outputFiles, scenario.summary);
  if (result.outputFailures != 0) printf(" [%d output failures]", result.outputFailures);
  printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  const char* keep = nullptr;
  bool tsv = false;
  bool warm = true;
  std::vector<const char*> positional;
  if (argc == 5 && strcmp(argv[1], "--run-child") == 0) return RunChild(argv[2], argv[3], argv[4]);
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--list") == 0) {
      for (const Scenario& scenario : kScenarios) {
        printf("%-18s %s\n", FullName(scenario).c_str(), scenario.summary);
      }
      return 0;
    }
    if (strcmp(argv[i], "--script") == 0 && i + 1 < argc) {
      const Scenario* scenario = FindScenario(argv[i + 1]);
      if (scenario == nullptr) return Usage();
      fputs(scenario->script, stdout);
      return 0;
    }
    if (strcmp(argv[i], "--keep") == 0 && i + 1 < argc) {
      keep = argv[++i];
    } else if (strcmp(argv[i], "--tsv") == 0) {
      tsv = true;
    } else if (strcmp(argv[i], "--no-warm") == 0) {
      warm = false;
    } else if (argv[i][0] == '-') {
      return Usage();
    } else {
      positional.push_back(argv[i]);
    }
  }
  if (positional.empty()) return Usage();
  const fs::path log = positional[0];
  if (access(log.c_str(), R_OK) != 0) {
    fprintf(stderr, "engine_bench: cannot read %s\n", log.c_str());
    return 1;
  }
  std::vector<const Scenario*> chosen;
  for (size_t i = 1; i < positional.size(); ++i) {
    const Scenario* scenario = FindScenario(positional[i]);
    if (scenario == nullptr) {
      fprintf(stderr, "engine_bench: unknown scenario %s (see --list)\n", positional[i]);
      return 2;
    }
    chosen.push_back(scenario);
  }
  if (chosen.empty()) {
    for (const Scenario& scenario : kScenarios) chosen.push_back(&scenario);
  }

  fs::path work;
  std::error_code error;
  if (keep != nullptr) {
    work = keep;
    fs::create_directories(work, error);
  } else {
    const fs::path base = getenv("TMPDIR") != nullptr ? getenv("TMPDIR") : "/tmp";
    std::string pattern = (base / "brisquel-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      fprintf(stderr, "engine_bench: cannot make a temporary folder: %s\n", strerror(errno));
      return 1;
    }
    work = pattern;
  }

  RaiseOpenFileLimit();
  if (warm) WarmPageCache(log.c_str());
  if (!tsv) PrintHeader();
  int failures = 0;
  for (const Scenario* scenario : chosen) {
    const Result result = RunInChild(*scenario, work, log);
    if (!result.ok) {
      ++failures;
      continue;
    }
    PrintResult(*scenario, result, tsv);
    fflush(stdout);
    // Outputs of a finished scenario would only wait for writeback; drop them now.
    if (keep == nullptr) {
      fs::remove_all(work / FullName(*scenario), error);
      fs::remove(work / (FullName(*scenario) + ".script"), error);
    }
  }
  if (keep == nullptr) fs::remove_all(work, error);
  return failures == 0 ? 0 : 1;
}
