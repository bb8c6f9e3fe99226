#ifndef GLIFON_TESTS_E2E_EXPECTED_TEXTS_H_
#define GLIFON_TESTS_E2E_EXPECTED_TEXTS_H_

// The program's fixed texts, as the end-to-end cases expect them byte for byte.

namespace e2e {

inline constexpr char kVersion[] = "Glifon 1.0 test 8\n";

inline constexpr char kUsage[] =
    "Glifon 1.0 test 8\n"
    "\n"
    "Usage: glifon [-kKwWdDiImMq[C]nac] [-t tfile] \n"
    "                [--ver] [--url] [input [output]]\n"
    "    where k - input  koi8r, w - input  win1251, m - input  mac\n"
    "          i - input  iso,   d - input  cp866\n"
    "          default option is determine input encoding\n"
    "          K - output koi8r, W - output win1251, M - output mac\n"
    "          I - output iso,   D - output cp866 (default)\n"
    "          n - don't try iso & mac while autodetecting\n"
    "          q - decode quoted-printable text\n"
    "              (C - special char, '=' by default)\n"
    "          a - output all decodes with highest rating\n"
    "          c - use clipboard as in/out (OS/2 & NT only)\n"
    "          t - translate using file with table (other\n"
    "              options except -q are ignored)\n"
    "              tfile must have 2 equal length string\n"
    "              first - symbols \"from\", second - \"to\" symbols\n"
    "    if input [output] files not defined, stdin & stdout are used\n";

inline constexpr char kLocations[] =
    "Glifon 1.0 test 8\n"
    "    For latest version check\n"
    "        https://glifon.example.org/download/\n"
    "        ftp://ftp.glifon.example.org/pub/glifon/\n";

}  // namespace e2e

#endif  // GLIFON_TESTS_E2E_EXPECTED_TEXTS_H_
