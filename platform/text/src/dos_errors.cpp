// Host errors onto DOS error codes: the one table every DOS call uses.

#include <cerrno>

#include "platform/dos_errors.h"

namespace platform {

std::int16_t dos_error_from_errno(int err) {
    switch (err) {
        case 0:
            return kDosOk;
        case ENOENT:
            return kDosFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
            return kDosPathNotFound;
        case EMFILE:
        case ENFILE:
            return kDosTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY:
        case ENOTEMPTY:
        case EBUSY:
        case ELOOP:  // a symbolic link where none may be followed
            return kDosAccessDenied;
        case EBADF:
            return kDosInvalidHandle;
        case ENOMEM:
            return kDosNotEnoughMemory;
        case ENOEXEC:
            return kDosBadFormat;
        case EXDEV:
            return kDosNotSameDevice;
        case EEXIST:
            return kDosFileExists;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
        case EIO:
            return kDosWriteFault;
        case EINVAL:
        case E2BIG:
            return kDosInvalidFunction;
        default:
            return kDosAccessDenied;
    }
}

}  // namespace platform
