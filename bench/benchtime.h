#pragma once
// Timing helpers of the benchmarks that measure windows by hand (a median
// of repeated runs, milliseconds of a running timer).
#include <QElapsedTimer>

#include <algorithm>
#include <vector>

namespace orvbench {

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

inline double Ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

} // namespace orvbench
