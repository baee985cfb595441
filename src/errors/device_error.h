// Device failures that the system reports during file operations become
// run-time errors at once, without a question to the user.
#pragma once

namespace kelvor {

enum class DeviceFailure {
  kSharingViolation,
  kWriteProtected,
  kNoSuchUnit,
  kOutOfPaper,
  kWriteFault,
  kCharDeviceNotReady,
  kDriveNotReady,
  kUnknownMedium,
  kOther,
};

int device_error_number(DeviceFailure failure);
// The caller has closed the file the operation was working on.
[[noreturn]] void raise_device_error(DeviceFailure failure);

}  // namespace kelvor
