#ifndef GLIFON_PLATFORM_STANDARD_DESCRIPTORS_H_
#define GLIFON_PLATFORM_STANDARD_DESCRIPTORS_H_

// A program started with standard input, output or error closed (glifon a b 2>&-) would hand
// those numbers to the first files it opens, and then write messages or text into them. So
// before any file is opened, each closed one is opened on the null device, and the run is
// told which were closed: reading a closed standard input or writing a closed standard output
// then fails as it would have, and a closed standard error only loses the messages.

namespace glifon {

struct StandardDescriptors {
  bool inputClosed = false;
  bool outputClosed = false;
  bool errorClosed = false;
};

StandardDescriptors reopenClosedStandardDescriptors();

}  // namespace glifon

#endif  // GLIFON_PLATFORM_STANDARD_DESCRIPTORS_H_
