#include "tests/plughost/plughost_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "hostsim/instance.h"
#include "imageio/image_file.h"
#include "tests/imageio/picture_builders.h"
#include "tests/support/plugin_fixture.h"

namespace kvtest::plughost_run {

namespace fs = std::filesystem;

const std::string& dir() {
    static const std::string d = [] {
        const fs::path p = fs::path(kv::hostsim::native::executable_dir()) / "plughost_test_files";
        fs::remove_all(p);
        fs::create_directories(p);
        return p.string();
    }();
    return d;
}

std::string file(const std::string& name) { return (fs::u8path(dir()) / fs::u8path(name)).u8string(); }

namespace {

// Windows programs end their text lines with CR LF; compare lines alike on both.
std::string plain_lines(std::string text) {
    for (size_t p; (p = text.find("\r\n")) != std::string::npos;) text.erase(p, 1);
    return text;
}

}  // namespace

std::string plughost_path() { return kv::hostsim::native::executable_dir() + "/" + PLUGHOST; }

ProgramResult plughost(const std::vector<std::string>& args, const std::string& stdin_path) {
    static int serial = 0;
    ProgramResult r = run_program(plughost_path(), args, file("capture" + std::to_string(serial++)), stdin_path);
    r.out = plain_lines(r.out);
    r.err = plain_lines(r.err);
    return r;
}

std::string fresh_folder(const std::string& name) {
    const std::string d = file(name);
    fs::remove_all(fs::u8path(d));
    fs::create_directories(fs::u8path(d));
    return d;
}

bool temp_left(const std::string& folder) {
    for (const auto& entry : fs::directory_iterator(fs::u8path(folder)))
        if (entry.path().filename().u8string().find(".tmp") != std::string::npos) return true;
    return false;
}

std::string without_times(const std::string& err) {
    std::string out;
    bool progress_before = false;
    for (size_t at = 0; at < err.size();) {
        size_t end = err.find('\n', at);
        end = end == std::string::npos ? err.size() : end + 1;
        std::string line = err.substr(at, end - at);
        const size_t comma = line.find(", ");
        const bool progress = line.compare(0, 15, "plughost: frame") == 0 && comma != std::string::npos;
        if (progress) line = line.substr(0, comma) + (line.back() == '\n' ? "\n" : "");
        // How many lines come before the last depends on the time the run takes.
        if (progress && progress_before) out.erase(out.rfind("plughost: frame"));
        progress_before = progress;
        out += line;
        at = end;
    }
    return out;
}

std::string slurp(const std::string& path) {
    std::ifstream in(fs::u8path(path), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(fs::u8path(path), std::ios::binary) << bytes;
}

bool exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(fs::u8path(path), ec));
}

std::unique_ptr<kv::hostsim::Buffer> load(const std::string& path) {
    std::string error;
    auto b = kv::hostsim::adopt(kv::imageio::load_picture(path, kv::hostsim::kOrderRGBA, nullptr, &error));
    EXPECT_TRUE(b) << error;
    return b;
}

const std::string& noise_png() {
    static const std::string path = [] {
        const int32_t w = 41, h = 29;
        std::vector<uint8_t> rgba(static_cast<size_t>(w * h * 4));
        uint32_t seed = 2024;
        for (uint8_t& v : rgba) {
            seed = seed * 1664525u + 1013904223u;
            v = static_cast<uint8_t>(seed >> 24);
        }
        for (size_t i = 3; i < rgba.size(); i += 4 * 7) rgba[i] = 0;
        for (size_t i = 7; i < rgba.size(); i += 4 * 5) rgba[i] = 255;
        std::string error;
        const std::string p = file("noise.png");
        EXPECT_TRUE(kvtest::save_png_rgba(p, w, h, rgba, &error)) << error;
        return p;
    }();
    return path;
}

std::unique_ptr<kv::hostsim::Buffer> render_here(const std::string& in, const std::string& text, int32_t w, int32_t h,
                                             const HostChoice& host) {
    std::string error;
    auto source = kv::hostsim::adopt(kv::imageio::load_picture(in, kv::hostsim::kOrderRGBA, nullptr, &error));
    if (!source) return nullptr;
    if (w == 0) {
        w = source->width();
        h = source->height();
    }
    auto destination = std::make_unique<kv::hostsim::Buffer>(w, h);
    kv::hostsim::Instance inst(plugin());
    inst.set_host_version(host.major, host.minor);
    inst.rows().threads = host.threads;
    inst.set_source(source.get());
    inst.set_destination(destination.get());
    EXPECT_EQ(inst.open(), 1);
    inst.parameters(text.c_str());
    EXPECT_TRUE(inst.contract_violations.empty());
    inst.close();
    return destination;
}

void expect_same_pixels(const kv::hostsim::Buffer& got, const kv::hostsim::Buffer& want, const std::string& what) {
    ASSERT_EQ(got.width(), want.width()) << what;
    ASSERT_EQ(got.height(), want.height()) << what;
    for (int32_t y = 0; y < want.height(); ++y)
        for (int32_t x = 0; x < want.width(); ++x)
            ASSERT_EQ(got.get(x, y), want.get(x, y)) << what << " at " << x << ", " << y;
}


}  // namespace kvtest::plughost_run
