/* Prints librcd's guess for each file named: "FILE<TAB>NAME". */
#include <librcd.h>
#include <stdio.h>
#include <stdlib.h>

/* Judges each file by at most its first 1 MiB and ends with status 1 at the first one that will
   not open. */
int main(int argc, char** argv) {
  static const char* const names[] = {"windows-1251", "koi8-r", "utf-8", "ibm866", "latin"};
  for (int i = 1; i < argc; ++i) {
    FILE* f = fopen(argv[i], "rb");
    if (f == NULL) return 1;
    static char buf[1 << 20];
    const size_t n = fread(buf, 1, sizeof buf, f);
    fclose(f);
    const int r = (int)rcdGetRussianCharset(buf, (int)n);
    /* A result outside 0 to 4 prints "?". */
    printf("%s\t%s\n", argv[i], r >= 0 && r < 5 ? names[r] : "?");
  }
  return 0;
}
