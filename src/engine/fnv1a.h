// FNV-1a: a quick hash of bytes that gives the same number on every machine
// and build, for seeds and picture digests that must match between runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace knack {

constexpr uint32_t kFnv1a32Start = 2166136261u;
constexpr uint64_t kFnv1a64Start = 14695981039346656037ull;

/// The 32-bit hash of `bytes`, going on from `h` (the start value for a new hash).
constexpr uint32_t Fnv1a32(std::string_view bytes, uint32_t h = kFnv1a32Start) {
    for (char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

/// The 64-bit hash of `n` bytes at `p`, going on from `h`. (A name of its
/// own: as an overload of Fnv1a64, a string literal and a hash would pick it.)
inline uint64_t Fnv1a64Bytes(const void* p, size_t n, uint64_t h = kFnv1a64Start) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    return h;
}

/// The 64-bit hash of `bytes`, going on from `h`.
inline uint64_t Fnv1a64(std::string_view bytes, uint64_t h = kFnv1a64Start) {
    return Fnv1a64Bytes(bytes.data(), bytes.size(), h);
}

}  // namespace knack
