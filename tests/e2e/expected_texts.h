/*
 * Gives the end-to-end cases constant character arrays to compare the program's output with, so a
 * changed space or line end counts as a difference. The arrays share no common piece: each spells
 * out the same version line at its start, so a new version number has to be put into all four.
 * Being inline, each array is one object however many test sources include the header. Adjacent
 * literals join into one string with nothing between them, so each line carries its own \n.
 */
#ifndef GLIFON_TESTS_E2E_EXPECTED_TEXTS_H_
#define GLIFON_TESTS_E2E_EXPECTED_TEXTS_H_

// The program's fixed texts, as the end-to-end cases expect them byte for byte.

namespace e2e {

// The line end belongs to the text: 17 visible characters and \n make 18, and sizeof gives 19
// because it counts the closing zero too.
inline constexpr char kVersion[] = "Glifon 1.0 test 8\n";

// This shorter text stays apart from kHelp: it has no U, no --from or --to and no word options,
// and its clipboard line names only OS/2 and NT. An option added to kHelp therefore doesn't belong
// here unless the program prints it here as well. The space before the first \n of the Usage line
// is part of the expected bytes, and kHelp has none at that place, so trimming it or copying the
// line across would change what is compared.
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

// --help: the usage text, with the clipboard of the POSIX build, and the options added since.
inline constexpr char kHelp[] =
    "Glifon 1.0 test 8\n"
    "\n"
    "Usage: glifon [-kKwWdDiImMUq[C]nac] [--from=NAME] [--to=NAME] [-t tfile]\n"
    "                [--ver] [--url] [input [output]]\n"
    "    where k - input  koi8r, w - input  win1251, m - input  mac\n"
    "          i - input  iso,   d - input  cp866\n"
    "          default option is determine input encoding\n"
    "          K - output koi8r, W - output win1251, M - output mac\n"
    "          I - output iso,   D - output cp866 (default)\n"
    "          U - output utf-8\n"
    "          --from=NAME, --to=NAME - input, output code page by name:\n"
    "              koi8 cp1251 cp866 iso8859-5 mac koi8-r windows-1251\n"
    "              ibm866 iso-8859-5 maccyrillic utf-8\n"
    "          n - don't try iso & mac while autodetecting\n"
    "          q - decode quoted-printable text\n"
    "              (C - special char, '=' by default)\n"
    "          a - output all decodes with highest rating\n"
    "          c - use clipboard as in/out (NT, OS/2 & POSIX;\n"
    "              on POSIX its UTF-8 text, with no page named)\n"
    "          t - translate using file with table (other\n"
    "              options except -q are ignored)\n"
    "              tfile must have 2 equal length string\n"
    "              first - symbols \"from\", second - \"to\" symbols\n"
    "    if input [output] files not defined, stdin & stdout are used\n"
    "    on a terminal whose locale is UTF-8 the default output is utf-8\n"
    "    (POSIX build); into files and pipes it is cp866\n"
    "  Word options:\n"
    "    --detect=model      detect with a letter-pair model of Russian: right on\n"
    "                        short lines, real Mac Cyrillic, UTF-8, UTF-8 mojibake\n"
    "                        and chains of wrong re-codings\n"
    "    --detect=frequency  detect by the most frequent bytes (default)\n"
    "    --explain           with --detect=model: the best five readings, their\n"
    "                        scores and confidence, on standard error\n"
    "    --in-place FILE...  convert each FILE and put the result in its place\n"
    "    --backup[=SUFFIX]   with --in-place keep each original as FILE~\n"
    "                        (or FILE followed by SUFFIX)\n"
    "    --jobs=N            convert N files at once (default: one per processor)\n"
    "    --list [FILE...]    only write the code page of each FILE (default: stdin)\n"
    "    with --in-place or --list every argument that is no option is a FILE\n"
    "    --help, --version   this text, the version, on standard output\n";

// Unlike the usage and help texts, no empty line follows the version line here. The indents are
// spaces, four before the sentence and eight before each place below it, and they are compared
// like the rest.
inline constexpr char kLocations[] =
    "Glifon 1.0 test 8\n"
    "    For latest version check\n"
    "        https://glifon.example.org/download/\n"
    "        ftp://ftp.glifon.example.org/pub/glifon/\n";

}  // namespace e2e

#endif  // GLIFON_TESTS_E2E_EXPECTED_TEXTS_H_
