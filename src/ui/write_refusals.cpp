#include "ui/write_refusals.h"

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
        return QStringLiteral("登记簿服务器连接不上，没有保存，请稍后再试！");
    case TDbErrorCause::LoginRefused:
        return QStringLiteral("登记簿服务器拒绝登录，没有保存！");
    case TDbErrorCause::Other:
        break;
    }
    return QStringLiteral("无法保存：%1").arg(error.Message());
}

bool RegisterRefusesWrites(const EDatabaseError &error) {
    return error.Cause() == TDbErrorCause::ReadOnly || error.Cause() == TDbErrorCause::Locked;
}

QString StartUpRefusalText(const EDatabaseError &error) {
    if (error.Cause() == TDbErrorCause::ReadOnly)
        return QStringLiteral("数据文件是只读的：本次只能查看，修改无法保存。");
    return QStringLiteral("数据文件正被其他程序占用：购买天数未能更新，修改暂时无法保存。");
}
