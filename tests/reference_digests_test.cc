// The check walk's known digests in the reference file: benchreport reference keeps the digest
// that every alike rank of its good runs had, refuses runs whose alike ranks disagree, and hosts
// --reference takes it as the answer, for a single-rank run and an even split too, while ranks of
// another alike group, or of another walk version, are compared within their run only.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <tuple>

#include "errors.h"
#include "host_reference.h"
#include "support/report_files.h"

using namespace test_support;

namespace {

const std::string float_title = "Float Streaming.", integer_title = "Integer Streaming.";
const std::string good_float = "00000000000000f1", good_integer = "00000000000000e1",
                  bad = "badbadbadbadbad0";
const std::string with_fma = "sse4.1 avx avx2 fma", math = "/lib/libm.so.6 /lib/libquadmath.so.0.0.0";

// A rank's checks: its CPU features and its digest in each of the two streaming workloads, with
// the walk version of each check (none: a record written before walk versions).
struct RankChecks {
  std::string cpu_features = with_fma;
  std::string float_digest = good_float, integer_digest = good_integer;
  std::int64_t wrong_values = 0;  // in Logic Streaming., checked against its known answer
  std::optional<int> walk_version = 1;
};

// A procbench run of as many ranks as `checks` has, rank r on node r, with their checks in its
// record; its rates and start by `n`, so that runs of other n are other runs.
RunFiles procbench_run(const std::vector<RankChecks>& checks, int n = 0) {
  const int ranks = static_cast<int>(checks.size());
  const SyntheticRun run = synthetic_run(
      procbench, ranks, [n](int, int r) { return 1.0 + 0.01 * r + 0.001 * n; }, node_of_rank);
  RunSetUp set_up;
  set_up.iterations = 1000;
  set_up.start = "2026-12-22T01:0" + std::to_string(n % 10) + ":00+00:00";
  nlohmann::ordered_json record =
      nlohmann::ordered_json::parse(record_of(run, procbench, ranks, node_of_rank, set_up));
  nlohmann::ordered_json all = nlohmann::ordered_json::array();
  for (int r = 0; r < ranks; ++r) {
    const RankChecks& c = checks[static_cast<std::size_t>(r)];
    nlohmann::ordered_json workloads = {
        {{"title", float_title}, {"digest", c.float_digest}, {"wrong_values", nullptr}},
        {{"title", integer_title}, {"digest", c.integer_digest}, {"wrong_values", nullptr}},
        {{"title", "Logic Streaming."}, {"digest", nullptr}, {"wrong_values", c.wrong_values}}};
    if (c.walk_version)
      for (auto& w : workloads) w["walk_version"] = *c.walk_version;
    all.push_back({{"rank", r},
                   {"cpu_features", c.cpu_features},
                   {"math_library", math},
                   {"workloads", workloads}});
  }
  record["checks"] = all;
  return {run.text, record.dump(2) + "\n"};
}

std::vector<RunFiles> good_runs() {
  std::vector<RunFiles> runs;
  for (int i = 0; i < 5; ++i) runs.push_back(procbench_run(std::vector<RankChecks>(4), i));
  return runs;
}

// The wrong results that hosts --json names: host, rank, workload, what it disagreed with and
// whether it is one side of an even split.
using Named = std::set<std::tuple<std::string, int, std::string, std::string, bool>>;
Named named(const JobResult& r) {
  const nlohmann::json out = nlohmann::json::parse(r.out, nullptr, false);
  if (!out.is_object()) throw std::runtime_error("not JSON: " + r.out + r.err);
  Named found;
  for (const nlohmann::json& w : out["programs"].at(0)["wrong_results"])
    found.emplace(w["host"], w["rank"], w["workload"], w["disagreed_with"], w["split_evenly"]);
  return found;
}

}  // namespace

// Made from good runs, the reference's digests are the answer in hosts: a rank that differs is
// named, in a single-rank run and in an even split too, which the run alone cannot tell; ranks of
// another alike group are compared within their run only, and the output says so.
TEST(ReferenceDigests, RoundTripThroughHosts) {
  TempDir dir;
  const auto good = write_runs_with_records(dir, "good", good_runs());
  JobResult r = run_benchreport(concat({"reference", "-o", "ref.json"}, good), dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const nlohmann::json ref = nlohmann::json::parse(read_file(dir.path() + "/ref.json"));
  ASSERT_EQ(ref["digests"].size(), 2u) << ref.dump(2);
  for (const auto& [i, title, digest] :
       {std::tuple{0, float_title, good_float}, std::tuple{1, integer_title, good_integer}}) {
    const nlohmann::json& d = ref["digests"][i];
    EXPECT_EQ(d["program"], "procbench");
    EXPECT_EQ(d["workload"], title);
    EXPECT_EQ(d["digest"], digest);
    EXPECT_EQ(d["cpu_features"], with_fma);
    EXPECT_EQ(d["math_library"], math);
    EXPECT_EQ(d["libc"], "glibc 2.36");
    EXPECT_EQ(d["runs"], 5);
    EXPECT_EQ(d["walk_version"], 1);
    EXPECT_EQ(d["build"]["compiler"], "GNU 12.2.0");
  }
  r = run_benchreport(concat({"hosts", "--reference", "ref.json"}, good), dir.path());
  EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  expect_holds(r.out, {"wrong results (each rank's checks after its timing): none\n"});
  EXPECT_EQ(r.out.find("no known digest"), std::string::npos) << r.out;

  std::vector<RankChecks> changed(4), split(4), single(1), other(4), mixed(4);
  changed[2].float_digest = bad;
  split[2].integer_digest = split[3].integer_digest = bad;
  single[0].float_digest = bad;
  // Another CPU's features: a digest of their own, one of them the odd one out in its run.
  for (RankChecks& c : other) c.cpu_features = "sse4.1 avx avx2", c.float_digest = bad;
  other[1].float_digest = good_float;
  // Ranks 0 and 1 have the known digest's features, 2 and 3 another's: each half by its answer.
  mixed[1].float_digest = bad;
  mixed[2].cpu_features = mixed[3].cpu_features = "sse4.1 avx avx2";
  mixed[2].integer_digest = mixed[3].integer_digest = bad;
  const auto runs = write_runs_with_records(
      dir, "run",
      {procbench_run(changed, 5), procbench_run(split, 6), procbench_run(single, 7),
       procbench_run(other, 8), procbench_run(mixed, 9)});
  const std::string ours = "the reference's digest";
  const struct {
    const char* name;
    Named with_reference, without;
  } cases[] = {
      {"one rank changed",
       {{"node2", 2, float_title, ours, false}},
       {{"node2", 2, float_title, "3 alike ranks", false}}},
      {"even split",
       {{"node2", 2, integer_title, ours, false}, {"node3", 3, integer_title, ours, false}},
       {{"node0", 0, integer_title, "its alike ranks, split evenly (2 of 4 agree with it)", true},
        {"node1", 1, integer_title, "its alike ranks, split evenly (2 of 4 agree with it)", true},
        {"node2", 2, integer_title, "its alike ranks, split evenly (2 of 4 agree with it)", true},
        {"node3", 3, integer_title, "its alike ranks, split evenly (2 of 4 agree with it)", true}}},
      {"single rank", {{"node0", 0, float_title, ours, false}}, {}},
      {"other alike group",
       {{"node1", 1, float_title, "3 alike ranks", false}},
       {{"node1", 1, float_title, "3 alike ranks", false}}},
      // Ranks 2 and 3 agree with each other, which is all their run can tell of them.
      {"mixed",
       {{"node1", 1, float_title, ours, false}},
       {{"node0", 0, float_title, "its alike ranks, split evenly (1 of 2 agree with it)", true},
        {"node1", 1, float_title, "its alike ranks, split evenly (1 of 2 agree with it)", true}}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const JobResult with = run_benchreport({"hosts", "--json", "--reference", "ref.json", runs[i]},
                                           dir.path());
    EXPECT_EQ(named(with), cases[i].with_reference) << with.out;
    EXPECT_EQ(with.exit_status, 3);
    const JobResult without = run_benchreport({"hosts", "--json", runs[i]}, dir.path());
    EXPECT_EQ(named(without), cases[i].without) << without.out;
  }

  // The text names the reference's digest, and the alike groups it has no digest for.
  r = run_benchreport({"hosts", "--reference", "ref.json", runs[4]}, dir.path());
  EXPECT_EQ(r.exit_status, 3) << r.out << r.err;
  const std::string unknown = "\" of ranks with C library glibc 2.36, math library " + math +
                              ", CPU features sse4.1 avx avx2, walk version 1 in ref.json: "
                              "compared within their runs only\n";
  expect_holds(r.out, {"  node1: wrong result in Float Streaming., rank 1, disagreeing with the "
                       "reference's digest, run run4.txt\n",
                       "  no known digest for \"Float Streaming." + unknown,
                       "  no known digest for \"Integer Streaming." + unknown});
  r = run_benchreport({"hosts", "--json", "--reference", "ref.json", runs[4]}, dir.path());
  const nlohmann::json out = nlohmann::json::parse(r.out);
  ASSERT_EQ(out["programs"][0]["no_known_digest"].size(), 2u) << r.out;
  EXPECT_EQ(out["programs"][0]["no_known_digest"][0]["cpu_features"], "sse4.1 avx avx2");
  // Without a reference there is nothing to have no digest in.
  r = run_benchreport({"hosts", "--json", runs[4]}, dir.path());
  EXPECT_FALSE(nlohmann::json::parse(r.out)["programs"][0].contains("no_known_digest"));
}

// A known digest is the answer only for ranks of its walk version: a later walk digests other
// values, so a run of another version, a record written before walk versions and a reference
// entry without one are compared within their runs only, and the no-known-digest line says why.
TEST(ReferenceDigests, OnlyTheSameWalkVersionIsJudged) {
  TempDir dir;
  const auto good = write_runs_with_records(dir, "good", good_runs());
  ASSERT_EQ(run_benchreport(concat({"reference", "-o", "ref.json"}, good), dir.path()).exit_status,
            0);
  // From runs recorded before walk versions the reference's digests have none.
  std::vector<RunFiles> old_runs;
  for (int i = 0; i < 5; ++i) {
    std::vector<RankChecks> old(4);
    for (RankChecks& c : old) c.walk_version.reset();
    old_runs.push_back(procbench_run(old, i));
  }
  const auto old = write_runs_with_records(dir, "old", old_runs);
  ASSERT_EQ(run_benchreport(concat({"reference", "-o", "old.json"}, old), dir.path()).exit_status,
            0);
  const nlohmann::json old_ref = nlohmann::json::parse(read_file(dir.path() + "/old.json"));
  ASSERT_EQ(old_ref["digests"].size(), 2u);
  for (const nlohmann::json& d : old_ref["digests"]) EXPECT_FALSE(d.contains("walk_version"));

  // Every rank of a run with the float digest changed, or only rank 2 of it, of a walk version.
  const auto changed = [](int ranks, std::optional<int> walk_version, bool all, int n) {
    std::vector<RankChecks> checks(static_cast<std::size_t>(ranks));
    for (std::size_t r = 0; r < checks.size(); ++r) {
      checks[r].walk_version = walk_version;
      if (all || r == 2) checks[r].float_digest = bad;
    }
    return procbench_run(checks, n);
  };
  const auto runs = write_runs_with_records(
      dir, "run",
      {changed(4, 2, true, 5), changed(4, 2, false, 6), changed(1, 2, true, 7),
       changed(4, 1, true, 8), changed(4, std::nullopt, true, 9)});
  const std::string ours = "the reference's digest";
  const std::string alike =
      "\" of ranks with C library glibc 2.36, math library " + math + ", CPU features " + with_fma;
  const std::string within = ": compared within their runs only\n";
  const struct {
    const char* name;
    std::size_t run;
    const char* reference;
    Named wrong;
    std::string line;  // the no-known-digest line of Float Streaming.; "" for none
  } cases[] = {
      {"another version, every rank changed",
       0,
       "ref.json",
       {},
       alike + ", walk version 2 in ref.json (its digest for them is of walk version 1)" + within},
      {"another version, one rank changed",
       1,
       "ref.json",
       {{"node2", 2, float_title, "3 alike ranks", false}},
       alike + ", walk version 2 in ref.json (its digest for them is of walk version 1)" + within},
      {"another version, a single rank",
       2,
       "ref.json",
       {},
       alike + ", walk version 2 in ref.json (its digest for them is of walk version 1)" + within},
      {"the same version",
       3,
       "ref.json",
       {{"node0", 0, float_title, ours, false},
        {"node1", 1, float_title, ours, false},
        {"node2", 2, float_title, ours, false},
        {"node3", 3, float_title, ours, false}},
       ""},
      {"a record before walk versions",
       4,
       "ref.json",
       {},
       alike +
           ", no walk version (recorded before walk versions) in ref.json (its digest for "
           "them is of walk version 1)" +
           within},
      {"a reference before walk versions",
       3,
       "old.json",
       {},
       alike +
           ", walk version 1 in old.json (its digest for them has no walk version: written "
           "before walk versions, it matches no rank)" +
           within},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const JobResult json =
        run_benchreport({"hosts", "--json", "--reference", c.reference, runs[c.run]}, dir.path());
    EXPECT_EQ(named(json), c.wrong) << json.out;
    const JobResult text =
        run_benchreport({"hosts", "--reference", c.reference, runs[c.run]}, dir.path());
    // Its rates are judged too, against bounds of other runs: only the checks' lines tell here.
    if (c.wrong.empty())
      expect_holds(text.out, {"wrong results (each rank's checks after its timing): none\n"});
    if (c.line.empty())
      EXPECT_EQ(text.out.find("no known digest"), std::string::npos) << text.out;
    else
      expect_holds(text.out, {"  no known digest for \"Float Streaming." + c.line});
  }
  const JobResult r =
      run_benchreport({"hosts", "--json", "--reference", "old.json", runs[4]}, dir.path());
  const nlohmann::json unknown = nlohmann::json::parse(r.out)["programs"][0]["no_known_digest"];
  ASSERT_EQ(unknown.size(), 2u) << r.out;
  EXPECT_TRUE(unknown[0]["walk_version"].is_null());
  EXPECT_EQ(unknown[0]["reference_walk_versions"], nlohmann::json::array({nullptr}));
  const JobResult other =
      run_benchreport({"hosts", "--json", "--reference", "ref.json", runs[0]}, dir.path());
  const nlohmann::json of_two = nlohmann::json::parse(other.out)["programs"][0]["no_known_digest"];
  ASSERT_EQ(of_two.size(), 2u) << other.out;
  EXPECT_EQ(of_two[0]["walk_version"], 2);
  EXPECT_EQ(of_two[0]["reference_walk_versions"], nlohmann::json::array({1}));
}

// Runs whose alike ranks disagree, within one run or between two, or whose check found wrong
// values, are not good runs: no reference is written from them, and the refusal names the run and
// the workload.
TEST(ReferenceDigests, DisagreeingGoodRunsAreRefused) {
  TempDir dir;
  const struct {
    const char* name;
    int run, rank;
    RankChecks checks;
    std::vector<std::string> says;
  } cases[] = {
      {"a rank of one run",
       2, 3, {.float_digest = bad},
       {"reference: \"Float Streaming.\" of ranks with C library glibc 2.36",
        "rank 3 of run bad2.txt has the digest badbadbadbadbad0, rank 0 of run bad0.txt "
        "00000000000000f1: runs whose alike ranks disagree are not good runs"}},
      {"a whole run",
       1, -1, {.integer_digest = bad},
       {"\"Integer Streaming.\"", "rank 0 of run bad1.txt has the digest badbadbadbadbad0"}},
      {"a wrong value",
       4, 1, {.wrong_values = 2},
       {"reference: rank 1 of run bad4.txt: its check of \"Logic Streaming.\" found 2 wrong "
        "values"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto runs = good_runs();
    std::vector<RankChecks> checks(4);
    for (int r = 0; r < 4; ++r)
      if (c.rank < 0 || r == c.rank) checks[static_cast<std::size_t>(r)] = c.checks;
    runs[static_cast<std::size_t>(c.run)] = procbench_run(checks, c.run);
    const auto names = write_runs_with_records(dir, "bad", runs);
    const JobResult r = run_benchreport(concat({"reference", "-o", "ref.json"}, names), dir.path());
    EXPECT_EQ(r.exit_status, 2) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/ref.json"));
    for (const std::string& text : c.says) EXPECT_NE(r.err.find(text), std::string::npos) << r.err;
  }
  // Another CPU's features in one run are a digest of their own, not a disagreement.
  auto runs = good_runs();
  std::vector<RankChecks> other(4);
  for (RankChecks& c : other) c.cpu_features = "sse4.1", c.float_digest = bad;
  runs[1] = procbench_run(other, 1);
  const auto names = write_runs_with_records(dir, "other", runs);
  const JobResult r = run_benchreport(concat({"reference", "-o", "ref.json"}, names), dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const nlohmann::json ref = nlohmann::json::parse(read_file(dir.path() + "/ref.json"));
  ASSERT_EQ(ref["digests"].size(), 4u);
  EXPECT_EQ(ref["digests"][0]["runs"], 4);
  for (const auto& [i, digest] : {std::pair{2, bad}, std::pair{3, good_integer}}) {
    EXPECT_EQ(ref["digests"][i]["cpu_features"], "sse4.1");
    EXPECT_EQ(ref["digests"][i]["digest"], digest);
    EXPECT_EQ(ref["digests"][i]["runs"], 1);
  }
}

// What the file's digests may hold; a /2 file without them is read as before.
TEST(ReferenceDigests, FileReadsDigestsAndRefusesWhatIsNotOne) {
  const std::string build = R"({"compiler": "GNU 12.2.0", "kernel_flags": "-O2",
      "build_type": "Release", "mpi_library": null, "iterations": []})";
  const std::string good = R"("program": "procbench", "build": )" + build +
                           R"(, "libc": "glibc 2.36", "math_library": "", "cpu_features": "fma",
                              "workload": "Float Streaming.")";
  const auto document = [](const std::string& digests, const char* format = "2") {
    return std::string(R"({"format": "benchreport-reference/)") + format +
           R"(", "references": [], "digests": [)" + digests + "]}";
  };
  // One ranks' digests of walk versions 1 and 2, and of none: three entries, no repeat.
  const auto refs = benchreport::parse_host_references(
      "ref.json",
      document("{" + good + R"(, "walk_version": 1, "digest": "0123456789abcdef", "runs": 5}, {)" +
               good + R"(, "walk_version": 2, "digest": "1123456789abcdef"}, {)" + good +
               R"(, "digest": "2123456789abcdef"})"));
  ASSERT_EQ(refs.digests.size(), 3u);
  EXPECT_EQ(refs.digests[0].digest, "0123456789abcdef");
  EXPECT_EQ(refs.digests[0].runs, 5u);
  EXPECT_EQ(refs.digests[0].build.compiler, "GNU 12.2.0");
  EXPECT_FALSE(refs.digests[0].build.mpi_library);
  EXPECT_FALSE(refs.digests[2].walk_version);
  const auto found = [&](const char* features, std::optional<std::int64_t> walk_version) {
    const benchreport::KnownDigest* d =
        refs.find_digest("procbench", refs.digests[0].build, "glibc 2.36", "", features,
                         "Float Streaming.", walk_version);
    return d ? d->digest : "";
  };
  EXPECT_EQ(found("fma", 1), "0123456789abcdef");
  EXPECT_EQ(found("fma", 2), "1123456789abcdef");
  EXPECT_EQ(found("fma", 3), "");
  EXPECT_EQ(found("fma", std::nullopt), "");  // the entry without a version matches no rank
  EXPECT_EQ(found("avx", 1), "");
  EXPECT_TRUE(benchreport::parse_host_references(
                  "ref.json", R"({"format": "benchreport-reference/2", "references": []})")
                  .digests.empty());

  const struct {
    std::string text;
    const char* says;
  } cases[] = {
      {document("{" + good + R"(, "digest": "0123456789abcdef"})", "1"),
       "unknown field \"digests\""},
      {document("{" + good + R"(, "digest": "0123456789abcde"})"),
       "digest 1: \"digest\" is not 16"},
      {document("{" + good + R"(, "digest": "0123456789abcdeg"})"), "\"digest\" is not 16"},
      {document("{" + good + "}"), "digest 1 has no \"digest\""},
      {document("{" + replaced(good, R"("build": )" + build + ",", "") +
                R"(, "digest": "0123456789abcdef"})"),
       "has no \"build\""},
      {document("{" + replaced(good, "Float Streaming.", "Low speeds:") +
                R"(, "digest": "0123456789abcdef"})"),
       "\"workload\" is not the title of a workload of procbench"},
      {document("{" + good + R"(, "digest": "0123456789abcdef", "rank": 1})"),
       "unknown field \"rank\""},
      {document("{" + good + R"(, "digest": "0123456789abcdef"}, {)" + good +
                R"(, "digest": "fedcba9876543210"})"),
       "digest 2 repeats the digest of procbench in \"Float Streaming.\""},
      {document("{" + good + R"(, "walk_version": 2, "digest": "0123456789abcdef"}, {)" + good +
                R"(, "walk_version": 2, "digest": "fedcba9876543210"})"),
       "digest 2 repeats the digest of procbench in \"Float Streaming.\""},
      {document("{" + good + R"(, "walk_version": 0, "digest": "0123456789abcdef"})"),
       "digest 1: \"walk_version\" is not a whole number above 0"},
      {document("{" + good + R"(, "walk_version": "1", "digest": "0123456789abcdef"})"),
       "\"walk_version\" is not a whole number above 0"},
      {R"({"format": "benchreport-reference/2", "references": [], "digests": {}})",
       "\"digests\" is not a list"},
  };
  for (const auto& c : cases) {
    try {
      benchreport::parse_host_references("ref.json", c.text);
      ADD_FAILURE() << "read: " << c.text;
    } catch (const benchreport::InputError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}
