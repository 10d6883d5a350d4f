#include "draw/text.h"

#include <cmath>
#include <mutex>
#include <vector>

#include "stb_easy_font.h"

namespace kv::draw {

namespace {

struct Vertex {
    float x, y, z;
    unsigned char colour[4];
};

// stb_easy_font keeps its spacing in a global; set it for one call and put it back, one thread
// at a time.
std::mutex spacing_mutex;

class Spacing {
public:
    explicit Spacing(int spacing) : lock_(spacing_mutex) { stb_easy_font_spacing(static_cast<float>(spacing)); }
    ~Spacing() { stb_easy_font_spacing(0); }

private:
    std::lock_guard<std::mutex> lock_;
};

}  // namespace

int32_t text_width(const std::string& text, int scale, int spacing) {
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    Spacing set(spacing);
    return stb_easy_font_width(copy.data()) * scale;
}

int32_t draw_text(Canvas& canvas, int32_t x, int32_t y, const std::string& text, Colour colour, int scale,
                  int spacing) {
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    Spacing set(spacing);
    // Each character takes at most a few dozen quads of four vertices.
    std::vector<Vertex> vertices((text.size() + 1) * 4 * 40);
    const int quads = stb_easy_font_print(0, 0, copy.data(), nullptr, vertices.data(),
                                          static_cast<int>(vertices.size() * sizeof(Vertex)));
    for (int q = 0; q < quads; ++q) {
        const Vertex* v = &vertices[static_cast<size_t>(q) * 4];
        const int32_t x0 = static_cast<int32_t>(std::lround(v[0].x)), y0 = static_cast<int32_t>(std::lround(v[0].y));
        const int32_t x1 = static_cast<int32_t>(std::lround(v[2].x)), y1 = static_cast<int32_t>(std::lround(v[2].y));
        canvas.fill(x + x0 * scale, y + y0 * scale, (x1 - x0) * scale, (y1 - y0) * scale, colour);
    }
    return stb_easy_font_width(copy.data()) * scale;
}

}  // namespace kv::draw
