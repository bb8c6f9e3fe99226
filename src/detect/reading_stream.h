#ifndef GLIFON_DETECT_READING_STREAM_H_
#define GLIFON_DETECT_READING_STREAM_H_

// The text a reading of the second detector (model_detector.h) gives, a block at a time, as
// UTF-8: the whole input goes through it in blocks of any size, cut anywhere, and what comes
// out is what readingUtf8 gives for the whole text at once.
//
// An 8-bit reading is a byte map: each byte's UTF-8 form is worked out once (io/utf8_writer.h).
// A UTF-8 reading undoes its layers one after the other, each a streaming step that keeps its
// own state across blocks: the input is decoded as UTF-8; each character is written back into
// the page it was wrongly read as (the last wrong reading first); those bytes are decoded as
// UTF-8 again, or, for the first layer of a text that began in an 8-bit page, read as that
// page. A character the page lacks, and every invalid UTF-8 sequence, becomes U+FFFD; a
// sequence still open at the end of the input is one invalid sequence.
//
// What it holds between blocks is a few bytes a layer, so any input streams in bounded memory.

#include <array>
#include <cstdint>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "detect/model_detector.h"
#include "io/utf8.h"
#include "io/utf8_writer.h"
#include "tables/standard_tables.h"

namespace glifon {

class ReadingStream {
 public:
  explicit ReadingStream(const Reading& reading);

  // Appends to out the UTF-8 of what the block stands for.
  void convert(const unsigned char* data, std::size_t size, std::string& out);
  // The end of the input: what the layers still hold.
  void finish(std::string& out);

  // Whether the reading is a byte map (the 8-bit readings and "ascii").
  bool isByteMap() const { return byteMap_; }
  // The character of each byte under a byte map reading.
  const std::array<char32_t, 256>& characters() const { return characters_; }

 private:
  struct Layer {
    StandardPage page;     // the page the text was wrongly read as
    Utf8Decoder decoder;   // the UTF-8 that writing back into it gives (but for the first
                           // layer of an 8-bit original)
    std::array<std::int16_t, 0x800> flat{};  // the byte of each character below U+0800, or -1
  };
  struct Sink;

  // Undoes the layers over characters decoded from the input, and appends the text.
  void undo(std::u32string& characters, bool end, std::string& out);
  // The bytes of characters written back into the layer's page (-1: the page lacks it).
  void writeBack(const Layer& layer, const std::u32string& characters);
  // Decodes bytes_ with the layer's decoder into characters; a -1 cuts a sequence short and
  // is a U+FFFD of its own.
  void decodeBytes(Layer& layer, bool end, std::u32string& characters);

  bool byteMap_ = true;
  std::array<char32_t, 256> characters_{};
  std::optional<Utf8ByteTable> table_;
  std::optional<StandardPage> original_;
  // The first wrong reading first, as Reading::layers; undone from the back.
  std::vector<Layer> layers_;
  Utf8Decoder input_;
  std::u32string characters_in_;  // buffers reused from block to block
  std::u32string characters_out_;
  std::vector<std::int16_t> bytes_;
  std::vector<unsigned char> run_;
};

// The byte of c in a page the second detector's UTF-8 readings use, -1 where it lacks it.
// Windows-1252 is also Latin-1 there: a C1 control is the byte of its own value.
int readingLayerByte(StandardPage page, char32_t c);

}  // namespace glifon

#endif  // GLIFON_DETECT_READING_STREAM_H_
