// The report page in a real browser: Debian's Chromium, headless, without network (unshare -n),
// loading the page from a file:// URL at 1280 and 800 pixels. After its script ran, the DOM's
// figures (data- attributes) equal benchreport's JSON for the same files at 2, 16, 256 and 4096
// ranks, every flagged host is outlined, the sort control reorders the heat map, a host name
// with markup stays text, nothing is fetched and no script fails, the print is A4 pages and the
// legend's colours rise in lightness. KELVARY_HTML_PICTURES names a directory to keep the
// screenshots and pages in.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "support/report_files.h"

using namespace test_support;
using nlohmann::json;

namespace {

const char* const chromium_path = "/usr/bin/chromium";

// One element's start tag as the DOM serialises it.
struct Tag {
  std::string name;
  std::map<std::string, std::string> attributes;
  bool has_class(const std::string& c) const {
    const auto it = attributes.find("class");
    if (it == attributes.end()) return false;
    return (" " + it->second + " ").find(" " + c + " ") != std::string::npos;
  }
  std::string operator[](const std::string& a) const {
    const auto it = attributes.find(a);
    return it == attributes.end() ? "" : it->second;
  }
};

std::string decoded(std::string s) {
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
  for (const auto& [from, to] : entities)
    for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + 1))
      s.replace(at, std::string(from).size(), to);
  return s;
}

// The start tags of the document in order; script and style contents skipped.
std::vector<Tag> tags_of(const std::string& dom) {
  static const std::regex attribute(R"re(\s*([^\s=>/]+)(?:="([^"]*)")?)re");
  std::vector<Tag> tags;
  for (std::size_t at = dom.find('<'); at != std::string::npos; at = dom.find('<', at + 1)) {
    if (at + 1 >= dom.size() || !std::isalpha(static_cast<unsigned char>(dom[at + 1]))) continue;
    const std::size_t end = dom.find('>', at);
    std::size_t name_end = at + 1;
    while (name_end < end && !std::isspace(static_cast<unsigned char>(dom[name_end])) &&
           dom[name_end] != '/')
      ++name_end;
    Tag tag{dom.substr(at + 1, name_end - at - 1), {}};
    const std::string rest = dom.substr(name_end, end - name_end);
    for (std::sregex_iterator m(rest.begin(), rest.end(), attribute), none; m != none; ++m)
      tag.attributes[(*m)[1]] = decoded((*m)[2]);
    if (tag.name == "script" || tag.name == "style") at = dom.find("</" + tag.name, end);
    tags.push_back(std::move(tag));
  }
  return tags;
}

// What Chromium gave: its run, and the console lines of the page (a script's error, a refused
// fetch): none for a page that works.
struct Loaded {
  JobResult job;
  std::vector<std::string> console;
  double seconds = 0;
};

// Chromium headless without network, its profile in a directory of its own that goes after it;
// run_job ends its whole process group at the deadline.
Loaded chromium(const std::vector<std::string>& args, const std::string& url, int width,
                int height = 1400) {
  TempDir profile;
  std::vector<std::string> command = {
      "unshare",
      "-n",
      chromium_path,
      "--headless",
      "--no-sandbox",
      "--no-first-run",
      "--user-data-dir=" + profile.path(),
      "--window-size=" + std::to_string(width) + "," + std::to_string(height),
      "--enable-logging=stderr",
      "--v=0"};
  command.insert(command.end(), args.begin(), args.end());
  command.push_back(url);
  const auto start = std::chrono::steady_clock::now();
  JobOptions options;
  options.time_limit_seconds = 180;
  Loaded loaded{run_job(command, options), {}, 0};
  loaded.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (const std::string& line : split_lines(loaded.job.err))
    if ((line.find(":CONSOLE") != std::string::npos && line.find("file://") != std::string::npos) ||
        line.find("Content Security Policy") != std::string::npos)
      loaded.console.push_back(line);
  return loaded;
}

std::string file_url(const std::string& path) { return "file://" + path; }

Loaded dump_dom(const std::string& url, int width) {
  Loaded l = chromium({"--dump-dom"}, url, width);
  EXPECT_EQ(l.job.exit_status, 0) << l.job.err;
  EXPECT_NE(l.job.out.find("</html>"), std::string::npos) << "no DOM from " << url;
  return l;
}

// The page with a script of the test's own at the end of its body, which its policy allows by
// the script's digest (from openssl), as it allows the page's own.
std::string with_script(std::string html, const std::string& script) {
  TempDir dir;
  write(dir.path() + "/script.js", script);
  const JobResult digest =
      run_job({"sh", "-c", "openssl dgst -sha256 -binary script.js | base64"},
              {.working_directory = dir.path(), .env = {}, .time_limit_seconds = 30});
  EXPECT_EQ(digest.exit_status, 0) << digest.err;
  const std::size_t at = html.find("script-src ");
  EXPECT_NE(at, std::string::npos);
  html.insert(at + 11, "'sha256-" + digest.out.substr(0, digest.out.find('\n')) + "' ");
  return html.insert(html.rfind("</body>"), "<script>" + script + "</script>");
}

// A shown number against the JSON's: the same double.
void expect_same_number(const std::string& shown, const json& expected, const std::string& what) {
  if (expected.is_null()) {
    EXPECT_EQ(shown, "null") << what;
    return;
  }
  char* end = nullptr;
  const double v = std::strtod(shown.c_str(), &end);
  EXPECT_TRUE(!shown.empty() && !*end) << what << ": \"" << shown << "\"";
  EXPECT_EQ(v, expected.get<double>()) << what << ": " << shown;
}

// Every figure of the summary's JSON is in the page, with its number; and nothing else is.
void expect_summary(const std::vector<Tag>& tags, const json& summary) {
  std::map<std::string, std::string> shown;
  std::string table, series;
  for (const Tag& t : tags) {
    if (t.name == "table" && t.has_class("sum")) table = t["data-group"] + "|" + t["data-title"];
    if (t.name == "tr" && !t["data-name"].empty()) series = t["data-name"];
    for (const char* key : {"min", "median", "max"})
      if (t.name == "td" && t.attributes.count(std::string("data-") + key) && t.has_class("num") &&
          !table.empty())
        shown[table + "|" + series + "|" + key] = t[std::string("data-") + key];
  }
  std::size_t expected = 0;
  for (const json& g : summary["groups"])
    for (const json& w : g["workloads"])
      for (const json& s : w["series"])
        for (const char* key : {"min", "median", "max"}) {
          if (!s.contains(key)) continue;
          const std::string id =
              g["program"].get<std::string>() + " " + g["version"].get<std::string>() + " " +
              std::to_string(g["ranks"].get<int>()) + "|" + w["title"].get<std::string>() + "|" +
              s["name"].get<std::string>() + "|" + key;
          ++expected;
          ASSERT_TRUE(shown.count(id)) << "not shown: " << id;
          expect_same_number(shown[id], s[key], id);
        }
  EXPECT_EQ(shown.size(), expected);
}

// One heat map row as the page holds it.
struct ShownHost {
  bool flagged = false;
  std::map<std::string, std::pair<std::string, bool>> cells;  // by workload: median, outlined
};

// The rows of the heat maps of class `which`, by program and host, in the page's order.
std::map<std::string, std::vector<std::pair<std::string, ShownHost>>> heat_rows(
    const std::vector<Tag>& tags, const std::string& which) {
  std::map<std::string, std::vector<std::pair<std::string, ShownHost>>> out;
  std::string program;
  std::vector<std::string> columns;
  std::size_t column = 0;
  bool in = false;
  for (const Tag& t : tags) {
    if (t.name == "table") {
      in = t.has_class(which);
      program = t["data-program"];
      columns.clear();
    }
    if (!in) continue;
    if (t.name == "th" && t["scope"] == "col" && !t["title"].empty()) columns.push_back(t["title"]);
    if (t.name == "tr" && t.has_class("hm-row")) {
      out[program].push_back({t["data-host"], {t.has_class("flagged"), {}}});
      column = 0;
    }
    if (t.name == "td" && !out[program].empty()) {
      if (t.attributes.count("data-median_relative_rate"))
        out[program].back().second.cells[columns.at(column)] = {t["data-median_relative_rate"],
                                                                t.has_class("flagged")};
      ++column;
    }
  }
  return out;
}

// Every host of hosts' JSON in the full heat map with its median; flagged ones outlined, the
// cells they are flagged in too, and no other.
void expect_hosts(const std::vector<Tag>& tags, const json& hosts) {
  auto rows = heat_rows(tags, "hm-all");
  for (const json& p : hosts["programs"]) {
    std::map<std::string, ShownHost> shown;
    for (auto& [host, row] : rows[p["program"].get<std::string>()]) shown[host] = row;
    std::set<std::string> flagged;
    for (const json& f : p["flagged"]) flagged.insert(f["host"].get<std::string>());
    std::size_t cells = 0;
    for (const json& w : p["workloads"])
      for (const json& h : w["hosts"]) {
        const std::string host = h["host"], title = w["title"];
        ASSERT_TRUE(shown.count(host) && shown[host].cells.count(title)) << host << " " << title;
        const auto& [median, outlined] = shown[host].cells[title];
        expect_same_number(median, h["median_relative_rate"], host + " in " + title);
        EXPECT_EQ(outlined, h["flagged"].get<bool>()) << host << " in " << title;
        ++cells;
      }
    std::size_t shown_cells = 0;
    for (const auto& [host, row] : shown) {
      EXPECT_EQ(row.flagged, flagged.count(host) == 1) << host << " outlined as flagged";
      shown_cells += row.cells.size();
    }
    EXPECT_EQ(shown_cells, cells);
  }
}

// The PNG's width from its header.
int png_width(const std::string& png) {
  if (png.size() < 24 || png.compare(1, 3, "PNG") != 0) return -1;
  const auto b = [&](int i) { return static_cast<unsigned char>(png[16 + i]); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// A page's runs: membench at that many ranks, three runs with records, rates around a base per
// workload; from 4 hosts on, the third and the second from last at half.
struct Size {
  int ranks, ranks_a_host;
};

void PrintTo(const Size& size, std::ostream* os) {
  *os << size.ranks << " ranks, " << size.ranks_a_host << " a host";
}

// Three runs of that size; `scale` makes another set-up's runs of the same shape.
std::vector<std::string> write_size(const TempDir& dir, const Size& size, const HostOfRank& hosts,
                                    double scale = 1) {
  const int host_count = (size.ranks + size.ranks_a_host - 1) / size.ranks_a_host;
  std::vector<RunFiles> runs;
  for (int run = 0; run < 3; ++run)
    runs.push_back(membench_run_files(
        size.ranks,
        [=](int w, int r) {
          const double base[] = {1913.16, 9388.45, 205.3};
          const int host = r / size.ranks_a_host;
          const bool slow = host_count >= 4 && (host == 2 || host == host_count - 2);
          return scale * base[w] * (1 + 0.013 * (r % 7) + 0.01 * run) * (slow ? 0.5 : 1);
        },
        {}, hosts));
  return write_runs_with_records(dir, "run", runs);
}

HostOfRank hosts_of(const Size& size) {
  return [=](int r) { return node_of_rank(r / size.ranks_a_host); };
}

// The page of those runs, written by benchreport html into the directory.
std::string write_page(const TempDir& dir, const std::vector<std::string>& args) {
  const JobResult r =
      run_benchreport(concat({"html"}, concat(args, {"-o", "page.html"})), dir.path());
  EXPECT_EQ(r.exit_status, 0) << r.err;
  return dir.path() + "/page.html";
}

json json_of(const TempDir& dir, const std::vector<std::string>& args) {
  const JobResult r = run_benchreport(args, dir.path());
  EXPECT_TRUE(r.exit_status == 0 || r.exit_status == 3) << r.err;
  return json::parse(r.out);
}

std::string pictures_directory(const TempDir& fallback) {
  const char* dir = std::getenv("KELVARY_HTML_PICTURES");
  return dir ? dir : fallback.path();
}

class PageAtSize : public testing::TestWithParam<Size> {};

TEST_P(PageAtSize, ShowsTheJsonFiguresAndOutlinesEveryFlaggedHost) {
  const Size size = GetParam();
  TempDir dir, pictures_fallback;
  const auto files = write_size(dir, size, hosts_of(size));
  const std::string page = write_page(dir, files);
  const json summary = json_of(dir, concat({"summary", "--json"}, files));
  const json hosts = json_of(dir, concat({"hosts", "--json"}, files));
  for (int width : {1280, 800}) {
    SCOPED_TRACE(std::to_string(size.ranks) + " ranks at " + std::to_string(width) + " pixels");
    const Loaded l = dump_dom(file_url(page), width);
    EXPECT_TRUE(l.console.empty()) << l.console.front();
    const std::vector<Tag> tags = tags_of(l.job.out);
    expect_summary(tags, summary);
    expect_hosts(tags, hosts);
    // A chart per run, each inline with its own title.
    std::size_t charts = 0;
    for (std::size_t i = 0; i + 2 < tags.size(); ++i)
      if (tags[i].has_class("pg-chart") && tags[i + 1].name == "svg" && tags[i + 2].name == "title")
        ++charts;
    EXPECT_EQ(charts, files.size());
    if (width == 1280 && std::getenv("KELVARY_HTML_PICTURES"))
      std::filesystem::copy_file(page,
                                 pictures_directory(pictures_fallback) + "/page-" +
                                     std::to_string(size.ranks) + "-ranks.html",
                                 std::filesystem::copy_options::overwrite_existing);
    if (width == 1280)
      std::cout << "[ page ] " << size.ranks << " ranks: " << read_file(page).size()
                << " bytes, loaded and its DOM dumped in " << l.seconds << " s\n";

    const std::string png = pictures_directory(pictures_fallback) + "/page-" +
                            std::to_string(size.ranks) + "-ranks-" + std::to_string(width) + ".png";
    const Loaded shot = chromium({"--screenshot=" + png}, file_url(page), width);
    EXPECT_EQ(shot.job.exit_status, 0) << shot.job.err;
    EXPECT_EQ(png_width(read_file(png)), width);
  }
}

INSTANTIATE_TEST_SUITE_P(Ranks, PageAtSize,
                         testing::Values(Size{2, 1}, Size{16, 2}, Size{256, 4}, Size{4096, 4}),
                         [](const auto& info) { return std::to_string(info.param.ranks); });

TEST(Page, AtAThousandHostsTheWorstComeFirstAndTheRestAreFolded) {
  const Size size{4096, 4};
  TempDir dir;
  const std::string page = write_page(dir, write_size(dir, size, hosts_of(size)));
  const std::vector<Tag> tags = tags_of(dump_dom(file_url(page), 1280).job.out);
  const auto worst = heat_rows(tags, "hm-worst")["membench"];
  ASSERT_EQ(worst.size(), 32u);
  // The two slow hosts (node2 and node1022) lead the worst table, outlined.
  std::set<std::string> first = {worst[0].first, worst[1].first};
  EXPECT_EQ(first, (std::set<std::string>{"node2", "node1022"}));
  EXPECT_TRUE(worst[0].second.flagged && worst[1].second.flagged);
  // The whole list is folded: closed, after the worst.
  std::size_t worst_at = 0, details_at = 0;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    if (tags[i].has_class("hm-worst")) worst_at = i;
    if (tags[i].name == "details") {
      details_at = i;
      EXPECT_FALSE(tags[i].attributes.count("open"));
    }
  }
  EXPECT_LT(worst_at, details_at);
  EXPECT_EQ(heat_rows(tags, "hm-all")["membench"].size(), 1024u);
}

TEST(Page, TheSortControlOrdersTheHostsByTheirWorstMedian) {
  const Size size{16, 2};
  TempDir dir;
  const std::string page = write_page(dir, write_size(dir, size, hosts_of(size)));
  const auto order = [&](const std::string& url) {
    const auto rows = heat_rows(tags_of(dump_dom(url, 1280).job.out), "hm-all");
    std::vector<std::string> hosts;
    for (const auto& [host, row] : rows.at("membench")) hosts.push_back(host);
    return hosts;
  };
  const std::vector<std::string> natural = {"node0", "node1", "node2", "node3",
                                            "node4", "node5", "node6", "node7"};
  EXPECT_EQ(order(file_url(page)), natural);
  const auto sorted = order(file_url(page) + "?sort=median");
  ASSERT_EQ(sorted.size(), natural.size());
  EXPECT_EQ(std::set<std::string>(sorted.begin(), sorted.begin() + 2),
            (std::set<std::string>{"node2", "node6"}));
  EXPECT_NE(sorted, natural);
}

// The pressed order button of each heat map: the table it stands before is the table of all
// hosts, in that order (by name: data-order rising; worst first: data-worst rising). Returns
// the pressed buttons' data-sort.
std::vector<std::string> pressed_orders(const std::vector<Tag>& tags) {
  std::vector<std::string> pressed;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    if (tags[i].name != "button" || tags[i]["aria-pressed"] != "true") continue;
    const std::string how = tags[i]["data-sort"];
    pressed.push_back(how);
    std::size_t t = i;
    while (t < tags.size() && tags[t].name != "table") ++t;
    if (t == tags.size() || !tags[t].has_class("hm-all")) {
      ADD_FAILURE() << how << " pressed beside a table that is not of all hosts";
      continue;
    }
    std::vector<double> keys;
    for (std::size_t r = t + 1; r < tags.size() && tags[r].name != "table"; ++r)
      if (tags[r].has_class("hm-row"))
        keys.push_back(std::stod(tags[r][how == "median" ? "data-worst" : "data-order"]));
    EXPECT_GT(keys.size(), 1u);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << how << " pressed, rows not in it";
  }
  return pressed;
}

// At load, with ?sort=median and after a click, the pressed button names the order the table
// beside it shows; beyond 64 hosts that is the folded table of all hosts, not the worst first.
TEST(Page, ThePressedOrderButtonIsTheOrderShown) {
  for (const Size size : {Size{16, 2}, Size{4096, 4}}) {
    SCOPED_TRACE(std::to_string(size.ranks) + " ranks");
    TempDir dir;
    const std::string page = write_page(dir, write_size(dir, size, hosts_of(size)));
    // The same page with a click on a button once its own script has run.
    const auto clicked = [&](const std::string& which) {
      const std::string html = with_script(
          read_file(page), "document.querySelector('button[data-sort=" + which + "]').click();");
      const std::string path = dir.path() + "/clicked-" + which + ".html";
      write(path, html);
      return file_url(path);
    };
    const struct {
      std::string url, pressed;
    } cases[] = {{file_url(page), "natural"},
                 {file_url(page) + "?sort=median", "median"},
                 {clicked("median"), "median"},
                 {clicked("natural") + "?sort=median", "natural"}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.url);
      const Loaded l = dump_dom(c.url, 1280);
      EXPECT_TRUE(l.console.empty()) << l.console.front();
      EXPECT_EQ(pressed_orders(tags_of(l.job.out)), std::vector<std::string>{c.pressed});
    }
  }
}

// In a window of 1400 pixels the page's tables and pictures reach across it, the summary's
// tables side by side, and its overview comes before them.
TEST(Page, UsesTheWindowsWidth) {
  const Size size{16, 2};
  TempDir dir;
  const std::string page = write_page(dir, write_size(dir, size, hosts_of(size)));
  // The extents the browser laid out, into the body's data- attributes for the DOM dump.
  const std::string html = with_script(read_file(page), R"((function(){
var right=function(sel){var m=0;document.querySelectorAll(sel).forEach(function(e){m=Math.max(m,e.getBoundingClientRect().right);});return m;};
var left=Infinity;document.querySelectorAll('table,svg').forEach(function(e){left=Math.min(left,e.getBoundingClientRect().left);});
var d=document.body.dataset;d.window=window.innerWidth;d.left=left;d.right=right('table,svg');d.summary=right('#summary table');
d.overview=document.getElementById('overview').getBoundingClientRect().top;d.tables=document.querySelector('table').getBoundingClientRect().top;})();)");
  write(dir.path() + "/measured.html", html);
  const Loaded l = chromium({"--dump-dom"}, file_url(dir.path() + "/measured.html"), 1400);
  ASSERT_EQ(l.job.exit_status, 0) << l.job.err;
  Tag body;
  for (const Tag& t : tags_of(l.job.out))
    if (t.name == "body") body = t;
  const auto number = [&](const char* key) { return std::stod(body[std::string("data-") + key]); };
  const double window = number("window");
  ASSERT_GT(window, 1300);
  EXPECT_GT(number("right") - number("left"), 0.9 * window);
  EXPECT_GT(number("summary"), 0.75 * window) << "the summary's tables side by side";
  EXPECT_LT(number("overview"), number("tables"));
}

TEST(Page, AHostNameWithMarkupIsShownAsTextAndNothingRuns) {
  const std::string evil = "<img src=x onerror=alert(1)>";
  TempDir dir;
  const auto files =
      write_size(dir, {3, 1}, [&](int r) { return r == 1 ? evil : node_of_rank(r); });
  const std::string page = write_page(dir, files);
  const Loaded l = dump_dom(file_url(page), 1280);
  EXPECT_TRUE(l.console.empty()) << l.console.front();
  for (const Tag& t : tags_of(l.job.out)) EXPECT_NE(t.name, "img");
  EXPECT_NE(l.job.out.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
  const auto rows = heat_rows(tags_of(l.job.out), "hm-all")["membench"];
  EXPECT_TRUE(
      std::any_of(rows.begin(), rows.end(), [&](const auto& r) { return r.first == evil; }));
}

// The page runs its own script (it sorts the tables) and no other: neither a script nor an event
// handler that got into it, as a name that escaped escaping would.
TEST(Page, RunsItsOwnScriptAndNoInjectedOne) {
  const Size size{16, 2};
  TempDir dir;
  std::string html = read_file(write_page(dir, write_size(dir, size, hosts_of(size))));
  html.insert(html.rfind("</body>"),
              "<script>document.body.dataset.injected='script'</script>"
              "<img src=\"data:,\" onerror=\"document.body.dataset.handler='ran'\">");
  write(dir.path() + "/injected.html", html);
  const Loaded l = dump_dom(file_url(dir.path() + "/injected.html") + "?sort=median", 1280);
  const std::vector<Tag> tags = tags_of(l.job.out);
  std::size_t sorted = 0;
  for (const Tag& t : tags) {
    if (t.name == "table" && t.has_class("hm-all") && t["data-sorted"] == "median") ++sorted;
    if (t.name != "body") continue;
    EXPECT_EQ(t.attributes.count("data-injected"), 0u) << "an injected script ran";
    EXPECT_EQ(t.attributes.count("data-handler"), 0u) << "an injected handler ran";
  }
  EXPECT_GT(sorted, 0u) << "the page's own script did not run";
  std::string console;
  for (const std::string& line : l.console) console += line + "\n";
  EXPECT_NE(console.find("Content Security Policy"), std::string::npos) << l.job.err;
}

TEST(Page, TheConsoleCheckSeesARefusedFetchAndAScriptError) {
  // The check above is only worth its silence if it hears a page that fetches and fails.
  TempDir dir;
  write(dir.path() + "/bad.html",
        "<!DOCTYPE html><html><head><meta http-equiv=\"Content-Security-Policy\" "
        "content=\"default-src 'none'; script-src 'unsafe-inline'\"></head><body>"
        "<img src=\"http://192.0.2.1/x.png\"><script>throw new Error('boom')</script>"
        "</body></html>");
  const Loaded l = dump_dom(file_url(dir.path() + "/bad.html"), 800);
  std::string all;
  for (const std::string& line : l.console) all += line + "\n";
  EXPECT_NE(all.find("boom"), std::string::npos) << l.job.err;
  EXPECT_NE(all.find("Content Security Policy"), std::string::npos) << l.job.err;
}

TEST(Page, PrintsOnA4Pages) {
  const Size size{256, 4};
  TempDir dir;
  const std::string page = write_page(dir, write_size(dir, size, hosts_of(size)));
  const std::string pdf = dir.path() + "/page.pdf";
  const Loaded l =
      chromium({"--print-to-pdf=" + pdf, "--no-pdf-header-footer"}, file_url(page), 1280);
  ASSERT_EQ(l.job.exit_status, 0) << l.job.err;
  const std::string text = read_file(pdf);
  ASSERT_TRUE(text.starts_with("%PDF-"));
  static const std::regex box(R"(/MediaBox \[0 0 ([0-9.]+) ([0-9.]+)\])");
  std::size_t pages = 0;
  for (std::sregex_iterator m(text.begin(), text.end(), box), none; m != none; ++m, ++pages) {
    // A4 is 210 by 297 mm: 595.28 by 841.89 points.
    EXPECT_NEAR(std::stod((*m)[1]), 595.28, 1);
    EXPECT_NEAR(std::stod((*m)[2]), 841.89, 1);
  }
  EXPECT_GT(pages, 1u);
}

// CIE L*a*b* of an sRGB colour "#rrggbb" (D65).
std::array<double, 3> lab(const std::string& hex) {
  double linear[3];
  for (int i = 0; i < 3; ++i) {
    const double c = std::stoi(hex.substr(1 + 2 * i, 2), nullptr, 16) / 255.0;
    linear[i] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  }
  const double xyz[3] = {(0.4124 * linear[0] + 0.3576 * linear[1] + 0.1805 * linear[2]) / 0.95047,
                         0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2],
                         (0.0193 * linear[0] + 0.1192 * linear[1] + 0.9505 * linear[2]) / 1.08883};
  const auto f = [](double t) {
    return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
  };
  return {116 * f(xyz[1]) - 16, 500 * (f(xyz[0]) - f(xyz[1])), 200 * (f(xyz[1]) - f(xyz[2]))};
}

TEST(Page, TheLegendRisesInLightnessWithoutRedAgainstGreen) {
  TempDir dir;
  const std::string page = write_page(dir, write_size(dir, {16, 2}, hosts_of({16, 2})));
  std::vector<std::array<double, 3>> colours;
  static const std::regex background(
      "background:\\s*(#[0-9a-fA-F]{6}|rgb\\((\\d+), (\\d+), (\\d+)\\))");
  for (const Tag& t : tags_of(dump_dom(file_url(page), 1280).job.out)) {
    std::smatch m;
    const std::string style = t["style"];
    if (!t.has_class("hm-swatch") || !std::regex_search(style, m, background)) continue;
    std::string hex = m[1];
    if (hex[0] != '#') {
      char s[8];
      std::snprintf(s, sizeof s, "#%02x%02x%02x", std::stoi(m[2]), std::stoi(m[3]),
                    std::stoi(m[4]));
      hex = s;
    }
    colours.push_back(lab(hex));
  }
  ASSERT_GE(colours.size(), 5u);
  for (std::size_t i = 1; i < colours.size(); ++i)
    EXPECT_GT(colours[i][0], colours[i - 1][0] + 5) << "step " << i;
  // Red has a clearly positive a*, green a clearly negative one: never both on one scale.
  const bool red = std::any_of(colours.begin(), colours.end(), [](auto c) { return c[1] > 20; });
  const bool green = std::any_of(colours.begin(), colours.end(), [](auto c) { return c[1] < -20; });
  EXPECT_FALSE(red && green);
}

TEST(Page, TheComparisonShowsTheJsonFigures) {
  TempDir dir;
  const Size size{16, 2};
  const auto a = write_size(dir, size, hosts_of(size));
  TempDir other;
  std::vector<std::string> b;
  for (const std::string& f : write_size(other, size, hosts_of(size), 0.97)) {
    // B: runs of their own, 3 % slower, under names of their own.
    std::filesystem::copy_file(other.path() + "/" + f, dir.path() + "/b-" + f);
    std::filesystem::copy_file(other.path() + "/" + record_name(f),
                               dir.path() + "/" + record_name("b-" + f));
    b.push_back("b-" + f);
  }
  const std::string page = write_page(dir, concat(concat(a, {"--"}), b));
  const json comparison = json_of(dir, concat(concat(concat({"compare", "--json"}, a), {"--"}), b));
  std::map<std::string, std::map<std::string, std::string>> shown;
  std::string table, series;
  for (const Tag& t : tags_of(dump_dom(file_url(page), 1280).job.out)) {
    if (t.name == "table" && t.has_class("cmp")) table = t["data-title"];
    if (t.name == "tr" && !t["data-name"].empty()) series = t["data-name"];
    for (const char* key : {"median_a", "median_b", "ratio", "p"})
      if (t.name == "td" && t.attributes.count(std::string("data-") + key))
        shown[table + "|" + series][key] = t[std::string("data-") + key];
  }
  std::size_t rows = 0;
  for (const json& w : comparison["pairs"].at(0)["workloads"])
    for (const json& s : w["series"]) {
      const std::string id = w["title"].get<std::string>() + "|" + s["name"].get<std::string>();
      ASSERT_TRUE(shown.count(id)) << id;
      for (const char* key : {"median_a", "median_b", "ratio", "p"})
        if (s.contains(key)) expect_same_number(shown[id][key], s[key], id + " " + key);
      ++rows;
    }
  EXPECT_EQ(shown.size(), rows);
}

}  // namespace
