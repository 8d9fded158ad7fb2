// The usage text of the command line, as tests expect it: the head, then (after an optional
// error line and an empty line) the seven switch lines.
#pragma once

#include <string>

inline const std::string kUsageHead = "Brisquel Commmandline Arguments:\r\n";
inline const std::string kUsageSwitches =
    "-f FILENAME \t (specify a log file for input)\r\n"
    "-s FILENAME \t (specify a script file)\r\n"
    "-p FILENAME \t (specify a project file)\r\n"
    "-go         \t (start immediately)\r\n"
    "-nogui      \t (no gui, pure commandline)\r\n"
    "-close      \t (auto close on completion)\r\n"
    "-help       \t (show this help)\r\n";

inline std::string UsageText(const std::string& error = "") {
  return kUsageHead + (error.empty() ? "" : error + "\r\n\r\n") + kUsageSwitches;
}
