/*
 * Turns input blocks into UTF-8 along one of two paths that the constructor fixes. A byte map goes
 * straight through a prebuilt table, while a UTF-8 reading is decoded to characters that undo()
 * passes back through the layers. Blocks must come in order, since the decoders carry cut
 * sequences between calls, and finish() comes last to flush them.
 */
#include "detect/reading_stream.h"

namespace glifon {

int readingLayerByte(StandardPage page, char32_t c) {
  const int b = byteOf(page, c);
  // So U+0080 and the euro sign both give byte 0x80.
  if (b < 0 && page == StandardPage::windows1252 && c >= 0x80 && c <= 0x9F)
    return static_cast<int>(c);
  return b;
}

// Collects what a decoder finds.
struct ReadingStream::Sink {
  std::u32string& characters;
  void ascii(const unsigned char* run, std::size_t size) {
    characters.append(run, run + size);
  }
  void character(char32_t c) { characters.push_back(c); }
  void invalid() { characters.push_back(kReplacementCharacter); }
};

ReadingStream::ReadingStream(const Reading& reading) {
  for (int b = 0; b < 0x80; ++b) characters_[static_cast<std::size_t>(b)] = static_cast<char32_t>(b);
  if (reading.kind == ReadingKind::kUtf8 || reading.kind == ReadingKind::kUtf8Mojibake) {
    byteMap_ = false;
    original_ = reading.original;
    for (StandardPage page : reading.layers) {
      Layer layer{page, {}, {}};
      for (char32_t c = 0; c < 0x800; ++c)
        layer.flat[c] = static_cast<std::int16_t>(readingLayerByte(page, c));
      layers_.push_back(layer);
    }
    // table_ stays empty here, so convert() must test byteMap_ before using it.
    return;
  }
  for (int k = 0; k < 128; ++k)
    characters_[static_cast<std::size_t>(0x80 + k)] = reading.upperHalf[static_cast<std::size_t>(k)];
  table_.emplace(characters_);
}

void ReadingStream::writeBack(const Layer& layer, const std::u32string& characters) {
  bytes_.clear();
  bytes_.reserve(characters.size());
  for (char32_t c : characters) {
    bytes_.push_back(c < 0x800 ? layer.flat[c]
                               : static_cast<std::int16_t>(readingLayerByte(layer.page, c)));
  }
}

void ReadingStream::decodeBytes(Layer& layer, bool end, std::u32string& characters) {
  characters.clear();
  Sink sink{characters};
  std::size_t from = 0;
  const std::size_t size = bytes_.size();
  while (from < size) {
    std::size_t to = from;
    run_.clear();
    while (to < size && bytes_[to] >= 0) run_.push_back(static_cast<unsigned char>(bytes_[to++]));
    if (!run_.empty()) layer.decoder.decode(run_.data(), run_.size(), sink);
    // With bytes D0, -1, 41 the open D0 gives one U+FFFD, the -1 another, and 41 then decodes as
    // "A".
    if (to == size) break;
    // No byte: whatever was open is cut short, and the character is lost.
    layer.decoder.finish(sink);
    characters.push_back(kReplacementCharacter);
    from = to + 1;
  }
  // Before the end, an open sequence waits in the decoder for the next block.
  if (end) layer.decoder.finish(sink);
}

void ReadingStream::undo(std::u32string& characters, bool end, std::string& out) {
  // Only the pointers swap, so the result may end in either buffer; without layers it is the input
  // itself.
  std::u32string* text = &characters;
  std::u32string* next = &characters_out_;
  for (std::size_t i = layers_.size(); i-- > 0;) {
    Layer& layer = layers_[i];
    writeBack(layer, *text);
    if (i == 0 && original_) {
      next->clear();
      // One byte gives one character here, so nothing is carried over and end does not matter.
      for (std::int16_t b : bytes_)
        next->push_back(b < 0 ? kReplacementCharacter : unicodeOf(*original_, static_cast<unsigned char>(b)));
    } else {
      decodeBytes(layer, end, *next);
    }
    std::swap(text, next);
  }
  // Three bytes cover characters up to U+FFFF; rarer four-byte ones may make the string grow.
  out.reserve(out.size() + 3 * text->size());
  for (char32_t c : *text) appendUtf8(out, c);
}

void ReadingStream::convert(const unsigned char* data, std::size_t size, std::string& out) {
  if (byteMap_) {
    const std::size_t start = out.size();
    // Grown to the worst case first, then trimmed to where writeUtf8() stopped.
    out.resize(start + utf8WriteRoom(size));
    unsigned char* const to = reinterpret_cast<unsigned char*>(&out[start]);
    unsigned char* const end = writeUtf8(*table_, data, size, to);
    out.resize(start + static_cast<std::size_t>(end - to));
    return;
  }
  characters_in_.clear();
  Sink sink{characters_in_};
  input_.decode(data, size, sink);
  undo(characters_in_, false, out);
}

void ReadingStream::finish(std::string& out) {
  if (byteMap_) return;
  characters_in_.clear();
  Sink sink{characters_in_};
  // The input decoder closes first, as its last U+FFFD must still pass through the layers.
  input_.finish(sink);
  undo(characters_in_, true, out);
}

}  // namespace glifon
