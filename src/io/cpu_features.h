#ifndef GLIFON_IO_CPU_FEATURES_H_
#define GLIFON_IO_CPU_FEATURES_H_

// Which of the vector instructions the kernels may use (x86-64): those the processor has and
// the system saves the registers of.
//
// Where the C library has already found out while it loaded the program (glibc 2.33 and
// later), its answer is taken; else the processor is asked here, the first time. Both cost
// nothing at start-up, where the compiler's own check (__builtin_cpu_supports) asks the
// processor about every feature it knows in every run, needed or not.

namespace glifon {

struct CpuFeatures {
  bool ssse3 = false;
  bool popcnt = false;
  bool avx2 = false;
  bool bmi1 = false;  // tzcnt, blsr
};

const CpuFeatures& cpuFeatures();

// The processor's own answer, asked each time (where the C library has none, cpuFeatures
// gives this); all false off x86-64.
CpuFeatures cpuFeaturesFromProcessor();

}  // namespace glifon

#endif  // GLIFON_IO_CPU_FEATURES_H_
