#include "render/sine_cosine.h"

#include <cstdint>
#include <cstring>

// The argument is reduced exactly against 2/pi held as an integer (enough bits for every
// finite double), then two polynomial kernels on [-pi/4, pi/4] finish. Only double + - * /
// on SSE2 and 32-bit integer work: nothing that depends on the x87 unit.
namespace kv::render {
namespace {

// 2/pi = sum kTwoOverPi[k] * 2^(-32 (k + 1)).
const uint32_t kTwoOverPi[] = {
    0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0, 0xDB629599, 0x3C439041,
    0xFE5163AB, 0xDEBBC561, 0xB7246E3A, 0x424DD2E0, 0x06492EEA, 0x09D1921C,
    0xFE1DEB1C, 0xB129A73E, 0xE88235F5, 0x2EBB4484, 0xE99C7026, 0xB45F7E41,
    0x3991D639, 0x835339F4, 0x9C845F8B, 0xBDF9283B, 0x1FF897FF, 0xDE05980F,
    0xEF2F118B, 0x5A0A6D1F, 0x6D367ECF, 0x27CB09B7, 0x4F463F66, 0x9E5FEA2D,
    0x7527BAC7, 0xEBE5F17B, 0x3D0739F7, 0x8A5292EA, 0x6BFB5FB1, 0x1F8D5D08,
    0x56033046, 0xFC7B6BAB, 0xF0CFBC20, 0x9AF4361D, 0xA9E39161, 0x5EE61B08,
};
constexpr int kWindow = 8;  // words of 2/pi multiplied with the argument's 53 bits

constexpr double kPiOver4 = 0.78539816339744830962;
constexpr double kPiOver2Hi = 1.57079632679489655800e+00;  // 0x3FF921FB54442D18
constexpr double kPiOver2Lo = 6.12323399573676603587e-17;  // 0x3C91A62633145C07

// Exact, without the x87 conversions the compiler uses for unsigned values on i386.
double exact(uint32_t v) {
    return static_cast<double>(static_cast<int32_t>(v >> 1)) * 2.0 + static_cast<double>(static_cast<int32_t>(v & 1));
}

// sin(x + y) for |x + y| <= pi/4, y a small tail of x.
double kernel_sin(double x, double y) {
    const double S1 = -1.66666666666666324348e-01, S2 = 8.33333333332248946124e-03,
                 S3 = -1.98412698298579493134e-04, S4 = 2.75573137070700676789e-06,
                 S5 = -2.50507602534068634195e-08, S6 = 1.58969099521155010221e-10;
    const double z = x * x;
    const double v = z * x;
    const double r = S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)));
    return x - ((z * (0.5 * y - v * r) - y) - v * S1);
}

// cos(x + y) for |x + y| <= pi/4.
double kernel_cos(double x, double y) {
    const double C1 = 4.16666666666666019037e-02, C2 = -1.38888888888741095749e-03,
                 C3 = 2.48015872894767294178e-05, C4 = -2.75573143513906633035e-07,
                 C5 = 2.08757232129817482790e-09, C6 = -1.13596475577881948265e-11;
    const double z = x * x;
    const double w = z * z;
    const double r = z * (C1 + z * (C2 + z * C3)) + w * w * (C4 + z * (C5 + z * C6));
    const double hz = 0.5 * z;
    const double u = 1.0 - hz;
    return u + (((1.0 - u) - hz) + (z * r - x * y));
}

// 32 bits of a little-endian multiword integer starting at bit pos (pos >= 0).
uint32_t bits_at(const uint32_t* n, int count, int pos) {
    const int word = pos >> 5, shift = pos & 31;
    const uint32_t lo = word < count ? n[word] : 0u;
    const uint32_t hi = word + 1 < count ? n[word + 1] : 0u;
    return shift == 0 ? lo : (lo >> shift) | (hi << (32 - shift));
}

// Splits a into two halves of 26 bits each, for exact products.
void split(double a, double* hi, double* lo) {
    const double c = 134217729.0 * a;
    *hi = c - (c - a);
    *lo = a - *hi;
}

// ax = r + k * pi/2 with ax finite and > pi/4: returns k mod 4 and r as head + tail.
int reduce(double ax, double* head, double* tail) {
    uint64_t bits;
    std::memcpy(&bits, &ax, sizeof bits);
    const int exponent = static_cast<int>(bits >> 52) - 1075;  // ax = mantissa * 2^exponent
    const uint32_t m[2] = {static_cast<uint32_t>(bits), static_cast<uint32_t>((bits >> 32) & 0xFFFFF) | 0x100000u};

    // Words of 2/pi above the window only add multiples of 4 to ax * 2/pi.
    const int k0 = exponent <= 1 ? 0 : (exponent - 1 + 31) / 32 - 1;

    // product = m * window; ax * 2/pi = product * 2^-point, less than 2^-170 short.
    uint32_t product[kWindow + 2] = {};
    for (int i = 0; i < 2; ++i) {
        uint64_t carry = 0;
        for (int j = 0; j < kWindow; ++j) {
            const int at = i + j;
            const uint64_t t = static_cast<uint64_t>(m[i]) * kTwoOverPi[k0 + kWindow - 1 - j] + product[at] + carry;
            product[at] = static_cast<uint32_t>(t);
            carry = t >> 32;
        }
        product[i + kWindow] = static_cast<uint32_t>(carry);
    }
    const int point = 32 * (k0 + kWindow) - exponent;
    const int count = kWindow + 2;

    int quadrant = static_cast<int>(bits_at(product, count, point) & 3u);
    uint32_t f[4];
    for (int i = 0; i < 4; ++i) f[i] = bits_at(product, count, point - 32 * (i + 1));
    double sign = 1.0;
    if (f[0] & 0x80000000u) {
        // Fraction of a half or more: take the next multiple and a negative remainder.
        quadrant = (quadrant + 1) & 3;
        sign = -1.0;
        uint32_t borrow = 1;
        for (int i = 3; i >= 0; --i) {
            const uint32_t v = ~f[i] + borrow;
            borrow = (borrow != 0 && v == 0) ? 1u : 0u;
            f[i] = v;
        }
    }
    // |fraction| as head + tail, then times pi/2 in double-double.
    const double a = exact(f[0]) * 0x1p-32, b = exact(f[1]) * 0x1p-64;
    const double fh = a + b;
    const double fl = (b - (fh - a)) + (exact(f[2]) * 0x1p-96 + exact(f[3]) * 0x1p-128);

    const double p = fh * kPiOver2Hi;
    double ah, al, bh, bl;
    split(fh, &ah, &al);
    split(kPiOver2Hi, &bh, &bl);
    const double error = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
    const double rest = error + (fh * kPiOver2Lo + fl * kPiOver2Hi);
    const double r = p + rest;
    *head = sign * r;
    *tail = sign * (rest - (r - p));
    return quadrant;
}

}  // namespace

void sine_cosine(double x, double* sine, double* cosine) {
    if (!(x - x == 0.0)) {  // not a number or infinite
        *sine = x - x;
        *cosine = x - x;
        return;
    }
    const double ax = x < 0.0 ? -x : x;
    double s, c;
    if (ax <= kPiOver4) {
        s = kernel_sin(ax, 0.0);
        c = kernel_cos(ax, 0.0);
    } else {
        double head, tail;
        const int quadrant = reduce(ax, &head, &tail);
        const double ks = kernel_sin(head, tail), kc = kernel_cos(head, tail);
        switch (quadrant) {
            case 0: s = ks; c = kc; break;
            case 1: s = kc; c = -ks; break;
            case 2: s = -ks; c = -kc; break;
            default: s = -kc; c = ks; break;
        }
    }
    *sine = x < 0.0 ? -s : s;
    *cosine = c;
}

}  // namespace kv::render
