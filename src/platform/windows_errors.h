// The errno that a Windows system error means, where a read of standard
// input or a write of standard output fails with it. The C runtime leaves
// EINVAL for many of these ("Invalid argument"), which names no cause.
#pragma once

// The errno for the Windows error `code` (`_doserrno`, GetLastError's
// value), or `otherwise` for a code that is not mapped here, 0 among them.
int errnoOfWindowsError(unsigned long code, int otherwise);
