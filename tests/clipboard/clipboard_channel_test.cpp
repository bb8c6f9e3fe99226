// The clipboard side of the byte channel: the clipboard's text read in place, the converted
// text collected whole, on every build (the text here stands in for the clipboard's).

#include "clipboard/clipboard_channel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "io/byte_channel.h"

namespace glifon {
namespace {

// A clipboard text with its zero byte, and room after it that must stay untouched.
struct Text {
  explicit Text(const std::string& text) : bytes(text.begin(), text.end()) {
    bytes.push_back(0);
    bytes.insert(bytes.end(), 8, '#');
  }
  unsigned char* data() { return bytes.data(); }
  std::string upToZero() const { return reinterpret_cast<const char*>(bytes.data()); }
  std::vector<unsigned char> bytes;
};

TEST(ClipboardChannel, ReadingNeverStartsOver) {
  Text text("ab");
  InputChannel in;
  in.openText(text.data(), 2);
  EXPECT_EQ(in.readByte(), 'a');
  EXPECT_EQ(in.readByte(), 'b');
  EXPECT_EQ(in.readByte(), -1);
  EXPECT_EQ(in.readByte(), -1);
  EXPECT_EQ(in.textPosition(), 2u);
  // A byte given back after the end is read once more, then the end again.
  in.unreadByte('b');
  EXPECT_EQ(in.readByte(), 'b');
  EXPECT_EQ(in.readByte(), -1);
  in.unreadByte(-1);
  EXPECT_EQ(in.readByte(), -1);
  EXPECT_EQ(text.upToZero(), "ab");
}

TEST(ClipboardChannel, TwoGiveBacksInARow) {
  const struct {
    std::string text;
    std::size_t readFirst;  // bytes read before the two give-backs
  } cases[] = {{"=4", 2}, {"x=41", 3}, {"=41y", 3}, {"ab", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Text text(c.text);
    InputChannel in;
    in.openText(text.data(), c.text.size());
    std::vector<int> read;
    for (std::size_t i = 0; i < c.readFirst; ++i) read.push_back(in.readByte());
    in.unreadByte(read[c.readFirst - 1]);
    in.unreadByte(read[c.readFirst - 2]);
    // Last pushed first, and the text unchanged.
    std::string rest;
    for (int b = in.readByte(); b >= 0; b = in.readByte()) rest += static_cast<char>(b);
    EXPECT_EQ(rest, c.text.substr(c.readFirst - 2));
    EXPECT_EQ(text.upToZero(), c.text);
  }
}

TEST(ClipboardChannel, OutputIsCollectedWholeWhateverItsLength) {
  // Shorter, as long as and longer than the text read: the sink keeps every byte, and the
  // clipboard's own text is not touched before the hand-back.
  const struct {
    std::string text;
    std::string written;
  } cases[] = {{"abcdef", "XY"}, {"abc", "XYZ"}, {"abc", ""}, {"", ""},
               {"abc", std::string(200000, 'X')}, {"", "new"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " <- " + c.written.substr(0, 8));
    Text text(c.text);
    ClipboardState state;
    state.clipText = text.data();
    state.clipSize = static_cast<std::uint32_t>(c.text.size() + 1);
    ClipboardSink sink(state);
    OutputChannel out;
    out.open(sink);
    for (char b : c.written) out.writeByte(static_cast<unsigned char>(b));
    out.writeBytes("", 0);
    EXPECT_EQ(out.textLength(), c.written.size());
    // What is buffered reaches the sink before the hand-back; the hand-back itself is the
    // platform's (tested with each platform's clipboard).
    out.reserve(2 * kChannelBufferSize + kOutputSlack);
    EXPECT_EQ(std::string(sink.text().begin(), sink.text().end()), c.written);
    EXPECT_EQ(text.upToZero(), c.text);
    EXPECT_EQ(std::string(text.bytes.end() - 8, text.bytes.end()), std::string(8, '#'));
  }
}

TEST(ClipboardChannel, TheHandedBackTextEndsBeforeItsFirstZeroByte) {
  const struct {
    std::string written;
    std::string handedBack;
  } cases[] = {{"abc", "abc"}, {std::string("ab\0cd", 5), "ab"}, {std::string(1, '\0'), ""},
               {"", ""}};
  for (const auto& c : cases) {
    const std::vector<unsigned char> written(c.written.begin(), c.written.end());
    const std::vector<unsigned char> text = clipboardTextOf(written);
    EXPECT_EQ(std::string(text.begin(), text.end()), c.handedBack);
  }
}

}  // namespace
}  // namespace glifon
