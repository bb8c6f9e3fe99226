// The test build's seams, driven by the environment (see test_seam.h).

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/test_seam.h"

namespace glifon {
namespace {

const char* pointName(SeamPoint point) {
  switch (point) {
    case SeamPoint::kSpoolDone:
      return "spool-done";
    case SeamPoint::kHalfOutputWritten:
      return "half-output";
    case SeamPoint::kCopyOverBegun:
      return "copy-over";
  }
  return "";
}

// The match is exact: "INT", but also "term" or an empty name, ends as SIGINT.
int signalNamed(const std::string& name) {
  if (name == "TERM") return SIGTERM;
  if (name == "HUP") return SIGHUP;
  if (name == "KILL") return SIGKILL;
  return SIGINT;
}

}  // namespace

bool seamsActive() { return true; }

// The variable is read afresh on each call, so a point reached twice raises its signal twice.
void reachSeamPoint(SeamPoint point) {
  const char* wanted = std::getenv("GLIFON_TEST_INTERRUPT");
  if (wanted == nullptr) return;
  const std::string request = wanted;
  const std::string::size_type colon = request.find(':');
  // Without a colon, npos makes substr take the whole request; "copy-over:TERM" compares as
  // "copy-over" and raises SIGTERM below.
  if (request.substr(0, colon) != pointName(point)) return;
  // If a handler returns, the run goes on after this point; SIGKILL cannot be handled, so nothing
  // is cleaned up.
  std::raise(signalNamed(colon == std::string::npos ? "INT" : request.substr(colon + 1)));
}

bool seamIdentitiesDiffer() {
  const char* answer = std::getenv("GLIFON_TEST_IDENTITY");
  // Unset or any other value leaves the real identities in force.
  return answer != nullptr && std::strcmp(answer, "different") == 0;
}

bool seamUnnamedFilesOff() {
  const char* answer = std::getenv("GLIFON_TEST_UNNAMED_FILES");
  return answer != nullptr && std::strcmp(answer, "off") == 0;
}

bool seamSpaceReservationOff() {
  const char* answer = std::getenv("GLIFON_TEST_RESERVE_SPACE");
  return answer != nullptr && std::strcmp(answer, "off") == 0;
}

bool seamProgressAtOnce() {
  const char* answer = std::getenv("GLIFON_TEST_PROGRESS");
  return answer != nullptr && std::strcmp(answer, "at-once") == 0;
}

}  // namespace glifon
