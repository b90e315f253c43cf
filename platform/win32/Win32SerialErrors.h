// What the error of a failed read, write or queue call on an open COM port
// means. Win32 has no one code for "the device went away": a USB-serial
// driver whose adapter was pulled answers ERROR_BAD_COMMAND, ERROR_ACCESS_DENIED,
// ERROR_DEVICE_REMOVED, ERROR_GEN_FAILURE and the like; Wine answers
// ERROR_NOT_READY once the pty behind the port has lost its other end (its
// reads then return at once with nothing, as a time-out does). A line error
// on a port set to abort on errors fails the call with ERROR_OPERATION_ABORTED
// until ClearCommError; so does a pulled adapter, so only a ClearCommError
// that fails as well tells the two apart. Time-outs are no failure at all
// (the call succeeds short), or ERROR_SEM_TIMEOUT / ERROR_COUNTER_TIMEOUT.
#pragma once

namespace platform {

enum class SerialFailure {
    DeviceGone,   // the handle is of no more use: close it
    Aborted,      // a line error or the device's removal: ask ClearCommError
    Other,        // a time-out, a refused setting, anything else: the port stays
};

SerialFailure classifySerialError(unsigned long error);

}  // namespace platform
