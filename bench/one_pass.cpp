// one_pass: the yardstick that bench/run-bench measures glifon against. It does the least a
// conversion with a named input page has to do and nothing else: 64 KiB reads, every
// upper-half byte replaced through one fixed 128-byte table (koi8 to cp866, the same table
// glifon -k uses), 64 KiB writes. No line ends, no counts, no temporary file.
//
//   one_pass [--scalar] [FILE]   FILE (or standard input) to standard output
//   one_pass --self-test         the vector loop against the plain one; status 1 on a mismatch
//   one_pass --which             prints the loop this machine runs: "avx2" or "scalar"
//
// The vector loop (AVX2, chosen at run time when the processor has it) splits each byte into
// its two halves: the high half picks one of the eight 16-byte rows of the table and the low
// half indexes the row with a byte shuffle; bytes below 0x80 keep their value. Where AVX2 is
// missing, or with --scalar, a scalar loop over a 256-byte table does the same.

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define ONE_PASS_HAS_AVX2_LOOP 1
#else
#define ONE_PASS_HAS_AVX2_LOOP 0
#endif

namespace {

constexpr std::size_t kBlockSize = 64 * 1024;

// Entry k replaces the byte 0x80 + k.
alignas(32) constexpr unsigned char kUpperHalf[128] = {
    0xc4, 0xb3, 0xda, 0xbf, 0xc0, 0xd9, 0xc3, 0xb4, 0xc2, 0xc1, 0xc5, 0xdf, 0xdc, 0xdb, 0xdd, 0xde,
    0xb0, 0xb1, 0xb2, 0xf4, 0xfe, 0xf9, 0xfb, 0xf7, 0xf3, 0xf2, 0xff, 0xf5, 0xf8, 0xfd, 0xfa, 0xf6,
    0xcd, 0xba, 0xd5, 0xf1, 0xd6, 0xc9, 0xb8, 0xb7, 0xbb, 0xd4, 0xd3, 0xc8, 0xbe, 0xbd, 0xbc, 0xc6,
    0xc7, 0xcc, 0xb5, 0xf0, 0xb6, 0xb9, 0xd1, 0xd2, 0xcb, 0xcf, 0xd0, 0xca, 0xd8, 0xd7, 0xce, 0xfc,
    0xee, 0xa0, 0xa1, 0xe6, 0xa4, 0xa5, 0xe4, 0xa3, 0xe5, 0xa8, 0xa9, 0xaa, 0xab, 0xac, 0xad, 0xae,
    0xaf, 0xef, 0xe0, 0xe1, 0xe2, 0xe3, 0xa6, 0xa2, 0xec, 0xeb, 0xa7, 0xe8, 0xed, 0xe9, 0xe7, 0xea,
    0x9e, 0x80, 0x81, 0x96, 0x84, 0x85, 0x94, 0x83, 0x95, 0x88, 0x89, 0x8a, 0x8b, 0x8c, 0x8d, 0x8e,
    0x8f, 0x9f, 0x90, 0x91, 0x92, 0x93, 0x86, 0x82, 0x9c, 0x9b, 0x87, 0x98, 0x9d, 0x99, 0x97, 0x9a,
};

// The definition, which the two loops below are checked against.
void translatePlain(unsigned char* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] >= 0x80) data[i] = kUpperHalf[data[i] - 0x80];
  }
}

// The scalar loop: one load from a 256-byte table per byte, with no branch.
struct WholeTable {
  WholeTable() {
    for (int b = 0; b < 256; ++b) map[b] = static_cast<unsigned char>(b < 0x80 ? b : kUpperHalf[b - 0x80]);
  }
  unsigned char map[256];
};

void translateScalar(unsigned char* data, std::size_t size) {
  static const WholeTable table;
  for (std::size_t i = 0; i < size; ++i) data[i] = table.map[data[i]];
}

#if ONE_PASS_HAS_AVX2_LOOP
__attribute__((target("avx2"))) void translateAvx2(unsigned char* data, std::size_t size) {
  __m256i rows[8];
  for (int k = 0; k < 8; ++k) {
    rows[k] = _mm256_broadcastsi128_si256(
        _mm_load_si128(reinterpret_cast<const __m128i*>(kUpperHalf + 16 * k)));
  }
  const __m256i lowHalf = _mm256_set1_epi8(0x0F);
  const __m256i highHalf = _mm256_set1_epi8(static_cast<char>(0xF0));
  std::size_t i = 0;
  for (; i + 32 <= size; i += 32) {
    auto* at = reinterpret_cast<__m256i*>(data + i);
    const __m256i bytes = _mm256_loadu_si256(at);
    if (_mm256_movemask_epi8(bytes) == 0) continue;  // nothing above 0x7F here
    const __m256i index = _mm256_and_si256(bytes, lowHalf);
    const __m256i row = _mm256_and_si256(bytes, highHalf);
    __m256i result = bytes;
    for (int k = 0; k < 8; ++k) {
      const __m256i inRow = _mm256_cmpeq_epi8(row, _mm256_set1_epi8(static_cast<char>(0x80 + 16 * k)));
      result = _mm256_blendv_epi8(result, _mm256_shuffle_epi8(rows[k], index), inRow);
    }
    _mm256_storeu_si256(at, result);
  }
  translateScalar(data + i, size - i);
}

bool hasAvx2() { return __builtin_cpu_supports("avx2"); }
#else
void translateAvx2(unsigned char* data, std::size_t size) { translateScalar(data, size); }
bool hasAvx2() { return false; }
#endif

using Translate = void (*)(unsigned char*, std::size_t);

bool writeAll(int fd, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

int copyThrough(int in, const char* name, Translate translate) {
  alignas(32) static unsigned char block[kBlockSize];
  for (;;) {
    const ssize_t got = ::read(in, block, sizeof block);
    if (got < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "one_pass: cannot read %s: %s\n", name, std::strerror(errno));
      return 1;
    }
    if (got == 0) return 0;
    translate(block, static_cast<std::size_t>(got));
    if (!writeAll(1, block, static_cast<std::size_t>(got))) {
      std::fprintf(stderr, "one_pass: cannot write: %s\n", std::strerror(errno));
      return 1;
    }
  }
}

// Every byte value at every position of a vector and in every tail length, then random
// blocks of all sizes up to a few vectors and one whole read block: the scalar loop and,
// where the processor has it, the vector loop must give what the definition gives.
int selfTest() {
  std::vector<std::vector<unsigned char>> cases;
  for (int value = 0; value < 256; ++value) {
    for (std::size_t at = 0; at < 33; ++at) {
      std::vector<unsigned char> block(33, 'a');
      block[at] = static_cast<unsigned char>(value);
      cases.push_back(block);
    }
  }
  std::mt19937 random(18);
  for (std::size_t size = 0; size <= 200; ++size) {
    std::vector<unsigned char> block(size);
    for (auto& byte : block) byte = static_cast<unsigned char>(random());
    cases.push_back(block);
  }
  std::vector<unsigned char> whole(kBlockSize);
  for (auto& byte : whole) byte = static_cast<unsigned char>(random() % 3 ? random() | 0x80 : ' ');
  cases.push_back(whole);

  const bool avx2 = hasAvx2();
  for (const auto& original : cases) {
    std::vector<unsigned char> plain = original, scalar = original, vector = original;
    translatePlain(plain.data(), plain.size());
    translateScalar(scalar.data(), scalar.size());
    if (scalar != plain) {
      std::fprintf(stderr, "one_pass: the scalar loop is wrong on %zu bytes\n", original.size());
      return 1;
    }
    if (avx2) {
      translateAvx2(vector.data(), vector.size());
      if (vector != plain) {
        std::fprintf(stderr, "one_pass: the AVX2 loop is wrong on %zu bytes\n", original.size());
        return 1;
      }
    }
  }
  std::printf("one_pass: %s with the table on %zu blocks\n",
              avx2 ? "the scalar and the AVX2 loop agree" : "the scalar loop agrees (no AVX2 here)",
              cases.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Translate translate = hasAvx2() ? translateAvx2 : translateScalar;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--self-test") return selfTest();
    if (word == "--which") {
      std::printf("%s\n", hasAvx2() ? "avx2" : "scalar");
      return 0;
    }
    if (word == "--scalar") {
      translate = translateScalar;
    } else if (!path && (word == "-" || word.empty() || word[0] != '-')) {
      path = argv[i];
    } else {
      std::fprintf(stderr, "usage: one_pass [--scalar] [FILE] | --self-test | --which\n");
      return 2;
    }
  }
  if (!path || std::string(path) == "-") return copyThrough(0, "standard input", translate);
  const int in = ::open(path, O_RDONLY);
  if (in < 0) {
    std::fprintf(stderr, "one_pass: cannot open %s: %s\n", path, std::strerror(errno));
    return 1;
  }
  const int status = copyThrough(in, path, translate);
  ::close(in);
  return status;
}
