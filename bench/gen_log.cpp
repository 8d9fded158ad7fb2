// Writes a synthetic Apache combined-format access log for the benchmarks.
//
//   gen_log SIZE [OUTPUT] [--seed N] [--hosts N]
//
// SIZE is a byte count with an optional suffix K, M or G (powers of 1000), or a line
// count with the suffix L: 1G, 100M, 5000000L. The log holds whole lines only and
// stays at or below a byte size. OUTPUT is a file name, or "-" (the default) for
// standard output. The same arguments always give the same bytes.
//
// The traffic is meant to look like a small public web site's: a few thousand client
// hosts (IPv4 and IPv6) of very uneven activity, each mostly with one user agent,
// some of them crawlers; a few hundred paths, many with query strings; dates over six
// weeks from 12 Feb 2024; the usual spread of status codes, sizes with some "-", and
// referers that are empty, internal, search engines or other sites.
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// splitmix64: small, fast and the same on every machine.
class Random {
 public:
  // Every value the generator writes comes from this one stream, so the same seed gives the same
  // log. Adding, removing or reordering any draw in the generator shifts every later line,
  // including the hosts, paths and referers built at construction.
  explicit Random(uint64_t seed) : state(seed) {}
  // Each call moves the state on by a fixed increment and mixes the new state through two
  // xor-shift-and-multiply rounds and a final xor-shift. Nothing else is kept between calls.
  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 <= result < n
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(((Next() >> 32) * n) >> 32); }
  // true with the given percentage
  bool Percent(uint32_t p) { return Below(100) < p; }
  // Keeps the top 53 bits and divides them by 2^53, so the result lies in [0, 1) and never reaches
  // 1.
  double Unit() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }

 private:
  // Constructing a second Random with the same seed reproduces this sequence exactly;
  // MeasureAverageLine relies on that.
  uint64_t state;
};

// Picks an index by fixed weights through a precomputed table, so the per-line cost
// is one random number.
class WeightedPick {
 public:
  WeightedPick() = default;
  // Lays the cumulative weights over 65536 slots, so each index gets slots in proportion to its
  // weight. For weights {1, 3}: total is 4, slot s has mark s*4/65536, slots 0 to 16383 hold index
  // 0 and the other 49152 hold index 1. A weight below total/65536 may get no slot at all. With no
  // weights, every slot holds 0.
  explicit WeightedPick(const std::vector<uint32_t>& weights) {
    uint64_t total = 0;
    for (uint32_t w : weights) total += w;
    table.resize(kSlots);
    size_t index = 0;
    uint64_t reached = weights.empty() ? 0 : weights[0];
    for (size_t slot = 0; slot < kSlots; ++slot) {
      const uint64_t mark = (slot * total) / kSlots;
      while (mark >= reached && index + 1 < weights.size()) reached += weights[++index];
      table[slot] = static_cast<uint32_t>(index);
    }
  }
  // One Below(65536) draw per pick, whatever the number of entries. A default-constructed picker
  // has an empty table and must be replaced before use.
  uint32_t Pick(Random& random) const { return table[random.Below(kSlots)]; }

 private:
  static constexpr size_t kSlots = 1 << 16;
  std::vector<uint32_t> table;
};

const char* const kWords[] = {
    "apache",  "log",      "filter",  "server",   "garden",  "recipe",  "travel",  "camera",
    "bicycle", "kitchen",  "winter",  "summer",   "guide",   "review",  "cheap",   "best",
    "linux",   "install",  "config",  "error",    "update",  "release", "notes",   "howto",
    "coffee",  "mountain", "river",   "football", "music",   "guitar",  "piano",   "python",
    "report",  "weather",  "holiday", "berlin",   "london",  "paris",   "market",  "price",
    "repair",  "engine",   "window",  "door",     "garage",  "lamp",    "chair",   "table",
    "history", "science",  "space",   "planet",   "ocean",   "forest",  "bread",   "cheese",
    "tea",     "wine",     "beer",    "pizza",    "salad",   "soup",    "cake",    "cookie",
};
// 64 words, used both to pick search words and as the modulus for user names and path words.
constexpr uint32_t kWordCount = sizeof kWords / sizeof kWords[0];

struct AgentKind {
  const char* text;
  uint32_t weight;  // share of hosts that use it
  bool crawler = false;
};

// The weights are shares of hosts; crawlers are few hosts but busy ones (see the host
// weights below).
const AgentKind kAgents[] = {
    {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
     "Chrome/121.0.0.0 Safari/537.36", 220},
    {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
     "Chrome/120.0.0.0 Safari/537.36", 120},
    {"Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
     "Chrome/121.0.0.0 Safari/537.36", 90},
    {"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
     "Chrome/121.0.0.0 Safari/537.36", 30},
    {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
     "Chrome/121.0.0.0 Safari/537.36 Edg/121.0.0.0", 60},
    {"Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:122.0) Gecko/20100101 Firefox/122.0", 70},
    {"Mozilla/5.0 (X11; Ubuntu; Linux x86_64; rv:122.0) Gecko/20100101 Firefox/122.0", 25},
    {"Mozilla/5.0 (Macintosh; Intel Mac OS X 10.15; rv:122.0) Gecko/20100101 Firefox/122.0", 15},
    {"Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
     "Version/17.2.1 Safari/605.1.15", 60},
    {"Mozilla/5.0 (iPhone; CPU iPhone OS 17_2_1 like Mac OS X) AppleWebKit/605.1.15 (KHTML, "
     "like Gecko) Version/17.2 Mobile/15E148 Safari/604.1", 140},
    {"Mozilla/5.0 (iPad; CPU OS 17_2 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
     "Version/17.2 Mobile/15E148 Safari/604.1", 20},
    {"Mozilla/5.0 (Linux; Android 10; K) AppleWebKit/537.36 (KHTML, like Gecko) "
     "Chrome/121.0.0.0 Mobile Safari/537.36", 150},
    {"Mozilla/5.0 (Linux; Android 14; SM-S918B) AppleWebKit/537.36 (KHTML, like Gecko) "
     "SamsungBrowser/23.0 Chrome/115.0.0.0 Mobile Safari/537.36", 30},
    {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
     "Chrome/120.0.0.0 Safari/537.36 OPR/106.0.0.0", 10},
    {"Mozilla/5.0 (Windows NT 6.1; Win64; x64; rv:109.0) Gecko/20100101 Firefox/115.0", 8},
    {"Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0)", 3},
    {"Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)", 14, true},
    // The smartphone crawler's "bot" stands past the 127th byte of the agent.
    {"Mozilla/5.0 (Linux; Android 6.0.1; Nexus 5X Build/MMB29P) AppleWebKit/537.36 (KHTML, like "
     "Gecko) Chrome/121.0.6167.139 Mobile Safari/537.36 (compatible; Googlebot/2.1; "
     "+http://www.google.com/bot.html)", 8, true},
    {"Mozilla/5.0 (compatible; bingbot/2.0; +http://www.bing.com/bingbot.htm)", 8, true},
    {"Mozilla/5.0 (compatible; AhrefsBot/7.0; +http://ahrefs.com/robot/)", 6, true},
    {"Mozilla/5.0 (compatible; SemrushBot/7~bl; +http://www.semrush.com/bot.html)", 5, true},
    {"Mozilla/5.0 (compatible; YandexBot/3.0; +http://yandex.com/bots)", 4, true},
    {"DuckDuckBot/1.1; (+http://duckduckgo.com/duckduckbot.html)", 3, true},
    {"Mozilla/5.0 (compatible; Baiduspider/2.0; +http://www.baidu.com/search/spider.html)", 3, true},
    {"facebookexternalhit/1.1 (+http://www.facebook.com/externalhit_uatext.php)", 3, true},
    {"Twitterbot/1.0", 2, true},
    {"Slackbot-LinkExpanding 1.0 (+https://api.slack.com/robots)", 2, true},
    {"Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko; compatible; GPTBot/1.0; "
     "+https://openai.com/gptbot)", 3, true},
    {"Mozilla/5.0 (compatible; MJ12bot/v1.4.8; http://mj12bot.com/)", 2, true},
    {"curl/8.5.0", 4, true},
    {"Wget/1.21.3", 2, true},
    {"python-requests/2.31.0", 4, true},
    {"Go-http-client/1.1", 3, true},
    {"Apache-HttpClient/4.5.14 (Java/17.0.9)", 1, true},
    {"Mozilla/5.0 zgrab/0.x", 2, true},
    {"-", 3},
};
constexpr uint32_t kAgentCount = sizeof kAgents / sizeof kAgents[0];

// What a path asks for decides its status and size.
enum PathKind { kPage, kImage, kAsset, kApi, kProbe, kHealth, kFeed };

struct PathEntry {
  std::string text;
  PathKind kind;
  int dynamic;  // 0 none, 1: append a number, 2: append search words
};

// agent indexes kAgents and is drawn once per host, so a host keeps one usual agent across the
// log.
struct Host {
  std::string text;
  uint32_t agent;
  uint32_t frank;  // 0 for "-"
};

// Appends text to a fixed output block.
class Writer {
 public:
  // No bounds are checked. The caller must give a buffer long enough for everything put before the
  // next Reset or Rewind; main reserves kLongestLine beyond the block for that.
  explicit Writer(char* buffer) : start(buffer), cursor(buffer) {}
  void Put(const char* text, size_t length) {
    memcpy(cursor, text, length);
    cursor += length;
  }
  void Put(const std::string& text) { Put(text.data(), text.size()); }
  void Put(const char* text) { Put(text, strlen(text)); }
  void Put(char c) { *cursor++ = c; }
  // Collects digits lowest first, then emits them in reverse. 24 bytes hold any 64-bit value,
  // whose longest form is 20 digits, and 0 comes out as "0". For example, 404 gives digits "404"
  // in reverse, then "404".
  void PutNumber(uint64_t value) {
    char digits[24];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (n > 0) *cursor++ = digits[--n];
  }
  // Only correct for values below 100. Days, hours, minutes and seconds always are, and single
  // digits get a leading zero: 7 gives "07".
  void PutTwoDigits(unsigned value) {
    *cursor++ = static_cast<char>('0' + value / 10);
    *cursor++ = static_cast<char>('0' + value % 10);
  }
  // main uses this to drop a line that would push the output past the byte limit. The generator's
  // state still moved on for that line.
  void Rewind(char* to) { cursor = to; }
  char* Cursor() const { return cursor; }
  size_t Length() const { return static_cast<size_t>(cursor - start); }
  void Reset() { cursor = start; }

 private:
  char* start;
  char* cursor;
};

// Days since 1970-01-01 to a civil date (Howard Hinnant's algorithm).
void CivilFromDays(int64_t days, int& year, unsigned& month, unsigned& day) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  // The day count is worked from a year that starts in March, so leap day falls at its end.
  // January and February, months 11 and 12 of that year, map back to 1 and 2 and belong to the
  // next civil year, hence the +1 below.
  month = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

// The first hosts are the load balancer's health checkers, which ask for one path only.
constexpr uint32_t kHealthCheckers = 3;
// Must stay the position of "/healthz" in BuildPaths: it is the ninth AddPath there, at index 8.
// Moving paths ahead of it sends the health checkers elsewhere.
constexpr size_t kHealthPath = 8;

class LogGenerator {
 public:
  // The builders draw from random, so their order fixes every host, network and agent choice for a
  // seed. BuildPaths draws nothing today, but BuildHosts must still come first to keep the host
  // list stable.
  LogGenerator(uint64_t seed, uint32_t hostCount) : random(seed) {
    BuildHosts(hostCount);
    BuildPaths();
    BuildReferers();
  }

  // Seconds of log time between two lines.
  void SetStep(double seconds) { step = seconds; }

  // Appends one line, with its line feed.
  void WriteLine(Writer& out) {
    // The first kHealthCheckers hosts always ask for the health path. Every other host picks from
    // the weighted paths, where that path has weight 0.
    const uint32_t hostIndex = hostPick.Pick(random);
    const Host& host = hosts[hostIndex];
    const PathEntry& path = hostIndex < kHealthCheckers ? paths[kHealthPath] : PickPath();
    out.Put(host.text);
    out.Put(" - ", 3);
    // About 3% of hosts carry a user name built from frank. For frank 100 that is kWords[100 % 64]
    // = "london" followed by 100 % 97 = 3, giving "london3".
    if (host.frank == 0) {
      out.Put('-');
    } else {
      out.Put(kWords[host.frank % kWordCount]);
      out.PutNumber(host.frank % 97);
    }
    out.Put(" [", 2);
    PutDate(out);
    out.Put("] \"", 3);
    PutRequest(out, path);
    out.Put("\" ", 2);
    PutStatusAndSize(out, path);
    out.Put(" \"", 2);
    PutReferer(out, path);
    out.Put("\" \"", 3);
    // 92% of lines use the host's usual agent; the rest draw any agent by its share.
    const uint32_t agent = random.Percent(92) ? host.agent : agentPick.Pick(random);
    out.Put(kAgents[agent].text);
    out.Put("\"\n", 2);
    // Advances by step times a factor in [0.5, 1.5), so the gap between lines averages step and
    // the dates rise monotonically.
    clock += step * (0.5 + random.Unit());
  }

 private:
  void BuildHosts(uint32_t count) {
    std::vector<uint32_t> agentWeights;
    for (const AgentKind& kind : kAgents) agentWeights.push_back(kind.weight);
    // Built before the host loop, because every host except the health checkers draws its agent
    // from it.
    agentPick = WeightedPick(agentWeights);
    // A few networks hold many of the clients, as with ISPs and cloud providers.
    std::vector<uint32_t> networks;
    // Forty random 24-bit network prefixes; 60% of IPv4 hosts get one of them plus a random last
    // octet, which clusters clients in a few /24 networks.
    for (int i = 0; i < 40; ++i) networks.push_back(random.Below(1u << 24));
    std::vector<uint32_t> hostWeights;
    char text[64];
    for (uint32_t i = 0; i < count; ++i) {
      Host host;
      if (i < kHealthCheckers) {
        // The load balancer's health checkers.
        snprintf(text, sizeof text, "10.0.0.%u", 11 + i);
        host.agent = AgentIndex("curl/8.5.0");
      } else if (random.Percent(82)) {
        uint32_t address = random.Percent(60) ? (networks[random.Below(40)] << 8) | random.Below(256)
                                              : static_cast<uint32_t>(random.Next());
        // A first octet of 0 or 224 and above gets bit 30 flipped, which moves 0 to 64 and 224 to
        // 255 onto 160 to 191. The written address therefore never starts with 0 or 224 and above.
        if ((address >> 24) == 0 || (address >> 24) >= 224) address ^= 0x40000000u;
        snprintf(text, sizeof text, "%u.%u.%u.%u", address >> 24, (address >> 16) & 255,
                 (address >> 8) & 255, address & 255);
        host.agent = agentPick.Pick(random);
      } else {
        // The remaining 18% of hosts get an IPv6 address under one of six prefixes: half in the
        // compressed form with "::", half spelled out in eight groups.
        static const char* const prefixes[] = {"2001:db8", "2a02:8108", "2600:1700", "2a01:4f8",
                                               "2003:e5", "2406:da14"};
        const char* prefix = prefixes[random.Below(6)];
        if (random.Percent(50)) {
          snprintf(text, sizeof text, "%s:%x:%x::%x", prefix, random.Below(65536),
                   random.Below(65536), 1 + random.Below(4096));
        } else {
          snprintf(text, sizeof text, "%s:%x:%x:%x:%x:%x:%x", prefix, random.Below(65536),
                   random.Below(65536), random.Below(65536), random.Below(65536),
                   random.Below(65536), random.Below(65536));
        }
        host.agent = agentPick.Pick(random);
      }
      host.text = text;
      // Draws for every host, including the health checkers; frank 0 writes "-" as the user.
      host.frank = random.Percent(3) ? 1 + random.Below(5000) : 0;
      hosts.push_back(host);
      // Very uneven activity: a long tail of hosts with a few requests each.
      const double rank = static_cast<double>(i + 1);
      // Falls with rank to the power 0.9. The fourth host (rank 4) gets 200000 / 3.48 + 1 = 57438;
      // the thousandth gets 200000 / 501.2 + 1 = 400. The +1 keeps every host's weight above zero.
      uint32_t weight = static_cast<uint32_t>(200000.0 / std::pow(rank, 0.9)) + 1;
      if (i < kHealthCheckers) weight = 4000;
      // Crawler hosts ask four times as often as their rank gives. The health checkers, whose curl
      // agent is marked as a crawler, keep their fixed 4000.
      if (kAgents[host.agent].crawler && i >= kHealthCheckers) weight *= 4;
      hostWeights.push_back(weight);
    }
    hostPick = WeightedPick(hostWeights);
  }

  void AddPath(std::string text, PathKind kind, int dynamic, uint32_t weight) {
    paths.push_back({std::move(text), kind, dynamic});
    pathWeights.push_back(weight);
  }

  void BuildPaths() {
    AddPath("/", kPage, 0, 3000);
    AddPath("/index.html", kPage, 0, 400);
    AddPath("/about.html", kPage, 0, 150);
    AddPath("/contact.php", kPage, 0, 100);
    AddPath("/robots.txt", kAsset, 0, 300);
    AddPath("/favicon.ico", kImage, 0, 900);
    AddPath("/sitemap.xml", kFeed, 0, 120);
    AddPath("/feed/", kFeed, 0, 250);
    // Weight 0 gives this path no slot in pathPick, so it appears only through the health
    // checkers' fixed index.
    AddPath("/healthz", kHealth, 0, 0);  // asked for by the health checkers only
    static const char* const probes[] = {"/wp-login.php", "/xmlrpc.php", "/.env", "/wp-admin/",
                                         "/phpmyadmin/index.php", "/.git/config",
                                         "/admin/config.php", "/cgi-bin/luci"};
    for (const char* probe : probes) AddPath(probe, kProbe, 0, 25);
    char text[256];
    for (uint32_t i = 0; i < 90; ++i) {
      snprintf(text, sizeof text, "/blog/2024/%02u/%s-%s-%s/", 1 + i % 3, kWords[i % kWordCount],
               kWords[(i * 7 + 3) % kWordCount], kWords[(i * 13 + 5) % kWordCount]);
      // Popularity falls off with position: the first post weighs 20 + 600 = 620, the second 320,
      // and the ninetieth 20 + 6 = 26 (integer division).
      AddPath(text, kPage, 0, 20 + 600 / (i + 1));
    }
    for (uint32_t i = 0; i < 50; ++i) {
      snprintf(text, sizeof text, "/products/%s.php?id=%u", kWords[(i * 5 + 1) % kWordCount],
               1000 + i * 37);
      AddPath(text, kPage, 0, 15 + 400 / (i + 1));
    }
    AddPath("/products/view.php?id=", kPage, 1, 500);
    AddPath("/index.php?page=", kPage, 1, 200);
    AddPath("/category.php?page=", kPage, 1, 120);
    for (uint32_t i = 0; i < 60; ++i) {
      static const char* const extensions[] = {"jpg", "png", "gif", "webp"};
      snprintf(text, sizeof text, "/images/%s_%u.%s", kWords[(i * 11 + 2) % kWordCount], i,
               extensions[i % 4]);
      AddPath(text, kImage, 0, 60 + 900 / (i + 1));
    }
    for (uint32_t i = 0; i < 12; ++i) {
      snprintf(text, sizeof text, "/static/css/%s.%08x.css", i < 6 ? "main" : "print",
               0x3a7f01u * (i + 1));
      AddPath(text, kAsset, 0, i < 2 ? 1500 : 60);
      snprintf(text, sizeof text, "/static/js/%s.%08x.js", i < 6 ? "app" : "vendor",
               0x51c2e3u * (i + 1));
      AddPath(text, kAsset, 0, i < 2 ? 1500 : 60);
    }
    AddPath("/static/fonts/inter.woff2", kAsset, 0, 500);
    for (uint32_t i = 0; i < 30; ++i) {
      snprintf(text, sizeof text, "/api/v1/%s?page=%u&limit=%u", kWords[(i * 3) % kWordCount],
               1 + i % 7, i % 2 ? 20 : 50);
      AddPath(text, kApi, 0, 40);
    }
    AddPath("/api/v1/items/", kApi, 1, 400);
    AddPath("/search?q=", kPage, 2, 300);
    for (uint32_t i = 0; i < 40; ++i) {
      snprintf(text, sizeof text, "/docs/%s/%s.html", kWords[(i * 17 + 4) % kWordCount],
               kWords[(i * 19 + 9) % kWordCount]);
      AddPath(text, kPage, 0, 10 + 200 / (i + 1));
    }
    // pathWeights stays parallel to paths, so pathPick's index is a paths index.
    pathPick = WeightedPick(pathWeights);
    // Referers are pages of the site, not its images or scripts.
    std::vector<uint32_t> pageWeights;
    // pages maps a pagePick index back to its paths index, so referers draw only kPage entries, by
    // their own weights.
    for (size_t i = 0; i < paths.size(); ++i) {
      if (paths[i].kind != kPage) continue;
      pages.push_back(static_cast<uint32_t>(i));
      pageWeights.push_back(pathWeights[i]);
    }
    pagePick = WeightedPick(pageWeights);
  }

  void BuildReferers() {
    static const char* const others[] = {
        "https://news.ycombinator.com/item?id=39200101", "https://t.co/x7Yq2LmKp",
        "https://www.facebook.com/",                      "https://www.reddit.com/r/linux/comments/1ah3xk/",
        "https://github.com/",                            "android-app://com.google.android.gm/",
        "https://l.instagram.com/?u=https%3A%2F%2Fwww.example.com%2F",
        "https://forum.example.org/t/logs/1234"};
    for (const char* other : others) otherReferers.push_back(other);
  }

  const PathEntry& PickPath() { return paths[pathPick.Pick(random)]; }

  static uint32_t AgentIndex(const char* text) {
    for (uint32_t i = 0; i < kAgentCount; ++i) {
      if (strcmp(kAgents[i].text, text) == 0) return i;
    }
    // An unknown text falls back to the first agent without notice.
    return 0;
  }

  void PutDate(Writer& out) {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const int64_t seconds = static_cast<int64_t>(clock);
    const int64_t days = seconds / 86400;
    // The civil date is worked out again only when the day changes; cachedDays starting at -1
    // forces the first conversion.
    if (days != cachedDays) {
      CivilFromDays(days, cachedYear, cachedMonth, cachedDay);
      cachedDays = days;
    }
    const unsigned inDay = static_cast<unsigned>(seconds % 86400);
    out.PutTwoDigits(cachedDay);
    out.Put('/');
    out.Put(months[cachedMonth - 1], 3);
    out.Put('/');
    out.PutNumber(static_cast<uint64_t>(cachedYear));
    out.Put(':');
    out.PutTwoDigits(inDay / 3600);
    out.Put(':');
    out.PutTwoDigits(inDay / 60 % 60);
    out.Put(':');
    out.PutTwoDigits(inDay % 60);
    // clock is written as is with a fixed offset text; no zone conversion is done.
    out.Put(" +0100", 6);
  }

  void PutSearchWords(Writer& out) {
    const uint32_t count = 1 + random.Below(3);
    for (uint32_t i = 0; i < count; ++i) {
      if (i > 0) out.Put('+');
      out.Put(kWords[random.Below(kWordCount)]);
    }
  }

  void PutPath(Writer& out, const PathEntry& path) {
    out.Put(path.text);
    // Appends 1 to 500 for 80% of requests and 1 to 90000 for the rest, so a few ids repeat often
    // and many are rare.
    if (path.dynamic == 1) out.PutNumber(1 + random.Below(random.Percent(80) ? 500 : 90000));
    if (path.dynamic == 2) PutSearchWords(out);
  }

  void PutRequest(Writer& out, const PathEntry& path) {
    const uint32_t method = random.Below(100);
    // API paths are POST 30% of the time and never HEAD, since the first branch takes every method
    // below 30. Other paths are HEAD for 3%; pages are also POST for the next 3%.
    if (path.kind == kApi && method < 30) {
      out.Put("POST ", 5);
    } else if (method < 3) {
      out.Put("HEAD ", 5);
    } else if (method < 6 && path.kind == kPage) {
      out.Put("POST ", 5);
    } else {
      out.Put("GET ", 4);
    }
    PutPath(out, path);
    const uint32_t protocol = random.Below(100);
    // 78% HTTP/1.1, 18% HTTP/2.0 and 4% HTTP/1.0.
    out.Put(protocol < 78 ? " HTTP/1.1" : protocol < 96 ? " HTTP/2.0" : " HTTP/1.0");
  }

  void PutStatusAndSize(Writer& out, const PathEntry& path) {
    uint32_t status = 200;
    const uint32_t roll = random.Below(1000);
    switch (path.kind) {
      case kProbe:
        // roll is in permille here: probes get 404 85%, 403 10% and 301 5%.
        status = roll < 850 ? 404 : roll < 950 ? 403 : 301;
        break;
      case kHealth:
        status = 200;
        break;
      case kImage:
      case kAsset:
        status = roll < 700 ? 200 : roll < 940 ? 304 : roll < 980 ? 404 : 206;
        break;
      default:
        // Pages, APIs and feeds: 80% 200, then smaller shares of redirects, client errors and
        // server errors, down to 0.2% of 499.
        status = roll < 800   ? 200
                 : roll < 840 ? 304
                 : roll < 880 ? 301
                 : roll < 910 ? 302
                 : roll < 965 ? 404
                 : roll < 975 ? 403
                 : roll < 982 ? 400
                 : roll < 994 ? 500
                 : roll < 998 ? 503
                              : 499;
    }
    out.PutNumber(status);
    out.Put(' ');
    // 304 and 499 never have a size, and 301 or 302 lack one when roll is even. Only if none of
    // these holds is the 2% draw made, so whether it consumes a random number depends on the
    // status.
    if (status == 304 || status == 499 || (status >= 301 && status <= 302 && roll % 2 == 0) ||
        random.Percent(2)) {
      out.Put('-');
      return;
    }
    uint32_t size;
    switch (path.kind) {
      case kImage:
        // A tenth of images are large, up to about 900 KB; the rest stay under about 121 KB.
        size = 800 + random.Below(random.Percent(10) ? 900000 : 120000);
        break;
      case kAsset:
        size = 300 + random.Below(250000);
        break;
      case kHealth:
        size = 2;
        break;
      case kApi:
        size = 60 + random.Below(9000);
        break;
      default:
        size = status >= 400 ? 150 + random.Below(600) : 2000 + random.Below(70000);
    }
    out.PutNumber(size);
  }

  void PutReferer(Writer& out, const PathEntry& path) {
    const uint32_t roll = random.Below(100);
    // Probes and health checks always have "-". Otherwise roll gives 40% "-", 38% an internal
    // page, 12% Google, 3% Bing, 2% DuckDuckGo and 5% other sites.
    if (path.kind == kProbe || path.kind == kHealth || roll < 40) {
      out.Put('-');
    } else if (roll < 78) {
      // The lengths given here and in the other branches must match their literals exactly, or
      // bytes go missing or are read past the text.
      out.Put("https://www.example.com", 23);
      PutPath(out, paths[pages[pagePick.Pick(random)]]);
    } else if (roll < 90) {
      out.Put("https://www.google.com/search?q=", 32);
      PutSearchWords(out);
    } else if (roll < 93) {
      out.Put("https://www.bing.com/search?q=", 30);
      PutSearchWords(out);
      out.Put("&form=QBLH", 10);
    } else if (roll < 95) {
      out.Put("https://duckduckgo.com/?q=", 26);
      PutSearchWords(out);
    } else {
      out.Put(otherReferers[random.Below(static_cast<uint32_t>(otherReferers.size()))]);
    }
  }

  Random random;
  std::vector<Host> hosts;
  WeightedPick hostPick;
  WeightedPick agentPick;
  std::vector<PathEntry> paths;
  std::vector<uint32_t> pathWeights;
  WeightedPick pathPick;
  std::vector<uint32_t> pages;
  WeightedPick pagePick;
  std::vector<std::string> otherReferers;
  double clock = 1707696000.0;  // 12 Feb 2024 00:00:00 in the log's own time zone
  double step = 1.0;
  // Negative so that no real day count matches before the first line.
  int64_t cachedDays = -1;
  int cachedYear = 0;
  unsigned cachedMonth = 1;
  unsigned cachedDay = 1;
};

constexpr double kSpanSeconds = 42.0 * 86400;  // six weeks
constexpr size_t kBlockSize = 1 << 20;
// Room kept beyond the block, since a line may start just below kBlockSize and must still fit.
constexpr size_t kLongestLine = 4096;  // well above any line the generator writes

bool ParseSize(const char* text, uint64_t& bytes, uint64_t& lines) {
  char* end = nullptr;
  errno = 0;
  // strtod takes fractions, so "1.5G" gives 1500000000 bytes.
  const double value = strtod(text, &end);
  if (end == text || errno != 0 || value <= 0) return false;
  double factor = 1;
  bool isLines = false;
  switch (*end) {
    case '\0': break;
    case 'k': case 'K': factor = 1e3; ++end; break;
    case 'm': case 'M': factor = 1e6; ++end; break;
    case 'g': case 'G': factor = 1e9; ++end; break;
    case 'l': case 'L': isLines = true; ++end; break;
    default: return false;
  }
  // An L may also follow a multiplier: "5ML" asks for 5000000 lines.
  if (*end == 'l' || *end == 'L') {
    isLines = true;
    ++end;
  }
  if (*end != '\0') return false;
  // The product is truncated, so "0.1" bytes gives 0 and is refused by the count > 0 check.
  const uint64_t count = static_cast<uint64_t>(value * factor);
  bytes = isLines ? 0 : count;
  lines = isLines ? count : 0;
  return count > 0;
}

// The average line length of this generator, measured on a copy so that the real run
// is not disturbed; it spreads a byte-sized log's dates over the whole span.
double MeasureAverageLine(uint64_t seed, uint32_t hostCount) {
  // A separate generator with the same seed makes the same lines, and the real one's stream is
  // left untouched. Each sample line is written from the start of a kLongestLine buffer.
  LogGenerator sample(seed, hostCount);
  std::vector<char> block(kLongestLine);
  Writer out(block.data());
  constexpr int kSample = 20000;
  uint64_t total = 0;
  for (int i = 0; i < kSample; ++i) {
    out.Reset();
    sample.WriteLine(out);
    total += out.Length();
  }
  return static_cast<double>(total) / kSample;
}

int Usage() {
  fprintf(stderr,
          "usage: gen_log SIZE [OUTPUT] [--seed N] [--hosts N]\n"
          "  SIZE: bytes with an optional K, M or G (powers of 1000), or lines with L:\n"
          "        1G, 100M, 5000000L\n"
          "  OUTPUT: a file, or - for standard output (the default)\n");
  return 2;
}

}  // namespace

// Builds the generator, sets its time step so the dates cover the span, then fills 1 MiB blocks
// line by line. Each block is written before the next is started.
int main(int argc, char** argv) {
  const char* sizeText = nullptr;
  const char* outputPath = "-";
  uint64_t seed = 20240212;
  uint32_t hostCount = 3000;
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
      seed = strtoull(argv[++i], nullptr, 10);
    } else if (strcmp(argv[i], "--hosts") == 0 && i + 1 < argc) {
      hostCount = static_cast<uint32_t>(strtoul(argv[++i], nullptr, 10));
      // At least one host beyond the three health checkers, so ordinary traffic exists.
      if (hostCount < 4) hostCount = 4;
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      return Usage();
    } else if (positional == 0) {
      sizeText = argv[i];
      ++positional;
    } else if (positional == 1) {
      outputPath = argv[i];
      ++positional;
    } else {
      return Usage();
    }
  }
  uint64_t maxBytes = 0;
  uint64_t maxLines = 0;
  if (sizeText == nullptr || !ParseSize(sizeText, maxBytes, maxLines)) return Usage();

  FILE* output = stdout;
  if (strcmp(outputPath, "-") != 0) {
    output = fopen(outputPath, "wb");
    if (output == nullptr) {
      fprintf(stderr, "gen_log: cannot create %s: %s\n", outputPath, strerror(errno));
      return 1;
    }
  }

  // With a byte size the line count is only estimated. For 1G and an average of 250 bytes that is
  // 4000000 lines, and the step below becomes 3628800 / 4000000 = 0.907 seconds.
  const double expectedLines =
      maxLines != 0 ? static_cast<double>(maxLines)
                    : static_cast<double>(maxBytes) / MeasureAverageLine(seed, hostCount);
  LogGenerator generator(seed, hostCount);
  // The guard keeps an expected count below one from stretching the step beyond the whole span.
  generator.SetStep(kSpanSeconds / (expectedLines > 1 ? expectedLines : 1));

  std::vector<char> block(kBlockSize + kLongestLine);
  Writer out(block.data());
  uint64_t written = 0;
  uint64_t lines = 0;
  bool full = false;
  while (!full) {
    // Only checks the length before a line starts, so the block can overrun kBlockSize by at most
    // one line, which the extra kLongestLine holds.
    while (out.Length() < kBlockSize) {
      if (maxLines != 0 && lines == maxLines) {
        full = true;
        break;
      }
      char* lineStart = out.Cursor();
      generator.WriteLine(out);
      // A line that would cross the byte limit is taken back whole, so the output ends on a line
      // feed and stays at or below the size. If even the first line is too long, the output is
      // empty.
      if (maxBytes != 0 && written + out.Length() > maxBytes) {
        out.Rewind(lineStart);
        full = true;
        break;
      }
      ++lines;
    }
    // Also writes the last, partly filled block; a zero-length write there still succeeds.
    if (fwrite(block.data(), 1, out.Length(), output) != out.Length()) {
      fprintf(stderr, "gen_log: write failed: %s\n", strerror(errno));
      return 1;
    }
    written += out.Length();
    out.Reset();
  }
  // Standard output is flushed but not closed, so write errors on it still show up here.
  if (fflush(output) != 0 || (output != stdout && fclose(output) != 0)) {
    fprintf(stderr, "gen_log: write failed: %s\n", strerror(errno));
    return 1;
  }
  // The summary goes to standard error so that it never mixes into a log written to standard
  // output.
  fprintf(stderr, "gen_log: %" PRIu64 " lines, %" PRIu64 " bytes\n", lines, written);
  return 0;
}
