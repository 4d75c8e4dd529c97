// Every Windows error that the platform unit maps, with the errno it must
// become; any other code, 0 among them, keeps the C runtime's errno.
#include "windows_errors.h"

#include <gtest/gtest.h>

#include <winerror.h>

#include <cerrno>
#include <cstring>

namespace {

struct Mapped {
  unsigned long code;
  const char *name;
  int cause;
};

const Mapped mapped[] = {
    {ERROR_NO_DATA, "ERROR_NO_DATA", EPIPE},
    {ERROR_BROKEN_PIPE, "ERROR_BROKEN_PIPE", EPIPE},
    {ERROR_PIPE_NOT_CONNECTED, "ERROR_PIPE_NOT_CONNECTED", EPIPE},
    {ERROR_DISK_FULL, "ERROR_DISK_FULL", ENOSPC},
    {ERROR_HANDLE_DISK_FULL, "ERROR_HANDLE_DISK_FULL", ENOSPC},
    {ERROR_NOT_READY, "ERROR_NOT_READY", EIO},
    {ERROR_CRC, "ERROR_CRC", EIO},
    {ERROR_SEEK, "ERROR_SEEK", EIO},
    {ERROR_SECTOR_NOT_FOUND, "ERROR_SECTOR_NOT_FOUND", EIO},
    {ERROR_WRITE_FAULT, "ERROR_WRITE_FAULT", EIO},
    {ERROR_READ_FAULT, "ERROR_READ_FAULT", EIO},
    {ERROR_GEN_FAILURE, "ERROR_GEN_FAILURE", EIO},
    {ERROR_IO_DEVICE, "ERROR_IO_DEVICE", EIO},
    {ERROR_INVALID_HANDLE, "ERROR_INVALID_HANDLE", EBADF},
    {ERROR_INVALID_FUNCTION, "ERROR_INVALID_FUNCTION", EBADF},
};

TEST(WindowsErrorsTest, EachMappedCodeNamesItsCause) {
  for (const Mapped &error : mapped) {
    EXPECT_EQ(errnoOfWindowsError(error.code, EINVAL), error.cause)
        << error.name << " (" << error.code << ") should be "
        << std::strerror(error.cause);
  }
}

TEST(WindowsErrorsTest, AnyOtherCodeKeepsTheRuntimesErrno) {
  for (const unsigned long code :
       {0UL, static_cast<unsigned long>(ERROR_ACCESS_DENIED),
        static_cast<unsigned long>(ERROR_FILE_NOT_FOUND), 0xFFFFFFFFUL}) {
    EXPECT_EQ(errnoOfWindowsError(code, EINVAL), EINVAL) << code;
    EXPECT_EQ(errnoOfWindowsError(code, EBADF), EBADF) << code;
  }
}

} // namespace
