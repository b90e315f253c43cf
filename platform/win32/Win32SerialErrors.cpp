/*
 * Sorts Win32 error codes into the outcomes that decide whether a port's handle is kept, by a
 * plain lookup without state.
 */
#include "platform/win32/Win32SerialErrors.h"

#include <windows.h>

namespace platform {

SerialFailure classifySerialError(unsigned long error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_HANDLE:
    case ERROR_BAD_UNIT:
    case ERROR_NOT_READY:             // Wine: the pty's other end is closed
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_IO_DEVICE:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED:
    case ERROR_NOT_CONNECTED:
        return SerialFailure::DeviceGone;
    case ERROR_OPERATION_ABORTED:
        return SerialFailure::Aborted;
    // An unlisted code, 0 included, does not count as a lost device.
    default:
        return SerialFailure::Other;
    }
}

}  // namespace platform
