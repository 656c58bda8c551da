// Timing shared by the benchmarks: the best and the median of repeated calls.
#pragma once
#include <algorithm>
#include <chrono>
#include <vector>

struct BenchFigure { double best, median; };  // milliseconds

// Calls fn once to warm up (scratch tables, caches), then `runs` times.
template <class Fn>
BenchFigure BenchMeasure(int runs, Fn fn) {
  fn();
  std::vector<double> ms;
  for (int i = 0; i < runs; i++) {
    auto t0 = std::chrono::steady_clock::now();
    fn();
    auto t1 = std::chrono::steady_clock::now();
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  return {ms.front(), ms[ms.size() / 2]};
}
