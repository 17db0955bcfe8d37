// Storage of the nineteen locks (see locks.h for what each guards and the order).
#include "app/locks.h"

plat::Lock waveCallbackLock;
plat::Lock mtViewLock;
plat::Lock backBufferLock;
plat::Lock mixerViewLock;
plat::Lock activeFxLock;
plat::Lock fxPatchLock;
plat::Lock diskReadLock;
plat::Lock engineLock;
plat::Lock mixCycleLock;
plat::Lock automationLock;
plat::Lock dibCopyLock;
plat::Lock blitLock;
plat::Lock editDataLock;
plat::Lock midiOutLock;
plat::Lock netSendLock;
plat::Lock waveformReadLock;
plat::Lock blinkLock;
plat::Lock recordMeterLock;
plat::Lock timeDisplayLock;
