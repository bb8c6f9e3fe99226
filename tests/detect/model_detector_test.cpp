// The second detector: real sentences in every page and every kind of mangling come back as
// they were, the confidence orders clear and unclear cases, and the fast 8-bit score and the
// prefilter agree with plain references.

#include "detect/model_detector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "detect/decode_catalogue.h"
#include "tables/code_tables.h"
#include "tables/standard_tables.h"

namespace glifon {
namespace {

// Sentences from the part of the manual-page text the model was not trained on.
const char* const kSentences[] = {
    "Эта команда позволяет наглядно отображать внесённые изменения и переносить различающиеся "
    "фрагменты из одной версии файла в другую.",
    "-i, --interactive Запрашивать у пользователя подтверждение завершения процесса.",
    "Для того, чтобы использовать разделение окон по горизонтали, следует указать в командной "
    "строке ключ \"-o\".",
    "В некоторых дистрибутивах этот параметр используется для того, чтобы /root не отмечался "
    "как домашний каталог.",
    "Если N не указано, то открывается по одному окну на каждый файл.",
    "СМОТРИ ТАКЖЕ",
};

// Plain UTF-8 <-> code points, written here rather than taken from the detector.
std::u32string fromUtf8(const std::string& s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out += c;
    i += static_cast<std::size_t>(n);
  }
  return out;
}

std::string toUtf8(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string inPage(const std::string& utf8, StandardPage page) {
  std::string out;
  for (char32_t c : fromUtf8(utf8)) {
    const int b = byteOf(page, c);
    EXPECT_GE(b, 0) << "the page lacks U+" << std::hex << static_cast<int>(c);
    out += static_cast<char>(b);
  }
  return out;
}

std::u32string readAs(const std::string& bytes, StandardPage page) {
  std::u32string out;
  for (char c : bytes) out += unicodeOf(page, static_cast<unsigned char>(c));
  return out;
}

// Bytes read as a page and saved again as UTF-8.
std::string mojibake(const std::string& bytes, StandardPage page) {
  return toUtf8(readAs(bytes, page));
}

// Set when a re-coding met a character its target page lacks: no reader can undo that.
bool lostCharacter = false;

// A text read as page `readAs` and saved in page `saved`.
std::string recoded(const std::string& bytes, StandardPage readAsPage, StandardPage saved) {
  std::string out;
  for (char32_t c : readAs(bytes, readAsPage)) {
    const int b = byteOf(saved, c);
    if (b < 0) lostCharacter = true;
    out += static_cast<char>(b >= 0 ? b : '?');
  }
  return out;
}

struct Mangling {
  const char* name;  // the reading the detector must find, "" where several names fit
  std::string (*make)(const std::string& utf8);
};

const Mangling kManglings[] = {
    {"koi8-r", [](const std::string& t) { return inPage(t, StandardPage::koi8r); }},
    {"windows-1251", [](const std::string& t) { return inPage(t, StandardPage::windows1251); }},
    {"ibm866", [](const std::string& t) { return inPage(t, StandardPage::ibm866); }},
    {"iso-8859-5", [](const std::string& t) { return inPage(t, StandardPage::iso88595); }},
    {"maccyrillic", [](const std::string& t) { return inPage(t, StandardPage::macCyrillic); }},
    {"utf-8", [](const std::string& t) { return t; }},
    {"utf-8 read as windows-1251",
     [](const std::string& t) { return mojibake(t, StandardPage::windows1251); }},
    {"utf-8 read as windows-1252",
     [](const std::string& t) { return mojibake(t, StandardPage::windows1252); }},
    {"utf-8 read as koi8-r", [](const std::string& t) { return mojibake(t, StandardPage::koi8r); }},
    {"windows-1251 read as latin-1",
     [](const std::string& t) {
       return mojibake(inPage(t, StandardPage::windows1251), StandardPage::latin1);
     }},
    {"utf-8 read as latin-1 read as windows-1251",
     [](const std::string& t) {
       return mojibake(mojibake(t, StandardPage::latin1), StandardPage::windows1251);
     }},
    {"koi8-r read as windows-1251",
     [](const std::string& t) {
       return recoded(inPage(t, StandardPage::koi8r), StandardPage::windows1251,
                      StandardPage::koi8r);
     }},
    {"windows-1251 read as koi8-r saved as ibm866",
     [](const std::string& t) {
       return recoded(inPage(t, StandardPage::windows1251), StandardPage::koi8r,
                      StandardPage::ibm866);
     }},
};

TEST(ModelDetector, RepairsEveryPageAndManglingOfRealSentences) {
  for (const char* sentence : kSentences) {
    for (const Mangling& mangling : kManglings) {
      lostCharacter = false;
      const std::string input = mangling.make(sentence);
      if (lostCharacter) continue;
      const ModelRanking ranking = rankReadings(input);
      const Reading& best = ranking.best();
      EXPECT_EQ(readingUtf8(best, input), sentence) << mangling.name << ": " << best.name;
      // All-capital words read alike in every page that keeps the case; their name may differ.
      if (std::string(sentence) != "СМОТРИ ТАКЖЕ") {
        EXPECT_EQ(best.name, mangling.name) << sentence;
        EXPECT_FALSE(ranking.lowConfidence()) << mangling.name << ": " << sentence;
      }
    }
  }
}

// Lines of real messages with what the manual pages hardly have: "ё" after "ъ" or "и" (a
// reading that makes a sign or a box-drawing character of it, or a chain that makes another
// letter of it, beat the page) and a capital letter standing alone as a unit (a reading that
// makes it a one-letter word in lower case beat the page). Each is right in every page.
const char* const kRareShapes[] = {
    "Выдержка при съёмке изображения, в секундах",
    "Используемый приёмник звука по умолчанию",
    "Подъём уровня звука при съёмке",
    "Приём сообщений остановлен",
    "Адрес приёмника не задан",
    "Свободно на диске: %lu Б из %lu Б",
    "Размер кэша: %lu Б / занято: %lu Б",
};

TEST(ModelDetector, RareLettersAndLoneCapitalsKeepTheirPage) {
  const std::size_t pages = 5;  // the first manglings: the 8-bit pages read directly
  for (const char* sentence : kRareShapes) {
    for (std::size_t i = 0; i < pages; ++i) {
      const Mangling& mangling = kManglings[i];
      const std::string input = mangling.make(sentence);
      const ModelRanking ranking = rankReadings(input);
      const Reading& best = ranking.best();
      EXPECT_EQ(best.name, mangling.name) << sentence;
      EXPECT_EQ(readingUtf8(best, input), sentence) << mangling.name << ": " << best.name;
    }
  }
}

// Ordinary sentences with names and capitals, each in the pages it is right in (all five but
// where a comment says). With some twenty thousand chains to choose from, one nearly always
// keeps the small letters and turns each rare capital into a common small letter ("Юрий
// Гагарин" into "арий загарин", taking "а" from both "Ю" and "а"), and the letters of a name
// cost more than those of the words it becomes.
struct PagedSentence {
  const char* sentence;
  std::vector<StandardPage> pages;
};

const std::vector<StandardPage> kEveryPage = {StandardPage::koi8r, StandardPage::windows1251,
                                              StandardPage::ibm866, StandardPage::iso88595,
                                              StandardPage::macCyrillic};
const std::vector<StandardPage> kAllButKoi8 = {StandardPage::windows1251, StandardPage::ibm866,
                                               StandardPage::iso88595, StandardPage::macCyrillic};

const PagedSentence kNamesAndCapitals[] = {
    // KOI8-R: one step (read as Windows-1251, saved as IBM866) made "Прий Вагарин" of it,
    // a step that writes none of the bytes of KOI8-R's small letters.
    {"Юрий Гагарин полетел в космос в 1961 году.", kEveryPage},
    {"Я люблю Пушкина и Лермонтова.", kEveryPage},
    {"Фёдор Михайлович Достоевский родился в Москве.", kEveryPage},
    {"Эдуард Хиль пел в Москве.", kEveryPage},
    {"Анна Каренина бросилась под поезд.", kEveryPage},
    {"Жили-были дед да баба.", kEveryPage},
    {"Иван Петрович Сидоров живёт в Санкт-Петербурге.", kAllButKoi8},  // KOI8-R: "Метрович"
    {"Чебурашка и крокодил Гена.", kEveryPage},
    {"Шла Саша по шоссе и сосала сушку.",
     {StandardPage::koi8r, StandardPage::windows1251, StandardPage::ibm866,
      StandardPage::iso88595}},
    {"ЦП загружен на 90 процентов.", kEveryPage},
    // One step (Windows-1251 read as Mac Cyrillic) gives "Элка стоит в ‡имнем дворце.": a
    // dagger opens no word.
    {"Ёлка стоит в Зимнем дворце.", kEveryPage},
};

TEST(ModelDetector, SentencesWithNamesAndCapitalsKeepTheirPage) {
  for (const PagedSentence& c : kNamesAndCapitals) {
    for (StandardPage page : c.pages) {
      const std::string input = inPage(c.sentence, page);
      const ModelRanking ranking = rankReadings(input);
      const Reading& best = ranking.best();
      EXPECT_EQ(readingUtf8(best, input), c.sentence) << best.name;
    }
  }
}

// Signs that stand beside digits (degree, plus-minus, numero), in every 8-bit page that holds
// them: the manual pages have none, and a reading that made a capital "Ё" of "°" ("20 ЁC")
// or a "ё" of "±" beat the page.
const char* const kSignsBesideDigits[] = {
    "Температура 20 °C", "Вода кипит при 100 °C.",    "5 ± 0,2 мм, угол 90°", "Допуск ± 5 мм.",
    "Подъезд №3",        "Дом № 12 по улице Ленина.",
};

TEST(ModelDetector, SignsBesideDigitsKeepTheirPage) {
  const StandardPage pages[] = {StandardPage::koi8r, StandardPage::windows1251,
                                StandardPage::ibm866, StandardPage::iso88595,
                                StandardPage::macCyrillic};
  for (const char* sentence : kSignsBesideDigits) {
    std::size_t tried = 0;
    for (StandardPage page : pages) {
      bool held = true;
      for (char32_t c : fromUtf8(sentence)) held = held && byteOf(page, c) >= 0;
      if (!held) continue;
      ++tried;
      const std::string input = inPage(sentence, page);
      const ModelRanking ranking = rankReadings(input);
      EXPECT_EQ(readingUtf8(ranking.best(), input), sentence) << ranking.best().name;
    }
    EXPECT_GE(tried, 2u) << sentence;
  }
}

// The undoing of a real chain of re-codings is the inverse of the chain on the text's
// characters, so it never sends two bytes of the text to one character; a chain that would
// is no candidate at all, also when every reading is scored. The chains that are candidates
// still undo a real one.
TEST(ModelDetector, ChainsThatSendTwoBytesToOneCharacterAreNoCandidates) {
  ModelOptions everything;
  everything.finalists = 0;
  const Mangling& chain = kManglings[std::size(kManglings) - 1];
  const std::string inputs[] = {
      inPage("Юрий Гагарин полетел в космос в 1961 году.", StandardPage::windows1251),
      inPage("Щука и Ящерица", StandardPage::koi8r), chain.make(kSentences[0]),
      recoded(recoded(recoded(inPage(kSentences[3], StandardPage::ibm866), StandardPage::koi8r,
                              StandardPage::windows1251),
                      StandardPage::iso88595, StandardPage::koi8r),
              StandardPage::macCyrillic, StandardPage::ibm866)};
  for (const std::string& input : inputs) {
    std::vector<int> present;
    for (int b = 0x80; b < 0x100; ++b)
      if (input.find(static_cast<char>(b)) != std::string::npos) present.push_back(b);
    std::size_t chains = 0;
    for (const Reading& r : rankReadings(input, everything).readings) {
      if (r.kind != ReadingKind::kPageChain) continue;
      ++chains;
      for (std::size_t x = 0; x < present.size(); ++x)
        for (std::size_t y = x + 1; y < present.size(); ++y)
          EXPECT_NE(r.upperHalf[present[x] - 0x80], r.upperHalf[present[y] - 0x80])
              << r.name << ": bytes " << std::hex << present[x] << " and " << present[y];
    }
    EXPECT_GT(chains, 100u);
  }
  const ModelRanking ranking = rankReadings(inputs[2], everything);
  const Reading& best = ranking.best();
  EXPECT_EQ(best.name, chain.name);
  EXPECT_EQ(readingUtf8(best, inputs[2]), kSentences[0]);
}

// The page a chain's name gives.
StandardPage namedPage(const std::string& name) {
  const std::pair<const char*, StandardPage> pages[] = {{"koi8-r", StandardPage::koi8r},
                                                        {"windows-1251", StandardPage::windows1251},
                                                        {"ibm866", StandardPage::ibm866},
                                                        {"iso-8859-5", StandardPage::iso88595},
                                                        {"maccyrillic", StandardPage::macCyrillic}};
  for (const auto& page : pages)
    if (name == page.first) return page.second;
  ADD_FAILURE() << "no page " << name;
  return StandardPage::koi8r;
}

// A real chain's reading made again: its text in the original page, then each wrong step
// ("read as q" and "saved as s", s the original page where the name gives none), a character
// the target page lacks passing as its byte, as the detector undoes the steps.
std::string remade(const Reading& chain, const std::string& input) {
  std::vector<std::string> words;
  const std::string name = chain.name;
  for (std::size_t at = 0; at < name.size();) {
    const std::size_t end = std::min(name.find(' ', at), name.size());
    words.push_back(name.substr(at, end - at));
    at = end + 1;
  }
  const StandardPage original = namedPage(words[0]);
  std::string bytes;
  for (char32_t c : readingText(chain, input)) bytes += static_cast<char>(byteOf(original, c));
  for (std::size_t i = 1; i + 2 < words.size() && words[i] == "read";) {
    const StandardPage readAsPage = namedPage(words[i + 2]);
    StandardPage saved = original;
    i += 3;
    if (i + 2 < words.size() && words[i] == "saved") {
      saved = namedPage(words[i + 2]);
      i += 3;
    }
    std::string out;
    for (char c : bytes) {
      const int b = byteOf(saved, unicodeOf(readAsPage, static_cast<unsigned char>(c)));
      out += b >= 0 ? static_cast<char>(b) : c;
    }
    bytes = out;
  }
  return bytes;
}

// A chain is a candidate only where re-coding the text it gives along the chain writes the
// input again: a byte that the chain's last step never writes (KOI8-R read as Windows-1251
// and saved as IBM866 writes no IBM866 box drawing, where KOI8-R keeps its small letters)
// rules the chain out, however well its reading of the other bytes does.
TEST(ModelDetector, EveryChainCandidateMakesTheInputAgain) {
  ModelOptions everything;
  everything.finalists = 0;
  const std::string inputs[] = {
      inPage("Юрий Гагарин полетел в космос в 1961 году.", StandardPage::koi8r),
      inPage("Я люблю Пушкина и Лермонтова.", StandardPage::windows1251),
      inPage("Щука и Ящерица", StandardPage::macCyrillic),
      kManglings[std::size(kManglings) - 1].make(kSentences[0])};
  for (const std::string& input : inputs) {
    std::size_t chains = 0;
    for (const Reading& r : rankReadings(input, everything).readings) {
      if (r.kind != ReadingKind::kPageChain) continue;
      ++chains;
      EXPECT_EQ(remade(r, input), input) << r.name;
    }
    EXPECT_GT(chains, 10u);
  }
}

// Two states of the chain walk that differ only in the page last read as and in their first
// byte are two states: a hash that folded the page into its basis took them for one, and the
// byte 0xA6 lost the chains of the second (this one among them).
TEST(ModelDetector, ChainWalkKeepsStatesThatDifferInTheirLastPageAndFirstByte) {
  ModelOptions everything;
  everything.finalists = 0;
  const std::string input = "\xA6";
  const std::vector<Reading> readings = rankReadings(input, everything).readings;
  const auto named = [&](const std::string& name) {
    return std::any_of(readings.begin(), readings.end(),
                       [&](const Reading& r) { return r.name == name; });
  };
  const std::string chain =
      "koi8-r read as iso-8859-5 saved as ibm866 read as maccyrillic saved as iso-8859-5";
  EXPECT_TRUE(named(chain));
  for (const Reading& r : readings) {
    if (r.name == chain) {
      EXPECT_EQ(remade(r, input), input);
    }
  }
}

TEST(ModelDetector, CatalogueDecodeIsNamedAsTheReportLineNamesIt) {
  // The special table's own form: a catalogue decode that no standard page gives.
  ModelOptions options;
  const std::string input = inPage(kSentences[0], StandardPage::koi8r);
  const ModelRanking ranking = rankReadings(input, options);
  bool sawCatalogue = false;
  for (const Reading& r : ranking.readings) {
    if (r.kind != ReadingKind::kCatalogue) continue;
    sawCatalogue = true;
    EXPECT_NE(r.name.find("->"), std::string::npos) << r.name;
    // The text of a catalogue reading is its cp866 map read as IBM866.
    std::u32string plain;
    for (char c : input) {
      const unsigned char b = static_cast<unsigned char>(c);
      plain += b < 0x80 ? b : unicodeOf(StandardPage::ibm866, highMapAt(r.cp866Map, b));
    }
    EXPECT_EQ(readingText(r, input), plain) << r.name;
  }
  EXPECT_TRUE(sawCatalogue);
}

// The model walks the catalogue's decodes without building it: each catalogue reading must
// carry the map the catalogue gives the decode of its name, and the wrong steps its name
// shows (a pair reads the page the pair before wrote, the last writes cp866, or not).
TEST(ModelDetector, CatalogueReadingsHaveTheCataloguesMapsAndSteps) {
  const DecodeCatalogue catalogue = buildDecodeCatalogue(kCodePageCount);
  ModelOptions everything;
  everything.finalists = 0;
  std::size_t seen = 0;
  for (const std::string& input :
       {inPage(kSentences[0], StandardPage::koi8r), inPage(kSentences[5], StandardPage::ibm866),
        recoded(inPage(kSentences[2], StandardPage::windows1251), StandardPage::koi8r,
                StandardPage::macCyrillic)}) {
    for (const Reading& r : rankReadings(input, everything).readings) {
      if (r.kind != ReadingKind::kCatalogue) continue;
      ++seen;
      const auto entry =
          std::find_if(catalogue.entries.begin(), catalogue.entries.end(),
                       [&](const DecodeEntry& e) { return std::string(e.name) == r.decodeName; });
      ASSERT_NE(entry, catalogue.entries.end()) << r.decodeName;
      EXPECT_EQ(r.cp866Map, entryMap(*entry)) << r.decodeName;
      int wrong = 0;
      if (r.decodeName[0] == 's') {
        wrong = 1;
      } else {
        char current = 'd';
        for (std::size_t i = r.decodeName.size(); i >= 2; i -= 2) {
          wrong += r.decodeName[i - 1] != current;
          current = r.decodeName[i - 2];
        }
      }
      EXPECT_EQ(r.steps, wrong) << r.decodeName;
    }
  }
  EXPECT_GT(seen, 1000u);
}

// Catalogue decodes that give the sample one text at one cost rate alike; the one the ranking
// keeps is the first of them in the catalogue's order, however the walk screens, skips and
// rates the chains: the numbering it gives them is the catalogue's. A decode's cost follows
// from its pair count and its wrong steps.
TEST(ModelDetector, CatalogueReadingOfATextIsTheFirstDecodeGivingIt) {
  const DecodeCatalogue catalogue = buildDecodeCatalogue(kCodePageCount);
  auto wrongSteps = [](const std::string& name) {
    if (name[0] == 's') return 1;
    int wrong = 0;
    char current = 'd';
    for (std::size_t i = name.size(); i >= 2; i -= 2) {
      wrong += name[i - 1] != current;
      current = name[i - 2];
    }
    return wrong;
  };
  ModelOptions everything;
  everything.finalists = 0;
  std::size_t checked = 0;
  for (const std::string& input :
       {inPage(kSentences[0], StandardPage::koi8r), inPage(kSentences[5], StandardPage::ibm866),
        inPage("Ёж", StandardPage::windows1251), inPage("да", StandardPage::koi8r),
        recoded(inPage(kSentences[2], StandardPage::windows1251), StandardPage::koi8r,
                StandardPage::macCyrillic)}) {
    std::vector<int> held;
    for (char c : input)
      if (static_cast<unsigned char>(c) >= 0x80 &&
          std::find(held.begin(), held.end(), static_cast<unsigned char>(c)) == held.end())
        held.push_back(static_cast<unsigned char>(c));
    // The first entry of each (text, pair count, wrong steps).
    std::map<std::string, std::string> first;
    for (const DecodeEntry& entry : catalogue.entries) {
      const std::string name = entry.name;
      const HighMap map = entryMap(entry);
      std::string key = std::to_string(name[0] == 's' ? 0 : name.size() / 2) + "/" +
                        std::to_string(wrongSteps(name)) + "/";
      for (int b : held) key += static_cast<char>(highMapAt(map, b));
      first.emplace(key, name);
    }
    for (const Reading& r : rankReadings(input, everything).readings) {
      if (r.kind != ReadingKind::kCatalogue) continue;
      const std::string& name = r.decodeName;
      std::string key = std::to_string(name[0] == 's' ? 0 : name.size() / 2) + "/" +
                        std::to_string(wrongSteps(name)) + "/";
      for (int b : held) key += static_cast<char>(highMapAt(r.cp866Map, b));
      ASSERT_EQ(first.count(key), 1u) << name;
      EXPECT_EQ(name, first[key]) << input;
      ++checked;
    }
  }
  EXPECT_GT(checked, 1000u);
}

TEST(ModelDetector, AsciiAndEnglishStayAsTheyAre) {
  const std::string english = "The quick brown fox jumps over the lazy dog.\nls -la /tmp\n";
  const ModelRanking ranking = rankReadings(english);
  ASSERT_EQ(ranking.readings.size(), 1u);
  EXPECT_EQ(ranking.best().kind, ReadingKind::kAscii);
  EXPECT_EQ(ranking.best().name, "ascii");
  EXPECT_EQ(readingUtf8(ranking.best(), english), english);
  EXPECT_FALSE(ranking.lowConfidence());

  // UTF-8 Latin text with accents and a Russian word among English ones stay UTF-8.
  for (const std::string& text :
       {std::string("Le café est très bon, naïve façade."),
        std::string("Use the -v option (подробный вывод) — see «man ls».")}) {
    const ModelRanking r = rankReadings(text);
    EXPECT_EQ(r.best().name, "utf-8") << text;
    EXPECT_EQ(readingUtf8(r.best(), text), text);
  }
}

TEST(ModelDetector, RandomBytesHaveLowConfidence) {
  std::uint32_t state = 12345;
  for (std::size_t size : {40u, 300u, 4096u}) {
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i) {
      state = state * 1664525u + 1013904223u;
      bytes += static_cast<char>(state >> 24);
    }
    const ModelRanking ranking = rankReadings(bytes);
    EXPECT_TRUE(ranking.lowConfidence())
        << size << " bytes: " << ranking.best().name << " " << ranking.best().confidence;
  }
}

TEST(ModelDetector, ConfidenceOrdersClearAndUnclearCases) {
  // From clearest to least clear: a sentence, a word, two capitals that read as "ПО" in
  // Windows-1251 and as "он" in KOI8-R.
  const std::string cases[] = {inPage(kSentences[3], StandardPage::windows1251),
                               inPage("привет", StandardPage::windows1251), "\xCF\xCE"};
  double previous = 2;
  for (const std::string& input : cases) {
    const ModelRanking ranking = rankReadings(input);
    EXPECT_LE(ranking.best().confidence, previous) << ranking.best().name;
    previous = ranking.best().confidence;
    // Within one ranking the confidences fall with the scores and sum to at most one.
    double sum = 0;
    for (std::size_t i = 0; i < ranking.readings.size(); ++i) {
      sum += ranking.readings[i].confidence;
      if (i > 0) {
        EXPECT_LE(ranking.readings[i].score, ranking.readings[i - 1].score);
      }
      EXPECT_GE(ranking.readings[i].confidence, 0.0);
    }
    EXPECT_LE(sum, 1.0 + 1e-9);
  }
  EXPECT_TRUE(rankReadings("\xCF\xCE").lowConfidence() ||
              rankReadings("\xCF\xCE").best().confidence < 0.9);
}

TEST(ModelDetector, FastScoreOfEveryReadingMatchesThePlainScore) {
  for (const char* sentence : kSentences) {
    for (const Mangling& mangling : kManglings) {
      const std::string input = mangling.make(sentence);
      for (const Reading& r : rankReadings(input).readings) {
        const ModelFit plain = scoreText(fromUtf8(readingUtf8(r, input)));
        EXPECT_NEAR(plain.logLikelihood, r.logLikelihood, 1e-6) << r.name;
        EXPECT_DOUBLE_EQ(r.score, r.logLikelihood - r.cost) << r.name;
      }
    }
  }
}

TEST(ModelDetector, PrefilterKeepsTheBestOfScoringEveryReading) {
  ModelOptions everything;
  everything.finalists = 0;
  for (const char* sentence : {kSentences[1], kSentences[5]}) {
    for (const Mangling& mangling : kManglings) {
      const std::string input = mangling.make(sentence);
      const Reading quick = rankReadings(input).best();
      const Reading full = rankReadings(input, everything).best();
      EXPECT_EQ(quick.name, full.name) << mangling.name << ": " << sentence;
      EXPECT_DOUBLE_EQ(quick.score, full.score);
    }
  }
}

// The bounded prefilter gives up rating a map once it cannot reach the shortlist; without the
// bound every map is rated in full. The two must make the same readings with the same scores,
// on every mangling, a three-step chain, a short snippet and bytes that are no text at all.
TEST(ModelDetector, BoundedPrefilterMakesTheReadingsOfAFullRating) {
  ModelOptions full;
  full.prune = false;
  std::vector<std::string> inputs;
  for (const char* sentence : {kSentences[0], kSentences[4], kSentences[5]})
    for (const Mangling& mangling : kManglings) inputs.push_back(mangling.make(sentence));
  inputs.push_back(recoded(recoded(recoded(inPage(kSentences[3], StandardPage::ibm866),
                                           StandardPage::koi8r, StandardPage::windows1251),
                                   StandardPage::iso88595, StandardPage::koi8r),
                           StandardPage::macCyrillic, StandardPage::ibm866));
  inputs.push_back(inPage("Привет, мир", StandardPage::koi8r));
  std::string noise;
  std::uint32_t x = 12345;
  for (int i = 0; i < 600; ++i) {
    x = x * 1103515245u + 12345u;
    noise += static_cast<char>(x >> 24);
  }
  inputs.push_back(noise);
  // The catalogue's three-pair chains are screened on their sixteen most frequent bytes in
  // 16-bit lanes when no byte is too frequent for them: a sample where one byte comes far more
  // often than 4095 times is rated without the screen, and must come out alike too.
  std::string paragraph;
  for (const char* sentence : kSentences) paragraph += std::string(sentence) + "\n";
  std::string book;
  while (book.size() < 100000) book += paragraph;
  ModelOptions large;
  large.sampleLimit = book.size();
  ModelOptions largeFull = large;
  largeFull.prune = false;
  struct Case {
    std::string input;
    ModelOptions bounded, plain;
  };
  std::vector<Case> cases;
  for (const std::string& input : inputs) cases.push_back({input, ModelOptions{}, full});
  for (StandardPage page : {StandardPage::koi8r, StandardPage::windows1251}) {
    cases.push_back({inPage(book, page), large, largeFull});
    cases.push_back({inPage(paragraph, page), ModelOptions{}, full});
  }
  for (const Case& c : cases) {
    const ModelRanking bounded = rankReadings(c.input, c.bounded);
    const ModelRanking plain = rankReadings(c.input, c.plain);
    ASSERT_EQ(bounded.readings.size(), plain.readings.size());
    for (std::size_t i = 0; i < plain.readings.size(); ++i) {
      EXPECT_EQ(bounded.readings[i].name, plain.readings[i].name) << i;
      EXPECT_DOUBLE_EQ(bounded.readings[i].score, plain.readings[i].score) << i;
      EXPECT_DOUBLE_EQ(bounded.readings[i].confidence, plain.readings[i].confidence) << i;
    }
  }
}

// Asked for the best reading alone, the ranking scores only the finalists that could change
// it or its confidence. Its best must be the full ranking's, with the same score and the same
// confidence to the last bit: on every mangling, chains, snippets of a few letters, random
// bytes, and two bytes whose two best readings score alike (the full ranking decides those);
// and the same best with the same score when all but the finalists nearest to it are given up.
TEST(ModelDetector, BestReadingAloneIsTheBestOfTheFullRanking) {
  std::vector<std::string> inputs;
  for (const char* sentence : kSentences)
    for (const Mangling& mangling : kManglings) inputs.push_back(mangling.make(sentence));
  for (const char* word : {"да", "Ёж", "СССР", "привет, мир", "Том 5, с. 10"})
    for (const Mangling& mangling : kManglings) inputs.push_back(mangling.make(word));
  inputs.push_back(recoded(recoded(recoded(inPage(kSentences[3], StandardPage::ibm866),
                                           StandardPage::koi8r, StandardPage::windows1251),
                                   StandardPage::iso88595, StandardPage::koi8r),
                           StandardPage::macCyrillic, StandardPage::ibm866));
  std::string paragraph;
  for (const char* sentence : kSentences) paragraph += std::string(sentence) + "\n";
  inputs.push_back(inPage(paragraph, StandardPage::koi8r));
  inputs.push_back(mojibake(paragraph, StandardPage::windows1251));
  // Pieces of real UTF-8 text cut inside a character: no UTF-8 reading, and many chains of
  // the catalogue that score near one another.
  std::ifstream corpusFile(std::string(GLIFON_TEST_DATA_DIR) + "/corpus_text.utf8",
                           std::ios::binary);
  const std::string corpus((std::istreambuf_iterator<char>(corpusFile)),
                           std::istreambuf_iterator<char>());
  ASSERT_GT(corpus.size(), 50000u) << "the fixture corpus_text.utf8 is missing";
  for (std::size_t start : {1u, 40001u})
    for (std::size_t size : {400u, 1500u}) inputs.push_back(corpus.substr(start, size));
  std::uint32_t x = 2024;
  for (std::size_t size : {1u, 3u, 40u, 600u, 5000u}) {
    std::string noise;
    for (std::size_t i = 0; i < size; ++i) {
      x = x * 1103515245u + 12345u;
      noise += static_cast<char>(x >> 24);
    }
    inputs.push_back(noise);
  }
  inputs.push_back("\xC7\xC7");  // koi8-r and koi8-r read as iso-8859-5 score alike
  ModelOptions alone;
  alone.bestOnly = true;
  // With no gap the finalists are given up as soon as their bounds fall 1 below a score
  // reached: a bound that is not above the score, or an estimate that is not the score,
  // loses the best reading or its score.
  ModelOptions sharp = alone;
  sharp.negligibleGap = 0;
  for (const std::string& input : inputs) {
    const ModelRanking full = rankReadings(input);
    const ModelRanking sharpest = rankReadings(input, sharp);
    EXPECT_EQ(sharpest.best().name, full.best().name) << input;
    EXPECT_EQ(sharpest.best().score, full.best().score) << input;
    EXPECT_EQ(sharpest.best().logLikelihood, full.best().logLikelihood) << input;
    EXPECT_EQ(sharpest.best().upperHalf, full.best().upperHalf) << input;
    const ModelRanking quick = rankReadings(input, alone);
    EXPECT_EQ(quick.best().name, full.best().name) << input;
    EXPECT_EQ(quick.best().score, full.best().score) << input;
    EXPECT_EQ(quick.best().logLikelihood, full.best().logLikelihood) << input;
    EXPECT_EQ(quick.best().confidence, full.best().confidence) << input;
    EXPECT_EQ(quick.best().upperHalf, full.best().upperHalf) << input;
    EXPECT_EQ(quick.best().decodeName, full.best().decodeName) << input;
    EXPECT_EQ(quick.sampleSize, full.sampleSize);
    if (full.readings.size() > 1 && full.readings[0].score != full.readings[1].score) {
      EXPECT_EQ(quick.readings.size(), 1u) << input;
    }
  }
}

// A UTF-8 reading of bytes that are not all UTF-8 gives one U+FFFD for each maximal invalid
// subpart, as the program's UTF-8 decoder does everywhere: a surrogate's three bytes are three,
// a cut sequence at the end is one.
TEST(ModelDetector, Utf8ReadingReplacesEachInvalidSubpart) {
  Reading utf8;
  utf8.kind = ReadingKind::kUtf8;
  EXPECT_EQ(readingText(utf8,
                        "a\xED\xA0\x80"
                        "b\xD0"),
            U"a\uFFFD\uFFFD\uFFFDb\uFFFD");
  EXPECT_EQ(readingText(utf8, "\xE0\x80\xAF\xD0\x96"), U"\uFFFD\uFFFD\uFFFD\u0416");
  EXPECT_EQ(readingUtf8(utf8, "\xF0\x9F\x98\x80 \xC3"), "\xF0\x9F\x98\x80 \xEF\xBF\xBD");
}

TEST(ModelDetector, SampleNeverEndsInsideAUtf8Sequence) {
  const std::string word = "ёж";  // 4 bytes
  std::string text;
  while (text.size() < 100) text += word;
  for (std::size_t limit = 1; limit < 20; ++limit) {
    const std::string_view sample = modelSample(text, limit);
    EXPECT_LE(sample.size(), limit);
    if (sample.size() < text.size()) {
      EXPECT_NE(static_cast<unsigned char>(text[sample.size()]) & 0xC0, 0x80) << limit;
    }
  }
  // A long ASCII start: the sample moves to the first upper-half byte.
  const std::string late = std::string(1000, 'a') + inPage(kSentences[4], StandardPage::koi8r);
  const std::string_view sample = modelSample(late, 200);
  EXPECT_NE(sample.find('\xE5'), std::string_view::npos);
  ModelOptions small;
  small.sampleLimit = 200;
  EXPECT_EQ(rankReadings(late, small).best().name, "koi8-r");
}

TEST(ModelDetector, SampledUtf8CutInsideASequenceStaysUtf8) {
  std::string text;
  while (text.size() < 3000) text += std::string(kSentences[0]) + "\n";
  ModelOptions options;
  for (std::size_t limit = 1000; limit < 1004; ++limit) {
    options.sampleLimit = limit;
    EXPECT_EQ(rankReadings(text, options).best().name, "utf-8") << limit;
    const std::string mangled = mojibake(text, StandardPage::windows1251);
    EXPECT_EQ(rankReadings(mangled, options).best().name, "utf-8 read as windows-1251") << limit;
  }
}

}  // namespace
}  // namespace glifon
