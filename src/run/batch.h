#ifndef GLIFON_RUN_BATCH_H_
#define GLIFON_RUN_BATCH_H_

// Many files at once: --in-place converts each named file and puts the result in its place,
// --list only names the page each is in. Every file gets its own detection and its own lines
// for the user, each prefixed by the file's name, in the order the files were named; a file
// that fails is reported the same way and the others go on. The status is 1 if any failed.

#include <string>

#include "base/messages.h"
#include "cli/options.h"
#include "detect/decode.h"
#include "platform/standard_descriptors.h"

namespace glifon {

int runInPlace(const Options& options, const StandardDescriptors& descriptors,
               Messages& messages);

// One line per file on standard output, "FILE: NAME"; standard input ("-") when no file is
// named.
int runList(const Options& options, const StandardDescriptors& descriptors, Messages& messages);

// The name --list gives a decode: the standard name of the page a one-step decode reads
// (koi8-r, windows-1251, ibm866, iso-8859-5; mac), else the catalogue's own form of the
// chain ("koi8->cp1251, cp1251->cp866") or the special table's name.
std::string listedName(const Decode& decode);

// Every line of text with "name: " before it.
std::string prefixLines(const std::string& name, const std::string& text);

}  // namespace glifon

#endif  // GLIFON_RUN_BATCH_H_
