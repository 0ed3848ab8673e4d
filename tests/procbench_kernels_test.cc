// The four processor kernels at small pass counts: the work each pass does,
// counted at the library calls, and what it leaves in the tables.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <regex>

#include "check_walk.h"
#include "effective_frequency_kernel.h"
#include "float_streaming_kernel.h"
#include "integer_streaming_kernel.h"
#include "logic_streaming_kernel.h"
#include "support/built_paths.h"
#include "support/call_counters.h"
#include "support/job_runner.h"

using test_support::calls;
using test_support::CountCalls;

namespace {

const binary128 K = 0x1.000001000001p+896;

bool is_nan(binary128 x) { return x != x; }
bool finite(binary128 x) { return x == x && x - x == 0; }

struct StreamingCase {
  const char* name;
  bool is_float;
  Variant variant;
  int n;
  long pow, exp, sin, log;
};

void PrintTo(const StreamingCase& c, std::ostream* os) { *os << c.name; }

class StreamingCalls : public ::testing::TestWithParam<StreamingCase> {};

TEST_P(StreamingCalls, EveryPassMakesItsLibraryCallsAndTheTableIsOneArray) {
  const StreamingCase& c = GetParam();
  constexpr long passes = 5000;  // past one walk of the table
  {
    CountCalls counting;
    if (c.is_float)
      float_streaming_passes(c.variant, c.n, passes + 1);
    else
      integer_streaming_passes(c.variant, c.n, passes + 1);
  }
  EXPECT_EQ(calls.pow, c.pow * passes);
  EXPECT_EQ(calls.exp, c.exp * passes);
  EXPECT_EQ(calls.sin, c.sin * passes);
  EXPECT_EQ(calls.log, c.log * passes);
  EXPECT_EQ(calls.sprintf, 0);
  EXPECT_EQ(calls.new_calls, 0);
  EXPECT_EQ(calls.array_new_calls, 1);
  EXPECT_EQ(calls.array_new_bytes, 65536u);
  EXPECT_EQ(calls.array_delete_calls, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Kernels, StreamingCalls,
    ::testing::Values(StreamingCase{"FloatOneRank", true, Variant::single_phase, 1, 1, 2, 1, 0},
                      StreamingCase{"FloatManyRanks", true, Variant::single_phase, 4, 1, 2, 1, 0},
                      StreamingCase{"FloatWorker1", true, Variant::worker, 1, 1, 2, 1, 1},
                      StreamingCase{"FloatWorker5", true, Variant::worker, 5, 1, 2, 1, 1},
                      StreamingCase{"FloatWorker10", true, Variant::worker, 10, 1, 2, 1, 1},
                      StreamingCase{"IntegerOneRank", false, Variant::single_phase, 1, 0, 0, 1, 0},
                      StreamingCase{"IntegerWorker11", false, Variant::worker, 11, 0, 0, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FloatStreaming, FirstWalkStoresKBelowIndex710AndNaNFromThere) {
  for (const auto& [variant, n] : {std::pair{Variant::single_phase, 1},
                                   {Variant::single_phase, 3},
                                   {Variant::worker, 1},
                                   {Variant::worker, 20}}) {
    const binary128* table = float_streaming_passes(variant, n, 4097);
    for (int j = 0; j < 710; ++j) ASSERT_TRUE(table[j] == K) << "index " << j << " n " << n;
    for (int j = 710; j < 4096; ++j) ASSERT_TRUE(is_nan(table[j])) << "index " << j << " n " << n;
  }
}

TEST(FloatStreaming, RemainderAfterTheWrapMultipliesTheElement) {
  // c = 4102 and 4107 reach indexes 5 and 10 again, where (c mod (j+1)) >> 1 = 2:
  // 2 * (K - D) + K = 3K with exponent 1.
  const binary128* table = float_streaming_passes(Variant::single_phase, 1, 4108);
  EXPECT_TRUE(table[5] == 3 * K);
  EXPECT_TRUE(table[10] == 3 * K);
  EXPECT_TRUE(table[4] == K);
  EXPECT_TRUE(table[11] == K);  // not yet reached a second time
}

TEST(FloatStreaming, WorkerOfRankOneDoesTheOneRankSinglePhasesArithmetic) {
  const binary128* single = float_streaming_passes(Variant::single_phase, 1, 9000);
  const binary128* worker = float_streaming_passes(Variant::worker, 1, 9000);
  EXPECT_EQ(std::memcmp(single, worker, 4096 * sizeof(binary128)), 0);
}

TEST(FloatStreaming, WorkerOfRankTenStoresOnlyNonFiniteValues) {
  const binary128* table = float_streaming_passes(Variant::worker, 10, 4097);
  for (int j = 0; j < 4096; ++j) ASSERT_FALSE(finite(table[j])) << "index " << j;
}

TEST(IntegerStreaming, ConversionFromDoubleIsDefinedForEveryInput) {
  const struct {
    double in;
    int128 out;
  } cases[] = {{0.0, 0},
               {1.9, 1},
               {-1.9, -1},
               {8589934598.0, 8589934598},
               {0x1p126, int128{1} << 126},
               {-0x1p127, int128_min},
               {0x1p127, int128_max},
               {HUGE_VAL, int128_max},
               {-HUGE_VAL, int128_min},
               {NAN, 0}};
  for (const auto& c : cases) EXPECT_TRUE(int128_from_double(c.in) == c.out) << c.in;
}

TEST(IntegerStreaming, WorkersOfRanks3To127StoreTheTruncatedSineTerm) {
  for (int rank : {3, 5, 11, 63, 127}) {
    const int128* table = integer_streaming_passes(Variant::worker, rank, 4097);
    const double l = std::log(static_cast<double>(rank ^ 10));
    for (int j = 0; j < 4096; ++j) {
      const double s = std::sin(std::sqrt(static_cast<double>(j * j)) * 90.0);
      const auto want = static_cast<int128>(8589934598.0 - s * l);
      ASSERT_TRUE(table[j] == want) << "rank " << rank << " index " << j;
    }
    if (rank == 11) {  // ln 1 = 0: the truncation of D itself
      for (int j = 0; j < 4096; ++j) ASSERT_TRUE(table[j] == 8589934598);
    }
  }
}

TEST(IntegerStreaming, WorkerOfRankTenNeitherTrapsNorStops) {
  const int128* table = integer_streaming_passes(Variant::worker, 10, 9000);
  EXPECT_TRUE(table[0] == 0);  // sin 0 * ln 0 is NaN
  for (int j = 1; j < 4096; ++j) {
    const double s = std::sin(j * 90.0);
    ASSERT_TRUE(table[j] == (s > 0 ? int128_max : int128_min)) << "index " << j;
  }
}

TEST(IntegerStreaming, WorkerOfRankOneDoesTheOneRankSinglePhasesArithmetic) {
  const int128* single = integer_streaming_passes(Variant::single_phase, 1, 9000);
  const int128* worker = integer_streaming_passes(Variant::worker, 1, 9000);
  EXPECT_EQ(std::memcmp(single, worker, 4096 * sizeof(int128)), 0);
  // M = 3, shift 1: pass 1 (r = 1, h = 0) stores D = 8589934598 at index 0 first.
  const int128* first = integer_streaming_passes(Variant::single_phase, 1, 2);
  EXPECT_TRUE(first[0] == 8589934598);
}

TEST(LogicStreaming, WalksTheTableFromZeroAndStoresOne) {
  const struct {
    std::uint64_t pass_limit;
    int ones;
  } cases[] = {{1, 0}, {2, 1}, {11, 10}, {4096, 4095}, {4097, 4096}, {10000, 4096}};
  for (const auto& c : cases) {
    CountCalls counting;
    const std::uint8_t* table = logic_streaming_passes(c.pass_limit);
    for (int j = 0; j < 4096; ++j)
      ASSERT_EQ(table[j], j < c.ones ? 1 : 0) << "limit " << c.pass_limit << " index " << j;
    EXPECT_EQ(calls.array_new_calls, 1);
    EXPECT_EQ(calls.array_new_bytes, 4096u);
  }
}

TEST(EffectiveFrequency, EachIterationFormatsFourTimesAndAllocatesOnce) {
  FormattingBuffers buffers;
  {
    CountCalls counting;
    effective_frequency_iterations_into(buffers, 1000);
  }
  EXPECT_EQ(calls.sprintf, 4000);
  EXPECT_EQ(calls.new_calls, 1000);
  EXPECT_EQ(calls.delete_calls, 1000);
  EXPECT_EQ(calls.smallest_new, 16u);
  EXPECT_EQ(calls.largest_new, 16u);
  EXPECT_EQ(calls.most_live_blocks, 1);
  EXPECT_EQ(calls.live_blocks, 0);
  EXPECT_STREQ(buffers.decimal, "18446744073709551615");
  EXPECT_STREQ(buffers.octal, "1777777777777777777777");
  EXPECT_STREQ(buffers.hexadecimal, "FFFFFFFFFFFFFFFF");
  // The C library's rendering of DBL_MAX as a long double.
  EXPECT_STREQ(buffers.extended,
               LDBL_MANT_DIG == 113 ? "0X1.FFFFFFFFFFFFFP+1023" : "0XF.FFFFFFFFFFFF8P+1020");
}

TEST(EffectiveFrequency, PositionIncludes4096ThenWrapsModulo4096) {
  const struct {
    std::uint64_t iterations;
    std::uint64_t last_position;
  } cases[] = {{1, 0}, {4096, 4095}, {4097, 4096}, {4098, 1}, {8192, 4095}, {8193, 0}};
  FormattingBuffers buffers;
  for (const auto& c : cases)
    EXPECT_EQ(effective_frequency_iterations_into(buffers, c.iterations), c.last_position)
        << c.iterations;
}

// FNV-1a over the bytes of each value, written here from its definition.
struct Fnv1a {
  std::uint64_t h = 14695981039346656037ull;
  template <class T>
  void operator()(const T& v) {
    unsigned char b[sizeof v];
    std::memcpy(b, &v, sizeof v);
    for (unsigned char byte : b) h = (h ^ byte) * 1099511628211ull;
  }
};

// The walks recomputed with this test's own loops over the same library functions: the digests
// are the same, and each library function one ulp off on every call changes them.
std::uint64_t float_walk_here() {
  Fnv1a f;
  const binary128 e = 0;  // 1 / 3 in integers, as the kernel divides
  for (std::uint64_t i = 0; i < 4096; ++i) {
    const binary128 x = binary128(i) + binary128(0.25);
    const binary128 p = powq(x, e), root = powq(x, binary128(1) / 3);
    const double e1 = std::exp(double(i) / 8), e2 = e1;
    const binary128 u = ((12288 + i + 1) % (i + 1)) >> 3;
    const binary128 d = e1 / (e2 + 1.0), s = p - d, m = u * s, a = m + K;
    const double q = double(i), sine = std::sin(q * 90.0), l = std::log(9.0);
    const binary128 b = sine * l, result = a - b;
    for (binary128 v : {e, p, root, u, d, s, m, a, b, result}) f(v);
    for (double v : {e1, e2, q, sine, l}) f(v);
  }
  return f.h;
}

std::uint64_t integer_walk_here() {
  Fnv1a f;
  f(static_cast<__int128>(7));
  for (std::uint64_t i = 0; i < 4096; ++i) {
    const unsigned __int128 c = (static_cast<unsigned __int128>(i + 1) << 64) |
                                (i * 0x9E3779B97F4A7C15u);
    const __int128 r = static_cast<__int128>(c % 7), h = r >> 1;
    const __int128 v = static_cast<__int128>(i) * 0x1234567 - 0x7FFFFFFFFFFFFFFF, p = h * v;
    const double d = static_cast<double>(p + 0x200000006), root = double(i);
    const double s = std::sin(root * 90.0), l = std::log(9.0);
    const __int128 result = static_cast<__int128>(d - s * l);  // well inside the range here
    for (__int128 x : {r, h, v, p, result}) f(x);
    for (double x : {d, root, s, l}) f(x);
  }
  return f.h;
}

TEST(CheckWalk, DigestsMatchTheWalkRecomputedHereAndEachSkewedFunctionChangesThem) {
  ASSERT_EQ(float_streaming_check().digest, float_walk_here());
  ASSERT_EQ(integer_streaming_check().digest, integer_walk_here());
  EXPECT_FALSE(float_streaming_check().wrong_values);
  const std::uint64_t healthy_float = float_walk_here(), healthy_integer = integer_walk_here();
  const struct {
    test_support::Skewed which;
    bool in_integer;  // the integer walk calls sin and log, not exp or powq
  } cases[] = {{test_support::Skewed::pow, false},
               {test_support::Skewed::exp, false},
               {test_support::Skewed::sin, true},
               {test_support::Skewed::log, true}};
  for (const auto& c : cases) {
    test_support::skewed = c.which;
    EXPECT_NE(float_streaming_check().digest, healthy_float) << static_cast<int>(c.which);
    if (c.in_integer) {
      EXPECT_NE(integer_streaming_check().digest, healthy_integer) << static_cast<int>(c.which);
    }
    test_support::skewed = test_support::Skewed::none;
  }
}

TEST(CheckWalk, LogicTableAndFormattedTextsAgainstTheirKnownAnswers) {
  std::uint8_t* table = logic_streaming_passes(5000);
  EXPECT_EQ(logic_streaming_check(table).wrong_values, 0u);
  table[17] = 0;
  table[4095] = 3;
  EXPECT_EQ(logic_streaming_check(table).wrong_values, 2u);

  FormattingBuffers buffers;
  effective_frequency_iterations_into(buffers, 3);
  const WorkloadCheckResult right = effective_frequency_check(buffers);
  EXPECT_EQ(right.wrong_values, 0u);
  for (char* text : {buffers.extended, buffers.decimal, buffers.octal, buffers.hexadecimal}) {
    FormattingBuffers wrong = buffers;
    char* const same = reinterpret_cast<char*>(&wrong) + (text - reinterpret_cast<char*>(&buffers));
    same[2] ^= 1;  // one bit of one character
    const WorkloadCheckResult checked = effective_frequency_check(wrong);
    EXPECT_EQ(checked.wrong_values, 1u) << text;
    EXPECT_NE(checked.digest, right.digest) << text;
  }

  // The walk's own iteration: the texts known here (DBL_MAX as x87's %LA writes it, 2^64 - 1 in
  // three bases), digested with their NULs.
  Fnv1a known;
  for (const char* t : {"0XF.FFFFFFFFFFFF8P+1020", "18446744073709551615",
                        "1777777777777777777777", "FFFFFFFFFFFFFFFF"})
    for (const char* c = t;; ++c) {
      known(*c);
      if (*c == '\0') break;
    }
  const WorkloadCheckResult walked = effective_frequency_check();
  EXPECT_EQ(walked.wrong_values, 0u);
  EXPECT_EQ(walked.digest, known.h);
}

}  // namespace

// The exponent 1 / n is an integer division on every pass. With both operands hidden no
// compiler can fold it; this finds it in the shipped object code, so that a compiler upgrade
// cannot drop it unseen: each kernel entry divides, in its own code or in what it calls.
TEST(FloatStreamingObjectCode, EachKernelDividesOnEveryPass) {
  const std::string listing =
      test_support::run_job({"objdump", "-d", "-r", "--no-show-raw-insn", "-C",
                             test_support::built::float_streaming_object})
          .out;
  ASSERT_FALSE(listing.empty());
  std::map<std::string, int> divisions;
  std::map<std::string, std::vector<std::string>> callees;
  std::string function;
  const std::regex header(R"(^[0-9a-f]+ <(.*)>:$)");
  // A call or tail jump names its target, or, to another section, its relocation does.
  const std::regex call(
      R"(R_X86_64_PLT32\s+(.*)-0x4$|\b(?:call|jmp)\s+[0-9a-f]+ <(.+?)(\+0x[0-9a-f]+)?>$)");
  for (const std::string& line : test_support::split_lines(listing)) {
    std::smatch m;
    if (std::regex_match(line, m, header)) {
      function = m[1];
      divisions[function];
    } else if (line.find("\tidiv") != std::string::npos) {
      ++divisions[function];
    } else if (std::regex_search(line, m, call)) {
      if (!m[3].matched) callees[function].push_back(m[1].matched ? m[1] : m[2]);
    }
  }
  std::function<bool(const std::string&, int)> divides = [&](const std::string& f, int depth) {
    if (divisions[f] > 0) return true;
    if (depth > 4) return false;
    for (const std::string& g : callees[f])
      if (divisions.count(g) && divides(g, depth + 1)) return true;
    return false;
  };
  for (const char* kernel : {"float_streaming_kernel(int)", "float_streaming_worker_kernel(int)"}) {
    ASSERT_TRUE(divisions.count(kernel)) << kernel << " is not in the object code";
    EXPECT_TRUE(divides(kernel, 0))
        << kernel
        << " has no integer division (objdump -d " +
               std::string(test_support::built::float_streaming_object) + ")";
  }
}
