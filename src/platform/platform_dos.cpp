// DOS: options start with '-' or '/', paths separate their parts with '\'. There is no
// clipboard channel (see clipboard_none.cpp).

#include "platform/platform.h"

namespace glifon {

const char kOptionChars[] = "-/";
const char kPathSeparator = '\\';

}  // namespace glifon
