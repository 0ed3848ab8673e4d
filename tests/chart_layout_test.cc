// The chart's layout from 2 to 4096 ranks, with short and with long host names: every text's
// estimated extent inside the canvas and apart from every other, every value label on a ground
// it contrasts with (WCAG 2 contrast of at least 4.5:1), and the hosts that benchreport hosts
// flags marked on the chart. The SVG is read back by the test's own small parser.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <regex>
#include <sstream>

#include "chart_model.h"
#include "host_health.h"
#include "result_parser.h"
#include "support/report_files.h"
#include "support/synthetic_files.h"
#include "svg_renderer.h"

using namespace test_support;

namespace {

// Estimated advance of DejaVu Sans in ems, regular and bold, and its ascent and descent.
constexpr double regular_em = 0.64, bold_em = 0.72, ascent = 0.8, descent = 0.25;

struct Point {
  double x, y;
};
using Quad = std::array<Point, 4>;

struct Box {
  double left, top, right, bottom;
  bool overlaps(const Box& o, double slack = 0) const {
    return left < o.right - slack && o.left < right - slack && top < o.bottom - slack &&
           o.top < bottom - slack;
  }
  bool holds(const Box& o) const {
    return o.left >= left - 0.05 && o.right <= right + 0.05 && o.top >= top - 0.05 &&
           o.bottom <= bottom + 0.05;
  }
};

Box box_of(const Quad& q) {
  Box b{q[0].x, q[0].y, q[0].x, q[0].y};
  for (const Point& p : q)
    b = {std::min(b.left, p.x), std::min(b.top, p.y), std::max(b.right, p.x),
         std::max(b.bottom, p.y)};
  return b;
}

// Whether two convex quadrilaterals overlap by more than `slack` pixels: no axis of their edges
// separates them.
bool quads_overlap(const Quad& a, const Quad& b, double slack = 0.5) {
  for (const Quad* q : {&a, &b})
    for (int i = 0; i < 4; ++i) {
      const Point p = (*q)[i], r = (*q)[(i + 1) % 4];
      const double nx = r.y - p.y, ny = p.x - r.x, len = std::hypot(nx, ny);
      if (len == 0) continue;
      double amin = INFINITY, amax = -INFINITY, bmin = INFINITY, bmax = -INFINITY;
      for (const Point& v : a) {
        amin = std::min(amin, (v.x * nx + v.y * ny) / len);
        amax = std::max(amax, (v.x * nx + v.y * ny) / len);
      }
      for (const Point& v : b) {
        bmin = std::min(bmin, (v.x * nx + v.y * ny) / len);
        bmax = std::max(bmax, (v.x * nx + v.y * ny) / len);
      }
      if (amax <= bmin + slack || bmax <= amin + slack) return false;
    }
  return true;
}

struct Style {
  double size = 16;
  bool bold = false;
  std::string fill;
};

// One drawn element in document order.
struct Element {
  std::string tag, css, content;
  std::map<std::string, std::string> attributes;
  Quad extent{};  // texts: their estimated extent; shapes: their bounding box
};

// The attributes of a start tag, by hand: std::regex recurses per character, too deep for a
// polygon of a thousand points.
std::map<std::string, std::string> attributes_of(const std::string& s) {
  std::map<std::string, std::string> out;
  for (std::size_t at = 0;;) {
    const std::size_t eq = s.find("=\"", at);
    if (eq == std::string::npos) return out;
    std::size_t name = eq;
    while (name > 0 && s[name - 1] != ' ' && s[name - 1] != '\n') --name;
    const std::size_t end = s.find('"', eq + 2);
    out[s.substr(name, eq - name)] = s.substr(eq + 2, end - eq - 2);
    at = end + 1;
  }
}

std::map<std::string, Style> styles_of(const std::string& svg) {
  std::map<std::string, Style> styles;
  const std::size_t from = svg.find("<style>"), to = svg.find("</style>");
  const std::string css = svg.substr(from, to - from);
  static const std::regex rule(R"(([.\w,-]+)\{([^}]*)\})");
  for (auto it = std::sregex_iterator(css.begin(), css.end(), rule); it != std::sregex_iterator();
       ++it) {
    const std::string selectors = (*it)[1], declarations = (*it)[2];
    std::smatch m;
    for (std::size_t at = 0; at < selectors.size();) {
      std::size_t comma = selectors.find(',', at);
      if (comma == std::string::npos) comma = selectors.size();
      Style& s = styles[selectors.substr(at + 1, comma - at - 1)];
      if (std::regex_search(declarations, m, std::regex(R"(font-size:([\d.]+)px)")))
        s.size = std::stod(m[1]);
      if (declarations.find("font-weight:bold") != std::string::npos) s.bold = true;
      if (std::regex_search(declarations, m, std::regex(R"((?:^|;)fill:(#[0-9a-f]{6}|white))")))
        s.fill = m[1];
      at = comma + 1;
    }
  }
  return styles;
}

// The characters of UTF-8 text after its entities.
double characters(const std::string& s) {
  std::string text = std::regex_replace(s, std::regex("&[a-z]+;"), "&");
  double count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

Quad text_extent(const Element& e, const Style& style) {
  const auto& a = e.attributes;
  const double size = a.count("font-size") ? std::stod(a.at("font-size")) : style.size;
  const double w = characters(e.content) * size * (style.bold ? bold_em : regular_em);
  const std::string anchor = a.count("text-anchor") ? a.at("text-anchor") : "start";
  const double left = anchor == "middle" ? -w / 2 : anchor == "end" ? -w : 0;
  double x = 0, y = 0, angle = 0;
  if (a.count("transform")) {
    EXPECT_EQ(
        std::sscanf(a.at("transform").c_str(), "translate(%lf %lf) rotate(%lf)", &x, &y, &angle), 3)
        << a.at("transform");
  } else {
    x = std::stod(a.at("x"));
    y = std::stod(a.at("y"));
  }
  const double c = std::cos(angle * M_PI / 180), s = std::sin(angle * M_PI / 180);
  Quad q;
  const Point local[] = {{left, -ascent * size},
                         {left + w, -ascent * size},
                         {left + w, descent * size},
                         {left, descent * size}};
  for (int i = 0; i < 4; ++i)
    q[i] = {x + local[i].x * c - local[i].y * s, y + local[i].x * s + local[i].y * c};
  return q;
}

Quad box_quad(double l, double t, double r, double b) { return {{{l, t}, {r, t}, {r, b}, {l, b}}}; }

Quad shape_extent(const Element& e) {
  const auto& a = e.attributes;
  const auto d = [&](const char* k) { return std::stod(a.at(k)); };
  if (e.tag == "rect") {
    if (a.at("width") == "100%") return box_quad(0, 0, 1e9, 1e9);
    return box_quad(d("x"), d("y"), d("x") + d("width"), d("y") + d("height"));
  }
  if (e.tag == "line")
    return box_quad(std::min(d("x1"), d("x2")) - 1, std::min(d("y1"), d("y2")) - 1,
                    std::max(d("x1"), d("x2")) + 1, std::max(d("y1"), d("y2")) + 1);
  if (e.tag == "circle")
    return box_quad(d("cx") - d("r"), d("cy") - d("r"), d("cx") + d("r"), d("cy") + d("r"));
  Box b{INFINITY, INFINITY, -INFINITY, -INFINITY};
  double x, y;
  const std::string& points = a.at("points");
  for (const char* p = points.c_str(); std::sscanf(p, "%lf,%lf", &x, &y) == 2;) {
    b = {std::min(b.left, x), std::min(b.top, y), std::max(b.right, x), std::max(b.bottom, y)};
    p = std::strchr(p, ' ');
    if (!p) break;
    ++p;
  }
  return box_quad(b.left, b.top, b.right, b.bottom);
}

struct Picture {
  double width = 0, height = 0;
  std::map<std::string, Style> styles;
  std::vector<Element> elements;

  const Style& style(const Element& e) const {
    static const Style none;
    const auto it = styles.find(e.css);
    return it == styles.end() ? none : it->second;
  }
};

Picture parsed(const std::string& svg) {
  Picture p;
  const auto top = attributes_of(svg.substr(0, svg.find('>', svg.find("<svg"))));
  p.width = std::stod(top.at("width"));
  p.height = std::stod(top.at("height"));
  p.styles = styles_of(svg);
  const std::size_t body = svg.find("</style>");
  for (std::size_t at = svg.find('<', body + 1); at != std::string::npos;
       at = svg.find('<', at + 1)) {
    const std::size_t name_end = svg.find_first_of(" />", at + 1);
    const std::string tag = svg.substr(at + 1, name_end - at - 1);
    if (tag != "text" && tag != "rect" && tag != "line" && tag != "polygon" && tag != "polyline" &&
        tag != "circle")
      continue;
    const std::size_t close = svg.find('>', at);
    Element e{tag, "", "", attributes_of(svg.substr(at, close - at)), {}};
    if (tag == "text") e.content = svg.substr(close + 1, svg.find('<', close) - close - 1);
    if (e.attributes.count("class")) e.css = e.attributes.at("class");
    e.extent = e.tag == "text" ? text_extent(e, p.style(e)) : shape_extent(e);
    p.elements.push_back(std::move(e));
    at = close;
  }
  return p;
}

// WCAG 2's relative luminance and contrast ratio.
double luminance(const std::string& colour) {
  const std::string hex = colour == "white" ? "#ffffff" : colour;
  double l = 0;
  const double weights[] = {0.2126, 0.7152, 0.0722};
  for (int i = 0; i < 3; ++i) {
    const double c = std::stoi(hex.substr(1 + 2 * i, 2), nullptr, 16) / 255.0;
    l += weights[i] * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
  }
  return l;
}

double contrast(const std::string& a, const std::string& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The host names of a run: short ones, or fully qualified ones of up to 64 characters with one
// of 255, rank 0's.
std::string short_name(int host) { return "node" + std::to_string(host + 1); }
std::string long_name(int host) {
  char name[64];
  std::snprintf(name, sizeof name, "cn%04d.r%02d.hpc.example-university.edu", host + 1, host / 16);
  std::string s = name;
  if (host == 3) s = "cn0004-login-and-transfer-gateway.r00.hpc.example-university.edu";
  if (host == 0) {
    s = "cn0001.";
    while (s.size() < 245) s += "long-label.";
    s += "example.eu";
    s.resize(255, 'x');
  }
  return s;
}

struct Case {
  const char* program;
  int ranks, ranks_a_host;
  bool long_names;
  bool many_slow = false;         // 13 slow hosts of 1024, more than a distribution names
  bool rank_0_far_above = false;  // rank 0's single phase at 5 times the base, above the axis
  std::string label() const {
    return std::string(program) + " " + std::to_string(ranks) + " ranks" +
           (long_names ? ", long names" : "") + (many_slow ? ", many slow" : "") +
           (rank_0_far_above ? ", rank 0 far above" : "");
  }
  std::size_t slow_hosts() const { return many_slow ? 13 : ranks >= 16 ? 2 : 0; }
};

std::vector<Case> cases() {
  std::vector<Case> out;
  for (bool long_names : {false, true}) {
    for (const auto& [ranks, a_host] : {std::pair{2, 1}, {16, 2}, {256, 4}, {4096, 4}})
      out.push_back({"membench", ranks, a_host, long_names});
    out.push_back({"procbench", 16, 2, long_names});
  }
  out.push_back({"membench", 4096, 4, true, true});
  for (const auto& [ranks, a_host] : {std::pair{16, 2}, {256, 4}})
    out.push_back({"membench", ranks, a_host, false, false, true});
  return out;
}

// Rates around a base per workload, wide labels (1913.16, 9388.45); the third host and the
// second from last at half (16 ranks: 4 of 15 workers), or every 80th from the fourth; from 64
// ranks on a few ranks far above the others.
double factor(const Case& c, int rank) {
  const int per_host = c.ranks_a_host, ranks = c.ranks;
  const int host = rank / per_host, hosts = (ranks + per_host - 1) / per_host;
  double f = 1 + 0.013 * (rank % 7);
  if (c.many_slow ? host % 80 == 3 : hosts >= 4 && (host == 2 || host == hosts - 2)) f *= 0.5;
  if (ranks >= 64 && rank % 61 == 7) f *= rank % 2 ? 20 : 12;
  if (c.rank_0_far_above && rank == 0) f *= 5;
  return f;
}

// membench's bases per workload.
constexpr double membench_base[] = {1913.16, 9388.45, 205.3};

struct Drawn {
  benchreport::ResultFile file;
  std::string svg;
};

Drawn draw(const Case& c) {
  const HostOfRank hosts = [&](int r) {
    return c.long_names ? long_name(r / c.ranks_a_host) : short_name(r / c.ranks_a_host);
  };
  std::string text;
  if (std::string(c.program) == "membench") {
    text = membench_file(
        c.ranks, [&](int w, int r) { return membench_base[w] * factor(c, r); }, hosts);
  } else {
    text = synthetic_result_file(
        procbench, c.ranks, [&](int, int r) { return 2.0 / factor(c, r); }, hosts);
  }
  const ProgramFacts& facts = std::string(c.program) == "membench" ? membench : procbench;
  Drawn d{benchreport::parse_result_file(synthetic_file_name(facts, hosts(0)), text), ""};
  d.svg = benchreport::render_svg(benchreport::chart_model(d.file));
  // A look at the pictures: KELVARY_CHART_PICTURES names a directory to write them into.
  if (const char* dir = std::getenv("KELVARY_CHART_PICTURES")) {
    std::string name = c.label();
    std::replace(name.begin(), name.end(), ' ', '-');
    name.erase(std::remove(name.begin(), name.end(), ','), name.end());
    write(std::string(dir) + "/" + name + ".svg", d.svg);
  }
  return d;
}

const std::vector<std::pair<Case, Drawn>>& drawn() {
  static const auto all = [] {
    std::vector<std::pair<Case, Drawn>> out;
    for (const Case& c : cases()) out.emplace_back(c, draw(c));
    return out;
  }();
  return all;
}

// Nor is any line or shape drawn over a text.
TEST(ChartLayout, EveryTextStaysInsideTheCanvasAndApartFromTheOthers) {
  for (const auto& [c, d] : drawn()) {
    SCOPED_TRACE(c.label());
    const Picture p = parsed(d.svg);
    std::vector<const Element*> texts;
    for (const Element& e : p.elements) {
      if (e.tag != "text")
        for (const Element* t : texts)
          if (box_of(t->extent).overlaps(box_of(e.extent)))
            ADD_FAILURE() << e.tag << " " << e.css << " drawn over \"" << t->content << "\"";
      if (e.tag == "text") texts.push_back(&e);
    }
    ASSERT_GT(texts.size(), 10u);
    const Box canvas{0, 0, p.width, p.height};
    for (const Element* t : texts)
      EXPECT_TRUE(canvas.holds(box_of(t->extent))) << "leaves the canvas: " << t->content;
    for (std::size_t i = 0; i < texts.size(); ++i)
      for (std::size_t j = i + 1; j < texts.size(); ++j)
        EXPECT_FALSE(quads_overlap(texts[i]->extent, texts[j]->extent))
            << "\"" << texts[i]->content << "\" overlaps \"" << texts[j]->content << "\"";
  }
}

// A value label lies wholly on the last shape drawn under it (a bar, or the white ground put
// behind it), nothing is drawn over it, and its colour contrasts with that shape's.
TEST(ChartLayout, ValueLabelsContrastWithWhatLiesBehindThem) {
  std::size_t labels = 0;
  for (const auto& [c, d] : drawn()) {
    SCOPED_TRACE(c.label());
    const Picture p = parsed(d.svg);
    for (std::size_t i = 0; i < p.elements.size(); ++i) {
      const Element& t = p.elements[i];
      if (t.tag != "text" || t.css.rfind("value", 0) != 0) continue;
      ++labels;
      const Box label = box_of(t.extent);
      std::optional<std::size_t> behind;
      for (std::size_t j = 0; j < p.elements.size(); ++j) {
        const Element& e = p.elements[j];
        if (e.tag == "text" || !label.overlaps(box_of(e.extent))) continue;
        if (j > i) ADD_FAILURE() << e.tag << " " << e.css << " drawn over " << t.content;
        if (j < i) behind = j;
      }
      ASSERT_TRUE(behind) << t.content;
      const Element& ground = p.elements[*behind];
      ASSERT_EQ(ground.tag, "rect") << t.content << " over " << ground.css;
      EXPECT_TRUE(box_of(ground.extent).holds(label))
          << t.content << " runs off its " << ground.css;
      const std::string fill =
          ground.attributes.count("fill") ? ground.attributes.at("fill") : p.style(ground).fill;
      EXPECT_GE(contrast(p.style(t).fill, fill), 4.5) << t.content << " on " << ground.css;
    }
  }
  EXPECT_GT(labels, 100u);
}

// The panels of a chart, each its own text.
std::vector<std::string> panels_of(const std::string& svg) {
  std::vector<std::string> panels;
  for (std::size_t at = svg.find("<g class=\"panel\">"); at != std::string::npos;) {
    const std::size_t next = svg.find("<g class=\"panel\">", at + 1);
    panels.push_back(svg.substr(at, next - at));
    at = next;
  }
  return panels;
}

// Rank 0's single phase far above the workers is drawn at the axis's top, and its label gives
// the \u25B2 and its own value there, as the program printed it, never the axis's top value.
TEST(ChartLayout, ALineAboveTheAxisIsLabelledAtItsTopWithItsOwnValue) {
  std::size_t checked = 0;
  for (const auto& [c, d] : drawn()) {
    if (!c.rank_0_far_above) continue;
    SCOPED_TRACE(c.label());
    const std::vector<std::string> panels = panels_of(d.svg);
    ASSERT_EQ(panels.size(), 3u);
    for (std::size_t w = 0; w < panels.size(); ++w) {
      std::ostringstream value;
      value << membench_base[w] * 5;
      const Picture p = parsed("<svg width=\"1\" height=\"1\"><style></style>" + panels[w]);
      double top_grid = INFINITY;
      std::optional<double> single_y;
      std::vector<std::string> label;
      for (const Element& e : p.elements) {
        if (e.tag == "line" && e.css == "grid")
          top_grid = std::min(top_grid, std::stod(e.attributes.at("y1")));
        if (e.tag == "line" && e.css == "single") single_y = std::stod(e.attributes.at("y1"));
        if (e.tag == "text" && e.css == "single-label") label.push_back(e.content);
      }
      ASSERT_TRUE(single_y) << w;
      EXPECT_EQ(*single_y, top_grid) << w;
      EXPECT_EQ(label, (std::vector<std::string>{"rank 0's single phase", "\u25B2 " + value.str()}))
          << w;
      ++checked;
    }
  }
  EXPECT_EQ(checked, 6u);
}

// In each panel, every host flagged by benchreport hosts on the run is named in red: its bars'
// names, its mark's name, or its call-out on a distribution; no other host is.
TEST(ChartLayout, TheHostsThatHostsFlagsAreMarked) {
  for (const auto& [c, d_] : drawn()) {
    const Drawn& d = d_;  // a variable of its own, for the lambdas below (clang 14)
    SCOPED_TRACE(c.label());
    const benchreport::HostHealth health = benchreport::check_hosts({d.file});
    ASSERT_EQ(health.programs.size(), 1u);
    const std::vector<std::string> panels = panels_of(d.svg);
    ASSERT_EQ(panels.size(), d.file.workloads.size());
    for (std::size_t i = 0; i < panels.size(); ++i) {
      const auto w = std::find_if(
          health.programs[0].workloads.begin(), health.programs[0].workloads.end(),
          [&](const benchreport::HostWorkload& h) { return h.title == d.file.workloads[i].title; });
      if (w == health.programs[0].workloads.end()) continue;
      // The names in red: in full in the tooltip of a shortened one.
      static const std::regex red(
          R"re((?:<g><title>([^<]*)</title>)?<text[^>]*class="flagged-label"[^>]*>([^<]*)</text>)re");
      std::vector<std::string> names;
      for (auto it = std::sregex_iterator(panels[i].begin(), panels[i].end(), red);
           it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1].matched ? (*it)[1] : (*it)[2]);
      std::vector<std::string> flagged_hosts;
      for (const benchreport::HostRates& h : w->hosts)
        if (h.flagged) flagged_hosts.push_back(h.host);
      const auto names_a_flagged_host = [&](const std::string& name) {
        return std::any_of(flagged_hosts.begin(), flagged_hosts.end(),
                           [&](const std::string& h) { return name.find(h) != std::string::npos; });
      };
      ASSERT_EQ(flagged_hosts.size(), c.slow_hosts()) << d.file.workloads[i].title;
      // A distribution names eight, then counts the others.
      if (flagged_hosts.size() > 8) {
        ASSERT_EQ(names.size(), 9u);
        EXPECT_EQ(names.back(),
                  "and " + std::to_string(flagged_hosts.size() - 8) + " more flagged hosts");
        names.pop_back();
      } else {
        for (const std::string& h : flagged_hosts)
          EXPECT_TRUE(
              std::any_of(names.begin(), names.end(),
                          [&](const std::string& n) { return n.find(h) != std::string::npos; }))
              << d.file.workloads[i].title << ": " << h;
      }
      for (const std::string& n : names) EXPECT_TRUE(names_a_flagged_host(n)) << n;
    }
  }
}

}  // namespace
