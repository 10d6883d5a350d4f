#include "imageio/jpeg/jpeg_colour.h"

#include <zlib.h>

#include <cstring>

#include "imageio/png/png_colour.h"

namespace kv::imageio {

namespace {

void put_be32(uint32_t v, std::vector<uint8_t>* out) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(v >> shift));
}

std::vector<uint8_t> chunk(const char* type, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> c;
    put_be32(static_cast<uint32_t>(data.size()), &c);
    c.insert(c.end(), type, type + 4);
    c.insert(c.end(), data.begin(), data.end());
    put_be32(static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), c.data() + 4, static_cast<uInt>(c.size() - 4))), &c);
    return c;
}

// The profile under the name PNG writers give it, deflated; empty when zlib cannot.
std::vector<uint8_t> iccp_data(const std::vector<uint8_t>& profile) {
    static const char kName[] = "ICC profile";
    std::vector<uint8_t> data(kName, kName + sizeof kName);  // with its NUL
    data.push_back(0);                                       // compression method: deflate
    uLongf packed = compressBound(static_cast<uLong>(profile.size()));
    const size_t head = data.size();
    data.resize(head + packed);
    if (compress2(data.data() + head, &packed, profile.data(), static_cast<uLong>(profile.size()), 9) != Z_OK)
        return {};
    data.resize(head + packed);
    return data;
}

}  // namespace

void jpeg_colour_chunks(const JpegMeta& meta, JpegColours colours, bool turned, std::vector<uint8_t>* chunks,
                        std::string* warning) {
    chunks->clear();
    warning->clear();
    ColourChunks kept(colours == JpegColours::kGrey);
    std::string dropped;
    if (!meta.icc_problem.empty()) {
        dropped = "ICC profile not copied (" + meta.icc_problem + ")";
    } else if (meta.icc.size() > kMaxIccProfileBytes) {
        dropped = "ICC profile not copied (more than " + std::to_string(kMaxIccProfileBytes >> 20) + " MiB)";
    } else if (!meta.icc.empty()) {
        // A CMYK file's own profile describes its inks, not the RGB written: left out, as meant.
        const bool inks = colours == JpegColours::kCmyk && meta.icc.size() >= 20 &&
                          std::memcmp(meta.icc.data() + 16, "CMYK", 4) == 0;
        if (!inks) {
            const std::vector<uint8_t> data = iccp_data(meta.icc);
            if (!data.empty()) {
                const std::vector<uint8_t> c = chunk("iCCP", data);
                kept.offer(c.data(), false, false);
            }
        }
    }
    if (meta.x_per_metre != 0 && meta.y_per_metre != 0) {
        std::vector<uint8_t> data;
        put_be32(turned ? meta.y_per_metre : meta.x_per_metre, &data);
        put_be32(turned ? meta.x_per_metre : meta.y_per_metre, &data);
        data.push_back(1);  // the metre
        const std::vector<uint8_t> c = chunk("pHYs", data);
        kept.offer(c.data(), false, false);
    }
    *chunks = kept.kept();
    // Only the profile can fail its checks: named as the JPEG holds it, not as a PNG chunk.
    if (dropped.empty() && !kept.dropped().empty()) {
        const std::string d = kept.dropped(), head = "colour chunk iCCP (", tail = ") not copied";
        if (d.rfind(head, 0) == 0 && d.size() > head.size() + tail.size())
            dropped = "ICC profile not copied (" + d.substr(head.size(), d.size() - head.size() - tail.size()) + ")";
        else
            dropped = d;
    }
    *warning = dropped;
}

}  // namespace kv::imageio
