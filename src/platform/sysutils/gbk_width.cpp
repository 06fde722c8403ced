#include "sysutils/gbk_width.h"

#include <limits>
#include <utility>

namespace {

// One character from `i`: its width and how many UTF-16 units it spans.
struct GbkChar {
    int width;
    qsizetype units;
};

GbkChar CharAt(QStringView text, qsizetype i) {
    const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
    return {text[i].unicode() < 0x80 ? 1 : 2, pair ? 2 : 1};
}

// How many units of the text fit in `bytes`, and the bytes they take.
std::pair<qsizetype, int> Fitting(QStringView text, int bytes) {
    int used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const GbkChar c = CharAt(text, i);
        if (used + c.width > bytes) break;
        used += c.width;
        i += c.units;
    }
    return {i, used};
}

} // namespace

int GbkWidth(QStringView text) {
    return Fitting(text, std::numeric_limits<int>::max()).second;
}

QString CutToGbkWidth(const QString &text, int bytes) {
    if (bytes <= 0) return text;
    return text.left(Fitting(text, bytes).first);
}
