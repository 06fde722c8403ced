#pragma once

#include "sysutils/exceptions.h"

#include <QString>

// The warning for a tax number the register holds twice.
inline const QString DuplicateWarning = QStringLiteral("税号重复！");
// A write whose answer the lost connection took with it, when looking did not tell either.
inline const QString UnconfirmedSaveText = QStringLiteral("无法确认是否已保存，请查看登记簿后再提交");
// The answer was lost, and the register, asked afterwards, does not hold the write.
inline const QString LostAnswerNotSavedText = QStringLiteral(
    "保存时与登记簿服务器的连接断开了，登记簿里没有这次的内容：这次没有保存，填写的内容还在，请再提交一次。");

// What the officer is told when the register refuses to write a row: the duplicate warning
// for a tax number the register already holds, otherwise the real cause in plain words.
QString WriteRefusalText(const EDatabaseError &error);

// Whether the register cannot be written at present (read-only, or held by another
// program): it can still be read, so start-up goes on.
bool RegisterRefusesWrites(const EDatabaseError &error);
// What the officer is told of that once, at start.
QString StartUpRefusalText(const EDatabaseError &error);

// What the officer is told when an action met the file register held by another program; the
// grid keeps the rows it shows.
QString RegisterHeldText();

// Whether the failure is a server register away (cannot be reached, or refused the login):
// the work can go on once it answers again.
bool RegisterAway(const EDatabaseError &error);
// What the officer is told when the register on the server `described` cannot be opened.
QString RegisterAwayText(const EDatabaseError &error, const QString &described);

// What the officer is told when work on a server register away was not done (`notDone`, as
// "没有导入"), or cannot be known to be done. The engine's own words go to standard error.
QString AwayWorkText(const EDatabaseError &error, const QString &notDone);
