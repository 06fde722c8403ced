// libFuzzer target: number formats as a workbook names them, on arbitrary codes and numbers.
// A shown text holds every digit of the number, in order, among the format's literals.
#include "transfer/number_format.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 8) return 0;
    double value;
    std::memcpy(&value, data, 8);
    const QString code = QString::fromUtf8(reinterpret_cast<const char *>(data) + 8, qsizetype(size - 8));
    (void)IsDateFormat(int(data[0]), code);
    const std::optional<std::string> shown = ZeroPaddedText(value, code);
    if (!shown) return 0;
    if (!std::isfinite(value) || value != std::floor(value)) __builtin_trap();
    const std::string digits = std::to_string(static_cast<long long>(std::fabs(value)));
    std::size_t at = 0;
    for (char c : *shown)
        if (value != 0 && at < digits.size() && c == digits[at]) ++at;
    if (value != 0 && at != digits.size()) __builtin_trap();
    return 0;
}
