// System errors as the user reads them: Russian texts for the common cases,
// the code (and its symbolic name) for the rest; and the texts where files
// are written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "common/core/AtomicFile.h"
#include "common/core/SerialPort.h"
#include "common/core/SystemError.h"

// EACCES and EPERM share one text. A code with no text of its own gets its number and symbolic
// name, and an unknown code gets its number alone.
TEST(SystemError, CommonCasesHaveTextsOfTheirOwnTheRestTheirCode) {
    const struct {
        int error;
        const char* text;
    } cases[] = {
        {ENOENT, "нет такого файла или устройства"},
        {ENODEV, "нет такого устройства"},
        {EACCES, "нет прав доступа"},
        {EPERM, "нет прав доступа"},
        {EBUSY, "устройство занято"},
        {ECONNREFUSED, "в подключении отказано"},
        {ETIMEDOUT, "время ожидания истекло"},
        {EHOSTUNREACH, "узел недоступен"},
        {ECONNRESET, "подключение сброшено другой стороной"},
        {ENOSPC, "нет места на диске"},
        {EPROTO, "системная ошибка 71 (EPROTO)"},
        {9999, "системная ошибка 9999"},
    };
    for (const auto& c : cases) EXPECT_EQ(common::SystemErrorText(c.error), c.text) << c.error;
}

TEST(SystemError, FilesAndPortsReportInRussian) {
    // mkdtemp replaces the six X characters and creates the folder.
    char folder[] = "/tmp/system-error-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string missing = std::string(folder) + "/нет/файл.txt";
    std::string error;
    EXPECT_FALSE(common::WriteFileAtomically(missing, "x", error));
    // A missing parent folder is reported by naming the folder, not with the general error text.
    EXPECT_EQ(error, missing + ": нет папки " + folder + "/нет");
    std::string bytes;
    EXPECT_FALSE(common::ReadWholeFile(missing, bytes, error));
    EXPECT_EQ(error, missing + ": нет такого файла или устройства");
    // The device path does not exist, so the call returns -1 with the error text and no path
    // prefix.
    EXPECT_EQ(common::OpenSerialDevice(std::string(folder) + "/ttyS99", 9600, error), -1);
    EXPECT_EQ(error, "нет такого файла или устройства");
    ::rmdir(folder);
}
