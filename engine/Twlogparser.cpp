#include "engine/Twlogparser.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

bool saltDrawn = false;

// A script line holds at most 1999 bytes; longer lines are read as several.
constexpr int kScriptLineCapacity = 2000;

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

const char kFieldError[] =
    "Unknown variable id.  Should be from "
    "(line,host,ident,frank,url,protocol,date,referer,refererdomain,referersearch,retcode,agent,"
    "size).";
const char kConditionError[] =
    "Unknown condition id.  Should be from "
    "(always,never,equal,notequal,contains,containedin,regex,<,>,<=,>=,=,-,!=).";
const char kActionError[] =
    "Unknown action id.  Should be from "
    "(nothing,discard,keep,write,replace,regexreplace,scramble,goto).";

}  // namespace

TesselParser::TesselParser() {
  if (!saltDrawn) {
    SeedScrambleSalt();
    saltDrawn = true;
  }
}

TesselParser::~TesselParser() { CloseInputFile(); }

// ---------------------------------------------------------------------------
// The script loader

bool TesselParser::LoadScript(const std::string& path) {
  filters.ClearSections();
  scriptLine = 0;
  errorCount = 0;
  errorText.clear();
  rulePending = false;
  usesDate = false;
  currentSection = &filters.postsplitRules;
  ResetCurrentRule();

  FILE* script = fopen(path.c_str(), "rb");
  if (script == nullptr) return false;
  char text[kScriptLineCapacity];
  while (errorCount == 0 && fgets(text, sizeof text, script) != nullptr) {
    ++scriptLine;
    if (!ParseScriptLine(text)) break;
  }
  if (rulePending && errorCount == 0) CommitRule();
  fclose(script);
  return errorCount == 0;
}

bool TesselParser::ParseScriptLine(char* text) {
  TrimLine(text);
  if (text[0] == '\0') return true;
  char name[kScriptLineCapacity];
  char value[kScriptLineCapacity];
  if (!SplitDirective(text, name, value)) return false;
  return HandleDirective(name, value);
}

void TesselParser::TrimLine(char* text) {
  if (char* comment = strstr(text, "//")) *comment = '\0';
  size_t length = strlen(text);
  while (length > 0 && strchr(" \t\r\n", text[length - 1]) != nullptr) --length;
  text[length] = '\0';
  size_t lead = 0;
  while (IsBlankOrTab(text[lead])) ++lead;
  memmove(text, text + lead, length - lead + 1);
}

bool TesselParser::SplitDirective(char* text, char* name, char* value) {
  if (text[0] != '@') {
    AddError("All non-comment lines must be in the form @VARIABLE[:VALUE]");
    return false;
  }
  const char* colon = strchr(text, ':');
  if (colon == nullptr) {
    strcpy(name, text + 1);  // both buffers are as large as the line
    value[0] = '\0';
  } else {
    memcpy(name, text + 1, colon - text - 1);
    name[colon - text - 1] = '\0';
    const char* start = colon + 1;
    while (IsBlankOrTab(*start)) ++start;
    strcpy(value, start);
    TrimLine(value);
  }
  TrimLine(name);
  for (char* p = name; *p != '\0'; ++p) *p = engine::AsciiToLower(*p);
  return true;
}

bool TesselParser::HandleDirective(const char* name, const char* value) {
  LogFilterRuleT& rule = currentRule;
  if (strcmp(name, "section") == 0) {
    if (rulePending && errorCount == 0) CommitRule();
    if (strcmp(value, "presplit") == 0) {
      currentSection = &filters.presplitRules;
    } else if (strcmp(value, "postsplit") == 0) {
      currentSection = &filters.postsplitRules;
    } else if (strcmp(value, "postdatabase") == 0) {
      currentSection = &filters.postdatabaseRules;
    } else {
      AddError("Unknown section id.  Should be from (presplit,postsplit,postdatabase).");
      return false;
    }
    return true;
  }
  if (strcmp(name, "rule") == 0) {
    CommitRule();
    engine::CopyCut(rule.name, sizeof rule.name, value);
    rulePending = true;
    return true;
  }
  if (strcmp(name, "comment") == 0) {
    engine::CopyCut(rule.comment, sizeof rule.comment, value);
    return true;
  }
  if (strcmp(name, "field") == 0) {
    if (!SetKeyword(fieldKeywords, value, kFieldError, rule.field)) return false;
    if (rule.field == kFieldDate) usesDate = true;
    return true;
  }
  if (strcmp(name, "condition") == 0)
    return SetKeyword(conditionKeywords, value, kConditionError, rule.condition);
  if (strcmp(name, "val") == 0 || strcmp(name, "val1") == 0) {
    engine::CopyCut(rule.val1, sizeof rule.val1, value);
    rule.val1Int = engine::AsciiToInt32(value);
    if (rule.field == kFieldDate) rule.val1Date = ParseDateValue(value);
    return true;
  }
  if (strcmp(name, "val2") == 0) {
    engine::CopyCut(rule.val2, sizeof rule.val2, value);
    rule.val2Int = engine::AsciiToInt32(value);
    if (rule.field == kFieldDate) rule.val2Date = ParseDateValue(value);
    return true;
  }
  if (strcmp(name, "options") == 0) {
    // Each word counts wherever it stands, also inside a longer word.
    if (strstr(value, "disabled") != nullptr) rule.enabled = false;
    if (strstr(value, "not") != nullptr) rule.notInverted = false;
    if (strstr(value, "caseinsensitive") != nullptr) rule.caseSensitive = false;
    if (strstr(value, "stop") != nullptr) rule.stopOnMatch = true;
    return true;
  }
  if (strcmp(name, "action") == 0) {
    if (!SetKeyword(actionKeywords, value, kActionError, rule.action)) return false;
    if (rule.action == kActionDiscard) rule.stopOnMatch = true;
    return true;
  }
  if (strcmp(name, "actionval") == 0) {
    if (rule.action == kActionWrite) {
      engine::CopyCut(rule.outputFile, sizeof rule.outputFile, value);
      if (strchr(value, '%') != nullptr) rule.fileNameHasMacros = true;
    } else {
      engine::CopyCut(rule.actionVal, sizeof rule.actionVal, value);
    }
    return true;
  }
  AddError(
      "Unknown directive.  Should be from "
      "(rule,comment,field,op,val,val1,val2,options,action,actionval).");
  return false;
}

bool TesselParser::SetKeyword(const char* const table[], const char* value, const char* error,
                              int& member) {
  int index = engine::FindKeyword(table, value);
  if (index < 0) {
    AddError(error);
    return false;
  }
  member = index;
  return true;
}

bool TesselParser::CommitRule() {
  if (rulePending) {
    rulePending = false;
    currentSection->push_back(currentRule);
    ResetCurrentRule();
  }
  return true;
}

void TesselParser::AddError(const char* message) {
  errorText += message;
  ++errorCount;
  errorLine = scriptLine;
}

long double TesselParser::ParseDateValue(const char* value) {
  char scratch[1024];
  engine::CopyCut(scratch, sizeof scratch, value);
  long double dayCount = 0, dateTime = 0;
  ParseApacheDate(scratch, dayCount, dateTime);
  return dateTime;
}

// ---------------------------------------------------------------------------
// A run

void TesselParser::PrepareFilters() {
  inputFailures = 0;
  firstInputFailure.clear();
  filters.SetLine(line);
  filters.SetRecord(&record);
  filters.Prepare();
  slotsInUse = filters.SlotsInUse();
  CompleteRecord();
}

// Until this run splits a line, "presplit" rules read the record of the last line that an
// earlier run split, which holds only the fields that run needed. Keeping a copy of every
// line split would cost every line; where that line is no longer in the buffer, the
// fields it left out read as empty, never as those of an older line.
void TesselParser::CompleteRecord() {
  const SlotSet missing = slotsInUse & ~filters.SplitSlots();
  if (missing == 0) return;
  if (filters.SplitLineInBuffer())
    lineParser.ParsePaddedLine(line, record, missing);
  else
    engine::ClearSlots(record, missing);
  filters.NoteSlotsCompleted(missing);
}

bool TesselParser::OpenInputFile(std::string path) {
  CloseInputFile();
  if (const int error = OpenReader(path.c_str())) {
    // A name that leads to no file lists no log. One that is there but cannot be read
    // (no rights, a folder, a device) is input the run loses.
    if (error != ENOENT && error != ENOTDIR) {
      NoteInputFailure(path, error == EINVAL ? "is neither a regular file nor a pipe"
                                             : strerror(error));
    }
    return false;
  }
  // Reading a file that this run writes would read back its own lines, maybe without end.
  if (filters.outputs.IsOutputOfThisRun(inputFile.Device(), inputFile.Inode())) {
    NoteInputFailure(path, "is an output file of this run");
    CloseInputFile();
    return false;
  }
  if (!CheckInputFormat()) {
    CloseInputFile();
    return false;
  }
  filters.outputs.SetInputLog(inputFile.Device(), inputFile.Inode());
  inputPath = std::move(path);
  fileSize = inputFile.Size() + 1;
  filePosition = 1;
  return true;
}

int TesselParser::OpenReader(const char* path) {
  while (!inputFile.Open(path)) {
    const int error = errno;
    // Output files may hold every descriptor: those written least recently make room.
    if ((error != EMFILE && error != ENFILE) || !filters.outputs.CloseLeastRecentlyWritten())
      return error;
  }
  return 0;
}

bool TesselParser::CheckInputFormat() {
  formatOk = 1;
  return true;
}

bool TesselParser::ReadLine() {
  if (inputFile.ReadPiece(line, kLineCapacity) == 0) {
    if (const int error = inputFile.TakeReadError()) NoteInputFailure(inputPath, strerror(error));
    return false;
  }
  filters.NoteLineRead();
  filePosition = inputFile.Position() + 1;
  return true;
}

bool TesselParser::ProcessLine() {
  bool stopped = filters.RunPresplit();
  if (stopped && !splitAfterPresplitStop) return true;
  // Only what the rules use: most scripts read a field or two, and the split of the
  // rest would be most of a line's time.
  if (slotsInUse != 0) lineParser.ParsePaddedLine(line, record, slotsInUse);
  filters.NoteLineSplit(slotsInUse);
  if (stopped) return true;
  if (filters.RunPostsplit()) return true;
  return runPostDatabase ? filters.RunPostdatabase() : false;
}

void TesselParser::SplitLine() {
  // The parser only reads the line, so it can read the line buffer itself; the
  // rules change the line only after the split.
  engine::ClearFields(record);
  lineParser.ParsePaddedLine(line, record);
  filters.NoteLineSplit(kAllSlots);
}

bool TesselParser::CloseInputFile() {
  inputFile.Close();
  filters.outputs.ClearInputLog();
  return true;
}

void TesselParser::NoteInputFailure(const std::string& path, const char* reason) {
  ++inputFailures;
  // The first failure of the run, input or output, is the one to name.
  if (firstInputFailure.empty() && filters.FirstOutputFailureText().empty())
    firstInputFailure = path + ": " + reason;
}

std::string TesselParser::GetFirstFailureText() const {
  return firstInputFailure.empty() ? filters.FirstOutputFailureText() : firstInputFailure;
}
