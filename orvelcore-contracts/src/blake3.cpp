// BLAKE3 in the default hash mode, written from the published algorithm for clarity, not speed: one
// compression function, 1024-byte chunks of 64-byte blocks, a binary tree of chaining values over the
// chunks, and a root output that can be read at any length.
#include "orvelcore/blake3.hpp"

#include <algorithm>
#include <bit>

namespace orvelcore {

namespace {

using Words8 = std::array<std::uint32_t, 8>;
using Words16 = std::array<std::uint32_t, 16>;

constexpr std::size_t block_size = 64;
constexpr std::size_t chunk_size = 1024;

constexpr std::uint32_t chunk_start = 1u << 0;
constexpr std::uint32_t chunk_end = 1u << 1;
constexpr std::uint32_t parent = 1u << 2;
constexpr std::uint32_t root = 1u << 3;

constexpr Words8 iv = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                       0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};

constexpr std::array<std::size_t, 16> message_permutation = {2, 6, 3, 10, 7, 0, 4, 13,
                                                             1, 11, 12, 5, 9, 14, 15, 8};

void mix(Words16& s, std::size_t a, std::size_t b, std::size_t c, std::size_t d, std::uint32_t x,
         std::uint32_t y)
{
    s[a] = s[a] + s[b] + x;
    s[d] = std::rotr(s[d] ^ s[a], 16);
    s[c] = s[c] + s[d];
    s[b] = std::rotr(s[b] ^ s[c], 12);
    s[a] = s[a] + s[b] + y;
    s[d] = std::rotr(s[d] ^ s[a], 8);
    s[c] = s[c] + s[d];
    s[b] = std::rotr(s[b] ^ s[c], 7);
}

void full_round(Words16& s, const Words16& m)
{
    mix(s, 0, 4, 8, 12, m[0], m[1]);
    mix(s, 1, 5, 9, 13, m[2], m[3]);
    mix(s, 2, 6, 10, 14, m[4], m[5]);
    mix(s, 3, 7, 11, 15, m[6], m[7]);
    mix(s, 0, 5, 10, 15, m[8], m[9]);
    mix(s, 1, 6, 11, 12, m[10], m[11]);
    mix(s, 2, 7, 8, 13, m[12], m[13]);
    mix(s, 3, 4, 9, 14, m[14], m[15]);
}

// The full 16-word state after seven rounds; its first half is the next chaining value, and all of it
// is one 64-byte block of root output.
Words16 compress(const Words8& cv, const Words16& block, std::uint64_t counter, std::uint32_t block_len,
                 std::uint32_t flags)
{
    Words16 s = {cv[0], cv[1], cv[2], cv[3], cv[4], cv[5], cv[6], cv[7],
                 iv[0], iv[1], iv[2], iv[3],
                 static_cast<std::uint32_t>(counter), static_cast<std::uint32_t>(counter >> 32),
                 block_len, flags};
    Words16 m = block;
    for (int r = 0; r < 7; ++r) {
        full_round(s, m);
        if (r < 6) {
            Words16 permuted;
            for (std::size_t i = 0; i < 16; ++i)
                permuted[i] = m[message_permutation[i]];
            m = permuted;
        }
    }
    for (std::size_t i = 0; i < 8; ++i) {
        s[i] ^= s[i + 8];
        s[i + 8] ^= cv[i];
    }
    return s;
}

Words8 first_half(const Words16& words)
{
    Words8 half;
    std::copy_n(words.begin(), 8, half.begin());
    return half;
}

// Little-endian words of up to 64 bytes, zero-padded.
Words16 block_words(std::span<const std::uint8_t> bytes)
{
    Words16 words{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        words[i / 4] |= static_cast<std::uint32_t>(bytes[i]) << (8 * (i % 4));
    return words;
}

// The last compression of a chunk or parent, kept back until we know whether it is the root.
struct Output {
    Words8 cv;
    Words16 block;
    std::uint64_t counter;
    std::uint32_t block_len;
    std::uint32_t flags;

    Words8 chaining_value() const { return first_half(compress(cv, block, counter, block_len, flags)); }

    void root_bytes(std::span<std::uint8_t> out) const
    {
        std::uint64_t output_block = 0;
        for (std::size_t done = 0; done < out.size(); ++output_block) {
            const Words16 words = compress(cv, block, output_block, block_len, flags | root);
            for (std::size_t i = 0; i < block_size && done < out.size(); ++i, ++done)
                out[done] = static_cast<std::uint8_t>(words[i / 4] >> (8 * (i % 4)));
        }
    }
};

// One chunk of at most 1024 bytes; the empty input is one chunk with one empty block.
Output chunk_output(std::span<const std::uint8_t> chunk, std::uint64_t chunk_counter)
{
    Words8 cv = iv;
    std::uint32_t flags = chunk_start;
    while (chunk.size() > block_size) {
        cv = first_half(compress(cv, block_words(chunk.first(block_size)), chunk_counter, block_size, flags));
        chunk = chunk.subspan(block_size);
        flags = 0;
    }
    return {cv, block_words(chunk), chunk_counter, static_cast<std::uint32_t>(chunk.size()), flags | chunk_end};
}

Output parent_output(const Words8& left, const Words8& right)
{
    Words16 block;
    std::copy(left.begin(), left.end(), block.begin());
    std::copy(right.begin(), right.end(), block.begin() + 8);
    return {iv, block, 0, block_size, parent};
}

// The tree puts the largest power-of-two number of whole chunks on the left that still leaves at least
// one byte on the right; the recursion is as deep as the tree, at most 54 levels for a 64-bit length.
Output subtree_output(std::span<const std::uint8_t> input, std::uint64_t chunk_counter)
{
    if (input.size() <= chunk_size)
        return chunk_output(input, chunk_counter);
    const std::size_t left_chunks = std::bit_floor((input.size() - 1) / chunk_size);
    const std::size_t left_len = left_chunks * chunk_size;
    const Words8 left = subtree_output(input.first(left_len), chunk_counter).chaining_value();
    const Words8 right = subtree_output(input.subspan(left_len), chunk_counter + left_chunks).chaining_value();
    return parent_output(left, right);
}

} // namespace

std::array<std::uint8_t, 32> blake3(std::span<const std::uint8_t> input)
{
    std::array<std::uint8_t, 32> hash;
    subtree_output(input, 0).root_bytes(hash);
    return hash;
}

std::vector<std::uint8_t> blake3_extended(std::span<const std::uint8_t> input, std::size_t length)
{
    std::vector<std::uint8_t> out(length);
    subtree_output(input, 0).root_bytes(out);
    return out;
}

} // namespace orvelcore
