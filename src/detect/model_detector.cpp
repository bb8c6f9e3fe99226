#include "detect/model_detector.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <set>
#include <utility>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define GLIFON_MODEL_VECTOR 1
#include <immintrin.h>
#else
#define GLIFON_MODEL_VECTOR 0
#endif

#include "base/exponential.h"
#include "detect/decode_catalogue.h"
#include "detect/model_alphabet.h"
#include "detect/model_tables.h"
#include "io/cpu_features.h"
#include "io/utf8.h"
#include "tables/page_names.h"
#include "tables/standard_tables.h"

namespace glifon {

namespace {

constexpr int kModelUtf8Original = -1;

// ---- the letter-pair score -----------------------------------------------------------------

// modelCaseState of every code, looked up.
constexpr std::array<std::uint8_t, 256> kCaseStates = [] {
  std::array<std::uint8_t, 256> all{};
  for (int code = 0; code < 256; ++code)
    all[static_cast<std::size_t>(code)] =
        static_cast<std::uint8_t>(modelCaseState(static_cast<std::uint8_t>(code)));
  return all;
}();

constexpr int caseState(std::uint8_t code) { return kCaseStates[code]; }

// What the terms need of a code, in one look-up: its case state (bits 0-1) and whether its
// class is one of the letter triples' (bit 2).
constexpr std::array<std::uint8_t, 256> kTermInfo = [] {
  std::array<std::uint8_t, 256> all{};
  for (int code = 0; code < 256; ++code)
    all[static_cast<std::size_t>(code)] = static_cast<std::uint8_t>(
        kCaseStates[static_cast<std::size_t>(code)] |
        (modelClass(static_cast<std::uint8_t>(code)) < kModelTripleClasses ? 4 : 0));
  return all;
}();

constexpr bool termInfoIsRight() {
  for (int code = 0; code < 256; ++code) {
    const std::uint8_t c = static_cast<std::uint8_t>(code);
    if ((kTermInfo[c] & 3) != caseState(c) ||
        ((kTermInfo[c] & 4) != 0) != (modelClass(c) < kModelTripleClasses))
      return false;
  }
  return true;
}
static_assert(termInfoIsRight(), "kTermInfo holds each code's case state and triple class");

// Whether a character follows a capital letter that starts a word and is not a letter
// itself (by the kTermInfo of the two before it and its own): it is then rated by
// ModelTables::lone rather than by the capital's own letter.
constexpr bool followsLoneCapital(unsigned info2, unsigned info1, unsigned info) {
  return (info1 & 3) == 2 && ((info2 | info) & 3) == 0;
}

// Adds characters' codes one at a time; the text is taken to start and end with a space.
struct PairScorer {
  const ModelTables& tables = modelTables();
  std::uint8_t previous = kModelSpace;
  std::uint8_t previous2 = kModelSpace;
  double sum = 0;
  std::size_t characters = 0;

  // What a character adds after the two before it: the whole score is the sum of these over
  // the text with two spaces before it and one after (a space has no case).
  // Its tests (followsLoneCapital, whether all three classes are a triple's, the case states)
  // are made from kTermInfo.
  static double term(const ModelTables& tables, std::uint8_t code2, std::uint8_t code1,
                     std::uint8_t code) {
    const unsigned i2 = kTermInfo[code2], i1 = kTermInfo[code1], i0 = kTermInfo[code];
    const int c1 = modelClass(code1), cls = modelClass(code);
    double sum = 0;
    if (followsLoneCapital(i2, i1, i0))
      sum += tables.lone[cls];
    else if ((i2 & i1 & i0 & 4) != 0)
      sum += 0.01 * tables.triple[kModelTripleClasses * modelClass(code2) + c1][cls];
    else
      sum += tables.pair[c1][cls];
    if ((i0 & 3) != 0) sum += tables.caseOf[3 * (i2 & 3) + (i1 & 3)][(i0 & 3) - 1];
    return sum;
  }
  void add(std::uint8_t code) {
    sum += term(tables, previous2, previous, code);
    previous2 = previous;
    previous = code;
    ++characters;
  }
  ModelFit finish() {
    ModelFit fit;
    fit.logLikelihood = sum + term(tables, previous2, previous, kModelSpace);
    fit.characters = characters;
    return fit;
  }
};

// ---- UTF-8 and the pages -------------------------------------------------------------------

constexpr char32_t kReplacement = kReplacementCharacter;

struct Utf8Result {
  std::u32string text;
  std::size_t errors = 0;
  bool cutAtEnd = false;  // the last sequence is incomplete (and counted as an error)
};

// Collects what the UTF-8 decoder finds: the characters, an invalid subpart as U+FFFD.
struct Utf8Collector {
  Utf8Result* result;
  void ascii(const unsigned char* run, std::size_t size) { result->text.append(run, run + size); }
  void character(char32_t c) { result->text += c; }
  void invalid() {
    result->text += kReplacement;
    ++result->errors;
  }
};

Utf8Result decodeUtf8Text(const unsigned char* bytes, std::size_t size) {
  Utf8Result result;
  result.text.reserve(size);
  Utf8Collector sink{&result};
  Utf8Decoder decoder;
  decoder.decode(bytes, size, sink);
  result.cutAtEnd = decoder.holdsCutSequence();
  decoder.finish(sink);
  return result;
}

Utf8Result decodeUtf8Text(std::string_view bytes) {
  return decodeUtf8Text(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Whether the sample decodes as UTF-8 as utf8Readings takes it: without an error, or, when
// the input goes on beyond it (cut), with one sequence cut at its very end. The errors are
// counted as decodeUtf8Text counts them, with no text made.
struct Utf8ErrorCounter {
  std::size_t errors = 0;
  void ascii(const unsigned char*, std::size_t) {}
  void character(char32_t) {}
  void invalid() { ++errors; }
};

//
// The bytes go to the decoder in blocks, and the first error it finds inside them settles it:
// a sequence it holds across a block's end is no error, so that error is not the cut
// sequence at the end, and with it the count can no longer pass.
bool couldBeUtf8(std::string_view bytes, bool cut) {
  constexpr std::size_t kBlock = 64;
  Utf8ErrorCounter counter;
  Utf8Decoder decoder;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t at = 0; at < bytes.size(); at += kBlock) {
    decoder.decode(data + at, std::min(kBlock, bytes.size() - at), counter);
    if (counter.errors != 0) return false;
  }
  const bool cutAtEnd = decoder.holdsCutSequence();
  decoder.finish(counter);
  return counter.errors == 0 || (cut && counter.errors == 1 && cutAtEnd);
}

// A byte that is never part of UTF-8: it stands for a character an earlier step could not
// write, so that the decoder makes one U+FFFD and one error of it.
constexpr unsigned char kUnwritten = 0xFF;

// The pages the readings use, by index: the five Cyrillic pages an original 8-bit text is in,
// then Windows-1252 (read as Latin-1 where it leaves a byte undefined) for mojibake.
constexpr int kModelIbm866 = 2;
constexpr int kModelWindows1252 = 5;
constexpr int kModelPageCount = 6;
constexpr int kModelCyrillicPageCount = 5;
constexpr StandardPage kModelPages[kModelPageCount] = {
    StandardPage::koi8r,    StandardPage::windows1251, StandardPage::ibm866,
    StandardPage::iso88595, StandardPage::macCyrillic, StandardPage::windows1252};
constexpr CodePage kModelCodePages[kModelCyrillicPageCount] = {
    CodePage::koi8r, CodePage::windows1251, CodePage::ibm866, CodePage::iso88595,
    CodePage::macCyrillic};

int modelIndex(StandardPage page) {
  for (int i = 0; i < kModelPageCount; ++i)
    if (kModelPages[i] == page) return i;
  return kModelWindows1252;  // Latin-1 reads as Windows-1252 does here
}

// The standard pages' upper halves, as the tables layer keeps them (entry k is the code point
// of byte 0x80 + k), so that the maps below are made by the compiler.
namespace page_data {
using UpperHalf = std::array<char16_t, 128>;
#include "tables/standard_tables_data.inc"
}  // namespace page_data

constexpr const page_data::UpperHalf* kModelUpperHalves[kModelPageCount] = {
    &page_data::kKoi8rUpper,    &page_data::kWindows1251Upper, &page_data::kIbm866Upper,
    &page_data::kIso88595Upper, &page_data::kMacCyrillicUpper, &page_data::kWindows1252Upper};

// The pages' tables and the undoing of one wrong re-coding as byte maps, constant data.
struct PageMaps {
  char32_t characters[kModelPageCount][256];
  // undo[saved][readAs][b]: the byte b of a text saved in page `saved` after it had been read
  // as page `readAs`, back as it was before; a byte without a counterpart stays as it is.
  std::uint8_t undo[kModelCyrillicPageCount][kModelCyrillicPageCount][256];
  // Whether a page gives each upper-half byte a character of its own.
  bool pageDistinct[kModelPageCount];
  // made[saved][readAs][b]: whether reading some text as `readAs` and saving it in `saved`
  // can write the byte b: saving again what undo gives back writes b.
  bool made[kModelCyrillicPageCount][kModelCyrillicPageCount][256];
};

template <typename Value>
constexpr bool upperHalfDistinct(const Value* of) {
  for (int x = 0x80; x < 0x100; ++x)
    for (int y = x + 1; y < 0x100; ++y)
      if (of[x] == of[y]) return false;
  return true;
}

// The byte of a character in a page, -1 where the page lacks it (byteOf of the tables layer:
// of two bytes with the same character the later one).
constexpr int pageByteOf(int page, char32_t c) {
  if (c < 0x80) return static_cast<int>(c);
  const page_data::UpperHalf& upper = *kModelUpperHalves[page];
  for (int k = 0x7F; k >= 0; --k)
    if (upper[static_cast<std::size_t>(k)] == c) return 0x80 + k;
  return -1;
}

constexpr PageMaps makePageMaps() {
  PageMaps all{};
  for (int p = 0; p < kModelPageCount; ++p)
    for (int b = 0; b < 256; ++b)
      all.characters[p][b] = b < 0x80 ? static_cast<char32_t>(b)
                                      : (*kModelUpperHalves[p])[static_cast<std::size_t>(b - 0x80)];
  for (int saved = 0; saved < kModelCyrillicPageCount; ++saved)
    for (int readAs = 0; readAs < kModelCyrillicPageCount; ++readAs)
      for (int b = 0; b < 256; ++b) {
        const int back = pageByteOf(readAs, all.characters[saved][b]);
        all.undo[saved][readAs][b] = static_cast<std::uint8_t>(back >= 0 ? back : b);
      }
  for (int p = 0; p < kModelPageCount; ++p)
    all.pageDistinct[p] = upperHalfDistinct(all.characters[p]);
  for (int saved = 0; saved < kModelCyrillicPageCount; ++saved)
    for (int readAs = 0; readAs < kModelCyrillicPageCount; ++readAs)
      for (int b = 0; b < 256; ++b) {
        const int back = all.undo[saved][readAs][b];
        const int again = pageByteOf(saved, all.characters[readAs][back]);
        all.made[saved][readAs][b] = (again >= 0 ? again : back) == b;
      }
  return all;
}

constexpr PageMaps kPageMaps = makePageMaps();

const PageMaps& pageMaps() { return kPageMaps; }

char32_t pageChar(int page, int byte) { return pageMaps().characters[page][byte]; }
// The same with the maps at hand, for the loops that read a character per byte.
char32_t pageChar(const PageMaps& maps, int page, int byte) { return maps.characters[page][byte]; }

// The byte of a character in a page, -1 where the page lacks it. Windows-1252 read as Latin-1
// also takes a C1 control as the byte of its own value.
struct PageEncoder {
  int page = 0;
  int byteOf(char32_t c) const {
    const int b = glifon::byteOf(kModelPages[page], c);
    if (b < 0 && page == kModelWindows1252 && c >= 0x80 && c <= 0x9F) return static_cast<int>(c);
    return b;
  }
};

PageEncoder encoderOf(int page) { return PageEncoder{page}; }

const char* pageName(int page) {
  if (page < kModelCyrillicPageCount) return reportName(kModelCodePages[page]);
  return "windows-1252";
}

// The page a reading of Windows-1252 is named by: Latin-1 unless a character only
// Windows-1252 has was needed.
bool onlyIn1252(char32_t c) { return c >= 0x100; }

// ---- UTF-8 readings ------------------------------------------------------------------------

struct Undone {
  std::u32string text;
  bool exact = true;       // every step was undone without a replacement
  bool needs1252 = false;  // a Windows-1252 layer wrote a character Latin-1 lacks
};

// Undoes the layers of a UTF-8 reading over already decoded text. With allowCutEnd an
// incomplete sequence at the very end of an intermediate UTF-8 decode is not a failure (the
// sample may end inside it). With exactOnly the undoing stops at the first step it cannot
// undo, giving only exact = false: the ranking wants no text of such a reading.
Undone undoLayers(std::u32string text, int original, const std::vector<int>& layers,
                  bool allowCutEnd, bool exactOnly = false) {
  Undone undone;
  std::vector<unsigned char> bytes;
  std::vector<unsigned char> written;  // 1: the character had a byte in the page
  for (std::size_t i = layers.size(); i-- > 0;) {
    const int page = layers[i];
    const PageEncoder encoder = encoderOf(page);
    bytes.clear();
    written.clear();
    bytes.reserve(text.size());
    written.reserve(text.size());
    for (char32_t c : text) {
      const int b = encoder.byteOf(c);
      if (b < 0) {
        undone.exact = false;
        if (exactOnly) return undone;
      }
      if (page == kModelWindows1252 && b >= 0 && onlyIn1252(c)) undone.needs1252 = true;
      bytes.push_back(b < 0 ? kUnwritten : static_cast<unsigned char>(b));
      written.push_back(b >= 0);
    }
    if (i == 0 && original != kModelUtf8Original) {
      // The original 8-bit page: an unwritten character stays U+FFFD (the page has a
      // character at 0xFF).
      std::u32string read;
      read.reserve(text.size());
      for (std::size_t k = 0; k < text.size(); ++k)
        read += written[k] ? pageChar(original, bytes[k]) : kReplacement;
      text = std::move(read);
    } else {
      // Wanted exact or not at all: the errors alone say which, before any text is made.
      if (exactOnly &&
          !couldBeUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                       allowCutEnd)) {
        undone.exact = false;
        return undone;
      }
      Utf8Result decoded = decodeUtf8Text(bytes.data(), bytes.size());
      const std::size_t allowed = allowCutEnd && decoded.cutAtEnd ? 1 : 0;
      if (decoded.errors > allowed) {
        undone.exact = false;
        if (exactOnly) return undone;
      }
      text = std::move(decoded.text);
    }
  }
  undone.text = std::move(text);
  return undone;
}

// ---- 8-bit candidates ----------------------------------------------------------------------

// One step of a real chain, undone: the bytes are in page `saved`; they were made by reading
// a text as page `readAs` and saving it in `saved`.
struct ChainStep {
  std::int8_t readAs = 0;
  std::int8_t saved = 0;
};

struct ByteCandidate {
  ReadingKind kind = ReadingKind::kPage;
  int steps = 0;
  double cost = 0;
  int page = 0;                      // kPage; the original page of kPageChain
  int entry = -1;                    // kCatalogue: the position in the catalogue
  char name[kDecodeNameSize] = {};   // kCatalogue: the decode's name in the catalogue
  std::array<ChainStep, 3> chain{};  // kPageChain: the first wrong reading first
  int chainLength = 0;
  double rating = 0;       // the prefilter's rating of its characters less its cost
  int order = 0;           // when it was made: the tie-break, so that every path picks alike
  std::uint64_t text = 0;  // the hash of the characters it gives the sample's upper-half bytes
};

// The candidates of the shortlist that are scored in full, with the model codes of the
// characters they give the sample's upper-half bytes (the scores read no other).
struct Finalists {
  std::size_t width = 0;                // the sample's upper-half bytes
  std::vector<std::size_t> candidates;  // places in the sorted shortlist
  std::vector<std::uint8_t> codes;      // the model code of each of those bytes, width each
  std::size_t size() const { return candidates.size(); }
  const std::uint8_t* codesOf(std::size_t i) const { return codes.data() + i * width; }
};

// The model's code of a character, from a table for the characters the pages hold.
// The table is made by the compiler.
constexpr char32_t kTabledCodes = 0x2600;
constexpr std::array<std::uint8_t, kTabledCodes> kCodes = [] {
  std::array<std::uint8_t, kTabledCodes> all{};
  for (char32_t k = 0; k < kTabledCodes; ++k) all[k] = modelCode(k);
  return all;
}();

constexpr std::uint8_t codeOf(char32_t c) { return c < kTabledCodes ? kCodes[c] : modelCode(c); }

int undoChainByte(const PageMaps& maps, int byte, const std::array<ChainStep, 3>& chain,
                  int length) {
  for (int i = length; i-- > 0;) {
    const ChainStep step = chain[static_cast<std::size_t>(i)];
    byte = maps.undo[step.saved][step.readAs][byte];
  }
  return byte;
}

std::string catalogueName(const char* name) {
  if (name[0] == 's') return SpecialTables[0].name;
  std::string out;
  for (const char* step = name; step[0] != '\0' && step[1] != '\0'; step += 2) {
    if (!out.empty()) out += ", ";
    out += codePageName(codePageIndex(step[0]));
    out += "->";
    out += codePageName(codePageIndex(step[1]));
  }
  return out;
}

std::string chainName(int original, const std::array<ChainStep, 3>& chain, int length) {
  std::string out = pageName(original);
  for (int i = 0; i < length; ++i) {
    const ChainStep step = chain[static_cast<std::size_t>(i)];
    out += " read as ";
    out += pageName(step.readAs);
    if (step.saved != original) {
      out += " saved as ";
      out += pageName(step.saved);
    }
  }
  return out;
}

// Prior costs of the pages read directly: a short text that two pages read alike is taken as
// the more common one.
constexpr double kPageCost[kModelCyrillicPageCount] = {0.05, 0.0, 0.1, 0.2, 0.25};
constexpr double kCatalogueCost = 0.3;  // the program's own tables, where the standard ones agree
constexpr double kPairCost = 0.5;       // each further pair of a catalogue chain

// Best first; of two that rate alike, the cheaper, then the one made first.
bool ratesBetter(const ByteCandidate& x, const ByteCandidate& y) {
  if (x.rating != y.rating) return x.rating > y.rating;
  if (x.cost != y.cost) return x.cost < y.cost;
  return x.order < y.order;
}

// The best-rated candidates seen, one for each text they give the sample's upper-half bytes
// (told apart by a 64-bit hash of its characters), at most `capacity` of them (0: all). Of
// candidates giving the same text, which rate alike, the cheaper is kept, then the one made
// first.
// Where each text hash is kept: open addressing with linear probing, grown at half full.
class TextIndex {
 public:
  explicit TextIndex(std::size_t expected) { resize(std::max<std::size_t>(64, 4 * expected)); }
  int find(std::uint64_t key) const {
    for (std::size_t i = home(key);; i = (i + 1) & mask_) {
      if (slots_[i] < 0) return -1;
      if (keys_[i] == key) return slots_[i];
    }
  }
  void insert(std::uint64_t key, int slot) {
    if (2 * (size_ + 1) > keys_.size()) grow();
    std::size_t i = home(key);
    while (slots_[i] >= 0) i = (i + 1) & mask_;
    keys_[i] = key;
    slots_[i] = slot;
    ++size_;
  }
  void erase(std::uint64_t key) {
    std::size_t i = home(key);
    while (keys_[i] != key || slots_[i] < 0) i = (i + 1) & mask_;
    slots_[i] = -1;
    --size_;
    // Move back the entries of the run after the hole that may stand in it.
    for (std::size_t j = (i + 1) & mask_; slots_[j] >= 0; j = (j + 1) & mask_) {
      const std::size_t h = home(keys_[j]);
      const bool between = i <= j ? (h > i && h <= j) : (h > i || h <= j);
      if (between) continue;
      keys_[i] = keys_[j];
      slots_[i] = slots_[j];
      slots_[j] = -1;
      i = j;
    }
  }

 private:
  std::size_t home(std::uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
  }
  void resize(std::size_t size) {
    keys_.assign(size, 0);
    slots_.assign(size, -1);
    mask_ = size - 1;
    size_ = 0;
  }
  void grow() {
    const std::vector<std::uint64_t> keys = keys_;
    const std::vector<int> slots = slots_;
    resize(2 * keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (slots[i] >= 0) insert(keys[i], slots[i]);
  }
  std::vector<std::uint64_t> keys_;
  std::vector<int> slots_;  // -1: empty
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
};

class Shortlist {
 public:
  explicit Shortlist(std::size_t capacity) : capacity_(capacity), byText_(capacity) {
    kept_.reserve(capacity);
    heap_.reserve(capacity);
    place_.reserve(capacity);
  }
  bool full() const { return capacity_ != 0 && kept_.size() >= capacity_; }
  // The rating a candidate must beat to be kept, once the list is full.
  const std::optional<double>& bound(bool prune) const { return prune ? worst_ : kNone; }
  void add(const ByteCandidate& candidate) {
    const int same = byText_.find(candidate.text);
    if (same >= 0) {
      if (!ratesBetter(candidate, kept_[static_cast<std::size_t>(same)])) return;
      kept_[static_cast<std::size_t>(same)] = candidate;  // better: away from the top
      const std::size_t at = place_[static_cast<std::size_t>(same)];
      heap_[at] = entryOf(candidate, same);
      siftDown(at);
      noteWorst();
      return;
    }
    if (full()) {
      const int worst = heap_.front().slot;
      ByteCandidate& kept = kept_[static_cast<std::size_t>(worst)];
      if (!ratesBetter(candidate, kept)) return;
      byText_.erase(kept.text);
      kept = candidate;
      byText_.insert(candidate.text, worst);
      heap_.front() = entryOf(candidate, worst);
      siftDown(0);
    } else {
      const int slot = static_cast<int>(kept_.size());
      kept_.push_back(candidate);
      heap_.push_back(entryOf(candidate, slot));
      place_.push_back(heap_.size() - 1);
      byText_.insert(candidate.text, slot);
      siftUp(heap_.size() - 1);
    }
    noteWorst();
  }
  // The candidates kept, best first.
  // The list is done with then: its candidates are sorted where they are and handed over.
  std::vector<ByteCandidate> sorted() && {
    std::sort(kept_.begin(), kept_.end(), ratesBetter);
    return std::move(kept_);
  }

 private:
  // The heap holds the places in kept_, the worst on top: each parent rates worse than its
  // children. Each place comes with what ratesBetter compares of its candidate, so that the
  // heap is ordered without looking into kept_.
  struct Entry {
    double rating = 0;
    double cost = 0;
    int order = 0;
    int slot = 0;  // the place in kept_
  };
  static Entry entryOf(const ByteCandidate& candidate, int slot) {
    return {candidate.rating, candidate.cost, candidate.order, slot};
  }
  // ratesBetter of the two entries' candidates.
  static bool entryBetter(const Entry& x, const Entry& y) {
    if (x.rating != y.rating) return x.rating > y.rating;
    if (x.cost != y.cost) return x.cost < y.cost;
    return x.order < y.order;
  }
  bool worse(std::size_t x, std::size_t y) const { return entryBetter(heap_[y], heap_[x]); }
  void swapPlaces(std::size_t x, std::size_t y) {
    std::swap(heap_[x], heap_[y]);
    place_[static_cast<std::size_t>(heap_[x].slot)] = x;
    place_[static_cast<std::size_t>(heap_[y].slot)] = y;
  }
  void siftUp(std::size_t at) {
    while (at > 0 && worse(at, (at - 1) / 2)) {
      swapPlaces(at, (at - 1) / 2);
      at = (at - 1) / 2;
    }
  }
  void siftDown(std::size_t at) {
    while (true) {
      std::size_t worst = at;
      const std::size_t left = 2 * at + 1, right = left + 1;
      if (left < heap_.size() && worse(left, worst)) worst = left;
      if (right < heap_.size() && worse(right, worst)) worst = right;
      if (worst == at) return;
      swapPlaces(at, worst);
      at = worst;
    }
  }
  // The worst rating kept, once the list is full.
  void noteWorst() {
    if (full()) worst_ = heap_.front().rating;
  }
  static inline const std::optional<double> kNone{};
  std::size_t capacity_;
  std::optional<double> worst_;
  std::vector<ByteCandidate> kept_;
  std::vector<Entry> heap_;
  std::vector<std::size_t> place_;  // where each place in kept_ stands in heap_
  TextIndex byText_;
};

// A 64-bit hash of `count` values value(k) (characters or bytes) and a seed: four FNV-1a
// streams, each over every fourth value, so that their multiplications run side by side
// rather than one after the other, mixed into one at the end. Equal values give equal hashes;
// texts are told apart by it.
template <typename Value>
std::uint64_t hashText(std::size_t count, const Value& value, std::uint64_t seed) {
  constexpr std::uint64_t kPrime = 1099511628211ull;
  std::uint64_t h0 = 1469598103934665603ull ^ seed;
  std::uint64_t h1 = h0 + 0x9E3779B97F4A7C15ull, h2 = h0 + 0x3C6EF372FE94F82Aull,
                h3 = h0 + 0xDAA66D2C7DDF743Full;
  std::size_t k = 0;
  for (; k + 4 <= count; k += 4) {
    h0 = (h0 ^ static_cast<std::uint64_t>(value(k))) * kPrime;
    h1 = (h1 ^ static_cast<std::uint64_t>(value(k + 1))) * kPrime;
    h2 = (h2 ^ static_cast<std::uint64_t>(value(k + 2))) * kPrime;
    h3 = (h3 ^ static_cast<std::uint64_t>(value(k + 3))) * kPrime;
  }
  for (; k < count; ++k) h0 = (h0 ^ static_cast<std::uint64_t>(value(k))) * kPrime;
  // Each stream's hash through a different odd multiplier, then the bits mixed down.
  std::uint64_t h = h0 * 0xBF58476D1CE4E5B9ull + h1 * 0x94D049BB133111EBull +
                    h2 * 0xD6E8FEB86659FD93ull + h3 * 0xC2B2AE3D27D4EB4Full + count;
  h ^= h >> 31;
  h *= 0x9E3779B97F4A7C15ull;
  h ^= h >> 29;
  return h;
}

// The FNV-1a hash of a chain's partly undone bytes after the seed (the page they were last
// read as), which goes in as a value of its own: folded into the basis, a seed and a first
// byte that differ in the same bits gave two states one hash, and the walk dropped the second.
template <typename Values>
std::uint64_t hashValues(const Values& values, std::uint64_t seed) {
  std::uint64_t h = (1469598103934665603ull ^ seed) * 1099511628211ull;
  for (auto c : values) {
    h ^= static_cast<std::uint64_t>(c);
    h *= 1099511628211ull;
  }
  return h;
}

// The upper-half bytes the sample holds, the most frequent first (a map is rated on them in
// this order, so that one that cannot reach the shortlist is given up early).
struct Present {
  std::vector<int> bytes;
  std::vector<std::int32_t> counts;  // how often each
  // rest[k]: the most the bytes from k on can add to a rating in kRatingUnit, every one of
  // them read as the likeliest character an upper-half byte has in any page.
  std::vector<std::int32_t> rest;
  // restDistinct[k]: the same for a map that gives each byte a character of its own: those
  // characters' ratings are among singleRatings().descending, and the most they can add is
  // the best of them with the largest counts.
  std::vector<std::int32_t> restDistinct;
};

// The prefilter's rating of a byte read in each page: the single-class log-probability of the
// character. Case is left to the full score, since a text in capitals is as good a text as
// one in small letters.
// In 1/256 of a natural-log unit, so that the sums over tens of thousands of maps are
// integer additions.
constexpr double kRatingUnit = 256.0;

// The characters the pages give upper-half bytes: at most this many different ones.
constexpr std::size_t kPageCharacters = kModelPageCount * 128;

struct SingleRatings {
  std::int32_t ofByte[kModelPageCount][256];
  std::int32_t best = 0;  // the highest rating of an upper-half byte in any page
  // The ratings of all the characters upper-half bytes have in the pages, each character
  // once, best first: the first descendingCount of them.
  std::array<std::int32_t, kPageCharacters> descending{};
  std::size_t descendingCount = 0;
};

// A rating in kRatingUnit, rounded half away from zero as std::lround rounds: the products of
// 256 and a float are exact in a double, so adding one half rounds nothing away.
constexpr std::int32_t ratingOf(float logProbability) {
  const double x = kRatingUnit * static_cast<double>(logProbability);
  return x >= 0 ? static_cast<std::int32_t>(x + 0.5) : -static_cast<std::int32_t>(-x + 0.5);
}

constexpr SingleRatings makeSingleRatings() {
  SingleRatings all{};
  const ModelTables& tables = kModelTables;
  for (int p = 0; p < kModelPageCount; ++p)
    for (int b = 0; b < 256; ++b)
      all.ofByte[p][b] = ratingOf(tables.single[modelClass(codeOf(kPageMaps.characters[p][b]))]);
  all.best = all.ofByte[0][0x80];
  for (int p = 0; p < kModelPageCount; ++p)
    for (int b = 0x80; b < 256; ++b) all.best = std::max(all.best, all.ofByte[p][b]);
  // Each character once: the first byte of any page that gives it adds its rating.
  std::array<char32_t, kPageCharacters> seen{};
  std::size_t seenCount = 0;
  for (int p = 0; p < kModelPageCount; ++p)
    for (int b = 0x80; b < 256; ++b) {
      const char32_t c = kPageMaps.characters[p][b];
      bool known = false;
      for (std::size_t i = 0; i < seenCount && !known; ++i) known = seen[i] == c;
      if (known) continue;
      seen[seenCount++] = c;
      // Insert its rating in order, best first.
      const std::int32_t rating = ratingOf(tables.single[modelClass(codeOf(c))]);
      std::size_t at = all.descendingCount++;
      for (; at > 0 && all.descending[at - 1] < rating; --at)
        all.descending[at] = all.descending[at - 1];
      all.descending[at] = rating;
    }
  return all;
}

constexpr SingleRatings kSingleRatings = makeSingleRatings();

const SingleRatings& singleRatings() { return kSingleRatings; }

// std::floor of a value well inside 32 bits, without the library call the plain x86-64
// instruction set needs for it.
constexpr std::int32_t floorOf(double x) {
  const auto whole = static_cast<std::int32_t>(x);  // toward zero
  return static_cast<double>(whole) > x ? whole - 1 : whole;
}
static_assert(floorOf(-2.5) == -3 && floorOf(-3.0) == -3 && floorOf(2.5) == 2 && floorOf(0.0) == 0,
              "floorOf rounds down");

// The rating of the sample's upper-half bytes, the byte of the k-th of them turned into
// bytes[k] and rated by ratingOf, less the cost. With a bound (the rating of the worst
// candidate a full shortlist keeps) it gives up, returning false, once the bytes still to come
// could not lift it above the bound even each read as the likeliest character: such a
// candidate could not enter the shortlist, so the list is the one a full rating makes.
// The sum of the bytes before `start` may be known already: it is then given as `sum`.
template <typename Bytes, typename Rating>
bool rateBytes(const Bytes& bytes, const Rating* ratingOf, bool distinct, double cost,
               const Present& present, const std::optional<double>& bound, double* rating,
               std::size_t start = 0, std::int32_t sum = 0) {
  const std::int32_t* rest = distinct ? present.restDistinct.data() : present.rest.data();
  const std::int32_t* counts = present.counts.data();
  const std::size_t width = present.counts.size();
  // Given up when sum + rest < (bound + cost) in whole units, checked every four bytes. The
  // sums stay far inside 32 bits: a sample has at most a few thousand bytes.
  const std::int32_t needed = bound ? floorOf((*bound + cost) * kRatingUnit) : 0;
  std::size_t k = start;
  for (; k + 4 <= width; k += 4) {
    sum += ratingOf[bytes[k]] * counts[k] + ratingOf[bytes[k + 1]] * counts[k + 1] +
           ratingOf[bytes[k + 2]] * counts[k + 2] + ratingOf[bytes[k + 3]] * counts[k + 3];
    if (bound && sum + rest[k + 4] < needed) return false;
  }
  for (; k < width; ++k) sum += ratingOf[bytes[k]] * counts[k];
  *rating = static_cast<double>(sum) / kRatingUnit - cost;
  return true;
}

// A chain's last undone bytes are finished with each of the four original pages that are not
// the page they were last read as: the four candidates are rated side by side, each byte's four
// ratings in a row. ofRead[e][b]: byte b read in each page other than e; ofUndone[s][q][b]: byte
// b undone one step (saved in s after a reading as q) and then read in each page other than q,
// so that the last step of a three-step chain is rated without its bytes being written out.
constexpr int kLanes = kModelCyrillicPageCount - 1;
// A byte's ratings go in 16 bits each (checked below), so that a row is 8 bytes and the
// rows a sample's bytes pick out lie on half as many cache lines.
using LaneRow = std::array<std::int16_t, kLanes>;

// The original page of lane j when page e is left out.
constexpr int laneOriginal(int excluded, int lane) { return lane < excluded ? lane : lane + 1; }

struct LaneRatings {
  LaneRow ofRead[kModelCyrillicPageCount][256];
  LaneRow ofUndone[kModelCyrillicPageCount][kModelCyrillicPageCount][256];
};

constexpr LaneRatings makeLaneRatings() {
  LaneRatings all{};
  for (int e = 0; e < kModelCyrillicPageCount; ++e)
    for (int b = 0; b < 256; ++b)
      for (int j = 0; j < kLanes; ++j)
        all.ofRead[e][b][static_cast<std::size_t>(j)] =
            static_cast<std::int16_t>(kSingleRatings.ofByte[laneOriginal(e, j)][b]);
  for (int saved = 0; saved < kModelCyrillicPageCount; ++saved)
    for (int readAs = 0; readAs < kModelCyrillicPageCount; ++readAs)
      for (int b = 0; b < 256; ++b)
        for (int j = 0; j < kLanes; ++j)
          all.ofUndone[saved][readAs][b][static_cast<std::size_t>(j)] = static_cast<std::int16_t>(
              kSingleRatings.ofByte[laneOriginal(readAs, j)][kPageMaps.undo[saved][readAs][b]]);
  return all;
}

constexpr LaneRatings kLaneRatings = makeLaneRatings();

// Every rating of a byte in a page fits the 16 bits of a lane.
constexpr bool ratingsFitLanes() {
  for (const auto& page : kSingleRatings.ofByte)
    for (std::int32_t rating : page)
      if (rating < INT16_MIN || rating > INT16_MAX) return false;
  return true;
}
static_assert(ratingsFitLanes(), "a byte's rating fits a 16-bit lane");

const LaneRatings& laneRatings() { return kLaneRatings; }

// rateBytes for the four candidates of one row table at once: false when none of them can
// reach the bound; otherwise every rating is given, also of a lane that could not have.
bool rateLanes(const std::uint8_t* bytes, const LaneRow* ratingOf,
               const std::array<bool, kLanes>& distinct, const std::array<double, kLanes>& cost,
               const Present& present, const std::optional<double>& bound,
               std::array<double, kLanes>& rating) {
  const std::int32_t* counts = present.counts.data();
  const std::size_t width = present.counts.size();
  std::array<const std::int32_t*, kLanes> rest{};
  std::array<std::int32_t, kLanes> needed{};
  for (std::size_t j = 0; j < kLanes; ++j) {
    rest[j] = distinct[j] ? present.restDistinct.data() : present.rest.data();
    needed[j] = bound ? floorOf((*bound + cost[j]) * kRatingUnit) : 0;
  }
  std::array<std::int32_t, kLanes> sum{};
  std::size_t k = 0;
  for (; k + 4 <= width; k += 4) {
    for (std::size_t i = k; i < k + 4; ++i) {
      const LaneRow& row = ratingOf[bytes[i]];
      for (std::size_t j = 0; j < kLanes; ++j) sum[j] += row[j] * counts[i];
    }
    if (bound) {
      bool any = false;
      for (std::size_t j = 0; j < kLanes; ++j) any |= sum[j] + rest[j][k + 4] >= needed[j];
      if (!any) return false;
    }
  }
  for (; k < width; ++k) {
    const LaneRow& row = ratingOf[bytes[k]];
    for (std::size_t j = 0; j < kLanes; ++j) sum[j] += row[j] * counts[k];
  }
  for (std::size_t j = 0; j < kLanes; ++j)
    rating[j] = static_cast<double>(sum[j]) / kRatingUnit - cost[j];
  return true;
}

// Partly undone real chains: for each, the bytes the sample's upper-half bytes have become
// (kept in one buffer, `width` bytes each), the steps undone so far and the page they were
// last read as.
struct ChainLevel {
  std::size_t width = 0;
  std::vector<std::uint8_t> bytes;
  std::vector<std::array<ChainStep, 3>> chains;
  std::vector<int> lastReadAs;
  std::size_t size() const { return lastReadAs.size(); }
  const std::uint8_t* at(std::size_t i) const { return bytes.data() + i * width; }
};

// Where the candidates go: the shortlist, each numbered in the order it was made (whether
// it is kept or given up), so that ties are broken alike with and without the bound.
struct CandidateSink {
  Shortlist& shortlist;
  bool prune = true;
  int made = 0;
  // The hash of the text a candidate gives: the characters character(k) of the sample's
  // upper-half bytes, in the order of Present.
  template <typename Character>
  static std::uint64_t textHash(std::size_t width, const Character& character) {
    return hashText(width, character, 0);
  }
  // A candidate known to fall below the shortlist's bound: numbered, not rated.
  void skip() { ++made; }
  template <typename Bytes, typename Character>
  void add(const ByteCandidate& candidate, const Bytes& bytes, const std::int32_t* ratingOf,
           bool distinct, const Present& present, const Character& character) {
    add(
        candidate.cost, bytes, ratingOf, distinct, present, [&] { return candidate; }, character);
  }
  // Four candidates rated side by side, candidate j made by make(j) only when it is kept.
  // A lane whose reading sends two of the sample's bytes to one character (distinct[j]
  // false) is no candidate.
  template <typename Make, typename Character>
  void addLanes(const std::array<double, kLanes>& cost, const std::uint8_t* bytes,
                const LaneRow* ratingOf, const std::array<bool, kLanes>& distinct,
                const Present& present, const Make& make, const Character& character) {
    const int first = made;
    made += kLanes;
    std::array<double, kLanes> rating{};
    if (!rateLanes(bytes, ratingOf, distinct, cost, present, shortlist.bound(prune), rating))
      return;
    for (std::size_t j = 0; j < kLanes; ++j) {
      if (!distinct[j]) continue;
      const std::optional<double>& bound = shortlist.bound(prune);
      if (bound && rating[j] < *bound) continue;
      ByteCandidate candidate = make(static_cast<int>(j));
      candidate.cost = cost[j];
      candidate.rating = rating[j];
      candidate.order = first + static_cast<int>(j);
      candidate.text = textHash(present.bytes.size(),
                                [&](std::size_t k) { return character(static_cast<int>(j), k); });
      shortlist.add(candidate);
    }
  }
  // The same with the candidate made only when it is kept; the rating of the bytes before
  // `start` may be known already (rateBytes).
  template <typename Bytes, typename Rating, typename Make, typename Character>
  void add(double cost, const Bytes& bytes, const Rating* ratingOf, bool distinct,
           const Present& present, const Make& make, const Character& character,
           std::size_t start = 0, std::int32_t sum = 0) {
    const int order = made++;
    double rating = 0;
    if (!rateBytes(bytes, ratingOf, distinct, cost, present, shortlist.bound(prune), &rating, start,
                   sum))
      return;
    ByteCandidate candidate = make();
    candidate.cost = cost;
    candidate.rating = rating;
    candidate.order = order;
    candidate.text = textHash(present.bytes.size(), character);
    shortlist.add(candidate);
  }
};

// The true undoing of a chain of re-codings gives back each character of the text, so it
// sends two different bytes of the text to two different characters: were both read as c,
// each would be the byte the chain made of c, the same byte. A chain whose undoing sends two
// bytes the sample holds to one character explains no text that can be undone, however
// Russian it makes the text look (the lower-case letters kept and each rare capital turned
// into a common letter that is there already), and is no candidate. Such a chain stays so
// when more steps are undone before it, so a partly undone chain is dropped as soon as it
// sends two bytes to one.
//
// couldMake below drops every such chain already: a byte the step can have written is what
// saving its undoing again gives, so two such bytes that the undoing sent to one byte would
// be one byte. The compiler checks that this holds for every undoing.
constexpr bool madeBytesStayApart() {
  for (int saved = 0; saved < kModelCyrillicPageCount; ++saved)
    for (int readAs = 0; readAs < kModelCyrillicPageCount; ++readAs) {
      bool sentTo[256] = {};
      for (int b = 0; b < 256; ++b) {
        if (!kPageMaps.made[saved][readAs][b]) continue;
        const int to = kPageMaps.undo[saved][readAs][b];
        if (sentTo[to]) return false;
        sentTo[to] = true;
      }
    }
  return true;
}
static_assert(madeBytesStayApart(), "an undoing keeps the bytes its step can write apart");

// The same for the characters a page gives the bytes, for a page that gives two bytes one
// character (the standard pages give every byte its own).
bool pageKeepsApart(const PageMaps& maps, int page, const std::uint8_t* bytes, std::size_t width) {
  if (maps.pageDistinct[page]) return true;
  std::set<char32_t> seen;
  for (std::size_t k = 0; k < width; ++k)
    if (!seen.insert(pageChar(maps, page, bytes[k])).second) return false;
  return true;
}

// Whether a re-coding can have written every byte of a text: a byte that reading as `readAs`
// and saving in `saved` never writes (in KOI8-R read as Windows-1251 and saved as IBM866, the
// IBM866 box drawing, which is where KOI8-R keeps its small letters) shows that the text was
// not made so, however its undoing reads.
bool couldMake(const bool* made, const std::uint8_t* bytes, std::size_t width) {
  for (std::size_t k = 0; k < width; ++k)
    if (!made[bytes[k]]) return false;
  return true;
}

double chainCost(const std::array<ChainStep, 3>& chain, int length, int original, double stepCost) {
  double cost = stepCost * length;
  for (int k = 0; k < length; ++k)
    if (chain[static_cast<std::size_t>(k)].saved != original) cost += 0.5;
  return cost;
}

// The hashes of the chain states kept at one level: open addressing with linear probing,
// room for at least twice the states expected, grown at half full.
class StateHashes {
 public:
  explicit StateHashes(std::size_t expected) {
    std::size_t size = 16;
    while (size < 2 * expected) size *= 2;
    resize(size);
  }
  // False when the hash is there already.
  bool insert(std::uint64_t key) {
    if (2 * (count_ + 1) > keys_.size()) {
      const std::vector<std::uint64_t> keys = keys_;
      const std::vector<char> used = used_;
      resize(2 * keys.size());
      for (std::size_t i = 0; i < keys.size(); ++i)
        if (used[i]) insert(keys[i]);
    }
    std::size_t i = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
    for (; used_[i]; i = (i + 1) & mask_)
      if (keys_[i] == key) return false;
    keys_[i] = key;
    used_[i] = 1;
    ++count_;
    return true;
  }

 private:
  void resize(std::size_t size) {
    keys_.assign(size, 0);
    used_.assign(size, 0);
    mask_ = size - 1;
    count_ = 0;
  }
  std::vector<std::uint64_t> keys_;
  std::vector<char> used_;
  std::size_t mask_ = 0;
  std::size_t count_ = 0;
};

void addChains(const Present& present, double stepCost, CandidateSink& out) {
  const PageMaps& maps = pageMaps();
  const std::size_t width = present.bytes.size();
  ChainLevel level;
  level.width = width;
  for (int saved = 0; saved < kModelCyrillicPageCount; ++saved) {
    for (int b : present.bytes) level.bytes.push_back(static_cast<std::uint8_t>(b));
    std::array<ChainStep, 3> chain{};
    chain[0].saved = static_cast<std::int8_t>(saved);
    level.chains.push_back(chain);
    level.lastReadAs.push_back(saved);  // the input's page, for the first step
  }
  const LaneRatings& lanes = laneRatings();
  auto candidateOf = [&](const std::array<ChainStep, 3>& chain, int length, int original) {
    ByteCandidate candidate;
    candidate.kind = ReadingKind::kPageChain;
    candidate.page = original;
    candidate.chain = chain;
    candidate.chainLength = length;
    candidate.steps = length;
    candidate.cost = chainCost(chain, length, original, stepCost);
    return candidate;
  };
  // Level by level: undo one more step (the steps are found last first), then finish each
  // state with every original page. States that agree on every byte are kept once, and
  // states that hold a byte their last undone step never writes (couldMake) are dropped, and
  // with them those that send two bytes to one (madeBytesStayApart), so every state left
  // gives each of the sample's bytes a byte of its own. The third step is not written out: its
  // candidates are rated through undoneRatings on the bytes of the second level (of those
  // giving the same text, the final choice keeps the simplest).
  std::vector<std::uint8_t> grown(width);
  for (int length = 1; length <= 3; ++length) {
    ChainLevel next;
    next.width = width;
    StateHashes seen(length < 3 ? level.size() * 16 : 0);
    for (std::size_t i = 0; i < level.size(); ++i) {
      const std::uint8_t* bytes = level.at(i);
      for (int saved = 0; saved < kModelCyrillicPageCount; ++saved) {
        if (length == 1 ? saved != level.chains[i][0].saved : saved == level.lastReadAs[i])
          continue;
        for (int readAs = 0; readAs < kModelCyrillicPageCount; ++readAs) {
          if (readAs == saved) continue;
          // Steps are kept first-first: the one undone now goes before the known ones.
          std::array<ChainStep, 3> chain{};
          chain[0] = ChainStep{static_cast<std::int8_t>(readAs), static_cast<std::int8_t>(saved)};
          for (int k = 0; k + 1 < length; ++k)
            chain[static_cast<std::size_t>(k + 1)] = level.chains[i][static_cast<std::size_t>(k)];
          const std::uint8_t* undo = maps.undo[saved][readAs];
          // A chain that passes keeps the bytes apart too (madeBytesStayApart).
          if (!couldMake(maps.made[saved][readAs], bytes, width)) continue;
          if (length == 3) {
            std::array<double, kLanes> cost{};
            std::array<bool, kLanes> distinctLane{};
            for (int j = 0; j < kLanes; ++j) {
              const int original = laneOriginal(readAs, j);
              cost[static_cast<std::size_t>(j)] = chainCost(chain, length, original, stepCost);
              if (!maps.pageDistinct[original])
                for (std::size_t k = 0; k < width; ++k) grown[k] = undo[bytes[k]];
              distinctLane[static_cast<std::size_t>(j)] =
                  pageKeepsApart(maps, original, grown.data(), width);
            }
            out.addLanes(
                cost, bytes, lanes.ofUndone[saved][readAs], distinctLane, present,
                [&](int j) { return candidateOf(chain, length, laneOriginal(readAs, j)); },
                [&](int j, std::size_t k) {
                  return pageChar(maps, laneOriginal(readAs, j), undo[bytes[k]]);
                });
            continue;
          }
          for (std::size_t k = 0; k < width; ++k) grown[k] = undo[bytes[k]];
          const std::uint64_t h = hashValues(grown, static_cast<std::uint64_t>(readAs));
          if (!seen.insert(h)) continue;
          next.bytes.insert(next.bytes.end(), grown.begin(), grown.end());
          next.chains.push_back(chain);
          next.lastReadAs.push_back(readAs);
        }
      }
    }
    for (std::size_t i = 0; i < next.size(); ++i) {
      const int readAs = next.lastReadAs[i];
      std::array<double, kLanes> cost{};
      std::array<bool, kLanes> distinctLane{};
      for (int j = 0; j < kLanes; ++j) {
        const int original = laneOriginal(readAs, j);
        cost[static_cast<std::size_t>(j)] = chainCost(next.chains[i], length, original, stepCost);
        distinctLane[static_cast<std::size_t>(j)] =
            pageKeepsApart(maps, original, next.at(i), width);
      }
      const std::uint8_t* bytes = next.at(i);
      out.addLanes(
          cost, bytes, lanes.ofRead[readAs], distinctLane, present,
          [&](int j) { return candidateOf(next.chains[i], length, laneOriginal(readAs, j)); },
          [&](int j, std::size_t k) { return pageChar(maps, laneOriginal(readAs, j), bytes[k]); });
    }
    if (length < 3) level = std::move(next);
  }
}

// How many of the sample's upper-half bytes (the most frequent) a three-pair chain of the
// catalogue is screened on before it is rated.
constexpr std::size_t kScreenedBytes = 16;

// The pairs xy side by side, in lane 5x + y, padded to a whole number of vector registers.
constexpr int kPairLanes = 32;
static_assert(kPairLanes >= kCodePageCount * kCodePageCount, "a lane for every pair");

// The lowest rating a byte read as IBM866 has: the screen's lanes hold ratings in 16 bits.
constexpr std::int32_t lowestCp866Rating() {
  std::int32_t lowest = 0;
  for (int b = 0x80; b < 256; ++b)
    lowest = std::min(lowest, kSingleRatings.ofByte[kModelIbm866][b]);
  return lowest;
}
static_assert(lowestCp866Rating() >= INT16_MIN, "a rating fits a 16-bit lane");

// The catalogue's chains as the model walks them: the map of each pair of code pages (read a
// byte as page x, write its character in page y) and, for each, the ratings of the bytes it
// writes read as IBM866, by the byte it reads. Made once per process from the constant tables.
struct CatalogueMaps {
  HighMap pair[kCodePageCount][kCodePageCount];
  // In 16 bits, so that the ratings a sample's bytes pick out lie on fewer cache lines.
  std::int16_t through[kCodePageCount][kCodePageCount][256];
  // byLane[b - 0x80][5x + y]: through[x][y][b], all the pairs of one byte side by side.
  alignas(16) std::int16_t byLane[kHighMapSize][kPairLanes];
  // characters[x][y][b - 0x80]: the character of the byte the pair writes, read as IBM866.
  char16_t characters[kCodePageCount][kCodePageCount][kHighMapSize];
};

#if GLIFON_MODEL_VECTOR
// sumLanes below with AVX2, sixteen lanes a register. The interleaving works within each half
// of a register: after it, the sums of one register of pairs stand as lanes 0-3 and 8-11 (from
// the low words) and 4-7 and 12-15 (from the high words), and are put back in order at the end.
__attribute__((target("avx2"))) void sumLanesWide(const CatalogueMaps& maps,
                                                  const std::uint8_t* values,
                                                  const std::int32_t* counts, std::size_t count,
                                                  std::array<std::int32_t, kPairLanes>& sums) {
  constexpr int kVectors = kPairLanes / 16;
  __m256i low[kVectors];
  __m256i high[kVectors];
  for (int v = 0; v < kVectors; ++v) low[v] = high[v] = _mm256_setzero_si256();
  for (std::size_t k = 0; k < count; k += 2) {
    const bool pair = k + 1 < count;
    const auto* a = reinterpret_cast<const __m256i*>(maps.byLane[values[k] - 0x80]);
    const auto* b = reinterpret_cast<const __m256i*>(maps.byLane[pair ? values[k + 1] - 0x80 : 0]);
    const std::uint32_t second = pair ? static_cast<std::uint32_t>(counts[k + 1]) : 0;
    const __m256i weights = _mm256_set1_epi32(
        static_cast<int>((static_cast<std::uint32_t>(counts[k]) & 0xFFFFu) | (second << 16)));
    for (int v = 0; v < kVectors; ++v) {
      const __m256i x = _mm256_loadu_si256(a + v);
      const __m256i y = _mm256_loadu_si256(b + v);
      low[v] = _mm256_add_epi32(low[v], _mm256_madd_epi16(_mm256_unpacklo_epi16(x, y), weights));
      high[v] = _mm256_add_epi32(high[v], _mm256_madd_epi16(_mm256_unpackhi_epi16(x, y), weights));
    }
  }
  for (int v = 0; v < kVectors; ++v) {
    auto* at = reinterpret_cast<__m256i*>(sums.data() + 16 * v);
    _mm256_storeu_si256(at, _mm256_permute2x128_si256(low[v], high[v], 0x20));
    _mm256_storeu_si256(at + 1, _mm256_permute2x128_si256(low[v], high[v], 0x31));
  }
}
#endif

// The sums over the first `count` bytes of values of each byte's lanes times the byte's count:
// the screened ratings of every last pair at once. Exact in 32 bits for the counts that
// screenable allows. `wide`: the processor has AVX2.
void sumLanes(const CatalogueMaps& maps, const std::uint8_t* values, const std::int32_t* counts,
              std::size_t count, std::array<std::int32_t, kPairLanes>& sums, bool wide) {
#if GLIFON_MODEL_VECTOR
  if (wide) {
    sumLanesWide(maps, values, counts, count, sums);
    return;
  }
  // Two bytes at a time: their lanes interleaved, each pair of 16-bit ratings multiplied by the
  // two counts and added into one 32-bit lane (pmaddwd).
  constexpr int kVectors = kPairLanes / 8;
  __m128i acc[2 * kVectors];
  for (__m128i& a : acc) a = _mm_setzero_si128();
  for (std::size_t k = 0; k < count; k += 2) {
    const bool pair = k + 1 < count;
    const auto* a = reinterpret_cast<const __m128i*>(maps.byLane[values[k] - 0x80]);
    const auto* b = reinterpret_cast<const __m128i*>(maps.byLane[pair ? values[k + 1] - 0x80 : 0]);
    const std::uint32_t second = pair ? static_cast<std::uint32_t>(counts[k + 1]) : 0;
    const __m128i weights = _mm_set1_epi32(
        static_cast<int>((static_cast<std::uint32_t>(counts[k]) & 0xFFFFu) | (second << 16)));
    for (int v = 0; v < kVectors; ++v) {
      const __m128i x = _mm_load_si128(a + v);
      const __m128i y = _mm_load_si128(b + v);
      acc[2 * v] = _mm_add_epi32(acc[2 * v], _mm_madd_epi16(_mm_unpacklo_epi16(x, y), weights));
      acc[2 * v + 1] =
          _mm_add_epi32(acc[2 * v + 1], _mm_madd_epi16(_mm_unpackhi_epi16(x, y), weights));
    }
  }
  for (int v = 0; v < 2 * kVectors; ++v)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums.data() + 4 * v), acc[v]);
#else
  static_cast<void>(wide);
  sums.fill(0);
  for (std::size_t k = 0; k < count; ++k) {
    const std::int16_t* row = maps.byLane[values[k] - 0x80];
    for (std::size_t lane = 0; lane < kPairLanes; ++lane)
      sums[lane] += std::int32_t{row[lane]} * counts[k];
  }
#endif
}

constexpr CatalogueMaps makeCatalogueMaps() {
  CatalogueMaps all{};
  const std::int32_t* ofCp866 = kSingleRatings.ofByte[kModelIbm866];
  for (int x = 0; x < kCodePageCount; ++x)
    for (int y = 0; y < kCodePageCount; ++y) {
      const HighMap& from = CodeTables[static_cast<std::size_t>(x)].fromPage;
      const HighMap& to = CodeTables[static_cast<std::size_t>(y)].toPage;
      HighMap& map = all.pair[x][y];
      for (int k = 0; k < kHighMapSize; ++k)
        map[static_cast<std::size_t>(k)] = highMapAt(to, from[static_cast<std::size_t>(k)]);
      map[kHighMapSize] = 0;
      for (int b = 0x80; b < 256; ++b) {
        all.through[x][y][b] = static_cast<std::int16_t>(ofCp866[highMapAt(map, b)]);
        all.byLane[b - 0x80][kCodePageCount * x + y] = all.through[x][y][b];
        all.characters[x][y][b - 0x80] =
            static_cast<char16_t>(kPageMaps.characters[kModelIbm866][highMapAt(map, b)]);
      }
    }
  return all;
}

// Built by the compiler: the maps are read-only data of the program, not built or cleared at
// every start of the second detector.
constexpr CatalogueMaps kCatalogueMaps = makeCatalogueMaps();

const CatalogueMaps& catalogueMaps() { return kCatalogueMaps; }

// The pairs that may follow a chain's second pair xy (forEachNextPair, in its order), each
// with its lane of the screen and the wrong readings it adds to the chain's: its reading
// when it is not the page the bytes were then in (x), and when it is not cp866 (page 0).
struct NextPair {
  std::uint8_t x = 0, y = 0, lane = 0, wrong = 0;
};
struct NextPairs {
  int count = 0;
  std::array<NextPair, kCodePageCount * kCodePageCount> pairs{};
  // The same by lane: the lanes that hold a next pair (bit 5x + y), the place of each in
  // pairs (in lane order, as forEachNextPair walks them) and the wrong readings it adds, the
  // lanes of 1 and of 2 of them as masks of whole 32-bit lanes for the screen.
  std::uint32_t lanes = 0;
  std::array<std::uint8_t, kPairLanes> place{};
  alignas(16) std::array<std::int32_t, kPairLanes> oneWrong{};
  alignas(16) std::array<std::int32_t, kPairLanes> twoWrong{};
};
using NextPairTable = std::array<std::array<NextPairs, kCodePageCount>, kCodePageCount>;

constexpr NextPairTable makeNextPairs() {
  NextPairTable all{};
  for (int x = 0; x < kCodePageCount; ++x)
    for (int y = 0; y < kCodePageCount; ++y) {
      NextPairs& next = all[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
      forEachNextPair(kCodePageCount, x, y, [&](int x2, int y2) {
        NextPair& pair = next.pairs[static_cast<std::size_t>(next.count++)];
        pair.x = static_cast<std::uint8_t>(x2);
        pair.y = static_cast<std::uint8_t>(y2);
        pair.lane = static_cast<std::uint8_t>(kCodePageCount * x2 + y2);
        pair.wrong = static_cast<std::uint8_t>((y != x2) + (y2 != 0));
        next.lanes |= std::uint32_t{1} << pair.lane;
        next.place[pair.lane] = static_cast<std::uint8_t>(next.count - 1);
        next.oneWrong[pair.lane] = pair.wrong == 1 ? -1 : 0;
        next.twoWrong[pair.lane] = pair.wrong == 2 ? -1 : 0;
      });
    }
  return all;
}

// The lanes follow the order of the pairs, so that walking the lanes upward walks the pairs
// in their order.
constexpr bool nextPairsInLaneOrder(const NextPairTable& table) {
  for (const auto& row : table)
    for (const NextPairs& next : row)
      for (int i = 1; i < next.count; ++i)
        if (next.pairs[static_cast<std::size_t>(i - 1)].lane >=
            next.pairs[static_cast<std::size_t>(i)].lane)
          return false;
  return true;
}

constexpr NextPairTable kNextPairs = makeNextPairs();
static_assert(nextPairsInLaneOrder(kNextPairs), "the next pairs of a pair are in lane order");

// The lanes of next whose screened sum reaches the least sum of its number of wrong steps
// (least[wrong + the pair's own wrong readings]): the next pairs the screen lets through.
std::uint32_t screenLanes(const NextPairs& next, const std::array<std::int32_t, kPairLanes>& sums,
                          const std::int32_t* least, int wrong) {
#if GLIFON_MODEL_VECTOR
  const __m128i least0 = _mm_set1_epi32(least[wrong]);
  const __m128i oneMore = _mm_xor_si128(least0, _mm_set1_epi32(least[wrong + 1]));
  const __m128i twoMore = _mm_xor_si128(least0, _mm_set1_epi32(least[wrong + 2]));
  std::uint32_t below = 0;
  for (int v = 0; v < kPairLanes / 4; ++v) {
    const __m128i one = _mm_load_si128(reinterpret_cast<const __m128i*>(next.oneWrong.data()) + v);
    const __m128i two = _mm_load_si128(reinterpret_cast<const __m128i*>(next.twoWrong.data()) + v);
    const __m128i needed = _mm_xor_si128(
        least0, _mm_or_si128(_mm_and_si128(one, oneMore), _mm_and_si128(two, twoMore)));
    const __m128i sum = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums.data()) + v);
    below |=
        static_cast<std::uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(needed, sum))))
        << (4 * v);
  }
  return next.lanes & ~below;
#else
  std::uint32_t passed = 0;
  for (int i = 0; i < next.count; ++i) {
    const NextPair& pair = next.pairs[static_cast<std::size_t>(i)];
    if (sums[pair.lane] >= least[wrong + pair.wrong]) passed |= std::uint32_t{1} << pair.lane;
  }
  return passed;
#endif
}

// The number of two-pair chains over the five code pages.
constexpr std::size_t kTwoPairChains = [] {
  std::size_t count = 0;
  forEachTwoPairChain(kCodePageCount, [&](int, int, int, int) { ++count; });
  return count;
}();

// The code page of each letter of kCodePageLetters.
constexpr std::array<std::uint8_t, 256> kLetterIndex = [] {
  std::array<std::uint8_t, 256> all{};
  for (int i = 0; i < kCodePageCount; ++i)
    all[static_cast<unsigned char>(kCodePageLetters[i])] = static_cast<std::uint8_t>(i);
  return all;
}();

// The pair map of two letters of a decode's name.
const HighMap& pairOfLetters(const CatalogueMaps& maps, const char* letters) {
  return maps.pair[kLetterIndex[static_cast<unsigned char>(letters[0])]]
                  [kLetterIndex[static_cast<unsigned char>(letters[1])]];
}

// The map of a catalogue decode by its name (decode_catalogue.h): the special table's, or its
// pairs' maps one after the other, as the catalogue composes them.
HighMap catalogueMap(const char* name) {
  if (name[0] == 's')
    return SpecialTables[static_cast<std::size_t>(static_cast<unsigned char>(name[1]))].map;
  const CatalogueMaps& maps = catalogueMaps();
  HighMap map = pairOfLetters(maps, name);
  for (const char* step = name + 2; step[0] != '\0' && step[1] != '\0'; step += 2) {
    const HighMap& next = pairOfLetters(maps, step);
    for (int k = 0; k < kHighMapSize; ++k)
      map[static_cast<std::size_t>(k)] = highMapAt(next, map[static_cast<std::size_t>(k)]);
    map[kHighMapSize] = 0;
  }
  return map;
}

// Every decode of the catalogue over the five code pages, in the catalogue's order (the
// special decodes, then the chains of one, two and three pairs, each block walked by the
// catalogue's own enumeration, decode_catalogue.h), numbered by that order; made as they are
// rated, so that no catalogue is stored. A chain is rated on the bytes the sample's bytes become
// through its pairs; a three-pair chain through its last pair's ratings, on the bytes its
// two-pair prefix makes, worked out once for the nineteen chains that share it.
// to[k] = the byte map makes of from[k], for `width` bytes.
template <typename Byte>
void mapBytes(const HighMap& map, const Byte* from, std::size_t width, std::uint8_t* to) {
  const unsigned char* upper = map.data();
  for (std::size_t k = 0; k < width; ++k) to[k] = upper[from[k] - 0x80];
}

void addCatalogue(const Present& present, double stepCost, CandidateSink& out) {
  const std::int32_t* ofCp866 = singleRatings().ofByte[kModelIbm866];
  // The catalogue's maps are permutations of the upper half.
  const PageMaps& maps = pageMaps();
  const bool cp866Distinct = maps.pageDistinct[kModelIbm866];
  const CatalogueMaps& pairs = catalogueMaps();
  const std::size_t width = present.bytes.size();
  std::vector<std::uint8_t> values(width);
  // The bytes being rated: values, or a two-pair chain's kept bytes.
  const std::uint8_t* current = values.data();
  // The cost of a chain by its pairs and the wrong steps it undoes.
  double chainCosts[4][4] = {};
  for (int length = 1; length <= 3; ++length)
    for (int steps = 0; steps <= 3; ++steps)
      chainCosts[length][steps] =
          kCatalogueCost + stepCost * steps + kPairCost * (static_cast<double>(length) - 1);
  int position = 0;
  char name[kDecodeNameSize] = {};
  // Rates the entry at `position` named `name` on the bytes in `current` through `ratings`
  // (the sum of those before `start` known already); the candidate is made only when it is
  // kept.
  auto rate = [&](const char* entryName, double cost, int steps, const auto* ratings,
                  const auto& character, std::size_t start = 0, std::int32_t sum = 0) {
    const int entry = position++;
    out.add(
        cost, current, ratings, cp866Distinct, present,
        [&] {
          ByteCandidate candidate;
          candidate.kind = ReadingKind::kCatalogue;
          candidate.entry = entry;
          std::memcpy(candidate.name, entryName, kDecodeNameSize);
          candidate.steps = steps;
          candidate.cost = cost;
          return candidate;
        },
        character, start, sum);
  };
  auto asValues = [&](std::size_t k) { return pageChar(maps, kModelIbm866, current[k]); };
  for (int index = 0; index < kSpecialTableCount; ++index) {
    const char special[kDecodeNameSize] = {'s', static_cast<char>(index % 256),
                                           static_cast<char>(index / 256)};
    const HighMap& map = SpecialTables[static_cast<std::size_t>(index)].map;
    mapBytes(map, present.bytes.data(), width, values.data());
    rate(special, stepCost, 1, ofCp866, asValues);
  }
  // The wrong steps a chain undoes: the cp866 text was read as y_n and written as x_n, then
  // read as y_(n-1) and written as x_(n-1), and so on; a reading is wrong when it is not the
  // page the bytes were then in: y_n is not cp866 (page 0), y_k is not x_(k+1).
  const int n = kCodePageCount;
  forEachFirstPair(n, [&](int x1, int y1) {
    name[0] = kCodePageLetters[x1];
    name[1] = kCodePageLetters[y1];
    const HighMap& map = pairs.pair[x1][y1];
    mapBytes(map, present.bytes.data(), width, values.data());
    const int steps = (y1 != 0);
    rate(name, chainCosts[1][steps], steps, ofCp866, asValues);
  });
  // The two-pair chains in the catalogue's order, their bytes in `current` and `name` set for
  // each: once for their own block, once for the three-pair chains. The bytes are worked out
  // the first time and kept for the second.
  const std::unique_ptr<std::uint8_t[]> prefixBytes(new std::uint8_t[kTwoPairChains * width]);
  bool prefixBytesKept = false;
  // The bytes of the chain's first pair, for the first pair they were last made for.
  std::vector<std::uint8_t> firstBytes(width);
  int firstPair = -1;
  auto walkTwoPairs = [&](const auto& visit) {
    std::size_t prefix = 0;
    forEachTwoPairChain(n, [&](int x1, int y1, int x2, int y2) {
      name[0] = kCodePageLetters[x1];
      name[1] = kCodePageLetters[y1];
      name[2] = kCodePageLetters[x2];
      name[3] = kCodePageLetters[y2];
      std::uint8_t* kept = prefixBytes.get() + prefix++ * width;
      if (!prefixBytesKept) {
        if (firstPair != n * x1 + y1) {
          firstPair = n * x1 + y1;
          mapBytes(pairs.pair[x1][y1], present.bytes.data(), width, firstBytes.data());
        }
        mapBytes(pairs.pair[x2][y2], firstBytes.data(), width, kept);
      }
      current = kept;
      visit(x2, y2, static_cast<int>(y1 != x2));
    });
    prefixBytesKept = true;
  };
  walkTwoPairs([&](int, int y2, int wrong) {
    const int steps = wrong + (y2 != 0);
    rate(name, chainCosts[2][steps], steps, ofCp866, asValues);
  });
  // A three-pair chain is rated only when it may reach the shortlist. Its rating of the first
  // bytes (the most frequent) is worked out for all the last pairs of a prefix at once, and
  // with the most the other bytes can add (as rateBytes bounds them) it shows the chains that
  // fall below the shortlist's bound whatever their other bytes; these are not rated, since
  // rateBytes would give them up and they could not enter the list. The bound only rises, so
  // one taken before the prefix's chains holds for each of them.
  const std::size_t screened = std::min(width, kScreenedBytes);
  const bool wide = cpuFeatures().avx2;
  const std::int32_t screenRest = (cp866Distinct ? present.restDistinct : present.rest)[screened];
  // The counts, too, go in 16 bits, and are small enough (as in a sample of 4 KiB, short of
  // one byte 4096 times) for the screened sums, each of at most kScreenedBytes products of a
  // rating of 16 bits and a count, to stay inside 32 bits.
  const bool screenable =
      width == 0 || present.counts[0] <= 65535 / static_cast<std::int32_t>(kScreenedBytes);
  walkTwoPairs([&](int x2, int y2, int wrong) {
    std::int32_t least[4] = {};  // by the wrong steps: the screened sum a chain must reach
    std::array<std::int32_t, kPairLanes> sums;
    const std::optional<double> bound =
        screenable ? out.shortlist.bound(out.prune) : std::optional<double>{};
    if (bound) {
      sumLanes(pairs, current, present.counts.data(), screened, sums, wide);
      for (int steps = 0; steps <= 3; ++steps)
        least[steps] = floorOf((*bound + chainCosts[3][steps]) * kRatingUnit) - screenRest;
    }
    // The chains of this prefix are numbered in their order whether rated or not: the i-th
    // of them is entry (and candidate) first + i.
    const NextPairs& next = kNextPairs[x2][y2];
    const int firstEntry = position;
    const int firstMade = out.made;
    for (std::uint32_t lanes = bound ? screenLanes(next, sums, least, wrong) : next.lanes;
         lanes != 0; lanes &= lanes - 1) {
      const int i = next.place[static_cast<std::size_t>(__builtin_ctz(lanes))];
      const NextPair& pair = next.pairs[static_cast<std::size_t>(i)];
      const int steps = wrong + pair.wrong;
      const std::int32_t sum = bound ? sums[pair.lane] : 0;
      position = firstEntry + i;
      out.made = firstMade + i;
      name[4] = kCodePageLetters[pair.x];
      name[5] = kCodePageLetters[pair.y];
      const char16_t* characters = pairs.characters[pair.x][pair.y];
      // A chain that passed the screen goes on from the screened bytes' sum.
      rate(
          name, chainCosts[3][steps], steps, pairs.through[pair.x][pair.y],
          [&](std::size_t k) { return static_cast<char32_t>(characters[current[k] - 0x80]); },
          bound ? screened : 0, sum);
    }
    position = firstEntry + next.count;
    out.made = firstMade + next.count;
    name[4] = name[5] = '\0';
  });
}

// The character each upper-half byte becomes under an 8-bit candidate.
std::array<char32_t, 128> upperHalfOf(const ByteCandidate& candidate) {
  const PageMaps& maps = pageMaps();
  std::array<char32_t, 128> upper{};
  switch (candidate.kind) {
    case ReadingKind::kPage:
      for (int b = 0x80; b <= 0xFF; ++b)
        upper[static_cast<std::size_t>(b - 0x80)] = pageChar(maps, candidate.page, b);
      break;
    case ReadingKind::kPageChain:
      for (int b = 0x80; b <= 0xFF; ++b)
        upper[static_cast<std::size_t>(b - 0x80)] = pageChar(
            maps, candidate.page, undoChainByte(maps, b, candidate.chain, candidate.chainLength));
      break;
    case ReadingKind::kCatalogue: {
      const HighMap map = catalogueMap(candidate.name);
      for (int b = 0x80; b <= 0xFF; ++b)
        upper[static_cast<std::size_t>(b - 0x80)] = pageChar(maps, kModelIbm866, highMapAt(map, b));
      break;
    }
    default:
      break;
  }
  return upper;
}

// Hands put(b, page, byte) each upper-half byte b the sample holds, in the order of Present,
// with the byte it becomes under an 8-bit candidate and the page that byte is read as.
template <typename Put>
void forEachPresentByte(const ByteCandidate& candidate, const Present& present, Put put) {
  if (candidate.kind == ReadingKind::kCatalogue) {
    std::array<const HighMap*, 3> steps{};
    std::size_t count = 0;
    if (candidate.name[0] == 's') {
      steps[count++] =
          &SpecialTables[static_cast<std::size_t>(static_cast<unsigned char>(candidate.name[1]))]
               .map;
    } else {
      const CatalogueMaps& pairs = catalogueMaps();
      for (const char* step = candidate.name; step[0] != '\0' && step[1] != '\0'; step += 2)
        steps[count++] = &pairOfLetters(pairs, step);
    }
    // The maps one after the other, by how many there are.
    switch (count) {
      case 1:
        for (int b : present.bytes) put(b, kModelIbm866, highMapAt(*steps[0], b));
        break;
      case 2:
        for (int b : present.bytes)
          put(b, kModelIbm866, highMapAt(*steps[1], highMapAt(*steps[0], b)));
        break;
      default:
        for (int b : present.bytes)
          put(b, kModelIbm866, highMapAt(*steps[2], highMapAt(*steps[1], highMapAt(*steps[0], b))));
        break;
    }
    return;
  }
  const PageMaps& maps = pageMaps();
  for (int b : present.bytes) {
    put(b, candidate.page,
        candidate.kind == ReadingKind::kPageChain
            ? undoChainByte(maps, b, candidate.chain, candidate.chainLength)
            : b);
  }
}

// The same as upperHalfOf for the upper-half bytes the sample holds only; the others stay 0.
std::array<char32_t, 128> presentHalfOf(const ByteCandidate& candidate, const Present& present) {
  if (candidate.kind == ReadingKind::kCatalogue && candidate.name[0] == 's')
    return upperHalfOf(candidate);
  const PageMaps& maps = pageMaps();
  std::array<char32_t, 128> upper{};
  forEachPresentByte(candidate, present, [&](int b, int page, int byte) {
    upper[static_cast<std::size_t>(b - 0x80)] = pageChar(maps, page, byte);
  });
  return upper;
}

// The model code of each byte read as each page, and of each byte read as IBM866 after a
// catalogue decode: codeOf of the characters pageChar gives, looked up.
struct PageCodes {
  std::uint8_t ofByte[kModelPageCount][256];
};

constexpr PageCodes makePageCodes() {
  PageCodes all{};
  for (int p = 0; p < kModelPageCount; ++p)
    for (int b = 0; b < 256; ++b) all.ofByte[p][b] = codeOf(kPageMaps.characters[p][b]);
  return all;
}

constexpr PageCodes kPageCodes = makePageCodes();

// The model codes of the characters an 8-bit candidate gives the sample's upper-half bytes,
// in the order of Present, appended to out: codeOf of what presentHalfOf gives them.
void appendPresentCodes(const ByteCandidate& candidate, const Present& present,
                        std::vector<std::uint8_t>& out) {
  const std::size_t start = out.size();
  out.resize(start + present.bytes.size());
  std::uint8_t* at = out.data() + start;
  forEachPresentByte(candidate, present,
                     [&](int, int page, int byte) { *at++ = kPageCodes.ofByte[page][byte]; });
}

// The reading of an 8-bit candidate, its score not yet set.
Reading readingOf(const ByteCandidate& candidate, const std::array<char32_t, 128>& upperHalf) {
  Reading reading;
  reading.kind = candidate.kind;
  reading.steps = candidate.steps;
  reading.cost = candidate.cost;
  reading.upperHalf = upperHalf;
  switch (candidate.kind) {
    case ReadingKind::kPage:
      reading.name = pageName(candidate.page);
      break;
    case ReadingKind::kPageChain:
      reading.name = chainName(candidate.page, candidate.chain, candidate.chainLength);
      break;
    case ReadingKind::kCatalogue:
      reading.decodeName = candidate.name;
      reading.name = catalogueName(candidate.name);
      reading.cp866Map = catalogueMap(candidate.name);
      break;
    default:
      break;
  }
  return reading;
}

std::array<std::uint8_t, 256> codesOf(const std::array<char32_t, 128>& upperHalf) {
  std::array<std::uint8_t, 256> codes{};
  for (int b = 0; b < 0x80; ++b)
    codes[static_cast<std::size_t>(b)] = codeOf(static_cast<char32_t>(b));
  for (int k = 0; k < 128; ++k)
    codes[static_cast<std::size_t>(0x80 + k)] = codeOf(upperHalf[static_cast<std::size_t>(k)]);
  return codes;
}

ModelFit scoreBytes(std::string_view sample, const std::array<char32_t, 128>& upperHalf) {
  const std::array<std::uint8_t, 256> codes = codesOf(upperHalf);
  PairScorer scorer;
  for (char c : sample) scorer.add(codes[static_cast<unsigned char>(c)]);
  return scorer.finish();
}

// The sample as its distinct runs of three bytes (with two spaces before it and one after),
// each with its count: every 8-bit reading is scored on these rather than byte by byte. The
// runs of three ASCII bytes read alike in every reading, so their part is worked out once.
struct SampleTriples {
  std::vector<std::uint32_t> keys;  // b2 << 16 | b1 << 8 | b
  std::vector<std::int32_t> counts;
  double asciiPart = 0;
  std::size_t characters = 0;
};

// Sorts runs of three bytes (24-bit keys) into ascending order: a radix sort of three passes,
// a byte a pass, the lowest first. The order is the one std::sort gives, for a few thousand
// keys in a fraction of its time.
void sortRuns(std::vector<std::uint32_t>& keys) {
  std::vector<std::uint32_t> other(keys.size());
  for (int shift = 0; shift <= 16; shift += 8) {
    std::array<std::uint32_t, 257> start{};
    for (std::uint32_t key : keys) ++start[((key >> shift) & 0xFFu) + 1];
    for (std::size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
    for (std::uint32_t key : keys) other[start[(key >> shift) & 0xFFu]++] = key;
    keys.swap(other);
  }
}

SampleTriples sampleTriples(std::string_view sample) {
  SampleTriples triples;
  std::vector<std::uint32_t> all;
  all.reserve(sample.size() + 1);
  std::uint32_t window = (0x20u << 8) | 0x20u;
  auto push = [&](unsigned char b) {
    window = ((window << 8) | b) & 0xFFFFFFu;
    all.push_back(window);
  };
  for (char c : sample) push(static_cast<unsigned char>(c));
  push(' ');
  sortRuns(all);
  const ModelTables& tables = modelTables();
  for (std::size_t i = 0; i < all.size();) {
    std::size_t j = i;
    while (j < all.size() && all[j] == all[i]) ++j;
    const std::uint32_t key = all[i];
    if ((key & 0x808080u) == 0) {
      triples.asciiPart += static_cast<double>(j - i) * PairScorer::term(tables, codeOf(key >> 16),
                                                                         codeOf((key >> 8) & 0xFF),
                                                                         codeOf(key & 0xFF));
    } else {
      triples.keys.push_back(key);
      triples.counts.push_back(static_cast<std::int32_t>(j - i));
    }
    i = j;
  }
  triples.characters = sample.size();
  return triples;
}

// scoreBytes from the sample's triples (the tests check the two agree), by the model code of
// each byte (only those of the bytes the sample holds are read).
ModelFit scoreTriples(const SampleTriples& triples, const std::array<std::uint8_t, 256>& codes) {
  const ModelTables& tables = modelTables();
  // PairScorer::term summed apart: the letter triples in whole hundredths, the rest as is.
  std::int64_t hundredths = 0;
  double sum = triples.asciiPart;
  for (std::size_t i = 0; i < triples.keys.size(); ++i) {
    const std::uint32_t key = triples.keys[i];
    const std::uint8_t code2 = codes[key >> 16], code1 = codes[(key >> 8) & 0xFF],
                       code = codes[key & 0xFF];
    // PairScorer::term's tests, from kTermInfo.
    const unsigned i2 = kTermInfo[code2], i1 = kTermInfo[code1], i0 = kTermInfo[code];
    const int c1 = modelClass(code1), cls = modelClass(code);
    const std::int32_t count = triples.counts[i];
    if (followsLoneCapital(i2, i1, i0))
      sum += count * static_cast<double>(tables.lone[cls]);
    else if ((i2 & i1 & i0 & 4) != 0)
      hundredths += static_cast<std::int64_t>(count) *
                    tables.triple[kModelTripleClasses * modelClass(code2) + c1][cls];
    else
      sum += count * static_cast<double>(tables.pair[c1][cls]);
    if ((i0 & 3) != 0)
      sum += count * static_cast<double>(tables.caseOf[3 * (i2 & 3) + (i1 & 3)][(i0 & 3) - 1]);
  }
  ModelFit fit;
  fit.logLikelihood = sum + 0.01 * static_cast<double>(hundredths);
  fit.characters = triples.characters;
  return fit;
}

ModelFit scoreCodes(const std::u32string& text) {
  PairScorer scorer;
  for (char32_t c : text) scorer.add(codeOf(c));
  return scorer.finish();
}

void setConfidence(std::vector<Reading>& readings, std::size_t characters, bool ascii,
                   double scale) {
  std::sort(readings.begin(), readings.end(),
            [](const Reading& a, const Reading& b) { return a.score > b.score; });
  if (ascii) {
    readings.front().confidence = 1.0;
    return;
  }
  const double top = readings.front().score;
  double total = 0;
  for (const Reading& r : readings) total += exponential((r.score - top) / scale);
  const double mean = readings.front().logLikelihood / static_cast<double>(characters + 1);
  const double fit =
      std::clamp((mean - kModelFitFloor) / (kModelFitFull - kModelFitFloor), 0.0, 1.0);
  for (Reading& r : readings) r.confidence = fit * exponential((r.score - top) / scale) / total;
}

// Readings that give the sample nearly the text the best one gives (at most one upper-half
// character in 25 differs, in a text of 25 or more; a capital at the start of a sentence, say)
// are the same answer for the reader: their share of the confidence is counted with the best
// one's, and they show 0.
// They keep their places in the ranking, since such a reading is now and then the right one.
void poolNearCopies(std::vector<Reading>& readings, const Present& present) {
  auto eightBit = [](const Reading& r) {
    return r.kind == ReadingKind::kPage || r.kind == ReadingKind::kCatalogue ||
           r.kind == ReadingKind::kPageChain;
  };
  Reading& best = readings.front();
  if (!eightBit(best)) return;
  std::int64_t occurrences = 0;
  for (std::int32_t count : present.counts) occurrences += count;
  const std::int64_t limit = occurrences / 25;
  if (limit == 0) return;  // in a text this short one letter is an answer of its own
  for (std::size_t i = 1; i < readings.size(); ++i) {
    Reading& r = readings[i];
    if (!eightBit(r)) continue;
    std::int64_t differing = 0;
    for (std::size_t k = 0; k < present.bytes.size() && differing <= limit; ++k) {
      const std::size_t b = static_cast<std::size_t>(present.bytes[k] - 0x80);
      if (r.upperHalf[b] != best.upperHalf[b]) differing += present.counts[k];
    }
    if (differing > limit) continue;
    best.confidence += r.confidence;
    r.confidence = 0;
  }
}

// The UTF-8 readings of the sample, when it is UTF-8 (cut at its end where the input goes on),
// each scored; `characters` becomes the count of the sample's characters when there is one.
std::vector<Reading> utf8Readings(std::string_view input, std::string_view sample, double stepCost,
                                  std::size_t& characters) {
  std::vector<Reading> readings;
  const bool cut = sample.size() < input.size();
  // Most 8-bit samples are no UTF-8: that is known from the decoder's errors alone, before
  // any text is made.
  if (!couldBeUtf8(sample, cut)) return readings;
  const Utf8Result decoded = decodeUtf8Text(sample);
  if (decoded.errors != 0 && !(cut && decoded.errors == 1 && decoded.cutAtEnd)) return readings;
  std::vector<std::pair<int, std::vector<int>>> shapes;
  shapes.push_back({kModelUtf8Original, {}});
  for (int q = 0; q < kModelPageCount; ++q) shapes.push_back({kModelUtf8Original, {q}});
  for (int q1 = 0; q1 < kModelPageCount; ++q1)
    for (int q2 = 0; q2 < kModelPageCount; ++q2) shapes.push_back({kModelUtf8Original, {q1, q2}});
  for (int p = 0; p < kModelCyrillicPageCount; ++p) shapes.push_back({p, {kModelWindows1252}});
  // The last layer of a reading that was UTF-8 first is undone once for each page, and the
  // layer below it from there: the same steps undoLayers takes for the whole shape.
  std::array<std::optional<Undone>, kModelPageCount> lastUndone;
  auto undoneLast = [&](int page) -> const Undone& {
    std::optional<Undone>& last = lastUndone[static_cast<std::size_t>(page)];
    if (!last) last = undoLayers(decoded.text, kModelUtf8Original, {page}, cut, true);
    return *last;
  };
  for (const auto& shape : shapes) {
    Undone undone;
    if (shape.first == kModelUtf8Original && shape.second.size() == 1) {
      undone = undoneLast(shape.second[0]);
    } else if (shape.first == kModelUtf8Original && shape.second.size() == 2) {
      const Undone& last = undoneLast(shape.second[1]);
      if (!last.exact) continue;
      undone = undoLayers(last.text, kModelUtf8Original, {shape.second[0]}, cut, true);
      undone.needs1252 = undone.needs1252 || last.needs1252;
    } else {
      undone = undoLayers(decoded.text, shape.first, shape.second, cut, true);
    }
    if (!undone.exact) continue;
    Reading reading;
    reading.kind = shape.second.empty() ? ReadingKind::kUtf8 : ReadingKind::kUtf8Mojibake;
    if (shape.first != kModelUtf8Original) reading.original = kModelPages[shape.first];
    for (int layer : shape.second) reading.layers.push_back(kModelPages[layer]);
    reading.steps = static_cast<int>(shape.second.size());
    reading.cost = stepCost * reading.steps;
    reading.name = shape.first == kModelUtf8Original ? "utf-8" : pageName(shape.first);
    for (int layer : shape.second) {
      reading.name += " read as ";
      reading.name += layer == kModelWindows1252 && !undone.needs1252 ? "latin-1" : pageName(layer);
    }
    const ModelFit fit = scoreCodes(undone.text);
    reading.logLikelihood = fit.logLikelihood;
    reading.score = fit.logLikelihood - reading.cost;
    characters = std::min(characters, decoded.text.size());
    readings.push_back(std::move(reading));
  }
  return readings;
}

// The best reading alone, with the score and the confidence that the full ranking (every
// finalist scored, setConfidence, poolNearCopies) gives it, worked out without scoring the
// finalists that cannot matter; nothing when another reading has the best score too (the
// full ranking's sort then picks between them).
//
// A reading more than kModelNegligibleGap softmax units (times the scale) below the best adds
// nothing to any sum of the confidence in double precision: its share, e^-50 of the best's
// or less, is below half a unit in the last place of the sums it joins (the total is at least
// the best's 1, and the pooled confidence at least the best's own). So only the readings
// near the best are scored exactly, by scoreTriples as the full ranking scores them, and their
// shares summed in the full ranking's order (best first: readings of equal score add equal
// shares). The others are told apart by an upper bound of their score: the first finalist is
// scored in full, term by term for each run of three bytes; another finalist differs from it
// only in the runs holding a byte whose character has another model code, and every term is a
// log-probability, at most 0, so the first finalist's score without those runs, plus the
// runs' terms added so far (the most frequent first), bounds the score from above. A finalist
// is given up as soon as that bound falls a gap below a score known to be reached.

// The bound above holds because no term is above 0.
constexpr bool allLogProbabilities(const ModelTables& tables) {
  for (const auto& row : tables.pair)
    for (float value : row)
      if (value > 0) return false;
  for (const auto& row : tables.caseOf)
    for (float value : row)
      if (value > 0) return false;
  for (float value : tables.lone)
    if (value > 0) return false;
  for (const auto& row : tables.triple)
    for (short value : row)
      if (value > 0) return false;
  return true;
}
static_assert(allLogProbabilities(kModelTables), "every term of the score is at most 0");

// The runs of one byte added to a set of runs: to |= from over `words` words.
void addRuns(std::uint64_t* to, const std::uint64_t* from, std::size_t words) {
  std::size_t w = 0;
#if GLIFON_MODEL_VECTOR
  for (; w + 2 <= words; w += 2) {
    auto* at = reinterpret_cast<__m128i*>(to + w);
    _mm_storeu_si128(at, _mm_or_si128(_mm_loadu_si128(at),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + w))));
  }
#endif
  for (; w < words; ++w) to[w] |= from[w];
}

// The number of bits set in a word, without the library call that the plain x86-64
// instruction set needs for it.
std::size_t bitsOf(std::uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555ull;
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<std::size_t>((x * 0x0101010101010101ull) >> 56);
}

std::optional<Reading> bestReading(const std::vector<ByteCandidate>& all,
                                   const Finalists& finalists, const std::vector<Reading>& utf8,
                                   const SampleTriples& triples, const Present& present,
                                   std::size_t characters, double scale, double negligibleGap) {
  if (finalists.size() == 0 || !(scale > 0)) return std::nullopt;
  const ModelTables& tables = modelTables();
  // Readings further below the best than this are negligible; the bound and the sums of
  // terms taken in another order than scoreTriples' stay far within 1 of the exact score.
  const double gap = negligibleGap * scale + 1.0;
  const std::size_t width = present.bytes.size();
  const std::size_t runs = triples.keys.size();

  // The runs, the most frequent first, and for each of the sample's upper-half bytes the
  // runs that hold it, as bit sets over that order.
  std::vector<std::uint32_t> order(runs);
  {
    // A counting sort: the runs of each count after those of every higher count, each count's
    // in their own order.
    std::int32_t most = 0;
    for (std::int32_t count : triples.counts) most = std::max(most, count);
    std::vector<std::uint32_t> start(static_cast<std::size_t>(most) + 2, 0);
    for (std::int32_t count : triples.counts) ++start[static_cast<std::size_t>(most - count) + 1];
    for (std::size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
    for (std::size_t i = 0; i < runs; ++i)
      order[start[static_cast<std::size_t>(most - triples.counts[i])]++] =
          static_cast<std::uint32_t>(i);
  }
  std::array<int, 256> place{};
  place.fill(-1);
  for (std::size_t k = 0; k < width; ++k)
    place[static_cast<std::size_t>(present.bytes[k])] = static_cast<int>(k);
  const std::size_t words = (runs + 63) / 64;
  std::vector<std::uint64_t> holding(width * words, 0);
  for (std::size_t p = 0; p < runs; ++p) {
    const std::uint32_t key = triples.keys[order[p]];
    for (int shift = 0; shift <= 16; shift += 8) {
      const int k = place[(key >> shift) & 0xFF];
      if (k >= 0)
        holding[static_cast<std::size_t>(k) * words + p / 64] |= std::uint64_t{1} << (p % 64);
    }
  }
  // The runs' keys and counts in that order.
  std::vector<std::uint32_t> keys(runs);
  std::vector<std::int32_t> counts(runs);
  for (std::size_t p = 0; p < runs; ++p) {
    keys[p] = triples.keys[order[p]];
    counts[p] = triples.counts[order[p]];
  }
  // The term of a run under a finalist's codes. Finalists differ from one another in a few
  // characters, so most runs of three codes have been met before: the terms are kept by
  // their three codes, in a table of the last term met in each of its slots.
  constexpr std::size_t kTermSlots = 1024;
  constexpr std::uint32_t kNoCodes = 0xFFFFFFFFu;  // no three codes make it
  std::vector<std::uint32_t> termCodes(kTermSlots, kNoCodes);
  const std::unique_ptr<double[]> termValues(new double[kTermSlots]);  // read once written
  auto runTerm = [&](const std::array<std::uint8_t, 256>& codes, std::size_t p) {
    const std::uint32_t key = keys[p];
    const std::uint32_t three = std::uint32_t{codes[key >> 16]} << 16 |
                                std::uint32_t{codes[(key >> 8) & 0xFF]} << 8 |
                                std::uint32_t{codes[key & 0xFF]};
    const std::size_t slot = (three * 0x9E3779B1u) >> 22;
    if (termCodes[slot] != three) {
      termCodes[slot] = three;
      termValues[slot] =
          PairScorer::term(tables, static_cast<std::uint8_t>(three >> 16),
                           static_cast<std::uint8_t>(three >> 8), static_cast<std::uint8_t>(three));
    }
    return counts[p] * termValues[slot];
  };

  const std::size_t count = finalists.size();
  std::vector<double> exact(count, 0);  // the scores worked out by scoreTriples
  std::vector<double> logLikelihood(count, 0);
  std::vector<char> known(count, 0);  // 1: exact is the score; 2: bounded, in estimate
  std::vector<double> estimate(count, 0);
  // The upper-half characters of a finalist, for the bytes the sample holds.
  auto charactersOf = [&](std::size_t i) {
    return presentHalfOf(all[finalists.candidates[i]], present);
  };
  std::array<std::uint8_t, 256> refCodes{};
  for (int b = 0; b < 0x80; ++b)
    refCodes[static_cast<std::size_t>(b)] = codeOf(static_cast<char32_t>(b));
  for (std::size_t k = 0; k < width; ++k)
    refCodes[static_cast<std::size_t>(present.bytes[k])] = finalists.codesOf(0)[k];
  // A finalist's codes: the first finalist's with its own for the bytes the sample holds.
  auto codesOfFinalist = [&](std::size_t i) {
    std::array<std::uint8_t, 256> codes = refCodes;
    const std::uint8_t* own = finalists.codesOf(i);
    for (std::size_t k = 0; k < width; ++k)
      codes[static_cast<std::size_t>(present.bytes[k])] = own[k];
    return codes;
  };
  const ModelFit refFit = scoreTriples(triples, refCodes);
  logLikelihood[0] = refFit.logLikelihood;
  exact[0] = refFit.logLikelihood - all[finalists.candidates[0]].cost;
  known[0] = 1;
  std::vector<double> refTerms(runs);
  double refSum = triples.asciiPart;
  for (std::size_t p = 0; p < runs; ++p) refSum += refTerms[p] = runTerm(refCodes, p);
  double reached = exact[0];
  for (const Reading& reading : utf8) reached = std::max(reached, reading.score);

  std::vector<std::uint64_t> touched(words);
  for (std::size_t i = 1; i < count; ++i) {
    const double cost = all[finalists.candidates[i]].cost;
    const std::uint8_t* finalistCodes = finalists.codesOf(i);
    std::array<std::uint8_t, 256> codes = refCodes;
    std::fill(touched.begin(), touched.end(), 0);
    bool differs = false;
    for (std::size_t k = 0; k < width; ++k) {
      const std::size_t b = static_cast<std::size_t>(present.bytes[k]);
      const std::uint8_t code = finalistCodes[k];
      if (code == refCodes[b]) continue;
      codes[b] = code;
      differs = true;
      addRuns(touched.data(), holding.data() + k * words, words);
    }
    if (!differs) {
      // The same model codes as the first finalist: the same terms in the same order.
      logLikelihood[i] = logLikelihood[0];
      exact[i] = logLikelihood[0] - cost;
      known[i] = 1;
      continue;
    }
    // The first finalist's terms of the runs left alone: summed over the shorter of the two
    // sets of runs.
    std::size_t touchedRuns = 0;
    for (std::uint64_t word : touched) touchedRuns += bitsOf(word);
    double bound = refSum;
    if (2 * touchedRuns <= runs) {
      for (std::size_t w = 0; w < words; ++w)
        for (std::uint64_t bits = touched[w]; bits != 0; bits &= bits - 1)
          bound -= refTerms[w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits))];
    } else {
      bound = triples.asciiPart;
      for (std::size_t w = 0; w < words; ++w) {
        std::uint64_t left = ~touched[w];
        if (w + 1 == words && runs % 64 != 0) left &= (std::uint64_t{1} << (runs % 64)) - 1;
        for (; left != 0; left &= left - 1)
          bound += refTerms[w * 64 + static_cast<std::size_t>(__builtin_ctzll(left))];
      }
    }
    bool given = false;
    for (std::size_t w = 0; w < words && !given; ++w)
      for (std::uint64_t bits = touched[w]; bits != 0; bits &= bits - 1) {
        bound += runTerm(codes, w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits)));
        if (bound - cost < reached - gap) {
          given = true;
          break;
        }
      }
    if (given) continue;
    estimate[i] = bound - cost;
    known[i] = 2;
    reached = std::max(reached, estimate[i] - 1.0);
  }

  // The readings near the best, scored exactly.
  double high = reached;
  for (std::size_t i = 0; i < count; ++i)
    if (known[i] == 2) high = std::max(high, estimate[i]);
  struct Near {
    double score;
    std::size_t finalist;  // count for a UTF-8 reading
    const Reading* utf8;
  };
  std::vector<Near> near;
  for (std::size_t i = 0; i < count; ++i) {
    if (known[i] == 2 && estimate[i] >= high - gap) {
      const ModelFit fit = scoreTriples(triples, codesOfFinalist(i));
      logLikelihood[i] = fit.logLikelihood;
      exact[i] = fit.logLikelihood - all[finalists.candidates[i]].cost;
      known[i] = 1;
    }
    if (known[i] == 1) near.push_back({exact[i], i, nullptr});
  }
  for (const Reading& reading : utf8) near.push_back({reading.score, count, &reading});
  std::sort(near.begin(), near.end(),
            [](const Near& x, const Near& y) { return x.score > y.score; });
  const double top = near.front().score;
  if (near.size() > 1 && near[1].score == top) return std::nullopt;

  double total = 0;
  for (const Near& r : near) total += exponential((r.score - top) / scale);
  const Near& first = near.front();
  Reading best = first.utf8 != nullptr
                     ? *first.utf8
                     : readingOf(all[finalists.candidates[first.finalist]],
                                 upperHalfOf(all[finalists.candidates[first.finalist]]));
  if (first.utf8 == nullptr) {
    best.logLikelihood = logLikelihood[first.finalist];
    best.score = exact[first.finalist];
  }
  const double mean = best.logLikelihood / static_cast<double>(characters + 1);
  const double fit =
      std::clamp((mean - kModelFitFloor) / (kModelFitFull - kModelFitFloor), 0.0, 1.0);
  best.confidence = fit * exponential((best.score - top) / scale) / total;
  // poolNearCopies over the readings that add anything.
  if (first.utf8 != nullptr) return best;
  std::int64_t occurrences = 0;
  for (std::int32_t c : present.counts) occurrences += c;
  const std::int64_t limit = occurrences / 25;
  if (limit == 0) return best;
  for (std::size_t n = 1; n < near.size(); ++n) {
    if (near[n].utf8 != nullptr) continue;
    const std::array<char32_t, 128> upper = charactersOf(near[n].finalist);
    std::int64_t differing = 0;
    for (std::size_t k = 0; k < width && differing <= limit; ++k) {
      const std::size_t b = static_cast<std::size_t>(present.bytes[k] - 0x80);
      if (upper[b] != best.upperHalf[b]) differing += present.counts[k];
    }
    if (differing > limit) continue;
    best.confidence += fit * exponential((near[n].score - top) / scale) / total;
  }
  return best;
}

}  // namespace

ModelFit scoreText(const std::u32string& text) { return scoreCodes(text); }

std::string_view modelSample(std::string_view input, std::size_t limit) {
  if (input.size() <= limit) return input;
  std::size_t start = 0;
  std::size_t firstHigh = 0;
  while (firstHigh < limit && static_cast<unsigned char>(input[firstHigh]) < 0x80) ++firstHigh;
  if (firstHigh == limit) {
    while (firstHigh < input.size() && static_cast<unsigned char>(input[firstHigh]) < 0x80)
      ++firstHigh;
    if (firstHigh == input.size()) return input.substr(0, limit);
    start = firstHigh - std::min(firstHigh, limit / 8);
  }
  std::size_t end = std::min(input.size(), start + limit);
  // Do not end inside a UTF-8 sequence: step back over at most three continuation bytes.
  for (int k = 0; k < 3 && end < input.size() && end > start &&
                  (static_cast<unsigned char>(input[end]) & 0xC0) == 0x80;
       ++k)
    --end;
  return input.substr(start, end - start);
}

ModelRanking rankReadings(std::string_view input, const ModelOptions& options) {
  ModelRanking ranking;
  const std::string_view sample = modelSample(input, options.sampleLimit);
  ranking.sampleSize = sample.size();

  std::array<std::size_t, 128> counts{};
  for (char c : sample) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b >= 0x80) ++counts[b - 0x80];
  }
  Present present;
  for (int k = 0; k < 128; ++k) {
    if (counts[static_cast<std::size_t>(k)] == 0) continue;
    present.bytes.push_back(0x80 + k);
  }
  std::stable_sort(present.bytes.begin(), present.bytes.end(), [&](int x, int y) {
    return counts[static_cast<std::size_t>(x - 0x80)] > counts[static_cast<std::size_t>(y - 0x80)];
  });
  for (int b : present.bytes)
    present.counts.push_back(static_cast<std::int32_t>(counts[static_cast<std::size_t>(b - 0x80)]));
  present.rest.assign(present.bytes.size() + 1, 0);
  for (std::size_t k = present.bytes.size(); k-- > 0;)
    present.rest[k] = present.rest[k + 1] + singleRatings().best * present.counts[k];
  const std::array<std::int32_t, kPageCharacters>& descending = singleRatings().descending;
  const std::size_t descendingCount = singleRatings().descendingCount;
  present.restDistinct.assign(present.bytes.size() + 1, 0);
  for (std::size_t k = 0; k < present.bytes.size(); ++k)
    for (std::size_t i = 0; k + i < present.bytes.size() && i < descendingCount; ++i)
      present.restDistinct[k] += descending[i] * present.counts[k + i];
  if (present.bytes.empty()) {
    Reading ascii;
    ascii.kind = ReadingKind::kAscii;
    ascii.name = "ascii";
    for (int b = 0x80; b <= 0xFF; ++b)
      ascii.upperHalf[static_cast<std::size_t>(b - 0x80)] = static_cast<char32_t>(b);
    const ModelFit fit = scoreBytes(sample, ascii.upperHalf);
    ascii.logLikelihood = ascii.score = fit.logLikelihood;
    ranking.readings.push_back(std::move(ascii));
    setConfidence(ranking.readings, fit.characters, true, options.confidenceScale);
    return ranking;
  }

  // The 8-bit readings: every candidate map rated cheaply, the best of them scored in full.
  // Maps that give the sample the same text rate alike, so the wanted number of different
  // texts is found among a few more maps.
  const std::size_t wanted = options.finalists;
  Shortlist shortlist(wanted);
  CandidateSink sink{shortlist, options.prune};
  for (int page = 0; page < kModelCyrillicPageCount; ++page) {
    ByteCandidate candidate;
    candidate.kind = ReadingKind::kPage;
    candidate.page = page;
    candidate.cost = kPageCost[page];
    sink.add(candidate, present.bytes, singleRatings().ofByte[page], pageMaps().pageDistinct[page],
             present, [&](std::size_t k) { return pageChar(page, present.bytes[k]); });
  }
  addChains(present, options.stepCost, sink);
  if (options.catalogue) addCatalogue(present, options.stepCost, sink);
  const std::vector<ByteCandidate> all = std::move(shortlist).sorted();
  const SampleTriples triples = sampleTriples(sample);
  Finalists finalists;
  finalists.width = present.bytes.size();
  finalists.candidates.reserve(all.size());
  finalists.codes.reserve(all.size() * finalists.width);
  {
    // The shortlist keeps one candidate for each text (told apart by the hash it made of it)
    // and no more than are wanted: every one is a finalist.
    for (std::size_t i = 0; i < all.size(); ++i) {
      finalists.candidates.push_back(i);
      appendPresentCodes(all[i], present, finalists.codes);
    }
  }
  std::size_t characters = sample.size();
  std::vector<Reading> utf8 = utf8Readings(input, sample, options.stepCost, characters);

  if (options.bestOnly) {
    std::optional<Reading> best = bestReading(all, finalists, utf8, triples, present, characters,
                                              options.confidenceScale, options.negligibleGap);
    if (best) {
      ranking.readings.push_back(std::move(*best));
      return ranking;
    }
  }
  // Each finalist scored by its model codes, those of the bytes the sample holds put in.
  std::array<std::uint8_t, 256> codes{};
  for (int b = 0; b < 0x80; ++b)
    codes[static_cast<std::size_t>(b)] = codeOf(static_cast<char32_t>(b));
  for (std::size_t i = 0; i < finalists.size(); ++i) {
    const ByteCandidate& candidate = all[finalists.candidates[i]];
    Reading reading = readingOf(candidate, upperHalfOf(candidate));
    const std::uint8_t* own = finalists.codesOf(i);
    for (std::size_t k = 0; k < finalists.width; ++k)
      codes[static_cast<std::size_t>(present.bytes[k])] = own[k];
    const ModelFit fit = scoreTriples(triples, codes);
    reading.logLikelihood = fit.logLikelihood;
    reading.score = fit.logLikelihood - reading.cost;
    ranking.readings.push_back(std::move(reading));
  }
  for (Reading& reading : utf8) ranking.readings.push_back(std::move(reading));
  setConfidence(ranking.readings, characters, false, options.confidenceScale);
  poolNearCopies(ranking.readings, present);
  return ranking;
}

std::u32string readingText(const Reading& reading, std::string_view input) {
  if (reading.kind == ReadingKind::kUtf8 || reading.kind == ReadingKind::kUtf8Mojibake) {
    Utf8Result decoded = decodeUtf8Text(input);
    std::vector<int> layers;
    for (StandardPage layer : reading.layers) layers.push_back(modelIndex(layer));
    const int original = reading.original ? modelIndex(*reading.original) : kModelUtf8Original;
    return undoLayers(std::move(decoded.text), original, layers, false).text;
  }
  std::u32string text;
  text.reserve(input.size());
  for (char c : input) {
    const unsigned char b = static_cast<unsigned char>(c);
    text += b < 0x80 ? static_cast<char32_t>(b) : reading.upperHalf[b - 0x80];
  }
  return text;
}

std::string readingUtf8(const Reading& reading, std::string_view input) {
  std::string out;
  const std::u32string text = readingText(reading, input);
  out.reserve(text.size() * 2);
  for (char32_t c : text) appendUtf8(out, c);
  return out;
}

}  // namespace glifon
