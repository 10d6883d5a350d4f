// What a preview request must be before it reaches the plug-in. A local port is open to every
// page the user's browser shows, so each request proves it comes from our own page: the Host it
// names is our loopback address (a rebound DNS name is not), it is not sent by another origin,
// and it carries the token printed at start. Its values are plain numbers, checked here.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace kv::preview {

// Largest destination the page may ask for: a side, and all pixels (32 MiB of RGBA).
constexpr int32_t kPreviewMaxSide = 8192;
constexpr int64_t kPreviewMaxPixels = int64_t{1} << 23;
// Size of any one value a request may hold; the magnitude of a parameter.
constexpr size_t kPreviewMaxValueLength = 32;
constexpr double kPreviewMaxMagnitude = 1e9;

// Host must be "127.0.0.1:PORT" or "localhost:PORT", in any case for the name. Any port: a
// forwarded one (ssh -L) names the port the browser used; a rebound DNS name is what is kept out.
bool preview_host_allowed(const std::string& host);
// Origin, when sent, must be the Host's own (http://HOST); Sec-Fetch-Site, when sent, must say
// the request comes from our own page or from the address bar. Empty strings stand for headers
// not sent.
bool preview_origin_allowed(const std::string& origin, const std::string& fetch_site, const std::string& host);
// Same length and bytes, compared without an early exit.
bool preview_token_matches(const std::string& given, const std::string& token);
// 32 hexadecimal digits from the system's random source.
std::string preview_new_token();

struct RenderAsk {
    std::string line;  // "OX OY ANGLE ZOOM", the numbers as the page wrote them
    int32_t width = 0, height = 0;
};

// A decimal number as a script writes one: optional sign, digits with an optional point, an
// optional exponent; no infinities, NaN or hexadecimal. Empty reason when it is one.
std::string preview_number_problem(const std::string& text, double* value);
// The query of a render request: ox, oy, angle and zoom (all four), w and h (optional, both or
// neither; default_width/height otherwise). Anything else, or any value given twice, is refused.
// Empty when it is good; otherwise a one-line reason.
std::string preview_read_render_ask(const std::multimap<std::string, std::string>& query, int32_t default_width,
                                    int32_t default_height, RenderAsk* ask);

}  // namespace kv::preview
