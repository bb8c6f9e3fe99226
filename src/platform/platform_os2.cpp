// OS/2: options start with '-' or '/', paths separate their parts with '\'.

#include "platform/platform.h"

namespace glifon {

const char kOptionChars[] = "-/";
const char kPathSeparator = '\\';

}  // namespace glifon
