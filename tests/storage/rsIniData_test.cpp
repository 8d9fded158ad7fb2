/*
 * Tests the INI text form of a TrsStorage: which text each kind of value writes, which value each
 * text reads back, how sections, comments, line ends and UTF-16 input are handled, and that random
 * bytes end in a store or an ErsStorageError. The fixture links the store to a TrsIniData whose
 * load hook copies the `input` string into the stream image. Its save hook turns off the standard
 * stream step, and Write reads the saved text from FileImage. SetUp sets the process-wide format
 * settings and TearDown clears them, so each test starts with "." as the decimal separator.
 */
#include "storage/rsIniData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "storage/rsSysUtils.h"
#include "storage/rsUtils.h"

namespace {

using Bytes = TrsBytes;
using std::string_literals::operator""s;

// A store with its text format, loading from `input` and saving to the format's image, with
// the decimal separator "." and German-style date forms.
class IniTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The store is linked to ini before any hook runs, so Save and Load go through these hooks.
    store.SetData(&ini);
    ini.OnLoadFromStream = [this](TrsStreamData&, TrsMemoryStream& image, bool& doStandard) {
      // Each Load copies the current `input` again, so a later Read sees only its own text.
      image.Write(input.data(), input.size());
      doStandard = false;
    };
    ini.OnSaveToStream = [](TrsStreamData&, TrsMemoryStream&, bool& doStandard) {
      doStandard = false;
    };
    UseSeparator('.');
  }
  // Format settings are global, so they are reset here; otherwise a separator chosen by one test
  // would carry into the next.
  void TearDown() override { RSSetFormatSettings(std::nullopt); }

  static void UseSeparator(char separator) {
    // The date form "%d.%m.%Y" gives texts such as "05.01.2024", and "%H:%M:%S" gives "13:04:09".
    RSSetFormatSettings(TrsFormatSettings{separator, "%d.%m.%Y", "%H:%M:%S"});
  }

  std::string Write() {
    store.Save();
    return ini.FileImage().Text();
  }
  void Read(const std::string& text) {
    input = text;
    store.Load();
  }
  // The text after "k=" of one root key.
  std::string ValueText(const TrsValue& value) {
    // Clearing leaves key k as the only key, so the whole text is the root header "[]", one key
    // line and the blank line that closes a section; an integer 1 gives "[]\r\nk=1\r\n\r\n" and
    // returns "1".
    store.Clear();
    store.SetValue("k", value);
    const std::string text = Write();
    const std::string head = "[]\r\nk=";
    const std::string tail = "\r\n\r\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    // Cuts off the 6-byte head and the 4-byte tail and keeps what lies between them.
    return text.substr(head.size(), text.size() - head.size() - tail.size());
  }
  // The value of a root key with this value text, when one is stored.
  std::optional<TrsValue> ReadValue(const std::string& valueText) {
    // Wraps the text in a root header; nullopt means the line gave no key and threw no error, as
    // for "fxdate:2024-01-05".
    Read("[]\r\nk=" + valueText + "\r\n");
    const TrsValue* value = store.FindValue("k");
    return value != nullptr ? std::optional<TrsValue>(*value) : std::nullopt;
  }
  std::string LoadError(const std::string& text) {
    // Only ErsStorageError is caught, so any other exception still fails the test.
    try {
      Read(text);
    } catch (const ErsStorageError& e) {
      return e.what();
    }
    return "no error";
  }
  std::vector<std::string> SectionNames() const {
    std::vector<std::string> names;
    // Names come in the store's own index order, as full paths with "\\" between levels.
    for (int i = 0; i < store.SectionCount(); ++i) names.push_back(store.SectionFullName(i));
    return names;
  }

  TrsStorage store;
  TrsIniData ini;
  std::string input;
};

double Date(int y, int m, int d, int h = 0, int n = 0, int s = 0, int ms = 0) {
  // Builds the day number and the time fraction separately and then joins them; by default the
  // time is midnight.
  return ComposeDateTime(EncodeDate(y, m, d), EncodeTime(h, n, s, ms));
}

Bytes Sequence(int from, int count) {
  Bytes bytes;
  // The cast wraps values above 255, so a run that starts near the top starts again at 0.
  for (int i = 0; i < count; ++i) bytes.push_back(static_cast<unsigned char>(from + i));
  return bytes;
}

// "00,01,...,15," for the bytes from..to.
std::string HexRun(int from, int to, bool lastComma) {
  std::string text;
  for (int i = from; i <= to; ++i) {
    // The high nibble comes first, so 10 gives "0A"; HexRun(0, 2, false) is "00,01,02".
    text += RSHexDigits[i >> 4];
    text += RSHexDigits[i & 15];
    if (i < to || lastComma) text += ',';
  }
  return text;
}

// ---- Writer ----

TEST_F(IniTextTest, EmptyStoreWritesNothingAndRootKeysWriteTheBareHeader) {
  // An empty store writes no header at all, while keys of the root section are written under the
  // bare header "[]".
  EXPECT_EQ(Write(), "");
  store.WriteInteger("k", 1);
  EXPECT_EQ(Write(), "[]\r\nk=1\r\n\r\n");
}

TEST_F(IniTextTest, SectionsWithoutKeysWriteOnlyWithSaveEmptySection) {
  // Setting "parent\\child" also creates "parent"; neither of the two holds a key.
  store.SetRootSection("parent\\child");
  store.SetRootSection("S");
  store.WriteInteger("k", 1);
  EXPECT_EQ(Write(), "[S]\r\nk=1\r\n\r\n");
  store.Options = soSaveEmptySection;
  // With soSaveEmptySection the root and the implied parent also appear. Empty sections get no
  // closing blank line, and the nested section comes last.
  EXPECT_EQ(Write(), "[]\r\n[parent]\r\n[S]\r\nk=1\r\n\r\n[parent\\child]\r\n");
}

TEST_F(IniTextTest, SectionAndKeyOrder) {
  store.SetRootSection("Zeta");
  store.WriteInteger("z", 0);
  store.SetRootSection("alpha");
  store.WriteInteger("b", 1);
  store.WriteInteger("A", 2);
  store.WriteInteger("_x", 3);
  store.SetRootSection("alpha\\b");
  store.WriteInteger("k", 4);
  // Top-level sections come before nested ones. Names compare as if in upper case, so "alpha"
  // comes before "Zeta" and "_x" (0x5F) comes after "A" and "b".
  EXPECT_EQ(Write(),
            "[alpha]\r\nA=2\r\nb=1\r\n_x=3\r\n\r\n"
            "[Zeta]\r\nz=0\r\n\r\n"
            "[alpha\\b]\r\nk=4\r\n\r\n");
}

TEST_F(IniTextTest, ValueTextsOfEveryKind) {
  struct Case { TrsValue value; std::string text; } cases[] = {
      {std::monostate{}, ""},
      {""s, ""},
      {"abc"s, "\"abc\""},
      {"123"s, "\"123\""},
      {"\"x\""s, "\"x\""},
      {"\""s, "\""},
      {"a\"b"s, "\"a\"b\""},
      {"a$b"s, "\"a$b\""},
      {"a$b\r\nc"s, "text:\"a$$b$0D$0Ac\""},
      {"a\tb"s, "text:\"a$09b\""},
      {"a\0b"s, "text:\"a$00b\""},
      {"\"q\"\x1f"s, "text:\"\"q\"$1F\""},
      {"a.log\r\nb.log\r\n"s, "text:\"a.log$0D$0Ab.log$0D$0A\""},
      {int32_t{152}, "152"},
      {int32_t{-2147483647 - 1}, "-2147483648"},
      {int64_t{5}, "int64:5"},
      {int64_t{2147483647}, "int64:2147483647"},
      {int64_t{-2147483648LL}, "int64:-2147483648"},
      {int64_t{2147483648LL}, "2147483648"},
      {int64_t{-2147483649LL}, "-2147483649"},
      {int64_t{95000000000LL}, "95000000000"},
      {std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
      {TrsPointer{0xFFFFFFFFu}, "-1"},
      {TrsPointer{7}, "7"},
      {true, "True"},
      {false, "False"},
      {TrsPoint{10, -20}, "point:10,-20"},
      {TrsPoint{-2147483647 - 1, -2147483647 - 1}, "point:-2147483648,-2147483648"},
      {TrsCurrency{125000}, "curr:12.5"},
      {TrsCurrency{1000000}, "curr:100"},
      {3.0, "3.0"},
      {1.5, "1.5"},
      {1e20, "1E020.0"},
      {0.00001, "1E-005.0"},
      {std::numeric_limits<double>::infinity(), "INF.0"},
      {Bytes{}, "hex:"},
      {Bytes{0x0A}, "hex:0A"},
      {TrsDateTime{Date(2024, 1, 5, 13, 4, 9, 7)}, "date:05.01.2024 13:04:09"},
      {TrsDateTime{Date(2024, 1, 5)}, "date:05.01.2024"},
  };
  for (const Case& c : cases) EXPECT_EQ(ValueText(c.value), c.text) << c.text;

  // The fixed form is ISO-like and keeps the milliseconds after a dot.
  ini.FixedDateTimeFormat = true;
  EXPECT_EQ(ValueText(TrsDateTime{Date(2024, 1, 5, 13, 4, 9, 7)}), "fxdate:2024-01-05T13:04:09.7");
  // coHexStr drops the commas between bytes.
  ini.CompactOptions = coHexStr;
  EXPECT_EQ(ValueText(Bytes{0, 1, 2}), "hex:000102");
}

TEST_F(IniTextTest, FloatsAndCurrencyFollowTheDecimalSeparator) {
  UseSeparator(',');
  // The separator applies to floats and currency, including the ".0" suffix after an exponent.
  EXPECT_EQ(ValueText(1.5), "1,5");
  EXPECT_EQ(ValueText(3.0), "3,0");
  EXPECT_EQ(ValueText(1e20), "1E020,0");
  EXPECT_EQ(ValueText(TrsCurrency{125000}), "curr:12,5");
}

TEST_F(IniTextTest, HexTextBreaksIntoLinesOfAtMost78Bytes) {
  // 23 bytes give "Data=hex:" (9 chars) plus 23*3-1 = 68 chars, which is 77 in all and fits a
  // 78-byte line.
  store.WriteBuffer("Data", Sequence(0, 23));
  std::string text = Write();
  EXPECT_EQ(text, "[]\r\nData=hex:" + HexRun(0, 22, false) + "\r\n\r\n");
  // The key line starts after the 4 bytes of "[]\r\n".
  EXPECT_EQ(text.find("\r\n", 4) - 4, 77u);

  store.WriteBuffer("Data", Sequence(0, 24));
  // Twenty-four bytes would need 80 chars, so the line breaks after 22 bytes with ",\\". The
  // continuation line starts with two spaces.
  EXPECT_EQ(Write(), "[]\r\nData=hex:" + HexRun(0, 21, true) + "\\\r\n  " + HexRun(22, 23, false) +
                         "\r\n\r\n");

  store.WriteBuffer("Data", Sequence(0, 60));
  const std::string line1 = "Data=hex:" + HexRun(0x00, 0x15, true) + "\\";
  const std::string line2 = "  " + HexRun(0x16, 0x2E, true) + "\\";
  const std::string line3 = "  " + HexRun(0x2F, 0x3B, false);
  EXPECT_EQ(Write(), "[]\r\n" + line1 + "\r\n" + line2 + "\r\n" + line3 + "\r\n\r\n");
  // The first line holds 22 bytes: 9 + 66 + 1 = 76. Each later full line holds 25 bytes: 2 + 75 +
  // 1 = 78. So 22 + 25 + 13 = 60.
  EXPECT_EQ(line1.size(), 76u);
  EXPECT_EQ(line2.size(), 78u);
}

TEST_F(IniTextTest, TemplateSurroundsTheBody) {
  store.WriteInteger("k", 1);
  const std::string body = "[]\r\nk=1\r\n\r\n";
  EXPECT_FALSE(ini.IsTemplateStored());
  // Template lines are joined with CRLF, and the line that is exactly %BODY% is replaced by the
  // body.
  ini.SetTemplate({"head", "%BODY%", "tail"});
  EXPECT_TRUE(ini.IsTemplateStored());
  EXPECT_EQ(Write(), "head\r\n" + body + "tail\r\n");
  // A trailing empty template line adds nothing after the body.
  ini.SetTemplate({"%BODY%", ""});
  EXPECT_EQ(Write(), body);
  ini.SetTemplate({"no body here"});
  // Without the marker, the body follows all the template lines.
  EXPECT_EQ(Write(), "no body here\r\n" + body);
  ini.SetTemplate({"%body%"});  // letter case counts
  EXPECT_EQ(Write(), "%body%\r\n" + body);
}

TEST_F(IniTextTest, LongTextsPassTheWriteBufferWhole) {
  // A 10000-byte text and 2000 further keys make the output far longer than one small buffer; the
  // test checks that nothing is cut or reordered.
  const std::string big(10000, 'x');
  store.WriteText("big", big);
  std::string expected = "[]\r\nbig=\"" + big + "\"\r\n";
  std::string points;
  for (int i = 0; i < 1000; ++i) {
    const std::string number = std::to_string(1000 + i);
    store.WriteInteger("k" + number, -1000000000 - i);
    store.WritePoint("p" + number, TrsPoint{i, -i});
    expected += "k" + number + "=" + std::to_string(-1000000000 - i) + "\r\n";
    points += "p" + number + "=point:" + std::to_string(i) + "," + std::to_string(-i) + "\r\n";
  }
  // The "k" keys sort before the "p" keys, and the four-digit numbers 1000..1999 sort as text in
  // numeric order.
  expected += points;
  EXPECT_EQ(Write(), expected + "\r\n");
}

// ---- Reader ----

TEST_F(IniTextTest, KindsOfValueTexts) {
  struct Case { std::string text; std::optional<TrsValue> value; } cases[] = {
      {"", ""s},
      {"\"\"", ""s},
      {"\"", "\""s},
      {"\"a\"b\"", "a\"b"s},
      {"\"$0D\"", "$0D"s},
      {"+7", int32_t{7}},
      {"0012", int32_t{12}},
      {"2147483647", int32_t{2147483647}},
      {"2147483648", int64_t{2147483648LL}},
      {"-2147483648", int32_t{-2147483647 - 1}},
      {"95000000000", int64_t{95000000000LL}},
      {"9223372036854775807", std::numeric_limits<int64_t>::max()},
      {"9223372036854775808", "9223372036854775808"s},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
      {"12345678901234567890", "12345678901234567890"s},
      {"1.5", 1.5},
      {"5.", 5.0},
      {".5", ".5"s},
      {"1,5", "1,5"s},
      {"1E020.0", 1e20},
      {"INF.0", "INF.0"s},
      {"true", true},
      {"TRUE", true},
      {"Truex", "Truex"s},
      {"fALSE", false},
      {"TEXT:\"a$09b\"", "a\tb"s},
      {"text:\"a$$b$0D$0Ac\"", "a$b\r\nc"s},
      {"text:abc", "abc"s},
      {"text:\"ab", "ab"s},
      {"text:\"a\"b\"", "a\"b"s},
      {"text:\"$41$6a\"", "Aj"s},
      {"text:$zz", "\0"s},
      {"text:\"a$4", "a"s},
      {"text:\"a$", "a"s},
      {"text:\"a$\"\"", "a\0"s},  // an escape takes the closing quote too
      {"Hex:0a0b", Bytes{0x0A, 0x0B}},
      {"hex:0A,0", Bytes{}},
      {"hex:0G", Bytes{}},
      {"hex:", Bytes{}},
      {"int64:5", int64_t{5}},
      {"INT64:-3", int64_t{-3}},
      {"curr:12.5", TrsCurrency{125000}},
      {"Point:3,-4", TrsPoint{3, -4}},
      {"date:05.01.2024 13:04:09", TrsDateTime{Date(2024, 1, 5, 13, 4, 9)}},
      {"date:05.01.2024", TrsDateTime{Date(2024, 1, 5)}},
      {"fxdate:2024-01-05T13:04:09.7", TrsDateTime{Date(2024, 1, 5, 13, 4, 9, 7)}},
      {"fxdate:2024-01-05", std::nullopt},
      {"curr", "curr"s},
      {"texts", "texts"s},
      {"plain words", "plain words"s},
      {"=x", "=x"s},
      {"[x]", "[x]"s},
  };
  // Streaming the text names the failing case in the test output.
  for (const Case& c : cases) EXPECT_EQ(ReadValue(c.text), c.value) << c.text;
}

TEST_F(IniTextTest, CommaSeparatorChangesWhichTextsAreFloats) {
  UseSeparator(',');
  EXPECT_EQ(ReadValue("1,5"), TrsValue(1.5));
  // Under ',' a dot no longer makes a float, so "1.5" stays text, and a currency with a dot fails
  // to load.
  EXPECT_EQ(ReadValue("1.5"), TrsValue("1.5"s));
  EXPECT_EQ(ReadValue("curr:12,5"), TrsValue(TrsCurrency{125000}));
  EXPECT_EQ(LoadError("[]\r\nk=curr:12.5\r\n"), "'12.5' is not a valid floating point value");
}

TEST_F(IniTextTest, ConversionErrorsEndTheLoadAndKeepTheKeysReadBefore) {
  struct Case { const char* text; const char* message; } cases[] = {
      {"int64:x", "'x' is not a valid integer value"},
      {"int64:9223372036854775808", "'9223372036854775808' is not a valid integer value"},
      {"point:3", "'' is not a valid integer value"},
      {"point:x,1", "'x' is not a valid integer value"},
      {"point:1,2,3", "'2,3' is not a valid integer value"},
      {"curr:", "'' is not a valid floating point value"},
      {"date:yesterday", "'yesterday' is not a valid date and time"},
      {"date:31.02.2024", "'31.02.2024' is not a valid date and time"},
      {"fxdate:2024-13-05T00:00:00.0", "Invalid argument to date encode"},
      {"fxdate:2024-01-05T24:00:00.0", "Invalid argument to time encode"},
      {"1E999.0", "Floating point overflow"},
  };
  for (const Case& c : cases) {
    // The bad key b lies between a and c, so the load keeps a and stops before c.
    EXPECT_EQ(LoadError("[S]\r\na=1\r\nb=" + std::string(c.text) + "\r\nc=2\r\n"), c.message);
    EXPECT_NE(store.FindValue("S\\a"), nullptr) << c.text;
    EXPECT_EQ(store.FindValue("S\\c"), nullptr) << c.text;
    // After the error the store's root section is 0 again, not S.
    EXPECT_EQ(store.RootSection(), 0);
  }
  // The second number of a point is cut at 255 bytes.
  EXPECT_EQ(LoadError("[]\r\nk=point:1," + std::string(300, 'x') + "\r\n"),
            "'" + std::string(255, 'x') + "' is not a valid integer value");
}

TEST_F(IniTextTest, HeadersSelectSectionsByPath) {
  // Both "/" and "\\" separate levels, and names ignore case. So "[A]", "[a/b]", "[a\\B]" and the
  // second "[A]" reuse sections already made, and the first spelling is kept. "[a=b]" is a section
  // name, not a key.
  Read("[]\r\nr=1\r\n[A]\r\nx=1\r\n[a/b]\r\ny=2\r\n[a\\B]\r\nz=3\r\n"
       "[a=b]\r\nw=4\r\n[A]\r\nv=5\r\n");
  // The root, which holds r, is not among the listed names.
  EXPECT_EQ(SectionNames(), (std::vector<std::string>{"A", "a=b", "A\\b"}));
  EXPECT_NE(store.FindKey(0, "r"), nullptr);
  EXPECT_NE(store.FindValue("a\\v"), nullptr);
  EXPECT_NE(store.FindValue("A/B/y"), nullptr);
  EXPECT_NE(store.FindValue("A/B/z"), nullptr);
  EXPECT_NE(store.FindValue("A=B\\w"), nullptr);

  // A key name with a path names a key of another section (one that begins with a
  // separator is a comment line).
  Read("[S]\r\nsub/k=1\r\n\\top\\k=2\r\n");
  // "sub/k" puts k into the new section S\\sub. "\\top\\k" is a comment, so only one key is
  // stored.
  EXPECT_EQ(SectionNames(), (std::vector<std::string>{"S", "S\\sub"}));
  EXPECT_EQ(store.KeyCount(), 1);
}

TEST_F(IniTextTest, TheHeadBeforeTheFirstBracketLineIsSkipped) {
  // Lines before the first line that starts with "[" are skipped. An indented "[X]" does not end
  // that head.
  Read("a=1\r\n  [X]\r\n[S]\r\nb=2\r\n");
  EXPECT_EQ(store.KeyCount(), 1);
  EXPECT_NE(store.FindValue("S\\b"), nullptr);

  Read(" [S]\r\nb=2\r\n\t[T]\r\nc=3\r\n");  // every header indented
  EXPECT_EQ(store.KeyCount(), 0);
  EXPECT_EQ(store.SectionCount(), 0);

  // The three mark bytes make the first line start with something other than "[", so S and its key
  // fall in the skipped head.
  Read("\xEF\xBB\xBF[S]\r\na=1\r\n[T]\r\nb=2\r\n");  // the UTF-8 mark is text
  EXPECT_EQ(SectionNames(), std::vector<std::string>{"T"});

  // A line that starts with "[" ends the head even without "]". It names no section, so k goes to
  // the root.
  Read("[S\r\nk=1\r\n[T]\r\n");  // not a header: its key lines go to the root
  EXPECT_NE(store.FindKey(0, "k"), nullptr);
}

TEST_F(IniTextTest, KeyLinesCommentsAndRepeatedKeys) {
  // Blanks are trimmed before the name and after the value but kept next to "=", giving key "a "
  // with value " 1". Lines starting ";", "#", "//" or "\\" are comments, and a line without "=" is
  // ignored.
  Read("[S]\r\n  a = 1  \r\n; c=1\r\n# c=1\r\n// c=1\r\n\\c=1\r\nlonely\r\n\r\n"
       "Key=1\r\nKEY=\"x\"\r\n");
  EXPECT_EQ(store.KeyCount(), 2);
  EXPECT_EQ(*store.FindValue("S\\a "), TrsValue(" 1"s));
  // Repeated names ignore case: the last value wins and the first spelling is kept.
  const TrsKeyItem* key = store.FindKey(store.FindSection("S"), "key");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->Name, "Key");
  EXPECT_EQ(key->Value, TrsValue("x"s));
}

TEST_F(IniTextTest, HexTextContinuesAfterACommaOrBackslash) {
  // A hex value that ends in "," or "\\" goes on at the next line, and the blanks that start that
  // line are skipped.
  Read("[]\r\nk=hex:0A,0B,\r\n  0C\r\nnext=1\r\n");
  EXPECT_EQ(*store.FindValue("k"), TrsValue(Bytes{0x0A, 0x0B, 0x0C}));
  EXPECT_EQ(*store.FindValue("next"), TrsValue(int32_t{1}));

  Read("[]\r\nk=hex:0A\\\n0B,\r0C\nj=2");  // any line end
  EXPECT_EQ(*store.FindValue("k"), TrsValue(Bytes{0x0A, 0x0B, 0x0C}));
  EXPECT_EQ(*store.FindValue("j"), TrsValue(int32_t{2}));

  // A blank after the comma ends the value, so "  0C=x" becomes a key of its own.
  Read("[]\r\nk=hex:0A, \r\n  0C=x\r\n");  // a blank after the comma ends the text
  EXPECT_EQ(*store.FindValue("k"), TrsValue(Bytes{0x0A}));
  EXPECT_EQ(*store.FindValue("0C"), TrsValue("x"s));

  Read("[]\r\nk=hex:0A,\r\n\r\nj=1\r\n");  // an empty line ends it too
  EXPECT_EQ(*store.FindValue("k"), TrsValue(Bytes{0x0A}));
  EXPECT_NE(store.FindValue("j"), nullptr);
}

TEST_F(IniTextTest, LineEndsAndTheEndOfTheText) {
  // Each line end works alone, and the last line needs none.
  for (const std::string& end : {"\r\n"s, "\r"s, "\n"s}) {
    Read("[S]" + end + "a=1" + end + "[T]" + end + "b=2");
    EXPECT_EQ(store.KeyCount(), 2) << int(end[0]);
    EXPECT_NE(store.FindValue("T\\b"), nullptr);
  }
  Read("[S]\n\ra=1\n\r");
  EXPECT_NE(store.FindValue("S\\a"), nullptr);

  // The zero byte stops reading, so b is never seen.
  Read("[S]\r\na=1\r\n\0b=2\r\n"s);  // a zero byte ends the text
  EXPECT_EQ(store.KeyCount(), 1);
}

std::string Utf16(const std::string& ascii, bool bigEndian) {
  // Each ASCII char becomes one 2-byte unit after the byte-order mark.
  std::string text = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char c : ascii) {
    text += bigEndian ? "\0"s + c : c + "\0"s;
  }
  return text;
}

TEST_F(IniTextTest, Utf16TextOfEitherByteOrder) {
  for (const bool bigEndian : {false, true}) {
    // The é unit (U+00E9) is added by hand, and substr(2) drops the second mark so the text goes
    // on without one.
    Read(Utf16("head\r\n[S]\r\nk=\"v\"\r\nn=5\r\n", bigEndian) +
         (bigEndian ? "\x00\xE9"s : "\xE9\x00"s) + Utf16("=1", bigEndian).substr(2));
    EXPECT_TRUE(ini.WideText());
    EXPECT_EQ(*store.FindValue("S\\k"), TrsValue("v"s));
    EXPECT_EQ(*store.FindValue("S\\n"), TrsValue(int32_t{5}));
    EXPECT_EQ(*store.FindValue("S\\\xC3\xA9"), TrsValue(int32_t{1}));  // "é" comes as UTF-8
  }
  Read("\xFF\xFE[\0S\0]\0\r\0\n\0k\0=\0001"s);  // odd length: the last unit is cut
  EXPECT_EQ(*store.FindValue("S\\k"), TrsValue(int32_t{1}));
}

TEST_F(IniTextTest, WrittenTextReadsBackWithTheListedExceptions) {
  // Stores one key of each kind across a root, a top-level and a nested section, then reads its
  // own text back.
  store.SetRootSection("Zeta");
  store.WriteText("plain", "abc");
  store.WriteText("quoted", "\"x\"");
  store.WriteText("controls", "a$b\r\n\t\0z\"q\""s);
  store.WriteText("empty", "");
  store.SetValue("none", std::monostate{});
  store.SetRootSection("alpha\\b");
  store.WriteInteger("int", -2147483647 - 1);
  store.WriteInt64("small64", 5);
  store.WriteInt64("big64", 95000000000LL);
  store.SetValue("pointer", TrsPointer{0xFFFFFFFEu});
  store.WriteFloat("float", 1.0 / 3);
  store.WriteFloat("huge", 1.5e300);
  store.WriteFloat("tiny", -2.5e-10);
  store.SetValue("curr", TrsCurrency{-123456789});
  store.SetValue("date", TrsDateTime{Date(2024, 1, 5, 13, 4, 9, 7)});
  store.SetValue("yes", true);
  store.WritePoint("point", TrsPoint{10, -20});
  store.WriteBuffer("buffer", Sequence(0, 200));
  store.WriteBuffer("nothing", Bytes{});
  store.SetRootSection("");
  store.WriteText("root", "r");

  const std::string written = Write();
  TrsStorage expected;
  // Copying the section names first keeps the same section order and indexes in both stores.
  for (int i = 0; i < store.SectionCount(); ++i) expected.SetRootSection(store.SectionFullName(i));
  for (int i = 0; i < store.KeyCount(); ++i) {
    const TrsKeyItem& key = store.GetKeyItem(i);
    int index = -1;
    for (int s = 0; s < store.SectionCount(); ++s) {
      // Finds the index of the section whose Number is the key's SectionNumber.
      if (store.GetSectionItem(s).Number == key.SectionNumber) index = s;
    }
    expected.SetRootSection(store.SectionFullName(index));
    expected.SetValue(key.Name, key.Value);
  }
  // These are the changes a write and read make: quotes are stripped, a null value comes back as
  // empty text, a pointer as a 32-bit integer, a float rounded to 15 digits, and a date without
  // milliseconds.
  expected.SetRootSection("Zeta");
  expected.WriteText("quoted", "x");
  expected.WriteText("none", "");
  expected.SetRootSection("alpha\\b");
  expected.WriteInteger("pointer", -2);
  expected.WriteFloat("float", 0.333333333333333);
  expected.SetValue("date", TrsDateTime{Date(2024, 1, 5, 13, 4, 9)});

  Read(written);
  ASSERT_EQ(store.SectionCount(), expected.SectionCount());
  for (int i = 0; i < store.SectionCount(); ++i) {
    EXPECT_EQ(store.SectionFullName(i), expected.SectionFullName(i));
  }
  ASSERT_EQ(store.KeyCount(), expected.KeyCount());
  for (int i = 0; i < store.KeyCount(); ++i) {
    const TrsKeyItem& got = store.GetKeyItem(i);
    const TrsKeyItem& want = expected.GetKeyItem(i);
    EXPECT_EQ(got.Name, want.Name);
    // Floats and dates are compared with a relative tolerance of 1e-14 instead of equality.
    if (got.Type() == ktFloat || got.Type() == ktDateTime) {
      const double a = got.Type() == ktFloat ? std::get<double>(got.Value)
                                             : std::get<TrsDateTime>(got.Value).Value;
      const double b = want.Type() == ktFloat ? std::get<double>(want.Value)
                                              : std::get<TrsDateTime>(want.Value).Value;
      EXPECT_EQ(got.Type(), want.Type()) << got.Name;
      EXPECT_NEAR(a, b, std::fabs(b) * 1e-14) << got.Name;
    } else {
      EXPECT_EQ(got.Value, want.Value) << got.Name;
    }
  }

  // With the fixed date form, the milliseconds survive the round trip.
  ini.FixedDateTimeFormat = true;
  store.SetRootSection("alpha\\b");
  store.SetValue("date", TrsDateTime{Date(2024, 1, 5, 13, 4, 9, 7)});
  Read(Write());
  EXPECT_NEAR(std::get<TrsDateTime>(*store.FindValue("alpha\\b\\date")).Value,
              Date(2024, 1, 5, 13, 4, 9, 7), 1e-9);
}

// Hand-edited, cut or random bytes never take the reader past its text: it gives a store or
// one of its own errors. Run under the sanitizers to catch overreads.
TEST_F(IniTextTest, AnyBytesGiveAStoreOrAStorageError) {
  // Pieces cover headers, line ends, escapes, every value prefix, byte-order marks, comment starts
  // and lone UTF-16 surrogate bytes. The first 16 are the one-character pieces.
  const std::string pieces[] = {
      "[", "]", "=", "\r", "\n", "\r\n", "\"", "$", "$0", ",", "\\", "/", ":", " ", "\t",
      "\0"s, "hex:", "text:", "int64:", "curr:", "date:", "fxdate:", "point:", "True",
      "False", "1", "-", "+", "9", ".", "E", "0A", "\xFF\xFE", "\xFE\xFF", "\xEF\xBB\xBF",
      "2024-01-05T13:04:09.7", "a", "Z", "#", ";", "\xD8", "\xDC",
  };
  TrsStorage sample;
  TrsIniData sampleIni;
  sample.SetData(&sampleIni);
  sample.SetRootSection("S\\T");
  // Eighty bytes force a continued hex value, and the text value takes the escaped form.
  sample.WriteBuffer("b", Sequence(0, 80));
  sample.WriteText("t", "a$\r\n");
  sample.WritePoint("p", TrsPoint{1, 2});
  TrsMemoryStream image;
  sampleIni.SaveToStream(image);
  const std::string valid = image.Text();

  // The fixed seed makes each run use the same inputs.
  std::mt19937 random(20240105);
  const auto below = [&](size_t n) { return static_cast<size_t>(random() % n); };
  int errors = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    // The four rounds use joined pieces, raw bytes, raw bytes after a UTF-16 mark, and a cut
    // prefix of the valid text, which every eighth round also gets one byte changed.
    switch (round % 4) {
      case 0:
        for (size_t n = below(40); n > 0; --n) text += pieces[below(std::size(pieces))];
        break;
      case 1:
        for (size_t n = below(64); n > 0; --n) text += static_cast<char>(random());
        break;
      case 2:
        text = (round & 4 ? "\xFF\xFE"s : "\xFE\xFF"s);
        for (size_t n = below(48); n > 0; --n) text += static_cast<char>(random());
        break;
      default:
        text = valid.substr(0, below(valid.size() + 1));
        if (round & 4 && !text.empty()) text[below(text.size())] = pieces[below(16)][0];
        break;
    }
    try {
      Read(text);
    } catch (const ErsStorageError&) {
      ++errors;
    }
    // Writing after each load checks that whatever store a load leaves can be saved.
    Write();
  }
  EXPECT_GT(errors, 0);  // the inputs reach the conversions
}

}  // namespace
