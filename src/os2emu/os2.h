#ifndef GLIFON_OS2EMU_OS2_H_
#define GLIFON_OS2EMU_OS2_H_

/* A stand-in for the OS/2 toolkit's os2.h on a host without OS/2: the types, constants and
 * calls of the base services and of the Presentation Manager window library that the
 * clipboard channel uses, spelled as the toolkit spells them, so that the code calling them
 * builds unchanged against the real platform. Their implementation (os2emu.cpp) keeps one
 * process's information block and an in-memory clipboard, and logs every call; tests drive
 * it through os2emu_control.h.
 *
 * On the real 32-bit platform ULONG is as wide as a pointer, and WinQueryClipbrdData hands
 * out an address as a ULONG; unsigned long keeps that true on a 64-bit host. */

typedef unsigned long ULONG;
typedef ULONG* PULONG;
typedef long LONG;
typedef unsigned short USHORT;
typedef char CHAR;
typedef CHAR* PCHAR;
typedef void* PVOID;
typedef ULONG BOOL;
typedef ULONG APIRET;
typedef ULONG LHANDLE;
typedef LHANDLE HAB;
typedef LHANDLE HMQ;

#define APIENTRY
#define TRUE 1
#define FALSE 0
#define NULLHANDLE ((LHANDLE)0)
#define NO_ERROR 0

/* Clipboard formats and format information. */
#define CF_TEXT 1
#define CFI_POINTER 0x0400

/* Process types in pib_ultype. */
#define PT_FULLSCREEN 0
#define PT_REALMODE 1
#define PT_WINDOWABLEVIO 2
#define PT_PM 3
#define PT_DETACHED 4

typedef struct _PIB {
  ULONG pib_ulpid;
  ULONG pib_ulppid;
  ULONG pib_hmte;
  PCHAR pib_pchcmd;
  PCHAR pib_pchenv;
  ULONG pib_flstatus;
  ULONG pib_ultype;
} PIB;
typedef PIB* PPIB;

typedef struct _TIB2 {
  ULONG tib2_ultid;
  ULONG tib2_ulpri;
  ULONG tib2_version;
  USHORT tib2_usMCCount;
  USHORT tib2_fMCForceFlag;
} TIB2;
typedef TIB2* PTIB2;

typedef struct _TIB {
  PVOID tib_pexchain;
  PVOID tib_pstack;
  PVOID tib_pstacklimit;
  PTIB2 tib_ptib2;
  ULONG tib_version;
  ULONG tib_ordinal;
} TIB;
typedef TIB* PTIB;

#ifdef __cplusplus
extern "C" {
#endif

/* Base services (INCL_DOSPROCESS). */
APIRET APIENTRY DosGetInfoBlocks(PTIB* pptib, PPIB* pppib);

/* Presentation Manager (INCL_WIN). */
HAB APIENTRY WinInitialize(ULONG flOptions);
BOOL APIENTRY WinTerminate(HAB hab);
HMQ APIENTRY WinCreateMsgQueue(HAB hab, LONG cmsg);
BOOL APIENTRY WinDestroyMsgQueue(HMQ hmq);
BOOL APIENTRY WinOpenClipbrd(HAB hab);
BOOL APIENTRY WinCloseClipbrd(HAB hab);
BOOL APIENTRY WinQueryClipbrdFmtInfo(HAB hab, ULONG fmt, PULONG prgfFmtInfo);
ULONG APIENTRY WinQueryClipbrdData(HAB hab, ULONG fmt);

#ifdef __cplusplus
}
#endif

#endif /* GLIFON_OS2EMU_OS2_H_ */
