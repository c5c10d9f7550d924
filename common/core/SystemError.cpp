/*
 * Turns an errno value into Russian text for the user. A switch gives fixed texts for the common
 * file, device, permission, network and disk errors. Any other number is described by its code,
 * plus its symbolic name where the C library knows one.
 */
#include "SystemError.h"

#include <cerrno>
#include <cstring>

namespace common {

std::string SystemErrorText(int error) {
    switch (error) {
        case ENOENT: return "нет такого файла или устройства";
        // Numbers that call for the same remedy share one text: ENODEV with ENXIO, and EACCES with
        // EPERM.
        case ENODEV:
        case ENXIO: return "нет такого устройства";
        case ENOTDIR: return "часть пути не является папкой";
        case EISDIR: return "это папка, а не файл";
        case EEXIST: return "файл уже существует";
        case EACCES:
        case EPERM: return "нет прав доступа";
        case EROFS: return "носитель доступен только для чтения";
        case EBUSY: return "устройство занято";
        case ECONNREFUSED: return "в подключении отказано";
        case ETIMEDOUT: return "время ожидания истекло";
        case EHOSTUNREACH: return "узел недоступен";
        case ENETUNREACH: return "сеть недоступна";
        case ECONNRESET: return "подключение сброшено другой стороной";
        case EPIPE: return "подключение разорвано";
        case ENOSPC: return "нет места на диске";
        case EDQUOT: return "превышена дисковая квота";
        case EIO: return "ошибка ввода-вывода";
        case ELOOP: return "слишком много символических ссылок";
        case ENAMETOOLONG: return "слишком длинное имя";
        case EFBIG: return "файл слишком велик";
        default: break;
    }
    // Unlisted numbers end up here. strerrorname_np, a GNU extension, gives null for a number it
    // has no name for, and then only the code is shown, as in "системная ошибка 9999".
    std::string text = "системная ошибка " + std::to_string(error);
    // The symbolic name ("EPROTO") is the same in every language.
    if (const char* name = ::strerrorname_np(error)) text += std::string(" (") + name + ")";
    return text;
}

}  // namespace common
