#include "app/command_line.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr char kHelp[] = "用法：ruvo [1]\n"
                         "发票购买预警：企业购票登记与逾期提醒。\n"
                         "\n"
                         "  1          启动时窗口收起，只在通知区域显示图标\n"
                         "  --help     显示本说明后退出\n"
                         "  --version  显示版本后退出\n"
                         "\n"
                         "登记簿：程序所在文件夹中有 dat.sqlite 时即用它；否则用\n"
                         "$XDG_DATA_HOME/ruvo/dat.sqlite（默认 ~/.local/share/ruvo/dat.sqlite），\n"
                         "首次启动时创建。\n"
                         "\n"
                         "服务器上的登记簿（办公室共用一本）：环境变量 RUVO_REGISTER，或\n"
                         "$XDG_CONFIG_HOME/ruvo/ruvo.conf（默认 ~/.config/ruvo/ruvo.conf）中\n"
                         "[register] 一节的 server=，写 PostgreSQL 的 libpq 连接串或服务名；\n"
                         "两者都有时以环境变量为准。密码只放在 ~/.pgpass 或服务文件中。\n";

} // namespace

std::optional<int> AnswerCommandLine(int argc, const char *const argv[]) {
    if (argc < 2) return std::nullopt;
    const char *answer = nullptr;
    if (std::strcmp(argv[1], "--help") == 0) answer = kHelp;
    if (std::strcmp(argv[1], "--version") == 0) answer = "ruvo " RUVO_VERSION "\n";
    if (!answer) return std::nullopt;
    std::fputs(answer, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
