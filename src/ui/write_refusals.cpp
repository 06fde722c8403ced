/*
 * Turns a database error into the words the officer is shown, and sorts errors into groups for
 * callers. WriteRefusalText covers each cause of a failed row write. RegisterRefusesWrites picks
 * out the read-only and locked causes, which StartUpRefusalText words once at start. RegisterAway
 * picks out the unreachable, login-refused and unconfirmed causes, which RegisterAwayText and
 * AwayWorkText word. The duplicate and unconfirmed texts are shared constants from the header.
 */
#include "ui/write_refusals.h"

#include <cstdio>

QString WriteRefusalText(const EDatabaseError &error) {
    switch (error.Cause()) {
    case TDbErrorCause::Duplicate:
        return DuplicateWarning;
    case TDbErrorCause::ReadOnly:
        return QStringLiteral("数据文件是只读的，无法保存！");
    case TDbErrorCause::Locked:
        return QStringLiteral("数据文件正被其他程序占用，无法保存，请稍后再试！");
    case TDbErrorCause::DiskFull:
        return QStringLiteral("磁盘已满，无法保存！");
    case TDbErrorCause::RowGone:
        return QStringLiteral("这条记录已被其他程序删除，无法保存！");
    case TDbErrorCause::Unreachable:
        return QStringLiteral("连接不上登记簿服务器，这次没有保存，填写的内容还在，请稍后再试！");
    case TDbErrorCause::LoginRefused:
        return QStringLiteral("登记簿服务器拒绝了登录，这次没有保存，填写的内容还在！");
    case TDbErrorCause::Unconfirmed:
        return UnconfirmedSaveText;
    case TDbErrorCause::Other:
        // Other leaves the switch so that the fallback below can add the engine's own message. A
        // cause value not listed here reaches the same fallback.
        break;
    }
    return QStringLiteral("无法保存：%1").arg(error.Message());
}

bool RegisterRefusesWrites(const EDatabaseError &error) {
    return error.Cause() == TDbErrorCause::ReadOnly || error.Cause() == TDbErrorCause::Locked;
}

QString StartUpRefusalText(const EDatabaseError &error) {
    // Every cause other than ReadOnly gets the locked text, so this is only right for errors for
    // which RegisterRefusesWrites holds.
    if (error.Cause() == TDbErrorCause::ReadOnly)
        return QStringLiteral("数据文件是只读的：本次只能查看，修改无法保存。");
    return QStringLiteral("数据文件正被其他程序占用：购买天数未能更新，修改暂时无法保存。");
}

QString RegisterHeldText() {
    return QStringLiteral("登记簿正被其他程序占用，这次没有做成，请稍后再试。");
}

bool RegisterAway(const EDatabaseError &error) {
    return error.Cause() == TDbErrorCause::Unreachable || error.Cause() == TDbErrorCause::LoginRefused ||
           error.Cause() == TDbErrorCause::Unconfirmed;
}

QString RegisterAwayText(const EDatabaseError &error, const QString &described) {
    // Unreachable and Unconfirmed both fall to the connection text below.
    if (error.Cause() == TDbErrorCause::LoginRefused)
        return QStringLiteral(
                   "登记簿所在的%1拒绝了登录：请检查登录的角色，以及 ~/.pgpass 或服务文件中的密码。"
                   "程序留在通知区域，下次操作时再试。")
            .arg(described);
    return QStringLiteral("连接不上登记簿所在的%1。程序留在通知区域，下次操作时再连接。").arg(described);
}

QString AwayWorkText(const EDatabaseError &error, const QString &notDone) {
    // The engine's message is written to standard error for every cause, before the text is
    // chosen.
    std::fprintf(stderr, "ruvo: %s\n", qUtf8Printable(error.Message()));
    switch (error.Cause()) {
    case TDbErrorCause::Unconfirmed:
        return UnconfirmedSaveText;
    case TDbErrorCause::LoginRefused:
        return QStringLiteral("登记簿服务器拒绝了登录，%1。").arg(notDone);
    default:
        // Reached by Unreachable and by any cause the cases above do not name.
        return QStringLiteral("连接不上登记簿服务器，%1，请稍后再试。").arg(notDone);
    }
}
