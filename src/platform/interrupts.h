#ifndef GLIFON_PLATFORM_INTERRUPTS_H_
#define GLIFON_PLATFORM_INTERRUPTS_H_

// What an interrupted run leaves behind. SIGINT, SIGTERM and SIGHUP (unless the caller has
// them ignored, as nohup does) remove the file the run is writing beside or instead of the
// user's file, or, once a complete copy of the new text is being copied over the original,
// keep that copy and name it on standard error; then the process ends by the signal as it
// would have. SIGXFSZ is ignored, so that a file-size limit makes the write fail with EFBIG
// and the run report it instead of dying without a word.
//
// The paths handed in must stay valid until they are replaced or cleared.

namespace glifon {

void guardInterrupts();
// The unfinished file to remove on an interrupt; null: none.
void setInterruptRemoval(const char* path);
// The complete copy to keep and name on an interrupt; null: none. Clears the removal.
void setInterruptKeep(const char* path);

// Holds the interrupts back for the lifetime of the object (a file made and its name
// recorded in one step).
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  unsigned char saved_[256];
};

}  // namespace glifon

#endif  // GLIFON_PLATFORM_INTERRUPTS_H_
