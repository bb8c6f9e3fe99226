#ifndef GLIFON_TESTS_DETECT_RUSSIAN_TEXT_H_
#define GLIFON_TESTS_DETECT_RUSSIAN_TEXT_H_

// Russian test texts, written in UTF-8 here and turned into cp866 bytes. Needs nothing from
// the program, so that the end-to-end tests can use it too; the other code pages are made from
// the cp866 bytes with the program's own tables.

#include <stdexcept>
#include <string>

namespace russian {

// Ordinary prose: letter frequencies as in everyday Russian, with capitals, ё, punctuation
// and line ends.
constexpr char kLetter[] =
    "Дорогая Анна Сергеевна!\n"
    "Вчера вечером мы наконец вернулись домой из долгой поездки по северу. Дорога была "
    "трудной, но интересной: мы видели старые деревянные церкви, озёра и тихие сёла, где "
    "люди до сих пор говорят о погоде так, словно от неё зависит вся жизнь.\n"
    "Осенью здесь рано темнеет, и хозяйка гостиницы каждый вечер ставила на стол самовар, "
    "пироги с капустой и варенье из морошки. Мы сидели допоздна и слушали её рассказы о том, "
    "как раньше в этих местах ловили рыбу и строили лодки.\n"
    "Напишите, пожалуйста, как ваше здоровье и когда вы собираетесь приехать к нам в гости. "
    "Мы очень ждём вас и надеемся, что зима в этом году будет не слишком холодной.\n"
    "С уважением, ваш Николай.\n";

// A short note without a final line end.
constexpr char kNote[] =
    "Завтра утром приеду на первом поезде, встречать не нужно: дорогу от вокзала я помню "
    "хорошо, а вещей у меня совсем немного. Передай привет маме и скажи, что пирог я "
    "привезу сам.";

// The cp866 bytes of a UTF-8 text of ASCII, the 66 Russian letters and nothing else.
inline std::string toCp866(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    if (i + 1 >= utf8.size() || (c != 0xD0 && c != 0xD1)) {
      throw std::invalid_argument("not Russian UTF-8");
    }
    const int code = ((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F);
    int byte;
    if (code >= 0x410 && code <= 0x42F) {
      byte = 0x80 + (code - 0x410);  // А..Я
    } else if (code >= 0x430 && code <= 0x43F) {
      byte = 0xA0 + (code - 0x430);  // а..п
    } else if (code >= 0x440 && code <= 0x44F) {
      byte = 0xE0 + (code - 0x440);  // р..я
    } else if (code == 0x401) {
      byte = 0xF0;  // Ё
    } else if (code == 0x451) {
      byte = 0xF1;  // ё
    } else {
      throw std::invalid_argument("not a Russian letter");
    }
    out += static_cast<char>(byte);
  }
  return out;
}

}  // namespace russian

#endif  // GLIFON_TESTS_DETECT_RUSSIAN_TEXT_H_
