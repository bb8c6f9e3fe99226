#include "transform/transfile.h"

#include <cstdio>

#include "run/process_exit.h"

namespace glifon {

TranslationMap loadTransfile(const char* name, const char* /*programArg*/) {
  std::fprintf(stderr, "Transfile %s not opened\n", name);
  endProcess(1);
}

}  // namespace glifon
