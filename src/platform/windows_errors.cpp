// Windows' system errors named by the errno that says the same.
#include "windows_errors.h"

#include <winerror.h>

#include <cerrno>

int errnoOfWindowsError(unsigned long code, int otherwise) {
  switch (code) {
  // A reader that has gone away: real Windows says ERROR_NO_DATA, Wine
  // ERROR_PIPE_NOT_CONNECTED.
  case ERROR_NO_DATA:
  case ERROR_BROKEN_PIPE:
  case ERROR_PIPE_NOT_CONNECTED:
    return EPIPE;
  case ERROR_DISK_FULL:
  case ERROR_HANDLE_DISK_FULL:
    return ENOSPC;
  // The device failed: a drive that is not ready (and a terminal that has
  // hung up, under Wine), a bad sector, a fault reading or writing.
  case ERROR_NOT_READY:
  case ERROR_CRC:
  case ERROR_SEEK:
  case ERROR_SECTOR_NOT_FOUND:
  case ERROR_WRITE_FAULT:
  case ERROR_READ_FAULT:
  case ERROR_GEN_FAILURE:
  case ERROR_IO_DEVICE:
    return EIO;
  // A handle that is not open, or that does not read or write (a
  // directory; under Wine, a standard input closed before the start,
  // which Wine's own first open then takes).
  case ERROR_INVALID_HANDLE:
  case ERROR_INVALID_FUNCTION:
    return EBADF;
  default:
    return otherwise;
  }
}
