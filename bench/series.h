// Figures of interleaved rounds, printed as min / median / max.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

struct Series {
    std::vector<double> v;
    // 0: the least, 1: the median, 2: the greatest.
    double at(size_t i) {
        std::sort(v.begin(), v.end());
        return v[i == 1 ? v.size() / 2 : i == 0 ? 0 : v.size() - 1];
    }
};
