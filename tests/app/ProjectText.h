// The text of a project file that lists files and holds a script, as the window writes it:
// each text whole in one value, its line ends as "$0D$0A" and "$" as "$$".
//
//   Write("p.bsq", ProjectText("access.log\n", "@rule:all\n..."));
#pragma once

#include <string>

inline std::string ProjectText(const std::string& files, const std::string& script) {
  auto encode = [](const std::string& text) {
    std::string encoded = "text:\"";
    for (char c : text) {
      if (c == '$') {
        encoded += "$$";
      } else if (c == '\n') {
        encoded += "$0D$0A";
      } else {
        encoded += c;
      }
    }
    return encoded + "\"";
  };
  return "[FilterConfigForm.rsPropSaverProject]\r\n"
         "RichEditFiles.Lines=" + encode(files) + "\r\n"
         "RichEditScript.Lines=" + encode(script) + "\r\n\r\n";
}
