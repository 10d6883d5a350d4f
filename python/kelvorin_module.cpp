// The Python module kelvorin: the renderer over numpy arrays of RGBA bytes, with the plug-in's
// parameter line or keywords, straight alpha converted as plughost converts a PNG.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "picture/picture.h"
#include "picture/straight.h"
#include "render/render_params.h"
#include "render/renderer.h"
#include "script/number_reader.h"

namespace py = pybind11;

namespace {

// plughost's limit for a destination side.
constexpr int64_t kLargestSide = 16384;

unsigned usable_cores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// The line as the plug-in reads it; under strict, a line it would read only in part is refused,
// as plughost --strict refuses it.
kv::render::RenderParams read_line(const std::string& line, bool strict) {
    double numbers[4] = {0, 0, 0, 100};
    const char* end = nullptr;
    (void)read_numbers(line.c_str(), numbers, 4, &end);
    if (strict && end != nullptr) {
        const char* rest = end;
        while (*rest == ' ' || *rest == '\t' || *rest == '\n' || *rest == '\r' || *rest == '\v' || *rest == '\f') ++rest;
        if (*rest != '\0' || rest != line.c_str() + line.size())
            throw py::value_error("the plug-in reads this parameter line only in part, ignoring \"" + std::string(end) +
                                  "\"");
    }
    return kv::render::RenderParams{numbers[0], numbers[1], numbers[2], numbers[3]};
}

// An int (or numpy integer) as a C++ one; anything else is a TypeError naming the argument.
int64_t whole_number(const py::handle& value, const char* what) {
    if (py::isinstance<py::bool_>(value) || !py::hasattr(value, "__index__"))
        throw py::type_error(std::string(what) + " must be whole numbers");
    try {
        return py::cast<int64_t>(value.attr("__index__")());
    } catch (const py::cast_error&) {
        throw py::value_error(std::string(what) + " is out of range");
    }
}

// Runs work(first, last) over parts of [0, rows); a part without its own thread runs here.
template <class Work>
void split_rows(int32_t rows, unsigned threads, const Work& work) {
    const int32_t parts = static_cast<int32_t>(std::min<int64_t>(threads, std::max<int32_t>(rows, 1)));
    std::vector<std::thread> running;
    for (int32_t p = 1; p < parts; ++p) {
        const auto first = static_cast<int32_t>(int64_t{rows} * p / parts);
        const auto last = static_cast<int32_t>(int64_t{rows} * (p + 1) / parts);
        try {
            running.emplace_back(work, first, last);
        } catch (const std::system_error&) {
            work(first, last);
        }
    }
    work(0, static_cast<int32_t>(int64_t{rows} / parts));
    for (std::thread& t : running) t.join();
}

py::array_t<uint8_t> render(const py::object& pixels, const py::object& params, double offset_x, double offset_y,
                            double angle, double zoom, const py::object& size, bool premultiplied,
                            const py::object& threads, bool strict) {
    if (!py::isinstance<py::array>(pixels))
        throw py::type_error("pixels must be a numpy array of dtype uint8 and shape (height, width, 4)");
    const py::array any = py::reinterpret_borrow<py::array>(pixels);
    if (!any.dtype().is(py::dtype::of<uint8_t>()))
        throw py::type_error("pixels must have dtype uint8, not " + std::string(py::str(any.dtype())));
    if (any.ndim() != 3 || any.shape(2) != 4)
        throw py::value_error("pixels must have shape (height, width, 4), not " +
                              std::string(py::str(any.attr("shape"))));
    const int64_t height = any.shape(0), width = any.shape(1);
    if (width > kLargestSide || height > kLargestSide || width * 4 * height > int64_t{kv::render::kLargestSourceBytes})
        throw py::value_error("pixels of " + std::to_string(width) + " x " + std::to_string(height) +
                              " are larger than the renderer takes (16384 a side)");

    kv::render::RenderParams p{offset_x, offset_y, angle, zoom};
    if (!params.is_none()) {
        if (!py::isinstance<py::str>(params)) throw py::type_error("params must be a parameter line (str) or None");
        p = read_line(params.cast<std::string>(), strict);
    }
    int64_t out_width = width, out_height = height;
    if (!size.is_none()) {
        if (!py::isinstance<py::sequence>(size) || py::isinstance<py::str>(size))
            throw py::type_error("size must be (width, height) or None");
        const py::sequence wh = py::reinterpret_borrow<py::sequence>(size);
        if (wh.size() != 2) throw py::value_error("size must be (width, height)");
        out_width = whole_number(wh[0], "size");
        out_height = whole_number(wh[1], "size");
        if (out_width < 1 || out_height < 1 || out_width > kLargestSide || out_height > kLargestSide)
            throw py::value_error("size must be 1 to 16384 a side");
    }
    unsigned thread_count = 0;
    if (!threads.is_none()) {
        const int64_t t = whole_number(threads, "threads");
        if (t < 1 || t > 1024) throw py::value_error("threads must be 1 to 1024, or None for one per core");
        thread_count = static_cast<unsigned>(t);
    }

    // A strided view (a slice, a flipped array) renders as its contiguous copy does.
    const auto source_bytes = py::array_t<uint8_t, py::array::c_style>::ensure(any);
    py::array_t<uint8_t> result({out_height, out_width, int64_t{4}});
    const uint8_t* in = source_bytes.data();
    uint8_t* out = result.mutable_data();
    {
        py::gil_scoped_release unlocked;
        if (thread_count == 0) thread_count = usable_cores();
        const size_t source_pixels = static_cast<size_t>(width * height);
        const size_t out_pixels = static_cast<size_t>(out_width * out_height);
        const double z = p.zoom_percent * 0.01;
        if (!(z < 0.0 || z > 0.0)) {  // zero, or not a number: the plug-in fills with 0
            std::memset(out, 0, out_pixels * 4);
        } else {
            // Premultiplied bytes are read where they are; straight ones are converted first.
            std::vector<uint32_t> source(premultiplied ? 0 : source_pixels), destination(premultiplied ? 0 : out_pixels);
            if (!premultiplied)
                split_rows(static_cast<int32_t>(height), thread_count, [&](int32_t first, int32_t last) {
                    const size_t at = static_cast<size_t>(first) * static_cast<size_t>(width);
                    kv::picture::from_straight(in + at * 4, static_cast<size_t>(last - first) * width,
                                               kv::picture::kOrderRGBA, source.data() + at);
                });
            kv::render::RowJob job{};
            const void* source_pixels_at = premultiplied ? static_cast<const void*>(in) : source.data();
            (void)kv::render::make_source_view(source_pixels_at, static_cast<int32_t>(width),
                                               static_cast<int32_t>(height), static_cast<uint64_t>(width) * 4,
                                               kv::picture::kOrderRGBA.data(), &job.source);
            job.angle = p.angle_degrees * kv::render::kDegreesToRadians;
            job.inverse_zoom = 1.0 / z;
            job.offset_x = p.offset_x;
            job.offset_y = p.offset_y;
            uint32_t* words = premultiplied ? reinterpret_cast<uint32_t*>(out) : destination.data();
            job.destination = kv::render::DestinationView{words, static_cast<int32_t>(out_width),
                                                          static_cast<int32_t>(out_height),
                                                          static_cast<size_t>(out_width)};
            split_rows(static_cast<int32_t>(out_height), thread_count, [&](int32_t first, int32_t last) {
                kv::render::render_rows(job, first, last - 1);
                if (premultiplied) return;
                const size_t at = static_cast<size_t>(first) * static_cast<size_t>(out_width);
                kv::picture::to_straight(words + at, static_cast<size_t>(last - first) * out_width,
                                         kv::picture::kOrderRGBA, out + at * 4);
            });
        }
    }
    return result;
}

const char* const kRenderDoc = R"(render(pixels, params=None, *, offset_x=0, offset_y=0, angle=0, zoom=100, size=None,
       premultiplied=False, threads=None, strict=False) -> numpy.ndarray

Turn, zoom and shift a picture, every output pixel the exact area average of the source, with
the same bits as the Kelvorin plug-in and `plughost render`.

pixels         numpy uint8 array of shape (height, width, 4): R, G, B, A. Any strides (a
               slice, a flipped view) are accepted; it is never changed.
params         a George script's parameter line, "offset_x offset_y angle zoom", read exactly
               as the plug-in reads it: C-locale numbers, fields that do not scan keep 0, 0, 0,
               100. When given, the keywords below are not used.
offset_x/_y    shift right and down, in output pixels.
angle          turn in degrees.
zoom           size in percent, 100 unchanged; 0 or NaN gives transparent black.
size           (width, height) of the output, 1 to 16384 a side; default the input's.
premultiplied  False: pixels are straight alpha (as PNG files hold them), converted to
               premultiplied and back exactly as plughost converts a PNG; colour under alpha
               0 comes back as 0. True: pixels are premultiplied already and so is the result;
               a C-contiguous array is read in place, so no other thread may write to it
               during the call.
threads        rows are split over this many threads (default: one per usable core); the
               result does not depend on it.
strict         refuse a parameter line the plug-in would read only in part (ValueError).

Returns a new uint8 array of shape (height, width, 4). The GIL is released while rendering.
Raises TypeError for a non-array or a dtype other than uint8, ValueError for a bad shape, a
size beyond the renderer's limit, a bad thread count or, under strict, a bad line.

Example: kelvorin.render(frame, "12 -8 30 140"))";

}  // namespace

PYBIND11_MODULE(kelvorin, m) {
    m.doc() = "Exact area-average turn, zoom and shift of RGBA pictures, the Kelvorin plug-in's renderer.";
    m.def("render", &render, py::arg("pixels"), py::arg("params") = py::none(), py::kw_only(),
          py::arg("offset_x") = 0.0, py::arg("offset_y") = 0.0, py::arg("angle") = 0.0, py::arg("zoom") = 100.0,
          py::arg("size") = py::none(), py::arg("premultiplied") = false, py::arg("threads") = py::none(),
          py::arg("strict") = false, kRenderDoc);
}
