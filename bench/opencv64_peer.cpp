// OpenCV's 64-bit warpAffine (bilinear, one thread) on the benchmark picture and scenarios: the
// fastest general-purpose warp on this machine, for the ratio table. Built with the native
// compiler by bench/run; prints Google Benchmark's JSON shape (the fields ratios.py reads).
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/scenes.h"

namespace {

constexpr double kDegreesToRadians = -0.017453292519944444;

// Destination pixels per second over frames rendered for at least min_seconds.
double rate(const cv::Mat& src, cv::Mat& dst, const cv::Mat& m, double min_seconds) {
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    long frames = 0;
    double seconds = 0;
    do {
        cv::warpAffine(src, dst, m, dst.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT,
                       cv::Scalar::all(0));
        ++frames;
        seconds = std::chrono::duration<double>(clock::now() - start).count();
    } while (seconds < min_seconds);
    return frames * double(scenes::kSize) * scenes::kSize / seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const double min_seconds = argc > 1 ? std::atof(argv[1]) : 0.5;
    const int repetitions = argc > 2 ? std::atoi(argv[2]) : 3;
    cv::setNumThreads(1);
    std::vector<uint32_t> picture = scenes::make_picture();
    const cv::Mat src(scenes::kSize, scenes::kSize, CV_8UC4, picture.data());
    cv::Mat dst(scenes::kSize, scenes::kSize, CV_8UC4);
    std::printf("{\"benchmarks\": [\n");
    bool first = true;
    for (const scenes::Scenario& s : scenes::kScenarios) {
        const double a = s.angle_degrees * kDegreesToRadians;
        double m[6];
        scenes::opencv_matrix(s, std::sin(a), std::cos(a), m);
        const cv::Mat matrix(2, 3, CV_64F, m);
        rate(src, dst, matrix, 0.1);  // warm-up
        std::vector<double> rates;
        for (int r = 0; r < repetitions; ++r) rates.push_back(rate(src, dst, matrix, min_seconds));
        std::sort(rates.begin(), rates.end());
        std::printf("%s  {\"name\": \"BM_OpenCv64WarpLinear/%s_median\", \"run_name\": \"BM_OpenCv64WarpLinear/%s\", "
                    "\"run_type\": \"aggregate\", \"aggregate_name\": \"median\", \"items_per_second\": %.1f}",
                    first ? "" : ",\n", s.name, s.name, rates[rates.size() / 2]);
        first = false;
    }
    std::printf("\n]}\n");
    return 0;
}
