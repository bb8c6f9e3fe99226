#ifndef GLIFON_TRANSFORM_OUTPUT_STAGE_H_
#define GLIFON_TRANSFORM_OUTPUT_STAGE_H_

// The last step before the text reaches its sink, for output that is not one byte for one
// byte: UTF-8 output, and text read as characters (UTF-8 input, or 8-bit text read through a
// standard table) written in an 8-bit page with the nearest signs for what the page lacks.
//
// The output passes still write bytes through a byte table into the output channel; the
// stage is the sink behind that channel. It converts each block it is handed with the
// conversion of the text being written and hands the result to the sink the text would have
// gone to otherwise (a stream, a file, the clipboard), so the text may grow. Between texts
// (each decode of -a, and the report lines framed in the output) the channel is flushed and
// the conversion changed; without a conversion the bytes pass as they are.
//
// The conversions:
//   Utf8Writing      8-bit bytes written as UTF-8 through a page's code points
//   PageRewriting    8-bit bytes read through a standard table, written in an 8-bit page
//   Utf8Reading      UTF-8 written in an 8-bit page
//   Utf8Checking     UTF-8 written as UTF-8, invalid sequences as U+FFFD

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "io/byte_buffer.h"
#include "io/byte_sink.h"
#include "io/utf8_writer.h"
#include "tables/standard_tables.h"
#include "transform/page_encoder.h"
#include "transform/page_to_page.h"
#include "transform/sign_fallback.h"
#include "transform/utf8_to_page.h"

namespace glifon {

class TextConversion {
 public:
  virtual ~TextConversion() = default;
  // Writes what the block stands for into out, which has room for conversionRoom(size)
  // bytes, and returns the end of what it wrote.
  virtual unsigned char* convert(const unsigned char* data, std::size_t size,
                                 unsigned char* out) = 0;
  // The end of the text: what a conversion still holds (a cut UTF-8 sequence), at most
  // kConversionSlack bytes.
  virtual unsigned char* finish(unsigned char* out) { return out; }
  // What was replaced, for the warning line; null for a conversion that replaces nothing.
  virtual const ReplacementCounter* counter() const { return nullptr; }
};

// 8-bit text written as UTF-8; codePoints[b] is the character of byte b.
std::unique_ptr<TextConversion> utf8Writing(const std::array<char32_t, 256>& codePoints);
// The same through a standard page's table.
std::unique_ptr<TextConversion> utf8Writing(StandardPage page);
// 8-bit text read through a standard page and written in an 8-bit page.
std::unique_ptr<TextConversion> pageRewriting(StandardPage from, const PageEncoder& to);
// UTF-8 text written in an 8-bit page.
std::unique_ptr<TextConversion> utf8Reading(const PageEncoder& to);
// UTF-8 text written as UTF-8.
std::unique_ptr<TextConversion> utf8Checking();

class OutputStage final : public ByteSink {
 public:
  explicit OutputStage(ByteSink& next) : next_(next) {}

  // The conversion of the text that follows; null: the bytes pass as they are. The caller
  // keeps it alive and flushes what is buffered before it changes.
  void setConversion(TextConversion* conversion) { conversion_ = conversion; }
  // The end of the current text: what its conversion still holds is written.
  void endText();

  void write(const unsigned char* data, std::size_t count) override;
  void finish() override { next_.finish(); }
  bool copiesWhatItIsGiven() const override { return conversion_ != nullptr; }

 private:
  ByteSink& next_;
  TextConversion* conversion_ = nullptr;
  ByteBuffer buffer_;
};

}  // namespace glifon

#endif  // GLIFON_TRANSFORM_OUTPUT_STAGE_H_
