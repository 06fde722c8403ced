#pragma once

#include <QString>
#include <QStringList>

// The statements README gives an officer's login (the `sql` block that grants the rights on
// `dat`), for `role` on `database` in place of README's example names; empty when README has
// no such block. Tests run ruvo under a role with exactly these rights, so that README's
// advice is what is tested.
QStringList ReadmeOfficerGrants(const QString &role, const QString &database);
