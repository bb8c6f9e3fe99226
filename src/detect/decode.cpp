/*
 * Derives everything from a Decode value: equality, the byte map, the report line and the letter
 * name, and turns such a name back into a value. A chain is walked pair by pair up to stepCount,
 * while a special decode goes straight to its SpecialTables entry. The functions share no changing
 * state, so they can be called in any order.
 */
#include "detect/decode.h"

namespace glifon {
namespace {

const CodeTable& tableOf(CodePage page) {
  return CodeTables[static_cast<std::size_t>(ownTableIndex(page))];
}

}  // namespace

bool operator==(const Decode& a, const Decode& b) {
  if (a.kind != b.kind) return false;
  // Only the fields that the kind uses count, so leftover steps here, or steps past stepCount in a
  // chain, do not make two decodes differ.
  if (a.kind == DecodeKind::kSpecial) return a.special == b.special;
  if (a.stepCount != b.stepCount) return false;
  for (int s = 0; s < a.stepCount; ++s) {
    const DecodeStep& x = a.steps[static_cast<std::size_t>(s)];
    const DecodeStep& y = b.steps[static_cast<std::size_t>(s)];
    if (x.from != y.from || x.to != y.to) return false;
  }
  return true;
}

Decode pageDecode(CodePage input) {
  Decode decode;
  decode.stepCount = 1;
  decode.steps[0] = {input, CodePage::cp866};
  return decode;
}

Decode specialDecode(int index) {
  Decode decode;
  decode.kind = DecodeKind::kSpecial;
  decode.special = static_cast<std::uint8_t>(index);
  return decode;
}

HighMap decodeMap(const Decode& decode) {
  if (decode.kind == DecodeKind::kSpecial) {
    return SpecialTables[static_cast<std::size_t>(decode.special)].map;
  }
  HighMap map{};
  // Starts as the identity, slot 5 holding 0x85, so each step rewrites the previous step's result
  // in place.
  for (int k = 0; k < kHighMapSize; ++k) map[static_cast<std::size_t>(k)] =
      static_cast<unsigned char>(0x80 + k);
  for (int s = 0; s < decode.stepCount; ++s) {
    const DecodeStep& step = decode.steps[static_cast<std::size_t>(s)];
    const HighMap& from = tableOf(step.from).fromPage;
    const HighMap& to = tableOf(step.to).toPage;
    for (unsigned char& b : map) {
      // A byte that an earlier step moved below 0x80 is final; later steps leave it as it is.
      if (b >= 0x80) b = highMapAt(to, highMapAt(from, b));
    }
  }
  map[kHighMapSize] = 0;
  return map;
}

std::string formatReportLine(const Decode& decode, CodePage output) {
  std::string line = "input";
  if (decode.kind == DecodeKind::kSpecial) {
    line += ' ';
    line += decode.special < kSpecialTableCount
                ? SpecialTables[static_cast<std::size_t>(decode.special)].name
                : "???";
    line += ',';
  } else {
    for (int s = 0; s < decode.stepCount; ++s) {
      const DecodeStep& step = decode.steps[static_cast<std::size_t>(s)];
      line += ' ';
      line += codePageName(ownTableIndex(step.from));
      line += "->";
      line += codePageName(ownTableIndex(step.to));
      line += ',';
    }
  }
  line += " output ";
  line += reportName(output);
  line += '\n';
  return line;
}

std::string formatReportLine(CodePage input, CodePage output) {
  return std::string("input ") + reportName(input) + ", output " + reportName(output) + "\n";
}

std::string decodeName(const Decode& decode) {
  // The table index is not spelt, so all special decodes share this name.
  if (decode.kind == DecodeKind::kSpecial) return "s";
  std::string name;
  for (int s = 0; s < decode.stepCount; ++s) {
    const DecodeStep& step = decode.steps[static_cast<std::size_t>(s)];
    name += kCodePageLetters[ownTableIndex(step.from)];
    name += kCodePageLetters[ownTableIndex(step.to)];
  }
  return name;
}

bool parseDecodeName(const std::string& name, Decode* decode) {
  if (name == "s") {
    *decode = specialDecode(0);
    return true;
  }
  // The length cap keeps stepCount within the steps array.
  if (name.empty() || name.size() % 2 != 0 || name.size() > 2 * kMaxDecodeSteps) return false;
  Decode chain;
  for (std::size_t i = 0; i < name.size(); i += 2) {
    const int from = codePageIndex(name[i]);
    const int to = codePageIndex(name[i + 1]);
    if (from >= kCodePageCount || to >= kCodePageCount) return false;
    // "kwwd" stores k to w at i = 0 and w to d at i = 2. The chain is built aside, so a bad later
    // letter leaves the caller's decode untouched.
    chain.steps[chain.stepCount++] = {static_cast<CodePage>(from), static_cast<CodePage>(to)};
  }
  *decode = chain;
  return true;
}

}  // namespace glifon
