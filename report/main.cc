// benchreport: reads the result files of procbench and membench and prints them as JSON, CSV,
// statistics over runs, a comparison of two groups of runs, or an SVG chart.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "outputs.h"
#include "result_parser.h"

using namespace benchreport;

namespace {

// An unreadable or malformed input file.
constexpr int input_error = 2;
// The output could not be written.
constexpr int output_error = 1;

std::vector<ResultFile> read_all(const std::vector<std::string>& paths) {
  std::vector<ResultFile> files;
  for (const std::string& p : paths) files.push_back(read_result_file(p));
  return files;
}

// Whole or not at all: written beside the target, then renamed over it.
void write_file(const std::string& path, const std::string& content) {
  const std::string partial = path + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << content;
    out.close();
    if (!out) {
      const int error = errno;
      std::remove(partial.c_str());
      throw std::runtime_error("cannot write \"" + path + "\": " + std::strerror(error));
    }
  }
  std::error_code ec;
  std::filesystem::rename(partial, path, ec);
  if (ec) {
    std::remove(partial.c_str());
    throw std::runtime_error("cannot write \"" + path + "\": " + ec.message());
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "benchreport: the result files of procbench and membench as JSON, CSV, statistics, "
      "comparisons and charts"};
  app.require_subcommand(1);
  std::vector<std::string> files, others;

  auto* json = app.add_subcommand("json", "all figures of the files as one JSON document");
  json->add_option("FILE", files, "result files")->required();
  auto* csv = app.add_subcommand(
      "csv", "all figures as one table, a row per file, workload, phase and rank");
  csv->add_option("FILE", files, "result files")->required();
  auto* summary_command = app.add_subcommand(
      "summary",
      "repeated runs of one program: minimum, median and maximum, spread per rank, stragglers");
  summary_command->add_option("FILE", files, "result files")->required();
  auto* compare_command =
      app.add_subcommand("compare", "B's medians against A's: benchreport compare A... -- B...");
  compare_command->add_option("A", files, "result files of A")->required();
  auto* chart_command = app.add_subcommand("chart", "an SVG chart of one file: a bar per worker");
  std::string chart_in, chart_out;
  chart_command->add_option("FILE", chart_in, "a result file")->required();
  chart_command->add_option("-o,--output", chart_out, "the SVG file to write")->required();

  // "--" divides A from B; CLI11 would take both as one list.
  std::vector<char*> args(argv, argv + argc);
  if (argc > 1 && std::string(argv[1]) == "compare") {
    const auto divider =
        std::find_if(args.begin() + 2, args.end(), [](char* a) { return std::string(a) == "--"; });
    if (divider == args.end()) {
      std::cerr << "benchreport compare: give the two groups as A... -- B...\n";
      return input_error;
    }
    others.assign(divider + 1, args.end());
    args.erase(divider, args.end());
    if (others.empty()) {
      std::cerr << "benchreport compare: no files after \"--\"\n";
      return input_error;
    }
  }
  try {
    app.parse(static_cast<int>(args.size()), args.data());
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e);
    return status == 0 ? 0 : input_error;
  }

  std::string text;
  try {
    if (json->parsed()) text = to_json(read_all(files));
    if (csv->parsed()) text = to_csv(read_all(files));
    if (summary_command->parsed()) text = summary(read_all(files));
    if (compare_command->parsed()) text = compare(read_all(files), read_all(others));
    if (chart_command->parsed()) {
      write_file(chart_out, chart(read_result_file(chart_in)));
      return 0;
    }
  } catch (const InputError& e) {
    std::cerr << "benchreport: " << e.what() << "\n";
    return input_error;
  } catch (const std::exception& e) {
    std::cerr << "benchreport: " << e.what() << "\n";
    return output_error;
  }
  std::cout << text << std::flush;
  return std::cout ? 0 : output_error;
}
