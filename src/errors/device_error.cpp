/*
 * A device failure is turned into a run-time error number, and raise_device_error hands that
 * number to raise_error, so control never comes back to its caller.
 */
#include "errors/device_error.h"

#include "errors/run_error.h"

namespace kelvor {

int device_error_number(DeviceFailure failure) {
  switch (failure) {
    case DeviceFailure::kSharingViolation:
    case DeviceFailure::kWriteProtected: return kPermissionDenied;
    case DeviceFailure::kNoSuchUnit: return kDeviceUnavailable;
    case DeviceFailure::kOutOfPaper: return kOutOfPaper;
    case DeviceFailure::kWriteFault: return kDeviceFault;
    case DeviceFailure::kCharDeviceNotReady: return kDeviceTimeout;
    case DeviceFailure::kDriveNotReady: return kDiskNotReady;
    case DeviceFailure::kUnknownMedium: return kDiskMediaError;
    case DeviceFailure::kOther: return kDeviceIoError;
  }
  // Reached only by a value that matches no case; it gets the same number as kOther.
  return kDeviceIoError;
}

void raise_device_error(DeviceFailure failure) { raise_error(device_error_number(failure)); }

}  // namespace kelvor
