// A double written as "%g" writes it, six significant digits, by one scaling in double
// arithmetic: several times quicker than std::to_chars with a precision, for the values a
// report holds. The scaling's error is below 1.2e-10 of a unit of the sixth digit, so wherever
// the digits lie farther than kRoundingMargin from a rounding boundary they are the exact ones;
// nearer, or outside the range one exact power of ten reaches, the exact formatter decides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quellmoor {
namespace general_six_digits {

// 10^0 to 10^22, each a double exactly, so a scaling by one of them rounds only once.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kLargestPower = 22;

// How near to a half the scaled digits may come and still be rounded here.
constexpr double kRoundingMargin = 1e-6;

constexpr bool nearHalfway(double scaled, double halfway) {
    return scaled - halfway < kRoundingMargin && halfway - scaled < kRoundingMargin;
}

// About floor(binaryExponent * log10(2)), never shifting a negative number; the writer mends a
// guess that is one off.
constexpr int decimalExponentGuess(int binaryExponent) {
    return binaryExponent >= 0 ? (binaryExponent * 78913) >> 18
                               : -((-binaryExponent * 78913 + (1 << 18) - 1) >> 18);
}

// A positive, normal `magnitude` rounded to six significant digits: `digits` from 100000 to
// 999999 and the decimal `exponent` of the first. False where the scaling cannot be sure of
// them.
inline bool roundToSixDigits(double magnitude, int binaryExponent, std::uint32_t& digits,
                             int& exponent) {
    // Found from a guess in a step or two; a rounding that carries takes one more.
    exponent = decimalExponentGuess(binaryExponent);
    for (int tries = 0; tries < 3; ++tries) {
        const int scale = 5 - exponent;
        if (scale > kLargestPower || -scale > kLargestPower) return false;
        const double scaled =
            scale >= 0 ? magnitude * kPowersOfTen[scale] : magnitude / kPowersOfTen[-scale];
        if (nearHalfway(scaled, 99999.5) || nearHalfway(scaled, 999999.5)) return false;
        if (scaled < 99999.5) {
            --exponent;
        } else if (scaled >= 999999.5) {
            ++exponent;
        } else {
            const auto whole = static_cast<std::uint32_t>(scaled);
            const double fraction = scaled - whole;  // exact: both lie below 2^20
            if (nearHalfway(fraction, 0.5)) return false;
            digits = whole + (fraction > 0.5 ? 1 : 0);
            return true;
        }
    }
    return false;
}

inline char* copyDigits(char* at, const char* digits, int count) {
    std::memcpy(at, digits, static_cast<std::size_t>(count));
    return at + count;
}

// The six digits in %g's form: fixed from 1e-4 to below 1e6, else with an exponent of two
// digits; trailing zeros go, and a point with nothing after it.
inline char* writeInGeneralForm(char* at, bool negative, std::uint32_t digits, int exponent) {
    char text[6];
    for (int i = 5; i >= 0; --i) {
        text[i] = static_cast<char>('0' + digits % 10);
        digits /= 10;
    }
    int significant = 6;
    while (text[significant - 1] == '0') --significant;  // text[0] is never '0'

    if (negative) *at++ = '-';
    if (exponent < -4 || exponent >= 6) {
        *at++ = text[0];
        if (significant > 1) {
            *at++ = '.';
            at = copyDigits(at, text + 1, significant - 1);
        }
        const int size = exponent < 0 ? -exponent : exponent;  // below 28 here
        *at++ = 'e';
        *at++ = exponent < 0 ? '-' : '+';
        *at++ = static_cast<char>('0' + size / 10);
        *at++ = static_cast<char>('0' + size % 10);
        return at;
    }
    if (exponent >= 0) {
        const int wholeDigits = exponent + 1;
        at = copyDigits(at, text, wholeDigits);
        if (significant <= wholeDigits) return at;
        *at++ = '.';
        return copyDigits(at, text + wholeDigits, significant - wholeDigits);
    }
    *at++ = '0';
    *at++ = '.';
    for (int zeros = -exponent - 1; zeros > 0; --zeros) *at++ = '0';
    return copyDigits(at, text, significant);
}

}  // namespace general_six_digits

// Writes `value` at `at` as "%g" does (the digits and form of std::to_chars with
// chars_format::general and precision 6) and returns the end, at most 12 bytes on; returns
// nullptr, having written nothing, where the exact formatter must decide: zero, a denormal,
// infinity, NaN, a value below 1e-17 or from 1e28 on, or digits within a hair of a rounding
// boundary.
inline char* writeGeneralSixDigits(char* at, double value) {
    using namespace general_six_digits;
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const int biasedExponent = static_cast<int>((bits >> 52) & 0x7ff);
    if (biasedExponent == 0 || biasedExponent == 0x7ff) return nullptr;
    std::uint32_t digits = 0;
    int exponent = 0;
    const bool negative = value < 0;
    if (!roundToSixDigits(negative ? -value : value, biasedExponent - 1023, digits, exponent)) {
        return nullptr;
    }
    return writeInGeneralForm(at, negative, digits, exponent);
}

}  // namespace quellmoor
