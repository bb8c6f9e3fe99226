#include "transform/output_stage.h"

#include <algorithm>

namespace glifon {
namespace {

// The largest piece converted at once: the output channel hands over no more than its
// buffer, so the stage's own buffer stays a few times that.
constexpr std::size_t kPieceSize = 64 * 1024;
// The stage's buffer: room for two pieces, so that what the channel hands over at once (two
// pieces' worth) is mostly written to the sink in one piece too.
constexpr std::size_t kStageRoom = 2 * conversionRoom(kPieceSize);

class Utf8Writing final : public TextConversion {
 public:
  explicit Utf8Writing(const std::array<char32_t, 256>& codePoints) : table_(codePoints) {}
  unsigned char* convert(const unsigned char* data, std::size_t size, unsigned char* out) override {
    return writeUtf8(table_, data, size, out);
  }

 private:
  Utf8ByteTable table_;
};

class PageRewriting final : public TextConversion {
 public:
  PageRewriting(StandardPage from, const PageEncoder& to) : convert_(from, to) {}
  unsigned char* convert(const unsigned char* data, std::size_t size, unsigned char* out) override {
    return convert_.convert(data, size, out);
  }
  const ReplacementCounter* counter() const override { return &convert_.counter(); }

 private:
  PageToPage convert_;
};

class Utf8Reading final : public TextConversion {
 public:
  explicit Utf8Reading(const PageEncoder& to) : convert_(to) {}
  unsigned char* convert(const unsigned char* data, std::size_t size, unsigned char* out) override {
    return convert_.convert(data, size, out);
  }
  unsigned char* finish(unsigned char* out) override { return convert_.finish(out); }
  const ReplacementCounter* counter() const override { return &convert_.counter(); }

 private:
  Utf8ToPage convert_;
};

class Utf8Checking final : public TextConversion {
 public:
  unsigned char* convert(const unsigned char* data, std::size_t size, unsigned char* out) override {
    return convert_.convert(data, size, out);
  }
  unsigned char* finish(unsigned char* out) override { return convert_.finish(out); }
  const ReplacementCounter* counter() const override { return &convert_.counter(); }

 private:
  Utf8ToUtf8 convert_;
};

}  // namespace

std::unique_ptr<TextConversion> utf8Writing(const std::array<char32_t, 256>& codePoints) {
  return std::make_unique<Utf8Writing>(codePoints);
}

std::unique_ptr<TextConversion> utf8Writing(StandardPage page) {
  std::array<char32_t, 256> codePoints{};
  for (int b = 0; b < 256; ++b)
    codePoints[static_cast<std::size_t>(b)] = unicodeOf(page, static_cast<unsigned char>(b));
  return utf8Writing(codePoints);
}

std::unique_ptr<TextConversion> pageRewriting(StandardPage from, const PageEncoder& to) {
  return std::make_unique<PageRewriting>(from, to);
}

std::unique_ptr<TextConversion> utf8Reading(const PageEncoder& to) {
  return std::make_unique<Utf8Reading>(to);
}

std::unique_ptr<TextConversion> utf8Checking() { return std::make_unique<Utf8Checking>(); }

void OutputStage::write(const unsigned char* data, std::size_t count) {
  if (conversion_ == nullptr) {
    next_.write(data, count);
    return;
  }
  // Made once and never cleared: every piece is written before it is handed on. Pieces
  // gather in it while the next one surely fits, and all of them go on before the call
  // returns.
  if (buffer_.size() < kStageRoom) buffer_.allocate(kStageRoom);
  unsigned char* const begin = buffer_.data();
  unsigned char* end = begin;
  while (count > 0) {
    const std::size_t piece = std::min(count, kPieceSize);
    if (static_cast<std::size_t>(begin + kStageRoom - end) < conversionRoom(piece)) {
      next_.write(begin, static_cast<std::size_t>(end - begin));
      end = begin;
    }
    end = conversion_->convert(data, piece, end);
    data += piece;
    count -= piece;
  }
  if (end != begin) next_.write(begin, static_cast<std::size_t>(end - begin));
}

void OutputStage::endText() {
  if (conversion_ == nullptr) return;
  if (buffer_.size() < kStageRoom) buffer_.allocate(kStageRoom);
  unsigned char* const end = conversion_->finish(buffer_.data());
  const std::size_t size = static_cast<std::size_t>(end - buffer_.data());
  if (size > 0) next_.write(buffer_.data(), size);
}

}  // namespace glifon
