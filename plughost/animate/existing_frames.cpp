#include "plughost/animate/existing_frames.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "imageio/picture_limits.h"
#include "imageio/picture_reader.h"
#include "imageio/tga_check.h"
#include "system/native.h"
#include "system/temp_name.h"

namespace kv::plughost {

bool frame_file_complete(const std::string& path, imageio::ImageFormat format, int32_t width, int32_t height) {
    if (path == "-" || system::is_stream(path)) return false;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!system::read_file(path, imageio::kMaxPictureFileBytes, &bytes, &error)) return false;
    if (format == imageio::ImageFormat::kTga) return imageio::tga_complete(bytes.data(), bytes.size(), width, height);
    // The reader checks every checksum and that the data fills the header's rows exactly.
    const auto picture = imageio::kPngReader.read(bytes.data(), bytes.size(), path, picture::kOrderRGBA, nullptr, &error);
    return picture && picture->width() == width && picture->height() == height;
}

std::vector<bool> kept_frames(const AnimationOutput& output, int first, int last, int32_t width, int32_t height,
                              int threads, const std::function<void(int)>& checked) {
    const int frames = last - first + 1;
    std::vector<char> kept(static_cast<size_t>(frames > 0 ? frames : 0), 0);
    // A check holds the file and its picture, about 8 bytes a pixel: within 512 MiB in all, as
    // the frames rendering are.
    const uint64_t per_check = uint64_t{8} * static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    const uint64_t by_memory = (uint64_t{512} << 20) / (per_check > 0 ? per_check : 1);
    const int wanted = threads > 0 ? threads : system::usable_cpus();
    const int workers = static_cast<int>(std::max<uint64_t>(1, std::min<uint64_t>({by_memory, uint64_t(wanted), uint64_t(frames)})));
    std::atomic<int> next{0};
    std::mutex reporting;
    int done = 0;
    auto work = [&] {
        for (int i; (i = next.fetch_add(1)) < frames;) {
            bool whole = false;
            try {
                whole = output.kept(first + i, width, height);
            } catch (const std::bad_alloc&) {
                whole = false;  // rendered again, which costs time and harms nothing
            }
            kept[static_cast<size_t>(i)] = whole;
            std::lock_guard<std::mutex> lock(reporting);
            checked(++done);
        }
    };
    std::vector<std::thread> pool;
    for (int w = 1; w < workers; ++w) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // fewer threads check the same frames
        }
    }
    work();
    for (std::thread& t : pool) t.join();
    return std::vector<bool>(kept.begin(), kept.end());
}

int remove_leftover_temps(const std::vector<std::string>& outputs) {
    namespace fs = std::filesystem;
    // Each folder read once: its outputs' names, by how their temporaries begin.
    struct Folder {
        size_t limit = 255;
        std::map<std::string, std::string> by_start;
    };
    std::map<std::string, Folder> folders;
    for (const std::string& out : outputs) {
        const size_t slash = out.find_last_of("/\\");
        const std::string folder = slash == std::string::npos ? "" : out.substr(0, slash + 1);
        auto it = folders.find(folder);
        if (it == folders.end()) {
            it = folders.emplace(folder, Folder()).first;
            it->second.limit = system::name_limit(folder);
        }
        const std::string name = out.substr(folder.size());
        const std::string pattern = system::temp_name_for(name, 0, it->second.limit);
        it->second.by_start.emplace(pattern.substr(0, pattern.size() - 8), name);
    }
    int removed = 0;
    for (const auto& [folder, f] : folders) {
        std::error_code ec;
        std::vector<fs::path> left;
        for (fs::directory_iterator it(fs::u8path(folder.empty() ? "." : folder), ec), end; !ec && it != end;
             it.increment(ec)) {
            const std::string name = it->path().filename().u8string();
            if (name.size() < 12) continue;
            const auto output = f.by_start.find(name.substr(0, name.size() - 8));
            if (output == f.by_start.end() || !system::is_temp_name_for(output->second, name, f.limit)) continue;
            // Only regular files, never what a link leads to.
            std::error_code kind;
            if (fs::is_regular_file(it->symlink_status(kind)) && !kind) left.push_back(it->path());
        }
        for (const fs::path& p : left)
            if (fs::remove(p, ec)) ++removed;
    }
    return removed;
}

}  // namespace kv::plughost
