// The platform's two binary128 power functions side by side, at the exponents Float Streaming
// uses: 1 / nproc and 1 / iproc are 1 or 0 for every rank but 0 (whose 1 / 0 makes no run).
#include <benchmark/benchmark.h>
#include <quadmath.h>

extern "C" __float128 powf128(__float128, __float128);

namespace {

template <__float128 (*power)(__float128, __float128)>
void pow_at(benchmark::State& state) {
  const __float128 exponent = state.range(0);
  // Values like the table's: zero, then what the passes leave, around K = 2^896.
  __float128 x = 0x1.000001000001p+896;
  for (auto _ : state) {
    __float128 p = power(x, exponent);
    benchmark::DoNotOptimize(p);
    benchmark::DoNotOptimize(x);
  }
}

BENCHMARK(pow_at<powq>)->Name("libquadmath_powq")->Arg(0)->Arg(1);
BENCHMARK(pow_at<powf128>)->Name("libm_powf128")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
